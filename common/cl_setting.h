// Registry-style settings: every call opens a settings object of the chosen
// format and scope with the process-wide organization and application names,
// and drops it again at the end of the call. Names that are not single names
// (a folder part, "..", a control character, too long), or a file in the way
// that is no regular file, leave the settings untouched: reads give the
// default, writes do nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class ClSetting {
public:
    ClSetting() = default;
    virtual ~ClSetting();

    virtual void setValue(const QString &key, const QVariant &value, int scope);
    virtual void setValue(const QString &key, const QVariant &value);
    virtual QVariant value(const QString &key, int scope, const QVariant &defaultValue);
    virtual QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    // Reads like value(); when the value read equals the default (a missing key
    // included) the default is stored under the key.
    virtual QVariant valueStoringDefault(const QString &key, int scope, const QVariant &defaultValue);
    virtual QVariant valueStoringDefault(const QString &key, const QVariant &defaultValue);
    virtual QStringList childGroups(const QString &group, int scope);
    virtual QStringList childGroups(const QString &group);
    virtual QStringList childKeys(const QString &group, int scope);
    virtual QStringList childKeys(const QString &group);
    virtual void setFormat(int format);
    virtual void setScope(int scope);
    virtual void remove(const QString &key, int scope);
    virtual void remove(const QString &key);

    // The names every ClSetting of the process shares; empty until set.
    static QString &organizationName();
    static QString &applicationName();

private:
    int m_format = 0; // QSettings::NativeFormat
    int m_scope = 0;  // QSettings::UserScope
};
