// The network set-up wizard inside the main window against a real simulated
// camera: the station road and the access-point road from the overview's
// button back to the overview, in English and Japanese; a detach while the
// scan runs; and every caption of every page showing its whole text in the
// window's size. With MORVU_SHOT_DIR set, each page is saved there as a
// picture in its fullest state.
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/gravik_startup.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "gravik_tool/pages_network/cl_network_widget.h"
#include "gravik_tool/pages_network/cl_wifi_select_widget.h"
#include "common/cl_progress_indicator.h"
#include "tests/network_setup/camera_rig.h"
#include "tests/peers/box_closer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace netsetup;

namespace {

// The lookup happens at the time of the call, so the language's catalogue must be installed before
// a caption is asked for.
QString common(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

ClMainWidget::Timings windowTimings()
{
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    return timings;
}

// Saves the window when pictures are asked for.
void shoot(QWidget &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("MORVU_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // Lets pending layout and paint events run, so that the picture shows changes made just before
    // the call.
    QApplication::processEvents();
    window.grab().save(dir + '/' + name + ".png");
}

// Captions, buttons (or, with `lists`, drop-down lists) of a page whose text
// is cut in its current size.
QStringList cutTexts(QWidget &page, bool lists)
{
    QStringList cut;
    for (QWidget *w : page.findChildren<QWidget *>()) {
        // Asks whether the widget would show if the page did, so the answer does not depend on the
        // page itself being on screen.
        if (!w->isVisibleTo(&page))
            continue;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            text = c->currentText();
        else
            continue;
        // A drop-down list is kept only when `lists` is set, and any other widget only when it is
        // not, so each call reports one kind.
        if (lists != bool(qobject_cast<QComboBox *>(w)))
            continue;
        if (text.isEmpty())
            continue;
        // The size hint is the room the widget asks for with its present text. A label 80 wide
        // with a hint of 95 is reported; one of exactly 95 is not.
        const QSize hint = w->sizeHint();
        if (w->width() < hint.width() || w->height() < hint.height())
            cut << QStringLiteral("%1 (%2x%3 < %4x%5)")
                       .arg(text)
                       .arg(w->width())
                       .arg(w->height())
                       .arg(hint.width())
                       .arg(hint.height());
    }
    return cut;
}

} // namespace

// Each test installs its language first and only then builds its widgets, so texts set in
// constructors are translated as well. The road tests and the detach test each start their own
// camera; the text test feeds a lone wizard with a record.
class TestNetworkWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stationRoad_data();
    void stationRoad();
    void accessPointRoad_data();
    void accessPointRoad();
    void detachWhileScanning();
    void wholeTexts_data();
    void wholeTexts();

private:
    // The window on the wizard, opened from the overview's button.
    ClNetworkWidget *openWizard(ClMainWidget &window, CameraRig &rig, const QJsonObject &state);

    QTranslator m_translator;
};

void TestNetworkWindow::initTestCase()
{
    // Set before any rig starts, since initTestCase runs ahead of every test.
    qputenv("MORVU_PLATFORM", "sim");
    // Registered so that these types can be carried in queued signals and in the arguments a
    // QSignalSpy records.
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
    applyApplicationStyle(*qApp, 1.0);
}

// Starts the camera, lets the window find it and waits for the overview, then clicks through to
// the wizard. It returns null as soon as a step fails or times out, because QVERIFY contains a
// plain return and cannot be used in a function that returns a value; callers must check the
// result.
ClNetworkWidget *TestNetworkWindow::openWizard(ClMainWidget &window, CameraRig &rig, const QJsonObject &state)
{
    if (!rig.start(state, {}, false))
        return nullptr;
    window.initialize();
    if (!QTest::qWaitFor([&] { return window.currentIndex() == ClMainWidget::PageSetting; }, test_time::waitMs(10000)))
        return nullptr;
    ClBaseWidget *overview = window.page(ClMainWidget::PageSetting);
    QPushButton *wifi = button<QPushButton>(*overview, common("Setting(WiFi)"));
    // The wait has to come before the click, as click() does nothing on a disabled button.
    if (!wifi || !QTest::qWaitFor([&] { return wifi->isVisible() && wifi->isEnabled(); }, test_time::waitMs(15000)))
        return nullptr;
    wifi->click();
    if (!QTest::qWaitFor([&] { return window.currentIndex() == ClMainWidget::PageNetwork; }, test_time::waitMs(5000)))
        return nullptr;
    return qobject_cast<ClNetworkWidget *>(window.page(ClMainWidget::PageNetwork));
}

void TestNetworkWindow::stationRoad_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << "en";
    QTest::newRow("Japanese") << "ja";
}

