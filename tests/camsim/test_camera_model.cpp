// The simulated camera's firmware model: its JSON-RPC replies and state.
#include "camsim/camera_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives CameraModel with the bytes a client would send: requests are built as JSON-RPC text and
// given to handle(), and the replies are parsed and compared. request() builds the text, call()
// adds the frame checks, result() and errorCode() take the two kinds of answer apart, and
// containsAll() allows partial expectations. The tests build their own models, so state passes
// between calls inside a test but not between rows. Order matters within a test: a scan comes
// before its list is read, and a pairing before its state. Refused writes are checked against
// state(), which must stay unchanged.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The text must be valid JSON. A slip in it gives an empty object without any message, and an
// empty expectation is met by whatever containsAll() is given.
QJsonObject obj(const char *json)
{
    return parse(QByteArray(json));
}

// Empty params become an empty array, others an array holding the one object. So `[{}]`, `[1]` or
// two objects cannot be made here; tests that need them write the request text by hand.
QByteArray request(const QString &method, const QJsonObject &params = {}, const QJsonValue &id = 1)
{
    const QJsonObject r{{QStringLiteral("id"), id},
                        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params.isEmpty() ? QJsonArray() : QJsonArray{params}}};
    return QJsonDocument(r).toJson(QJsonDocument::Compact);
}

// The reply to one call, checked for the frame limit and compact form.
QJsonObject call(CameraModel &model, const QString &method, const QJsonObject &params = {},
                 const QJsonValue &id = 2147483647)
{
    // The default id, 2147483647, has ten digits, so replies are measured against the limit with a
    // long id in them.
    const QByteArray reply = model.handle(request(method, params, id));
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    // Qt writes an object's keys in sorted order, so writing the parsed reply out again gives the
    // same bytes only if the reply was compact and sorted to begin with.
    if (reply.size() > CameraModel::kMaxReplyBytes || doc.toJson(QJsonDocument::Compact) != reply) {
        const QByteArray why = "reply to " + method.toUtf8() + " breaks the frame rules: " + reply;
        // QVERIFY would need a plain return, which a function with a result cannot have. qFail()
        // records the failure and goes on, so the caller still gets the parsed object.
        QTest::qFail(why.constData(), __FILE__, __LINE__);
    }
    return doc.object();
}

QJsonObject result(const QJsonObject &reply)
{
    // The answer is the first element of the result array. In an error reply the member is missing
    // and each step yields an empty value, so the caller gets an empty object and no crash.
    return reply.value(QLatin1String("result")).toArray().first().toObject();
}

int errorCode(const QJsonObject &reply)
{
    // A successful reply has no error member and gives 0, which is none of the codes the tests
    // expect.
    return reply.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt();
}

// Whether every member of `expected` is in `actual` with the same value.
bool containsAll(const QJsonObject &actual, const QJsonObject &expected)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // A missing key reads as undefined and differs from any value the expectation holds, so
        // absence fails as well. Extra members of `actual` are not looked at.
        if (actual.value(it.key()) != it.value())
            return false;
    }
    return true;
}

QString bt(int i)
{
    // Two hex digits, padded with a zero: 10 gives AA:BB:CC:00:00:0A. The result is in capitals,
    // the form in which the model reports addresses. Numbers up to 255 keep the six-group shape.
    return QStringLiteral("AA:BB:CC:00:00:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
}

// A state whose lists and texts are as large as the firmware takes them.
QJsonObject largeState()
{
    // A quote is written as \" in JSON, so these 32 characters take 64 bytes in a reply. Texts
    // have to be measured as written, not by their length.
    const QString quotes(32, QLatin1Char('"'));
    const QString longName = QString(40, QLatin1Char('\\')) + QString(100, QChar(0x00e9)) + QChar(0x01);
    QJsonArray aps, devices;
    // Fifty entries are more than the 32 an access point scan reports and more than the eight
    // headsets the camera remembers by pairing.
    for (int i = 0; i < 50; ++i) {
        // 42 characters, ten beyond the 32 that a written SSID may have.
        aps.append(QJsonObject{{QStringLiteral("ssid"), quotes + QString(10, QLatin1Char('x'))},
                               {QStringLiteral("sc"), 5}, {QStringLiteral("ch"), 165},
                               {QStringLiteral("signal_level"), -100}});
        devices.append(QJsonObject{{QStringLiteral("address"), bt(i)}, {QStringLiteral("name"), longName}});
    }
    // Address fields hold 15 characters, the longest a dotted address can be, so that the network
    // reply is as wide as its addresses can make it.
    return {{QStringLiteral("ap_scan_list"), aps},
            {QStringLiteral("bt_nearby"), devices},
            {QStringLiteral("bt_paired"), devices},
            {QStringLiteral("bt_connected"), devices},
            {QStringLiteral("ntp_server"), QString(128, QLatin1Char('n'))},
            {QStringLiteral("sta_ssid"), QString(32, QLatin1Char('s'))},
            {QStringLiteral("sta_inet"), QStringLiteral("static")},
            {QStringLiteral("sta_address"), QStringLiteral("255.255.255.255")},
            {QStringLiteral("sta_netmask"), QStringLiteral("255.255.255.255")},
            {QStringLiteral("sta_gateway"), QStringLiteral("255.255.255.255")},
            {QStringLiteral("sta_primary_dns"), QStringLiteral("255.255.255.255")},
            {QStringLiteral("sta_secondary_dns"), QStringLiteral("255.255.255.255")},
            {QStringLiteral("ap_ssid"), quotes},
            {QStringLiteral("ap_password"), QString(63, QLatin1Char('k'))}};
}

} // namespace

// Qt Test runs the private slots in this order and feeds a slot from the function of the same name
// ending in _data. A new test has to be declared here to run.
class TestCameraModel : public QObject {
    Q_OBJECT

private slots:
    void getReturnsDocumentedMembers_data();
    void getReturnsDocumentedMembers();
    void setThenGetRoundTrips_data();
    void setThenGetRoundTrips();
    void badParamsAreRefused_data();
    void badParamsAreRefused();
    void malformedRequests_data();
    void malformedRequests();
    void idIsEchoed_data();
    void idIsEchoed();
    void notificationIsCarriedOutWithoutReply();
    void repliesFitAFrame_data();
    void repliesFitAFrame();
    void writeWhoseReadBackWouldNotFitIsRefused();
    void accessPointScanPagesOneEntryPerRequest();
    void bluetoothScanPairAndDelete();
    void flipKinds_data();
    void flipKinds();
    void olderFirmwareTablesAndMissingGop();
    void stationAddressesFollowTheLink();
    void overridesApply();
    void factoryResetRestoresDefaults();
    void pairingScriptComesBeforeOutcome();
    void wifiModeTakesEffectAfterReads_data();
    void wifiModeTakesEffectAfterReads();
    void pendingWiFiModeRewrittenOrReset();
    void loadStateFile_data();
    void loadStateFile();
};

