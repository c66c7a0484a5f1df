// Start-up helpers every windowed program calls from main().
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The free faces that stand in for the Windows UI font names the programs
// ask for ("MEIRYO UI", "MS UI Gothic", "Arial"): Liberation Sans, which has
// their Latin widths, then IPAPGothic for Japanese. initApplication runs it;
// a test that builds widgets without it may call it itself.
void installFontSubstitutes();
// Font substitutes (above), window icon, plug-in folders beside the
// executable, default font sizes (13 px for the application, 14 px for
// QLineEdit; family kept when empty).
void initApplication(const QString &iconPath, const QStringList &libraryFolders, const QString &fontFamily);
// Loads and installs the catalogue pattern.arg(code); an empty language takes
// the code from the system ("zh", "fr", "de", "ja", else "en"). The first call
// in the process sets the default locale.
void installTranslatorFor(const QString &pattern, const QString &language);
// Shows the main window where it was last closed (per-user "setting.ini"),
// centred on first start or when it would not lie inside the work area.
void restoreWindowGeometry(QWidget *window);
// Minimum-size-hint width by 480 px, centred in the work area of its screen.
void centerWindow(QWidget *window);
