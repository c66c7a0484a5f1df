/*
 * Builds caption bars from child widgets in a horizontal layout, and a tool button that paints its
 * own image at a changing opacity. The bars share two helpers and pass the close button's click on
 * as sigClose; they close no window themselves, so the owner has to act on the signal. In the
 * hover button, enter and leave events start a fade, the animation writes each step through
 * setOpacity, and that asks for the repaint in which paintEvent uses the new value.
 */
#include "common/cl_caption_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

constexpr double RESTING_OPACITY = 0.5;
constexpr int FADE_MS = 150;

// The close button of every caption bar: three images for normal, hover and
// pressed.
QToolButton *closeButton(QWidget *parent)
{
    auto *pButton = new QToolButton(parent);
    QIcon icon(QStringLiteral(":/systembutton/close_win1"));
    icon.addFile(QStringLiteral(":/systembutton/close_win2"), QSize(), QIcon::Active);
    icon.addFile(QStringLiteral(":/systembutton/close_win3"), QSize(), QIcon::Selected);
    pButton->setIcon(icon);
    pButton->setAutoRaise(true);
    return pButton;
}

QHBoxLayout *captionLayout(QWidget *bar)
{
    auto *pLayout = new QHBoxLayout(bar);
    pLayout->setContentsMargins(4, 2, 2, 2);
    return pLayout;
}

} // namespace

ClCaptionBar::ClCaptionBar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *pLayout = captionLayout(this);
    auto *pIcon = new QLabel(this);
    pIcon->setPixmap(QIcon(QStringLiteral(":titleIcon/titleIcon")).pixmap(16, 16));
    pLayout->addWidget(pIcon);
    pclTitle = new QLabel(title, this);
    // The stretch of 1 gives the title all the spare width, which keeps the close button at the
    // far end of the bar.
    pLayout->addWidget(pclTitle, 1);
    QToolButton *pClose = closeButton(this);
    pLayout->addWidget(pClose);
    connect(pClose, &QToolButton::clicked, this, &ClCaptionBar::sigClose);
}

void ClCaptionBar::setTitle(const QString &title)
{
    pclTitle->setText(title);
}

ClCaptionBarLogo::ClCaptionBarLogo(const QPixmap &logo, QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *pLayout = captionLayout(this);
    auto *pLogo = new QLabel(this);
    pLogo->setPixmap(logo);
    pLayout->addWidget(pLogo, 1);
    QToolButton *pClose = closeButton(this);
    pLayout->addWidget(pClose);
    connect(pClose, &QToolButton::clicked, this, &ClCaptionBarLogo::sigClose);
}

ClCaptionBarNoIcon::ClCaptionBarNoIcon(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *pLayout = captionLayout(this);
    pclTitle = new QLabel(title, this);
    pLayout->addWidget(pclTitle, 1);
    QToolButton *pClose = closeButton(this);
    pLayout->addWidget(pClose);
    connect(pClose, &QToolButton::clicked, this, &ClCaptionBarNoIcon::sigClose);
}

void ClCaptionBarNoIcon::setTitle(const QString &title)
{
    pclTitle->setText(title);
}

ClRollOverToolBtn::ClRollOverToolBtn(QWidget *parent)
    : QToolButton(parent)
    , dOpacity(RESTING_OPACITY)
{
    setAutoRaise(true);
    // The property is looked up by name at run time, so the string must stay equal to the one in
    // Q_PROPERTY; the compiler does not check it.
    pclFade = new QPropertyAnimation(this, "opacity", this);
    pclFade->setDuration(FADE_MS);
}

void ClRollOverToolBtn::setImgShow(const QIcon &icon)
{
    clImgShow = icon;
    update();
}

void ClRollOverToolBtn::setOpacity(double dValue)
{
    dOpacity = qBound(0.0, dValue, 1.0);
    update();
}

void ClRollOverToolBtn::fadeTo(double dTarget)
{
    // Starting from the current value avoids a jump when the pointer turns back midway: left at
    // 0.75 on the way up, the image fades from 0.75 to 0.5, again over the full 150 ms.
    pclFade->stop();
    pclFade->setStartValue(dOpacity);
    pclFade->setEndValue(dTarget);
    pclFade->start();
}

void ClRollOverToolBtn::enterEvent(QEvent *event)
{
    fadeTo(1.0);
    QToolButton::enterEvent(event);
}

void ClRollOverToolBtn::leaveEvent(QEvent *event)
{
    fadeTo(RESTING_OPACITY);
    QToolButton::leaveEvent(event);
}

void ClRollOverToolBtn::paintEvent(QPaintEvent *event)
{
    // With an image set the base class paints nothing, so the button's frame, text and ordinary
    // icon do not appear.
    if (clImgShow.isNull())
        return QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setOpacity(dOpacity);
    clImgShow.paint(&painter, rect());
}
