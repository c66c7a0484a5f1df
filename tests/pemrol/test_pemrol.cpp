/*
 * Drives the Pemrol_* calls against FakeFilter: a test scripts node types, results and frames in
 * the fake, calls the library, then checks the result code, the hr out value, the logged property
 * calls and the reference counts. Opening probes device-specific nodes with zero-length gets and
 * then reads a 64-byte information block, so call counts taken later start from those entries. A
 * request is a frame write followed by a status read, and a successful result is a status read
 * followed by a frame read. Each test builds its own fakes, and a fake must outlive the handles
 * opened on it, because releasing a handle gives references back to it.
 */
#include "pemrol/pemrol.h"
#include "tests/pemrol/fake_filter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// A filter with an input terminal, a processing node and the extension unit at index 2.
std::unique_ptr<FakeFilter> cameraFilter()
{
    auto f = std::make_unique<FakeFilter>();
    // No probe answer is scripted for node 2, so the fake's default answer has to be one the
    // library accepts; most tests here rely on that.
    f->nodeTypes = {FakeFilter::otherType(), FakeFilter::otherType(), FakeFilter::devSpecific()};
    return f;
}

// Opens a handle on construction and gives it back on destruction, so a QCOMPARE that returns
// early from a test still releases it. The destructor body runs before the members are destroyed,
// which keeps the fake alive while Pemrol_PutCtrl drops its references. After a failed open the
// handle is still null, and Pemrol_PutCtrl accepts null.
struct Opened {
    std::unique_ptr<FakeFilter> fake = cameraFilter();
    PemrolHandle *handle = nullptr;
    int result = -1;
    Opened() { result = Pemrol_GetCtrlByCaptureFilter(fake->filter(), &handle, nullptr); }
    ~Opened() { Pemrol_PutCtrl(handle); }
};

// Differs from the KS_E_* codes used in the tables, so a row can tell whether hr came from the
// write or from the status read.
const int32_t kWriteFailure = int32_t(0x8007001F);
// Preset for hr: finding it unchanged proves that the library did not write to hr at all, which a
// preset of 0 could not tell from a written success code.
const int32_t kUntouched = 0x5A5A5A5A;

} // namespace

// Each _data slot fills the table for the slot of the same name, which Qt Test then runs once per
// row.
class TestPemrol : public QObject {
    Q_OBJECT
private slots:
    void libVersionWithoutHandle();
    void nullHandleMends();
    void openFindsNodeAndReadsInfo();
    void openPropertyBytes();
    void openFailures_data();
    void openFailures();
    void firmwareVersions_data();
    void firmwareVersions();
    void nodeSearchSkipsUnansweringNodes();
    void nodeSearchPausesOnNotReady();
    void requestFrameAndLengths_data();
    void requestFrameAndLengths();
    void requestStatusTable_data();
    void requestStatusTable();
    void resultStatusTable_data();
    void resultStatusTable();
    void resultLengths();
    void shortTransfers_data();
    void shortTransfers();
    void putCtrlReleasesReferences();
};

void TestPemrol::libVersionWithoutHandle()
{
    // Both the function and the macro are pinned to a literal, so changing only one of them fails
    // here.
    QCOMPARE(Pemrol_GetLibVersion(), 3);
    QCOMPARE(PEMROL_LIB_VERSION, 3);
}

