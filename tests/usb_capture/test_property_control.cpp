// The amplifier and camera-control commands of the capture driver: stepping,
// the coarse step, rotation, automatic toggling, defaults and the numbered
// command table, against a device in memory.
#include "tests/usb_capture/fake_capture.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace platform::capture;

namespace {

// Stands for no expected write in the stepping table. The smallest int cannot be mistaken for a
// real expectation there, since 0 and -1 are both values that a row expects to be written.
constexpr int kNone = std::numeric_limits<int>::min();
const QString kCam = QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&1a2b3c4d&0&0000#{video}");

// A bound driver whose device offers the given properties, cache filled.
struct Rig {
    // Declaration order matters: members are destroyed in reverse, so the driver goes first, while
    // the device and the backend it was opened against still exist.
    fake::Backend backend;
    std::shared_ptr<fake::Device> device;
    std::unique_ptr<ClUvcDriverMorvu> driver;

    explicit Rig(const QMap<QPair<int, long>, fake::Property> &properties)
    {
        // The device gets its formats and properties before the driver is opened, and the cache is
        // filled last. A property added to the device after this constructor would not be in what
        // refreshPropertyCache read.
        device = backend.addVideo(kCam);
        device->caps = {fake::caps(Subtype::MJPG, 640, 480)};
        device->properties = properties;
        driver = std::make_unique<ClUvcDriverMorvu>();
        driver->openDevice();
        driver->refreshPropertyCache();
    }
    // Reads the device's own store and not the driver's cache, so it shows what really arrived. A
    // property the device lacks gives the value of a default-constructed Property instead of an
    // error.
    qint32 value(PropertySet set, long property) const { return device->properties.value({int(set), property}).value; }
};

QPair<int, long> key(PropertySet set, long property)
{
    return {int(set), property};
}

// The range is written in the order minimum, maximum, step, default, flags. The last of these
// belongs to the range, while the separate flags argument is the current state, manual unless a
// test says otherwise.
fake::Property prop(PropertyRange range, qint32 value, qint32 flags = kFlagsManual)
{
    fake::Property p;
    p.range = range;
    p.value = value;
    p.flags = flags;
    return p;
}

} // namespace

// Apart from coarseStep, which calls a plain function, the tests run a driver against a device of
// their own and judge it by the writes the device recorded, the repeat timer and the emitted
// signals. Qt Test pairs a slot with its table through the _data suffix, and each QFETCH must
// match a column's name and type.
class TestPropertyControl : public QObject {
    Q_OBJECT

private slots:
    void coarseStep_data();
    void coarseStep();
    void stepping_data();
    void stepping();
    void rotationWrapsAtMaximum_data();
    void rotationWrapsAtMaximum();
    void automaticToggle_data();
    void automaticToggle();
    void defaultIsWrittenManual();
    void propertyWithoutKey();
    void unknownCommandStopsRepeat();
    void repeatTimerRepeatsLastCommand();
    void commandsNeedingValues_data();
    void commandsNeedingValues();
    void getAndSetCommands();
    void cacheAndRotationSignal();
};

// The expected values agree with a candidate of (max + 1) / 64 in integer division, used only if
// it is above the step and a multiple of it; otherwise the step itself comes back. For 639 the
// candidate is 640 / 64 = 10: step 5 gives 10, step 3 gives 3.
void TestPropertyControl::coarseStep_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("coarse");

    QTest::newRow("0..639 step 1: 10") << 639 << 1 << 10;
    QTest::newRow("0..639 step 3: 10 is no multiple") << 639 << 3 << 3;
    QTest::newRow("0..639 step 5: 10 is a multiple") << 639 << 5 << 10;
    QTest::newRow("0..639 step 10: not above the step") << 639 << 10 << 10;
    QTest::newRow("0..63 step 1: 1 is not above") << 63 << 1 << 1;
    QTest::newRow("small range: 0") << 10 << 1 << 1;
    // The candidate would be 10 here, and testing whether it is a multiple of 0 would divide by
    // zero, so a step of 0 has to be returned before that test.
    QTest::newRow("step 0: no coarse rule") << 639 << 0 << 0;
    // 10 is above -2 and divisible by it, so without a separate rule for steps below 1 this row
    // would yield 10.
    QTest::newRow("negative step: no coarse rule") << 639 << -2 << -2;
    QTest::newRow("negative maximum") << -100 << 1 << 1;
}

void TestPropertyControl::coarseStep()
{
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(int, coarse);
    stPropertyRange range;
    range.lMax = max;
    range.lStep = step;
    QCOMPARE(propertystep::coarse(range), coarse);
}

