// The linux kernel-streaming backend against a fake sysfs tree holding a
// camera's USB descriptors, with the device node and its ioctl stood in for.
#include "platform/ks/ks_linux.h"
#include "platform/ks/ks_util.h"
#include "platform/ks/xu_protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>
#include <vector>

namespace {

// ---- Descriptor building ----

QByteArray bytes(std::initializer_list<int> values)
{
    // Only the low eight bits of each value are kept, so callers split anything wider with le16 or
    // le32.
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray le16(int v) { return bytes({v & 0xFF, (v >> 8) & 0xFF}); }
// Low half first, each half low byte first: 48000000 is 0x02DC6C00 and becomes 00 6C DC 02.
QByteArray le32(uint32_t v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); }

// Puts the length and type bytes in front of a body. The length counts itself and the type, so a
// 5-byte body gives 7, and a body may have at most 253 bytes before the length byte wraps.
QByteArray descriptor(int type, const QByteArray &body)
{
    // The brackets matter: without them the two chars would be added as numbers instead of being
    // joined to the array.
    return char(body.size() + 2) + (char(type) + body);
}

// Class-specific interface descriptors have type 0x24 and a subtype as third byte, so their length
// is the body plus 3.
QByteArray classSpecific(int subtype, const QByteArray &body)
{
    return descriptor(0x24, char(subtype) + body);
}

QByteArray guidBytes(const KsGuid &g)
{
    // Uses the library's own conversion, so the set in a property and the code in a descriptor
    // have the same byte order.
    uint8_t b[16];
    ks_guid_to_bytes(&g, b);
    return QByteArray(reinterpret_cast<const char *>(b), 16);
}

// The first extension unit carries kCameraXu and the second kOtherXu; kNoSuchSet belongs to
// neither, for lookups that must fail.
const KsGuid kCameraXu = XU_CAMERA_UNIT;
const KsGuid kOtherXu = {0x0F3A8D21u, 0x5C44u, 0x4B1Eu, {0x93, 0x07, 0x6A, 0x2C, 0xE1, 0x58, 0xB4, 0x90}};
const KsGuid kNoSuchSet = {0x11111111u, 0x2222u, 0x3333u, {4, 4, 4, 4, 4, 4, 4, 4}};

// Where the parts of one camera function sit in the blob, for corrupting them.
struct Offsets {
    // Each offset points at a descriptor's length byte, counted from the start of the blob.
    // cameraFunction fills all but config, which cameraBlob sets.
    int config = 0, inputTerminal = 0, processingUnit = 0, extensionUnit = 0, secondExtensionUnit = 0,
        outputTerminal = 0, lastDescriptor = 0;
};

// One camera function: IAD, VideoControl interface (header, camera terminal,
// processing unit, two extension units, output terminal, interrupt endpoint),
// then its VideoStreaming interface with a YUYV format and frame, whose
// class-specific subtypes overlap those of units. Unit ids are base+1..base+5.
QByteArray cameraFunction(int firstInterface, int base, int at, Offsets *o, const QByteArray &extraVc = {})
{
    // The source ids chain the units in this order: the processing unit reads from it, xu from pu,
    // xu2 from xu and the output terminal from xu2.
    const int it = base + 1, pu = base + 2, xu = base + 3, xu2 = base + 4, ot = base + 5;
    QByteArray units;
    // Notes the size before appending, so the offsets count from the start of units until they are
    // moved to blob positions further down.
    auto add = [&](int *offset, const QByteArray &d) { *offset = units.size(); units += d; };
    Offsets local;
    add(&local.inputTerminal, classSpecific(0x02, bytes({it}) + le16(0x0201) + bytes({0, 0}) + le16(0) + le16(0)
                                                      + le16(0) + bytes({3, 0x0E, 0x00, 0x00})));
    add(&local.processingUnit, classSpecific(0x05, bytes({pu, it}) + le16(0x4000) + bytes({2, 0x7F, 0x15, 0, 0})));
    add(&local.extensionUnit, classSpecific(0x06, bytes({xu}) + guidBytes(kCameraXu) + bytes({4, 1, pu, 2, 0x0F, 0, 0})));
    add(&local.secondExtensionUnit,
        classSpecific(0x06, bytes({xu2}) + guidBytes(kOtherXu) + bytes({2, 1, xu, 1, 0x03, 0})));
    add(&local.outputTerminal, classSpecific(0x03, bytes({ot}) + le16(0x0101) + bytes({0, xu2, 0})));
    // Extra descriptors go after the output terminal and before the header is built, so that the
    // length fields still add up and only the added bytes can be wrong.
    units += extraVc;
    // Built after the units because its total length covers them: 13 bytes of its own plus all of
    // units. It also names the streaming interface that belongs to this function.
    const QByteArray header =
        classSpecific(0x01, bytes({0x10, 0x01}) + le16(13 + units.size()) + le32(48000000) + bytes({1, firstInterface + 1}));

    QByteArray f = descriptor(0x0B, bytes({firstInterface, 2, 0x0E, 0x03, 0, 0}));
    f += descriptor(0x04, bytes({firstInterface, 0, 1, 0x0E, 0x01, 0, 0}));
    f += header;
    // With at = 27 this is 27 + 8 + 9 + 13 = 57: the association, interface and header descriptors
    // come before the first unit.
    const int unitsAt = at + f.size();
    f += units;
    f += descriptor(0x05, bytes({0x80 | (firstInterface + 3), 0x03}) + le16(16) + bytes({6}));
    // Type 0x25 is a class-specific endpoint, not an interface descriptor, so a parser has to step
    // over it by its length.
    f += descriptor(0x25, bytes({0x03}) + le16(16));
    f += descriptor(0x04, bytes({firstInterface + 1, 0, 0, 0x0E, 0x02, 0, 0}));
    // The total counts this header (14), the format (27) and the frame (30). Change it together
    // with those two.
    f += classSpecific(0x01, bytes({1}) + le16(14 + 27 + 30) + bytes({0x81, 0, ot, 0, 0, 0, 1, 0}));
    // The explicit size is needed because the text holds zero bytes, at which a plain conversion
    // would stop after "YUY2".
    f += classSpecific(0x04, bytes({1, 1}) + QByteArray("YUY2\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16)
                                 + bytes({16, 1, 0, 0, 0, 0}));
    // 640 x 480 at 2 bytes per pixel is 614400 bytes per frame; times 8 bits and 30 frames that is
    // 147456000 bits per second. 333333 is the frame interval in units of 100 ns.
    f += classSpecific(0x05, bytes({1, 0}) + le16(640) + le16(480) + le32(147456000) + le32(147456000)
                                 + le32(614400) + le32(333333) + bytes({1}) + le32(333333));
    f += descriptor(0x04, bytes({firstInterface + 1, 1, 1, 0x0E, 0x02, 0, 0}));
    if (o) {
        *o = local;
        // Moves the five unit offsets from positions within units to positions within the blob.
        for (int *p : {&o->inputTerminal, &o->processingUnit, &o->extensionUnit, &o->secondExtensionUnit,
                       &o->outputTerminal})
            *p += unitsAt;
        // Taken just before the final endpoint is appended, so it points at that 7-byte
        // descriptor.
        o->lastDescriptor = at + f.size();
    }
    f += descriptor(0x05, bytes({0x81, 0x05}) + le16(0x1400) + bytes({1}));
    return f;
}

QByteArray deviceDescriptor()
{
    // 16 body bytes make the standard 18-byte device descriptor; cameraBlob counts on that size.
    return descriptor(0x01, le16(0x0200) + bytes({0xEF, 0x02, 0x01, 64}) + le16(0x1D6B) + le16(0x0107)
                                + le16(0x0100) + bytes({1, 2, 0, 1}));
}

QByteArray configuration(const QByteArray &body, int interfaces)
{
    // The total length covers this 9-byte descriptor and everything in body. The power value 250
    // counts in steps of 2 mA.
    return descriptor(0x02, le16(9 + body.size()) + bytes({interfaces, 1, 0, 0x80, 250})) + body;
}

// A camera with one function at interfaces 0 and 1.
QByteArray cameraBlob(Offsets *o = nullptr, const QByteArray &extraVc = {})
{
    // The function starts after the device descriptor (18) and the configuration descriptor (9).
    const int at = 18 + 9;
    QByteArray blob = deviceDescriptor() + configuration(cameraFunction(0, 0, at, o, extraVc), 2);
    if (o)
        o->config = 18;
    return blob;
}

// A device with two camera functions: interfaces 0-1 (units 1..5) and 2-3 (units 11..15).
QByteArray twoFunctionBlob()
{
    // No offsets are asked for, so the start position passed as 0 plays no part.
    const QByteArray first = cameraFunction(0, 0, 0, nullptr);
    return deviceDescriptor() + configuration(first + cameraFunction(2, 10, 0, nullptr), 4);
}

QByteArray nodeProperty(const KsGuid &set, uint32_t id, uint32_t flags, uint32_t node)
{
    // Set at 0, id at 16, flags at 20 and node at 24. The last four of the 32 bytes stay zero.
    uint8_t p[KS_NODE_PROPERTY_SIZE] = {};
    ks_guid_to_bytes(&set, p);
    ks_put_le32(p + 16, id);
    ks_put_le32(p + 20, flags);
    ks_put_le32(p + 24, node);
    return QByteArray(reinterpret_cast<const char *>(p), sizeof p);
}

// Turns a result into hexadecimal text, so a failed comparison prints the code in its usual form
// instead of a negative decimal.
QString hr(KsResult r) { return QStringLiteral("0x%1").arg(uint32_t(r), 8, 16, QLatin1Char('0')); }

const uint32_t kGet = KS_PROPERTY_TYPE_GET | KS_PROPERTY_TYPE_TOPOLOGY;
const uint32_t kSet = KS_PROPERTY_TYPE_SET | KS_PROPERTY_TYPE_TOPOLOGY;

// ---- The stand-in for the device node ----

struct Query {
    // The written bytes are copied because the query's data pointer is only good during the call.
    // For the other queries setBytes stays empty.
    int unit, selector, query, size;
    QByteArray setBytes;
};

// Stands in for the device node and logs what is asked of it. The callbacks are plain function
// pointers that find their object through ctx, so a FakeDevice must stay at one address and
// outlive each filter opened on it; the tests declare it before Opened for that reason.
struct FakeDevice {
    KsLinuxIo io{};
    int fd = 42;
    int openErrno = 0;
    int queryErrno = 0;
    QStringList opened;
    QList<int> closed;
    std::vector<Query> queries;

    FakeDevice()
    {
        io.open_node = [](void *ctx, const char *path) {
            auto *d = static_cast<FakeDevice *>(ctx);
            // Logged before the result is decided, so a refused open counts as an attempt too.
            d->opened << QString::fromUtf8(path);
            return d->openErrno ? -d->openErrno : d->fd;
        };
        io.close_node = [](void *ctx, int fd) {
            static_cast<FakeDevice *>(ctx)->closed << fd;
            return 0;
        };
        io.xu_query = [](void *ctx, int, KsLinuxXuQuery *q) {
            auto *d = static_cast<FakeDevice *>(ctx);
            QByteArray set;
            // Only a SET_CUR brings bytes in; for the other queries the buffer is there to be
            // filled.
            if (q->query == KS_LINUX_UVC_SET_CUR)
                set = QByteArray(reinterpret_cast<const char *>(q->data), q->size);
            // Logged before the error check, so that tests can count failed queries and notice a
            // retry.
            d->queries.push_back({q->unit, q->selector, q->query, q->size, set});
            // Failures come back as a negative errno, like those of the real io, and leave the
            // buffer alone.
            if (d->queryErrno)
                return -d->queryErrno;
            // A recognisable pattern: 0xA0, 0xA1 and so on. From index 96 it wraps round to 0x00.
            for (int i = 0; i < q->size; ++i)
                q->data[i] = uint8_t(0xA0 + i);
            return 0;
        };
        // File reads stay real, because the sysfs tree really exists in a temporary directory.
        io.read_file = ks_linux_system_io()->read_file;
        io.ctx = this;
    }
};

// A sysfs tree with one USB camera whose video node video7 belongs to the
// interface with the given bInterfaceNumber text (none: no such file).
struct FakeSysfs {
    // Removes the whole tree when the object goes.
    QTemporaryDir dir;
    QString root() const { return dir.path() + "/sys"; }
    QString usbDevice() const { return root() + "/devices/pci0000:00/0000:00:14.0/usb1/1-4"; }

    // A null descriptors pointer leaves that file out, and an empty interface number leaves
    // bInterfaceNumber out.
    explicit FakeSysfs(const QByteArray *descriptors, const QByteArray &interfaceNumber = "00\n")
    {
        const QString interface = usbDevice() + "/1-4:1.0";
        QDir().mkpath(interface);
        QDir().mkpath(root() + "/class/video4linux/video7");
        // As in the real sysfs, the video node's device link leads to the interface directory,
        // while descriptors lies one level up with the USB device. The backend has to follow the
        // link and then go to the parent.
        QFile::link(interface, root() + "/class/video4linux/video7/device");
        if (!interfaceNumber.isEmpty())
            write(interface + "/bInterfaceNumber", interfaceNumber);
        if (descriptors)
            write(usbDevice() + "/descriptors", *descriptors);
    }

    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        // A failed check here marks the test as failed but returns only from this helper, so the
        // caller still carries on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), qint64(data.size()));
    }

    KsCaptureFilter *open(FakeDevice &device, const QString &video = "video7")
    {
        // The node path lies in the temporary directory and normally does not exist as a file; the
        // fake open only logs it.
        const QByteArray node = (dir.path() + "/dev/" + video).toUtf8();
        return ks_linux_open_filter_with(node.constData(), root().toUtf8().constData(), &device.io);
    }
};

// Owns the three faces of an open filter for one test.
struct Opened {
    KsCaptureFilter *filter = nullptr;
    KsControl *control = nullptr;
    KsTopologyInfo *topology = nullptr;

