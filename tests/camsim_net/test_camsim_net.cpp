// The simulated camera's network doors, driven over real sockets: JSON-RPC and
// JPEG pictures over HTTP, and the RTSP stream read by FFmpeg's own tools.
#include "tests/peers/camnet_process.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/peers/test_time.h"

namespace {

// The id 7 comes back in the error bodies that the fault rows compare byte by byte.
const QByteArray kGetFormat = R"({"id":7,"jsonrpc":"2.0","method":"getStreamFormat","params":[]})";

// One raw HTTP exchange: what the camera sent back before it closed the
// connection or `waitMs` passed.
QByteArray exchange(const CamnetProcess &cam, const QByteArray &raw, int waitMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(cam.host(), cam.httpPort());
    // This text does not start with an HTTP status line, so the callers' checks fail and can print
    // it as the reason.
    if (!socket.waitForConnected(test_time::waitMs(3000)))
        return "no connection";
    socket.write(raw);
    QByteArray reply;
    QDeadlineTimer deadline(waitMs);
    // The end of the reply is found by the camera closing the connection, not by reading
    // Content-Length. A connection left open costs the full waiting time.
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        // At least 1 ms, in case the deadline passes between the loop's check and this call.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        reply += socket.readAll();
    }
    // Bytes that arrived together with the close may still be in the socket's buffer.
    return reply + socket.readAll();
}

// Builds a complete POST to /system. The length is taken from the body in bytes, so the body may
// hold line breaks or be empty.
QByteArray postRaw(const QByteArray &body)
{
    return "POST /system HTTP/1.1\r\nHost: cam\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The blank line that ends the header is four bytes long and is skipped. A reply without it gives
// an empty body, just as a reply with no content does, so callers check the status line
// separately.
QByteArray bodyOf(const QByteArray &reply)
{
    const int at = reply.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : reply.mid(at + 4);
}

// Text that is not JSON, or has no result, gives an empty object whose numbers read as 0. Callers
// therefore compare with values other than 0.
QJsonObject resultOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1String("result")).toArray().at(0).toObject();
}

// A wrong status or content type gives a null image of size 0x0, which fails both the size checks
// and the null check of the callers.
QImage fetchPicture(const CamnetProcess &cam)
{
    const QByteArray reply = exchange(cam, "GET /mjpeg/image.jpg HTTP/1.1\r\nHost: cam\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 200") || !reply.contains("Content-Type: image/jpeg"))
        return {};
    return QImage::fromData(bodyOf(reply), "JPEG");
}

// Runs an FFmpeg tool to its end, bounded; its standard output.
QByteArray runTool(const QString &program, const QStringList &args, int waitMs = 20000)
{
    QProcess tool;
    tool.start(program, args);
    // This is also false when the program could not be started, so a missing tool gives empty
    // output like one that ran too long. The exit code is not looked at: callers judge the output.
    if (!tool.waitForFinished(test_time::waitMs(waitMs))) {
        tool.kill();
        // Waits for the killed process to go, since a QProcess should not be destroyed while its
        // program runs.
        tool.waitForFinished(3000);
        return {};
    }
    return tool.readAllStandardOutput();
}

// The probe reads for 2 s: the camera's one running stream is joined between
// key frames, and a stream's size is known only from its next key frame
// (one a second at 10 fps).
QJsonArray probeStreams(const QString &url)
{
    // Over TCP the media travels inside the RTSP connection, so no packets are lost on the way to
    // the probe. The analysis time is given in microseconds.
    const QByteArray out = runTool(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rtsp_transport"),
                                    QStringLiteral("tcp"), QStringLiteral("-analyzeduration"),
                                    QStringLiteral("2000000"), QStringLiteral("-show_streams"), QStringLiteral("-of"),
                                    QStringLiteral("json"), url});
    // A failed probe gives an empty array, which the caller sees as a wrong number of streams.
    return QJsonDocument::fromJson(out).object().value(QLatin1String("streams")).toArray();
}

// Returns the path of the written file, or an empty string on failure. The file lives as long as
// the caller's directory, and a second call with the same directory overwrites it.
QString writeState(QTemporaryDir &dir, const QByteArray &json)
{
    const QString path = dir.filePath(QStringLiteral("state.json"));
    QFile file(path);
    // The write may still be buffered after this check; the file is flushed and closed when the
    // function returns, before the camera is started with its path.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return {};
    return path;
}

} // namespace

