/*
 * Presents a V4L2 capture node as a streaming filter. Opening checks the node's capabilities, then
 * the filter enumerates formats and reads the current one; SetFormat accepts what was enumerated,
 * and openStream starts a stream with the format then current. The stream maps driver buffers,
 * hands them out one at a time through next and gets them back through release. Filter and stream
 * share one descriptor, which the filter closes, so a stream has to be destroyed before its
 * filter. Property calls are passed on to V4l2Controls.
 */
#include "platform/capture/v4l2_filter.h"

#include "platform/capture/v4l2_controls.h"
#include "platform/ks/ks_linux.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <numeric>
#include <poll.h>
#include <sys/mman.h>
#include <vector>

namespace platform {
namespace capture {

// Groups errno values by what a caller can act on: device gone, device busy, bad argument or no
// permission. Anything else, EIO included, becomes E_Fail.
HResult hresultFromErrno(int error)
{
    switch (error) {
    case ENODEV:
    case ENXIO:
    case ENOENT:
        return E_DeviceNotConnected;
    case EBUSY:
        return E_Busy;
    case EINVAL:
    case ERANGE:
        return E_InvalidArg;
    case EACCES:
    case EPERM:
        return KS_LINUX_E_ACCESS_DENIED;
    default:
        return E_Fail;
    }
}

namespace {

constexpr int kBufferCount = 4;
// DQBUF failing this many times in a row means the queue itself is broken
// (EIO: its error state), not that single frames were lost.
constexpr int kMaxFailedDequeues = 5;

// Formats other than YUYV and MJPEG become Unknown. They still appear in the capability list, but
// SetFormat refuses them because fourccOf gives 0 for them.
Subtype subtypeOf(quint32 fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return Subtype::YUYV;
    case V4L2_PIX_FMT_MJPEG:
        return Subtype::MJPG;
    default:
        return Subtype::Unknown;
    }
}

quint32 fourccOf(Subtype subtype)
{
    switch (subtype) {
    case Subtype::YUYV:
        return V4L2_PIX_FMT_YUYV;
    case Subtype::MJPG:
        return V4L2_PIX_FMT_MJPEG;
    default:
        return 0;
    }
}

// Converts a fraction of a second to units of 100 ns, rounding down: 1/30 gives 10000000 / 30 =
// 333333. The product is formed in 64 bits, since 32 would overflow. A zero denominator gives 0,
// meaning no known interval.
qint64 intervalOf(const v4l2_fract &f)
{
    return f.denominator ? qint64(f.numerator) * 10000000 / f.denominator : 0;
}

// One mapped driver buffer. The MAP_FAILED default marks entries that were not mapped yet, so the
// destructor can clean up after a start() that stopped halfway.
struct Mapping {
    void *address = MAP_FAILED;
    std::size_t length = 0;
};

// The memory-mapped buffer queue of one streaming session. The descriptor is borrowed and stays
// open when the stream ends.
class V4l2Stream : public FrameSource {
public:
    V4l2Stream(V4l2Io &io, int fd, Subtype subtype, int width, int height, std::size_t stride)
        : m_io(io), m_fd(fd), m_subtype(subtype), m_width(width), m_height(height), m_stride(stride)
    {
    }
    ~V4l2Stream() override;

