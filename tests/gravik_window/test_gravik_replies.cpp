// Which page takes which reply, in the main window against real simulated
// cameras: quick clicks, slow answers, a camera unplugged while a question is
// open. The camera must get only what the user chose, from the page shown.
#include "common/cl_progress_indicator.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "gravik_tool/pages_network/cl_network_widget.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"
#include "tests/gravik_window/window_peers.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "tests/peers/test_time.h"

namespace {

using namespace window_peers;

constexpr int kEventTimeoutMs = 10000;

QStringList shownOverviewButtons(ClSettingWidget &page)
{
    QStringList shown;
    for (int which = 0; which < ClSettingWidget::ButtonCount; ++which)
        if (!page.button(which)->isHidden())
            shown << page.button(which)->text() + (page.button(which)->isEnabled() ? "" : " (off)");
    return shown;
}

} // namespace

class TestGravikReplies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quickClicksOpenOnePage();
    void laterVisitStoppedOffersReloadOnly();
    void resetQuestionAcrossUnplug();
    void scanPageAgainAfterBack();
    void cameraTextsArePlain();
    void rowsOfStoppedReadComeBack();
    void headsetReloadAfterLeaving_data();
    void headsetReloadAfterLeaving();
    void failedReadWritesNothing_data();
    void failedReadWritesNothing();
};

void TestGravikReplies::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
}

// Two overview buttons 0.1 s apart: the first opens its page, the second is
// not taken; only the page shown talks to the camera.
void TestGravikReplies::quickClicksOpenOnePage()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("requests.log");
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--log", log}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    ClSettingWidget &overview = *overviewOf(window);
    const int readRequests = loggedMethods(log).size();

    overview.button(ClSettingWidget::ButtonWiFiMode)->click();
    QTest::qWait(100);
    overview.button(ClSettingWidget::ButtonOther)->click();
    QTest::qWait(1000);
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageWifiMode));

    // Decision on the page shown writes its mode; nothing else reaches the camera.
    BoxCloser closer;
    ClBaseWidget *wifiMode = window.page(ClMainWidget::PageWifiMode);
    buttonByText(*wifiMode, "Decision")->click();
    QTRY_VERIFY_WITH_TIMEOUT(loggedMethods(log).contains("getWiFiMode"), test_time::waitMs(kEventTimeoutMs));
    QTest::qWait(300);
    const QStringList written = loggedMethods(log).mid(readRequests);
    QVERIFY2(written.contains("setWiFiMode"), qPrintable(written.join(" ")));
    QVERIFY2(!written.contains("setFlip") && !written.contains("setMultiFunction"), qPrintable(written.join(' ')));
}

