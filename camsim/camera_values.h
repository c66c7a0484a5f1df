// Value rules of the simulated camera's firmware: how it reads request
// parameters, which texts and numbers it accepts, and its format tables.
#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QVector>

#include <optional>

namespace camsim {

// How much the firmware keeps.
constexpr int kMaxScanResults = 32;     // access points or Bluetooth devices from one scan
constexpr int kMaxPairedDevices = 8;    // headsets the camera remembers (and lists as connected)
constexpr int kMaxSsidBytes = 32;       // UTF-8 bytes of an SSID
constexpr int kMaxDeviceNameBytes = 64; // UTF-8 bytes of a Bluetooth device name

// JSON-RPC error codes the firmware answers with.
enum ErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    InternalError = -32603
};

// What one method call comes to: the members of result[0], or an error; and
// for writes the state keys that change (applied by CameraModel in one place).
struct Outcome {
    QJsonObject result;
    QJsonObject patch;
    int code = 0;  // 0: success
    QString message;

    bool failed() const { return code != 0; }
    static Outcome success(const QJsonObject &result, const QJsonObject &patch = {});
    static Outcome written(const QJsonObject &patch);  // result {"res":0}
    static Outcome error(int code, const QString &message);
    static Outcome invalid(const QString &member);
};

// Reads one request's parameter object. Every reader checks the member's JSON
// type (numbers must be whole) and range; the first member that fails is
// remembered, and the method then answers -32602 naming it.
class ParamReader {
public:
    explicit ParamReader(const QJsonObject &params = {}) : m_params(params) {}

    bool has(QLatin1String key) const { return m_params.contains(key); }
    bool hasAny(std::initializer_list<QLatin1String> keys) const;

    std::optional<int> optInt(QLatin1String key, int min, int max);
    std::optional<bool> optBool(QLatin1String key);
    std::optional<QString> optString(QLatin1String key);
    int requireInt(QLatin1String key, int min, int max);
    bool requireBool(QLatin1String key);
    QString requireString(QLatin1String key);

    // Marks `key` as unacceptable (a value rule beyond its type failed).
    void reject(QLatin1String key);
    bool ok() const { return m_bad.isEmpty(); }
    QString badMember() const { return m_bad; }
    Outcome invalid() const { return Outcome::invalid(m_bad); }

private:
    QJsonObject m_params;
    QString m_bad;
};

struct Resolution {
    int width;
    int height;
};

// Firmware version number: major * 65536 + minor * 256 + patch of the text
// before "(" (missing parts read 0).
int firmwareVersionNumber(const QString &text, int *major = nullptr);
const QVector<Resolution> &supportedResolutions(const QString &fwVersion);
const QVector<int> &supportedFrameRates(const QString &fwVersion);
const QVector<int> &apChannels();

// Dotted IPv4 address: four decimal parts of one to three digits, 0 to 255.
bool parseIpv4(const QString &text, quint32 *out = nullptr);
// A netmask with contiguous ones, /1 to /32; the prefix length goes to *prefix.
bool parseNetmask(const QString &text, int *prefix = nullptr);
QString ipv4Text(quint32 address);
QString prefixToNetmask(int prefix);
// Eight hexadecimal digits, as the short station write carries addresses.
bool parseHexIpv4(const QString &text, quint32 *out);

// An SSID the firmware stores: 1 to 32 bytes of UTF-8, no control characters.
bool isValidSsid(const QString &ssid);
// A Wi-Fi key for key mode `mode` (0 to 5, or -1 for automatic): printable
// ASCII up to 64 characters; the WPA modes (2 to 5) need 8 to 63 characters or
// 64 hexadecimal digits.
bool isValidKey(const QString &key, int mode);
// An NTP server name or address: 1 to 128 of letters, digits, ".", "-", "_", ":".
bool isValidHostName(const QString &name);
// A Bluetooth device address "XX:XX:XX:XX:XX:XX"; *normalised gets upper case.
bool parseBtAddress(const QString &text, QString *normalised = nullptr);

// Device and network names as the firmware keeps them: control characters
// dropped, cut to `maxBytes` of UTF-8 on a character boundary.
QString cleanName(const QString &name, int maxBytes);

} // namespace camsim
