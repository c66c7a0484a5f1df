/*
 * Implements an in-memory capture backend whose filters and graphs act on plain structs that a
 * test fills in beforehand and reads afterwards. Constructing a Backend installs it as the capture
 * backend and destroying it uninstalls it, so it has to exist before a driver looks for devices.
 * bindFilter wraps a shared Device in a Filter, and createGraph joins such a filter to a Graph
 * that writes into the backend's log. Filters share ownership of their Device, while graphs hold a
 * bare pointer to the log and so must be destroyed before the Backend.
 */
#include "tests/usb_capture/fake_capture.h"

#include <QObject>

namespace fake {

namespace {

class Filter : public CaptureFilter {
public:
    explicit Filter(std::shared_ptr<Device> device) : m_device(std::move(device)) {}

    QString devicePath() const override { return m_device->input.devicePath; }
    QString friendlyName() const override { return m_device->input.friendlyName; }
    // Both outputs are filled even when capsCountResult is a failure code, so a test can pair any
    // result with any count and size.
    HResult GetNumberOfCapabilities(int *count, int *size) override
    {
        *count = m_device->caps.size();
        *size = m_device->capsSize;
        return m_device->capsCountResult;
    }
    HResult GetStreamCaps(int index, StreamCaps *caps) override
    {
        // An index listed in failingCaps fails like one out of range, which lets a test put a hole
        // in the middle of the list while the count still includes it.
        if (index < 0 || index >= m_device->caps.size() || m_device->failingCaps.contains(index))
            return E_InvalidArg;
        *caps = m_device->caps.at(index);
        return S_Ok;
    }
    HResult SetFormat(const MediaType &type) override
    {
        // The request is recorded before the result is looked at, so refused formats appear in
        // setFormats too; current changes only when the configured result is not negative.
        m_device->setFormats.append(type);
        if (m_device->setFormatResult >= 0)
            m_device->current = type;
        return m_device->setFormatResult;
    }
    HResult GetFormat(MediaType *type) override
    {
        *type = m_device->current;
        return S_Ok;
    }
    bool supports(PropertySet) const override { return true; }
    HResult GetRange(PropertySet set, long property, PropertyRange *range) override
    {
        const auto it = m_device->properties.constFind({int(set), property});
        if (it == m_device->properties.constEnd())
            return E_NotFound;
        *range = it->range;
        return S_Ok;
    }
    HResult Get(PropertySet set, long property, qint32 *value, qint32 *flags) override
    {
        const auto it = m_device->properties.constFind({int(set), property});
        if (it == m_device->properties.constEnd())
            return E_NotFound;
        *value = it->value;
        *flags = it->flags;
        return S_Ok;
    }
    HResult Set(PropertySet set, long property, qint32 value, qint32 flags) override
    {
        const auto it = m_device->properties.find({int(set), property});
        if (it == m_device->properties.end())
            return E_NotFound;
        // The value is stored without a check against the property's range. A property the test
        // did not insert has already returned E_NotFound and leaves no entry in writes.
        it->value = value;
        it->flags = flags;
        m_device->writes.append({set, property, value, flags});
        return S_Ok;
    }
    KsCaptureFilter *ksFilter() override
    {
        // The caller receives a reference of its own and has to release it; a null ks is passed on
        // as null.
        if (m_device->ks)
            m_device->ks->ops->add_ref(m_device->ks);
        return m_device->ks;
    }

private:
    std::shared_ptr<Device> m_device;
};

class Graph : public FilterGraph {
public:
    Graph(std::shared_ptr<CaptureFilter> filter, GraphLog *log) : m_filter(std::move(filter)), m_log(log)
    {
        ++m_log->graphsMade;
    }
    ~Graph() override
    {
        // Records whether the driver still held its callback while the graph went away.
        m_log->callbackAliveAtDestruction = !m_callbackObject.isNull();
        ++m_log->graphsDestroyed;
        // The log outlives the graph, so these are cleared to keep a test from calling a driver
        // through a graph that is gone.
        m_log->callback = nullptr;
        m_log->errorHandler = nullptr;
    }
    HResult SetMediaType(const MediaType &type) override
    {
        m_log->grabberTypes.append(type);
        // The type is logged first, so a refused attempt can be seen as well. One accepted call is
        // enough for GetConnectedMediaType to answer from then on.
        if (type.majorType != MajorType::Video || type.subtype != Subtype::RGB32
            || type.formatType != FormatType::VideoInfo)
            return VFW_E_TypeNotAccepted;
        m_typeSet = true;
        return S_Ok;
    }
    HResult SetBufferSamples(bool) override { return S_Ok; }
    HResult SetOneShot(bool on) override { return on ? E_InvalidArg : S_Ok; }
    HResult GetConnectedMediaType(MediaType *type) override
    {
        if (!m_typeSet)
            return VFW_E_NotConnected;
        MediaType format;
        // Size and interval are asked from the filter at each call, so a later SetFormat on the
        // device changes the answer, while the subtype stays RGB32.
        m_filter->GetFormat(&format);
        *type = MediaType{};
        type->subtype = Subtype::RGB32;
        type->width = format.width;
        type->height = format.height;
        type->avgTimePerFrame = format.avgTimePerFrame;
        return S_Ok;
    }
    HResult SetCallback(SampleGrabberCB *callback, int) override
    {
        m_log->callback = callback;
        // QPointer turns null by itself when the object is deleted, which is what the destructor
        // tests. A callback that is null or no QObject gives null here and counts as not alive.
        m_callbackObject = dynamic_cast<QObject *>(callback);
        return S_Ok;
    }
    HResult RenderAudio(const AudioInput &input) override
    {
        m_log->renderedAudio.append(input.friendlyName);
        return S_Ok;
    }
    void ReleaseAudio() override { ++m_log->audioReleases; }
    HResult Run() override
    {
        ++m_log->runs;
        // A failing runResult leaves the state as it was, although the attempt is counted in runs.
        if (m_log->runResult >= 0)
            m_state = GraphState::Running;
        return m_log->runResult;
    }
    HResult Pause() override
    {
        m_state = GraphState::Paused;
        return S_Ok;
    }
    HResult Stop() override
    {
        ++m_log->stops;
        // After a failed stop the graph goes on reporting its former state, for example Running.
        if (m_log->stopResult >= 0)
            m_state = GraphState::Stopped;
        return m_log->stopResult;
    }
    HResult GetState(int, GraphState *state) override
    {
        *state = m_state;
        return S_Ok;
    }
    void setErrorHandler(std::function<void(HResult)> handler) override { m_log->errorHandler = std::move(handler); }
    quint64 droppedFrames() const override { return 0; }
    quint64 deliveredFrames() const override { return 0; }

private:
    std::shared_ptr<CaptureFilter> m_filter;
    GraphLog *m_log;
    QPointer<QObject> m_callbackObject;
    bool m_typeSet = false;
    GraphState m_state = GraphState::Stopped;
};

} // namespace

Backend::Backend()
{
    platform::capture::setBackendForTesting(this);
}

Backend::~Backend()
{
    // Null is set whichever backend is installed, so the lifetimes of two Backends must not
    // overlap.
    platform::capture::setBackendForTesting(nullptr);
}

std::shared_ptr<Device> Backend::addVideo(const QString &devicePath, const QString &node)
{
    auto device = std::make_shared<Device>();
    device->input.devicePath = devicePath;
    // Both defaults use the number of devices before the append: the first is Camera 0 at
    // /dev/video0, the second Camera 1 at /dev/video2.
    device->input.friendlyName = QStringLiteral("Camera %1").arg(devices.size());
    device->input.node = node.isEmpty() ? QStringLiteral("/dev/video%1").arg(devices.size() * 2) : node;
    devices.append(device);
    return device;
}

void Backend::addAudio(const QString &name, int waveInId, const QString &interfacePath)
{
    addAudioWithoutPath(name, waveInId);
    // Paths are keyed by waveInId alone, so a second input with the same id replaces the path of
    // the first.
    wavePaths.insert(waveInId, interfacePath);
}

void Backend::addAudioWithoutPath(const QString &name, int waveInId)
{
    AudioInput input;
    input.friendlyName = name;
    input.waveInId = waveInId;
    input.node = name;
    audio.append(input);
}

QList<platform::VideoInput> Backend::videoInputs()
{
    QList<platform::VideoInput> inputs;
    for (const auto &device : devices)
        inputs.append(device->input);
    return inputs;
}

std::shared_ptr<CaptureFilter> Backend::bindFilter(const platform::VideoInput &input)
{
    for (const auto &device : devices) {
        // The first device with an equal node wins, so nodes have to be unique. Each call makes a
        // new Filter on the same shared state, and boundNode keeps its old value when nothing
        // matches.
        if (device->input.node == input.node) {
            boundNode = input.node;
            return std::make_shared<Filter>(device);
        }
    }
    return nullptr;
}

std::unique_ptr<FilterGraph> Backend::createGraph(std::shared_ptr<CaptureFilter> filter)
{
    return std::make_unique<Graph>(std::move(filter), &log);
}

QList<AudioInput> Backend::audioInputs()
{
    return audio;
}

quint32 Backend::waveInDeviceInterface(int waveInId, QString *path)
{
    const auto it = wavePaths.constFind(waveInId);
    // An id without a path gives a nonzero result and leaves the caller's string untouched.
    if (it == wavePaths.constEnd())
        return 2;
    *path = *it;
    return 0;
}

StreamCaps caps(Subtype subtype, int width, int height, qint64 minInterval, qint64 maxInterval)
{
    StreamCaps c;
    c.mediaType.subtype = subtype;
    c.mediaType.width = width;
    c.mediaType.height = height;
    // The shortest interval is also the default one, so a device given this type runs at the
    // highest rate of the capability.
    c.mediaType.avgTimePerFrame = minInterval;
    c.inputWidth = width;
    c.inputHeight = height;
    c.minFrameInterval = minInterval;
    c.maxFrameInterval = maxInterval;
    return c;
}

} // namespace fake
