// The audio playback thread with a fake sound output: which blocks it queues and how it writes them
// into an output that takes part of a block, or nothing, at a time.
#include "wifi_viewer/cl_play_audio_thread.h"

#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>
#include <cmath>
#include <memory>

#include "tests/peers/test_time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

// What the fake output saw; shared between the audio thread and the test.
struct OutputLog {
    // Guards the fields below while the audio thread lives; the tests read them without it only
    // where that thread never started or its object is already destroyed.
    QMutex mutex;
    QByteArray bytes;
    // Refused writes are logged too, as 0, so the list shows retries as well as progress.
    QList<qint64> writes; // the result of every write call
    QThread *createdOn = nullptr;
    QThread *deletedOn = nullptr;
    int starts = 0;
    QAudioFormat format;

    // Takes the mutex itself, so a caller must not already hold it: a default QMutex is not
    // recursive and would deadlock.
    int byteCount()
    {
        QMutexLocker lock(&mutex);
        return bytes.size();
    }
};

// Takes at most `chunk` bytes per write (0: all) and refuses the first `refusals` writes (a full buffer).
class FakeDevice : public QIODevice {
public:
    FakeDevice(OutputLog &log, qint64 chunk, int refusals) : m_log(log), m_chunk(chunk), m_refusals(refusals)
    {
        // QIODevice::write() fails on a device not open for writing and never reaches writeData().
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Refusals come before the chunk limit: with chunk 150 and two refusals, a 200-byte block
    // gives 0, 0, 150 and then 50 for the rest. Returning less than size is how the writer learns
    // that it must offer the remainder again.
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 accepted = m_chunk > 0 ? qMin(size, m_chunk) : size;
        // Only a positive count is reduced, so a negative one never reaches zero and the output
        // stays full for good.
        if (m_refusals != 0) {
            accepted = 0;
            if (m_refusals > 0)
                --m_refusals;
        }
        // m_refusals is used outside the lock because only the writing thread touches it after
        // construction.
        QMutexLocker lock(&m_log.mutex);
        m_log.writes.append(accepted);
        m_log.bytes.append(data, int(accepted));
        return accepted;
    }

private:
    OutputLog &m_log;
    qint64 m_chunk;
    int m_refusals; // negative: refuse for ever
};

class FakeSink : public ClAudioSink {
public:
    FakeSink(OutputLog &log, qint64 chunk, int refusals) : m_log(log), m_device(log, chunk, refusals)
    {
        // The sink is built inside the factory call, so this records which thread ran the factory.
        QMutexLocker lock(&m_log.mutex);
        m_log.createdOn = QThread::currentThread();
    }
    ~FakeSink() override
    {
        QMutexLocker lock(&m_log.mutex);
        m_log.deletedOn = QThread::currentThread();
    }
    // The device is a member of the sink: the caller must not delete it or use it after the sink
    // is gone.
    QIODevice *start() override
    {
        QMutexLocker lock(&m_log.mutex);
        ++m_log.starts;
        return &m_device;
    }
    // The same for every format under test; it does not scale with rate or channels.
    int periodBytes() const override { return 1920; }

private:
    OutputLog &m_log;
    FakeDevice m_device;
};

// avcodec_free_context() wants the address of a pointer and nulls it; here that is only the local
// copy, which suits unique_ptr.
struct ContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// No codec is opened: the context only carries layout, format and rate. A rate of 0 passes through
// unchanged, which invalidSetUpPlaysNothing() relies on.
ContextPtr audioContext(int channels, AVSampleFormat format, int rate)
{
    ContextPtr context(avcodec_alloc_context3(nullptr));
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_fmt = format;
    context->sample_rate = rate;
    return context;
}

