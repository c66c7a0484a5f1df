// What the settings overview shows for each camera state: which rows and
// buttons, the value texts, and the catalogue wording.
#include "common/cl_progress_indicator.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/overview/overview_rig.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include "tests/peers/test_time.h"

namespace {

// "camera never answers" uses up all ten tries; at 20 ms the nine waits take about 180 ms instead
// of nine seconds.
constexpr int kShortRetryMs = 20;

// Indexed by the button number, so the order must follow the enum in ClSettingWidget. The names
// are the words used in the "buttons" column, and a changed order would put the wrong name to a
// button.
const char *const BUTTON_NAMES[ClSettingWidget::ButtonCount] = {"WiFiMode", "Network", "SDCard", "WiFiStream",
                                                                "BTPairing", "Other", "Reload"};

// Rows shown, as ranges: "0-2 27-29".
QString shownRows(ClSettingWidget &page)
{
    // Walks the rows once and joins neighbours into ranges: if rows 0 to 4 and 24 are shown, the
    // first run gives "0-4", the single row gives "24", and the result is "0-4 24". With no row
    // shown it is empty.
    QStringList parts;
    int row = 0;
    while (row < ClSettingWidget::RowCount) {
        // isVisibleTo(&page) tells whether the label would be visible if the page were shown, so
        // the tests need not open the page. Only captions are looked at; the tests check
        // separately that the values follow them.
        if (!page.captionLabel(row)->isVisibleTo(&page)) {
            ++row;
            continue;
        }
        const int first = row;
        // The bound is tested first, so captionLabel is not asked for a row past the end when the
        // last row is shown.
        while (row + 1 < ClSettingWidget::RowCount && page.captionLabel(row + 1)->isVisibleTo(&page))
            ++row;
        parts << (first == row ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(row));
        ++row;
    }
    return parts.join(QLatin1Char(' '));
}

// Lists the buttons in enum order, whatever their place on the page, so the expected text must use
// that order too. A disabled button is listed as well; whether it can be pressed is checked
// separately.
QString shownButtons(ClSettingWidget &page)
{
    QStringList names;
    for (int which = 0; which < ClSettingWidget::ButtonCount; ++which) {
        if (page.button(which)->isVisibleTo(&page))
            names << QString::fromLatin1(BUTTON_NAMES[which]);
    }
    return names.join(QLatin1Char(' '));
}

} // namespace

// Most tests run a whole read through OverviewRig and then look at the labels and buttons that
// result. construction and catalogues build a page without a camera, because they check what is
// there before any read.
class TestOverviewView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void visibility_data();
    void visibility();
    void values_data();
    void values();
    void busyAndLeaving();
    void chainErrorShowsOnlyThisRead_data();
    void chainErrorShowsOnlyThisRead();
    void catalogues_data();
    void catalogues();
};

void TestOverviewView::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    // sigBtnSDCard hands over an stAppInfo. The type has to be known to Qt's meta-type system
    // before QSignalSpy can record that argument, as busyAndLeaving needs.
    qRegisterMetaType<stAppInfo>();
}

void TestOverviewView::construction()
{
    ClSettingWidget page;
    // The same rows as for a camera with Wi-Fi off, which fits wifiEnable() being false before any
    // read.
    QCOMPARE(shownRows(page), QString("0-2 27-29"));
    QCOMPARE(shownButtons(page), QString());
    QCOMPARE(page.styleSheet(), QString("QLabel{font-size: 16px;}"));
    QVERIFY(!page.wifiEnable());
    QCOMPARE(page.wifiMode(), 0);
    // A new page counts as idle although none of its buttons is shown: enabled and visible are
    // separate states.
    QVERIFY(page.buttonsEnabled());
    QCOMPARE(page.button(ClSettingWidget::ButtonReload)->size(), QSize(160, 40));
    for (int row = 0; row < ClSettingWidget::RowCount; ++row) {
        // valueLabel gives null for a row without a value, so it has to be tested before use. The
        // shown rows must be blank until a read fills them.
        if (QLabel *value = page.valueLabel(row))
            QVERIFY(value->text().isEmpty());
    }
    QCOMPARE(page.captionLabel(ClSettingWidget::HeadingSDCard)->styleSheet(),
             QString("QLabel{font-size: 16px; font:bold;}"));
}

