// The camera's network doors, HTTP and RTSP, on one address. Either may be
// left closed.
#pragma once

#include "camsim/firmware.h"
#include "camsim/wifi_stream.h"

#include <QString>

#include <memory>
#include <optional>

class HttpDoor;
class RtspDoor;

class NetDoors {
public:
    struct Options {
        QString address;
        std::optional<quint16> httpPort;   // closed when empty; 0: any free port
        std::optional<quint16> rtspPort;
        Scene scene;
    };

    explicit NetDoors(Firmware *firmware);
    ~NetDoors();

    // Opens the asked-for doors and prints one line for each:
    // "morvu-camsim: http listening at URL", "morvu-camsim: rtsp listening at URL".
    bool open(const Options &options, QString *error);
    // Called after every request that reached the firmware, whatever its door.
    void afterRequest();

private:
    Firmware *m_firmware;
    Scene m_scene;
    uint64_t m_pictures = 0;
    std::unique_ptr<HttpDoor> m_http;
    std::unique_ptr<RtspDoor> m_rtsp;
};
