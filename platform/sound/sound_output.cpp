#include "platform/sound/sound_output.h"

#include <QDebug>

#include <alsa/asoundlib.h>

namespace platform {
namespace sound {

namespace {

void quietAlsa(const char *, int, const char *, int, const char *, ...)
{
}

// Playing starts (and, through a sound server, starts again after the output ran dry) once a period is queued,
// not a full buffer: sound from a live stream comes at the rate it plays, so a full buffer may never come.
int startAfter(snd_pcm_t *pcm, snd_pcm_uframes_t frames)
{
    snd_pcm_sw_params_t *params = nullptr;
    snd_pcm_sw_params_alloca(&params);
    int rc = snd_pcm_sw_params_current(pcm, params);
    if (rc >= 0)
        rc = snd_pcm_sw_params_set_start_threshold(pcm, params, frames);
    if (rc >= 0)
        rc = snd_pcm_sw_params(pcm, params);
    return rc;
}

} // namespace

std::unique_ptr<SoundOutput> SoundOutput::open(int channels, int rate, unsigned bufferUs)
{
    if (channels < 1 || rate < 1)
        return nullptr;
    snd_lib_error_set_handler(quietAlsa);
    snd_pcm_t *pcm = nullptr;
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc >= 0)
        rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                                unsigned(rate), 1, bufferUs);
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (rc >= 0)
        rc = snd_pcm_get_params(pcm, &bufferFrames, &periodFrames);
    if (rc >= 0)
        rc = startAfter(pcm, periodFrames);
    if (rc < 0) {
        qDebug() << "sound: can't open the default output -" << snd_strerror(rc);
        if (pcm)
            snd_pcm_close(pcm);
        return nullptr;
    }
    const int frameBytes = channels * 2;
    return std::unique_ptr<SoundOutput>(new SoundOutput(pcm, frameBytes, int(periodFrames) * frameBytes));
}

SoundOutput::SoundOutput(snd_pcm_t *pcm, int frameBytes, int periodBytes)
    : m_pcm(pcm), m_frameBytes(frameBytes), m_periodBytes(periodBytes)
{
}

SoundOutput::~SoundOutput()
{
    snd_pcm_close(m_pcm);
}

qint64 SoundOutput::write(const char *data, qint64 size)
{
    const auto frames = snd_pcm_uframes_t(size / m_frameBytes);
    if (frames == 0)
        return size < 0 ? -1 : size;
    snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, frames);
    if (written == -EPIPE || written == -ESTRPIPE) {
        // An underrun (the stream paused longer than the buffer): start again from here.
        if (snd_pcm_recover(m_pcm, int(written), 1) < 0)
            return -1;
        written = snd_pcm_writei(m_pcm, data, frames);
    }
    if (written == -EAGAIN)
        return 0;
    if (written < 0)
        return -1;
    return qint64(written) * m_frameBytes;
}

} // namespace sound
} // namespace platform
