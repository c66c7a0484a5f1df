// The start-up functions: translation choice (in child processes, each with
// its own system locale), application fonts, and window placement on the
// offscreen screen.
#include "common/app_startup.h"
#include "common/setting_files.h"

#include <QApplication>
#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "tests/peers/test_time.h"

namespace {

constexpr char CHILD_OPTION[] = "--translator-child";
// This must equal the source text in the "ClAppCheck" context, or no translation is found. It has
// no full stop while the English translation has one, so the tests can tell the two apart.
constexpr char ALREADY_RUNNING[] = "%1 is already running";

// A window with a real minimum size hint, as the programs' windows have.
std::unique_ptr<QWidget> makeWindow()
{
    // The window owns the layout and the button as its children; the caller owns only the window.
    auto window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    auto *button = new QPushButton(QStringLiteral("A button of some width"), window.get());
    // Makes the window's minimum size hint at least 260 wide, which the placement tests rely on
    // for the expected width.
    button->setMinimumWidth(260);
    layout->addWidget(button);
    return window;
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QPoint centredPosition(const QSize &size)
{
    // Uses QRect's own rounding for both centres. For a 300x200 window in an 800x600 area at the
    // origin: (399, 299) - (149, 99) = (250, 200).
    return available().center() - QRect(QPoint(0, 0), size).center();
}

// Saves the geometry of a window whose frame lies at the given place, as the
// close event does.
QByteArray savedGeometryAt(const QRect &frame)
{
    // Works on a window of its own, so the window under test gets the geometry only through the
    // setting file. An empty result means that the place could not be reached, and callers check
    // for it.
    auto window = makeWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return QByteArray();
    // The frame's widths are known only once the window is on screen, so they are measured after
    // the exposure.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(),
                           outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // setGeometry places the client area, so the frame widths are taken off first. With 2 px at
    // each side, a frame 300 wide leaves a client area of 296.
    window->setGeometry(frame.marginsRemoved(margins));
    if (window->frameGeometry() != frame)
        return QByteArray();
    return window->saveGeometry();
}

// Child mode: installTranslatorFor with each language of a comma-separated list
// ("-" for empty), then print the translated test text and the default locale.
int translatorChild(const QString &languages)
{
    // "ja,fr" makes two calls in the same process, and "-" stands for an empty language, which
    // leaves the choice to the system locale.
    for (const QString &language : languages.split(QLatin1Char(',')))
        installTranslatorFor(QStringLiteral(":/lang/%1"), language == QLatin1String("-") ? QString() : language);
    QTextStream out(stdout);
    // The parent decodes UTF-8, so the output must not depend on the locale the child was started
    // with.
    out.setCodec("UTF-8");
    out << QCoreApplication::translate("ClAppCheck", ALREADY_RUNNING) << '\n'
        << QLocale::languageToString(QLocale().language()) << '\n';
    return 0;
}

} // namespace

// Tests pass window state to restoreWindowGeometry through the user's setting file, which init
// removes so that each test and data row begins as a first start.
class TestCommonStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void installTranslatorFor_data();
    void installTranslatorFor();
    void initApplicationFonts_data();
    void initApplicationFonts();
    void initApplicationLibraryPaths();
    void fontSubstitutes_data();
    void fontSubstitutes();
    void centerWindow();
    void centerWindowKeepsFixedSize();
    void firstStartIsCentred();
    void maximizedReopensMaximized();
    void placement_data();
    void placement();
};

void TestCommonStartup::init()
{
    QFile::remove(userSettingFilePath());
}

void TestCommonStartup::installTranslatorFor_data()
{
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("defaultLanguage");

    const QString english = QStringLiteral("%1 is already running.");
    const QString japanese = QStringLiteral("%1 は既に起動しています。");
    // A row that expects the source text means that no translation was found for it; the default
    // language then shows which locale was chosen.
    const QString source = QString::fromLatin1(ALREADY_RUNNING);
    QTest::newRow("Japanese system") << "ja_JP.UTF-8" << "-" << japanese << "Japanese";
    QTest::newRow("English system") << "en_US.UTF-8" << "-" << english << "English";
    QTest::newRow("other language uses en") << "it_IT.UTF-8" << "-" << english << "English";
    QTest::newRow("French system") << "fr_FR.UTF-8" << "-" << source << "French";
    QTest::newRow("German system") << "de_DE.UTF-8" << "-" << source << "German";
    QTest::newRow("Chinese system") << "zh_CN.UTF-8" << "-" << source << "Chinese";
    QTest::newRow("forced ja") << "en_US.UTF-8" << "ja" << japanese << "Japanese";
    QTest::newRow("forced en") << "ja_JP.UTF-8" << "en" << english << "English";
    QTest::newRow("forced fr") << "ja_JP.UTF-8" << "fr" << source << "French";
    // A forced "zh" does not bring a Chinese locale: the default becomes English even on a Chinese
    // system.
    QTest::newRow("forced zh gets English locale") << "zh_CN.UTF-8" << "zh" << source << "English";
    QTest::newRow("forced code is case-sensitive") << "en_US.UTF-8" << "JA" << source << "English";
    // The text alone would not show a second locale change, because French has no translation of
    // it and the Japanese one would still be found. The default language does show it.
    QTest::newRow("only the first call sets the locale") << "en_US.UTF-8" << "ja,fr" << japanese << "Japanese";
}

