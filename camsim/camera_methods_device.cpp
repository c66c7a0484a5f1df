// Identity, limits, flip, multi-function button, time synchronisation, WebRTC
// automatic response and factory reset.
#include "camsim/camera_model.h"

using namespace camsim;

// Replies from the camera's state under "serial"; the reader is left unnamed because this method
// checks no parameters.
Outcome CameraModel::getProductionNumber(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("serial"), text("serial")}});
}

Outcome CameraModel::getFWVersion(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("fw_version"), text("fw_version")}});
}

Outcome CameraModel::getModelName(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("model_name"), text("model_name")}});
}

Outcome CameraModel::getProductName(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("product_name"), text("product_name")}});
}

// The bounds come from the same state values that setMultiFunction and setWiFiMode check against,
// so the range reported here and the range accepted there stay in step.
Outcome CameraModel::getSystemParamLimit(ParamReader &) const
{
    return Outcome::success(
        {{QStringLiteral("function"),
          QJsonObject{{QStringLiteral("min"), number("function_min")}, {QStringLiteral("max"), number("function_max")}}},
         {QStringLiteral("wifi_mode"),
          QJsonObject{{QStringLiteral("min"), number("wifi_mode_min")}, {QStringLiteral("max"), number("wifi_mode_max")}}}});
}

// Flip kind 0: firmware without a flip setting, which has neither method.
// Kind 1: one switch, "flip". Kind 2: separate vertical and horizontal flips;
// "flip" then reads true when both are set (a 180 degree rotation).
Outcome CameraModel::getFlip(ParamReader &) const
{
    switch (number("flip_kind")) {
    case 1:
        return Outcome::success({{QStringLiteral("flip"), flag("flip")}});
    case 2:
        // The combined value is worked out from the two axes on each read: vertical true with
        // horizontal false gives "flip" false, so a client must read the separate members to see a
        // single-axis flip.
        return Outcome::success({{QStringLiteral("flip"), flag("flip_vertical") && flag("flip_horizontal")},
                                 {QStringLiteral("vertical"), flag("flip_vertical")},
                                 {QStringLiteral("horizontal"), flag("flip_horizontal")}});
    // Takes in kind 0 and any unknown kind, matching the guard in setFlip so that both methods are
    // present or absent together.
    default:
        return Outcome::error(MethodNotFound, QStringLiteral("Method not found"));
    }
}

// Kind 1 takes {"param1": bool}; kind 2 takes {"vertical", "horizontal"}, or
// "param1" for both at once.
Outcome CameraModel::setFlip(ParamReader &p) const
{
    const int kind = number("flip_kind");
    // Tested before any parameter is read, so a camera without flip answers "Method not found"
    // even when the parameters are also bad.
    if (kind != 1 && kind != 2)
        return Outcome::error(MethodNotFound, QStringLiteral("Method not found"));

    // With kind 2, "param1" wins when it is present: "vertical" and "horizontal" in the same
    // request are then not read.
    if (kind == 1 || p.has(QLatin1String("param1"))) {
        const bool on = p.requireBool(QLatin1String("param1"));
        if (!p.ok())
            return p.invalid();
        // All three keys are written whatever the kind, because getFlip reads "flip" for kind 1
        // but the two axes for kind 2.
        return Outcome::written({{QStringLiteral("flip"), on},
                                 {QStringLiteral("flip_vertical"), on},
                                 {QStringLiteral("flip_horizontal"), on}});
    }
    // Both axes are required here; a request cannot change one and leave the other as it was.
    const bool vertical = p.requireBool(QLatin1String("vertical"));
    const bool horizontal = p.requireBool(QLatin1String("horizontal"));
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("flip"), vertical && horizontal},
                             {QStringLiteral("flip_vertical"), vertical},
                             {QStringLiteral("flip_horizontal"), horizontal}});
}

Outcome CameraModel::getMultiFunction(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("function"), number("multi_function")}});
}

// Changes no state itself: the accepted value is handed back as a patch in the outcome.
Outcome CameraModel::setMultiFunction(ParamReader &p) const
{
    const int function = p.requireInt(QLatin1String("function"), number("function_min"), number("function_max"));
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("multi_function"), function}});
}

Outcome CameraModel::getNTPSetting(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("enable"), flag("ntp_enable")},
                             {QStringLiteral("server"), text("ntp_server")},
                             {QStringLiteral("interval"), number("ntp_interval")}});
}

// The server may be left empty only while synchronisation is off.
Outcome CameraModel::setNTPSetting(ParamReader &p) const
{
    const bool enable = p.requireBool(QLatin1String("enable"));
    const QString server = p.requireString(QLatin1String("server"));
    // Required and range-checked even when "enable" is false.
    const int interval = p.requireInt(QLatin1String("interval"), 1, 1440);
    // The server is judged only once all three members have been read without error. With "enable"
    // false an empty server passes, but a non-empty one must still be a valid host name.
    if (p.ok() && !isValidHostName(server) && (enable || !server.isEmpty()))
        p.reject(QLatin1String("server"));
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("ntp_enable"), enable},
                             {QStringLiteral("ntp_server"), server},
                             {QStringLiteral("ntp_interval"), interval}});
}

Outcome CameraModel::getWebRTCAutoResponse(ParamReader &) const
{
    return Outcome::success({{QStringLiteral("auto_response"), flag("webrtc_auto_response")}});
}

Outcome CameraModel::setWebRTCAutoResponse(ParamReader &p) const
{
    const bool on = p.requireBool(QLatin1String("auto_response"));
    if (!p.ok())
        return p.invalid();
    return Outcome::written({{QStringLiteral("webrtc_auto_response"), on}});
}

// Every setting returns to its factory value; the camera's identity and its
// surroundings stay. Paired headsets and scan results are forgotten.
Outcome CameraModel::factoryReset(ParamReader &) const
{
    // Starts from the full set of defaults and then drops the identity keys, so those keep their
    // current values. Network writes still waiting are cleared separately in delayNetworkWrite;
    // otherwise a held access-point write could later land on top of these defaults.
    QJsonObject patch = defaults();
    for (const QString &key : identityKeys())
        patch.remove(key);
    return Outcome::written(patch);
}
