// The capture driver against a capture backend in memory: which camera it
// binds, the capability codes, the format it applies and its debug texts, the
// preview graph's life, and the audio input it picks.
#include "tests/usb_capture/fake_capture.h"
#include "usb_viewer/cl_capture_callback.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

#include "tests/peers/test_time.h"

using namespace platform::capture;

// Runs ClUvcDriverMorvu against fake::Backend, which holds the devices in memory and logs what the
// driver does with its graph. Cases that need a driver create the backend first, then go through
// openDevice, setFormatParams and startCapture, or as much of that path as they check. The outcome
// is read from the driver's own state, from its signals, or from the backend's log and the
// device's list of applied formats. Expected debug and warning texts are registered with
// QTest::ignoreMessage before the call that prints them, since a registered text that never comes
// fails the test.
Q_DECLARE_METATYPE(platform::capture::StreamCaps)

namespace {

// kCam1 and kCam2 carry the same vendor and product ids and differ only in the key after "#6&",
// 1a2b3c4d against 5e6f7a8b. Only the full path or that key can tell them apart, while kOther
// differs in the ids themselves.
const QString kCam1 = QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&1a2b3c4d&0&0000#{video}");
const QString kCam2 = QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&5e6f7a8b&0&0000#{video}");
const QString kOther = QStringLiteral("usb#vid_046d&pid_0825&mi_00#6&99999999&0&0000#{video}");

// The capabilities of a small camera in device order.
QList<StreamCaps> smallCamera()
{
    // The order is part of the tests: formatChoice names capabilities by index (0 and 1 MJPG, 2
    // YUY2, 3 YUYV), and formatNoneWhileRunning makes index 1 fail to hit MJPG 640x480. Insert a
    // new entry at the end, and adjust the count of four in openDevice.
    return {fake::caps(Subtype::MJPG, 1280, 720), fake::caps(Subtype::MJPG, 640, 480),
            fake::caps(Subtype::YUY2, 640, 480), fake::caps(Subtype::YUYV, 320, 240)};
}

} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase once before the others, and
// a slot ending in _data supplies the rows for the slot of the same name. Each case builds its own
// backend, so devices and log counts do not carry over.
class TestUvcDriver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openDevice_data();
    void openDevice();
    void capabilityCodes_data();
    void capabilityCodes();
    void formatChoice_data();
    void formatChoice();
    void formatNoneWhileRunning();
    void failedRunReleasesGraph();
    void startWhileRunningBuildsNothing();
    void stopWhenNotRunningDoesNothing();
    void picturesPlayWithoutSoundDevice();
    void streamEndingByItselfIsReported();
    void destructionReleasesGraphBeforeCallback();
    void audioPathRules_data();
    void audioPathRules();
    void audioInputOfSameCamera();
    void audioDebugLines_data();
    void audioDebugLines();
};

// The sound-device search's step lines are checked below; they are quiet by default.
void TestUvcDriver::initTestCase()
{
    // The rule holds for the whole process. Without it the "***** audio ... *****" texts would not
    // be printed, and the cases that register them would fail; cases that do not register them
    // merely show them in the output.
    QLoggingCategory::setFilterRules(QStringLiteral("morvu.usbviewer.audio.debug=true"));
}

void TestUvcDriver::openDevice_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("devicePath");
    QTest::addColumn<int>("bound");   // index of the bound device, -1 none

    QTest::newRow("no video input") << QStringList() << QString() << -1;
    // kOther stands at index 0 and the two equal cameras at 1 and 2, so an answer of 1 shows both
    // that foreign ids are passed over and that the search stops at the first match.
    QTest::newRow("by ids: first of two equal cameras") << QStringList{kOther, kCam1, kCam2} << QString() << 1;
    QTest::newRow("by path: the second camera") << QStringList{kCam1, kCam2} << kCam2 << 1;
    // A device path that is set but absent does not fall back to the search by ids: kCam1 has the
    // right ids and still stays unbound.
    QTest::newRow("path naming no present device") << QStringList{kCam1} << kCam2 << -1;
    QTest::newRow("other ids only") << QStringList{kOther} << QString() << -1;
    // The search by ids is case-sensitive, and the row below with kCam1.toUpper() shows the same
    // for the search by path.
    QTest::newRow("ids in upper case") << QStringList{QStringLiteral("USB#VID_09A1&PID_0208#6&1&0#x")} << QString()
                                       << -1;
    QTest::newRow("path differs in case") << QStringList{kCam1} << kCam1.toUpper() << -1;
    QTest::newRow("no product id") << QStringList{QStringLiteral("usb#vid_09a1#6&1&0#x")} << QString() << -1;
}

