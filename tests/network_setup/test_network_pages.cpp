// The network set-up pages on their own, without a camera: the credentials
// page's checks and what it stores, the request texts of the station and
// access-point writes (forms, key modes, the frame limit), the access-point
// page's checks, and the wizard's page order and reply relay.
#include "gravik_tool/pages_network/cl_network_setting_widget.h"
#include "gravik_tool/pages_network/cl_network_widget.h"
#include "gravik_tool/pages_network/cl_wifi_ap_setting_widget.h"
#include "gravik_tool/pages_network/cl_wifi_setting_widget.h"
#include "tests/network_setup/network_fixture.h"
#include "tests/peers/box_closer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace netsetup;

namespace {

// Both refusal texts below are shared by the credentials and access-point pages and are compared
// whole, so a change of wording on either page has to be matched here.
const QString kSsidMissing = QStringLiteral("SSID is not set correctly.");
const QString kKeyMissing = QStringLiteral("Encryption key is not set correctly.");
// The space before the line break belongs to the expected text, since the comparison with the box
// is exact.
const QString kParameters = QStringLiteral("An error occurred in the camera. \nPlease confirm the parameters.");

// Compares vertical centres in page coordinates, so nested layouts do not matter. There is no
// upper limit on the distance: on a page with line edits, a caption whose row has none still
// yields the nearest edit of another row. It returns null if the caption is not found or the page
// has no line edit.
QLineEdit *editInRowOf(QWidget &page, const QString &caption)
{
    // Each caption label sits left of its input in one grid row: the nearest
    // line edit on the caption's height.
    QLabel *l = label(page, caption);
    if (!l)
        return nullptr;
    const int y = l->mapTo(&page, QPoint(0, l->height() / 2)).y();
    QLineEdit *best = nullptr;
    // A start value of 1073741824 pixels is beyond a real distance on the page, so the first edit
    // examined becomes the first candidate.
    int bestDistance = 1 << 30;
    for (QLineEdit *edit : page.findChildren<QLineEdit *>()) {
        const int distance = qAbs(edit->mapTo(&page, QPoint(0, edit->height() / 2)).y() - y);
        // The strict comparison keeps the edit found first when two are equally far from the
        // caption, as with two inputs side by side.
        if (distance < bestDistance) {
            best = edit;
            bestDistance = distance;
        }
    }
    return best;
}

// Unlike editInRowOf, this takes the first combo box whose centre is less than 10 pixels from the
// caption's, so 9 matches and 10 does not, and gives null if none is that close. The caption must
// exist on the page.
QComboBox *comboInRowOf(QWidget &page, const QString &caption)
{
    QLabel *l = label(page, caption);
    const int y = l->mapTo(&page, QPoint(0, l->height() / 2)).y();
    for (QComboBox *box : page.findChildren<QComboBox *>())
        if (qAbs(box->mapTo(&page, QPoint(0, box->height() / 2)).y() - y) < 10)
            return box;
    return nullptr;
}

// Sends real key events instead of setting the text, so the edit's own input handling takes part
// as it would for a user. An empty text leaves the edit cleared.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Returns the first element of the request's params array. Qt's JSON accessors give empty values
// for missing levels, so a command without a JSON text yields an empty object and the caller's
// comparison fails without a crash.
QJsonObject paramsOf(const EL_CMD &cmd)
{
    return QJsonDocument::fromJson(cmd.value("JSON").toByteArray())
        .object()
        .value("params")
        .toArray()
        .at(0)
        .toObject();
}

// Gives 0 when the command holds no readable id, which cannot be mistaken for the ids 1 and 2
// expected by the frame test.
int idOf(const EL_CMD &cmd)
{
    return QJsonDocument::fromJson(cmd.value("JSON").toByteArray()).object().value("id").toInt();
}

// Presses Next on the station page and returns the request it sends.
EL_CMD stationWrite(ClNetworkSettingWidget &page, const stAppInfo &record, bool dhcp)
{
    // The record goes in before the radio button is clicked, so the dhcp argument decides the form
    // whatever addressing the record itself brings.
    page.setAppInfo(record);
    button<QRadioButton>(page, dhcp ? "DHCP" : "Static IP")->click();
    BoxCloser closer;  // a refused request shows a box: do not hang on it
    QSignalSpy spy(&page, &ClBaseWidget::sigSendReqCmd);
    button(page, "Next>")->click();
    // QSignalSpy::wait counts only signals that arrive after it starts, so this relies on the page
    // sending from the event loop and not inside the click. On a timeout the empty command makes
    // the caller's METHOD comparison fail.
    if (!spy.wait(2000))
        return EL_CMD();
    // No reply will be given to this request, so the page's exchange is ended before its command
    // is handed to the test.
    page.stopPendingRequests();
    return spy.first().first().value<EL_CMD>();
}

} // namespace

