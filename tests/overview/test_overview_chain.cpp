// The settings overview's read chain against simulated cameras over the real
// USB link: which requests each camera state leads to, in which order.
#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/cl_uvc_controller.h"
#include "tests/overview/overview_rig.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Short enough for the tables; the budget test keeps the page's own delay.
constexpr int kShortRetryMs = 20;

// Builds an answer as the page receives it, so a test can feed slotRecvCommand by hand without a
// camera. METHOD says which request is being answered, and RESULT holds the raw bytes of the whole
// JSON-RPC reply; an empty array stands for an empty reply.
EL_CMD reply(const QString &method, const QByteArray &result)
{
    EL_CMD cmd = makeTagCommand(CMD_JSONRPC());
    cmd.insert(QStringLiteral("METHOD"), method);
    cmd.insert(QStringLiteral("RESULT"), result);
    return cmd;
}

// Reads the first argument of each recorded signal as an EL_CMD, so the spy must watch a signal
// that carries the command first, as sigSendReqCmd does. With another type the conversion gives an
// empty command and the list holds empty names.
QStringList sentMethods(const QSignalSpy &spy)
{
    QStringList methods;
    for (const QList<QVariant> &args : spy)
        methods << args.first().value<EL_CMD>().value(QStringLiteral("METHOD")).toString();
    return methods;
}

// After a read that stopped before its end only Reload is offered, enabled.
bool onlyReloadOffered(ClSettingWidget &page)
{
    for (int which = 0; which < ClSettingWidget::ButtonCount; ++which) {
        const bool reload = which == ClSettingWidget::ButtonReload;
        // One condition covers both cases. For Reload it fails if the button is hidden or
        // disabled; for the others it fails if the button is not hidden or is still enabled.
        // isHidden() looks at the widget's own state, so the page need not be on screen.
        if (page.button(which)->isHidden() == reload || page.button(which)->isEnabled() != reload)
            return false;
    }
    return true;
}

} // namespace

// Some tests go through OverviewRig and a simulated camera, where the request log shows what was
// sent: roads, record and emptyReplyBudget. flipKinds, reloadKeepsWhatIsLeftOfTheBudget and
// linkTimeoutObject put replies straight into a lone page, and leavingStopsTheRetry does so to the
// page inside the main window.
class TestOverviewChain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roads_data();
    void roads();
    void record_data();
    void record();
    void flipKinds_data();
    void flipKinds();
    void emptyReplyBudget();
    void reloadKeepsWhatIsLeftOfTheBudget();
    void linkTimeoutObject();
    void leavingStopsTheRetry();
};

void TestOverviewChain::initTestCase()
{
    // The platform has to be chosen before a test builds a rig or a window. MORVU_SIM_DIR must
    // come from the environment of the test run; if it is empty this function fails and Qt Test
    // skips the rest.
    qputenv("MORVU_PLATFORM", "sim");
    QVERIFY(!qEnvironmentVariableIsEmpty("MORVU_SIM_DIR"));
}

