// Start-up of the USB viewer: the scaled style sheet, the window as the
// program prepares it, the catalogues, every label and button showing its
// whole text in English and Japanese, and the automatic update check.
#include "common/cl_im_download.h"
#include "common/common_resources.h"
#include "common/setting_files.h"
#include "usb_viewer/cl_setting_widget.h"
#include "usb_viewer/cl_uvc_stream_widget.h"
#include "usb_viewer/my_combo_box.h"
#include "usb_viewer/usb_viewer_startup.h"
#include "usb_viewer/usb_viewer_texts.h"

#include "common/cl_progress_indicator.h"
#include "common/cl_widget_draw_image.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

#include "tests/peers/test_time.h"

namespace {

// Returns the sizes in the order they stand in the sheet, so a test that compares the list also
// fixes the order of the rules. Only whole pixel sizes match.
QList<int> fontSizes(const QString &sheet)
{
    QList<int> sizes;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("font-size:\\s*(\\d+)px")).globalMatch(sheet);
    while (it.hasNext())
        sizes << it.next().captured(1).toInt();
    return sizes;
}

// Installs a catalogue for the length of a scope. The destructor takes it out again even when a
// failed check leaves the test early, so the texts of the next test are not translated by
// accident.
class CatalogueScope {
public:
    explicit CatalogueScope(const QString &name)
    {
        // A failed load installs nothing, and texts would then silently stay as in the source;
        // callers therefore check loaded() before anything else.
        m_loaded = m_translator.load(name);
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    // Runs before m_translator is destroyed, so the application never holds a dead translator.
    // Removing one that was not installed does nothing.
    ~CatalogueScope() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

// Labels and buttons of a window whose text does not fit: "text: size < needed".
QStringList cutTexts(QWidget *top)
{
    QStringList cut;
    // Hidden widgets are skipped because a layout need not have given them their final size; the
    // window or dialog must be on screen before it is checked.
    auto check = [&cut](QWidget *widget, const QString &text) {
        if (text.isEmpty() || !widget->isVisible())
            return;
        // Width: what the widget asks for (text, icon and padding); height:
        // a line of its text (a button's 35 px icon may ask for more height
        // than its fixed 40 px leave, which cuts no text).
        const QSize hint(widget->sizeHint().width(), widget->fontMetrics().height());
        if (widget->width() < hint.width() || widget->height() < hint.height())
            cut << QStringLiteral("\"%1\": %2x%3 < %4x%5")
                       .arg(text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(hint.width())
                       .arg(hint.height());
    };
    // findChildren() goes down through all levels, so labels inside nested frames are included.
    for (QLabel *label : top->findChildren<QLabel *>())
        check(label, label->text());
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>())
        check(button, button->text());
    return cut;
}

// Combo boxes too narrow for their longest entry.
QStringList cutEntries(QWidget *top)
{
    QStringList cut;
    for (QComboBox *box : top->findChildren<QComboBox *>()) {
        // The size hint of a combo box allows for its widest entry and the arrow, not just for the
        // current one. An empty box has nothing to cut.
        if (box->isVisible() && box->count() > 0 && box->width() < box->sizeHint().width())
            cut << QStringLiteral("\"%1\": %2 < %3").arg(box->currentText()).arg(box->width()).arg(box->sizeHint().width());
    }
    return cut;
}

} // namespace

class TestUsbViewerStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void styleSheetSizes_data();
    void styleSheetSizes();
    void screenScale();
    void preparedWindow();
    void indicatorFollowsResize();
    void englishCatalogue_data();
    void englishCatalogue();
    void japaneseCatalogueComplete();
    void wholeTexts_data();
    void wholeTexts();
    void automaticUpdateCheck_data();
    void automaticUpdateCheck();
};

void TestUsbViewerStartup::initTestCase()
{
    initCommonResources();
    qputenv("MORVU_PLATFORM", "sim");
    // Most tests here build a window, and a window starts an update check at once when this
    // setting is on. Only automaticUpdateCheck() turns it on, for its own row.
    writeAutoUpdate(false);
}