void TestOverviewView::visibility_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("faults");
    // Row numbers of ClSettingWidget in the form shownRows gives. A row added to or taken out of
    // the enum shifts the numbers after it, and these texts with them.
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("buttons");

    const QStringList none;
    QTest::newRow("station") << "{}" << none << "0-13 24-29" << "WiFiMode Network SDCard WiFiStream Other Reload";
    // Against the station row above just row 24 is missing, the stream type, which the camera
    // could not report. The buttons stay the same.
    QTest::newRow("station, no stream type") << "{}" << QStringList{"getWiFiStreamType:error=-32601"}
                                             << "0-13 25-29" << "WiFiMode Network SDCard WiFiStream Other Reload";
    // An access point shows rows 14 to 21 in place of the station's 6 to 13. Rows 22 and 23 belong
    // to DHCP and are left out while it is off; the next row has them. Reload is not offered in
    // this mode.
    QTest::newRow("access point, DHCP off") << R"({"wifi_mode":1,"ap_dhcp":false})" << none << "0-5 14-21 24-29"
                                            << "WiFiMode Network SDCard WiFiStream Other";
    QTest::newRow("access point, DHCP on") << R"({"wifi_mode":1})" << none << "0-5 14-29"
                                           << "WiFiMode Network SDCard WiFiStream Other";
    // Cloud mode drops rows 24 to 29 and with them the SDCard and WiFiStream buttons.
    QTest::newRow("cloud") << R"({"wifi_mode":2})" << none << "0-13" << "WiFiMode Network Other Reload";
    // Mode 3 also hides row 2, and it is the one state here that offers BTPairing.
    QTest::newRow("mode 3") << R"({"wifi_mode":3})" << none << "0-1 3-13" << "WiFiMode Network BTPairing Other Reload";
    // With Wi-Fi off mode 3 has no effect: neither its rows nor BTPairing appear.
    QTest::newRow("Wi-Fi off") << R"({"wifi_enable":false,"wifi_mode":3})" << none << "0-2 27-29" << "SDCard Other";
    // Against the row above only the Other button goes: it is not offered when the multi-function
    // setting could not be read. The access point row below loses it in the same way.
    QTest::newRow("Wi-Fi off, multi-function unknown")
        << R"({"wifi_enable":false})" << QStringList{"getMultiFunction:error=-32601"} << "0-2 27-29" << "SDCard";
    QTest::newRow("access point, multi-function unknown")
        << R"({"wifi_mode":1,"ap_dhcp":false})" << QStringList{"getMultiFunction:error=-32601"} << "0-5 14-21 24-29"
        << "WiFiMode Network SDCard WiFiStream";
    // Nothing was read, so no row may be shown; Reload is left as the way to try again.
    QTest::newRow("camera never answers") << "{}" << QStringList{"getFlip:empty"} << "" << "Reload";
}

void TestOverviewView::visibility()
{
    QFETCH(QString, state);
    QFETCH(QStringList, faults);
    QFETCH(QString, rows);
    QFETCH(QString, buttons);

    OverviewRig rig(kShortRetryMs);
    QVERIFY(rig.start(state, faults));
    // The page decides what to show from the record, so the read has to be over before rows and
    // buttons are compared.
    QVERIFY(rig.runChain());
    ClSettingWidget &page = rig.page();
    QCOMPARE(shownRows(page), rows);
    QCOMPARE(shownButtons(page), buttons);

    // Captions and values go together; what is shown is enabled; the idle
    // page's shown buttons may be pressed.
    for (int row = 0; row < ClSettingWidget::RowCount; ++row) {
        QLabel *caption = page.captionLabel(row);
        // Rows without a value label are skipped. For the others, a value shown without its
        // caption, or the other way round, would not be noticed by shownRows.
        if (QLabel *value = page.valueLabel(row))
            QCOMPARE(value->isVisibleTo(&page), caption->isVisibleTo(&page));
        if (caption->isVisibleTo(&page))
            QVERIFY(caption->isEnabled());
    }
    for (int which = 0; which < ClSettingWidget::ButtonCount; ++which) {
        if (page.button(which)->isVisibleTo(&page))
            QVERIFY(page.button(which)->isEnabled());
    }
}

