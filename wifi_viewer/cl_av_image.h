// One decoded picture as it travels from the decoder thread to the window.
#pragma once

#include <QImage>
#include <QMetaType>
#include <cstdint>

struct ClAvImage {
    QImage image;                 // RGB888, own pixels
    double frameInterval = 0.0;   // milliseconds
    int64_t pts = 0;              // stream time-base units
    int64_t pktDts = 0;
    int64_t ticksPerFrame = 0;    // frame interval in time-base units
    bool keyFrame = false;
    int pictureType = 0;          // AVPictureType
};

Q_DECLARE_METATYPE(ClAvImage)
