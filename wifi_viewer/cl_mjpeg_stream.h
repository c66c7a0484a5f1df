// The MJPEG mode: single JPEG pictures fetched by HTTP GET at the chosen rate,
// several requests in flight, decoded replies shown in request order through a
// small reorder buffer, and a watchdog that ends the stream when no reply
// finishes for 20 s after a request. Everything runs on the GUI thread; while
// that thread is held no request can go out, so the watchdogs count anew from
// the end of such a hold instead of across it.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

struct stJpegRequest {
    quint64 uiFrameNo = 0;    // 1 for the first request of a stream
    quint64 uiReqTime = 0;    // ms since the stream's start
};

struct stJpegFrame {
    quint64 uiFrameNo = 0;
    quint64 uiReqTime = 0;
    quint64 uiResTime = 0;    // stored, not used for decisions
    QImage clImage;
};

class ClMJpegStream : public QObject {
    Q_OBJECT
public:
    static constexpr int WATCHDOG_MS = 20000;
    static constexpr int DEFAULT_MAX_MULTI_REQUEST_NUM = 2;
    static constexpr int DEFAULT_RESPONSE_BUFFER_NUM = 1;
    static constexpr int DEFAULT_MAX_RESPONSE_BUFFER_TIME_MS = 500;
    // Replies larger than this, or pictures larger than this many pixels a
    // side, are not decoded.
    static constexpr qint64 MAX_PICTURE_BYTES = 16 * 1024 * 1024;
    static constexpr int MAX_PICTURE_SIDE = 8192;
    // A request tick this much later than its interval: the GUI thread was held.
    static constexpr int HELD_MS = 5000;

    explicit ClMJpegStream(QObject *parent = nullptr);
    ~ClMJpegStream() override;

    void startJpegStream(QString url, int fps);
    void stopJpegStream();
    // A reply body as a picture; null when it is none, larger than the bounds,
    // or a JPEG whose decoding misses data (cut short, whatever it ends with).
    static QImage decodePicture(const QByteArray &data);
    bool isRunning() const { return !m_stopped; }

    // "MorvuWiFiViewer.ini" in the program's data folder (beside the executable
    // in the build tree) unless set otherwise.
    static QString defaultTuningFilePath();
    void setTuningFilePath(const QString &path) { m_tuningFilePath = path; }

    // Read at each start.
    int maxMultiRequestNum() const { return m_maxMultiRequestNum; }
    int responseBufferNum() const { return m_responseBufferNum; }
    int maxResponseBufferTimeMs() const { return m_maxResponseBufferTimeMs; }
    int requestsInFlight() const { return m_requests.size(); }
    // Whether the GUI thread was held (or is being held, as this call runs
    // late) within the last `ms` of a running stream.
    bool heldWithin(int ms);
    const QTimer &intervalTimer() const { return m_intervalTimer; }
    const QTimer &watchdogTimer() const { return m_watchdog; }

signals:
    void sigStartTimeoutTimer();
    void sigStopTimeoutTimer();
    void sigImage(QImage clImg);
    void sigError();
    void sigRecvData(qulonglong uiFrameNo, qulonglong uiReqTime, qulonglong uiResTime, QImage clImage);

public slots:
    void slotIntervalTimerTimeout();
    void slotFinishJpegReply(QNetworkReply *pclReply);
    void slotTimeoutExtension();
    void slotTimeout();
    void slotRecvData(qulonglong uiFrameNo, qulonglong uiReqTime, qulonglong uiResTime, QImage clImage);

private:
    void readTuning();
    void noteHold();

    QNetworkAccessManager *m_manager = nullptr;
    QMutex m_mutex;
    QString m_url;
    bool m_stopped = true;
    QTimer m_watchdog;
    QTimer m_intervalTimer;
    quint64 m_lastFrameNo = 0;
    quint64 m_lastShownFrameNo = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceTick;   // since the last request tick
    QElapsedTimer m_sinceHold;   // since a hold of the GUI thread was last seen; invalid: none seen
    QMap<QNetworkReply *, stJpegRequest> m_requests;
    QList<stJpegFrame> m_buffer;
    QString m_tuningFilePath;
    int m_maxMultiRequestNum = DEFAULT_MAX_MULTI_REQUEST_NUM;
    int m_responseBufferNum = DEFAULT_RESPONSE_BUFFER_NUM;
    int m_maxResponseBufferTimeMs = DEFAULT_MAX_RESPONSE_BUFFER_TIME_MS;
};
