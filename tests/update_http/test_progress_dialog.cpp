// The updater's progress window: its layout and texts, the bars, the views,
// the dot animation and the quit question behind Cancel.
#include "common/cl_progress_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "tests/peers/test_time.h"

namespace {

// In milliseconds. It limits both the wait for the quit question to appear and the time an open
// question may stay before it is rejected. The QTRY waits of the dot tests pass it through
// test_time::waitMs first.
constexpr int WAIT_MS = 5000;

// Finds a label anywhere below the dialog by its object name, or gives null. The object names are
// therefore part of what the tests rely on, and a renaming in the dialog has to be followed here.
QLabel *label(ClProgressDialog &dialog, const char *name)
{
    return dialog.findChild<QLabel *>(QLatin1String(name));
}

QProgressBar *bar(ClProgressDialog &dialog, const char *name)
{
    return dialog.findChild<QProgressBar *>(QLatin1String(name));
}

// Found by its standard role, not by an object name, so it does not matter what the dialog calls
// the button.
QPushButton *cancelButton(ClProgressDialog &dialog)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

// Records the dots appearing and disappearing, in order, as "1+", "3-" and so on.
class DotLog : public QObject {
public:
    explicit DotLog(ClProgressDialog &dialog)
    {
        // The labels must exist by now. The log is declared after the dialog in the test and so
        // dies first; Qt then drops it from the labels' filters.
        for (const char *name : {"clDot1", "clDot2", "clDot3"})
            label(dialog, name)->installEventFilter(this);
    }
    QStringList events;

protected:
    // The last character of the object name is the dot's number: clDot2 being shown is logged as
    // "2+". Returning false lets the label handle the event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events << watched->objectName().right(1) + (event->type() == QEvent::Show ? "+" : "-");
        return false;
    }
};

// Runs the action on the quit question once it is the active modal window;
// a question still open after the wait is rejected so that no test hangs.
void whenQuestionOpens(std::function<void(QMessageBox *)> action)
{
    // The tests call this before the click and read the results right after it, so the action has
    // to run from a timer while the click is still being handled.
    auto *poll = new QTimer;
    // The lambda outlives this function, so the clock is shared with it and not kept on the stack.
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action]() {
        // The cast gives null both for no modal window and for one that is not a message box; in
        // either case polling goes on.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Stopped before the action, because the action may run events, and another tick would
            // then run it a second time on the same box. The timer is the sender of the running
            // signal, hence deleteLater() and not delete.
            poll->stop();
            poll->deleteLater();
            // Whatever the action did, the question does not outlive the wait.
            QTimer::singleShot(WAIT_MS, box, [box]() { box->reject(); });
            // Last, because the action may destroy the box. The pending reject has the box as its
            // context, so it is dropped together with it.
            action(box);
        } else if (deadline->elapsed() > WAIT_MS) {
            // No question came in time. Polling ends quietly, and the test notices through the
            // flag that its action would have set.
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Every test builds its own dialog, so nothing carries over between tests
// or rows.
class TestProgressDialog : public QObject {
    Q_OBJECT

private slots:
    void builtAsDescribed();
    void totalBar();
    void partBar_data();
    void partBar();
    void installingViewAndReset();
    void busyCannotBeClosed();
    void setLogoShowsPicture();
    void dotsAppearInTurn();
    void movieTimerDrivesDots();
    void quitQuestion_data();
    void quitQuestion();
    void closingDismissesQuestion();
    void destroyedWhileQuestionOpen();
};

// Checks flags, texts and hidden states on a dialog that was never shown, and shows it at the end
// because the layout check needs real geometry.
void TestProgressDialog::builtAsDescribed()
{
    ClProgressDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("TRALVEX Update service program"));
    const Qt::WindowFlags flags = dialog.windowFlags();
    // Qt::Dialog shares a bit with Qt::Window, so the whole type is masked out and compared
    // instead of testing a single bit.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));

    QLabel *status = label(dialog, "clStatusLabel");
    QVERIFY(status);
    QCOMPARE(status->text(), QString("now Downloading"));
    for (const char *name : {"clStatusLabel", "clDot1", "clDot2", "clDot3"}) {
        const QFont font = label(dialog, name)->font();
        QCOMPARE(font.family(), QString("Arial"));
        QCOMPARE(font.pointSize(), 10);
        // 75 is the value of QFont::Bold on the 0 to 99 weight scale.
        QCOMPARE(font.weight(), 75);
        QVERIFY(font.italic());
    }
    for (const char *name : {"clDot1", "clDot2", "clDot3"}) {
        QCOMPARE(label(dialog, name)->text(), QString("."));
        // isHidden() tells whether the widget itself was hidden. isVisible() would be false for
        // every child here, since the dialog is not shown yet.
        QVERIFY(label(dialog, name)->isHidden());
    }
    for (const char *name : {"clTotalCaption", "clPartCaption"}) {
        QVERIFY(label(dialog, name)->text().isEmpty());
        QVERIFY(label(dialog, name)->isHidden());
    }
    for (const char *name : {"clTotalBar", "clPartBar"}) {
        QCOMPARE(bar(dialog, name)->value(), 0);
        QCOMPARE(bar(dialog, name)->minimumWidth(), 300);
        QVERIFY(!bar(dialog, name)->isHidden());
    }
    QVERIFY(label(dialog, "clLogoLabel"));

    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Cancel));
    QCOMPARE(cancelButton(dialog)->text(), QString("Cancel"));

    // Top to bottom: logo, status, total bar, part bar, buttons.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // geometry() is relative to the parent widget, so these comparisons hold as long as the
    // compared widgets share one parent.
    const int logoY = label(dialog, "clLogoLabel")->geometry().top();
    const int statusY = status->geometry().top();
    QVERIFY(logoY < statusY);
    QVERIFY(statusY < bar(dialog, "clTotalBar")->geometry().top());
    QVERIFY(bar(dialog, "clTotalBar")->geometry().top() < bar(dialog, "clPartBar")->geometry().top());
    QVERIFY(bar(dialog, "clPartBar")->geometry().bottom() < buttons->geometry().top());
}