void TestOverviewView::values_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("faults");
    // An int column, so the enum values in the rows are cast: QFETCH needs the very type that was
    // stored.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");

    const QStringList none;
    QTest::newRow("firmware") << "{}" << none << int(ClSettingWidget::RowFwVersion) << "4.1.0(20240611)";
    QTest::newRow("serial") << "{}" << none << int(ClSettingWidget::RowSerialNumber) << "MV2406A00123";
    QTest::newRow("signal level") << "{}" << none << int(ClSettingWidget::RowRssi) << "-52dBm";
    // A failed signal reading does not stop the chain; the row shows dashes instead of an old or
    // made-up level.
    QTest::newRow("signal level error") << "{}" << QStringList{"getWifiQuality:error=-32601"}
                                        << int(ClSettingWidget::RowRssi) << "---";
    QTest::newRow("Wi-Fi resolution") << "{}" << none << int(ClSettingWidget::RowWiFiResolution) << "1280 x 720";
    QTest::newRow("Wi-Fi frame rate") << "{}" << none << int(ClSettingWidget::RowWiFiFramerate) << "30fps";
    QTest::newRow("recording resolution") << R"({"rec_width":640,"rec_height":360})" << none
                                          << int(ClSettingWidget::RowRecResolution) << "640 x 360";
    QTest::newRow("recording frame rate") << "{}" << none << int(ClSettingWidget::RowRecFramerate) << "15fps";
    QTest::newRow("MAC address") << "{}" << none << int(ClSettingWidget::RowMacAddress) << "02:4D:56:06:A1:23";
    // The text is shown as the camera sent it, without translation.
    QTest::newRow("inet as received") << R"({"sta_inet":"static"})" << none << int(ClSettingWidget::RowInet)
                                      << "static";
    QTest::newRow("static address") << R"({"sta_inet":"static"})" << none << int(ClSettingWidget::RowAddress)
                                    << "192.168.1.80";
    QTest::newRow("stream type RTSP") << "{}" << none << int(ClSettingWidget::RowStreamType) << "RTSP";
    QTest::newRow("stream type MJPEG") << R"({"stream_type":1})" << none << int(ClSettingWidget::RowStreamType)
                                       << "MJPEG";
    // The camera is set to MJPEG, but the request fails. The default type 0 is stored and shown as
    // RTSP, not the value the camera holds.
    QTest::newRow("stream type after error") << R"({"stream_type":1})" << QStringList{"getWiFiStreamType:error=-1"}
                                             << int(ClSettingWidget::RowStreamType) << "RTSP";
    QTest::newRow("station mode") << "{}" << none << int(ClSettingWidget::RowWiFiMode) << "Station Mode";
    // An unknown mode gets the text of the station, in line with the requests that are sent for
    // it.
    QTest::newRow("mode 7") << R"({"wifi_mode":7})" << none << int(ClSettingWidget::RowWiFiMode) << "Station Mode";
    QTest::newRow("access point mode") << R"({"wifi_mode":1})" << none << int(ClSettingWidget::RowWiFiMode)
                                       << "Access Point Mode";
    QTest::newRow("cloud mode") << R"({"wifi_mode":2})" << none << int(ClSettingWidget::RowWiFiMode)
                                << "Connecting Cloud";
    // The raw string needs its own delimiter j: the version ends in a parenthesis followed by a
    // quote, which would close a plain R"( string too early.
    QTest::newRow("mode 3 on 4.0.0") << R"j({"wifi_mode":3,"fw_version":"4.0.0(20230101)"})j" << none
                                     << int(ClSettingWidget::RowWiFiMode) << "Remote Presence";
    // The firmware version picks the name for mode 3: 3.9.12 still gets the older wording, 4.0.0
    // the newer one.
    QTest::newRow("mode 3 on 3.9.12") << R"({"wifi_mode":3,"fw_version":"3.9.12"})" << none
                                      << int(ClSettingWidget::RowWiFiMode) << "WebRTC mode";
    QTest::newRow("no multi-function") << "{}" << none << int(ClSettingWidget::RowMultiFunction) << "None";
    QTest::newRow("Wi-Fi switch") << R"({"multi_function":1})" << none << int(ClSettingWidget::RowMultiFunction)
                                  << "WiFi Enable/Disable";
    QTest::newRow("WPS on an access point") << R"({"wifi_mode":1,"multi_function":2})" << none
                                            << int(ClSettingWidget::RowMultiFunction) << "WPS Enable";
    // Value 2 is not allowed on a station, so the read clears it, and the row shows the cleared
    // value and not the one the camera started with.
    QTest::newRow("WPS cleared on a station") << R"({"multi_function":2})" << none
                                              << int(ClSettingWidget::RowMultiFunction) << "None";
    QTest::newRow("record lock") << R"({"wifi_enable":false,"multi_function":3})" << none
                                 << int(ClSettingWidget::RowMultiFunction) << "Record Button Lock";
    QTest::newRow("event notification") << R"({"wifi_mode":2,"multi_function":4})" << none
                                        << int(ClSettingWidget::RowMultiFunction) << "Event Notification";
    // The camera holds 1, but the request fails, so the row shows the same text as for no
    // function.
    QTest::newRow("multi-function unknown") << R"({"multi_function":1})" << QStringList{"getMultiFunction:error=-1"}
                                            << int(ClSettingWidget::RowMultiFunction) << "None";
    // Common start of the access-point states; arg() puts the member under test in place of %1.
    const QString ap = R"({"wifi_mode":1,%1})";
    // The ten characters of the key come out as ten asterisks; the label must not hold the key in
    // plain text.
    QTest::newRow("AP key masked") << ap.arg(R"("ap_password":"secret-key")") << none
                                   << int(ClSettingWidget::RowApKey) << "**********";
    QTest::newRow("AP key mode 5") << ap.arg(R"("ap_security":5)") << none << int(ClSettingWidget::RowApKeyMode)
                                   << "WPAPSK2_AES";
    QTest::newRow("AP key mode 1") << ap.arg(R"("ap_security":1)") << none << int(ClSettingWidget::RowApKeyMode)
                                   << "WEP";
    QTest::newRow("AP key mode 0") << ap.arg(R"("ap_security":0,"ap_password":"")") << none
                                   << int(ClSettingWidget::RowApKeyMode) << "Open";
    // A key mode without a name is shown as its number, so an unexpected value is still visible.
    QTest::newRow("AP key mode unknown") << ap.arg(R"("ap_security":9)") << none
                                         << int(ClSettingWidget::RowApKeyMode) << "9";
    QTest::newRow("AP channel") << ap.arg(R"("ap_channel":11)") << none << int(ClSettingWidget::RowApChannel) << "11";
    QTest::newRow("AP WPS on") << ap.arg(R"("ap_wps":true)") << none << int(ClSettingWidget::RowApWps)
                               << "WPS Enabled";
    QTest::newRow("AP WPS off") << ap.arg(R"("ap_wps":false)") << none << int(ClSettingWidget::RowApWps)
                                << "WPS Disabled";
    QTest::newRow("AP DHCP on") << ap.arg(R"("ap_dhcp":true)") << none << int(ClSettingWidget::RowApDhcp)
                                << "Enabled";
    QTest::newRow("AP DHCP off") << ap.arg(R"("ap_dhcp":false)") << none << int(ClSettingWidget::RowApDhcp)
                                 << "Disabled";
    // DHCP is on here because the row with the start address is shown only then.
    QTest::newRow("AP DHCP start") << ap.arg(R"("ap_dhcp":true)") << none << int(ClSettingWidget::RowApDhcpStart)
                                   << "192.168.10.100";
}

