// Start-up pieces of the setting tool: the scaled style sheet and window size,
// the title, the single-instance refusal texts, and the menu page's own texts
// and settings.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

#include "common/common_resources.h"
#include "common/setting_files.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/cl_menu_widget.h"
#include "gravik_tool/gravik_startup.h"

namespace {

// Every "font-size: Npx" of the style sheet, in order.
QList<int> fontSizes(const QString &sheet)
{
    // Matches are taken left to right and repeats are kept, so the list shows both the order of
    // the rules and their sizes. A rule without a font-size, such as the one for QMessageBox, adds
    // no entry.
    QList<int> sizes;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("font-size:\\s*(\\d+)px")).globalMatch(sheet);
    while (it.hasNext())
        sizes << it.next().captured(1).toInt();
    return sizes;
}

// Rules: push button, check box, combo box (+ its list), label, radio button,
// line edit, spin box.
QList<int> expectedSizes(int button, int checkBox, int label)
{
    // One size can serve several rules: expectedSizes(17, 15, 16) gives 17, 15, 17, 15, 16, 17,
    // 16, 16. The radio button takes the push button's size, the line edit and spin box the
    // label's.
    return {button, checkBox, button, checkBox, label, button, label, label};
}

// Keeps a translation catalogue installed for as long as the object lives. Create it before the
// texts or widgets under test, and keep it in scope until they have been compared.
class CatalogueScope {
public:
    explicit CatalogueScope(const QString &name)
    {
        // A failed load installs nothing, and the source texts stay in use. Tests that need the
        // catalogue must check loaded() themselves.
        m_loaded = m_translator.load(name);
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    // Runs whether or not the load succeeded: removing a translator that was not installed only
    // returns false.
    ~CatalogueScope() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace

// The tests share one QApplication and one user settings file, so each test that changes the style
// sheet, the font or a translator puts it back for those after it. QtTest runs the slots in
// declaration order and feeds each one from the _data slot of the same name.
class TestGravikStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void styleSheetSizes_data();
    void styleSheetSizes();
    void styleSheetRulesInOrder();
    void scaledStartup();
    void title_data();
    void title();
    void instanceMessage_data();
    void instanceMessage();
    void menuHint_data();
    void menuHint();
    void menuWritesAutoUpdate();
    void closeWritesWindowState_data();
    void closeWritesWindowState();
};

void TestGravikStartup::initTestCase()
{
    initCommonResources();
    qputenv("MORVU_PLATFORM", "sim");
    QCoreApplication::setApplicationName(QStringLiteral("Morvu Gravik Tool"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(GRAVIK_VERSION));
}

void TestGravikStartup::styleSheetSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("96 dpi") << 1.0 << expectedSizes(17, 15, 16);
    // Scaled sizes drop the fraction instead of rounding: 17 * 1.25 = 21.25 gives 21, and 15 *
    // 1.25 = 18.75 gives 18, not 19.
    QTest::newRow("120 dpi") << 1.25 << expectedSizes(21, 18, 20);
    // Here 25.5 gives 25 and 22.5 gives 22; only the label's 24 is exact.
    QTest::newRow("144 dpi") << 1.5 << expectedSizes(25, 22, 24);
}

void TestGravikStartup::styleSheetSizes()
{
    QFETCH(double, scale);
    QFETCH(QList<int>, sizes);
    QCOMPARE(fontSizes(gravikStyleSheet(scale)), sizes);
}

void TestGravikStartup::styleSheetRulesInOrder()
{
    const QString sheet = gravikStyleSheet(1.0);
    // Matched character by character, including the tabs and missing spaces, so reformatting the
    // style sheet fails this test even where the style stays the same.
    const QStringList starts{
        QStringLiteral("QPushButton{ color: #ffffff;\t"), QStringLiteral("QCheckBox{color: #ffffff;height: 20px;"),
        QStringLiteral("QComboBox{color: #323232;\t"),    QStringLiteral("QLabel{color: #ffffff; font-size: 16px;}"),
        QStringLiteral("QMessageBox{background-color:#44494d;}"),
        QStringLiteral("QRadioButton{color: #ffffff; font-size: 17px;}"),
        QStringLiteral("QLineEdit{ font-size: 16px;}"),   QStringLiteral("QSpinBox{ font-size: 16px;}")};
    int from = 0;
    for (const QString &start : starts) {
        const int at = sheet.indexOf(start, from);
        // indexOf gives -1 for a missing rule, which is below any from, so this one check catches
        // both a missing rule and one out of order.
        QVERIFY2(at >= from, qPrintable(start));
        from = at + start.size();
    }
    QVERIFY(sheet.endsWith(QStringLiteral("QSpinBox{ font-size: 16px;}")));
    // A percent sign left over would mean a size placeholder that was not filled in.
    QVERIFY(!sheet.contains(QLatin1Char('%')));
    QVERIFY(sheet.contains(QStringLiteral("image: url(:/radiobutton/checked_disabled);")));
}

// Runs at the dots per inch the runner sets (QT_FONT_DPI 96, and 144 in the
// second registration of this test).
void TestGravikStartup::scaledStartup()
{
    struct Expected {
        double scale;
        QSize window;
        QList<int> sizes;
    };
    // Gives 0 when the variable is unset or not a number, which ends in the skip below.
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    Expected expected;
    // The window grows with the scale: 570 x 660 at 1.0 becomes 855 x 990 at 1.5.
    if (dpi == 96)
        expected = {1.0, QSize(570, 660), expectedSizes(17, 15, 16)};
    else if (dpi == 144)
        expected = {1.5, QSize(855, 990), expectedSizes(25, 22, 24)};
    else
        QSKIP("runs at QT_FONT_DPI 96 or 144");

    const double scale = screenScale();
    QCOMPARE(scale, expected.scale);

    // Style sheet and font belong to the whole application, so they are saved here and put back at
    // the end.
    const QString oldSheet = qApp->styleSheet();
    const QFont oldFont = QApplication::font();
    applyApplicationStyle(*qApp, scale);
    QCOMPARE(fontSizes(qApp->styleSheet()), expected.sizes);
    // QFont::family() reports the family asked for, not the one found, so this holds on machines
    // without that font.
    QCOMPARE(QApplication::font().family(), QStringLiteral("MEIRYO UI"));

    {
        // The inner block destroys the window before the old style sheet and font return.
        ClMainWidget window;
        finishMainWindow(&window, scale);
        QCOMPARE(window.size(), expected.window);
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window.minimumSize(), expected.window);
        QCOMPARE(window.maximumSize(), expected.window);
        const QList<QPushButton *> buttons = window.findChildren<QPushButton *>();
        // Without a button the loop below would pass without checking anything.
        QVERIFY(!buttons.isEmpty());
        // Qt turns autoDefault on by itself only for buttons inside a QDialog; in this plain
        // window it has to be set for Enter to press the focused button.
        for (QPushButton *button : buttons)
            QVERIFY(button->autoDefault());
    }
    qApp->setStyleSheet(oldSheet);
    QApplication::setFont(oldFont);
}

