#include "common/cl_communication.h"

#include "platform/net/socket_bytes.h"

#include <QAuthenticator>
#include <QHostInfo>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

ClCommunication::ClCommunication(QObject *parent, int lInactivity)
    : QObject(parent)
{
    if (lInactivity > 0 && lInactivity <= INACTIVITY_TIMEOUT_MS)
        lInactivityMs = lInactivity;

    clTimer.setSingleShot(true);
    // A precise timer never fires early, so a stall is reported only after the
    // whole inactivity time.
    clTimer.setTimerType(Qt::PreciseTimer);
    connect(&clTimer, &QTimer::timeout, this, &ClCommunication::slotTimeout);
    clWatch.setInterval(WATCH_INTERVAL_MS);
    connect(&clWatch, &QTimer::timeout, this, &ClCommunication::checkConnection);

    connect(&clManager, &QNetworkAccessManager::authenticationRequired, this,
            &ClCommunication::slotAuthentication);
    connect(&clManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &ClCommunication::slotProxyAuthentication);
}

ClCommunication::~ClCommunication()
{
    clTimer.stop();
    clWatch.stop();
    if (pclReply) {
        QNetworkReply *reply = pclReply;
        detachReply();
        reply->abort();
        delete reply;
    }
}

void ClCommunication::startRequest(const QUrl &clUrl)
{
    // Only one transfer at a time: one still running is given up first.
    if (pclReply)
        slotStop();

    QNetworkRequest request(clUrl);
    if (clUrl.toString().left(5).toLower() == QLatin1String("https"))
        request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    // A redirect ends the transfer with its own body; it is never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The bytes as they are: the toolkit would otherwise ask for gzip and
    // inflate in its own thread, unbounded, before a byte reaches the bound.
    // A naming of the encoding of our own also keeps it from inflating a body
    // that comes encoded all the same; such a body is refused below.
    request.setRawHeader("Accept-Encoding", "identity");

    // Counted from before the toolkit may open the connection.
    watchConnection(clUrl);
    QNetworkReply *reply = clManager.get(request);
    pclReply = reply;
    llTaken = 0;
    // The toolkit holds no more than this of a body that is not read yet.
    reply->setReadBufferSize(READ_BUFFER_BYTES);

    // Each handler runs only for the reply it belongs to: a reply that has been
    // stopped or replaced is disconnected, and the checks below guard the rest.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply]() {
        if (reply == pclReply)
            slotReadyRead();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply]() {
        if (reply == pclReply)
            slotFinished();
    });
    // A body announced larger than the bound, or encoded, is refused before
    // it comes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
        if (reply == pclReply)
            refusedByHead();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, &ClCommunication::sigProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 llReceived, qint64) {
        if (reply == pclReply)
            llHandedOver = llReceived;
    });
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError> &errors) {
        if (reply == pclReply)
            requestSslError(errors);
    });
    // A completed handshake is activity too: the timer keeps guarding the
    // transfer from there on.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply]() {
        if (reply == pclReply)
            restartTimer();
    });

    restartTimer();
}

QByteArray ClCommunication::getData() const
{
    return clReceived;
}

void ClCommunication::clearData()
{
    clReceived.clear();
}

void ClCommunication::setMaximumSize(qint64 llBytes)
{
    llMaxBytes = llBytes > 0 ? llBytes : DEFAULT_MAX_BYTES;
}

void ClCommunication::setProxy(const QNetworkProxy &clProxy)
{
    if (clProxy.hostName().isEmpty())
        return;
    clManager.setProxy(clProxy);
}

void ClCommunication::slotStop()
{
    clTimer.stop();
    if (!pclReply)
        return;
    QNetworkReply *reply = pclReply;
    detachReply();
    reply->deleteLater();
    reply->abort();
}

void ClCommunication::slotAuthentication(QNetworkReply *, QAuthenticator *)
{
}

void ClCommunication::slotProxyAuthentication(const QNetworkProxy &, QAuthenticator *)
{
}

void ClCommunication::slotReadyRead()
{
    restartTimer();
    if (pclReply && pclReply->error() == QNetworkReply::NoError)
        takeAvailable();
}

void ClCommunication::slotFinished()
{
    clTimer.stop();
    if (!pclReply)
        return;
    // The last bytes count against the bound too; a refusal has ended the
    // transfer with its own report.
    if (pclReply->error() == QNetworkReply::NoError && !takeAvailable())
        return;

    // The reply is let go before the signal, so that the owner may start the
    // next transfer or stop from its handler.
    QNetworkReply *reply = pclReply;
    detachReply();
    reply->deleteLater();

    if (reply->error() == QNetworkReply::NoError)
        emit sigFinished();
    else
        emit sigError(reply->errorString());
}

void ClCommunication::slotTimeout()
{
    // The transfer is left running; the owner decides whether to stop it.
    emit sigError(QString());
}

void ClCommunication::requestSslError(const QList<QSslError> &sslErrorList)
{
    // Certificates are always checked: no error is ever ignored. The toolkit
    // ends the reply with an error of its own, reported through slotFinished;
    // until then the timer keeps guarding the transfer.
    restartTimer();
    QString text = QStringLiteral("SSL Errors: ");
    for (const QSslError &error : sslErrorList)
        text += error.errorString() + QLatin1Char('\n');
    emit sigError(text);
}