    HResult start();
    Next next(RawFrame *frame, int timeoutMs, HResult *error) override;
    void release(const RawFrame &frame) override;

private:
    V4l2Io &m_io;
    int m_fd;
    Subtype m_subtype;
    int m_width;
    int m_height;
    std::size_t m_stride;
    std::vector<Mapping> m_buffers;
    bool m_streaming = false;
    int m_failedDequeues = 0;   // in a row
};

// Requests buffers, maps and queues each of them, then turns streaming on. On failure it returns
// at once and leaves the cleanup to the destructor, which works from m_buffers and m_streaming.
HResult V4l2Stream::start()
{
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (m_io.ioctl(m_fd, VIDIOC_REQBUFS, &req) < 0)
        return hresultFromErrno(errno);
    // The driver may change the requested count, so from here on req.count is what counts, not
    // kBufferCount.
    if (req.count < 2)
        return E_Fail;
    // Sized before the first mapping, so that a failure at, say, the third buffer leaves two real
    // entries to unmap and the rest at MAP_FAILED.
    m_buffers.resize(req.count);
    for (quint32 i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (m_io.ioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0)
            return hresultFromErrno(errno);
        // The offset is the driver's token for this buffer, obtained from QUERYBUF, and not a
        // position in a file.
        void *address = m_io.mmap(buf.length, m_fd, off_t(buf.m.offset));
        if (address == MAP_FAILED)
            return hresultFromErrno(errno);
        m_buffers[i] = {address, buf.length};
        // A buffer must be queued before the driver can fill it; buf still carries the index and
        // type set above.
        if (m_io.ioctl(m_fd, VIDIOC_QBUF, &buf) < 0)
            return hresultFromErrno(errno);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_io.ioctl(m_fd, VIDIOC_STREAMON, &type) < 0)
        return hresultFromErrno(errno);
    m_streaming = true;
    return S_Ok;
}

V4l2Stream::~V4l2Stream()
{
    // The order matters: streaming stops first so that the driver no longer fills the buffers,
    // then the mappings go, and last the buffers themselves.
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_io.ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
    for (const Mapping &m : m_buffers) {
        if (m.address != MAP_FAILED)
            m_io.munmap(m.address, m.length);
    }
    if (!m_buffers.empty()) {
        v4l2_requestbuffers req{};
        // A count of zero frees the driver's buffers. While they are allocated, drivers refuse a
        // format change with EBUSY, and the descriptor lives on in the filter for the next
        // SetFormat.
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        m_io.ioctl(m_fd, VIDIOC_REQBUFS, &req);
    }
}

// Waits up to timeoutMs for a filled buffer and describes it in frame. The data points straight
// into the mapped buffer, so it is valid until release() queues that slot again.
FrameSource::Next V4l2Stream::next(RawFrame *frame, int timeoutMs, HResult *error)
{
    short revents = 0;
    const int rc = m_io.poll(m_fd, POLLIN, timeoutMs, &revents);
    // An interrupted wait is no error; it falls through to the next test and is reported as a
    // timeout.
    if (rc < 0 && errno != EINTR) {
        *error = hresultFromErrno(errno);
        return Next::Error;
    }
    // POLLERR and POLLHUP go on to DQBUF as well, because its errno tells what is wrong.
    if (rc <= 0 || !(revents & (POLLIN | POLLERR | POLLHUP)))
        return Next::Timeout;

    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (m_io.ioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
        const int e = errno;
        // The descriptor is non-blocking, so EAGAIN just means no buffer is ready after all.
        // Together with POLLERR or POLLHUP it is an error instead, as the caller would otherwise
        // see timeouts without end.
        if (e == EAGAIN && !(revents & (POLLERR | POLLHUP)))
            return Next::Timeout;
        // The first four EIO failures in a row are each reported as a damaged frame; the fifth
        // ends in Next::Error. A successful dequeue starts the count again.
        if (e == EIO && ++m_failedDequeues < kMaxFailedDequeues) {   // a lost frame; the stream goes on
            frame->damaged = true;
            return Next::Frame;
        }
        *error = e == EAGAIN ? E_Fail : hresultFromErrno(e);
        return Next::Error;
    }
    m_failedDequeues = 0;
    frame->slot = int(buf.index);
    // An index outside the mapped buffers can't be used for data, so the frame is marked damaged
    // and gets slot -1, which release() skips.
    if (buf.index >= m_buffers.size()) {
        frame->slot = -1;
        frame->damaged = true;
        return Next::Frame;
    }
    frame->subtype = m_subtype;
    frame->width = m_width;
    frame->height = m_height;
    frame->data = static_cast<const uchar *>(m_buffers[buf.index].address);
    // Limited to the mapped length, so that a reader trusting bytes stays inside the mapping
    // whatever the driver reports.
    frame->bytes = qMin<std::size_t>(buf.bytesused, m_buffers[buf.index].length);
    frame->stride = m_stride;
    frame->timestampUs = qint64(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec;
    // The driver sets this flag when the buffer came through but its data may be corrupt; the slot
    // is still valid and has to be released.
    frame->damaged = (buf.flags & V4L2_BUF_FLAG_ERROR) != 0;
    return Next::Frame;
}

// Returns the slot to the driver for refilling. The frame's data must not be read afterwards, and
// a slot that is held back leaves the driver one buffer fewer.
void V4l2Stream::release(const RawFrame &frame)
{
    if (frame.slot < 0)
        return;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = quint32(frame.slot);
    m_io.ioctl(m_fd, VIDIOC_QBUF, &buf);   // a failure shows at the next DQBUF
}

// Owns the descriptor from construction on and closes it in its destructor. The V4l2Io object is
// held by reference and must outlive it.
class V4l2Filter : public StreamingFilter {
public:
    V4l2Filter(V4l2Io &io, int fd, const platform::VideoInput &input, bool systemDevice)
        : m_io(io), m_fd(fd), m_input(input), m_systemDevice(systemDevice), m_controls(io, fd)
    {
        // Capabilities come first because readCurrentFormat falls back to the first of them when
        // the driver can't report its format.
        readCaps();
        readCurrentFormat();
    }
    ~V4l2Filter() override { m_io.close(m_fd); }

    QString devicePath() const override { return m_input.devicePath; }
    QString friendlyName() const override { return m_input.friendlyName; }

    HResult GetNumberOfCapabilities(int *count, int *size) override
    {
        if (!count || !size)
            return E_InvalidArg;
        *count = int(m_caps.size());
        *size = kStreamCapsSize;
        return S_Ok;
    }
    HResult GetStreamCaps(int index, StreamCaps *caps) override
    {
        if (!caps || index < 0 || index >= int(m_caps.size()))
            return E_InvalidArg;
        *caps = m_caps[std::size_t(index)];
        return S_Ok;
    }
    HResult SetFormat(const MediaType &type) override;
    HResult GetFormat(MediaType *type) override
    {
        if (!type)
            return E_InvalidArg;
        *type = m_current;
        return S_Ok;
    }

    bool supports(PropertySet set) const override { return m_controls.supports(set); }
    HResult GetRange(PropertySet set, long property, PropertyRange *range) override
    {
        return m_controls.getRange(set, property, range);
    }
    HResult Get(PropertySet set, long property, qint32 *value, qint32 *flags) override
    {
        return m_controls.get(set, property, value, flags);
    }
    HResult Set(PropertySet set, long property, qint32 value, qint32 flags) override
    {
        return m_controls.set(set, property, value, flags);
    }

    KsCaptureFilter *ksFilter() override
    {
        return m_systemDevice ? ks_linux_open_filter(QFile::encodeName(m_input.node).constData()) : nullptr;
    }

    HResult openStream(std::unique_ptr<FrameSource> *source) override;
    // Set by the user of the filter, not by openStream; while it is true SetFormat is refused.
    void setStreaming(bool streaming) override { m_streaming = streaming; }

private:
    void readCaps();
    void addCaps(quint32 fourcc, quint32 width, quint32 height);
    void readCurrentFormat();
    std::size_t lineBytes();

    V4l2Io &m_io;
    int m_fd;
    platform::VideoInput m_input;
    bool m_systemDevice;
    V4l2Controls m_controls;
    std::vector<StreamCaps> m_caps;
    MediaType m_current;
    bool m_streaming = false;
};

// Walks formats and, for each, frame sizes until the driver reports the end of the list by
// failing. The fixed limits keep a driver that never fails from looping forever.
void V4l2Filter::readCaps()
{
    for (quint32 f = 0; f < 64; ++f) {
        v4l2_fmtdesc desc{};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_io.ioctl(m_fd, VIDIOC_ENUM_FMT, &desc) < 0)
            break;
        for (quint32 s = 0; s < 256; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (m_io.ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addCaps(desc.pixelformat, size.discrete.width, size.discrete.height);
                continue;
            }
            // A stepwise range: its largest and smallest sizes.
            addCaps(desc.pixelformat, size.stepwise.max_width, size.stepwise.max_height);
            if (size.stepwise.min_width != size.stepwise.max_width
                || size.stepwise.min_height != size.stepwise.max_height)
                addCaps(desc.pixelformat, size.stepwise.min_width, size.stepwise.min_height);
            // A stepwise or continuous range is a single entry at index 0, so there is nothing
            // more to enumerate for this format.
            break;
        }
    }
}

// Adds one entry for a format and size. The first interval listed becomes the default and the
// extremes become the limits: 1/30, 1/15 and 1/60 give a default of 333333, a minimum of 166666
// and a maximum of 666666. Without any intervals all three stay 0.
void V4l2Filter::addCaps(quint32 fourcc, quint32 width, quint32 height)
{
    StreamCaps caps;
    caps.mediaType.subtype = subtypeOf(fourcc);
    caps.mediaType.width = int(width);
    caps.mediaType.height = int(height);
    caps.inputWidth = int(width);
    caps.inputHeight = int(height);
    qint64 first = 0, lo = 0, hi = 0;
    for (quint32 i = 0; i < 64; ++i) {
        v4l2_frmivalenum ival{};
        ival.index = i;
        ival.pixel_format = fourcc;
        ival.width = width;
        ival.height = height;
        if (m_io.ioctl(m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) < 0)
            break;
        if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            // For a range the shortest interval, that is the highest rate, is taken as the
            // default.
            first = lo = intervalOf(ival.stepwise.min);
            hi = intervalOf(ival.stepwise.max);
            break;
        }
        const qint64 v = intervalOf(ival.discrete);
        if (i == 0)
            first = lo = hi = v;
        lo = qMin(lo, v);
        hi = qMax(hi, v);
    }
    caps.mediaType.avgTimePerFrame = first;
    caps.minFrameInterval = lo;
    caps.maxFrameInterval = hi;
    m_caps.push_back(caps);
}

void V4l2Filter::readCurrentFormat()
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_io.ioctl(m_fd, VIDIOC_G_FMT, &fmt) == 0) {
        m_current.subtype = subtypeOf(fmt.fmt.pix.pixelformat);
        m_current.width = int(fmt.fmt.pix.width);
        m_current.height = int(fmt.fmt.pix.height);
    } else if (!m_caps.empty()) {
        m_current = m_caps.front().mediaType;
    }
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_io.ioctl(m_fd, VIDIOC_G_PARM, &parm) == 0)
        m_current.avgTimePerFrame = intervalOf(parm.parm.capture.timeperframe);
}

