// The USB command link against real simulated cameras (morvu-camsim processes).
#include "gravik_tool/cl_uvc_manager.h"
#include "tests/peers/camsim_process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <memory>

#include "tests/peers/test_time.h"

namespace {

// Short waits for the tests that provoke pending replies; the loop's own
// turn stays as it is.
ClUvcController::Timing quickPolls(int pollCount)
{
    ClUvcController::Timing timing;
    // Interval times count limits how long the link polls for one reply: 20 polls take about 100
    // ms, 600 about 3 seconds.
    timing.pollMilliseconds = 5;
    timing.pollCount = pollCount;
    return timing;
}

QByteArray requestText(const QString &method, qint64 id = 1, const QJsonObject &params = {})
{
    QJsonArray array;
    // The protocol text carries parameters as an array holding one object. Without parameters the
    // array stays empty.
    if (!params.isEmpty())
        array.append(params);
    // The compact form matters: a request has to fit into one frame of 254 bytes, and indented
    // text would use up part of it.
    return QJsonDocument(QJsonObject{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", array}})
        .toJson(QJsonDocument::Compact);
}

// Method and text are passed separately, so a test can choose its own id or an oversized text
// while the record still names the method.
EL_CMD request(const QString &method, const QByteArray &text)
{
    EL_CMD cmd = makeTagCommand(CMD_JSONRPC());
    cmd.insert(QStringLiteral("JSON"), text);
    cmd.insert(QStringLiteral("METHOD"), method);
    return cmd;
}

EL_CMD request(const QString &method)
{
    return request(method, requestText(method));
}

// A spy entry is the argument list of one signal, and the record is its first argument. The index
// must exist, so tests wait for the count before they read.
EL_CMD recordAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<EL_CMD>();
}

// Gives empty bytes when the record has no "RESULT", as with device events; tests tell those apart
// by tag.
QByteArray resultAt(const QSignalSpy &spy, int index)
{
    return recordAt(spy, index).value(QStringLiteral("RESULT")).toByteArray();
}

// Text that is not JSON, or has no result, ends as an empty object. A check on a member then fails
// normally instead of crashing.
QJsonObject firstResult(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object().value("result").toArray().at(0).toObject();
}

} // namespace

// Most tests call searchCamera() themselves, which decides exactly when the link looks for
// cameras. Once initialize() has started the device watch, searches also happen on their own.
class TestUvcLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void attachDetachLatch();
    void firstVideoInputWins();
    void queuedRequestsGoOutInOrder();
    void requestQueuedDuringExchangeGoesNext();
    void fullFrameReply();
    void pendingCameraTimesOut();
    void readErrorGivesZeroBytes();
    void refusedRequestIsDropped_data();
    void refusedRequestIsDropped();
    void otherTagsAreIgnored();
    void handleReplacedDuringExchange();
    void otherSerialSameDevice();
    void destructionDuringExchange();
    void initializeAndDeviceWatch();  // starts the process-wide device watch
    void stalledCameraComesBack();    // after it: needs the device watch
};

void TestUvcLink::initTestCase()
{
    // Selects the simulated platform before a manager exists. The directory has to come from
    // whoever starts the tests; a failure here keeps the other tests from running.
    qputenv("MORVU_PLATFORM", "sim");
    QVERIFY(!qEnvironmentVariableIsEmpty("MORVU_SIM_DIR"));
}

void TestUvcLink::attachDetachLatch()
{
    CamsimProcess camera;
    QVERIFY(camera.start({}));
    ClUvcManager manager;
    QSignalSpy events(&manager, &ClUvcManager::sigRecvCommand);
    ClUvcController &controller = manager.controller();

    // Each state is searched twice: the first search sees the change, the second sees the same
    // state and must stay quiet.
    QList<bool> found;
    found << controller.searchCamera() << controller.searchCamera();
    QVERIFY(manager.isUsbConnected());
    QVERIFY(camera.stop());
    found << controller.searchCamera() << controller.searchCamera();
    QVERIFY(!manager.isUsbConnected());
    QVERIFY(camera.start({}));
    found << controller.searchCamera();

    QCOMPARE(found, QList<bool>({true, true, false, false, true}));
    // Five searches but three changes: attached, detached, attached again. The count is read right
    // after the searches, so the events are sent during them.
    QCOMPARE(events.size(), 3);
    QCOMPARE(commandTag(recordAt(events, 0)), CMD_DEVICE_CONNECTED());
    QCOMPARE(commandTag(recordAt(events, 1)), CMD_DEVICE_DISCONNECTED());
    QCOMPARE(commandTag(recordAt(events, 2)), CMD_DEVICE_CONNECTED());
    // A device event is the bare tag, without a method or a result.
    QCOMPARE(recordAt(events, 0).keys(), QStringList{"CMD"});
    QVERIFY(manager.isUsbConnected());
}

