// pemrol over the sim backend, against a running simulated camera.
#include "pemrol/pemrol.h"
#include "platform/ks/ks_sim.h"
#include "tests/peers/camsim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "tests/peers/test_time.h"

namespace {

// Drives pemrol's request and result calls through the simulated capture filter to a camera
// simulator running as a separate process. Most cases start a CamsimProcess, open a Link on its
// socket and send JSON-RPC texts with exchange, which polls until the reply is ready or its limit
// is reached. Cases that stall or end the camera call the two functions directly, to see each
// result code. The Link is declared after the camera, so it is closed first when a case ends.
struct Exchange {
    int request = -1;
    int result = -1;
    int polls = 0;
    QByteArray reply;
};

// One request and its reply, polling as the setting tool does (bounded).
Exchange exchange(PemrolHandle *handle, const QByteArray &text, int maxPolls = 50)
{
    Exchange e;
    e.request = Pemrol_Request(handle, text.constData(), text.size(), nullptr);
    char buf[256];
    // The break skips the increment, so polls counts only the pending answers: a reply at the
    // first read gives 0. When the bound is reached, result stays PEMROL_PENDING.
    for (e.polls = 0; e.polls < maxPolls; ++e.polls) {
        // cap goes in as the room in buf and comes back as the length of the reply, so it must be
        // set afresh for each poll.
        int cap = sizeof buf;
        e.result = Pemrol_Result(handle, buf, &cap, nullptr);
        if (e.result != PEMROL_PENDING) {
            if (e.result == PEMROL_OK)
                e.reply = QByteArray(buf, cap);
            break;
        }
    }
    return e;
}

// QJsonObject keeps its keys sorted and the compact form adds no blanks, so equal arguments give
// equal bytes. requestAndReply relies on this when it builds the text again to compare it with the
// log.
QByteArray request(const char *method, int id = 1)
{
    return QJsonDocument(QJsonObject{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

// Owns the filter and the control handle taken from it. If the filter cannot be opened, open
// returns -1 and both pointers stay null.
struct Link {
    KsCaptureFilter *filter = nullptr;
    PemrolHandle *handle = nullptr;
    int open(const QString &socketPath)
    {
        filter = ks_sim_open_filter(QFile::encodeName(socketPath).constData());
        if (!filter)
            return -1;
        return Pemrol_GetCtrlByCaptureFilter(filter, &handle, nullptr);
    }
    ~Link()
    {
        // The handle was obtained from the filter, so it is given back before the filter is
        // released.
        Pemrol_PutCtrl(handle);
        if (filter)
            filter->ops->release(filter);
    }
};

} // namespace

class TestUsbLink : public QObject {
    Q_OBJECT
private slots:
    void requestAndReply();
    void pendingPollsAreHonoured();
    void faults_data();
    void faults();
    void identity();
    void unplugEndsCallsWithoutHang_data();
    void unplugEndsCallsWithoutHang();
    void stalledCameraAnswersAgain();
    void limitEndsCallsOnAStalledCamera();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void noCameraNoFilter();
};

void TestUsbLink::requestAndReply()
{
    // Declared before the camera, so the directory outlives the process that writes its log there.
    QTemporaryDir dir;
    const QString log = dir.filePath("requests.log");
    CamsimProcess cam;
    QVERIFY(cam.start({"--log", log}));
    Link link;
    QCOMPARE(link.open(cam.socketPath()), int(PEMROL_OK));
    QCOMPARE(Pemrol_GetFWVersion(link.handle), 3u);

    const Exchange e = exchange(link.handle, request("getFWVersion", 7));
    QCOMPARE(e.request, int(PEMROL_OK));
    QCOMPARE(e.result, int(PEMROL_OK));
    QVERIFY(e.reply.size() <= 254);
    const QJsonObject reply = QJsonDocument::fromJson(e.reply).object();
    QCOMPARE(reply.value("id").toInt(), 7);
    QVERIFY(reply.value("result").isArray());
    QVERIFY(reply.value("result").toArray().at(0).isObject());

    // An unknown method is still answered: the refusal comes inside the reply, with -32601, the
    // JSON-RPC code for a method not found.
    const Exchange unknown = exchange(link.handle, request("noSuchMethod", 8));
    QCOMPARE(QJsonDocument::fromJson(unknown.reply).object().value("error").toObject().value("code").toInt(),
             -32601);

    // The log holds each request text exactly as it arrived.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // The two lines belong to the two exchange calls; Pemrol_GetFWVersion above left no entry in
    // this log.
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(first.value("door").toString(), QString("usb"));
    QCOMPARE(first.value("text").toString().toUtf8(), request("getFWVersion", 7));
}

void TestUsbLink::pendingPollsAreHonoured()
{
    // The status read inside the request counts as the first of the pending reads.
    CamsimProcess cam;
    QVERIFY(cam.start({"--pending-polls", "4"}));
    Link link;
    QCOMPARE(link.open(cam.socketPath()), int(PEMROL_OK));
    const Exchange e = exchange(link.handle, request("getWiFiMode"));
    QCOMPARE(e.result, int(PEMROL_OK));
    // Of the four pending reads the request itself uses one. Three polls then see pending and the
    // next one brings the reply, so polls is 3.
    QCOMPARE(e.polls, 3);
}

void TestUsbLink::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("requestResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("empty") << "getWiFiMode:empty" << int(PEMROL_OK) << int(PEMROL_OK) << QByteArray("");
    // The error code in the option returns inside a regular reply, so both calls report PEMROL_OK.
    QTest::newRow("error") << "getWiFiMode:error=-32000" << int(PEMROL_OK) << int(PEMROL_OK)
                           << QByteArray("{\"error\":{\"code\":-32000,\"message\":\"Camera error\"},\"id\":1,"
                                         "\"jsonrpc\":\"2.0\"}");
    // The reply never becomes ready, so exchange gives up at its bound with an empty reply.
    QTest::newRow("pending") << "getWiFiMode:pending" << int(PEMROL_OK) << int(PEMROL_PENDING) << QByteArray();
    // Here the request call itself fails, and the result call after it succeeds with no bytes. In
    // the "fail" row it is the other way round: the request is accepted and the error shows only
    // when the result is read.
    QTest::newRow("reject") << "getWiFiMode:reject" << int(PEMROL_ERR_DEVICE) << int(PEMROL_OK) << QByteArray("");
    QTest::newRow("fail") << "getWiFiMode:fail" << int(PEMROL_OK) << int(PEMROL_ERR_DEVICE) << QByteArray();
}

void TestUsbLink::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, requestResult);
    QFETCH(int, result);
    QFETCH(QByteArray, reply);

    CamsimProcess cam;
    // With no pending polls configured, a pending result can only come from the fault under test.
    QVERIFY(cam.start({"--pending-polls", "0", "--fault", fault}));
    Link link;
    QCOMPARE(link.open(cam.socketPath()), int(PEMROL_OK));
    const Exchange e = exchange(link.handle, request("getWiFiMode"), 20);
    QCOMPARE(e.request, requestResult);
    QCOMPARE(e.result, result);
    QCOMPARE(e.reply, reply);

    // Other methods are not touched, and the camera goes on after the fault.
    const Exchange next = exchange(link.handle, request("getFWVersion"));
    QCOMPARE(next.request, int(PEMROL_OK));
    QCOMPARE(next.result, int(PEMROL_OK));
    QVERIFY(next.reply.contains("\"result\""));
}

void TestUsbLink::identity()
{
    CamsimProcess cam;
    QVERIFY(cam.start({}, "port7"));
    KsCaptureFilter *filter = ks_sim_open_filter(QFile::encodeName(cam.socketPath()).constData());
    QVERIFY(filter);
    char buf[512];
    QVERIFY(ks_sim_identity(filter, buf, sizeof buf) > 0);
    // buf is read as a C string, so ks_sim_identity has to end its text with a zero byte.
    const QJsonObject id = QJsonDocument::fromJson(buf).object();
    QCOMPARE(id.value("vendorId").toString(), QString("09a1"));
    QCOMPARE(id.value("productId").toString(), QString("0208"));
    QCOMPARE(id.value("port").toString(), QString("port7"));
    QCOMPARE(ks_sim_identity(filter, buf, 4), -1);   // too small: refused, no overflow
    // No Link is used here, so the filter is released by hand.
    filter->ops->release(filter);
}

void TestUsbLink::unplugEndsCallsWithoutHang_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("stopped") << false;
    QTest::newRow("killed in the middle of a request") << true;
}

