#include "common/cl_setting.h"

#include <QSettings>

namespace {

QSettings::Format toFormat(int format)
{
    return static_cast<QSettings::Format>(format);
}

QSettings::Scope toScope(int scope)
{
    return static_cast<QSettings::Scope>(scope);
}

} // namespace

ClSetting::~ClSetting() = default;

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
    QSettings settings(toFormat(m_format), toScope(scope), organizationName(), applicationName());
    settings.setValue(key, value);
}

void ClSetting::setValue(const QString &key, const QVariant &value)
{
    setValue(key, value, m_scope);
}

QVariant ClSetting::value(const QString &key, int scope, const QVariant &defaultValue)
{
    QSettings settings(toFormat(m_format), toScope(scope), organizationName(), applicationName());
    return settings.value(key, defaultValue);
}

QVariant ClSetting::value(const QString &key, const QVariant &defaultValue)
{
    return value(key, m_scope, defaultValue);
}

QVariant ClSetting::valueStoringDefault(const QString &key, int scope, const QVariant &defaultValue)
{
    QSettings settings(toFormat(m_format), toScope(scope), organizationName(), applicationName());
    const QVariant read = settings.value(key, defaultValue);
    if (read == defaultValue)
        settings.setValue(key, defaultValue);
    return read;
}

QVariant ClSetting::valueStoringDefault(const QString &key, const QVariant &defaultValue)
{
    return valueStoringDefault(key, m_scope, defaultValue);
}

QStringList ClSetting::childGroups(const QString &group, int scope)
{
    QSettings settings(toFormat(m_format), toScope(scope), organizationName(), applicationName());
    settings.beginGroup(group);
    return settings.childGroups();
}

QStringList ClSetting::childGroups(const QString &group)
{
    return childGroups(group, m_scope);
}

QStringList ClSetting::childKeys(const QString &group, int scope)
{
    QSettings settings(toFormat(m_format), toScope(scope), organizationName(), applicationName());
    settings.beginGroup(group);
    return settings.childKeys();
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

void ClSetting::remove(const QString &key, int scope)
{
    QSettings settings(toFormat(m_format), toScope(scope), organizationName(), applicationName());
    settings.remove(key);
}

void ClSetting::remove(const QString &key)
{
    remove(key, m_scope);
}
