/*
 * Each tick of the interval timer sends one GET unless enough are in flight; slotFinishJpegReply
 * decodes the body and emits sigRecvData, and slotRecvData sorts the picture by frame number and
 * emits sigImage. m_requests ties a reply to its number and request time; a reply not found there
 * is only deleted. Sending a request starts the watchdog and a finished reply stops it; when it
 * runs out, slotTimeout ends the stream with sigError unless the GUI thread was held.
 * startJpegStream must come first, as it creates the manager and starts the clocks the slots use.
 */
#include "wifi_viewer/cl_mjpeg_stream.h"

#include "common/program_files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>

#include <turbojpeg.h>

#include <algorithm>

ClMJpegStream::ClMJpegStream(QObject *parent)
    : QObject(parent)
    , m_tuningFilePath(defaultTuningFilePath())
{
    m_watchdog.setInterval(WATCHDOG_MS);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &ClMJpegStream::slotTimeout);
    // Starting a QTimer that already runs restarts it, so each request sent gives the stream the
    // full 20 s again.
    connect(this, &ClMJpegStream::sigStartTimeoutTimer, &m_watchdog, QOverload<>::of(&QTimer::start));
    connect(this, &ClMJpegStream::sigStopTimeoutTimer, &m_watchdog, &QTimer::stop);
    m_intervalTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_intervalTimer, &QTimer::timeout, this, &ClMJpegStream::slotIntervalTimerTimeout);
    connect(this, &ClMJpegStream::sigRecvData, this, &ClMJpegStream::slotRecvData);
}

ClMJpegStream::~ClMJpegStream()
{
    // The manager has no parent, so it must be deleted here.
    delete m_manager;
}

QString ClMJpegStream::defaultTuningFilePath()
{
    return programDataFile(QStringLiteral("MorvuWiFiViewer.ini"));
}

void ClMJpegStream::readTuning()
{
    // A missing key takes its default; a value that is no number reads as 0.
    QSettings tuning(m_tuningFilePath, QSettings::IniFormat);
    m_maxMultiRequestNum = tuning.value(QStringLiteral("MAX_MULTI_REQUEST_NUM"), DEFAULT_MAX_MULTI_REQUEST_NUM).toInt();
    m_responseBufferNum = tuning.value(QStringLiteral("RESPONSE_BUFFER_NUM"), DEFAULT_RESPONSE_BUFFER_NUM).toInt();
    m_maxResponseBufferTimeMs =
        tuning.value(QStringLiteral("MAX_RESPONSE_BUFFER_TIME_MS"), DEFAULT_MAX_RESPONSE_BUFFER_TIME_MS).toInt();
}

void ClMJpegStream::startJpegStream(QString url, int fps)
{
    m_stopped = false;
    m_url = url;

    // The old manager takes the replies it still holds with it.
    if (m_manager)
        m_manager->disconnect(this);
    delete m_manager;
    m_manager = new QNetworkAccessManager();
    connect(m_manager, &QNetworkAccessManager::finished, this, &ClMJpegStream::slotFinishJpegReply);

    // Both numbers go back together: with the old last shown number kept, the new stream's frames
    // 1, 2, 3 would count as late and be dropped.
    m_lastFrameNo = 0;
    m_lastShownFrameNo = 0;
    // The keys point to replies deleted with the old manager, so none may stay.
    m_requests.clear();
    m_buffer.clear();
    readTuning();
    m_clock.start();
    m_sinceTick.start();
    m_sinceHold.invalidate();
    // 15 fps gives 66 ms; a rate of 0 or less is treated as 1 fps, which also avoids a division by
    // zero.
    m_intervalTimer.start(1000 / qMax(1, fps));
}

void ClMJpegStream::stopJpegStream()
{
    // Requests in flight are not aborted; m_stopped makes slotFinishJpegReply discard their
    // replies.
    QMutexLocker locker(&m_mutex);
    m_intervalTimer.stop();
    emit sigStopTimeoutTimer();
    m_stopped = true;
}

void ClMJpegStream::noteHold()
{
    // At 10 fps the interval is 100 ms, so a tick more than 5100 ms after the last one marks a
    // hold.
    if (m_sinceTick.isValid() && m_sinceTick.elapsed() > m_intervalTimer.interval() + HELD_MS)
        m_sinceHold.start();
}

bool ClMJpegStream::heldWithin(int ms)
{
    if (m_stopped)
        return false;
    // The late tick may not have run yet when this is called, so the hold is looked for here too.
    noteHold();
    return m_sinceHold.isValid() && m_sinceHold.elapsed() < ms;
}

void ClMJpegStream::slotIntervalTimerTimeout()
{
    QMutexLocker locker(&m_mutex);
    // Must come before the restart below, which wipes out the elapsed time that shows a hold.
    noteHold();
    m_sinceTick.restart();
    if (m_stopped || m_requests.size() >= m_maxMultiRequestNum)
        return;
    emit sigStartTimeoutTimer();
    QNetworkReply *reply = m_manager->get(QNetworkRequest(QUrl(m_url, QUrl::TolerantMode)));
    // A picture larger than any camera sends is not read to its end.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // The abort finishes the reply with an error, so slotFinishJpegReply drops it without
        // decoding.
        if (received > MAX_PICTURE_BYTES && reply->isRunning())
            reply->abort();
    });
    stJpegRequest request;
    request.uiFrameNo = ++m_lastFrameNo;
    request.uiReqTime = quint64(m_clock.elapsed());
    m_requests.insert(reply, request);
}