void TestCameraModel::getReturnsDocumentedMembers_data()
{
    QTest::addColumn<QString>("method");
    // The complete member list of the reply, in alphabetical order because QJsonObject::keys()
    // returns it so. A member more or less in the reply fails the row.
    QTest::addColumn<QStringList>("members");
    // Values that must match, a subset of the members. An empty object means that only the names
    // are checked, as for the model and product names.
    QTest::addColumn<QJsonObject>("values");

    QTest::newRow("serial") << "getProductionNumber" << QStringList{"serial"} << obj(R"({"serial":"MV2406A00123"})");
    // The raw string has the delimiter j because the version ends in a bracket followed by a
    // quote, which would close a plain R"( )" string too early.
    QTest::newRow("firmware") << "getFWVersion" << QStringList{"fw_version"} << obj(R"j({"fw_version":"4.1.0(20240611)"})j");
    QTest::newRow("model") << "getModelName" << QStringList{"model_name"} << QJsonObject();
    QTest::newRow("product") << "getProductName" << QStringList{"product_name"} << QJsonObject();
    // The upper limits agree with the write tests: function 4 and mode 3 are accepted there, mode
    // 4 is refused.
    QTest::newRow("limits") << "getSystemParamLimit" << QStringList{"function", "wifi_mode"}
                            << obj(R"({"function":{"min":0,"max":4},"wifi_mode":{"min":0,"max":3}})");
    QTest::newRow("flip") << "getFlip" << QStringList{"flip", "horizontal", "vertical"}
                          << obj(R"({"flip":false,"vertical":false,"horizontal":false})");
    QTest::newRow("multi") << "getMultiFunction" << QStringList{"function"} << obj(R"({"function":0})");
    QTest::newRow("ntp") << "getNTPSetting" << QStringList{"enable", "interval", "server"}
                         << obj(R"({"enable":true,"server":"ntp.example.org","interval":60})");
    QTest::newRow("webrtc") << "getWebRTCAutoResponse" << QStringList{"auto_response"} << obj(R"({"auto_response":false})");
    QTest::newRow("wifi enable") << "getWiFiEnable" << QStringList{"wifi_enable"} << obj(R"({"wifi_enable":true})");
    QTest::newRow("wifi mode") << "getWiFiMode" << QStringList{"wifi_mode"} << obj(R"({"wifi_mode":0})");
    // The gateway and name servers are checked by name only; their default values are left open.
    QTest::newRow("network")
        << "getNetworkSettings"
        << QStringList{"address", "gateway", "inet", "netmask", "primary_dns", "secondary_dns", "ssid"}
        << obj(R"({"ssid":"Morvu-Office","inet":"dhcp","address":"192.168.1.57","netmask":"255.255.255.0"})");
    // The key member pw has to be present, but its default value is not pinned.
    QTest::newRow("ap config") << "getAPModeAPConfig" << QStringList{"ch", "pw", "sc", "ssid", "wps"}
                               << obj(R"({"ssid":"Morvu-A00123","sc":5,"ch":6,"wps":true})");
    QTest::newRow("ap ip") << "getAPModeIPConfig" << QStringList{"address", "dhcp", "end", "netmask", "start"}
                           << obj(R"({"address":"192.168.10.1","dhcp":true,"start":"192.168.10.100"})");
    QTest::newRow("mac") << "getMACAddress" << QStringList{"wlan0"} << obj(R"({"wlan0":"02:4D:56:06:A1:23"})");
    QTest::newRow("rssi") << "getWifiQuality" << QStringList{"signal_level"} << obj(R"({"signal_level":-52})");
    QTest::newRow("formats")
        << "getStreamFormat"
        << QStringList{"rec_fps", "rec_height", "rec_width", "uvc_fps", "uvc_height", "uvc_width", "wifi_fps",
                       "wifi_height", "wifi_width"}
        << obj(R"({"wifi_width":1280,"wifi_height":720,"wifi_fps":30,"rec_fps":15,"uvc_fps":30})");
    QTest::newRow("stream type") << "getWiFiStreamType" << QStringList{"type"} << obj(R"({"type":0})");
    QTest::newRow("encoder")
        << "getEncodeConfig"
        << QStringList{"rec_bps", "rec_gop", "uvc_quality", "wifi_bps", "wifi_gop", "wifi_quality"}
        << obj(R"({"rec_bps":2000000,"wifi_bps":4000000,"uvc_quality":80,"wifi_quality":80})");
    QTest::newRow("record") << "getRecordConfig" << QStringList{"auto_delete", "enable", "type"}
                            << obj(R"({"enable":true,"auto_delete":true,"type":0})");
    QTest::newRow("pairing state") << "getBTPairingState" << QStringList{"state"} << obj(R"({"state":0})");
}

void TestCameraModel::getReturnsDocumentedMembers()
{
    QFETCH(QString, method);
    QFETCH(QStringList, members);
    QFETCH(QJsonObject, values);

    CameraModel model;
    const QByteArray reply = model.handle(request(method, {}, 41));
    QVERIFY2(reply.size() <= CameraModel::kMaxReplyBytes, reply.constData());
    const QJsonObject top = parse(reply);
    // Exactly these three members, so an error member beside the result would fail.
    QCOMPARE(top.keys(), (QStringList{"id", "jsonrpc", "result"}));
    QCOMPARE(top.value("id"), QJsonValue(41));
    QCOMPARE(top.value("jsonrpc"), QJsonValue("2.0"));
    QCOMPARE(result(top).keys(), members);
    QVERIFY2(containsAll(result(top), values), reply.constData());
}

