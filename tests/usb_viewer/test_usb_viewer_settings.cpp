// The settings dialog: keys, defaults and bounds as read, what OK stores, and
// that Cancel and closing store nothing.
#include "common/setting_files.h"
#include "usb_viewer/cl_setting_widget.h"
#include "tests/widgets/check_tick.h"
#include "usb_viewer/usb_viewer_settings.h"
#include "usb_viewer/usb_viewer_startup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Reads the file itself and not through readUsbQuality() and its like, so a value corrected on
// reading cannot pass for a stored one. A missing key gives an invalid QVariant, whose toInt() is
// 0 and toBool() false.
QVariant stored(const char *key)
{
    return QSettings(userSettingFilePath(), QSettings::IniFormat).value(QLatin1String(key));
}

// Finds a button by its shown text, which works here because no catalogue is installed and the
// texts stay as in the source. The callers click the result without a null check, so the text has
// to match exactly.
QPushButton *buttonNamed(ClSettingWidget &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TestUsbViewerSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void readAndStored_data();
    void readAndStored();
    void qualityBounds_data();
    void qualityBounds();
    void cancelAndCloseStoreNothing();
    void flashOffKeepsThreshold();
    void dialogShape();
    void tickShows();
};

// Runs before every test function and every data row. defaults() needs the file to be absent, and
// cancelAndCloseStoreNothing() takes its absence as the proof that nothing was written.
void TestUsbViewerSettings::init()
{
    QFile::remove(userSettingFilePath());
}

void TestUsbViewerSettings::defaults()
{
    QCOMPARE(readDisplayFrameRate(), true);
    QCOMPARE(readBlinkTitleBar(), false);
    QCOMPARE(readFrameRateLowThreshold(), 0);
    QCOMPARE(readUsbQuality(), 80);
    ClSettingWidget dialog;
    // Loads the stored settings into the fields and also shows the dialog; a test that skips it
    // would look at a dialog that is neither filled nor visible.
    dialog.slotInitialize();
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.displayCheckBox()->isChecked());
    QVERIFY(!dialog.flashCheckBox()->isChecked());
    QCOMPARE(dialog.thresholdBox()->currentText(), QStringLiteral("0 %"));
    // The threshold only matters for flashing, so its box and label are disabled as long as the
    // flash box is not ticked.
    QVERIFY(!dialog.thresholdBox()->isEnabled());
    QVERIFY(!dialog.thresholdLabel()->isEnabled());
    QCOMPARE(dialog.qualitySpinBox()->value(), 80);
}

// A value from 0 to 100 is cut down to the ten below it: 35 selects "30 %". One outside that range
// falls back to 0 and not to the nearest bound, so 150 gives "0 %" and not "100 %"; text that is
// no number gives 0 as well.
void TestUsbViewerSettings::readAndStored_data()
{
    QTest::addColumn<QVariant>("threshold");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("storedBack");
    QTest::newRow("35 by hand: 30") << QVariant(35) << "30 %" << 30;
    QTest::newRow("100") << QVariant(100) << "100 %" << 100;
    QTest::newRow("150: 0") << QVariant(150) << "0 %" << 0;
    QTest::newRow("-5: 0") << QVariant(-5) << "0 %" << 0;
    QTest::newRow("text: 0") << QVariant(QStringLiteral("abc")) << "0 %" << 0;
}

