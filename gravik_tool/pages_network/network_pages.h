// What the network set-up pages share: their titles and captions in the
// common translation context, the credential validators, the station key-mode
// codes and numbers, the address helpers of the short station write, and the
// frame limit of a request text.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/el_cmd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace netpages {

// A request text longer than this does not fit one extension-unit frame.
inline constexpr int kMaxRequestBytes = 254;

// Credential validators (classic regular-expression syntax, case-sensitive)
// and the longest text their edits take.
inline const QString SSID_REGEXP = QStringLiteral("[ -~]{0,63}");  // printable ASCII with the space
inline const QString KEY_REGEXP = QStringLiteral("[!-~]{0,63}");   // printable ASCII without the space
inline constexpr int kSsidMaxLength = 32;
inline constexpr int kKeyMaxLength = 63;

// Texts of the common context (translate with trCommon()).
inline constexpr const char NET_TEXT_TITLE_CLOUD[] = QT_TRANSLATE_NOOP("QObject", "WiFi(Cloud) Setting");
inline constexpr const char NET_TEXT_TITLE_WEBRTC[] = QT_TRANSLATE_NOOP("QObject", "WiFi(WebRTC) Setting");
inline constexpr const char NET_TEXT_TITLE_REMOTE_PRESENCE[] =
    QT_TRANSLATE_NOOP("QObject", "WiFi(RemotePresence) Setting");
inline constexpr const char NET_TEXT_TITLE_STATION[] = QT_TRANSLATE_NOOP("QObject", "WiFi(ST) Setting");
inline constexpr const char NET_TEXT_SERIAL_NUMBER[] = QT_TRANSLATE_NOOP("QObject", "SerialNumber");
inline constexpr const char NET_TEXT_SSID[] = QT_TRANSLATE_NOOP("QObject", "SSID");
inline constexpr const char NET_TEXT_RELOAD[] = QT_TRANSLATE_NOOP("QObject", "Reload");
inline constexpr const char NET_TEXT_BACK_BUTTON[] = QT_TRANSLATE_NOOP("QObject", "Back");
inline constexpr const char NET_TEXT_NEXT_BUTTON[] = QT_TRANSLATE_NOOP("QObject", "Next");
inline constexpr const char NET_TEXT_DECISION_BUTTON[] = QT_TRANSLATE_NOOP("QObject", "Decision");
inline constexpr const char NET_TEXT_IP_ADDRESS[] = QT_TRANSLATE_NOOP("QObject", "IP Address");
inline constexpr const char NET_TEXT_SUBNET_MASK[] = QT_TRANSLATE_NOOP("QObject", "subnetmask");
inline constexpr const char NET_TEXT_DEFAULT_GATEWAY[] = QT_TRANSLATE_NOOP("QObject", "default gateway");
inline constexpr const char NET_TEXT_PRIMARY_DNS[] = QT_TRANSLATE_NOOP("QObject", "Primary DNS");
inline constexpr const char NET_TEXT_SECONDARY_DNS[] = QT_TRANSLATE_NOOP("QObject", "Secondary DNS");
inline constexpr const char NET_TEXT_OPEN[] = QT_TRANSLATE_NOOP("QObject", "Open");
inline constexpr const char NET_TEXT_WPS_ENABLED[] = QT_TRANSLATE_NOOP("QObject", "WPS Enabled");
inline constexpr const char NET_TEXT_WPS_DISABLED[] = QT_TRANSLATE_NOOP("QObject", "WPS Disabled");
inline constexpr const char NET_TEXT_ENABLED[] = QT_TRANSLATE_NOOP("QObject", "Enabled");
inline constexpr const char NET_TEXT_DISABLED[] = QT_TRANSLATE_NOOP("QObject", "Disabled");

// Title of the station pages: cloud, WebRTC (firmware below 4.0.0) or remote
// presence, and station for every other mode. Translated.
QString stationPageTitle(const stAppInfo &info);

// The security code of each key-mode list row of the credentials page (row 0
// is the translated "Auto", which is stored as the translated word itself).
QString securityCodeForRow(int row);
// The row of a stored security code; any code not in the list gives 0 (Auto).
int rowForSecurityCode(const QString &code);

// The camera's key-mode number for the station write: 0 without a key or for
// WEP, 2 to 5 for the WPA modes, -1 when the member is left out (Auto).
int stationKeyModeNumber(const QString &securityCode, const QString &key);

// "192.168.1.10" -> "c0a8010a": the first four dotted parts as two-digit
// lower-case hexadecimal; a missing or empty part reads as 0.
QString ipToHex(const QString &address);
// "255.255.255.0" -> 24: 8 for each leading "255", then the bits of the first
// other part (254 ... 128), and the walk ends there; a missing part ends it.
int netmaskToPrefix(const QString &netmask);

} // namespace netpages