// A read stopped by a time-out on a later visit: the record is reset, so
// nothing of the earlier read is shown and only Reload is offered.
void TestGravikReplies::laterVisitStoppedOffersReloadOnly()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--fault", "getWiFiEnable:ok*1", "--fault",
                          "getWiFiEnable:error=-32000,TIMEOUT*1"}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    ClSettingWidget &overview = *overviewOf(window);
    QVERIFY(!overview.button(ClSettingWidget::ButtonOther)->isHidden());

    BoxCloser closer;
    overview.button(ClSettingWidget::ButtonSDCard)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *sdCard = window.page(ClMainWidget::PageSdCard);
    buttonByText(*sdCard, "Back")->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(kEventTimeoutMs));
    // The overview reads before the window switches to it: on a loaded
    // machine its box can come before the switch.
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(closer.seen.first().text, QString("No reply error"));
    QTRY_VERIFY_WITH_TIMEOUT(overview.findChild<ClProgressIndicator *>()->isHidden(), test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(shownOverviewButtons(overview), QStringList{"Reload"});
    // The rows of the first visit are gone with its record.
    QVERIFY(overview.valueLabel(ClSettingWidget::RowRecResolution)->isHidden());

    // Reload reads the camera whole again and offers its pages.
    overview.button(ClSettingWidget::ButtonReload)->click();
    QTRY_VERIFY_WITH_TIMEOUT(overview.buttonsEnabled(), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(!overview.button(ClSettingWidget::ButtonOther)->isHidden());
    QVERIFY(overview.button(ClSettingWidget::ButtonOther)->isEnabled());
}

// Reset's question open while the camera is unplugged and plugged back, then
// Yes: the page was left, so nothing is sent, and its next visit is usable.
void TestGravikReplies::resetQuestionAcrossUnplug()
{
    QTemporaryDir dir;
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--reset-unplug-ms", "-1"}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    overviewOf(window)->button(ClSettingWidget::ButtonOther)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageOther), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *other = window.page(ClMainWidget::PageOther);

    // Everything while the question is open runs from this timer, inside the box's own loop.
    const QString log = dir.filePath("second.log");
    CamsimProcess second;
    int step = 0;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (step == 0 && box) {
            camera.stop();
            step = 1;
        } else if (step == 1 && window.currentIndex() == ClMainWidget::PageMenu) {
            step = 2;
            if (!second.start({"--pending-polls", "0", "--log", log}, "cam2"))
                step = 99;
        } else if (step == 2 && overviewIdle(window) && box) {
            step = 3;
            box->button(QMessageBox::Yes)->click();
        } else if (step == 3 && box) {
            box->button(QMessageBox::Ok)->click();   // the notice, if the page still shows one
        }
    });
    driver.start();
    QTimer::singleShot(0, this, [other] { buttonByText(*other, "Execute")->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(step, 3, test_time::waitMs(20000));
    QTest::qWait(1000);
    driver.stop();
    QVERIFY2(!loggedMethods(log).contains("factoryReset"), qPrintable(loggedMethods(log).join(' ')));

    // The next visit finds the page idle.
    QVERIFY(overviewIdle(window));
    overviewOf(window)->button(ClSettingWidget::ButtonOther)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageOther), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(other->findChild<ClProgressIndicator *>()->isHidden());
    QVERIFY(buttonByText(*other, "Decision")->isEnabled());
    QVERIFY(buttonByText(*other, "Execute")->isEnabled());
}

// The scan page left by Next while the scan runs and shown again by Back: the
// reply to the old scan request is not taken for the new serial number read.
void TestGravikReplies::scanPageAgainAfterBack()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "3"}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    overviewOf(window)->button(ClSettingWidget::ButtonNetwork)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageNetwork), test_time::waitMs(kEventTimeoutMs));
    auto *wizard = qobject_cast<ClNetworkWidget *>(window.page(ClMainWidget::PageNetwork));
    ClBaseWidget *scan = wizard->subPage(ClNetworkWidget::SubPageSelect);
    auto *list = scan->findChild<QListWidget *>();
    QTRY_VERIFY_WITH_TIMEOUT(list->count() >= 1, test_time::waitMs(kEventTimeoutMs));

    list->setCurrentRow(0);
    buttonByText(*scan, "Next")->click();
    QCOMPARE(wizard->currentIndex(), int(ClNetworkWidget::SubPageCredentials));
    buttonByText(*wizard->subPage(ClNetworkWidget::SubPageCredentials), "Back")->click();
    QCOMPARE(wizard->currentIndex(), int(ClNetworkWidget::SubPageSelect));

    // The scan runs whole once more: four rows, the serial number as read.
    QTRY_VERIFY_WITH_TIMEOUT(buttonByText(*scan, "Back")->isEnabled(), test_time::waitMs(20000));
    QTest::qWait(500);
    QCOMPARE(list->count(), 4);
    QStringList labels;
    for (QLabel *label : scan->findChildren<QLabel *>())
        labels << label->text();
    QVERIFY2(labels.contains("MV2406A00123"), qPrintable(labels.join('|')));
    QSignalSpy next(wizard, &ClBaseWidget::sigBackWidget);
    buttonByText(*scan, "Back")->click();
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first().first().value<stAppInfo>().serialNumber, QString("MV2406A00123"));
}

// A serial number with markup is shown as the camera sent it.
void TestGravikReplies::cameraTextsArePlain()
{
    QTemporaryDir dir;
    QFile state(dir.filePath("state.json"));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(R"({"serial":"<b>MV</b>24"})");
    state.close();
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--state", state.fileName()}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    QLabel *serial = overviewOf(window)->valueLabel(ClSettingWidget::RowSerialNumber);
    QCOMPARE(serial->text(), QString("<b>MV</b>24"));
    // As wide as the whole text in plain letters, tags included.
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(serial->font());
    plain.setText(serial->text());
    QCOMPARE(serial->sizeHint().width(), plain.sizeHint().width());
}

