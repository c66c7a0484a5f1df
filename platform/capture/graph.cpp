/*
 * Runs a capture stream from opening to teardown and delivers its frames as RGB32. The owner's
 * calls set up the callback and sound, then Run opens the source, sizes the buffers and starts a
 * thread that loops in stream(). That loop pumps sound, waits briefly for a frame, converts it,
 * returns its buffer to the source and calls the receiver. The setup fields are read there without
 * a lock, so the callback and error handler can't be replaced until the thread has been joined.
 * Stop, Pause and the destructor share one teardown.
 */
#include "platform/capture/graph.h"

#include "platform/capture/convert.h"

#include <QDebug>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {
namespace capture {

namespace {

constexpr int kWaitSliceMs = 10;    // longest wait of the streaming thread before it checks stop and sound

class StreamingGraph : public FilterGraph {
public:
    StreamingGraph(std::shared_ptr<StreamingFilter> filter, AudioBackend *audio)
        : m_filter(std::move(filter)), m_audioBackend(audio)
    {
    }
    // The thread uses this object's members, and destroying a joinable std::thread would terminate
    // the program, so it is joined first.
    ~StreamingGraph() override { stopStreaming(); }

    // The type is checked but not stored, as the output is RGB32 anyway; acceptance just lets
    // GetConnectedMediaType answer.
    HResult SetMediaType(const MediaType &type) override
    {
        if (type.majorType != MajorType::Video || type.subtype != Subtype::RGB32
            || type.formatType != FormatType::VideoInfo)
            return VFW_E_TypeNotAccepted;
        m_grabberTypeSet = true;
        return S_Ok;
    }
    HResult SetBufferSamples(bool) override { return S_Ok; }
    // One-shot is refused because the loop runs on until it is stopped or the stream fails.
    HResult SetOneShot(bool on) override { return on ? E_InvalidArg : S_Ok; }

    HResult GetConnectedMediaType(MediaType *type) override
    {
        if (!type)
            return E_InvalidArg;
        if (!m_grabberTypeSet)
            return VFW_E_NotConnected;
        MediaType format;
        const HResult hr = m_filter->GetFormat(&format);
        if (hr < 0)
            return hr;
        *type = outputType(format);
        return S_Ok;
    }

    HResult SetCallback(SampleGrabberCB *callback, int method) override
    {
        if (method != 0 && method != 1)
            return E_InvalidArg;
        // The streaming thread reads these fields unlocked. A thread that ended by an error still
        // counts as joinable until Stop, Pause or a new Run joins it.
        if (m_thread.joinable())
            return VFW_E_WrongState;
        m_callback = callback;
        m_method = method;
        // Method 1 asks for plain buffers, so a PictureTarget is used as one only with method 0.
        m_target = method == 0 ? dynamic_cast<PictureTarget *>(callback) : nullptr;
        return S_Ok;
    }

    // Records the input without opening it; Run does that, so a call made while streaming takes
    // effect at the next Run.
    HResult RenderAudio(const AudioInput &input) override
    {
        if (!m_audioBackend || !m_audioBackend->audioPresent(input))
            return E_NotFound;
        m_audioInput = input;
        m_hasAudio = true;
        return S_Ok;
    }
    // Sound that is already playing goes on until stopStreaming destroys its pump.
    void ReleaseAudio() override
    {
        m_hasAudio = false;
        m_audioInput = AudioInput();
    }

    HResult Run() override;
    // Pausing closes the stream just as Stop does; only the reported state differs, and the next
    // Run opens the source again.
    HResult Pause() override
    {
        stopStreaming();
        m_state = GraphState::Paused;
        return S_Ok;
    }
    HResult Stop() override
    {
        stopStreaming();
        m_state = GraphState::Stopped;
        return S_Ok;
    }
    // The timeout is unused because Run, Pause and Stop have finished their change of state when
    // they return.
    HResult GetState(int, GraphState *state) override
    {
        if (!state)
            return E_InvalidArg;
        *state = m_state;
        return S_Ok;
    }

    // Ignored while the thread is joinable, since stream() calls the handler without a lock. The
    // handler runs on the streaming thread, so it must not call Run, Pause or Stop itself: they
    // would join the thread they are on.
    void setErrorHandler(std::function<void(HResult)> handler) override
    {
        if (!m_thread.joinable())
            m_errorHandler = std::move(handler);
    }
    // Both counters run over the graph's whole life; Run does not reset them.
    quint64 droppedFrames() const override { return m_dropped.load(); }
    quint64 deliveredFrames() const override { return m_delivered.load(); }

private:
    static MediaType outputType(const MediaType &format)
    {
        MediaType type;
        type.subtype = Subtype::RGB32;
        type.width = format.width;
        // A negative height marks top-down rows in the source format; -480 becomes 480, as buffer
        // sizes and frame checks need a positive one.
        type.height = format.height < 0 ? -format.height : format.height;
        type.avgTimePerFrame = format.avgTimePerFrame;
        return type;
    }

