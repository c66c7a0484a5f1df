// Receives the camera's RTSP stream, decodes its video (and, through the audio
// playback thread, its sound) and hands each picture to the window as a ClAvImage.
#pragma once

#include "common/newest_picture.h"
#include "wifi_viewer/cl_av_image.h"

#include <QException>
#include <QSize>
#include <QString>
#include <QThread>
#include <atomic>

struct AVFrame;
struct AVPacket;
struct SwsContext;
class ClPlayAudioThread;

// Ends the decoder thread after a fatal error; carries no text of its own.
class CodecException : public QException {
public:
    void raise() const override { throw *this; }
    CodecException *clone() const override { return new CodecException(*this); }
};

class ClStreamDecoder : public QThread {
    Q_OBJECT
public:
    explicit ClStreamDecoder(QObject *parent = nullptr);
    ~ClStreamDecoder() override;

    void setDropLateFrames(bool drop) { m_dropLateFrames = drop; }
    void startDecoder(const QString &url);
    void stopDecoder() { m_stop = true; }

    // The audio thread of the last run, if its stream had sound. Read it only while the thread is not running.
    ClPlayAudioThread *audioThread() const { return m_audioThread; }
    // Picture buffers the run had to make when its first picture came (0: made ready while the stream opened);
    // -1 until the first picture.
    int buffersMadeForFirstPicture() const { return m_buffersMadeForFirstPicture; }
    // Pictures that a newer one replaced before the window's thread got them.
    quint64 droppedPictures() const { return m_pictures.dropped(); }

    // Once per process, before the first decoder runs.
    static void initFfmpeg();
    static int interruptCallback(void *stopFlag);
    // Converts source into target, an RGB888 picture of its size: target's own buffer when it has the right shape
    // and nobody else holds it, else a new one. The scaler is kept for the next picture and freed by the caller.
    static bool convertFrame(const AVFrame *source, QImage &target, SwsContext **scaler);
    // The record of a decoded frame's timing and kind; its picture comes from convertFrame.
    static ClAvImage fromAvFrame(const AVFrame *frame, double frameInterval, int64_t ticksPerFrame);

signals:
    void sigError();
    void sigImage(ClAvImage img);
    void sigChangeResolution(QSize size);

protected:
    void run() override;

private:
    struct RunState;
    void openStreams(RunState &state);
    void decodeLoop(RunState &state);
    void gatherVideo(RunState &state, const AVPacket *packet);
    void decodeVideo(RunState &state, const AVPacket *packet);
    void decodeAudio(RunState &state, const AVPacket *packet);
    void handlePicture(RunState &state, const AVFrame *picture, const AVPacket *packet);
    void releaseAudioThread();

    QString m_url;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_buffersMadeForFirstPicture{-1};
    ClPlayAudioThread *m_audioThread = nullptr;
    bool m_tcp = false;
    bool m_dropLateFrames = false;
    // sigImage is emitted on the thread this object lives in, with the newest picture.
    NewestPicture<ClAvImage> m_pictures{this, [this](ClAvImage picture) { emit sigImage(std::move(picture)); }};
};
