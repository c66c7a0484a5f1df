/*
 * Checks and converts the simulated camera's request parameters and texts, and builds the outcome
 * that a method reports. ParamReader returns a neutral value for a missing or bad member and keeps
 * the first failure, so a caller reads its members and then asks ok() before using them. The parse
 * functions return false on bad text and write their output only on success. The format tables
 * depend on the firmware version, compared as one number.
 */
#include "camsim/camera_values.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace camsim {

Outcome Outcome::success(const QJsonObject &result, const QJsonObject &patch)
{
    Outcome o;
    o.result = result;
    o.patch = patch;
    return o;
}

Outcome Outcome::written(const QJsonObject &patch)
{
    return success(QJsonObject{{QStringLiteral("res"), 0}}, patch);
}

Outcome Outcome::error(int code, const QString &message)
{
    Outcome o;
    o.code = code;
    o.message = message;
    return o;
}

Outcome Outcome::invalid(const QString &member)
{
    return error(InvalidParams, member.isEmpty() ? QStringLiteral("Invalid params")
                                                 : QStringLiteral("Invalid params: %1").arg(member));
}

bool ParamReader::hasAny(std::initializer_list<QLatin1String> keys) const
{
    for (const QLatin1String &key : keys) {
        if (has(key))
            return true;
    }
    return false;
}

void ParamReader::reject(QLatin1String key)
{
    if (m_bad.isEmpty())
        m_bad = key;
}

// An absent member and a rejected one both give nullopt; only ok() tells them apart. With a range
// of 0 to 10, 5.0 gives 5, while 5.5, 11, "5" and null are rejected.
std::optional<int> ParamReader::optInt(QLatin1String key, int min, int max)
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue v = m_params.value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::floor(d) || d < min || d > max) {
        reject(key);
        return std::nullopt;
    }
    return static_cast<int>(d);
}

std::optional<bool> ParamReader::optBool(QLatin1String key)
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue v = m_params.value(key);
    if (!v.isBool()) {
        reject(key);
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QString> ParamReader::optString(QLatin1String key)
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue v = m_params.value(key);
    if (!v.isString()) {
        reject(key);
        return std::nullopt;
    }
    return v.toString();
}

// optInt() passes over a missing member silently, so it is rejected here first. The 0 returned on
// failure may lie outside min to max.
int ParamReader::requireInt(QLatin1String key, int min, int max)
{
    if (!has(key))
        reject(key);
    return optInt(key, min, max).value_or(0);
}

bool ParamReader::requireBool(QLatin1String key)
{
    if (!has(key))
        reject(key);
    return optBool(key).value_or(false);
}

QString ParamReader::requireString(QLatin1String key)
{
    if (!has(key))
        reject(key);
    return optString(key).value_or(QString());
}

