// The Wi-Fi mode page's chain end to end: the page talks to a real simulated
// camera (morvu-camsim) over the USB link, and the requests are compared with
// what the camera logged.
#include "gravik_tool/cl_uvc_manager.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"
#include "tests/peers/test_time.h"
#include "tests/peers/wait_clock.h"
#include "tests/wifi_mode/wifi_mode_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace wifimode;

namespace {

// The page's delays, shortened; the chain's order and counts stay.
constexpr int kStepMs = 20;
// Replaces the 5000 ms between the matching read and the success message, as `kStepMs` replaces
// the 1000 ms before a read; `waits()` measures the real ones.
constexpr int kFinishMs = 60;
// As long as the test's time-out allows: a loaded machine slows every exchange.
const int kChainTimeoutMs = test_time::waitMs(30000);

// These texts are compared in full with the box's text, so spaces and line breaks count: two of
// them have a space before the line break, `kNoReply` has none.
const QString kSuccess = QStringLiteral("It gave a WiFi Mode Setting.");
const QString kSuccessAfterReset =
    QStringLiteral("It gave a WiFi Mode Setting.\nThe multi function button was set to no function.");
const QString kFailed = QStringLiteral("WiFi mode setting failed.");
const QString kNoReply = QStringLiteral("There is no response of the camera.\nPlease cycle the power switch.");
const QString kPowerCycle = QStringLiteral("An error occurred in the camera. \nPlease cycle the power switch.");
const QString kParameters = QStringLiteral("An error occurred in the camera. \nPlease confirm the parameters.");
const QString kUnknown = QStringLiteral("Unknown error.");

// Short polls keep the USB link's own delay small beside the waits that the tests measure or sit
// through.
ClUvcController::Timing quickPolls()
{
    ClUvcController::Timing timing;
    timing.pollMilliseconds = 5;
    return timing;
}

QStringList repeated(const QString &request, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << request;
    return list;
}

// "method" or "method {params}" into the page's exact request texts, with the
// ids a fresh page gives them.
QStringList requestTexts(const QStringList &requests)
{
    // The id rises with each request, repeats included, so a retry is expected as a new request
    // and not as the same text sent again. As the first entry, `setMultiFunction {"function":0}`
    // becomes id 1 with `"params":[{"function":0}]`.
    QStringList texts;
    int id = 0;
    for (const QString &request : requests) {
        const QString method = request.section(' ', 0, 0);
        // The rest after the first space, further spaces included. A bare method such as
        // `getWiFiMode` leaves this empty, which gives `"params":[]`.
        const QString params = request.section(' ', 1);
        texts << QStringLiteral(R"({"id":%1,"jsonrpc":"2.0","method":"%2","params":[%3]})")
                     .arg(++id)
                     .arg(method, params);
    }
    return texts;
}

// An unreadable log gives an empty list, which fails the comparison in `chain()` because each row
// expects at least one request.
QStringList loggedTexts(const QString &logPath)
{
    QFile file(logPath);
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            texts << QJsonDocument::fromJson(line).object().value("text").toString();
    return texts;
}

// Built from the same record that the page is given, so page and camera agree before the chain
// starts.
QByteArray cameraState(const stAppInfo &record)
{
    return QJsonDocument(QJsonObject{{"fw_version", record.firmwareVersion},
                                     {"wifi_mode_max", record.wifiModeMax},
                                     {"wifi_mode", record.wifiMode},
                                     {"multi_function", record.multiFunction}})
        .toJson(QJsonDocument::Compact);
}

bool controlsEnabled(const QWidget &page)
{
    return pushButton(page, "Decision>")->isEnabled() && pushButton(page, "<Back")->isEnabled()
           && radio(page, "Station mode")->isEnabled();
}

} // namespace

// `chain()` checks order, counts, messages and page state with shortened delays; `waits()` runs
// one exchange with the page's default delays and checks the times.
class TestWifiModeCamera : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chain_data();
    void chain();
    void waits();

private:
    // A member, because a translator leaves the application when it is destroyed and the captions
    // used to find buttons would no longer be English.
    QTranslator m_translator;
};

void TestWifiModeCamera::initTestCase()
{
    // Set before a test creates its `ClUvcManager`, so that the simulated platform is chosen by
    // then.
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
    QVERIFY(installEnglish(m_translator));
}