// Null arguments are refused before any device access. The first half passes null handles and
// filters; the second needs a really opened handle, so that the null buffer or length is the only
// thing wrong.
void TestPemrol::nullHandleMends()
{
    char buf[8];
    int cap = sizeof buf;
    QCOMPARE(Pemrol_Request(nullptr, "x", 1, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
    QCOMPARE(Pemrol_Result(nullptr, buf, &cap, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
    QCOMPARE(Pemrol_GetFWVersion(nullptr), 0u);
    Pemrol_PutCtrl(nullptr);

    FakeFilter fake;
    // An address that is never dereferenced: if it survives the call, the library left the
    // caller's pointer alone on failure.
    PemrolHandle *handle = reinterpret_cast<PemrolHandle *>(0x1);
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(nullptr, &handle, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake.filter(), nullptr, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
    QCOMPARE(handle, reinterpret_cast<PemrolHandle *>(0x1));
    QVERIFY(fake.calls.isEmpty());

    // The same cap and buf serve here, so each call below has exactly one null among the arguments
    // that must not be null. The last argument, hr, may be null.
    Opened o;
    QCOMPARE(o.result, int(PEMROL_OK));
    QCOMPARE(Pemrol_Request(o.handle, nullptr, 1, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
    QCOMPARE(Pemrol_Result(o.handle, nullptr, &cap, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
    QCOMPARE(Pemrol_Result(o.handle, buf, nullptr, nullptr), int(PEMROL_ERR_NULL_ARGUMENT));
}

void TestPemrol::openFindsNodeAndReadsInfo()
{
    Opened o;
    QCOMPARE(o.result, int(PEMROL_OK));
    QVERIFY(o.handle);
    QCOMPARE(Pemrol_GetFWVersion(o.handle), 3u);
    // Probe of node 2 (zero length), then the 64-byte information block.
    QCOMPARE(o.fake->calls.size(), 2);
    // Node ids are indexes into nodeTypes, so the first two entries must have been passed over
    // without a probe.
    QCOMPARE(o.fake->calls[0].prop.node_id, 2u);
    QCOMPARE(o.fake->calls[0].dataLength, 0u);
    QCOMPARE(o.fake->calls[1].prop.id, 1u);
    QCOMPARE(o.fake->calls[1].dataLength, 64u);
    // The handle holds one reference on the filter and one on the control; the topology is released.
    QCOMPARE(o.fake->filterRefs, 2);
    QCOMPARE(o.fake->controlRefs, 1);
    QCOMPARE(o.fake->topologyRefs, 0);

    // Later calls use the node found at open.
    QCOMPARE(Pemrol_Request(o.handle, "{}", 2, nullptr), int(PEMROL_OK));
    // Starts at 2 to skip the probe and the information block, which were logged during the open.
    for (int i = 2; i < o.fake->calls.size(); ++i)
        QCOMPARE(o.fake->calls[i].prop.node_id, 2u);
}

// Pins the exact property bytes of a whole session: open, one request, one result. Each call sends
// 32 bytes: the 16-byte set, then id, flags, node id and a zero word, all little-endian.
void TestPemrol::openPropertyBytes()
{
    Opened o;
    QCOMPARE(o.result, int(PEMROL_OK));
    QCOMPARE(Pemrol_Request(o.handle, "ab", 2, nullptr), int(PEMROL_OK));
    char buf[4];
    int cap = sizeof buf;
    // The return value is left unchecked because only the calls are of interest. The fake's
    // default reply frame is all zeros, so its length byte is 0 and four bytes of buffer are
    // enough.
    Pemrol_Result(o.handle, buf, &cap, nullptr);

    const QByteArray set = QByteArray::fromHex("ce517b1cb9d0964f9e89aaf374290e4c");
    struct Expected { uint32_t id, flags, length; };
    const Expected expected[] = {
        {1, 0x10000001u, 0},   // probe
        {1, 0x10000001u, 64},  // information block
        {2, 0x10000002u, 256}, // request frame
        {4, 0x10000001u, 64},  // status after the write
        {4, 0x10000001u, 64},  // status before the reply
        {3, 0x10000001u, 256}, // reply frame
    };
    // Must come before the loop: on a mismatch QCOMPARE leaves the function, so expected is never
    // indexed past its end.
    QCOMPARE(o.fake->calls.size(), int(std::size(expected)));
    for (int i = 0; i < o.fake->calls.size(); ++i) {
        const QByteArray raw = o.fake->calls[i].raw;
        QByteArray want = set;
        // The 2 is the node found at open and the 0 fills the last four bytes. The request frame,
        // for instance, gives 02000000 02000010 02000000 00000000 after the set.
        for (uint32_t v : {expected[i].id, expected[i].flags, 2u, 0u}) {
            uint8_t le[4];
            ks_put_le32(le, v);
            want.append(reinterpret_cast<const char *>(le), 4);
        }
        QCOMPARE(raw.toHex(), want.toHex());
        QCOMPARE(o.fake->calls[i].dataLength, expected[i].length);
    }
}

// Each row breaks one step of the open. Failures during the node search, even a failing node count
// or node type, end as "no node" with hr unwritten; only a failing control query or information
// block passes its own code on through hr.
void TestPemrol::openFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<int32_t>("hr");

    QTest::newRow("no control interface") << "nocontrol" << int(PEMROL_ERR_KS_CALL) << int32_t(KS_E_NOINTERFACE);
    QTest::newRow("no topology") << "notopology" << int(PEMROL_ERR_NO_XU_NODE) << kUntouched;
    QTest::newRow("no nodes") << "nonodes" << int(PEMROL_ERR_NO_XU_NODE) << kUntouched;
    QTest::newRow("node count fails") << "countfails" << int(PEMROL_ERR_NO_XU_NODE) << kUntouched;
    QTest::newRow("no device-specific node") << "nodevspecific" << int(PEMROL_ERR_NO_XU_NODE) << kUntouched;
    QTest::newRow("node type fails") << "typefails" << int(PEMROL_ERR_NO_XU_NODE) << kUntouched;
    QTest::newRow("probe refused") << "proberefused" << int(PEMROL_ERR_NO_XU_NODE) << kUntouched;
    QTest::newRow("information block fails") << "infofails" << int(PEMROL_ERR_KS_CALL) << int32_t(KS_E_FAIL);
    QTest::newRow("firmware too old") << "oldfirmware" << int(PEMROL_ERR_FIRMWARE_VERSION) << kUntouched;
}

void TestPemrol::openFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(int32_t, hr);

    // Exactly one of the faults below applies per row, and the rest of the filter stays good, so
    // the result can only come from that fault.
    auto fake = cameraFilter();
    if (fault == "nocontrol") fake->hasControl = false;
    if (fault == "notopology") fake->hasTopology = false;
    if (fault == "nonodes") fake->nodeTypes.clear();
    if (fault == "countfails") fake->numNodesResult = KS_E_FAIL;
    if (fault == "nodevspecific") fake->nodeTypes = {FakeFilter::otherType()};
    if (fault == "typefails") fake->nodeTypeResults[2] = KS_E_FAIL;
    // A single scripted answer repeats, so the node stays refused however often it is probed.
    if (fault == "proberefused") fake->probeAnswers[2] = {KS_E_NOT_FOUND};
    if (fault == "infofails") fake->infoResult = KS_E_FAIL;
    if (fault == "oldfirmware") fake->fwVersion = 2;

    PemrolHandle *handle = reinterpret_cast<PemrolHandle *>(0x1);
    int32_t gotHr = kUntouched;
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &handle, &gotHr), result);
    QCOMPARE(gotHr, hr);
    // Nothing is left behind: the caller's pointer is untouched, every reference is given back.
    QCOMPARE(handle, reinterpret_cast<PemrolHandle *>(0x1));
    // The fake starts with one filter reference of its own, so 1 means that the library holds
    // none.
    QCOMPARE(fake->filterRefs, 1);
    QCOMPARE(fake->controlRefs, 0);
    QCOMPARE(fake->topologyRefs, 0);
}

// Version 3 is the lowest accepted. As a signed number 0x80000000 would be -2147483648 and fall
// below 3, so that row fails if the comparison ever becomes signed.
void TestPemrol::firmwareVersions_data()
{
    QTest::addColumn<uint32_t>("version");
    QTest::addColumn<int>("result");
    QTest::newRow("0") << 0u << int(PEMROL_ERR_FIRMWARE_VERSION);
    QTest::newRow("2") << 2u << int(PEMROL_ERR_FIRMWARE_VERSION);
    QTest::newRow("3") << 3u << int(PEMROL_OK);
    QTest::newRow("4") << 4u << int(PEMROL_OK);
    QTest::newRow("0x80000000 (compared unsigned)") << 0x80000000u << int(PEMROL_OK);
    QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << int(PEMROL_OK);
}

void TestPemrol::firmwareVersions()
{
    QFETCH(uint32_t, version);
    QFETCH(int, result);
    auto fake = cameraFilter();
    fake->fwVersion = version;
    PemrolHandle *handle = nullptr;
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &handle, nullptr), result);
    if (result == PEMROL_OK)
        QCOMPARE(Pemrol_GetFWVersion(handle), version);
    // For the refused versions the handle is still null here, which Pemrol_PutCtrl ignores.
    Pemrol_PutCtrl(handle);
}

void TestPemrol::nodeSearchSkipsUnansweringNodes()
{
    // Nodes 1 and 3 are device-specific; node 1 refuses the probe, node 3 answers with S_OK.
    auto fake = std::make_unique<FakeFilter>();
    fake->nodeTypes = {FakeFilter::otherType(), FakeFilter::devSpecific(), FakeFilter::otherType(),
                       FakeFilter::devSpecific(), FakeFilter::devSpecific()};
    fake->probeAnswers[1] = {KS_E_FAIL};
    fake->probeAnswers[3] = {KS_OK};
    PemrolHandle *handle = nullptr;
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &handle, nullptr), int(PEMROL_OK));
    // A request made after the open shows that the chosen node was kept in the handle, not merely
    // used while opening.
    QCOMPARE(Pemrol_Request(handle, "x", 1, nullptr), int(PEMROL_OK));
    QCOMPARE(fake->calls.last().prop.node_id, 3u);   // the first answering node wins; node 4 is never probed
    for (const PropertyCall &c : fake->calls)
        QVERIFY(c.prop.node_id != 4u);
    Pemrol_PutCtrl(handle);
}

void TestPemrol::nodeSearchPausesOnNotReady()
{
    // Node 1 stays not-ready: five probes, four pauses, then node 3 is tried.
    auto fake = std::make_unique<FakeFilter>();
    fake->nodeTypes = {FakeFilter::otherType(), FakeFilter::devSpecific(), FakeFilter::otherType(),
                       FakeFilter::devSpecific()};
    fake->probeAnswers[1] = {KS_E_NOT_READY};
    // Two refusals, then "more data", which counts as an answer to a zero-length get just as KS_OK
    // does.
    fake->probeAnswers[3] = {KS_E_NOT_READY, KS_E_NOT_READY, KS_E_MORE_DATA};
    PemrolHandle *handle = nullptr;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &handle, nullptr), int(PEMROL_OK));
    const qint64 elapsed = timer.elapsed();

    int probes1 = 0, probes3 = 0;
    for (const PropertyCall &c : fake->calls) {
        // Length 0 singles out the probes; the information block is read from node 3 too, but with
        // 64 bytes.
        if (c.dataLength == 0 && c.prop.node_id == 1) ++probes1;
        if (c.dataLength == 0 && c.prop.node_id == 3) ++probes3;
    }
    QCOMPARE(probes1, 5);
    QCOMPARE(probes3, 3);
    // Four pauses on node 1 and two on node 3, 100 ms each: never shorter.
    QVERIFY2(elapsed >= 590, qPrintable(QString::number(elapsed)));
    Pemrol_PutCtrl(handle);

    // With no other candidate the search gives up after five probes and four pauses, about 400 ms.
    // The failed open does not write to handle, which was already released above and so must not
    // be released again.
    auto lone = cameraFilter();
    lone->probeAnswers[2] = {KS_E_NOT_READY};
    int32_t hr = kUntouched;
    timer.restart();
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(lone->filter(), &handle, &hr), int(PEMROL_ERR_NO_XU_NODE));
    QVERIFY(timer.elapsed() >= 395);
    QCOMPARE(hr, kUntouched);
    // Five probes and nothing more: the information block is not read when no node was found.
    QCOMPARE(lone->calls.size(), 5);
}