// Qt Test calls each slot ending in _data first, then runs the slot of the same name once per row,
// with QFETCH reading that row's columns. The tests build their own pages, so they share nothing
// but the translator and can run in any order or alone.
class TestNetworkPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void titles_data();
    void titles();

    void credentialsShown_data();
    void credentialsShown();
    void credentialsNext_data();
    void credentialsNext();

    void stationForms_data();
    void stationForms();
    void stationFrameBoundary();
    void stationTooLongForAnyForm();
    void stationPollExhausted_data();
    void stationPollExhausted();

    void accessPointChecks_data();
    void accessPointChecks();
    void accessPointWrite_data();
    void accessPointWrite();

    void wizardRoads_data();
    void wizardRoads();
    void wizardRelay();

private:
    // An installed QTranslator is not owned by the application, so it is kept as a member to
    // outlive the tests, which find their widgets by English captions.
    QTranslator m_translator;
};

void TestNetworkPages::initTestCase()
{
    // A failure here makes Qt Test skip the other tests, which is wanted: without the catalogue
    // their caption lookups would mean nothing.
    QVERIFY(installCatalogue(m_translator, "en"));
}

// --- titles ------------------------------------------------------------------

void TestNetworkPages::titles_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("next");   // the addressing page's forward button

    QTest::newRow("station") << 0 << "4.1.0(1)" << "WiFi Station Setting" << "Next>";
    QTest::newRow("cloud") << 2 << "4.1.0(1)" << "WiFi Cloud Setting" << "Decision>";
    // This row and the next straddle the firmware border: 3.255.255 still gives Remote Support and
    // 4.0.0 already gives Remote Presence. The large minor and patch numbers catch a comparison
    // that does not give the major number priority.
    QTest::newRow("mode 3 below 4.0.0") << 3 << "3.255.255(1)" << "WiFi Remote Support Setting" << "Decision>";
    QTest::newRow("mode 3 from 4.0.0") << 3 << "4.0.0(1)" << "WiFi Remote Presence Setting" << "Decision>";
    QTest::newRow("unknown mode") << 7 << "4.1.0(1)" << "WiFi Station Setting" << "Next>";
}

void TestNetworkPages::titles()
{
    QFETCH(int, mode);
    QFETCH(QString, firmware);
    QFETCH(QString, title);
    QFETCH(QString, next);

    // One record feeds the credentials page, the addressing page and the wizard, so a title rule
    // changed in only one of them shows up here.
    const stAppInfo record = cameraRecord(mode, firmware);
    ClWifiSettingWidget credentials;
    credentials.setAppInfo(record);
    QVERIFY(label(credentials, title));
    ClNetworkSettingWidget addressing;
    addressing.setAppInfo(record);
    QVERIFY(label(addressing, title));
    QVERIFY(button(addressing, next));
    ClNetworkWidget wizard;
    wizard.setAppInfo(record);
    // Sub-page 0 is where these modes start. Mode 1 has no row because its road starts on sub-page
    // 4.
    QVERIFY(label(*wizard.subPage(0), title));
}

// --- credentials page ------------------------------------------------------

void TestNetworkPages::credentialsShown_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ssidEditable");
    QTest::addColumn<QString>("ssidShown");
    QTest::addColumn<QString>("keyMode");

    // With manual entry off, the SSID typed on the first visit must give way to the record's own,
    // the edit is locked, and the code WPA2A is ignored in favour of Auto.
    QTest::newRow("chosen from the scan: Auto whatever the code")
        << false << "WPA2A" << false << "Morvu-Office" << "Auto";
    QTest::newRow("manual: the record's code") << true << "WPA2A" << true << "typed before" << "WPAPSK2_AES";
    QTest::newRow("manual: WEP") << true << "WEP" << true << "typed before" << "WEP";
    QTest::newRow("manual: unknown code gives Auto") << true << "WPA3" << true << "typed before" << "Auto";
}

void TestNetworkPages::credentialsShown()
{
    QFETCH(bool, manual);
    QFETCH(QString, code);
    QFETCH(bool, ssidEditable);
    QFETCH(QString, ssidShown);
    QFETCH(QString, keyMode);

    ClWifiSettingWidget page;
    page.resize(570, 660);
    page.show();
    QLineEdit *ssid = editInRowOf(page, "SSID:");
    QLineEdit *key = editInRowOf(page, "Encryption key");
    QVERIFY(ssid && key);

    // A first visit by hand, with a key typed and shown in clear.
    stAppInfo record = cameraRecord(0);
    // The first visit is made with manual entry on, so that the SSID edit accepts typing whatever
    // the row asks for in the second visit.
    record.manualSsid = true;
    page.setAppInfo(record);
    typeInto(ssid, "typed before");
    typeInto(key, "secret-key");
    button(page, "indicate")->click();
    QCOMPARE(key->echoMode(), QLineEdit::Normal);

    // The second setAppInfo reuses the same page object on purpose: what is tested is which
    // leftovers of the first visit survive, and a fresh page would have none.
    record.manualSsid = manual;
    record.SecurityCode = code;
    // Neither this key nor the typed "secret-key" may appear afterwards; the check for an empty
    // edit below covers both.
    record.key = "old key";
    page.setAppInfo(record);
    QCOMPARE(ssid->isEnabled(), ssidEditable);
    QCOMPARE(ssid->text(), ssidShown);
    QCOMPARE(comboInRowOf(page, "Encryption mode")->currentText(), keyMode);
    // The key is typed again, and never shown in clear by surprise.
    QVERIFY(key->text().isEmpty());
    QVERIFY(!button<QCheckBox>(page, "indicate")->isChecked());
    QCOMPARE(key->echoMode(), QLineEdit::Password);
}