namespace {

bool isJpeg(const QByteArray &data)
{
    return data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8;
}

// A JPEG picture ends with its end-of-image marker (a camera may add a line
// break after it); a body cut short mostly lacks it.
bool endsWithEndOfImage(const QByteArray &data)
{
    int end = data.size();
    while (end > 0 && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == '\0'))
        --end;
    // Four bytes are the least that can hold both the start and the end marker.
    return end >= 4 && uchar(data[end - 2]) == 0xFF && uchar(data[end - 1]) == 0xD9;
}

// The whole picture, or null: a body cut anywhere (even one that happens to
// end with the marker) makes the decoder warn of missing data, and paint what
// is missing grey, so any warning fails the picture.
QImage decodeJpeg(const QByteArray &data, int maxSide)
{
    if (!endsWithEndOfImage(data))
        return QImage();
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return QImage();
    auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourSpace = 0;
    QImage image;
    // The header alone gives the size, so a picture beyond the bound is refused before memory is
    // taken for its pixels.
    if (tjDecompressHeader3(handle, bytes, size, &width, &height, &subsampling, &colourSpace) == 0 && width > 0
        && height > 0 && width <= maxSide && height <= maxSide) {
        QImage decoded(width, height, QImage::Format_RGB32);
        // Format_RGB32 is a 32-bit word 0xffRRGGBB, which lies in memory as B, G, R, X on a
        // little-endian machine and as X, R, G, B on a big-endian one.
        const int pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
        // The scan limit makes a progressive JPEG with an excessive number of scans fail instead
        // of decoding for very long.
        if (!decoded.isNull()
            && tjDecompress2(handle, bytes, size, decoded.bits(), width, int(decoded.bytesPerLine()), height,
                             pixelFormat, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS)
                   == 0)
            image = decoded;
    }
    tjDestroy(handle);
    return image;
}

} // namespace

QImage ClMJpegStream::decodePicture(const QByteArray &data)
{
    if (isJpeg(data))
        return decodeJpeg(data, MAX_PICTURE_SIDE);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size is asked for before read(), so the bound holds before the pixels are decoded; a
    // format that cannot tell its size is refused as well.
    if (!size.isValid() || size.width() > MAX_PICTURE_SIDE || size.height() > MAX_PICTURE_SIDE)
        return QImage();
    return reader.read();
}

void ClMJpegStream::slotFinishJpegReply(QNetworkReply *pclReply)
{
    QMutexLocker locker(&m_mutex);
    emit sigStopTimeoutTimer();
    if (!m_stopped && m_requests.contains(pclReply)) {
        // Taken out even if the reply failed, as the entry counts against the limit of requests in
        // flight.
        const stJpegRequest request = m_requests.take(pclReply);
        if (pclReply->error() == QNetworkReply::NoError) {
            const QImage image = decodePicture(pclReply->readAll());
            // A body that is no picture counts as a failed reply.
            if (!image.isNull())
                emit sigRecvData(request.uiFrameNo, request.uiReqTime, quint64(m_clock.elapsed()), image);
        }
    }
    // The reply is still emitting its finished signal, so it must not be deleted at once.
    pclReply->deleteLater();
}

// Runs inside slotFinishJpegReply's emit, while that method holds m_mutex; locking the
// non-recursive mutex here would deadlock.
void ClMJpegStream::slotRecvData(qulonglong uiFrameNo, qulonglong uiReqTime, qulonglong uiResTime, QImage clImage)
{
    m_buffer.append(stJpegFrame{uiFrameNo, uiReqTime, uiResTime, clImage});
    std::stable_sort(m_buffer.begin(), m_buffer.end(),
                     [](const stJpegFrame &a, const stJpegFrame &b) { return a.uiFrameNo < b.uiFrameNo; });

    // With a buffer number of 3, arrivals 2, 3, 1 show nothing until the third, which lets frame 1
    // out. With 1, each arrival leaves at once.
    if (m_buffer.size() >= m_responseBufferNum && !m_buffer.isEmpty()) {
        const stJpegFrame first = m_buffer.takeFirst();
        // A frame overtaken by a newer one is dropped: if 2 was shown before 1 arrived, 1 is not
        // shown.
        if (first.uiFrameNo > m_lastShownFrameNo) {
            m_lastShownFrameNo = first.uiFrameNo;
            emit sigImage(first.clImage);
        }
    }

    const quint64 now = quint64(m_clock.elapsed());
    for (int i = 0; i < m_buffer.size();) {
        const stJpegFrame &entry = m_buffer.at(i);
        // With a limit of 500 ms, a frame requested at 1000 leaves at the first arrival from 1500
        // on; no timer checks this between arrivals.
        if (now >= entry.uiReqTime + quint64(qint64(m_maxResponseBufferTimeMs))) {
            // Copied first, because entry refers into the list and is invalid after removeAt().
            const QImage image = entry.clImage;
            m_buffer.removeAt(i);
            emit sigImage(image);
        } else {
            ++i;
        }
    }
}

void ClMJpegStream::slotTimeoutExtension()
{
    emit sigStopTimeoutTimer();
    emit sigStartTimeoutTimer();
}

void ClMJpegStream::slotTimeout()
{
    // Overdue because the GUI thread was held, not because the camera kept
    // quiet: the replies may be waiting to be read, and no request could go
    // out. Counted anew from now, and from each request sent from now on.
    if (heldWithin(WATCHDOG_MS)) {
        m_watchdog.start();
        return;
    }
    // Set before sigError, so a handler already sees isRunning() as false.
    m_stopped = true;
    m_intervalTimer.stop();
    m_watchdog.stop();
    emit sigError();
}
