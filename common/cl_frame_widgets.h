// Frame classes for windows drawn by the program itself: a framed rectangle
// with image borders, a dialog base on it, and a message box that runs its
// own event loop. No program creates them yet (the programs use the toolkit's
// message boxes); they are kept so that the family can be used later.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QAbstractButton;
class QEventLoop;
class QHBoxLayout;
class QLabel;
class QPushButton;

// A rectangle drawn from nine images (corners, edges, centre). With dragMove
// a press anywhere moves the window; with dragChangeSize a press in the
// bottom-right corner piece resizes it. isMouseEventApp is kept for the
// family's users; the frame does not act on it.
class ClRectWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool dragMove MEMBER bDragMove)
    Q_PROPERTY(bool dragChangeSize MEMBER bDragChangeSize)
    Q_PROPERTY(bool isMouseEventApp MEMBER bIsMouseEventApp)
    Q_PROPERTY(QPixmap imgTopLeft MEMBER clTopLeft WRITE setImgTopLeft)
    Q_PROPERTY(QPixmap imgTop MEMBER clTop WRITE setImgTop)
    Q_PROPERTY(QPixmap imgTopRight MEMBER clTopRight WRITE setImgTopRight)
    Q_PROPERTY(QPixmap imgLeft MEMBER clLeft WRITE setImgLeft)
    Q_PROPERTY(QPixmap imgCenter MEMBER clCenter WRITE setImgCenter)
    Q_PROPERTY(QPixmap imgRight MEMBER clRight WRITE setImgRight)
    Q_PROPERTY(QPixmap imgBottomLeft MEMBER clBottomLeft WRITE setImgBottomLeft)
    Q_PROPERTY(QPixmap imgBottom MEMBER clBottom WRITE setImgBottom)
    Q_PROPERTY(QPixmap imgBottomRight MEMBER clBottomRight WRITE setImgBottomRight)

public:
    explicit ClRectWidget(QWidget *parent = nullptr);

    void setImgTopLeft(const QPixmap &image);
    void setImgTop(const QPixmap &image);
    void setImgTopRight(const QPixmap &image);
    void setImgLeft(const QPixmap &image);
    void setImgCenter(const QPixmap &image);
    void setImgRight(const QPixmap &image);
    void setImgBottomLeft(const QPixmap &image);
    void setImgBottom(const QPixmap &image);
    void setImgBottomRight(const QPixmap &image);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Drag { None, Move, Resize };

    void setImage(QPixmap *target, const QPixmap &image);

    bool bDragMove = false;
    bool bDragChangeSize = false;
    bool bIsMouseEventApp = false;
    QPixmap clTopLeft, clTop, clTopRight, clLeft, clCenter, clRight, clBottomLeft, clBottom, clBottomRight;
    Drag eDrag = Drag::None;
    QPoint clPressOffset;
};

// A top-level dialog on the image frame. slotClose closes it.
class ClDialogBase : public ClRectWidget
{
    Q_OBJECT

public:
    explicit ClDialogBase(QWidget *parent = nullptr);

public slots:
    virtual void slotClose();
};

// A modal message box with a text and push buttons. exec() shows it and runs
// a local event loop until a button is pressed or the box is closed; it
// returns the standard-button value that slotClicked chose.
class ClMessageBox : public ClDialogBase
{
    Q_OBJECT

public:
    explicit ClMessageBox(QWidget *parent = nullptr);
    ~ClMessageBox() override;

    void setText(const QString &text);
    // Adds a push button; pressing it runs slotClicked.
    QPushButton *addButton(const QString &text);
    int exec();
    // The value of the last press (Cancel before any).
    int result() const { return lResult; }

public slots:
    // Ends the loop with Ok, Yes, No or Apply when the button's text is the
    // common translation of "OK", "Yes", "No" or "Apply" (tried in that
    // order), otherwise with Cancel.
    void slotClicked(QAbstractButton *pclButton);
    // Closing the box ends the loop with Cancel.
    void slotClose() override;

private:
    void finish(int lValue);

    QLabel *pclText = nullptr;
    QHBoxLayout *pclButtons = nullptr;
    QEventLoop *pclLoop = nullptr;
    int lResult;
};