void TestNetworkWindow::stationRoad()
{
    QFETCH(QString, lang);
    QVERIFY(installCatalogue(m_translator, lang));
    // Declared before the window and therefore destroyed after it, so the camera outlasts the
    // widgets that talk to it.
    CameraRig rig;
    ClMainWidget window(nullptr, windowTimings());
    finishMainWindow(&window, 1.0);
    window.show();
    ClNetworkWidget *wizard = openWizard(window, rig, {{"sta_join_reads", 1}});
    QVERIFY(wizard);
    // Created once the wizard is open, so the check for no boxes at the end of the road covers the
    // wizard's own steps.
    BoxCloser closer;

    // Scan: the camera's SSID is pre-selected once the list is complete.
    auto *scan = qobject_cast<ClWifiSelectWidget *>(wizard->subPage(0));
    QCOMPARE(wizard->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), test_time::waitMs(15000));
    QCOMPARE(scan->findChild<QListWidget *>()->count(), 4);
    // No row has been clicked, so an enabled Next shows that the page made the selection itself.
    QVERIFY(button(*scan, common("Next"))->isEnabled());
    shoot(window, lang + "_1_scan");
    button(*scan, common("Next"))->click();

    // Credentials: a new key typed, shown in clear for the picture.
    ClBaseWidget *credentials = wizard->subPage(1);
    QCOMPARE(wizard->currentIndex(), 1);
    QTest::keyClicks(nthEdit(*credentials, 1), "new-passphrase");
    button(*credentials, QCoreApplication::translate("ClWifiSettingWidget", "display"))->click();
    // Row 5 is WPA2A in securityCodeForRow, and its key-mode number is 5 too, which is the
    // "security" value looked for in the request below.
    credentials->findChild<QComboBox *>()->setCurrentIndex(5);
    shoot(window, lang + "_2_credentials");
    button(*credentials, common("Next"))->click();

    // Addressing: static addresses shown, then DHCP written and joined.
    ClBaseWidget *addressing = wizard->subPage(2);
    QCOMPARE(wizard->currentIndex(), 2);
    button<QRadioButton>(*addressing, QCoreApplication::translate("ClNetworkSettingWidget", "Static IP"))->click();
    shoot(window, lang + "_3_addressing");
    // The static choice was only for the picture. DHCP must be chosen again before Next, since
    // Next applies what is selected.
    button<QRadioButton>(*addressing, QCoreApplication::translate("ClNetworkSettingWidget", "DHCP"))->click();
    button(*addressing, common("Next"))->click();
    // The step changes only after an exchange with the camera, so the index is awaited and not
    // compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentIndex(), 3, test_time::waitMs(15000));
    QCOMPARE(wizard->relayTarget(), wizard->subPage(3));
    shoot(window, lang + "_4_stream");
    QCOMPARE(closer.seen.size(), 0);

    const QStringList texts = rig.texts();
    // All four fragments must occur in one and the same request. The SSID was never typed, so
    // finding it here shows that the pre-selected scan row was carried through to the write. The
    // fragments are compared as raw text and so depend on JSON written without spaces.
    QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString &t) {
        return t.contains(R"("method":"setNetworkSetting")") && t.contains(R"("password":"new-passphrase")")
               && t.contains(R"("security":"5")") && t.contains(R"("ssid":"Morvu-Office")");
    }));

    // Back from the stream step goes to the addressing page; forward from it leaves.
    emit wizard->subPage(3)->sigBackWidget(stAppInfo(cameraRecord(0)));
    // Compared right after the signal, without a wait: the wizard has to switch pages before emit
    // returns. The signals are emitted by hand, so the stream page's own buttons play no part.
    QCOMPARE(wizard->currentIndex(), 2);
    emit wizard->subPage(2)->sigNextWidget(stAppInfo(cameraRecord(0)));
    emit wizard->subPage(3)->sigNextWidget(stAppInfo(cameraRecord(0)));
    // Leaving the wizard is awaited, in contrast to the steps inside it.
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(5000));
}