void TestNetworkPages::credentialsNext_data()
{
    // Rows with a message stop at the refusal, so their three stored columns are never compared
    // and are left empty.
    QTest::addColumn<QString>("ssid");        // typed
    QTest::addColumn<bool>("unuse");
    QTest::addColumn<QString>("key");         // typed
    QTest::addColumn<QString>("keyMode");
    QTest::addColumn<QString>("message");     // empty: the page goes on
    QTest::addColumn<QString>("storedSsid");
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("storedCode");

    QTest::newRow("empty SSID") << "" << false << "passphrase" << "Auto" << kSsidMissing << "" << "" << "";
    QTest::newRow("empty key") << "Net" << false << "" << "Auto" << kKeyMissing << "" << "" << "";
    // The tick for an unused key lifts the demand for one, while the chosen key mode is still
    // stored: WPAPSK_AES becomes WPA1A beside an empty key.
    QTest::newRow("unused key") << "Net" << true << "" << "WPAPSK_AES" << "" << "Net" << "" << "WPA1A";
    QTest::newRow("unused key typed: not stored") << "Net" << true << "typed" << "WEP" << "" << "Net" << ""
                                                   << "WEP";
    // Only the outer spaces go: "  Net 2 " is stored as "Net 2" with its inner space intact.
    QTest::newRow("SSID trimmed") << "  Net 2 " << false << "passphrase" << "WPAPSK2_TKIP" << "" << "Net 2"
                                  << "passphrase" << "WPA2T";
    QTest::newRow("spaces only: stored empty") << "   " << false << "k" << "Auto" << "" << "" << "k" << "Auto";
    QTest::newRow("Auto stored as the word") << "Net" << false << "k" << "Auto" << "" << "Net" << "k" << "Auto";
    QTest::newRow("WPAPSK_TKIP") << "Net" << false << "k" << "WPAPSK_TKIP" << "" << "Net" << "k" << "WPA1T";
}

void TestNetworkPages::credentialsNext()
{
    QFETCH(QString, ssid);
    QFETCH(bool, unuse);
    QFETCH(QString, key);
    QFETCH(QString, keyMode);
    QFETCH(QString, message);
    QFETCH(QString, storedSsid);
    QFETCH(QString, storedKey);
    QFETCH(QString, storedCode);

    ClWifiSettingWidget page;
    page.resize(570, 660);
    page.show();
    stAppInfo record = cameraRecord(0);
    record.manualSsid = true;
    page.setAppInfo(record);
    typeInto(editInRowOf(page, "SSID:"), ssid);
    if (!key.isEmpty())
        typeInto(editInRowOf(page, "Encryption key"), key);
    // The box is ticked after the key is typed, because ticking it disables the key edit. That
    // order makes the row with a key typed but unused possible.
    if (unuse)
        button(page, "do not use")->click();
    QCOMPARE(editInRowOf(page, "Encryption key")->isEnabled(), !unuse);
    QComboBox *mode = comboInRowOf(page, "Encryption mode");
    // The row's key mode has to be an entry of the combo box; findText gives -1 for another text,
    // which would leave nothing selected.
    mode->setCurrentIndex(mode->findText(keyMode));

    // The closer has to exist before the click, since a message box opened by the page would
    // otherwise wait for a user who is not there.
    BoxCloser closer;
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Next>")->click();
    if (!message.isEmpty()) {
        QTRY_COMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text, message);
        QCOMPARE(nextSpy.count(), 0);
        return;
    }
    // Compared at once, without waiting, so the page must emit its signal within the click itself.
    QCOMPARE(nextSpy.count(), 1);
    const stAppInfo out = nextSpy.first().first().value<stAppInfo>();
    QCOMPARE(out.ssid, storedSsid);
    QCOMPARE(out.key, storedKey);
    QCOMPARE(out.SecurityCode, storedCode);
    QCOMPARE(closer.seen.size(), 0);
}

// --- station page ------------------------------------------------------------

