// The other settings page: rows and lists per camera state, the write chain
// with its input corrections against a real simulated camera, and the
// factory reset's question, notice and request.
#include "gravik_tool/pages_device/cl_other_setting_widget.h"
#include "tests/device_pages/device_rig.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace devicetest;

namespace {

// The text is matched exactly, and chain() also reads it as a switch: a row expecting this message
// must see the page move on once, a row with another message must not.
const QString kSuccess = QStringLiteral("It gave a Other Setting.");

// Starts from the shared overview record and fixes what this page depends on. Both GOPs are 30,
// which is where the 30 in the expected encode requests comes from, and a flip kind of 0 leaves
// the Flip row out. Bit rates and qualities stay as overviewRecord() gives them.
stAppInfo otherRecord(bool wifiOn, int mode, int flipKind = 0)
{
    stAppInfo info = overviewRecord();
    info.wifiEnabled = wifiOn;
    info.wifiMode = mode;
    info.flipKind = flipKind;
    info.recGop = 30;
    info.wifiGop = 30;
    info.multiFunctionMax = 4;
    return info;
}

// The record is taken by value, so the caller's copy keeps its own NTP fields. An interval of 60
// lies inside the accepted range, so a corrected interval in a chain row comes from that row's
// edit. NTP support alone does not bring up the row: in Wi-Fi mode 1 it stays hidden.
stAppInfo withNtp(stAppInfo info)
{
    info.ntpSupported = true;
    info.ntpEnable = true;
    info.ntpServer = QStringLiteral("ntp.example.org");
    info.ntpInterval = 60;
    return info;
}

// The row captions shown, top to bottom (the serial number row always is).
QStringList shownCaptions(const QWidget &page)
{
    // The result follows the order of this list, not positions on screen, so the expected lists in
    // rows_data() must keep the same order. A new row on the page goes unnoticed until its caption
    // is added here.
    static const QStringList captions{"Multi Function Button", "Record Button", "Record H.264 Bitrate", "Record GOP",
                                      "WiFi H.264 Bitrate", "WiFi MJPEG Bitrate", "WiFi GOP", "USB MJPEG Bitrate",
                                      "Flip", "Time Synchronization", "Auto Response", "Factory Reset"};
    QStringList shown;
    for (const QString &caption : captions) {
        // isHidden() reports a widget's own hidden state, so it works although the test never
        // shows the page; isVisible() would be false for every label here.
        QLabel *l = label(page, caption);
        if (l && !l->isHidden())
            shown << caption;
    }
    return shown;
}

// The index counts combo boxes in child order, hidden ones included. The tests rely on 0 being the
// multi-function list and 2 the flip list, so a combo box added earlier on the page shifts them.
QComboBox *listAfter(const QWidget &page, int index)
{
    return page.findChildren<QComboBox *>().at(index);
}

// The line edits in the order the page builds them: record bit rate, Wi-Fi bit
// rate, NTP server, interval.
QLineEdit *edit(const QWidget &page, int index)
{
    // Taking direct children alone keeps a line edit that belongs to another control from shifting
    // the indices.
    return page.findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly).at(index);
}

// "recbps=5000", "interval=0", "server=..", "flip=<item>", "on" (the Enable radios): the user's changes.
void applyEdits(QWidget &page, const QStringList &edits)
{
    // Call this after setAppInfo(), which fills the controls from the record. The key ends at the
    // first '=' and the value is everything behind it: "wifibps=" empties the Wi-Fi bit rate, and
    // "on" has no value.
    for (const QString &change : edits) {
        const QString key = change.section('=', 0, 0);
        const QString value = change.section('=', 1);
        if (key == "recbps")
            edit(page, 0)->setText(value);
        else if (key == "wifibps")
            edit(page, 1)->setText(value);
        else if (key == "server")
            edit(page, 2)->setText(value);
        else if (key == "interval")
            edit(page, 3)->setText(value);
        else if (key == "flip")
            listAfter(page, 2)->setCurrentText(value);
        else if (key == "on")
            for (QAbstractButton *b : page.findChildren<QAbstractButton *>())
                if (b->text() == "Enable")
                    b->click();
    }
}

} // namespace

class TestOtherSettingPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void multiFunctionItems_data();
    void multiFunctionItems();
    void chain_data();
    void chain();
    void factoryReset_data();
    void factoryReset();

private:
    // Kept as a member because a translator leaves the application when it is destroyed. A local
    // in initTestCase() would be gone before the first page is built.
    QTranslator m_translator;
};

