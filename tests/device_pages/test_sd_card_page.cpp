// The SD-card recording page: its lists under the firmware rules, and its
// write chain against a real simulated camera.
#include "gravik_tool/pages_device/cl_sd_card_widget.h"
#include "tests/device_pages/device_rig.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace devicetest;

namespace {

const QString kSuccess = QStringLiteral("It gave a SD Card Setting.");

QStringList itemTexts(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// The page's two lists, resolution first.
QList<QComboBox *> pageLists(const QWidget &page)
{
    // Index 0 is the resolution and 1 the frame rate, so the tests depend on the page creating its
    // combo boxes in that order.
    return page.findChildren<QComboBox *>();
}

// The other stream is the Wi-Fi one when Wi-Fi is on and the USB one when it is off; otherWidth
// and otherFps go there. For example, Wi-Fi off with 640 at 30 fps sets USB to 640 and Wi-Fi to
// 1920 at 30. If the page looked at the wrong stream, its frame rates would be cut and the test
// would fail.
stAppInfo sdRecord(const QString &fw, bool wifiOn, QSize rec, int recFps, int otherWidth, int otherFps)
{
    stAppInfo info = overviewRecord();
    info.firmwareVersion = fw;
    info.wifiEnabled = wifiOn;
    info.recWidth = rec.width();
    info.recHeight = rec.height();
    info.recFps = recFps;
    // The stream that is not the other one is made heavy, to show it is not looked at.
    info.wifiWidth = wifiOn ? otherWidth : 1920;
    info.wifiFps = wifiOn ? otherFps : 30;
    info.uvcWidth = wifiOn ? 1920 : otherWidth;
    info.uvcFps = wifiOn ? 30 : otherFps;
    return info;
}

} // namespace

class TestSdCardPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lists_data();
    void lists();
    void resolutionChangeCutsFrameRates();
    void chain_data();
    void chain();
    void backCarriesLastWrittenValues();

private:
    // Must outlive the pages under test: once destroyed, a translator no longer supplies the
    // English texts by which the buttons are found.
    QTranslator m_translator;
};

void TestSdCardPage::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    QVERIFY(installCatalogue(m_translator, "en"));
}

// The firmware version picks the table, and the load of the other stream cuts the frame rates.
// Resolution and frame rate fall back separately, each to the first entry of its own list, when
// the recorded value is not offered.
void TestSdCardPage::lists_data()
{
    QTest::addColumn<stAppInfo>("record");
    QTest::addColumn<QStringList>("resolutions");
    QTest::addColumn<QStringList>("frameRates");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("frameRate");

    const QStringList oldRes{"320 x 240", "640 x 480", "1280 x 720", "1920 x 1080"};
    const QStringList newRes{"320 x 184", "320 x 240", "640 x 360", "640 x 480", "1280 x 720", "1920 x 1080"};
    const QStringList newFps{"1 fps", "2 fps", "3 fps", "5 fps", "10 fps", "15 fps", "30 fps"};

    QTest::newRow("1.1.0, Wi-Fi on and heavy, 1920 x 1080")
        << sdRecord("1.1.0(20170101)", true, {1920, 1080}, 10, 1280, 30) << oldRes
        << QStringList{"5 fps", "10 fps"} << "1920 x 1080" << "10 fps";
    // The other stream, 1920 wide at 15 fps, is heavy, so 1920 x 1080 keeps the first five rates,
    // up to 10 fps. The recorded 30 fps is no longer there and the first entry, 1 fps, is
    // selected.
    QTest::newRow("30 fps cut away: first entry")
        << sdRecord("4.1.0", true, {1920, 1080}, 30, 1920, 15) << newRes << QStringList(newFps.mid(0, 5)) << "1920 x 1080"
        << "1 fps";
    QTest::newRow("old table, 30 fps cut away: 5 fps")
        << sdRecord("1.1.0", true, {1920, 1080}, 30, 1920, 15) << oldRes << QStringList{"5 fps", "10 fps"}
        << "1920 x 1080" << "5 fps";
    // Just the resolution falls back here. The recorded 15 fps is still offered and stays
    // selected.
    QTest::newRow("800 x 600 not offered: first entry")
        << sdRecord("4.1.0", true, {800, 600}, 15, 640, 30) << newRes << newFps << "320 x 184" << "15 fps";
    QTest::newRow("Wi-Fi off: the USB stream is the other one")
        << sdRecord("4.1.0", false, {1920, 1080}, 15, 1920, 15) << newRes << QStringList(newFps.mid(0, 5)) << "1920 x 1080"
        << "1 fps";
    // The unused Wi-Fi stream is 1920 wide at 30 fps in this record, yet all seven rates remain,
    // because the USB stream at 640 is the one that counts.
    QTest::newRow("Wi-Fi off, quiet USB stream")
        << sdRecord("4.1.0", false, {1280, 720}, 30, 640, 30) << newRes << newFps << "1280 x 720" << "30 fps";
}

