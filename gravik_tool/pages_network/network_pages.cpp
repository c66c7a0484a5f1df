/*
 * Translates between what the set-up pages show and what is stored or sent: titles, key-mode rows,
 * codes and numbers, and address forms. The functions keep no state, and both directions of the
 * row mapping, like the key-mode number, rest on the order of one code table.
 */
#include "gravik_tool/pages_network/network_pages.h"

#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"

#include <QVariant>

namespace netpages {

namespace {

// Key-mode rows of the credentials page after "Auto", with the codes stored.
const char *const kStationKeyModeCodes[] = {"WEP", "WPA1T", "WPA2T", "WPA1A", "WPA2A"};

QString dottedPart(const QStringList &parts, int index)
{
    return index < parts.size() ? parts.at(index) : QString();
}

} // namespace

QString stationPageTitle(const stAppInfo &info)
{
    if (info.wifiMode == WIFI_MODE_CLOUD)
        return trCommon(NET_TEXT_TITLE_CLOUD);
    // The firmware version matters in this mode only.
    if (info.wifiMode == WIFI_MODE_WEBRTC) {
        return isRemotePresenceFirmware(firmwareVersionNumber(info.firmwareVersion))
                   ? trCommon(NET_TEXT_TITLE_REMOTE_PRESENCE)
                   : trCommon(NET_TEXT_TITLE_WEBRTC);
    }
    return trCommon(NET_TEXT_TITLE_STATION);
}

QString securityCodeForRow(int row)
{
    if (row >= 1 && row <= 5)
        return QString::fromLatin1(kStationKeyModeCodes[row - 1]);
    return QString();
}

int rowForSecurityCode(const QString &code)
{
    for (int row = 1; row <= 5; ++row) {
        if (code == QLatin1String(kStationKeyModeCodes[row - 1]))
            return row;
    }
    return 0;
}

int stationKeyModeNumber(const QString &securityCode, const QString &key)
{
    // WEP leaves here, so row 1 never reaches the test below; "WPA2T" with a key gives 3, and an
    // unlisted code gives -1.
    if (key.isEmpty() || securityCode == QLatin1String("WEP"))
        return 0;
    const int row = rowForSecurityCode(securityCode);
    // Rows 2 to 5 (WPA1T ... WPA2A) are the numbers 2 to 5.
    return row >= 2 ? row : -1;
}

QString ipToHex(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    QString hex;
    // Two digits are a minimum width, so each part must be within 0 to 255 for an eight-digit
    // result. "10.0" gives "0a000000".
    for (int i = 0; i < 4; ++i)
        hex += QStringLiteral("%1").arg(dottedPart(parts, i).toInt(), 2, 16, QLatin1Char('0'));
    return hex;
}

int netmaskToPrefix(const QString &netmask)
{
    static const struct { const char *text; int bits; } kPartial[] = {
        {"254", 7}, {"252", 6}, {"248", 5}, {"240", 4}, {"224", 3}, {"192", 2}, {"128", 1}};
    const QStringList parts = netmask.split(QLatin1Char('.'));
    int prefix = 0;
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part == QLatin1String("255")) {
            prefix += 8;
            continue;
        }
        for (const auto &p : kPartial) {
            if (part == QLatin1String(p.text))
                prefix += p.bits;
        }
        break;
    }
    return prefix;
}

} // namespace netpages
