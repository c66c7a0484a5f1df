// A playback stream on the system's default sound output, through alsa-lib (which reaches a sound server through
// its own plug-in). Every connection to the output belongs to the stream: it is opened, written and closed by the
// thread that owns the stream, and closing it ends that connection before anything of it is freed.
#pragma once

#include <QtGlobal>
#include <memory>

struct _snd_pcm;

namespace platform {
namespace sound {

class SoundOutput {
public:
    // Signed 16-bit little-endian interleaved samples, with room for `bufferUs` of sound; null when the output
    // cannot be opened (logged).
    static std::unique_ptr<SoundOutput> open(int channels, int rate, unsigned bufferUs);
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // Never waits: the bytes taken (whole frames; 0 when the output is full), or -1 on a failure it cannot
    // recover from. A piece shorter than one frame is taken and dropped.
    qint64 write(const char *data, qint64 size);
    // Bytes the output plays per period.
    int periodBytes() const { return m_periodBytes; }

private:
    SoundOutput(_snd_pcm *pcm, int frameBytes, int periodBytes);

    _snd_pcm *m_pcm;
    int m_frameBytes;
    int m_periodBytes;
};

} // namespace sound
} // namespace platform
