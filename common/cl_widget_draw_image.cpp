/*
 * Draws the stored image scaled and centred, and passes size changes on through sigResized.
 * setImage() only stores the image and schedules a repaint; paintEvent() works out the target from
 * the current widget size.
 */
#include "common/cl_widget_draw_image.h"

#include <QPainter>
#include <QPen>
#include <QResizeEvent>

ClWidgetDrawImage::ClWidgetDrawImage(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(320, 184);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ClWidgetDrawImage::setImage(QImage image)
{
    m_shownImage = image;
    // Qt merges pending updates, so when several frames arrive before a repaint, only the last is
    // drawn.
    update();
}

QRect ClWidgetDrawImage::targetRect(const QSize &imageSize, const QSize &areaSize)
{
    // A 1280x720 image in a 640x480 area becomes 640x360, placed at (0, 60).
    const QSize scaled = imageSize.scaled(areaSize, Qt::KeepAspectRatio);
    return QRect(QPoint((areaSize.width() - scaled.width()) / 2, (areaSize.height() - scaled.height()) / 2),
                 scaled);
}

void ClWidgetDrawImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_shownImage.isNull())
        return;
    const QRect target = targetRect(m_shownImage.size(), size());
    if (target.size() == m_shownImage.size())
        painter.drawImage(target.topLeft(), m_shownImage);
    else
        painter.drawImage(target, m_shownImage);
    painter.setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(target);
}

void ClWidgetDrawImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit sigResized(event->size());
}