// Most tests start a camera process of their own, so a format or fault set in one does not reach
// another. The option tests run the program directly, because there it is expected to exit by
// itself.
class TestCamsimNet : public QObject {
    Q_OBJECT
private slots:
    void jsonRpcRoundTripIsLogged();
    void faultsOverHttp_data();
    void faultsOverHttp();
    void pendingFaultLeavesTheRequestUnanswered();
    void badHttpRequests_data();
    void badHttpRequests();
    void jpegPictureFollowsTheStreamFormat();
    void solidColourPicture();
    void badOptions_data();
    void badOptions();
    void busyPortIsReported_data();
    void busyPortIsReported();
    void rtspStreams_data();
    void rtspStreams();
    void rtspPicturesAreDecodable();
    void rtspSizeChangesMidStream();
    void rtspClientsJoinTheRunningStream();
};

void TestCamsimNet::jsonRpcRoundTripIsLogged()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("requests.log"));
    CamnetProcess cam;
    QVERIFY2(cam.start({QStringLiteral("--log"), log}, CamnetProcess::Http), qPrintable(cam.errorText()));

    // The viewer's own indented request text.
    const QByteArray set = "{\n    \"id\": 1,\n    \"jsonrpc\": \"2.0\",\n    \"method\": \"setStreamFormat\",\n"
                           "    \"params\": [\n        {\n            \"wifi_fps\": 15,\n"
                           "            \"wifi_height\": 480,\n            \"wifi_width\": 640\n        }\n    ]\n}\n";
    const QByteArray reply = exchange(cam, postRaw(set));
    QVERIFY2(reply.startsWith("HTTP/1.1 200 OK\r\n"), reply.constData());
    QVERIFY(reply.contains("Content-Type: application/json\r\n"));
    // An exact comparison: the answer is compact, with its keys in alphabetical order, however the
    // request was laid out.
    QCOMPARE(bodyOf(reply), QByteArray(R"({"id":1,"jsonrpc":"2.0","result":[{"res":0}]})"));

    // A separate request reads the format back, which shows that the camera kept it and did not
    // merely acknowledge it.
    const QJsonObject format = resultOf(cam.post(kGetFormat));
    QCOMPARE(format.value(QLatin1String("wifi_width")).toInt(), 640);
    QCOMPARE(format.value(QLatin1String("wifi_height")).toInt(), 480);
    QCOMPARE(format.value(QLatin1String("wifi_fps")).toInt(), 15);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The camera is still running here, so its log lines must have reached the file by the time
    // the replies arrive.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);   // two requests and the final newline
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(first.value(QLatin1String("door")).toString(), QStringLiteral("http"));
    // The request held line breaks and quotes. It must survive being stored as a JSON string on a
    // single log line and come back unchanged.
    QCOMPARE(first.value(QLatin1String("text")).toString().toUtf8(), set);
    QVERIFY(cam.stop());
}

// "status" is compared with the start of the reply and "body" with the whole body.
void TestCamsimNet::faultsOverHttp_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << "getStreamFormat:empty" << QByteArray("HTTP/1.1 200") << QByteArray();
    // A JSON-RPC error is still a successful HTTP exchange, hence status 200. Only "reject" and
    // "fail" become HTTP errors, 400 and 500.
    QTest::newRow("error with message")
        << "getStreamFormat:error=-32601,Method not found" << QByteArray("HTTP/1.1 200")
        << QByteArray(R"({"error":{"code":-32601,"message":"Method not found"},"id":7,"jsonrpc":"2.0"})");
    QTest::newRow("any method") << "*:error=-32000" << QByteArray("HTTP/1.1 200")
                                << QByteArray(R"({"error":{"code":-32000,"message":"Camera error"},"id":7,"jsonrpc":"2.0"})");
    QTest::newRow("reject") << "getStreamFormat:reject" << QByteArray("HTTP/1.1 400") << QByteArray();
    QTest::newRow("fail") << "getStreamFormat:fail" << QByteArray("HTTP/1.1 500") << QByteArray();
}

