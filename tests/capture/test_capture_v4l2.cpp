// The linux backend over a fake V4L2 device and a fake sysfs tree.
#include "platform/capture/capture_linux.h"
#include "platform/capture/convert.h"
#include "platform/capture/sim_frames.h"
#include "tests/capture/fake_v4l2.h"
#include "tests/capture/sample_collector.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include "tests/peers/test_time.h"

using namespace platform::capture;

namespace {

// Tests the Linux backend without hardware: a fake V4L2 device plays scripted frames and errors,
// and a temporary directory stands in for sysfs. The helpers render one simulated picture as JPEG
// or YUYV and describe the fake camera. A Rig joins device, backend, filter and graph, and
// collects pictures and errors. Stream tests set a format, queue frames or errno values on the
// device and then run the graph. They compare what was delivered, dropped and reported, and
// several check that buffers and streaming were cleaned up.
QByteArray jpegFrame(int width, int height)
{
    SimPicture picture(width, height);
    picture.render(3);
    std::vector<uchar> bytes;
    picture.jpeg(&bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// The same picture as jpegFrame(), at two bytes a pixel: 320x240 gives 153600 bytes.
QByteArray yuyvFrame(int width, int height)
{
    SimPicture picture(width, height);
    picture.render(3);
    std::vector<uchar> bytes;
    picture.packed422(&bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

// The node is what leads to the fake device. The path has the form of a Windows device path, and
// its third part carries the USB port, here 1-1.
platform::VideoInput fakeInput()
{
    platform::VideoInput input;
    input.friendlyName = QStringLiteral("Fake Camera");
    input.devicePath = QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&1-1&0&0000#0");
    input.node = QString::fromLatin1(FakeV4l2::kNode);
    return input;
}

// The order matters, as the tests expect capabilities in this order and take the first interval of
// a size as its default. YUYV therefore begins with 1/15 and not with its fastest rate. H264 is
// there as a format the backend lists without a known subtype.
void useCameraFormats(FakeV4l2 &device)
{
    device.formats = {
        {V4L2_PIX_FMT_MJPEG, {{1280, 720, {{1, 30}, {1, 15}}}, {320, 240, {{1, 30}}}}},
        {V4L2_PIX_FMT_YUYV, {{320, 240, {{1, 15}, {1, 30}, {1, 5}}}}},
        {V4L2_PIX_FMT_H264, {{640, 480, {{1, 30}}}}},
    };
}

// An interval of 0 leaves the rate to the backend, which takes the first one the device lists for
// the size.
MediaType format(Subtype subtype, int width, int height, qint64 interval = 0)
{
    MediaType type;
    type.subtype = subtype;
    type.width = width;
    type.height = height;
    type.avgTimePerFrame = interval;
    return type;
}

// Members are destroyed from the last to the first, so the graph goes before the filter, the
// backend, the collector and the device they work on.
struct Rig {
    FakeV4l2 device;
    SampleCollector collector;      // outlives the graph's streaming
    std::unique_ptr<LinuxBackend> backend;
    std::shared_ptr<CaptureFilter> filter;
    std::unique_ptr<FilterGraph> graph;
    std::atomic<int> errors{0};
    std::atomic<HResult> lastError{S_Ok};

    // Builds the chain from the device up to the graph. Settings such as linePadding or controls
    // are made on the device before this call; formats set earlier would be overwritten here.
    bool open()
    {
        useCameraFormats(device);
        LinuxCaptureOptions options;
        // The backend works on a pointer to the Rig's own device, so the Rig has to stay where it
        // is once opened.
        options.io = &device;
        backend = std::make_unique<LinuxBackend>(options);
        filter = backend->bindFilter(fakeInput());
        if (!filter)
            return false;
        graph = backend->createGraph(filter);
        MediaType rgb;
        rgb.subtype = Subtype::RGB32;
        graph->SetMediaType(rgb);
        graph->SetCallback(&collector, 0);
        graph->setErrorHandler([this](HResult hr) {
            // Stored before the count is raised, so whoever waits for the count reads the right
            // code.
            lastError = hr;
            ++errors;
        });
        return graph != nullptr;
    }
};

} // namespace

class TestCaptureV4l2 : public QObject {
    Q_OBJECT

private slots:
    void listsCapabilitiesInDeviceOrder()
    {
        Rig rig;
        QVERIFY(rig.open());
        int count = 0, size = 0;
        QCOMPARE(rig.filter->GetNumberOfCapabilities(&count, &size), S_Ok);
        // One entry for each size of each format. The rates of a size do not add entries: 1280x720
        // has two and is listed once.
        QCOMPARE(count, 4);
        QCOMPARE(size, kStreamCapsSize);
        // The field first is the interval listed first, while min and max span all of them. YUYV
        // offers 15, 30 and 5 a second, hence 666666 as the default between 333333 and 2000000.
        struct Expected {
            Subtype subtype;
            int width, height;
            qint64 first, min, max;
        } expected[] = {
            {Subtype::MJPG, 1280, 720, 333333, 333333, 666666},
            {Subtype::MJPG, 320, 240, 333333, 333333, 333333},
            {Subtype::YUYV, 320, 240, 666666, 333333, 2000000},
            {Subtype::Unknown, 640, 480, 333333, 333333, 333333},
        };
        for (int i = 0; i < count; ++i) {
            StreamCaps caps;
            QCOMPARE(rig.filter->GetStreamCaps(i, &caps), S_Ok);
            QCOMPARE(caps.mediaType.subtype, expected[i].subtype);
            QCOMPARE(caps.mediaType.formatType, FormatType::VideoInfo);
            QCOMPARE(caps.mediaType.formatSize, kVideoInfoHeaderSize);
            QCOMPARE(caps.inputWidth, expected[i].width);
            QCOMPARE(caps.inputHeight, expected[i].height);
            QCOMPARE(caps.mediaType.avgTimePerFrame, expected[i].first);
            QCOMPARE(caps.minFrameInterval, expected[i].min);
            QCOMPARE(caps.maxFrameInterval, expected[i].max);
        }
        StreamCaps none;
        // The count itself is the first index past the end.
        QCOMPARE(rig.filter->GetStreamCaps(count, &none), E_InvalidArg);
    }

    void setFormat_data()
    {
        QTest::addColumn<int>("subtype");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<int>("sFmtErrno");
        QTest::addColumn<HResult>("result");
        QTest::addColumn<quint32>("denominator");   // frames per second set, when it succeeds
        // 10000000 / 666666 is just over 15, and the device must end up at exactly 1/15.
        QTest::newRow("yuyv at 15 fps") << int(Subtype::YUYV) << 320 << 240 << qint64(666666) << 0 << S_Ok << 15u;
        QTest::newRow("interval 0 keeps the first") << int(Subtype::YUYV) << 320 << 240 << qint64(0) << 0 << S_Ok
                                                    << 15u;
        // 100000 would be 100 pictures a second; the nearest the device offers at this size is 30.
        QTest::newRow("too fast is clamped") << int(Subtype::MJPG) << 1280 << 720 << qint64(100000) << 0 << S_Ok
                                             << 30u;
        // This size exists, but only for MJPG: subtype and size have to match in the same entry.
        QTest::newRow("size not offered") << int(Subtype::YUYV) << 1280 << 720 << qint64(0) << 0
                                          << VFW_E_InvalidMediaType << 0u;
        // The device's packed format is offered as YUYV alone. YUY2 counts as a different subtype
        // here and is not accepted in its place.
        QTest::newRow("subtype not offered") << int(Subtype::YUY2) << 320 << 240 << qint64(0) << 0
                                             << VFW_E_InvalidMediaType << 0u;
        // From here on the format is a valid one and the device itself refuses it; the errno
        // decides which result the caller sees.
        QTest::newRow("device busy") << int(Subtype::MJPG) << 320 << 240 << qint64(0) << EBUSY << E_Busy << 0u;
        QTest::newRow("device gone") << int(Subtype::MJPG) << 320 << 240 << qint64(0) << ENODEV
                                     << E_DeviceNotConnected << 0u;
    }
    void setFormat()
    {
        QFETCH(int, subtype);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, interval);
        QFETCH(int, sFmtErrno);
        QFETCH(HResult, result);
        QFETCH(quint32, denominator);
        Rig rig;
        QVERIFY(rig.open());
        // Set only after open(), so that binding succeeds and the error strikes in SetFormat.
        rig.device.sFmtErrno = sFmtErrno;
        QCOMPARE(rig.filter->SetFormat(format(Subtype(subtype), width, height, interval)), result);
        // The refused rows end here; there is no new format on the device to compare.
        if (result != S_Ok)
            return;
        QCOMPARE(rig.device.pixFormat().width, quint32(width));
        QCOMPARE(rig.device.pixFormat().height, quint32(height));
        // A rate is the inverse of the time per frame: 1/15 of a second gives 15 / 1 = 15.
        QCOMPARE(rig.device.timePerFrame().denominator / rig.device.timePerFrame().numerator, denominator);
        MediaType current;
        // The filter has to report the same format that reached the device.
        QCOMPARE(rig.filter->GetFormat(&current), S_Ok);
        QCOMPARE(current.subtype, Subtype(subtype));
        QCOMPARE(current.width, width);
    }

    // Feeds one stream two good frames and five kinds of loss, then an unplugged device. A loss
    // must cost only its own frame, while ENODEV ends the stream at once.
    void mjpegStreamDropsBadFramesAndEndsOnEnodev()
    {
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.filter->SetFormat(format(Subtype::MJPG, 320, 240)), S_Ok);
        const QByteArray good = jpegFrame(320, 240);
        // The whole script is queued before Run, so the order of events does not depend on timing.
        rig.device.pushFrame(good);
        rig.device.pushFrame(QByteArray(5000, '\x5a'));                 // corrupt
        rig.device.pushFrame(good.left(good.size() / 2));               // short
        // The data is a complete picture; the error flag alone must be enough to drop it.
        rig.device.pushFrame(good, V4L2_BUF_FLAG_ERROR);                // flagged by the driver
        // A JPEG that does not have the size set by SetFormat; left() caps its data at 1 MiB.
        rig.device.pushFrame(jpegFrame(1280, 720).left(1 << 20));       // another size
        rig.device.pushErrno(EIO);                                      // a lost buffer
        rig.device.pushFrame(good);
        rig.device.pushErrno(ENODEV);
        QCOMPARE(rig.graph->Run(), S_Ok);
        // ENODEV is the last entry, so once it is reported all the frames before it have been
        // dealt with and the counters are final.
        QTRY_COMPARE_WITH_TIMEOUT(rig.errors.load(), 1, test_time::waitMs(5000));
        QCOMPARE(rig.lastError.load(), E_DeviceNotConnected);
        QCOMPARE(rig.collector.count(), 2);
        QCOMPARE(rig.graph->deliveredFrames(), quint64(2));
        // Corrupt, short, flagged, wrong size and the EIO. The ENODEV is not counted as a dropped
        // frame.
        QCOMPARE(rig.graph->droppedFrames(), quint64(5));
        // The 1280x720 frame must not show up as a change of type between the two good ones.
        QCOMPARE(rig.collector.typeChanges(), 1);
        const MediaType type = rig.collector.type();
        QCOMPARE(type.subtype, Subtype::RGB32);
        QCOMPARE(type.width, 320);
        QCOMPARE(type.height, 240);
        QVERIFY(rig.collector.lastRowLuma() > 220);     // the top of the picture is stored last
        QVERIFY(rig.collector.firstRowLuma() < 200);
        QCOMPARE(rig.graph->Stop(), S_Ok);
        // Each buffer mapped for streaming has been unmapped again once Stop returns.
        QCOMPARE(rig.device.maps(), rig.device.unmaps());
    }

    void yuyvStreamDropsShortFrames()
    {
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.filter->SetFormat(format(Subtype::YUYV, 320, 240)), S_Ok);
        const QByteArray good = yuyvFrame(320, 240);
        rig.device.pushFrame(good);
        // Two bytes, a single pixel, are missing from the end. That is enough to drop the frame,
        // so no partly filled picture gets through.
        rig.device.pushFrame(good.left(good.size() - 2));
        rig.device.pushFrame(good);
        QCOMPARE(rig.graph->Run(), S_Ok);
        // Waits for the sum, because a delivered and a dropped frame each account for one of the
        // three.
        QTRY_COMPARE_WITH_TIMEOUT(rig.collector.count() + int(rig.graph->droppedFrames()), 3, test_time::waitMs(5000));
        QCOMPARE(rig.collector.count(), 2);
        QVERIFY(rig.collector.lastRowLuma() > 220);
        QVERIFY(rig.collector.lastTime() > 0.02 && rig.collector.lastTime() < 0.1);   // from the buffer stamps
        QCOMPARE(rig.errors.load(), 0);
    }

    void queueInErrorStateEndsTheStream()
    {
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.filter->SetFormat(format(Subtype::YUYV, 320, 240)), S_Ok);
        // One good frame first, which shows that the stream was working before the failures begin.
        rig.device.pushFrame(yuyvFrame(320, 240));
        QCOMPARE(rig.graph->Run(), S_Ok);
        QTRY_COMPARE_WITH_TIMEOUT(rig.collector.count(), 1, test_time::waitMs(5000));
        // EIO on every dequeue: four are taken for lost frames, the fifth ends the stream with the error.
        rig.device.failForever(EIO);
        QTRY_COMPARE_WITH_TIMEOUT(rig.errors.load(), 1, test_time::waitMs(5000));
        QCOMPARE(rig.lastError.load(), E_Fail);
        // The fifth failure is reported as the error and not counted as a lost frame.
        QCOMPARE(rig.graph->droppedFrames(), quint64(4));
        // The device goes on failing during this wait; the error must still have been reported
        // just once.
        QTest::qWait(50);
        QCOMPARE(rig.errors.load(), 1);
        QCOMPARE(rig.graph->Stop(), S_Ok);
        // The device must have left streaming even though the stream ended by itself before Stop.
        QVERIFY(!rig.device.streaming());
    }

