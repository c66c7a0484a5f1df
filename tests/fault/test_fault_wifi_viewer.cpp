// The Wi-Fi viewer's window against a network camera that misbehaves: the
// RTSP server killed mid-stream, an HTTP door that accepts and never answers,
// and a picture door that answers 404 or an HTML page. Each ends in the
// window's message with the window idle, and the window still starts again
// and closes.
#include "tests/fault/fault_tally.h"
#include "tests/peers/box_closer.h"
#include "tests/wifi_viewer/net_camera.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "wifi_viewer/cl_mjpeg_stream.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <signal.h>

#include "tests/peers/test_time.h"

namespace {

// The exact text the window is expected to show for each fault here; the tests compare the whole
// string, so a change of wording in the window must be made here too.
const QString kParameterMessage = QStringLiteral("An error occurred. Please check the parameter");

// A Wi-Fi stream that matches a stored 320x240, 30 fps choice with the stored encoder values.
QJsonObject matchingCamera(int streamType)
{
    // The stream type is 0 for RTSP and 1 for JPEG pictures. Callers give the same number to
    // storeChoice, so that the stored choice and the camera agree and the start is not disturbed
    // by a mismatch.
    return QJsonObject{{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}, {"stream_type", streamType},
                       {"wifi_bps", 4000000}, {"wifi_quality", 80}, {"wifi_gop", 5}};
}

// An HTTP door on the camera's address (127.0.0.2:80): JSON-RPC requests get
// replies that match the stored choice in MJPEG mode; picture requests get
// the given answer, or, when silent, every connection is accepted and never
// answered.
class ScriptedDoor : public QObject {
public:
    // The status line comes without its line end, because serve() adds that itself. A silent door
    // has no use for the three texts and gets them empty.
    ScriptedDoor(QByteArray statusLine, QByteArray contentType, QByteArray body, bool silent = false)
        : m_statusLine(std::move(statusLine)), m_contentType(std::move(contentType)), m_body(std::move(body)),
          m_silent(silent)
    {
        // The loop empties the queue of pending connections, so none is left waiting when several
        // have arrived by the time the slot runs.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                // A request can arrive in several pieces, so each connection has its own buffer.
                // The lambda shares ownership of it, which keeps it alive for as long as the
                // socket's readyRead connection exists.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { serve(socket, buffer.get()); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Returns false when the address or the port cannot be bound, for example because another
    // process holds it or binding a low port is not permitted. The tests check this before they
    // start a window.
    bool listen() { return m_server.listen(QHostAddress(NetCamera::address()), 80); }

    // Counted on accept, before any byte is read, so it also works for a silent door.
    int connections = 0;
    // Counts complete requests other than POST; a request still arriving is not counted yet.
    int pictureRequests = 0;

private:
    // Runs again on each arrival of data and returns early until the buffer holds the full header
    // and body; only then is one answer written and the connection closed.
    void serve(QTcpSocket *socket, QByteArray *buffer)
    {
        *buffer += socket->readAll();
        // The bytes are taken but the socket stays open, so the client sees neither a reply nor a
        // close and has only its own time-out to end the wait.
        if (m_silent)
            return;
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Stays 0 when no length header is present, so a plain GET is complete at its blank line.
        // With the header ending at byte 120 and a length of 50, the answer waits for 120 + 4 + 50
        // = 174 bytes.
        int length = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. 15 is the length of "content-length:"; the name is matched in lower case
        // because header names may come in any case.
        for (const QByteArray &line : buffer->left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        QByteArray status = m_statusLine;
        QByteArray type = m_contentType;
        QByteArray body = m_body;
        // JSON-RPC gets a good reply whatever the scripted answer is, so the start passes its
        // negotiation and the fault appears only at the picture request.
        if (buffer->startsWith("POST")) {
            const QJsonObject request = QJsonDocument::fromJson(buffer->mid(headerEnd + 4, length)).object();
            status = "HTTP/1.1 200 OK";
            type = "application/json";
            // The id is copied from the request, since a JSON-RPC client pairs replies with
            // requests by it.
            body = QJsonDocument(QJsonObject{{"id", request.value("id")}, {"jsonrpc", "2.0"},
                                             {"result", QJsonArray{resultOf(request.value("method").toString())}}})
                       .toJson(QJsonDocument::Compact);
        } else {
            ++pictureRequests;
        }
        socket->write(status + "\r\nContent-Type: " + type + "\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the pending bytes are written, so the answer is not cut short. The
        // disconnected signal then deletes the socket.
        socket->disconnectFromHost();
    }

    // The stream type, size, rate, bit rate and quality repeat those of matchingCamera(1); the two
    // must be changed together, or the door no longer matches the stored choice.
    static QJsonObject resultOf(const QString &method)
    {
        if (method == QLatin1String("getWiFiStreamType"))
            return {{"type", 1}};
        if (method == QLatin1String("getStreamFormat"))
            return {{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}};
        if (method == QLatin1String("getEncodeConfig"))
            return {{"wifi_bps", 4000000}, {"wifi_quality", 80}};
        // Any method not named above still gets a result, so no request is left without a reply.
        return {{"res", 0}};
    }

    QTcpServer m_server;
    QByteArray m_statusLine;
    QByteArray m_contentType;
    QByteArray m_body;
    bool m_silent;
};

} // namespace

// The tests share one path: store a choice, show the window, click start, then wait for the
// message and for the idle state. Each test makes its own camera and window, so only the tally
// lasts from one test to the next.
class TestFaultWifiViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initViewerResources();
        switchOffAutoUpdate();
        useNoSoundServer();
    }
    void init() { m_tally.begin(); }
    void cleanup() { m_tally.end(); }
    void cleanupTestCase() { m_tally.report(); }