void TestUsbLink::unplugEndsCallsWithoutHang()
{
    QFETCH(bool, killed);
    CamsimProcess cam;
    // So many pending polls keep the request unfinished, so the camera goes away while a reply is
    // still owed.
    QVERIFY(cam.start({"--pending-polls", "1000"}));
    Link link;
    QCOMPARE(link.open(cam.socketPath()), int(PEMROL_OK));
    // The path is used again after the process is gone, so it is copied beforehand.
    const QString socket = cam.socketPath();
    const QByteArray text = request("getWiFiMode");
    QCOMPARE(Pemrol_Request(link.handle, text.constData(), text.size(), nullptr), int(PEMROL_OK));
    if (killed) {
        cam.process().kill();
        // The kill has to be complete before the calls below, otherwise the camera might still
        // answer them.
        QVERIFY(cam.process().waitForFinished(test_time::waitMs(5000)));
        QVERIFY(QFile::exists(socket));          // left behind, but nobody answers there
    } else {
        QVERIFY(cam.stop());                     // SIGTERM unplugs cleanly, exit status 0
        QVERIFY(!QFile::exists(socket));
    }

    QElapsedTimer clock;
    clock.start();
    char buf[16];
    int cap = sizeof buf;
    int32_t hr = 0;
    QCOMPARE(Pemrol_Result(link.handle, buf, &cap, &hr), int(PEMROL_ERR_KS_CALL));
    QVERIFY(hr < 0);
    QCOMPARE(Pemrol_Request(link.handle, "{}", 2, &hr), int(PEMROL_ERR_KS_CALL));
    QVERIFY(clock.elapsed() < KS_SIM_REPLY_TIMEOUT_MS);   // a closed cable is seen at once, not waited out
    // Opening again fails in both rows, whether the socket file has gone or was left behind
    // without a listener.
    QVERIFY(!ks_sim_open_filter(QFile::encodeName(socket).constData()));
}

