/*
 * Each reader and writer first tests its path with usable(), then opens a QSettings that lives
 * only until the function returns, so no settings object is shared between calls. A refused file
 * and a missing key give a reader the same fallback. Writers return nothing, so a caller cannot
 * tell that a value was not stored.
 */
#include "common/setting_files.h"

#include "common/program_files.h"
#include "platform/system/system.h"

#include <QCoreApplication>
#include <QSettings>

QString userSettingFilePath()
{
    return platform::localAppDataFolder() + QLatin1Char('/') + QLatin1String(SETTING_FILE_NAME);
}

QString programSettingFilePath()
{
    return programDataFile(QLatin1String(SETTING_FILE_NAME));
}

namespace {

// A settings file is read and written only when it is a regular file (or
// not there yet): a pipe in its place would hold the window's thread in the
// open, a device would never end.
bool usable(const QString &path)
{
    return platform::isRegularFileOrAbsent(path);
}

} // namespace

QByteArray readWindowGeometry()
{
    if (!usable(userSettingFilePath()))
        return QByteArray();
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    // The value is handed back as stored; an empty array means there is no saved geometry to
    // restore.
    return settings.value(QLatin1String(KEY_GEOMETORY), QByteArray()).toByteArray();
}

bool readIsMaximized()
{
    if (!usable(userSettingFilePath()))
        return false;
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_ISMAXIMIZED), false).toBool();
}

void writeWindowState(const QByteArray &geometry, bool maximized)
{
    if (!usable(userSettingFilePath()))
        return;
    // Both values go through one object, whose destructor writes the pending changes to the file.
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(KEY_GEOMETORY), geometry);
    settings.setValue(QLatin1String(KEY_ISMAXIMIZED), maximized);
}

bool readAutoUpdate()
{
    // This must stay equal to the default given to value() below, or a refused file and a missing
    // key would read differently.
    if (!usable(userSettingFilePath()))
        return true;
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_AUTO_UPDATE), true).toBool();
}

void writeAutoUpdate(bool enabled)
{
    if (!usable(userSettingFilePath()))
        return;
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(KEY_AUTO_UPDATE), enabled);
}

QString readProductVersion(const QString &ownVersion)
{
    if (!usable(programSettingFilePath()))
        return ownVersion;
    QSettings settings(programSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_PRODUCT_VER), ownVersion).toString();
}