void TestNetworkPages::stationForms_data()
{
    // The expected params are compact JSON with their keys in alphabetical order, because
    // QJsonObject writes them that way. A new row must keep that order or it fails with the right
    // content.
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");

    // The stored codes turn into numbers on the way out: WPA2A gives 5 here, and WPA1T 2, WPA2T 3
    // and WEP 0 in later rows. The long form sends them as strings, the short form as JSON
    // numbers.
    QTest::newRow("DHCP, long form")
        << true << "WPA2A" << "passphrase" << "Morvu-Office" << "setNetworkSetting"
        << R"({"inet":"0","password":"passphrase","security":"5","ssid":"Morvu-Office"})";
    QTest::newRow("static, long form")
        << false << "WPA1T" << "passphrase" << "Net" << "setNetworkSetting"
        << R"({"address":"192.168.1.80","gateway":"192.168.1.1","inet":"1","netmask":"255.255.255.0",)"
           R"("password":"passphrase","primary_dns":"192.168.1.1","secondary_dns":"","security":"2","ssid":"Net"})";
    QTest::newRow("WEP with a key: 0") << true << "WEP" << "12345" << "Net" << "setNetworkSetting"
                                       << R"({"inet":"0","password":"12345","security":"0","ssid":"Net"})";
    // For Auto the security field is left out altogether instead of being sent with some value;
    // the next row shows that an empty key brings it back as 0.
    QTest::newRow("Auto with a key: no key mode") << true << "Auto" << "passphrase" << "Net" << "setNetworkSetting"
                                                  << R"({"inet":"0","password":"passphrase","ssid":"Net"})";
    QTest::newRow("no key: 0 whatever the code") << true << "Auto" << "" << "Net" << "setNetworkSetting"
                                                 << R"({"inet":"0","password":"","security":"0","ssid":"Net"})";
    QTest::newRow("empty SSID sent empty") << true << "WPA2A" << "passphrase" << "" << "setNetworkSetting"
                                           << R"({"inet":"0","password":"passphrase","security":"5","ssid":""})";
    // Quotes and backslashes arrive escaped, and their escapes count towards the frame.
    const QString quotes = QString(32, '"');
    // Escaping doubles both characters: these 45 backslashes take 90 bytes and the 32 quotes 64,
    // so 77 typed characters cost 154 bytes of the frame.
    const QString slashes = QString(45, '\\');
    QTest::newRow("escapes push DHCP to the short form")
        << true << "WPA2A" << slashes << quotes << "setNW"
        << QStringLiteral(R"({"inet":0,"pw":"%1","sc":5,"ssid":"%2"})")
                 .arg(QString(90, '\\'), QString(32, '\\').replace("\\", "\\\""));
    QTest::newRow("static short form")
        << false << "WPA2T" << QString(60, 'k') << QString(32, 's') << "setNW"
        << QStringLiteral(R"({"gw":"c0a80101","inet":1,"ip":"c0a80150","nm":24,"pd":"c0a80101","pw":"%1",)"
                          R"("sc":3,"sd":"00000000","ssid":"%2"})")
               .arg(QString(60, 'k'), QString(32, 's'));
}

void TestNetworkPages::stationForms()
{
    QFETCH(bool, dhcp);
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QString, ssid);
    QFETCH(QString, method);
    QFETCH(QString, params);

    ClNetworkSettingWidget page;
    stAppInfo record = cameraRecord(0);
    record.SecurityCode = code;
    record.key = key;
    record.ssid = ssid;
    const EL_CMD cmd = stationWrite(page, record, dhcp);
    QCOMPARE(cmd.value("METHOD").toString(), method);
    // The params are parsed and written again before the comparison, so this checks content only.
    // The size check after it uses the raw bytes, envelope included.
    QCOMPARE(QJsonDocument(paramsOf(cmd)).toJson(QJsonDocument::Compact), params.toUtf8());
    QVERIFY(cmd.value("JSON").toByteArray().size() <= 254);
    // The SSID caption is shown only with an SSID.
    QCOMPARE(label(page, "SSID:")->isVisibleTo(&page), !ssid.isEmpty());
}

void TestNetworkPages::stationFrameBoundary()
{
    // Growing the key one character at a time: the long form is sent up to
    // exactly 254 bytes, the short one from 255 on, with the next id.
    stAppInfo record = cameraRecord(0);
    // The 32 quotes count 64 bytes once escaped, which brings the request near the limit before
    // the key starts to grow.
    record.ssid = QString(32, '"');
    // If the very first request already came in the short form, this -1 would make the comparison
    // with 254 fail, so the long form must have been seen.
    int lastLong = -1;
    for (int length = 0; length <= 33; ++length) {
        // The fixed 30 backslashes count 60 bytes, and each added k exactly one, so the request
        // grows in steps of a single byte and no size is jumped over. The key runs from 30 to 63
        // characters.
        record.key = QString(30, '\\') + QString(length, 'k');
        // A new page for each length starts the ids afresh, which the expected values 1 and 2
        // depend on.
        ClNetworkSettingWidget page;
        const EL_CMD cmd = stationWrite(page, record, true);
        const int size = cmd.value("JSON").toByteArray().size();
        if (cmd.value("METHOD").toString() == "setNetworkSetting") {
            QCOMPARE(idOf(cmd), 1);
            lastLong = size;
            continue;
        }
        QCOMPARE(cmd.value("METHOD").toString(), QString("setNW"));
        // The id is already 2 on the first request sent, so trying the long form uses up an id
        // even when its text is not sent.
        QCOMPARE(idOf(cmd), 2);
        // The previous key gave a long form of 254 bytes, so with one more k this one would have
        // needed 255.
        QCOMPARE(lastLong, 254);
        return;
    }
    QFAIL("the long form never outgrew a frame");
}

