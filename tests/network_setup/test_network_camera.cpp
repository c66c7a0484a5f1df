// The network pages' request chains end to end against a real simulated
// camera (morvu-camsim) over the USB link: the scan with its not-ready
// restart and pre-selection, the station write with its read-back until the
// camera has joined, and the access-point writes with both read-backs; each
// with the camera's errors and empty replies. The product's delays are
// shortened except in the *Delays tests, which keep them.
#include "gravik_tool/pages_network/cl_network_setting_widget.h"
#include "gravik_tool/pages_network/cl_wifi_ap_setting_widget.h"
#include "gravik_tool/pages_network/cl_wifi_select_widget.h"
#include "tests/network_setup/camera_rig.h"
#include "tests/peers/wait_clock.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/test_time.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace netsetup;

namespace {

// A chain ends within the Parts' time on an idle machine; on a loaded one it
// may take as long as the test's time-out allows.
const int kChainTimeoutMs = test_time::waitMs(30000);

// The tests compare these texts character for character with what the page shows, including the
// space before the line break in kPowerCycle and kParameters.
const QString kNoReply = QStringLiteral("There is no response of the camera.\nPlease cycle the power switch.");
const QString kPowerCycle = QStringLiteral("An error occurred in the camera. \nPlease cycle the power switch.");
const QString kParameters = QStringLiteral("An error occurred in the camera. \nPlease confirm the parameters.");
const QString kStationFailed = QStringLiteral("WiFi station setting failed.");
const QString kApFailed = QStringLiteral("WiFi ap setting failed.");

// "method" or "method {params}" of each logged request.
QStringList requestsOf(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        // Only the first element of params is printed, as compact JSON, so that a line can be
        // compared with apReads(): params of [{"param1":0}] give getAPInfo {"param1":0}. A request
        // with missing or empty params gives the bare method.
        const QJsonArray params = request.value("params").toArray();
        QString line = request.value("method").toString();
        if (!params.isEmpty())
            line += ' ' + QString::fromUtf8(QJsonDocument(params.at(0).toObject()).toJson(QJsonDocument::Compact));
        out << line;
    }
    return out;
}

// Both ends are included: apReads(0, 3) is four reads and apReads(1, 1) is one.
QStringList apReads(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral(R"(getAPInfo {"param1":%1})").arg(i);
    return out;
}

// The entries differ in their SSID alone, so a row's outcome can depend on nothing else in them.
QJsonObject heardAp(const QString &ssid)
{
    return {{"ssid", ssid}, {"sc", 5}, {"ch", 6}, {"signal_level", -50}};
}

// Send times of a page's requests, by method, from the moment of the first.
struct SendClock {
    explicit SendClock(ClBaseWidget &page)
    {
        timer.start();
        QObject::connect(&page, &ClBaseWidget::sigSendReqCmd, &page, [this](const EL_CMD &cmd) {
            sent << qMakePair(cmd.value("METHOD").toString(), timer.elapsed());
        });
    }
    qint64 gap(int index) const { return sent.at(index).second - sent.at(index - 1).second; }
    QElapsedTimer timer;
    QList<QPair<QString, qint64>> sent;
};

// A wait of the page is its length: never early, and late by less than the
// distance to the next wrong value a change of the product could give.
#define VERIFY_WAIT(measured, length, lateBy)                                                                      \
    QVERIFY2((measured) >= (length) && (measured) < (length) + (lateBy),                                          \
             qPrintable(QStringLiteral("waited %1 ms for a wait of %2 ms").arg(measured).arg(length)))

} // namespace

class TestNetworkCamera : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scan_data();
    void scan();
    void scanDelays();
    void station_data();
    void station();
    void stationDelays();
    void accessPoint_data();
    void accessPoint();
    void accessPointDelays();

private:
    // A member, because the application keeps only a pointer to an installed translator and it has
    // to last through all the tests.
    QTranslator m_translator;
};

void TestNetworkCamera::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    // QSignalSpy keeps signal arguments as QVariants, and the tests read the record back with
    // value<stAppInfo>(), so the type has to be known to the meta-type system.
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
    // The tests find buttons by their English captions and compare English messages, so nothing
    // after this works without the catalogue.
    QVERIFY(installCatalogue(m_translator, "en"));
}

// --- access-point scan -------------------------------------------------------

