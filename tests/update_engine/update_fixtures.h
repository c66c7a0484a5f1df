// Small helpers shared by the update engine tests: update descriptions and the
// update-server settings file that points the updater at a local server.
#pragma once

#include "common/cl_create_xml_network.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <sys/stat.h>

struct FixtureEntry {
    QString name;
    QString version;
    QByteArray hash; // MD5 as written in the description
};

inline QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// A description with one folder group holding the entries, in order.
inline QByteArray descriptionXml(const QList<FixtureEntry> &entries)
{
    QByteArray xml = "<update>\n <tool>\n";
    for (const FixtureEntry &entry : entries) {
        xml += "  <file version=\"" + entry.version.toUtf8() + "\" hash=\"" + entry.hash + "\">"
               + entry.name.toHtmlEscaped().toUtf8() + "</file>\n";
    }
    xml += " </tool>\n</update>\n";
    return xml;
}

// Writes network.xml with the source URL (ending in "/"), no proxy.
inline bool writeNetworkXml(const QString &path, const QString &sourceUrl)
{
    ClCreateXmlNetwork document;
    return document.writeSettings(false, QString(), QString(), QString(), false, QString(), QString(),
                                  sourceUrl, true)
           && document.save(path);
}

// False in a user namespace that does not map the machine's root (a plain
// user's run of tests/peers/isolated): the machine's folders show the
// overflow owner there, so the updater cannot tell that no other user owns a
// folder on the way to a package, and saves none.
inline bool machineFoldersShowOwners()
{
    struct stat info {};
    return ::lstat("/", &info) == 0 && info.st_uid == 0;
}

inline const char *const OWNERS_HIDDEN =
    "the machine's folders show no owner in this user namespace: the updater saves no package here";
