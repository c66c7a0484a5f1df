/*
 * Writes proxy, source address and update settings as an XML tree under one root element, and maps
 * proxy type names to the toolkit's numbers and back. The constructor makes the root,
 * writeSettings hangs the elements below it, and save writes the result to disk. Each successful
 * writeSettings call adds new elements and replaces none, so an object serves for one call; a
 * false return leaves the elements made so far in the document.
 */
#include "common/cl_create_xml_network.h"

#include <QNetworkProxy>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The proxy types the file can carry: the file holds the toolkit's number,
// writeSettings takes the name.
struct stProxyTypeName {
    QNetworkProxy::ProxyType type;
    const char *name;
};
const stProxyTypeName PROXY_TYPE_NAMES[] = {
    {QNetworkProxy::Socks5Proxy, "Socks5"},
    {QNetworkProxy::HttpProxy, "Http"},
    {QNetworkProxy::HttpCachingProxy, "HttpCaching"},
    {QNetworkProxy::FtpCachingProxy, "FtpCaching"},
};

// The number the file carries for a proxy type name; empty for other names.
QString proxyTypeNumber(const QString &name)
{
    // Names must match exactly, case included: "Http" gives "3", while "http" gives an empty text.
    for (const stProxyTypeName &entry : PROXY_TYPE_NAMES) {
        if (name == QLatin1String(entry.name))
            return QString::number(entry.type);
    }
    return QString();
}

} // namespace

QString ClCreateXmlNetwork::proxyTypeName(int lType)
{
    // Numbers outside the table, such as 2 for NoProxy, give an empty name.
    for (const stProxyTypeName &entry : PROXY_TYPE_NAMES) {
        if (lType == entry.type)
            return QLatin1String(entry.name);
    }
    return QString();
}

ClCreateXmlNetwork::ClCreateXmlNetwork()
{
    clRoot = createElement(QStringLiteral("settings"), QDomNode());
}

bool ClCreateXmlNetwork::writeSettings(bool useProxy, const QString &proxyIp, const QString &proxyPort,
                                       const QString &proxyType, bool useAuthorization, const QString &user,
                                       const QString &password, const QString &sourceUrl, bool autoUpdate)
{
    // The password stays out of the file, whatever form it would take.
    Q_UNUSED(password)
    if (sourceUrl.isEmpty())
        return false;

    const auto addText = [this](const QString &name, const QDomNode &parent, const QString &text) {
        return setElementText(createElement(name, parent), text);
    };

    const QDomNode proxy = createElement(QStringLiteral("proxysetting"), clRoot);
    if (!addText(QStringLiteral("use"), proxy, boolText(useProxy)))
        return false;
    if (!proxyIp.isEmpty() && !addText(QStringLiteral("ip"), proxy, proxyIp))
        return false;
    if (!proxyPort.isEmpty() && !addText(QStringLiteral("port"), proxy, proxyPort))
        return false;
    // An empty type name leaves the element out, while an unknown one ends the call with false
    // after the type element has already been added without text.
    if (!proxyType.isEmpty()) {
        const QDomNode type = createElement(QStringLiteral("type"), proxy);
        const QString number = proxyTypeNumber(proxyType);
        if (number.isEmpty() || !setElementText(type, number))
            return false;
    }

    const QDomNode authorization = createElement(QStringLiteral("authorization"), proxy);
    if (!addText(QStringLiteral("use"), authorization, boolText(useAuthorization)))
        return false;
    if (!user.isEmpty() && !addText(QStringLiteral("user"), authorization, user))
        return false;

    if (!addText(QStringLiteral("sourceurl"), clRoot, sourceUrl))
        return false;
    return addText(QStringLiteral("autoupdate"), clRoot, boolText(autoUpdate));
}

bool ClCreateXmlNetwork::save(const QString &path)
{
    // The file can hold a proxy user name, so its owner alone may read and write it, whatever
    // permissions an earlier file at the path had.
    return saveWithPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
