// The stream's AAC tone reaches a real sound sink: a PulseAudio server with a null sink, started by
// the test, recorded from the sink's monitor.
#include "tests/peers/pulse_sink.h"
#include "tests/wifi_stream/camera_stream.h"
#include "tests/wifi_stream/stream_collector.h"
#include "wifi_viewer/cl_play_audio_thread.h"
#include "wifi_viewer/cl_stream_decoder.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/peers/test_time.h"

namespace {

constexpr int kRate = 48000;

// The frequency of a mono tone from the times between its rising crossings
// (with a little hysteresis against noise): the periods near their median are
// averaged, so a gap in the sound (an underrun on a slow machine) does not
// lower it.
double pitchOf(const QVector<qint16> &samples)
{
    QVector<int> periods;
    int side = 0;
    int lastRise = -1;
    for (int i = 0; i < samples.size(); ++i) {
        const int now = samples[i] > 500 ? 1 : (samples[i] < -500 ? -1 : side);
        if (side == -1 && now == 1) {
            if (lastRise >= 0)
                periods.append(i - lastRise);
            lastRise = i;
        }
        side = now;
    }
    if (periods.isEmpty())
        return 0;
    QVector<int> sorted = periods;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted.at(sorted.size() / 2);
    double sum = 0;
    int count = 0;
    for (int period : periods) {
        if (std::abs(period - median) * 10 <= median) {
            sum += period;
            ++count;
        }
    }
    return kRate / (sum / count);
}

double rmsOf(const QVector<qint16> &samples)
{
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

} // namespace

class TestAudioTone : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!PulseSink::available())
            QSKIP("no PulseAudio here (where the sound server is PipeWire, PulseAudio cannot be installed)");
        QVERIFY2(m_pulse.start(kRate), "the sound server did not start");
        ClStreamDecoder::initFfmpeg();
    }

    void cleanupTestCase()
    {
        m_pulse.stop();
    }

    void toneReachesTheSink()
    {
        CamnetProcess camera;
        const QStringList state = cameraState({{"wifi_width", 320}, {"wifi_height", 240}});
        QVERIFY2(camera.start(state + QStringList{"--tone", "660"}, CamnetProcess::Rtsp), qPrintable(camera.errorText()));
        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(5));

        QProcess recorder;
        recorder.start(QStringLiteral("parec"), {"-d", "nullsink.monitor", "--raw", "--format=s16le",
                                                 QStringLiteral("--rate=%1").arg(kRate), "--channels=1"});
        QVERIFY(recorder.waitForStarted(test_time::waitMs(5000)));
        // Records until its last second is loud (the sink plays silence until
        // the tone arrives, later on a slow machine), at least 1.5 s in all.
        QByteArray sound;
        QDeadlineTimer deadline(test_time::waitMs(15000));
        const auto lastSecondLoud = [&sound] {
            if (sound.size() < kRate * 2 * 3 / 2)
                return false;
            QVector<qint16> last(kRate);
            std::memcpy(last.data(), sound.constData() + sound.size() - kRate * 2, size_t(kRate) * 2);
            return rmsOf(last) > 3000;
        };
        while (!lastSecondLoud() && !deadline.hasExpired()) {
            recorder.waitForReadyRead(100);
            sound += recorder.readAllStandardOutput();
        }
        recorder.terminate();
        recorder.waitForFinished(3000);
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));
        QVERIFY(decoder.audioThread());

        QVector<qint16> samples(sound.size() / 2);
        std::memcpy(samples.data(), sound.constData(), size_t(samples.size()) * 2);
        // The last second of the recording: the first part may hold the sink's silence before the tone.
        samples = samples.mid(qMax(0, samples.size() - kRate));
        QVERIFY2(samples.size() == kRate, qPrintable(QString::number(samples.size())));
        const double rms = rmsOf(samples);
        QVERIFY2(rms > 3000, qPrintable(QStringLiteral("rms %1").arg(rms)));
        const double pitch = pitchOf(samples);
        qInfo("recorded %.1f Hz at rms %.0f", pitch, rms);
        QVERIFY2(std::abs(pitch - 660) < 5, qPrintable(QStringLiteral("pitch %1 Hz").arg(pitch)));
    }

private:
    PulseSink m_pulse;
};

QTEST_GUILESS_MAIN(TestAudioTone)
#include "test_audio_tone.moc"
