#include "wifi_viewer/cl_audio_sink.h"

#include <QAudioOutput>
#include <QDebug>

namespace {

class SystemAudioSink : public ClAudioSink {
public:
    explicit SystemAudioSink(const QAudioFormat &format) : m_output(format)
    {
        // One second of sound.
        m_output.setBufferSize(format.sampleSize() / 8 * format.channelCount() * format.sampleRate());
    }

    QIODevice *start() override
    {
        if (m_output.state() == QAudio::ActiveState)
            m_output.stop();
        QIODevice *device = m_output.start();
        if (m_output.error() != QAudio::NoError) {
            qDebug("audio output error %d", int(m_output.error()));
            return nullptr;
        }
        return device;
    }

    int periodBytes() const override { return m_output.periodSize(); }

private:
    QAudioOutput m_output;
};

} // namespace

std::unique_ptr<ClAudioSink> createSystemAudioSink(const QAudioFormat &format)
{
    return std::make_unique<SystemAudioSink>(format);
}