void TestCameraModel::setThenGetRoundTrips_data()
{
    QTest::addColumn<QString>("setMethod");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QString>("getMethod");
    QTest::addColumn<QJsonObject>("expected");

    // The parameter is called param1 in the write but wifi_mode in the read, which is why the
    // expectation has a column of its own.
    QTest::newRow("wifi mode") << "setWiFiMode" << obj(R"({"param1":3})") << "getWiFiMode" << obj(R"({"wifi_mode":3})");
    QTest::newRow("multi function") << "setMultiFunction" << obj(R"({"function":4})") << "getMultiFunction"
                                    << obj(R"({"function":4})");
    // One switch on its own leaves the flip member false; the next row shows it true together with
    // both switches.
    QTest::newRow("flip both") << "setFlip" << obj(R"({"vertical":true,"horizontal":false})") << "getFlip"
                               << obj(R"({"flip":false,"vertical":true,"horizontal":false})");
    // The single param1 form turns both directions at once, and the read reports all three members
    // as true.
    QTest::newRow("flip rotate") << "setFlip" << obj(R"({"param1":true})") << "getFlip"
                                 << obj(R"({"flip":true,"vertical":true,"horizontal":true})");
    QTest::newRow("ntp") << "setNTPSetting" << obj(R"({"enable":true,"server":"10.0.0.5","interval":1440})")
                         << "getNTPSetting" << obj(R"({"enable":true,"server":"10.0.0.5","interval":1440})");
    // An empty server is allowed while the service is off. The same empty text with enable set to
    // true is among the refused rows.
    QTest::newRow("ntp off empty server") << "setNTPSetting" << obj(R"({"enable":false,"server":"","interval":1})")
                                          << "getNTPSetting" << obj(R"({"enable":false,"server":"","interval":1})");
    QTest::newRow("auto response") << "setWebRTCAutoResponse" << obj(R"({"auto_response":true})")
                                   << "getWebRTCAutoResponse" << obj(R"({"auto_response":true})");
    // The code "0" in the write reads back as "dhcp". The address that comes back is the lease of
    // the default state, since the request holds none.
    QTest::newRow("station dhcp")
        << "setNetworkSetting" << obj(R"({"inet":"0","password":"","security":"0","ssid":"Guest"})")
        << "getNetworkSettings" << obj(R"({"ssid":"Guest","inet":"dhcp","address":"192.168.1.57"})");
    QTest::newRow("station static, auto key mode")
        << "setNetworkSetting"
        << obj(R"({"address":"010.0.0.5","gateway":"10.0.0.1","inet":"1","netmask":"255.0.0.0","password":"secret-key",
                   "primary_dns":"10.0.0.1","secondary_dns":"","ssid":"Lab \"5\""})")
        << "getNetworkSettings"
        << obj(R"({"ssid":"Lab \"5\"","inet":"static","address":"010.0.0.5","netmask":"255.0.0.0",
                   "gateway":"10.0.0.1","primary_dns":"10.0.0.1","secondary_dns":""})");
    // The short form packs an address into eight hex digits: c0 a8 01 0a is 192.168.1.10. The mask
    // is a prefix length: 23 leading one bits give 255.255.254.0. An empty name server stays
    // empty. The read returns the long form whichever write was used.
    QTest::newRow("station short form")
        << "setNW"
        << obj(R"({"gw":"c0a80101","inet":1,"ip":"c0a8010a","nm":23,"pd":"08080808","pw":"abcdefgh","sc":5,"sd":"",
                   "ssid":"Warehouse-2F"})")
        << "getNetworkSettings"
        << obj(R"({"ssid":"Warehouse-2F","inet":"static","address":"192.168.1.10","netmask":"255.255.254.0",
                   "gateway":"192.168.1.1","primary_dns":"8.8.8.8","secondary_dns":""})");
    // An empty key goes with sc 0 here; with sc 4 a key of seven characters is refused further
    // down.
    QTest::newRow("ap config")
        << "setAPModeAPConfig" << obj(R"({"ch":36,"pw":"","sc":0,"ssid":"Cam AP","wps":false})")
        << "getAPModeAPConfig" << obj(R"({"ch":36,"pw":"","sc":0,"ssid":"Cam AP","wps":false})");
    // With DHCP off the range may be empty. With DHCP on, the same empty range is refused.
    QTest::newRow("ap ip, dhcp off")
        << "setAPModeIPConfig" << obj(R"({"address":"172.16.0.1","dhcp":false,"end":"","netmask":"255.255.0.0","start":""})")
        << "getAPModeIPConfig" << obj(R"({"address":"172.16.0.1","dhcp":false,"end":"","netmask":"255.255.0.0","start":""})");
    QTest::newRow("ap ip, dhcp on")
        << "setAPModeIPConfig"
        << obj(R"({"address":"172.16.0.1","dhcp":true,"end":"172.16.1.20","netmask":"255.255.0.0","start":"172.16.0.2"})")
        << "getAPModeIPConfig" << obj(R"({"start":"172.16.0.2","end":"172.16.1.20","dhcp":true})");
    // Only the Wi-Fi stream is sent; the expected rec_width and uvc_fps are defaults and show that
    // the other two streams are left alone.
    QTest::newRow("wifi stream format")
        << "setStreamFormat" << obj(R"({"wifi_fps":1,"wifi_height":184,"wifi_width":320})") << "getStreamFormat"
        << obj(R"({"wifi_width":320,"wifi_height":184,"wifi_fps":1,"rec_width":1280,"uvc_fps":30})");
    // Two streams can be set in one request, and here the Wi-Fi one keeps its width.
    QTest::newRow("recording and usb formats")
        << "setStreamFormat"
        << obj(R"({"rec_fps":10,"rec_height":1080,"rec_width":1920,"uvc_fps":5,"uvc_height":720,"uvc_width":1280})")
        << "getStreamFormat"
        << obj(R"({"rec_width":1920,"rec_height":1080,"rec_fps":10,"uvc_width":1280,"uvc_height":720,"uvc_fps":5,
                   "wifi_width":1280})");
    QTest::newRow("stream type") << "setWiFiStreamType" << obj(R"({"type":1})") << "getWiFiStreamType" << obj(R"({"type":1})");
    // A GOP of -1 is a valid input but is not stored as such: it reads back as 30. The Wi-Fi bit
    // rate, which is not sent, keeps its default.
    QTest::newRow("encoder, usb side")
        << "setEncodeConfig" << obj(R"({"rec_bps":64000,"rec_gop":-1,"uvc_quality":99})") << "getEncodeConfig"
        << obj(R"({"rec_bps":64000,"rec_gop":30,"uvc_quality":99,"wifi_bps":4000000})");
    QTest::newRow("encoder, wifi side")
        << "setEncodeConfig" << obj(R"({"rec_bps":12000000,"rec_gop":120,"wifi_bps":500000,"wifi_gop":1,"wifi_quality":1})")
        << "getEncodeConfig" << obj(R"({"rec_bps":12000000,"rec_gop":120,"wifi_bps":500000,"wifi_gop":1,"wifi_quality":1})");
    // Members left out keep their value: enable stays true here, and in the next row auto_delete
    // and type stay as they were.
    QTest::newRow("record sd page") << "setRecordConfig" << obj(R"({"auto_delete":false,"type":1})") << "getRecordConfig"
                                    << obj(R"({"enable":true,"auto_delete":false,"type":1})");
    QTest::newRow("record button") << "setRecordConfig" << obj(R"({"enable":false})") << "getRecordConfig"
                                   << obj(R"({"enable":false,"auto_delete":true,"type":0})");
}

void TestCameraModel::setThenGetRoundTrips()
{
    QFETCH(QString, setMethod);
    QFETCH(QJsonObject, params);
    QFETCH(QString, getMethod);
    QFETCH(QJsonObject, expected);

    CameraModel model;
    const QJsonObject written = call(model, setMethod, params);
    // The write must answer with res 0 and nothing else. The value itself is shown by the separate
    // read that follows.
    QCOMPARE(result(written), obj(R"({"res":0})"));
    const QJsonObject read = result(call(model, getMethod));
    QVERIFY2(containsAll(read, expected), QJsonDocument(read).toJson(QJsonDocument::Compact).constData());
}

