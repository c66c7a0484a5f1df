// The About box's "Auto Update" tick under each viewer's style sheet, as the
// pixels show it: drawn dark on the box's white square, as the settings
// dialogs draw theirs. With MORVU_SHOT_DIR set, each viewer's About box is
// left there as about-<viewer>.png.
#include "common/cl_about_widget.h"
#include "common/common_resources.h"
#include "common/setting_files.h"
#include "common/tick_style.h"
#include "tests/about/tick_pixels.h"
#include "usb_viewer/usb_viewer_startup.h"
#include "wifi_viewer/wifi_startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QtTest>

Q_DECLARE_METATYPE(AboutProgram)

class TestAboutTick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tickIsDark_data();
    void tickIsDark();
};

void TestAboutTick::initTestCase()
{
    initCommonResources();
}

void TestAboutTick::tickIsDark_data()
{
    QTest::addColumn<AboutProgram>("program");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("shot");
    QTest::newRow("USB viewer") << AboutProgram::UsbViewer << usbViewerStyleSheet(1.0) << "about-usb-viewer.png";
    QTest::newRow("Wi-Fi viewer") << AboutProgram::WiFiViewer << wifiViewerStyleSheet(1.0) << "about-wifi-viewer.png";
}

void TestAboutTick::tickIsDark()
{
    QFETCH(AboutProgram, program);
    QFETCH(QString, styleSheet);
    QFETCH(QString, shot);
    qApp->setStyleSheet(styleSheet);
    writeAutoUpdate(true);

    // A settings dialog's box under the same sheet: the tick to match.
    QWidget settings;
    settings.setStyleSheet(QStringLiteral("background-color:#44494d;"));
    auto *reference = new QCheckBox(QStringLiteral("Display frame rate"), &settings);
    keepTickVisible(reference);
    reference->setChecked(true);
    settings.adjustSize();
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    const int settingsTick = darkestInIndicator(&settings, reference);

    ClAboutWidget about(nullptr, program);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto *box = about.findChild<QCheckBox *>();
    QVERIFY(box);
    QVERIFY(box->isChecked());
    const int tick = darkestInIndicator(&about, box);
    if (!qEnvironmentVariableIsEmpty("MORVU_SHOT_DIR"))
        about.grab().save(QDir(qEnvironmentVariable("MORVU_SHOT_DIR")).filePath(shot));

    // On the white square the settings' tick is #323232; a tick in the box's
    // white text colour passed on by the style comes out light grey.
    QVERIFY2(tick <= 0x50, qPrintable(QStringLiteral("darkest tick pixel #%1").arg(tick, 2, 16, QLatin1Char('0'))));
    QCOMPARE(tick, settingsTick);

    // Unticked, the square stays light.
    box->setChecked(false);
    QVERIFY(darkestInIndicator(&about, box) > 0x80);
}

QTEST_MAIN(TestAboutTick)
#include "test_about_tick.moc"