void TestSdCardPage::lists()
{
    QFETCH(stAppInfo, record);
    QFETCH(QStringList, resolutions);
    QFETCH(QStringList, frameRates);
    QFETCH(QString, resolution);
    QFETCH(QString, frameRate);

    ClSdCardWidget page;
    // An earlier opening with another camera leaves nothing behind.
    page.setAppInfo(sdRecord("1.1.0", false, {320, 240}, 5, 640, 5));
    // The second record must replace both lists and selections. The earlier one used the old
    // firmware table, so entries added to it instead of replacing it would show in the comparison.
    QVERIFY(page.setAppInfo(record));
    QCOMPARE(itemTexts(pageLists(page).at(0)), resolutions);
    QCOMPARE(itemTexts(pageLists(page).at(1)), frameRates);
    QCOMPARE(pageLists(page).at(0)->currentText(), resolution);
    QCOMPARE(pageLists(page).at(1)->currentText(), frameRate);
}

// Changing the resolution by hand follows another rule than opening the page. A rate that is cut
// away moves to the highest one left, not to the first entry.
void TestSdCardPage::resolutionChangeCutsFrameRates()
{
    ClSdCardWidget page;
    page.setAppInfo(sdRecord("4.1.0", true, {320, 240}, 30, 1920, 30));
    QComboBox *resolutions = pageLists(page).at(0);
    QComboBox *rates = pageLists(page).at(1);
    QCOMPARE(rates->currentText(), QString("30 fps"));

    // Beside a stream 1920 wide at 30 fps this resolution allows up to 10 fps, so the selected 30
    // drops to 10. Opening the page with the same values would select 1 fps.
    resolutions->setCurrentText("1920 x 1080");
    QCOMPARE(itemTexts(rates), (QStringList{"1 fps", "2 fps", "3 fps", "5 fps", "10 fps"}));
    QCOMPARE(rates->currentText(), QString("10 fps"));
    resolutions->setCurrentText("1280 x 720");
    QCOMPARE(itemTexts(rates).last(), QString("15 fps"));
    // All seven rates are back, but the selection stays at 10 fps: the earlier 30 is not
    // remembered.
    resolutions->setCurrentText("640 x 480");
    QCOMPARE(itemTexts(rates).size(), 7);
    QCOMPARE(rates->currentText(), QString("10 fps"));
}

// The format request also sets the stream that is not in use, at the recording's resolution and 5
// fps. With Wi-Fi on that is the USB stream, although the record has it 1920 wide at 30 fps.
void TestSdCardPage::chain_data()
{
    QTest::addColumn<bool>("wifiOn");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("leaves");

    const QString formatOn = R"(setStreamFormat {"rec_fps":15,"rec_height":720,"rec_width":1280,)"
                             R"("uvc_fps":5,"uvc_height":720,"uvc_width":1280})";
    const QString formatOff = R"(setStreamFormat {"rec_fps":15,"rec_height":720,"rec_width":1280,)"
                              R"("wifi_fps":5,"wifi_height":720,"wifi_width":1280})";
    // These two values come from the "Disabled" and "MP4" buttons that chain() clicks, not from
    // the record.
    const QString config = R"(setRecordConfig {"auto_delete":false,"type":1})";

    QTest::newRow("Wi-Fi on") << true << QStringList() << QStringList{formatOn, config} << kSuccess << true;
    QTest::newRow("Wi-Fi off") << false << QStringList() << QStringList{formatOff, config} << kSuccess << true;
    // A refused format gives the resolution message whatever the error is, and the record config
    // is not sent. For the record config the message does depend on the error, as the rows below
    // show.
    QTest::newRow("format refused, any code")
        << true << QStringList{"setStreamFormat:error=-32603"} << QStringList{formatOn} << kResolution << false;
    QTest::newRow("format refused, time-out without code")
        << true << QStringList{"setStreamFormat:error=-32000,TIMEOUT"} << QStringList{formatOn} << kResolution
        << false;
    QTest::newRow("record config refused")
        << true << QStringList{"setRecordConfig:error=-32603"} << QStringList{formatOn, config} << kPowerCycle
        << false;
    QTest::newRow("record config refused without code")
        << false << QStringList{"setRecordConfig:error=-32000,TIMEOUT"} << QStringList{formatOff, config}
        << kUnknown << false;
    // The restart sends the format again although the camera had already accepted it.
    QTest::newRow("empty reply to the record config restarts the chain")
        << true << QStringList{"setRecordConfig:empty*1"} << QStringList{formatOn, config, formatOn, config}
        << kSuccess << true;
    // Five empty replies to the format and five to the record config make the ten after which the
    // page gives up. The log holds five lone formats and then five pairs, 15 requests in total.
    QTest::newRow("ten empty replies")
        << true << QStringList{"setStreamFormat:empty*5", "setRecordConfig:empty"}
        << (repeated(formatOn, 5) + QStringList{formatOn, config, formatOn, config, formatOn, config, formatOn,
                                                config, formatOn, config})
        << kNoReply << false;
}