void TestUvcLink::firstVideoInputWins()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Writes a camera state file and returns its path, or an empty string if it cannot be opened.
    // The QFile is destroyed on return, which puts the text on disk before the camera process
    // reads it.
    const auto stateFile = [&](const char *name, const char *serial) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(QJsonDocument(QJsonObject{{"serial", serial}}).toJson());
        return file.fileName();
    };
    // Listed by name: "cam-a" comes first although it is plugged in last.
    CamsimProcess second;
    QVERIFY(second.start({"--state", stateFile("b.json", "SERIAL-B")}, QStringLiteral("cam-b")));
    CamsimProcess first;
    QVERIFY(first.start({"--state", stateFile("a.json", "SERIAL-A")}, QStringLiteral("cam-a")));

    ClUvcManager manager;
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    QVERIFY(manager.controller().searchCamera());
    // Drops the attach event, so that the reply is entry 0.
    replies.clear();
    manager.slotSendCommand(request(QStringLiteral("getProductionNumber")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    // The serial number is the only thing that tells which of the two cameras the link has opened.
    QCOMPARE(firstResult(resultAt(replies, 0)).value("serial").toString(), QStringLiteral("SERIAL-A"));
}

void TestUvcLink::queuedRequestsGoOutInOrder()
{
    CamsimProcess camera;
    // Pending polls keep the first exchange busy for a while, so the second request has to wait in
    // the queue.
    QVERIFY(camera.start({"--pending-polls", "3"}));
    ClUvcManager manager;
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();

    // The senders' marks go with the requests: the id and the page.
    QObject pageOne;
    QObject pageTwo;
    EL_CMD first = request(QStringLiteral("getWiFiMode"), requestText(QStringLiteral("getWiFiMode"), 1));
    // These marks are not part of the JSON text and never reach the camera, so the link itself
    // must carry them from request to reply.
    first.insert(QStringLiteral("ID"), 1);
    first.insert(QStringLiteral("PAGE"), QVariant::fromValue(&pageOne));
    EL_CMD second = request(QStringLiteral("getFWVersion"), requestText(QStringLiteral("getFWVersion"), 2));
    second.insert(QStringLiteral("ID"), 2);
    second.insert(QStringLiteral("PAGE"), QVariant::fromValue(&pageTwo));
    manager.slotSendCommand(first);
    // Queued before the event loop runs again, so no reply to the first request can have been
    // delivered yet.
    manager.slotSendCommand(second);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, test_time::waitMs(10000));

    const QJsonObject one = QJsonDocument::fromJson(resultAt(replies, 0)).object();
    const QJsonObject two = QJsonDocument::fromJson(resultAt(replies, 1)).object();
    QCOMPARE(one.value("id").toInt(), 1);
    QVERIFY(firstResult(resultAt(replies, 0)).contains("wifi_mode"));
    QCOMPARE(two.value("id").toInt(), 2);
    QVERIFY(firstResult(resultAt(replies, 1)).contains("fw_version"));
    // Each reply carries the method, id and page of the request it answers.
    const QStringList methods{QStringLiteral("getWiFiMode"), QStringLiteral("getFWVersion")};
    const QList<QObject *> pages{&pageOne, &pageTwo};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(commandTag(recordAt(replies, i)), CMD_JSONRPC());
        QCOMPARE(recordAt(replies, i).value("METHOD").toString(), methods.at(i));
        // Ids are 1 and 2 while the index runs from 0, hence the added 1.
        QCOMPARE(recordAt(replies, i).value("ID").toInt(), i + 1);
        QCOMPARE(recordAt(replies, i).value("PAGE").value<QObject *>(), pages.at(i));
    }
}