// The frame has 256 bytes and the payload starts at offset 2, so 254 is the longest that fits; 255
// would need 257 bytes.
void TestPemrol::requestFrameAndLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    QTest::newRow("1") << 1 << int(PEMROL_OK);
    QTest::newRow("254") << 254 << int(PEMROL_OK);
    QTest::newRow("255") << 255 << int(PEMROL_ERR_LENGTH);
    QTest::newRow("0") << 0 << int(PEMROL_ERR_LENGTH);
    QTest::newRow("-1") << -1 << int(PEMROL_ERR_LENGTH);
}

void TestPemrol::requestFrameAndLengths()
{
    QFETCH(int, length);
    QFETCH(int, result);
    Opened o;
    // The open has already logged its calls, so "no device access" means that the count did not
    // grow.
    const int before = o.fake->calls.size();
    QByteArray payload(qMax(length, 0), 'j');
    // A last byte that differs from the rest reveals a payload cut short by one. With length 254
    // it must arrive at frame index 255.
    if (length > 0)
        payload[length - 1] = '}';
    // Gives lengths 0 and -1 a valid pointer, so the refusal is for the length and not for a null
    // argument.
    char spare[300] = {};
    QCOMPARE(Pemrol_Request(o.handle, length > 0 ? payload.constData() : spare, length, nullptr), result);
    if (result != PEMROL_OK) {
        QCOMPARE(o.fake->calls.size(), before);   // no device access
        return;
    }
    const QByteArray frame = o.fake->lastRequestFrame;
    QCOMPARE(frame.size(), 256);
    QCOMPARE(uint8_t(frame[1]), uint8_t(length));
    QCOMPARE(frame.mid(2, length), payload);
}