// Accepts a type whose subtype and size match an enumerated entry, sets it on the device and
// records what was agreed in m_current, which openStream uses later.
HResult V4l2Filter::SetFormat(const MediaType &type)
{
    if (m_streaming)
        return VFW_E_WrongState;
    const StreamCaps *match = nullptr;
    for (const StreamCaps &caps : m_caps) {
        if (caps.mediaType.subtype == type.subtype && caps.inputWidth == type.width
            && caps.inputHeight == qAbs(type.height)) {
            match = &caps;
            break;
        }
    }
    if (type.majorType != MajorType::Video || !match || fourccOf(type.subtype) == 0)
        return VFW_E_InvalidMediaType;

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.pixelformat = fourccOf(type.subtype);
    fmt.fmt.pix.width = quint32(match->inputWidth);
    fmt.fmt.pix.height = quint32(match->inputHeight);
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (m_io.ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0)
        return hresultFromErrno(errno);
    // S_FMT may succeed with a different format or size than asked for, so the values it wrote
    // back are compared with the request.
    if (fmt.fmt.pix.pixelformat != fourccOf(type.subtype) || int(fmt.fmt.pix.width) != match->inputWidth
        || int(fmt.fmt.pix.height) != match->inputHeight)
        return VFW_E_InvalidMediaType;

    // A missing interval takes the entry's default; one outside the entry's limits is moved to the
    // nearest limit. With no known maximum the limits are not applied.
    qint64 interval = type.avgTimePerFrame > 0 ? type.avgTimePerFrame : match->mediaType.avgTimePerFrame;
    if (match->maxFrameInterval > 0)
        interval = qBound(match->minFrameInterval, interval, match->maxFrameInterval);
    m_current = match->mediaType;
    m_current.avgTimePerFrame = interval;
    if (interval > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Reduced by the common divisor to give the driver a simple fraction: 400000 has the
        // divisor 400000 and becomes 1/25, while 333333 shares none and stays 333333/10000000.
        const qint64 g = std::gcd(interval, qint64(10000000));
        parm.parm.capture.timeperframe.numerator = quint32(interval / g);
        parm.parm.capture.timeperframe.denominator = quint32(10000000 / g);
        // Not every device lets the rate be chosen; it then streams at its own.
        if (m_io.ioctl(m_fd, VIDIOC_S_PARM, &parm) == 0)
            m_current.avgTimePerFrame = intervalOf(parm.parm.capture.timeperframe);
    }
    return S_Ok;
}

