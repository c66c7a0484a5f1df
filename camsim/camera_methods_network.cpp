// Wi-Fi mode, the station connection, the access-point scan and the camera's
// own access point.
#include "camsim/camera_model.h"

using namespace camsim;

namespace {

const char *const kAddressKeys[] = {"address", "netmask", "gateway", "primary_dns", "secondary_dns"};

// Static station addresses as the long write carries them: address and
// netmask required, gateway and DNS servers may be empty. Kept as sent.
QJsonObject readStaticAddresses(ParamReader &p)
{
    QJsonObject out;
    for (const char *key : kAddressKeys)
        out.insert(QLatin1String(key), p.requireString(QLatin1String(key)));
    if (!p.ok())
        return out;
    if (!parseIpv4(out.value(QLatin1String("address")).toString()))
        p.reject(QLatin1String("address"));
    if (!parseNetmask(out.value(QLatin1String("netmask")).toString()))
        p.reject(QLatin1String("netmask"));
    for (const char *key : {"gateway", "primary_dns", "secondary_dns"}) {
        const QString value = out.value(QLatin1String(key)).toString();
        if (!value.isEmpty() && !parseIpv4(value))
            p.reject(QLatin1String(key));
    }
    return out;
}

// The same from the short write: hexadecimal addresses and a prefix length.
QJsonObject readStaticAddressesShort(ParamReader &p)
{
    QJsonObject out;
    quint32 address = 0;
    const QString ip = p.requireString(QLatin1String("ip"));
    if (p.ok() && !parseHexIpv4(ip, &address))
        p.reject(QLatin1String("ip"));
    out.insert(QStringLiteral("address"), ipv4Text(address));
    out.insert(QStringLiteral("netmask"), prefixToNetmask(p.requireInt(QLatin1String("nm"), 1, 32)));
    const struct { const char *from; const char *to; } optional[] = {
        {"gw", "gateway"}, {"pd", "primary_dns"}, {"sd", "secondary_dns"}};
    for (const auto &o : optional) {
        const QString hex = p.requireString(QLatin1String(o.from));
        quint32 value = 0;
        if (!hex.isEmpty() && !parseHexIpv4(hex, &value))
            p.reject(QLatin1String(o.from));
        out.insert(QLatin1String(o.to), hex.isEmpty() ? QString() : ipv4Text(value));
    }
    return out;
}

bool inSubnet(quint32 address, quint32 network, quint32 mask)
{
    return (address & mask) == (network & mask);
}

} // namespace

Outcome CameraModel::getWiFiEnable(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("wifi_enable"), flag("wifi_enable")}});
}

Outcome CameraModel::getWiFiMode(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("wifi_mode"), number("wifi_mode")}});
}

Outcome CameraModel::setWiFiMode(ParamReader &p) const
{
    const int mode = p.requireInt(QLatin1String("param1"), number("wifi_mode_min"), number("wifi_mode_max"));
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("wifi_mode"), mode}});
}

// The station is joined while Wi-Fi is on, the camera is not its own access
// point, an SSID is set and a station write is not still being joined (or
// never joins, as with a wrong key). Without a link a DHCP station has no
// address; a station still joining has none either, whatever its addressing.
Outcome CameraModel::getNetworkSettings(ParamReader &) const
{
    const bool joining = m_network.joinReadsLeft != 0;
    const bool joined =
        flag("wifi_enable") && number("wifi_mode") != 1 && !text("sta_ssid").isEmpty() && !joining;
    const bool dhcp = text("sta_inet") == QLatin1String("dhcp");
    QJsonObject result{{QStringLiteral("ssid"), text("sta_ssid")}, {QStringLiteral("inet"), text("sta_inet")}};
    for (const char *key : kAddressKeys) {
        QString value;
        if (joining)
            value = QStringLiteral("0.0.0.0");
        else if (!dhcp)
            value = m_state.value(QLatin1String("sta_") + QLatin1String(key)).toString();
        else if (joined)
            value = m_state.value(QLatin1String("dhcp_") + QLatin1String(key)).toString();
        else
            value = QStringLiteral("0.0.0.0");
        result.insert(QLatin1String(key), value);
    }
    return Outcome::success(result);
}

