// Writer of the update-server settings file network.xml. The file is saved
// readable and writable by its owner only.
#pragma once

#include "common/cl_create_xml.h"

class ClCreateXmlNetwork : public ClCreateXml {
public:
    // Creates the root element "settings".
    ClCreateXmlNetwork();

    // Fills the document. The proxy type is one of "Socks5", "Http",
    // "HttpCaching" and "FtpCaching"; another name leaves an empty "type"
    // element and gives false. The password is never written to the file (it
    // is a secret, and the file is not a safe place for it): the credentials'
    // "use" flag and the user name are, and a proxy that asks for the password
    // has to be given it another way. False also for an empty source URL
    // (nothing is added then) and when a text is refused.
    bool writeSettings(bool useProxy, const QString &proxyIp, const QString &proxyPort,
                       const QString &proxyType, bool useAuthorization, const QString &user,
                       const QString &password, const QString &sourceUrl, bool autoUpdate);

    // The name writeSettings takes for a toolkit proxy type number
    // (QNetworkProxy::ProxyType); empty for a type without one.
    static QString proxyTypeName(int lType);

    // Saves with the permissions 0600, also when the file existed before.
    bool save(const QString &path) override;

protected:
    QDomNode clRoot;
};
