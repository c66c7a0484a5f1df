// The camera's state: its factory defaults, how overrides and state files are
// taken in, and how list entries are kept.
#include "camsim/camera_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace camsim;

namespace {

// Builds an entry with the same four members takeEntry() produces. The defaults do not go through
// takeList(), so the values passed here must already be within its ranges, for example "ch" from 1
// to 196.
QJsonObject accessPoint(const char *ssid, int sc, int ch, int level)
{
    return {{QStringLiteral("ssid"), QLatin1String(ssid)},
            {QStringLiteral("sc"), sc},
            {QStringLiteral("ch"), ch},
            {QStringLiteral("signal_level"), level}};
}

// As with accessPoint(), nothing checks or cleans these entries, so the address must be given in
// its final form.
QJsonObject btDevice(const char *address, const char *name)
{
    return {{QStringLiteral("address"), QLatin1String(address)}, {QStringLiteral("name"), QLatin1String(name)}};
}

bool isWholeNumber(const QJsonValue &v)
{
    const double d = v.toDouble();
    return v.isDouble() && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0;
}

// Decides which members takeEntry() requires: "ssid" with three optional numbers, or "address"
// with an optional "name".
enum class ListShape { AccessPoints, BtDevices };

// The shape of the entries of a list key ("ap_..." or "bt_...").
ListShape shapeOf(const QString &key)
{
    // A key without the "ap_" prefix counts as a Bluetooth list, so a new list key of another kind
    // needs a case of its own here. Plain settings such as "ap_ssid" share the prefix but do not
    // get here, as the callers pass only keys whose value is an array.
    return key.startsWith(QLatin1String("ap_")) ? ListShape::AccessPoints : ListShape::BtDevices;
}

// Limits what the camera itself stores. "ap_scan_list" and "bt_nearby" fall through to -1, which
// takeList() reads as no cap.
int capOf(const QString &key)
{
    if (key == QLatin1String("bt_paired") || key == QLatin1String("bt_connected"))
        return kMaxPairedDevices;
    if (key == QLatin1String("ap_scan_results") || key == QLatin1String("bt_scan_results"))
        return kMaxScanResults;
    return -1;  // the surroundings: no limit
}

// Checks one list entry; on success *clean holds it as the firmware keeps it.
bool takeEntry(ListShape shape, const QJsonValue &value, QJsonObject *clean, QString *why)
{
    // A failure sets *why and may leave *clean half filled, for instance with the name but not all
    // numbers. The caller must use *clean only after a true result.
    if (!value.isObject()) {
        *why = QStringLiteral("entry is not an object");
        return false;
    }
    const QJsonObject entry = value.toObject();
    if (shape == ListShape::AccessPoints) {
        // The name is the one required member of an access point; a missing one is undefined and
        // fails this test too.
        if (!entry.value(QLatin1String("ssid")).isString()) {
            *why = QStringLiteral("\"ssid\" must be a string");
            return false;
        }
        // The fallback applies only to a member that is absent: {"ssid":"X"} becomes "sc" 0, "ch"
        // 1 and "signal_level" -60. A member that is present but out of range fails the entry.
        const struct { const char *key; int fallback; int min; int max; } numbers[] = {
            {"sc", 0, 0, 5}, {"ch", 1, 1, 196}, {"signal_level", -60, -127, 0}};
        *clean = {{QStringLiteral("ssid"), cleanName(entry.value(QLatin1String("ssid")).toString(), kMaxSsidBytes)}};
        // Only the members in the table are copied, so unknown members of the input entry do not
        // reach the state.
        for (const auto &n : numbers) {
            const QJsonValue v = entry.value(QLatin1String(n.key));
            // An explicit null is not undefined, so it gets no fallback and fails the number check
            // below.
            if (v.isUndefined()) {
                clean->insert(QLatin1String(n.key), n.fallback);
                continue;
            }
            // The whole-number test must come first. toInt() turns a string into 0, which is a
            // valid "sc" and would slip through the range test alone.
            if (!isWholeNumber(v) || v.toInt() < n.min || v.toInt() > n.max) {
                *why = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(n.key)).arg(n.min).arg(n.max);
                return false;
            }
            clean->insert(QLatin1String(n.key), v.toInt());
        }
        return true;
    }
    QString address;
    // The entry keeps the text that parseBtAddress() wrote to `address`, not the input's own
    // spelling.
    if (!parseBtAddress(entry.value(QLatin1String("address")).toString(), &address)) {
        *why = QStringLiteral("\"address\" must be XX:XX:XX:XX:XX:XX");
        return false;
    }
    const QJsonValue name = entry.value(QLatin1String("name"));
    // The name may be left out, and the device is then stored with an empty one. A number or null
    // is refused.
    if (!name.isUndefined() && !name.isString()) {
        *why = QStringLiteral("\"name\" must be a string");
        return false;
    }
    *clean = {{QStringLiteral("address"), address},
              {QStringLiteral("name"), cleanName(name.toString(), kMaxDeviceNameBytes)}};
    return true;
}

