// Extension-unit reads and writes of the capture driver: the node property it
// sends, the two-step read, and which answers become sigError.
#include "platform/ks/ks_util.h"
#include "tests/usb_capture/fake_capture.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"

#include <QSignalSpy>
#include <QtTest>

using namespace platform::capture;

namespace {

// A capture filter whose control answers from a script and records each call.
struct ScriptedKs;
// The ops functions receive nothing but a pointer to base, and owner leads from there to the
// script. base has to stay the first member, or the cast in of would read the wrong place.
struct FilterFace {
    KsCaptureFilter base;
    ScriptedKs *owner;
};
struct ControlFace {
    KsControl base;
    ScriptedKs *owner;
};

// One reference count serves both faces and starts at zero, so a test can see whether everything
// taken was given back. The object is not freed at zero; it belongs to the test. Both faces store
// this, so a copied script would still lead back to the original.
struct ScriptedKs {
    FilterFace filterFace{{&kFilterOps}, this};
    ControlFace controlFace{{&kControlOps}, this};
    KsCaptureFilter *filter() { return &filterFace.base; }
    int references = 0;

    KsResult firstAnswer = KS_E_MORE_DATA;
    uint32_t reported = 6;             // bytes the first answer reports
    KsResult secondAnswer = KS_OK;
    QByteArray reply = "reply!";
    KsResult setAnswer = KS_OK;

    QList<KsNodeProperty> properties;
    QList<uint32_t> capacities;
    QByteArray written;

    // The ops structs are the first members of standard-layout faces.
    static ScriptedKs *of(KsCaptureFilter *f) { return reinterpret_cast<FilterFace *>(f)->owner; }
    static ScriptedKs *of(KsControl *c) { return reinterpret_cast<ControlFace *>(c)->owner; }

    static uint32_t filterAddRef(KsCaptureFilter *f) { return uint32_t(++of(f)->references); }
    static uint32_t filterRelease(KsCaptureFilter *f) { return uint32_t(--of(f)->references); }
    static KsResult queryControl(KsCaptureFilter *f, KsControl **out)
    {
        // The control is handed out with a reference of its own, which the driver has to give back
        // through controlRelease.
        ++of(f)->references;
        *out = &of(f)->controlFace.base;
        return KS_OK;
    }
    static KsResult queryTopology(KsCaptureFilter *, KsTopologyInfo **) { return KS_E_NOINTERFACE; }
    static uint32_t controlAddRef(KsControl *c) { return uint32_t(++of(c)->references); }
    static uint32_t controlRelease(KsControl *c) { return uint32_t(--of(c)->references); }
    static KsResult property(KsControl *c, const void *prop, uint32_t length, void *data, uint32_t capacity,
                             uint32_t *returned)
    {
        ScriptedKs *self = of(c);
        KsNodeProperty parsed{};
        ks_parse_node_property(prop, length, &parsed);
        // Calls are recorded before an answer is chosen, so failing ones appear too, and entry i
        // of properties belongs to entry i of capacities.
        self->properties.append(parsed);
        self->capacities.append(capacity);
        // For a write, data and capacity describe input. The bytes are copied now because the
        // driver's buffer need not exist when the test looks.
        if (parsed.flags & KS_PROPERTY_TYPE_SET) {
            self->written = QByteArray(static_cast<const char *>(data), int(capacity));
            return self->setAnswer;
        }
        // A read without a buffer is the first of the two steps: it yields a length and no data.
        if (!data) {
            *returned = self->reported;
            return self->firstAnswer;
        }
        // No more is copied than the caller has room for: a capacity of 4 would get 4 of the 6
        // reply bytes.
        const uint32_t n = qMin<uint32_t>(capacity, uint32_t(self->reply.size()));
        memcpy(data, self->reply.constData(), n);
        *returned = n;
        return self->secondAnswer;
    }

    static const KsCaptureFilterOps kFilterOps;
    static const KsControlOps kControlOps;
};

// Entries are matched by position. Add-ref and release have the same type, so swapping them would
// still compile and turn the count around.
const KsCaptureFilterOps ScriptedKs::kFilterOps = {&ScriptedKs::filterAddRef, &ScriptedKs::filterRelease,
                                                   &ScriptedKs::queryControl, &ScriptedKs::queryTopology};
const KsControlOps ScriptedKs::kControlOps = {&ScriptedKs::controlAddRef, &ScriptedKs::controlRelease,
                                              &ScriptedKs::property};

// Device path of the fake camera; openDevice has to accept it before either test can go on.
const QString kCam = QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&1a2b3c4d&0&0000#{video}");

} // namespace

class TestExtensionUnit : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void write_data();
    void write();
};