// A counted fault covers the first request only; the second is answered.
void TestCamsimNet::faultsOverHttp()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    CamnetProcess cam;
    // The count is appended to the row's rule, as in "getStreamFormat:empty*1".
    QVERIFY2(cam.start({QStringLiteral("--fault"), fault + QStringLiteral("*1")}, CamnetProcess::Http),
             qPrintable(cam.errorText()));
    const QByteArray reply = exchange(cam, postRaw(kGetFormat));
    QVERIFY2(reply.startsWith(status), reply.constData());
    QCOMPARE(bodyOf(reply), body);
    // 1280 is the default width. A reply without a result would read as 0, so this value proves
    // that the fault is used up.
    QCOMPARE(resultOf(cam.post(kGetFormat)).value(QLatin1String("wifi_width")).toInt(), 1280);
}

void TestCamsimNet::pendingFaultLeavesTheRequestUnanswered()
{
    CamnetProcess cam;
    QVERIFY2(cam.start({QStringLiteral("--fault"), QStringLiteral("getStreamFormat:pending*1")}, CamnetProcess::Http),
             qPrintable(cam.errorText()));
    QTcpSocket socket;
    socket.connectToHost(cam.host(), cam.httpPort());
    QVERIFY(socket.waitForConnected(test_time::waitMs(3000)));
    socket.write(postRaw(kGetFormat));
    // Nothing may arrive in this time, so a passing run waits the full 700 ms. A closed connection
    // would also give false here, which is why the state is checked next.
    QVERIFY(!socket.waitForReadyRead(700));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    // Other connections are served meanwhile.
    QCOMPARE(resultOf(cam.post(kGetFormat)).value(QLatin1String("wifi_height")).toInt(), 720);
    // The first connection is still open and unanswered, and the camera must be able to stop all
    // the same.
    QVERIFY(cam.stop());
}

void TestCamsimNet::badHttpRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("GET /system") << QByteArray("GET /system HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 405");
    // The path is exchanged in the finished request; the body is just "{}", so its stated length
    // stays right.
    QTest::newRow("POST picture") << postRaw("{}").replace("/system", "/mjpeg/image.jpg")
                                  << QByteArray("HTTP/1.1 405");
    QTest::newRow("unknown path") << QByteArray("GET /index.html HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404");
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400");
    // A chunked request carries no Content-Length, and the camera asks for one with 411.
    QTest::newRow("chunked body")
        << QByteArray("POST /system HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
        << QByteArray("HTTP/1.1 411");
    // No body follows the header, so the refusal has to come from the announced length alone.
    QTest::newRow("body too large")
        << QByteArray("POST /system HTTP/1.1\r\nContent-Length: 70000\r\n\r\n") << QByteArray("HTTP/1.1 413");
    QTest::newRow("bad length") << QByteArray("POST /system HTTP/1.1\r\nContent-Length: -4\r\n\r\n")
                                << QByteArray("HTTP/1.1 400");
    // There is no line end in these 20000 bytes. The camera must give up on size, as the end of
    // the header never comes.
    QTest::newRow("endless header") << QByteArray(20000, 'x') << QByteArray("HTTP/1.1 431");
    // Bad JSON is not an HTTP error: the request itself is well formed and gets status 200.
    QTest::newRow("no JSON") << postRaw("hello") << QByteArray("HTTP/1.1 200");
}

void TestCamsimNet::badHttpRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    // Being static, the process outlives a single row. The check below starts it for the first
    // row, and again if a row has ended it.
    static CamnetProcess cam;   // one camera for the whole table
    if (cam.process().state() != QProcess::Running)
        QVERIFY2(cam.start({}, CamnetProcess::Http), qPrintable(cam.errorText()));
    const QByteArray reply = exchange(cam, request);
    QVERIFY2(reply.startsWith(status), reply.left(200).constData());
    // The close it announces is what lets exchange() return before its time runs out.
    QVERIFY(reply.contains("Connection: close\r\n"));
}

void TestCamsimNet::jpegPictureFollowsTheStreamFormat()
{
    CamnetProcess cam;
    QVERIFY2(cam.start({}, CamnetProcess::Http), qPrintable(cam.errorText()));
    QCOMPARE(fetchPicture(cam).size(), QSize(1280, 720));
    // The format is changed while the camera runs, and the next picture must already have the new
    // size.
    QVERIFY(cam.setWifiFormat(320, 184, 5));
    QCOMPARE(fetchPicture(cam).size(), QSize(320, 184));
}