// The tests find labels and buttons by their English text, so the catalogue has to be in place
// before a page exists. If it cannot be installed, this check fails and Qt Test runs none of the
// other functions.
void TestOtherSettingPage::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    QVERIFY(installCatalogue(m_translator, "en"));
}

// With Wi-Fi off the USB bit rate row is expected, and in modes 0 and 1 with Wi-Fi on the Wi-Fi
// rows take its place. Mode 2 leaves the multi-function button and the reset, while mode 3 swaps
// the multi-function button for the auto response. Time synchronization is expected in mode 0 with
// NTP support.
void TestOtherSettingPage::rows_data()
{
    QTest::addColumn<stAppInfo>("record");
    QTest::addColumn<QStringList>("shown");

    // A GOP of -1 takes away its own row and nothing else; the bit rate row beside it stays.
    stAppInfo noGop = otherRecord(false, 0);
    noGop.recGop = -1;
    stAppInfo noWifiGop = otherRecord(true, 1, 1);
    noWifiGop.wifiGop = -1;

    QTest::newRow("Wi-Fi off, mode 0")
        << otherRecord(false, 0)
        << QStringList{"Multi Function Button", "Record Button", "Record H.264 Bitrate", "Record GOP",
                       "USB MJPEG Bitrate", "Factory Reset"};
    QTest::newRow("Wi-Fi off, no recording GOP")
        << noGop << QStringList{"Multi Function Button", "Record Button", "Record H.264 Bitrate", "USB MJPEG Bitrate",
                                "Factory Reset"};
    QTest::newRow("Wi-Fi on, mode 0 with NTP, flip")
        << withNtp(otherRecord(true, 0, 2))
        << QStringList{"Multi Function Button", "Record Button", "Record H.264 Bitrate", "Record GOP",
                       "WiFi H.264 Bitrate", "WiFi MJPEG Bitrate", "WiFi GOP", "Flip", "Time Synchronization",
                       "Factory Reset"};
    QTest::newRow("Wi-Fi on, mode 1, no Wi-Fi GOP")
        << noWifiGop
        << QStringList{"Multi Function Button", "Record Button", "Record H.264 Bitrate", "Record GOP",
                       "WiFi H.264 Bitrate", "WiFi MJPEG Bitrate", "Flip", "Factory Reset"};
    QTest::newRow("Wi-Fi on, mode 1 with NTP reported: no NTP row")
        << withNtp(otherRecord(true, 1))
        << QStringList{"Multi Function Button", "Record Button", "Record H.264 Bitrate", "Record GOP",
                       "WiFi H.264 Bitrate", "WiFi MJPEG Bitrate", "WiFi GOP", "Factory Reset"};
    QTest::newRow("Wi-Fi on, mode 2") << otherRecord(true, 2)
                                      << QStringList{"Multi Function Button", "Factory Reset"};
    QTest::newRow("Wi-Fi on, mode 3") << otherRecord(true, 3) << QStringList{"Auto Response", "Factory Reset"};
}

void TestOtherSettingPage::rows()
{
    QFETCH(stAppInfo, record);
    QFETCH(QStringList, shown);

    ClOtherSettingWidget page;
    // The page first gets a record that brings up the Wi-Fi, flip and NTP rows. The second call
    // must then hide what the record under test does not have, which a fresh page would not prove.
    page.setAppInfo(withNtp(otherRecord(true, 0, 2)));
    page.setAppInfo(record);
    QCOMPARE(shownCaptions(page), shown);
}

// The stored value is not the position in the list. In the "off" row value 3 selects Record Button
// Lock, which is the second entry there, because entries the mode does not offer are left out. A
// value without an entry falls back to None, such as 2 in mode 0 or 1 in mode 3.
void TestOtherSettingPage::multiFunctionItems_data()
{
    QTest::addColumn<bool>("wifiOn");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");

    QTest::newRow("off") << false << 0 << 4 << 3 << QStringList{"None", "Record Button Lock"} << "Record Button Lock";
    QTest::newRow("station, WPS not offered")
        << true << 0 << 4 << 2 << QStringList{"None", "WiFi Enable/Disable", "Record Button Lock"} << "None";
    QTest::newRow("access point")
        << true << 1 << 4 << 2 << QStringList{"None", "WiFi Enable/Disable", "WPS Enable", "Record Button Lock"}
        << "WPS Enable";
    QTest::newRow("cloud") << true << 2 << 4 << 4 << QStringList{"None", "WiFi Enable/Disable", "Event Notification"}
                           << "Event Notification";
    QTest::newRow("WebRTC") << true << 3 << 4 << 1 << QStringList{"None"} << "None";
    // With mode 7 the full list appears, so these two rows show what the maximum does by itself:
    // going from 4 to 3 drops Event Notification.
    QTest::newRow("mode 7, maximum 4")
        << true << 7 << 4 << 4
        << QStringList{"None", "WiFi Enable/Disable", "WPS Enable", "Record Button Lock", "Event Notification"}
        << "Event Notification";
    QTest::newRow("mode 7, maximum 3, value 9")
        << true << 7 << 3 << 9 << QStringList{"None", "WiFi Enable/Disable", "WPS Enable", "Record Button Lock"}
        << "None";
}