// The base sizes are 18 px for push buttons and 15 px for the rest, multiplied by the scale with
// the fraction cut. At 1.5 the 15 becomes 22.5 and then 22; at 1.25 it becomes 18.75 and then 18,
// where rounding would give 19.
void TestUsbViewerStartup::styleSheetSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("other");
    QTest::newRow("96 dpi") << 1.0 << 18 << 15;
    QTest::newRow("144 dpi") << 1.5 << 27 << 22;
    QTest::newRow("120 dpi") << 1.25 << 22 << 18;
}

void TestUsbViewerStartup::styleSheetSizes()
{
    QFETCH(double, scale);
    QFETCH(int, button);
    QFETCH(int, other);
    const QString sheet = usbViewerStyleSheet(scale);
    // Push button, check box, combo box, its list, label, radio button, line edit, spin box.
    QCOMPARE(fontSizes(sheet), QList<int>({button, other, other, other, other, other, other, other}));
    // The rules from here on have no size in them and must stand in the sheet at every scale.
    QVERIFY(sheet.contains(QStringLiteral("QMessageBox{background-color:#44494d;}")));
    QVERIFY(sheet.contains(QStringLiteral("QLabel:disabled{color:#787878;}")));
    QVERIFY(sheet.contains(QStringLiteral("image: url(:/radiobutton/checked_disabled)")));
}

void TestUsbViewerStartup::screenScale()
{
    // The wrapper runs this at 96 dpi, and once more at 144.
    const double scale = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0;
    ClUvcStreamWidget window;
    QCOMPARE(window.scale(), scale);
    // The combo boxes cut the fraction while the start button rounds: at 144 dpi the scale is 1.5,
    // so this box is 210 x 37 (from 37.5) and the button 210 x 60.
    QCOMPARE(window.cameraBox()->size(), QSize(int(140 * scale), int(25 * scale)));
    QCOMPARE(window.frameRateBox()->size(), QSize(int(80 * scale), int(25 * scale)));
    QCOMPARE(window.startStopButton()->size(), QSize(qRound(140 * scale), qRound(40 * scale)));
    // Neither these nor the indicator are scaled.
    QCOMPARE(window.settingButton()->size(), QSize(32, 32));
    QCOMPARE(window.aboutButton()->size(), QSize(32, 32));
    QCOMPARE(window.indicator()->minimumSize(), QSize(200, 200));
}

void TestUsbViewerStartup::preparedWindow()
{
    ClUvcStreamWidget window;
    prepareUsbViewerWindow(&window);
    QCOMPARE(window.size(), QSize(720, 480));
    QVERIFY(window.autoFillBackground());
    // The alpha of 0 makes the window colour fully transparent while the window is inactive; the
    // test asks for that colour group by name, because the active one may differ.
    QCOMPARE(window.palette().color(QPalette::Inactive, QPalette::Window), QColor(0, 0, 8, 0));
    // With autoDefault, Enter presses the button that has the focus. Qt sets it by itself only for
    // buttons inside a dialog, so this plain window needs it set by the preparation.
    for (QPushButton *button : window.findChildren<QPushButton *>())
        QVERIFY(button->autoDefault());
    QCOMPARE(window.startStopButton()->iconSize(), QSize(35, 35));
    QCOMPARE(window.startStopButton()->text(), QStringLiteral("Start"));
    auto *frame = window.findChild<QFrame *>(QStringLiteral("frmSetting"));
    QVERIFY(frame);
    // Tool-bar order.
    QList<QWidget *> order;
    // Spacers and nested layouts have no widget and give null here, so they are left out of the
    // order and may change without breaking the test.
    for (int i = 0; i < frame->layout()->count(); ++i) {
        if (QWidget *widget = frame->layout()->itemAt(i)->widget())
            order << widget;
    }
    // Has to come before the at() calls: it ends the test when a widget is missing, where at()
    // would run past the end of the list.
    QCOMPARE(order.size(), 9);
    // No catalogue is installed here, so the labels show the source texts; with the English one
    // this label has a space in it.
    QCOMPARE(qobject_cast<QLabel *>(order.at(0))->text(), QStringLiteral("SerialNumber"));
    QCOMPARE(order.at(1), window.cameraBox());
    QCOMPARE(qobject_cast<QLabel *>(order.at(2))->text(), QStringLiteral("Resolution"));
    QCOMPARE(order.at(3), static_cast<QWidget *>(window.resolutionBox()));
    QCOMPARE(qobject_cast<QLabel *>(order.at(4))->text(), QStringLiteral("Framerate"));
    QCOMPARE(order.at(5), static_cast<QWidget *>(window.frameRateBox()));
    QCOMPARE(order.at(6), static_cast<QWidget *>(window.startStopButton()));
    QCOMPARE(order.at(7), static_cast<QWidget *>(window.settingButton()));
    QCOMPARE(order.at(8), static_cast<QWidget *>(window.aboutButton()));
    QVERIFY(window.toolBarHeight() > 0);
}