// The worker does not hold the queue during an exchange: a request queued
// while the camera stalls in the middle of one is taken at once and carried
// next, and the exchange in progress still gets its own answer.
void TestUvcLink::requestQueuedDuringExchangeGoesNext()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("requests.log");
    CamsimProcess camera;
    // About two seconds of pending status reads: the exchange is still running when the second request comes.
    QVERIFY(camera.start({"--pending-polls", "100", "--log", log}));
    ClUvcController::Timing timing;
    // 100 pending polls of 20 ms make the two seconds. The freeze below has to fall within them.
    timing.pollMilliseconds = 20;
    ClUvcManager manager(timing);
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();

    manager.slotSendCommand(request(QStringLiteral("getWiFiMode"), requestText(QStringLiteral("getWiFiMode"), 1)));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, test_time::waitMs(5000));   // the camera has it: the exchange runs
    const pid_t pid = pid_t(camera.process().processId());
    // The frozen process can neither answer nor finish, so the second request is certain to arrive
    // in the middle of the first exchange. The short wait lets the worker run into the stall.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QTest::qWait(50);
    manager.slotSendCommand(request(QStringLiteral("getFWVersion"), requestText(QStringLiteral("getFWVersion"), 2)));
    // Without this the camera would stay frozen and neither request could complete.
    QCOMPARE(::kill(pid, SIGCONT), 0);

    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, test_time::waitMs(10000));
    // The ids show that the replies were not swapped, and the members show that each one belongs
    // to its method.
    QCOMPARE(QJsonDocument::fromJson(resultAt(replies, 0)).object().value("id").toInt(), 1);
    QVERIFY(firstResult(resultAt(replies, 0)).contains("wifi_mode"));
    QCOMPARE(QJsonDocument::fromJson(resultAt(replies, 1)).object().value("id").toInt(), 2);
    QVERIFY(firstResult(resultAt(replies, 1)).contains("fw_version"));
}

void TestUvcLink::fullFrameReply()
{
    // The largest id makes the reply {"id":2147483647,...,"serial":"XX..."} exactly one frame long.
    const qint64 id = 2147483647;
    // The same reply with an empty serial number, built only to measure the fixed part. It is 58
    // bytes long.
    const QByteArray emptyReply =
        QJsonDocument(QJsonObject{{"id", id}, {"jsonrpc", "2.0"}, {"result", QJsonArray{QJsonObject{{"serial", ""}}}}})
            .toJson(QJsonDocument::Compact);
    // Fills the rest of the frame: 254 - 58 = 196 letters. Each letter takes one byte and needs no
    // escape in JSON, so the reply is exactly 254 bytes.
    const QString serial(254 - emptyReply.size(), QLatin1Char('S'));

    QTemporaryDir dir;
    QFile state(dir.filePath("state.json"));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(QJsonDocument(QJsonObject{{"serial", serial}}).toJson());
    // Closed before the camera starts, or it could read a file whose text is still in the buffer.
    state.close();

    CamsimProcess camera;
    QVERIFY(camera.start({"--state", state.fileName()}));
    ClUvcManager manager;
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();
    const QString method = QStringLiteral("getProductionNumber");
    manager.slotSendCommand(request(method, requestText(method, id)));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    // A full frame has no spare byte for an end mark. The link must pass on all 254 bytes without
    // reading past them or cutting the last one.
    QCOMPARE(resultAt(replies, 0).size(), 254);
    QCOMPARE(firstResult(resultAt(replies, 0)).value("serial").toString(), serial);
}