void TestCamsimNet::solidColourPicture()
{
    CamnetProcess cam;
    // The colour is six hex digits without a leading sign: red 20, green 80, blue e0.
    QVERIFY2(cam.start({QStringLiteral("--picture-color"), QStringLiteral("2080e0")}, CamnetProcess::Http),
             qPrintable(cam.errorText()));
    const QImage picture = fetchPicture(cam);
    QVERIFY(!picture.isNull());
    // The first pixel, the centre and the last pixel of a 1280x720 picture.
    for (const QPoint at : {QPoint(0, 0), QPoint(640, 360), QPoint(1279, 719)}) {
        const QColor c = picture.pixelColor(at);
        // JPEG is lossy, so each channel may be off by 3: red 0x20 is 32, and 29 to 35 pass.
        QVERIFY2(qAbs(c.red() - 0x20) <= 3 && qAbs(c.green() - 0x80) <= 3 && qAbs(c.blue() - 0xe0) <= 3,
                 qPrintable(c.name()));
    }
}

void TestCamsimNet::badOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // The rows for colour, bind and tone also give a door with port 0, so that the complaint is
    // about the option under test and not about a missing door.
    QTest::newRow("port not a number") << QStringList{"--http", "eighty"} << "--http takes a port number";
    // One more than the largest port number, 65535.
    QTest::newRow("port too large") << QStringList{"--rtsp", "65536"} << "--rtsp takes a port number";
    QTest::newRow("colour") << QStringList{"--http", "0", "--picture-color", "red"} << "--picture-color takes";
    QTest::newRow("bind") << QStringList{"--http", "0", "--bind", "camera.local"} << "--bind takes an IP address";
    QTest::newRow("tone") << QStringList{"--rtsp", "0", "--tone", "5"} << "--tone takes";
    // An address without an HTTP or RTSP port opens no door, which is an error as well.
    QTest::newRow("nothing") << QStringList{"--bind", "127.0.0.3"} << "nothing to serve";
}

void TestCamsimNet::badOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QProcess camsim;
    // MORVU_BIN_DIR must name the directory that holds the built simulator.
    camsim.start(QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("morvu-camsim")), options);
    QVERIFY(camsim.waitForFinished(test_time::waitMs(10000)));
    // Exit code 2 stands for bad options; a port that cannot be opened gives 3, as the busy port
    // test checks.
    QCOMPARE(camsim.exitCode(), 2);
    QVERIFY2(camsim.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
}

void TestCamsimNet::busyPortIsReported_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");
    QTest::newRow("http") << "--http" << "cannot open the HTTP door on 127.0.0.2 port ";
    QTest::newRow("rtsp") << "--rtsp" << "cannot open the RTSP door on 127.0.0.2 port ";
}

void TestCamsimNet::busyPortIsReported()
{
    QFETCH(QString, option);
    QFETCH(QString, message);
    QTcpServer holder;
    // With no port given, the system picks a free one. The address has to be the one the camera
    // uses when --bind is absent, or the two would not collide. The holder keeps listening until
    // the test ends.
    QVERIFY(holder.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    const QString port = QString::number(holder.serverPort());
    QProcess camsim;
    camsim.start(QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("morvu-camsim")),
                 {option, port});
    QVERIFY(camsim.waitForFinished(test_time::waitMs(10000)));
    QCOMPARE(camsim.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(camsim.readAllStandardError());
    // The expected text ends just before the port number, which is known only at run time.
    QVERIFY2(err.contains(message + port), qPrintable(err));
}

// The frame rate is written as ffprobe prints it, as a fraction. Members left out of a state keep
// their defaults: the last row gives no wifi_fps and still expects 30/1.
void TestCamsimNet::rtspStreams_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<bool>("audio");
    QTest::newRow("default") << QStringList() << QByteArray() << QSize(1280, 720) << "30/1" << true;
    QTest::newRow("state file") << QStringList() << QByteArray(R"({"wifi_width":640,"wifi_height":360,"wifi_fps":15})")
                                << QSize(640, 360) << "15/1" << true;
    // An odd width and height must be reported exactly, not rounded to even numbers.
    QTest::newRow("odd size") << QStringList() << QByteArray(R"({"wifi_width":321,"wifi_height":241,"wifi_fps":10})")
                              << QSize(321, 241) << "10/1" << true;
    QTest::newRow("video only") << QStringList{"--video-only"} << QByteArray(R"({"wifi_width":320,"wifi_height":240})")
                                << QSize(320, 240) << "30/1" << false;
}