// A row is a chain of an optional reset, a write and reads until the mode matches. The reset is
// expected for a known multi-function value of 2 or 3, not for 0 or 4. An error reply ends the
// chain at once; an empty reply repeats the same request.
void TestWifiModeCamera::chain_data()
{
    QTest::addColumn<stAppInfo>("record");      // what the camera holds and the overview read
    QTest::addColumn<QString>("click");         // radio the user clicks, or none
    QTest::addColumn<QStringList>("options");   // more camsim options
    QTest::addColumn<QStringList>("requests");  // what the camera receives, in order
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("leaves");           // the page is left forwards
    QTest::addColumn<bool>("enabledAfter");     // controls enabled once the chain ended

    const QString resetMf = QStringLiteral(R"(setMultiFunction {"function":0})");
    const QString get = QStringLiteral("getWiFiMode");
    auto set = [](int mode) { return QStringLiteral(R"(setWiFiMode {"param1":%1})").arg(mode); };

    // The camera is in mode 1 with multi-function 2. Station mode is mode 0, so the log must hold
    // the reset, the write of 0 and one matching read.
    QTest::newRow("WPS value, station chosen: reset first")
        << cameraRecord("3.2.0", 3, 1, true, 2) << "Station mode" << QStringList()
        << (QStringList{resetMf, set(0), get}) << kSuccessAfterReset << true << true;
    QTest::newRow("record lock, WebRTC chosen: reset first")
        << cameraRecord("3.2.0", 3, 0, true, 3) << "Remote support mode" << QStringList()
        << (QStringList{resetMf, set(3), get}) << kSuccessAfterReset << true << true;
    QTest::newRow("event notification, cloud chosen: no reset")
        << cameraRecord("4.1.0", 3, 0, true, 4) << "Cloud mode" << QStringList() << (QStringList{set(2), get})
        << kSuccess << true << true;
    // The value is 2 as in the first row, but the record marks it as not known, and that alone
    // drops the reset.
    QTest::newRow("multi-function unknown: no reset")
        << cameraRecord("3.2.0", 3, 1, false, 2) << "Station mode" << QStringList() << (QStringList{set(0), get})
        << kSuccess << true << true;
    // With no click the record's own mode 2 is written back: Decision runs the write and the read
    // even when nothing was changed.
    QTest::newRow("mode 2 kept without a radio")
        << cameraRecord("3.2.0", 2, 2, true, 0) << QString() << QStringList() << (QStringList{set(2), get})
        << kSuccess << true << true;
    // The first two reads still return mode 0 and the third returns 1, so an option of 2 means
    // three reads.
    QTest::newRow("new mode on the third read")
        << cameraRecord("4.1.0", 3, 0) << "AP mode" << QStringList{"--wifi-mode-apply-reads", "2"}
        << (QStringList{set(1)} + repeated(get, 3)) << kSuccess << true << true;
    // 25 stale reads are more than the page accepts, so it gives up after the twentieth. Unlike
    // the error rows, this failure leaves the page forwards and keeps the controls disabled.
    QTest::newRow("twenty wrong reads")
        << cameraRecord("4.1.0", 3, 0) << "AP mode" << QStringList{"--wifi-mode-apply-reads", "25"}
        << (QStringList{set(1)} + repeated(get, 20)) << kFailed << true << false;
    // The write must not follow a refused reset. The page stays open with its controls enabled, so
    // the user can try again.
    QTest::newRow("error to the reset")
        << cameraRecord("3.2.0", 3, 1, true, 2) << "Station mode" << QStringList{"--fault", "setMultiFunction:error=-32061"}
        << (QStringList{resetMf}) << kPowerCycle << false << true;
    QTest::newRow("error to the write")
        << cameraRecord("4.1.0", 3, 0) << "AP mode" << QStringList{"--fault", "setWiFiMode:error=-32602"}
        << (QStringList{set(1)}) << kParameters << false << true;
    // The first read is let through but is stale, because five reads must pass before the mode
    // applies. That makes the page send the second read, which gets the error.
    QTest::newRow("error to the second read, no code")
        << cameraRecord("4.1.0", 3, 0) << "AP mode"
        << QStringList{"--wifi-mode-apply-reads", "5", "--fault", "getWiFiMode:ok*1", "--fault",
                       "getWiFiMode:error=-32000,TIMEOUT"}
        << (QStringList{set(1), get, get}) << kUnknown << false << true;
    // Two empty replies and then a matching read make three reads in all.
    QTest::newRow("empty reads repeat the read")
        << cameraRecord("4.1.0", 3, 0) << "AP mode" << QStringList{"--fault", "getWiFiMode:empty*2"}
        << (QStringList{set(1)} + repeated(get, 3)) << kSuccess << true << true;
    QTest::newRow("ten empty replies to the write")
        << cameraRecord("4.1.0", 3, 0) << "AP mode" << QStringList{"--fault", "setWiFiMode:empty"}
        << repeated(set(1), 10) << kNoReply << false << true;
    // The write's five empty replies and the read's five add up to the limit of ten. The sixth
    // write is accepted, but that does not clear the count, so the fifth empty read ends the
    // chain.
    QTest::newRow("empty replies counted over write and read")
        << cameraRecord("4.1.0", 3, 0) << "AP mode"
        << QStringList{"--fault", "setWiFiMode:empty*5", "--fault", "getWiFiMode:empty"}
        << (repeated(set(1), 6) + repeated(get, 5)) << kNoReply << false << true;
    // The accepted reset gives the write a fresh budget of ten.
    QTest::newRow("budget starts again after the reset")
        << cameraRecord("3.2.0", 3, 1, true, 2) << "Station mode"
        << QStringList{"--fault", "setMultiFunction:empty*9", "--fault", "setWiFiMode:empty*9"}
        << (repeated(resetMf, 10) + repeated(set(0), 10) + QStringList{get}) << kSuccessAfterReset << true << true;
}

