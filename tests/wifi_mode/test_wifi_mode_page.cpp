// The Wi-Fi mode page on its own: which radios each camera is offered, which
// one starts selected, which mode Decision writes, and the request texts.
#include "tests/wifi_mode/wifi_mode_fixture.h"

#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace wifimode;

// Each test builds its own page, so request ids and selections start afresh. No camera is
// connected: what the page would send is read from `makeRequest()` or counted by a signal spy.
class TestWifiModePage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void radiosOffered_data();
    void radiosOffered();
    void clickedRadioChoosesMode_data();
    void clickedRadioChoosesMode();
    void requestTexts_data();
    void requestTexts();
    void decisionDisablesUntilReopened();
    void leftPageSendsNothing();
    void backReturnsRecordUnchanged();
    void captionsAndSizes();

private:
    // Kept for the whole run, because the tests find radios and buttons by their English captions.
    QTranslator m_translator;
};

void TestWifiModePage::initTestCase()
{
    QVERIFY(installEnglish(m_translator));
}

// `selected` and `chosen` are separate columns because they can differ: a record's mode without a
// radio shows Station mode but must still be the mode that gets written. `webRtcEnabled` is about
// the remote support radio and is checked even where that radio is hidden.
void TestWifiModePage::radiosOffered_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<int>("wifiModeMax");
    QTest::addColumn<int>("wifiMode");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("webRtcEnabled");

    // Listed in the order of `radioCaptions()`, since the test collects the visible captions in
    // that order and compares the lists as they are.
    const QStringList two{"Station mode", "AP mode"};
    const QStringList older{"Station mode", "AP mode", "Cloud mode", "Remote support mode"};
    const QStringList all = radioCaptions();
    const QStringList fw4NoCloud{"Station mode", "AP mode", "Remote Presence mode", "Remote support mode"};

    // The bracketed part after the version must not disturb the version comparison; other rows
    // leave it out.
    QTest::newRow("max 1, fw 3.x") << "3.2.0(20230101)" << 1 << 0 << two << "Station mode" << 0 << true;
    QTest::newRow("max 1, fw 3.x, AP") << "3.2.0(20230101)" << 1 << 1 << two << "AP mode" << 1 << true;
    // Just below the 4.0.0 limit. Mode 3 belongs to the remote support radio here, and to Remote
    // Presence in the 4.0.0 row.
    QTest::newRow("max 3, fw 3.255.255, mode 3") << "3.255.255" << 3 << 3 << older << "Remote support mode" << 3
                                                 << true;
    QTest::newRow("max 3, fw 0.9.0 counts as old") << "0.9.0(x)" << 3 << 3 << older << "Remote support mode" << 3
                                                   << true;
    QTest::newRow("max 2, fw 3.x, cloud") << "3.0.0" << 2 << 2 << QStringList{"Station mode", "AP mode", "Cloud mode"}
                                          << "Cloud mode" << 2 << true;
    QTest::newRow("fw 4.0.0, max 3, mode 3") << "4.0.0(20240101)" << 3 << 3 << all << "Remote Presence mode" << 3
                                             << false;
    // From 4.0.0 on both remote radios are shown even with a maximum of 1, so only Cloud mode is
    // missing.
    QTest::newRow("fw 4.x, max 1") << "4.1.0(20240611)" << 1 << 0 << fw4NoCloud << "Station mode" << 0 << false;
    // A mode without a radio of its own: station shown, the record's mode kept.
    QTest::newRow("mode 2 with max 1") << "3.2.0" << 1 << 2 << two << "Station mode" << 2 << true;
    QTest::newRow("mode 3 with max 2") << "3.2.0" << 2 << 3 << QStringList{"Station mode", "AP mode", "Cloud mode"}
                                       << "Station mode" << 3 << true;
    QTest::newRow("fw 4.x, mode 3 with max 1") << "4.1.0" << 1 << 3 << fw4NoCloud << "Station mode" << 3 << false;
    // No radio stands for 7 on any firmware, so Station mode is checked while `chosenMode()` stays
    // 7 and not 0.
    QTest::newRow("mode 7") << "4.1.0" << 3 << 7 << all << "Station mode" << 7 << false;
}

