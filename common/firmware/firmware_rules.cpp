/*
 * Works out what may be offered from a version text, the other stream's load or the Wi-Fi state,
 * using constant tables. The version number and the major part come from one parser and go
 * together into the table choosers. The count from allowedFrameRateCount() fits
 * frameRateListEdits() as allowedCount when the texts follow the same table order. The
 * multi-function checks all rest on one row lookup.
 */
#include "common/firmware/firmware_rules.h"

namespace {

// The first three dotted parts of the text before "(", as read by the pages:
// a part that is missing or is not a decimal number reads as 0.
struct VersionParts {
    qint32 major = 0;
    qint32 minor = 0;
    qint32 patch = 0;
};

VersionParts versionParts(const QString &versionText)
{
    // Keeping empty parts means even an empty text splits into one element, so first() has
    // something to return.
    const QString numbers = versionText.split(QLatin1Char('('), Qt::KeepEmptyParts).first();
    const QStringList parts = numbers.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i).toInt(nullptr, 10) : 0; };
    return {part(0), part(1), part(2)};
}

} // namespace

qint32 firmwareVersionNumber(const QString &versionText)
{
    const VersionParts v = versionParts(versionText);
    // Unsigned, so that a huge part wraps the way 32-bit arithmetic does
    // instead of overflowing.
    const quint32 number = ((quint32(v.major) * 256u) + quint32(v.minor)) * 256u + quint32(v.patch);
    // "1.3.1" gives (1 * 256 + 3) * 256 + 1 = 66305, which is exactly FW_RESOLUTIONS_NEW_FROM.
    return qint32(number);
}

qint32 firmwareVersionMajor(const QString &versionText)
{
    return versionParts(versionText).major;
}

bool isRemotePresenceFirmware(qint32 versionNumber)
{
    return versionNumber >= FW_REMOTE_PRESENCE_FROM;
}

const QVector<QSize> RESOLUTIONS_OLD{{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
const QVector<QSize> RESOLUTIONS_NEW{{320, 184}, {320, 240}, {640, 360}, {640, 480}, {1280, 720}, {1920, 1080}};
const QVector<qint32> FRAME_RATES_OLD{5, 10, 15, 30};
const QVector<qint32> FRAME_RATES_NEW{1, 2, 3, 5, 10, 15, 30};

bool usesNewResolutions(qint32 versionNumber, qint32 major)
{
    // An empty or unreadable version text has major 0 and therefore gets the new table, although
    // its number lies below the threshold.
    return versionNumber >= FW_RESOLUTIONS_NEW_FROM || major == 0;
}

bool usesNewFrameRates(qint32 versionNumber, qint32 major)
{
    return versionNumber >= FW_FRAME_RATES_NEW_FROM || major == 0;
}

const QVector<QSize> &resolutionTable(qint32 versionNumber, qint32 major)
{
    return usesNewResolutions(versionNumber, major) ? RESOLUTIONS_NEW : RESOLUTIONS_OLD;
}

const QVector<qint32> &frameRateTable(qint32 versionNumber, qint32 major)
{
    return usesNewFrameRates(versionNumber, major) ? FRAME_RATES_NEW : FRAME_RATES_OLD;
}

bool isHeavyStream(int width, int fps)
{
    return (width == 1920 && fps >= 15) || (width == 1280 && fps >= 30);
}

int allowedFrameRateCount(const QSize &chosen, int otherWidth, int otherFps, const QVector<qint32> &frameRates)
{
    const bool heavy = isHeavyStream(otherWidth, otherFps);
    int highest = 0;   // 0: no cut
    if (chosen == QSize(1920, 1080))
        highest = heavy ? 10 : 15;
    else if (chosen == QSize(1280, 720) && heavy)
        highest = 15;
    // Without this early return, a limit of 0 would stop the loop below at its first entry and
    // leave no rate to offer.
    if (highest == 0)
        return frameRates.size();

    // The tables rise, so the entries up to the highest rate are a prefix.
    int count = 0;
    while (count < frameRates.size() && frameRates.at(count) <= highest)
        ++count;
    return count;
}

FrameRateListEdits frameRateListEdits(const QStringList &listTexts, const QStringList &tableTexts,
                                      int allowedCount, Qt::CaseSensitivity cs)
{
    FrameRateListEdits edits;
    // Texts already queued count as listed, so a text that occurs twice in the table is appended
    // once.
    const auto listed = [&](const QString &text) {
        return listTexts.contains(text, cs) || edits.append.contains(text, cs);
    };
    for (int i = 0; i < tableTexts.size(); ++i) {
        const QString &text = tableTexts.at(i);
        // With list "5", "30", table "5", "10", "15", "30" and a count of 3, this appends "10" and
        // "15" and removes "30". List entries that match no table text appear in neither edit and
        // stay.
        if (i < allowedCount) {
            if (!listed(text))
                edits.append.append(text);
        } else if (listTexts.contains(text, cs)) {
            edits.remove.append(text);
        }
    }
    return edits;
}

const QVector<MultiFunctionRow> MULTI_FUNCTION_ALLOWED{
    {false, 0, {MULTI_FUNCTION_NONE, MULTI_FUNCTION_RECORD_LOCK}},
    {true, WIFI_MODE_STATION, {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_RECORD_LOCK}},
    {true, WIFI_MODE_ACCESS_POINT,
     {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_WPS, MULTI_FUNCTION_RECORD_LOCK}},
    {true, WIFI_MODE_CLOUD, {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_EVENT_NOTIFICATION}},
    {true, WIFI_MODE_WEBRTC, {MULTI_FUNCTION_NONE}},
};

std::optional<QVector<int>> multiFunctionAllowedValues(bool wifiEnabled, int wifiMode)
{
    for (const MultiFunctionRow &row : MULTI_FUNCTION_ALLOWED) {
        if (row.wifiEnabled == wifiEnabled && (!wifiEnabled || row.wifiMode == wifiMode))
            return row.allowed;
    }
    // No value means no restriction; an empty list would instead forbid every value.
    return std::nullopt;
}

bool isMultiFunctionAllowed(bool wifiEnabled, int wifiMode, int value)
{
    const auto allowed = multiFunctionAllowedValues(wifiEnabled, wifiMode);
    return !allowed || allowed->contains(value);
}

bool multiFunctionNeedsReset(bool wifiEnabled, int wifiMode, bool multiFunctionKnown, int value)
{
    // In cloud mode a known value of 3 needs the reset, as that row holds 0, 1 and 4. A mode
    // without a row never asks for one.
    return multiFunctionKnown && !isMultiFunctionAllowed(wifiEnabled, wifiMode, value);
}