void TestNetworkPages::stationTooLongForAnyForm()
{
    ClNetworkSettingWidget page;
    stAppInfo record = cameraRecord(0);
    record.ssid = QString(32, '"');
    // Escaped, the key takes 126 bytes and the SSID 64. These 190 bytes plus roughly 100 for the
    // other static fields of the short form exceed 254, so not even that form fits.
    record.key = QString(63, '"');
    page.setAppInfo(record);
    button<QRadioButton>(page, "Static IP")->click();

    BoxCloser closer;
    // The probe is read at the moment the box shows, which lets the test tell whether the page
    // enabled its controls before or after the message.
    closer.probe = [&page] { return button(page, "Next>")->isEnabled(); };
    QSignalSpy sendSpy(&page, &ClBaseWidget::sigSendReqCmd);
    button(page, "Next>")->click();
    QTRY_COMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, kParameters);
    QVERIFY(!closer.seen.first().pageStateAtShow);  // the message first, then the controls
    QCOMPARE(sendSpy.count(), 0);
    QVERIFY(button(page, "Next>")->isEnabled());
    QVERIFY(editInRowOf(page, "IP Address:")->isEnabled());
}

void TestNetworkPages::stationPollExhausted_data()
{
    QTest::addColumn<QString>("cameraSsid");
    QTest::addColumn<bool>("leaves");
    // Both rows end in the same failure message; only the SSID read back decides whether the page
    // then moves on.
    QTest::newRow("SSID kept, never an address: on after the message") << "Net" << true;
    QTest::newRow("another SSID: the page stays") << "Elsewhere" << false;
}

void TestNetworkPages::stationPollExhausted()
{
    QFETCH(QString, cameraSsid);
    QFETCH(bool, leaves);

    // The shortest timings let the whole chain of twenty reads run quickly.
    ClNetworkSettingWidget page(nullptr, ClNetworkSettingWidget::Timings{1, 1, 1});
    stAppInfo record = cameraRecord(0);
    record.ssid = "Net";
    record.key = "passphrase";
    page.setAppInfo(record);
    QSignalSpy sendSpy(&page, &ClBaseWidget::sigSendReqCmd);
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    BoxCloser closer;
    closer.probe = [&page] { return button(page, "Next>")->isEnabled(); };
    button(page, "Next>")->click();

    // Builds a camera reply by hand: the method names the request it answers, and the result is
    // wrapped in a one-element array as in JSON-RPC replies from the camera.
    auto reply = [&page](const QString &method, const QJsonObject &result) {
        EL_CMD cmd;
        cmd.insert("CMD", QVariant::fromValue(CMD_JSONRPC()));
        cmd.insert("METHOD", method);
        cmd.insert("RESULT", QJsonDocument(QJsonObject{{"id", 1}, {"jsonrpc", "2.0"}, {"result", QJsonArray{result}}})
                                 .toJson(QJsonDocument::Compact));
        page.slotRecvCommand(cmd);
    };
    QTRY_COMPARE(sendSpy.count(), 1);
    reply("setNetworkSetting", {{"res", 0}});
    for (int read = 1; read <= 20; ++read) {
        QTRY_COMPARE(sendSpy.count(), 1 + read);
        reply("getNetworkSettings", {{"ssid", cameraSsid}, {"address", "0.0.0.0"}});
    }
    QTRY_COMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, QString("WiFi station setting failed."));
    // Here the controls are enabled before the message shows, the reverse of the order when a
    // request is refused for its length.
    QVERIFY(closer.seen.first().pageStateAtShow);
    QCOMPARE(nextSpy.count(), leaves ? 1 : 0);
    // Leaves time for a further read to be sent if the polling had not ended; the total must stay
    // at one write and twenty reads.
    QTest::qWait(50);
    QCOMPARE(sendSpy.count(), 21);
}

// --- camera access-point page ------------------------------------------------

void TestNetworkPages::accessPointChecks_data()
{
    QTest::addColumn<QString>("field");   // caption of the edit emptied, or "key mode"
    QTest::addColumn<int>("keyMode");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("message");

    QTest::newRow("SSID") << "SSID" << 5 << true << kSsidMissing;
    QTest::newRow("key with WPA") << "Encryption key" << 5 << true << kKeyMissing;
    // Key mode 0 needs no key, so the same emptied edit that stops the WPA row lets this one
    // through to the write.
    QTest::newRow("key with Open: fine, address next") << "Encryption key" << 0 << true << QString();
    // No edit is emptied in this row: the key is still filled in, and the key message comes from
    // the mode 9 alone.
    QTest::newRow("unknown key mode from the camera") << "key mode" << 9 << true << kKeyMissing;
    QTest::newRow("address") << "IP Address" << 5 << true << "IP address is not set correctly.";
    QTest::newRow("netmask") << "Sub-net mask" << 5 << true << "Subnet mask is not set correctly.";
    QTest::newRow("DHCP start") << "DHCP start ip address" << 5 << true << "DHCP start ip address is not set correctly.";
    QTest::newRow("DHCP end") << "DHCP end ip address" << 5 << true << "DHCP end ip address is not set correctly.";
    QTest::newRow("no DHCP: range not needed") << "DHCP start ip address" << 5 << false << QString();
}