void TestCameraModel::badParamsAreRefused_data()
{
    // The request is kept as raw text because several rows have a params shape that request()
    // cannot write.
    QTest::addColumn<QByteArray>("text");

    // Puts the method and the params text into a request with id 3. For "mode missing" that gives
    // {"id":3,"jsonrpc":"2.0","method":"setWiFiMode","params":[]}.
    auto row = [](const char *name, const char *method, const char *params) {
        QTest::newRow(name) << QByteArray(R"({"id":3,"jsonrpc":"2.0","method":")") + method + R"(","params":)" + params + "}";
    };
    row("mode as text", "setWiFiMode", R"([{"param1":"1"}])");
    // One above the highest mode of the default state, which getSystemParamLimit gives as 3.
    row("mode above the limit", "setWiFiMode", R"([{"param1":4}])");
    row("mode missing", "setWiFiMode", "[]");
    row("function fraction", "setMultiFunction", R"([{"function":1.5}])");
    // Both objects are valid on their own; it is the number of them that is refused.
    row("two param objects", "setWiFiMode", R"([{"param1":1},{"param1":1}])");
    row("param not an object", "setWiFiMode", "[1]");
    row("resolution not offered", "setStreamFormat", R"([{"wifi_fps":30,"wifi_height":600,"wifi_width":800}])");
    row("frame rate not offered", "setStreamFormat", R"([{"wifi_fps":25,"wifi_height":720,"wifi_width":1280}])");
    // Width, height and frame rate of a stream belong together: a width alone is not completed
    // from the current state.
    row("incomplete stream", "setStreamFormat", R"([{"wifi_width":1280}])");
    row("no stream", "setStreamFormat", R"([{}])");
    row("bit rate too low", "setEncodeConfig", R"([{"rec_bps":5000}])");
    // One above 99, which the encoder row of the round trip test still accepts.
    row("quality too high", "setEncodeConfig", R"([{"wifi_quality":100}])");
    // Zero lies between two accepted values: -1 and 1 both pass in the round trip rows.
    row("gop zero", "setEncodeConfig", R"([{"rec_gop":0}])");
    row("record type", "setRecordConfig", R"([{"type":2}])");
    row("record enable as number", "setRecordConfig", R"([{"enable":1}])");
    // The shortest interval is 1, as the row with the service switched off shows.
    row("ntp interval", "setNTPSetting", R"([{"enable":true,"interval":0,"server":"ntp.example.org"}])");
    row("ntp server blank", "setNTPSetting", R"([{"enable":true,"interval":5,"server":"ntp example"}])");
    row("ntp on without server", "setNTPSetting", R"([{"enable":true,"interval":5,"server":""}])");
    // The two-switch form needs both members; the missing one is not read as false.
    row("flip half", "setFlip", R"([{"vertical":true}])");
    row("station empty ssid", "setNetworkSetting", R"([{"inet":"0","password":"","ssid":""}])");
    // The name has 33 characters, one more than the 32 that are accepted elsewhere in this file.
    row("station long ssid", "setNetworkSetting", R"([{"inet":"0","password":"","ssid":"123456789012345678901234567890123"}])");
    row("station short wpa key", "setNetworkSetting", R"([{"inet":"0","password":"abc","security":"5","ssid":"x"}])");
    // The write takes the codes "0" and "1"; the word "dhcp" belongs to the read.
    row("station inet", "setNetworkSetting", R"([{"inet":"dhcp","password":"","ssid":"x"}])");
    row("station key mode", "setNetworkSetting", R"([{"inet":"0","password":"","security":"6","ssid":"x"}])");
    row("station partial address", "setNetworkSetting",
        R"([{"address":"192.168.","gateway":"","inet":"1","netmask":"255.255.255.0","password":"","primary_dns":"","secondary_dns":"","ssid":"x"}])");
    row("station gapped netmask", "setNetworkSetting",
        R"([{"address":"192.168.1.9","gateway":"","inet":"1","netmask":"255.0.255.0","password":"","primary_dns":"","secondary_dns":"","ssid":"x"}])");
    // The name servers may be empty but not absent when the address is static.
    row("station missing dns", "setNetworkSetting",
        R"([{"address":"192.168.1.9","gateway":"","inet":"1","netmask":"255.255.255.0","password":"","ssid":"x"}])");
    // Six hex digits describe three bytes; an address needs eight digits.
    row("short form hex", "setNW", R"([{"gw":"","inet":1,"ip":"c0a801","nm":24,"pd":"","pw":"","sd":"","ssid":"x"}])");
    // An IPv4 prefix has at most 32 bits.
    row("short form prefix", "setNW", R"([{"gw":"","inet":1,"ip":"c0a80101","nm":33,"pd":"","pw":"","sd":"","ssid":"x"}])");
    row("ap channel", "setAPModeAPConfig", R"([{"ch":14,"pw":"","sc":0,"ssid":"a","wps":true}])");
    row("ap short key", "setAPModeAPConfig", R"([{"ch":1,"pw":"1234567","sc":4,"ssid":"a","wps":true}])");
    row("ap wps missing", "setAPModeAPConfig", R"([{"ch":1,"pw":"","sc":0,"ssid":"a"}])");
    row("ap range outside subnet", "setAPModeIPConfig",
        R"([{"address":"192.168.10.1","dhcp":true,"end":"192.168.11.20","netmask":"255.255.255.0","start":"192.168.10.2"}])");
    row("ap range holds own address", "setAPModeIPConfig",
        R"([{"address":"192.168.10.1","dhcp":true,"end":"192.168.10.20","netmask":"255.255.255.0","start":"192.168.10.1"}])");
    // The range would run from .9 down to .2.
    row("ap range reversed", "setAPModeIPConfig",
        R"([{"address":"192.168.10.1","dhcp":true,"end":"192.168.10.2","netmask":"255.255.255.0","start":"192.168.10.9"}])");
    row("ap dhcp without range", "setAPModeIPConfig",
        R"([{"address":"192.168.10.1","dhcp":true,"end":"","netmask":"255.255.255.0","start":""}])");
    row("scan index missing", "getAPInfo", "[]");
    row("scan index negative", "getAPInfo", R"([{"param1":-1}])");
    row("bt scan flag", "execBTScan", R"([{"enable":"yes"}])");
    // A new model has no paired headset, so index 0 is already past the end.
    row("bt list past the end", "getBTPairedDeviceInfo", R"([{"index":0}])");
    // Five groups where an address has six; the next row has six, but "zz" is not hexadecimal.
    row("bt address", "execBTPairing", R"([{"address":"10:20:30:40:50"}])");
    row("bt delete address", "deleteBTPairedDevice", R"([{"address":"zz:20:30:40:50:61"}])");
}

void TestCameraModel::badParamsAreRefused()
{
    QFETCH(QByteArray, text);

    CameraModel model;
    // Taken before the request so that a write that is refused halfway through its members would
    // show as a difference.
    const QJsonObject before = model.state();
    const QJsonObject reply = parse(model.handle(text));
    QCOMPARE(errorCode(reply), -32602);
    QCOMPARE(reply.value("id"), QJsonValue(3));
    // Only the start of the message is fixed, which leaves room for details after it.
    QVERIFY(reply.value("error").toObject().value("message").toString().startsWith("Invalid params"));
    QCOMPARE(model.state(), before);
}

void TestCameraModel::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonValue>("id");

    const QJsonValue null(QJsonValue::Null);
    // Text that cannot be parsed has no id to send back, so the reply carries null.
    QTest::newRow("empty") << QByteArray() << -32700 << null;
    QTest::newRow("cut short") << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"getWiFiMode")") << -32700 << null;
    QTest::newRow("zero bytes") << QByteArray(254, '\0') << -32700 << null;
    // A batch is valid JSON, so it is not a parse error, but the model takes single requests and
    // refuses the array as a whole.
    QTest::newRow("batch") << QByteArray(R"([{"id":1,"jsonrpc":"2.0","method":"getWiFiMode","params":[]}])") << -32600 << null;
    // From here on the id can be read although the request is refused, and the reply has to return
    // it.
    QTest::newRow("no version") << QByteArray(R"({"id":1,"method":"getWiFiMode","params":[]})") << -32600 << QJsonValue(1);
    QTest::newRow("old version") << QByteArray(R"({"id":1,"jsonrpc":"1.0","method":"getWiFiMode"})") << -32600 << QJsonValue(1);
    QTest::newRow("no method") << QByteArray(R"({"id":1,"jsonrpc":"2.0","params":[]})") << -32600 << QJsonValue(1);
    QTest::newRow("method number") << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":5})") << -32600 << QJsonValue(1);
    QTest::newRow("params text") << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"getWiFiMode","params":"x"})") << -32600
                                 << QJsonValue(1);
    // An id may not be an object. Such an id is not echoed, and the reply has null in its place.
    QTest::newRow("id object") << QByteArray(R"({"id":{},"jsonrpc":"2.0","method":"getWiFiMode"})") << -32600 << null;
    // An id of 60 characters is refused, as it would take its room in each reply; a short text id
    // is accepted in idIsEchoed.
    QTest::newRow("id too long") << QByteArray(R"({"id":")") + QByteArray(60, 'i') + R"(","jsonrpc":"2.0","method":"getWiFiMode"})"
                                 << -32600 << null;
    // Method names are compared with their letter case: getWifiMode is not getWiFiMode.
    QTest::newRow("unknown method") << request("getWifiMode") << -32601 << QJsonValue(1);
    // The method is looked up before the params are judged, so this is an unknown method and not a
    // case of invalid params.
    QTest::newRow("unknown method, bad params")
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"reboot","params":[1,2]})") << -32601 << QJsonValue(1);
}