    // Takes over the one reference that comes with f and asks for the other two faces, each of
    // which holds a reference of its own. A null filter leaves all three null, so check filter
    // before using the helpers below.
    explicit Opened(KsCaptureFilter *f) : filter(f)
    {
        if (!f)
            return;
        f->ops->query_ks_control(f, &control);
        f->ops->query_topology_info(f, &topology);
    }
    // Gives back one reference per face; the device is closed with the last of them, whichever it
    // is.
    ~Opened()
    {
        if (control)
            control->ops->release(control);
        if (topology)
            topology->ops->release(topology);
        if (filter)
            filter->ops->release(filter);
    }
    uint32_t nodeCount() const
    {
        // 0xFFFF stands for a failed call, so a failure cannot be taken for a filter with no
        // nodes.
        uint32_t n = 0xFFFF;
        return topology->ops->get_num_nodes(topology, &n) == KS_OK ? n : 0xFFFF;
    }
    KsResult property(const QByteArray &prop, QByteArray *data, uint32_t *returned) const
    {
        // data() detaches the array from shared copies first, so bytes written here never show up
        // in a copy the test took earlier. A null data gives a null buffer with length 0.
        return control->ops->ks_property(control, prop.constData(), uint32_t(prop.size()),
                                         data ? data->data() : nullptr, data ? uint32_t(data->size()) : 0,
                                         returned);
    }
};

}  // namespace