void TestNetworkPages::accessPointChecks()
{
    QFETCH(QString, field);
    QFETCH(int, keyMode);
    QFETCH(bool, dhcp);
    QFETCH(QString, message);

    ClWiFiApSettingWidget page;
    page.resize(570, 660);
    page.show();
    stAppInfo record = cameraRecord(1);
    record.apKeyMode = keyMode;
    record.apDhcp = dhcp;
    page.setAppInfo(record);
    // Only one edit is emptied and the rest keep the fixture's values, so the message can be
    // traced to a single check.
    if (field != "key mode")
        editInRowOf(page, field)->clear();

    BoxCloser closer;
    QSignalSpy sendSpy(&page, &ClBaseWidget::sigSendReqCmd);
    button(page, "Next>")->click();
    if (message.isEmpty()) {
        QVERIFY(sendSpy.wait(test_time::waitMs(2000)));
        QCOMPARE(closer.seen.size(), 0);
        page.stopPendingRequests();
        return;
    }
    QTRY_COMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, message);
    // A request sent late from the event loop would still be caught in this pause, which an
    // immediate count would miss.
    QTest::qWait(200);
    QCOMPARE(sendSpy.count(), 0);
}

void TestNetworkPages::accessPointWrite_data()
{
    QTest::addColumn<int>("keyMode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("address");

    // With DHCP off the last row expects start and end as empty strings, while address and netmask
    // are still sent.
    const QString withRange =
        R"({"address":"192.168.10.1","dhcp":true,"end":"192.168.10.199","netmask":"255.255.255.0","start":"192.168.10.100"})";
    QTest::newRow("WPA2 AES") << 5 << "morvu-a00123" << 6 << true
                              << R"({"ch":6,"pw":"morvu-a00123","sc":5,"ssid":"Morvu-A00123","wps":true})" << withRange;
    QTest::newRow("Open with a key: no key sent") << 0 << "typed" << 1 << true
                                                  << R"({"ch":1,"pw":"","sc":0,"ssid":"Morvu-A00123","wps":true})"
                                                  << withRange;
    // Key modes 0 and 1 are both sent as sc 0; the key tells them apart, empty for Open and filled
    // for WEP. From the rows here, 2 and 5 go out unchanged.
    QTest::newRow("WEP: 0 with its key") << 1 << "12345" << 36 << true
                                         << R"({"ch":36,"pw":"12345","sc":0,"ssid":"Morvu-A00123","wps":true})"
                                         << withRange;
    QTest::newRow("WPAPSK_TKIP, no DHCP: empty range")
        << 2 << "passphrase" << 48 << false
        << R"({"ch":48,"pw":"passphrase","sc":2,"ssid":"Morvu-A00123","wps":true})"
        << R"({"address":"192.168.10.1","dhcp":false,"end":"","netmask":"255.255.255.0","start":""})";
}

void TestNetworkPages::accessPointWrite()
{
    QFETCH(int, keyMode);
    QFETCH(QString, key);
    QFETCH(int, channel);
    QFETCH(bool, dhcp);
    QFETCH(QString, config);
    QFETCH(QString, address);

    ClWiFiApSettingWidget page(nullptr, ClWiFiApSettingWidget::Timings{10, 10, 10, 10});
    page.resize(570, 660);
    page.show();
    stAppInfo record = cameraRecord(1);
    record.apKeyMode = keyMode;
    record.apKey = key;
    record.apChannel = channel;
    record.apDhcp = dhcp;
    page.setAppInfo(record);
    // Confirms that the row's channel is offered in the list before the write is checked, so a
    // missing channel is not mistaken for a wrong request.
    QCOMPARE(comboInRowOf(page, "Channel")->currentText(), QString::number(channel));

    QSignalSpy sendSpy(&page, &ClBaseWidget::sigSendReqCmd);
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Next>")->click();
    QVERIFY(sendSpy.wait(test_time::waitMs(2000)));
    const EL_CMD write = sendSpy.first().first().value<EL_CMD>();
    QCOMPARE(write.value("METHOD").toString(), QString("setAPModeAPConfig"));
    QCOMPARE(QJsonDocument(paramsOf(write)).toJson(QJsonDocument::Compact), config.toUtf8());

    // The write is stored in the record when it is built, the typed key kept.
    auto reply = [&page](const QString &method, const QJsonObject &result) {
        EL_CMD cmd;
        cmd.insert("CMD", QVariant::fromValue(CMD_JSONRPC()));
        cmd.insert("METHOD", method);
        cmd.insert("RESULT", QJsonDocument(QJsonObject{{"id", 1}, {"jsonrpc", "2.0"}, {"result", QJsonArray{result}}})
                                 .toJson(QJsonDocument::Compact));
        page.slotRecvCommand(cmd);
    };
    // From here the page goes through a fixed chain, each step started by the reply before it:
    // configuration write, its read-back, address write, its read-back, then on to the next page.
    reply("setAPModeAPConfig", {{"res", 0}});
    QTRY_COMPARE(sendSpy.count(), 2);
    // The read-back repeats exactly what was written, as a camera that took over the settings
    // would answer.
    reply("getAPModeAPConfig", paramsOf(write));
    QTRY_COMPARE(sendSpy.count(), 3);
    // Index 2 is the address write, because index 0 holds the configuration write and index 1 its
    // read-back.
    const EL_CMD addressWrite = sendSpy.at(2).first().value<EL_CMD>();
    QCOMPARE(addressWrite.value("METHOD").toString(), QString("setAPModeIPConfig"));
    QCOMPARE(QJsonDocument(paramsOf(addressWrite)).toJson(QJsonDocument::Compact), address.toUtf8());
    reply("setAPModeIPConfig", {{"res", 0}});
    QTRY_COMPARE(sendSpy.count(), 4);
    reply("getAPModeIPConfig", paramsOf(addressWrite));
    QCOMPARE(nextSpy.count(), 1);
    const stAppInfo out = nextSpy.first().first().value<stAppInfo>();
    // The record keeps the key as typed even where the request left it out: in the Open row
    // "typed" is stored although pw was sent empty.
    QCOMPARE(out.apKey, key);
    QCOMPARE(out.apKeyMode, keyMode);
    QCOMPARE(out.apChannel, channel);
    QCOMPARE(out.apDhcp, dhcp);
}

// --- wizard ------------------------------------------------------------------

void TestNetworkPages::wizardRoads_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("steps");   // N next, B back, one per sub-page signal
    QTest::addColumn<QString>("shown");   // sub-page shown first and after each step
    QTest::addColumn<QString>("exit");    // "", "back" or "next"

    QTest::newRow("station forward") << 0 << "NNNN" << "01233" << "next";
    // Traced: 0, three times next to 1, 2 and 3, then back to 2 and 1, which reads 012321. A step
    // that leaves the wizard repeats the last digit, as in 01233 above.
    QTest::newRow("station: back from stream to addressing") << 0 << "NNNBB" << "012321" << "";
    QTest::newRow("station: back from scan leaves") << 0 << "B" << "00" << "back";
    QTest::newRow("access point forward") << 1 << "NN" << "433" << "next";
    // Sub-page 3 is shared by the station and access-point roads, so where Back leads depends on
    // the mode: to 4 here, to 2 in station mode.
    QTest::newRow("access point: back from stream") << 1 << "NB" << "434" << "";
    QTest::newRow("access point: back leaves") << 1 << "B" << "44" << "back";
    QTest::newRow("cloud ends after addressing") << 2 << "NNN" << "0122" << "next";
    QTest::newRow("remote presence ends after addressing") << 3 << "NNN" << "0122" << "next";
    QTest::newRow("unknown mode: station road") << 7 << "NNNN" << "01233" << "next";
}