void TestCameraModel::malformedRequests()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QFETCH(QJsonValue, id);

    CameraModel model;
    const QByteArray reply = model.handle(text);
    const QJsonObject top = parse(reply);
    // An error reply has no result member. The names are in the sorted order that keys() returns.
    QCOMPARE(top.keys(), (QStringList{"error", "id", "jsonrpc"}));
    QCOMPARE(errorCode(top), code);
    QVERIFY(!top.value("error").toObject().value("message").toString().isEmpty());
    QCOMPARE(top.value("id"), id);
    // Error replies have to keep the compact, sorted form as well; this test calls handle()
    // directly and so makes the check itself.
    QCOMPARE(QJsonDocument(top).toJson(QJsonDocument::Compact), reply);
}

void TestCameraModel::idIsEchoed_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::newRow("first") << QJsonValue(1);
    QTest::newRow("largest of the tool") << QJsonValue(2147483647);
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int before the minus sign is applied.
    QTest::newRow("negative") << QJsonValue(-2147483647 - 1);
    QTest::newRow("text") << QJsonValue("req-7");
    // A null id that is present still asks for a reply; a request without the member is a
    // notification.
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
}

void TestCameraModel::idIsEchoed()
{
    QFETCH(QJsonValue, id);
    CameraModel model;
    QCOMPARE(call(model, "getWiFiMode", {}, id).value("id"), id);
    // An error reply has to bring the same id back as a result does.
    QCOMPARE(call(model, "noSuchMethod", {}, id).value("id"), id);
}

void TestCameraModel::notificationIsCarriedOutWithoutReply()
{
    CameraModel model;
    // Without an id there is nobody to answer, so an empty byte array comes back, even though the
    // mode is set, as the last check shows.
    QCOMPARE(model.handle(R"({"jsonrpc":"2.0","method":"setWiFiMode","params":[{"param1":2}]})"), QByteArray());
    // Even an unknown method gets no error reply when the id is missing.
    QCOMPARE(model.handle(R"({"jsonrpc":"2.0","method":"noSuchMethod"})"), QByteArray());
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(2));
}

void TestCameraModel::repliesFitAFrame_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::newRow("defaults") << QJsonObject();
    QTest::newRow("large lists and texts") << largeState();
}

// Every read, and every entry of every list, with the widest id the tool sends.
void TestCameraModel::repliesFitAFrame()
{
    QFETCH(QJsonObject, state);
    CameraModel model(state);
    // Both scans run first because the lists are empty until then. Before a scan getAPInfo answers
    // with res -1 instead of an error, and the loop below, which stops at an error, would run into
    // its bound.
    QCOMPARE(result(call(model, "execAPList")).value("res"), QJsonValue(0));
    QCOMPARE(result(call(model, "execBTScan", obj(R"({"enable":true})"))).value("res"), QJsonValue(0));

    // The reads that need no parameters; the four that take an index follow in their own table. A
    // new read has to be added by hand.
    const QStringList reads{"getProductionNumber", "getFWVersion", "getModelName", "getProductName",
                            "getSystemParamLimit", "getFlip", "getMultiFunction", "getNTPSetting",
                            "getWebRTCAutoResponse", "getWiFiEnable", "getWiFiMode", "getNetworkSettings",
                            "getAPModeAPConfig", "getAPModeIPConfig", "getMACAddress", "getWifiQuality",
                            "getStreamFormat", "getWiFiStreamType", "getEncodeConfig", "getRecordConfig",
                            "getBTPairingState"};
    for (const QString &method : reads) {
        const QByteArray reply = model.handle(request(method, {}, 2147483647));
        QVERIFY2(reply.size() <= CameraModel::kMaxReplyBytes, reply.constData());
        QVERIFY2(parse(reply).contains("result"), reply.constData());
        QCOMPARE(QJsonDocument::fromJson(reply).toJson(QJsonDocument::Compact), reply);
    }

    // The index goes by the name param1 for access points but index for the three Bluetooth lists.
    const struct { const char *method; const char *index; } lists[] = {
        {"getAPInfo", "param1"}, {"getBTDeviceInfo", "index"}, {"getBTPairedDeviceInfo", "index"},
        {"getBTConnectedDeviceInfo", "index"}};
    for (const auto &l : lists) {
        // The loop does not know the list lengths: it asks for entry after entry until the index
        // past the end is refused.
        for (int i = 0;; ++i) {
            const QByteArray reply = model.handle(request(l.method, {{l.index, i}}, 2147483647));
            QVERIFY2(reply.size() <= CameraModel::kMaxReplyBytes, reply.constData());
            if (parse(reply).contains("error"))
                break;
            // The longest list put into the state has 50 entries, so reaching 64 means that the
            // end is not being reported.
            QVERIFY(i < 64);
        }
    }
}