    void rtspServerKilled();
    void cameraLostMidStream_data();
    void cameraLostMidStream();
    void httpNeverAnswers_data();
    void httpNeverAnswers();
    void pictureDoorWrong_data();
    void pictureDoorWrong();

private:
    // Closes the window, answering its question with Yes: it hides and ends any stream.
    static bool closes(ClStreamWidget &window);

    FaultTally m_tally;
};

// Reports the outcome instead of failing, so callers wrap it in QVERIFY. The idle state, the
// decoder and the picture stream are looked at only once the window is hidden, because && stops at
// the first false.
bool TestFaultWifiViewer::closes(ClStreamWidget &window)
{
    BoxCloser yes(QMessageBox::Yes);
    window.close();
    return faultWait([&] { return !window.isVisible(); }, test_time::waitMs(5000))
           && window.streamState() == ClStreamWidget::STATE_IDLE && window.decoder() == nullptr
           && !window.mjpegStream()->isRunning();
}

void TestFaultWifiViewer::rtspServerKilled()
{
    auto cam = std::make_unique<NetCamera>();
    QVERIFY2(cam->start(matchingCamera(0)), qPrintable(cam->errorText()));
    // The last argument is the stream type, 0 here as in the camera's settings.
    storeChoice(QStringLiteral("320x240"), 6, 0);
    ClStreamWidget window;
    window.initialize();
    window.show();
    BoxCloser boxes;
    window.startStopButton()->click();
    QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000)));
    // Waiting for a first frame makes the kill hit a stream that already delivers, not one that is
    // still starting.
    QVERIFY(faultWait([&] { return window.frameCount() > 0; }, test_time::waitMs(10000)));

    QVERIFY(cam->kill());
    QVERIFY(faultWait([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(20000)));
    QCOMPARE(boxes.seen.first().text, kParameterMessage);
    // The message can be seen before the window has finished ending the stream, so the idle state
    // is waited for and not compared at once.
    QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(5000)));
    QVERIFY(window.decoder() == nullptr);

    // The camera back: the same window streams again.
    cam = std::make_unique<NetCamera>();
    // The assignment destroys the killed camera only after the new object is constructed; starting
    // the new one here, as a separate step, keeps the two from running together.
    QVERIFY2(cam->start(matchingCamera(0)), qPrintable(cam->errorText()));
    window.startStopButton()->click();
    QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000)));
    // Still the one message of the kill: the second start added none.
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(closes(window));
}

void TestFaultWifiViewer::cameraLostMidStream_data()
{
    QTest::addColumn<int>("streamType");
    QTest::addColumn<bool>("stall");
    QTest::newRow("JPEG, camera killed") << 1 << false;
    QTest::newRow("RTSP, camera stalled") << 0 << true;
}

// A camera lost mid-stream in a way that brings neither a picture nor an
// error from the receiver: after the watchdog's time without a picture the
// stream ends with the message, instead of a live-looking frozen window.
void TestFaultWifiViewer::cameraLostMidStream()
{
    QFETCH(int, streamType);
    QFETCH(bool, stall);
    NetCamera cam;
    QVERIFY2(cam.start(matchingCamera(streamType)), qPrintable(cam.errorText()));
    storeChoice(QStringLiteral("320x240"), 6, streamType);
    ClStreamWidget window;
    window.initialize();
    window.show();
    BoxCloser boxes;
    window.startStopButton()->click();
    QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000)));
    QVERIFY(faultWait([&] { return window.frameCount() > 3; }, test_time::waitMs(10000)));
    // The real interval is checked before the test shortens it, otherwise the shortened run would
    // say nothing about the 20 seconds.
    QCOMPARE(window.pictureWatchdog()->interval(), 20000);
    QVERIFY(window.pictureWatchdog()->isSingleShot());

    const qint64 pid = cam.processId();
    // A stopped process keeps its sockets open, so the window gets no close or reset from it, just
    // silence. Killing the camera covers the other way to lose it.
    if (stall)
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    else
        QVERIFY(cam.kill());
    // Nothing ends the stream before the watchdog: shortened here, the 20 s it stands for checked above.
    QTest::qWait(1500);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_STREAMING));
    // Taken after the 1.5 seconds, when pictures still under way at the fault have had time to
    // arrive. The later comparison then shows that no picture came before the stream ended.
    const quint64 frames = window.frameCount();
    // Changing the interval of a running timer restarts it, so it fires about one second from
    // here. A timer that is not running would not be started by this, hence the check on the next
    // line.
    window.pictureWatchdog()->setInterval(1000);
    QVERIFY(window.pictureWatchdog()->isActive());
    QVERIFY(faultWait([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(5000)));
    QCOMPARE(boxes.seen.first().text, kParameterMessage);
    QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(5000)));
    QCOMPARE(window.frameCount(), frames);
    QVERIFY(window.decoder() == nullptr);
    QVERIFY(!window.mjpegStream()->isRunning());
    QCOMPARE(boxes.seen.size(), 1);
    // Lets the stopped process run again, so that it can act on an ordinary request to end.
    if (stall)
        ::kill(pid_t(pid), SIGCONT);
}

