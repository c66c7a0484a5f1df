/*
 * Draws windows framed by nine images, moves or resizes them with the mouse, and builds a message
 * box with its own event loop on top. A press picks the drag mode and stores an offset, the move
 * events apply it, and the release ends it. For the box, exec keeps a pointer to a loop on its
 * stack; finish and the destructor end that loop through it, and lResult carries the choice.
 */
#include "common/cl_frame_widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// --- ClRectWidget ---

ClRectWidget::ClRectWidget(QWidget *parent)
    : QWidget(parent)
{
}

void ClRectWidget::setImage(QPixmap *target, const QPixmap &image)
{
    *target = image;
    // Schedules a repaint rather than painting now, so setting several images in a row can end in
    // one repaint.
    update();
}

void ClRectWidget::setImgTopLeft(const QPixmap &image) { setImage(&clTopLeft, image); }
void ClRectWidget::setImgTop(const QPixmap &image) { setImage(&clTop, image); }
void ClRectWidget::setImgTopRight(const QPixmap &image) { setImage(&clTopRight, image); }
void ClRectWidget::setImgLeft(const QPixmap &image) { setImage(&clLeft, image); }
void ClRectWidget::setImgCenter(const QPixmap &image) { setImage(&clCenter, image); }
void ClRectWidget::setImgRight(const QPixmap &image) { setImage(&clRight, image); }
void ClRectWidget::setImgBottomLeft(const QPixmap &image) { setImage(&clBottomLeft, image); }
void ClRectWidget::setImgBottom(const QPixmap &image) { setImage(&clBottom, image); }
void ClRectWidget::setImgBottomRight(const QPixmap &image) { setImage(&clBottomRight, image); }

// Corners at their natural size, edges stretched along the sides, the centre
// filling the rest.
void ClRectWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the top-left and bottom-right images set the margins: a width of 100 with corners 10
    // and 15 wide leaves 75 inside. The other two corners keep their own size, so they line up
    // only when they match.
    const int left = clTopLeft.width();
    const int top = clTopLeft.height();
    const int right = clBottomRight.width();
    const int bottom = clBottomRight.height();
    const int innerWidth = qMax(0, width() - left - right);
    const int innerHeight = qMax(0, height() - top - bottom);

    painter.drawPixmap(0, 0, clTopLeft);
    painter.drawPixmap(QRect(left, 0, innerWidth, top), clTop);
    painter.drawPixmap(width() - clTopRight.width(), 0, clTopRight);
    painter.drawPixmap(QRect(0, top, left, innerHeight), clLeft);
    painter.drawPixmap(QRect(left, top, innerWidth, innerHeight), clCenter);
    painter.drawPixmap(QRect(width() - right, top, right, innerHeight), clRight);
    painter.drawPixmap(0, height() - clBottomLeft.height(), clBottomLeft);
    painter.drawPixmap(QRect(left, height() - bottom, innerWidth, bottom), clBottom);
    painter.drawPixmap(width() - right, height() - bottom, clBottomRight);
}

void ClRectWidget::mousePressEvent(QMouseEvent *event)
{
    eDrag = Drag::None;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The grip is at least 8 by 8 pixels, so resizing works even without a corner image.
    const QRect corner(width() - qMax(clBottomRight.width(), 8), height() - qMax(clBottomRight.height(), 8),
                       qMax(clBottomRight.width(), 8), qMax(clBottomRight.height(), 8));
    if (bDragChangeSize && corner.contains(event->pos())) {
        eDrag = Drag::Resize;
        // Keeps the distance from the pointer to the bottom-right corner: a press at (195, 97) in
        // a 200 by 100 widget stores (5, 3), and moving to (215, 107) gives 220 by 110.
        clPressOffset = QPoint(width(), height()) - event->pos();
    } else if (bDragMove) {
        eDrag = Drag::Move;
        // Global coordinates are needed because the window moves under the pointer, which would
        // shift local ones.
        clPressOffset = event->globalPos() - window()->pos();
    } else {
        return QWidget::mousePressEvent(event);
    }
    event->accept();
}

void ClRectWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (eDrag == Drag::Move) {
        window()->move(event->globalPos() - clPressOffset);
    } else if (eDrag == Drag::Resize) {
        const QPoint size = event->pos() + clPressOffset;
        resize(qMax(size.x(), minimumWidth()), qMax(size.y(), minimumHeight()));
    } else {
        return QWidget::mouseMoveEvent(event);
    }
    event->accept();
}

void ClRectWidget::mouseReleaseEvent(QMouseEvent *event)
{
    eDrag = Drag::None;
    QWidget::mouseReleaseEvent(event);
}

// --- ClDialogBase ---

ClDialogBase::ClDialogBase(QWidget *parent)
    : ClRectWidget(parent)
{
    // Qt::Dialog makes the widget a window of its own even when it has a parent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void ClDialogBase::slotClose()
{
    close();
}

// --- ClMessageBox ---

ClMessageBox::ClMessageBox(QWidget *parent)
    : ClDialogBase(parent)
    , lResult(QMessageBox::Cancel)
{
    setWindowModality(Qt::ApplicationModal);
    auto *pLayout = new QVBoxLayout(this);
    pclText = new QLabel(this);
    pLayout->addWidget(pclText);
    pclButtons = new QHBoxLayout();
    pclButtons->addStretch();
    pLayout->addLayout(pclButtons);
}

ClMessageBox::~ClMessageBox()
{
    // Without this, exec would go on waiting in its loop after the box is gone.
    if (pclLoop)
        pclLoop->exit(lResult);
}

void ClMessageBox::setText(const QString &text)
{
    pclText->setText(text);
}

QPushButton *ClMessageBox::addButton(const QString &text)
{
    auto *pButton = new QPushButton(text, this);
    pclButtons->addWidget(pButton);
    connect(pButton, &QPushButton::clicked, this, [this, pButton] { slotClicked(pButton); });
    return pButton;
}

int ClMessageBox::exec()
{
    // A nested call leaves the running loop and its result alone.
    if (pclLoop)
        return QMessageBox::Cancel; // already running
    lResult = QMessageBox::Cancel;
    show();
    QEventLoop loop;
    pclLoop = &loop;
    // A handler may delete the box while the loop runs. The guard is then null, no member may be
    // touched, and the loop's exit code is returned instead.
    const QPointer<ClMessageBox> guard(this);
    const int lValue = loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return lValue; // deleted while it ran
    // The loop is a local variable, so the pointer has to be cleared before it goes out of scope.
    pclLoop = nullptr;
    hide();
    return lResult;
}

void ClMessageBox::slotClicked(QAbstractButton *pclButton)
{
    static const struct {
        const char *text;
        int value;
    } choices[] = {
        {QT_TRANSLATE_NOOP("QObject", "OK"), QMessageBox::Ok},
        {QT_TRANSLATE_NOOP("QObject", "Yes"), QMessageBox::Yes},
        {QT_TRANSLATE_NOOP("QObject", "No"), QMessageBox::No},
        {QT_TRANSLATE_NOOP("QObject", "Apply"), QMessageBox::Apply},
    };
    // A null button gives an empty text, which is meant to match no choice and end in Cancel.
    // Texts are compared in the language active at the press.
    const QString text = pclButton ? pclButton->text() : QString();
    for (const auto &choice : choices) {
        if (text == QCoreApplication::translate("QObject", choice.text))
            return finish(choice.value);
    }
    finish(QMessageBox::Cancel);
}

void ClMessageBox::slotClose()
{
    // Does not close the widget itself: ending the loop lets exec hide it.
    finish(QMessageBox::Cancel);
}

void ClMessageBox::finish(int lValue)
{
    // Stored as well as passed to the loop, because exec returns the member while the box lives.
    // Without a running loop the box is just hidden.
    lResult = lValue;
    if (pclLoop)
        pclLoop->exit(lValue);
    else
        hide();
}