void TestCameraModel::writeWhoseReadBackWouldNotFitIsRefused()
{
    CameraModel model;
    const QJsonObject before = model.state();
    // The values are within their own limits, yet together they are too long: 32 quotes take 64
    // bytes in JSON, beside five addresses of 15 characters. The write has to be refused, or the
    // later read could not be answered within the frame.
    const QJsonObject params{{"ssid", QString(32, QLatin1Char('"'))}, {"password", ""}, {"inet", "1"},
                             {"address", "255.255.255.255"}, {"netmask", "255.255.255.255"},
                             {"gateway", "255.255.255.255"}, {"primary_dns", "255.255.255.255"},
                             {"secondary_dns", "255.255.255.255"}};
    QCOMPARE(errorCode(call(model, "setNetworkSetting", params)), -32602);
    QCOMPARE(model.state(), before);

    QJsonObject plain = params;
    // The same request with 32 plain letters takes half the room for the name and is accepted, so
    // it is the escaped size that decides and not the number of characters.
    plain.insert("ssid", QString(32, QLatin1Char('s')));
    QCOMPARE(result(call(model, "setNetworkSetting", plain)).value("res"), QJsonValue(0));
    QCOMPARE(result(call(model, "getNetworkSettings")).value("ssid"), QJsonValue(QString(32, QLatin1Char('s'))));
}

void TestCameraModel::accessPointScanPagesOneEntryPerRequest()
{
    QJsonArray heard;
    for (int i = 0; i < 40; ++i)
        heard.append(QJsonObject{{"ssid", QStringLiteral("ap%1").arg(i)}});
    CameraModel model({{"ap_scan_list", heard}});

    // Before the first scan the list does not exist yet: the answer is a result with res -1, not
    // an error.
    QCOMPARE(result(call(model, "getAPInfo", obj(R"({"param1":0})"))).value("res"), QJsonValue(-1));
    call(model, "execAPList");
    const QJsonObject first = result(call(model, "getAPInfo", obj(R"({"param1":0})")));
    // 40 access points were heard but total_ap is 32. The entries were given by name alone, so sc
    // 0 and ch 1 are what the model fills in.
    QVERIFY(containsAll(first, obj(R"({"res":0,"ap_index":0,"total_ap":32,"ssid":"ap0","sc":0,"ch":1})")));
    QCOMPARE(result(call(model, "getAPInfo", obj(R"({"param1":31})"))).value("ssid"), QJsonValue("ap31"));
    // The last valid index is 31; the eight networks beyond it cannot be reached.
    QCOMPARE(errorCode(call(model, "getAPInfo", obj(R"({"param1":32})"))), -32602);

    CameraModel silent({{"ap_scan_list", QJsonArray()}});
    // A scan that heard nothing differs from no scan at all: index 0 is now past the end of an
    // empty list and is refused.
    call(silent, "execAPList");
    QCOMPARE(errorCode(call(silent, "getAPInfo", obj(R"({"param1":0})"))), -32602);
}

void TestCameraModel::bluetoothScanPairAndDelete()
{
    CameraModel model;
    // Unlike the access point list, the Bluetooth list answers with an error before the first
    // scan.
    QCOMPARE(errorCode(call(model, "getBTDeviceInfo", obj(R"({"index":0})"))), -32602);  // no scan yet
    call(model, "execBTScan", obj(R"({"enable":true})"));
    // The index counts from 0, so index 2 is the last of the three default devices.
    QCOMPARE(result(call(model, "getBTDeviceInfo", obj(R"({"index":2})"))),
             obj(R"({"address":"10:20:30:40:50:63","index":2,"name":"Speaker C","total":3})"));

    // Addresses are taken in either case.
    call(model, "execBTPairing", obj(R"({"address":"10:20:30:40:50:6a"})"));
    // This address is not among the scanned devices, so the pairing fails and the state is -1.
    QCOMPARE(result(call(model, "getBTPairingState")).value("state"), QJsonValue(-1));
    call(model, "execBTPairing", obj(R"({"address":"10:20:30:40:50:62"})"));
    // A nearby device pairs and gives state 2.
    QCOMPARE(result(call(model, "getBTPairingState")).value("state"), QJsonValue(2));
    const QJsonObject paired = obj(R"({"address":"10:20:30:40:50:62","index":0,"name":"Headset B","total":1})");
    QCOMPARE(result(call(model, "getBTPairedDeviceInfo", obj(R"({"index":0})"))), paired);
    // A headset that has just been paired is connected as well, so both lists hold the same entry.
    QCOMPARE(result(call(model, "getBTConnectedDeviceInfo", obj(R"({"index":0})"))), paired);
    QCOMPARE(result(call(model, "execBTScan", obj(R"({"enable":false})"))), obj(R"({"res":0})"));

    QCOMPARE(result(call(model, "deleteBTPairedDevice", obj(R"({"address":"10:20:30:40:50:62"})"))), obj(R"({"res":0})"));
    QCOMPARE(errorCode(call(model, "getBTPairedDeviceInfo", obj(R"({"index":0})"))), -32602);
    // Deleting the pairing ends the connection too.
    QCOMPARE(errorCode(call(model, "getBTConnectedDeviceInfo", obj(R"({"index":0})"))), -32602);
    // Deleting an address that is no longer paired is answered with res 1, not with an error.
    QCOMPARE(result(call(model, "deleteBTPairedDevice", obj(R"({"address":"10:20:30:40:50:62"})"))), obj(R"({"res":1})"));

    // The camera remembers the last eight headsets.
    QJsonArray nearby;
    // Ten pairings in a row exceed the eight places: h0 and h1 are pushed out, h2 becomes the
    // oldest, and the list starts with the oldest.
    for (int i = 0; i < 10; ++i)
        nearby.append(QJsonObject{{"address", bt(i)}, {"name", QStringLiteral("h%1").arg(i)}});
    CameraModel busy({{"bt_nearby", nearby}});
    call(busy, "execBTScan", obj(R"({"enable":true})"));
    for (int i = 0; i < 10; ++i)
        call(busy, "execBTPairing", {{"address", bt(i)}});
    const QJsonObject oldest = result(call(busy, "getBTPairedDeviceInfo", obj(R"({"index":0})")));
    QCOMPARE(oldest.value("total"), QJsonValue(8));
    QCOMPARE(oldest.value("name"), QJsonValue("h2"));
}

void TestCameraModel::flipKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonObject>("params");
    QTest::addColumn<QJsonObject>("expected");

    // With kind 1 the read has the flip member alone; with kind 2 it has all three.
    QTest::newRow("one switch") << 1 << obj(R"({"param1":true})") << obj(R"({"flip":true})");
    QTest::newRow("two switches") << 2 << obj(R"({"horizontal":true,"vertical":false})")
                                  << obj(R"({"flip":false,"horizontal":true,"vertical":false})");
}