// The results are limited to the range: 3 - 5 becomes 0, and 635 + 10 becomes 639. Up and down do
// not follow from odd or even codes: 300 is up and 301 down for brightness, but 200 is down and
// 201 up for zoom.
void TestPropertyControl::stepping_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("written");   // kNone: nothing written, no timer
    QTest::addColumn<int>("interval");

    const int amp = int(PropertySet::VideoProcAmp);
    const int cc = int(PropertySet::CameraControl);
    QTest::newRow("brightness up") << 300 << amp << 0 << 0 << 255 << 5 << 100 << 105 << 500;
    QTest::newRow("brightness down within a step of the minimum") << 301 << amp << 0 << 0 << 255 << 5 << 3 << 0
                                                                   << 500;
    QTest::newRow("brightness up at the maximum") << 300 << amp << 0 << 0 << 255 << 5 << 255 << kNone << 0;
    QTest::newRow("brightness down at the minimum") << 301 << amp << 0 << 0 << 255 << 5 << 0 << kNone << 0;
    QTest::newRow("zoom up 0..639 step 1: by 10") << 201 << cc << 3 << 0 << 639 << 1 << 100 << 110 << 100;
    QTest::newRow("zoom up 0..639 step 3: by 3") << 201 << cc << 3 << 0 << 639 << 3 << 100 << 103 << 100;
    // A step of 0 changes nothing, yet it still counts as a write and starts the timer. Only a
    // value already at the limit in the direction of travel suppresses both.
    QTest::newRow("zoom down step 0: unchanged") << 200 << cc << 3 << 0 << 639 << 0 << 100 << 100 << 100;
    QTest::newRow("zoom up near the maximum") << 201 << cc << 3 << 0 << 639 << 1 << 635 << 639 << 100;
    // The coarse step is 1280 / 64 = 20, a multiple of 5, so 100 goes to 80. The focus rows below
    // have 256 / 64 = 4: with step 1 that gives 10 + 4 = 14, but with step 3 it is no multiple, so
    // 10 - 3 = 7.
    QTest::newRow("exposure down coarse") << 701 << cc << 4 << -11 << 1279 << 5 << 100 << 80 << 100;
    QTest::newRow("exposure up at the maximum") << 700 << cc << 4 << -11 << 1279 << 5 << 1279 << kNone << 0;
    QTest::newRow("focus up coarse") << 401 << cc << 6 << 0 << 255 << 1 << 10 << 14 << 100;
    QTest::newRow("focus down fine when coarse is no multiple") << 402 << cc << 6 << 0 << 255 << 3 << 10 << 7
                                                                << 100;
    // With this range zoom would move by 10. The expected 51 pins down that contrast keeps to the
    // property's own step.
    QTest::newRow("contrast up: fine step") << 605 << amp << 1 << 0 << 639 << 1 << 50 << 51 << 100;
    QTest::newRow("hue down") << 611 << amp << 2 << -180 << 180 << 1 << 0 << -1 << 100;
    QTest::newRow("saturation up") << 615 << amp << 3 << 0 << 100 << 1 << 99 << 100 << 100;
    QTest::newRow("sharpness down") << 621 << amp << 4 << 0 << 7 << 1 << 7 << 6 << 100;
    QTest::newRow("gamma up") << 625 << amp << 5 << 100 << 500 << 10 << 495 << 500 << 100;
    QTest::newRow("white balance up") << 630 << amp << 7 << 2800 << 6500 << 10 << 4000 << 4010 << 100;
    QTest::newRow("backlight down") << 636 << amp << 8 << 0 << 2 << 1 << 1 << 0 << 100;
    QTest::newRow("gain down past the minimum") << 641 << amp << 9 << 0 << 100 << 10 << 5 << 0 << 100;
}

void TestPropertyControl::stepping()
{
    QFETCH(int, code);
    QFETCH(int, set);
    QFETCH(int, property);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(int, value);
    QFETCH(int, written);
    QFETCH(int, interval);

    // The property starts out automatic, so the manual flag checked further down can only come
    // from the step itself.
    Rig rig({{key(PropertySet(set), property), prop({min, max, step, 0, 3}, value, kFlagsAuto)}});
    // The command reports success even where the value is already at its limit; such rows differ
    // only in the missing write and the idle timer.
    QVERIFY(rig.driver->executeCommand(code, nullptr, nullptr, nullptr));
    QCOMPARE(rig.driver->lastCommand(), code);
    if (written == kNone) {
        QVERIFY(rig.device->writes.isEmpty());
        QVERIFY(!rig.driver->repeatTimer()->isActive());
        return;
    }
    // Exactly one write is expected although the timer is running: it can only fire from the event
    // loop, which this test never enters.
    QCOMPARE(rig.device->writes.size(), 1);
    QCOMPARE(rig.device->writes.first().value, written);
    QCOMPARE(rig.device->writes.first().flags, kFlagsManual);
    QVERIFY(rig.driver->repeatTimer()->isActive());
    QCOMPARE(rig.driver->repeatTimer()->interval(), interval);
}