// A camera that stops answering past the time-out fails the calls meanwhile;
// once it answers again the next request works over the same connection.
void TestUsbLink::stalledCameraAnswersAgain()
{
    // Shortens the wait for a reply to 300 ms, so the two calls on the stalled camera fail
    // quickly.
    qputenv("MORVU_SIM_REPLY_TIMEOUT_MS", "300");
    CamsimProcess cam;
    QVERIFY(cam.start({"--pending-polls", "0"}));
    Link link;
    QCOMPARE(link.open(cam.socketPath()), int(PEMROL_OK));
    const pid_t pid = pid_t(cam.process().processId());

    // SIGSTOP freezes the process but leaves its connection open, so the calls run into the
    // time-out and do not see a closed cable as in the unplug case.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    const QByteArray first = request("getWiFiMode", 1);
    int32_t hr = 0;
    QCOMPARE(Pemrol_Request(link.handle, first.constData(), first.size(), &hr), int(PEMROL_ERR_KS_CALL));
    char buf[256];
    int cap = sizeof buf;
    QCOMPARE(Pemrol_Result(link.handle, buf, &cap, nullptr), int(PEMROL_ERR_KS_CALL));
    QCOMPARE(::kill(pid, SIGCONT), 0);

    const Exchange e = exchange(link.handle, request("getFWVersion", 2));
    // Taken back before the checks, because a failing QCOMPARE returns from the function at once
    // and would leave the variable set for later cases.
    qunsetenv("MORVU_SIM_REPLY_TIMEOUT_MS");
    QCOMPARE(e.request, int(PEMROL_OK));
    QCOMPARE(e.result, int(PEMROL_OK));
    const QJsonObject reply = QJsonDocument::fromJson(e.reply).object();
    // The first request carried id 1, so an id of 2 shows that a late answer to the stalled
    // request is not taken for this one.
    QCOMPARE(reply.value("id").toInt(), 2);
    QVERIFY(reply.value("result").toArray().at(0).toObject().contains("fw_version"));
}