// After a write only bit 0x02 of the status counts. The status is read even if the write failed: a
// rejection then decides the result code while hr keeps the write's code, and a failing status
// read replaces the write's code in hr.
void TestPemrol::requestStatusTable_data()
{
    QTest::addColumn<int32_t>("setResult");
    QTest::addColumn<int32_t>("statusResult");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");
    QTest::addColumn<int32_t>("hr");

    QTest::newRow("accepted") << KS_OK << KS_OK << 0x00 << int(PEMROL_OK) << kUntouched;
    QTest::newRow("pending is not looked at") << KS_OK << KS_OK << 0x01 << int(PEMROL_OK) << kUntouched;
    QTest::newRow("response failed is not looked at") << KS_OK << KS_OK << 0x08 << int(PEMROL_OK) << kUntouched;
    QTest::newRow("rejected") << KS_OK << KS_OK << 0x02 << int(PEMROL_ERR_DEVICE) << kUntouched;
    QTest::newRow("write failed, status clean") << kWriteFailure << KS_OK << 0x00 << int(PEMROL_ERR_KS_CALL)
                                                << kWriteFailure;
    QTest::newRow("write failed, rejected") << kWriteFailure << KS_OK << 0x02 << int(PEMROL_ERR_DEVICE)
                                            << kWriteFailure;
    QTest::newRow("status read fails") << KS_OK << KS_E_FAIL << 0x00 << int(PEMROL_ERR_KS_CALL) << KS_E_FAIL;
    QTest::newRow("both fail: the status result wins") << kWriteFailure << KS_E_NOT_FOUND << 0x00
                                                       << int(PEMROL_ERR_KS_CALL) << KS_E_NOT_FOUND;
}

