// JSON-RPC framing and dispatch of the simulated camera's firmware.
#include "camsim/camera_model.h"

#include "common/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace camsim;

namespace {

// The largest id the setting tool sends; writes are checked against it so
// that every read reply still fits a frame afterwards.
const QJsonValue kWidestToolId(2147483647);
// Ids echoed in replies are kept short enough that an error reply always fits.
constexpr int kMaxIdBytes = 40;

// Compact form matters because reply sizes are counted in bytes against kMaxReplyBytes, and
// indentation would use up part of that room.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray resultReply(const QJsonValue &id, const QJsonObject &members)
{
    return compact({{QStringLiteral("id"), id},
                    {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                    {QStringLiteral("result"), QJsonArray{members}}});
}

// A usable id: a number, a short string or null.
bool acceptableId(const QJsonValue &id)
{
    // A number needs no length check: a double prints in fewer than kMaxIdBytes characters.
    if (id.isNull() || id.isDouble())
        return true;
    if (!id.isString())
        return false;
    // The id is measured as it will be sent, with quotes, escapes and UTF-8 bytes counted.
    // QJsonDocument takes only an array or object at the top, hence the wrapping array, whose two
    // brackets are subtracted. "ab" gives ["ab"], 6 bytes, so 4 count; a plain ASCII id may have
    // 38 characters.
    return QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact).size() - 2 <= kMaxIdBytes;
}

} // namespace

// An undefined `id` disappears by itself, since a QJsonObject does not store undefined values.
QByteArray CameraModel::errorReply(const QJsonValue &id, int code, const QString &message)
{
    return compact({{QStringLiteral("error"),
                     QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}},
                    {QStringLiteral("id"), id},
                    {QStringLiteral("jsonrpc"), QStringLiteral("2.0")}});
}

// The kind steers what happens around a handler. Only a Write has its patch applied, the two read
// kinds go on to afterRead() and are measured by readsFit(), and a ListRead is measured for a run
// of indexes. A method that changes state must therefore be a Write even if its name sounds like a
// query, as with "execBTScan". The table is built once and never changed, so pointers into it stay
// valid.
const QVector<CameraModel::Method> &CameraModel::methods()
{
    static const QVector<Method> table{
        {"getProductionNumber", &CameraModel::getProductionNumber, Kind::Read},
        {"getFWVersion", &CameraModel::getFWVersion, Kind::Read},
        {"getModelName", &CameraModel::getModelName, Kind::Read},
        {"getProductName", &CameraModel::getProductName, Kind::Read},
        {"getSystemParamLimit", &CameraModel::getSystemParamLimit, Kind::Read},
        {"getFlip", &CameraModel::getFlip, Kind::Read},
        {"setFlip", &CameraModel::setFlip, Kind::Write},
        {"getMultiFunction", &CameraModel::getMultiFunction, Kind::Read},
        {"setMultiFunction", &CameraModel::setMultiFunction, Kind::Write},
        {"getNTPSetting", &CameraModel::getNTPSetting, Kind::Read},
        {"setNTPSetting", &CameraModel::setNTPSetting, Kind::Write},
        {"getWebRTCAutoResponse", &CameraModel::getWebRTCAutoResponse, Kind::Read},
        {"setWebRTCAutoResponse", &CameraModel::setWebRTCAutoResponse, Kind::Write},
        {"factoryReset", &CameraModel::factoryReset, Kind::Write},
        {"getWiFiEnable", &CameraModel::getWiFiEnable, Kind::Read},
        {"getWiFiMode", &CameraModel::getWiFiMode, Kind::Read},
        {"setWiFiMode", &CameraModel::setWiFiMode, Kind::Write},
        {"getNetworkSettings", &CameraModel::getNetworkSettings, Kind::Read},
        {"setNetworkSetting", &CameraModel::setNetworkSetting, Kind::Write},
        {"setNW", &CameraModel::setNW, Kind::Write},
        {"execAPList", &CameraModel::execAPList, Kind::Write},
        {"getAPInfo", &CameraModel::getAPInfo, Kind::ListRead},
        {"getAPModeAPConfig", &CameraModel::getAPModeAPConfig, Kind::Read},
        {"setAPModeAPConfig", &CameraModel::setAPModeAPConfig, Kind::Write},
        {"getAPModeIPConfig", &CameraModel::getAPModeIPConfig, Kind::Read},
        {"setAPModeIPConfig", &CameraModel::setAPModeIPConfig, Kind::Write},
        {"getMACAddress", &CameraModel::getMACAddress, Kind::Read},
        {"getWifiQuality", &CameraModel::getWifiQuality, Kind::Read},
        {"getStreamFormat", &CameraModel::getStreamFormat, Kind::Read},
        {"setStreamFormat", &CameraModel::setStreamFormat, Kind::Write},
        {"getWiFiStreamType", &CameraModel::getWiFiStreamType, Kind::Read},
        {"setWiFiStreamType", &CameraModel::setWiFiStreamType, Kind::Write},
        {"getEncodeConfig", &CameraModel::getEncodeConfig, Kind::Read},
        {"setEncodeConfig", &CameraModel::setEncodeConfig, Kind::Write},
        {"getRecordConfig", &CameraModel::getRecordConfig, Kind::Read},
        {"setRecordConfig", &CameraModel::setRecordConfig, Kind::Write},
        {"execBTScan", &CameraModel::execBTScan, Kind::Write},
        {"getBTConnectedDeviceInfo", &CameraModel::getBTConnectedDeviceInfo, Kind::ListRead},
        {"getBTPairedDeviceInfo", &CameraModel::getBTPairedDeviceInfo, Kind::ListRead},
        {"getBTDeviceInfo", &CameraModel::getBTDeviceInfo, Kind::ListRead},
        {"execBTPairing", &CameraModel::execBTPairing, Kind::Write},
        {"getBTPairingState", &CameraModel::getBTPairingState, Kind::Read},
        {"deleteBTPairedDevice", &CameraModel::deleteBTPairedDevice, Kind::Write},
    };
    return table;
}