class TestKsLinux : public QObject {
    Q_OBJECT

private slots:
    void nodesFollowDescriptorOrder();
    void interfaceIsChosenByNumber_data();
    void interfaceIsChosenByNumber();
    void propertyMapsToOneQuery_data();
    void propertyMapsToOneQuery();
    void noQueryStartsAfterTheLimit();
    void deviceErrorsMapToResults_data();
    void deviceErrorsMapToResults();
    void malformedBlobsGiveNoNodes_data();
    void malformedBlobsGiveNoNodes();
    void truncatedAndFlippedBlobsAreSafe();
    void referencesShareOneObjectAndCloseOnce();
    void openFailsWithoutLeaking_data();
    void openFailsWithoutLeaking();
    void symlinkedNodeIsFollowed();
    void systemIoReachesTheKernel();
};

void TestKsLinux::nodesFollowDescriptorOrder()
{
    const QByteArray blob = cameraBlob();
    KsLinuxNode nodes[KS_LINUX_MAX_NODES];
    // Asks for interface 0. The header and the streaming descriptors do not count, even where
    // their subtypes equal those of units, which leaves five nodes.
    QCOMPARE(ks_linux_parse_vc_nodes(reinterpret_cast<const uint8_t *>(blob.constData()), size_t(blob.size()), 0,
                                     nodes, KS_LINUX_MAX_NODES),
             5);
    const int subtypes[] = {KS_LINUX_VC_INPUT_TERMINAL, KS_LINUX_VC_PROCESSING_UNIT, KS_LINUX_VC_EXTENSION_UNIT,
                            KS_LINUX_VC_EXTENSION_UNIT, KS_LINUX_VC_OUTPUT_TERMINAL};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(int(nodes[i].subtype), subtypes[i]);
        // Node indexes start at 0 and unit ids at 1: the first extension unit is node 2 but unit
        // 3. The property tests depend on this difference.
        QCOMPARE(int(nodes[i].id), i + 1);
    }
    QCOMPARE(int(nodes[0].terminal_type), KS_LINUX_TERMINAL_CAMERA);
    QCOMPARE(int(nodes[4].terminal_type), 0x0101);
    QVERIFY(ks_guid_equal(&nodes[2].extension_code, &kCameraXu));
    QVERIFY(ks_guid_equal(&nodes[3].extension_code, &kOtherXu));

    FakeSysfs sysfs(&blob);
    FakeDevice device;
    Opened o(sysfs.open(device));
    QVERIFY(o.filter);
    QCOMPARE(o.nodeCount(), 5u);
    // Both extension units report the same device-specific type, so a caller can tell them apart
    // only by which property set they answer to.
    const KsGuid expected[] = {KS_LINUX_NODETYPE_CAMERA_TERMINAL, KS_LINUX_NODETYPE_PROCESSING_UNIT,
                               KS_NODETYPE_DEV_SPECIFIC, KS_NODETYPE_DEV_SPECIFIC, KS_LINUX_NODETYPE_OUTPUT_TERMINAL};
    for (uint32_t i = 0; i < 5; ++i) {
        KsGuid type{};
        QCOMPARE(hr(o.topology->ops->get_node_type(o.topology, i, &type)), hr(KS_OK));
        QVERIFY2(ks_guid_equal(&type, &expected[i]), qPrintable(QString::number(i)));
    }
    KsGuid type{};
    // The last node is 4, so 5 is the first index that must be refused.
    QCOMPARE(hr(o.topology->ops->get_node_type(o.topology, 5, &type)), hr(KS_E_NOT_FOUND));
    // The device was opened once, under the path given by the caller.
    QCOMPARE(device.opened, QStringList{sysfs.dir.path() + "/dev/video7"});
}