void TestProgressDialog::totalBar()
{
    ClProgressDialog dialog;
    dialog.slotTotalFiles(7);
    dialog.slotTotalProgress(3);
    QCOMPARE(bar(dialog, "clTotalBar")->maximum(), 7);
    QCOMPARE(bar(dialog, "clTotalBar")->value(), 3);
    // QProgressBar ignores a value above its maximum, so 7 of 7 is the highest report that must
    // still be taken.
    dialog.slotTotalProgress(7);
    QCOMPARE(bar(dialog, "clTotalBar")->value(), 7);
}

void TestProgressDialog::partBar_data()
{
    // Each list is a run of pairs played into one dialog, and the bar is checked after the last
    // pair only.
    QTest::addColumn<QList<qlonglong>>("reports"); // received, total, received, total, ...
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    // 250 lies above QProgressBar's default maximum of 100. On a bar still at that default the
    // maximum has to be set before the value, or the value is dropped.
    QTest::newRow("first report") << QList<qlonglong>{250, 1000} << 1000 << 250;
    QTest::newRow("steady file") << QList<qlonglong>{100, 1000, 600, 1000, 1000, 1000} << 1000 << 1000;
    // After 4000 of 4000 the range has to shrink: the report 10 of 20 leaves a maximum of 20 and a
    // value of 10, with nothing kept from the file before.
    QTest::newRow("next file smaller") << QList<qlonglong>{4000, 4000, 10, 20} << 20 << 10;
    // A total of -1 becomes the maximum; 0 then lies outside the range, so the
    // bar shows no value (the toolkit keeps minimum - 1).
    QTest::newRow("size not told") << QList<qlonglong>{0, -1} << -1 << -2;
    // A range of 0 to 0 is QProgressBar's busy state; the value 0 is still accepted in it.
    QTest::newRow("empty file") << QList<qlonglong>{0, 0} << 0 << 0;
}

void TestProgressDialog::partBar()
{
    QFETCH(QList<qlonglong>, reports);
    QFETCH(int, maximum);
    QFETCH(int, value);
    ClProgressDialog dialog;
    for (int i = 0; i + 1 < reports.size(); i += 2)
        dialog.slotPartProgress(reports[i], reports[i + 1]);
    QCOMPARE(bar(dialog, "clPartBar")->maximum(), maximum);
    QCOMPARE(bar(dialog, "clPartBar")->value(), value);
}