void TestNetworkPages::wizardRoads()
{
    QFETCH(int, mode);
    QFETCH(QString, steps);
    QFETCH(QString, shown);
    QFETCH(QString, exit);

    ClNetworkWidget wizard;
    QSignalSpy backSpy(&wizard, &ClBaseWidget::sigBackWidget);
    QSignalSpy nextSpy(&wizard, &ClBaseWidget::sigNextWidget);
    stAppInfo record = cameraRecord(mode);
    wizard.setAppInfo(record);
    QString seen = QString::number(wizard.currentIndex());
    for (const QChar step : steps) {
        // The signals are emitted on the sub-page directly, so the pages' own checks and requests
        // play no part and only the wizard's routing is tested.
        ClBaseWidget *page = wizard.subPage(wizard.currentIndex());
        // The serial number is stamped with the current page before each step. After an exit it
        // shows whether the wizard passed on the record just handed over or an older one.
        record.serialNumber = QStringLiteral("from page %1").arg(wizard.currentIndex());
        if (step == 'N')
            emit page->sigNextWidget(record);
        else
            emit page->sigBackWidget(record);
        seen += QString::number(wizard.currentIndex());
    }
    QCOMPARE(seen, shown);
    QCOMPARE(backSpy.count(), exit == "back" ? 1 : 0);
    QCOMPARE(nextSpy.count(), exit == "next" ? 1 : 0);
    // The record leaving is the one the last sub-page handed over.
    QSignalSpy &exitSpy = exit == "back" ? backSpy : nextSpy;
    if (!exit.isEmpty())
        QCOMPARE(exitSpy.first().first().value<stAppInfo>().serialNumber, record.serialNumber);
    // Leaving ends the relay.
    if (!exit.isEmpty())
        QVERIFY(!wizard.relayTarget());
}