void TestOverviewView::values()
{
    QFETCH(QString, state);
    QFETCH(QStringList, faults);
    QFETCH(int, row);
    QFETCH(QString, text);

    OverviewRig rig(kShortRetryMs);
    QVERIFY(rig.start(state, faults));
    QVERIFY(rig.runChain());
    // A box would mean that the read stopped early and the label might be unfilled, so this is
    // checked before the text.
    QCOMPARE(rig.boxes().seen.size(), 0);
    // The label is used without a null check, so a row in values_data must be one that has a value
    // label, not a heading.
    QCOMPARE(rig.page().valueLabel(row)->text(), text);
}

void TestOverviewView::busyAndLeaving()
{
    OverviewRig rig(kShortRetryMs);
    QVERIFY(rig.start("{}"));
    ClSettingWidget &page = rig.page();
    QVERIFY(rig.runChain());
    auto *spinner = page.findChild<ClProgressIndicator *>();
    QVERIFY(spinner->isHidden());

    // While the chain runs every button is disabled and the spinner turns.
    page.slotBtnReload();
    QVERIFY(!page.buttonsEnabled());
    QVERIFY(!spinner->isHidden());
    for (int which = 0; which < ClSettingWidget::ButtonCount; ++which)
        QVERIFY(!page.button(which)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page.buttonsEnabled(), test_time::waitMs(10000));
    QVERIFY(spinner->isHidden());

    // A navigation button is taken once: it hands over the record and every
    // button is off until the page is shown again, so a second quick press
    // opens nothing.
    QSignalSpy leaving(&page, &ClSettingWidget::sigBtnSDCard);
    QSignalSpy other(&page, &ClSettingWidget::sigBtnOther);
    // The first press goes through the real button. The next two call the slots directly, because
    // a disabled button would swallow a click and the guard inside the slots would go untested.
    page.button(ClSettingWidget::ButtonSDCard)->click();
    page.slotBtnOther();
    page.slotBtnSDCard();
    QCOMPARE(leaving.size(), 1);
    QCOMPARE(other.size(), 0);
    // The record travels with the signal; the serial number shows that it is the one just read and
    // not an empty one.
    QCOMPARE(leaving.first().first().value<stAppInfo>().serialNumber, QString("MV2406A00123"));
    QVERIFY(!spinner->isHidden());
    for (int which = 0; which < ClSettingWidget::ButtonCount; ++which)
        QVERIFY(!page.button(which)->isEnabled());
    // The page stays busy after it has handed over. Nothing in this test shows it again, so the
    // buttons must still be off at the end.
    QVERIFY(!page.buttonsEnabled());
}

