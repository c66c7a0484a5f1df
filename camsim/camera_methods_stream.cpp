// Stream formats, the Wi-Fi stream type, the encoder and SD-card recording.
#include "camsim/camera_model.h"

#include <algorithm>

using namespace camsim;

namespace {

// Each name is the prefix of three state keys, joined with "_width", "_height" and "_fps" below.
// The same text is both the JSON member and the state key, so a stream added here also needs its
// three keys in defaults().
const char *const kStreams[] = {"wifi", "rec", "uvc"};

// The result only points into `name` and owns nothing, so the byte array must outlive it. The
// callers keep theirs in named locals for that reason.
QLatin1String member(const QByteArray &name)
{
    return QLatin1String(name.constData(), name.size());
}

} // namespace

Outcome CameraModel::getStreamFormat(ParamReader &) const
{
    QJsonObject result;
    for (const char *stream : kStreams) {
        for (const char *part : {"_width", "_height", "_fps"}) {
            const QByteArray key = QByteArray(stream) + part;
            result.insert(member(key), number(key.constData()));
        }
    }
    return Outcome::success(result);
}

// Each stream named is set whole (width, height and frame rate) to a format of
// the firmware's tables; streams not named stay as they are.
Outcome CameraModel::setStreamFormat(ParamReader &p) const
{
    // Both tables are looked up by the "fw_version" in the state, so the version a state file sets
    // decides which formats are taken.
    const QVector<Resolution> &resolutions = supportedResolutions(text("fw_version"));
    const QVector<int> &rates = supportedFrameRates(text("fw_version"));
    QJsonObject patch;
    for (const char *stream : kStreams) {
        const QByteArray width = QByteArray(stream) + "_width";
        const QByteArray height = QByteArray(stream) + "_height";
        const QByteArray fps = QByteArray(stream) + "_fps";
        // One member is enough to name a stream, and then all three are asked for: "wifi_fps"
        // alone still leads to the reads of width and height.
        if (!p.hasAny({member(width), member(height), member(fps)}))
            continue;
        // These bounds are coarse. The firmware tables below decide which values are taken.
        const int w = p.requireInt(member(width), 1, 65535);
        const int h = p.requireInt(member(height), 1, 65535);
        const int f = p.requireInt(member(fps), 1, 1000);
        if (!p.ok())
            return p.invalid();
        // Width and height must match within one table entry. A width from one entry with a height
        // from another is unknown.
        const bool known = std::any_of(resolutions.begin(), resolutions.end(),
                                       [&](const Resolution &r) { return r.width == w && r.height == h; });
        // A size mismatch is reported on the width member, even if the height is the odd one. The
        // rate is compared only once the size is known, and against one list for all sizes.
        if (!known)
            p.reject(member(width));
        else if (!rates.contains(f))
            p.reject(member(fps));
        if (!p.ok())
            return p.invalid();
        // Nothing reaches the state yet. If a later stream is refused, the early return drops this
        // patch too, so a request changes all its streams or none.
        patch.insert(member(width), w);
        patch.insert(member(height), h);
        patch.insert(member(fps), f);
    }
    // A named stream either fills the patch or returns early, so an empty patch means that no
    // stream was named.
    if (patch.isEmpty())
        return Outcome::invalid(QString());
    return Outcome::written(patch);
}

Outcome CameraModel::getWiFiStreamType(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("type"), number("stream_type")}});
}

Outcome CameraModel::setWiFiStreamType(ParamReader &p) const
{
    const int type = p.requireInt(QLatin1String("type"), 0, 1);
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("stream_type"), type}});
}

// The GOP members are reported only by firmware that has them ("gop_reported").
Outcome CameraModel::getEncodeConfig(ParamReader &) const
{
    QJsonObject result{{QStringLiteral("rec_bps"), number("rec_bps")},
                       {QStringLiteral("wifi_bps"), number("wifi_bps")},
                       {QStringLiteral("uvc_quality"), number("uvc_quality")},
                       {QStringLiteral("wifi_quality"), number("wifi_quality")}};
    if (flag("gop_reported")) {
        result.insert(QStringLiteral("rec_gop"), number("rec_gop"));
        result.insert(QStringLiteral("wifi_gop"), number("wifi_gop"));
    }
    return Outcome::success(result);
}

// Any subset of the members. A GOP of -1 leaves it unchanged, and firmware
// without GOPs ignores them.
Outcome CameraModel::setEncodeConfig(ParamReader &p) const
{
    // The GOP minimum of -1 lets the "unchanged" value through the range check. It also lets 0
    // through, which is refused separately in the loop.
    const struct { const char *key; int min; int max; } ranges[] = {
        {"rec_bps", 64000, 12000000}, {"wifi_bps", 64000, 12000000},
        {"uvc_quality", 1, 99},       {"wifi_quality", 1, 99},
        {"rec_gop", -1, 120},         {"wifi_gop", -1, 120}};
    QJsonObject patch;
    // Kept apart from the patch because a valid request can leave the patch empty: {"wifi_gop":-1}
    // succeeds and changes nothing.
    bool any = false;
    for (const auto &r : ranges) {
        const QLatin1String key(r.key);
        const std::optional<int> value = p.optInt(key, r.min, r.max);
        if (!value)
            continue;
        any = true;
        const bool gop = key.endsWith(QLatin1String("_gop"));
        // With "gop_reported" set, a GOP of 30 is stored, -1 is skipped and 0 is refused. Without
        // it 30 is skipped as well, but 0 is still refused.
        if (gop && *value == 0)
            p.reject(key);
        else if (!gop || (*value != -1 && flag("gop_reported")))
            patch.insert(key, *value);
    }
    // Checked before `any`, so that a request whose only member is bad is answered through the
    // reader's own report.
    if (!p.ok())
        return p.invalid();
    if (!any)
        return Outcome::invalid(QString());
    return Outcome::written(patch);
}

Outcome CameraModel::getRecordConfig(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("enable"), flag("record_enable")},
                             {QStringLiteral("auto_delete"), flag("record_auto_delete")},
                             {QStringLiteral("type"), number("record_type")}});
}

// Any subset of "enable", "auto_delete" and "type" (0 TS, 1 MP4).
Outcome CameraModel::setRecordConfig(ParamReader &p) const
{
    QJsonObject patch;
    if (const auto enable = p.optBool(QLatin1String("enable")))
        patch.insert(QStringLiteral("record_enable"), *enable);
    if (const auto autoDelete = p.optBool(QLatin1String("auto_delete")))
        patch.insert(QStringLiteral("record_auto_delete"), *autoDelete);
    if (const auto type = p.optInt(QLatin1String("type"), 0, 1))
        patch.insert(QStringLiteral("record_type"), *type);
    if (!p.ok())
        return p.invalid();
    // An empty patch is a sound test here, unlike in setEncodeConfig(), because each member that
    // yields a value is stored.
    if (patch.isEmpty())
        return Outcome::invalid(QString());
    return Outcome::written(patch);
}
