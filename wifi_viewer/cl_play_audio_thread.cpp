#include "wifi_viewer/cl_play_audio_thread.h"

#include <QIODevice>
#include <QMutexLocker>
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kBytesPerSample = 2; // signed 16-bit

// How long to wait for room in a full output: about one period, within sane limits.
unsigned long periodMs(const QAudioFormat &format, int periodBytes)
{
    const int bytesPerSecond = format.bytesForDuration(1000000);
    if (bytesPerSecond <= 0 || periodBytes <= 0)
        return 10;
    return std::clamp<unsigned long>(static_cast<unsigned long>(qint64(periodBytes) * 1000 / bytesPerSecond), 1, 50);
}

} // namespace

ClPlayAudioThread::ClPlayAudioThread(ClAudioSinkFactory sinkFactory) : m_sinkFactory(std::move(sinkFactory)) {}

ClPlayAudioThread::~ClPlayAudioThread()
{
    m_stop = true;
    quit();
    wait();
    freeResampler();
}

void ClPlayAudioThread::freeResampler()
{
    swr_free(&m_resampler);
    m_inChannels = 0;
    m_inRate = 0;
    m_inFormat = AV_SAMPLE_FMT_NONE;
}

bool ClPlayAudioThread::setupAudio(const AVCodecContext *context)
{
    {
        QMutexLocker lock(&m_mutex);
        m_blocks.clear();
        m_queuedBytes = 0;
    }
    if (!context)
        return false;

    QAudioFormat format;
    format.setChannelCount(context->ch_layout.nb_channels);
    format.setSampleRate(context->sample_rate);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    if (!format.isValid() || format.channelCount() < 1 || format.sampleRate() < 1
        || context->sample_fmt == AV_SAMPLE_FMT_NONE)
        return false;

    // Same rate and layout out as in: only the sample format changes.
    freeResampler();
    AVChannelLayout layout{};
    if (context->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, context->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &context->ch_layout) < 0)
        return false;
    int result = swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_S16, context->sample_rate,
                                     &layout, context->sample_fmt, context->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (result < 0 || swr_init(m_resampler) < 0) {
        freeResampler();
        QMutexLocker lock(&m_mutex);
        m_format = QAudioFormat();
        return false;
    }
    m_inChannels = context->ch_layout.nb_channels;
    m_inRate = context->sample_rate;
    m_inFormat = context->sample_fmt;

    QMutexLocker lock(&m_mutex);
    m_format = format;
    return true;
}

void ClPlayAudioThread::pushAudioFrame(const AVFrame *frame)
{
    if (!m_resampler || !frame || frame->nb_samples <= 0)
        return;
    // A frame that does not match the set-up cannot be converted.
    if (frame->format != m_inFormat || frame->sample_rate != m_inRate || frame->ch_layout.nb_channels != m_inChannels)
        return;

    const int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
    if (capacity <= 0)
        return;
    const int frameBytes = m_inChannels * kBytesPerSample;
    QByteArray block(capacity * frameBytes, Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(block.data());
    const int converted = swr_convert(m_resampler, &out, capacity,
                                      const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (converted <= 0)
        return;
    block.resize(converted * frameBytes);

    {
        QMutexLocker lock(&m_mutex);
        // An output that does not take the sound (stalled, or slower than the stream) must not
        // make the queue grow: the oldest sound goes first.
        const qint64 limit = qMax<qint64>(block.size(), m_format.bytesForDuration(1000000));
        while (!m_blocks.isEmpty() && m_queuedBytes + block.size() > limit) {
            m_queuedBytes -= m_blocks.takeFirst().size();
            ++m_droppedBlocks;
        }
        m_queuedBytes += block.size();
        m_blocks.append(block);
    }
    if (isRunning())
        quit(); // back to the queue; a quit before the event loop runs makes it return at once
    else
        start(InheritPriority);
}

qint64 ClPlayAudioThread::queuedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_queuedBytes;
}

quint64 ClPlayAudioThread::droppedBlocks() const
{
    QMutexLocker lock(&m_mutex);
    return m_droppedBlocks;
}

bool ClPlayAudioThread::takeBlock(QByteArray *block)
{
    QMutexLocker lock(&m_mutex);
    if (m_blocks.isEmpty())
        return false;
    *block = m_blocks.takeFirst();
    m_queuedBytes -= block->size();
    return true;
}

void ClPlayAudioThread::writeBlock(QIODevice *device, const QByteArray &block, unsigned long pauseMs)
{
    qint64 written = 0;
    while (!m_stop && written < block.size()) {
        const qint64 accepted = device->write(block.constData() + written, block.size() - written);
        if (accepted < 0)
            return; // the output failed: drop the rest of this block
        if (accepted == 0)
            QThread::msleep(pauseMs); // the output is full: let it play about one period
        written += accepted;
    }
}

void ClPlayAudioThread::run()
{
    QAudioFormat format;
    std::unique_ptr<ClAudioSink> sink;
    QIODevice *device = nullptr;
    unsigned long pauseMs = 10;

    while (!m_stop) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_format != format) {
                format = m_format;
                lock.unlock();
                device = nullptr;
                sink.reset();
                if (format.isValid() && m_sinkFactory)
                    sink = m_sinkFactory(format);
                if (sink) {
                    device = sink->start(); // null: blocks are taken and dropped, the picture plays on
                    pauseMs = periodMs(format, sink->periodBytes());
                }
            }
        }
        QByteArray block;
        if (takeBlock(&block)) {
            if (device)
                writeBlock(device, block, pauseMs);
            continue;
        }
        exec();
    }
    device = nullptr;
    sink.reset();
}
