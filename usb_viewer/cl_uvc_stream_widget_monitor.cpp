// The window's frame-rate monitor and the title bar it drives.
#include "usb_viewer/cl_uvc_stream_widget.h"

#include "platform/system/window_alert.h"
#include "usb_viewer/usb_viewer_texts.h"

void ClUvcStreamWidget::setTitleFrameRate(int rate)
{
    setWindowTitle(usbViewerPlainTitle() + QStringLiteral("       ") + QStringLiteral("[ ") + trCommon(TEXT_FRAMERATE)
                   + QStringLiteral(" ") + QString::number(rate) + QStringLiteral(" fps ]"));
}

void ClUvcStreamWidget::applyMonitorSettings(bool showRate, bool flash, int threshold, int selectedFrameRate)
{
    m_showRate = showRate;
    m_flashTitle = flash;
    m_lowThreshold = threshold;
    m_selectedFrameRate = selectedFrameRate;
    m_measuredFrameRate = -1;
    // The first rate after a restart counts only the new stream's pictures.
    m_countAtLastTick = m_frameCounter;
}

qint32 ClUvcStreamWidget::frameRateLimit(qint32 selectedFrameRate, qint32 threshold)
{
    return (selectedFrameRate * threshold) / 100;
}

void ClUvcStreamWidget::slotMonitorFrameRate()
{
    // Low 32 bits, wrapping as the counters do.
    m_measuredFrameRate = qint32(quint32(m_frameCounter) - quint32(m_countAtLastTick));
    m_countAtLastTick = m_frameCounter;
}

void ClUvcStreamWidget::slotBrinkTtitleBar()
{
    if (m_streamState != StateStreaming || m_measuredFrameRate < 0)
        return;
    if (m_showRate)
        setTitleFrameRate(m_measuredFrameRate);
    if (m_flashTitle) {
        platform::setWindowAlert(this, frameRateLimit(m_selectedFrameRate, m_lowThreshold) > m_measuredFrameRate);
    }
}
