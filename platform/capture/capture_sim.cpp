/*
 * Simulates cameras: one counts as plugged in while its socket accepts a connection, and its
 * pictures are rendered in this process. The backend lists the cameras and binds filters to them;
 * a filter holds the chosen format and opens a frame source with it. The source paces itself on
 * the steady clock and keeps probing the socket, so a camera that goes away ends the stream with
 * an error. Property values live outside the filters in one process-wide store behind a mutex, so
 * filters on the same device path share them.
 */
#include "platform/capture/capture_sim.h"

#include "platform/capture/audio_alsa.h"
#include "platform/capture/graph.h"
#include "platform/capture/sim_frames.h"
#include "platform/devices/devices_seam.h"
#include "platform/ks/ks_sim.h"

#include <QFile>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace platform {
namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

// Intervals are in 100 ns units, 10000000 to the second, so this is 33.3 ms.
constexpr qint64 kFastestInterval = 333333;     // 30 fps
constexpr qint64 kSlowestInterval = 10000000;   // 1 fps
constexpr int kToneHz = 1000;
// A probe makes a new connection, so it runs at most twice a second and not for each picture. A
// lost camera is noticed by the first next() after that time.
constexpr auto kPresenceEvery = std::chrono::milliseconds(500);

// Whether a camera answers at the socket.
bool cameraAnswers(const QString &socketPath)
{
    // Connecting is the whole test: nothing is sent, and the descriptor is closed right away.
    const int fd = ks_sim_connect(QFile::encodeName(socketPath).constData());
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct SimProperty {
    PropertyRange range;
    qint32 value;
    // The mode in force, one of kFlagsAuto and kFlagsManual, whereas range.flags holds the modes
    // on offer.
    qint32 flags;
};

using PropertyKey = std::pair<int, long>;

// The state of a camera nobody has adjusted yet: values start at their defaults, and properties
// that offer an automatic mode start in it. What is not in the table, such as Pan, Tilt or Iris,
// counts as unsupported and gives E_NotFound.
std::map<PropertyKey, SimProperty> defaultProperties()
{
    const auto amp = [](long p) { return PropertyKey{int(PropertySet::VideoProcAmp), p}; };
    const auto cam = [](long p) { return PropertyKey{int(PropertySet::CameraControl), p}; };
    const auto manual = [](qint32 min, qint32 max, qint32 step, qint32 def) {
        return SimProperty{{min, max, step, def, kFlagsManual}, def, kFlagsManual};
    };
    const auto automatic = [](qint32 min, qint32 max, qint32 step, qint32 def) {
        return SimProperty{{min, max, step, def, kFlagsAuto | kFlagsManual}, def, kFlagsAuto};
    };
    return {
        {amp(ProcAmp_Brightness), manual(0, 255, 1, 128)},
        {amp(ProcAmp_Contrast), manual(0, 100, 1, 50)},
        {amp(ProcAmp_Hue), manual(-180, 180, 1, 0)},
        {amp(ProcAmp_Saturation), manual(0, 200, 1, 100)},
        {amp(ProcAmp_Sharpness), manual(0, 100, 1, 50)},
        {amp(ProcAmp_Gamma), manual(100, 300, 1, 100)},
        {amp(ProcAmp_WhiteBalance), automatic(2800, 6500, 10, 4600)},
        {amp(ProcAmp_BacklightCompensation), manual(0, 2, 1, 1)},
        {amp(ProcAmp_Gain), manual(0, 100, 1, 0)},
        {amp(ProcAmp_PowerLineFrequency), manual(0, 2, 1, 1)},
        {cam(CameraControl_Roll), manual(0, 270, 90, 0)},
        {cam(CameraControl_Zoom), manual(0, 639, 1, 0)},
        {cam(CameraControl_Exposure), automatic(-13, -1, 1, -6)},
        {cam(CameraControl_Focus), automatic(0, 255, 5, 0)},
        {cam(CameraControl_AutoExposurePriority), manual(0, 1, 1, 0)},
    };
}

// The properties of every simulated camera, by DevicePath: they live as long
// as the process, as a real camera keeps its settings while it is plugged in.
class SimPropertyStore {
public:
    static SimPropertyStore &instance()
    {
        static SimPropertyStore store;
        return store;
    }
    // Runs f on the property under the lock, so a value and its flags are read or changed as a
    // pair. A camera's table is created the first time its path is seen. f must not call back into
    // the store, because the mutex is not recursive.
    template <typename F>
    HResult with(const QString &camera, PropertySet set, long property, F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto cameraIt = m_cameras.find(camera);
        if (cameraIt == m_cameras.end())
            cameraIt = m_cameras.emplace(camera, defaultProperties()).first;
        const auto it = cameraIt->second.find({int(set), property});
        if (it == cameraIt->second.end())
            return E_NotFound;
        return f(it->second);
    }

private:
    std::mutex m_mutex;
    std::map<QString, std::map<PropertyKey, SimProperty>> m_cameras;
};

// Renders one picture per interval. A frame points into m_bytes, so it is good only until the
// following next() or the end of the source, and release() has nothing to give back.
class SimFrameSource : public FrameSource {
public:
    SimFrameSource(const QString &socket, const MediaType &format)
        : m_socket(socket), m_subtype(format.subtype), m_picture(format.width, format.height),
          m_width(format.width), m_height(format.height),
          m_interval(std::chrono::microseconds(format.avgTimePerFrame / 10)),
          m_intervalUs(format.avgTimePerFrame / 10)
    {
        // The first picture is due at once. openStream has just probed the camera, so the first
        // probe here can wait the full 500 ms.
        m_deadline = Clock::now();
        m_lastPresence = m_deadline;
    }

    Next next(RawFrame *frame, int timeoutMs, HResult *error) override
    {
        Clock::time_point now = Clock::now();
        if (now - m_lastPresence >= kPresenceEvery) {
            m_lastPresence = now;
            if (!cameraAnswers(m_socket)) {
                *error = E_DeviceNotConnected;
                return Next::Error;
            }
        }
        if (now < m_deadline) {
            // Sleeps no longer than the caller allows. With 20 ms to go and a timeout of 5, it
            // returns Timeout and leaves the deadline alone, so the next call goes on waiting for
            // the same picture.
            std::this_thread::sleep_for(std::min<Clock::duration>(m_deadline - now,
                                                                  std::chrono::milliseconds(timeoutMs)));
            now = Clock::now();
            if (now < m_deadline)
                return Next::Timeout;
        }
        // Counted from the old deadline and not from now, so small oversleeps don't add up to a
        // slower rate.
        m_deadline += m_interval;
        // With an interval of 100 ms and a picture due at 1000, a call at 1150 sets the deadline
        // to 1100 and the next picture follows at once to catch up. A call at 1250 is too late for
        // that, and the schedule restarts with 1350.
        if (m_deadline + m_interval < now)     // fell behind: no burst of late pictures
            m_deadline = now + m_interval;

        m_picture.render(m_index);
        if (m_subtype == Subtype::MJPG) {
            // A failed encoding leaves no bytes, which marks the frame as damaged below; the
            // stream itself goes on.
            if (!m_picture.jpeg(&m_bytes))
                m_bytes.clear();
        } else {
            // YUY2 and YUYV get the same bytes and differ only in the subtype reported.
            m_picture.packed422(&m_bytes);
        }
        frame->subtype = m_subtype;
        frame->width = m_width;
        frame->height = m_height;
        frame->data = m_bytes.data();
        frame->bytes = m_bytes.size();
        // Derived from the picture count and not from the clock, so timestamps stay evenly spaced
        // even when the schedule was restarted after a delay.
        frame->timestampUs = qint64(m_index) * m_intervalUs;
        frame->damaged = m_bytes.empty();
        ++m_index;
        return Next::Frame;
    }

    void release(const RawFrame &) override {}

private:
    QString m_socket;
    Subtype m_subtype;
    SimPicture m_picture;
    int m_width;
    int m_height;
    Clock::duration m_interval;
    // Rounded down to whole microseconds: 333333 becomes 33333, so picture 30 is stamped 999990.
    qint64 m_intervalUs;
    Clock::time_point m_deadline;
    Clock::time_point m_lastPresence;
    quint64 m_index = 0;
    std::vector<uchar> m_bytes;
};

// One binding to a camera, with its own format and streaming flag but shared property values. A
// frame source copies the format when it opens, so a later change would not reach it; SetFormat
// therefore refuses while streaming.
class SimFilter : public StreamingFilter {
public:
    explicit SimFilter(const platform::VideoInput &input)
        : m_input(input)
    {
        const QList<StreamCaps> caps = simStreamCaps();
        m_caps = caps;
        // Needs a non-empty list. The first entry makes MJPG 1920x1080 at 30 fps the format until
        // SetFormat is called.
        m_current = caps.first().mediaType;
    }

    QString devicePath() const override { return m_input.devicePath; }
    QString friendlyName() const override { return m_input.friendlyName; }

    HResult GetNumberOfCapabilities(int *count, int *size) override
    {
        if (!count || !size)
            return E_InvalidArg;
        *count = m_caps.size();
        *size = kStreamCapsSize;
        return S_Ok;
    }
    HResult GetStreamCaps(int index, StreamCaps *caps) override
    {
        if (!caps || index < 0 || index >= m_caps.size())
            return E_InvalidArg;
        *caps = m_caps.at(index);
        return S_Ok;
    }
    HResult SetFormat(const MediaType &type) override
    {
        if (m_streaming)
            return VFW_E_WrongState;
        for (const StreamCaps &caps : qAsConst(m_caps)) {
            // The sign of the height is ignored for the match, but the capability's type is what
            // gets stored, so GetFormat reports a positive height even after -480 was asked for.
            if (type.majorType == MajorType::Video && caps.mediaType.subtype == type.subtype
                && caps.inputWidth == type.width && caps.inputHeight == qAbs(type.height)) {
                m_current = caps.mediaType;
                // An interval of 166666 is raised to 333333 and one of 20000000 lowered to
                // 10000000; zero or less keeps the capability's default.
                if (type.avgTimePerFrame > 0)
                    m_current.avgTimePerFrame = qBound(caps.minFrameInterval, type.avgTimePerFrame,
                                                       caps.maxFrameInterval);
                return S_Ok;
            }
        }
        return VFW_E_InvalidMediaType;
    }
    HResult GetFormat(MediaType *type) override
    {
        if (!type)
            return E_InvalidArg;
        *type = m_current;
        return S_Ok;
    }

    bool supports(PropertySet) const override { return true; }
    HResult GetRange(PropertySet set, long property, PropertyRange *range) override
    {
        if (!range)
            return E_InvalidArg;
        return SimPropertyStore::instance().with(m_input.devicePath, set, property, [range](SimProperty &p) {
            *range = p.range;
            return S_Ok;
        });
    }
    HResult Get(PropertySet set, long property, qint32 *value, qint32 *flags) override
    {
        if (!value || !flags)
            return E_InvalidArg;
        return SimPropertyStore::instance().with(m_input.devicePath, set, property, [=](SimProperty &p) {
            *value = p.value;
            *flags = p.flags;
            return S_Ok;
        });
    }
    HResult Set(PropertySet set, long property, qint32 value, qint32 flags) override
    {
        return SimPropertyStore::instance().with(m_input.devicePath, set, property, [=](SimProperty &p) {
            // The auto bit wins if both are set. The passed value is then ignored and the stored
            // one stays, so Get still returns the last manual value.
            if (flags & kFlagsAuto) {
                if (!(p.range.flags & kFlagsAuto))
                    return E_InvalidArg;
                p.flags = kFlagsAuto;
                return S_Ok;
            }
            // Flags without the auto bit, 0 included, mean manual. Both limits are allowed: Zoom
            // takes 639, while 640 is refused and leaves value and mode as they were.
            if (value < p.range.min || value > p.range.max)
                return E_InvalidArg;
            p.value = value;
            p.flags = kFlagsManual;
            return S_Ok;
        });
    }

    KsCaptureFilter *ksFilter() override { return ks_sim_open_filter(QFile::encodeName(m_input.node).constData()); }

    HResult openStream(std::unique_ptr<FrameSource> *source) override
    {
        // Probing first makes a missing camera fail on opening; the source itself would notice
        // only at its first probe, 500 ms into the stream.
        if (!cameraAnswers(m_input.node))
            return E_DeviceNotConnected;
        *source = std::make_unique<SimFrameSource>(m_input.node, m_current);
        return S_Ok;
    }
    void setStreaming(bool streaming) override { m_streaming = streaming; }

private:
    platform::VideoInput m_input;
    QList<StreamCaps> m_caps;
    MediaType m_current;
    bool m_streaming = false;
};

} // namespace