// The indicator is placed from the centre of the picture, 150 to the left and 130 up, and then
// moved down by the height of the tool bar. With a picture 1200 wide, x is 600 - 150 = 450. Two
// sizes are tried, so a position set only once would be noticed.
void TestUsbViewerStartup::indicatorFollowsResize()
{
    ClUvcStreamWidget window;
    window.resize(720, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QSize &size : {QSize(1200, 600), QSize(1400, 800)}) {
        window.resize(size);
        // The window system may confirm a new size later, so the test waits for it before it
        // compares positions.
        QTRY_COMPARE(window.size(), size);
        const QWidget *picture = window.picture();
        QCOMPARE(window.indicator()->pos(), QPoint(picture->width() / 2 - 150,
                                                   picture->height() / 2 + window.toolBarHeight() - 130));
    }
}

// The first five rows are source texts that the English catalogue changes; the loop adds those
// that read the same in English, each under its own text as the row name.
void TestUsbViewerStartup::englishCatalogue_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    QTest::newRow("parameter") << TEXT_PARAMETER_ERROR
                               << "An error occurred. Please check the usb connection and the parameters.";
    QTest::newRow("resolution") << TEXT_RESOLUTION_NOT_SUPPORTED << "The resolution is not supported.";
    QTest::newRow("serial") << TEXT_SERIAL_NUMBER << "Serial Number";
    QTest::newRow("display") << TEXT_DISPLAY_FRAME_RATE << "Display frame rate in the title bar";
    QTest::newRow("quality") << TEXT_USB_QUALITY << "USB MJPEG Quality";
    for (const char *same : {TEXT_USB_APPLICATION_NAME, TEXT_FRAMERATE, TEXT_RESOLUTION, TEXT_START, TEXT_STOP,
                             TEXT_YES, TEXT_NO, TEXT_OK, TEXT_CANCEL, TEXT_EXIT_QUESTION, TEXT_FLASH_TITLE_BAR,
                             TEXT_LOWER_THRESHOLD})
        QTest::newRow(same) << same << same;
}

void TestUsbViewerStartup::englishCatalogue()
{
    QFETCH(QString, source);
    QFETCH(QString, english);
    CatalogueScope scope(QStringLiteral(":/lang/en"));
    QVERIFY(scope.loaded());
    // The byte array from toUtf8() lives until the end of the whole expression, so the pointer
    // stays valid during the call.
    QCOMPARE(trCommon(source.toUtf8().constData()), english);
}