void TestUvcDriver::openDevice()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, devicePath);
    QFETCH(int, bound);

    // Locals are destroyed in reverse order, so a backend declared before the driver is still
    // there when the driver lets go of its graph.
    fake::Backend backend;
    for (const QString &path : paths)
        backend.addVideo(path)->caps = smallCamera();
    ClUvcDriverMorvu driver;
    QSignalSpy errors(&driver, &ClUvcDriver::sigError);
    driver.setDevicePath(devicePath);
    QCOMPARE(driver.openDevice(), bound >= 0);
    // A device that is not found is told by the return value alone; sigError stays silent in the
    // failing rows too.
    QCOMPARE(errors.count(), 0);
    if (bound >= 0) {
        // The devices were added in the order of paths, so the row's index into paths also picks
        // the entry in backend.devices.
        QCOMPARE(backend.boundNode, backend.devices.at(bound)->input.node);
        QVERIFY(driver.hasGraph());
        QCOMPARE(driver.formatList().size(), 4);   // read at binding
    } else {
        QVERIFY(!driver.hasGraph());
    }
}

void TestUvcDriver::capabilityCodes_data()
{
    QTest::addColumn<QList<StreamCaps>>("caps");
    QTest::addColumn<int>("capsSize");
    QTest::addColumn<QList<int>>("codes");

    // Starts from a normal 640x480 capability and overrides only the major type and the format
    // type, so a row can depart from a usable capability in a single property.
    auto other = [](MajorType major, Subtype subtype, FormatType formatType) {
        StreamCaps c = fake::caps(subtype, 640, 480);
        c.mediaType.majorType = major;
        c.mediaType.formatType = formatType;
        return c;
    };
    // RGB24 and the unknown subtype stay in the list with code 0, so the five capabilities give
    // five entries.
    QTest::newRow("YUY2, YUYV, MJPG, others")
        << QList<StreamCaps>{fake::caps(Subtype::YUY2, 1, 1), fake::caps(Subtype::YUYV, 1, 1),
                             fake::caps(Subtype::MJPG, 1, 1), fake::caps(Subtype::RGB24, 1, 1),
                             fake::caps(Subtype::Unknown, 1, 1)}
        << kStreamCapsSize << QList<int>{1, 2, 3, 0, 0};
    // An entry left out shifts the ones after it: YUY2 is capability 1 of the device but entry 0
    // of formatList. A position in that list is therefore not a device index.
    QTest::newRow("not a video-info block: left out")
        << QList<StreamCaps>{other(MajorType::Video, Subtype::MJPG, FormatType::Other), fake::caps(Subtype::YUY2, 1, 1)}
        << kStreamCapsSize << QList<int>{1};
    QTest::newRow("not video: code 0")
        << QList<StreamCaps>{other(MajorType::Audio, Subtype::MJPG, FormatType::VideoInfo)} << kStreamCapsSize
        << QList<int>{0};
    QTest::newRow("record size other than 128: empty list")
        << QList<StreamCaps>{fake::caps(Subtype::MJPG, 1, 1)} << 120 << QList<int>{};
}

