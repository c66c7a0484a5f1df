/*
 * Plays a V4L2 capture node in memory, answering the system calls from member state so that
 * capture code runs without a camera. A test scripts frames and errnos into one event queue, and
 * each successful dequeue copies the next frame into the buffer that was queued first. The client
 * must request buffers before it maps them, queues them or starts the stream. One mutex guards the
 * events, the queue, the stream state and the counters, so a test may push and check from one
 * thread while another captures.
 */
#include "tests/capture/fake_v4l2.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <thread>

void FakeV4l2::pushFrame(const QByteArray &payload, quint32 flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({payload, flags, 0});
}

void FakeV4l2::pushErrno(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shares the queue with frames, so the errno comes up only after the frames pushed before it.
    m_events.push_back({{}, 0, error});
}

void FakeV4l2::failForever(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Takes precedence over queued events but shows only while streaming; 0 turns it off again.
    m_persistentErrno = error;
}

// Each getter returns a copy made under the lock, so a test can call it while the stream runs on
// another thread.
#define FAKE_GETTER(type, name, member)                  \
    type FakeV4l2::name() const                          \
    {                                                    \
        std::lock_guard<std::mutex> lock(m_mutex);       \
        return member;                                   \
    }
FAKE_GETTER(int, opens, m_opens)
FAKE_GETTER(int, closes, m_closes)
FAKE_GETTER(int, maps, m_maps)
FAKE_GETTER(int, unmaps, m_unmaps)
FAKE_GETTER(int, streamOns, m_streamOns)
FAKE_GETTER(int, streamOffs, m_streamOffs)
FAKE_GETTER(bool, streaming, m_streaming)
FAKE_GETTER(v4l2_pix_format, pixFormat, m_pix)
FAKE_GETTER(v4l2_fract, timePerFrame, m_timePerFrame)
#undef FAKE_GETTER

int FakeV4l2::fail(int error) const
{
    // errno is per thread, so the caller finds it on the thread that made the call.
    errno = error;
    return -1;
}

int FakeV4l2::open(const char *path, int)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::strcmp(path, kNode) != 0)
        return fail(ENOENT);
    // Every open returns the same descriptor, so only these counters show whether opens and closes
    // balance.
    ++m_opens;
    return kFd;
}

int FakeV4l2::close(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fd != kFd)
        return fail(EBADF);
    ++m_closes;
    return 0;
}

int FakeV4l2::ioctl(int fd, unsigned long request, void *arg)
{
    if (fd != kFd)
        return fail(EBADF);
    std::lock_guard<std::mutex> lock(m_mutex);
    return ioctlLocked(request, arg);
}