void TestPropertyControl::rotationWrapsAtMaximum_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("next");
    QTest::newRow("at the maximum: the minimum") << 3 << 0;
    QTest::newRow("below: one step") << 1 << 2;
}

// Rotation differs from the stepping commands in two ways: at the maximum it goes on from the
// minimum instead of stopping, and it does not start the repeat timer.
void TestPropertyControl::rotationWrapsAtMaximum()
{
    QFETCH(int, value);
    QFETCH(int, next);
    Rig rig({{key(PropertySet::CameraControl, CameraControl_Roll), prop({0, 3, 1, 0, 2}, value)}});
    // The spy is attached after the rig is complete, because filling the cache also emits
    // sigRotate when the device has a roll property. Attached earlier, it would count two signals
    // instead of one.
    QSignalSpy rotations(rig.driver.get(), &ClUvcDriver::sigRotate);
    QVERIFY(rig.driver->executeCommand(502, nullptr, nullptr, nullptr));
    QCOMPARE(rig.value(PropertySet::CameraControl, CameraControl_Roll), next);
    QCOMPARE(rotations.count(), 1);
    QCOMPARE(rotations.at(0).at(0).toInt(), next);
    QCOMPARE(rotations.at(0).at(1).toBool(), false);
    QVERIFY(!rig.driver->repeatTimer()->isActive());
}

void TestPropertyControl::automaticToggle_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("newFlags");
    QTest::addColumn<bool>("repeats");

    const int amp = int(PropertySet::VideoProcAmp);
    const int cc = int(PropertySet::CameraControl);
    QTest::newRow("focus automatic -> manual, repeats") << 400 << cc << 6 << kFlagsAuto << kFlagsManual << true;
    QTest::newRow("focus manual -> automatic") << 400 << cc << 6 << kFlagsManual << kFlagsAuto << false;
    QTest::newRow("exposure automatic -> manual") << 702 << cc << 4 << kFlagsAuto << kFlagsManual << true;
    QTest::newRow("white balance manual -> automatic") << 632 << amp << 7 << kFlagsManual << kFlagsAuto << false;
}

// The toggle writes the current value back with the other flag: 42 must survive, and the range's
// default of 50 must not appear. The timer is expected to run only after a change to manual.
void TestPropertyControl::automaticToggle()
{
    QFETCH(int, code);
    QFETCH(int, set);
    QFETCH(int, property);
    QFETCH(int, flags);
    QFETCH(int, newFlags);
    QFETCH(bool, repeats);

    Rig rig({{key(PropertySet(set), property), prop({0, 100, 1, 50, 3}, 42, flags)}});
    QVERIFY(rig.driver->executeCommand(code, nullptr, nullptr, nullptr));
    QCOMPARE(rig.device->writes.size(), 1);
    QCOMPARE(rig.device->writes.first().value, 42);
    QCOMPARE(rig.device->writes.first().flags, newFlags);
    QCOMPARE(rig.driver->repeatTimer()->isActive(), repeats);
    if (repeats)
        QCOMPARE(rig.driver->repeatTimer()->interval(), 100);
}

// The value 10 and the automatic flag are both chosen to differ from the expected 128 and manual,
// so neither can pass by being left as it was.
void TestPropertyControl::defaultIsWrittenManual()
{
    Rig rig({{key(PropertySet::VideoProcAmp, ProcAmp_Brightness), prop({0, 255, 1, 128, 3}, 10, kFlagsAuto)}});
    QVERIFY(rig.driver->executeCommand(303, nullptr, nullptr, nullptr));
    QCOMPARE(rig.device->writes.size(), 1);
    QCOMPARE(rig.device->writes.first().value, 128);
    QCOMPARE(rig.device->writes.first().flags, kFlagsManual);
}