void TestUvcDriver::capabilityCodes()
{
    QFETCH(QList<StreamCaps>, caps);
    QFETCH(int, capsSize);
    QFETCH(QList<int>, codes);

    fake::Backend backend;
    auto device = backend.addVideo(kCam1);
    device->caps = caps;
    device->capsSize = capsSize;
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    // Binding has already read the capabilities once, so this second read must replace the list
    // and not append to it: the first row expects five codes, not ten. It also returns true when
    // the record size is wrong and the list ends up empty.
    QVERIFY(driver.readStreamCaps());
    QList<int> got;
    for (const stFormatInfo &info : driver.formatList())
        got.append(info.nFormatCode);
    QCOMPARE(got, codes);
    if (!codes.isEmpty()) {
        const stFormatInfo first = driver.formatList().first();
        // Intervals count units of 100 ns, so 333333 is about 1/30 s and 10000000 is one second.
        QCOMPARE(first.llMinFrameInterval, 333333);
        QCOMPARE(first.llMaxFrameInterval, 10000000);
    }
}

void TestUvcDriver::formatChoice_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("appliedIndex");     // capability given to SetFormat, -1 none
    QTest::addColumn<qint64>("appliedInterval");
    QTest::addColumn<QString>("warning");

    // Code 0 is a success that leaves the device alone: nothing reaches SetFormat although the
    // camera offers 640x480.
    QTest::newRow("no format chosen") << 0 << 640 << 480 << qint64(0) << true << -1 << qint64(0) << QString();
    // 10000000 / 666666 gives about 15 frames a second. Subtype and size must both match: index 0
    // is MJPG in another size and index 2 has the size in another subtype, which leaves index 1.
    QTest::newRow("MJPG 640x480 at 15 fps") << 3 << 640 << 480 << qint64(666666) << true << 1 << qint64(666666)
                                            << QString();
    QTest::newRow("interval 0 keeps the capability's") << 3 << 1280 << 720 << qint64(0) << true << 0
                                                       << qint64(333333) << QString();
    QTest::newRow("YUY2 is not YUYV") << 1 << 640 << 480 << qint64(1000000) << true << 2 << qint64(1000000)
                                      << QString();
    QTest::newRow("YUYV") << 2 << 320 << 240 << qint64(0) << true << 3 << qint64(333333) << QString();
    // A width of -1 switches off the height as well. If 480 still counted, index 1 would be
    // chosen, but the 1280x720 entry at index 0 is taken.
    QTest::newRow("any size: first of the subtype") << 3 << -1 << 480 << qint64(0) << true << 0 << qint64(333333)
                                                    << QString();
    // The size exists only as MJPG, so asking for it as YUY2 fails. This failure has no warning
    // text to expect, unlike the unknown codes below.
    QTest::newRow("size not offered") << 1 << 1280 << 720 << qint64(0) << false << -1 << qint64(0) << QString();
    // Codes 4 and -1 lie just outside the range 0 to 3 on either side.
    QTest::newRow("unknown code") << 4 << 640 << 480 << qint64(0) << false << -1 << qint64(0)
                                  << QStringLiteral("Invalid parameter");
    QTest::newRow("negative code") << -1 << 640 << 480 << qint64(0) << false << -1 << qint64(0)
                                   << QStringLiteral("Invalid parameter");
}

void TestUvcDriver::formatChoice()
{
    QFETCH(int, code);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, interval);
    QFETCH(bool, result);
    QFETCH(int, appliedIndex);
    QFETCH(qint64, appliedInterval);
    QFETCH(QString, warning);

    fake::Backend backend;
    auto device = backend.addVideo(kCam1);
    device->caps = smallCamera();
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    // setFormatParams accepts the unknown codes too; they are turned down only when applyFormat
    // runs.
    QVERIFY(driver.setFormatParams(code, width, height, interval));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(driver.applyFormat(), result);
    // An index of -1 covers both the success without a format and the refusals. In either case
    // SetFormat must not have been called.
    if (appliedIndex < 0) {
        QVERIFY(device->setFormats.isEmpty());
        return;
    }
    QCOMPARE(device->setFormats.size(), 1);
    // The applied type must equal the offered one in subtype and size; only the interval may
    // differ, and it is compared with the row's own value.
    const MediaType applied = device->setFormats.first();
    const MediaType offered = device->caps.at(appliedIndex).mediaType;
    QCOMPARE(applied.subtype, offered.subtype);
    QCOMPARE(applied.width, offered.width);
    QCOMPARE(applied.height, offered.height);
    QCOMPARE(applied.avgTimePerFrame, appliedInterval);
}