void TestNetworkCamera::scan_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("recordSsid");
    // Whole lines as requestsOf() writes them, so the index of each read is checked as well as the
    // method.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");   // -1: none
    QTest::addColumn<QString>("message");

    // A scan first asks for the serial number and then starts the search. The second list is what
    // the simulated camera hears when the state names no ap_scan_list; the scan ends after its
    // last index without a further read.
    const QStringList start{"getProductionNumber", "execAPList"};
    const QStringList four{"Morvu-Office", "Warehouse-2F", "Guest", "Lab 5GHz"};
    QTest::newRow("four access points, the record's SSID pre-selected")
        << QJsonObject() << QStringList() << "Warehouse-2F" << (start + apReads(0, 3)) << four << 1 << QString();
    // The first two reads of index 0 find the scan not ready. Each is followed by a new execAPList
    // and index 0 again; the third read succeeds and the chain goes on to 1, 2 and 3, ten requests
    // in all.
    QTest::newRow("not ready twice: the scan is started again, index kept")
        << QJsonObject{{"ap_scan_ready_reads", 2}} << QStringList() << ""
        << (start + apReads(0, 0) + QStringList{"execAPList"} + apReads(0, 0) + QStringList{"execAPList"}
            + apReads(0, 3))
        << four << -1 << QString();
    // SSIDs are compared with case: "dup" passes over the two "Dup" rows and selects row 2. Equal
    // names keep a row each.
    QTest::newRow("rows never merged, an empty SSID kept, first match selected")
        << QJsonObject{{"ap_scan_list", QJsonArray{heardAp("Dup"), heardAp("Dup"), heardAp("dup")}}}
        << QStringList() << "dup" << (start + apReads(0, 2)) << QStringList{"Dup", "Dup", "dup"} << 2 << QString();
    QTest::newRow("SSID not listed: nothing selected")
        << QJsonObject() << QStringList() << "Elsewhere" << (start + apReads(0, 3)) << four << -1 << QString();
    // An empty list is not reported as such: the read of index 0 is answered with an error, which
    // the page shows as its parameter message.
    QTest::newRow("nothing heard: the camera refuses index 0")
        << QJsonObject{{"ap_scan_list", QJsonArray()}} << QStringList() << "Morvu-Office" << (start + apReads(0, 0))
        << QStringList() << -1 << kParameters;
    // The first fault entry lets two reads through and the second fails those after them, so
    // indexes 0 and 1 are listed and index 2 ends the scan. The record's SSID is in row 0, yet
    // nothing is selected after an error.
    QTest::newRow("error on the third access point: the list so far")
        << QJsonObject() << QStringList{"--fault", "getAPInfo:ok*2", "--fault", "getAPInfo:error=-32603"}
        << "Morvu-Office" << (start + apReads(0, 2)) << QStringList(four.mid(0, 2)) << -1 << kPowerCycle;
    // Without a serial number the search is not started at all, so execAPList is missing from the
    // requests.
    QTest::newRow("error to the serial number")
        << QJsonObject() << QStringList{"--fault", "getProductionNumber:error=-32601"} << ""
        << QStringList{"getProductionNumber"} << QStringList() << -1 << QStringLiteral("Unknown error.");
    // Index 0 is answered, index 1 comes back empty twice and is answered at the third try. An
    // empty reply therefore repeats the same index and does not restart the scan.
    QTest::newRow("empty replies: the same read again")
        << QJsonObject() << QStringList{"--fault", "getAPInfo:ok*1", "--fault", "getAPInfo:empty*2"} << ""
        << (start + apReads(0, 1) + apReads(1, 1) + apReads(1, 3)) << four << -1 << QString();
    // The tenth empty reply ends the chain: execAPList is sent ten times in all, not once and then
    // ten times more.
    QTest::newRow("ten empty replies: no reply")
        << QJsonObject() << QStringList{"--fault", "execAPList:empty"} << "" << (QStringList(start.mid(0, 1)) + repeated("execAPList", 10))
        << QStringList() << -1 << kNoReply;
}