    void stopStreaming();
    void stream();
    bool convert(const RawFrame &frame);
    bool convertUpright(const RawFrame &frame, uchar *dst, int dstStride);
    bool convertInto(const RawFrame &frame, const PictureBuffer &picture);

    std::shared_ptr<StreamingFilter> m_filter;
    AudioBackend *m_audioBackend;
    SampleGrabberCB *m_callback = nullptr;
    // The same object as m_callback, not owned; when set, stream() fills its pictures instead of
    // calling SampleCB.
    PictureTarget *m_target = nullptr;
    int m_method = 0;
    bool m_grabberTypeSet = false;
    bool m_hasAudio = false;
    AudioInput m_audioInput;
    GraphState m_state = GraphState::Stopped;
    std::function<void(HResult)> m_errorHandler;

    // Owned by the streaming thread while it runs.
    std::unique_ptr<FrameSource> m_source;
    std::unique_ptr<AudioPump> m_audio;
    std::unique_ptr<MjpegDecoder> m_decoder;
    std::vector<uchar> m_picture;   // the bottom-up sample, or the whole picture before it is scaled
    std::vector<uchar> m_reduced;   // an MJPG frame decoded at a reduced size before it is scaled
    // Set by Run; frames whose size differs from it are dropped.
    MediaType m_type;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};   // streaming ended by an error
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_delivered{0};
};

HResult StreamingGraph::Run()
{
    // A joinable thread that has not ended means the graph is already running, so a second Run
    // changes nothing.
    if (m_thread.joinable()) {
        if (!m_ended.load())
            return S_Ok;
        stopStreaming();    // the stream ended by itself: open it anew
    }
    MediaType format;
    HResult hr = m_filter->GetFormat(&format);
    if (hr < 0)
        return hr;
    if (format.width <= 0 || format.height == 0)
        return VFW_E_InvalidMediaType;
    hr = m_filter->openStream(&m_source);
    // Success without a source counts as a failure too, as the thread would have nothing to read.
    if (hr < 0 || !m_source) {
        m_source.reset();
        return hr < 0 ? hr : E_Fail;
    }
    // Locks the format, so m_type and the buffer sized from it stay right until stopStreaming
    // unlocks it.
    m_filter->setStreaming(true);
    m_type = outputType(format);
    // Sized once per run: 640 x 480 takes 1228800 bytes. The conversions rely on this size and
    // don't check it again.
    m_picture.assign(std::size_t(m_type.width) * std::size_t(m_type.height) * 4, 0);
    if (format.subtype == Subtype::MJPG && !m_decoder)
        m_decoder = std::make_unique<MjpegDecoder>();
    // A missing pump is not an error; the picture runs without sound.
    if (m_hasAudio && m_audioBackend)
        m_audio = m_audioBackend->openAudio(m_audioInput);
    if (m_hasAudio && !m_audio)
        qDebug() << "capture: no sound for" << m_audioInput.friendlyName << "- playing the picture alone";
    // Both flags must be cleared before the thread starts, or it could see the stop request of the
    // previous run and leave at once.
    m_stop = false;
    m_ended = false;
    m_thread = std::thread(&StreamingGraph::stream, this);
    m_state = GraphState::Running;
    return S_Ok;
}

// The order matters: raise the flag, join, then destroy the source and pump, which the thread uses
// until it exits. The join lasts up to one wait slice plus any frame or callback in progress.
void StreamingGraph::stopStreaming()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_thread.join();
    m_source.reset();
    m_audio.reset();
    m_filter->setStreaming(false);
}

bool StreamingGraph::convert(const RawFrame &frame)
{
    // The size test protects m_picture, which has room for exactly one picture of m_type's size.
    if (frame.damaged || !frame.data || frame.width != m_type.width || frame.height != m_type.height)
        return false;
    switch (frame.subtype) {
    case Subtype::YUY2:
    case Subtype::YUYV:
        return yuyvToRgb32BottomUp(frame.data, frame.bytes, frame.width, frame.height,
                                   frame.stride ? frame.stride : std::size_t(frame.width) * 2, m_picture.data());
    case Subtype::MJPG:
        return m_decoder && m_decoder->decodeBottomUp(frame.data, frame.bytes, frame.width, frame.height,
                                                      m_picture.data());
    default:
        return false;
    }
}