void TestNetworkPages::wizardRelay()
{
    ClNetworkWidget wizard;
    wizard.resize(570, 660);
    wizard.show();
    stAppInfo record = cameraRecord(0);
    record.ssid = "Chosen";
    record.SecurityCode = "WPA2A";
    QSignalSpy sendSpy(&wizard, &ClBaseWidget::sigSendReqCmd);
    // The reply to a request the wizard sent on, as the link gives it back.
    auto answer = [&sendSpy](int index, const QByteArray &result) {
        // Starting from the request as sent keeps its other entries in the reply, so the receiving
        // page can match it to the request; only the JSON text is exchanged for a result.
        EL_CMD reply = sendSpy.at(index).first().value<EL_CMD>();
        reply.remove("JSON");
        reply.insert("RESULT", result);
        return reply;
    };
    wizard.setAppInfo(record);
    QCOMPARE(wizard.relayTarget(), wizard.subPage(0));
    // The scan page sends its first request during setAppInfo, so no wait is needed.
    QCOMPARE(sendSpy.count(), 1);

    // A reply reaches the scan page through the wizard: it shows the serial
    // number and goes on with the scan.
    wizard.slotRecvCommand(answer(0, R"({"id":1,"jsonrpc":"2.0","result":[{"serial":"SERIAL-R"}]})"));
    QCOMPARE(sendSpy.count(), 2);
    QCOMPARE(sendSpy.at(1).first().value<EL_CMD>().value("METHOD").toString(), QString("execAPList"));
    QVERIFY(label(*wizard.subPage(0), "SERIAL-R"));

    // Manual input; the credentials page takes an SSID typed and a key mode.
    QSignalSpy toCredentials(wizard.subPage(0), &ClBaseWidget::sigNextWidget);
    // The scan request, index 1, is still unanswered at this point. It is left open on purpose and
    // answered later, when it must be ignored.
    button(*wizard.subPage(0), "Manual entry")->click();
    QCOMPARE(toCredentials.count(), 1);
    QCOMPARE(wizard.relayTarget(), wizard.subPage(1));
    ClBaseWidget &credentials = *wizard.subPage(1);
    typeInto(editInRowOf(credentials, "SSID:"), "Typed");
    comboInRowOf(credentials, "Encryption mode")->setCurrentText("WPAPSK_AES");

    // Back clears the record's SSID and key mode (the scan pre-selects
    // nothing) and keeps the rest; the scan starts again and hears replies.
    QSignalSpy toScan(&wizard, &ClBaseWidget::sigBackWidget);
    button(credentials, "<Back")->click();
    QCOMPARE(wizard.currentIndex(), 0);
    QCOMPARE(wizard.relayTarget(), wizard.subPage(0));
    // Showing the scan page again starts its chain from the beginning, with the serial number read
    // and not the scan.
    QCOMPARE(sendSpy.count(), 3);
    QCOMPARE(sendSpy.at(2).first().value<EL_CMD>().value("METHOD").toString(), QString("getProductionNumber"));
    // The scan's request of the earlier showing is not this showing's.
    wizard.slotRecvCommand(answer(1, R"({"id":2,"jsonrpc":"2.0","result":[{"res":0}]})"));
    // Had the late reply been accepted, the page would have gone on and could have sent something;
    // the count stays at 3 until the reply to request 2 arrives.
    QCOMPARE(sendSpy.count(), 3);
    wizard.slotRecvCommand(answer(2, R"({"id":3,"jsonrpc":"2.0","result":[{"serial":"SERIAL-R"}]})"));
    QCOMPARE(sendSpy.count(), 4);

    // Manual input again: the SSID typed before is still in its edit, the
    // key mode follows the record, whose code Back cleared: Auto.
    button(*wizard.subPage(0), "Manual entry")->click();
    QCOMPARE(editInRowOf(credentials, "SSID:")->text(), QString("Typed"));
    QCOMPARE(comboInRowOf(credentials, "Encryption mode")->currentIndex(), 0);
    button(credentials, "<Back")->click();
    // A click on a disabled button does nothing. The scan page's chain has just restarted and is
    // unanswered, so the button is enabled by hand to be sure that Back takes effect.
    button(*wizard.subPage(0), "<Back")->setEnabled(true);
    button(*wizard.subPage(0), "<Back")->click();
    // The spy watches the wizard's own signal, so the two earlier Back steps from the credentials
    // page, which stayed inside the wizard, are not counted.
    QCOMPARE(toScan.count(), 1);
    const stAppInfo afterBack = toScan.first().first().value<stAppInfo>();
    QCOMPARE(afterBack.ssid, QString());
    QCOMPARE(afterBack.SecurityCode, QString());
    // The serial number came from a camera reply, not from the record passed in, so it shows that
    // what the scan page learned travels out with the record.
    QCOMPARE(afterBack.serialNumber, QString("SERIAL-R"));
    QCOMPARE(afterBack.address, record.address);
    QVERIFY(!wizard.relayTarget());

    // Enter again in access-point mode: only sub-page 4 hears replies.
    const int sentBefore = sendSpy.count();
    wizard.setAppInfo(cameraRecord(1));
    QCOMPARE(wizard.relayTarget(), wizard.subPage(4));
    // The access-point page sends nothing on entry, unlike the scan page, so the count has to stay
    // where it was.
    QCOMPARE(sendSpy.count(), sentBefore);
    // The scan page, left in the middle of its chain, would answer its serial
    // number read with a scan request if it still heard replies.
    wizard.slotRecvCommand(answer(sentBefore - 1, R"({"id":9,"jsonrpc":"2.0","result":[{"serial":"X"}]})"));
    QCOMPARE(sendSpy.count(), sentBefore);
}

// These are widgets, so the macro creates a QApplication before running the class. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestNetworkPages)
#include "test_network_pages.moc"
