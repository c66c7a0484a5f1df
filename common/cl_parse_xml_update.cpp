#include "common/cl_parse_xml_update.h"

#include "common/cl_setting.h"
#include "common/cl_update_paths.h"

#include <QDomElement>

namespace {

// The data of the element's first child when that is a text node.
QString firstText(const QDomNode &element)
{
    const QDomNode child = element.firstChild();
    return child.isText() ? child.nodeValue() : QString();
}

QString attribute(const QDomElement &element, const char *name)
{
    return element.attribute(QLatin1String(name));
}

int decimalAttribute(const QDomElement &element, const char *name)
{
    return attribute(element, name).toInt(); // 0 when absent or not a number
}

// The folder named by a settings key: the key's value, with "/" separators
// and a trailing "/", followed by dir. The lookup uses the settings of the
// application "app" when it is given; the process-wide application name is
// put back afterwards, so a description cannot redirect the program's own
// settings. A scope other than user (0) or system (1) looks nothing up. The
// caller has checked that app is a single name.
QString settingsFolder(const QString &reg, const QString &app, int scope, const QString &dir)
{
    if (scope != 0 && scope != 1)
        return dir;
    QString &applicationName = ClSetting::applicationName();
    const QString previousName = applicationName;
    if (!app.isEmpty() && app != applicationName)
        applicationName = app;
    ClSetting setting;
    setting.setScope(scope);
    QString base = setting.value(reg, QString()).toString();
    applicationName = previousName;
    if (base.isEmpty())
        return dir;
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return base + dir;
}

// An application name as settings take it: empty, or a single name (the
// settings file's name is made from it).
bool isApplicationName(const QString &app)
{
    return app.isEmpty() || ClUpdatePaths::isBareFileName(app);
}

// The group's folder; *refused when its application name is none.
QString groupFolder(const QDomElement &group, bool *refused)
{
    const QString dir = attribute(group, "dir");
    const QString reg = attribute(group, "reg");
    const QString app = attribute(group, "app");
    if (!isApplicationName(app)) {
        *refused = true;
        return dir;
    }
    if (reg.isEmpty())
        return dir;
    return settingsFolder(reg, app, decimalAttribute(group, "scope"), dir);
}

// The value of a settings entry converted to a toolkit type number; types
// the toolkit does not know leave the value invalid.
QVariant convertedValue(const QString &text, int typeNumber)
{
    if (typeNumber == QMetaType::UnknownType || !QMetaType::isRegistered(typeNumber))
        return QVariant();
    QVariant value(text);
    value.convert(typeNumber);
    return value;
}

} // namespace

void ClParseXmlUpdate::clear()
{
    clFileList.clear();
    clRemoveList.clear();
    clSettingList.clear();
    clProcessList.clear();
    clDocument.clear();
}

bool ClParseXmlUpdate::parseNode(const QDomNode &node)
{
    if (node.parentNode().isDocument())
        return true;
    if (!node.isElement())
        return true;
    const QDomElement group = node.toElement();
    const QString tag = group.tagName();
    if (tag == QLatin1String("process"))
        readProcessGroup(group);
    else if (tag == QLatin1String("own"))
        readOwnGroup(group);
    else if (tag == QLatin1String("remove"))
        readRemoveGroup(group);
    else if (tag == QLatin1String("settings"))
        readSettingsGroup(group);
    else
        readFolderGroup(group);
    return false;
}

void ClParseXmlUpdate::readProcessGroup(const QDomElement &group)
{
    clProcessList = firstText(group).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

void ClParseXmlUpdate::readOwnGroup(const QDomElement &group)
{
    for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString version = attribute(child, "version");
        const QString hash = attribute(child, "hash");
        const QString name = firstText(child);
        if (child.tagName() == QLatin1String("app")) {
            // An incomplete program entry ends the group.
            if (version.isEmpty() || hash.isEmpty())
                return;
            if (!name.isEmpty()) {
                clAppInfo = stFileInfo{QString(), name, version, hash, true};
                clFileList.append(clAppInfo);
            }
            continue;
        }
        if (version.isEmpty() || hash.isEmpty() || name.isEmpty())
            continue;
        QString dir = attribute(child, "dir");
        if (dir.isEmpty())
            dir = QStringLiteral(".");
        clFileList.append(stFileInfo{dir, name, version, hash, true});
    }
}

void ClParseXmlUpdate::readRemoveGroup(const QDomElement &group)
{
    for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        bool refused = false;
        const QString dir = groupFolder(child, &refused);
        if (refused) {
            refuse();
            return;
        }
        const QString file = attribute(child, "file");
        const bool isFile = file.isEmpty() || file.toInt() != 0;
        const QString name = firstText(child);
        if (!name.isEmpty())
            clRemoveList.append(stRemoveInfo{dir, name, isFile});
    }
}

void ClParseXmlUpdate::readSettingsGroup(const QDomElement &group)
{
    for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        stSettingInfo info;
        info.app = attribute(child, "app");
        // The settings file of the entry is named after it.
        if (!isApplicationName(info.app)) {
            refuse();
            return;
        }
        info.key = child.tagName();
        info.scope = decimalAttribute(child, "scope");
        info.isAdd = decimalAttribute(child, "isadd") != 0;
        if (child.hasAttribute(QStringLiteral("format")) && child.hasChildNodes() && child.firstChild().isText())
            info.value = convertedValue(child.firstChild().nodeValue(), decimalAttribute(child, "format"));
        if (!info.app.isEmpty() && !info.key.isEmpty())
            clSettingList.append(info);
    }
}

void ClParseXmlUpdate::readFolderGroup(const QDomElement &group)
{
    bool refused = false;
    const QString dir = groupFolder(group, &refused);
    if (refused) {
        refuse();
        return;
    }
    for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString version = attribute(child, "version");
        const QString hash = attribute(child, "hash");
        const QString name = firstText(child);
        if (version.isEmpty() || hash.isEmpty() || name.isEmpty())
            continue;
        clFileList.append(stFileInfo{dir, name, version, hash, false});
    }
}