// The list as the firmware keeps it: cleaned entries, at most the cap (the
// first ones are kept). Bad entries are dropped, or reported when `why` is set.
bool takeList(const QString &key, const QJsonArray &list, QJsonArray *clean, QString *why)
{
    const ListShape shape = shapeOf(key);
    const int cap = capOf(key);
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject entry;
        QString problem;
        // `entry` is new on each round, so what a failed entry left behind cannot leak into the
        // next one.
        if (!takeEntry(shape, list.at(i), &entry, &problem)) {
            // A non-null `why` makes the check strict: the first bad entry ends it, and *clean
            // then holds only the entries before it. The reported index counts from 0 in the input
            // list.
            if (why) {
                *why = QStringLiteral("\"%1\" entry %2: %3").arg(key).arg(i).arg(problem);
                return false;
            }
            continue;
        }
        // The loop runs on past the cap, so a strict check still reports a bad entry that would
        // not be kept. The cap counts kept entries, so a dropped one takes up no room. Going over
        // the cap is not an error, and duplicates are not merged.
        if (cap < 0 || clean->size() < cap)
            clean->append(entry);
    }
    return true;
}

// Whether `value` may stand for the default `def` (same JSON type; numbers whole).
bool sameType(const QJsonValue &def, const QJsonValue &value)
{
    // JSON has a single number type, so the whole-number rule is added below. For "wifi_enable", 1
    // is refused because the default is a boolean; for "wifi_fps", 30.0 passes and 30.5 does not.
    if (def.type() != value.type())
        return false;
    return !def.isDouble() || isWholeNumber(value);
}

// Completes the message "must be ..." in validateState(). A double is called a whole number
// because sameType() takes no other kind.
QString typeName(const QJsonValue &def)
{
    switch (def.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a whole number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    default:
        return QStringLiteral("an object");
    }
}

} // namespace

