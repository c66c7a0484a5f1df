// Reader of the update-server settings file network.xml: the server's base
// address, an optional proxy with optional credentials and the
// automatic-update flag.
#pragma once

#include "common/cl_parse_xml.h"

#include <QNetworkProxy>
#include <QUrl>

class ClParseXmlNetwork : public ClParseXml {
public:
    ClParseXmlNetwork() = default;

    QUrl sourceUrl() const { return clSourceUrl; }
    // The proxy the file describes, with its credentials when they are on.
    // Whether it is used at all is up to the caller (bUseProxy).
    QNetworkProxy getProxy() const;

    // Values of the last file read; an element missing from a file keeps the
    // value of construction or of an earlier read.
    QUrl clSourceUrl;
    bool bAutoUpdate = true;
    bool bUseProxy = false;
    int lProxyType = QNetworkProxy::HttpProxy;
    QString strProxyIp;
    quint16 usProxyPort = 3128;
    bool bUseAuthorization = false;
    QString strUser;
    // As stored: plain, or Base64 when strPasswordType is "base64". Files are
    // no longer written with a password; older ones still load.
    QString strPassword;
    QString strPasswordType;

protected:
    bool parseNode(const QDomNode &node) override;
    // The settings file is read only as the file itself: a link in its place
    // is not followed (the updater replaces it).
    bool followsLinks() const override { return false; }

private:
    void readProxy(const QDomElement &proxy);
    void readAuthorization(const QDomElement &authorization);
};