void TestNetworkWindow::accessPointRoad_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << "en";
    QTest::newRow("Japanese") << "ja";
}

void TestNetworkWindow::accessPointRoad()
{
    QFETCH(QString, lang);
    QVERIFY(installCatalogue(m_translator, lang));
    CameraRig rig;
    ClMainWidget window(nullptr, windowTimings());
    finishMainWindow(&window, 1.0);
    window.show();
    ClNetworkWidget *wizard = openWizard(window, rig, {{"wifi_mode", 1}, {"ap_apply_reads", 1}});
    QVERIFY(wizard);
    BoxCloser closer;

    ClBaseWidget *ap = wizard->subPage(4);
    // With wifi_mode 1 the wizard opens straight on sub-page 4, where the station road starts at
    // 0.
    QCOMPARE(wizard->currentIndex(), 4);
    // What the overview read is shown.
    QCOMPARE(nthEdit(*ap, 0)->text(), QString("Morvu-A00123"));
    QCOMPARE(nthEdit(*ap, 2)->text(), QString("192.168.10.1"));
    nthEdit(*ap, 0)->setText("Morvu-Field");
    shoot(window, lang + "_5_access_point");
    button(*ap, common("Next"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentIndex(), 3, test_time::waitMs(15000));
    QCOMPARE(closer.seen.size(), 0);
    // The first two reads come from the overview's chain. Then the access-point settings are
    // written and read back, and only after that the IP settings. The whole list is compared, so
    // an extra, missing or reordered request fails. Its parentheses keep the macro from splitting
    // it at the commas.
    QCOMPARE(rig.methods().filter("APMode"),
             (QStringList{"getAPModeAPConfig", "getAPModeIPConfig", "setAPModeAPConfig", "getAPModeAPConfig",
                          "getAPModeAPConfig", "setAPModeIPConfig", "getAPModeIPConfig"}));

    // Back from the stream step returns to the access-point page; Back there leaves.
    emit wizard->subPage(3)->sigBackWidget(stAppInfo(cameraRecord(1)));
    QCOMPARE(wizard->currentIndex(), 4);
    // This time the page's real button is clicked, so its own way out is covered too.
    button(*ap, common("Back"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(5000));
}

void TestNetworkWindow::detachWhileScanning()
{
    QVERIFY(installCatalogue(m_translator, "en"));
    CameraRig rig;
    ClMainWidget window(nullptr, windowTimings());
    finishMainWindow(&window, 1.0);
    window.show();
    // The large count keeps the scan unfinished for as long as the test runs, so the detach is
    // sure to fall into it.
    ClNetworkWidget *wizard = openWizard(window, rig, {{"ap_scan_ready_reads", 1000}});
    QVERIFY(wizard);
    auto *scan = qobject_cast<ClWifiSelectWidget *>(wizard->subPage(0));
    BoxCloser closer;
    // Counts only requests sent from here on, so reaching three shows that the scan is still
    // asking.
    QSignalSpy sendSpy(wizard, &ClBaseWidget::sigSendReqCmd);
    QTRY_VERIFY_WITH_TIMEOUT(sendSpy.count() >= 3, test_time::waitMs(15000));  // the scan restarts, still not ready
    // Ending the simulated camera's process is what the window sees as the detach.
    QVERIFY(rig.camera().stop());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(10000));

    // Nothing more leaves the wizard, no box, and the page left is idle.
    const int sent = sendSpy.count();
    // Gives a retry timer left running the time to fire; the count taken before the wait would
    // then no longer match.
    QTest::qWait(2500);
    QCOMPARE(sendSpy.count(), sent);
    QCOMPARE(closer.seen.size(), 0);
    QVERIFY(button(*scan, "<Back")->isEnabled());
    QVERIFY(button(*scan, "Reload")->isEnabled());
    // isHidden() is used because the page is no longer on screen: everything on it is invisible by
    // now, and only an explicit hide shows that the indicator was put away.
    QVERIFY(scan->findChild<ClProgressIndicator *>()->isHidden());
    QVERIFY(!scan->isScanning());
}

// Gives ten rows, five for each language. Sub-page 4 needs mode 1, the others are reached with
// mode 0, and mode 3 shows the addressing page a second time as the last step.
void TestNetworkWindow::wholeTexts_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("subPage");
    for (const char *lang : {"en", "ja"}) {
        for (int subPage : {0, 1, 2, 4}) {
            const int mode = subPage == 4 ? 1 : 0;
            QTest::addRow("%s, sub-page %d", lang, subPage) << QString(lang) << mode << subPage;
        }
        QTest::addRow("%s, addressing as last step", lang) << QString(lang) << 3 << 2;
    }
}

