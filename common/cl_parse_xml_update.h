// Reader of the update description: the files of one release with their
// versions and MD5 digests, and for the standalone updater the programs to
// close, the paths to delete and the settings to change.
#pragma once

#include "common/cl_parse_xml.h"

#include <QList>
#include <QStringList>
#include <QVariant>

// One file of the release.
struct stFileInfo {
    QString dir;     // folder it belongs in
    QString name;    // path below the description's folder on the server
    QString version; // dotted version
    QString hash;    // MD5 digest, lower-case hexadecimal
    bool fromOwn = false;
};

// One path to delete.
struct stRemoveInfo {
    QString dir;
    QString name;
    bool isFile = true;
};

// One setting to change.
struct stSettingInfo {
    QString app;
    QString key;
    int scope = 0;
    bool isAdd = false;
    QVariant value;
};

class ClParseXmlUpdate : public ClParseXml {
public:
    ClParseXmlUpdate() = default;

    // Copies of the entries; an index out of range gives an empty record.
    stFileInfo fileInfoAt(int index) const { return clFileList.value(index); }
    int fileCount() const { return clFileList.size(); }
    stFileInfo appInfo() const { return clAppInfo; }
    QStringList processList() const { return clProcessList; }
    stRemoveInfo removeInfoAt(int index) const { return clRemoveList.value(index); }
    int removeCount() const { return clRemoveList.size(); }
    stSettingInfo settingInfoAt(int index) const { return clSettingList.value(index); }
    int settingCount() const { return clSettingList.size(); }

protected:
    // Empties the lists; the own program's entry keeps its value.
    void clear() override;
    bool parseNode(const QDomNode &node) override;

private:
    void readProcessGroup(const QDomElement &group);
    void readOwnGroup(const QDomElement &group);
    void readRemoveGroup(const QDomElement &group);
    void readSettingsGroup(const QDomElement &group);
    void readFolderGroup(const QDomElement &group);

    QList<stFileInfo> clFileList;
    stFileInfo clAppInfo;
    QList<stRemoveInfo> clRemoveList;
    QStringList clProcessList;
    QList<stSettingInfo> clSettingList;
};