// Besides the values, this object fixes which keys exist and the type of each: the constructor and
// validateState() compare against it. A new setting needs an entry here first, or overrides of it
// are ignored and state files using it are refused.
QJsonObject CameraModel::defaults()
{
    return QJsonObject{
        // The camera itself and its surroundings (kept by a factory reset).
        {QStringLiteral("serial"), QStringLiteral("MV2406A00123")},
        {QStringLiteral("model_name"), QStringLiteral("MV-W100")},
        {QStringLiteral("product_name"), QStringLiteral("Morvu")},
        {QStringLiteral("fw_version"), QStringLiteral("4.1.0(20240611)")},
        {QStringLiteral("mac_address"), QStringLiteral("02:4D:56:06:A1:23")},
        {QStringLiteral("flip_kind"), 2},
        {QStringLiteral("gop_reported"), true},
        {QStringLiteral("function_min"), 0},
        {QStringLiteral("function_max"), 4},
        {QStringLiteral("wifi_mode_min"), 0},
        {QStringLiteral("wifi_mode_max"), 3},
        {QStringLiteral("wifi_mode_apply_reads"), 0},
        {QStringLiteral("ap_scan_ready_reads"), 0},
        {QStringLiteral("sta_join_reads"), 0},
        {QStringLiteral("ap_apply_reads"), 0},
        {QStringLiteral("ap_ip_apply_reads"), 0},
        {QStringLiteral("signal_level"), -52},
        {QStringLiteral("dhcp_address"), QStringLiteral("192.168.1.57")},
        {QStringLiteral("dhcp_netmask"), QStringLiteral("255.255.255.0")},
        {QStringLiteral("dhcp_gateway"), QStringLiteral("192.168.1.1")},
        {QStringLiteral("dhcp_primary_dns"), QStringLiteral("192.168.1.1")},
        {QStringLiteral("dhcp_secondary_dns"), QStringLiteral("192.168.1.2")},
        {QStringLiteral("ap_scan_list"), QJsonArray{accessPoint("Morvu-Office", 5, 6, -48),
                                                    accessPoint("Warehouse-2F", 4, 11, -63),
                                                    accessPoint("Guest", 0, 1, -71),
                                                    accessPoint("Lab 5GHz", 5, 36, -77)}},
        {QStringLiteral("bt_nearby"), QJsonArray{btDevice("10:20:30:40:50:61", "Headset A"),
                                                 btDevice("10:20:30:40:50:62", "Headset B"),
                                                 btDevice("10:20:30:40:50:63", "Speaker C")}},
        // Settings (restored by a factory reset).
        {QStringLiteral("wifi_enable"), true},
        {QStringLiteral("wifi_mode"), 0},
        {QStringLiteral("sta_ssid"), QStringLiteral("Morvu-Office")},
        {QStringLiteral("sta_password"), QStringLiteral("office-passphrase")},
        {QStringLiteral("sta_security"), 5},
        {QStringLiteral("sta_inet"), QStringLiteral("dhcp")},
        {QStringLiteral("sta_address"), QStringLiteral("192.168.1.80")},
        {QStringLiteral("sta_netmask"), QStringLiteral("255.255.255.0")},
        {QStringLiteral("sta_gateway"), QStringLiteral("192.168.1.1")},
        {QStringLiteral("sta_primary_dns"), QStringLiteral("192.168.1.1")},
        {QStringLiteral("sta_secondary_dns"), QStringLiteral("")},
        {QStringLiteral("ap_ssid"), QStringLiteral("Morvu-A00123")},
        {QStringLiteral("ap_password"), QStringLiteral("morvu-a00123")},
        {QStringLiteral("ap_security"), 5},
        {QStringLiteral("ap_channel"), 6},
        {QStringLiteral("ap_wps"), true},
        {QStringLiteral("ap_address"), QStringLiteral("192.168.10.1")},
        {QStringLiteral("ap_netmask"), QStringLiteral("255.255.255.0")},
        {QStringLiteral("ap_dhcp"), true},
        {QStringLiteral("ap_dhcp_start"), QStringLiteral("192.168.10.100")},
        {QStringLiteral("ap_dhcp_end"), QStringLiteral("192.168.10.199")},
        {QStringLiteral("wifi_width"), 1280},
        {QStringLiteral("wifi_height"), 720},
        {QStringLiteral("wifi_fps"), 30},
        {QStringLiteral("rec_width"), 1280},
        {QStringLiteral("rec_height"), 720},
        {QStringLiteral("rec_fps"), 15},
        {QStringLiteral("uvc_width"), 1280},
        {QStringLiteral("uvc_height"), 720},
        {QStringLiteral("uvc_fps"), 30},
        {QStringLiteral("stream_type"), 0},
        {QStringLiteral("rec_bps"), 2000000},
        {QStringLiteral("wifi_bps"), 4000000},
        {QStringLiteral("uvc_quality"), 80},
        {QStringLiteral("wifi_quality"), 80},
        {QStringLiteral("rec_gop"), 30},
        {QStringLiteral("wifi_gop"), 30},
        {QStringLiteral("record_enable"), true},
        {QStringLiteral("record_auto_delete"), true},
        {QStringLiteral("record_type"), 0},
        {QStringLiteral("flip"), false},
        {QStringLiteral("flip_vertical"), false},
        {QStringLiteral("flip_horizontal"), false},
        {QStringLiteral("multi_function"), 0},
        {QStringLiteral("ntp_enable"), true},
        {QStringLiteral("ntp_server"), QStringLiteral("ntp.example.org")},
        {QStringLiteral("ntp_interval"), 60},
        {QStringLiteral("webrtc_auto_response"), false},
        {QStringLiteral("bt_paired"), QJsonArray()},
        {QStringLiteral("bt_connected"), QJsonArray()},
        // What scans and pairing leave behind (cleared by a factory reset).
        {QStringLiteral("ap_scan_done"), false},
        {QStringLiteral("ap_scan_results"), QJsonArray()},
        {QStringLiteral("bt_scanning"), false},
        {QStringLiteral("bt_scan_results"), QJsonArray()},
        {QStringLiteral("bt_pairing_state"), 0},
    };
}

