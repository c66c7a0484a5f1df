// The window on the offscreen platform: what it restores at start, its
// controls in each state, the frame-rate list, the firmware's resolution
// table, the settings dialog, the frame-rate monitor with its title and
// title-bar alert, and closing (with a stream running against the simulated
// camera).
#include "common/cl_progress_indicator.h"
#include "common/cl_widget_draw_image.h"
#include "common/setting_files.h"
#include "platform/system/window_alert.h"
#include "tests/peers/box_closer.h"
#include "tests/wifi_viewer/net_camera.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "tests/widgets/check_tick.h"
#include "wifi_viewer/cl_mjpeg_stream.h"
#include "wifi_viewer/cl_setting_widget.h"
#include "wifi_viewer/cl_stream_decoder.h"
#include "wifi_viewer/wifi_settings.h"
#include "wifi_viewer/wifi_startup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTest>

#include "tests/peers/test_time.h"

namespace {

// Gives the entries in list order, so one comparison covers number, order and text.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Opens the settings file anew on each call, so the tests see what was stored and not what a
// window holds in memory. A key that isn't there gives an invalid QVariant, which tests use to
// tell "not written" from a stored false or 0.
QVariant stored(const char *key)
{
    return QSettings(userSettingFilePath(), QSettings::IniFormat).value(QLatin1String(key));
}

// The update check is switched off again after the file is removed. In the other order the removal
// could undo it.
void clearSettings()
{
    QFile::remove(userSettingFilePath());
    switchOffAutoUpdate();
}

// Tests select by index into this list: 5 is 15 fps and 6 is 30 fps.
const QStringList kSevenRates{"1 fps", "2 fps", "3 fps", "5 fps", "10 fps", "15 fps", "30 fps"};

} // namespace