void TestPemrol::requestStatusTable()
{
    QFETCH(int32_t, setResult);
    QFETCH(int32_t, statusResult);
    QFETCH(int, status);
    QFETCH(int, result);
    QFETCH(int32_t, hr);
    Opened o;
    // The faults are set after the open, so that they hit only the request.
    o.fake->setResult = setResult;
    o.fake->statusResult = statusResult;
    o.fake->status = uint8_t(status);
    int32_t gotHr = kUntouched;
    QCOMPARE(Pemrol_Request(o.handle, "{}", 2, &gotHr), result);
    QCOMPARE(gotHr, hr);
    QCOMPARE(Pemrol_Request(o.handle, "{}", 2, nullptr), result);   // hr is optional
}

// Here 0x08 means failure and is tested before 0x01, pending: 0x09 has both bits and gives the
// device error. 0xF4 contains neither of them, nor 0x02, and so counts as ready.
void TestPemrol::resultStatusTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int32_t>("statusResult");
    QTest::addColumn<int32_t>("responseResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int32_t>("hr");

    QTest::newRow("ready") << 0x00 << KS_OK << KS_OK << int(PEMROL_OK) << kUntouched;
    QTest::newRow("pending") << 0x01 << KS_OK << KS_OK << int(PEMROL_PENDING) << kUntouched;
    QTest::newRow("request failed is ignored") << 0x02 << KS_OK << KS_OK << int(PEMROL_OK) << kUntouched;
    QTest::newRow("response failed") << 0x08 << KS_OK << KS_OK << int(PEMROL_ERR_DEVICE) << kUntouched;
    QTest::newRow("failed wins over pending") << 0x09 << KS_OK << KS_OK << int(PEMROL_ERR_DEVICE) << kUntouched;
    QTest::newRow("other bits ignored") << 0xF4 << KS_OK << KS_OK << int(PEMROL_OK) << kUntouched;
    QTest::newRow("status read fails") << 0x00 << KS_E_FAIL << KS_OK << int(PEMROL_ERR_KS_CALL) << KS_E_FAIL;
    QTest::newRow("reply read fails") << 0x00 << KS_OK << KS_E_NOT_READY << int(PEMROL_ERR_KS_CALL)
                                      << KS_E_NOT_READY;
}