void TestOverviewChain::roads_data()
{
    QTest::addColumn<QString>("state");
    // Each fault names a request and the way it is answered. "*1" limits it to the first such
    // request: with "getWiFiEnable:empty*1" the chain stops at step 9, starts over and then gets
    // past step 9. Without a count the fault stays on.
    QTest::addColumn<QStringList>("faults");
    // Numbers and ranges that stepMethods turns into method names. Step 1 is getFlip, 9
    // getWiFiEnable, 13 getWiFiMode and 14 setMultiFunction. The steps after 14 depend on the
    // Wi-Fi mode, so "1-13 17-20" is a station read in which nothing had to be cleared.
    QTest::addColumn<QString>("steps");      // steps sent, in order
    QTest::addColumn<QString>("message");    // box shown at the end, if any

    const QString noReply = QString::fromLatin1(TEXT_NO_REPLY_ERROR);
    const QStringList none;

    // Every step answers.
    QTest::newRow("station") << "{}" << none << "1-13 17-20" << "";
    // An access point takes steps 15, 16 and 18 and leaves out 17 and 20 of the station road.
    // Value 2 is allowed in this mode, so step 14 is not sent.
    QTest::newRow("access point, multi-function WPS") << R"({"wifi_mode":1,"multi_function":2})" << none
                                                     << "1-13 15 16 18 19" << "";
    QTest::newRow("cloud") << R"({"wifi_mode":2})" << none << "1-13 17 19 20" << "";
    QTest::newRow("mode 3") << R"({"wifi_mode":3})" << none << "1-13 17 19 20 21" << "";
    // A mode outside the known ones takes the same road as a station.
    QTest::newRow("mode 7 as station") << R"({"wifi_mode":7})" << none << "1-13 17-20" << "";
    // With Wi-Fi off the reported mode does not count: mode 1 would lead to 15 and 16, but the
    // station road is taken.
    QTest::newRow("Wi-Fi off, mode 1") << R"({"wifi_enable":false,"wifi_mode":1})" << none << "1-13 17-20" << "";

    // The multi-function value the Wi-Fi state does not allow is cleared.
    QTest::newRow("station, WPS cleared") << R"({"multi_function":2})" << none << "1-14 17-20" << "";
    QTest::newRow("access point, event notification cleared") << R"({"wifi_mode":1,"multi_function":4})" << none
                                                              << "1-14 15 16 18 19" << "";
    QTest::newRow("cloud, event notification kept") << R"({"wifi_mode":2,"multi_function":4})" << none
                                                    << "1-13 17 19 20" << "";
    QTest::newRow("mode 3, Wi-Fi switch cleared") << R"({"wifi_mode":3,"multi_function":1})" << none
                                                  << "1-14 17 19 20 21" << "";
    QTest::newRow("Wi-Fi off, record lock kept") << R"({"wifi_enable":false,"multi_function":3})" << none
                                                 << "1-13 17-20" << "";
    QTest::newRow("Wi-Fi off, Wi-Fi switch cleared") << R"({"wifi_enable":false,"multi_function":1})" << none
                                                     << "1-14 17-20" << "";
    // A station would clear value 2 with step 14, as in "station, WPS cleared". Here
    // getMultiFunction fails, so the value is not known and the camera's setting must be left as
    // it is.
    QTest::newRow("multi-function unknown, never cleared")
        << R"({"multi_function":2})" << QStringList{"getMultiFunction:error=-32601,Method not found"}
        << "1-13 17-20" << "";

    // Older firmware: the tolerated errors store defaults and go on.
    QTest::newRow("getWiFiEnable error") << "{}" << QStringList{"getWiFiEnable:error=-32601,Method not found"}
                                         << "1-9 13 17-20" << "";
    // Six failing requests leave the road unchanged. Whether an error is tolerated depends on the
    // step and not just on the code: -32603 passes at getWifiQuality here but ends the chain at
    // getAPModeIPConfig below.
    QTest::newRow("every tolerated error")
        << R"({"flip_kind":0})"
        << QStringList{"getSystemParamLimit:error=-32601", "getNTPSetting:error=-32601",
                       "getEncodeConfig:error=-32601", "getRecordConfig:error=-32601",
                       "getWiFiStreamType:error=-32601", "getWifiQuality:error=-32603"}
        << "1-13 17-20" << "";

    // An empty reply starts the chain again from its first step.
    QTest::newRow("empty reply mid-chain") << "{}" << QStringList{"getWiFiEnable:empty*1"} << "1-9 1-13 17-20" << "";

    // Errors where the chain cannot go on: the framework's text, then idle.
    QTest::newRow("getFWVersion power error") << "{}" << QStringList{"getFWVersion:error=-32061"} << "1-3"
                                              << QString::fromLatin1(TEXT_CAMERA_ERROR_POWER);
    QTest::newRow("getWiFiMode parameter error") << "{}" << QStringList{"getWiFiMode:error=-32602"} << "1-13"
                                                 << QString::fromLatin1(TEXT_CAMERA_ERROR_PARAMETERS);
    // Step 14 writes to the camera and is not a tolerant step: when the clearing fails, the chain
    // stops there and steps 17 to 20 are not sent.
    QTest::newRow("setMultiFunction error") << R"({"multi_function":2})"
                                            << QStringList{"setMultiFunction:error=-32000"} << "1-14"
                                            << QString::fromLatin1(TEXT_UNKNOWN_ERROR);
    QTest::newRow("getAPModeIPConfig error") << R"({"wifi_mode":1})" << QStringList{"getAPModeIPConfig:error=-32603"}
                                             << "1-13 15 16" << QString::fromLatin1(TEXT_CAMERA_ERROR_POWER);
    // -32601 is tolerated at several earlier steps, but not at step 21. The whole road has been
    // sent by then, and still the read counts as failed and the message is shown.
    QTest::newRow("getWebRTCAutoResponse error") << R"({"wifi_mode":3})"
                                                 << QStringList{"getWebRTCAutoResponse:error=-32601"}
                                                 << "1-13 17 19 20 21" << QString::fromLatin1(TEXT_UNKNOWN_ERROR);

    // "TIMEOUT" ends the chain even at a step that tolerates errors.
    QTest::newRow("TIMEOUT message at a tolerant step") << "{}" << QStringList{"getNTPSetting:error=-32000,TIMEOUT*1"}
                                                        << "1-7" << noReply;
    // The link's own time-out: the camera never finishes its reply.
    QTest::newRow("link time-out") << "{}" << QStringList{"getModelName:pending*1"} << "1-4" << noReply;
}

