// The two "setting.ini" files: the per-user one in the program's writable data
// folder and the program-folder one (written by the installer only).
// Each helper opens its own settings object for the duration of the call, and
// only when the file is a regular file or missing (otherwise reads give the
// default and writes do nothing).
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char SETTING_FILE_NAME[] = "setting.ini";
inline constexpr const char KEY_GEOMETORY[] = "GEOMETORY";
inline constexpr const char KEY_ISMAXIMIZED[] = "ISMAXIMIZED";
inline constexpr const char KEY_AUTO_UPDATE[] = "AUTO_UPDATE";
inline constexpr const char KEY_PRODUCT_VER[] = "PRODUCT_VER";

// <writable data folder>/setting.ini (the folder is named after the
// application name, no organization part).
QString userSettingFilePath();
// "setting.ini" in the program's data folder (programDataFolder(): beside the
// executable in the build tree)
QString programSettingFilePath();

// Per-user file.
QByteArray readWindowGeometry();   // "GEOMETORY", default empty
bool readIsMaximized();            // "ISMAXIMIZED", default false
void writeWindowState(const QByteArray &geometry, bool maximized);
bool readAutoUpdate();             // "AUTO_UPDATE", default true
void writeAutoUpdate(bool enabled);

// Program-folder file: "PRODUCT_VER", the program's own version as default.
QString readProductVersion(const QString &ownVersion);