// Cases that need a device of their own.
void TestUvcDriver::formatNoneWhileRunning()
{
    fake::Backend backend;
    auto device = backend.addVideo(kCam1);
    device->caps = smallCamera();
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    driver.setFormatParams(3, 640, 480, 0);
    // No audio input was added, so the search made by startCapture ends with "audio 1". Both texts
    // must be registered before the start that prints them.
    QTest::ignoreMessage(QtDebugMsg, "***** audio start *****");
    QTest::ignoreMessage(QtDebugMsg, "***** audio 1 *****");
    QVERIFY(driver.startCapture());
    QVERIFY(driver.isRunning());

    // Code 0 is tested before the running flag; any other code meets it.
    driver.setFormatParams(0, 640, 480, 0);
    QVERIFY(driver.applyFormat());
    driver.setFormatParams(3, 640, 480, 0);
    QTest::ignoreMessage(QtWarningMsg, "Camera is already working to capture");
    QVERIFY(!driver.applyFormat());

    // A refused SetFormat, a record size other than 128, a failing index.
    driver.stopCapture();
    // The parameters still ask for MJPG 640x480 and the device stays bound after stopCapture, so
    // the three refusals below differ only in what the fake is told to do.
    device->setFormatResult = VFW_E_TypeNotAccepted;
    QTest::ignoreMessage(QtWarningMsg, "Failed SetFormat");
    QVERIFY(!driver.applyFormat());
    // Each fault is taken back before the next one is set, otherwise the earlier one could cause
    // the refusal and hide the later check.
    device->setFormatResult = S_Ok;
    device->failingCaps = {1};
    QVERIFY(!driver.applyFormat());   // 640x480 MJPG sits at the failing index
    device->failingCaps.clear();
    // The size changes long after binding, so a refusal here shows that applyFormat asks the
    // device again and does not rely on the list read by openDevice. The failing index above shows
    // the same for a single capability.
    device->capsSize = 100;
    QVERIFY(!driver.applyFormat());
}

void TestUvcDriver::failedRunReleasesGraph()
{
    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    // The fault strikes late in the start: the graph exists and the audio search has already
    // printed its lines when running is refused.
    backend.log.runResult = E_Busy;
    ClUvcDriverMorvu driver;
    QSignalSpy errors(&driver, &ClUvcDriver::sigError);
    QVERIFY(driver.openDevice());
    driver.setFormatParams(3, 640, 480, 333333);
    QTest::ignoreMessage(QtDebugMsg, "***** audio start *****");
    QTest::ignoreMessage(QtDebugMsg, "***** audio 1 *****");
    QVERIFY(!driver.startCapture());
    QVERIFY(!driver.isRunning());
    QVERIFY(!driver.hasGraph());
    QCOMPARE(driver.sampleCallback(), nullptr);
    // A failed run leaves nothing half built: the running flag, the graph and the sample callback
    // are all gone, and the one graph made has been destroyed.
    QCOMPARE(backend.log.graphsDestroyed, 1);
    // The signal is counted without turning the event loop, so this error reaches the spy within
    // startCapture itself. Errors from the streaming thread, tested further down, arrive later.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<HRESULT>(), E_Busy);
    // No graph until the device is opened again.
    QVERIFY(!driver.startCapture());
}