void TestPemrol::resultStatusTable()
{
    QFETCH(int, status);
    QFETCH(int32_t, statusResult);
    QFETCH(int32_t, responseResult);
    QFETCH(int, result);
    QFETCH(int32_t, hr);
    Opened o;
    o.fake->status = uint8_t(status);
    o.fake->statusResult = statusResult;
    o.fake->responseResult = responseResult;
    // The same reply is in place for every row, so a row that must not deliver it would show up
    // through cap.
    o.fake->setReply("{\"result\":[{}]}");
    char buf[256];
    int cap = sizeof buf;
    int32_t gotHr = kUntouched;
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, &gotHr), result);
    QCOMPARE(gotHr, hr);
    // cap carries the capacity in and the reply length out. The JSON text has 15 bytes; on pending
    // or failure the capacity of 256 must remain.
    QCOMPARE(cap, result == PEMROL_OK ? 15 : int(sizeof buf));
    if (result == PEMROL_OK)
        QCOMPARE(QByteArray(buf, cap), QByteArray("{\"result\":[{}]}"));
}

void TestPemrol::resultLengths()
{
    Opened o;
    char buf[256];
    // The fill character shows later which bytes the library wrote.
    std::memset(buf, '#', sizeof buf);

    // Capacity 0: refused without touching the device.
    int cap = 0;
    const int before = o.fake->calls.size();
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, nullptr), int(PEMROL_ERR_LENGTH));
    QCOMPARE(o.fake->calls.size(), before);

    // 200 bytes into 100: refused, buffer and capacity untouched.
    o.fake->setReply(QByteArray(200, 'r'));
    cap = 100;
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, nullptr), int(PEMROL_ERR_LENGTH));
    QCOMPARE(cap, 100);
    QCOMPARE(buf[0], '#');

    // A length byte above 254 is refused even with room.
    o.fake->setReply(QByteArray(10, 'r'), 255);
    // 256 bytes would hold a 255-byte reply, so only the 254 limit can cause the refusal.
    cap = 256;
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, nullptr), int(PEMROL_ERR_LENGTH));
    QCOMPARE(cap, 256);

    // Exactly fitting, 254 bytes, and no terminator added.
    o.fake->setReply(QByteArray(254, 'z'));
    cap = 254;
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, nullptr), int(PEMROL_OK));
    QCOMPARE(cap, 254);
    // Index 254 is the first byte after the reply.
    QCOMPARE(buf[254], '#');

    // An empty reply gives success with 0 bytes.
    o.fake->setReply(QByteArray());
    cap = 10;
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, nullptr), int(PEMROL_OK));
    QCOMPARE(cap, 0);
}