// A frame whose samples count up from `first`, and the signed 16-bit interleaved bytes it stands for.
FramePtr audioFrame(int channels, AVSampleFormat format, int rate, int samples, int first, QByteArray *expected)
{
    FramePtr frame(av_frame_alloc());
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    // Format, sample count and layout must be set before this call, since the buffer size is
    // worked out from them.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const bool planar = av_sample_fmt_is_planar(format);
    for (int s = 0; s < samples; ++s) {
        for (int c = 0; c < channels; ++c) {
            // The remainder keeps values within -15000 to 14999, so they fit 16 bits. Neighbouring
            // samples differ by 7 and channels by 1000 (sample 0 is -15000 on the left, -14000 on
            // the right), so a shifted sample or swapped channel shows up.
            const qint16 value = qint16(((first + s) * 7 + c * 1000) % 30000 - 15000);
            // Planar audio has one plane per channel, indexed by sample. Interleaved audio has
            // everything in plane 0: in stereo, sample 3 of channel 1 is at index 7.
            const int plane = planar ? c : 0;
            const int index = planar ? s : s * channels + c;
            // Only 16-bit and float formats may be passed in, as the other branch writes floats.
            // Dividing by 32768 maps the values into the -1 to 1 range of float audio without
            // loss.
            if (format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P)
                reinterpret_cast<qint16 *>(frame->extended_data[plane])[index] = value;
            else
                reinterpret_cast<float *>(frame->extended_data[plane])[index] = value / 32768.0f;
            // Appended in channel order whatever the frame's layout, and never cleared, so
            // successive frames build one continuous expected stream.
            expected->append(reinterpret_cast<const char *>(&value), 2); // little-endian machine
        }
    }
    return frame;
}

} // namespace

class TestAudioThread : public QObject {
    Q_OBJECT
private slots:
    void blocks_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("samples");   // per frame
        QTest::addColumn<qint64>("chunk");  // the most the output takes per write, 0: all
        QTest::addColumn<int>("refusals");  // writes refused at first
        QTest::addColumn<QList<qint64>>("writes");

