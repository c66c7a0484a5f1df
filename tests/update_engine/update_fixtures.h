// Small helpers shared by the update engine tests: update descriptions and the
// update-server settings file that points the updater at a local server.
#pragma once

#include "common/cl_create_xml_network.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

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