void TestUvcLink::pendingCameraTimesOut()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--fault", "getWiFiMode:pending"}));
    // With 20 polls of 5 ms the link gives up after about 100 ms, so the test need not sit through
    // the default timing.
    ClUvcManager manager(quickPolls(20));
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();
    manager.slotSendCommand(request(QStringLiteral("getWiFiMode")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    // The link writes this reply itself. It has no code and no id, and parseReply() turns it into
    // an error with code 0.
    QCOMPARE(resultAt(replies, 0), QByteArray(R"({"error":{"message":"TIMEOUT"}})"));
    // The JSON does not name the request, so the record has to.
    QCOMPARE(recordAt(replies, 0).value("METHOD").toString(), QStringLiteral("getWiFiMode"));
}

void TestUvcLink::readErrorGivesZeroBytes()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--fault", "getWiFiMode:fail"}));
    ClUvcManager manager;
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();
    manager.slotSendCommand(request(QStringLiteral("getWiFiMode")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    // A failed read gives a full frame of zeros, while a refused request gives empty bytes. Pages
    // treat both as no answer, but the two stay distinct at this level.
    QCOMPARE(resultAt(replies, 0), QByteArray(254, '\0'));
}

void TestUvcLink::refusedRequestIsDropped_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("text");

    // In this row the camera itself turns the frame down; the other row uses a healthy camera and
    // a text that cannot fit into a frame.
    QTest::newRow("camera rejects the frame") << QStringList{"--fault", "getWiFiMode:reject"}
                                               << requestText(QStringLiteral("getWiFiMode"));
    // 200 letters plus 69 bytes of JSON around them make 269 bytes, 15 more than a frame holds.
    const QByteArray tooLong =
        requestText(QStringLiteral("getWiFiMode"), 1, QJsonObject{{"pad", QString(200, QLatin1Char('x'))}});
    QVERIFY(tooLong.size() > 254);
    QTest::newRow("longer than a frame") << QStringList() << tooLong;
}

void TestUvcLink::refusedRequestIsDropped()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, text);

    CamsimProcess camera;
    QVERIFY(camera.start(options));
    ClUvcManager manager;
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();

    manager.slotSendCommand(request(QStringLiteral("getWiFiMode"), text));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    // A refused request still gets its one record, with empty bytes, so the page that sent it is
    // not left waiting.
    QCOMPARE(resultAt(replies, 0), QByteArray());

    // The refused request is gone; the next one is served.
    manager.slotSendCommand(request(QStringLiteral("getFWVersion")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, test_time::waitMs(10000));
    QVERIFY(firstResult(resultAt(replies, 1)).contains("fw_version"));
    // A refused request that was kept and sent again would show up as a third record in this time.
    QTest::qWait(100);
    QCOMPARE(replies.size(), 2);
}