void TestGravikStartup::title_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("source texts") << QString();
    QTest::newRow("English") << QStringLiteral(":/lang/en");
    QTest::newRow("Japanese") << QStringLiteral(":/lang/ja");
}

void TestGravikStartup::title()
{
    QFETCH(QString, catalogue);
    CatalogueScope scope(catalogue);
    QVERIFY(catalogue.isEmpty() || scope.loaded());
    // The name and title are the same in every row: a catalogue must not change them.
    QCOMPARE(applicationDisplayName(), QStringLiteral("Morvu Gravik Tool"));
    QCOMPARE(mainWindowTitle(), QStringLiteral("Morvu Gravik Tool   Ver.01.04.000"));
}

void TestGravikStartup::instanceMessage_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    const QString en = QStringLiteral(":/lang/en");
    QTest::newRow("source, running") << QString() << 1 << QStringLiteral("Morvu Gravik Tool is already running");
    // Differs from the source text only by the full stop, which shows that the catalogue was
    // really used.
    QTest::newRow("English, running") << en << 1 << QStringLiteral("Morvu Gravik Tool is already running.");
    QTest::newRow("English, other user")
        << en << 2 << QStringLiteral("Unable to start because another user is running Morvu Gravik Tool.");
    QTest::newRow("English, failure") << en << 3 << QStringLiteral("Unable to initialize Morvu Gravik Tool.");
    QTest::newRow("English, no refusal") << en << 0 << QString();
}