// Both station writes end here. `security` -1 means the key mode is detected
// when joining; static addresses are kept, a DHCP write leaves them as they were.
Outcome CameraModel::stationWrite(const QString &ssid, const QString &key, bool dhcp,
                                  const QJsonObject &addresses, int security) const
{
    QJsonObject patch{{QStringLiteral("sta_ssid"), ssid},
                      {QStringLiteral("sta_password"), key},
                      {QStringLiteral("sta_security"), security},
                      {QStringLiteral("sta_inet"), dhcp ? QStringLiteral("dhcp") : QStringLiteral("static")}};
    if (!dhcp) {
        for (const char *k : kAddressKeys)
            patch.insert(QLatin1String("sta_") + QLatin1String(k), addresses.value(QLatin1String(k)));
    }
    return Outcome::written(patch);
}

Outcome CameraModel::setNetworkSetting(ParamReader &p) const
{
    const QString ssid = p.requireString(QLatin1String("ssid"));
    const QString key = p.requireString(QLatin1String("password"));
    const QString inet = p.requireString(QLatin1String("inet"));
    int security = -1;
    if (const std::optional<QString> code = p.optString(QLatin1String("security"))) {
        static const QStringList codes{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                       QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
        if (codes.contains(*code))
            security = code->toInt();
        else
            p.reject(QLatin1String("security"));
    }
    if (!p.ok())
        return p.invalid();

    if (!isValidSsid(ssid))
        p.reject(QLatin1String("ssid"));
    if (inet != QLatin1String("0") && inet != QLatin1String("1"))
        p.reject(QLatin1String("inet"));
    if (!isValidKey(key, security))
        p.reject(QLatin1String("password"));
    const bool dhcp = inet == QLatin1String("0");
    const QJsonObject addresses = p.ok() && !dhcp ? readStaticAddresses(p) : QJsonObject();
    if (!p.ok())
        return p.invalid();
    return stationWrite(ssid, key, dhcp, addresses, security);
}

// The short form of setNetworkSetting, for texts that would not fit a frame.
Outcome CameraModel::setNW(ParamReader &p) const
{
    const QString ssid = p.requireString(QLatin1String("ssid"));
    const QString key = p.requireString(QLatin1String("pw"));
    const int inet = p.requireInt(QLatin1String("inet"), 0, 1);
    const int security = p.optInt(QLatin1String("sc"), 0, 5).value_or(-1);
    if (p.ok() && !isValidSsid(ssid))
        p.reject(QLatin1String("ssid"));
    if (p.ok() && !isValidKey(key, security))
        p.reject(QLatin1String("pw"));
    const QJsonObject addresses = p.ok() && inet == 1 ? readStaticAddressesShort(p) : QJsonObject();
    if (!p.ok())
        return p.invalid();
    return stationWrite(ssid, key, inet == 0, addresses, security);
}

// A scan finishes at once and keeps the first access points heard.
Outcome CameraModel::execAPList(ParamReader &) const
{
    const QJsonArray heard = list("ap_scan_list");
    QJsonArray results;
    for (int i = 0; i < heard.size() && i < kMaxScanResults; ++i)
        results.append(heard.at(i));
    return Outcome::written({{QStringLiteral("ap_scan_done"), true}, {QStringLiteral("ap_scan_results"), results}});
}

// One access point per request. "res" -1: no scan results yet (run execAPList).
// An index beyond the results (also with none found) is refused.
Outcome CameraModel::getAPInfo(ParamReader &p) const
{
    const int index = p.requireInt(QLatin1String("param1"), 0, 0x7fffffff);
    if (!p.ok())
        return p.invalid();
    const bool ready = flag("ap_scan_done") || (m_network.scanRunning && m_network.scanReadsLeft == 0);
    if (!ready)
        return Outcome::success({{QStringLiteral("res"), -1}, {QStringLiteral("total_ap"), 0}});
    const QJsonArray results = list("ap_scan_results");
    if (index >= results.size())
        return Outcome::invalid(QStringLiteral("param1"));
    QJsonObject entry = results.at(index).toObject();
    entry.insert(QStringLiteral("res"), 0);
    entry.insert(QStringLiteral("ap_index"), index);
    entry.insert(QStringLiteral("total_ap"), results.size());
    return Outcome::success(entry);
}

Outcome CameraModel::getAPModeAPConfig(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("ssid"), text("ap_ssid")},
                             {QStringLiteral("pw"), text("ap_password")},
                             {QStringLiteral("sc"), number("ap_security")},
                             {QStringLiteral("ch"), number("ap_channel")},
                             {QStringLiteral("wps"), flag("ap_wps")}});
}