void TestNetworkCamera::scan()
{
    QFETCH(QJsonObject, state);
    QFETCH(QStringList, options);
    QFETCH(QString, recordSsid);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(QString, message);

    CameraRig rig;
    QVERIFY(rig.start(state, options));
    // Short waits keep each row quick; scanDelays() checks the lengths the page uses by default.
    ClWifiSelectWidget page(nullptr, ClWifiSelectWidget::Timings{20, 20});
    rig.attach(page);
    BoxCloser closer;
    // What the probe returns is compared below as pageStateAtShow. It is set before setAppInfo(),
    // which starts the scan, so that it is in place for the first message box.
    closer.probe = [&page] { return button(page, "Reload")->isEnabled(); };

    stAppInfo record = cameraRecord(0);
    // cameraRecord() carries the same serial number as the camera is expected to report. Clearing
    // it here means that the number handed back at the end can only have come from the camera's
    // reply.
    record.serialNumber.clear();
    record.ssid = recordSsid;
    page.setAppInfo(record);
    // Checked before the event loop runs again, so the controls must already be locked when
    // setAppInfo() returns. Manual entry stays open during the scan.
    QVERIFY(!button(page, "<Back")->isEnabled());
    QVERIFY(!button(page, "Reload")->isEnabled());
    QVERIFY(button(page, "Manual entry")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page.isScanning(), kChainTimeoutMs);
    QTest::qWait(100);  // nothing follows the end of the scan

    QCOMPARE(requestsOf(rig.texts()), requests);
    auto *list = page.findChild<QListWidget *>();
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    QCOMPARE(shown, rows);
    // No selection is turned into -1, the value the column uses for it.
    QCOMPARE(list->selectedItems().isEmpty() ? -1 : list->row(list->selectedItems().first()), selected);
    // Next depends on a selected row, not on a full list: after an unlisted SSID four rows are
    // shown and Next stays disabled.
    QCOMPARE(button(page, "Next>")->isEnabled(), selected >= 0);
    QVERIFY(button(page, "<Back")->isEnabled());
    QVERIFY(button(page, "Reload")->isEnabled());
    // Exactly one box for a failed scan, so a repeated message fails the row too.
    QCOMPARE(closer.seen.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(closer.seen.first().text, message);
        QVERIFY(!closer.seen.first().pageStateAtShow);  // the box first, then the controls
    }

    // Next takes the selected row and empties the key mode; Back hands the serial number on.
    if (selected >= 0) {
        QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
        button(page, "Next>")->click();
        QCOMPARE(nextSpy.count(), 1);
        // The signal's first argument is the record for the next page.
        const stAppInfo out = nextSpy.first().first().value<stAppInfo>();
        QCOMPARE(out.ssid, rows.at(selected));
        QVERIFY(out.SecurityCode.isEmpty());
        QVERIFY(!out.manualSsid);
    }
    QSignalSpy backSpy(&page, &ClBaseWidget::sigBackWidget);
    button(page, "<Back")->click();
    QCOMPARE(backSpy.count(), 1);
    // The row with "Unknown error." is left out because its serial number request failed, so there
    // is no number to hand back.
    if (!requests.isEmpty() && message != QStringLiteral("Unknown error."))
        QCOMPARE(backSpy.first().first().value<stAppInfo>().serialNumber, QString("MV2406A00123"));
}

void TestNetworkCamera::scanDelays()
{
    // The first result is read 2000 ms after the scan was accepted; manual
    // input works while the scan runs and keeps SSID and key mode.
    CameraRig rig;
    // With a single access point the whole chain is three requests: serial number, search and the
    // read of index 0.
    QVERIFY(rig.start({{"ap_scan_list", QJsonArray{heardAp("Only")}}}));
    ClWifiSelectWidget page;
    // Made before setAppInfo() so that the first request is recorded as well.
    WaitClock clock(page, rig.manager());
    rig.attach(page);
    stAppInfo record = cameraRecord(0);
    page.setAppInfo(record);
    // Once two requests are out, the page is waiting to read the first result, so the click below
    // falls into the middle of the scan.
    QTRY_COMPARE_WITH_TIMEOUT(clock.sent.size(), 2, kChainTimeoutMs);
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Manual entry")->click();
    QCOMPARE(nextSpy.count(), 1);
    const stAppInfo out = nextSpy.first().first().value<stAppInfo>();
    QVERIFY(out.manualSsid);
    QCOMPARE(out.ssid, record.ssid);
    QCOMPARE(out.SecurityCode, record.SecurityCode);

    QTRY_VERIFY_WITH_TIMEOUT(!page.isScanning(), kChainTimeoutMs);
    // The third request shows that choosing manual entry did not stop the scan.
    QCOMPARE(clock.sent.size(), 3);
    QCOMPARE(clock.sent.at(2).first, QString("getAPInfo"));
    // Passes from 2000 ms up to, but not including, 2500 ms.
    VERIFY_WAIT(clock.waitBefore(2), 2000, 500);
}