void TestGravikStartup::instanceMessage()
{
    QFETCH(QString, catalogue);
    QFETCH(int, result);
    QFETCH(QString, text);
    CatalogueScope scope(catalogue);
    QVERIFY(catalogue.isEmpty() || scope.loaded());
    // The leading :: is needed because this test slot has the same name and would hide the free
    // function.
    QCOMPARE(::instanceMessage(result), text);
}

void TestGravikStartup::menuHint_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << QStringLiteral(":/lang/en")
                             << QStringLiteral("Please connect the camera with a USB cable.");
    QTest::newRow("Japanese") << QStringLiteral(":/lang/ja")
                              << QString::fromUtf8("USBケーブルでカメラを接続してください。");
}

void TestGravikStartup::menuHint()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, text);
    CatalogueScope scope(catalogue);
    QVERIFY(scope.loaded());
    // Created after the catalogue is installed, so its labels are filled with the translated
    // texts.
    ClMenuWidget menu;
    QStringList texts;
    for (QLabel *label : menu.findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains(text), qPrintable(texts.join(QLatin1Char('|'))));
    // contains() compares whole entries, so the two parts of the name must be separate labels,
    // untranslated in both languages.
    QVERIFY(texts.contains(QStringLiteral("Morvu")));
    QVERIFY(texts.contains(QStringLiteral("Gravik Tool")));
    QCOMPARE(menu.infoButton()->size(), QSize(32, 32));
}

void TestGravikStartup::menuWritesAutoUpdate()
{
    ClMenuWidget menu;
    // Needs the settings file to hold no false from before; the test ends by writing true again.
    QCOMPARE(readAutoUpdate(), true);
    menu.slotUpdateEnabled(false);
    // Reads the file directly, not through readAutoUpdate, so the key name and the stored value
    // are checked too.
    QCOMPARE(QSettings(userSettingFilePath(), QSettings::IniFormat).value(QStringLiteral("AUTO_UPDATE")),
             QVariant(false));
    menu.slotUpdateEnabled(true);
    QCOMPARE(readAutoUpdate(), true);
}

void TestGravikStartup::closeWritesWindowState_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

void TestGravikStartup::closeWritesWindowState()
{
    QFETCH(bool, maximized);
    // Removes what earlier tests or the previous row stored, so the values read below come from
    // this window. A file that does not exist is no failure.
    QFile::remove(userSettingFilePath());
    ClMainWidget window;
    window.setWindowTitle(QStringLiteral("state"));
    window.move(40, 30);
    if (maximized)
        window.showMaximized();
    else
        window.show();
    // The window system applies the maximized state, so it is checked only once the window is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.isMaximized(), maximized);
    // The window object still exists when the file is read, so the state must be written on
    // closing, not on destruction.
    QVERIFY(window.close());

    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ISMAXIMIZED")), QVariant(maximized));
    // The key is spelled this way in the file; another spelling would no longer find a stored
    // geometry.
    const QByteArray geometry = settings.value(QStringLiteral("GEOMETORY")).toByteArray();
    QVERIFY(!geometry.isEmpty());
    QWidget restored;
    // restoreGeometry refuses data that saveGeometry did not produce, so this checks the content
    // and not just that something was stored.
    QVERIFY(restored.restoreGeometry(geometry));
}

QTEST_MAIN(TestGravikStartup)
#include "test_gravik_startup.moc"
