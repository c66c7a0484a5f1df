// The simulated camera's test tone reaches the default sound output: a
// private PulseAudio with a null sink stands in for the speakers.
#include "platform/capture/capture.h"
#include "tests/capture/sample_collector.h"
#include "tests/peers/camsim_process.h"
#include "tests/peers/pulse_sink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace platform::capture;

// Checks that the camera's tone travels through a running graph to the default sound output while
// pictures keep coming. A private sound server with a null sink takes the sound, and parec records
// that sink's monitor. The test polls the recording until it is loud enough and a picture has
// arrived, then stops the graph and releases the sound. Server and camera are started once, before
// the test.
class TestCaptureSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("MORVU_PLATFORM", "sim");
        // A skip here skips the test function too, so a machine without the server reports no
        // failure.
        if (!PulseSink::available())
            QSKIP("no PulseAudio here (where the sound server is PipeWire, PulseAudio cannot be installed)");
        QVERIFY2(m_pulse.start(), "the sound server did not start");
        QVERIFY(m_camera.start({}));
    }

    void cleanupTestCase()
    {
        m_camera.stop();
        m_pulse.stop();
    }

    void tonePlaysWhileTheGraphRuns()
    {
        QProcess recorder;
        // Mono 16-bit little-endian samples, the layout loudest() decodes.
        recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"),
                                                 QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                 QStringLiteral("--channels=1"), QStringLiteral("--rate=48000")});
        QVERIFY(recorder.waitForStarted(test_time::waitMs(5000)));

        const QList<platform::VideoInput> videos = backend().videoInputs();
        QCOMPARE(videos.size(), 1);
        const QList<AudioInput> audios = backend().audioInputs();
        QCOMPARE(audios.size(), 1);
        SampleCollector collector;      // outlives the graph's streaming
        std::shared_ptr<CaptureFilter> filter = backend().bindFilter(videos.first());
        QVERIFY(filter);
        std::unique_ptr<FilterGraph> graph = backend().createGraph(filter);
        QCOMPARE(graph->SetCallback(&collector, 0), S_Ok);
        // The sound branch is added before Run, so it starts together with the picture.
        QCOMPARE(graph->RenderAudio(audios.first()), S_Ok);
        QCOMPARE(graph->Run(), S_Ok);
        const int limitMs = test_time::waitMs(10000);
        QElapsedTimer waited;
        waited.start();
        int peak = 0;
        // Both sound and picture are needed to leave early; the time limit ends the loop if either
        // stays away.
        while ((peak <= 2000 || collector.count() == 0) && waited.elapsed() < limitMs) {
            QTest::qWait(50);
            peak = qMax(peak, loudest(recorder.readAllStandardOutput()));
        }
        // The byte count tells silence from a recorder that delivered nothing.
        QVERIFY2(peak > 2000, qPrintable(QStringLiteral("peak %1 after %2 bytes").arg(peak).arg(m_bytes)));
        QVERIFY(collector.count() > 0);
        QCOMPARE(graph->Stop(), S_Ok);
        graph->ReleaseAudio();
        // parec records until it is ended from outside.
        recorder.kill();
        recorder.waitForFinished(5000);
    }

private:
    int loudest(const QByteArray &pcm)
    {
        m_bytes += pcm.size();
        int peak = 0;
        for (int i = 0; i + 1 < pcm.size(); i += 2) {
            // The low byte comes first: 0x00 0x80 gives 0x8000, which is -32768. The quint8 casts
            // keep a negative char from spreading its sign into the other byte.
            const qint16 v = qint16(quint8(pcm[i]) | (quint8(pcm[i + 1]) << 8));
            // Widened to int first, because 32768 does not fit in qint16.
            peak = qMax(peak, qAbs(int(v)));
        }
        return peak;
    }

    PulseSink m_pulse;
    CamsimProcess m_camera;
    qint64 m_bytes = 0;
};

QTEST_GUILESS_MAIN(TestCaptureSound)
#include "test_capture_sound.moc"
