// The live picture of both viewers: the last frame given, drawn as large as it
// fits with its proportions kept, centred, inside a thin black frame. A frame
// that already has the size it is shown at is drawn pixel for pixel.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

class ClWidgetDrawImage : public QWidget {
    Q_OBJECT
public:
    explicit ClWidgetDrawImage(QWidget *parent = nullptr);

    // Keeps the frame (a handle copy: the pixels stay shared) and asks for a
    // repaint; a null image clears the picture.
    void setImage(QImage image);

    // Where a picture of imageSize is drawn in an area of areaSize: the largest
    // size with the picture's proportions, centred, the odd row or column of
    // free space falling below or to the right.
    static QRect targetRect(const QSize &imageSize, const QSize &areaSize);

signals:
    // The widget's new size: an owner that makes its pictures at the size
    // they are shown learns it here.
    void sigResized(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_shownImage;
};
