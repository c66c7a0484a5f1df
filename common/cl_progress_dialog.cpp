/*
 * Builds the updater's window and keeps its bars, status text and dots in step with the work,
 * which reports through the slots. resetView and slotChangeView switch between the download and
 * install views, and setBusy puts a state over them that cannot be cancelled. The Cancel button
 * runs a question box in a nested event loop, during which the dialog can become busy, be closed
 * or be destroyed. pclQuitBox therefore marks the open question, and setBusy, closeEvent and the
 * destructor use it to end that question.
 */
#include "common/cl_progress_dialog.h"

#include "common/cl_download.h"
#include "common/common_texts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The delays are chained within one tick: the dots appear at 0, 200 and 400 ms and vanish at 800
// ms. Their sum must stay below the interval, or a new cycle would start before the old one has
// hidden its dots.
constexpr int MOVIE_INTERVAL_MS = 1000;
constexpr int SECOND_DOT_DELAY_MS = 200;
constexpr int THIRD_DOT_DELAY_MS = 200;
constexpr int END_MOVE_DELAY_MS = 400;
constexpr int BAR_MIN_WIDTH = 300;

} // namespace

ClProgressDialog::ClProgressDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(trCommon(TEXT_UPDATE_SERVICE_TITLE));
    // The programs' style sheets paint every label white for their dark
    // pages; this window keeps the palette's light background, so its labels
    // take the palette's text colour, as its bars do.
    setStyleSheet(QStringLiteral("QLabel{color: palette(window-text);}"));
    buildLayout();

    clTotalCaption.hide();
    clPartCaption.hide();
    clDot1.hide();
    clDot2.hide();
    clDot3.hide();
    clTotalBar.setValue(0);
    clPartBar.setValue(0);

    // The movie timer runs for the dialog's whole life, shown or not.
    pclMovieTimer = new QTimer(this);
    connect(pclMovieTimer, &QTimer::timeout, this, &ClProgressDialog::slotTimerMovie);
    pclMovieTimer->setInterval(MOVIE_INTERVAL_MS);
    pclMovieTimer->start();
}

ClProgressDialog::~ClProgressDialog()
{
    // A question still open ends unanswered; slotCloseEvent sees that the
    // dialog is gone and only deletes the box.
    if (pclQuitBox)
        pclQuitBox->reject();
}

QFont ClProgressDialog::statusFont() const
{
    QFont font(trCommon("Arial"), 10, QFont::Bold, true);
    return font;
}

void ClProgressDialog::buildLayout()
{
    // Named after the members, so that a window inspector (or a test) finds them.
    clTotalBar.setObjectName(QStringLiteral("clTotalBar"));
    clPartBar.setObjectName(QStringLiteral("clPartBar"));
    clLogoLabel.setObjectName(QStringLiteral("clLogoLabel"));
    clTotalCaption.setObjectName(QStringLiteral("clTotalCaption"));
    clPartCaption.setObjectName(QStringLiteral("clPartCaption"));
    clStatusLabel.setObjectName(QStringLiteral("clStatusLabel"));
    clDot1.setObjectName(QStringLiteral("clDot1"));
    clDot2.setObjectName(QStringLiteral("clDot2"));
    clDot3.setObjectName(QStringLiteral("clDot3"));

    // The labels and bars are members, although the layout makes the dialog their parent. Members
    // are destroyed before the QWidget base deletes its children, and leave the child list as they
    // go, so they are not deleted twice.
    auto *mainLayout = new QVBoxLayout(this);

    auto *logoRow = new QHBoxLayout;
    logoRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    logoRow->addWidget(&clLogoLabel);
    clLogoLabel.setPixmap(QPixmap(QStringLiteral(":/img/logo")));
    mainLayout->addLayout(logoRow);

    auto *statusRow = new QHBoxLayout;
    const QFont font = statusFont();
    clStatusLabel.setFont(font);
    clStatusLabel.setText(trCommon("now Downloading"));
    statusRow->addWidget(&clStatusLabel);
    for (QLabel *dot : {&clDot1, &clDot2, &clDot3}) {
        dot->setFont(font);
        dot->setText(QStringLiteral("."));
        statusRow->addWidget(dot);
    }
    statusRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding));
    mainLayout->addLayout(statusRow);

    mainLayout->addWidget(&clTotalCaption);
    clTotalBar.setMinimumWidth(BAR_MIN_WIDTH);
    mainLayout->addWidget(&clTotalBar);
    mainLayout->addWidget(&clPartCaption);
    clPartBar.setMinimumWidth(BAR_MIN_WIDTH);
    mainLayout->addWidget(&clPartBar);
    mainLayout->addItem(new QSpacerItem(1, 20, QSizePolicy::Expanding, QSizePolicy::Fixed));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(trCommon("Cancel"));
    // Connected to the question, not to reject(), so that a click does not close the window at
    // once.
    connect(cancel, &QPushButton::clicked, this, &ClProgressDialog::slotCloseEvent);
    // Kept for setBusy, which uses it without a null check; buildLayout must therefore run in the
    // constructor.
    pclCancelButton = cancel;
    buttonRow->addWidget(buttons);
    mainLayout->addLayout(buttonRow);
}

