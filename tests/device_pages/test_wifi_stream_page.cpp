// The Wi-Fi stream page: titles by instance and mode, the stream-type row, the
// frame-rate cut beside recording, and its write chain against a real
// simulated camera.
#include "gravik_tool/pages_device/cl_wifi_stream_widget.h"
#include "tests/device_pages/device_rig.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace devicetest;

namespace {

// The Wi-Fi resolution and frame rate are left as overviewRecord() gives them. That is where the
// 1280 x 720 at 30 fps in the expected format request comes from.
stAppInfo streamRecord(bool typeSupported, int streamType = 0, int wifiMode = 0)
{
    stAppInfo info = overviewRecord();
    info.streamTypeSupported = typeSupported;
    info.streamType = streamType;
    info.wifiMode = wifiMode;
    return info;
}

QStringList itemTexts(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

} // namespace

class TestWiFiStreamPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void titles_data();
    void titles();
    void streamTypeRow();
    void frameRatesBesideRecording_data();
    void frameRatesBesideRecording();
    void chain_data();
    void chain();

private:
    // A member, so that the English texts stay installed until the last test has run.
    QTranslator m_translator;
};

void TestWiFiStreamPage::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    QVERIFY(installCatalogue(m_translator, "en"));
}

// In the main window the mode makes no difference to the title. In the wizard mode 1 gives the
// access point title, and the other modes tried, 0 and 3, both give the station one.
void TestWiFiStreamPage::titles_data()
{
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<int>("wifiMode");
    QTest::addColumn<QString>("title");

    QTest::newRow("main window, AP") << false << 1 << "WiFi Stream Setting";
    QTest::newRow("main window, station") << false << 0 << "WiFi Stream Setting";
    QTest::newRow("wizard, AP") << true << 1 << "WiFi AP Setting";
    QTest::newRow("wizard, station") << true << 0 << "WiFi Station Setting";
    QTest::newRow("wizard, WebRTC") << true << 3 << "WiFi Station Setting";
}

void TestWiFiStreamPage::titles()
{
    QFETCH(bool, wizard);
    QFETCH(int, wifiMode);
    QFETCH(QString, title);

    // Whether the page belongs to the wizard is fixed at construction; the mode arrives later with
    // the record. The title can therefore be checked only after setAppInfo().
    ClWiFiStreamWidget page(nullptr, wizard);
    QVERIFY(page.isWizard() == wizard);
    page.setAppInfo(streamRecord(false, 0, wifiMode));
    QVERIFY(label(page, title));
    QCOMPARE(page.pageTitle(), title);

    // The success message names the same title.
    CameraRig rig;
    QVERIFY(rig.start("{}"));
    rig.attach(&page);
    BoxCloser closer;
    // A full write runs here just to reach the success message, which is built from the page title
    // and so differs between the wizard and the main window.
    button(page, "Decision>")->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(10000));
    QCOMPARE(closer.seen.first().text, QString("It gave a %1.").arg(title));
}

void TestWiFiStreamPage::streamTypeRow()
{
    ClWiFiStreamWidget page(nullptr, false);
    page.setAppInfo(streamRecord(true, 1));
    QVERIFY(!label(page, "Stream Type")->isHidden());
    QVERIFY(button(page, "MJPEG")->isChecked());
    QVERIFY(button(page, "RTSP")->isEnabled());

    // Without the choice the row goes, and its selection stays as it was.
    page.setAppInfo(streamRecord(false, 0));
    QVERIFY(label(page, "Stream Type")->isHidden());
    QVERIFY(button(page, "RTSP")->isHidden());
    QVERIFY(!button(page, "MJPEG")->isEnabled());
    QVERIFY(button(page, "MJPEG")->isChecked());
}

// The Wi-Fi stream is 1920 x 1080 in both rows, so the recording alone makes the difference. A
// heavy recording leaves up to 10 fps; a lighter one still stops at 15, not 30.
void TestWiFiStreamPage::frameRatesBesideRecording_data()
{
    QTest::addColumn<int>("recWidth");
    QTest::addColumn<int>("recFps");
    QTest::addColumn<QString>("highest");

    QTest::newRow("recording 1920 at 15 fps is heavy") << 1920 << 15 << "10 fps";
    QTest::newRow("recording 1280 at 25 fps is not") << 1280 << 25 << "15 fps";
}

void TestWiFiStreamPage::frameRatesBesideRecording()
{
    QFETCH(int, recWidth);
    QFETCH(int, recFps);
    QFETCH(QString, highest);

    stAppInfo record = streamRecord(false);
    record.recWidth = recWidth;
    record.recFps = recFps;
    record.wifiWidth = 1920;
    record.wifiHeight = 1080;
    ClWiFiStreamWidget page(nullptr, false);
    page.setAppInfo(record);
    const QList<QComboBox *> lists = page.findChildren<QComboBox *>();
    // Makes sure the page really opened at 1920 x 1080. Had it fallen back to another resolution,
    // the frame rates checked next would belong to that one.
    QCOMPARE(lists.at(0)->currentText(), QString("1920 x 1080"));
    QCOMPARE(itemTexts(lists.at(1)).last(), highest);
}

