// The window's start sequence against the simulated camera's HTTP and RTSP
// doors: for each camera state and each kind of reply, the requests the camera
// receives, the message shown and the state the window ends in.
#include "tests/peers/box_closer.h"
#include "tests/wifi_viewer/net_camera.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "wifi_viewer/cl_mjpeg_stream.h"

#include "common/setting_files.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "tests/peers/test_time.h"

namespace {

// The table below shows how the two texts divide: an error object in a reply mostly ends the
// sequence with this one, while a reply with nothing usable in it, or a stream without pictures,
// ends with kParameterMessage. Two cases have texts of their own: a refused setStreamFormat, and
// an error to getWiFiStreamType when MJPEG is chosen.
const QString kFramerateMessage = QStringLiteral("An error occurred. Please check the framerate");
const QString kParameterMessage = QStringLiteral("An error occurred. Please check the parameter");

// A camera whose Wi-Fi stream already matches a 320x240, 30 fps RTSP choice with the stored encoder values.
QJsonObject matchingCamera(QJsonObject changes = {})
{
    // These values agree with storeChoice("320x240", 6, 0), where index 6 is 30 fps and type 0 is
    // RTSP, and with the default encoder values. Unchanged, the state gives the window nothing to
    // write, so a row that changes one setting provokes just the write for that setting.
    QJsonObject state{{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}, {"stream_type", 0},
                      {"wifi_bps", 4000000}, {"wifi_quality", 80}, {"wifi_gop", 5}};
    // insert() replaces the value of a key that is already there: {"wifi_fps", 15} turns 30 into
    // 15 and leaves the other six entries alone.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        state.insert(it.key(), it.value());
    return state;
}

// The states entered, a state entered again right after itself counted once.
QList<int> stateChanges(const QList<int> &states)
{
    // Only neighbours are merged: 0, 0, 1, 1, 2 becomes 0, 1, 2, while a later return to 0 after 3
    // stays in the list. Tests can then compare the path without depending on how often a state is
    // set.
    QList<int> changes;
    for (int state : states)
        if (changes.isEmpty() || changes.last() != state)
            changes << state;
    return changes;
}

// The order matters, since it is compared with the order of arrival. A camera that already matches
// receives these three and no write.
const QStringList kReads{"getWiFiStreamType", "getStreamFormat", "getEncodeConfig"};

// The one params object of each write the camera received, by method.
QMap<QString, QJsonObject> writtenParams(const NetCamera &cam)
{
    // Keyed by method, so a write sent twice would leave only its last params here. Such a repeat
    // is caught by the comparison of cam.methods(), which keeps duplicates.
    QMap<QString, QJsonObject> written;
    for (const QString &text : cam.requestTexts()) {
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString method = request.value(QLatin1String("method")).toString();
        // Reads carry an empty params array and are passed over. A write carries one object, which
        // first() takes out.
        if (method.startsWith(QLatin1String("set")))
            written.insert(method, request.value(QLatin1String("params")).toArray().first().toObject());
    }
    return written;
}

} // namespace