// Before each row the stored settings are removed, so a test writes what it needs and only then
// initialises a window, which reads them at that point. Many tests call the window's slots
// directly instead of waiting for timers or replies, which makes the results exact and quick. Only
// monitor() and closeQuestion() start a real stream against a simulated camera. States appear as
// numbers: 0 idle, 1 negotiating, 2 streaming, 3 stopping.
class TestStreamWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initViewerResources();
        useNoSoundServer();
    }

    // Qt Test runs this before each test function and, where there is a table, before each of its
    // rows, so nothing stored by one row reaches the next.
    void init() { clearSettings(); }

    // The columns after "settings" are what the controls must show after initialize(). The rows
    // cover missing, valid and outdated entries.
    void restoredChoices_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("frameRate");
        QTest::addColumn<bool>("mjpeg");
        QTest::newRow("first start") << QVariantMap() << "" << "320x240" << 0 << false;
        QTest::newRow("stored") << QVariantMap{{"LAST_IPADDRESS", "10.0.0.7"}, {"LAST_RESOLUTION_STRING", "1280x720"},
                                               {"LAST_FRAMERATE", 5}, {"LAST_STREAMTYPE", 1}}
                                << "10.0.0.7" << "1280x720" << 5 << true;
        // The older key holds an index into a table of its own: 2 means 1280x720 there, while
        // entry 2 of today's list is 640x360. It must not be applied to the new list directly.
        QTest::newRow("older release's index") << QVariantMap{{"LAST_RESOLUTION", 2}} << "" << "1280x720" << 0 << false;
        // A stored resolution that can't be found falls back to the first entry, 320x184. That
        // differs from a first start with nothing stored, which gives 320x240.
        QTest::newRow("older index outside its table") << QVariantMap{{"LAST_RESOLUTION", 7}} << "" << "320x184" << 0
                                                       << false;
        QTest::newRow("text not in the list") << QVariantMap{{"LAST_RESOLUTION_STRING", "800x600"}} << ""
                                              << "320x184" << 0 << false;
        // An index beyond the list is not pulled back to a valid one: the box is left with no
        // selection.
        QTest::newRow("frame rate outside the list") << QVariantMap{{"LAST_FRAMERATE", 9}} << "" << "320x240" << -1
                                                     << false;
    }

    void restoredChoices()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QString, address);
        QFETCH(QString, resolution);
        QFETCH(int, frameRate);
        QFETCH(bool, mjpeg);
        {
            // The surrounding block destroys this object, and so writes the file, before the
            // window reads its settings.
            QSettings file(userSettingFilePath(), QSettings::IniFormat);
            for (auto it = settings.begin(); it != settings.end(); ++it)
                file.setValue(it.key(), it.value());
        }
        ClStreamWidget window;
        window.initialize();
        QCOMPARE(window.addressEdit()->text(), address);
        QCOMPARE(window.resolutionCombo()->currentText(), resolution);
        QCOMPARE(window.frameRateCombo()->currentIndex(), frameRate);
        QCOMPARE(window.mjpegRadio()->isChecked(), mjpeg);
        QCOMPARE(window.rtspRadio()->isChecked(), !mjpeg);
        QCOMPARE(window.streamType(), mjpeg ? 1 : 0);
        QCOMPARE(window.windowTitle(), QStringLiteral("Morvu WiFi Viewer   Ver.01.00.003"));
        QCOMPARE(window.streamState(), 0);
    }

    // Sizes at 96 dots per inch (Fusion style, no style sheet), texts, the lists' items and the validator of the address.
    void layout()
    {
        ClStreamWidget window;
        window.initialize();
        // The pixel sizes below hold only at this scale, so it is checked first.
        QCOMPARE(window.scale(), 1.0);
        QCOMPARE(window.topBar()->objectName(), QStringLiteral("frmSetting"));
        QCOMPARE(window.addressEdit()->size(), QSize(150, 25));
        // These give way where the style's text needs more room.
        QCOMPARE(window.resolutionCombo()->size(), QSize(140, 25).expandedTo(window.resolutionCombo()->sizeHint()));
        // expandedTo takes the larger value of each dimension: 80x25 with a hint of 70x28 would
        // give 80x28.
        QCOMPARE(window.frameRateCombo()->size(), QSize(80, 25).expandedTo(window.frameRateCombo()->sizeHint()));
        QCOMPARE(window.startStopButton()->size(), QSize(140, 40).expandedTo(window.startStopButton()->sizeHint()));
        // The comparisons above would also accept a wider control if the style asked for one.
        // These two lines require the widths to be 140 all the same.
        QCOMPARE(window.resolutionCombo()->width(), 140);
        QCOMPARE(window.startStopButton()->width(), 140);
        QCOMPARE(window.startStopButton()->iconSize(), QSize(35, 35));
        QCOMPARE(window.settingButton()->size(), QSize(32, 32));
        QCOMPARE(window.aboutButton()->size(), QSize(32, 32));
        QCOMPARE(window.startStopButton()->text(), QStringLiteral("Start"));
        // The six entries of the newer table, which a window shows before any firmware reply has
        // come in. firmwareTable() covers the change to the shorter one.
        QCOMPARE(itemTexts(window.resolutionCombo()),
                 (QStringList{"320x184", "320x240", "640x360", "640x480", "1280x720", "1920x1080"}));
        QCOMPARE(itemTexts(window.frameRateCombo()), kSevenRates);
        QStringList labels;
        // Finds the labels in the order in which they were added to the bar, so the comparison
        // covers their order as well as their texts.
        for (QLabel *label : window.topBar()->findChildren<QLabel *>())
            labels << label->text();
        QCOMPARE(labels, (QStringList{"Ip Address", "Resolution", "Framerate"}));
        QCOMPARE(window.indicator()->minimumSize(), QSize(200, 200));
        QVERIFY(window.indicator()->isHidden());
    }

    // "typed" is sent key by key and "kept" is what the validator lets through. Start depends on
    // the text kept, not on the keys pressed.
    void addressEnablesStart_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("incomplete") << "192.168.0." << "192.168.0." << false;
        QTest::newRow("complete") << "192.168.0.1" << "192.168.0.1" << true;
        QTest::newRow("leading zeros") << "010.001.000.255" << "010.001.000.255" << true;
        QTest::newRow("part above 255") << "192.168.0.256" << "192.168.0.25" << true;
        // The dot is refused as well as the letters, since an address can't begin with one, so the
        // field stays empty.
        QTest::newRow("letters") << "cam.local" << "" << false;
    }

    void addressEnablesStart()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, enabled);
        ClStreamWidget window;
        window.initialize();
        // init() removed the stored address, so the window starts with an empty field and Start
        // disabled.
        QVERIFY(!window.startStopButton()->isEnabled());
        // Key events pass through the validator one at a time. setText() would put the whole text
        // in without asking it.
        QTest::keyClicks(window.addressEdit(), typed);
        QCOMPARE(window.addressEdit()->text(), kept);
        QCOMPARE(window.startStopButton()->isEnabled(), enabled);
    }

    // 1920x1080 is offered up to 15 fps; another resolution appends 30 fps again at the end.
    void frameRatesFollowResolution()
    {
        ClStreamWidget window;
        window.initialize();
        // 15 fps is the highest rate that the 1920x1080 list keeps, so the selection must survive
        // the change of list.
        window.frameRateCombo()->setCurrentIndex(5);
        window.resolutionCombo()->setCurrentText("1920x1080");
        // The first six entries, up to 15 fps. Only the seventh, 30 fps, is taken away.
        QCOMPARE(itemTexts(window.frameRateCombo()), kSevenRates.mid(0, 6));
        QCOMPARE(window.frameRateCombo()->currentIndex(), 5);
        window.resolutionCombo()->setCurrentText("640x480");
        // The whole list is compared, so a 30 fps entry that was missing or had been added twice
        // would be noticed.
        QCOMPARE(itemTexts(window.frameRateCombo()), kSevenRates);
    }

    // "idle" is the expected enabled state of the address field and the other controls, which are
    // open only in state 0. Start has a column of its own because it also works while streaming,
    // as Stop. The spinner marks the two passing states, 1 and 3.
    void controlsPerState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("startEnabled");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<bool>("spinner");
        QTest::newRow("idle") << 0 << true << true << "Start" << false;
        QTest::newRow("negotiating") << 1 << false << false << "Stop" << true;
        QTest::newRow("streaming") << 2 << false << true << "Stop" << false;
        QTest::newRow("stopping") << 3 << false << false << "Stop" << true;
    }

    void controlsPerState()
    {
        QFETCH(int, state);
        QFETCH(bool, idle);
        QFETCH(bool, startEnabled);
        QFETCH(QString, startText);
        QFETCH(bool, spinner);
        // Start is enabled in the idle row only with a whole address in the field, which the
        // stored choice supplies.
        storeChoice("320x240", 6, 0);
        ClStreamWidget window;
        window.initialize();
        window.resize(640, 480);
        window.show();
        // isVisible() and the positions below count only once the window is shown and its layout
        // has run.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setStreamState(state);
        QCOMPARE(window.addressEdit()->isEnabled(), idle);
        QCOMPARE(window.startStopButton()->isEnabled(), startEnabled);
        QCOMPARE(window.startStopButton()->text(), startText);
        for (QWidget *widget : QList<QWidget *>{window.settingButton(), window.aboutButton(), window.resolutionCombo(),
                                                window.frameRateCombo(), window.rtspRadio(), window.mjpegRadio()})
            QCOMPARE(widget->isEnabled(), idle);
        QCOMPARE(window.indicator()->isVisible(), spinner);
        if (spinner) {
            // The expected top-left corner of the spinner. A display 640 wide gives x = 320 - 150
            // = 170. In y, half the display's height is taken, the height of the top bar added and
            // 130 subtracted.
            const QPoint expected(window.display()->width() / 2 - 150,
                                  window.display()->height() / 2 + window.topBarHeight() - 130);
            QCOMPARE(window.indicator()->pos(), expected);
        }
    }

    // A count of 6 means that the list shown at start was left alone, and 4 that it was replaced
    // by the older table. The older table is also the answer to an error, to another address and
    // to another method.
    void firmwareTable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("current");
        const QString url = "http://127.0.0.2/system";
        // Puts the version between the two halves of a reply. The first half ends with the opening
        // quote of the value and the last piece closes it again.
        auto version = [](const char *text) {
            return QByteArray(R"({"id":1,"jsonrpc":"2.0","result":[{"fw_version":")") + text + "\"}]}";
        };
        // This row and the next sit on either side of the limit: 1.3.1 keeps the six entries,
        // 1.3.0 gets the four older ones.
        QTest::newRow("1.3.1") << url << "getFWVersion" << version("1.3.1(20200101)") << 6 << "320x184";
        QTest::newRow("1.3.0") << url << "getFWVersion" << version("1.3.0(20200101)") << 4 << "320x240";
        // Numerically below 1.3.1, yet it keeps the newer table: a version with major number 0 is
        // not counted as an old one.
        QTest::newRow("major 0") << url << "getFWVersion" << version("0.1.0") << 6 << "320x184";
        QTest::newRow("error") << url << "getFWVersion" << QByteArray(R"({"error":{"code":-1}})") << 4 << "320x240";
        // 4.1.0 would be new enough, so the four entries come from the address alone: the version
        // counts only if the reply is from the camera the window is set to. The next row shows the
        // same for the method.
        QTest::newRow("other address") << "http://10.0.0.1/system" << "getFWVersion" << version("4.1.0") << 4
                                       << "320x240";
        QTest::newRow("other method") << url << "getModelName" << version("4.1.0") << 4 << "320x240";
    }

    // The older table, a previous text that is gone falls back to the first entry.
    void firmwareTable()
    {
        QFETCH(QString, url);
        QFETCH(QString, method);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(QString, current);
        // 320x184 exists only in the newer table. Switching to the older one therefore has to lose
        // the selection, and the first entry, 320x240, takes its place.
        storeChoice("320x184", 0, 0);
        ClStreamWidget window;
        window.initialize();
        QCOMPARE(window.resolutionCombo()->currentText(), QStringLiteral("320x184"));
        // The slot is called directly with a made-up reply, so no camera is needed and the result
        // can be read as soon as the call returns.
        window.slotRecvFWVersion(stFcgiParam{url, body, method});
        QCOMPARE(window.resolutionCombo()->count(), count);
        QCOMPARE(window.resolutionCombo()->currentText(), current);
    }

    void settingsDialogShows_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("blink");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<int>("quality");
        QTest::newRow("defaults") << QVariantMap() << true << false << "0 %" << "4000000" << 80;
        QTest::newRow("stored") << QVariantMap{{"DISPLAY_FRAMERATE", false}, {"BLINK_TITLEBAR", true},
                                               {"FRAMERATE_LOW_THRESHOLD", 70}, {"WIFI_BITRATE", 64000},
                                               {"WIFI_QUALITY", 5}}
                                << false << true << "70 %" << "64000" << 5;
        // 105 lies outside the list of 0 to 100 %, and the dialog falls back to 0 % instead of the
        // nearest entry.
        QTest::newRow("threshold above 100") << QVariantMap{{"FRAMERATE_LOW_THRESHOLD", 105}} << true << false << "0 %"
                                             << "4000000" << 80;
    }

    void settingsDialogShows()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, display);
        QFETCH(bool, blink);
        QFETCH(QString, threshold);
        QFETCH(QString, bitrate);
        QFETCH(int, quality);
        {
            QSettings file(userSettingFilePath(), QSettings::IniFormat);
            for (auto it = settings.begin(); it != settings.end(); ++it)
                file.setValue(it.key(), it.value());
        }
        ClStreamWidget window;
        window.initialize();
        // The click returns with the dialog still open, although it is modal, so the test can go
        // on to read and use its controls.
        window.settingButton()->click();
        ClSettingWidget *dialog = window.settingWidget();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        // Equal minimum and maximum sizes mean that the user can't resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        // Eleven entries are the steps from 0 to 100 % in tens.
        QCOMPARE(dialog->thresholdCombo()->count(), 11);
        QCOMPARE(dialog->displayFrameRateBox()->isChecked(), display);
        QCOMPARE(dialog->blinkTitleBarBox()->isChecked(), blink);
        QCOMPARE(dialog->thresholdCombo()->currentText(), threshold);
        QCOMPARE(dialog->thresholdCombo()->isEnabled(), blink);
        QCOMPARE(dialog->thresholdLabel()->isEnabled(), blink);
        QCOMPARE(dialog->bitrateEdit()->text(), bitrate);
        QCOMPARE(dialog->qualitySpin()->value(), quality);
        // The threshold only has a meaning while the title-bar alert is on, so its controls must
        // follow the box at once and not only after OK.
        dialog->blinkTitleBarBox()->toggle();
        QCOMPARE(dialog->thresholdCombo()->isEnabled(), !blink);
        dialog->cancelButton()->click();
        QVERIFY(!dialog->isVisible());
        // Cancel must drop the toggle just made. Where the row stored no value, both sides are
        // invalid, which shows that the dialog didn't write the key at all.
        QCOMPARE(stored(KEY_BLINK_TITLEBAR), settings.value("BLINK_TITLEBAR"));
    }

    // Under the program's style sheet (white check-box text) and the Fusion style: a ticked box shows a dark
    // tick on its white square, an unticked one none, and the texts stay white.
    void settingsDialogTickShows()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setStyleSheet(wifiViewerStyleSheet(1.0));
        // The first box is set and the second is not, so one dialog shows both looks under the
        // same style.
        writeViewerSettings(true, false, 0, 4000000, 80);
        ClSettingWidget dialog;
        dialog.slotInitialize();
        // The looks are taken from the painted boxes, so the dialog has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const CheckBoxLook ticked = checkBoxLook(dialog.displayFrameRateBox());
        const CheckBoxLook unticked = checkBoxLook(dialog.blinkTitleBarBox());
        // The style sheet belongs to the whole application. It is taken off before the checks,
        // because a failed QVERIFY leaves the function at once and would hand the sheet on to the
        // tests after it.
        qApp->setStyleSheet(QString());
        // Below 110 there must be a dark tick somewhere in the indicator. The unticked box has to
        // stay above 180 throughout, so no dark spot may show there. The gap between the limits
        // leaves room for softened edges.
        QVERIFY2(ticked.darkestInIndicator < 110, qPrintable(QString::number(ticked.darkestInIndicator)));
        QVERIFY2(unticked.darkestInIndicator > 180, qPrintable(QString::number(unticked.darkestInIndicator)));
        QVERIFY(ticked.lightestText > 240 && unticked.lightestText > 240);
    }

    // The bit rate is limited to 64000 to 12000000 when it is stored. Two rows lie one step
    // outside a limit and are moved onto it, and an empty field gives the lower limit.
    void settingsDialogStores_data()
    {
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<int>("storedBitrate");
        QTest::newRow("63999") << "63999" << 64000;
        QTest::newRow("12000001") << "12000001" << 12000000;
        QTest::newRow("empty") << "" << 64000;
        QTest::newRow("5000000") << "5000000" << 5000000;
    }

    void settingsDialogStores()
    {
        QFETCH(QString, bitrate);
        QFETCH(int, storedBitrate);
        ClSettingWidget dialog;
        dialog.slotInitialize();
        dialog.displayFrameRateBox()->setChecked(false);
        dialog.blinkTitleBarBox()->setChecked(true);
        // The entries go up in tens, so index 5 is stored as 50: the setting holds the percentage
        // and not the index.
        dialog.thresholdCombo()->setCurrentIndex(5);
        // setText() doesn't ask the field's validator, so a value out of range reaches the OK
        // button, where the limits have to be applied.
        dialog.bitrateEdit()->setText(bitrate);
        dialog.qualitySpin()->setValue(99);
        dialog.okButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(stored(KEY_DISPLAY_FRAMERATE).toBool(), false);
        QCOMPARE(stored(KEY_BLINK_TITLEBAR).toBool(), true);
        QCOMPARE(stored(KEY_FRAMERATE_LOW_THRESHOLD).toInt(), 50);
        QCOMPARE(stored(KEY_WIFI_BITRATE).toInt(), storedBitrate);
        QCOMPARE(stored(KEY_WIFI_QUALITY).toInt(), 99);
    }

    // The alert is on when the pictures counted are fewer than the threshold's share of the chosen
    // 30 fps. At 50 % that is 15, so 14 raises it and 15 doesn't. At 0 % even no picture is
    // enough. At 100 % 29 is too few, and the alert comes although the rate is not shown in the
    // title.
    void monitor_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("alert");
        QTest::newRow("50 %, 14 of 30") << true << 50 << 14 << true;
        QTest::newRow("50 %, 15 of 30") << true << 50 << 15 << false;
        QTest::newRow("0 %, none") << true << 0 << 0 << false;
        QTest::newRow("title off") << false << 100 << 29 << true;
    }

    // A real stream start (MJPEG, 320x240, 30 fps) whose pictures the test hands in itself, one second at a time.
    void monitor()
    {
        QFETCH(bool, display);
        QFETCH(int, threshold);
        QFETCH(int, pictures);
        QFETCH(bool, alert);
        // The second argument switches the title-bar alert on in all rows, so only the threshold
        // and the number of pictures decide the result.
        writeViewerSettings(display, true, threshold, 4000000, 80);
        storeChoice("320x240", 6, 1);
        NetCamera cam;
        QVERIFY2(cam.start({{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}, {"stream_type", 1}}),
                 qPrintable(cam.errorText()));
        const QString tuning = testRoot() + QStringLiteral("/no-requests.ini");
        // Stops the stream from fetching pictures of its own, which would add to those the test
        // hands in and spoil the count.
        QSettings(tuning, QSettings::IniFormat).setValue("MAX_MULTI_REQUEST_NUM", 0);
        QList<bool> alerts;
        // Receives the on and off calls meant for the window's title bar, so the test can read
        // them as a list.
        platform::setWindowAlertRecorder([&](QWidget *, bool on) { alerts << on; });

        ClStreamWidget window;
        window.initialize();
        window.mjpegStream()->setTuningFilePath(tuning);
        window.slotBtnStartStop();
        // Both timers run once the stream has started, even before a picture has come.
        QVERIFY(QTest::qWaitFor([&] { return window.secondTimer()->isActive(); }, test_time::waitMs(5000)));
        QCOMPARE(window.secondTimer()->interval(), 1000);
        QCOMPARE(window.halfSecondTimer()->interval(), 500);
        QCOMPARE(window.secondTimer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(window.halfSecondTimer()->timerType(), Qt::PreciseTimer);
        // -1 stands for "not measured yet" and so differs from a measured rate of 0.
        QCOMPARE(window.measuredFrameRate(), -1);
        // From here on the test calls the timers' slots itself. Real ticks in between would split
        // the pictures over two measurements.
        window.secondTimer()->stop();
        window.halfSecondTimer()->stop();
        window.slotBrinkTtitleBar();   // nothing before the first tick, nor before the first picture
        QVERIFY(alerts.isEmpty());

        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::green);
        // The first picture takes the window from negotiating to streaming.
        window.slotImage(picture);
        QCOMPARE(window.streamState(), 2);
        // Sets the starting point of the measurement. The picture above falls before it, so the
        // next tick counts only the pictures handed in by the loop.
        window.slotMonitorFrameRate();
        for (int i = 0; i < pictures; ++i)
            window.slotImage(picture);
        window.slotMonitorFrameRate();
        QCOMPARE(window.measuredFrameRate(), pictures);
        window.slotBrinkTtitleBar();
        // Exactly one call is expected, and it comes in either case: a sufficient rate is reported
        // as an explicit "off".
        QCOMPARE(alerts, QList<bool>{alert});
        const QString plain = QStringLiteral("Morvu WiFi Viewer   Ver.01.00.003");
        QCOMPARE(window.windowTitle(),
                 display ? plain + QStringLiteral("       [ Framerate %1 fps ]").arg(pictures) : plain);

        // Kept to show that stopping neither adds to the counter nor resets it. The reset belongs
        // to the next start.
        const quint64 shown = window.frameCount();
        // The same slot starts and stops. While streaming it stops.
        window.slotBtnStartStop();   // stop
        // Stopping has to end the alert, or the title bar would go on signalling for a stream that
        // no longer runs.
        QCOMPARE(alerts.last(), false);
        QCOMPARE(window.windowTitle(), plain);
        QVERIFY(!window.secondTimer()->isActive() && !window.halfSecondTimer()->isActive());
        QVERIFY(QTest::qWaitFor([&] { return window.streamState() == 0; }, test_time::waitMs(2000)));
        QCOMPARE(window.frameCount(), shown);
        // The pictures handed in were plain green, so a middle pixel of another colour shows that
        // the last picture was cleared away.
        QVERIFY(window.display()->grab().toImage().pixelColor(160, 120) != QColor(Qt::green));
        // The recorder refers to the local list "alerts" and must be taken out before that list
        // goes out of scope. It also has to be gone before the next start.
        platform::setWindowAlertRecorder(nullptr);
        window.slotBtnStartStop();   // start again: the counter starts from 0
        // Read directly after the call, so the reset happens in the start itself and not with the
        // first picture.
        QCOMPARE(window.frameCount(), quint64(0));
        // The second start is still under way, so the MJPEG stream is stopped before the window is
        // destroyed.
        window.mjpegStream()->stopJpegStream();
    }

    void closeQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    // The question; Yes saves the window state and ends a running stream, its decoder thread waited for.
    void closeQuestion()
    {
        QFETCH(bool, yes);
        NetCamera cam;
        // Camera and stored choice agree, so the sequence has nothing to write and goes straight
        // on to the stream.
        QVERIFY2(cam.start({{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}, {"wifi_gop", 5}}),
                 qPrintable(cam.errorText()));
        storeChoice("320x240", 6, 0);
        ClStreamWidget window;
        window.initialize();
        window.resize(700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.slotBtnStartStop();
        // The question must be asked with a decoder running, since ending it is the part that
        // "Yes" has to prove.
        QVERIFY(QTest::qWaitFor([&] { return window.streamState() == 2; }, test_time::waitMs(20000)));
        QSignalSpy closing(&window, &ClStreamWidget::sigCloseLive);
        // Presses the given button as soon as the question appears. It must exist before close(),
        // which doesn't return until the question is answered.
        BoxCloser boxes(yes ? QMessageBox::Yes : QMessageBox::No);
        window.close();
        // The answer has been given by the time close() returns, so the results can be checked
        // without waiting.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text, QStringLiteral("Do you want to exit the application?"));
        QCOMPARE(boxes.seen.first().buttonTexts, (QStringList{"No", "Yes"}));
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Morvu WiFi Viewer   Ver.01.00.003"));
        // "No" must turn the close event down, which leaves the window on screen.
        QCOMPARE(window.isVisible(), !yes);
        QCOMPARE(closing.size(), yes ? 1 : 0);
        // init() emptied the settings, so a geometry can only come from this close. After "No"
        // nothing may be written.
        QCOMPARE(stored(KEY_GEOMETORY).isValid(), yes);
        if (yes) {
            QCOMPARE(stored(KEY_ISMAXIMIZED).toBool(), false);
            // Checked without a wait, so the decoder must already have ended and been released
            // inside close(). A thread that outlived the window could still call into it.
            QVERIFY(window.decoder() == nullptr);
            QCOMPARE(window.streamState(), 0);
        } else {
            // After "No" the stream goes on undisturbed: same state, same decoder, its thread
            // still running.
            QCOMPARE(window.streamState(), 2);
            QVERIFY(window.decoder() != nullptr && window.decoder()->isRunning());
        }
    }
};

QTEST_MAIN(TestStreamWindow)
#include "test_stream_window.moc"