void TestWifiModePage::radiosOffered()
{
    QFETCH(QString, fw);
    QFETCH(int, wifiModeMax);
    QFETCH(int, wifiMode);
    QFETCH(QStringList, shown);
    QFETCH(QString, selected);
    QFETCH(int, chosen);
    QFETCH(bool, webRtcEnabled);

    ClWifiModeWidget page;
    // A previous opening with another camera must not leave anything behind.
    page.setAppInfo(cameraRecord("4.1.0", 3, 1));
    // The second call on the same page: radios shown, checked or disabled for the 4.1.0 camera
    // must all be set again for this one.
    QVERIFY(page.setAppInfo(cameraRecord(fw, wifiModeMax, wifiMode)));

    QStringList actuallyShown;
    for (const QString &caption : radioCaptions()) {
        QRadioButton *button = radio(page, caption);
        QVERIFY2(button, qPrintable(caption));
        // `isHidden()` and not `isVisible()`, because the page itself is not shown and
        // `isVisible()` would be false for its children.
        if (!button->isHidden())
            actuallyShown << caption;
    }
    QCOMPARE(actuallyShown, shown);
    QCOMPARE(radio(page, selected)->isChecked(), true);
    // Asked apart from the checked radio, because this value goes into the write request.
    QCOMPARE(page.chosenMode(), chosen);
    QCOMPARE(radio(page, "Remote support mode")->isEnabled(), webRtcEnabled);
    QVERIFY(radio(page, "Station mode")->isEnabled());
    QVERIFY(radio(page, "Remote Presence mode")->isEnabled());
}

void TestWifiModePage::clickedRadioChoosesMode_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("chosen");

    QTest::newRow("station") << "3.0.0" << "Station mode" << 0;
    QTest::newRow("access point") << "3.0.0" << "AP mode" << 1;
    QTest::newRow("cloud") << "3.0.0" << "Cloud mode" << 2;
    QTest::newRow("WebRTC below 4.0.0") << "3.0.0" << "Remote support mode" << 3;
    QTest::newRow("remote presence") << "4.0.0" << "Remote Presence mode" << 3;
    // Shown but never selectable from 4.0.0 on: the record's mode stays.
    QTest::newRow("WebRTC on 4.0.0") << "4.0.0" << "Remote support mode" << 1;
}

void TestWifiModePage::clickedRadioChoosesMode()
{
    QFETCH(QString, fw);
    QFETCH(QString, caption);
    QFETCH(int, chosen);

    ClWifiModeWidget page;
    // A maximum of 3 offers the radio of each row, and starting at mode 1 makes a click that has
    // no effect show up as 1.
    page.setAppInfo(cameraRecord(fw, 3, 1));
    QCOMPARE(page.chosenMode(), 1);
    // `click()` does nothing on a disabled button, which is why the remote support row on 4.0.0
    // expects the mode to stay 1.
    radio(page, caption)->click();
    QCOMPARE(page.chosenMode(), chosen);
}

// The texts are compared byte for byte, so key order and the absence of spaces are part of what is
// checked.
void TestWifiModePage::requestTexts_data()
{
    QTest::addColumn<int>("wifiMode");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("setWiFiMode") << 2 << "setWiFiMode"
                                 << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"setWiFiMode","params":[{"param1":2}]})");
    // The record's mode reaches the request unchanged, although no radio stands for it.
    QTest::newRow("setWiFiMode, mode without radio")
        << 7 << "setWiFiMode" << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"setWiFiMode","params":[{"param1":7}]})");
    // The parameter is a fixed 0, the value for no function, and does not come from the Wi-Fi
    // mode.
    QTest::newRow("setMultiFunction")
        << 0 << "setMultiFunction"
        << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"setMultiFunction","params":[{"function":0}]})");
    QTest::newRow("getWiFiMode") << 0 << "getWiFiMode"
                                 << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"getWiFiMode","params":[]})");
    // A method without parameters of its own still gives a complete request with an empty `params`
    // list.
    QTest::newRow("other method") << 0 << "getMultiFunction"
                                  << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"getMultiFunction","params":[]})");
}