void ClCommunication::restartTimer()
{
    clTimer.stop();
    clTimer.start(lInactivityMs);
}

bool ClCommunication::refusedByHead()
{
    bool known = false;
    const qint64 length = pclReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > llMaxBytes) {
        failTransfer(tooLargeText(llMaxBytes));
        return true;
    }
    // The length and the bound count the bytes as they will be used: a body
    // in any encoding but identity would be another size once decoded.
    const QByteArray encoding = pclReply->rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.toLower() != "identity") {
        failTransfer(encodedText(QString::fromLatin1(encoding.left(MAX_ENCODING_SHOWN))));
        return true;
    }
    return false;
}

bool ClCommunication::takeAvailable()
{
    if (refusedByHead())
        return false;
    // Never more than the bound and one byte is read: one byte over is enough
    // to refuse the body.
    const qint64 room = llMaxBytes - llTaken + 1;
    const QByteArray bytes = pclReply->read(qMin(room, pclReply->bytesAvailable()));
    llTaken += bytes.size();
    if (llTaken > llMaxBytes) {
        failTransfer(tooLargeText(llMaxBytes));
        return false;
    }
    if (!pclSink) {
        clReceived.append(bytes);
        return true;
    }
    if (pclSink->write(bytes) != bytes.size()) {
        failTransfer(QStringLiteral("The received data could not be written."));
        return false;
    }
    return true;
}

void ClCommunication::failTransfer(const QString &strError)
{
    // Ended here and now: the aborted reply reports nothing more.
    clTimer.stop();
    if (pclReply) {
        QNetworkReply *reply = pclReply;
        detachReply();
        reply->deleteLater();
        reply->abort();
    }
    emit sigError(strError);
}

QString encodedText(const QString &strEncoding)
{
    return QStringLiteral("The server sent encoded data (%1).").arg(strEncoding);
}

QString tooLargeText(qint64 llMaxBytes)
{
    return QStringLiteral("The server sent more than %1 bytes.").arg(llMaxBytes);
}

void ClCommunication::watchConnection(const QUrl &clUrl)
{
    ++ullTransfer;
    llHandedOver = 0;
    llProgressSeen = 0;
    llReadAtProgress = 0;
    clOverSince.invalidate();
    // The peer the toolkit connects to: the proxy it takes for the URL, or
    // the server itself.
    QNetworkProxy proxy = clManager.proxy();
    if (proxy.type() == QNetworkProxy::DefaultProxy)
        proxy = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(clUrl)).value(0);
    QString host = clUrl.host();
    usPeerPort = quint16(clUrl.port(clUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy
        || proxy.type() == QNetworkProxy::Socks5Proxy) {
        host = proxy.hostName();
        usPeerPort = proxy.port();
    }
    clPeerAddresses.clear();
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        clPeerAddresses << literal;
    } else {
        // Until the name is known every connection on the port is looked at.
        const quint64 transfer = ullTransfer;
        QHostInfo::lookupHost(host, this, [this, transfer](const QHostInfo &info) {
            if (transfer == ullTransfer && info.error() == QHostInfo::NoError)
                clPeerAddresses = info.addresses();
        });
    }
    // A connection kept from an earlier transfer counts from here on.
    clReadBefore.clear();
    for (const platform::TcpConnectionRead &connection : platform::tcpConnectionsTo(usPeerPort, {}))
        clReadBefore.insert(connection.id, connection.bytesRead);
    clWatch.start();
}

qint64 ClCommunication::connectionBytesRead() const
{
    qint64 read = 0;
    for (const platform::TcpConnectionRead &connection : platform::tcpConnectionsTo(usPeerPort, clPeerAddresses))
        read += qMax<qint64>(0, connection.bytesRead - clReadBefore.value(connection.id, 0));
    return read;
}

void ClCommunication::checkConnection()
{
    if (!pclReply) {
        clWatch.stop();
        return;
    }
    // Body bytes taken, or reported (an error page is reported, not taken).
    const qint64 progress = qMax(llTaken, llHandedOver);
    const qint64 read = connectionBytesRead();
    if (progress != llProgressSeen) {
        llProgressSeen = progress;
        llReadAtProgress = read;
        clOverSince.invalidate();
        return;
    }
    if (read - llReadAtProgress <= MAX_HEAD_BYTES + MAX_FRAMING_BYTES) {
        clOverSince.invalidate();
        return;
    }
    // The toolkit reads ahead of what it hands over: bytes on their way are
    // handed over within HOLD_MS, bytes it gathers for itself never are.
    if (!clOverSince.isValid())
        clOverSince.start();
    else if (clOverSince.elapsed() >= HOLD_MS)
        failTransfer(tooLargeText(MAX_HEAD_BYTES));
}

void ClCommunication::detachReply()
{
    clWatch.stop();
    if (!pclReply)
        return;
    disconnect(pclReply, nullptr, this, nullptr);
    pclReply = nullptr;
}