void TestOverviewChain::roads()
{
    QFETCH(QString, state);
    QFETCH(QStringList, faults);
    QFETCH(QString, steps);
    QFETCH(QString, message);

    // The 20 ms retry delay keeps the row with an empty reply quick; it is also well below the 100
    // ms wait after the run, so a stray retry would reach the log before it is compared.
    OverviewRig rig(kShortRetryMs, 40);
    QVERIFY(rig.start(state, faults));
    QVERIFY(rig.runChain());
    QTest::qWait(100);  // nothing more follows

    // The log is compared whole and in order, so a request that is missing, doubled or out of
    // place fails the row.
    QCOMPARE(rig.loggedMethods(), stepMethods(steps));
    for (const QJsonObject &request : rig.loggedRequests()) {
        const QJsonArray params = request.value(QStringLiteral("params")).toArray();
        // setMultiFunction is the one request of the chain with a parameter, and the value must be
        // 0, which clears the function. Every other request has to go out with empty parameters.
        if (request.value(QStringLiteral("method")).toString() == QLatin1String("setMultiFunction"))
            QCOMPARE(params, QJsonArray({QJsonObject{{"function", 0}}}));
        else
            QVERIFY(params.isEmpty());
    }

    // The page ends idle either way; a message comes before the page is idle.
    ClSettingWidget &page = rig.page();
    // Idle means that the buttons are enabled again and the spinner is gone. Both are checked for
    // whole and for stopped reads, since a page left busy could not be used to try again.
    QVERIFY(page.buttonsEnabled());
    QVERIFY(page.findChild<ClProgressIndicator *>()->isHidden());
    const QList<SeenBox> &seen = rig.boxes().seen;
    if (message.isEmpty()) {
        QCOMPARE(seen.size(), 0);
    } else {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, message);
        QCOMPARE(seen.first().icon, QMessageBox::NoIcon);
        // The rig noted the page's state at the moment the box appeared. False means the page was
        // still busy then, so it turned idle after the message and not before.
        QVERIFY(!seen.first().pageStateAtShow);
        // Whatever stopped the read (an error, a time-out, no answer), only
        // Reload is offered: no page opens on a record not read whole.
        QVERIFY(onlyReloadOffered(page));
    }
}