void TestUvcLink::otherTagsAreIgnored()
{
    CamsimProcess camera;
    QVERIFY(camera.start({}));
    ClUvcManager manager;
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();

    // Both records hold a valid request and differ only in the tag, so nothing but the tag can be
    // the reason for ignoring them.
    EL_CMD untagged = request(QStringLiteral("getWiFiMode"));
    untagged.remove(QStringLiteral("CMD"));
    EL_CMD device = request(QStringLiteral("getWiFiMode"));
    device.insert(QStringLiteral("CMD"), QVariant::fromValue(CMD_DEVICE_CONNECTED()));
    manager.slotSendCommand(untagged);
    manager.slotSendCommand(device);
    // Sent last on purpose. Requests are served in order, so if either earlier one were accepted,
    // its "wifi_mode" reply would come first.
    manager.slotSendCommand(request(QStringLiteral("getFWVersion")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    QVERIFY(firstResult(resultAt(replies, 0)).contains("fw_version"));
    QTest::qWait(100);
    QCOMPARE(replies.size(), 1);
}

void TestUvcLink::handleReplacedDuringExchange()
{
    CamsimProcess camera;
    // 40 pending polls of 5 ms keep the exchange open for at least 200 ms, time for many searches.
    // The limit of 600 polls keeps it from timing out meanwhile.
    QVERIFY(camera.start({"--pending-polls", "40"}));
    ClUvcManager manager(quickPolls(600));
    QVERIFY(manager.controller().searchCamera());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    replies.clear();

    manager.slotSendCommand(request(QStringLiteral("getWiFiMode")));
    // New searches replace the camera handle while the worker polls the old one.
    int searches = 0;
    const int limitMs = test_time::waitMs(15000);
    QElapsedTimer clock;
    clock.start();
    // The clock ends the loop if no reply ever comes; the count check below then reports it.
    while (replies.isEmpty() && clock.elapsed() < limitMs) {
        QVERIFY(manager.controller().searchCamera());
        ++searches;
        // Runs the event loop so that the reply can reach the spy. Without it the loop would turn
        // until the time limit.
        QTest::qWait(3);
    }
    QCOMPARE(replies.size(), 1);
    // Makes sure that the handle really was replaced while the request was under way.
    QVERIFY(searches > 1);
    // Only the kind of record is checked here: the exchange must end in one reply, whatever its
    // content.
    QCOMPARE(commandTag(recordAt(replies, 0)), CMD_JSONRPC());

    // The link goes on serving with the latest handle.
    manager.slotSendCommand(request(QStringLiteral("getFWVersion")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, test_time::waitMs(10000));
    QVERIFY(firstResult(resultAt(replies, 1)).contains("fw_version"));
}

// Another camera under the same device (the same port, between two
// searches): the serial number read shows it. That is a detach and an attach;
// the reply belongs to the camera before and is not passed on.
void TestUvcLink::otherSerialSameDevice()
{
    QTemporaryDir dir;
    const auto stateFile = [&](const char *name, const char *serial) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(QJsonDocument(QJsonObject{{"serial", serial}}).toJson());
        return file.fileName();
    };
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--state", stateFile("a.json", "SERIAL-A")}));
    ClUvcManager manager;
    QVERIFY(manager.controller().searchCamera());
    // Made after the first search, so the attach event is not in it and the list starts with the
    // replies.
    QSignalSpy records(&manager, &ClUvcManager::sigRecvCommand);
    manager.slotSendCommand(request(QStringLiteral("getProductionNumber")));
    QTRY_COMPARE_WITH_TIMEOUT(records.size(), 1, test_time::waitMs(10000));
    QCOMPARE(firstResult(resultAt(records, 0)).value("serial").toString(), QStringLiteral("SERIAL-A"));

    QVERIFY(camera.stop());
    // Stop and start happen between two searches, so the link never sees the port empty. Only the
    // serial number in a reply can reveal the exchange.
    QVERIFY(camera.start({"--pending-polls", "0", "--state", stateFile("b.json", "SERIAL-B")}));
    QVERIFY(manager.controller().searchCamera());
    QCOMPARE(records.size(), 1);   // the same device: no event yet
    manager.slotSendCommand(request(QStringLiteral("getProductionNumber")));
    QTRY_VERIFY_WITH_TIMEOUT(records.size() >= 2, test_time::waitMs(10000));
    // Lets the attach event arrive, and also a reply that was passed on by mistake, before the
    // count is checked.
    QTest::qWait(100);
    // If the other camera's reply was let through, its text appears in the failure message.
    QVERIFY2(commandTag(recordAt(records, 1)) == CMD_DEVICE_DISCONNECTED(), resultAt(records, 1).constData());
    // The first reply, the detach and the attach. The second request adds no record of its own.
    QCOMPARE(records.size(), 3);
    QCOMPARE(commandTag(recordAt(records, 2)), CMD_DEVICE_CONNECTED());
    QVERIFY(manager.isUsbConnected());

    // The new camera's serial number is its own from now on.
    manager.slotSendCommand(request(QStringLiteral("getProductionNumber")));
    QTRY_COMPARE_WITH_TIMEOUT(records.size(), 4, test_time::waitMs(10000));
    QCOMPARE(firstResult(resultAt(records, 3)).value("serial").toString(), QStringLiteral("SERIAL-B"));
    QTest::qWait(100);
    QCOMPARE(records.size(), 4);
}

void TestUvcLink::destructionDuringExchange()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--fault", "getWiFiMode:pending"}));
    // Held by pointer so that the test can choose the moment of destruction. 600 polls of 100 ms
    // are 60 seconds, far beyond the limit checked below.
    auto manager = std::make_unique<ClUvcManager>();  // the full 600 polls of 100 ms
    QVERIFY(manager->controller().searchCamera());
    manager->slotSendCommand(request(QStringLiteral("getWiFiMode")));
    // Gives the worker time to take the request and start polling.
    QTest::qWait(300);

    // The worker stops between polls instead of finishing the minute-long exchange.
    QElapsedTimer clock;
    clock.start();
    // The destructor has to end the worker before it returns, so the time measured here is how
    // long closing the program could hang.
    manager.reset();
    QVERIFY(clock.elapsed() < 5000);
}

void TestUvcLink::initializeAndDeviceWatch()
{
    {
        ClUvcManager manager;
        QSignalSpy events(&manager, &ClUvcManager::sigRecvCommand);
        // Without a camera initialize() returns false and sends no event: there was no connection
        // that could have been lost.
        QVERIFY(!manager.initialize());
        QVERIFY(!manager.isUsbConnected());
        QVERIFY(events.isEmpty());
    }

    CamsimProcess camera;
    QVERIFY(camera.start({}));
    ClUvcManager manager;
    QSignalSpy events(&manager, &ClUvcManager::sigRecvCommand);
    QVERIFY(manager.initialize());
    // Counted without running the event loop, so initialize() does the first search itself and
    // does not wait for the watch.
    QCOMPARE(events.size(), 1);
    QCOMPARE(commandTag(recordAt(events, 0)), CMD_DEVICE_CONNECTED());
    // The watch reports the camera's arrival too; that search finds it again: no event.
    QTest::qWait(500);
    QCOMPARE(events.size(), 1);

    // Device changes run new searches: one event per detach and per attach.
    QVERIFY(camera.stop());
    // No search is called from here on. The events can come only from the device watch.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, test_time::waitMs(10000));
    QCOMPARE(commandTag(recordAt(events, 1)), CMD_DEVICE_DISCONNECTED());
    QVERIFY(camera.start({}));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, test_time::waitMs(10000));
    QCOMPARE(commandTag(recordAt(events, 2)), CMD_DEVICE_CONNECTED());
    // A single change may be reported more than once; extra searches must not add events.
    QTest::qWait(300);
    QCOMPARE(events.size(), 3);
}