void TestOverviewView::chainErrorShowsOnlyThisRead_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("faults");
    // How many times the chain is run on the same page. The fault is set so that the last run is
    // the one that fails.
    QTest::addColumn<int>("visits");
    QTest::addColumn<QString>("rows");

    // First visit: nothing was shown before.
    QTest::newRow("first visit, getWiFiMode fails") << "{}" << QStringList{"getWiFiMode:error=-32602"} << 1 << "0-2";
    // The chain stops at its second step with only getFlip answered, which is not enough for any
    // row.
    QTest::newRow("first visit, getProductionNumber fails")
        << "{}" << QStringList{"getProductionNumber:error=-32603"} << 1 << "";
    // Second visit: a whole access-point read first, then a read that stops
    // after the Wi-Fi mode; what only the first read gave is gone.
    QTest::newRow("second visit, getAPModeAPConfig fails")
        << R"({"wifi_mode":1})" << QStringList{"getAPModeAPConfig:ok*1", "getAPModeAPConfig:error=-32603"} << 2
        << "0-4 24";
    // The first getFWVersion succeeds and later ones fail. The second read stops at step 3, so
    // only row 1 is left, and the access-point rows of the first visit must be gone.
    QTest::newRow("second visit, getFWVersion fails")
        << R"({"wifi_mode":1})" << QStringList{"getFWVersion:ok*1", "getFWVersion:error=-32061"} << 2 << "1";
}