// --- station write -----------------------------------------------------------

void TestNetworkCamera::station_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("requests");  // methods
    QTest::addColumn<QString>("message");
    // Whether the page goes on to the next one, that is, emits sigNextWidget. It is separate from
    // the message because a row can have both.
    QTest::addColumn<bool>("leaves");

    const QString write = "setNetworkSetting", read = "getNetworkSettings";
    QTest::newRow("DHCP: joined at the first read")
        << QJsonObject() << QStringList() << true << "Lab 5GHz" << "passphrase" << QStringList{write, read}
        << QString() << true;
    // Static addresses make the long text outgrow a frame: the short form goes.
    QTest::newRow("static: short form, joined at the fourth read")
        << QJsonObject{{"sta_join_reads", 3}} << QStringList() << false << "Lab 5GHz" << "passphrase"
        << (QStringList{"setNW"} + repeated(read, 4)) << QString() << true;
    // A value of -1 means the camera never joins. The page gives up after 20 reads, shows the
    // failure and still goes on, unlike after a camera error.
    QTest::newRow("never an address: failed, then on with the SSID kept")
        << QJsonObject{{"sta_join_reads", -1}} << QStringList() << true << "Guest" << "passphrase"
        << (QStringList{write} + repeated(read, 20)) << kStationFailed << true;
    // JSON puts a backslash before each quote and backslash, so these 70 characters take up 140 in
    // the request. That is why the short form is expected here although DHCP is on.
    QTest::newRow("quotes and backslashes: the short form, joined")
        << QJsonObject() << QStringList() << true << QString(20, '"') << QString(50, '\\')
        << QStringList{"setNW", read} << QString() << true;
    // WPA2 passphrases have at least 8 characters and this one has 5. The write is still in the
    // log, so it is the camera that refuses it and not the page.
    QTest::newRow("key too short for its mode: refused")
        << QJsonObject() << QStringList() << true << "Guest" << "short" << QStringList{write} << kParameters
        << false;
    // The camera would need five more reads to join, so the first read is answered without an
    // address and the second brings the error. No third read may follow.
    QTest::newRow("error to a read: no more reads")
        << QJsonObject{{"sta_join_reads", 5}} << QStringList{"--fault", "getNetworkSettings:ok*1", "--fault", "getNetworkSettings:error=-32603"}
        << true << "Guest" << "passphrase" << QStringList{write, read, read} << kPowerCycle << false;
    // The chain goes back to its write, not to the read that came back empty, hence write, read,
    // write, read.
    QTest::newRow("empty read: the write again")
        << QJsonObject() << QStringList{"--fault", "getNetworkSettings:empty*1"} << true << "Guest" << "passphrase"
        << QStringList{write, read, write, read} << QString() << true;
    // Empty replies are counted over the whole chain, and an accepted write does not reset the
    // count. Four empty writes are followed by six pairs of an accepted write and an empty read: 4
    // + 6 = 10.
    QTest::newRow("ten empty replies over write and reads")
        << QJsonObject() << QStringList{"--fault", "setNetworkSetting:empty*4", "--fault", "getNetworkSettings:empty"}
        << true << "Guest" << "passphrase"
        << (repeated(write, 4) + QStringList{write, read, write, read, write, read, write, read, write, read, write, read})
        << kNoReply << false;
}