// A first read stopped at the serial number hides the rows it did not read;
// a later read that fills them shows them again, on Reload and on every visit.
void TestGravikReplies::rowsOfStoppedReadComeBack()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--fault", "getProductionNumber:error=-32603*1"}));
    BoxCloser closer;
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    ClSettingWidget &overview = *overviewOf(window);
    QCOMPARE(closer.seen.size(), 1);
    QVERIFY(overview.valueLabel(ClSettingWidget::RowFwVersion)->isHidden());
    QVERIFY(overview.valueLabel(ClSettingWidget::RowSerialNumber)->isHidden());

    const auto rowsShown = [&overview] {
        QStringList shown;
        for (int row : {int(ClSettingWidget::RowFwVersion), int(ClSettingWidget::RowSerialNumber)}) {
            if (!overview.captionLabel(row)->isHidden() && !overview.valueLabel(row)->isHidden())
                shown << overview.valueLabel(row)->text();
        }
        return shown;
    };
    overview.button(ClSettingWidget::ButtonReload)->click();
    QTRY_VERIFY_WITH_TIMEOUT(overview.buttonsEnabled(), test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(rowsShown(), QStringList({"4.1.0(20240611)", "MV2406A00123"}));

    // A later visit as well.
    overview.button(ClSettingWidget::ButtonSDCard)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(kEventTimeoutMs));
    buttonByText(*window.page(ClMainWidget::PageSdCard), "Back")->click();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(rowsShown(), QStringList({"4.1.0(20240611)", "MV2406A00123"}));
}

void TestGravikReplies::headsetReloadAfterLeaving_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("overview shown") << false;
    QTest::newRow("page opened again") << true;
}

// "Pairing succeeded." open while the camera is unplugged and plugged back:
// the page was left, so the reading due after the box does not run, neither
// from the hidden page nor beside the reading of the page opened again.
void TestGravikReplies::headsetReloadAfterLeaving()
{
    QFETCH(bool, reopen);
    QTemporaryDir dir;
    QFile state(dir.filePath("state.json"));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(R"({"wifi_mode":3,"bt_paired":[{"address":"10:20:30:40:50:61","name":"Headset A"}]})");
    state.close();
    // A slow camera: a reading takes longer than the wait before the reload.
    const QStringList options{"--pending-polls", "4", "--state", state.fileName()};
    CamsimProcess camera;
    QVERIFY(camera.start(options));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    overviewOf(window)->button(ClSettingWidget::ButtonBTPairing)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageBTPairing), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *headset = window.page(ClMainWidget::PageBTPairing);
    QList<QListWidget *> lists = headset->findChildren<QListWidget *>();
    QTRY_VERIFY_WITH_TIMEOUT(buttonByText(*headset, "Rescan")->isEnabled(), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(!lists.at(1)->findItems("Headset B", Qt::MatchExactly).isEmpty());
    lists.at(1)->setCurrentItem(lists.at(1)->findItems("Headset B", Qt::MatchExactly).first());

    // Everything while a box is open runs from this timer, inside the box's own loop.
    int step = 0;
    int sentAfterBox = 0;      // requests of the headset page once the box is closed
    int readingsAfterBox = 0;  // readings it started then
    connect(headset, &ClBaseWidget::sigSendReqCmd, this, [&](EL_CMD cmd) {
        sentAfterBox += step == 5 ? 1 : 0;
        readingsAfterBox += step == 5 && cmd.value("METHOD").toString() == "getProductionNumber" ? 1 : 0;
    });
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (step == 0 && box && box->button(QMessageBox::Yes)) {
            step = 1;
            box->button(QMessageBox::Yes)->click();
        } else if (step == 1 && box && box->text() == "Pairing succeeded.") {
            step = camera.stop() ? 6 : 99;
        } else if (step == 6 && window.currentIndex() == ClMainWidget::PageMenu) {
            step = camera.start(options) ? 2 : 99;
        } else if (step == 2 && overviewIdle(window)) {
            step = 3;
            if (reopen)
                overviewOf(window)->button(ClSettingWidget::ButtonBTPairing)->click();
            else
                step = 4;
        } else if (step == 3 && window.currentIndex() == ClMainWidget::PageBTPairing) {
            step = 4;
        } else if (step == 4 && box && box->text() == "Pairing succeeded.") {
            step = 5;
            box->button(QMessageBox::Ok)->click();
        }
    });
    driver.start();
    QTimer::singleShot(0, this, [headset] { buttonByText(*headset, "Pairing")->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(step, 5, test_time::waitMs(30000));
    if (reopen) {
        // One reading of the page opened again: each paired headset once.
        QTRY_VERIFY_WITH_TIMEOUT(buttonByText(*headset, "Rescan")->isEnabled(), test_time::waitMs(kEventTimeoutMs));
        QTest::qWait(1500);
        QCOMPARE(readingsAfterBox, 0);
        QStringList paired;
        for (int i = 0; i < lists.at(0)->count(); ++i)
            paired << lists.at(0)->item(i)->text();
        QCOMPARE(paired, QStringList{"Headset A"});
    } else {
        QTest::qWait(1500);
        QCOMPARE(window.currentIndex(), int(ClMainWidget::PageSetting));
        QCOMPARE(sentAfterBox, 0);
    }
    driver.stop();
}

void TestGravikReplies::failedReadWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("button");   // the overview button pressed; -1: none
    QTest::addColumn<QStringList>("writes");

    // A button value the station mode does not allow, with the Wi-Fi state unknown.
    QTest::newRow("Wi-Fi switch unread, overview")
        << "getWiFiEnable:error=-32601" << R"({"multi_function":2})" << -1 << QStringList();
    QTest::newRow("recording settings unread, SD page")
        << "getRecordConfig:error=-32601" << "{}" << int(ClSettingWidget::ButtonSDCard) << QStringList{"setStreamFormat"};
    QTest::newRow("recording settings unread, other settings")
        << "getRecordConfig:error=-32601" << "{}" << int(ClSettingWidget::ButtonOther)
        << QStringList{"setFlip", "setMultiFunction", "setEncodeConfig", "setNTPSetting"};
    QTest::newRow("encoder settings unread, other settings")
        << "getEncodeConfig:error=-32601" << "{}" << int(ClSettingWidget::ButtonOther)
        << QStringList{"setFlip", "setMultiFunction", "setRecordConfig", "setNTPSetting"};
}