void TestPropertyControl::propertyWithoutKey()
{
    // The device does offer both properties, so the refusals below come from the driver having no
    // key for them, not from the device.
    Rig rig({{key(PropertySet::VideoProcAmp, ProcAmp_ColorEnable), prop({0, 1, 1, 1, 2}, 0)},
             {key(PropertySet::CameraControl, CameraControl_Pan), prop({-10, 10, 1, 0, 2}, 0)}});
    QVERIFY(!rig.driver->slotProcUp(eVideoProcAmp, ProcAmp_ColorEnable));
    QVERIFY(!rig.driver->slotProcDown(eCameraControl, CameraControl_Pan));
    QVERIFY(!rig.driver->slotProcAuto(eCameraControl, CameraControl_Pan));
    QVERIFY(!rig.driver->slotProcDefault(eVideoProcAmp, ProcAmp_ColorEnable));
    QVERIFY(!rig.driver->slotProcUp(eINTERFACE(2), ProcAmp_Brightness));
    QVERIFY(rig.device->writes.isEmpty());
    QVERIFY(!rig.driver->repeatTimer()->isActive());

    // The outputs are filled with recognisable values first, to show that a failed lookup leaves
    // the caller's variables untouched.
    int interval = -5;
    stPropertyRange range{1, 2, 3, 4, 5};
    QVERIFY(!rig.driver->cachedRange(eVideoProcAmp, ProcAmp_ColorEnable, &interval, &range));
    QCOMPARE(interval, -5);
    QCOMPARE(range.lDefault, 4);
}

void TestPropertyControl::unknownCommandStopsRepeat()
{
    Rig rig({{key(PropertySet::VideoProcAmp, ProcAmp_Brightness), prop({0, 255, 1, 128, 3}, 10)}});
    // A known command has to start the timer first; otherwise finding it idle after the unknown
    // code would prove nothing.
    QVERIFY(rig.driver->executeCommand(300, nullptr, nullptr, nullptr));
    QVERIFY(rig.driver->repeatTimer()->isActive());
    QVERIFY(!rig.driver->executeCommand(999, nullptr, nullptr, nullptr));
    QVERIFY(!rig.driver->repeatTimer()->isActive());
    // The code is remembered even though it was refused.
    QCOMPARE(rig.driver->lastCommand(), 999);
}

void TestPropertyControl::repeatTimerRepeatsLastCommand()
{
    Rig rig({{key(PropertySet::CameraControl, CameraControl_Zoom), prop({0, 639, 1, 0, 2}, 100)}});
    QVERIFY(rig.driver->executeCommand(201, nullptr, nullptr, nullptr));
    // Calling the timeout slot directly stands for two expiries without waiting. Each runs the
    // remembered command again with the coarse step of 10, so zoom goes 100, 110, 120, 130.
    rig.driver->slotTimeout();
    rig.driver->slotTimeout();
    QCOMPARE(rig.value(PropertySet::CameraControl, CameraControl_Zoom), 130);
    QCOMPARE(rig.driver->lastCommand(), 201);
    QVERIFY(rig.driver->repeatTimer()->isActive());
    // Any of the stop codes ends the repeat.
    QVERIFY(rig.driver->executeCommand(202, nullptr, nullptr, nullptr));
    QVERIFY(!rig.driver->repeatTimer()->isActive());
}

void TestPropertyControl::commandsNeedingValues_data()
{
    QTest::addColumn<int>("code");
    // The codes come in pairs, a get followed by its set, which is one higher: 203 and 204, 304
    // and 305, up to 705 and 706.
    for (int code : {203, 204, 304, 305, 404, 405, 600, 601, 607, 608, 612, 613, 617, 618, 622, 623, 627, 628, 633,
                     634, 637, 638, 642, 643, 645, 646, 703, 704, 705, 706})
        QTest::addRow("%d", code) << code;
}

void TestPropertyControl::commandsNeedingValues()
{
    QFETCH(int, code);
    // The device offers a wide set of properties so that a refusal is due to the null pointers and
    // not to a property it lacks.
    QMap<QPair<int, long>, fake::Property> all;
    for (long p : {0L, 1L, 2L, 3L, 4L, 5L, 7L, 8L, 9L, 13L})
        all.insert(key(PropertySet::VideoProcAmp, p), prop({0, 100, 1, 50, 3}, 10));
    for (long p : {2L, 3L, 4L, 6L, 19L})
        all.insert(key(PropertySet::CameraControl, p), prop({0, 100, 1, 50, 3}, 10));
    Rig rig(all);
    QVERIFY(!rig.driver->executeCommand(code, nullptr, nullptr, nullptr));
    QVERIFY(rig.device->writes.isEmpty());
    // A get with a value but no range is refused as well.
    long value = 0;
    bool isAuto = false;
    // A new get code must be added both here and in the table, or the test takes it for a set and
    // expects it to succeed without a range.
    const QList<int> gets{203, 304, 404, 600, 607, 612, 617, 622, 627, 633, 637, 642, 645, 703, 705};
    const bool isGet = gets.contains(code);
    if (isGet)
        QVERIFY(!rig.driver->executeCommand(code, &value, &isAuto, nullptr));
    else
        QVERIFY(rig.driver->executeCommand(code, &value, &isAuto, nullptr));
}