// Holds the same keys as the first group in defaults(). A new key that describes the camera must
// be added in both places, or a factory reset has no way to tell it from a setting.
const QStringList &CameraModel::identityKeys()
{
    static const QStringList keys{
        QStringLiteral("serial"),         QStringLiteral("model_name"),       QStringLiteral("product_name"),
        QStringLiteral("fw_version"),     QStringLiteral("mac_address"),      QStringLiteral("flip_kind"),
        QStringLiteral("gop_reported"),   QStringLiteral("function_min"),     QStringLiteral("function_max"),
        QStringLiteral("wifi_mode_min"),  QStringLiteral("wifi_mode_max"),    QStringLiteral("signal_level"),
        QStringLiteral("dhcp_address"),   QStringLiteral("dhcp_netmask"),     QStringLiteral("dhcp_gateway"),
        QStringLiteral("dhcp_primary_dns"), QStringLiteral("dhcp_secondary_dns"), QStringLiteral("ap_scan_list"),
        QStringLiteral("bt_nearby"),      QStringLiteral("wifi_mode_apply_reads"),
        QStringLiteral("ap_scan_ready_reads"), QStringLiteral("sta_join_reads"), QStringLiteral("ap_apply_reads"),
        QStringLiteral("ap_ip_apply_reads")};
    return keys;
}

// Starting from the full defaults means that every key is present, whatever `overrides` leaves
// out. The fit of the replies is not measured here, so a very long string is taken in and shows up
// only when handle() finds the reply too big.
CameraModel::CameraModel(const QJsonObject &overrides) : m_state(defaults())
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const QJsonValue def = m_state.value(it.key());
        if (def.isUndefined() || !sameType(def, it.value()))
            continue;
        // The given array replaces the default list rather than adding to it, so [] leaves the
        // list empty. Passing no `why` makes takeList() drop bad entries silently.
        if (it.value().isArray()) {
            QJsonArray clean;
            takeList(it.key(), it.value().toArray(), &clean, nullptr);
            m_state.insert(it.key(), clean);
        } else {
            m_state.insert(it.key(), it.value());
        }
    }
}

// Goes from cheap to costly: key names, types and list entries first, then a trial model for the
// reply sizes. It stops at the first problem, and *error is set only on failure. The object need
// not be complete, as missing keys take their defaults.
bool CameraModel::validateState(const QJsonObject &state, QString *error)
{
    const QJsonObject defs = defaults();
    for (auto it = state.begin(); it != state.end(); ++it) {
        const QJsonValue def = defs.value(it.key());
        // Tested before the type so that an unknown key gets its own message instead of a type
        // complaint.
        if (def.isUndefined()) {
            *error = QStringLiteral("unknown key \"%1\"").arg(it.key());
            return false;
        }
        // Only the type is compared, not the range a setter would demand: "rec_gop" 500 passes
        // here although setEncodeConfig() stops at 120.
        if (!sameType(def, it.value())) {
            *error = QStringLiteral("\"%1\" must be %2").arg(it.key(), typeName(def));
            return false;
        }
        if (it.value().isArray()) {
            // Only the verdict counts. This cleaned copy is thrown away, and the constructor makes
            // its own when the state is used.
            QJsonArray clean;
            if (!takeList(it.key(), it.value().toArray(), &clean, error))
                return false;
        }
    }
    // Built after the loop, when the constructor has nothing left to ignore. Names are cleaned and
    // lists cut to their cap by then, so the sizes measured are those of the state the camera
    // would really hold.
    const CameraModel model(state);
    if (!model.readsFit(model.m_state)) {
        *error = QStringLiteral("a value is too long: some reply would not fit in %1 bytes").arg(kMaxReplyBytes);
        return false;
    }
    return true;
}

// *out is written only on success; after a failure it still has its old content and *error names
// the file.
bool CameraModel::loadStateFile(const QString &path, QJsonObject *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read state file %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // The parser's offset goes into the message so that the faulty spot in the file can be found.
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("state file %1: %2 at offset %3")
                     .arg(path, parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    // A top-level array parses without error, so it has to be refused separately.
    if (!doc.isObject()) {
        *error = QStringLiteral("state file %1: not a JSON object").arg(path);
        return false;
    }
    QString why;
    // The reason is collected in a local first, so that the path can be put in front of it.
    if (!validateState(doc.object(), &why)) {
        *error = QStringLiteral("state file %1: %2").arg(path, why);
        return false;
    }
    *out = doc.object();
    // The object handed out is the file's own, uncleaned and without defaults; both are added when
    // it is passed to the constructor.
    return true;
}