void TestOverviewChain::record_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("faults");
    // Holds just the members a row is about; the others are not compared.
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("default camera") << "{}" << QStringList()
        << QVariantMap{{"serialNumber", "MV2406A00123"}, {"firmwareVersion", "4.1.0(20240611)"},
                       {"multiFunctionMax", 4}, {"wifiModeMax", 3}, {"ntpSupported", true},
                       {"ntpServer", "ntp.example.org"}, {"ntpInterval", 60}, {"wifiEnabled", true},
                       {"streamTypeSupported", true}, {"recGop", 30}, {"wifiGop", 30}, {"dhcp", true},
                       {"address", "192.168.1.57"}, {"wifiWidth", 1280}, {"recFps", 15}, {"uvcFps", 30},
                       {"multiFunctionKnown", true}};
    // A GOP the camera leaves out is stored as -1, which keeps it apart from a reported value such
    // as 30. The recording bit rate from the same camera is still taken over.
    QTest::newRow("no GOPs reported") << R"({"gop_reported":false,"rec_bps":3000000})" << QStringList()
        << QVariantMap{{"recGop", -1}, {"wifiGop", -1}, {"recBitRate", 3000000}};
    // The simulated camera is the default one, which would give a multiFunctionMax of 4 and a
    // wifiModeMax of 3. The 3 and 1 expected here can therefore come only from the defaults stored
    // on an error.
    QTest::newRow("older firmware defaults")
        << "{}"
        << QStringList{"getSystemParamLimit:error=-32601", "getNTPSetting:error=-32601",
                       "getEncodeConfig:error=-32601", "getRecordConfig:error=-32601",
                       "getWiFiStreamType:error=-32601", "getMultiFunction:error=-32601"}
        << QVariantMap{{"multiFunctionMin", 0}, {"multiFunctionMax", 3}, {"wifiModeMin", 0}, {"wifiModeMax", 1},
                       {"ntpSupported", false}, {"ntpEnable", false}, {"ntpServer", ""}, {"ntpInterval", 1},
                       {"recBitRate", 2000000}, {"wifiBitRate", 4000000}, {"uvcQuality", 80}, {"recGop", -1},
                       {"recordEnable", false}, {"sdAutoDelete", true}, {"recordType", 0}, {"streamType", 0},
                       {"streamTypeSupported", false}, {"multiFunctionKnown", false}, {"multiFunction", 0}};
    // The entry record carries 1234 and 7: the skipped steps leave them.
    QTest::newRow("getWiFiEnable error keeps the entry values")
        << R"({"wifi_enable":false,"stream_type":1})" << QStringList{"getWiFiEnable:error=-32601"}
        << QVariantMap{{"wifiEnabled", true}, {"streamTypeSupported", false}, {"recBitRate", 1234},
                       {"streamType", 7}};
    // The record must hold 0 and not the reported 1, because later code reads the mode from it.
    // The SSID shows that the station settings were read as well.
    QTest::newRow("Wi-Fi off, mode 1 read as station") << R"({"wifi_enable":false,"wifi_mode":1})" << QStringList()
        << QVariantMap{{"wifiEnabled", false}, {"wifiMode", 0}, {"ssid", "Morvu-Office"}};
    // After step 14 the record holds the cleared value and not the 2 read before, so page and
    // camera agree without another read.
    QTest::newRow("multi-function cleared") << R"({"multi_function":2})" << QStringList()
        << QVariantMap{{"multiFunction", 0}, {"multiFunctionKnown", true}};
    QTest::newRow("access point") << R"({"wifi_mode":1,"ap_dhcp":false,"ap_wps":false})" << QStringList()
        << QVariantMap{{"wifiMode", 1}, {"apSsid", "Morvu-A00123"}, {"apKey", "morvu-a00123"}, {"apKeyMode", 5},
                       {"apChannel", 6}, {"apWps", false}, {"apDhcp", false}, {"apAddress", "192.168.10.1"}};
    QTest::newRow("mode 3 auto response") << R"({"wifi_mode":3,"webrtc_auto_response":true})" << QStringList()
        << QVariantMap{{"wifiMode", 3}, {"autoResponse", true}};
}