void TestCameraModel::flipKinds()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, params);
    QFETCH(QJsonObject, expected);

    CameraModel model({{"flip_kind", kind}});
    call(model, "setFlip", params);
    // Compared as a whole and not with containsAll(), so a member that does not belong to the kind
    // fails the test.
    QCOMPARE(result(call(model, "getFlip")), expected);
    // The one-switch kind refuses the two-direction form as invalid params, while the method
    // itself exists.
    if (kind == 1)
        QCOMPARE(errorCode(call(model, "setFlip", obj(R"({"horizontal":true,"vertical":true})"))), -32602);

    // With kind 0 the camera has no flip at all: read and write are both unknown methods, not
    // refused values.
    CameraModel noFlip({{"flip_kind", 0}});
    QCOMPARE(errorCode(call(noFlip, "getFlip")), -32601);
    QCOMPARE(errorCode(call(noFlip, "setFlip", params)), -32601);
}

void TestCameraModel::olderFirmwareTablesAndMissingGop()
{
    // The firmware version selects the table of stream formats, and gop_reported false leaves the
    // GOP out of the encoder settings.
    CameraModel model({{"fw_version", "1.1.0(0815)"}, {"gop_reported", false}});
    // 320 by 184 is offered by the default firmware but not by this one, which has 320 by 240
    // instead. There 5 frames a second are accepted and 1 is not.
    QCOMPARE(errorCode(call(model, "setStreamFormat", obj(R"({"wifi_fps":30,"wifi_height":184,"wifi_width":320})"))), -32602);
    QCOMPARE(errorCode(call(model, "setStreamFormat", obj(R"({"wifi_fps":1,"wifi_height":240,"wifi_width":320})"))), -32602);
    QCOMPARE(result(call(model, "setStreamFormat", obj(R"({"wifi_fps":5,"wifi_height":240,"wifi_width":320})"))),
             obj(R"({"res":0})"));

    QCOMPARE(result(call(model, "getEncodeConfig")).keys(),
             (QStringList{"rec_bps", "uvc_quality", "wifi_bps", "wifi_quality"}));
    // The request is accepted although it has a GOP. That member is passed over, so the state
    // keeps 30, while the bit rate sent with it is stored.
    QCOMPARE(result(call(model, "setEncodeConfig", obj(R"({"rec_bps":100000,"rec_gop":12})"))), obj(R"({"res":0})"));
    QCOMPARE(model.state().value("rec_gop"), QJsonValue(30));
    QCOMPARE(model.state().value("rec_bps"), QJsonValue(100000));
}

void TestCameraModel::stationAddressesFollowTheLink()
{
    CameraModel model;
    // In mode 1 the station has no link, so DHCP has no lease to report and the address becomes
    // 0.0.0.0. Name and inet are still shown.
    call(model, "setWiFiMode", obj(R"({"param1":1})"));
    const QJsonObject unlinked = result(call(model, "getNetworkSettings"));
    QVERIFY(containsAll(unlinked, obj(R"({"ssid":"Morvu-Office","inet":"dhcp","address":"0.0.0.0"})")));

    // Switching Wi-Fi off has the same effect even in the default mode.
    CameraModel off({{"wifi_enable", false}});
    QCOMPARE(result(call(off, "getNetworkSettings")).value("address"), QJsonValue("0.0.0.0"));

    // A static address stands whatever the link.
    call(model, "setNW", obj(R"({"gw":"","inet":1,"ip":"0a000001","nm":8,"pd":"","pw":"","sd":"","ssid":"x"})"));
    QCOMPARE(result(call(model, "getNetworkSettings")).value("address"), QJsonValue("10.0.0.1"));
    // Back to DHCP: the static settings are kept for later, the lease is reported.
    call(model, "setWiFiMode", obj(R"({"param1":0})"));
    // With inet 0 the address members can be left out altogether.
    call(model, "setNW", obj(R"({"inet":0,"pw":"","ssid":"x"})"));
    QCOMPARE(result(call(model, "getNetworkSettings")).value("address"), QJsonValue("192.168.1.57"));
    // The read shows the lease, but the state still holds the static address set earlier.
    QCOMPARE(model.state().value("sta_address"), QJsonValue("10.0.0.1"));
}

void TestCameraModel::overridesApply()
{
    // Overrides are looser than the write methods: mode 7 is above the default limit of 3 and is
    // still taken. Entries of the wrong type, unknown keys and list entries with a bad address are
    // dropped one by one, and the remaining ones apply.
    const QJsonObject overrides{{"serial", "SIM-0001"},
                                {"wifi_mode", 7},
                                {"wifi_enable", "yes"},  // wrong type: ignored
                                {"rec_fps", 2.5},        // not a whole number: ignored
                                {"no_such_key", 1},
                                {"bt_paired", QJsonArray{QJsonObject{{"address", "aa:bb:cc:dd:ee:ff"}, {"name", "x\ty"}},
                                                         QJsonObject{{"address", "bad"}}}}};
    CameraModel model(overrides);
    QCOMPARE(result(call(model, "getProductionNumber")).value("serial"), QJsonValue("SIM-0001"));
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(7));
    QCOMPARE(result(call(model, "getWiFiEnable")).value("wifi_enable"), QJsonValue(true));
    // 15 is the default; 2.5 is neither rounded nor cut.
    QCOMPARE(model.state().value("rec_fps"), QJsonValue(15));
    QVERIFY(!model.state().contains("no_such_key"));
    // Total is 1 because the entry with the bad address is gone. The kept one has its address in
    // capitals and its name without the tab.
    QCOMPARE(result(call(model, "getBTPairedDeviceInfo", obj(R"({"index":0})"))),
             obj(R"({"address":"AA:BB:CC:DD:EE:FF","index":0,"name":"xy","total":1})"));
}

void TestCameraModel::factoryResetRestoresDefaults()
{
    CameraModel model({{"serial", "SIM-0002"}, {"wifi_mode", 2}, {"fw_version", "3.9.12(1)"}});
    // Changes settings, pairings and scan results, so that the reset has something to undo in each
    // of these areas.
    call(model, "setMultiFunction", obj(R"({"function":2})"));
    call(model, "execBTScan", obj(R"({"enable":true})"));
    call(model, "execBTPairing", obj(R"({"address":"10:20:30:40:50:61"})"));
    call(model, "execAPList");

    QCOMPARE(result(call(model, "factoryReset")), obj(R"({"res":0})"));
    QJsonObject expected = CameraModel::defaults();
    // The serial number and firmware version belong to the device and survive a reset. The Wi-Fi
    // mode also came from the overrides but goes back to its default.
    expected.insert("serial", "SIM-0002");
    expected.insert("fw_version", "3.9.12(1)");
    QCOMPARE(model.state(), expected);
    QCOMPARE(errorCode(call(model, "getBTPairedDeviceInfo", obj(R"({"index":0})"))), -32602);
}