void TestNetworkWindow::wholeTexts()
{
    QFETCH(QString, lang);
    QFETCH(int, mode);
    QFETCH(int, subPage);
    QVERIFY(installCatalogue(m_translator, lang));

    // The wizard as the main window holds it, in the window's size.
    QWidget frame;
    // The fixed size keeps the layout from growing the frame to fit long texts, which would hide
    // the very cuts looked for.
    frame.setFixedSize(mainWindowSize(1.0));
    auto *layout = new QVBoxLayout(&frame);
    auto *wizard = new ClNetworkWidget(&frame);
    layout->addWidget(wizard);
    stAppInfo record = cameraRecord(mode);
    // A hand-entered SSID and static addressing are set so that the pages are measured with these
    // choices in force.
    record.manualSsid = true;
    record.dhcp = false;
    wizard->setAppInfo(record);
    const int steps[] = {0, 1, 2};
    // Sends the current page's Next until the wanted page is reached. For sub-page 2 in mode 0
    // that is the Next of 0 and then of 1; sub-page 4 in mode 1 is current from the start, so
    // nothing is sent.
    for (int step : steps) {
        if (wizard->currentIndex() == subPage)
            break;
        emit wizard->subPage(step)->sigNextWidget(record);
    }
    // The loop also ends when its steps run out, so arrival has to be checked here.
    QCOMPARE(wizard->currentIndex(), subPage);
    frame.show();
    // Sizes are final only once the frame has been shown and laid out, so measuring waits for it.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // No camera answers in this test; pending requests are stopped before the page is measured.
    wizard->stopPendingRequests();

    // Captions and lists are measured in separate passes, so a failure tells which kind was cut
    // and names each text with its sizes.
    const QStringList cut = cutTexts(*wizard->subPage(subPage), false);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));

    const QStringList cutLists = cutTexts(*wizard->subPage(subPage), true);
    QVERIFY2(cutLists.isEmpty(), qPrintable(cutLists.join(", ")));
}

// Widgets need a full QApplication, so the guiless main of the rules test would not do here.
QTEST_MAIN(TestNetworkWindow)
#include "test_network_window.moc"
