/*
 * Prepares a windowed program at start-up and places its main window. initApplication() sets
 * fonts, icon and plug-in folders, installTranslatorFor() picks a catalogue and the default
 * locale, and restoreWindowGeometry() shows the window, falling back to centerWindow() when the
 * stored place does not serve. They work on the global application object, so a QApplication must
 * exist first. The only state kept here is the flag that lets the default locale be set once.
 */
#include "common/app_startup.h"

#include "common/common_resources.h"
#include "common/setting_files.h"
#include "platform/system/system.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

namespace {

constexpr int APPLICATION_FONT_PX = 13;
constexpr int LINE_EDIT_FONT_PX = 14;
constexpr int CENTRED_HEIGHT = 480;

bool defaultLocaleSet = false;

// The screen that holds the window: the one under the middle of its frame,
// else the one it was created on (the primary screen for a new window).
QScreen *screenOf(QWidget *window)
{
    // screenAt() gives null when the middle of the frame lies on no screen, for instance after a
    // monitor was removed.
    if (QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center()))
        return screen;
    return window->screen();
}

// Catalogue code and default-locale language for a language given by the caller.
QLocale::Language localeLanguageForCode(const QString &code)
{
    if (code == QLatin1String("ja"))
        return QLocale::Japanese;
    if (code == QLatin1String("de"))
        return QLocale::German;
    if (code == QLatin1String("fr"))
        return QLocale::French;
    return QLocale::English;
}

// Catalogue code for the system language; only these four have their own.
QString codeForSystemLanguage(QLocale::Language language, QLocale::Language *localeLanguage)
{
    *localeLanguage = language;
    switch (language) {
    case QLocale::Chinese:
        return QStringLiteral("zh");
    case QLocale::French:
        return QStringLiteral("fr");
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::Japanese:
        return QStringLiteral("ja");
    default:
        *localeLanguage = QLocale::English;
        return QStringLiteral("en");
    }
}

} // namespace

void installFontSubstitutes()
{
    const QStringList faces{QStringLiteral("Liberation Sans"), QStringLiteral("IPAPGothic")};
    for (const char *family : {"MEIRYO UI", "MS UI Gothic", "Arial"})
        QFont::insertSubstitutions(QString::fromLatin1(family), faces);
}

void initApplication(const QString &iconPath, const QStringList &libraryFolders, const QString &fontFamily)
{
    installFontSubstitutes();
    initCommonResources();
    QApplication::setWindowIcon(QIcon(iconPath));

    for (const QString &folder : libraryFolders)
        QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder);

    QFont font = QApplication::font();
    if (!fontFamily.isEmpty())
        font.setFamily(fontFamily);
    font.setPixelSize(APPLICATION_FONT_PX);
    // The application-wide call comes first because it discards fonts set for single classes; the
    // QLineEdit size would be lost the other way round.
    QApplication::setFont(font);
    font.setPixelSize(LINE_EDIT_FONT_PX);
    QApplication::setFont(font, "QLineEdit");
}

void installTranslatorFor(const QString &pattern, const QString &language)
{
    const QLocale::Language systemLanguage = QLocale::system().language();
    QString code;
    QLocale::Language localeLanguage = QLocale::English;
    if (!language.isEmpty()) {
        // A given code goes into the file name unchanged, even when localeLanguageForCode() does
        // not know it and falls back to English.
        code = language;
        localeLanguage = localeLanguageForCode(language);
    } else {
        code = codeForSystemLanguage(systemLanguage, &localeLanguage);
    }

    auto *translator = new QTranslator(QCoreApplication::instance());
    // With the pattern "app_%1" and the code "de" this loads "app_de". When loading fails the
    // source texts stay, but the default locale below is still set.
    if (translator->load(pattern.arg(code)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;

    // A program may call this once per catalogue; later calls add translators but leave numbers
    // and dates in the locale of the first.
    if (!defaultLocaleSet) {
        QLocale::setDefault(QLocale(localeLanguage, QLocale::AnyCountry));
        defaultLocaleSet = true;
    }
}

void centerWindow(QWidget *window)
{
    const QRect available = screenOf(window)->availableGeometry();
    // Resize before moving, since the move uses the new size. In a 1920x1040 work area at the
    // origin, a 600x480 window has its middle at (299, 239) and the area at (959, 519), so it goes
    // to (660, 280).
    window->resize(window->minimumSizeHint().width(), CENTRED_HEIGHT);
    window->move(available.center() - window->rect().center());
}

void restoreWindowGeometry(QWidget *window)
{
    const bool maximized = readIsMaximized();
    const QByteArray geometry = readWindowGeometry();

    window->hide();
    if (geometry.isEmpty()) {
        centerWindow(window);
        window->show();
    } else {
        window->restoreGeometry(geometry);
        if (maximized) {
            // The stored geometry has already chosen the screen; centring there sets the normal
            // size and place the window returns to when it is no longer maximized.
            centerWindow(window);
            window->showMaximized();
        } else {
            window->restoreGeometry(geometry);
            window->show();
            QRect frame;
            // Asked after show(), when the window has its frame. The frame must lie wholly inside
            // the work area: a window only partly outside is centred too, and gets the default
            // size with it.
            if (!platform::extendedFrameBounds(window->winId(), &frame))
                frame = window->frameGeometry();
            if (!screenOf(window)->availableGeometry().contains(frame))
                centerWindow(window);
        }
    }
    window->setVisible(true);
}