// "1.3.1(7)" is cut to "1.3.1" and gives (1 * 256 + 3) * 256 + 1 = 66305, or 0x10301. A part that
// is not a number reads 0, as toInt() does on failure.
int firmwareVersionNumber(const QString &text, int *major)
{
    const QStringList parts = text.split(QLatin1Char('(')).first().split(QLatin1Char('.'));
    int n[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        n[i] = parts.at(i).trimmed().toInt();
    if (major)
        *major = n[0];
    // Unsigned arithmetic: an absurd version text must not overflow.
    return static_cast<int>((static_cast<unsigned>(n[0]) * 256u + static_cast<unsigned>(n[1])) * 256u
                            + static_cast<unsigned>(n[2]));
}

namespace {

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A major of 0, as from an empty or unreadable version text, selects the new table whatever the
// threshold.
bool newTable(const QString &fwVersion, int threshold)
{
    int major = 0;
    const int number = firmwareVersionNumber(fwVersion, &major);
    return major == 0 || number >= threshold;
}

} // namespace

const QVector<Resolution> &supportedResolutions(const QString &fwVersion)
{
    static const QVector<Resolution> oldTable{{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
    static const QVector<Resolution> newTable{{320, 184}, {320, 240}, {640, 360},
                                              {640, 480}, {1280, 720}, {1920, 1080}};
    // The local vector hides the function of the same name, hence the qualified call. The
    // threshold is version 1.3.1, so 1.3.0 (0x10300) still gets the old table.
    return camsim::newTable(fwVersion, 0x10301) ? newTable : oldTable;
}

const QVector<int> &supportedFrameRates(const QString &fwVersion)
{
    static const QVector<int> oldTable{5, 10, 15, 30};
    static const QVector<int> newTable{1, 2, 3, 5, 10, 15, 30};
    return camsim::newTable(fwVersion, 0x10102) ? newTable : oldTable;
}

const QVector<int> &apChannels()
{
    static const QVector<int> channels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 36, 40, 44, 48};
    return channels;
}

bool parseIpv4(const QString &text, quint32 *out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 address = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const int value = part.toInt();
        if (value > 255)
            return false;
        address = (address << 8) | static_cast<quint32>(value);
    }
    if (out)
        *out = address;
    return true;
}

bool parseNetmask(const QString &text, int *prefix)
{
    quint32 mask = 0;
    if (!parseIpv4(text, &mask) || mask == 0)
        return false;
    const quint32 inverted = ~mask;
    if ((inverted & (inverted + 1)) != 0)  // ones must be contiguous from the top
        return false;
    if (prefix) {
        int bits = 0;
        for (quint32 m = mask; m; m <<= 1)
            ++bits;
        *prefix = bits;
    }
    return true;
}

QString ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

QString prefixToNetmask(int prefix)
{
    // Shifting a 32-bit value by 32 is undefined, so 0 and below are handled apart. For 24, 1 << 8
    // less 1 is 0xff, whose inverse is 255.255.255.0.
    const quint32 mask = prefix <= 0 ? 0u : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1u);
    return ipv4Text(mask);
}

// toUInt() in base 16 would also take a "0x" prefix, so each character is checked. Unlike the
// other parse functions, this one needs a non-null out.
bool parseHexIpv4(const QString &text, quint32 *out)
{
    if (text.size() != 8)
        return false;
    for (const QChar c : text) {
        if (!isHex(c))
            return false;
    }
    *out = text.toUInt(nullptr, 16);
    return true;
}

bool isValidSsid(const QString &ssid)
{
    const QByteArray bytes = ssid.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 32)
        return false;
    for (const QChar c : ssid) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool isValidKey(const QString &key, int mode)
{
    if (key.size() > 64)
        return false;
    bool allHex = true;
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
        allHex = allHex && isHex(c);
    }
    // Outside modes 2 to 5 an empty key passes too. allHex matters only at length 64; shorter keys
    // may hold any printable ASCII.
    if (mode >= 2 && mode <= 5)
        return (key.size() >= 8 && key.size() <= 63) || (key.size() == 64 && allHex);
    return true;
}

bool isValidHostName(const QString &name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                             || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                             || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                             || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')
                             || c == QLatin1Char(':');
        if (!allowed)
            return false;
    }
    return true;
}

bool parseBtAddress(const QString &text, QString *normalised)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return false;
    for (const QString &part : parts) {
        if (part.size() != 2 || !isHex(part.at(0)) || !isHex(part.at(1)))
            return false;
    }
    if (normalised)
        *normalised = text.toUpper();
    return true;
}

// Working in code points keeps surrogate pairs whole. The first one that does not fit ends the
// name, even if a later one would fit: "a€b" with maxBytes 3 gives "a".
QString cleanName(const QString &name, int maxBytes)
{
    QString out;
    int bytes = 0;
    const QVector<uint> codePoints = name.toUcs4();
    for (const uint cp : codePoints) {
        if (cp < 0x20 || cp == 0x7f)
            continue;
        const int size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

} // namespace camsim