void TestUsbViewerSettings::readAndStored()
{
    QFETCH(QVariant, threshold);
    QFETCH(QString, selected);
    QFETCH(int, storedBack);
    {
        // Kept in a scope of its own: the QSettings destructor writes pending changes out, so the
        // file is complete before the dialog reads it.
        QSettings settings(userSettingFilePath(), QSettings::IniFormat);
        settings.setValue(QLatin1String(KEY_FRAMERATE_LOW_THRESHOLD), threshold);
        // This value and the next are the opposite of the defaults, so the fields can only have
        // got them from the file. Flashing also has to be on for the threshold box to be enabled
        // below.
        settings.setValue(QLatin1String(KEY_BLINK_TITLEBAR), true);
        settings.setValue(QLatin1String(KEY_DISPLAY_FRAMERATE), false);
        settings.setValue(QLatin1String(KEY_USB_QUALITY), 42);
    }
    ClSettingWidget dialog;
    dialog.slotInitialize();
    QCOMPARE(dialog.thresholdBox()->currentText(), selected);
    QVERIFY(dialog.thresholdBox()->isEnabled());
    QVERIFY(!dialog.displayCheckBox()->isChecked());
    QCOMPARE(dialog.qualitySpinBox()->value(), 42);
    // Clicks the real button and not the slot, so the connection between the two is tested as
    // well.
    QTest::mouseClick(buttonNamed(dialog, QStringLiteral("OK")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // OK stores what the box shows, not what was read: a 35 set by hand is 30 in the file
    // afterwards, though nobody touched the box.
    QCOMPARE(stored(KEY_FRAMERATE_LOW_THRESHOLD).toInt(), storedBack);
    QCOMPARE(stored(KEY_BLINK_TITLEBAR).toBool(), true);
    QCOMPARE(stored(KEY_DISPLAY_FRAMERATE).toBool(), false);
    QCOMPARE(stored(KEY_USB_QUALITY).toInt(), 42);
}

void TestUsbViewerSettings::qualityBounds_data()
{
    QTest::addColumn<int>("inFile");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("storedBack");
    // A typed value of -1 means that nothing is typed and the value from the file goes through as
    // the dialog loaded it.
    QTest::newRow("0 in file, kept 1") << 0 << -1 << 1;
    QTest::newRow("250 in file, kept 99") << 250 << -1 << 99;
    QTest::newRow("typed 100, kept 99") << 80 << 100 << 99;
    QTest::newRow("typed 1") << 80 << 1 << 1;
}

void TestUsbViewerSettings::qualityBounds()
{
    QFETCH(int, inFile);
    QFETCH(int, typed);
    QFETCH(int, storedBack);
    // The temporary QSettings is destroyed at the end of this statement, which writes the value
    // out before the dialog is built.
    QSettings(userSettingFilePath(), QSettings::IniFormat).setValue(QLatin1String(KEY_USB_QUALITY), inFile);
    ClSettingWidget dialog;
    dialog.slotInitialize();
    QCOMPARE(dialog.qualitySpinBox()->minimum(), 1);
    QCOMPARE(dialog.qualitySpinBox()->maximum(), 99);
    // QSpinBox::setValue() limits to the range of the box, so 100 becomes 99 before OK stores it.
    if (typed >= 0)
        dialog.qualitySpinBox()->setValue(typed);
    dialog.slotOKClicked();
    QCOMPARE(stored(KEY_USB_QUALITY).toInt(), storedBack);
}

// Every field is moved off its default first, so a stored value would be a real change. init()
// does not run between the two passes; the second relies on the first having left no file.
void TestUsbViewerSettings::cancelAndCloseStoreNothing()
{
    for (bool viaCancel : {true, false}) {
        ClSettingWidget dialog;
        dialog.slotInitialize();
        dialog.displayCheckBox()->setChecked(false);
        dialog.flashCheckBox()->setChecked(true);
        // The entries go in steps of ten, so index 5 is "50 %".
        dialog.thresholdBox()->setCurrentIndex(5);
        dialog.qualitySpinBox()->setValue(12);
        if (viaCancel)
            QTest::mouseClick(buttonNamed(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QFile::exists(userSettingFilePath()));
    }
}

// Switching flashing off disables the threshold but does not reset it: index 7 stays "70 %", and
// OK stores 70 next to a false flash setting, ready for when flashing is switched on again.
void TestUsbViewerSettings::flashOffKeepsThreshold()
{
    ClSettingWidget dialog;
    dialog.slotInitialize();
    dialog.flashCheckBox()->setChecked(true);
    QVERIFY(dialog.thresholdBox()->isEnabled());
    QVERIFY(dialog.thresholdLabel()->isEnabled());
    dialog.thresholdBox()->setCurrentIndex(7);
    dialog.flashCheckBox()->setChecked(false);
    QVERIFY(!dialog.thresholdBox()->isEnabled());
    QVERIFY(!dialog.thresholdLabel()->isEnabled());
    QCOMPARE(dialog.thresholdBox()->currentText(), QStringLiteral("70 %"));
    dialog.slotOKClicked();
    QCOMPARE(stored(KEY_FRAMERATE_LOW_THRESHOLD).toInt(), 70);
    QCOMPARE(stored(KEY_BLINK_TITLEBAR).toBool(), false);
}

void TestUsbViewerSettings::dialogShape()
{
    ClSettingWidget dialog;
    // 0 % to 100 % in steps of ten makes eleven entries, the last at index 10.
    QCOMPARE(dialog.thresholdBox()->count(), 11);
    QCOMPARE(dialog.thresholdBox()->itemText(10), QStringLiteral("100 %"));
    QCOMPARE(dialog.qualitySpinBox()->height(), 25);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!dialog.windowIcon().isNull());
}

// Under the program's style sheet (white check-box text) and the Fusion style: a ticked box shows a dark tick
// on its light square, an unticked one none, and the texts stay white.
void TestUsbViewerSettings::tickShows()
{
    // Set explicitly, so the indicator is drawn the same way whatever style the desktop would
    // choose.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(usbViewerStyleSheet(1.0));
    // One setting on and one off gives a ticked and an unticked box in the same dialog.
    writeViewerSettings(true, false, 0, 80);
    ClSettingWidget dialog;
    dialog.slotInitialize();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const CheckBoxLook ticked = checkBoxLook(dialog.displayCheckBox());
    const CheckBoxLook unticked = checkBoxLook(dialog.flashCheckBox());
    // Taken off before the checks, because a failing QVERIFY2 returns at once and would leave the
    // sheet on the application. Both looks have been taken by then.
    qApp->setStyleSheet(QString());
    QVERIFY2(ticked.darkestInIndicator < 110, qPrintable(QString::number(ticked.darkestInIndicator)));
    QVERIFY2(unticked.darkestInIndicator > 180, qPrintable(QString::number(unticked.darkestInIndicator)));
    QVERIFY(ticked.lightestText > 240 && unticked.lightestText > 240);
}

QTEST_MAIN(TestUsbViewerSettings)
#include "test_usb_viewer_settings.moc"
