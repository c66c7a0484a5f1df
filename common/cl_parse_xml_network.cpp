/*
 * Copies the settings found in the document into the class's public fields and builds a proxy from
 * them on request. The inherited walk calls parseNode for one node after another; each known tag
 * sets a field or goes to a helper that loops over the element's children. getProxy only reads the
 * fields, so it gives useful results after a parse and can be called repeatedly.
 */
#include "common/cl_parse_xml_network.h"

#include <QDomElement>

namespace {

// Flags are compared exactly, without trimming or case folding. Those tested against "false" are
// on for any other text, even an empty one; the authorization flag is on only for "true".
const QString TRUE_TEXT = QStringLiteral("true");
const QString FALSE_TEXT = QStringLiteral("false");

// The proxy types this reader hands on; any other number means no proxy.
QNetworkProxy::ProxyType toProxyType(int number)
{
    switch (number) {
    case QNetworkProxy::DefaultProxy:
    case QNetworkProxy::Socks5Proxy:
    case QNetworkProxy::NoProxy:
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
    case QNetworkProxy::FtpCachingProxy:
        // The listed cases make the cast valid: 3 comes back as HttpProxy, while 99 takes the
        // default branch.
        return static_cast<QNetworkProxy::ProxyType>(number);
    default:
        return QNetworkProxy::NoProxy;
    }
}

} // namespace

bool ClParseXmlNetwork::parseNode(const QDomNode &node)
{
    if (!node.isElement())
        return true;
    const QDomElement element = node.toElement();
    const QString name = element.tagName();
    if (name == QLatin1String("proxysetting"))
        readProxy(element);
    else if (name == QLatin1String("authorization"))
        readAuthorization(element);
    else if (name == QLatin1String("sourceurl"))
        clSourceUrl = QUrl(element.text());
    else if (name == QLatin1String("autoupdate"))
        bAutoUpdate = element.text() != FALSE_TEXT;
    // Also true for proxysetting, because an authorization element nested in it is reached only by
    // walking into its children.
    return true;
}

void ClParseXmlNetwork::readProxy(const QDomElement &proxy)
{
    // Children are applied in document order, so an empty ip, port or type after a use of "true"
    // switches the proxy off again.
    for (QDomElement child = proxy.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        const QString text = child.text();
        if (name == QLatin1String("use")) {
            bUseProxy = text != FALSE_TEXT;
        } else if (name == QLatin1String("ip")) {
            strProxyIp = text;
            if (text.isEmpty())
                bUseProxy = false;
        } else if (name == QLatin1String("port")) {
            if (text.isEmpty())
                bUseProxy = false;
            else
                usProxyPort = text.toUShort(); // 0 for no number or out of range
        } else if (name == QLatin1String("type")) {
            if (text.isEmpty())
                bUseProxy = false;
            else
                lProxyType = text.toInt();
        }
        // The "authorization" child is read when the document walk reaches it.
    }
}

void ClParseXmlNetwork::readAuthorization(const QDomElement &authorization)
{
    for (QDomElement child = authorization.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (name == QLatin1String("use")) {
            bUseAuthorization = child.text() == TRUE_TEXT;
        } else if (name == QLatin1String("user")) {
            strUser = child.text();
        } else if (name == QLatin1String("password")) {
            // Without the attribute this is empty, and getProxy then takes the password as plain
            // text.
            strPasswordType = child.attribute(QStringLiteral("type"));
            strPassword = child.text();
        }
    }
}

QNetworkProxy ClParseXmlNetwork::getProxy() const
{
    QNetworkProxy proxy(toProxyType(lProxyType), strProxyIp, usProxyPort);
    if (bUseAuthorization && (!strUser.isEmpty() || !strPassword.isEmpty())) {
        // Decoded in a copy, so that strPassword stays as stored: "YWJj" marked base64 gives "abc"
        // in the proxy only.
        QString password = strPassword;
        if (strPasswordType == QLatin1String("base64") && !password.isEmpty())
            password = QString::fromLocal8Bit(QByteArray::fromBase64(password.toLocal8Bit()));
        proxy.setUser(strUser);
        proxy.setPassword(password);
    }
    return proxy;
}