void ClProgressDialog::resetView()
{
    clTotalCaption.hide();
    clPartCaption.hide();
    clDot1.hide();
    clDot2.hide();
    clDot3.hide();
    clPartBar.show();
    clPartCaption.show();
    // Only the values go back; the maximums stay until slotTotalFiles and slotPartProgress set new
    // ones.
    clTotalBar.setValue(0);
    clPartBar.setValue(0);
}

void ClProgressDialog::setLogo(const QPixmap &clPixmap)
{
    clLogoLabel.setPixmap(clPixmap);
}

void ClProgressDialog::setBusy(bool bOn, const QString &strStatus)
{
    // A repeated call must not get further: a second setBusy(true) would save the busy text as the
    // idle one. It also means that the text of a second call is not shown.
    if (bOn == bBusy)
        return;
    bBusy = bOn;
    if (bBusy) {
        // Rejecting is not an Ok, so the open question ends without sigCancel.
        if (pclQuitBox)
            pclQuitBox->reject();
        // Put back when busy ends, which overwrites any status text set in between, such as the
        // one from slotChangeView.
        strIdleStatus = clStatusLabel.text();
        clStatusLabel.setText(strStatus);
    } else {
        clStatusLabel.setText(strIdleStatus);
    }
    clPartBar.setVisible(!bBusy);
    pclCancelButton->setVisible(!bBusy);
}

void ClProgressDialog::slotTotalFiles(int lFileCount)
{
    // Has to come before the counts: QProgressBar ignores a value above its maximum.
    clTotalBar.setMaximum(lFileCount);
}

void ClProgressDialog::slotTotalProgress(int lDownloadedFileCount)
{
    clTotalBar.setValue(lDownloadedFileCount);
}

void ClProgressDialog::slotPartProgress(qlonglong llReceived, qlonglong llTotal)
{
    const int total = static_cast<int>(llTotal);
    // The maximum goes first for the same reason. With 100 left from the last file, 250 of 500
    // bytes would be ignored if the value were set before the new maximum.
    if (total != clPartBar.maximum())
        clPartBar.setMaximum(total);
    clPartBar.setValue(static_cast<int>(llReceived));
}

void ClProgressDialog::slotChangeView()
{
    clStatusLabel.setText(trCommon("now Installing"));
    clStatusLabel.setFont(statusFont());
    clPartBar.hide();
    clPartCaption.hide();
}

void ClProgressDialog::slotTimerMovie()
{
    clDot1.show();
    // With this as the context object, a shot still pending when the dialog is destroyed is
    // dropped.
    QTimer::singleShot(SECOND_DOT_DELAY_MS, this, &ClProgressDialog::slotSecondDotMove);
}

void ClProgressDialog::slotSecondDotMove()
{
    clDot2.show();
    QTimer::singleShot(THIRD_DOT_DELAY_MS, this, &ClProgressDialog::slotTherdDotMove);
}

void ClProgressDialog::slotTherdDotMove()
{
    clDot3.show();
    QTimer::singleShot(END_MOVE_DELAY_MS, this, &ClProgressDialog::slotEndMove);
}

void ClProgressDialog::slotEndMove()
{
    clDot1.hide();
    clDot2.hide();
    clDot3.hide();
}

void ClProgressDialog::slotCloseEvent()
{
    if (pclQuitBox)
        return; // the question is already open

    // The box has no parent: as a child it would be deleted with the dialog while exec() is still
    // running, and then again below.
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                trCommon("Do you want to quit will not be updated?"),
                                QMessageBox::Ok | QMessageBox::Cancel);
    box->button(QMessageBox::Ok)->setText(trCommon("OK"));
    box->button(QMessageBox::Cancel)->setText(trCommon("Cancel"));
    box->setDefaultButton(QMessageBox::Ok);
    pclQuitBox = box;

    // exec() runs an event loop in which the dialog may be destroyed. The box is a local pointer
    // and can be deleted either way, but members may be touched only after self has been checked.
    QPointer<ClProgressDialog> self(this);
    const int answer = box->exec();
    delete box;
    if (!self)
        return;
    // Cleared before close(), whose closeEvent would otherwise call reject() on the deleted box.
    pclQuitBox = nullptr;

    if (answer == QMessageBox::Ok) {
        // A connected slot may delete the dialog, so self is checked once more before closing.
        emit sigCancel();
        if (self)
            close();
    }
}

// While busy the dialog stays visible, and QDialog::closeEvent ignores the close event when it
// finds it so. A close() by the program therefore needs setBusy(false) first.
void ClProgressDialog::reject()
{
    // QDialog's close handling rejects too.
    if (!bBusy)
        QDialog::reject();
}

void ClProgressDialog::closeEvent(QCloseEvent *event)
{
    // Only ends the question's event loop; slotCloseEvent deletes the box once exec() has
    // returned.
    if (pclQuitBox)
        pclQuitBox->reject();
    QDialog::closeEvent(event);
}