// No camera is needed, since setAppInfo() fills the list and picks the entry. The maximum of 4
// from otherRecord() is overwritten with the row's own.
void TestOtherSettingPage::multiFunctionItems()
{
    QFETCH(bool, wifiOn);
    QFETCH(int, mode);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);

    stAppInfo record = otherRecord(wifiOn, mode);
    record.multiFunctionMax = maximum;
    record.multiFunction = value;
    ClOtherSettingWidget page;
    page.setAppInfo(record);
    QComboBox *list = listAfter(page, 0);
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    QCOMPARE(texts, items);
    QCOMPARE(list->currentText(), selected);
}

// The requests column is the whole expected log in order, so it also proves what was not sent. The
// options column holds pairs of an option and its value, which chain() walks two at a time.
void TestOtherSettingPage::chain_data()
{
    QTest::addColumn<stAppInfo>("record");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");

    const QString mf0 = R"(setMultiFunction {"function":0})";
    const QString rec = R"(setRecordConfig {"enable":true})";
    // The encode request depends on the Wi-Fi state: off, it carries the USB quality; on, it
    // carries the Wi-Fi bit rate, GOP and quality instead. The recording values are in both.
    const QString encOff = R"(setEncodeConfig {"rec_bps":2000000,"rec_gop":30,"uvc_quality":80})";
    const QString encOn =
        R"(setEncodeConfig {"rec_bps":2000000,"rec_gop":30,"wifi_bps":4000000,"wifi_gop":30,"wifi_quality":80})";
    // The placeholder takes the interval expected after correction, not the one typed in.
    const QString ntp = R"(setNTPSetting {"enable":true,"interval":%1,"server":"ntp.example.org"})";
    stAppInfo noGop = otherRecord(false, 0);
    noGop.recGop = -1;
    // WPS, value 2, is not offered in mode 0. The list therefore falls back to None, and 0 is what
    // gets written.
    stAppInfo wps = otherRecord(true, 0);
    wps.multiFunction = 2;
    // Each of these characters takes three bytes in UTF-8, so 128 of them make 384 bytes. The
    // length that matters for a frame is in bytes, not in characters.
    const QString longServer(128, QChar(0x3042));

    QTest::newRow("Wi-Fi off, mode 0") << otherRecord(false, 0) << QStringList() << QStringList()
                                       << QStringList{mf0, rec, encOff} << kSuccess;
    QTest::newRow("Wi-Fi on, mode 1") << withNtp(otherRecord(true, 1)) << QStringList() << QStringList()
                                      << QStringList{mf0, rec, encOn} << kSuccess;
    // The interval is held between 1 and 1440: 0 is sent as 1, and 2000 in the next row as 1440.
    QTest::newRow("Wi-Fi on, mode 0 with NTP, interval 0")
        << withNtp(otherRecord(true, 0)) << QStringList{"interval=0"} << QStringList()
        << QStringList{mf0, rec, encOn, ntp.arg(1)} << kSuccess;
    QTest::newRow("interval 2000") << withNtp(otherRecord(true, 0)) << QStringList{"interval=2000"} << QStringList()
                                   << QStringList{mf0, rec, encOn, ntp.arg(1440)} << kSuccess;
    QTest::newRow("mode 2 ends after the multi-function")
        << otherRecord(true, 2) << QStringList() << QStringList() << QStringList{mf0} << kSuccess;
    // The multi-function request still goes out first, although its row is hidden in this mode.
    QTest::newRow("mode 3: auto response")
        << otherRecord(true, 3) << QStringList{"on"} << QStringList()
        << QStringList{mf0, R"(setWebRTCAutoResponse {"auto_response":true})"} << kSuccess;
    // Both a value that is too low and an empty field become 64000 in the request. For the
    // recording field chain() also checks that the corrected number is put back on the page.
    QTest::newRow("bit rates 5000 and empty")
        << otherRecord(true, 1) << QStringList{"recbps=5000", "wifibps="} << QStringList()
        << QStringList{mf0, rec,
                       R"(setEncodeConfig {"rec_bps":64000,"rec_gop":30,"wifi_bps":64000,"wifi_gop":30,"wifi_quality":80})"}
        << kSuccess;
    // The state key makes the simulated camera agree with the record about the missing GOP. The
    // request keeps its rec_gop key and sends -1 rather than leaving it out.
    QTest::newRow("no recording GOP: -1 sent")
        << noGop << QStringList() << QStringList{"--state-key", "gop_reported=false"}
        << QStringList{mf0, rec, R"(setEncodeConfig {"rec_bps":2000000,"rec_gop":-1,"uvc_quality":80})"} << kSuccess;
    // The flip goes out ahead of the rest of the chain. Kind 1 sends a single switch, while kind 2
    // in the next row names the horizontal and vertical axes separately.
    QTest::newRow("flip kind 1, 180 degrees")
        << otherRecord(false, 0, 1) << QStringList{"flip=180 Degree Rotation"} << QStringList{"--state-key", "flip_kind=1"}
        << QStringList{R"(setFlip {"param1":true})", mf0, rec, encOff} << kSuccess;
    QTest::newRow("flip kind 2, upside down")
        << otherRecord(false, 0, 2) << QStringList{"flip=Flip Upside Down"} << QStringList()
        << QStringList{R"(setFlip {"horizontal":false,"vertical":true})", mf0, rec, encOff} << kSuccess;
    QTest::newRow("WPS in station mode written as 0")
        << wps << QStringList() << QStringList() << QStringList{mf0, rec, encOn} << kSuccess;
    // An error reply ends the chain at once, so no encode request follows and nothing is retried.
    // An empty reply, as in the next row, is retried.
    QTest::newRow("error to the record config")
        << otherRecord(false, 0) << QStringList() << QStringList{"--fault", "setRecordConfig:error=-32602"}
        << QStringList{mf0, rec} << kParameters;
    // An empty reply restarts the chain from its first request, not from the one that failed. Five
    // passes of three requests give the 15 logged, and then the page gives up.
    QTest::newRow("five empty replies")
        << otherRecord(false, 0) << QStringList() << QStringList{"--fault", "setEncodeConfig:empty"}
        << (QStringList{mf0, rec, encOff} + QStringList{mf0, rec, encOff} + QStringList{mf0, rec, encOff}
            + QStringList{mf0, rec, encOff} + QStringList{mf0, rec, encOff})
        << kNoReply;
    // The three requests before the NTP one have already gone out when the page turns the server
    // name down, and they are not undone.
    QTest::newRow("server too long for one frame: not sent")
        << withNtp(otherRecord(true, 0)) << QStringList{"server=" + longServer} << QStringList()
        << QStringList{mf0, rec, encOn} << kParameters;
}