void TestCommonStartup::installTranslatorFor()
{
    QFETCH(QString, systemLocale);
    QFETCH(QString, languages);
    QFETCH(QString, text);
    QFETCH(QString, defaultLanguage);

    // A new process for each row, because Qt takes the system locale from the environment and the
    // translators and default locale stay set for the whole process.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, whatever the test's own environment holds. The
    // rest of that environment is passed on unchanged.
    environment.insert(QStringLiteral("LC_ALL"), systemLocale);
    environment.insert(QStringLiteral("LANG"), systemLocale);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD_OPTION), languages});
    QVERIFY(child.waitForFinished(test_time::waitMs(20000)));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Two printed lines split into three parts, the last one empty. With fewer than two, the
    // child's error output becomes the message.
    QVERIFY2(lines.size() >= 2, child.readAllStandardError().constData());
    QCOMPARE(lines.at(0), text);
    QCOMPARE(lines.at(1), defaultLanguage);
}

void TestCommonStartup::initApplicationFonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("expectedFamily");
    QTest::newRow("empty family keeps the one set before") << QString() << QStringLiteral("MEIRYO UI");
    QTest::newRow("family given") << QStringLiteral("DejaVu Sans") << QStringLiteral("DejaVu Sans");
}

void TestCommonStartup::initApplicationFonts()
{
    QFETCH(QString, family);
    QFETCH(QString, expectedFamily);

    QFont before = QApplication::font();
    // Gives the row with an empty family a known earlier font to keep, whatever the platform's
    // default is.
    before.setFamily(QStringLiteral("MEIRYO UI"));
    QApplication::setFont(before);
    initApplication(QStringLiteral(":/help/icon"), {}, family);

    QCOMPARE(QApplication::font().pixelSize(), 13);
    QCOMPARE(QApplication::font().family(), expectedFamily);
    QLineEdit edit;
    // Polishing gives the widget its proper font without showing it. A line edit is expected at 14
    // pixels, other widgets such as the label at 13.
    edit.ensurePolished();
    QCOMPARE(edit.font().pixelSize(), 14);
    QCOMPARE(edit.font().family(), expectedFamily);
    QLabel label;
    label.ensurePolished();
    QCOMPARE(label.font().pixelSize(), 13);
    // ":/help/icon" is carried by no program: the application icon stays empty.
    QVERIFY(QApplication::windowIcon().pixmap(16, 16).isNull());
}

void TestCommonStartup::fontSubstitutes_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("face");
    // Two rows for each family, one per script, so a substitution that covers only Latin text is
    // noticed.
    for (const char *family : {"MEIRYO UI", "MS UI Gothic", "Arial"}) {
        QTest::addRow("%s, Latin", family) << family << "Secondary DNS server:" << "Liberation Sans";
        QTest::addRow("%s, Japanese", family) << family << QString::fromUtf8("ファームウェアバージョン") << "IPAPGothic";
    }
}

// The Windows UI font names are drawn with the free faces, Latin and Japanese
// each with its own.
void TestCommonStartup::fontSubstitutes()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFETCH(QString, face);
    initApplication(QStringLiteral(":/help/icon"), {}, QString());

    QFont font(family);
    // The text is only laid out, not painted: glyph runs exist once a line has been created, and
    // their raw font names the face really used. QFont::family() would merely repeat the requested
    // name.
    font.setPixelSize(16);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Qt starts a new run when the font changes, so a single run means that one face covers the
    // whole text.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().rawFont().familyName().toLower(), face.toLower());
}

void TestCommonStartup::initApplicationLibraryPaths()
{
    // The first call runs while the folder is missing, the second one after it has been created,
    // so the two outcomes can be compared.
    initApplication(QString(), {QStringLiteral("imageformats")}, QString());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/imageformats");
    // A folder that does not exist is ignored; one that exists is added.
    QVERIFY(!QCoreApplication::libraryPaths().contains(folder));
    QVERIFY(QDir().mkpath(folder));
    initApplication(QString(), {QStringLiteral("imageformats")}, QString());
    const bool added = QCoreApplication::libraryPaths().contains(folder);
    // Removed before the assertion, or a failure would leave the folder beside the program and
    // break the next run's first check.
    QDir(folder).removeRecursively();
    QVERIFY(added);
}

