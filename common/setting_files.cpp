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

QByteArray readWindowGeometry()
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_GEOMETORY), QByteArray()).toByteArray();
}

bool readIsMaximized()
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_ISMAXIMIZED), false).toBool();
}

void writeWindowState(const QByteArray &geometry, bool maximized)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(KEY_GEOMETORY), geometry);
    settings.setValue(QLatin1String(KEY_ISMAXIMIZED), maximized);
}

bool readAutoUpdate()
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_AUTO_UPDATE), true).toBool();
}

void writeAutoUpdate(bool enabled)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(KEY_AUTO_UPDATE), enabled);
}

QString readProductVersion(const QString &ownVersion)
{
    QSettings settings(programSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_PRODUCT_VER), ownVersion).toString();
}