void TestOtherSettingPage::chain()
{
    QFETCH(stAppInfo, record);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, options);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);

    // "--state-key k=v" options go into the camera's state file.
    QJsonObject state;
    QStringList camsimOptions;
    // Options come in pairs, hence the step of two. State keys are collected for the camera's
    // start, and other pairs are passed through unchanged.
    for (int i = 0; i < options.size(); i += 2) {
        if (options.at(i) != "--state-key") {
            camsimOptions << options.at(i) << options.at(i + 1);
            continue;
        }
        const QString key = options.at(i + 1).section('=', 0, 0);
        const QString value = options.at(i + 1).section('=', 1);
        // "false" becomes a JSON boolean and any other value goes through toInt(): "flip_kind=1"
        // gives the number 1. A new key with "true" or a text value would arrive as 0.
        state.insert(key, value == "false" ? QJsonValue(false) : QJsonValue(value.toInt()));
    }
    CameraRig rig;
    QVERIFY(rig.start(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)), camsimOptions));
    ClOtherSettingWidget page;
    rig.attach(&page);
    page.setAppInfo(record);
    applyEdits(page, edits);

    BoxCloser closer;
    closer.probe = [&page] { return button(page, "Decision>")->isEnabled(); };
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Decision>")->click();
    // Checked straight after the click, while the chain is still running: buttons and lists are
    // locked, but the line edits stay open.
    QVERIFY(!button(page, "Reset")->isEnabled());
    QVERIFY(!listAfter(page, 0)->isEnabled());
    QVERIFY(edit(page, 0)->isEnabled());

    // The wait keeps the event loop running, which the camera's replies and the message box need.
    // Its limit must cover the slowest row, with five passes through the chain.
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(15000));
    // The extra 300 ms give a second box or a late request time to appear before the counts are
    // compared.
    QTest::qWait(300);
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, message);
    QCOMPARE(nextSpy.count(), message == kSuccess ? 1 : 0);
    QVERIFY(button(page, "Decision>")->isEnabled());
    QVERIFY(button(page, "Reset")->isEnabled());
    QCOMPARE(rig.logged(), requestTexts(requests));
    if (edits.contains("recbps=5000"))
        QCOMPARE(edit(page, 0)->text(), QString("64000"));
}

