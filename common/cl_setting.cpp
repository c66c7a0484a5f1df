/*
 * Reads and writes settings through a QSettings object that is opened anew for each access and
 * destroyed when the access ends. The organization and application names are shared by the whole
 * process, while format and scope belong to the ClSetting object. Callers set the names first,
 * then use the methods; the overloads without a scope pass on the stored one. When opening is
 * refused, writes and removals do nothing, reads give the default and listings come back empty.
 */
#include "common/cl_setting.h"

#include "common/cl_update_paths.h"
#include "platform/system/system.h"

#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

QSettings::Format toFormat(int format)
{
    return static_cast<QSettings::Format>(format);
}

// The number is taken as Qt's own enum value: 0 is UserScope and 1 is SystemScope.
QSettings::Scope toScope(int scope)
{
    return static_cast<QSettings::Scope>(scope);
}

// The files the toolkit's settings object reads for these names (the INI
// files this system keeps its native settings in): the application's file and
// the organization's, the user's (user scope) and the system's.
QStringList settingsFiles(QSettings::Scope scope, const QString &organization, const QString &application)
{
    // QSettings puts the same name in place of an empty organization, so the paths checked here
    // match the ones it opens.
    const QString org = organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization;
    QStringList folders;
    if (scope == QSettings::UserScope)
        folders << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    folders << QLibraryInfo::location(QLibraryInfo::SettingsPath);
    QStringList files;
    for (const QString &folder : qAsConst(folders)) {
        // With organization "Org" and application "App", each folder gives Org/App.conf and
        // Org.conf: four paths in user scope, two in system scope. Without an application only
        // Org.conf remains.
        if (!application.isEmpty())
            files << folder + QLatin1Char('/') + org + QLatin1Char('/') + application + QStringLiteral(".conf");
        files << folder + QLatin1Char('/') + org + QStringLiteral(".conf");
    }
    return files;
}

// The settings object of the process-wide names, or none when they are not
// single names (a file name is made of them) or when a file it would read is
// no regular file: a pipe there would hold the calling thread in the open,
// a device would never end.
std::unique_ptr<QSettings> openSettings(int format, int scope)
{
    const QString &organization = ClSetting::organizationName();
    const QString &application = ClSetting::applicationName();
    // An empty name passes, since QSettings accepts one; only a name that is set has to be a plain
    // file name.
    for (const QString &name : {organization, application}) {
        if (!name.isEmpty() && !ClUpdatePaths::isBareFileName(name))
            return nullptr;
    }
    if (toFormat(format) == QSettings::NativeFormat || toFormat(format) == QSettings::IniFormat) {
        const QStringList files = settingsFiles(toScope(scope), organization, application);
        for (const QString &file : files) {
            if (!platform::isRegularFileOrAbsent(file))
                return nullptr;
        }
    }
    return std::make_unique<QSettings>(toFormat(format), toScope(scope), organization, application);
}

} // namespace

ClSetting::~ClSetting() = default;

// Returns a reference that callers assign through. A change affects every ClSetting from its next
// access on, so a temporary change must be undone by the caller.
QString &ClSetting::organizationName()
{
    static QString name;
    return name;
}

QString &ClSetting::applicationName()
{
    static QString name;
    return name;
}

void ClSetting::setValue(const QString &key, const QVariant &value, int scope)
{
    if (const auto settings = openSettings(m_format, scope))
        settings->setValue(key, value);
}

void ClSetting::setValue(const QString &key, const QVariant &value)
{
    setValue(key, value, m_scope);
}

QVariant ClSetting::value(const QString &key, int scope, const QVariant &defaultValue)
{
    const auto settings = openSettings(m_format, scope);
    return settings ? settings->value(key, defaultValue) : defaultValue;
}

QVariant ClSetting::value(const QString &key, const QVariant &defaultValue)
{
    return value(key, m_scope, defaultValue);
}

// A missing key is recognised by the read giving back the default. With default 5, an absent key
// is stored as 5 and 5 is returned; a stored 7 is returned and left alone.
QVariant ClSetting::valueStoringDefault(const QString &key, int scope, const QVariant &defaultValue)
{
    const auto settings = openSettings(m_format, scope);
    if (!settings)
        return defaultValue;
    const QVariant read = settings->value(key, defaultValue);
    if (read == defaultValue)
        settings->setValue(key, defaultValue);
    return read;
}

QVariant ClSetting::valueStoringDefault(const QString &key, const QVariant &defaultValue)
{
    return valueStoringDefault(key, m_scope, defaultValue);
}

QStringList ClSetting::childGroups(const QString &group, int scope)
{
    const auto settings = openSettings(m_format, scope);
    if (!settings)
        return {};
    // No endGroup is needed, because the object is destroyed on return.
    settings->beginGroup(group);
    return settings->childGroups();
}

QStringList ClSetting::childGroups(const QString &group)
{
    return childGroups(group, m_scope);
}

QStringList ClSetting::childKeys(const QString &group, int scope)
{
    const auto settings = openSettings(m_format, scope);
    if (!settings)
        return {};
    settings->beginGroup(group);
    return settings->childKeys();
}

QStringList ClSetting::childKeys(const QString &group)
{
    return childKeys(group, m_scope);
}

void ClSetting::setFormat(int format)
{
    m_format = format;
}

void ClSetting::setScope(int scope)
{
    m_scope = scope;
}

// QSettings also removes the keys below the given one, and an empty key clears all entries of the
// application in that scope.
void ClSetting::remove(const QString &key, int scope)
{
    if (const auto settings = openSettings(m_format, scope))
        settings->remove(key);
}

void ClSetting::remove(const QString &key)
{
    remove(key, m_scope);
}
