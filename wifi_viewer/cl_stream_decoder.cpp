/*
 * Runs one stream at a time on its own thread and turns it into RGB pictures and decoded sound.
 * run() opens the URL, openStreams picks the decoders, and decodeLoop sends video packets through
 * gatherVideo and decodeVideo to handlePicture, and audio packets to decodeAudio. What a run owns
 * lives in RunState on that thread, while the atomic m_stop is how another thread ends it. A fatal
 * error in openStreams or decodeLoop throws CodecException, which run() catches, so RunState is
 * released on that way out too. startDecoder waits for the previous run before it changes anything
 * the thread reads.
 */
#include "wifi_viewer/cl_stream_decoder.h"

#include "common/recycled_images.h"
#include "wifi_viewer/cl_play_audio_thread.h"
#include "wifi_viewer/picture_join.h"

#include <QDebug>
#include <QList>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

// av_frame_free takes the pointer's address in order to null it; here that is the deleter's own
// copy.
struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

constexpr int kQueueLength = 2;
// Picture buffers of a run: the queue's, those on their way to the window and the one it shows.
constexpr int kPictureBuffers = kQueueLength + 4;

} // namespace

// Everything one run of the thread function owns; released however the run ends.
struct ClStreamDecoder::RunState {
    AVFormatContext *format = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    // Milliseconds from one picture to the next; 0 when the stream does not tell its rate.
    double frameInterval = 0.0;
    double timeBaseMs = 0.0;
    double ticksPerFrame = 0.0;
    // Below 1 until the first picture sets them, so that picture is not reported as a change of
    // resolution.
    int lastWidth = -1;
    int lastHeight = -1;
    // While true, pictures are skipped until a key frame comes, because other pictures build on
    // earlier ones. It is true at the start, after a change of size and after a late picture was
    // dropped.
    bool waitKeyFrame = true;
    int64_t lastPts = 0;
    QList<ClAvImage> queue; // converted pictures, not shown yet
    // Shared by video and audio decoding. That works because both run on this thread and
    // unreference the frame before the next use.
    FramePtr picture{av_frame_alloc()};
    std::unique_ptr<PictureJoin> join; // video packets into whole pictures
    RecycledImages buffers{kPictureBuffers};
    SwsContext *scaler = nullptr;

