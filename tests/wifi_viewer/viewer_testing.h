// Small pieces the viewer's tests share: a viewer window ready to start (no
// update check), the signal spy of its client, and a one-shot HTTP server on
// 127.0.0.1 that records the raw request and answers with a canned reply.
#pragma once

#include "wifi_viewer/cl_network_acess.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// Writes "AUTO_UPDATE" false so a window never asks the update server.
void switchOffAutoUpdate();
// Loads the program's icons once.
void initViewerResources();

// Collects what the client hands back.
class ReplyCollector : public QObject {
public:
    explicit ReplyCollector(ClNetworkAcess *client);
    bool waitForReplies(int count, int timeoutMs);
    QList<stFcgiParam> replies;
};

// Answers every connection with the given status line and body once the whole
// request (headers and Content-Length bytes) is in; or never, when silent.
class CannedHttpServer : public QObject {
public:
    CannedHttpServer(QByteArray statusLine, QByteArray body, bool silent = false);
    bool listen();
    QString address() const;   // "127.0.0.1:PORT"
    QList<QByteArray> requests;

private:
    void serve(QTcpSocket *socket, QByteArray *buffer);

    QTcpServer m_server;
    QByteArray m_statusLine;
    QByteArray m_body;
    bool m_silent;
};

#include "wifi_viewer/cl_stream_widget.h"

// The window, recording every state it enters.
class RecordingWindow : public ClStreamWidget {
public:
    void setStreamState(int state) override
    {
        states << state;
        ClStreamWidget::setStreamState(state);
    }
    QList<int> states;
};

// Writes the choices a Start would have saved (address 127.0.0.2 unless given).
void storeChoice(const QString &resolution, int frameRateIndex, int streamType,
                 const QString &address = QStringLiteral("127.0.0.2"));
