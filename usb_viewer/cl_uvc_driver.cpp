/*
 * Runs a camera through a capture filter and a filter graph obtained from the platform backend.
 * openDevice picks an input, binds it and creates the graph; setFormatParams only stores a
 * request, which startPreview applies before it installs the picture callback and runs the graph.
 * Pictures go from the callback through m_pictures to sigImage. m_running turns true after a
 * successful Run and false after a successful Stop or Pause, or when the graph is released. A
 * failed start releases the graph, so openDevice has to come again before the next one.
 * Extension-unit requests bypass the graph and go to the bound filter.
 */
#include "usb_viewer/cl_uvc_driver.h"

#include "platform/ks/ks_util.h"
#include "usb_viewer/cl_capture_callback.h"
#include "usb_viewer/device_path.h"

#include <QDebug>
#include <QTimer>

#include <optional>

using namespace platform::capture;

namespace {

const QString kCaptureRunning = QStringLiteral("Camera is already working to capture");

// The capture formats this driver knows, by their codes and the filter's subtypes.
struct FormatSubtype {
    qint32 code;
    Subtype subtype;
};
// Both lookups below walk this table, so a further format needs one row here besides its
// FormatCode.
constexpr FormatSubtype kFormats[] = {
    {ClUvcDriver::FormatYUY2, Subtype::YUY2},
    {ClUvcDriver::FormatYUYV, Subtype::YUYV},
    {ClUvcDriver::FormatMJPG, Subtype::MJPG},
};

qint32 formatCodeOf(Subtype subtype)
{
    for (const FormatSubtype &format : kFormats) {
        if (format.subtype == subtype)
            return format.code;
    }
    return ClUvcDriver::FormatNone;
}

// FormatNone has no row and gives nullopt, as does an unknown code; applyFormat handles FormatNone
// before it asks.
std::optional<Subtype> subtypeOf(qint32 formatCode)
{
    for (const FormatSubtype &format : kFormats) {
        if (format.code == formatCode)
            return format.subtype;
    }
    return std::nullopt;
}

// Appends the filter's stream capabilities in index order, without those it fails to report; false when it
// cannot count them. A record size other than the expected one adds nothing.
bool readCapabilities(CaptureFilter &filter, QList<StreamCaps> &list)
{
    int count = 0;
    int size = 0;
    if (filter.GetNumberOfCapabilities(&count, &size) < 0)
        return false;
    // Because this counts as success, readStreamCaps ends with an empty list and returns true,
    // while applyFormat finds no match and returns false.
    if (size != kStreamCapsSize)
        return true;
    for (int index = 0; index < count; ++index) {
        StreamCaps caps;
        if (filter.GetStreamCaps(index, &caps) >= 0)
            list.append(caps);
    }
    return true;
}

// The node property of an extension-unit request: set, selector, flags, node, reserved.
void buildNodeProperty(const KsGuid &set, quint32 selector, quint32 flags, quint32 nodeId,
                       uint8_t out[KS_NODE_PROPERTY_SIZE])
{
    // The set GUID fills bytes 0 to 15; selector, flags and node follow as 4-byte little-endian
    // values at 16, 20 and 24. Zeroing first keeps the reserved rest at 0.
    memset(out, 0, KS_NODE_PROPERTY_SIZE);
    ks_guid_to_bytes(&set, out);
    ks_put_le32(out + 16, selector);
    ks_put_le32(out + 20, flags);
    ks_put_le32(out + 24, nodeId);
}

} // namespace

ClUvcDriver::ClUvcDriver(quint16 vendorId, quint16 productId, QObject *parent)
    : QObject(parent), m_vendorId(vendorId), m_productId(productId), m_repeatTimer(new QTimer)
{
    // Qt needs these types registered by name to carry them as arguments of queued signals.
    qRegisterMetaType<HRESULT>("HRESULT");
    qRegisterMetaType<eINTERFACE>("eINTERFACE");
    connect(m_repeatTimer, &QTimer::timeout, this, &ClUvcDriver::slotTimeout);
}

ClUvcDriver::~ClUvcDriver()
{
    // The timer was created without a parent, so nothing else deletes it.
    delete m_repeatTimer;
    // The graph's destruction ends streaming and joins its thread, so the
    // callback is no longer used when it is deleted after it.
    releaseGraph();
    m_captureFilter.reset();
    releaseSampleCallback();
}

// Clearing m_running with the graph lets a later openDevice and start go through instead of being
// taken for a running preview. The filter stays bound, so capabilities and the extension unit can
// still be reached.
void ClUvcDriver::releaseGraph()
{
    m_graph.reset();
    m_running = false;
}

