// Sound on the default output through alsa-lib, pumped without blocking from
// the streaming thread: a camera's capture device passed through, or a tone.
#pragma once

#include "platform/capture/stream.h"

#include <QString>

namespace platform {
namespace capture {

// Plays the ALSA capture device (such as "plughw:2,0") on the default output;
// nullptr when either end can't be opened (logged).
std::unique_ptr<AudioPump> openAlsaPassThrough(const QString &captureDevice);

// Plays a sine tone of the frequency on the default output; nullptr when there
// is no output (logged).
std::unique_ptr<AudioPump> openAlsaTone(int frequencyHz);

} // namespace capture
} // namespace platform