void TestPropertyControl::getAndSetCommands()
{
    Rig rig({{key(PropertySet::VideoProcAmp, ProcAmp_Brightness), prop({-64, 64, 1, 0, 3}, 12, kFlagsAuto)},
             {key(PropertySet::VideoProcAmp, ProcAmp_PowerLineFrequency), prop({0, 2, 1, 1, 2}, 1)},
             {key(PropertySet::CameraControl, CameraControl_AutoExposurePriority), prop({0, 1, 1, 0, 2}, 1)}});
    long value = 0;
    bool isAuto = false;
    stPropertyRange range;
    QVERIFY(rig.driver->executeCommand(304, &value, &isAuto, &range));
    QCOMPARE(value, 12L);
    QVERIFY(isAuto);
    QCOMPARE(range.lMin, -64);
    QCOMPARE(range.lMax, 64);

    value = -7;
    // With no automatic pointer the set is written as manual, although the property was automatic
    // until now.
    QVERIFY(rig.driver->executeCommand(305, &value, nullptr, nullptr));
    QCOMPARE(rig.device->writes.last().value, -7);
    QCOMPARE(rig.device->writes.last().flags, kFlagsManual);

    QVERIFY(rig.driver->executeCommand(645, &value, &isAuto, &range));
    QCOMPARE(value, 1L);
    QCOMPARE(range.lMin, 0);
    QCOMPARE(range.lMax, 2);
    QCOMPARE(range.lStep, 1);
    // The device was given a default of 1, so the expected 0 shows that this range is not simply
    // the device's own passed through.
    QCOMPARE(range.lDefault, 0);
    QCOMPARE(range.lFlags, 2);
    QVERIFY(rig.driver->executeCommand(705, &value, &isAuto, &range));
    QCOMPARE(range.lMax, 1);
    value = 0;
    QVERIFY(rig.driver->executeCommand(706, &value, nullptr, nullptr));
    QCOMPARE(rig.device->writes.last().property, long(CameraControl_AutoExposurePriority));

    // A get of a property the device lacks fails, though it has a cache key.
    QVERIFY(!rig.driver->executeCommand(404, &value, &isAuto, &range));
}

void TestPropertyControl::cacheAndRotationSignal()
{
    // The setup is written out instead of using Rig because the spy must be in place before the
    // cache is filled; Rig fills it in its constructor.
    fake::Backend backend;
    auto device = backend.addVideo(kCam);
    device->properties = {{key(PropertySet::CameraControl, CameraControl_Roll), prop({0, 3, 1, 0, 3}, 2, kFlagsAuto)},
                          {key(PropertySet::CameraControl, CameraControl_Zoom), prop({0, 639, 1, 0, 2}, 0)}};
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    QSignalSpy rotations(&driver, &ClUvcDriver::sigRotate);
    driver.refreshPropertyCache();
    // Only roll causes a signal; zoom is read in the same refresh without adding one. The second
    // argument carries the automatic flag, true here and false after a manual rotation.
    QCOMPARE(rotations.count(), 1);
    QCOMPARE(rotations.at(0).at(0).toInt(), 2);
    QCOMPARE(rotations.at(0).at(1).toBool(), true);

    int interval = 0;
    stPropertyRange range;
    QVERIFY(driver.cachedRange(eCameraControl, CameraControl_Zoom, &interval, &range));
    QCOMPARE(interval, 100);
    QCOMPARE(range.lMax, 639);
    // A keyed property the device does not offer reads as all zero.
    range = stPropertyRange{1, 2, 3, 4, 5};
    // Success with an all-zero range is how a missing property shows, unlike one without a key,
    // where the call fails and writes nothing. The range is preset to non-zero values so that the
    // zeros must come from this call.
    QVERIFY(driver.cachedRange(eVideoProcAmp, ProcAmp_Gain, &interval, &range));
    QCOMPARE(range.lMin, 0);
    QCOMPARE(range.lMax, 0);
    QCOMPARE(range.lFlags, 0);
}

// The timers need an application object with an event dispatcher, which this macro creates without
// requiring a display. The moc include after it is needed because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TestPropertyControl)
#include "test_property_control.moc"