void TestUsbViewerStartup::japaneseCatalogueComplete()
{
    CatalogueScope scope(QStringLiteral(":/lang/ja"));
    QVERIFY(scope.loaded());
    for (const char *text : {TEXT_USB_APPLICATION_NAME, TEXT_PARAMETER_ERROR, TEXT_RESOLUTION_NOT_SUPPORTED,
                             TEXT_SERIAL_NUMBER, TEXT_RESOLUTION, TEXT_FRAMERATE, TEXT_START, TEXT_STOP,
                             TEXT_EXIT_QUESTION, TEXT_DISPLAY_FRAME_RATE, TEXT_FLASH_TITLE_BAR,
                             TEXT_LOWER_THRESHOLD, TEXT_USB_QUALITY, TEXT_CANCEL, TEXT_YES, TEXT_NO}) {
        // translate() gives back the source text when the catalogue has no entry, so an unchanged
        // text counts as missing. The program name is exempt, as it may be the same in Japanese.
        QVERIFY2(QCoreApplication::translate(COMMON_CONTEXT, text) != QLatin1String(text)
                     || QLatin1String(text) == QLatin1String(TEXT_USB_APPLICATION_NAME),
                 text);
    }
}

void TestUsbViewerStartup::wholeTexts_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("English") << ":/lang/en";
    QTest::newRow("Japanese") << ":/lang/ja";
}

// Catalogue, style sheet and font are all set before the window is built: each of them changes how
// much room a text needs, so sizes measured without them would say nothing about the real program.
void TestUsbViewerStartup::wholeTexts()
{
    QFETCH(QString, catalogue);
    CatalogueScope scope(catalogue);
    QVERIFY(scope.loaded());
    qApp->setStyleSheet(usbViewerStyleSheet(1.0));
    QApplication::setFont(QFont(QStringLiteral("MEIRYO UI")));

    ClUvcStreamWidget window;
    window.setWindowTitle(usbViewerPlainTitle());
    prepareUsbViewerWindow(&window);
    window.show();
    // Only once the window is exposed are its children visible and laid out; before that
    // cutTexts() would skip them and find nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList windowCut = cutTexts(&window);
    QVERIFY2(windowCut.isEmpty(), qPrintable(windowCut.join(QStringLiteral("; "))));
    const QStringList entries = cutEntries(&window);
    QVERIFY2(entries.isEmpty(), qPrintable(entries.join(QStringLiteral("; "))));

    // The dialog is hidden during the first pass and skipped there, so it is opened and checked on
    // its own.
    window.settingWidget()->slotInitialize();
    QVERIFY(QTest::qWaitForWindowExposed(window.settingWidget()));
    const QStringList dialogCut = cutTexts(window.settingWidget());
    QVERIFY2(dialogCut.isEmpty(), qPrintable(dialogCut.join(QStringLiteral("; "))));
    window.settingWidget()->close();
    // The sheet belongs to the whole application, so it is taken off again for the tests that
    // follow.
    qApp->setStyleSheet(QString());
}

void TestUsbViewerStartup::automaticUpdateCheck_data()
{
    QTest::addColumn<bool>("autoUpdate");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestUsbViewerStartup::automaticUpdateCheck()
{
    QFETCH(bool, autoUpdate);
    // Written before the window is built, because the window reads it while it is constructed and
    // the check is already running, or not, on the next line.
    writeAutoUpdate(autoUpdate);
    ClUvcStreamWidget window;
    QCOMPARE(window.updater()->isRunning(), autoUpdate);
    // The error of a check that cannot reach its server only ends it, without a box.
    if (autoUpdate)
        QTRY_VERIFY_WITH_TIMEOUT(!window.updater()->isRunning(), test_time::waitMs(20000));
    // The About dialog's box writes the setting.
    window.slotUpdateEnabled(!autoUpdate);
    QCOMPARE(readAutoUpdate(), !autoUpdate);
    // The "off" row has just switched the setting on through the slot, so it is put back to what
    // initTestCase() set.
    writeAutoUpdate(false);
}

QTEST_MAIN(TestUsbViewerStartup)
#include "test_usb_viewer_startup.moc"