void TestCommonStartup::centerWindow()
{
    auto window = makeWindow();
    // A place and size unlike the expected ones, so that both must really be changed by the call.
    window->setGeometry(5, 7, 100, 100);
    ::centerWindow(window.get());
    // A resizable window gets its minimum width and a height of 480, whatever size it had before.
    const QSize size(window->minimumSizeHint().width(), 480);
    QCOMPARE(window->size(), size);
    QCOMPARE(window->pos(), centredPosition(size));
}

void TestCommonStartup::centerWindowKeepsFixedSize()
{
    auto window = makeWindow();
    // A fixed size leaves no room for the default of 480, so the window must keep its 570x460 and
    // only move.
    window->setFixedSize(570, 660 - 200);
    ::centerWindow(window.get());
    QCOMPARE(window->size(), QSize(570, 460));
    QCOMPARE(window->pos(), centredPosition(QSize(570, 460)));
}

void TestCommonStartup::firstStartIsCentred()
{
    auto window = makeWindow();
    window->resize(300, 300);
    // With no saved state this must centre the window, give it the default size and also show it.
    restoreWindowGeometry(window.get());
    QVERIFY(window->isVisible());
    const QSize size(window->minimumSizeHint().width(), 480);
    QCOMPARE(window->size(), size);
    QCOMPARE(window->pos(), centredPosition(size));
}

void TestCommonStartup::maximizedReopensMaximized()
{
    const QByteArray geometry = savedGeometryAt(QRect(40, 30, 300, 200));
    QVERIFY(!geometry.isEmpty());
    // The saved rectangle is an ordinary one inside the screen, so only the maximized flag sets
    // this case apart from a normal restore.
    writeWindowState(geometry, true);
    auto window = makeWindow();
    restoreWindowGeometry(window.get());
    QVERIFY(window->isVisible());
    QVERIFY(window->isMaximized());
    const QSize size(window->minimumSizeHint().width(), 480);
    // The size to return to from maximized is the centred default, not the saved rectangle.
    QCOMPARE(window->normalGeometry(), QRect(centredPosition(size), size));
}

void TestCommonStartup::placement_data()
{
    QTest::addColumn<QRect>("saved"); // the frame rectangle
    QTest::addColumn<bool>("centred");
    const QRect area = available();
    QTest::newRow("inside stays") << QRect(40, 30, 300, 200) << false;
    // (The toolkit itself keeps a restored client area 20 px below the top of
    // the work area, for the title bar; the offscreen frame is thinner.)
    QTest::newRow("flush with the left edge stays") << QRect(area.left(), 30, 300, 200) << false;
    // QRect's right edge is left + width - 1, so starting at right - 299 a width of 300 ends
    // exactly on the work area's edge. A frame that touches the edge still counts as inside.
    QTest::newRow("flush with the bottom-right edges stays")
        << QRect(area.right() - 299, area.bottom() - 199, 300, 200) << false;
    // The frame ends at bottom - 100 + 199, so 99 rows lie below the work area. That the title bar
    // can still be reached does not count.
    QTest::newRow("partly below the work area is centred")
        << QRect(40, area.bottom() - 100, 300, 200) << true;
    QTest::newRow("partly right of the work area is centred")
        << QRect(area.right() - 100, 40, 300, 200) << true;
    // Here no part of the frame is visible, as after a second screen has been removed.
    QTest::newRow("off every screen is centred") << QRect(area.right() + 500, 40, 300, 200) << true;
}

void TestCommonStartup::placement()
{
    QFETCH(QRect, saved);
    QFETCH(bool, centred);

    // Frame rectangles are used throughout, so the borders count when the window is judged to be
    // inside the work area.
    const QByteArray geometry = savedGeometryAt(saved);
    QVERIFY(!geometry.isEmpty());
    writeWindowState(geometry, false);
    auto window = makeWindow();
    restoreWindowGeometry(window.get());
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMaximized());
    if (centred) {
        // A window that is not put back in place loses its saved size as well: 300x200 becomes the
        // minimum width by 480.
        const QSize size(window->minimumSizeHint().width(), 480);
        QCOMPARE(window->size(), size);
        QCOMPARE(window->pos(), centredPosition(size));
    } else {
        QCOMPARE(window->frameGeometry(), saved);
    }
}

int main(int argc, char **argv)
{
    // Decided on the raw arguments, before QApplication or QtTest sees them. The child creates its
    // own QApplication and runs no tests.
    if (argc == 3 && qstrcmp(argv[1], CHILD_OPTION) == 0) {
        QApplication app(argc, argv);
        return translatorChild(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    // Names the folder of the setting file that the window tests write and init removes, so it
    // must be set before they run.
    QCoreApplication::setApplicationName(QStringLiteral("Morvu Startup Test"));
    TestCommonStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_common_startup.moc"
