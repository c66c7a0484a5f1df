// The updater's HTTP client: fetches one URL at a time by a GET (HTTP or
// HTTPS) and keeps the body in memory, or writes it to a file as it arrives.
// A transfer that receives nothing for the inactivity time is reported with an
// empty error text; certificates are always checked and any TLS error is
// reported. A body larger than the transfer's bound is refused as soon as the
// server announces it or that many bytes have arrived. Bodies are asked for
// and taken only as they are (identity encoding): an encoded one is refused
// before its first byte is used, so the bound is what the owner receives.
// What the toolkit gathers out of sight before it hands over data (the head,
// chunk-size lines) is bounded on the connection's own bytes: a transfer whose
// connection has carried more than MAX_HEAD_BYTES and the framing allowance
// beyond the body handed over is ended, as a body over its bound is.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QSslError>
#include <QTimer>
#include <QUrl>

class QAuthenticator;
class QIODevice;
class QNetworkReply;

class ClCommunication : public QObject {
    Q_OBJECT
public:
    // Milliseconds without data before a transfer is reported as stalled.
    static constexpr int INACTIVITY_TIMEOUT_MS = 60000;

    // lInactivityMs may only shorten the inactivity time (tests use it); a
    // value outside 1..INACTIVITY_TIMEOUT_MS means the full time.
    explicit ClCommunication(QObject *parent = nullptr, int lInactivityMs = INACTIVITY_TIMEOUT_MS);
    ~ClCommunication() override;

    // The bound of a body when the owner gives none.
    static constexpr qint64 DEFAULT_MAX_BYTES = qint64(2) * 1024 * 1024 * 1024;
    // What the toolkit may hold of a reply before it is read.
    static constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;
    // The largest head taken; the real servers send well under a kilobyte.
    static constexpr qint64 MAX_HEAD_BYTES = 64 * 1024;
    // What the connection may carry beside the head and the body between two
    // pieces of the body: status line, a chunk-size line, a TLS handshake and
    // record headers.
    static constexpr qint64 MAX_FRAMING_BYTES = 64 * 1024;
    // How often the connection's bytes are looked at, and how long more
    // bytes than the head and the framing allow may stay without any body
    // bytes handed over before the transfer is ended.
    static constexpr int WATCH_INTERVAL_MS = 50;
    static constexpr int HOLD_MS = 500;

    // Sends a GET for the URL and starts the inactivity timer. The previous
    // transfer must have ended (sigFinished, sigError from its end, or slotStop).
    void startRequest(const QUrl &clUrl);
    // The largest body the following transfers accept; a larger one ends the
    // transfer with sigError. Values below 1 mean DEFAULT_MAX_BYTES.
    void setMaximumSize(qint64 llBytes);
    qint64 maximumSize() const { return llMaxBytes; }
    // The device the following transfers write their bodies to instead of the
    // receive buffer (null: the buffer). The owner keeps it open and alive
    // until the transfer has ended; a failed write ends the transfer with
    // sigError.
    void setSink(QIODevice *pclDevice) { pclSink = pclDevice; }
    // A copy of the body bytes received so far.
    QByteArray getData() const;
    // Empties the receive buffer; the owner calls it before the next request.
    void clearData();
    // The manager uses the proxy from now on, unless its address is empty.
    void setProxy(const QNetworkProxy &clProxy);

    int inactivityTimeout() const { return lInactivityMs; }
    bool isTransferring() const { return pclReply != nullptr; }

signals:
    void sigFinished();
    void sigError(QString strError);
    void sigProgress(qlonglong llReceived, qlonglong llTotal);

public slots:
    // Ends the transfer in progress; the aborted reply reports nothing more.
    void slotStop();
    // Neither gives credentials: proxy credentials travel in the proxy itself.
    void slotAuthentication(QNetworkReply *pclAuthReply, QAuthenticator *pclAuthenticator);
    void slotProxyAuthentication(const QNetworkProxy &clProxy, QAuthenticator *pclAuthenticator);
    void slotReadyRead();
    void slotFinished();
    void slotTimeout();
    void requestSslError(const QList<QSslError> &sslErrorList);

private:
    void restartTimer();
    void detachReply();
    // Takes what the reply holds; false (and the transfer ended with
    // sigError) when the body grew over the bound or could not be written.
    bool takeAvailable();
    // Refuses (and ends) the transfer when its head announces a body over the
    // bound or in an encoding; true when it did.
    bool refusedByHead();
    void failTransfer(const QString &strError);
    // The connection the transfer goes over, and its bytes read so far.
    void watchConnection(const QUrl &clUrl);
    qint64 connectionBytesRead() const;
    // Ends the transfer when its connection has carried more than the head
    // and the framing allow since the last body bytes were handed over, and
    // still nothing is handed over HOLD_MS later.
    void checkConnection();

    QNetworkAccessManager clManager;
    QNetworkReply *pclReply = nullptr;
    QByteArray clReceived;
    QTimer clTimer;
    int lInactivityMs = INACTIVITY_TIMEOUT_MS;
    qint64 llMaxBytes = DEFAULT_MAX_BYTES;
    qint64 llTaken = 0; // body bytes of the current transfer
    QIODevice *pclSink = nullptr;

    QTimer clWatch;
    quint16 usPeerPort = 0;
    QList<QHostAddress> clPeerAddresses; // empty: any address on the port
    QHash<quint64, qint64> clReadBefore; // connections open at the start
    qint64 llHandedOver = 0;             // body bytes the reply has reported
    qint64 llProgressSeen = 0;           // body bytes at the last look
    qint64 llReadAtProgress = 0;         // bytes read when they last grew
    QElapsedTimer clOverSince;           // since when too many bytes were read
    quint64 ullTransfer = 0;             // counts the transfers started

    // How much of a refused encoding name its error text shows.
    static constexpr int MAX_ENCODING_SHOWN = 32;
};

// The error text of a body sent in an encoding.
QString encodedText(const QString &strEncoding);

// The error text of a body over its bound.
QString tooLargeText(qint64 llMaxBytes);