void ClUvcDriver::setShownSize(const QSize &size)
{
    m_shownSize = size;
    if (m_sampleCallback)
        m_sampleCallback->setShownSize(size);
}

void ClUvcDriver::releaseSampleCallback()
{
    // The graph must let go of the callback before it is deleted, so callers with a live graph
    // call this before releaseGraph.
    if (m_graph)
        m_graph->SetCallback(nullptr, 0);
    delete m_sampleCallback;
    m_sampleCallback = nullptr;
}

bool ClUvcDriver::openDevice()
{
    const QList<platform::VideoInput> inputs = backend().videoInputs();
    for (const platform::VideoInput &input : inputs) {
        // The first match decides: if binding it fails, later inputs are not tried.
        if (matchDevice(input))
            return bindFilter(input);
    }
    return false;
}

bool ClUvcDriver::matchDevice(const platform::VideoInput &input)
{
    const QString &path = input.devicePath;
    // A path that has been set picks one exact device, and the ids are then not looked at. Without
    // one, the first camera with the right vendor and product id is taken.
    if (!m_devicePath.isEmpty())
        return path == m_devicePath;
    const std::optional<quint16> vendor = devicepath::vendorId(path);
    const std::optional<quint16> product = devicepath::productId(path);
    return vendor && product && *vendor == m_vendorId && *product == m_productId;
}

bool ClUvcDriver::bindFilter(const platform::VideoInput &input)
{
    // An existing graph is kept as it is, without comparing its camera to the input.
    if (m_graph)
        return true;
    m_captureFilter = backend().bindFilter(input);
    if (!m_captureFilter)
        return false;
    m_graph = backend().createGraph(m_captureFilter);
    if (!m_graph)
        return false;
    return afterBind();
}

// Hook for derived drivers, run once filter and graph exist; its result becomes that of
// openDevice.
bool ClUvcDriver::afterBind()
{
    return true;
}

bool ClUvcDriver::updateFormatList()
{
    return m_captureFilter && readStreamCaps();
}

bool ClUvcDriver::readStreamCaps()
{
    QList<StreamCaps> capabilities;
    if (!m_captureFilter || !readCapabilities(*m_captureFilter, capabilities))
        return false;
    // Cleared only after the capabilities were read, so a failed read leaves the previous list in
    // place.
    m_formatList.clear();
    for (const StreamCaps &caps : qAsConst(capabilities)) {
        const MediaType &type = caps.mediaType;
        if (type.formatType != FormatType::VideoInfo)
            continue;
        stFormatInfo info;
        // A subtype outside kFormats stays in the list as FormatNone, whereas entries without a
        // VideoInfo format were skipped above.
        info.nFormatCode = type.majorType == MajorType::Video ? formatCodeOf(type.subtype) : FormatNone;
        info.nInputHeight = caps.inputHeight;
        info.nInputWidth = caps.inputWidth;
        info.llMinFrameInterval = caps.minFrameInterval;
        info.llMaxFrameInterval = caps.maxFrameInterval;
        m_formatList.append(info);
    }
    return true;
}

QList<stFormatInfo> ClUvcDriver::formatList() const
{
    return m_formatList;
}

void ClUvcDriver::setDevicePath(const QString &devicePath)
{
    m_devicePath = devicePath;
}

// Stores the request unchecked. It takes effect in applyFormat at the next start and does not
// touch a running preview.
bool ClUvcDriver::setFormatParams(qint32 formatCode, qint32 width, qint32 height, qint64 frameInterval)
{
    m_formatCode = formatCode;
    m_frameWidth = width;
    m_frameHeight = height;
    m_frameInterval = frameInterval;
    return true;
}

bool ClUvcDriver::applyFormat()
{
    // Without a requested format the filter keeps the one it has.
    if (m_formatCode == FormatNone)
        return true;
    if (m_running) {
        qWarning().noquote() << kCaptureRunning;
        return false;
    }
    const std::optional<Subtype> wanted = subtypeOf(m_formatCode);
    if (!wanted) {
        qWarning("Invalid parameter");
        return false;
    }
    QList<StreamCaps> capabilities;
    if (!m_captureFilter || !readCapabilities(*m_captureFilter, capabilities))
        return false;
    // A width or height below 1, such as the initial -1, means any size, so the first capability
    // of the wanted subtype is taken.
    const bool anySize = m_frameWidth < 1 || m_frameHeight < 1;
    for (const StreamCaps &caps : qAsConst(capabilities)) {
        MediaType type = caps.mediaType;
        if (type.majorType != MajorType::Video || type.subtype != *wanted)
            continue;
        if (!anySize
            && !(type.formatType == FormatType::VideoInfo && caps.inputWidth == m_frameWidth
                 && caps.inputHeight == m_frameHeight))
            continue;
        // An interval of 0 keeps the capability's own. Intervals count 100 ns units, so 333333
        // asks for about 30 frames per second. It is written only when the format block has the
        // expected header size.
        if (m_frameInterval != 0 && type.formatSize == kVideoInfoHeaderSize)
            type.avgTimePerFrame = m_frameInterval;
        // Only the first suitable capability is tried; a refusal ends the search.
        if (m_captureFilter->SetFormat(type) < 0) {
            qWarning("Failed SetFormat");
            return false;
        }
        return true;
    }
    return false;
}

