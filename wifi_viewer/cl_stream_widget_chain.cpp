// Start: the chain of JSON-RPC requests that brings the camera's Wi-Fi stream
// type, format and encoder values into line before the stream starts.
#include "wifi_viewer/cl_stream_widget.h"

#include "common/firmware/camera_api.h"
#include "common/firmware/firmware_rules.h"
#include "common/ipv4_regexp.h"
#include "wifi_viewer/wifi_settings.h"
#include "wifi_viewer/wifi_texts.h"

#include <QComboBox>
#include <QEventLoop>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegExp>
#include <QTimer>

namespace {

// Fills %1 and %2 where the translation has them.
QString withArguments(const QString &text, const QString &first, const QString &second)
{
    // Tests for %2 first, because a text with both marks also contains %1. The two-argument form
    // fills both in one pass, so a percent sign inside the address is not taken for a mark. A
    // translation without marks is returned as it is.
    if (text.contains(QLatin1String("%2")))
        return text.arg(first, second);
    if (text.contains(QLatin1String("%1")))
        return text.arg(first);
    return text;
}

// A member that is missing or not a whole number reads as 0, so the comparisons below treat it as
// a camera value of 0.
int intMember(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInt(0);
}

} // namespace

// One button serves both ways: it stops a running stream, starts from idle, and is ignored while a
// chain or a stop is under way, so two chains cannot overlap.
void ClStreamWidget::slotBtnStartStop()
{
    if (m_lStreamState == STATE_STREAMING) {
        stopStream();
        return;
    }
    if (m_lStreamState != STATE_IDLE)
        return;

    // Both counters go back together; slotMonitorFrameRate takes their difference, which would be
    // wrong if only one were reset.
    m_uiFrameCount = 0;
    m_uiLastTickCount = 0;
    if (!isAddressComplete()) {
        showMessage(trWindow(TEXT_ADDRESS_INVALID));
        return;
    }

    // The choice is stored before the camera has answered, so it is kept for the next run even
    // when the chain fails.
    LastStreamChoice choice;
    choice.ipAddress = m_pEdtIpAddress->text();
    choice.frameRate = m_pCmbFrameRate->currentIndex();
    choice.streamType = m_lStreamType;
    choice.resolutionText = m_pCmbResolution->currentText();
    writeLastStreamChoice(choice);

    m_lLowThreshold = readFrameRateLowThreshold();
    // The state must change before the first request goes out, because slotRecvServer drops every
    // reply that finds another state.
    setStreamState(STATE_NEGOTIATING);
    requestWiFiStreamType();
}

// The address is read from the edit field anew for each request. The method name is handed over
// beside the JSON text, since slotRecvServer picks the next step by the method name that comes
// with the reply.
void ClStreamWidget::postChainRequest(const QString &method, const QJsonArray &params)
{
    // Ids run from 1 to 2147483647 and then start at 1 again: 2147483647 % 2147483647 is 0, plus 1
    // gives 1. The sum therefore never overflows an int, and 0 is never sent.
    m_lRequestId = (m_lRequestId % 2147483647) + 1;
    m_clNetwork.postRequest(ClNetworkAcess::requestText(m_lRequestId, method, params),
                            QStringLiteral("http://%1/system").arg(m_pEdtIpAddress->text()), method);
}

void ClStreamWidget::requestWiFiStreamType()
{
    postChainRequest(QString::fromLatin1(METHOD_GET_WIFI_STREAM_TYPE), QJsonArray());
}

void ClStreamWidget::requestStreamFormat()
{
    postChainRequest(QString::fromLatin1(METHOD_GET_STREAM_FORMAT), QJsonArray());
}

void ClStreamWidget::requestEncodeConfig()
{
    postChainRequest(QString::fromLatin1(METHOD_GET_ENCODE_CONFIG), QJsonArray());
}

void ClStreamWidget::sendWiFiStreamType(int type)
{
    postChainRequest(QString::fromLatin1(METHOD_SET_WIFI_STREAM_TYPE), QJsonArray{QJsonObject{{"type", type}}});
}

void ClStreamWidget::sendStreamFormat(int width, int height, int fps)
{
    postChainRequest(QString::fromLatin1(METHOD_SET_STREAM_FORMAT),
                     QJsonArray{QJsonObject{{"wifi_width", width}, {"wifi_height", height}, {"wifi_fps", fps}}});
}

void ClStreamWidget::sendEncodeConfig(int bitrate, int quality)
{
    postChainRequest(QString::fromLatin1(METHOD_SET_ENCODE_CONFIG),
                     QJsonArray{QJsonObject{{"wifi_bps", bitrate}, {"wifi_quality", quality}}});
}

// Blocks the caller in a nested event loop until the box is closed, while timers and network
// events are still served. The stream state is not touched here; callers that need idle set it
// themselves or leave it to slotStreamEnd.
void ClStreamWidget::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, wifiViewerTitle(), text, QMessageBox::Ok, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    box.exec();
}

// The state stays at negotiating while the box is open and turns idle only once the user has
// closed it.
void ClStreamWidget::failChain(const char *sourceText)
{
    showMessage(trWindow(sourceText));
    setStreamState(STATE_IDLE);
}

