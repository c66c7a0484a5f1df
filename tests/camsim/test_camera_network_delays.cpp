// The simulated camera's delayed network changes: a scan that is not ready
// for some reads, a station that joins after some reads or never, and
// access-point writes read back after some reads; a factory reset drops what
// is pending.
#include "camsim/camera_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Sends one request through the model as JSON text and returns the first object of its result
// array. A reply without a result ends as an empty object, whose members read as 0 or an empty
// string.
QJsonObject call(CameraModel &model, const QString &method, const QJsonObject &params = {})
{
    // Empty params go out as [], others as an array holding the one object, so this helper cannot
    // send [{}].
    const QJsonObject request{{"id", 1},
                              {"jsonrpc", "2.0"},
                              {"method", method},
                              {"params", params.isEmpty() ? QJsonArray() : QJsonArray{params}}};
    const QByteArray reply = model.handle(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return QJsonDocument::fromJson(reply).object().value("result").toArray().first().toObject();
}

// Asks for entry 0 of the scan list; -1 means no list is ready. The call itself counts as a read
// of the running scan.
int scanRes(CameraModel &model)
{
    return call(model, "getAPInfo", {{"param1", 0}}).value("res").toInt();
}

const QJsonObject kApWrite{{"ssid", "New-AP"}, {"sc", 5}, {"pw", "new-passphrase"}, {"ch", 11}, {"wps", false}};
const QJsonObject kIpWrite{{"address", "10.0.0.1"}, {"netmask", "255.255.255.0"}, {"dhcp", false},
                           {"start", ""}, {"end", ""}};

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once per row with a new model.
class TestCameraNetworkDelays : public QObject {
    Q_OBJECT
private slots:
    void scanNotReady();
    void stationJoin_data();
    void stationJoin();
    void accessPointWrites_data();
    void accessPointWrites();
    void factoryResetDropsPending();
};

void TestCameraNetworkDelays::scanNotReady()
{
    CameraModel model({{"ap_scan_ready_reads", 2}});
    // This read does not use up one of the two set above: two more -1 reads still follow the start
    // of the scan.
    QCOMPARE(scanRes(model), -1);  // before any scan
    call(model, "execAPList");
    QCOMPARE(scanRes(model), -1);
    // Starting again while the scan runs does not restart it.
    call(model, "execAPList");
    QCOMPARE(scanRes(model), -1);
    call(model, "execAPList");
    // The third read since the first execAPList. Had either later call restarted the scan, the
    // count of two would have begun again and this read would give -1.
    const QJsonObject first = call(model, "getAPInfo", {{"param1", 0}});
    QCOMPARE(first.value("res").toInt(), 0);
    QCOMPARE(first.value("total_ap").toInt(), 4);
    // Entries count from 0, so 3 is the last of the four.
    QCOMPARE(call(model, "getAPInfo", {{"param1", 3}}).value("ssid").toString(), QString("Lab 5GHz"));
    // A new scan is not ready again.
    call(model, "execAPList");
    QCOMPARE(scanRes(model), -1);
}

void TestCameraNetworkDelays::stationJoin_data()
{
    QTest::addColumn<int>("joinReads");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<int>("unjoinedReads");   // reads with "0.0.0.0" checked before the joined one
    QTest::addColumn<QString>("address");     // then; empty: never joined within 25 reads

    const QJsonObject dhcpLong{{"ssid", "Guest"}, {"password", ""}, {"inet", "0"}};
    const QJsonObject staticShort{{"ssid", "Guest"}, {"pw", ""},        {"inet", 1},        {"ip", "0a000005"},
                                  {"nm", 24},      {"gw", "0a000001"}, {"pd", ""},         {"sd", ""}};
    QTest::newRow("DHCP at once") << 0 << "setNetworkSetting" << dhcpLong << 0 << "192.168.1.57";
    QTest::newRow("DHCP after three reads") << 3 << "setNetworkSetting" << dhcpLong << 3 << "192.168.1.57";
    QTest::newRow("static after two reads") << 2 << "setNW" << staticShort << 2 << "10.0.0.5";
    // A count of -1 means the station never joins. The empty address skips the final check, since
    // there is no joined read to look at.
    QTest::newRow("never") << -1 << "setNetworkSetting" << dhcpLong << 25 << "";
}

void TestCameraNetworkDelays::stationJoin()
{
    QFETCH(int, joinReads);
    QFETCH(QString, method);
    QFETCH(QJsonObject, params);
    QFETCH(int, unjoinedReads);
    QFETCH(QString, address);

    CameraModel model({{"sta_join_reads", joinReads}});
    // The write succeeds at once even where the station never joins; the delay shows only in later
    // reads.
    QCOMPARE(call(model, method, params).value("res").toInt(), 0);
    for (int read = 0; read < unjoinedReads; ++read) {
        const QJsonObject state = call(model, "getNetworkSettings");
        QCOMPARE(state.value("ssid").toString(), QString("Guest"));  // the SSID is kept
        // The five members come from one reply, because asking again for each would use up further
        // reads.
        for (const char *key : {"address", "netmask", "gateway", "primary_dns", "secondary_dns"})
            QCOMPARE(state.value(key).toString(), QString("0.0.0.0"));
    }
    if (!address.isEmpty())
        QCOMPARE(call(model, "getNetworkSettings").value("address").toString(), address);
}

void TestCameraNetworkDelays::accessPointWrites_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("oldValue");
    QTest::addColumn<QString>("newValue");   // empty: never taken on

    // "key" names the setting that holds the delay, and "member" the one value followed in the
    // read-back.
    QTest::newRow("access point after two reads") << "ap_apply_reads" << 2 << "setAPModeAPConfig"
                                                  << "getAPModeAPConfig" << kApWrite << "ssid" << "Morvu-A00123"
                                                  << "New-AP";
    QTest::newRow("access point never") << "ap_apply_reads" << -1 << "setAPModeAPConfig" << "getAPModeAPConfig"
                                        << kApWrite << "ssid" << "Morvu-A00123" << "";
    QTest::newRow("address after one read") << "ap_ip_apply_reads" << 1 << "setAPModeIPConfig"
                                            << "getAPModeIPConfig" << kIpWrite << "address" << "192.168.10.1"
                                            << "10.0.0.1";
    QTest::newRow("address never") << "ap_ip_apply_reads" << -1 << "setAPModeIPConfig" << "getAPModeIPConfig"
                                   << kIpWrite << "address" << "192.168.10.1" << "";
}

