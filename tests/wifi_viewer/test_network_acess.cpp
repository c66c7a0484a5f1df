// The JSON-RPC client and the window's request builders: the exact request
// texts and ids the camera receives, the header and URL of a post, what a
// reply hands back, and the cut-off of a camera that never answers.
#include "tests/wifi_viewer/net_camera.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "wifi_viewer/cl_stream_widget.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

using Builder = std::function<void(ClStreamWidget &)>;

} // namespace

// The table column and QFETCH carry a Builder inside a QVariant, which needs the type declared to
// Qt's meta-type system. The macro specialises a Qt template, so it stands at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Builder)

class TestNetworkAcess : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test function, so its settings hold for the
    // windows built in the tests below.
    void initTestCase()
    {
        initViewerResources();
        switchOffAutoUpdate();
        useNoSoundServer();
    }

    // Pairs a builder call with the whole text it must put on the wire. The id is 1 in each row
    // because requestTexts() makes a fresh window per row, and a window's counter starts there.
    void requestTexts_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QString>("expected");
        // Template for the three reads, which differ only in the method put in for %1. In the
        // indented JSON form an empty array still spans two lines, so the break between the
        // brackets belongs to the expected text.
        const QString read = QStringLiteral("{\n    \"id\": 1,\n    \"jsonrpc\": \"2.0\",\n    \"method\": \"%1\",\n"
                                            "    \"params\": [\n    ]\n}\n");
        QTest::newRow("getWiFiStreamType") << Builder([](ClStreamWidget &w) { w.requestWiFiStreamType(); })
                                           << read.arg(QLatin1String("getWiFiStreamType"));
        QTest::newRow("getStreamFormat") << Builder([](ClStreamWidget &w) { w.requestStreamFormat(); })
                                         << read.arg(QLatin1String("getStreamFormat"));
        QTest::newRow("getEncodeConfig") << Builder([](ClStreamWidget &w) { w.requestEncodeConfig(); })
                                         << read.arg(QLatin1String("getEncodeConfig"));
        QTest::newRow("setWiFiStreamType") << Builder([](ClStreamWidget &w) { w.sendWiFiStreamType(1); })
                                           << QStringLiteral("{\n    \"id\": 1,\n    \"jsonrpc\": \"2.0\",\n"
                                                             "    \"method\": \"setWiFiStreamType\",\n"
                                                             "    \"params\": [\n        {\n            \"type\": 1\n"
                                                             "        }\n    ]\n}\n");
        // The arguments go in as width, height, rate, but the text lists wifi_fps, wifi_height,
        // wifi_width: QJsonObject keeps its keys sorted, so the order of insertion leaves no
        // trace.
        QTest::newRow("setStreamFormat") << Builder([](ClStreamWidget &w) { w.sendStreamFormat(1280, 720, 30); })
                                         << QStringLiteral("{\n    \"id\": 1,\n    \"jsonrpc\": \"2.0\",\n"
                                                           "    \"method\": \"setStreamFormat\",\n"
                                                           "    \"params\": [\n        {\n"
                                                           "            \"wifi_fps\": 30,\n"
                                                           "            \"wifi_height\": 720,\n"
                                                           "            \"wifi_width\": 1280\n"
                                                           "        }\n    ]\n}\n");
        QTest::newRow("setEncodeConfig") << Builder([](ClStreamWidget &w) { w.sendEncodeConfig(4000000, 80); })
                                         << QStringLiteral("{\n    \"id\": 1,\n    \"jsonrpc\": \"2.0\",\n"
                                                           "    \"method\": \"setEncodeConfig\",\n"
                                                           "    \"params\": [\n        {\n"
                                                           "            \"wifi_bps\": 4000000,\n"
                                                           "            \"wifi_quality\": 80\n"
                                                           "        }\n    ]\n}\n");
    }

    // What the camera receives, byte for byte, and what comes back.
    void requestTexts()
    {
        QFETCH(Builder, build);
        QFETCH(QString, expected);
        NetCamera camera;
        QVERIFY2(camera.start(), qPrintable(camera.errorText()));
        ClStreamWidget window;
        window.initialize();
        window.addressEdit()->setText(NetCamera::address());
        ReplyCollector collector(&window.network());
        // Takes the window's own slots off the reply signal. Left connected, the window would
        // react to the reply and could send the next request of its start sequence, and the camera
        // would hold more than the one text compared below. The collector is a separate receiver
        // and stays connected.
        QObject::disconnect(&window.network(), &ClNetworkAcess::sigRecvServer, &window, nullptr);

        build(window);
        QVERIFY(collector.waitForReplies(1, 5000));
        // Comparing with a one-entry list checks the text and also that no second request came in.
        QCOMPARE(camera.requestTexts(), QStringList{expected});
        const stFcgiParam reply = collector.replies.first();
        QCOMPARE(reply.url, QStringLiteral("http://127.0.0.2/system"));
        // The expected method name is read back out of the expected request, so the table needs no
        // column for it.
        QCOMPARE(reply.method, QJsonDocument::fromJson(expected.toUtf8()).object().value("method").toString());
        const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(body.value("id").toInt(), 1);
        QVERIFY2(body.contains("result"), reply.body.constData());
    }

    // One counter for every builder; a later Start carries on from it.
    void idCounter()
    {
        NetCamera camera;
        QVERIFY2(camera.start(), qPrintable(camera.errorText()));
        ClStreamWidget window;
        window.initialize();
        window.addressEdit()->setText(NetCamera::address());
        QObject::disconnect(&window.network(), &ClNetworkAcess::sigRecvServer, &window, nullptr);
        ReplyCollector collector(&window.network());
        // The order of this list decides which id a request gets: the first builder takes 1, the
        // sixth takes 6. Reads and writes alternate to show that both kinds draw on the same
        // counter.
        const QList<std::function<void()>> builders{
            [&] { window.requestWiFiStreamType(); }, [&] { window.sendWiFiStreamType(0); },
            [&] { window.requestStreamFormat(); },   [&] { window.sendStreamFormat(1280, 720, 30); },
            [&] { window.requestEncodeConfig(); },   [&] { window.sendEncodeConfig(4000000, 80); }};
        for (int i = 0; i < builders.size(); ++i) {
            builders[i]();
            // Waits for reply i + 1 before the next builder runs. With two requests under way at
            // once, the camera could receive them in another order and the list of ids would no
            // longer be predictable.
            QVERIFY(collector.waitForReplies(i + 1, 5000));
        }
        // Start needs the window to handle replies itself again, so the connection removed above
        // is put back first.
        connect(&window.network(), &ClNetworkAcess::sigRecvServer, &window, &ClStreamWidget::slotRecvServer);
        window.slotBtnStartStop();
        // Six requests from the builders and the first one of the start sequence make seven.
        QVERIFY(camera.waitForRequests(7));

        QList<int> ids;
        for (const QString &text : camera.requestTexts())
            ids << QJsonDocument::fromJson(text.toUtf8()).object().value("id").toInt();
        // Only the first seven ids are compared, because the start sequence goes on by itself and
        // may have sent its next request by now.
        QCOMPARE(ids.mid(0, 7), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(camera.methods().at(6), QStringLiteral("getWiFiStreamType"));
        // Called with the start sequence still under way, while the camera, declared first and so
        // destroyed last, is still there.
        window.slotStreamEnd();
    }

    // The post's request line, header and URL as typed (port included), and the reply body passed on unchanged
    // whatever the status; a body larger than any camera reply is not passed on.
    void postAndReply_data()
    {
        // "body" is what the server sends and "passedOn" what the client must hand back. They
        // differ only in the oversized row.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("passedOn");
        const QByteArray result = R"({"id":1,"jsonrpc":"2.0","result":[{"type":0}]})";
        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK") << result << result;
        QTest::newRow("500 with body") << QByteArray("HTTP/1.1 500 Internal Server Error") << result << result;
        QTest::newRow("404 without body") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray() << QByteArray();
        // 4096 bytes over the client's limit. The row expects an empty body, not one cut to
        // MAX_REPLY_BYTES, so a caller can't mistake part of a reply for a whole one.
        const QByteArray huge(ClNetworkAcess::MAX_REPLY_BYTES + 4096, ' ');
        QTest::newRow("oversized") << QByteArray("HTTP/1.1 200 OK") << huge << QByteArray();
    }

    void postAndReply()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, passedOn);
        CannedHttpServer server(status, body);
        QVERIFY(server.listen());
        ClNetworkAcess client;
        client.createManager();
        ReplyCollector collector(&client);
        // requestText is static and takes the id as an argument, so a request can be built here
        // without a window or its counter.
        const QByteArray request = ClNetworkAcess::requestText(5, QStringLiteral("getWiFiStreamType"));
        const QString url = QStringLiteral("http://%1/system").arg(server.address());
        client.postRequest(request, url, QStringLiteral("getWiFiStreamType"));
        QVERIFY(collector.waitForReplies(1, 5000));

        QCOMPARE(server.requests.size(), 1);
        const QByteArray raw = server.requests.first();
        QVERIFY2(raw.startsWith("POST /system HTTP/1.1\r\n"), raw.constData());
        QVERIFY2(raw.contains("\r\nContent-Type: application/json\r\n"), raw.constData());
        // The blank line ends the headers, so this match shows that the body is exactly the
        // request text with nothing added before or after it.
        QVERIFY(raw.endsWith("\r\n\r\n" + request));
        QCOMPARE(collector.replies.first().url, url);
        QCOMPARE(collector.replies.first().method, QStringLiteral("getWiFiStreamType"));
        QCOMPARE(collector.replies.first().body, passedOn);
    }

    // A camera that takes the request and never answers: an empty reply 3000 ms after the post (the timer is a
    // coarse one, within 5 %, and the reply's end takes an event-loop turn or two).
    void cutOffAfter3000ms()
    {
        NetCamera camera;
        // The first argument leaves the camera state at its defaults. The fault makes the camera
        // accept getStreamFormat and hold back the answer, so only the client's own timer can end
        // the wait.
        QVERIFY2(camera.start({}, {"--fault", "getStreamFormat:pending"}), qPrintable(camera.errorText()));
        ClNetworkAcess client;
        client.createManager();
        // The limits checked below are worked out from 3000 ms, so the client's value is pinned
        // first.
        QCOMPARE(client.replyTimeoutMs(), 3000);
        ReplyCollector collector(&client);
        QElapsedTimer clock;
        clock.start();
        client.postRequest(ClNetworkAcess::requestText(1, QStringLiteral("getStreamFormat")),
                           QStringLiteral("http://127.0.0.2/system"), QStringLiteral("getStreamFormat"));
        // The limit is far above the cut-off, so a late one normally shows up as a measured time
        // in the check below and not as a bare failed wait.
        QVERIFY(collector.waitForReplies(1, 10000));
        const qint64 elapsed = clock.elapsed();
        // 5 % of 3000 is 150, so the timer may fire from 2850 to 3150 ms. Another 150 ms on the
        // upper side leaves room for the event loop to deliver the reply.
        QVERIFY2(elapsed >= 2850 && elapsed <= 3300, qPrintable(QString::number(elapsed)));
        QCOMPARE(collector.replies.first().method, QStringLiteral("getStreamFormat"));
        QVERIFY(collector.replies.first().body.isEmpty());
        // One entry only: the client doesn't post the request a second time after the cut-off.
        QCOMPARE(camera.methods(), QStringList{"getStreamFormat"});
    }

    // A refused connection is handed back at once, empty, with its method.
    void refusedConnection()
    {
        // No camera is started in this test, so the connection to the camera's address is expected
        // to be refused.
        ClNetworkAcess client;
        client.createManager();
        ReplyCollector collector(&client);
        client.postRequest(ClNetworkAcess::requestText(1, QStringLiteral("getEncodeConfig")),
                           QStringLiteral("http://127.0.0.2/system"), QStringLiteral("getEncodeConfig"));
        // 2500 ms lies below the 3000 ms cut-off, so a reply that came only from the timeout would
        // fail here.
        QVERIFY(collector.waitForReplies(1, 2500));
        QCOMPARE(collector.replies.first().method, QStringLiteral("getEncodeConfig"));
        QVERIFY(collector.replies.first().body.isEmpty());
    }
};

QTEST_MAIN(TestNetworkAcess)
#include "test_network_acess.moc"