void TestWifiModeCamera::chain()
{
    QFETCH(stAppInfo, record);
    QFETCH(QString, click);
    QFETCH(QStringList, options);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(bool, leaves);
    QFETCH(bool, enabledAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString statePath = dir.filePath("state.json");
    const QString logPath = dir.filePath("requests.log");
    QFile state(statePath);
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(cameraState(record));
    // Closing flushes the file, so the camera process finds the complete state when it starts.
    state.close();

    CamsimProcess camera;
    // The row's options come last, after the defaults common to the rows.
    QVERIFY(camera.start(QStringList{"--pending-polls", "0", "--state", statePath, "--log", logPath} + options));
    ClUvcManager manager(quickPolls());
    QVERIFY(manager.initialize());

    ClWifiModeWidget page(nullptr, ClWifiModeWidget::Timings{kStepMs, kFinishMs});
    connect(&page, &ClBaseWidget::sigSendReqCmd, &manager, &ClUvcManager::slotSendCommand);
    connect(&manager, &ClUvcManager::sigRecvCommand, &page, &ClBaseWidget::slotRecvCommand);
    page.setAppInfo(record);
    if (!click.isEmpty())
        radio(page, click)->click();

    BoxCloser closer;
    // Records whether the controls are enabled while the message is up, which cannot be told once
    // the box is closed.
    closer.probe = [&page] { return controlsEnabled(page); };
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    pushButton(page, "Decision>")->click();

    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, kChainTimeoutMs);
    // Nothing follows the message: give a stray retry time to show up.
    QTest::qWait(5 * kStepMs + 200);

    // Checked again after the pause, since the wait above ends at the first box and would miss a
    // second one.
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, message);
    QCOMPARE(closer.seen.first().icon, QMessageBox::NoIcon);
    QCOMPARE(nextSpy.count(), leaves ? 1 : 0);
    // The record handed on keeps the mode it came with, even after a successful write: in the
    // first row the camera is set to 0, yet the next page receives 1.
    if (leaves)
        QCOMPARE(nextSpy.first().first().value<stAppInfo>().wifiMode, record.wifiMode);
    QCOMPARE(controlsEnabled(page), enabledAfter);
    // Success restores the controls before its message, errors after theirs.
    QCOMPARE(closer.seen.first().pageStateAtShow, message == kSuccess || message == kSuccessAfterReset);
    // Whole lists are compared, so an extra, missing or reordered request fails, as does a wrong
    // id.
    QCOMPARE(loggedTexts(logPath), requestTexts(requests));
}

// The product's waits, each measured from the reply it follows: the write
// read back 1000 ms after it was accepted and after each read that does not
// match, success 5000 ms after the matching read.
void TestWifiModeCamera::waits()
{
    // Multi-function 0 needs no reset, and one stale read is configured below, so the exchange is
    // a write, a read that does not match and a read that does.
    const stAppInfo record = cameraRecord("3.2.0", 3, 0, true, 0);
    QTemporaryDir dir;
    const QString statePath = dir.filePath("state.json");
    QFile state(statePath);
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(cameraState(record));
    state.close();
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--state", statePath, "--wifi-mode-apply-reads", "1"}));
    ClUvcManager manager(quickPolls());
    QVERIFY(manager.initialize());
    // Built without `Timings`, so the default delays apply; these are what the test measures.
    ClWifiModeWidget page;
    WaitClock clock(page, manager);
    connect(&page, &ClBaseWidget::sigSendReqCmd, &manager, &ClUvcManager::slotSendCommand);
    connect(&manager, &ClUvcManager::sigRecvCommand, &page, &ClBaseWidget::slotRecvCommand);
    page.setAppInfo(record);
    radio(page, "AP mode")->click();

    // Stays -1 if the probe does not run, which fails the lower bound at the end.
    qint64 messageAt = -1;
    BoxCloser closer;
    closer.probe = [&] {
        // The distance from the last reply, the matching read, to the moment the box shows, so the
        // time taken by the exchanges before it does not count.
        messageAt = clock.now() - clock.lastReply();
        return true;
    };
    pushButton(page, "Decision>")->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, kChainTimeoutMs);
    QCOMPARE(closer.seen.first().text, kSuccess);
    QCOMPARE(clock.sent.size(), 3);
    // Never early; late by well under the next wrong value (100 ms instead of 1000).
    for (int i = 1; i < 3; ++i) {
        // Request 0 is the write, so 1 is the wait from its reply to the first read and 2 the wait
        // from the stale read to the next.
        const qint64 waited = clock.waitBefore(i);
        QVERIFY2(waited >= 1000 && waited < 1500, qPrintable(QString::number(waited)));
    }
    QVERIFY2(messageAt >= 5000 && messageAt < 5500, qPrintable(QString::number(messageAt)));
}

QTEST_MAIN(TestWifiModeCamera)
#include "test_wifi_mode_camera.moc"