// The answer is stored as an int and turned back into a button in factoryReset(). The boxes column
// lists the texts in the order they appear, the question first.
void TestOtherSettingPage::factoryReset_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("requests");

    const QString question = "Are you sure you want to reset all configuration values?";
    const QString notice = "Morvu restarts automatically.";
    QTest::newRow("no") << int(QMessageBox::No) << QStringList() << QStringList{question} << QStringList();
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList() << QStringList{question, notice}
                         << QStringList{"factoryReset"};
    // The notice comes before the request, so it is expected even when the camera then refuses.
    // The third box reports the failure.
    QTest::newRow("error") << int(QMessageBox::Yes) << QStringList{"factoryReset:error=-32603"}
                           << QStringList{question, notice, kPowerCycle} << QStringList{"factoryReset"};
    // An empty reply is not retried: the old settings never go back onto a camera just reset.
    QTest::newRow("empty") << int(QMessageBox::Yes) << QStringList{"factoryReset:empty"}
                           << QStringList{question, notice, kNoReply} << QStringList{"factoryReset"};
}

void TestOtherSettingPage::factoryReset()
{
    QFETCH(int, answer);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, requests);

    CameraRig rig;
    QStringList options{"--reset-unplug-ms", "-1"};
    for (const QString &fault : faults)
        options << "--fault" << fault;
    QVERIFY(rig.start("{}", options));
    ClOtherSettingWidget page;
    rig.attach(&page);
    page.setAppInfo(otherRecord(false, 0));
    QSignalSpy sendSpy(&page, &ClBaseWidget::sigSendReqCmd);

    BoxCloser closer{QMessageBox::StandardButton(answer)};
    closer.probe = [&page] { return button(page, "Reset")->isEnabled(); };
    button(page, "Reset")->click();
    // After "No" nothing is sent, so there is nothing to wait for. Otherwise the camera must have
    // logged the request and <Back must be usable before the result is judged.
    if (!requests.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.logged().size(), 1, test_time::waitMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(button(page, "<Back")->isEnabled(), test_time::waitMs(5000));
    }
    // Long enough for a retry or a further box to show up, which the exact comparisons of texts
    // and requests below would then catch.
    QTest::qWait(1500);
    QStringList texts;
    for (const SeenBox &box : closer.seen)
        texts << box.text;
    QCOMPARE(texts, boxes);
    // The notice comes before anything is turned off.
    if (boxes.size() > 1)
        QVERIFY(closer.seen.at(1).pageStateAtShow);
    QCOMPARE(rig.logged(), requestTexts(requests));
    // After an answered reset the camera restarts with its defaults: the
    // page writes nothing of what it read before until it is left.
    const bool answered = !requests.isEmpty() && faults.isEmpty();
    // A refused or unanswered reset, or a "No", gives the buttons back so the user can go on.
    // After an accepted reset they stay locked.
    QCOMPARE(button(page, "Decision>")->isEnabled(), !answered);
    QCOMPARE(button(page, "Reset")->isEnabled(), !answered);
    QVERIFY(button(page, "<Back")->isEnabled());
    if (answered) {
        // The slot is called directly because a disabled button ignores click(). This proves that
        // the page itself refuses to write, not just that its button is greyed out.
        page.slotBtnNext();
        QTest::qWait(300);
        QCOMPARE(rig.logged(), requestTexts(requests));
        page.stopPendingRequests();   // left: the next visit may write again
        QVERIFY(button(page, "Decision>")->isEnabled());
    }
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestOtherSettingPage)
#include "test_other_setting_page.moc"