void TestOverviewChain::record()
{
    QFETCH(QString, state);
    QFETCH(QStringList, faults);
    QFETCH(QVariantMap, expected);

    // Marker values that no default or simulated camera setting here uses. If a step stores its
    // result they are overwritten; if the step is skipped they are still there at the end.
    stAppInfo entry;
    entry.recBitRate = 1234;
    entry.streamType = 7;
    OverviewRig rig(kShortRetryMs);
    QVERIFY(rig.start(state, faults));
    QVERIFY(rig.runChain(entry));
    // No box means that the chain reached its end, so the record compared below is from a whole
    // read.
    QCOMPARE(rig.boxes().seen.size(), 0);

    const stAppInfo &info = rig.page().appInfo();
    // Every member a row may name has to be listed here; a new key in record_data needs its entry
    // in this map too.
    const QVariantMap actual{
        {"serialNumber", info.serialNumber}, {"firmwareVersion", info.firmwareVersion},
        {"multiFunctionMin", info.multiFunctionMin}, {"multiFunctionMax", info.multiFunctionMax},
        {"wifiModeMin", info.wifiModeMin}, {"wifiModeMax", info.wifiModeMax},
        {"ntpSupported", info.ntpSupported}, {"ntpEnable", info.ntpEnable}, {"ntpServer", info.ntpServer},
        {"ntpInterval", info.ntpInterval}, {"wifiEnabled", info.wifiEnabled}, {"wifiMode", info.wifiMode},
        {"streamTypeSupported", info.streamTypeSupported}, {"streamType", info.streamType},
        {"recBitRate", info.recBitRate}, {"wifiBitRate", info.wifiBitRate}, {"uvcQuality", info.uvcQuality},
        {"recGop", info.recGop}, {"wifiGop", info.wifiGop}, {"recordEnable", info.recordEnable},
        {"sdAutoDelete", info.sdAutoDelete}, {"recordType", info.recordType}, {"dhcp", info.dhcp},
        {"address", info.address}, {"ssid", info.ssid}, {"wifiWidth", info.wifiWidth}, {"recFps", info.recFps},
        {"uvcFps", info.uvcFps}, {"multiFunctionKnown", info.multiFunctionKnown},
        {"multiFunction", info.multiFunction}, {"apSsid", info.apSsid}, {"apKey", info.apKey},
        {"apKeyMode", info.apKeyMode}, {"apChannel", info.apChannel}, {"apWps", info.apWps},
        {"apDhcp", info.apDhcp}, {"apAddress", info.apAddress}, {"autoResponse", info.autoResponse}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Without this check a key missing from the map would give an empty string, which equals
        // the empty ntpServer expected by the older firmware row and would pass unnoticed.
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        // Compared as text, so the exact integer type of a record member does not matter: 30 is
        // "30" either way. A bool gives "true" or "false" and does not match a number.
        QCOMPARE(actual.value(it.key()).toString(), it.value().toString());
    }
}

void TestOverviewChain::flipKinds_data()
{
    QTest::addColumn<QByteArray>("result");   // first result element of the "getFlip" answer
    // The kind follows from which members the reply has, not from their values: flip with vertical
    // gives 1, flip with horizontal gives 2, and without flip it is 0.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("horizontal");

    QTest::newRow("flip and vertical") << QByteArray(R"({"flip":true,"vertical":true})") << 1 << true << true << false;
    QTest::newRow("flip and horizontal") << QByteArray(R"({"flip":false,"horizontal":true})") << 2 << false << false
                                         << true;
    // When both directions are present horizontal decides the kind: 2, although vertical alone
    // would have given 1.
    QTest::newRow("all three") << QByteArray(R"({"flip":true,"vertical":false,"horizontal":true})") << 2 << true
                               << false << true;
    // Without a flip member the other two are not taken over: both are true in the reply and false
    // in the record.
    QTest::newRow("no flip member") << QByteArray(R"({"vertical":true,"horizontal":true})") << 0 << false << false
                                    << false;
}

void TestOverviewChain::flipKinds()
{
    QFETCH(QByteArray, result);
    QFETCH(int, kind);
    QFETCH(bool, flip);
    QFETCH(bool, vertical);
    QFETCH(bool, horizontal);

    ClSettingWidget page;
    // The spy must exist before setAppInfo, because that call starts the read and sends getFlip.
    QSignalSpy sent(&page, &ClBaseWidget::sigSendReqCmd);
    page.setAppInfo(stAppInfo());
    page.slotRecvCommand(reply("getFlip", R"({"id":1,"jsonrpc":"2.0","result":[)" + result + "]}"));
    // The second request shows that the answer was accepted and the chain moved on, for every kind
    // including 0.
    QCOMPARE(sentMethods(sent), QStringList({"getFlip", "getProductionNumber"}));
    QCOMPARE(page.appInfo().flipKind, kind);
    QCOMPARE(page.appInfo().flip, flip);
    QCOMPARE(page.appInfo().flipVertical, vertical);
    QCOMPARE(page.appInfo().flipHorizontal, horizontal);
}