void TestKsLinux::interfaceIsChosenByNumber_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<uint32_t>("nodes");
    QTest::addColumn<int>("extensionUnitId");  // -1: none

    QTest::newRow("first function") << QByteArray("00\n") << 5u << 3;
    QTest::newRow("second function") << QByteArray("02\n") << 5u << 13;
    // An empty array means that the file is not written at all. This row and the next fall back to
    // the first VideoControl interface, whereas a readable number that names no VideoControl
    // interface gives no nodes and no fallback.
    QTest::newRow("number unknown: first VideoControl") << QByteArray() << 5u << 3;
    QTest::newRow("number unreadable: first VideoControl") << QByteArray("zz\n") << 5u << 3;
    QTest::newRow("a VideoStreaming interface") << QByteArray("01\n") << 0u << -1;
    QTest::newRow("no such interface") << QByteArray("07\n") << 0u << -1;
}

// The unit addressed by the extension-unit node shows which interface was read.
void TestKsLinux::interfaceIsChosenByNumber()
{
    QFETCH(QByteArray, number);
    QFETCH(uint32_t, nodes);
    QFETCH(int, extensionUnitId);

    const QByteArray blob = twoFunctionBlob();
    FakeSysfs sysfs(&blob, number);
    FakeDevice device;
    Opened o(sysfs.open(device));
    QVERIFY(o.filter);
    QCOMPARE(o.nodeCount(), nodes);
    // Node 2 is the first extension unit in either function. A null buffer of length 0 makes this
    // a length query.
    const KsResult r = o.property(nodeProperty(kCameraXu, 1, kGet, 2), nullptr, nullptr);
    if (extensionUnitId < 0) {
        QCOMPARE(hr(r), hr(KS_E_NOT_FOUND));
        QCOMPARE(device.queries.size(), size_t(0));
        return;
    }
    // For a length query "more data" is the good outcome: the unit exists and has something to
    // return.
    QCOMPARE(hr(r), hr(KS_E_MORE_DATA));
    QCOMPARE(device.queries.size(), size_t(1));
    // The second function numbers its units from 11, so its first extension unit is 13 and cannot
    // be confused with unit 3.
    QCOMPARE(device.queries[0].unit, extensionUnitId);
}