bool ClUvcDriver::setGrabberMediaType(FilterGraph *grabber)
{
    if (!grabber)
        return false;
    // Pictures are requested as RGB32, whatever format the camera delivers. Size and interval stay
    // 0, so the request names no particular ones.
    MediaType type;
    type.majorType = MajorType::Video;
    type.subtype = Subtype::RGB32;
    type.formatType = FormatType::VideoInfo;
    type.formatSize = 0;
    type.width = 0;
    type.height = 0;
    type.avgTimePerFrame = 0;
    if (grabber->SetMediaType(type) < 0)
        return false;
    grabber->SetBufferSamples(true);
    // One-shot mode would end after a single sample, but a preview needs a continuous flow.
    grabber->SetOneShot(false);
    return true;
}

bool ClUvcDriver::startCapture()
{
    return startPreview({});
}

bool ClUvcDriver::startPreview(const std::function<void()> &beforeRun)
{
    // A running preview is left alone, so new format parameters need a stop and another start.
    if (m_running)
        return true;
    if (!m_graph)
        return false;
    // stopCapture keeps the callback object, so the one from an earlier preview is removed here.
    releaseSampleCallback();

    // The callback goes first because detaching it needs the graph. Afterwards m_graph is null,
    // and further starts return false until the camera is bound again.
    auto fail = [this] {
        releaseSampleCallback();
        releaseGraph();
        return false;
    };
    if (!applyFormat() || !setGrabberMediaType(m_graph.get()))
        return fail();

    m_sampleCallback = new ClCaptureCallBack(m_graph.get());
    m_sampleCallback->setShownSize(m_shownSize);
    // A refused callback does not fail the start; only the connection is left out. The direct
    // connection posts each picture on the thread that emits it, and m_pictures does the handover.
    if (m_graph->SetCallback(m_sampleCallback, 0) >= 0) {
        // Only the newest picture waits for the owner's thread (see NewestPicture).
        connect(
            m_sampleCallback, &ClCaptureCallBack::sigImage, this,
            [this](QImage img, double pts) { m_pictures.post({std::move(img), pts}); }, Qt::DirectConnection);
    }

    // Runs while the graph is configured but not yet started, so branches added here start
    // together with the picture.
    if (beforeRun)
        beforeRun();

    // Streaming that ends by itself (the camera unplugged) is reported on the owner's thread.
    // The graph joins its thread before the driver is gone, and a queued call
    // to a deleted driver is dropped with it.
    m_graph->setErrorHandler([this](HRESULT error) {
        QMetaObject::invokeMethod(this, [this, error] { emit sigError(error); }, Qt::QueuedConnection);
    });
    // Callback, extra branches and error handler are all in place by now, since pictures and
    // errors can arrive as soon as the graph runs.
    const HRESULT result = m_graph->Run();
    if (result < 0) {
        emit sigError(result);
        return fail();
    }
    m_running = true;
    return true;
}

// If Stop fails, m_running stays true, so the state follows what the graph accepted.
void ClUvcDriver::stopCapture()
{
    if (!m_running || !m_graph)
        return;
    if (m_graph->Stop() >= 0)
        m_running = false;
}

// Pausing clears m_running too, so isRunning() can't tell paused from stopped. A stopCapture after
// this returns at once; finishCapture is the call that ends a paused graph.
void ClUvcDriver::pauseCapture()
{
    if (!m_running || !m_graph)
        return;
    if (m_graph->Pause() >= 0)
        m_running = false;
}

void ClUvcDriver::resumeCapture()
{
    if (m_running || !m_graph)
        return;
    // Resuming is a stop followed by a fresh Run. The format is not applied again, and a failed
    // Stop is only logged.
    if (m_graph->Stop() < 0)
        qDebug("failed Stop");
    const HRESULT result = m_graph->Run();
    if (result < 0) {
        emit sigError(result);
        return;
    }
    m_running = true;
}