void TestOverviewChain::emptyReplyBudget()
{
    // The page's own 1000 ms between tries.
    OverviewRig rig;
    // No count on the fault: every getFlip gets an empty reply, so the chain cannot get past its
    // first step and uses up all its tries.
    QVERIFY(rig.start("{}", {"getFlip:empty"}));
    QList<qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    // Connected before the run so that the first request is timed too; nine gaps need all ten
    // times.
    QObject::connect(&rig.page(), &ClBaseWidget::sigSendReqCmd, &rig.page(),
                     [&](EL_CMD) { sentAt << clock.elapsed(); });
    // Ten tries have nine waits of 1000 ms between them, so the run takes at least nine seconds;
    // the 20000 leaves room for that.
    QVERIFY(rig.runChain(stAppInfo(), 20000));
    QTest::qWait(1300);  // no eleventh try

    QCOMPARE(rig.loggedMethods(), stepMethods("1 1 1 1 1 1 1 1 1 1"));
    QCOMPARE(sentAt.size(), 10);
    // Allows a timer to fire 10 ms early. There is no upper limit, so a slow machine does not fail
    // the test.
    for (int i = 1; i < sentAt.size(); ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) >= 990, qPrintable(QString::number(sentAt.at(i) - sentAt.at(i - 1))));
    QCOMPARE(rig.boxes().seen.size(), 1);
    QCOMPARE(rig.boxes().seen.first().text, QString::fromLatin1(TEXT_NO_REPLY_ERROR));
    QVERIFY(rig.page().buttonsEnabled());
    // Nothing of this camera was read: Reload is all there is.
    QVERIFY(onlyReloadOffered(rig.page()));
}

void TestOverviewChain::reloadKeepsWhatIsLeftOfTheBudget()
{
    ClSettingWidget page(nullptr, kShortRetryMs);
    BoxCloser boxes;
    QSignalSpy sent(&page, &ClBaseWidget::sigSendReqCmd);
    // A result with one empty object is still an answer: the chain goes on to the next step. That
    // differs from "{}" and from no bytes at all, which both count as empty replies below.
    const QByteArray answer(R"({"id":1,"jsonrpc":"2.0","result":[{}]})");
    const QByteArray nothing;

    // An empty reply at the second step starts again from the first.
    page.setAppInfo(stAppInfo());
    page.slotRecvCommand(reply("getFlip", answer));
    page.slotRecvCommand(reply("getProductionNumber", nothing));
    // The third request comes after the retry delay, so it has to be waited for. It is getFlip
    // again and not the step that got no answer.
    QTRY_COMPARE(sent.size(), 3);
    QCOMPARE(sentMethods(sent), QStringList({"getFlip", "getProductionNumber", "getFlip"}));
    for (int i = 0; i < 2; ++i) {
        // "{}" without a result uses up a try just like a reply with no bytes. The restarted
        // requests bring the count to 4 and then 5.
        page.slotRecvCommand(reply("getFlip", "{}"));
        QTRY_COMPARE(sent.size(), 4 + i);
    }
    // Ten at the start of the visit, less one at the second step and two at the first. The
    // answered getFlip in between did not refill the count.
    QCOMPARE(page.noReplyCount(), 7);

    // Reload later in the visit has only the seven that are left: six more
    // tries, and the seventh empty reply gives the message.
    sent.clear();
    // Reload sends one getFlip at once, so with the spy cleared the six retries bring the count
    // from 2 to 7.
    page.slotBtnReload();
    for (int i = 0; i < 6; ++i) {
        page.slotRecvCommand(reply("getFlip", nothing));
        QTRY_COMPARE(sent.size(), 2 + i);
    }
    QCOMPARE(boxes.seen.size(), 0);
    page.slotRecvCommand(reply("getFlip", nothing));
    QVERIFY(page.buttonsEnabled());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().text, QString::fromLatin1(TEXT_NO_REPLY_ERROR));
    // Three retry delays without a new request: after the message no retry is pending, and the
    // count stays at 7.
    QTest::qWait(kShortRetryMs * 3);
    QCOMPARE(sent.size(), 7);

    // Used up: every further empty reply of the visit shows the message at once.
    page.slotBtnReload();
    // Reload itself still sends its request, the eighth, even with no tries left. What is gone is
    // the retry after an empty reply.
    page.slotRecvCommand(reply("getFlip", "{}"));
    QVERIFY(page.buttonsEnabled());
    QCOMPARE(boxes.seen.size(), 2);
    QTest::qWait(kShortRetryMs * 3);
    QCOMPARE(sent.size(), 8);

    // A new visit has all ten again.
    page.setAppInfo(stAppInfo());
    QCOMPARE(page.noReplyCount(), 10);
}