void TestKsLinux::propertyMapsToOneQuery_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("dataLength");  // -1: a null buffer with length 8
    QTest::addColumn<KsResult>("result");
    QTest::addColumn<int>("query");  // -1: no device call
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint32_t>("returned");

    const KsResult ok = KS_OK, moreData = KS_E_MORE_DATA, notFound = KS_E_NOT_FOUND,
                   invalid = KS_LINUX_E_INVALID_PARAMETER;
    // The device is asked for a 2-byte length, but the caller learns only that there is more data;
    // the returned count stays 0.
    QTest::newRow("GET of length 0 -> GET_LEN") << nodeProperty(kCameraXu, 1, kGet, 2) << 0 << moreData
                                                << KS_LINUX_UVC_GET_LEN << 3 << 1 << 2 << 0u;
    QTest::newRow("GET -> GET_CUR") << nodeProperty(kCameraXu, 3, kGet, 2) << 256 << ok << KS_LINUX_UVC_GET_CUR << 3
                                    << 3 << 256 << 256u;
    QTest::newRow("SET -> SET_CUR") << nodeProperty(kCameraXu, 2, kSet, 2) << 256 << ok << KS_LINUX_UVC_SET_CUR << 3
                                    << 2 << 256 << 256u;
    // Node 3 is unit 4, so node and unit must not be mixed up.
    QTest::newRow("second extension unit") << nodeProperty(kOtherXu, 4, kGet, 3) << 64 << ok << KS_LINUX_UVC_GET_CUR
                                           << 4 << 4 << 64 << 64u;

    // Rows that must be turned down before the device is reached: no query is logged and the
    // returned count is 0.
    auto refused = [](const char *name, const QByteArray &prop, int length, KsResult r) {
        QTest::newRow(name) << prop << length << r << -1 << 0 << 0 << 0 << 0u;
    };
    // The set belongs to unit 4, which exists, but node 2 is unit 3; the set has to match the
    // addressed node.
    refused("set GUID of the other unit", nodeProperty(kOtherXu, 1, kGet, 2), 0, notFound);
    refused("unknown set GUID", nodeProperty(kNoSuchSet, 1, kGet, 2), 64, notFound);
    refused("camera terminal node", nodeProperty(kCameraXu, 1, kGet, 0), 0, notFound);
    refused("processing unit node, SET", nodeProperty(kCameraXu, 2, kSet, 1), 256, notFound);
    refused("node past the last", nodeProperty(kCameraXu, 1, kGet, 5), 0, notFound);
    refused("node id 0xFFFFFFFF", nodeProperty(kCameraXu, 1, kGet, 0xFFFFFFFFu), 0, notFound);
    // 257 cut down to one byte would be 1, a selector that other rows use with success.
    refused("selector above 255", nodeProperty(kCameraXu, 257, kGet, 2), 64, notFound);
    refused("GET without TOPOLOGY", nodeProperty(kCameraXu, 1, KS_PROPERTY_TYPE_GET, 2), 64, invalid);
    refused("GET and SET", nodeProperty(kCameraXu, 1, kGet | kSet, 2), 64, invalid);
    // The topology bit plus one that means neither get nor set.
    refused("unknown flag", nodeProperty(kCameraXu, 1, 0x10000004u, 2), 64, invalid);
    refused("no flags", nodeProperty(kCameraXu, 1, 0, 2), 64, invalid);
    refused("SET of nothing", nodeProperty(kCameraXu, 2, kSet, 2), 0, invalid);
    refused("null buffer with a length", nodeProperty(kCameraXu, 3, kGet, 2), -1, invalid);
    // 65536 is one more than a 16-bit size can hold and would become 0 if it were cut down.
    refused("length above 65535", nodeProperty(kCameraXu, 3, kGet, 2), 65536, invalid);
    // One byte short of the fixed property size, otherwise valid.
    refused("property of 31 bytes", nodeProperty(kCameraXu, 1, kGet, 2).left(31), 0, invalid);
}

// A limit that has passed keeps every later query from the device, through
// any interface of the filter, until it is lifted.
void TestKsLinux::noQueryStartsAfterTheLimit()
{
    const QByteArray blob = cameraBlob();
    FakeSysfs sysfs(&blob);
    FakeDevice device;
    Opened o(sysfs.open(device));
    QVERIFY(o.filter);
    // Without a filter there is nothing to limit, and the call reports that with -1.
    QCOMPARE(ks_linux_limit_calls(nullptr, 0), -1);
    const QByteArray get = nodeProperty(kCameraXu, 3, kGet, 2);
    QByteArray data(8, '\0');
    uint32_t got = 0;

    // A limit that still lies ahead must not hinder the query.
    QCOMPARE(ks_linux_limit_calls(o.filter, 60000), 0);
    QCOMPARE(hr(o.property(get, &data, &got)), hr(KS_OK));
    QCOMPARE(device.queries.size(), size_t(1));
    // A limit of 0 has passed at once, so the next call fails without reaching the device.
    QCOMPARE(ks_linux_limit_calls(o.filter, 0), 0);
    QCOMPARE(hr(o.property(get, &data, &got)), hr(KS_E_FAIL));
    // The call before set got to 8, so the 0 shows that a refused call resets the count.
    QCOMPARE(got, 0u);
    QCOMPARE(device.queries.size(), size_t(1));
    // A negative value lifts the limit and the same filter works again.
    QCOMPARE(ks_linux_limit_calls(o.filter, -1), 0);
    QCOMPARE(hr(o.property(get, &data, &got)), hr(KS_OK));
    QCOMPARE(device.queries.size(), size_t(2));
}

void TestKsLinux::propertyMapsToOneQuery()
{
    QFETCH(QByteArray, property);
    QFETCH(int, dataLength);
    QFETCH(KsResult, result);
    QFETCH(int, query);
    QFETCH(int, unit);
    QFETCH(int, selector);
    QFETCH(int, size);
    QFETCH(uint32_t, returned);

    const QByteArray blob = cameraBlob();
    FakeSysfs sysfs(&blob);
    FakeDevice device;
    Opened o(sysfs.open(device));
    QVERIFY(o.filter);

    // -1 gives an empty array here; the null buffer is passed separately below.
    QByteArray data(qMax(dataLength, 0), '\0');
    // Byte 1 becomes 7, which differs from the device's 0xA1, so it is clear afterwards whose
    // bytes are in the buffer.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    const QByteArray written = data;
    // A preset that no row expects, so the count has to be written even when the call is refused.
    uint32_t got = 0xDEAD;
    // Opened::property passes a null buffer only with length 0, so the case of null with length 8
    // calls the operation directly.
    const KsResult r =
        dataLength < 0
            ? o.control->ops->ks_property(o.control, property.constData(), uint32_t(property.size()), nullptr, 8, &got)
            : o.property(property, &data, &got);
    QCOMPARE(hr(r), hr(result));
    QCOMPARE(got, returned);
    if (query < 0) {
        QCOMPARE(device.queries.size(), size_t(0));
        return;
    }
    // One property call gives exactly one query; GET_CUR and SET_CUR are not preceded by a length
    // query.
    QCOMPARE(device.queries.size(), size_t(1));
    const Query &q = device.queries[0];
    QCOMPARE(q.query, query);
    QCOMPARE(q.unit, unit);
    QCOMPARE(q.selector, selector);
    QCOMPARE(q.size, size);
    if (query == KS_LINUX_UVC_SET_CUR)
        QCOMPARE(q.setBytes, written);
    if (query == KS_LINUX_UVC_GET_CUR)
        QCOMPARE(uint8_t(data[1]), uint8_t(0xA1));  // the device's bytes reached the caller
    if (query == KS_LINUX_UVC_GET_LEN)
        QCOMPARE(data, written);
}