void TestFaultWifiViewer::httpNeverAnswers_data()
{
    QTest::addColumn<bool>("camsim");
    QTest::newRow("camera holds the first request") << true;
    QTest::newRow("silent door") << false;
}

void TestFaultWifiViewer::httpNeverAnswers()
{
    QFETCH(bool, camsim);
    NetCamera cam;
    // Both peers are constructed for each row, but only one is started.
    ScriptedDoor silent(QByteArray(), QByteArray(), QByteArray(), true);
    // The fault holds back just one getWiFiStreamType request, so the second start below gets its
    // answer.
    if (camsim)
        QVERIFY2(cam.start(matchingCamera(0), {"--fault", "getWiFiStreamType:pending*1"}), qPrintable(cam.errorText()));
    else
        QVERIFY(silent.listen());
    storeChoice(QStringLiteral("320x240"), 6, 0);
    ClStreamWidget window;
    window.initialize();
    window.show();
    BoxCloser boxes;
    window.startStopButton()->click();
    // Checked without waiting: click() must return while the request is still open, not block
    // until it times out.
    QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_NEGOTIATING));
    // The request's time-out ends the start.
    QVERIFY(faultWait([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(10000)));
    QCOMPARE(boxes.seen.first().text, kParameterMessage);
    QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(2000)));
    // A click on a disabled button does nothing, so the second start depends on this.
    QVERIFY(window.startStopButton()->isEnabled());

    // A second start: the camera answers now and the stream runs; the silent door times out again.
    window.startStopButton()->click();
    if (camsim) {
        QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000)));
        QCOMPARE(boxes.seen.size(), 1);
    } else {
        QVERIFY(faultWait([&] { return boxes.seen.size() == 2; }, test_time::waitMs(10000)));
        QCOMPARE(boxes.seen.last().text, kParameterMessage);
        // One connection for each of the two starts, so a start that times out does not connect
        // again by itself.
        QCOMPARE(silent.connections, 2);
    }
    QVERIFY(closes(window));
}

void TestFaultWifiViewer::pictureDoorWrong_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("body");
    const QByteArray page("<!DOCTYPE html><html><head><title>Camera</title></head><body><p>Hello</p></body></html>");
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found")
                         << QByteArray("<html><body><h1>404 Not Found</h1></body></html>");
    // The status reports success here, so only the content shows that the answer is no picture.
    QTest::newRow("HTML page") << QByteArray("HTTP/1.1 200 OK") << page;
}

void TestFaultWifiViewer::pictureDoorWrong()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, body);
    ScriptedDoor door(statusLine, "text/html", body);
    QVERIFY(door.listen());
    // Type 1 makes the window ask for pictures over HTTP, and the door reports the same type.
    storeChoice(QStringLiteral("320x240"), 6, 1);
    ClStreamWidget window;
    window.initialize();
    window.show();
    BoxCloser boxes;

    for (int round = 1; round <= 2; ++round) {
        // The counter runs on across rounds, so each round waits for three new requests: after 7
        // in the first round, the second waits for 10.
        const int before = door.pictureRequests;
        window.startStopButton()->click();
        QVERIFY(faultWait([&] { return window.liveStartTimer()->isActive(); }, test_time::waitMs(5000)));
        // Three requests show that the receiver asks again after a wrong answer; the checks below
        // add that it is still running and has counted no answer as a frame.
        QVERIFY(faultWait([&] { return door.pictureRequests >= before + 3; }, test_time::waitMs(5000)));
        QVERIFY(window.mjpegStream()->isRunning());
        QCOMPARE(window.frameCount(), quint64(0));
        window.liveStartTimer()->start(200);   // the minute without a picture, shortened
        // Equality with the round number means one message per failed start, neither missing nor
        // doubled.
        QVERIFY(faultWait([&] { return boxes.seen.size() == round; }, test_time::waitMs(5000)));
        QCOMPARE(boxes.seen.last().text, kParameterMessage);
        QVERIFY(faultWait([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(2000)));
        QVERIFY(!window.mjpegStream()->isRunning());
    }
    QVERIFY(closes(window));
}

QTEST_MAIN(TestFaultWifiViewer)
#include "test_fault_wifi_viewer.moc"