        // 1024 samples of 2 channels at 2 bytes each make 4096 bytes, one write for each of the
        // three frames.
        const QList<qint64> three4096{4096, 4096, 4096};
        QTest::newRow("stereo float planar, 1024") << 2 << int(AV_SAMPLE_FMT_FLTP) << 48000 << 1024 << qint64(0) << 0
                                                   << three4096;
        // Exactly the converted samples: no silence to round the count up.
        QTest::newRow("mono s16, 1000") << 1 << int(AV_SAMPLE_FMT_S16) << 16000 << 1000 << qint64(0) << 0
                                        << QList<qint64>{2000, 2000, 2000};
        // 960 samples × 6 channels × 2 bytes = 11520, so all six channels must reach the output
        // without a downmix.
        QTest::newRow("5.1 float planar, 960") << 6 << int(AV_SAMPLE_FMT_FLTP) << 48000 << 960 << qint64(0) << 0
                                               << QList<qint64>{11520, 11520, 11520};
        QTest::newRow("stereo s16 interleaved, 1") << 2 << int(AV_SAMPLE_FMT_S16) << 44100 << 1 << qint64(0) << 0
                                                   << QList<qint64>{4, 4, 4};
        // A block the output takes in part is written on to its end.
        QTest::newRow("partial writes") << 2 << int(AV_SAMPLE_FMT_FLTP) << 48000 << 1024 << qint64(1500) << 0
                                        << QList<qint64>{1500, 1500, 1096, 1500, 1500, 1096, 1500, 1500, 1096};
        // A full output: the same bytes are offered again until it takes some.
        QTest::newRow("full output at first") << 2 << int(AV_SAMPLE_FMT_FLTP) << 48000 << 1024 << qint64(0) << 3
                                              << QList<qint64>{0, 0, 0, 4096, 4096, 4096};
        // 100 mono samples are 200 bytes: after two refusals each block goes out as 150 and 50. A
        // new block must not be merged with the rest of the previous one.
        QTest::newRow("full, then partial") << 1 << int(AV_SAMPLE_FMT_S16) << 8000 << 100 << qint64(150) << 2
                                            << QList<qint64>{0, 0, 150, 50, 150, 50, 150, 50};
    }

    void blocks()
    {
        QFETCH(int, channels);
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, samples);
        QFETCH(qint64, chunk);
        QFETCH(int, refusals);
        QFETCH(QList<qint64>, writes);

        // Declared before the thread object, so it outlives the sinks and factory that refer to
        // it.
        OutputLog log;
        QByteArray expected;
        {
            ClPlayAudioThread audio([&](const QAudioFormat &f) {
                {
                    // The factory runs on the audio thread, so even this assignment needs the
                    // lock.
                    QMutexLocker lock(&log.mutex);
                    log.format = f;
                }
                return std::make_unique<FakeSink>(log, chunk, refusals);
            });
            const ContextPtr context = audioContext(channels, AVSampleFormat(format), rate);
            QVERIFY(audio.setupAudio(context.get()));
            for (int i = 0; i < 3; ++i) {
                // Each frame starts counting where the last one ended, so a lost, repeated or
                // reordered block changes the bytes.
                const FramePtr frame = audioFrame(channels, AVSampleFormat(format), rate, samples, i * samples,
                                                  &expected);
                QVERIFY(frame);
                audio.pushAudioFrame(frame.get());
            }
            if (!QTest::qWaitFor([&] { return log.byteCount() >= expected.size(); }, test_time::waitMs(5000))) {
                // The audio thread is still alive on this path and may be appending to the log.
                QMutexLocker lock(&log.mutex);
                qDebug() << log.writes << expected.size();
                QFAIL("not all blocks arrived");
            }
        }

        QCOMPARE(log.format.channelCount(), channels);
        QCOMPARE(log.format.sampleRate(), rate);
        QCOMPARE(log.format.sampleSize(), 16);
        QCOMPARE(log.format.sampleType(), QAudioFormat::SignedInt);
        // The inner block has destroyed the audio thread by now, so the log is final and is read
        // without the lock. Comparing the whole list also catches needless extra writes, which the
        // byte comparison would miss.
        QCOMPARE(log.writes, writes);
        QCOMPARE(log.bytes.size(), expected.size());
        const auto *got = reinterpret_cast<const qint16 *>(log.bytes.constData());
        const auto *want = reinterpret_cast<const qint16 *>(expected.constData());
        // One step of difference is allowed for rounding in the float conversion. The size check
        // above keeps got within bounds.
        for (int i = 0; i < expected.size() / 2; ++i)
            QVERIFY2(std::abs(got[i] - want[i]) <= 1, qPrintable(QStringLiteral("sample %1: %2, not %3")
                                                                     .arg(i).arg(got[i]).arg(want[i])));
        // The output lived on the audio thread only, and was started once.
        QVERIFY(log.createdOn && log.createdOn == log.deletedOn);
        QVERIFY(log.createdOn != QThread::currentThread());
        QCOMPARE(log.starts, 1);
    }

    // A frame that does not match the set-up cannot be converted and queues nothing.
    void unconvertibleFrameQueuesNothing_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::newRow("other rate") << 2 << int(AV_SAMPLE_FMT_FLTP) << 44100;
        QTest::newRow("other channel count") << 1 << int(AV_SAMPLE_FMT_FLTP) << 48000;
        QTest::newRow("other sample format") << 2 << int(AV_SAMPLE_FMT_S16) << 48000;
    }

    void unconvertibleFrameQueuesNothing()
    {
        QFETCH(int, channels);
        QFETCH(int, format);
        QFETCH(int, rate);

        OutputLog log;
        QByteArray ignored, expected;
        {
            ClPlayAudioThread audio([&](const QAudioFormat &) { return std::make_unique<FakeSink>(log, 0, 0); });
            const ContextPtr context = audioContext(2, AV_SAMPLE_FMT_FLTP, 48000);
            QVERIFY(audio.setupAudio(context.get()));
            // Differs from the set-up in just one property per row, so each mismatch is tested by
            // itself.
            const FramePtr odd = audioFrame(channels, AVSampleFormat(format), rate, 256, 0, &ignored);
            audio.pushAudioFrame(odd.get());
            QVERIFY(!audio.isRunning()); // nothing queued, nothing started
            // A matching frame afterwards shows that the rejected one did not spoil the set-up.
            const FramePtr good = audioFrame(2, AV_SAMPLE_FMT_FLTP, 48000, 256, 0, &expected);
            audio.pushAudioFrame(good.get());
            QVERIFY(QTest::qWaitFor([&] { return log.byteCount() >= expected.size(); }, test_time::waitMs(5000)));
        }
        // 256 samples × 2 channels × 2 bytes = 1024: a single write, from the good frame alone.
        QCOMPARE(log.writes, QList<qint64>{1024});
    }

    void invalidSetUpPlaysNothing()
    {
        // A plain int is enough: the factory would run on the audio thread, and the test expects
        // that thread never to start.
        int sinks = 0;
        ClPlayAudioThread audio([&](const QAudioFormat &) {
            ++sinks;
            return std::unique_ptr<ClAudioSink>();
        });
        const ContextPtr context = audioContext(2, AV_SAMPLE_FMT_FLTP, 0);
        QVERIFY(!audio.setupAudio(context.get()));
        QByteArray ignored;
        // The buffer size does not depend on the rate, so a frame with rate 0 can still be built.
        // Pushing it after a failed set-up must do nothing.
        const FramePtr frame = audioFrame(2, AV_SAMPLE_FMT_FLTP, 0, 256, 0, &ignored);
        audio.pushAudioFrame(frame.get());
        QVERIFY(!audio.isRunning());
        QCOMPARE(sinks, 0);
    }

    // Destroying the thread ends it promptly, whether it waits for blocks or for room in the output.
    void destroyWhileWaiting_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::newRow("waiting for blocks") << 0;
        QTest::newRow("waiting for a full output") << -1;
    }

    void destroyWhileWaiting()
    {
        QFETCH(int, refusals);
        OutputLog log;
        auto audio = std::make_unique<ClPlayAudioThread>(
            [&](const QAudioFormat &) { return std::make_unique<FakeSink>(log, 0, refusals); });
        const ContextPtr context = audioContext(2, AV_SAMPLE_FMT_FLTP, 48000);
        QVERIFY(audio->setupAudio(context.get()));
        QByteArray ignored;
        const FramePtr frame = audioFrame(2, AV_SAMPLE_FMT_FLTP, 48000, 1024, 0, &ignored);
        audio->pushAudioFrame(frame.get());
        // Reaches the state each row names. With no refusals, one write takes the whole block and
        // the thread goes back to waiting for more; with endless refusals no bytes arrive, so two
        // logged writes show that it is retrying.
        QVERIFY(QTest::qWaitFor([&] {
            QMutexLocker lock(&log.mutex);
            return log.writes.size() >= 2 || !log.bytes.isEmpty();
        }, 5000));
        // The destructor has to wait for the thread to end, because the next line reads the log
        // without the lock and expects the sink to be gone already.
        audio.reset();
        QVERIFY(log.deletedOn && log.deletedOn != QThread::currentThread());
    }

    // An output that takes nothing: the queue keeps at most one second of sound, the newest.
    void stalledOutputBoundsTheQueue()
    {
        OutputLog log;
        ClPlayAudioThread audio([&](const QAudioFormat &) { return std::make_unique<FakeSink>(log, 0, -1); });
        const ContextPtr context = audioContext(2, AV_SAMPLE_FMT_FLTP, 48000);
        QVERIFY(audio.setupAudio(context.get()));
        QByteArray ignored;
        // Integer division gives 468 frames, slightly under ten seconds and far more than the
        // queue may hold.
        const int frames = 10 * 48000 / 1024; // ten seconds
        for (int i = 0; i < frames; ++i) {
            const FramePtr frame = audioFrame(2, AV_SAMPLE_FMT_FLTP, 48000, 1024, 0, &ignored);
            audio.pushAudioFrame(frame.get());
        }
        // 48000 samples × 2 channels × 2 bytes = 192000 bytes.
        const qint64 second = 48000 * 2 * 2;
        QVERIFY2(audio.queuedBytes() <= second, qPrintable(QString::number(audio.queuedBytes())));
        // 46 whole blocks of 4096 bytes fit into a second. The margin of two blocks puts the bound
        // at 183808, so 45 queued blocks (184320) still pass, as when the thread has already taken
        // one out to write.
        QVERIFY(audio.queuedBytes() > second - 2 * 1024 * 4);
        // 468 pushed, less 46 that fit and one the thread may hold, leaves at least 421 dropped.
        QVERIFY(audio.droppedBlocks() >= quint64(frames - second / (1024 * 4) - 1));
    }

    // With no sound output, blocks are taken and dropped; the thread stays responsive.
    void noOutput()
    {
        // A null sink stands for a machine without a sound device.
        auto audio = std::make_unique<ClPlayAudioThread>([](const QAudioFormat &) { return nullptr; });
        const ContextPtr context = audioContext(2, AV_SAMPLE_FMT_FLTP, 48000);
        QVERIFY(audio->setupAudio(context.get()));
        QByteArray ignored;
        for (int i = 0; i < 20; ++i) {
            const FramePtr frame = audioFrame(2, AV_SAMPLE_FMT_FLTP, 48000, 1024, 0, &ignored);
            audio->pushAudioFrame(frame.get());
        }
        // The thread must keep running without a sink rather than end; the reset below would hang
        // the test if it no longer reacted to being stopped.
        QVERIFY(audio->isRunning());
        audio.reset();
    }
};

// No window is needed; the core application's event loop is enough for qWaitFor().
QTEST_GUILESS_MAIN(TestAudioThread)
#include "test_audio_thread.moc"
