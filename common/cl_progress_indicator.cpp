/*
 * Shows a text beside a picture that turns once a second. ClIndicatorAnimation turns each
 * animation value into a rotated pixmap and emits it, and ClProgressIndicator puts it in its
 * label. setStopped controls the turning and the visibility together.
 */
#include "common/cl_progress_indicator.h"

#include "common/common_resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTransform>

namespace {

constexpr char BUSY_CIRCLE[] = ":/indicator/busycircle";
constexpr int TURN_MS = 1000;

} // namespace

ClIndicatorAnimation::ClIndicatorAnimation(QObject *parent)
    : QVariantAnimation(parent)
{
    initCommonResources();
    m_source.load(QLatin1String(BUSY_CIRCLE));
    setDuration(TURN_MS);
    setStartValue(0);
    // Not 360, which looks the same as 0 and would repeat a position at each loop. Halfway, at 500
    // ms, the angle is about 179.
    setEndValue(359);
}

void ClIndicatorAnimation::updateCurrentValue(const QVariant &value)
{
    bool ok = false;
    int angle = value.toInt(&ok);
    if (!ok)
        angle = 0;
    QTransform rotation;
    rotation.rotate(angle, Qt::ZAxis);
    // Each frame is rotated from the untouched source, so losses from the fast transformation do
    // not add up.
    emit sigUpdate(QPixmap::fromImage(m_source.transformed(rotation, Qt::FastTransformation)));
}

ClProgressIndicator::ClProgressIndicator(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    auto *textLabel = new QLabel(text, this);
    m_imageLabel = new QLabel(this);
    // Rotation enlarges the pixmap's bounding box: a 32 pixel square needs about 45 at 45 degrees.
    // Centring keeps its middle in place.
    m_imageLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(textLabel);
    layout->addWidget(m_imageLabel);

    initCommonResources();
    m_imageLabel->setPixmap(QPixmap(QLatin1String(BUSY_CIRCLE)));

    m_animation = new ClIndicatorAnimation(this);
    connect(m_animation, &ClIndicatorAnimation::sigUpdate, this, &ClProgressIndicator::slotAnimUpdate);
}

void ClProgressIndicator::setStopped(bool stopped)
{
    if (stopped) {
        m_animation->stop();
        hide();
    } else {
        // -1 repeats the turn until stop() is called.
        m_animation->setLoopCount(-1);
        // start() alone leaves a running animation where it is: a new wait
        // turns from 0 again.
        m_animation->stop();
        m_animation->start();
        show();
    }
}

void ClProgressIndicator::slotAnimUpdate(QPixmap clNewPixmap)
{
    m_imageLabel->setPixmap(clNewPixmap);
}