// After an error reply that ends the chain the page shows only what this read
// gave, and offers Reload and nothing else.
void TestOverviewView::chainErrorShowsOnlyThisRead()
{
    QFETCH(QString, state);
    QFETCH(QStringList, faults);
    QFETCH(int, visits);
    QFETCH(QString, rows);

    OverviewRig rig(kShortRetryMs);
    QVERIFY(rig.start(state, faults));
    for (int visit = 0; visit < visits; ++visit)
        QVERIFY(rig.runChain());
    ClSettingWidget &page = rig.page();
    // One box in all: in the rows with two visits it comes from the second, so the first read was
    // whole and had rows to leave behind.
    QCOMPARE(rig.boxes().seen.size(), 1);
    QCOMPARE(shownRows(page), rows);
    QCOMPARE(shownButtons(page), QString("Reload"));
    QVERIFY(page.button(ClSettingWidget::ButtonReload)->isEnabled());
    for (int row = 0; row < ClSettingWidget::RowCount; ++row) {
        // Values must disappear with their captions; otherwise text from an earlier read could
        // stay on the page without a caption.
        if (QLabel *value = page.valueLabel(row))
            QCOMPARE(value->isVisibleTo(&page), page.captionLabel(row)->isVisibleTo(&page));
    }

    // Reload reads the camera again.
    const int sent = rig.loggedMethods().size();
    page.button(ClSettingWidget::ButtonReload)->click();
    QVERIFY(!page.buttonsEnabled());
    // The fault is still set, so this read may stop again. The wait ends in either case, because
    // the page becomes idle after a failed read too.
    QTRY_VERIFY_WITH_TIMEOUT(page.buttonsEnabled(), test_time::waitMs(10000));
    // "sent" is the number of requests logged before the click, so this index is the first one
    // after it. value() gives an empty string if nothing was sent, and the comparison then fails
    // cleanly.
    QCOMPARE(rig.loggedMethods().value(sent), QString("getFlip"));
}

void TestOverviewView::catalogues_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("row");
    // Must match to the character. The SSID rows show why: the access point's caption has no colon
    // and the station's has one, so each needs its own catalogue entry.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reload");

    QTest::newRow("en firmware") << "en" << int(ClSettingWidget::RowFwVersion) << "Firmware Version:"
                                 << "Setting confirmation" << "Reload";
    QTest::newRow("en mode") << "en" << int(ClSettingWidget::RowInet) << "Mode:" << "Setting confirmation" << "Reload";
    QTest::newRow("en AP SSID") << "en" << int(ClSettingWidget::RowApSsid) << "SSID" << "Setting confirmation"
                                << "Reload";
    QTest::newRow("en SSID") << "en" << int(ClSettingWidget::RowSsid) << "SSID:" << "Setting confirmation" << "Reload";
    QTest::newRow("ja heading") << "ja" << int(ClSettingWidget::HeadingWiFi) << QString::fromUtf8("WiFi設定")
                                << QString::fromUtf8("設定画面") << QString::fromUtf8("リロード");
    QTest::newRow("ja DHCP start") << "ja" << int(ClSettingWidget::RowApDhcpStart)
                                   << QString::fromUtf8("ＤＨＣＰ 開始ＩＰアドレス") << QString::fromUtf8("設定画面")
                                   << QString::fromUtf8("リロード");
}

void TestOverviewView::catalogues()
{
    QFETCH(QString, language);
    QFETCH(int, row);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, reload);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/%1").arg(language)));
    // Installed before the page is built, because the page takes its texts while it is
    // constructed.
    QCoreApplication::installTranslator(&translator);
    ClSettingWidget page;
    // Taken out again at once, so that the next row starts without this language. The finished
    // page keeps the texts it was built with, and those are compared below.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(page.captionLabel(row)->text(), caption);
    QStringList labels;
    // The title is looked for among all labels of the page, at any depth. If it is not there, the
    // failure message lists the texts that were found.
    for (QLabel *label : page.findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains(title), qPrintable(labels.join(", ")));
    QCOMPARE(page.button(ClSettingWidget::ButtonReload)->text(), reload);
}

QTEST_MAIN(TestOverviewView)
#include "test_overview_view.moc"
