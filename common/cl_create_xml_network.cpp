#include "common/cl_create_xml_network.h"

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The number the file carries for a proxy type name; empty for other names.
QString proxyTypeNumber(const QString &name)
{
    if (name == QLatin1String("Socks5"))
        return QStringLiteral("1");
    if (name == QLatin1String("Http"))
        return QStringLiteral("3");
    if (name == QLatin1String("HttpCaching"))
        return QStringLiteral("4");
    if (name == QLatin1String("FtpCaching"))
        return QStringLiteral("5");
    return QString();
}

} // namespace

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
    return saveWithPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
