// Plays the sound track of the RTSP stream: decoded frames become blocks of
// signed 16-bit interleaved samples, written by this thread into the sound output.
#pragma once

#include "wifi_viewer/cl_audio_sink.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <atomic>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

class ClPlayAudioThread : public QThread {
    Q_OBJECT
public:
    explicit ClPlayAudioThread(ClAudioSinkFactory sinkFactory = createSystemAudioSink);
    ~ClPlayAudioThread() override;

    // Called on the decoder thread once per stream, before the first frame.
    bool setupAudio(const AVCodecContext *context);
    // Called on the decoder thread for every decoded frame; never blocks on the output.
    void pushAudioFrame(const AVFrame *frame);

    // The queue holds at most one second of sound; the oldest blocks make room for new ones.
    qint64 queuedBytes() const;
    quint64 droppedBlocks() const;

protected:
    void run() override;

private:
    bool takeBlock(QByteArray *block);
    void writeBlock(QIODevice *device, const QByteArray &block, unsigned long pauseMs);
    void freeResampler();

    std::atomic<bool> m_stop{false};
    ClAudioSinkFactory m_sinkFactory;
    SwrContext *m_resampler = nullptr;
    int m_inChannels = 0;
    int m_inRate = 0;
    AVSampleFormat m_inFormat = AV_SAMPLE_FMT_NONE;

    mutable QMutex m_mutex;     // guards the members below
    QAudioFormat m_format;
    QList<QByteArray> m_blocks;
    qint64 m_queuedBytes = 0;
    quint64 m_droppedBlocks = 0;
};