void TestCameraNetworkDelays::accessPointWrites()
{
    QFETCH(QString, key);
    QFETCH(int, reads);
    QFETCH(QString, write);
    QFETCH(QString, read);
    QFETCH(QJsonObject, params);
    QFETCH(QString, member);
    QFETCH(QString, oldValue);
    QFETCH(QString, newValue);

    CameraModel model({{key, reads}});
    QCOMPARE(call(model, write, params).value("res").toInt(), 0);
    // With a delay of 2, reads 1 and 2 give the old value and read 3 the new one. A write that is
    // never taken on is watched for 25 reads instead.
    const int oldReads = newValue.isEmpty() ? 25 : reads;
    for (int i = 0; i < oldReads; ++i)
        QCOMPARE(call(model, read).value(member).toString(), oldValue);
    if (!newValue.isEmpty()) {
        QCOMPARE(call(model, read).value(member).toString(), newValue);
        // Read once more to see that the new value stays.
        QCOMPARE(call(model, read).value(member).toString(), newValue);
    }
}

void TestCameraNetworkDelays::factoryResetDropsPending()
{
    // The delays leave all three changes pending when the reset comes, as nothing is read in
    // between.
    CameraModel model({{"ap_apply_reads", 3}, {"sta_join_reads", -1}, {"ap_scan_ready_reads", 5}});
    call(model, "setAPModeAPConfig", kApWrite);
    call(model, "setNetworkSetting", {{"ssid", "Guest"}, {"password", ""}, {"inet", "0"}});
    call(model, "execAPList");
    call(model, "factoryReset");
    // Four reads, because a surviving write with a delay of 3 would first show on the fourth.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(call(model, "getAPModeAPConfig").value("ssid").toString(), QString("Morvu-A00123"));
    // The reset brings the default address back on the first read, although joining is set to
    // never happen.
    QCOMPARE(call(model, "getNetworkSettings").value("address").toString(), QString("192.168.1.57"));
    QCOMPARE(scanRes(model), -1);  // no scan since the reset
    QCOMPARE(model.state().value("sta_join_reads"), QJsonValue(-1));  // the surroundings stay
}

QTEST_GUILESS_MAIN(TestCameraNetworkDelays)
#include "test_camera_network_delays.moc"