void ClUvcDriver::finishCapture()
{
    if (!m_graph)
        return;
    GraphState state = GraphState::Stopped;
    // m_running is false for both paused and stopped, so the graph itself is asked. A paused graph
    // is run again first, which sets m_running and lets the Stop below apply to it.
    if (!m_running && m_graph->GetState(3000, &state) >= 0 && state == GraphState::Paused) {
        if (m_graph->Run() >= 0)
            m_running = true;
    }
    if (m_running && m_graph->Stop() >= 0)
        m_running = false;
}

// The platform layer offers no windowed renderer and no property-page frame:
// the preview graph's pictures reach the owner only through sigImage.
bool ClUvcDriver::startWindowed(QWidget *)
{
    if (m_running)
        return true;
    return false;
}

void ClUvcDriver::snapshot(bool)
{
}

void ClUvcDriver::setVideoWindowRect(int, int, int, int)
{
}

void ClUvcDriver::showPropertyPages(QWidget *)
{
}

// Both extension-unit requests address the property set returned here, so a driver for a
// particular camera overrides it.
KsGuid ClUvcDriver::extensionUnitGuid() const
{
    return KsGuid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

// Gives the lowest matching node number. Nodes whose type can't be read are skipped, and index is
// left unchanged when nothing matches.
bool ClUvcDriver::findNodeByType(KsTopologyInfo *topology, const KsGuid &nodeType, quint32 *index)
{
    if (!topology || !index)
        return false;
    uint32_t count = 0;
    if (topology->ops->get_num_nodes(topology, &count) < 0)
        return false;
    for (uint32_t node = 0; node < count; ++node) {
        KsGuid type;
        if (topology->ops->get_node_type(topology, node, &type) >= 0 && ks_guid_equal(&type, &nodeType)) {
            *index = node;
            return true;
        }
    }
    return false;
}

KsControl *ClUvcDriver::extensionUnitControl() const
{
    if (!m_captureFilter)
        return nullptr;
    KsCaptureFilter *filter = m_captureFilter->ksFilter();
    if (!filter)
        return nullptr;
    KsControl *control = nullptr;
    const KsResult queried = filter->ops->query_ks_control(filter, &control);
    // The filter reference is given back whether or not the query worked. The returned control
    // carries its own reference, which the caller must release.
    filter->ops->release(filter);
    return queried < 0 ? nullptr : control;
}

bool ClUvcDriver::getExtensionUnit(quint32 selector, quint32 nodeId, void *buffer, quint32 *length)
{
    if (!buffer || !length)
        return false;
    KsControl *control = extensionUnitControl();
    if (!control)
        return false;

    uint8_t property[KS_NODE_PROPERTY_SIZE];
    buildNodeProperty(extensionUnitGuid(), selector, KS_PROPERTY_TYPE_GET | KS_PROPERTY_TYPE_TOPOLOGY, nodeId,
                      property);
    uint32_t needed = 0;
    // A first request without a buffer asks only for the size: KS_E_MORE_DATA is the expected
    // answer here, and needed receives the byte count.
    const KsResult first = control->ops->ks_property(control, property, sizeof property, nullptr, 0, &needed);
    bool ok = false;
    if (first == KS_E_MORE_DATA && *length >= needed) {
        uint32_t returned = 0;
        const KsResult second =
            control->ops->ks_property(control, property, sizeof property, buffer, needed, &returned);
        if (second < 0) {
            emit sigError(second);
        } else {
            *length = returned;
            ok = true;
        }
    } else {
        // Also reached when the buffer is too small: with length 4 and 8 bytes needed, the buffer
        // stays untouched, length becomes 8 and sigError carries KS_E_MORE_DATA. The caller can
        // then retry with a larger one.
        emit sigError(first);
        *length = needed;
    }
    control->ops->release(control);
    return ok;
}

bool ClUvcDriver::setExtensionUnit(quint32 selector, quint32 nodeId, const void *buffer, quint32 length)
{
    if (!buffer || length == 0)
        return false;
    KsControl *control = extensionUnitControl();
    if (!control)
        return false;

    uint8_t property[KS_NODE_PROPERTY_SIZE];
    buildNodeProperty(extensionUnitGuid(), selector, KS_PROPERTY_TYPE_SET | KS_PROPERTY_TYPE_TOPOLOGY, nodeId,
                      property);
    uint32_t returned = 0;
    // ks_property takes one non-const buffer for both directions, hence the cast for data that is
    // being sent.
    const KsResult result = control->ops->ks_property(control, property, sizeof property, const_cast<void *>(buffer),
                                                      length, &returned);
    // Released before the result is examined, so the failure path needs no release of its own.
    control->ops->release(control);
    if (result < 0) {
        emit sigError(result);
        return false;
    }
    return true;
}