void TestCameraModel::pairingScriptComesBeforeOutcome()
{
    CameraModel model;
    // The states that getBTPairingState is to report, one per read, before the real outcome shows.
    model.setPairingScript({1, 1, 0});
    call(model, "execBTScan", obj(R"({"enable":true})"));
    // Each call is a real request and uses up one step of a running script, so the number of calls
    // matters below.
    auto state = [&model] { return result(call(model, "getBTPairingState")).value("state").toInt(); };
    QCOMPARE(state(), 0);  // nothing asked for yet: the script waits for a pairing

    // Each pairing runs the whole script again, then shows its own outcome.
    for (const char *address : {"10:20:30:40:50:61", "99:99:99:99:99:99"}) {
        // The first address is nearby and pairs; the second is not among the scanned devices. The
        // script is the same for both, only the end differs.
        call(model, "execBTPairing", QJsonObject{{"address", address}});
        QList<int> seen;
        // Three reads go through the script and two more show that the outcome stays once it is
        // reached.
        for (int i = 0; i < 5; ++i)
            seen << state();
        const int outcome = QString(address).startsWith("10") ? 2 : -1;
        QCOMPARE(seen, (QList<int>{1, 1, 0, outcome, outcome}));
    }
    // A reset drops what is left of a running script.
    call(model, "execBTPairing", obj(R"({"address":"10:20:30:40:50:62"})"));
    QCOMPARE(state(), 1);
    // One step of three has been read, so the next would be 1. The 0 that follows can only come
    // from the dropped script.
    call(model, "factoryReset");
    QCOMPARE(state(), 0);
}

void TestCameraModel::wifiModeTakesEffectAfterReads_data()
{
    QTest::addColumn<int>("applyReads");
    QTest::newRow("at once") << 0;
    // A count below zero behaves as 0; the loop in the test does not run for either.
    QTest::newRow("negative: at once") << -4;
    QTest::newRow("after one read") << 1;
    QTest::newRow("after two reads") << 2;
    QTest::newRow("after twenty-five reads") << 25;
}

void TestCameraModel::wifiModeTakesEffectAfterReads()
{
    QFETCH(int, applyReads);
    // wifi_mode_apply_reads is the number of getWiFiMode reads that still show the old mode after
    // a write.
    CameraModel model({{"wifi_mode", 0}, {"wifi_mode_apply_reads", applyReads}});
    QCOMPARE(result(call(model, "setWiFiMode", obj(R"({"param1":1})"))), obj(R"({"res":0})"));

    // Until the camera has switched, everything still sees the old mode.
    for (int read = 0; read < applyReads; ++read) {
        // The write has already been answered with res 0, and the new mode waits here until the
        // reads are used up. Reading the network settings does not count as one: with a delay of 1
        // the getWiFiMode after it still gives 0.
        QCOMPARE(model.pendingWiFiMode(), std::optional<int>(1));
        QCOMPARE(result(call(model, "getNetworkSettings")).value("address"), QJsonValue("192.168.1.57"));
        QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(0));
    }
    // With a delay of 2, reads one and two give 0 and this third one gives 1. From here the
    // pending value is empty and the state holds the new mode.
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(1));
    QCOMPARE(model.pendingWiFiMode(), std::nullopt);
    QCOMPARE(model.state().value("wifi_mode"), QJsonValue(1));
    // Mode 1 has no station link, so the lease is gone as soon as the mode has changed, and not
    // earlier.
    QCOMPARE(result(call(model, "getNetworkSettings")).value("address"), QJsonValue("0.0.0.0"));

    // A refused write leaves nothing pending.
    QCOMPARE(errorCode(call(model, "setWiFiMode", obj(R"({"param1":9})"))), -32602);
    QCOMPARE(model.pendingWiFiMode(), std::nullopt);
}

void TestCameraModel::pendingWiFiModeRewrittenOrReset()
{
    CameraModel model({{"wifi_mode_apply_reads", 2}, {"wifi_mode_max", 3}});
    call(model, "setWiFiMode", obj(R"({"param1":2})"));
    // Uses one of the two delayed reads, so that a count that simply went on would show the
    // difference below.
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(0));
    // A second write replaces the pending mode and starts the count again.
    call(model, "setWiFiMode", obj(R"({"param1":3})"));
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(0));
    // Had the count not started again, this read would already return the new mode.
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(0));
    // The result is 3; the first written mode, 2, never showed up in a read.
    QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(3));

    // A factory reset drops a pending mode; the delay itself is kept.
    call(model, "setWiFiMode", obj(R"({"param1":1})"));
    call(model, "factoryReset");
    QCOMPARE(model.pendingWiFiMode(), std::nullopt);
    QCOMPARE(model.state().value("wifi_mode_apply_reads"), QJsonValue(2));
    // Three reads are one more than the delay, so a mode that had survived the reset would appear
    // in the last one.
    for (int read = 0; read < 3; ++read)
        QCOMPARE(result(call(model, "getWiFiMode")).value("wifi_mode"), QJsonValue(0));
}

void TestCameraModel::loadStateFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // A part of the message, not the whole of it. An empty text means that the file has to load.
    QTest::addColumn<QString>("error");  // empty: loads

    QTest::newRow("overrides") << QByteArray(R"({"serial":"S1","wifi_mode":1,"ap_scan_list":[{"ssid":"a"}]})") << QString();
    QTest::newRow("empty object") << QByteArray("{}") << QString();
    // The delimiter x is needed because "1.1.1(0)" has a bracket followed by a quote. The two
    // literals join into one JSON object.
    QTest::newRow("version and limits")
        << QByteArray(R"x({"fw_version":"1.1.1(0)","wifi_mode_max":1,"function_max":3,)x"
                      R"x("wifi_mode_apply_reads":2})x")
        << QString();
    QTest::newRow("not json") << QByteArray("{serial:1}") << "offset";
    QTest::newRow("array") << QByteArray("[]") << "not a JSON object";
    // A file is judged more strictly than overrides given to the constructor: an unknown key, a
    // wrong type or a bad list entry stops the load, and the message names it.
    QTest::newRow("unknown key") << QByteArray(R"({"serail":"S1"})") << "unknown key \"serail\"";
    QTest::newRow("wrong type") << QByteArray(R"({"wifi_enable":1})") << "\"wifi_enable\" must be a boolean";
    QTest::newRow("fraction") << QByteArray(R"({"wifi_fps":29.97})") << "\"wifi_fps\" must be a whole number";
    QTest::newRow("bad list entry") << QByteArray(R"({"bt_nearby":[{"address":"1:2"}]})") << "\"bt_nearby\" entry 0";
    // Both members are texts, as they should be, but with 120 and 64 characters the access point
    // reply would be longer than a frame.
    QTest::newRow("too long to read back")
        << QByteArray(R"({"ap_ssid":")") + QByteArray(120, 'x') + R"(","ap_password":")" + QByteArray(64, 'k') + "\"}"
        << "would not fit";
}

void TestCameraModel::loadStateFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("state.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes the buffered bytes out before the model opens the same path.
    file.close();

    QJsonObject state;
    QString why;
    const bool loaded = CameraModel::loadStateFile(path, &state, &why);
    // One comparison covers both kinds of row: success is expected exactly when no error text is
    // given.
    QCOMPARE(loaded, error.isEmpty());
    if (loaded)
        QCOMPARE(state, parse(content));
    else
        QVERIFY2(why.contains(error), qPrintable(why));

    // A missing file is a failure and not an empty state, and the message holds the file name.
    QVERIFY(!CameraModel::loadStateFile(dir.filePath("missing.json"), &state, &why));
    QVERIFY(why.contains("missing.json"));
}

// The model needs no window system, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCameraModel)
#include "test_camera_model.moc"
