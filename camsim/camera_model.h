// The simulated camera's firmware model: the camera's state and the JSON-RPC
// 2.0 method set it answers over its extension unit and over HTTP.
//
// Every reply is compact JSON of at most 254 bytes (one extension-unit frame).
// Success: {"id":..,"jsonrpc":"2.0","result":[{members}]}; failure:
// {"error":{"code":C,"message":".."},"id":..,"jsonrpc":"2.0"}. Writes answer
// {"res":0} and take effect through applyWrite(), the one place where their
// state change lands. Not thread-safe: one caller at a time.
#pragma once

#include "camsim/camera_values.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class CameraModel {
public:
    static constexpr int kMaxReplyBytes = 254;

    // Starts from defaults(); each key of `overrides` that names a state key
    // and has its JSON type replaces the default (others are ignored; see
    // validateState for the strict check). List entries are cleaned as the
    // firmware stores them.
    explicit CameraModel(const QJsonObject &overrides = {});

    QJsonObject state() const { return m_state; }

    // The documented factory state (camsim/README.md, "State file").
    static QJsonObject defaults();
    // Keys that describe the camera itself and its surroundings rather than
    // its settings; a factory reset keeps them.
    static const QStringList &identityKeys();

    // Strict check of a state object: known keys, JSON types, list entry
    // shapes, and that every read reply still fits one frame.
    static bool validateState(const QJsonObject &state, QString *error);
    // Reads and validates a --state FILE (one JSON object).
    static bool loadStateFile(const QString &path, QJsonObject *out, QString *error);

    // One JSON-RPC request text in, its reply text out. A notification (a
    // request without "id") is carried out and answered with an empty text.
    QByteArray handle(const QByteArray &requestText);

    // The failure reply to the request with `id` (left out when undefined).
    static QByteArray errorReply(const QJsonValue &id, int code, const QString &message);

    // A Wi-Fi mode written but not yet taken on: "getWiFiMode" keeps reporting
    // the old mode for `wifi_mode_apply_reads` reads after the write.
    std::optional<int> pendingWiFiMode() const { return m_pendingWiFiMode; }

    // The states "getBTPairingState" reports after each accepted
    // "execBTPairing", one per read, before the pairing's own outcome.
    void setPairingScript(const QVector<int> &states) { m_pairingScript = states; }

    // Network changes that take a while (state keys ap_scan_ready_reads,
    // sta_join_reads, ap_apply_reads, ap_ip_apply_reads): counted in reads of
    // the matching method.
    struct NetworkDelays {
        bool scanRunning = false;        // a scan was started and has not listed its results yet
        int scanReadsLeft = 0;           // "getAPInfo" reads still answering "res" -1
        int joinReadsLeft = 0;           // "getNetworkSettings" reads before the station joins; -1 never
        QJsonObject pendingApConfig;     // written by "setAPModeAPConfig", not yet in effect
        int apConfigReadsLeft = 0;       // -1: never
        QJsonObject pendingApAddress;    // written by "setAPModeIPConfig", not yet in effect
        int apAddressReadsLeft = 0;      // -1: never
    };

