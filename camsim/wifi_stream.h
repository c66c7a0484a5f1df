// The camera's Wi-Fi stream as its network doors serve it: size, rate and
// encoder values taken from the camera state, and the picture the camera
// shows (a test pattern, or one solid colour for colour checks).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

struct WifiStream {
    int width = 0;
    int height = 0;
    int fps = 0;
    int gop = 0;
    int bitRate = 0;    // bits per second
    int quality = 0;    // JPEG quality 1-99

    static WifiStream fromState(const QJsonObject &state);
    // Sizes and rates the encoders can run with (the state takes odd values as given).
    bool usable(QString *why = nullptr) const;
    bool sameFormat(const WifiStream &other) const
    {
        return width == other.width && height == other.height && fps == other.fps;
    }
};

// What the camera's sensor sees.
struct Scene {
    std::optional<uint32_t> colour;   // 0xRRGGBB: every picture is this one colour
    int toneHz = 440;                 // the sound: a sine at this pitch
    bool videoOnly = false;           // the RTSP stream carries no sound

    // "RRGGBB" (hexadecimal) into `colour`; false when it is not one.
    bool setColour(const QString &text);
};

// One JPEG picture of the stream's size and quality; `frame` moves the test
// pattern along. Empty when the stream is not usable or encoding fails.
QByteArray jpegPicture(const WifiStream &stream, const Scene &scene, uint64_t frame);