// The driver's line length of a packed format, which may be padded beyond
// width * 2; 0 (packed) when the driver gives none or one too short.
std::size_t V4l2Filter::lineBytes()
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_current.subtype != Subtype::YUYV || m_io.ioctl(m_fd, VIDIOC_G_FMT, &fmt) < 0)
        return 0;
    // For a width of 640 the least usable length is 1280: a driver value of 1344 is kept, and 0 or
    // 1000 gives 0.
    const std::size_t line = fmt.fmt.pix.bytesperline;
    return line >= std::size_t(m_current.width) * 2 ? line : 0;
}

HResult V4l2Filter::openStream(std::unique_ptr<FrameSource> *source)
{
    if (m_current.width <= 0 || m_current.height <= 0 || m_current.subtype == Subtype::Unknown)
        return VFW_E_InvalidMediaType;
    auto stream = std::make_unique<V4l2Stream>(m_io, m_fd, m_current.subtype, m_current.width, m_current.height,
                                               lineBytes());
    // If starting fails, the local stream is destroyed on return, which undoes the partial setup,
    // and *source is left untouched.
    const HResult hr = stream->start();
    if (hr < 0) {
        qDebug() << "capture: can't stream from" << m_input.node << "- error" << Qt::hex << quint32(hr);
        return hr;
    }
    *source = std::move(stream);
    return S_Ok;
}

} // namespace

std::shared_ptr<StreamingFilter> openV4l2Filter(V4l2Io &io, const platform::VideoInput &input, bool systemDevice)
{
    // O_NONBLOCK lets DQBUF fail with EAGAIN instead of blocking, which V4l2Stream::next relies on
    // to keep its timeout.
    const int fd = io.open(QFile::encodeName(input.node).constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    quint32 caps = 0;
    // Until the filter exists nobody else owns the descriptor, so a rejected node is closed here.
    if (!queryDeviceCaps(io, fd, &caps) || !(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        io.close(fd);
        return nullptr;
    }
    return std::make_shared<V4l2Filter>(io, fd, input, systemDevice);
}

} // namespace capture
} // namespace platform