void TestCamsimNet::rtspStreams()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, state);
    QFETCH(QSize, size);
    QFETCH(QString, frameRate);
    QFETCH(bool, audio);
    QTemporaryDir dir;
    // The default row has no state and starts the camera without the option.
    if (!state.isEmpty())
        options << QStringLiteral("--state") << writeState(dir, state);
    CamnetProcess cam;
    QVERIFY2(cam.start(options, CamnetProcess::Rtsp), qPrintable(cam.errorText()));

    const QJsonArray streams = probeStreams(cam.rtspUrl());
    // Video is expected as stream 0 and sound, if there is any, as stream 1.
    QCOMPARE(streams.size(), audio ? 2 : 1);
    const QJsonObject video = streams.at(0).toObject();
    QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("h264"));
    QCOMPARE(QSize(video.value(QLatin1String("width")).toInt(), video.value(QLatin1String("height")).toInt()), size);
    QCOMPARE(video.value(QLatin1String("avg_frame_rate")).toString(), frameRate);
    if (audio) {
        const QJsonObject sound = streams.at(1).toObject();
        QCOMPARE(sound.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
        // ffprobe writes the sample rate as a string but the channel count as a number, hence the
        // different conversions.
        QCOMPARE(sound.value(QLatin1String("sample_rate")).toString(), QStringLiteral("48000"));
        QCOMPARE(sound.value(QLatin1String("channels")).toInt(), 2);
    }
    QVERIFY(cam.stop());
}

// Three pictures decoded by ffmpeg into packed RGB: the camera's colour, with
// a client still connected when the camera is stopped.
void TestCamsimNet::rtspPicturesAreDecodable()
{
    CamnetProcess cam;
    QVERIFY2(cam.start({QStringLiteral("--picture-color"), QStringLiteral("e02010")}, CamnetProcess::Rtsp),
             qPrintable(cam.errorText()));
    // The final "-" sends the raw pictures to standard output, which runTool() returns; error
    // messages go to standard error and do not mix with them.
    const QByteArray rgb = runTool(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rtsp_transport"),
                                    QStringLiteral("tcp"), QStringLiteral("-analyzeduration"),
                                    QStringLiteral("300000"), QStringLiteral("-i"), cam.rtspUrl(),
                                    QStringLiteral("-frames:v"), QStringLiteral("3"), QStringLiteral("-f"),
                                    QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                    QStringLiteral("-")},
                                   40000);   // joins the running stream: waits for its next key frame
    // Three pictures of 1280 x 720 pixels at 3 bytes each are 8294400 bytes. This must hold before
    // the pixels below are read.
    QCOMPARE(rgb.size(), 3 * 1280 * 720 * 3);
    // Positions count pixels through all three pictures: the first pixel, number 461440 at the
    // centre of the first picture, and number 2764799, the last of the third.
    for (int at : {0, 1280 * 360 + 640, 3 * 1280 * 720 - 1}) {
        const auto *p = reinterpret_cast<const uint8_t *>(rgb.constData()) + at * 3;
        // Wider than the JPEG limit, as the colour has gone through video coding and a conversion
        // back to RGB.
        QVERIFY2(qAbs(p[0] - 0xe0) <= 6 && qAbs(p[1] - 0x20) <= 6 && qAbs(p[2] - 0x10) <= 6,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2])));
    }

    QProcess client;
    client.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
                                            QStringLiteral("-i"), cam.rtspUrl(), QStringLiteral("-f"),
                                            QStringLiteral("null"), QStringLiteral("-")});
    QVERIFY(client.waitForStarted(test_time::waitMs(5000)));
    // Gives the client time to connect and play, so that the stop below meets an open stream.
    QTest::qWait(1000);
    QVERIFY(cam.stop());
    // The client has no frame limit and is not killed here; it must end by itself once the camera
    // is gone.
    QVERIFY(client.waitForFinished(test_time::waitMs(15000)));
}