    // Dequeues that fail with EIO: "G" a good frame, "E" a failed read. Five
    // failed reads in a row end the stream; a good frame starts the count again.
    void failedReadsInARow_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<int>("dropped");
        // One frame, four losses, then the fifth failure ends it; the last G is not read any more.
        QTest::newRow("five in a row end it") << QStringLiteral("GEEEEEG") << true << 1 << 4;
        // Eight failures in all, but no more than four in a row, so all three good frames arrive.
        QTest::newRow("four, a good frame, four") << QStringLiteral("GEEEEGEEEEG") << false << 3 << 8;
        // The first four failures do not count towards the second run: 4 + 4 are dropped and the
        // next one ends the stream.
        QTest::newRow("four, a good frame, five") << QStringLiteral("EEEEGEEEEEG") << true << 1 << 8;
    }
    void failedReadsInARow()
    {
        QFETCH(QString, script);
        QFETCH(bool, ends);
        QFETCH(int, delivered);
        QFETCH(int, dropped);
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.filter->SetFormat(format(Subtype::YUYV, 320, 240)), S_Ok);
        const QByteArray good = yuyvFrame(320, 240);
        for (const QChar step : script) {
            if (step == QLatin1Char('G'))
                rig.device.pushFrame(good);
            else
                rig.device.pushErrno(EIO);
        }
        QCOMPARE(rig.graph->Run(), S_Ok);
        // When the stream ends, the error is the last event to wait for. Otherwise it is the last
        // good frame: the script that does not end closes with a G, so its losses have been
        // counted by then.
        if (ends) {
            QTRY_COMPARE_WITH_TIMEOUT(rig.errors.load(), 1, test_time::waitMs(5000));
            QCOMPARE(rig.lastError.load(), E_Fail);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rig.collector.count(), delivered, test_time::waitMs(5000));
            // Leaves time for a wrongly reported error to show up.
            QTest::qWait(50);
            QCOMPARE(rig.errors.load(), 0);
        }
        QCOMPARE(rig.collector.count(), delivered);
        QCOMPARE(rig.graph->droppedFrames(), quint64(dropped));
        QCOMPARE(rig.graph->Stop(), S_Ok);
    }

    // A driver may put unused bytes after each line. The picture must come out as if they were not
    // there.
    void yuyvLinesPaddedByTheDriver()
    {
        constexpr int kPadding = 64;
        Rig rig;
        rig.device.linePadding = kPadding;
        QVERIFY(rig.open());
        QCOMPARE(rig.filter->SetFormat(format(Subtype::YUYV, 320, 240)), S_Ok);
        const QByteArray packed = yuyvFrame(320, 240);
        QByteArray padded;
        // A line holds 320 * 2 = 640 bytes of pixels and 64 of padding, so lines start 704 bytes
        // apart. A reader that ignored this would begin the second line at 640, inside the
        // padding, and its picture would differ from the expected one.
        for (int row = 0; row < 240; ++row)
            padded += packed.mid(row * 640, 640) + QByteArray(kPadding, '\xeb');
        rig.device.pushFrame(padded);
        QCOMPARE(rig.graph->Run(), S_Ok);
        QTRY_COMPARE_WITH_TIMEOUT(rig.collector.count(), 1, test_time::waitMs(5000));

        // Made from the unpadded frame with the converter itself, four bytes a pixel. The test
        // thus checks only how lines are found, not the colours.
        QByteArray expected(320 * 240 * 4, '\0');
        QVERIFY(yuyvToRgb32BottomUp(reinterpret_cast<const uchar *>(packed.constData()), std::size_t(packed.size()),
                                    320, 240, reinterpret_cast<uchar *>(expected.data())));
        QVERIFY(rig.collector.picture() == expected);
    }

    void bufferCallbackGetsTheSamePicture()
    {
        Rig rig;
        QVERIFY(rig.open());
        // Replaces the mode 0 that open() has set: pictures now arrive as plain buffers and no
        // longer as samples.
        QCOMPARE(rig.graph->SetCallback(&rig.collector, 1), S_Ok);
        // Only 0 and 1 are valid. The refused call must leave mode 1 in force, as the buffer that
        // arrives below shows.
        QCOMPARE(rig.graph->SetCallback(&rig.collector, 2), E_InvalidArg);
        QCOMPARE(rig.filter->SetFormat(format(Subtype::YUYV, 320, 240)), S_Ok);
        rig.device.pushFrame(yuyvFrame(320, 240));
        QCOMPARE(rig.graph->Run(), S_Ok);
        QTRY_COMPARE_WITH_TIMEOUT(rig.collector.buffers(), 1, test_time::waitMs(5000));
        // With mode 1 the sample callback is not called in addition.
        QCOMPARE(rig.collector.count(), 0);
    }

    // Repeats starting and ending in many orders and then checks that the device's calls come in
    // pairs: stream on and off, map and unmap, open and close.
    void teardownIsSafe()
    {
        Rig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.filter->SetFormat(format(Subtype::YUYV, 320, 240)), S_Ok);
        QCOMPARE(rig.graph->Stop(), S_Ok);              // never run
        for (int i = 0; i < 20; ++i) {
            // With no wait in the even rounds, the stream may be ended before this frame has been
            // read.
            rig.device.pushFrame(yuyvFrame(320, 240));
            QCOMPARE(rig.graph->Run(), S_Ok);
            QCOMPARE(rig.graph->Run(), S_Ok);           // running already
            QCOMPARE(rig.filter->SetFormat(format(Subtype::MJPG, 320, 240)), VFW_E_WrongState);
            if (i % 2)
                QTest::qWait(5);
            // Pause has to end streaming on the device just as Stop does, which the next line
            // checks. It is used when i is a multiple of 3.
            QCOMPARE(i % 3 ? rig.graph->Stop() : rig.graph->Pause(), S_Ok);
            QVERIFY(!rig.device.streaming());
        }
        GraphState state;
        QCOMPARE(rig.graph->GetState(0, &state), S_Ok);
        // The last round, i = 19, ended with Stop because 19 % 3 is 1; after a Pause the state
        // could be another one.
        QCOMPARE(state, GraphState::Stopped);
        QCOMPARE(rig.graph->Stop(), S_Ok);              // twice
        // One for each round: the second Run in a round and the extra Stops must not reach the
        // device.
        QCOMPARE(rig.device.streamOns(), 20);
        QCOMPARE(rig.device.streamOffs(), 20);
        QCOMPARE(rig.device.maps(), rig.device.unmaps());

        // Deleting a running graph ends streaming first; the filter closes the device.
        QCOMPARE(rig.graph->Run(), S_Ok);
        rig.graph.reset();
        QVERIFY(!rig.device.streaming());
        rig.filter.reset();
        // Compared only after the filter is gone, since the filter keeps the device open between
        // runs.
        QCOMPARE(rig.device.opens(), rig.device.closes());
    }

    void properties()
    {
        Rig rig;
        // The numbers are minimum, maximum, step, default and current value. White balance has a
        // second control that switches its automatic mode, here turned on; brightness has none.
        rig.device.controls = {
            {V4L2_CID_BRIGHTNESS, {0, 255, 1, 128, 100}},
            {V4L2_CID_WHITE_BALANCE_TEMPERATURE, {2800, 6500, 10, 4600, 5000}},
            {V4L2_CID_AUTO_WHITE_BALANCE, {0, 1, 1, 1, 1}},
        };
        QVERIFY(rig.open());
        QVERIFY(rig.filter->supports(PropertySet::VideoProcAmp));
        // None of the controls belongs to the camera set, so the whole set is missing.
        QVERIFY(!rig.filter->supports(PropertySet::CameraControl));

        PropertyRange range;
        QCOMPARE(rig.filter->GetRange(PropertySet::VideoProcAmp, ProcAmp_Brightness, &range), S_Ok);
        QCOMPARE(range.max, 255);
        QCOMPARE(range.defaultValue, 128);
        QCOMPARE(range.flags, kFlagsManual);
        QCOMPARE(rig.filter->GetRange(PropertySet::VideoProcAmp, ProcAmp_WhiteBalance, &range), S_Ok);
        // The automatic flag is there because the device has the switch control beside the
        // temperature.
        QCOMPARE(range.flags, kFlagsAuto | kFlagsManual);
        QCOMPARE(range.step, 10);
        // The set exists but the property does not. Zoom below is in a set that is missing
        // altogether and so gives E_NoInterface.
        QCOMPARE(rig.filter->GetRange(PropertySet::VideoProcAmp, ProcAmp_Gain, &range), E_NotFound);
        QCOMPARE(rig.filter->GetRange(PropertySet::CameraControl, CameraControl_Zoom, &range), E_NoInterface);

        qint32 value = 0, flags = 0;
        QCOMPARE(rig.filter->Get(PropertySet::VideoProcAmp, ProcAmp_WhiteBalance, &value, &flags), S_Ok);
        QCOMPARE(flags, kFlagsAuto);
        QCOMPARE(rig.filter->Set(PropertySet::VideoProcAmp, ProcAmp_WhiteBalance, 3200, kFlagsManual), S_Ok);
        // A manual value must also turn the automatic mode off, or the camera would go on choosing
        // the value itself.
        QCOMPARE(rig.device.controls[V4L2_CID_AUTO_WHITE_BALANCE].value, 0);
        QCOMPARE(rig.filter->Get(PropertySet::VideoProcAmp, ProcAmp_WhiteBalance, &value, &flags), S_Ok);
        QCOMPARE(value, 3200);
        QCOMPARE(flags, kFlagsManual);
        // With the automatic flag the value is not checked: 0 lies outside 2800 to 6500 and is
        // still accepted.
        QCOMPARE(rig.filter->Set(PropertySet::VideoProcAmp, ProcAmp_WhiteBalance, 0, kFlagsAuto), S_Ok);
        QCOMPARE(rig.device.controls[V4L2_CID_AUTO_WHITE_BALANCE].value, 1);
        QCOMPARE(rig.filter->Set(PropertySet::VideoProcAmp, ProcAmp_Brightness, 0, kFlagsAuto), E_InvalidArg);
        QCOMPARE(rig.filter->Set(PropertySet::VideoProcAmp, ProcAmp_Brightness, 999, kFlagsManual), E_InvalidArg);
    }

    void notACaptureDevice()
    {
        FakeV4l2 device;
        // A node that delivers only metadata and no pictures.
        device.capabilities = V4L2_CAP_META_CAPTURE;
        LinuxCaptureOptions options;
        options.io = &device;
        LinuxBackend backend(options);
        QVERIFY(!backend.bindFilter(fakeInput()));
        // The device has to be opened to learn what it can do, so refusing it must also close it
        // again.
        QCOMPARE(device.opens(), device.closes());
        platform::VideoInput elsewhere = fakeInput();
        elsewhere.node = QStringLiteral("/dev/video99");
        // A node that cannot be opened gives no filter either.
        QVERIFY(!backend.bindFilter(elsewhere));
    }

    // Builds a small sysfs tree and checks which sound cards are listed and how each is tied to
    // its USB port. Two cameras share the same ids, so the port alone tells their microphones
    // apart.
    void audioInputsBesideTheCamera()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString sys = root.path();
        // Paths are given as within sysfs and placed under the temporary root; missing parent
        // directories are made on the way.
        const auto write = [&](const QString &path, const QByteArray &text) {
            QVERIFY(QDir().mkpath(QFileInfo(sys + path).path()));
            QFile f(sys + path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        // The second argument is the link that is made, the first is what it points to.
        const auto link = [&](const QString &target, const QString &path) {
            QVERIFY(QDir().mkpath(QFileInfo(sys + path).path()));
            QVERIFY(QFile::link(sys + target, sys + path));
        };
        // Two cameras with equal ids at ports 1-1 and 1-2; only the first has its video listed.
        for (const QString &port : {QStringLiteral("1-1"), QStringLiteral("1-2")}) {
            const QString usb = QStringLiteral("/devices/usb1/") + port;
            write(usb + QStringLiteral("/idVendor"), "09a1\n");
            write(usb + QStringLiteral("/idProduct"), "0208\n");
            write(usb + QStringLiteral("/%1:1.0/bInterfaceNumber").arg(port), "00\n");
            // Interface 2 carries the sound and becomes mi_02 in the interface path; the pictures
            // are on interface 0.
            write(usb + QStringLiteral("/%1:1.2/bInterfaceNumber").arg(port), "02\n");
        }
        link(QStringLiteral("/devices/usb1/1-1/1-1:1.0"), QStringLiteral("/class/video4linux/video7/device"));
        link(QStringLiteral("/devices/usb1/1-1/1-1:1.2"), QStringLiteral("/class/sound/card1/device"));
        link(QStringLiteral("/devices/usb1/1-2/1-2:1.2"), QStringLiteral("/class/sound/card2/device"));
        // Card 2 gets no id file, so a name has to be made up for it from its number.
        write(QStringLiteral("/class/sound/card1/id"), "Camera\n");
        write(QStringLiteral("/class/sound/card0/id"), "PCH\n");
        write(QStringLiteral("/class/sound/card3/id"), "Speaker\n");
        // The last letter is c for capture and p for playback. Card 3 can only play, so three
        // inputs remain, and the playback side of card 0 adds none.
        for (const char *pcm : {"pcmC0D0c", "pcmC0D0p", "pcmC1D0c", "pcmC2D1c", "pcmC3D0p"})
            QVERIFY(QDir().mkpath(sys + QStringLiteral("/class/sound/") + QLatin1String(pcm)));

        const QList<LinuxAudioEntry> entries = linuxAudioInputs(sys);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].input.waveInId, 0);
        // Card and device number come from the name of the entry: pcmC0D0c gives 0,0 and pcmC2D1c
        // gives 2,1.
        QCOMPARE(entries[0].input.node, QStringLiteral("plughw:0,0"));
        QCOMPARE(entries[0].input.friendlyName, QStringLiteral("PCH"));
        // Card 0 has no device link to a USB interface, so its path is built from the card name.
        QCOMPARE(entries[0].interfacePath, QStringLiteral("sound#card0#wave"));
        QCOMPARE(entries[1].input.waveInId, 1);
        QCOMPARE(entries[1].input.friendlyName, QStringLiteral("Camera"));
        // The third part equals that of fakeInput(), which is how this sound input can be matched
        // with its camera.
        QCOMPARE(entries[1].interfacePath, QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&1-1&0&0000#wave"));
        QCOMPARE(entries[2].input.node, QStringLiteral("plughw:2,1"));
        QCOMPARE(entries[2].input.friendlyName, QStringLiteral("card2"));
        // Same ids as card 1, but port 1-2 in the third part. The path is complete although no
        // video node is listed for that camera.
        QCOMPARE(entries[2].interfacePath, QStringLiteral("usb#vid_09a1&pid_0208&mi_02#6&1-2&0&0000#wave"));
    }
};

QTEST_GUILESS_MAIN(TestCaptureV4l2)
#include "test_capture_v4l2.moc"