void TestWifiModePage::requestTexts()
{
    QFETCH(int, wifiMode);
    QFETCH(QString, method);
    QFETCH(QByteArray, text);

    ClWifiModeWidget page;
    // A new page for each row, so the id expected in the text is 1.
    page.setAppInfo(cameraRecord("4.1.0", 3, wifiMode));
    QCOMPARE(page.makeRequest(method), text);
}

void TestWifiModePage::decisionDisablesUntilReopened()
{
    ClWifiModeWidget page;
    // Firmware 3.0.0 matters: from 4.0.0 on the remote support radio stays disabled, and the check
    // after reopening expects each button to be enabled.
    page.setAppInfo(cameraRecord("3.0.0", 3, 0));
    pushButton(page, "Decision>")->click();
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>())
        QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
    // Cancels the request that Decision scheduled, so that it cannot run into the reopened page.
    page.stopPendingRequests();

    page.setAppInfo(cameraRecord("3.0.0", 3, 0));
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>())
        QVERIFY2(button->isEnabled(), qPrintable(button->text()));
}

void TestWifiModePage::leftPageSendsNothing()
{
    // The delays are short so that the 300 ms wait below lies well past both; a request that was
    // not cancelled would be counted by then.
    ClWifiModeWidget page(nullptr, ClWifiModeWidget::Timings{20, 50});
    page.setAppInfo(cameraRecord("3.0.0", 3, 0));
    QSignalSpy sendSpy(&page, &ClBaseWidget::sigSendReqCmd);
    // The count of 0 at the end also covers this call: Next must schedule its first request and
    // not send it at once.
    page.slotBtnNext();
    page.stopPendingRequests();
    QTest::qWait(300);
    QCOMPARE(sendSpy.count(), 0);
}

void TestWifiModePage::backReturnsRecordUnchanged()
{
    ClWifiModeWidget page;
    const stAppInfo record = cameraRecord("4.1.0", 3, 2, true, 4);
    page.setAppInfo(record);
    // Changes the selection from mode 2 to 1, so a page that wrote its selection into the record
    // would hand back 1.
    radio(page, "AP mode")->click();
    QSignalSpy backSpy(&page, &ClBaseWidget::sigBackWidget);
    pushButton(page, "<Back")->click();
    QCOMPARE(backSpy.count(), 1);
    // The first argument of the first emission, which is the record the previous page receives.
    const auto handed = backSpy.first().first().value<stAppInfo>();
    QCOMPARE(handed.wifiMode, 2);
    QCOMPARE(handed.multiFunction, 4);
    QCOMPARE(handed.serialNumber, record.serialNumber);
}

void TestWifiModePage::captionsAndSizes()
{
    ClWifiModeWidget page;
    page.setAppInfo(cameraRecord("4.1.0", 3, 0));
    QStringList labels;
    // Empty labels are skipped, and the rest must come in this order, which is the order in which
    // they are children of the page.
    for (QLabel *label : page.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            labels << label->text();
    QCOMPARE(labels, (QStringList{"WiFi Mode Setting", "Serial Number:", "MV2406A00123", "WiFi Mode"}));

    QLabel *title = nullptr;
    for (QLabel *label : page.findChildren<QLabel *>())
        if (label->text() == "WiFi Mode Setting")
            title = label;
    // Stops here if the title was not found, before the null pointer is used.
    QVERIFY(title);
    QCOMPARE(title->styleSheet(), QString("QLabel{font-size: 24px; font:bold;}"));
    QCOMPARE(title->maximumHeight(), 40);
    QCOMPARE(pushButton(page, "<Back")->maximumSize(), QSize(160, 40));
    QCOMPARE(pushButton(page, "Decision>")->minimumSize(), QSize(160, 40));
}

QTEST_MAIN(TestWifiModePage)
#include "test_wifi_mode_page.moc"