// With the calls limited, a stalled camera holds a call only until the limit,
// not for the link's own 5 s time-out, and a call after the limit fails at
// once. Lifted, and the camera going on, the link works again.
void TestUsbLink::limitEndsCallsOnAStalledCamera()
{
    // This case compares against the link's own time-out, so no shortened value may remain in the
    // environment.
    qunsetenv("MORVU_SIM_REPLY_TIMEOUT_MS");
    CamsimProcess cam;
    QVERIFY(cam.start({"--pending-polls", "0"}));
    Link link;
    QCOMPARE(link.open(cam.socketPath()), int(PEMROL_OK));
    QCOMPARE(ks_sim_limit_calls(nullptr, 100), -1);
    // The 600 ms are one budget that starts here and covers the calls that follow, not a fresh
    // time-out for each call.
    QCOMPARE(ks_sim_limit_calls(link.filter, 600), 0);
    const pid_t pid = pid_t(cam.process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);

    QElapsedTimer clock;
    clock.start();
    const QByteArray text = request("getWiFiMode", 1);
    QCOMPARE(Pemrol_Request(link.handle, text.constData(), text.size(), nullptr), int(PEMROL_ERR_KS_CALL));
    const qint64 untilLimit = clock.elapsed();
    // The clock starts a little after the limit was set, so slightly less than 600 ms may be
    // measured; 500 leaves room for that. The upper bound shows that the limit ended the call, not
    // the link's time-out.
    QVERIFY2(untilLimit >= 500 && untilLimit < KS_SIM_REPLY_TIMEOUT_MS, qPrintable(QString::number(untilLimit)));
    clock.restart();
    char buf[256];
    int cap = sizeof buf;
    QCOMPARE(Pemrol_Result(link.handle, buf, &cap, nullptr), int(PEMROL_ERR_KS_CALL));
    QVERIFY2(clock.elapsed() < KS_SIM_REPLY_TIMEOUT_MS, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(::kill(pid, SIGCONT), 0);
    // -1 lifts the limit. Without this the next exchange would fail at once, even with the camera
    // running again.
    QCOMPARE(ks_sim_limit_calls(link.filter, -1), 0);
    const Exchange e = exchange(link.handle, request("getFWVersion", 2));
    QCOMPARE(e.result, int(PEMROL_OK));
    QCOMPARE(QJsonDocument::fromJson(e.reply).object().value("id").toInt(), 2);
}

void TestUsbLink::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("fault without kind") << QStringList{"--usb", "--fault", "getWiFiMode"};
    QTest::newRow("unknown fault kind") << QStringList{"--usb", "--fault", "getWiFiMode:explode"};
    QTest::newRow("error code not a number") << QStringList{"--usb", "--fault", "getWiFiMode:error=x"};
    QTest::newRow("negative pending polls") << QStringList{"--usb", "--pending-polls", "-1"};
    QTest::newRow("missing state file") << QStringList{"--usb", "--state", "/nonexistent/state.json"};
    // Without options there is no service to offer, which counts as an error and not as an idle
    // start.
    QTest::newRow("nothing to serve") << QStringList{};
}

void TestUsbLink::badOptionsAreRefused()
{
    QFETCH(QStringList, options);
    QProcess p;
    // The program is started directly because CamsimProcess is for cameras that keep running,
    // while these are expected to exit by themselves.
    p.start(QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath("morvu-camsim"), options);
    // Options that were accepted would leave the simulator serving, so a wait that runs out also
    // fails the row.
    QVERIFY(p.waitForFinished(test_time::waitMs(10000)));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!p.readAllStandardError().isEmpty());
}

void TestUsbLink::noCameraNoFilter()
{
    QVERIFY(!ks_sim_open_filter("/nonexistent/cam.usb"));
    QVERIFY(!ks_sim_open_filter(nullptr));
    // The slash and 200 letters make 201 characters, more than the 108 bytes a Unix socket address
    // holds for its path on Linux.
    QVERIFY(!ks_sim_open_filter(QByteArray(200, 'x').prepend('/').constData()));
}

QTEST_GUILESS_MAIN(TestUsbLink)
#include "test_usb_link.moc"