// Each row makes the device fail with one errno. Length 0 takes the GET_LEN path and other lengths
// GET_CUR, and both must map errors the same way. EIO, EPIPE and ETIMEDOUT all end as the general
// failure.
void TestKsLinux::deviceErrorsMapToResults_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("dataLength");
    QTest::addColumn<KsResult>("result");

    QTest::newRow("EBUSY on GET_LEN") << EBUSY << 0 << KS_E_NOT_READY;
    QTest::newRow("EBUSY") << EBUSY << 64 << KS_E_NOT_READY;
    QTest::newRow("ENOENT") << ENOENT << 64 << KS_E_NOT_FOUND;
    QTest::newRow("ENODEV") << ENODEV << 64 << KS_LINUX_E_DEVICE_NOT_CONNECTED;
    QTest::newRow("ENXIO") << ENXIO << 0 << KS_LINUX_E_DEVICE_NOT_CONNECTED;
    QTest::newRow("EINVAL") << EINVAL << 64 << KS_LINUX_E_INVALID_PARAMETER;
    QTest::newRow("ERANGE") << ERANGE << 64 << KS_LINUX_E_INVALID_PARAMETER;
    QTest::newRow("ENOBUFS") << ENOBUFS << 64 << KS_LINUX_E_INSUFFICIENT_BUFFER;
    QTest::newRow("EACCES") << EACCES << 64 << KS_LINUX_E_ACCESS_DENIED;
    QTest::newRow("ENOMEM") << ENOMEM << 64 << KS_LINUX_E_OUT_OF_MEMORY;
    QTest::newRow("ENOTTY") << ENOTTY << 64 << KS_LINUX_E_NOT_SUPPORTED;
    QTest::newRow("EBADRQC") << EBADRQC << 64 << KS_LINUX_E_NOT_SUPPORTED;
    QTest::newRow("EIO") << EIO << 64 << KS_E_FAIL;
    QTest::newRow("EPIPE") << EPIPE << 0 << KS_E_FAIL;
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << 64 << KS_E_FAIL;
}

void TestKsLinux::deviceErrorsMapToResults()
{
    QFETCH(int, error);
    QFETCH(int, dataLength);
    QFETCH(KsResult, result);

    const QByteArray blob = cameraBlob();
    FakeSysfs sysfs(&blob);
    FakeDevice device;
    // Set before the filter is opened, which does no harm because opening sends no queries.
    device.queryErrno = error;
    Opened o(sysfs.open(device));
    QVERIFY(o.filter);
    QByteArray data(dataLength, 'x');
    uint32_t got = 0xDEAD;
    QCOMPARE(hr(o.property(nodeProperty(kCameraXu, 4, kGet, 2), &data, &got)), hr(result));
    QCOMPARE(got, 0u);
    // A single query even for EBUSY: this layer reports "not ready" and leaves any waiting to its
    // caller.
    QCOMPARE(device.queries.size(), size_t(1));
    // After a failed get the caller's buffer still holds what was in it.
    QCOMPARE(data, QByteArray(dataLength, 'x'));
}

// Each row damages a good blob in one place. The parser takes a blob whole or not at all, so one
// bad descriptor gives 0 nodes even where the others are sound.
void TestKsLinux::malformedBlobsGiveNoNodes_data()
{
    QTest::addColumn<QByteArray>("blob");

    Offsets o;
    // Also fills o, whose offsets the rows below use to hit single fields.
    const QByteArray good = cameraBlob(&o);
    auto with = [&](const char *name, int offset, int value) {
        QByteArray b = good;
        b[offset] = char(value);
        QTest::newRow(name) << b;
    };
    auto with16 = [&](const char *name, int offset, int value) {
        QByteArray b = good;
        b.replace(offset, 2, le16(value));
        QTest::newRow(name) << b;
    };
    // cameraBlob counts the added bytes in its length fields. The well-sized rows use id 9, which
    // no unit has, so they are not refused as duplicates.
    auto extra = [](const char *name, const QByteArray &vc) { QTest::newRow(name) << cameraBlob(nullptr, vc); };
    // The configuration's total length leaves out the 18-byte device descriptor.
    const int totalLength = good.size() - 18;

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("device descriptor only") << good.left(18);
    QTest::newRow("cut in the device descriptor") << good.left(10);
    QTest::newRow("cut in the configuration descriptor") << good.left(22);
    QTest::newRow("cut in an extension unit") << good.left(o.extensionUnit + 10);
    QTest::newRow("cut in the last descriptor") << good.left(good.size() - 1);
    // The byte lies outside the configuration's total length, so the blob is longer than it
    // declares.
    QTest::newRow("stray byte after the configuration") << good + bytes({9});
    with("not a device descriptor first", 1, 0x02);
    // A configuration descriptor needs 9 bytes.
    with("configuration descriptor of 8 bytes", o.config, 8);
    with("configuration of another type", o.config + 1, 0x04);
    with16("total length past the blob", o.config + 2, totalLength + 1);
    with16("total length inside the configuration descriptor", o.config + 2, 8);
    // Three bytes less ends inside the last descriptor, which has 7.
    with16("total length short of the descriptors", o.config + 2, totalLength - 3);
    // With length 0 a walk that moves on by the length would never end.
    with("descriptor length 0", o.processingUnit, 0);
    with("descriptor length 1", o.processingUnit, 1);
    // The last descriptor has 7 bytes, so 8 reaches one past the end of the blob.
    with("last descriptor runs past the end", o.lastDescriptor, 8);
    QByteArray oneByteAtEnd = good + bytes({1});
    // Raising the total length puts the extra byte inside the configuration, where it reads as a
    // descriptor of length 1; in the stray-byte row it lies outside.
    oneByteAtEnd.replace(o.config + 2, 2, le16(totalLength + 1));
    QTest::newRow("descriptor of 1 byte at the end") << oneByteAtEnd;
    // Byte 14 holds the size of the control bitmap, 3 in the good blob. The terminal has 18 bytes,
    // so 50 would run far beyond it.
    with("camera terminal control size past its end", o.inputTerminal + 14, 50);
    with("processing unit control size past its end", o.processingUnit + 7, 50);
    // Byte 21 is the number of input pins. The source list follows it, and the control size comes
    // only after that list, so a wrong count moves every later field out of the 27 bytes.
    with("extension unit with too many input pins", o.extensionUnit + 21, 200);
    with("extension unit control size past its end", o.extensionUnit + 23, 200);
    with("unit id 0", o.extensionUnit + 3, 0);
    // 3 is the id of the first extension unit; queries address units by id, so two with the same
    // one could not be told apart.
    with("unit id used twice", o.secondExtensionUnit + 3, 3);
    // Built by hand, because classSpecific would always add the subtype byte.
    extra("class-specific descriptor without subtype", bytes({2, 0x24}));
    extra("input terminal of 7 bytes", classSpecific(0x02, bytes({9, 0x01, 0x01, 0})));
    extra("output terminal of 8 bytes", classSpecific(0x03, bytes({9, 0x01, 0x01, 0, 4})));
    // Claims 5 pins but has only 3 bytes after the count.
    extra("selector unit with more pins than sources", classSpecific(0x04, bytes({9, 5, 1, 2, 3})));
    // 21 bytes end after the control count, before the number of pins.
    extra("extension unit of 21 bytes", classSpecific(0x06, bytes({9}) + guidBytes(kNoSuchSet) + bytes({0})));
    extra("encoding unit of 3 bytes", bytes({3, 0x24, 0x07}));
}