void TestSdCardPage::chain()
{
    QFETCH(bool, wifiOn);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(bool, leaves);

    CameraRig rig;
    QStringList options;
    for (const QString &fault : faults)
        options << "--fault" << fault;
    QVERIFY(rig.start(QStringLiteral("{}"), options));

    ClSdCardWidget page;
    rig.attach(&page);
    stAppInfo record = sdRecord("4.1.0", wifiOn, {1280, 720}, 15, 640, 30);
    page.setAppInfo(record);
    button(page, "Disabled")->click();
    button(page, "MP4")->click();

    BoxCloser closer;
    closer.probe = [&page] { return button(page, "Decision>")->isEnabled(); };
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    button(page, "Decision>")->click();
    // During the chain the button and the lists are locked, while the radio buttons stay usable.
    QVERIFY(!button(page, "Decision>")->isEnabled());
    QVERIFY(!pageLists(page).at(0)->isEnabled());
    QVERIFY(button(page, "MP4")->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(20000));
    QTest::qWait(300);
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, message);
    // The message box carries no icon, on success as well as on errors.
    QCOMPARE(closer.seen.first().icon, QMessageBox::NoIcon);
    // Success restores the controls before its message, errors after theirs.
    QCOMPARE(closer.seen.first().pageStateAtShow, leaves);
    QVERIFY(button(page, "Decision>")->isEnabled());
    QCOMPARE(nextSpy.count(), leaves ? 1 : 0);
    // The record handed to the next page must hold the values just written, not those the page was
    // opened with.
    if (leaves) {
        const auto handed = nextSpy.first().first().value<stAppInfo>();
        QCOMPARE(handed.sdAutoDelete, false);
        QCOMPARE(handed.recordType, 1);
    }
    QCOMPARE(rig.logged(), requestTexts(requests));
}

// Leaving with <Back hands over a record as well. The fault lets the format through and refuses
// the record config, so the chain ends half done.
void TestSdCardPage::backCarriesLastWrittenValues()
{
    CameraRig rig;
    QVERIFY(rig.start(QStringLiteral("{}"), {"--fault", "setRecordConfig:error=-32602"}));
    ClSdCardWidget page;
    rig.attach(&page);
    page.setAppInfo(sdRecord("4.1.0", true, {1280, 720}, 15, 640, 30));
    QSignalSpy backSpy(&page, &ClBaseWidget::sigBackWidget);

    button(page, "<Back")->click();
    QCOMPARE(backSpy.count(), 1);
    // Before any write the record is the one the page was opened with. takeFirst() also empties
    // the spy, so the later call reads the second signal.
    QCOMPARE(backSpy.takeFirst().first().value<stAppInfo>().recWidth, 1280);

    pageLists(page).at(0)->setCurrentText("640 x 360");
    button(page, "Disabled")->click();
    BoxCloser closer;
    button(page, "Decision>")->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(10000));
    QCOMPARE(closer.seen.first().text, kParameters);
    button(page, "<Back")->click();
    const auto handed = backSpy.takeFirst().first().value<stAppInfo>();
    // The accepted 640 x 360 must be in the record, or the next page would work with the old 1280
    // x 720. Auto delete is expected off too, although the camera refused that request.
    QCOMPARE(handed.recWidth, 640);
    QCOMPARE(handed.recHeight, 360);
    QCOMPARE(handed.sdAutoDelete, false);
}

QTEST_MAIN(TestSdCardPage)
#include "test_sd_card_page.moc"
