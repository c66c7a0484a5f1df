// What a backend gives the generic graph: a filter that can open a stream of
// raw frames in its current format, and the sound of an audio input.
#pragma once

#include "platform/capture/capture.h"

#include <cstddef>
#include <memory>

namespace platform {
namespace capture {

struct RawFrame {
    Subtype subtype = Subtype::Unknown;
    int width = 0;
    int height = 0;
    const uchar *data = nullptr;
    std::size_t bytes = 0;
    std::size_t stride = 0;     // bytes per line of a packed format as the driver lays it out (0: no padding)
    qint64 timestampUs = 0;     // monotonic, microseconds
    bool damaged = false;       // the device flagged the frame as bad
    int slot = -1;              // the source's own buffer number
};

// One open stream. Created and destroyed on the owner thread (destruction
// ends streaming); next() and release() are called on the streaming thread.
class FrameSource {
public:
    enum class Next { Frame, Timeout, Error };
    virtual ~FrameSource() = default;
    // Waits at most timeoutMs for a frame. On Error *error holds the reason
    // and the stream is over.
    virtual Next next(RawFrame *frame, int timeoutMs, HResult *error) = 0;
    // Hands the frame's buffer back once it has been read.
    virtual void release(const RawFrame &frame) = 0;
};

// Plays sound while a graph runs. pump() moves what is due, without blocking;
// it is called on the streaming thread at least every few milliseconds.
class AudioPump {
public:
    virtual ~AudioPump() = default;
    virtual void pump() = 0;
};

class StreamingFilter : public CaptureFilter {
public:
    // Opens a stream in the current format (GetFormat); a failure is the
    // reason (E_Busy, E_DeviceNotConnected, ...).
    virtual HResult openStream(std::unique_ptr<FrameSource> *source) = 0;
    // While a stream is open SetFormat answers VFW_E_WrongState.
    virtual void setStreaming(bool streaming) = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool audioPresent(const AudioInput &input) = 0;
    // The pump for the input, or nullptr when there is no sound output or the
    // input can't be opened (already logged).
    virtual std::unique_ptr<AudioPump> openAudio(const AudioInput &input) = 0;
};

} // namespace capture
} // namespace platform