void TestProgressDialog::installingViewAndReset()
{
    ClProgressDialog dialog;
    // Values other than 0 on both bars, so that the zeros checked after resetView() can only come
    // from the reset.
    dialog.slotTotalFiles(4);
    dialog.slotTotalProgress(2);
    dialog.slotPartProgress(30, 60);

    dialog.slotChangeView();
    QLabel *status = label(dialog, "clStatusLabel");
    QCOMPARE(status->text(), QString("now Installing"));
    QCOMPARE(status->font().family(), QString("Arial"));
    QVERIFY(status->font().italic());
    QVERIFY(bar(dialog, "clPartBar")->isHidden());
    QVERIFY(label(dialog, "clPartCaption")->isHidden());
    QVERIFY(!bar(dialog, "clTotalBar")->isHidden());

    // Shown by hand, so that the reset has a dot to hide.
    label(dialog, "clDot2")->show();
    dialog.resetView();
    QCOMPARE(bar(dialog, "clTotalBar")->value(), 0);
    QCOMPARE(bar(dialog, "clPartBar")->value(), 0);
    QVERIFY(!bar(dialog, "clPartBar")->isHidden());
    // The reset treats the captions differently: the part caption is shown again with its bar, the
    // total caption stays hidden.
    QVERIFY(!label(dialog, "clPartCaption")->isHidden());
    QVERIFY(label(dialog, "clTotalCaption")->isHidden());
    for (const char *name : {"clDot1", "clDot2", "clDot3"})
        QVERIFY(label(dialog, name)->isHidden());
    // Once a run has reached installing, the status text keeps it.
    QCOMPARE(status->text(), QString("now Installing"));
}

void TestProgressDialog::busyCannotBeClosed()
{
    ClProgressDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel *status = label(dialog, "clStatusLabel");
    dialog.setBusy(true, "Working");
    QCOMPARE(status->text(), QString("Working"));
    QVERIFY(cancelButton(dialog)->isHidden());
    QVERIFY(bar(dialog, "clPartBar")->isHidden());

    // Neither Escape nor the window manager's close ends it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // close() returns false when the dialog ignores the close event. Escape reaches a QDialog
    // through reject() instead, so both ways are tried.
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());

    // Without a text the status falls back to "now Downloading", as this dialog never changed to
    // the installing view. The same close() then succeeds.
    dialog.setBusy(false);
    QCOMPARE(status->text(), QString("now Downloading"));
    QVERIFY(!cancelButton(dialog)->isHidden());
    QVERIFY(!bar(dialog, "clPartBar")->isHidden());
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
}

void TestProgressDialog::setLogoShowsPicture()
{
    ClProgressDialog dialog;
    QPixmap logo(40, 12);
    logo.fill(Qt::red);
    dialog.setLogo(logo);
    const QPixmap shown = label(dialog, "clLogoLabel")->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.size(), logo.size());
    // QImage compares pixel by pixel, so a scaled or recoloured logo would fail here.
    QCOMPARE(shown.toImage(), logo.toImage());
}

void TestProgressDialog::dotsAppearInTurn()
{
    ClProgressDialog dialog;
    dialog.findChild<QTimer *>()->stop(); // one cycle, started by hand
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A child gets Show and Hide events only while its parent is visible, so the log begins once
    // the window is exposed.
    DotLog log(dialog);

    dialog.slotTimerMovie();
    // The first dot appears within the call itself; the other five events follow from the event
    // loop. The dots go away in the order they came, first to last.
    QCOMPARE(log.events, QStringList({"1+"}));
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 6, test_time::waitMs(WAIT_MS));
    QCOMPARE(log.events, QStringList({"1+", "2+", "3+", "1-", "2-", "3-"}));
}

