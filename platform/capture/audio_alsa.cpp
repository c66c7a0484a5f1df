/*
 * Moves 16-bit stereo sound through ALSA devices opened non-blocking, so a pump() call makes a
 * bounded number of transfers and returns early when a device has nothing to give or no room. The
 * two open functions get their devices from openPcm and move them into a pump, which closes them
 * when it is destroyed. The pass-through forwards a chunk as soon as it is read, while the tone
 * keeps the unwritten end of its chunk for the next call. Sound lasts only as long as pump() keeps
 * being called.
 */
#include "platform/capture/audio_alsa.h"

#include <QDebug>

#include <alsa/asoundlib.h>

#include <cmath>
#include <vector>

namespace platform {
namespace capture {

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;
// Microseconds: 200 ms, or ten chunks, roughly how long the output can play between two pump()
// calls before it runs dry.
constexpr unsigned kLatencyUs = 200000;
constexpr snd_pcm_uframes_t kChunkFrames = 960;     // 20 ms

void quietAlsa(const char *, int, const char *, int, const char *, ...)
{
}

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const
    {
        if (pcm)
            snd_pcm_close(pcm);
    }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

Pcm openPcm(const char *name, snd_pcm_stream_t direction)
{
    // The handler is global to alsa-lib, so its own messages are silenced for the whole process;
    // failures here are logged below instead.
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t *raw = nullptr;
    int rc = snd_pcm_open(&raw, name, direction, SND_PCM_NONBLOCK);
    // Taking ownership before the parameters are set closes the device when that step fails.
    Pcm pcm(rc < 0 ? nullptr : raw);
    if (rc >= 0)
        rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kRate,
                                1, kLatencyUs);
    if (rc < 0) {
        qDebug() << "capture: can't open sound device" << name << "-" << snd_strerror(rc);
        return nullptr;
    }
    return pcm;
}

// Writes what fits without waiting and starts playing once something is
// queued (the start threshold may never be met exactly); returns the frames written.
snd_pcm_sframes_t writeSome(snd_pcm_t *pcm, const qint16 *samples, snd_pcm_uframes_t frames)
{
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples, frames);
    if (n == -EPIPE || n == -ESTRPIPE) {
        // After an underrun, recovery leaves the stream prepared but not running, hence the retry
        // and the start below.
        snd_pcm_recover(pcm, int(n), 1);
        n = snd_pcm_writei(pcm, samples, frames);
    }
    if (n > 0 && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(pcm);
    // A full buffer (-EAGAIN) and real errors both become 0, so callers deal only with a frame
    // count.
    return n < 0 ? 0 : n;
}

class PassThrough : public AudioPump {
public:
    PassThrough(Pcm in, Pcm out) : m_in(std::move(in)), m_out(std::move(out)), m_buffer(kChunkFrames * kChannels)
    {
        snd_pcm_start(m_in.get());
    }

    void pump() override
    {
        // At most 8 chunks, 160 ms of sound, so a backlog can't hold up the streaming thread.
        for (int round = 0; round < 8; ++round) {
            snd_pcm_sframes_t n = snd_pcm_readi(m_in.get(), m_buffer.data(), kChunkFrames);
            if (n == -EPIPE || n == -ESTRPIPE) {
                snd_pcm_recover(m_in.get(), int(n), 1);
                // Recovery from an overrun only prepares the stream; without a new start it would
                // capture nothing more.
                snd_pcm_start(m_in.get());
                return;
            }
            if (n <= 0)
                return;
            writeSome(m_out.get(), m_buffer.data(), snd_pcm_uframes_t(n));   // what does not fit is dropped
        }
    }

private:
    Pcm m_in;
    Pcm m_out;
    std::vector<qint16> m_buffer;
};

class Tone : public AudioPump {
public:
    Tone(Pcm out, int frequencyHz) : m_out(std::move(out)), m_step(2.0 * M_PI * frequencyHz / kRate),
        m_buffer(kChunkFrames * kChannels)
    {
    }

    void pump() override
    {
        for (int round = 0; round < 16; ++round) {
            const snd_pcm_sframes_t room = snd_pcm_avail_update(m_out.get());
            if (room == -EPIPE || room == -ESTRPIPE) {
                snd_pcm_recover(m_out.get(), int(room), 1);
                continue;
            }
            if (room <= 0)
                return;
            if (m_pending == 0)
                fill();
            // Resumes behind what was already written: with 200 of 960 frames pending, it starts
            // at frame 760, which is sample 1520.
            const snd_pcm_sframes_t n = writeSome(m_out.get(), m_buffer.data() + (kChunkFrames - m_pending) * kChannels,
                                                  qMin(m_pending, snd_pcm_uframes_t(room)));
            if (n <= 0)
                return;
            m_pending -= snd_pcm_uframes_t(n);
        }
    }

private:
    void fill()
    {
        for (snd_pcm_uframes_t i = 0; i < kChunkFrames; ++i) {
            const auto v = qint16(std::lround(8000.0 * std::sin(m_phase)));
            // The phase carries over from chunk to chunk, so the wave has no jump where they meet;
            // the wrap keeps it below one turn.
            m_phase = std::fmod(m_phase + m_step, 2.0 * M_PI);
            for (unsigned c = 0; c < kChannels; ++c)
                m_buffer[i * kChannels + c] = v;
        }
        m_pending = kChunkFrames;
    }

    Pcm m_out;
    double m_step;
    double m_phase = 0;
    std::vector<qint16> m_buffer;
    snd_pcm_uframes_t m_pending = 0;
};

} // namespace

std::unique_ptr<AudioPump> openAlsaPassThrough(const QString &captureDevice)
{
    Pcm in = openPcm(captureDevice.toLocal8Bit().constData(), SND_PCM_STREAM_CAPTURE);
    if (!in)
        return nullptr;
    Pcm out = openPcm("default", SND_PCM_STREAM_PLAYBACK);
    if (!out)
        return nullptr;
    return std::make_unique<PassThrough>(std::move(in), std::move(out));
}

std::unique_ptr<AudioPump> openAlsaTone(int frequencyHz)
{
    Pcm out = openPcm("default", SND_PCM_STREAM_PLAYBACK);
    if (!out)
        return nullptr;
    return std::make_unique<Tone>(std::move(out), frequencyHz);
}

} // namespace capture
} // namespace platform