Outcome CameraModel::setAPModeAPConfig(ParamReader &p) const
{
    const QString ssid = p.requireString(QLatin1String("ssid"));
    const int security = p.requireInt(QLatin1String("sc"), 0, 5);
    const QString key = p.requireString(QLatin1String("pw"));
    const int channel = p.requireInt(QLatin1String("ch"), 1, 196);
    const bool wps = p.requireBool(QLatin1String("wps"));
    if (p.ok() && !isValidSsid(ssid))
        p.reject(QLatin1String("ssid"));
    if (p.ok() && !isValidKey(key, security))
        p.reject(QLatin1String("pw"));
    if (p.ok() && !apChannels().contains(channel))
        p.reject(QLatin1String("ch"));
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("ap_ssid"), ssid},
                             {QStringLiteral("ap_password"), key},
                             {QStringLiteral("ap_security"), security},
                             {QStringLiteral("ap_channel"), channel},
                             {QStringLiteral("ap_wps"), wps}});
}

Outcome CameraModel::getAPModeIPConfig(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("address"), text("ap_address")},
                             {QStringLiteral("netmask"), text("ap_netmask")},
                             {QStringLiteral("dhcp"), flag("ap_dhcp")},
                             {QStringLiteral("start"), text("ap_dhcp_start")},
                             {QStringLiteral("end"), text("ap_dhcp_end")}});
}

// With its DHCP server on, the range must lie in the camera's subnet, in
// order, and leave out the camera's own address. Texts are kept as sent.
Outcome CameraModel::setAPModeIPConfig(ParamReader &p) const
{
    const QString address = p.requireString(QLatin1String("address"));
    const QString netmask = p.requireString(QLatin1String("netmask"));
    const bool dhcp = p.requireBool(QLatin1String("dhcp"));
    const QString start = p.requireString(QLatin1String("start"));
    const QString end = p.requireString(QLatin1String("end"));
    if (!p.ok())
        return p.invalid();

    quint32 own = 0, first = 0, last = 0;
    int prefix = 0;
    if (!parseIpv4(address, &own))
        p.reject(QLatin1String("address"));
    if (!parseNetmask(netmask, &prefix))
        p.reject(QLatin1String("netmask"));
    const bool startOk = parseIpv4(start, &first);
    const bool endOk = parseIpv4(end, &last);
    if (dhcp && p.ok()) {
        quint32 mask = 0;
        parseIpv4(netmask, &mask);
        if (!startOk || !inSubnet(first, own, mask) || (first <= own && own <= last))
            p.reject(QLatin1String("start"));
        else if (!endOk || !inSubnet(last, own, mask) || last < first)
            p.reject(QLatin1String("end"));
    } else if (!dhcp) {
        if (!start.isEmpty() && !startOk)
            p.reject(QLatin1String("start"));
        if (!end.isEmpty() && !endOk)
            p.reject(QLatin1String("end"));
    }
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("ap_address"), address},
                             {QStringLiteral("ap_netmask"), netmask},
                             {QStringLiteral("ap_dhcp"), dhcp},
                             {QStringLiteral("ap_dhcp_start"), start},
                             {QStringLiteral("ap_dhcp_end"), end}});
}

