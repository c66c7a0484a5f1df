#include "wifi_viewer/cl_audio_sink.h"

#include "platform/sound/sound_output.h"

#include <QIODevice>

namespace {

// Qt Multimedia's sound server back end shares one connection among all outputs of the process and tears it down
// at exit without holding that connection's lock, while the connection's own thread may still be running: now and
// then the program then aborts in libpulse at its very end. The platform's output owns its connection and closes it
// on the thread that uses it.
class OutputDevice : public QIODevice {
public:
    explicit OutputDevice(platform::sound::SoundOutput &output) : m_output(output) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override { return m_output.write(data, size); }

private:
    platform::sound::SoundOutput &m_output;
};

class SystemAudioSink : public ClAudioSink {
public:
    explicit SystemAudioSink(const QAudioFormat &format) : m_format(format) {}

    QIODevice *start() override
    {
        m_device.reset();
        m_output.reset();
        // One second of sound.
        m_output = platform::sound::SoundOutput::open(m_format.channelCount(), m_format.sampleRate(), 1000000);
        if (!m_output)
            return nullptr;
        m_device = std::make_unique<OutputDevice>(*m_output);
        return m_device.get();
    }

    int periodBytes() const override { return m_output ? m_output->periodBytes() : 0; }

private:
    QAudioFormat m_format;
    std::unique_ptr<platform::sound::SoundOutput> m_output;
    std::unique_ptr<OutputDevice> m_device; // declared last: gone before the output it writes into
};

} // namespace

std::unique_ptr<ClAudioSink> createSystemAudioSink(const QAudioFormat &format)
{
    // Signed 16-bit little-endian samples only: what the audio playback thread makes.
    if (format.sampleSize() != 16 || format.sampleType() != QAudioFormat::SignedInt
        || format.byteOrder() != QAudioFormat::LittleEndian)
        return nullptr;
    return std::make_unique<SystemAudioSink>(format);
}