// "setStreamFormat" while a client plays switches the running stream's size.
void TestCamsimNet::rtspSizeChangesMidStream()
{
    CamnetProcess cam;
    // No single door is named, because this test uses both: HTTP to change the format and RTSP to
    // play.
    QVERIFY2(cam.start({QStringLiteral("--video-only")}), qPrintable(cam.errorText()));
    // Set before the client starts, so that the first size it sees is known.
    QVERIFY(cam.setWifiFormat(640, 360, 30));
    QProcess client;
    // The showinfo filter logs a line with the size of each decoded picture. It does so at
    // ffmpeg's normal log level, so the output is not limited to errors here.
    client.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"), cam.rtspUrl(),
                  QStringLiteral("-vf"), QStringLiteral("showinfo"), QStringLiteral("-f"), QStringLiteral("null"),
                  QStringLiteral("-")});
    QVERIFY(client.waitForStarted(test_time::waitMs(5000)));
    QByteArray log;
    // Collects the client's log until the text turns up, the client ends or the time is over. The
    // log is kept between calls, so nothing read earlier is lost.
    auto waitFor = [&](const QByteArray &text) {
        QDeadlineTimer deadline(test_time::waitMs(15000));
        while (!deadline.hasExpired() && client.state() == QProcess::Running && !log.contains(text)) {
            // The filter's lines come on standard error, while this call waits for standard
            // output. It serves as a pause of up to 100 ms in which both are received.
            client.waitForReadyRead(100);
            log += client.readAllStandardError();
        }
        return log.contains(text);
    };
    QVERIFY2(waitFor(" s:640x360 "), log.right(2000).constData());
    QVERIFY(cam.setWifiFormat(320, 240, 30));
    // The same client is still connected, so the new size must have reached it within the running
    // stream.
    QVERIFY2(waitFor(" s:320x240 "), log.right(2000).constData());
    // The client would play on without end, so the test stops it before the camera.
    client.kill();
    client.waitForFinished(5000);
    QVERIFY(cam.stop());
}

// The encoder runs from the camera's start, as a real camera's does: clients
// join between two key frames (one every ten seconds here), one after the
// other, and no client's request restarts it.
void TestCamsimNet::rtspClientsJoinTheRunningStream()
{
    QTemporaryDir dir;
    CamnetProcess cam;
    // 300 frames between key frames at 30 fps are the ten seconds in which both clients have to
    // join.
    QVERIFY2(cam.start({QStringLiteral("--video-only"), QStringLiteral("--state"),
                        writeState(dir, R"({"wifi_width":320,"wifi_height":240,"wifi_fps":30,"wifi_gop":300})")},
                       CamnetProcess::Rtsp),
             qPrintable(cam.errorText()));
    // Lets the key frame at the encoder's start go by. A client that still received one would then
    // show that the encoder had been restarted for it.
    QTest::qWait(500);
    for (int client = 0; client < 2; ++client) {
        // "%+#3" ends the reading after three packets, and "p=0" leaves the section name out, so
        // the flags come first on a line.
        const QByteArray out = runTool(QStringLiteral("ffprobe"),
                                       {QStringLiteral("-v"), QStringLiteral("error"),
                                        QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
                                        QStringLiteral("-analyzeduration"), QStringLiteral("300000"),
                                        QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                        QStringLiteral("-show_entries"), QStringLiteral("packet=flags"),
                                        QStringLiteral("-read_intervals"), QStringLiteral("%+#3"),
                                        QStringLiteral("-of"), QStringLiteral("csv=p=0"), cam.rtspUrl()});
        // A joining client gets the packets of the running stream: none of its
        // first ones is a key frame. ffprobe may print more lines than packets
        // asked for (a packet's side data adds fields or lines): the first
        // field of a packet's line is its flags ("K" a key frame, "_" unset).
        const QRegularExpression flagsField(QStringLiteral("^[KDC_]+$"));
        QStringList flags;
        for (const QByteArray &line : out.split('\n')) {
            // Splitting gives at least one field even for an empty line, so first() is valid. The
            // empty text then fails the pattern, which needs one character or more.
            const QString first = QString::fromLatin1(line.split(',').first().trimmed());
            if (flagsField.match(first).hasMatch())
                flags << first;
        }
        // Fewer than three would make the at() calls below run past the end of the list.
        QVERIFY2(flags.size() >= 3, out.constData());
        for (int packet = 0; packet < 3; ++packet)
            QVERIFY2(!flags.at(packet).contains(QLatin1Char('K')), out.constData());
    }
    // The camera must still be running and stop in good order after both clients have left.
    QVERIFY(cam.stop());
}

// Sockets and processes here are used through their blocking wait functions, and QImage needs no
// display, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestCamsimNet)
#include "test_camsim_net.moc"