void TestNetworkCamera::station()
{
    QFETCH(QJsonObject, state);
    QFETCH(QStringList, options);
    QFETCH(bool, dhcp);
    QFETCH(QString, ssid);
    QFETCH(QString, key);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(bool, leaves);

    CameraRig rig;
    QVERIFY(rig.start(state, options));
    // Short waits, well below the 150 ms this test later watches for further requests.
    ClNetworkSettingWidget page(nullptr, ClNetworkSettingWidget::Timings{30, 10, 10});
    rig.attach(page);
    stAppInfo record = cameraRecord(0);
    record.ssid = ssid;
    record.key = key;
    record.SecurityCode = "WPA2A";
    record.dhcp = dhcp;
    page.setAppInfo(record);

    // In place before the click, which starts the chain that may raise a box.
    BoxCloser closer;
    closer.probe = [&page] { return button(page, "Next>")->isEnabled(); };
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Next>")->click();
    // The button is locked within the click itself, so a second click cannot start another chain.
    QVERIFY(!button(page, "Next>")->isEnabled());
    // Either outcome ends the wait. When the station never joins, the box comes first and the page
    // change after it, so the pause that follows also gives that signal time to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(nextSpy.count() == 1 || !closer.seen.isEmpty(), kChainTimeoutMs);
    QTest::qWait(150);  // nothing follows

    // Only the methods are compared here; that is enough to tell the short form setNW from
    // setNetworkSetting.
    QCOMPARE(rig.methods(), requests);
    QCOMPARE(nextSpy.count(), leaves ? 1 : 0);
    QCOMPARE(closer.seen.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(closer.seen.first().text, message);
        // Poll failure restores the controls before its box, errors after theirs.
        QCOMPARE(closer.seen.first().pageStateAtShow, message == kStationFailed);
    }
    // The controls come back after every outcome, so the user can try again.
    QVERIFY(button(page, "Next>")->isEnabled());
    // The chosen address mode has to survive the read-backs, whose replies carry network settings
    // of the camera's own.
    QCOMPARE(button<QRadioButton>(page, "Static IP")->isChecked(), !dhcp);
    if (leaves)
        QCOMPARE(nextSpy.first().first().value<stAppInfo>().dhcp, dhcp);
}

void TestNetworkCamera::stationDelays()
{
    // The first read 5000 ms after the write was accepted, then 1000 ms after
    // each reply.
    CameraRig rig;
    // Two reads without an address and a third with one: with the write that makes four requests,
    // and three waits to measure.
    QVERIFY(rig.start({{"sta_join_reads", 2}}));
    ClNetworkSettingWidget page;
    WaitClock clock(page, rig.manager());
    rig.attach(page);
    stAppInfo record = cameraRecord(0);
    // cameraRecord() sets no station key, and the camera refuses a write whose key is too short.
    record.key = "passphrase";
    page.setAppInfo(record);
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Next>")->click();
    QVERIFY(nextSpy.wait(kChainTimeoutMs));
    QCOMPARE(clock.sent.size(), 4);
    // Index 0 is the write, so waitBefore(1) is the pause before the first read, and 2 and 3 are
    // those between reads.
    VERIFY_WAIT(clock.waitBefore(1), 5000, 500);
    VERIFY_WAIT(clock.waitBefore(2), 1000, 500);
    VERIFY_WAIT(clock.waitBefore(3), 1000, 500);
}

// --- camera access point -----------------------------------------------------

void TestNetworkCamera::accessPoint_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("leaves");

    // The order is fixed: the address is written only after the access point has been read back as
    // written.
    const QString setAp = "setAPModeAPConfig", getAp = "getAPModeAPConfig";
    const QString setIp = "setAPModeIPConfig", getIp = "getAPModeIPConfig";
    QTest::newRow("both read back at once")
        << QJsonObject() << QStringList() << "new-passphrase" << QStringList{setAp, getAp, setIp, getIp} << QString()
        << true;
    // Two reads still show the old settings and the third matches, for each half on its own.
    QTest::newRow("both read back on the third read")
        << QJsonObject{{"ap_apply_reads", 2}, {"ap_ip_apply_reads", 2}} << QStringList() << "new-passphrase"
        << (QStringList{setAp} + repeated(getAp, 3) + QStringList{setIp} + repeated(getIp, 3)) << QString() << true;
    // After 20 reads without a match the chain stops, and the address is never written. Unlike a
    // failed station setting, this keeps the user on the page.
    QTest::newRow("access point never taken on")
        << QJsonObject{{"ap_apply_reads", -1}} << QStringList() << "new-passphrase"
        << (QStringList{setAp} + repeated(getAp, 20)) << kApFailed << false;
    // The second half has its own limit of 20 reads; the one read already spent on the access
    // point does not count towards it.
    QTest::newRow("address never taken on")
        << QJsonObject{{"ap_ip_apply_reads", -1}} << QStringList() << "new-passphrase"
        << (QStringList{setAp, getAp, setIp} + repeated(getIp, 20)) << kApFailed << false;
    QTest::newRow("key too short: refused")
        << QJsonObject() << QStringList() << "short" << QStringList{setAp} << kParameters << false;
    // An empty reply in the second half goes back to the very first write, although the access
    // point had already been confirmed: four requests, then the same four again.
    QTest::newRow("empty address read: the whole chain again")
        << QJsonObject() << QStringList{"--fault", "getAPModeIPConfig:empty*1"} << "new-passphrase"
        << QStringList{setAp, getAp, setIp, getIp, setAp, getAp, setIp, getIp} << QString() << true;
    // Here too the tenth empty reply is the last, so there are ten writes and no read.
    QTest::newRow("ten empty replies")
        << QJsonObject() << QStringList{"--fault", "setAPModeAPConfig:empty"} << "new-passphrase"
        << repeated(setAp, 10) << kNoReply << false;
}