void TestUvcDriver::startWhileRunningBuildsNothing()
{
    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    ClUvcDriverMorvu driver;
    QVERIFY(!driver.startCapture());   // not opened
    QVERIFY(driver.openDevice());
    driver.setFormatParams(3, 1280, 720, 0);
    QVERIFY(driver.startCapture());
    ClCaptureCallBack *callback = driver.sampleCallback();
    // A second start is answered with true but does no work. The run and graph counts stay at 1,
    // and the callback must stay the same object because the running graph was given it.
    QVERIFY(driver.startCapture());
    QCOMPARE(backend.log.runs, 1);
    QCOMPARE(backend.log.graphsMade, 1);
    QCOMPARE(driver.sampleCallback(), callback);
}

void TestUvcDriver::stopWhenNotRunningDoesNothing()
{
    fake::Backend backend;
    auto device = backend.addVideo(kCam1);
    device->caps = smallCamera();
    // The key 1a2b3c4d is that of kCam1, so this input counts as the camera's own although the mi_
    // number and the end of the path differ.
    backend.addAudio(QStringLiteral("Mic"), 0, QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&1a2b3c4d&0&0002#w"));
    ClUvcDriverMorvu driver;
    driver.setDevicePath(kCam1);
    QVERIFY(driver.openDevice());
    driver.setFormatParams(3, 1280, 720, 0);
    QVERIFY(driver.startCapture());
    QVERIFY(driver.hasAudio());
    QCOMPARE(backend.log.renderedAudio, QStringList{QStringLiteral("Mic")});

    driver.stopCapture();
    QVERIFY(!driver.isRunning());
    QVERIFY(!driver.hasAudio());
    QCOMPARE(backend.log.stops, 1);
    QCOMPARE(backend.log.audioReleases, 1);
    // The counts must stay at 1. A stop that did not test the running flag would stop the graph
    // and release the sound a second time.
    driver.stopCapture();
    QCOMPARE(backend.log.stops, 1);
    QCOMPARE(backend.log.audioReleases, 1);
}

void TestUvcDriver::picturesPlayWithoutSoundDevice()
{
    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    // YUYV 320x240 is chosen so that the size in use equals that of the picture built below. The
    // sample itself is 32-bit RGB, 320 x 240 x 4 = 307200 bytes.
    driver.setFormatParams(2, 320, 240, 0);
    QTest::ignoreMessage(QtDebugMsg, "***** audio start *****");
    QTest::ignoreMessage(QtDebugMsg, "***** audio 1 *****");
    QVERIFY(driver.startCapture());
    QVERIFY(!driver.hasAudio());
    QVERIFY(backend.log.callback);

    QSignalSpy images(&driver, &ClUvcDriver::sigImage);
    // One picture from a thread of its own, as the graph delivers it: bottom-up, top row red.
    std::thread streaming([&backend] {
        QImage upright(320, 240, QImage::Format_RGB32);
        upright.fill(Qt::blue);
        for (int x = 0; x < 320; ++x)
            upright.setPixel(x, 0, qRgb(255, 0, 0));
        // The vertical flip puts the red row last in memory, which is how a bottom-up picture
        // stores its top row.
        QImage bottomUp = upright.mirrored(false, true);
        MediaSample sample(bottomUp.bits(), bottomUp.sizeInBytes());
        backend.log.callback->SampleCB(0.04, &sample);
    });
    // Joining first gives the next check its meaning: SampleCB has returned, yet no image has
    // arrived because the event loop has not run. The sample's buffer also died with the thread,
    // so the image in the queued event must hold its own pixels.
    streaming.join();
    QCOMPARE(images.count(), 0);   // crosses to this thread by a queued event
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, test_time::waitMs(5000));
    const QImage image = images.at(0).at(0).value<QImage>();
    QCOMPARE(image.size(), QSize(320, 240));
    // Red at row 0 and blue at row 239 show that the picture was turned upright; left bottom-up,
    // the two colours would change places.
    QCOMPARE(image.pixel(10, 0), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(10, 239), qRgb(0, 0, 255));
}

