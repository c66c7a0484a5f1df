// Caption bars for windows drawn by the program itself, and a tool button
// that fades in on hover. Part of the frame class family (cl_frame_widgets.h):
// declared for later use, created by no program yet.
#pragma once

#include <QIcon>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

// Window icon, title and a close button; the button emits sigClose.
class ClCaptionBar : public QWidget
{
    Q_OBJECT

public:
    explicit ClCaptionBar(const QString &title = QString(), QWidget *parent = nullptr);
    void setTitle(const QString &title);

signals:
    void sigClose();

private:
    QLabel *pclTitle = nullptr;
};

// The maker's logo in place of the icon and title.
class ClCaptionBarLogo : public QWidget
{
    Q_OBJECT

public:
    explicit ClCaptionBarLogo(const QPixmap &logo = QPixmap(), QWidget *parent = nullptr);

signals:
    void sigClose();
};

// A title without icon.
class ClCaptionBarNoIcon : public QWidget
{
    Q_OBJECT

public:
    explicit ClCaptionBarNoIcon(const QString &title = QString(), QWidget *parent = nullptr);
    void setTitle(const QString &title);

signals:
    void sigClose();

private:
    QLabel *pclTitle = nullptr;
};

// Draws imgShow at the given opacity; the opacity rises to 1 while the
// pointer is over the button and falls back when it leaves.
class ClRollOverToolBtn : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QIcon imgShow READ imgShow WRITE setImgShow)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

public:
    explicit ClRollOverToolBtn(QWidget *parent = nullptr);

    QIcon imgShow() const { return clImgShow; }
    void setImgShow(const QIcon &icon);
    double opacity() const { return dOpacity; }
    void setOpacity(double dValue);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fadeTo(double dTarget);

    QIcon clImgShow;
    double dOpacity;
    QPropertyAnimation *pclFade = nullptr;
};