// Leaves the frame's size and damage flag to convertInto, which has to test them first.
bool StreamingGraph::convertUpright(const RawFrame &frame, uchar *dst, int dstStride)
{
    switch (frame.subtype) {
    case Subtype::YUY2:
    case Subtype::YUYV:
        return yuyvToRgb32(frame.data, frame.bytes, frame.width, frame.height,
                           frame.stride ? frame.stride : std::size_t(frame.width) * 2, dst, dstStride);
    case Subtype::MJPG:
        return m_decoder && m_decoder->decode(frame.data, frame.bytes, frame.width, frame.height, dst, dstStride);
    default:
        return false;
    }
}

// Takes the cheapest of three routes: the same size is converted straight into the picture, MJPG
// is decoded reduced and then scaled, and packed 4:2:2 is converted whole and then scaled.
bool StreamingGraph::convertInto(const RawFrame &frame, const PictureBuffer &picture)
{
    if (frame.damaged || !frame.data || frame.width != m_type.width || frame.height != m_type.height)
        return false;
    if (!picture.data || picture.width <= 0 || picture.height <= 0 || picture.stride < picture.width * 4)
        return false;
    if (picture.width == frame.width && picture.height == frame.height)
        return convertUpright(frame, picture.data, picture.stride);
    if (frame.subtype == Subtype::MJPG)
        return m_decoder && m_decoder->decodeScaled(frame.data, frame.bytes, frame.width, frame.height, &m_reduced,
                                                    picture.data, picture.width, picture.height, picture.stride);
    // Whole first, then scaled once into the picture.
    const int wholeStride = frame.width * 4;
    // m_picture is free for this, since bottom-up samples are not made when a target is set.
    return convertUpright(frame, m_picture.data(), wholeStride)
        && scaleRgb32(m_picture.data(), frame.width, frame.height, wholeStride, picture.data, picture.width,
                      picture.height, picture.stride);
}

void StreamingGraph::stream()
{
    bool first = true;
    qint64 startUs = 0;
    while (!m_stop.load()) {
        // Pumped on each turn, timeouts included, so sound keeps moving when no frames arrive.
        if (m_audio)
            m_audio->pump();
        RawFrame frame;
        HResult error = S_Ok;
        const FrameSource::Next next = m_source->next(&frame, kWaitSliceMs, &error);
        if (next == FrameSource::Next::Timeout)
            continue;
        if (next == FrameSource::Next::Error) {
            qDebug() << "capture: the stream ended with error" << Qt::hex << quint32(error);
            // Set before the handler is called, so a Run it prompts on the owner thread reopens
            // the stream instead of answering S_Ok.
            m_ended = true;
            if (m_errorHandler)
                m_errorHandler(error);
            return;
        }
        if (m_target) {
            PictureBuffer picture;
            const bool lent = m_target->beginPicture(frame.width, frame.height, &picture);
            const bool ok = lent && convertInto(frame, picture);
            const qint64 timestampUs = frame.timestampUs;
            // Released right after conversion, so the source has its buffer back before the
            // receiver starts work.
            m_source->release(frame);
            if (!ok) {
                // A lent picture is handed back even when conversion failed, with false to mark it
                // unusable; a refused one gets no endPicture.
                if (lent)
                    m_target->endPicture(0.0, false);
                ++m_dropped;
                continue;
            }
            ++m_delivered;
            // Time starts at the first delivered frame of this run: stamps of 5000000 and 5040000
            // us give 0.0 and 0.04 s. Frames dropped before it don't count.
            if (first)
                startUs = timestampUs;
            first = false;
            m_target->endPicture(double(timestampUs - startUs) / 1e6, true);
            continue;
        }
        const bool ok = convert(frame);
        const qint64 timestampUs = frame.timestampUs;
        m_source->release(frame);
        if (!ok) {
            ++m_dropped;
            continue;
        }
        ++m_delivered;
        if (first)
            startUs = timestampUs;
        const double sampleTime = double(timestampUs - startUs) / 1e6;
        const long length = long(m_picture.size());
        if (m_callback && m_method == 0) {
            // The media type goes with the first delivered sample alone; later ones carry nullptr,
            // meaning it is unchanged.
            MediaSample sample(m_picture.data(), length, first ? &m_type : nullptr);
            m_callback->SampleCB(sampleTime, &sample);
        } else if (m_callback) {
            m_callback->BufferCB(sampleTime, m_picture.data(), length);
        }
        first = false;
    }
}

} // namespace

// A null filter gives a null graph, so the class can use m_filter without testing it.
std::unique_ptr<FilterGraph> makeStreamingGraph(std::shared_ptr<StreamingFilter> filter, AudioBackend *audio)
{
    if (!filter)
        return nullptr;
    return std::make_unique<StreamingGraph>(std::move(filter), audio);
}

} // namespace capture
} // namespace platform