// Three subtypes times six sizes give 18 entries, grouped by subtype. The order matters: an index
// passed to GetStreamCaps refers to it, and SimFilter starts with the first entry.
QList<StreamCaps> simStreamCaps()
{
    static const int sizes[][2] = {{1920, 1080}, {1280, 720}, {640, 480}, {640, 360}, {320, 240}, {320, 184}};
    QList<StreamCaps> list;
    for (Subtype subtype : {Subtype::MJPG, Subtype::YUY2, Subtype::YUYV}) {
        for (const auto &size : sizes) {
            StreamCaps caps;
            caps.mediaType.subtype = subtype;
            caps.mediaType.width = size[0];
            caps.mediaType.height = size[1];
            caps.mediaType.avgTimePerFrame = kFastestInterval;
            caps.inputWidth = size[0];
            caps.inputHeight = size[1];
            caps.minFrameInterval = kFastestInterval;
            caps.maxFrameInterval = kSlowestInterval;
            list.append(caps);
        }
    }
    return list;
}

// Names the microphone as another interface of the same USB device: "a#b&mi_00#c#d" becomes
// "a#b&mi_02#c#wave". Ids without "&mi_" are kept whole before the new suffix, and a path of fewer
// than three parts gives an empty string.
QString simAudioInterfacePath(const QString &videoDevicePath)
{
    QStringList parts = videoDevicePath.split(QLatin1Char('#'));
    if (parts.size() < 3)
        return QString();
    QString ids = parts.at(1);
    if (ids.contains(QLatin1String("&mi_")))
        ids = ids.left(ids.indexOf(QLatin1String("&mi_")));
    return parts.at(0) + QLatin1Char('#') + ids + QLatin1String("&mi_02#") + parts.at(2) + QLatin1String("#wave");
}

