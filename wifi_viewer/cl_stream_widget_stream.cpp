// The running stream: starting and stopping the receivers, pictures, the
// frame-rate monitor with its title and title-bar alert, and closing.
#include "wifi_viewer/cl_stream_widget.h"

#include "common/cl_widget_draw_image.h"
#include "common/common_texts.h"
#include "common/setting_files.h"
#include "platform/system/window_alert.h"
#include "wifi_viewer/cl_mjpeg_stream.h"
#include "wifi_viewer/cl_stream_decoder.h"
#include "wifi_viewer/wifi_settings.h"
#include "wifi_viewer/wifi_texts.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

// The result tells only whether a receiver was started, not whether the camera answers; that shows
// with the first picture or when m_liveStartTimer runs out.
bool ClStreamWidget::startStream()
{
    bool bStarted = false;
    if (m_lStreamType == TYPE_RTSP)
        bStarted = startRtsp(QStringLiteral("rtsp://%1/stream1").arg(m_pEdtIpAddress->text()));
    else if (m_lStreamType == TYPE_MJPEG)
        bStarted = startMjpeg(QStringLiteral("http://%1/mjpeg/image.jpg").arg(m_pEdtIpAddress->text()), m_lTargetFps);

    m_bDisplayFrameRate = readDisplayFrameRate();
    m_bBlinkTitleBar = readBlinkTitleBar();
    // -1 means not measured yet and keeps slotBrinkTtitleBar from showing a rate before the first
    // count.
    m_lMeasuredFps = -1;
    m_secondTimer.start();
    m_halfSecondTimer.start();
    return bStarted;
}

// Refuses while an earlier decoder still exists; slotStreamEnd is what deletes it and clears the
// pointer.
bool ClStreamWidget::startRtsp(QString url)
{
    if (m_pDecoder)
        return false;
    m_pDecoder = new ClStreamDecoder(this);
    connect(m_pDecoder, &ClStreamDecoder::sigImage, this, QOverload<ClAvImage>::of(&ClStreamWidget::slotImage));
    connect(m_pDecoder, &ClStreamDecoder::sigError, this, &ClStreamWidget::slotError);
    m_pDecoder->setDropLateFrames(false);
    m_pDecoder->startDecoder(url);
    return true;
}

bool ClStreamWidget::startMjpeg(QString url, int fps)
{
    m_pMJpegStream->startJpegStream(url, fps);
    m_bFirstFrame = false;
    return true;
}

// Only begins the stop. The state does not change here: slotStreamEnd, queued by stopRtsp or
// stopMjpeg, clears the picture and enters idle.
bool ClStreamWidget::stopStream()
{
    bool bStopped = false;
    if (m_lStreamType == TYPE_RTSP)
        bStopped = stopRtsp();
    else if (m_lStreamType == TYPE_MJPEG)
        bStopped = stopMjpeg();
    m_secondTimer.stop();
    m_halfSecondTimer.stop();
    m_pictureWatchdog.stop();
    setTitleAlert(false);
    setWindowTitle(wifiViewerTitle());
    return bStopped;
}

bool ClStreamWidget::stopRtsp()
{
    if (!m_pDecoder)
        return false;
    // A read cut short by the stop flag ends in an error report: not ours to show.
    disconnect(m_pDecoder, &ClStreamDecoder::sigError, this, &ClStreamWidget::slotError);
    // Pictures are cut off as well, since showPicture would start the watchdog again after
    // stopStream has stopped it.
    disconnect(m_pDecoder, &ClStreamDecoder::sigImage, this, QOverload<ClAvImage>::of(&ClStreamWidget::slotImage));
    m_pDecoder->stopDecoder();
    // A zero timer runs once control is back in the event loop, so the decoder is waited for and
    // deleted outside the current call.
    QTimer::singleShot(0, this, &ClStreamWidget::slotStreamEnd);
    return true;
}

bool ClStreamWidget::stopMjpeg()
{
    m_pMJpegStream->stopJpegStream();
    QTimer::singleShot(100, this, &ClStreamWidget::slotStreamEnd);
    return true;
}