void TestNetworkCamera::accessPoint()
{
    QFETCH(QJsonObject, state);
    QFETCH(QStringList, options);
    QFETCH(QString, key);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(bool, leaves);

    CameraRig rig;
    QVERIFY(rig.start(state, options));
    ClWiFiApSettingWidget page(nullptr, ClWiFiApSettingWidget::Timings{10, 5, 10, 10});
    rig.attach(page);
    stAppInfo record = cameraRecord(1);
    record.apSsid = "Morvu-Field";
    record.apKey = key;
    record.apAddress = "192.168.20.1";
    record.apDhcpStart = "192.168.20.100";
    record.apDhcpEnd = "192.168.20.150";
    page.setAppInfo(record);

    BoxCloser closer;
    closer.probe = [&page] { return button(page, "Next>")->isEnabled(); };
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Next>")->click();
    // A row ends with the page change or with a box, never both; the pause afterwards would show a
    // late request or a second box.
    QTRY_VERIFY_WITH_TIMEOUT(nextSpy.count() == 1 || !closer.seen.isEmpty(), kChainTimeoutMs);
    QTest::qWait(150);

    QCOMPARE(rig.methods(), requests);
    QCOMPARE(nextSpy.count(), leaves ? 1 : 0);
    QCOMPARE(closer.seen.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(closer.seen.first().text, message);
        // Giving up after the reads unlocks the controls before the box is shown, while a camera
        // error or missing reply shows its box with them still locked.
        QCOMPARE(closer.seen.first().pageStateAtShow, message == kApFailed);
    }
    QVERIFY(button(page, "Next>")->isEnabled());
}

void TestNetworkCamera::accessPointDelays()
{
    // Access point read 1000 ms after its write, again 100 ms after a
    // mismatch; the address write 1000 ms after the match, its read 1000 ms
    // later and again 1000 ms after a mismatch.
    CameraRig rig;
    // One mismatch in each half, so that the wait after a write and the wait before a repeated
    // read both occur: six requests in all.
    QVERIFY(rig.start({{"ap_apply_reads", 1}, {"ap_ip_apply_reads", 1}}));
    ClWiFiApSettingWidget page;
    WaitClock clock(page, rig.manager());
    rig.attach(page);
    stAppInfo record = cameraRecord(1);
    record.apSsid = "Morvu-Field";
    record.apAddress = "192.168.20.1";
    record.apDhcpStart = "192.168.20.100";
    record.apDhcpEnd = "192.168.20.199";
    page.setAppInfo(record);
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Next>")->click();
    QVERIFY(nextSpy.wait(kChainTimeoutMs));
    QStringList methods;
    for (const auto &s : clock.sent)
        methods << s.first;
    // Checked before the waits, because the tables below are indexed by request: entry 2 is the
    // repeated access-point read, entry 3 the address write.
    QCOMPARE(methods, (QStringList{"setAPModeAPConfig", "getAPModeAPConfig", "getAPModeAPConfig",
                                   "setAPModeIPConfig", "getAPModeIPConfig", "getAPModeIPConfig"}));
    // Each band ends well before the next wrong value (100 <-> 1000 ms).
    const int length[] = {0, 1000, 100, 1000, 1000, 1000};
    // Entry 0 is a filler, as nothing comes before the first request. The 100 ms wait gets a band
    // of 400, so it must end before 500 ms and cannot be mistaken for a wait of 1000.
    const int lateBy[] = {0, 500, 400, 500, 500, 500};
    for (int i = 1; i < clock.sent.size(); ++i)
        VERIFY_WAIT(clock.waitBefore(i), length[i], lateBy[i]);
}

QTEST_MAIN(TestNetworkCamera)
#include "test_network_camera.moc"