QList<platform::VideoInput> SimBackend::videoInputs()
{
    return platform::simVideoInputs(platform::simFolder());
}

std::shared_ptr<CaptureFilter> SimBackend::bindFilter(const platform::VideoInput &input)
{
    // A camera can vanish between listing and binding, so it is probed again here.
    if (input.node.isEmpty() || !cameraAnswers(input.node))
        return nullptr;
    return std::make_shared<SimFilter>(input);
}

std::unique_ptr<FilterGraph> SimBackend::createGraph(std::shared_ptr<CaptureFilter> filter)
{
    return makeStreamingGraph(std::dynamic_pointer_cast<StreamingFilter>(filter), this);
}

// Gives one microphone per camera, in the order of the video listing, with the camera's socket as
// its node.
QList<AudioInput> SimBackend::audioInputs()
{
    QList<AudioInput> inputs;
    const QList<platform::VideoInput> cameras = videoInputs();
    for (const platform::VideoInput &camera : cameras) {
        AudioInput input;
        input.friendlyName = QStringLiteral("Microphone (%1)").arg(camera.friendlyName);
        input.waveInId = inputs.size();
        input.node = camera.node;
        inputs.append(input);
    }
    return inputs;
}

quint32 SimBackend::waveInDeviceInterface(int waveInId, QString *path)
{
    const QList<platform::VideoInput> cameras = videoInputs();
    // The id indexes the cameras directly, which works because audioInputs numbers its entries in
    // this same order.
    if (!path || waveInId < 0 || waveInId >= cameras.size())
        return 2;
    *path = simAudioInterfacePath(cameras.at(waveInId).devicePath);
    return 0;
}

bool SimBackend::audioPresent(const AudioInput &input)
{
    // The microphone shares the camera's socket, so both disappear together.
    return cameraAnswers(input.node);
}

std::unique_ptr<AudioPump> SimBackend::openAudio(const AudioInput &)
{
    // The input is not consulted: whichever camera is chosen, the sound is the same tone.
    return openAlsaTone(kToneHz);
}

} // namespace capture
} // namespace platform