// Besides comparing, this sets m_lTargetFps, which sendStreamFormat, startMjpeg and the title
// alert use afterwards. On false, equal is left unwritten.
bool ClStreamWidget::compareStreamFormat(const QJsonObject &result, bool *equal, int *width, int *height)
{
    // "1280 x 720" becomes "1280x720" and splits into 1280 and 720. A text without an x leaves the
    // height at 0, because value(1) then gives an empty string.
    QString text = m_pCmbResolution->currentText();
    text.remove(QLatin1Char(' '));
    const QStringList parts = text.split(QLatin1Char('x'));
    *width = parts.value(0).toInt(nullptr, 10);
    *height = parts.value(1).toInt(nullptr, 10);
    // The index is -1 when nothing is selected, and at() must not be called outside the list.
    const int index = m_pCmbFrameRate->currentIndex();
    if (index < 0 || index >= FRAME_RATES_NEW.size())
        return false;
    m_lTargetFps = FRAME_RATES_NEW.at(index);
    *equal = intMember(result, "wifi_width") == *width && intMember(result, "wifi_height") == *height
             && intMember(result, "wifi_fps") == m_lTargetFps;
    return true;
}

// The state remains negotiating until the first picture arrives. That picture makes slotImgComming
// stop the timer; without one, the timer ends the attempt after 60 seconds.
void ClStreamWidget::startChosenStream()
{
    if (startStream()) {
        m_bFirstFrame = false;
        m_liveStartTimer.start(LIVE_START_TIMEOUT_MS);
    } else {
        failChain(TEXT_CHECK_PARAMETER);
    }
}

void ClStreamWidget::slotRecvServer(stFcgiParam qRecvData)
{
    // Only the chain of a Start waits for replies (none is left once the window has closed).
    if (m_lStreamState != STATE_NEGOTIATING)
        return;
    const stRpcReply reply = readRpcReply(qRecvData.body);
    const bool bError = reply.bError;
    // An error is left to the branches below, as each step answers it differently; an empty reply
    // without an error ends the chain at any step.
    if (!bError && reply.bEmpty) {
        failChain(TEXT_CHECK_PARAMETER);
        return;
    }
    const QJsonObject &result = reply.result;
    const QString &method = qRecvData.method;

    // The full order is stream type, format, encoder values, then start. Each get is followed by
    // its set only where the camera's value differs, so a camera that already matches receives
    // three requests.
    if (method == QLatin1String(METHOD_GET_WIFI_STREAM_TYPE)) {
        // A camera that cannot tell its stream type may still deliver RTSP, so only the JPEG
        // choice ends here.
        if (bError) {
            if (m_lStreamType == TYPE_MJPEG)
                failChain(TEXT_MJPEG_UNSUPPORTED);
            else
                requestStreamFormat();
        } else if (result.value(QLatin1String("type")).toInt(0) == m_lStreamType) {
            // A matching type also saves the two-second wait that follows a change.
            requestStreamFormat();
        } else {
            sendWiFiStreamType(m_lStreamType);
        }
    } else if (method == QLatin1String(METHOD_SET_WIFI_STREAM_TYPE)) {
        if (bError) {
            failChain(TEXT_CHECK_FRAMERATE);
            return;
        }
        // The camera needs a moment to switch; the window keeps working meanwhile.
        QEventLoop loop;
        QTimer::singleShot(STREAM_TYPE_WAIT_MS, &loop, &QEventLoop::quit);
        loop.exec();
        requestStreamFormat();
    } else if (method == QLatin1String(METHOD_GET_STREAM_FORMAT)) {
        if (bError) {
            failChain(TEXT_CHECK_FRAMERATE);
            return;
        }
        bool bEqual = false;
        int width = 0;
        int height = 0;
        if (!compareStreamFormat(result, &bEqual, &width, &height)) {
            failChain(TEXT_CHECK_FRAMERATE);
        } else if (bEqual) {
            requestEncodeConfig();
        } else {
            setStreamState(STATE_NEGOTIATING);
            sendStreamFormat(width, height, m_lTargetFps);
        }
    } else if (method == QLatin1String(METHOD_SET_STREAM_FORMAT)) {
        if (bError) {
            // The translation may name the address as %1 and the resolution as %2.
            showMessage(withArguments(trWindow(TEXT_RESOLUTION_UNSUPPORTED), m_pEdtIpAddress->text(),
                                      m_pCmbResolution->currentText()));
            setStreamState(STATE_IDLE);
        } else {
            requestEncodeConfig();
        }
    } else if (method == QLatin1String(METHOD_GET_ENCODE_CONFIG)) {
        if (bError) {
            failChain(TEXT_CHECK_FRAMERATE);
            return;
        }
        const int bitrate = readWifiBitrate();
        const int quality = readWifiQuality();
        // Both values must match; if one differs, both are sent.
        if (intMember(result, "wifi_bps") == bitrate && intMember(result, "wifi_quality") == quality)
            startChosenStream();
        else
            sendEncodeConfig(bitrate, quality);
    } else if (method == QLatin1String(METHOD_SET_ENCODE_CONFIG)) {
        if (bError)
            failChain(TEXT_CHECK_FRAMERATE);
        else
            startChosenStream();
    } else {
        // A reply to some other method ends the chain, which would otherwise stay in the
        // negotiating state.
        failChain(bError ? TEXT_CHECK_FRAMERATE : TEXT_CHECK_PARAMETER);
    }
}