void TestProgressDialog::movieTimerDrivesDots()
{
    ClProgressDialog dialog;
    // Takes the first QTimer found below the dialog. dotsAppearInTurn() stops the timer it finds
    // in the same way.
    auto *movie = dialog.findChild<QTimer *>();
    QVERIFY(movie);
    QVERIFY(movie->isActive());
    QCOMPARE(movie->interval(), 1000);
    QVERIFY(!movie->isSingleShot());

    // It runs while the dialog is hidden too: a first dot comes without show().
    QTRY_VERIFY_WITH_TIMEOUT(!label(dialog, "clDot1")->isHidden(), test_time::waitMs(WAIT_MS));
}

void TestProgressDialog::quitQuestion_data()
{
    QTest::addColumn<int>("answer"); // a QMessageBox::StandardButton
    // How many times sigCancel is expected: once when the user gives up, not at all when the
    // update goes on.
    QTest::addColumn<int>("cancels");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("ok gives up") << int(QMessageBox::Ok) << 1 << false;
    QTest::newRow("cancel keeps going") << int(QMessageBox::Cancel) << 0 << true;
}

void TestProgressDialog::quitQuestion()
{
    QFETCH(int, answer);
    QFETCH(int, cancels);
    QFETCH(bool, stillOpen);

    ClProgressDialog dialog;
    // Differs from the built-in title, so the check below proves that the question takes over the
    // dialog's current title.
    dialog.setWindowTitle(QStringLiteral("Morvu Gravik Tool")); // as the in-app updater titles it
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy cancel(&dialog, &ClProgressDialog::sigCancel);

    // Copied while the box is open and compared afterwards, because the click ends the box, and a
    // failing QVERIFY inside the lambda would leave only the lambda.
    struct Seen {
        bool opened = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text, okText, cancelText;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButtons buttons;
        QObject *parent = nullptr;
    } seen;
    whenQuestionOpens([&seen, answer](QMessageBox *box) {
        seen.opened = true;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        seen.okText = box->button(QMessageBox::Ok)->text();
        seen.cancelText = box->button(QMessageBox::Cancel)->text();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parent();
        // The answer is clicked after everything has been read from the box.
        QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
    });
    QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);

    QVERIFY(seen.opened);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.title, QString("Morvu Gravik Tool"));
    QCOMPARE(seen.text, QString("Do you want to quit will not be updated?"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
    QCOMPARE(seen.okText, QString("OK"));
    QCOMPARE(seen.cancelText, QString("Cancel"));
    QCOMPARE(seen.defaultButton, QMessageBox::Ok);
    // The question is no child of the dialog, so Qt's ownership does not take it down with the
    // dialog. The two tests below check that it goes away all the same.
    QCOMPARE(seen.parent, nullptr);

    QCOMPARE(cancel.count(), cancels);
    QCOMPARE(dialog.isVisible(), stillOpen);
    QVERIFY(!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
}

void TestProgressDialog::closingDismissesQuestion()
{
    ClProgressDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy cancel(&dialog, &ClProgressDialog::sigCancel);

    bool opened = false;
    whenQuestionOpens([&dialog, &opened](QMessageBox *) {
        opened = true;
        // Closing the dialog answers the question neither way: the box goes, the click returns,
        // and no sigCancel is sent.
        dialog.close();
    });
    QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);

    QVERIFY(opened);
    QCOMPARE(cancel.count(), 0);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
}

void TestProgressDialog::destroyedWhileQuestionOpen()
{
    // The QPointer turns null when the dialog is deleted, also when that happens inside the
    // action.
    QPointer<ClProgressDialog> dialog = new ClProgressDialog;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    QSignalSpy cancel(dialog.data(), &ClProgressDialog::sigCancel);

    bool opened = false;
    whenQuestionOpens([&dialog, &opened](QMessageBox *) {
        opened = true;
        // Deletes the dialog while slotCloseEvent() is still running, so that slot must not touch
        // its object once the question has closed.
        delete dialog.data();
    });
    // Called directly and not by a click: the Cancel button is a descendant of the dialog and
    // would be deleted in the middle of its own click.
    dialog->slotCloseEvent();

    QVERIFY(opened);
    QVERIFY(dialog.isNull());
    QCOMPARE(cancel.count(), 0);
    QVERIFY(!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
}

QTEST_MAIN(TestProgressDialog)
#include "test_progress_dialog.moc"