// A read that answered an error writes nothing the camera did not report: the
// overview writes nothing on its own, and a page's Decision leaves those
// settings as they are on the camera.
void TestGravikReplies::failedReadWritesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, state);
    QFETCH(int, button);
    QFETCH(QStringList, writes);

    QTemporaryDir dir;
    QFile stateFile(dir.filePath("state.json"));
    QVERIFY(stateFile.open(QIODevice::WriteOnly));
    stateFile.write(state.toUtf8());
    stateFile.close();
    const QString log = dir.filePath("requests.log");
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--fault", fault, "--state", stateFile.fileName(), "--log", log}));
    BoxCloser closer;
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(closer.seen.isEmpty());
    const auto written = [&log] {
        QStringList sets;
        for (const QString &method : loggedMethods(log))
            if (method.startsWith("set") || method == "factoryReset")
                sets << method;
        return sets;
    };
    if (button >= 0) {
        overviewOf(window)->button(button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.currentIndex() != ClMainWidget::PageSetting, test_time::waitMs(kEventTimeoutMs));
        ClBaseWidget *page = window.page(window.currentIndex());
        if (button == ClSettingWidget::ButtonSDCard) {
            QVERIFY(!buttonByText(*page, "SD Auto Delete Enabled")->isEnabled());
            QVERIFY(!buttonByText(*page, "SD Auto Delete Enabled")->isChecked());
            QVERIFY(!buttonByText(*page, "SD Auto Delete Disabled")->isChecked());
            bool noted = false;
            for (QLabel *label : page->findChildren<QLabel *>())
                noted = noted || (label->text() == "This setting could not be read from the camera." && !label->isHidden());
            QVERIFY(noted);
        }
        buttonByText(*page, "Decision")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!closer.seen.isEmpty(), test_time::waitMs(kEventTimeoutMs));
        QVERIFY2(closer.seen.first().text.startsWith("It gave a"), qPrintable(closer.seen.first().text));
    }
    QTest::qWait(200);
    QCOMPARE(written(), writes);
}

QTEST_MAIN(TestGravikReplies)
#include "test_gravik_replies.moc"