// The tests share one pattern: start a camera in a known state, store the user's choice, build and
// initialise a window, then press Start and let the event loop carry the replies. The choice must
// be stored before initialize(), which reads it. BoxCloser has to exist before the step that may
// show a message, because a modal box would otherwise hold up the test. States are compared as
// numbers in places: 0 idle, 1 negotiating, 2 streaming, 3 stopping.
class TestStartSequence : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initViewerResources();
        switchOffAutoUpdate();
        useNoSoundServer();
    }

    // A row changes the camera state, injects a fault, or does both where a write has to be
    // provoked before it can be refused. "methods" is the complete list of requests expected, so
    // it also shows where the sequence stops.
    void sequence_data()
    {
        QTest::addColumn<QJsonObject>("camera");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("streamType");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QString>("message");   // empty: the stream starts and shows pictures

        QTest::newRow("matching, RTSP") << matchingCamera() << QStringList() << 0 << kReads << QString();
        QTest::newRow("matching, MJPEG") << matchingCamera({{"stream_type", 1}}) << QStringList() << 1 << kReads
                                         << QString();
        // The camera reports type 1 and the choice is 0, so the type is written straight after it
        // is read, before the format is looked at.
        QTest::newRow("type differs") << matchingCamera({{"stream_type", 1}}) << QStringList() << 0
                                      << QStringList{"getWiFiStreamType", "setWiFiStreamType", "getStreamFormat",
                                                     "getEncodeConfig"}
                                      << QString();
        // The write comes right after its own read and before getEncodeConfig: a setting is put
        // right before the next one is read.
        QTest::newRow("format differs") << matchingCamera({{"wifi_width", 640}, {"wifi_height", 360}})
                                        << QStringList() << 0
                                        << QStringList{"getWiFiStreamType", "getStreamFormat", "setStreamFormat",
                                                       "getEncodeConfig"}
                                        << QString();
        QTest::newRow("rate differs") << matchingCamera({{"wifi_fps", 15}}) << QStringList() << 0
                                      << QStringList{"getWiFiStreamType", "getStreamFormat", "setStreamFormat",
                                                     "getEncodeConfig"}
                                      << QString();
        QTest::newRow("encoder differs") << matchingCamera({{"wifi_quality", 50}}) << QStringList() << 0
                                         << kReads + QStringList{"setEncodeConfig"} << QString();
        // The same error has two outcomes. With MJPEG chosen the sequence ends at once, while the
        // RTSP row below goes on to the next read without writing a type.
        QTest::newRow("type error, MJPEG") << matchingCamera() << QStringList{"getWiFiStreamType:error=-32601"} << 1
                                           << QStringList{"getWiFiStreamType"} << "MJPEG is not supported yet.";
        QTest::newRow("type error, RTSP") << matchingCamera() << QStringList{"getWiFiStreamType:error=-32601"} << 0
                                          << kReads << QString();
        // The camera must start with the other type here. If it matched, setWiFiStreamType would
        // not be sent and the fault would have no effect.
        QTest::newRow("setWiFiStreamType error") << matchingCamera({{"stream_type", 1}})
                                                 << QStringList{"setWiFiStreamType:error=-32602"} << 0
                                                 << QStringList{"getWiFiStreamType", "setWiFiStreamType"}
                                                 << kFramerateMessage;
        QTest::newRow("getStreamFormat error") << matchingCamera() << QStringList{"getStreamFormat:error=-32603"} << 0
                                               << QStringList(kReads.mid(0, 2)) << kFramerateMessage;
        // A rate of 15 against the chosen 30 provokes the write that the camera then refuses. This
        // step has its own message, about the resolution, even though only the rate differs.
        QTest::newRow("setStreamFormat error") << matchingCamera({{"wifi_fps", 15}})
                                               << QStringList{"setStreamFormat:error=-32602"} << 0
                                               << QStringList{"getWiFiStreamType", "getStreamFormat", "setStreamFormat"}
                                               << "The resolution is not supported";
        QTest::newRow("getEncodeConfig error") << matchingCamera() << QStringList{"getEncodeConfig:error=-32603"} << 0
                                               << kReads << kFramerateMessage;
        QTest::newRow("setEncodeConfig error") << matchingCamera({{"wifi_bps", 2000000}})
                                               << QStringList{"setEncodeConfig:error=-32602"} << 0
                                               << kReads + QStringList{"setEncodeConfig"} << kFramerateMessage;
        // An empty body, a 400 without a body and no answer at all give the same message, because
        // the client hands the window an empty reply in each case. The last one takes the client's
        // 3000 ms cut-off to get there.
        QTest::newRow("empty reply") << matchingCamera() << QStringList{"getStreamFormat:empty"} << 0
                                     << QStringList(kReads.mid(0, 2)) << kParameterMessage;
        QTest::newRow("400 without body") << matchingCamera() << QStringList{"getEncodeConfig:reject"} << 0 << kReads
                                          << kParameterMessage;
        QTest::newRow("no answer") << matchingCamera() << QStringList{"getWiFiStreamType:pending"} << 0
                                   << QStringList{"getWiFiStreamType"} << kParameterMessage;
    }

    void sequence()
    {
        QFETCH(QJsonObject, camera);
        QFETCH(QStringList, faults);
        QFETCH(int, streamType);
        QFETCH(QStringList, methods);
        QFETCH(QString, message);
        // Each fault becomes a pair of arguments: "getStreamFormat:empty" gives "--fault"
        // "getStreamFormat:empty".
        QStringList options;
        for (const QString &fault : faults)
            options << "--fault" << fault;
        NetCamera cam;
        QVERIFY2(cam.start(camera, options), qPrintable(cam.errorText()));
        // Must come before initialize(), which fills the controls from the stored choice. 6 is the
        // index of "30 fps" in the frame-rate list.
        storeChoice(QStringLiteral("320x240"), 6, streamType);

        RecordingWindow window;
        window.initialize();
        window.show();
        BoxCloser boxes;
        // BoxCloser evaluates this for the box it meets and keeps the answer as pageStateAtShow.
        // It lets the test look at the window's state while the box is still open, which can't be
        // read afterwards.
        boxes.probe = [&] { return window.streamState() == ClStreamWidget::STATE_NEGOTIATING; };
        QVERIFY(window.startStopButton()->isEnabled());
        window.startStopButton()->click();

        if (message.isEmpty()) {
            // If the stream doesn't start, the text of the first message box is printed, which
            // tells at which step the sequence gave up.
            QVERIFY2(QTest::qWaitFor([&] { return window.streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000)),
                     qPrintable(boxes.seen.isEmpty() ? QString() : boxes.seen.first().text));
            QCOMPARE(cam.methods(), methods);
            // What the writes carry: the stored choice (320x240 at 30 fps, RTSP) and encoder values (defaults).
            const QMap<QString, QJsonObject> written = writtenParams(cam);
            if (methods.contains(QLatin1String("setWiFiStreamType")))
                QCOMPARE(written.value("setWiFiStreamType"), (QJsonObject{{"type", streamType}}));
            if (methods.contains(QLatin1String("setStreamFormat")))
                QCOMPARE(written.value("setStreamFormat"),
                         (QJsonObject{{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}}));
            if (methods.contains(QLatin1String("setEncodeConfig")))
                QCOMPARE(written.value("setEncodeConfig"), (QJsonObject{{"wifi_bps", 4000000}, {"wifi_quality", 80}}));
            QVERIFY(window.frameCount() > 0);
            // Idle, negotiating, streaming, with no detour through another state on the way.
            QCOMPARE(stateChanges(window.states), (QList<int>{0, 1, 2}));
            window.startStopButton()->click();
            QVERIFY(QTest::qWaitFor([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(10000)));
            // The first three changes were checked above. What follows the second click is
            // stopping and then idle.
            QCOMPARE(stateChanges(window.states).mid(3), (QList<int>{3, 0}));
            QVERIFY(window.decoder() == nullptr);
            QVERIFY(boxes.seen.isEmpty());
        } else {
            // Ten seconds leaves room for the "no answer" row, where the box can only appear after
            // the client's 3000 ms cut-off.
            QVERIFY(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(10000)));
            // The box is recorded while its slot is still running. The pause lets that slot return
            // and set the idle state, and gives an unwanted second box the time to show up before
            // the count is taken.
            QTest::qWait(50);
            QCOMPARE(boxes.seen.size(), 1);
            QCOMPARE(boxes.seen.first().text, message);
            QVERIFY(boxes.seen.first().pageStateAtShow);   // the state changes after the box is closed
            QCOMPARE(boxes.seen.first().title, QStringLiteral("Morvu WiFi Viewer   Ver.01.00.003"));
            QVERIFY(boxes.seen.first().hasWindowIcon && boxes.seen.first().fixedSizeHint);
            QCOMPARE(boxes.seen.first().buttonTexts, QStringList{"OK"});
            QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_IDLE));
            // Compared after the box and the pause, so a request sent after the failure would show
            // up as an extra entry.
            QCOMPARE(cam.methods(), methods);
            QVERIFY(window.startStopButton()->isEnabled());
        }
    }

    // After an accepted "setWiFiStreamType" the format is read 2000 ms later; the window works meanwhile.
    void typeSwitchWait()
    {
        // The camera's type 1 against the stored 0 forces setWiFiStreamType. The pending fault
        // stops the sequence at getStreamFormat, the request whose moment of arrival is measured.
        NetCamera cam;
        QVERIFY2(cam.start(matchingCamera({{"stream_type", 1}}), {"--fault", "getStreamFormat:pending"}),
                 qPrintable(cam.errorText()));
        storeChoice(QStringLiteral("320x240"), 6, 0);
        ClStreamWidget window;
        window.initialize();
        // Counts turns of a 50 ms timer. It only advances while the event loop runs, so a wait
        // that blocked the thread would leave it standing.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(50);
        BoxCloser boxes;
        window.slotBtnStartStop();
        // Two requests are the read and the write of the stream type. The next one to arrive is
        // the format read.
        QVERIFY(cam.waitForRequests(2));
        QElapsedTimer clock;
        clock.start();
        const int ticksBefore = ticks;
        QVERIFY(cam.waitForRequests(3, 5000));
        const qint64 waited = clock.elapsed();
        // The clock starts when the test notices the second request, not at the exact moment the
        // window begins its 2000 ms, so 100 ms of room is left below. The upper limit is wider,
        // for a slow machine.
        QVERIFY2(waited >= 1900 && waited < 3000, qPrintable(QString::number(waited)));
        // 2000 ms hold about 40 ticks of 50 ms. Half of them is enough to show that the event loop
        // kept turning.
        QVERIFY2(ticks - ticksBefore >= 20, qPrintable(QString::number(ticks - ticksBefore)));
        QCOMPARE(cam.methods().last(), QStringLiteral("getStreamFormat"));
        // The held-back format read ends in the client's 3000 ms cut-off and a message. Waiting
        // for it here lets the box be closed while the window and the BoxCloser still exist.
        QVERIFY(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(6000)));
    }

    // A frame-rate index outside the list: saved as -1, and the format step ends the chain.
    void frameRateOutsideList()
    {
        NetCamera cam;
        QVERIFY2(cam.start(matchingCamera()), qPrintable(cam.errorText()));
        // The list has seven entries, 0 to 6, so 9 selects nothing and the box reports -1.
        storeChoice(QStringLiteral("320x240"), 9, 0);
        ClStreamWidget window;
        window.initialize();
        QCOMPARE(window.frameRateCombo()->currentIndex(), -1);
        BoxCloser boxes;
        window.slotBtnStartStop();
        // Checked directly after the slot returns: the choice is written when Start is pressed,
        // before the replies arrive. A missing key would read as 0, so -1 can only come from a
        // stored value.
        QCOMPARE(QSettings(userSettingFilePath(), QSettings::IniFormat).value("LAST_FRAMERATE").toInt(), -1);
        QVERIFY(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(5000)));
        QCOMPARE(boxes.seen.first().text, kFramerateMessage);
        // The camera matches in size, yet the sequence stops after the format is read: without a
        // valid rate it neither writes a format nor goes on to the encoder values.
        QCOMPARE(cam.methods(), kReads.mid(0, 2));
        QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_IDLE));
    }

    // Start with an address that is not whole: the message, no request, nothing saved.
    void invalidAddress()
    {
        NetCamera cam;
        QVERIFY2(cam.start(matchingCamera()), qPrintable(cam.errorText()));
        // The last part of the address is left off, which is what a half-typed address looks like.
        storeChoice(QStringLiteral("320x240"), 6, 0, QStringLiteral("127.0.0."));
        ClStreamWidget window;
        window.initialize();
        QVERIFY(!window.startStopButton()->isEnabled());
        BoxCloser boxes;
        // The button is disabled, so a click would do nothing. Calling the slot directly shows
        // that it checks the address itself.
        window.slotBtnStartStop();
        // No wait is needed: the message is shown and closed inside the slot, before the call
        // returns.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text, QStringLiteral("Ip Address is invalid."));
        // Gives a request sent by mistake the time to reach the camera before the list is found
        // empty.
        QTest::qWait(200);
        QVERIFY(cam.methods().isEmpty());
        QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_IDLE));
    }

    // Replies the chain does not expect.
    void unknownMethod_data()
    {
        // The bodies take three ways through the reply handler: a result for a method that isn't
        // part of the sequence, an error object for such a method, and valid JSON that is an array
        // instead of an object. An error keeps its own message even when the method is unknown.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("result") << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":[{"res":0}]})") << kParameterMessage;
        QTest::newRow("error") << QByteArray(R"({"error":{"code":-1,"message":"x"},"id":1})") << kFramerateMessage;
        QTest::newRow("no JSON object") << QByteArray("[1,2]") << kParameterMessage;
    }

    void unknownMethod()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ClStreamWidget window;
        window.initialize();
        // Set by hand, since no request was sent. Starting from negotiating makes the idle state
        // at the end a result of the reply and not just the state the window began in.
        window.setStreamState(ClStreamWidget::STATE_NEGOTIATING);
        BoxCloser boxes;
        window.slotRecvServer(stFcgiParam{QStringLiteral("http://127.0.0.2/system"), body, QStringLiteral("getFoo")});
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text, message);
        QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_IDLE));
    }

    // A started stream that shows no picture within 60 s ends with the connectivity message.
    void noFirstPicture()
    {
        NetCamera cam;
        // Camera and choice are both MJPEG, so the sequence has no type to switch and doesn't run
        // into the 2000 ms wait.
        QVERIFY2(cam.start(matchingCamera({{"stream_type", 1}})), qPrintable(cam.errorText()));
        storeChoice(QStringLiteral("320x240"), 6, 1);
        const QString tuning = testRoot() + QStringLiteral("/no-requests.ini");
        // With 0 requests allowed at once, the MJPEG stream starts but fetches no picture. The
        // temporary QSettings writes the file when it is destroyed at the end of this statement,
        // before the stream is given its path.
        QSettings(tuning, QSettings::IniFormat).setValue("MAX_MULTI_REQUEST_NUM", 0);
        RecordingWindow window;
        window.initialize();
        window.mjpegStream()->setTuningFilePath(tuning);
        BoxCloser boxes;
        window.slotBtnStartStop();
        // The timer is started once the negotiation is through and the stream is running. The
        // state stays at negotiating until the first picture, so it can't be used to recognise
        // this moment.
        QVERIFY(QTest::qWaitFor([&] { return window.liveStartTimer()->isActive(); }, test_time::waitMs(5000)));
        // Has to be checked before the shortened start below, because start(100) replaces the
        // interval.
        QCOMPARE(window.liveStartTimer()->interval(), 60000);
        QVERIFY(window.liveStartTimer()->isSingleShot());
        QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_NEGOTIATING));
        window.liveStartTimer()->start(100);   // the minute, shortened
        QVERIFY(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(5000)));
        QCOMPARE(boxes.seen.first().text, kParameterMessage);
        QVERIFY(QTest::qWaitFor([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(2000)));
        // The state goes from negotiating through stopping to idle. A 2 in this list would mean
        // that a picture had been shown after all.
        QCOMPARE(window.states.mid(window.states.size() - 3), (QList<int>{1, 3, 0}));
        QVERIFY(!window.mjpegStream()->isRunning());
    }

    // A camera lost while streaming: the decoder's error ends the stream with the connectivity message.
    void cameraLostWhileStreaming()
    {
        NetCamera cam;
        QVERIFY2(cam.start(matchingCamera()), qPrintable(cam.errorText()));
        storeChoice(QStringLiteral("320x240"), 6, 0);
        ClStreamWidget window;
        window.initialize();
        BoxCloser boxes;
        window.slotBtnStartStop();
        // The camera must be lost only after pictures have been shown. Stopped earlier, it would
        // test a failed start instead.
        QVERIFY(QTest::qWaitFor([&] { return window.streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000)));
        cam.stop();
        QVERIFY(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, test_time::waitMs(20000)));
        QCOMPARE(boxes.seen.first().text, kParameterMessage);
        QVERIFY(QTest::qWaitFor([&] { return window.streamState() == ClStreamWidget::STATE_IDLE; }, test_time::waitMs(5000)));
        // The decoder is released as part of ending the stream, so the idle window is ready for a
        // new start.
        QVERIFY(window.decoder() == nullptr);
    }
};

QTEST_MAIN(TestStartSequence)
#include "test_start_sequence.moc"