void TestKsLinux::malformedBlobsGiveNoNodes()
{
    QFETCH(QByteArray, blob);

    const std::vector<uint8_t> exact(blob.begin(), blob.end());  // no terminator to read into
    KsLinuxNode nodes[KS_LINUX_MAX_NODES];
    QCOMPARE(ks_linux_parse_vc_nodes(exact.data(), exact.size(), -1, nodes, KS_LINUX_MAX_NODES), 0);

    // A readable but malformed blob still opens, with no nodes to address.
    FakeSysfs sysfs(&blob);
    FakeDevice device;
    Opened o(sysfs.open(device));
    QVERIFY(o.filter);
    QCOMPARE(o.nodeCount(), 0u);
    // Even node 0 is unknown now, and the call is refused without a query.
    QCOMPARE(hr(o.property(nodeProperty(kCameraXu, 1, kGet, 0), nullptr, nullptr)), hr(KS_E_NOT_FOUND));
    QCOMPARE(device.queries.size(), size_t(0));
}

// Every cut of a good blob is refused; every single byte set to 0x00 or 0xFF
// parses without reading outside the blob (checked under the sanitizers).
void TestKsLinux::truncatedAndFlippedBlobsAreSafe()
{
    const QByteArray good = cameraBlob();
    KsLinuxNode nodes[KS_LINUX_MAX_NODES];
    // Starts at 0, so the empty blob is covered as well, and stops one byte short of the complete
    // blob.
    for (int n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);  // exactly n bytes on the heap
        QCOMPARE(ks_linux_parse_vc_nodes(cut.data(), cut.size(), 0, nodes, KS_LINUX_MAX_NODES), 0);
    }
    for (int i = 0; i < good.size(); ++i) {
        for (int value : {0x00, 0xFF}) {
            std::vector<uint8_t> b(good.begin(), good.end());
            b[size_t(i)] = uint8_t(value);
            // Room for 3 nodes is less than the 5 in the blob, so the limit on the output is
            // exercised too. Some changed bytes leave a valid blob, so only the range of the count
            // is checked, not its value.
            const int count = ks_linux_parse_vc_nodes(b.data(), b.size(), 0, nodes, 3);
            QVERIFY2(count >= 0 && count <= KS_LINUX_MAX_NODES, qPrintable(QString::number(i)));
        }
    }
}

// Filter, control and topology share one reference count. It goes from 1 to 3 with the two
// queries, and the device is closed only when it reaches 0, no matter which face is released last.
void TestKsLinux::referencesShareOneObjectAndCloseOnce()
{
    const QByteArray blob = cameraBlob();
    FakeSysfs sysfs(&blob);
    FakeDevice device;
    KsCaptureFilter *filter = sysfs.open(device);
    QVERIFY(filter);
    QCOMPARE(filter->ops->add_ref(filter), 2u);
    QCOMPARE(filter->ops->release(filter), 1u);

    KsControl *control = nullptr;
    KsTopologyInfo *topology = nullptr;
    QCOMPARE(hr(filter->ops->query_ks_control(filter, &control)), hr(KS_OK));
    QCOMPARE(hr(filter->ops->query_topology_info(filter, &topology)), hr(KS_OK));
    // Three references are held at this point, one per face; adding one through the control gives
    // 4.
    QCOMPARE(control->ops->add_ref(control), 4u);
    QCOMPARE(control->ops->release(control), 3u);

    // The interfaces keep the device open after the filter is released.
    QCOMPARE(filter->ops->release(filter), 2u);
    QByteArray data(64, '\0');
    uint32_t got = 0;
    // The filter's own reference is gone, yet the control can still reach the device.
    QCOMPARE(hr(control->ops->ks_property(control, nodeProperty(kCameraXu, 1, kGet, 2).constData(),
                                          KS_NODE_PROPERTY_SIZE, data.data(), 64, &got)),
             hr(KS_OK));
    QCOMPARE(control->ops->release(control), 1u);
    uint32_t count = 0;
    QCOMPARE(hr(topology->ops->get_num_nodes(topology, &count)), hr(KS_OK));
    QCOMPARE(count, 5u);
    QVERIFY(device.closed.isEmpty());

    // The last reference, so the descriptor from the fake open is closed here, and just once.
    QCOMPARE(topology->ops->release(topology), 0u);
    QCOMPARE(device.closed, QList<int>{42});
    QCOMPARE(device.opened.size(), 1);
}

