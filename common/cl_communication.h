// The updater's HTTP client: fetches one URL at a time by a GET (HTTP or
// HTTPS) and keeps the body in memory. A transfer that receives nothing for the
// inactivity time is reported with an empty error text; certificates are always
// checked and any TLS error is reported.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QSslError>
#include <QTimer>
#include <QUrl>

class QAuthenticator;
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

    // Sends a GET for the URL and starts the inactivity timer. The previous
    // transfer must have ended (sigFinished, sigError from its end, or slotStop).
    void startRequest(const QUrl &clUrl);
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

    QNetworkAccessManager clManager;
    QNetworkReply *pclReply = nullptr;
    QByteArray clReceived;
    QTimer clTimer;
    int lInactivityMs = INACTIVITY_TIMEOUT_MS;
};
