// The sim backend against a real simulated camera process.
#include "platform/capture/capture.h"
#include "platform/capture/sim_frames.h"
#include "tests/capture/sample_collector.h"
#include "tests/peers/camsim_process.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>

#include "tests/peers/test_time.h"

using namespace platform::capture;

namespace {

// Drives the sim backend against a camera process and checks format lists, streaming, sound,
// properties and unplugging. A test opens a Session, which binds the first listed input to a
// filter, builds a graph on it and asks for RGB32. The test then sets the camera's format on the
// filter and runs the graph; pictures land in the collector, and stream errors in the two atomics.
// The tests share one camera process, whose settings outlast a Session. Only the unplug test
// replaces that process, so it has to stay last.
struct Session {
    SampleCollector collector;      // outlives the graph's streaming
    std::shared_ptr<CaptureFilter> filter;
    std::unique_ptr<FilterGraph> graph;
    std::atomic<int> errors{0};
    std::atomic<HResult> lastError{S_Ok};

    // Returns false at the first step that fails, so callers check it before they touch filter or
    // graph. The camera's own format is left alone here; RGB32 is only what the graph hands to the
    // callback.
    bool open()
    {
        const QList<platform::VideoInput> inputs = backend().videoInputs();
        if (inputs.isEmpty())
            return false;
        // The first input is taken unseen, so the camera under test must be the only one running
        // or at least be listed first.
        filter = backend().bindFilter(inputs.first());
        if (!filter)
            return false;
        graph = backend().createGraph(filter);
        MediaType rgb;
        rgb.subtype = Subtype::RGB32;
        if (!graph || graph->SetMediaType(rgb) != S_Ok || graph->SetCallback(&collector, 0) != S_Ok)
            return false;
        graph->setErrorHandler([this](HResult hr) {
            // The code is stored before the count goes up: a test that has seen errors reach 1
            // reads the matching lastError.
            lastError = hr;
            ++errors;
        });
        return true;
    }
};

// The interval is in units of 100 ns: 10000000 / 30 gives 333333 for 30 pictures a second.
MediaType format(Subtype subtype, int width, int height, qint64 interval)
{
    MediaType type;
    type.subtype = subtype;
    type.width = width;
    type.height = height;
    type.avgTimePerFrame = interval;
    return type;
}

} // namespace

class TestCaptureSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the first backend() call of the program, so that the choice of backend can
        // depend on it.
        qputenv("MORVU_PLATFORM", "sim");
        QVERIFY(m_camera.start({}, QStringLiteral("cam1")));
    }

    void capabilityListOrder()
    {
        Session s;
        QVERIFY(s.open());
        QVERIFY(s.filter->devicePath().contains(QLatin1String("vid_09a1&pid_0208")));
        int count = 0, size = 0;
        QCOMPARE(s.filter->GetNumberOfCapabilities(&count, &size), S_Ok);
        QCOMPARE(size, kStreamCapsSize);
        // Three subtypes with six sizes each.
        QCOMPARE(count, 18);
        const Subtype subtypes[] = {Subtype::MJPG, Subtype::YUY2, Subtype::YUYV};
        const int sizes[][2] = {{1920, 1080}, {1280, 720}, {640, 480}, {640, 360}, {320, 240}, {320, 184}};
        for (int i = 0; i < count; ++i) {
            StreamCaps caps;
            QCOMPARE(s.filter->GetStreamCaps(i, &caps), S_Ok);
            // The list runs through all sizes of one subtype before the next one starts: entry 7
            // has 7 / 6 = 1 and 7 % 6 = 1, so it is YUY2 at 1280x720.
            QCOMPARE(caps.mediaType.subtype, subtypes[i / 6]);
            QCOMPARE(caps.inputWidth, sizes[i % 6][0]);
            QCOMPARE(caps.inputHeight, sizes[i % 6][1]);
            // From 30 pictures a second down to one, the same for each entry.
            QCOMPARE(caps.minFrameInterval, qint64(333333));
            QCOMPARE(caps.maxFrameInterval, qint64(10000000));
            QCOMPARE(caps.mediaType.formatSize, kVideoInfoHeaderSize);
        }
    }

    void streamsUprightPicturesAtAboutTheRate_data()
    {
        QTest::addColumn<int>("subtype");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fps");
        // Large pictures may take the machine longer than the rate allows (above all under the sanitizers:
        // 22 a second for 640x360 at 30 on a loaded machine): there only the upper bound holds.
        QTest::addColumn<bool>("paced");
        QTest::newRow("MJPG 1920x1080 30") << int(Subtype::MJPG) << 1920 << 1080 << 30 << false;
        QTest::newRow("MJPG 320x184 15") << int(Subtype::MJPG) << 320 << 184 << 15 << true;
        QTest::newRow("YUY2 1280x720 30") << int(Subtype::YUY2) << 1280 << 720 << 30 << false;
        QTest::newRow("YUY2 640x480 15") << int(Subtype::YUY2) << 640 << 480 << 15 << true;
        QTest::newRow("YUYV 640x360 30") << int(Subtype::YUYV) << 640 << 360 << 30 << false;
        QTest::newRow("YUYV 320x240 30") << int(Subtype::YUYV) << 320 << 240 << 30 << true;
        QTest::newRow("YUYV 320x240 15") << int(Subtype::YUYV) << 320 << 240 << 15 << true;
    }
    void streamsUprightPicturesAtAboutTheRate()
    {
        QFETCH(int, subtype);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, fps);
        QFETCH(bool, paced);
        Session s;
        QVERIFY(s.open());
        // The whole-number division cuts off the rest: 15 pictures a second become 666666.
        QCOMPARE(s.filter->SetFormat(format(Subtype(subtype), width, height, 10000000 / fps)), S_Ok);
        MediaType connected;
        // The graph's type is asked for after SetFormat, since its size has to follow the camera's
        // while the subtype stays RGB32.
        QCOMPARE(s.graph->GetConnectedMediaType(&connected), S_Ok);
        QCOMPARE(connected.subtype, Subtype::RGB32);
        QCOMPARE(connected.width, width);
        QCOMPARE(connected.height, height);

        QCOMPARE(s.graph->Run(), S_Ok);
        // Waiting for three pictures keeps the start-up time out of the rate measured below.
        QTRY_VERIFY_WITH_TIMEOUT(s.collector.count() >= 3, test_time::waitMs(10000));
        // The rate over three seconds of a running stream (45 or 90 pictures): within a fifth of the format's.
        // Not starved either way: the first pictures came within the bound above.
        QElapsedTimer timer;
        timer.start();
        const int before = s.collector.count();
        QTest::qWait(3000);
        const int frames = s.collector.count() - before;
        // Divided by the time that really passed, because qWait(3000) may return late on a loaded
        // machine.
        const double rate = frames * 1000.0 / timer.elapsed();
        QCOMPARE(s.graph->Stop(), S_Ok);
        qInfo("%.1f pictures a second", rate);
        // A paced row at 15 must land between 12 and 18; an unpaced row at 30 only has to stay at
        // or below 36.
        QVERIFY2((!paced || rate >= fps * 0.8) && rate <= fps * 1.2,
                 qPrintable(QStringLiteral("%1 pictures a second for %2").arg(rate, 0, 'f', 1).arg(fps)));
        QCOMPARE(s.graph->droppedFrames(), quint64(0));
        const MediaType type = s.collector.type();
        QCOMPARE(type.width, width);
        QCOMPARE(type.height, height);
        QVERIFY(s.collector.lastRowLuma() > 220);   // the marker: the top row is stored last
        // The other end of the buffer has to be darker, so a picture stored the wrong way up fails
        // here as well as above.
        QVERIFY(s.collector.firstRowLuma() < 200);
        QVERIFY(s.collector.lastTime() > 0);
        QCOMPARE(s.errors.load(), 0);
    }

    // Starts and ends the stream in quick succession. The wait depends on i % 3 and the call that
    // ends the round on i % 2, so within six rounds both Stop and Pause come with and without a
    // wait.
    void startStopCycles()
    {
        Session s;
        QVERIFY(s.open());
        QCOMPARE(s.filter->SetFormat(format(Subtype::YUY2, 320, 240, 333333)), S_Ok);
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(s.graph->Run(), S_Ok);
            // The format is locked while the graph runs. The refusal must also leave the running
            // stream usable for the rest of the round.
            QCOMPARE(s.filter->SetFormat(format(Subtype::MJPG, 320, 240, 0)), VFW_E_WrongState);
            if (i % 3 == 0)
                QTest::qWait(40);
            QCOMPARE(i % 2 ? s.graph->Pause() : s.graph->Stop(), S_Ok);
        }
        // The ten rounds that wait 40 ms are long enough for a picture interval of 33 ms; the
        // others may end before anything arrives.
        QVERIFY(s.collector.count() > 0);
        QCOMPARE(s.graph->Run(), S_Ok);
        s.graph.reset();                // deleting a running graph stops it
        // Read right after the graph is gone. At 30 a second, a stream still alive would add about
        // three pictures in the next 100 ms.
        const int after = s.collector.count();
        QTest::qWait(100);
        QCOMPARE(s.collector.count(), after);
    }

    void soundDoesNotStopThePicture()
    {
        const QList<AudioInput> inputs = backend().audioInputs();
        QCOMPARE(inputs.size(), 1);
        QCOMPARE(inputs[0].waveInId, 0);
        QString path;
        // The result is a plain number, 0 for success; index 1 lies past the only input and gives
        // 2 below.
        QCOMPARE(backend().waveInDeviceInterface(0, &path), 0u);
        // Same ids and the same third part as the camera's video path: the
        // sound input belongs to this camera.
        const QString video = backend().videoInputs().value(0).devicePath;
        // section(2, 2) picks the third part between the # signs, which ties the sound path to the
        // one camera it sits in.
        QCOMPARE(path, QStringLiteral("usb#vid_09a1&pid_0208&mi_02#%1#wave").arg(video.section(QLatin1Char('#'), 2, 2)));
        QCOMPARE(backend().waveInDeviceInterface(1, &path), 2u);

        Session s;
        QVERIFY(s.open());
        QCOMPARE(s.filter->SetFormat(format(Subtype::MJPG, 320, 240, 333333)), S_Ok);
        QCOMPARE(s.graph->RenderAudio(inputs[0]), S_Ok);
        QCOMPARE(s.graph->Run(), S_Ok);  // with or without a sound output on this machine
        QTRY_VERIFY_WITH_TIMEOUT(s.collector.count() >= 3, test_time::waitMs(10000));
        QCOMPARE(s.graph->Stop(), S_Ok);
        // The sound branch is taken down only after Stop, when nothing is streaming through it.
        s.graph->ReleaseAudio();
    }

    void properties()
    {
        Session s;
        QVERIFY(s.open());
        PropertyRange range;
        QCOMPARE(s.filter->GetRange(PropertySet::CameraControl, CameraControl_Zoom, &range), S_Ok);
        QCOMPARE(range.min, 0);
        QCOMPARE(range.max, 639);
        QCOMPARE(range.step, 1);
        // The property set itself exists, but this camera lacks the single property; Pan below is
        // the same case in the other set.
        QCOMPARE(s.filter->GetRange(PropertySet::VideoProcAmp, ProcAmp_ColorEnable, &range), E_NotFound);
        QCOMPARE(s.filter->GetRange(PropertySet::CameraControl, CameraControl_Pan, &range), E_NotFound);

        qint32 value = 0, flags = 0;
        QCOMPARE(s.filter->Get(PropertySet::CameraControl, CameraControl_Focus, &value, &flags), S_Ok);
        // Holds only while no earlier test has set the focus, because the camera process remembers
        // it.
        QCOMPARE(flags, kFlagsAuto);
        QCOMPARE(s.filter->Set(PropertySet::CameraControl, CameraControl_Focus, 40, kFlagsManual), S_Ok);
        // One past the top of the brightness range. The next call fails for another reason:
        // brightness has no automatic mode, whatever the value.
        QCOMPARE(s.filter->Set(PropertySet::VideoProcAmp, ProcAmp_Brightness, 256, kFlagsManual), E_InvalidArg);
        QCOMPARE(s.filter->Set(PropertySet::VideoProcAmp, ProcAmp_Brightness, 0, kFlagsAuto), E_InvalidArg);

        // A camera keeps its settings from one filter to the next.
        Session again;
        // Opened while the first session still holds its filter, so the value read here comes from
        // the camera and not from a fresh start.
        QVERIFY(again.open());
        QCOMPARE(again.filter->Get(PropertySet::CameraControl, CameraControl_Focus, &value, &flags), S_Ok);
        QCOMPARE(value, 40);
        QCOMPARE(flags, kFlagsManual);

        KsCaptureFilter *ks = s.filter->ksFilter();
        QVERIFY(ks);
        // What ksFilter() handed out is given back through the object's own table of functions.
        ks->ops->release(ks);
    }

    // Uses a camera process of its own, as killing it is the point. Test functions run in the
    // order they are declared, and m_camera is not started again after this one.
    void unplugEndsTheStream()
    {
        CamsimProcess second;
        // The shared camera goes first, so that open() finds the second one at the head of the
        // list.
        QVERIFY(m_camera.stop());
        QVERIFY(second.start({}, QStringLiteral("cam2")));
        Session s;
        QVERIFY(s.open());
        QCOMPARE(s.filter->SetFormat(format(Subtype::YUYV, 320, 240, 333333)), S_Ok);
        QCOMPARE(s.graph->Run(), S_Ok);
        // The stream must be flowing before the kill; otherwise the error could come from a failed
        // start.
        QTRY_VERIFY_WITH_TIMEOUT(s.collector.count() >= 2, test_time::waitMs(10000));
        second.process().kill();        // pulled out: its socket stays behind, nobody answers
        // Once the process has ended, the wait for the error measures only how soon the stream
        // notices.
        QVERIFY(second.process().waitForFinished(test_time::waitMs(5000)));
        QTRY_COMPARE_WITH_TIMEOUT(s.errors.load(), 1, test_time::waitMs(5000));
        QCOMPARE(s.lastError.load(), E_DeviceNotConnected);
        QCOMPARE(s.graph->Run(), E_DeviceNotConnected);   // opens anew, and the camera is gone
        // Stop succeeds even though the last Run failed.
        QCOMPARE(s.graph->Stop(), S_Ok);
    }

private:
    CamsimProcess m_camera;
};

QTEST_GUILESS_MAIN(TestCaptureSim)
#include "test_capture_sim.moc"