void TestOverviewChain::linkTimeoutObject()
{
    // The link's own object has no code; at a step that tolerates errors it
    // still ends the chain with the no-reply message.
    QCOMPARE(QJsonDocument::fromJson(ClUvcController::timeoutReply()).object(),
             QJsonObject({{"error", QJsonObject{{"message", "TIMEOUT"}}}}));
    ClSettingWidget page(nullptr, kShortRetryMs);
    BoxCloser boxes;
    // Run when a box appears; its result is kept as pageStateAtShow. Reading the state after the
    // box has closed could not show which came first.
    boxes.probe = [&page] { return page.buttonsEnabled(); };
    QSignalSpy sent(&page, &ClBaseWidget::sigSendReqCmd);
    page.setAppInfo(stAppInfo());
    page.slotRecvCommand(reply("getFlip", ClUvcController::timeoutReply()));

    // A time-out is not an empty reply: it ends the read at once and getFlip is not sent again.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().text, QString::fromLatin1(TEXT_NO_REPLY_ERROR));
    QVERIFY(!boxes.seen.first().pageStateAtShow);
    QVERIFY(page.buttonsEnabled());
    QVERIFY(onlyReloadOffered(page));
    QTest::qWait(kShortRetryMs * 3);
    QCOMPARE(sent.size(), 1);

    // An error naming no step of the chain changes nothing.
    page.slotBtnReload();
    page.slotRecvCommand(reply("getAPInfo", R"({"error":{"code":-32601,"message":"x"}})"));
    QVERIFY(!page.buttonsEnabled());
    QCOMPARE(boxes.seen.size(), 1);
    // An answer naming no step makes the page idle.
    page.slotRecvCommand(reply("getAPInfo", R"({"id":1,"jsonrpc":"2.0","result":[{}]})"));
    QVERIFY(page.buttonsEnabled());
    // The two requests are the one from setAppInfo and the one from Reload; neither reply for
    // getAPInfo led to another.
    QCOMPARE(sent.size(), 2);
}

void TestOverviewChain::leavingStopsTheRetry()
{
    // The camera went away while the overview waited to try again: the main
    // window's return to the menu stops the wait.
    ClMainWidget window;
    auto *page = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    QVERIFY(page);
    QSignalSpy sent(page, &ClBaseWidget::sigSendReqCmd);
    window.slotMenuSetting();
    QTRY_COMPARE(window.currentIndex(), int(ClMainWidget::PageSetting));
    // Opening the page already sends requests, so the count is taken here and not assumed to be 0.
    const int sentBefore = sent.size();
    // The empty reply starts the wait for the next try. Going back to the menu right after it
    // falls inside that wait, since the page's own delay is 1000 ms.
    page->slotRecvCommand(reply("getFlip", QByteArray()));
    window.slotMenuWidget(stAppInfo());
    // Longer than the 1000 ms delay: a retry that was still pending would have been sent by now.
    QTest::qWait(1300);
    QCOMPARE(sent.size(), sentBefore);
}

QTEST_MAIN(TestOverviewChain)
#include "test_overview_chain.moc"