// A camera that stalls while another camera comes and goes: the search
// waits on it only briefly and leaves it out; the other camera stands in its
// place, which is a detach and an attach, never a silent swap; the stalled
// camera is attached again once it answers, without any other device change.
void TestUvcLink::stalledCameraComesBack()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0"}));
    ClUvcManager manager;
    QVERIFY(manager.initialize());
    // Made after initialize(), so the first attach is not counted and entry 0 is the detach of the
    // stalled camera.
    QSignalSpy events(&manager, &ClUvcManager::sigRecvCommand);
    const pid_t pid = pid_t(camera.process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // A failed check returns from the test early, and the camera process would stay frozen.
    // Continuing a process that already runs does no harm, so the guard may fire after the normal
    // resume below.
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    {
        CamsimProcess other;
        QVERIFY(other.start({"--pending-polls", "0"}, QStringLiteral("cam2")));
        QTest::qWait(1000);   // the watch reports the other camera: a search finds it
        QElapsedTimer search;
        search.start();
        QVERIFY(manager.controller().searchCamera());   // the other camera, past the stalled one
        // The time limit shows that the stalled camera is given up quickly and does not hold the
        // search for a full exchange.
        QVERIFY2(search.elapsed() < 1500, qPrintable(QString::number(search.elapsed())));
        QVERIFY(other.stop());
    }
    // The stalled camera leaves, the other one arrives, and the other one leaves. The stalled
    // camera is still frozen, so nothing takes its place yet.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, test_time::waitMs(10000));
    QCOMPARE(commandTag(recordAt(events, 0)), CMD_DEVICE_DISCONNECTED());
    QCOMPARE(commandTag(recordAt(events, 1)), CMD_DEVICE_CONNECTED());
    QCOMPARE(commandTag(recordAt(events, 2)), CMD_DEVICE_DISCONNECTED());

    QCOMPARE(::kill(pid, SIGCONT), 0);
    // No device is added or removed here, so the watch has nothing to report. The link itself must
    // try the camera again.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, test_time::waitMs(5000));
    QCOMPARE(commandTag(recordAt(events, 3)), CMD_DEVICE_CONNECTED());
    QSignalSpy replies(&manager, &ClUvcManager::sigRecvCommand);
    manager.slotSendCommand(request(QStringLiteral("getProductionNumber")));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, test_time::waitMs(10000));
    // An attach event alone does not prove that the camera can be used; a served request does.
    QVERIFY(firstResult(resultAt(replies, 0)).contains("serial"));
}

// The link needs an event loop but no widgets, so a QCoreApplication is enough and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestUvcLink)
#include "test_uvc_link.moc"