int FakeV4l2::ioctlLocked(unsigned long request, void *arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto *cap = static_cast<v4l2_capability *>(arg);
        *cap = {};
        cap->capabilities = capabilities | V4L2_CAP_DEVICE_CAPS;
        // V4L2_CAP_DEVICE_CAPS above tells the client that this field is valid.
        cap->device_caps = capabilities;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto *desc = static_cast<v4l2_fmtdesc *>(arg);
        // A client counts index up from 0 until EINVAL ends the list; an empty formats fails at
        // once.
        if (desc->index >= formats.size())
            return fail(EINVAL);
        desc->pixelformat = formats[desc->index].fourcc;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *size = static_cast<v4l2_frmsizeenum *>(arg);
        for (const Format &f : formats) {
            // The index counts within one format: with two sizes, 0 and 1 succeed and 2 falls
            // through to EINVAL.
            if (f.fourcc == size->pixel_format && size->index < f.sizes.size()) {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete = {f.sizes[size->index].width, f.sizes[size->index].height};
                return 0;
            }
        }
        return fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *ival = static_cast<v4l2_frmivalenum *>(arg);
        for (const Format &f : formats) {
            for (const Size &s : f.sizes) {
                if (f.fourcc == ival->pixel_format && s.width == ival->width && s.height == ival->height
                    && ival->index < s.intervals.size()) {
                    ival->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                    ival->discrete = s.intervals[ival->index];
                    return 0;
                }
            }
        }
        return fail(EINVAL);
    }
    case VIDIOC_G_FMT:
        static_cast<v4l2_format *>(arg)->fmt.pix = m_pix;
        return 0;
    case VIDIOC_S_FMT: {
        // Checked before the streaming state, so the errno a test sets wins over EBUSY.
        if (sFmtErrno)
            return fail(sFmtErrno);
        if (m_streaming)
            return fail(EBUSY);
        auto *fmt = static_cast<v4l2_format *>(arg);
        m_pix = fmt->fmt.pix;
        // YUYV takes two bytes a pixel: width 640 with linePadding 32 gives 640 * 2 + 32 = 1312.
        // Other formats get 0, as a compressed picture has no fixed line length.
        m_pix.bytesperline = m_pix.pixelformat == V4L2_PIX_FMT_YUYV ? m_pix.width * 2 + linePadding : 0;
        return 0;
    }
    case VIDIOC_G_PARM:
        static_cast<v4l2_streamparm *>(arg)->parm.capture.timeperframe = m_timePerFrame;
        return 0;
    case VIDIOC_S_PARM:
        m_timePerFrame = static_cast<v4l2_streamparm *>(arg)->parm.capture.timeperframe;
        return 0;
    case VIDIOC_REQBUFS: {
        auto *req = static_cast<v4l2_requestbuffers *>(arg);
        if (m_streaming)
            return fail(EBUSY);
        // Pointers from mmap lead into these vectors, so they must not be used after another
        // REQBUFS. A count of 0 leaves no buffers, and STREAMON then fails.
        m_buffers.assign(req->count, std::vector<char>(kBufferSize));
        // Queued indexes belong to the previous set of buffers.
        m_queued.clear();
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto *buf = static_cast<v4l2_buffer *>(arg);
        if (buf->index >= m_buffers.size())
            return fail(EINVAL);
        buf->length = kBufferSize;
        // mmap divides this offset by kBufferSize to find the buffer again: index 3 gives 3145728,
        // which leads back to 3.
        buf->m.offset = buf->index * kBufferSize;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto *buf = static_cast<v4l2_buffer *>(arg);
        if (buf->index >= m_buffers.size())
            return fail(EINVAL);
        m_queued.push_back(buf->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        // Comes first, so a lasting error needs neither an event nor a queued buffer.
        if (m_streaming && m_persistentErrno)
            return fail(m_persistentErrno);
        if (!m_streaming || m_events.empty() || m_queued.empty())
            return fail(EAGAIN);
        // Copied, because pop_front destroys the element.
        const Event event = m_events.front();
        m_events.pop_front();
        // The errno uses up its event but no buffer; the queued ones stay for later frames.
        if (event.error)
            return fail(event.error);
        auto *buf = static_cast<v4l2_buffer *>(arg);
        buf->index = m_queued.front();
        m_queued.pop_front();
        // A payload above 1 MiB is cut to the buffer, and bytesused reports the cut length.
        const std::size_t n = qMin<std::size_t>(std::size_t(event.payload.size()), kBufferSize);
        std::memcpy(m_buffers[buf->index].data(), event.payload.constData(), n);
        buf->bytesused = quint32(n);
        buf->flags = event.flags;
        // Counts delivered frames only and runs on across stream restarts.
        buf->sequence = m_sequence++;
        // Time follows the sequence at 30 frames a second, whatever interval S_PARM set: frame 31
        // is stamped 101 s and 33333 µs.
        buf->timestamp.tv_sec = 100 + buf->sequence / 30;
        buf->timestamp.tv_usec = (buf->sequence % 30) * 33333;
        return 0;
    }
    case VIDIOC_STREAMON:
        if (m_buffers.empty())
            return fail(EINVAL);
        m_streaming = true;
        ++m_streamOns;
        return 0;
    case VIDIOC_STREAMOFF:
        m_streaming = false;
        // Stopping takes all buffers off the queue, so the client must queue them again before the
        // next frame. Events not yet delivered stay.
        m_queued.clear();
        ++m_streamOffs;
        return 0;
    case VIDIOC_QUERYCTRL: {
        auto *q = static_cast<v4l2_queryctrl *>(arg);
        const auto it = controls.find(q->id);
        if (it == controls.end())
            return fail(EINVAL);
        q->minimum = it->second.min;
        q->maximum = it->second.max;
        q->step = it->second.step;
        q->default_value = it->second.def;
        q->flags = 0;
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto *c = static_cast<v4l2_control *>(arg);
        const auto it = controls.find(c->id);
        if (it == controls.end())
            return fail(EINVAL);
        c->value = it->second.value;
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto *c = static_cast<v4l2_control *>(arg);
        const auto it = controls.find(c->id);
        if (it == controls.end())
            return fail(EINVAL);
        // Both limits are allowed values; step is not checked.
        if (c->value < it->second.min || c->value > it->second.max)
            return fail(ERANGE);
        it->second.value = c->value;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

void *FakeV4l2::mmap(std::size_t length, int fd, off_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t index = std::size_t(offset) / kBufferSize;
    if (fd != kFd || length != kBufferSize || index >= m_buffers.size()) {
        // Set by hand because mmap reports failure as MAP_FAILED, not as the -1 that fail returns.
        errno = EINVAL;
        return MAP_FAILED;
    }
    ++m_maps;
    // The client reads the very memory DQBUF writes, as with a real mapping.
    return m_buffers[index].data();
}

int FakeV4l2::munmap(void *, std::size_t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only counted: the memory belongs to m_buffers.
    ++m_unmaps;
    return 0;
}

bool FakeV4l2::frameReady() const
{
    // The caller must hold m_mutex.
    return m_streaming
           && (m_persistentErrno || (!m_events.empty() && (m_events.front().error || !m_queued.empty())));
}

int FakeV4l2::poll(int fd, short, int timeoutMs, short *revents)
{
    if (fd != kFd)
        return fail(EBADF);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With a lasting error m_events may be empty, so the errno has to be tested before front()
        // is read.
        if (frameReady()) {
            *revents = (m_persistentErrno || m_events.front().error) ? POLLERR : POLLIN;
            return 1;
        }
    }
    // Sleeps outside the lock, so a test can push meanwhile. A timeout of 1000 ms still returns 0
    // after about 2 ms, and the caller has to poll again.
    std::this_thread::sleep_for(std::chrono::milliseconds(qMin(timeoutMs, 2)));
    *revents = 0;
    return 0;
}