void TestUvcDriver::streamEndingByItselfIsReported()
{
    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    driver.setFormatParams(3, 640, 480, 0);
    QVERIFY(driver.startCapture());
    QSignalSpy errors(&driver, &ClUvcDriver::sigError);
    // The handler runs on a foreign thread, as with a camera pulled out while streaming, so the
    // error is awaited with the event loop turning and not read straight after the join.
    std::thread streaming([&backend] { backend.log.errorHandler(E_DeviceNotConnected); });
    streaming.join();
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, test_time::waitMs(5000));
    QCOMPARE(errors.at(0).at(0).value<HRESULT>(), E_DeviceNotConnected);
}

void TestUvcDriver::destructionReleasesGraphBeforeCallback()
{
    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    {
        ClUvcDriverMorvu driver;
        QVERIFY(driver.openDevice());
        driver.setFormatParams(3, 640, 480, 0);
        // The block ends while capture is running and without stopCapture, so the destructor alone
        // has to take the graph down.
        QVERIFY(driver.startCapture());
    }
    QCOMPARE(backend.log.graphsDestroyed, 1);
    // A graph may hold the callback until its own end, so the driver must destroy the graph first
    // and the callback after it.
    QVERIFY(backend.log.callbackAliveAtDestruction);
}

void TestUvcDriver::audioPathRules_data()
{
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("video");
    QTest::addColumn<bool>("match");

    const QString video = kCam1;
    // Split at '#', the third part is "6&1a2b3c4d&0&0002", and its second '&' field is the
    // instance key. Two paths match when vendor, product and this key agree; the mi_ number and
    // the fields after the key do not count.
    QTest::newRow("same camera") << "usb#vid_09a1&pid_0208&mi_02#6&1a2b3c4d&0&0002#{audio}" << video << true;
    QTest::newRow("same ids, other camera") << "usb#vid_09a1&pid_0208&mi_02#6&5e6f7a8b&0&0002#{audio}" << video
                                            << false;
    QTest::newRow("other product") << "usb#vid_09a1&pid_0209&mi_02#6&1a2b3c4d&0&0002#{audio}" << video << false;
    QTest::newRow("other vendor") << "usb#vid_09a2&pid_0208&mi_02#6&1a2b3c4d&0&0002#{audio}" << video << false;
    QTest::newRow("markers in upper case") << "USB#VID_09A1&PID_0208&MI_02#6&1a2b3c4d&0&0002#{audio}" << video
                                           << false;
    // The value of the ids is compared without regard to case, so 09A1 equals 09a1, while the
    // markers in the row above and the key in the row below must match in case.
    QTest::newRow("hex digits in upper case") << "usb#vid_09A1&pid_0208&mi_02#6&1a2b3c4d&0&0002#{audio}" << video
                                              << true;
    QTest::newRow("instance key differs in case") << "usb#vid_09a1&pid_0208&mi_02#6&1A2B3C4D&0&0002#{audio}"
                                                  << video << false;
    QTest::newRow("only two # parts") << "usb#vid_09a1&pid_0208&mi_02" << "usb#vid_09a1&pid_0208&mi_00" << false;
    // "1-1.2" is the same in both paths but has no second '&' field, so there is no key to compare
    // and equal text is not enough.
    QTest::newRow("third part without &") << "usb#vid_09a1&pid_0208&mi_02#1-1.2#wave"
                                          << "usb#vid_09a1&pid_0208&mi_00#1-1.2#0" << false;
    QTest::newRow("empty third parts") << "usb#vid_09a1&pid_0208##w" << "usb#vid_09a1&pid_0208##v" << false;
    // "6&&0" and "6&&1" do have a second field, an empty one in both, and that counts as equal.
    // The row above has no such field at all.
    QTest::newRow("empty instance keys") << "usb#vid_09a1&pid_0208#6&&0#w" << "usb#vid_09a1&pid_0208#6&&1#v"
                                         << true;
    QTest::newRow("ids cut short") << "usb#vid_09#pid_0208#6&1a2b3c4d&0&0002#w" << video << false;
    QTest::newRow("empty paths") << "" << "" << false;
}