// May run twice for one stop, once directly from closeEvent and once from the timer; the second
// run finds no decoder and only repeats the reset.
void ClStreamWidget::slotStreamEnd()
{
    setStreamState(STATE_STOPPING);
    m_liveStartTimer.stop();
    if (m_lStreamType == TYPE_RTSP && m_pDecoder) {
        // The thread must have ended before its object is deleted, and it ends because stopDecoder
        // was called earlier.
        m_pDecoder->wait();
        delete m_pDecoder;
        m_pDecoder = nullptr;
    }
    m_pDisplay->setImage(QImage());
    setStreamState(STATE_IDLE);
}

void ClStreamWidget::slotImage(ClAvImage clImage)
{
    showPicture(clImage.image);
}

void ClStreamWidget::slotImage(QImage clImage)
{
    showPicture(clImage);
}

// Both receivers end up here. The first picture of a stream is announced once through
// sigImgComming; every picture restarts the watchdog, which therefore does not run before the
// first one.
void ClStreamWidget::showPicture(const QImage &image)
{
    if (!m_bFirstFrame) {
        m_bFirstFrame = true;
        emit sigImgComming(image);
    }
    m_pDisplay->setImage(image);
    ++m_uiFrameCount;
    m_pictureWatchdog.start();
}

void ClStreamWidget::slotImgComming(QImage img)
{
    Q_UNUSED(img)
    m_liveStartTimer.stop();
    setStreamState(STATE_STREAMING);
}

void ClStreamWidget::slotError()
{
    // Stopping comes first, because the message box blocks this call while timers go on firing,
    // and the watchdog could report the same loss again.
    stopStream();
    showMessage(trWindow(TEXT_CHECK_PARAMETER));
}

void ClStreamWidget::slotPictureWatchdog()
{
    // In JPEG mode no request goes out while the window's thread is held, so
    // the time without a picture counts anew from the end of such a hold.
    if (m_lStreamType == TYPE_MJPEG && m_pMJpegStream->heldWithin(m_pictureWatchdog.interval())) {
        m_pictureWatchdog.start();
        return;
    }
    slotError();
}

void ClStreamWidget::slotLiveStartTimer()
{
    stopStream();
    showMessage(trWindow(TEXT_CHECK_PARAMETER));
}

void ClStreamWidget::slotMonitorFrameRate()
{
    // The counters are cut to 32 bits and subtracted without sign, so the difference survives a
    // wrap: from 4294967290 to 4294967300 the low parts give 4 - 4294967290, which wraps to 10.
    m_lMeasuredFps = qint32(quint32(m_uiFrameCount) - quint32(m_uiLastTickCount));
    m_uiLastTickCount = m_uiFrameCount;
}

void ClStreamWidget::slotBrinkTtitleBar()
{
    if (m_lStreamState != STATE_STREAMING || m_lMeasuredFps < 0)
        return;
    if (m_bDisplayFrameRate)
        setTitleFrameRate(m_lMeasuredFps);
    // The threshold is a percentage of the target rate. With 80 and 30 fps the limit is 2400 / 100
    // = 24, so 23 turns the alert on and 24 turns it off again.
    if (m_bBlinkTitleBar)
        setTitleAlert(m_lMeasuredFps < (m_lLowThreshold * m_lTargetFps) / 100);
}

void ClStreamWidget::setTitleFrameRate(int n)
{
    setWindowTitle(wifiViewerTitle() + QStringLiteral("       [ ") + tr("Framerate") + QStringLiteral(" ")
                   + QString::number(n) + QStringLiteral(" fps ]"));
}

void ClStreamWidget::setTitleAlert(bool on)
{
    platform::setWindowAlert(window(), on);
}

void ClStreamWidget::closeEvent(QCloseEvent *event)
{
    QMessageBox box(QMessageBox::NoIcon, wifiViewerTitle(), tr("Do you want to exit the application?"),
                    QMessageBox::Yes | QMessageBox::No, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    box.setButtonText(QMessageBox::Yes, trCommon(TEXT_YES));
    box.setButtonText(QMessageBox::No, trCommon(TEXT_NO));
    // Any answer but Yes keeps the window open and the stream running.
    if (box.exec() != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    writeWindowState(saveGeometry(), isMaximized());
    // A running stream ends here: the decoder thread is waited for before the
    // program goes on to end.
    if (m_lStreamState != STATE_IDLE) {
        m_liveStartTimer.stop();
        stopStream();
        // Called directly, because the queued call may come too late when the program is ending.
        slotStreamEnd();
    }
    emit sigCloseLive();
    QWidget::closeEvent(event);
}