private:
    using Handler = camsim::Outcome (CameraModel::*)(camsim::ParamReader &) const;
    enum class Kind { Read, ListRead, Write };
    struct Method {
        const char *name;
        Handler handler;
        Kind kind;
    };
    static const QVector<Method> &methods();
    static const Method *findMethod(const QString &name);

    QByteArray dispatch(const QString &method, const QJsonObject &params, const QJsonValue &id);
    void applyWrite(const QString &method, const QJsonObject &patch);
    void afterRead(const QString &method);
    // The network part of applyWrite/afterRead (camera_methods_network.cpp):
    // holds back what a delayed network write changes and returns the rest.
    QJsonObject delayNetworkWrite(const QString &method, const QJsonObject &patch);
    void afterNetworkRead(const QString &method);
    bool readsFit(const QJsonObject &candidate) const;

    // State access.
    QString text(const char *key) const;
    int number(const char *key) const;
    bool flag(const char *key) const;
    QJsonArray list(const char *key) const;

    // Device identity, limits and the other-settings group.
    camsim::Outcome getProductionNumber(camsim::ParamReader &p) const;
    camsim::Outcome getFWVersion(camsim::ParamReader &p) const;
    camsim::Outcome getModelName(camsim::ParamReader &p) const;
    camsim::Outcome getProductName(camsim::ParamReader &p) const;
    camsim::Outcome getSystemParamLimit(camsim::ParamReader &p) const;
    camsim::Outcome getFlip(camsim::ParamReader &p) const;
    camsim::Outcome setFlip(camsim::ParamReader &p) const;
    camsim::Outcome getMultiFunction(camsim::ParamReader &p) const;
    camsim::Outcome setMultiFunction(camsim::ParamReader &p) const;
    camsim::Outcome getNTPSetting(camsim::ParamReader &p) const;
    camsim::Outcome setNTPSetting(camsim::ParamReader &p) const;
    camsim::Outcome getWebRTCAutoResponse(camsim::ParamReader &p) const;
    camsim::Outcome setWebRTCAutoResponse(camsim::ParamReader &p) const;
    camsim::Outcome factoryReset(camsim::ParamReader &p) const;

    // Wi-Fi, station, access point.
    camsim::Outcome getWiFiEnable(camsim::ParamReader &p) const;
    camsim::Outcome getWiFiMode(camsim::ParamReader &p) const;
    camsim::Outcome setWiFiMode(camsim::ParamReader &p) const;
    camsim::Outcome getNetworkSettings(camsim::ParamReader &p) const;
    camsim::Outcome setNetworkSetting(camsim::ParamReader &p) const;
    camsim::Outcome setNW(camsim::ParamReader &p) const;
    camsim::Outcome execAPList(camsim::ParamReader &p) const;
    camsim::Outcome getAPInfo(camsim::ParamReader &p) const;
    camsim::Outcome getAPModeAPConfig(camsim::ParamReader &p) const;
    camsim::Outcome setAPModeAPConfig(camsim::ParamReader &p) const;
    camsim::Outcome getAPModeIPConfig(camsim::ParamReader &p) const;
    camsim::Outcome setAPModeIPConfig(camsim::ParamReader &p) const;
    camsim::Outcome getMACAddress(camsim::ParamReader &p) const;
    camsim::Outcome getWifiQuality(camsim::ParamReader &p) const;
    camsim::Outcome stationWrite(const QString &ssid, const QString &key, bool dhcp,
                                 const QJsonObject &addresses, int security) const;

    // Streams, encoder, recording.
    camsim::Outcome getStreamFormat(camsim::ParamReader &p) const;
    camsim::Outcome setStreamFormat(camsim::ParamReader &p) const;
    camsim::Outcome getWiFiStreamType(camsim::ParamReader &p) const;
    camsim::Outcome setWiFiStreamType(camsim::ParamReader &p) const;
    camsim::Outcome getEncodeConfig(camsim::ParamReader &p) const;
    camsim::Outcome setEncodeConfig(camsim::ParamReader &p) const;
    camsim::Outcome getRecordConfig(camsim::ParamReader &p) const;
    camsim::Outcome setRecordConfig(camsim::ParamReader &p) const;

    // Bluetooth headsets.
    camsim::Outcome execBTScan(camsim::ParamReader &p) const;
    camsim::Outcome getBTConnectedDeviceInfo(camsim::ParamReader &p) const;
    camsim::Outcome getBTPairedDeviceInfo(camsim::ParamReader &p) const;
    camsim::Outcome getBTDeviceInfo(camsim::ParamReader &p) const;
    camsim::Outcome execBTPairing(camsim::ParamReader &p) const;
    camsim::Outcome getBTPairingState(camsim::ParamReader &p) const;
    camsim::Outcome deleteBTPairedDevice(camsim::ParamReader &p) const;
    camsim::Outcome deviceAt(const char *listKey, camsim::ParamReader &p) const;

    QJsonObject m_state;
    std::optional<int> m_pendingWiFiMode;
    int m_wifiModeReadsLeft = 0;   // old-mode reads still to answer while a mode is pending
    QVector<int> m_pairingScript;      // states reported after each pairing request
    QVector<int> m_pairingStatesLeft;  // what is left of them for the current pairing
    NetworkDelays m_network;
};