Outcome CameraModel::getMACAddress(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("wlan0"), text("mac_address")}});
}

Outcome CameraModel::getWifiQuality(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("signal_level"), number("signal_level")}});
}

// Network writes that take effect a while after they are accepted, counted in
// reads of the matching method:
// - "execAPList" with `ap_scan_ready_reads` N: "getAPInfo" answers "res" -1 for
//   N reads, read N+1 lists the scan's access points. A start while a scan
//   runs does not restart it;
// - a station write with `sta_join_reads` N: "getNetworkSettings" reports the
//   new SSID with every address "0.0.0.0" for N reads (for ever with -1);
// - an access-point write with `ap_apply_reads` N (`ap_ip_apply_reads` for the
//   addressing): its read reports the old values for N reads (for ever with
//   -1); a second write of the same kind starts over.
QJsonObject CameraModel::delayNetworkWrite(const QString &method, const QJsonObject &patch)
{
    QJsonObject now = patch;
    if (method == QLatin1String("factoryReset")) {
        m_network = NetworkDelays();
    } else if (method == QLatin1String("execAPList")) {
        if (!m_network.scanRunning) {
            m_network.scanReadsLeft = qMax(0, number("ap_scan_ready_reads"));
            m_network.scanRunning = m_network.scanReadsLeft > 0;
        }
        if (m_network.scanRunning)
            now.insert(QStringLiteral("ap_scan_done"), false);
    } else if (method == QLatin1String("setNetworkSetting") || method == QLatin1String("setNW")) {
        m_network.joinReadsLeft = qMax(-1, number("sta_join_reads"));
    } else if (method == QLatin1String("setAPModeAPConfig")) {
        m_network.apConfigReadsLeft = qMax(-1, number("ap_apply_reads"));
        m_network.pendingApConfig = m_network.apConfigReadsLeft != 0 ? patch : QJsonObject();
        if (m_network.apConfigReadsLeft != 0)
            now = QJsonObject();
    } else if (method == QLatin1String("setAPModeIPConfig")) {
        m_network.apAddressReadsLeft = qMax(-1, number("ap_ip_apply_reads"));
        m_network.pendingApAddress = m_network.apAddressReadsLeft != 0 ? patch : QJsonObject();
        if (m_network.apAddressReadsLeft != 0)
            now = QJsonObject();
    }
    return now;
}

void CameraModel::afterNetworkRead(const QString &method)
{
    auto countDown = [this](int &left, QJsonObject &pending) {
        if (left <= 0)
            return;  // nothing pending, or never taken on
        if (--left > 0)
            return;
        for (auto it = pending.begin(); it != pending.end(); ++it)
            m_state.insert(it.key(), it.value());
        pending = QJsonObject();
    };
    if (method == QLatin1String("getAPInfo") && m_network.scanRunning) {
        if (m_network.scanReadsLeft > 0) {
            --m_network.scanReadsLeft;
        } else {
            // This read listed the results: the scan is over.
            m_network.scanRunning = false;
            m_state.insert(QStringLiteral("ap_scan_done"), true);
        }
    } else if (method == QLatin1String("getNetworkSettings") && m_network.joinReadsLeft > 0) {
        --m_network.joinReadsLeft;
    } else if (method == QLatin1String("getAPModeAPConfig")) {
        countDown(m_network.apConfigReadsLeft, m_network.pendingApConfig);
    } else if (method == QLatin1String("getAPModeIPConfig")) {
        countDown(m_network.apAddressReadsLeft, m_network.pendingApAddress);
    }
}