// The stream type is a second request, sent when the camera supports the choice and has accepted
// the format. Without that support the format is the whole chain.
void TestWiFiStreamPage::chain_data()
{
    QTest::addColumn<stAppInfo>("record");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("leaves");

    const QString format = R"(setStreamFormat {"wifi_fps":30,"wifi_height":720,"wifi_width":1280})";
    const QString rtsp = R"(setWiFiStreamType {"type":0})";
    const QString mjpeg = R"(setWiFiStreamType {"type":1})";
    const QString ok = "It gave a WiFi Stream Setting.";
    // Neither the size nor the 7 fps is in the lists, so both fall back to their first entries.
    // What is written comes from the lists: 320 x 184 at 1 fps, not the values in the record.
    stAppInfo oddFormat = streamRecord(false);
    oddFormat.wifiWidth = 1024;
    oddFormat.wifiHeight = 768;
    oddFormat.wifiFps = 7;

    QTest::newRow("no stream-type choice") << streamRecord(false) << QStringList() << QStringList{format} << ok
                                           << true;
    QTest::newRow("RTSP") << streamRecord(true, 0) << QStringList() << QStringList{format, rtsp} << ok << true;
    QTest::newRow("MJPEG") << streamRecord(true, 1) << QStringList() << QStringList{format, mjpeg} << ok << true;
    QTest::newRow("1024 x 768 not offered: first entries written")
        << oddFormat << QStringList()
        << QStringList{R"(setStreamFormat {"wifi_fps":1,"wifi_height":184,"wifi_width":320})"} << ok << true;
    // This record supports the stream type, so the missing second request shows that a refused
    // format stops the chain.
    QTest::newRow("format refused") << streamRecord(true) << QStringList{"setStreamFormat:error=-32602"}
                                    << QStringList{format} << kResolution << false;
    // The format has already been accepted at this point and is not taken back. The message
    // follows the error here, whereas a refused format is reported as a resolution problem.
    QTest::newRow("stream type refused") << streamRecord(true) << QStringList{"setWiFiStreamType:error=-32700"}
                                         << QStringList{format, rtsp} << kPowerCycle << false;
    // One empty reply sends the chain back to the format, so both requests appear twice before it
    // succeeds.
    QTest::newRow("empty reply to the stream type restarts the chain")
        << streamRecord(true) << QStringList{"setWiFiStreamType:empty*1"} << QStringList{format, rtsp, format, rtsp}
        << ok << true;
}

// Besides the log and the message, this test measures the pauses between requests, taking the time
// at which the page emits each one.
void TestWiFiStreamPage::chain()
{
    QFETCH(stAppInfo, record);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(bool, leaves);

    CameraRig rig;
    QStringList options;
    for (const QString &fault : faults)
        options << "--fault" << fault;
    QVERIFY(rig.start("{}", options));
    ClWiFiStreamWidget page(nullptr, false);
    rig.attach(&page);
    page.setAppInfo(record);

    BoxCloser closer;
    closer.probe = [&page] { return button(page, "Decision>")->isEnabled(); };
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    QList<qint64> sentAt;
    QElapsedTimer clock;
    // Started directly before the click, so the first entry in sentAt is the page's own delay
    // before its first request.
    clock.start();
    connect(&page, &ClBaseWidget::sigSendReqCmd, this, [&] { sentAt << clock.elapsed(); });
    button(page, "Decision>")->click();
    // The frame-rate list must be locked while the chain is running.
    QVERIFY(!page.findChildren<QComboBox *>().at(1)->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(15000));
    QTest::qWait(300);
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, message);
    // On success the controls are usable again by the time the box appears; on an error they are
    // still locked then and come back afterwards.
    QCOMPARE(closer.seen.first().pageStateAtShow, leaves);
    QVERIFY(button(page, "Decision>")->isEnabled());
    QCOMPARE(nextSpy.count(), leaves ? 1 : 0);
    QCOMPARE(rig.logged(), requestTexts(requests));
    // These are the rows with at least two requests, so reading sentAt.at(1) is valid. In the
    // restart row there are four, and the first two are the ones timed.
    if (leaves && record.streamTypeSupported) {
        QCOMPARE(nextSpy.first().first().value<stAppInfo>().streamType, record.streamType);
        // The stream type follows the accepted format after 100 ms; the first request waits 100 ms too.
        QVERIFY(sentAt.first() >= 100);
        // The measured gap is printed on failure, which tells a pause that is slightly short from
        // one that is missing.
        QVERIFY2(sentAt.at(1) - sentAt.at(0) >= 100, qPrintable(QString::number(sentAt.at(1) - sentAt.at(0))));
    }
}

QTEST_MAIN(TestWiFiStreamPage)
#include "test_wifi_stream_page.moc"