// The opens column shows the order of work: the sysfs lookup comes first, so when it fails the
// device node is not touched.
void TestKsLinux::openFailsWithoutLeaking_data()
{
    QTest::addColumn<bool>("descriptors");
    QTest::addColumn<QString>("video");
    QTest::addColumn<int>("openErrno");
    QTest::addColumn<int>("opens");

    QTest::newRow("no descriptors file") << false << QString("video7") << 0 << 0;
    QTest::newRow("video node unknown to sysfs") << true << QString("video9") << 0 << 0;
    QTest::newRow("node cannot be opened") << true << QString("video7") << EACCES << 1;
}

void TestKsLinux::openFailsWithoutLeaking()
{
    QFETCH(bool, descriptors);
    QFETCH(QString, video);
    QFETCH(int, openErrno);
    QFETCH(int, opens);

    const QByteArray blob = cameraBlob();
    FakeSysfs sysfs(descriptors ? &blob : nullptr);
    FakeDevice device;
    device.openErrno = openErrno;
    QVERIFY(!sysfs.open(device, video));
    QCOMPARE(device.opened.size(), opens);
    // A failed open returned no descriptor, so there must be nothing to close.
    QVERIFY(device.closed.isEmpty());

    // An io with one callback missing has to be refused at opening, not when the first query needs
    // it.
    KsLinuxIo partial = device.io;
    partial.xu_query = nullptr;
    const QByteArray root = sysfs.root().toUtf8();
    QVERIFY(!ks_linux_open_filter_with(nullptr, root.constData(), &device.io));
    QVERIFY(!ks_linux_open_filter_with("/dev/video7", nullptr, &device.io));
    QVERIFY(!ks_linux_open_filter_with("/dev/video7", root.constData(), nullptr));
    QVERIFY(!ks_linux_open_filter_with("/dev/video7", root.constData(), &partial));
    QVERIFY(!ks_linux_open_filter_with("", root.constData(), &device.io));
    // None of the bad arguments led to another open attempt.
    QCOMPARE(device.opened.size(), opens);
}

// A name such as /dev/v4l/by-id/... is a link; sysfs knows the node by its own name.
void TestKsLinux::symlinkedNodeIsFollowed()
{
    const QByteArray blob = cameraBlob();
    FakeSysfs sysfs(&blob);
    const QString dev = sysfs.dir.path() + "/dev";
    QVERIFY(QDir().mkpath(dev + "/v4l/by-id"));
    // The target must really exist for the link to be resolved; its content does not matter.
    FakeSysfs::write(dev + "/video7", QByteArray());
    const QString link = dev + "/v4l/by-id/usb-Camera-video-index0";
    QVERIFY(QFile::link(dev + "/video7", link));

    FakeDevice device;
    Opened o(ks_linux_open_filter_with(link.toUtf8().constData(), sysfs.root().toUtf8().constData(), &device.io));
    QVERIFY(o.filter);
    QCOMPARE(o.nodeCount(), 5u);
    // The resolved name serves only for the sysfs lookup; the device is opened under the link as
    // given.
    QCOMPARE(device.opened, QStringList{link});
}

// The real io against real files and a real non-UVC node: the query reaches
// the kernel, which refuses it for /dev/null.
void TestKsLinux::systemIoReachesTheKernel()
{
    const KsLinuxIo *io = ks_linux_system_io();
    QTemporaryDir dir;
    const QByteArray file = (dir.path() + "/blob").toUtf8();
    FakeSysfs::write(QString::fromUtf8(file), "abcdef");
    char buf[4];
    // Six bytes in the file and room for four: the read stops at the capacity, returns the count
    // and adds no terminator.
    QCOMPARE(io->read_file(io->ctx, file.constData(), buf, sizeof buf), 4L);
    QCOMPARE(QByteArray(buf, 4), QByteArray("abcd"));
    QCOMPARE(io->read_file(io->ctx, (dir.path() + "/none").toUtf8().constData(), buf, sizeof buf), long(-ENOENT));
    QCOMPARE(io->open_node(io->ctx, (dir.path() + "/none").toUtf8().constData()), -ENOENT);

    const int fd = io->open_node(io->ctx, "/dev/null");
    QVERIFY(fd >= 0);
    uint8_t len[2] = {};
    // Unit 3, selector 1, a length query into the two bytes of len. /dev/null knows no such ioctl,
    // so ENOTTY proves that the query got as far as the kernel.
    KsLinuxXuQuery q = {3, 1, KS_LINUX_UVC_GET_LEN, 2, len};
    QCOMPARE(io->xu_query(io->ctx, fd, &q), -ENOTTY);
    QCOMPARE(io->close_node(io->ctx, fd), 0);

    // The short form, without a given root or io, must also return null for a node that does not
    // exist.
    QVERIFY(!ks_linux_open_filter((dir.path() + "/video99").toUtf8().constData()));
}

// Sets up a core application without a GUI. As the class is declared in this .cpp file, its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestKsLinux)
#include "test_ks_linux.moc"