// Names must match exactly, including case. The pointer goes into the static table and is not to
// be freed; null means an unknown method.
const CameraModel::Method *CameraModel::findMethod(const QString &name)
{
    for (const Method &m : methods()) {
        if (name == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

// Works from the outside in: JSON syntax, request envelope, shape of the parameters, then
// dispatch() for the method itself. The size of the reply is checked last, whichever step built
// it.
QByteArray CameraModel::handle(const QByteArray &requestText)
{
    QJsonParseError parseError;
    const QJsonDocument doc = json_text::parse(requestText, &parseError);
    // No id can be read from text that does not parse, so the error carries a null id.
    if (parseError.error != QJsonParseError::NoError)
        return errorReply(QJsonValue::Null, ParseError, QStringLiteral("Parse error"));
    // Batches (top-level arrays) would not fit a frame: not taken.
    if (!doc.isObject())
        return errorReply(QJsonValue::Null, InvalidRequest, QStringLiteral("Invalid Request"));

    const QJsonObject request = doc.object();
    // Decided by whether the member is there, not by its value: "id": null is an ordinary request
    // and gets a reply with a null id.
    const bool notification = !request.contains(QLatin1String("id"));
    const QJsonValue id = request.value(QLatin1String("id"));
    const QJsonValue method = request.value(QLatin1String("method"));
    const QJsonValue params = request.value(QLatin1String("params"));
    // "params" may be left out, but an explicit null is refused, as it is neither undefined, an
    // array nor an object.
    if ((!notification && !acceptableId(id)) || request.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0"))
        || !method.isString() || !(params.isUndefined() || params.isArray() || params.isObject())) {
        // An id that is too long or of the wrong type is replaced by null rather than echoed. A
        // malformed request without an id also gets this reply, because the notification rule
        // applies only further down.
        return errorReply(acceptableId(id) ? id : QJsonValue(QJsonValue::Null), InvalidRequest,
                          QStringLiteral("Invalid Request"));
    }

    // Parameters by position (an array holding one object, or none) or by name.
    QJsonObject members;
    bool paramsOk = true;
    if (params.isObject()) {
        members = params.toObject();
    } else if (params.isArray()) {
        const QJsonArray array = params.toArray();
        // [] and [{"type":1}] pass; [1] and an array of two objects do not.
        paramsOk = array.isEmpty() || (array.size() == 1 && array.first().isObject());
        members = array.isEmpty() ? QJsonObject() : array.first().toObject();
    }

    QByteArray reply;
    // An unknown method takes precedence over bad parameters, so the name is looked up even when
    // the parameters already rule out a call.
    if (paramsOk)
        reply = dispatch(method.toString(), members, id);
    else if (findMethod(method.toString()))
        reply = errorReply(id, InvalidParams, QStringLiteral("Invalid params"));
    else
        reply = errorReply(id, MethodNotFound, QStringLiteral("Method not found"));
    // Comes after dispatch(), so the notification's write has been done by the time its reply is
    // thrown away.
    if (notification)
        return QByteArray();
    if (reply.size() <= kMaxReplyBytes)
        return reply;
    // Only a state given to the constructor unchecked can get here.
    return errorReply(id, InternalError, QStringLiteral("Reply too long"));
}

// Handlers are const and return an Outcome with a reply and, for writes, a patch of state keys.
// The state changes here, through applyWrite() or afterRead(), and only after the handler has
// succeeded.
QByteArray CameraModel::dispatch(const QString &name, const QJsonObject &params, const QJsonValue &id)
{
    const Method *method = findMethod(name);
    if (!method)
        return errorReply(id, MethodNotFound, QStringLiteral("Method not found"));

    ParamReader reader(params);
    Outcome outcome = (this->*method->handler)(reader);
    // An empty patch skips applyWrite() altogether, including its steps for particular methods.
    if (!outcome.failed() && method->kind == Kind::Write && !outcome.patch.isEmpty()) {
        // The patch is merged into a copy at once, even if part of it will take effect later. A
        // delayed value has thus been measured before it lands, and a refused write leaves the
        // state as it was.
        QJsonObject candidate = m_state;
        for (auto it = outcome.patch.begin(); it != outcome.patch.end(); ++it)
            candidate.insert(it.key(), it.value());
        if (readsFit(candidate))
            applyWrite(name, outcome.patch);
        else
            outcome = Outcome::error(InvalidParams, QStringLiteral("Invalid params: value too long"));
    }
    // The reply was built before this call, so a read reports the value from before the change it
    // triggers. Failed reads do not count towards a delay.
    if (!outcome.failed() && method->kind != Kind::Write)
        afterRead(name);
    return outcome.failed() ? errorReply(id, outcome.code, outcome.message) : resultReply(id, outcome.result);
}

// Where an accepted write lands in the state. Every write passes through here
// once its reply is built, so a delay before a setting takes effect belongs here.
void CameraModel::applyWrite(const QString &method, const QJsonObject &patch)
{
    QJsonObject now = delayNetworkWrite(method, patch);
    // The pending mode must go, or later "getWiFiMode" reads would put it over the restored one.
    // The pairing script itself is kept and plays again at the next pairing.
    if (method == QLatin1String("factoryReset")) {
        m_pendingWiFiMode.reset();
        m_pairingStatesLeft.clear();
    } else if (method == QLatin1String("execBTPairing")) {
        // A scripted pairing reports its steps before the outcome shows.
        m_pairingStatesLeft = m_pairingScript;
    } else if (method == QLatin1String("setWiFiMode") && number("wifi_mode_apply_reads") > 0) {
        // The camera switches modes a while after accepting the write; a
        // second write before then replaces the first and starts over.
        m_pendingWiFiMode = now.take(QStringLiteral("wifi_mode")).toInt();
        // take() has removed "wifi_mode" from `now`, so the loop below leaves the old mode in the
        // state until afterRead() has counted this down.
        m_wifiModeReadsLeft = number("wifi_mode_apply_reads");
    }
    for (auto it = now.begin(); it != now.end(); ++it)
        m_state.insert(it.key(), it.value());
}

// Reads that move a pending change along: the pending Wi-Fi mode is taken on
// once the configured number of "getWiFiMode" reads has reported the old one,
// and each pairing-state read uses up one scripted state.
void CameraModel::afterRead(const QString &method)
{
    // The state is removed only after the read that could report it, so the first scripted state
    // is not lost.
    if (method == QLatin1String("getBTPairingState") && !m_pairingStatesLeft.isEmpty()) {
        m_pairingStatesLeft.removeFirst();
        return;
    }
    afterNetworkRead(method);
    if (method != QLatin1String("getWiFiMode") || !m_pendingWiFiMode)
        return;
    // With a count of 2 and a change from mode 0 to 3, the first read answers 0 and leaves 1, the
    // second answers 0 and brings the count to 0, which stores 3. The third read answers 3.
    if (--m_wifiModeReadsLeft > 0)
        return;
    m_state.insert(QStringLiteral("wifi_mode"), *m_pendingWiFiMode);
    m_pendingWiFiMode.reset();
}

// Tries the read methods against `candidate` without touching this model. The handlers are called
// directly rather than through dispatch(), so no pending change moves along.
bool CameraModel::readsFit(const QJsonObject &candidate) const
{
    CameraModel probe(*this);
    probe.m_state = candidate;
    for (const Method &method : methods()) {
        if (method.kind == Kind::Write)
            continue;
        // Lists are read entry by entry; their lengths are capped (camera_state.cpp).
        const int entries = method.kind == Kind::ListRead ? 64 : 1;
        for (int index = 0; index < entries; ++index) {
            // The index is given under both names so that one loop can drive the list reads.
            // Handlers without parameters, such as getStreamFormat(), ignore it.
            ParamReader reader(QJsonObject{{QStringLiteral("param1"), index}, {QStringLiteral("index"), index}});
            const Outcome outcome = (probe.*method.handler)(reader);
            // For a list, the first index that fails ends the run, so 64 is only an upper bound. A
            // failed read has no result to measure.
            if (outcome.failed())
                break;
            // With the widest id the envelope takes 45 bytes, which leaves 209 of the 254 for the
            // members object, braces included.
            if (resultReply(kWidestToolId, outcome.result).size() > kMaxReplyBytes)
                return false;
        }
    }
    return true;
}

// A missing key or another JSON type gives an empty string. The other accessors likewise fall back
// to 0, false or an empty array, so a misspelt key raises no error.
QString CameraModel::text(const char *key) const
{
    return m_state.value(QLatin1String(key)).toString();
}

// Exact for state values, since overrides are limited to whole numbers that fit an int. toInt()
// would give 0 for a fraction.
int CameraModel::number(const char *key) const
{
    return m_state.value(QLatin1String(key)).toInt();
}

bool CameraModel::flag(const char *key) const
{
    return m_state.value(QLatin1String(key)).toBool();
}

QJsonArray CameraModel::list(const char *key) const
{
    return m_state.value(QLatin1String(key)).toArray();
}