    // Each of these calls accepts a null pointer, so a run that ended halfway through its set-up
    // is released the same way as a complete one.
    ~RunState()
    {
        sws_freeContext(scaler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

ClStreamDecoder::ClStreamDecoder(QObject *parent) : QThread(parent) {}

ClStreamDecoder::~ClStreamDecoder()
{
    if (isRunning()) {
        m_stop = true;
        if (!wait(1000)) {
            // Destroying a running thread would abort the program; the interrupt callback ends it soon.
            qDebug("StreamDecoder still running after 1000 ms");
            wait();
        }
    }
    releaseAudioThread();
}

// Call it only while run() is not active: decodeAudio uses m_audioThread without a lock. Both
// callers wait for the thread first.
void ClStreamDecoder::releaseAudioThread()
{
    delete m_audioThread; // waits for the audio thread
    m_audioThread = nullptr;
}

// A call with the URL already playing changes nothing. With another URL the caller blocks until
// the old run has ended.
void ClStreamDecoder::startDecoder(const QString &url)
{
    if (isRunning() && url == m_url)
        return;
    if (isRunning()) {
        m_stop = true;
        wait();
    }
    releaseAudioThread();
    // run() does not clear the flag itself; left set, it would make the interrupt callback abort
    // the new run while it opens the stream.
    m_stop = false;
    m_buffersMadeForFirstPicture = -1;
    m_url = url;
    start(InheritPriority);
}

void ClStreamDecoder::initFfmpeg()
{
    av_log_set_level(AV_LOG_ERROR);
    avformat_network_init();
    // A queued connection, as used between threads, can carry a ClAvImage only if Qt knows the
    // type by name.
    qRegisterMetaType<ClAvImage>("ClAvImage");
}

// FFmpeg calls this during blocking network operations and gives up the operation when it returns
// non-zero. stopFlag is the address of m_stop, set in run().
int ClStreamDecoder::interruptCallback(void *stopFlag)
{
    return static_cast<std::atomic<bool> *>(stopFlag)->load() ? 1 : 0;
}

void ClStreamDecoder::run()
{
    if (m_url.isEmpty())
        return;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "buffer_size", "3000000", 0);
    if (m_tcp) {
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        av_dict_set(&options, "sdp_flags", "rtcp_to_source", 0);
    }

    RunState state;
    state.format = avformat_alloc_context();
    if (!state.format || !state.picture) {
        av_dict_free(&options);
        qDebug("init 0x%x", -AVERROR(ENOMEM));
        emit sigError();
        return;
    }
    // Installed before opening, so that stopping also ends an open on a server that never answers.
    state.format->interrupt_callback.callback = &ClStreamDecoder::interruptCallback;
    state.format->interrupt_callback.opaque = &m_stop;
    // Packets read while probing are not kept: decoding starts with the packets that follow.
    state.format->flags |= AVFMT_FLAG_NOBUFFER;

    const QByteArray url = m_url.toLatin1();
    // On failure this also sets state.format to null, which leaves the destructor of RunState
    // nothing to close.
    const int opened = avformat_open_input(&state.format, url.constData(), nullptr, &options);
    // The open call puts the options it did not recognise back into the dictionary, so it has to
    // be freed after success as well as failure.
    av_dict_free(&options);
    if (opened != 0) {
        // avformat_open_input has freed the context.
        qDebug("init 0x%x", -opened);
        emit sigError();
        return;
    }

    // An exception leaving run() would terminate the program. Caught here, it ends this run only.
    try {
        openStreams(state);
        decodeLoop(state);
    } catch (const QException &e) {
        qDebug("StreamDecoder error : %s", e.what());
    }
}

void ClStreamDecoder::openStreams(RunState &state)
{
    const int found = avformat_find_stream_info(state.format, nullptr);
    if (found < 0) {
        qDebug("find stream 0x%x", -found);
        emit sigError();
        throw CodecException();
    }
    av_dump_format(state.format, 0, state.format->url, 0);

    // An index is set only once its decoder is open. If the first video stream cannot be opened, a
    // later one still gets its turn, and the same holds for audio.
    for (unsigned i = 0; i < state.format->nb_streams && (state.videoIndex < 0 || state.audioIndex < 0); ++i) {
        const AVStream *stream = state.format->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        const bool isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO && state.videoIndex < 0;
        const bool isAudio = parameters->codec_type == AVMEDIA_TYPE_AUDIO && state.audioIndex < 0;
        if (!isVideo && !isAudio)
            continue;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        // codec is null when no decoder is known for the stream. The context can still be
        // allocated, and the checks below free it again.
        AVCodecContext *context = avcodec_alloc_context3(codec);
        if (!context)
            continue;
        int result = avcodec_parameters_to_context(context, parameters);
        context->pkt_timebase = stream->time_base;
        if (isVideo) {
            AVDictionary *options = nullptr;
            av_dict_set(&options, "idct", "simplemmx", 0);
            av_dict_set(&options, "flags2", "fast", 0);
            av_dict_set(&options, "skip_frame", "default", 0);
            if (result >= 0 && codec)
                result = avcodec_open2(context, codec, &options);
            av_dict_free(&options);
            if (result < 0 || !codec) {
                qDebug("ERROR avcodec_open2");
                avcodec_free_context(&context);
                continue;
            }
            state.video = context;
            state.videoIndex = int(i);
        } else {
            if (result >= 0 && codec)
                result = avcodec_open2(context, codec, nullptr);
            if (result < 0 || !codec) {
                avcodec_free_context(&context); // the stream plays without sound
                continue;
            }
            state.audio = context;
            state.audioIndex = int(i);
            // startDecoder has released the previous run's audio thread, and the loop accepts one
            // audio stream at most, so no earlier object is overwritten.
            m_audioThread = new ClPlayAudioThread();
            m_audioThread->setupAudio(state.audio); // a failed set-up plays nothing
        }
    }

    // Sound alone is not played: a stream without usable video ends the run.
    if (state.videoIndex < 0) {
        qDebug("no video stream");
        emit sigError();
        throw CodecException();
    }

    state.join = std::make_unique<PictureJoin>(state.video->codec_id == AV_CODEC_ID_H264);
    const AVStream *video = state.format->streams[state.videoIndex];
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate; // RTP often leaves the average unknown
    // Frames per second turned into milliseconds: a rate of 25/1 gives 1 / 25 * 1000 = 40.
    state.frameInterval = (rate.num > 0 && rate.den > 0) ? double(rate.den) / rate.num * 1000.0 : 0.0;
    state.timeBaseMs = double(video->time_base.num) / video->time_base.den * 1000.0;
    // At 40 ms per picture and a time base of 1/90000 s, a tick lasts about 0.0111 ms, which gives
    // about 3600 ticks per picture. An unknown rate gives 0.
    state.ticksPerFrame = state.timeBaseMs > 0.0 ? state.frameInterval / state.timeBaseMs : 0.0;
    qDebug("avg_frame_rate %d %d dTimeBase %f", video->avg_frame_rate.den, video->avg_frame_rate.num,
           state.timeBaseMs);

    // The buffers of the first pictures are made (and their pages touched) now, while the next key frame is
    // on its way, rather than by the first conversions.
    state.buffers.prepare(video->codecpar->width, video->codecpar->height, QImage::Format_RGB888, kQueueLength + 1);
}

void ClStreamDecoder::decodeLoop(RunState &state)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw CodecException();
    // Notices a stop between packets. During a blocking read it is the interrupt callback that
    // makes av_read_frame return.
    while (!m_stop) {
        const int result = av_read_frame(state.format, packet.get());
        // No packet is ready yet, which is not an error; going round the loop also looks at m_stop
        // again.
        if (result == AVERROR(EAGAIN)) {
            qDebug("got EAGAIN");
            continue;
        }
        if (result < 0) {
            qDebug("Failed to av_read_frame");
            emit sigError();
            throw CodecException();
        }
        if (packet->stream_index == state.videoIndex)
            gatherVideo(state, packet.get());
        else if (packet->stream_index == state.audioIndex && m_audioThread)
            decodeAudio(state, packet.get());
        // The same packet object serves every read, so its data has to be let go before the next
        // one, also for streams that are not decoded.
        av_packet_unref(packet.get());
    }
}

void ClStreamDecoder::gatherVideo(RunState &state, const AVPacket *packet)
{
    state.join->push(packet, [&](const AVPacket *whole) { decodeVideo(state, whole); });
}

void ClStreamDecoder::decodeVideo(RunState &state, const AVPacket *packet)
{
    if (avcodec_send_packet(state.video, packet) < 0)
        return; // a damaged packet costs its picture only
    // One packet can yield no picture or several. Receiving until nothing is left keeps the
    // decoder ready to accept the next packet.
    while (avcodec_receive_frame(state.video, state.picture.get()) == 0) {
        handlePicture(state, state.picture.get(), packet);
        av_frame_unref(state.picture.get());
    }
}

void ClStreamDecoder::decodeAudio(RunState &state, const AVPacket *packet)
{
    if (avcodec_send_packet(state.audio, packet) < 0)
        return;
    while (avcodec_receive_frame(state.audio, state.picture.get()) == 0) {
        // The frame is unreferenced right after this call, so pushAudioFrame has to take what it
        // needs before it returns.
        m_audioThread->pushAudioFrame(state.picture.get());
        av_frame_unref(state.picture.get());
    }
}

void ClStreamDecoder::handlePicture(RunState &state, const AVFrame *picture, const AVPacket *packet)
{
    if (state.lastWidth < 1 || state.lastHeight < 1) {
        state.lastWidth = picture->width;
        state.lastHeight = picture->height;
    } else if (picture->width != state.lastWidth || picture->height != state.lastHeight) {
        emit sigChangeResolution(QSize(picture->width, picture->height));
        // Decoding goes on in the new size from a key frame. If this picture is one, it passes the
        // check below and is used at once.
        state.waitKeyFrame = true;
        state.queue.clear(); // pictures of the old size are not shown
        state.lastWidth = picture->width;
        state.lastHeight = picture->height;
    }

    if (state.waitKeyFrame) {
        if (!picture->key_frame) {
            state.queue.clear();
            return;
        }
        state.waitKeyFrame = false;
    }
    // A gap in the packet times means pictures are missing. With lastPts 7200 and a duration of
    // 3600, a packet at 10800 passes; one at 14400 is dropped, and so is everything up to the next
    // key frame.
    if (m_dropLateFrames && !picture->key_frame && packet->pts > state.lastPts + packet->duration) {
        state.waitKeyFrame = true;
        return;
    }
    state.lastPts = packet->pts;

    ClAvImage record = fromAvFrame(picture, state.frameInterval, int64_t(state.ticksPerFrame));
    // Each picture in a buffer of its own that nobody holds any more, as the USB viewer's pictures.
    QImage &buffer = state.buffers.take(picture->width, picture->height, QImage::Format_RGB888);
    if (m_buffersMadeForFirstPicture < 0)
        m_buffersMadeForFirstPicture = state.buffers.made();
    if (buffer.isNull() || !convertFrame(picture, buffer, &state.scaler))
        return;
    // QImage shares its pixels, so nothing is copied here. The buffer stays in use until the last
    // record holding it is gone.
    record.image = buffer;

    // The oldest picture leaves when a newer one needs its place: with a length of 2, the first is
    // posted once the third has been converted.
    if (state.queue.size() >= kQueueLength)
        m_pictures.post(state.queue.takeFirst());
    state.queue.append(record);
}

bool ClStreamDecoder::convertFrame(const AVFrame *source, QImage &target, SwsContext **scaler)
{
    if (!source || !scaler || source->width < 1 || source->height < 1)
        return false;
    // A shared image is replaced, not written to: whoever holds it keeps an unchanged picture, and
    // bits() below does not have to copy old pixels first. A null target gets its buffer here too.
    if (!target.isDetached() || target.size() != QSize(source->width, source->height)
        || target.format() != QImage::Format_RGB888)
        target = QImage(source->width, source->height, QImage::Format_RGB888);
    if (target.isNull())
        return false;
    // One scaler per run, made anew only when the picture's size or format changes.
    *scaler = sws_getCachedContext(*scaler, source->width, source->height, AVPixelFormat(source->format),
                                   source->width, source->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr);
    uint8_t *data[4] = {target.bits(), nullptr, nullptr, nullptr};
    // RGB24 is packed into one plane, so the other entries stay empty. The real line length is
    // passed because QImage pads lines to four bytes: 638 pixels take 1914 bytes, stored as 1916.
    int lines[4] = {int(target.bytesPerLine()), 0, 0, 0};
    if (!*scaler || sws_scale(*scaler, source->data, source->linesize, 0, source->height, data, lines) <= 0) {
        // Emptied so that the caller cannot take a partly written buffer for a picture.
        target = QImage();
        return false;
    }
    return true;
}

ClAvImage ClStreamDecoder::fromAvFrame(const AVFrame *frame, double frameInterval, int64_t ticksPerFrame)
{
    ClAvImage record;
    record.frameInterval = frameInterval;
    record.pts = frame->pts;
    record.pktDts = frame->pkt_dts;
    record.ticksPerFrame = ticksPerFrame;
    record.keyFrame = frame->key_frame != 0;
    record.pictureType = frame->pict_type;
    return record;
}