void TestExtensionUnit::read_data()
{
    QTest::addColumn<int>("firstAnswer");
    QTest::addColumn<int>("secondAnswer");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("length");     // the caller's length afterwards
    QTest::addColumn<int>("error");      // sigError's value, 1 for none

    QTest::newRow("two steps") << int(KS_E_MORE_DATA) << int(KS_OK) << 64 << true << 6 << 1;
    // Five bytes are offered and six are needed, so the read fails, but the length still comes
    // back as 6 to tell the caller what to provide.
    QTest::newRow("buffer too small") << int(KS_E_MORE_DATA) << int(KS_OK) << 5 << false << 6 << int(KS_E_MORE_DATA);
    // Only KS_E_MORE_DATA leads on to the second step. Plain success on the length query counts as
    // a failure, and sigError then carries KS_OK.
    QTest::newRow("first call succeeds") << int(KS_OK) << int(KS_OK) << 64 << false << 6 << int(KS_OK);
    QTest::newRow("first call fails") << int(KS_E_NOT_FOUND) << int(KS_OK) << 64 << false << 6 << int(KS_E_NOT_FOUND);
    // When the fetch itself fails, the caller's length stays at 64 instead of becoming the
    // reported 6.
    QTest::newRow("second call fails") << int(KS_E_MORE_DATA) << int(KS_E_FAIL) << 64 << false << 64
                                       << int(KS_E_FAIL);
}

void TestExtensionUnit::read()
{
    QFETCH(int, firstAnswer);
    QFETCH(int, secondAnswer);
    QFETCH(int, capacity);
    QFETCH(bool, result);
    QFETCH(int, length);
    QFETCH(int, error);

    fake::Backend backend;
    // Locals are destroyed in reverse order, so a script and backend declared ahead of the driver
    // are still there while it closes.
    ScriptedKs ks;
    ks.firstAnswer = firstAnswer;
    ks.secondAnswer = secondAnswer;
    backend.addVideo(kCam)->ks = ks.filter();
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    QSignalSpy errors(&driver, &ClUvcDriver::sigError);

    QByteArray buffer(capacity, 0);
    quint32 inOut = quint32(capacity);
    QCOMPARE(driver.getExtensionUnit(2, 4, buffer.data(), &inOut), result);
    QCOMPARE(int(inOut), length);
    if (result)
        QCOMPARE(buffer.left(6), QByteArray("reply!"));
    // The table uses 1 for no error because KS_OK is itself a value that sigError has to carry in
    // one row.
    QCOMPARE(errors.count(), error == 1 ? 0 : 1);
    if (error != 1)
        QCOMPARE(errors.at(0).at(0).value<HRESULT>(), error);
    // The driver is still open here, so the read itself must have released the filter and the
    // control, in the failing rows as well.
    QCOMPARE(ks.references, 0);

    // The node property: the camera's set, the selector, get | topology, the node.
    const KsNodeProperty sent = ks.properties.first();
    const KsGuid set = driver.extensionUnitGuid();
    QVERIFY(ks_guid_equal(&sent.set, &set));
    QCOMPARE(sent.set.data1, 0xCE517B1Cu);
    QCOMPARE(sent.id, 2u);
    QCOMPARE(sent.flags, 0x10000001u);
    QCOMPARE(sent.node_id, 4u);
    QCOMPARE(ks.capacities.first(), 0u);
    // A second capacity exists only if the driver went on to fetch the data.
    if (ks.capacities.size() > 1)
        QCOMPARE(ks.capacities.at(1), 6u);   // the reported length is the capacity asked for

    // No buffer or no length: false before any call.
    ks.properties.clear();
    // The record was cleared just before, so an empty list afterwards proves that neither call
    // reached the control.
    QVERIFY(!driver.getExtensionUnit(2, 4, nullptr, &inOut));
    QVERIFY(!driver.getExtensionUnit(2, 4, buffer.data(), nullptr));
    QVERIFY(ks.properties.isEmpty());
}

void TestExtensionUnit::write_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("errors");

    QTest::newRow("accepted") << int(KS_OK) << 8 << true << 0;
    QTest::newRow("refused") << int(KS_E_NOT_READY) << 8 << false << 1;
    // The script would accept this write, but the driver must turn it down itself, without a call
    // and without sigError.
    QTest::newRow("nothing to write") << int(KS_OK) << 0 << false << 0;
}

void TestExtensionUnit::write()
{
    QFETCH(int, answer);
    QFETCH(int, length);
    QFETCH(bool, result);
    QFETCH(int, errors);

    fake::Backend backend;
    ScriptedKs ks;
    ks.setAnswer = answer;
    backend.addVideo(kCam)->ks = ks.filter();
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    QSignalSpy spy(&driver, &ClUvcDriver::sigError);

    const QByteArray frame("12345678");
    QCOMPARE(driver.setExtensionUnit(3, 5, frame.constData(), quint32(length)), result);
    QCOMPARE(spy.count(), errors);
    if (length > 0) {
        // This holds for the refused write too, since the script stores the bytes before it
        // answers.
        QCOMPARE(ks.written, frame.left(length));
        QCOMPARE(ks.properties.first().flags, 0x10000002u);
        QCOMPARE(ks.properties.first().id, 3u);
        QCOMPARE(ks.properties.first().node_id, 5u);
    } else {
        QVERIFY(ks.properties.isEmpty());
    }
    // Returning early on an empty write must not leave a reference behind either.
    QCOMPARE(ks.references, 0);
}

QTEST_GUILESS_MAIN(TestExtensionUnit)
#include "test_extension_unit.moc"
