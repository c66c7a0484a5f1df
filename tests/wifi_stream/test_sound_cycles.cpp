// Starts, stops and ends of the RTSP stream with its sound on, against the simulated camera's RTSP door and a
// private PulseAudio null sink: programs that each play and stop the stream several times and then end. Every
// program must end normally; a sound output torn down on the wrong thread, or while its connection's own thread
// still runs, aborts some of them. The wake-up delay (wake_delay.c) and a changing volume make such a fault show
// in most runs.
#include "tests/peers/pulse_sink.h"
#include "tests/wifi_stream/camera_stream.h"
#include "tests/wifi_stream/stream_collector.h"
#include "wifi_viewer/cl_play_audio_thread.h"
#include "wifi_viewer/cl_stream_decoder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

#include "tests/peers/test_time.h"

namespace {

constexpr int kPrograms = 16;
constexpr int kAtOnce = 4;
constexpr int kCyclesPerProgram = 4;
const char kChildUrl[] = "MORVU_SOUND_CYCLES_URL";

// A program's part: start, sound for a moment, stop; the last stream is still playing when the program ends.
int playCycles(const QString &url)
{
    ClStreamDecoder::initFfmpeg();
    auto decoder = std::make_unique<ClStreamDecoder>();
    for (int cycle = 0; cycle < kCyclesPerProgram; ++cycle) {
        StreamCollector seen(decoder.get());
        decoder->startDecoder(url);
        if (!seen.waitForPictures(3))
            return 2;
        // The output starts playing once it holds a quarter of a second; the last stream plays longest.
        QTest::qWait(cycle + 1 == kCyclesPerProgram ? 1500 : 300 + cycle * 150);
        if (cycle + 1 == kCyclesPerProgram)
            break;
        decoder->stopDecoder();
        if (!decoder->wait(5000) || !decoder->audioThread())
            return 3; // no sound track: nothing was tested
        if (cycle % 2 == 1)
            decoder = std::make_unique<ClStreamDecoder>(); // ends the old decoder with its audio thread
    }
    return 0;
}

int peakOf(const QByteArray &sound)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    int peak = 0;
    for (int i = 0; i < sound.size() / 2; ++i)
        peak = qMax(peak, qAbs(int(samples[i])));
    return peak;
}

} // namespace

class TestSoundCycles : public QObject {
    Q_OBJECT
private slots:
    void programsEndNormally()
    {
        if (!PulseSink::available())
            QSKIP("no PulseAudio here (where the sound server is PipeWire, PulseAudio cannot be installed)");
        PulseSink pulse;
        QVERIFY2(pulse.start(), "the sound server did not start");
        CamnetProcess camera;
        QVERIFY2(camera.start(sized(160, 120, {"--tone", "440"}), CamnetProcess::Rtsp), qPrintable(camera.errorText()));

        QProcess recorder;
        const QString recording = QDir(qEnvironmentVariable("MORVU_TEST_ROOT", QDir::tempPath())).filePath("sink.raw");
        recorder.setStandardOutputFile(recording);
        recorder.start(QStringLiteral("parec"),
                       {"-d", "nullsink.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=1"});
        QVERIFY(recorder.waitForStarted(test_time::waitMs(5000)));

        // Someone at the volume control all the while: every change is news to every program connected to the
        // sound server, also to one that is just closing its connection.
        QProcess volume;
        volume.start(QStringLiteral("sh"), {"-c", "while :; do pactl set-sink-volume nullsink 95%; "
                                                  "pactl set-sink-volume nullsink 100%; done"});
        QVERIFY(volume.waitForStarted(test_time::waitMs(5000)));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildUrl, camera.rtspUrl());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MORVU_WAKE_DELAY_LIBRARY));
        // The preloaded library comes before the sanitizers' run-time library; that is fine for a plain C shim.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));

        QStringList failures;
        for (int first = 0; first < kPrograms; first += kAtOnce) {
            std::vector<std::unique_ptr<QProcess>> programs;
            for (int i = first; i < qMin(kPrograms, first + kAtOnce); ++i) {
                programs.push_back(std::make_unique<QProcess>());
                programs.back()->setProcessEnvironment(env);
                programs.back()->setProcessChannelMode(QProcess::MergedChannels);
                programs.back()->start(QCoreApplication::applicationFilePath(), QStringList());
            }
            for (std::size_t i = 0; i < programs.size(); ++i) {
                QProcess &program = *programs[i];
                QDeadlineTimer deadline(test_time::waitMs(60000));
                program.waitForFinished(int(deadline.remainingTime()));
                if (program.state() != QProcess::NotRunning) {
                    program.kill();
                    program.waitForFinished(5000);
                }
                const QByteArray output = program.readAll();
                if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
                    failures << QStringLiteral("program %1: %2 %3: %4")
                                    .arg(first + int(i))
                                    .arg(program.exitStatus() == QProcess::NormalExit ? "exit code" : "crashed")
                                    .arg(program.exitCode())
                                    .arg(QString::fromLocal8Bit(output.right(400)));
                }
            }
        }
        volume.kill();
        volume.waitForFinished(3000);
        recorder.terminate();
        recorder.waitForFinished(3000);
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sound = file.readAll();
        qInfo("%d programs of %d start/stop cycles: %d did not end normally", kPrograms, kCyclesPerProgram,
              int(failures.size()));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(peakOf(sound) > 2000, qPrintable(QStringLiteral("no sound reached the sink: peak %1")
                                                      .arg(peakOf(sound))));
    }
};

int main(int argc, char **argv)
{
    const QString url = qEnvironmentVariable(kChildUrl);
    if (!url.isEmpty()) {
        QCoreApplication app(argc, argv);
        return playCycles(url);
    }
    QCoreApplication app(argc, argv);
    TestSoundCycles test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sound_cycles.moc"