void TestUvcDriver::audioPathRules()
{
    QFETCH(QString, audio);
    QFETCH(QString, video);
    QFETCH(bool, match);
    // samePhysicalDevice is static and works on the two texts alone, so this case needs neither
    // backend nor driver.
    QCOMPARE(ClUvcDriverMorvu::samePhysicalDevice(audio, video), match);
}

void TestUvcDriver::audioInputOfSameCamera()
{
    // Two cameras with equal ids: each driver takes the sound of its own camera.
    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    backend.addVideo(kCam2)->caps = smallCamera();
    // The sound of the second camera is added first. A search that stopped at equal ids would give
    // "Mic 2" to kCam1 and the expected order would not come out.
    backend.addAudio(QStringLiteral("Mic 2"), 0, QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&5e6f7a8b&0&0002#w"));
    backend.addAudio(QStringLiteral("Mic 1"), 1, QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&1a2b3c4d&0&0002#w"));
    for (const QString &path : {kCam1, kCam2}) {
        ClUvcDriverMorvu driver;
        driver.setDevicePath(path);
        QVERIFY(driver.openDevice());
        driver.setFormatParams(3, 640, 480, 0);
        QVERIFY(driver.startCapture());
        QVERIFY(driver.hasAudio());
    }
    // The order follows the loop over the cameras, not the order in which the inputs were added.
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(backend.log.renderedAudio, (QStringList{QStringLiteral("Mic 1"), QStringLiteral("Mic 2")}));
}

void TestUvcDriver::audioDebugLines_data()
{
    QTest::addColumn<QStringList>("inputs");   // "name:id:path", path "-" for a bad device id
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("found");

    const QString mine = QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&1a2b3c4d&0&0002#w");
    const QString other = QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&5e6f7a8b&0&0002#w");
    // The number says how an input fared: 1 none present, 2 no WaveInID, 3 bad device id, 5
    // belongs to another camera, 4 taken.
    QTest::newRow("no audio input") << QStringList() << QStringList{"***** audio start *****", "***** audio 1 *****"}
                                    << false;
    QTest::newRow("no WaveInID") << QStringList{"Mic:-1:" + mine}
                                 << QStringList{"***** audio start *****", "***** audio 2 *****"} << false;
    QTest::newRow("bad device id") << QStringList{"Mic:3:-"}
                                   << QStringList{"***** audio start *****", "***** audio 3 *****"} << false;
    // 5 followed by 4 shows that a foreign input does not end the search.
    QTest::newRow("another camera's, then mine")
        << QStringList{"Other:0:" + other, "Mic:1:" + mine}
        << QStringList{"***** audio start *****", "***** audio 5 *****", "***** audio 4 *****"} << true;
}

void TestUvcDriver::audioDebugLines()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, lines);
    QFETCH(bool, found);

    fake::Backend backend;
    backend.addVideo(kCam1)->caps = smallCamera();
    for (const QString &entry : inputs) {
        // The device paths contain no ':', so an entry falls into exactly three parts, as
        // "Mic:1:usb#..." does. An id of -1 stands for an input without a WaveInID.
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.at(2) == QLatin1String("-"))
            backend.addAudioWithoutPath(parts.at(0), parts.at(1).toInt());
        else
            backend.addAudio(parts.at(0), parts.at(1).toInt(), parts.at(2));
    }
    ClUvcDriverMorvu driver;
    QVERIFY(driver.openDevice());
    for (const QString &line : lines)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    // The search is called directly, without startCapture, so the lines checked come from it
    // alone.
    QCOMPARE(driver.findAudioDevice(kCam1), found);
    QCOMPARE(driver.hasAudio(), found);
}

// QImage needs no GUI application, but the queued signals need an event loop, which the core
// application made here provides.
QTEST_GUILESS_MAIN(TestUvcDriver)
#include "test_uvc_driver.moc"