// Selector 1 is the information block, 4 the status and 3 the reply frame. The rows with 63 of 64
// and 255 of 256 show that even one missing byte makes the call fail.
void TestPemrol::shortTransfers_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<uint32_t>("selector");
    QTest::addColumn<uint32_t>("returned");

    QTest::newRow("information block, 4 of 64") << "open" << 1u << 4u;
    QTest::newRow("status after the write, 0 of 64") << "request" << 4u << 0u;
    QTest::newRow("status before the reply, 0 of 64") << "result" << 4u << 0u;
    QTest::newRow("status before the reply, 63 of 64") << "result" << 4u << 63u;
    QTest::newRow("reply frame, 2 of 256") << "result" << 3u << 2u;
    QTest::newRow("reply frame, 255 of 256") << "result" << 3u << 255u;
}

// A get that succeeds with fewer bytes than asked is a failed call: result 4
// with its code, and nothing the device did not send reaches the caller.
void TestPemrol::shortTransfers()
{
    QFETCH(QString, call);
    QFETCH(uint32_t, selector);
    QFETCH(uint32_t, returned);
    int32_t hr = kUntouched;

    // Opened would open at once in its constructor, so this case builds the fake by hand and sets
    // the short read first.
    if (call == "open") {
        auto fake = cameraFilter();
        fake->shortReads[selector] = returned;
        PemrolHandle *handle = reinterpret_cast<PemrolHandle *>(0x1);
        QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &handle, &hr), int(PEMROL_ERR_KS_CALL));
        QCOMPARE(hr, int32_t(KS_E_BAD_LENGTH));
        QCOMPARE(handle, reinterpret_cast<PemrolHandle *>(0x1));
        QCOMPARE(fake->filterRefs, 1);
        QCOMPARE(fake->controlRefs, 0);
        return;
    }

    Opened o;
    QCOMPARE(o.result, int(PEMROL_OK));
    // 200 bytes fit the buffer below, so a failure cannot be blamed on the length.
    o.fake->setReply(QByteArray(200, 'r'));
    o.fake->shortReads[selector] = returned;
    if (call == "request") {
        QCOMPARE(Pemrol_Request(o.handle, "{}", 2, &hr), int(PEMROL_ERR_KS_CALL));
        QCOMPARE(hr, int32_t(KS_E_BAD_LENGTH));
        return;
    }
    char buf[256];
    std::memset(buf, '#', sizeof buf);
    int cap = sizeof buf;
    QCOMPARE(Pemrol_Result(o.handle, buf, &cap, &hr), int(PEMROL_ERR_KS_CALL));
    QCOMPARE(hr, int32_t(KS_E_BAD_LENGTH));
    QCOMPARE(cap, int(sizeof buf));
    // Compares the whole buffer, so even a partly copied reply would be noticed.
    QCOMPARE(QByteArray(buf, sizeof buf), QByteArray(sizeof buf, '#'));
}

// Two handles on one filter each hold their own filter and control reference: the filter count
// goes 1, 2, 3 and back, the control count 0, 1, 2 and back. Releasing one must not disturb the
// other.
void TestPemrol::putCtrlReleasesReferences()
{
    auto fake = cameraFilter();
    PemrolHandle *a = nullptr;
    PemrolHandle *b = nullptr;
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &a, nullptr), int(PEMROL_OK));
    QCOMPARE(Pemrol_GetCtrlByCaptureFilter(fake->filter(), &b, nullptr), int(PEMROL_OK));
    QCOMPARE(fake->filterRefs, 3);
    QCOMPARE(fake->controlRefs, 2);
    Pemrol_PutCtrl(a);
    QCOMPARE(fake->filterRefs, 2);
    QCOMPARE(fake->controlRefs, 1);
    Pemrol_PutCtrl(b);
    QCOMPARE(fake->filterRefs, 1);
    QCOMPARE(fake->controlRefs, 0);
}

// Runs without an application object. The moc file is included below because a Q_OBJECT class
// defined in a .cpp file needs its generated code in the same unit.
QTEST_APPLESS_MAIN(TestPemrol)
#include "test_pemrol.moc"
