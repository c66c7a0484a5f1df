// Bluetooth headsets: scan, the three device lists, pairing and removal.
//
// Pairing states: 0 no pairing asked for, 1 pairing, 2 paired, -1 failed.
#include "camsim/camera_model.h"

using namespace camsim;

namespace {

int indexOf(const QJsonArray &devices, const QString &address)
{
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).toObject().value(QLatin1String("address")).toString() == address)
            return i;
    }
    return -1;
}

// Reads the "address" member of pairing and removal, normalised to upper case.
QString readAddress(ParamReader &p)
{
    QString address;
    const QString text = p.requireString(QLatin1String("address"));
    if (p.ok() && !parseBtAddress(text, &address))
        p.reject(QLatin1String("address"));
    return address;
}

} // namespace

// Starting a scan finds the devices in range at once; stopping keeps the list.
Outcome CameraModel::execBTScan(ParamReader &p) const
{
    const bool enable = p.requireBool(QLatin1String("enable"));
    if (!p.ok())
        return p.invalid();
    QJsonObject patch{{QStringLiteral("bt_scanning"), enable}};
    if (enable) {
        const QJsonArray nearby = list("bt_nearby");
        QJsonArray found;
        for (int i = 0; i < nearby.size() && i < kMaxScanResults; ++i)
            found.append(nearby.at(i));
        patch.insert(QStringLiteral("bt_scan_results"), found);
    }
    return Outcome::written(patch);
}

// One device per request: {"address", "index", "name", "total"}. An index
// beyond the list (also when it is empty) is refused with -32602, which is how
// a reader learns that the list has ended.
Outcome CameraModel::deviceAt(const char *listKey, ParamReader &p) const
{
    const int index = p.requireInt(QLatin1String("index"), 0, 0x7fffffff);
    if (!p.ok())
        return p.invalid();
    const QJsonArray devices = list(listKey);
    if (index >= devices.size())
        return Outcome::invalid(QStringLiteral("index"));
    QJsonObject entry = devices.at(index).toObject();
    entry.insert(QStringLiteral("index"), index);
    entry.insert(QStringLiteral("total"), devices.size());
    return Outcome::success(entry);
}

Outcome CameraModel::getBTConnectedDeviceInfo(ParamReader &p) const
{
    return deviceAt("bt_connected", p);
}

Outcome CameraModel::getBTPairedDeviceInfo(ParamReader &p) const
{
    return deviceAt("bt_paired", p);
}

Outcome CameraModel::getBTDeviceInfo(ParamReader &p) const
{
    return deviceAt("bt_scan_results", p);
}

// A device found by the last scan pairs at once and becomes the connected
// headset; the camera remembers the last eight paired devices. Any other
// address fails (state -1).
Outcome CameraModel::execBTPairing(ParamReader &p) const
{
    const QString address = readAddress(p);
    if (!p.ok())
        return p.invalid();
    const QJsonArray found = list("bt_scan_results");
    const int foundAt = indexOf(found, address);
    if (foundAt < 0)
        return Outcome::written({{QStringLiteral("bt_pairing_state"), -1}});

    const QJsonValue device = found.at(foundAt);
    QJsonArray paired = list("bt_paired");
    const int pairedAt = indexOf(paired, address);
    if (pairedAt >= 0)
        paired.removeAt(pairedAt);
    paired.append(device);
    while (paired.size() > kMaxPairedDevices)
        paired.removeFirst();
    return Outcome::written({{QStringLiteral("bt_pairing_state"), 2},
                             {QStringLiteral("bt_paired"), paired},
                             {QStringLiteral("bt_connected"), QJsonArray{device}}});
}

// While a pairing script runs, its next state; then the pairing's outcome.
Outcome CameraModel::getBTPairingState(ParamReader &) const
{
    if (!m_pairingStatesLeft.isEmpty())
        return Outcome::success({{QStringLiteral("state"), m_pairingStatesLeft.first()}});
    return Outcome::success({{QStringLiteral("state"), number("bt_pairing_state")}});
}

// "res" 0: removed (and disconnected); 1: the address was not paired.
Outcome CameraModel::deleteBTPairedDevice(ParamReader &p) const
{
    const QString address = readAddress(p);
    if (!p.ok())
        return p.invalid();
    QJsonArray paired = list("bt_paired");
    const int pairedAt = indexOf(paired, address);
    if (pairedAt < 0)
        return Outcome::success({{QStringLiteral("res"), 1}});
    paired.removeAt(pairedAt);
    QJsonArray connected = list("bt_connected");
    const int connectedAt = indexOf(connected, address);
    if (connectedAt >= 0)
        connected.removeAt(connectedAt);
    return Outcome::written({{QStringLiteral("bt_paired"), paired}, {QStringLiteral("bt_connected"), connected}});
}
