// Pictures from the simulated camera's RTSP door (GStreamer's RTSP server): size, colours, whole rows, whole
// key pictures. No sound device.
#include "tests/memory/memory_in_use.h"
#include "tests/wifi_stream/camera_stream.h"
#include "tests/wifi_stream/stream_collector.h"
#include "wifi_viewer/cl_stream_decoder.h"

#include <QSet>
#include <QTest>
#include <cstdlib>

#include "tests/peers/test_time.h"

namespace {

int colourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

void checkPicture(const QImage &image, QRgb colour)
{
    if (colour) {
        for (const QPoint &p : {QPoint(0, 0), image.rect().center(), image.rect().bottomRight()})
            QVERIFY2(colourDistance(image.pixel(p), colour) <= 30,
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(image.pixel(p), 0, 16).arg(p.x()).arg(p.y())));
    } else {
        // The bars are vertical: in the middle of each of the seven bars, a row near the top and one lower down
        // carry the same colour (rows that do not start where they should would move the bars sideways).
        const int upper = image.height() / 10;
        const int lower = image.height() * 6 / 10;
        for (int bar = 0; bar < 7; ++bar) {
            const int x = (2 * bar + 1) * image.width() / 14;
            QVERIFY2(colourDistance(image.pixel(x, upper), image.pixel(x, lower)) <= 40,
                     qPrintable(QStringLiteral("bar %1: %2 above, %3 below").arg(bar)
                                    .arg(image.pixel(x, upper), 0, 16).arg(image.pixel(x, lower), 0, 16)));
            const int left = x - image.width() / 7;
            if (bar > 0)
                QVERIFY2(colourDistance(image.pixel(x, upper), image.pixel(left, upper)) > 100,
                         qPrintable(QStringLiteral("bars %1 and %2 alike: %3, %4").arg(bar - 1).arg(bar)
                                        .arg(image.pixel(left, upper), 0, 16).arg(image.pixel(x, upper), 0, 16)));
        }
    }
}

} // namespace

class TestStreamDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useNoSoundServer();
        ClStreamDecoder::initFfmpeg();
    }

    void pictures_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("colour"); // 0: bars, checked for shear instead

        QTest::newRow("red") << sized(320, 240, {"--picture-color", "ff0000"}) << QSize(320, 240) << qRgb(255, 0, 0);
        QTest::newRow("blue") << sized(640, 360, {"--picture-color", "0000ff"}) << QSize(640, 360) << qRgb(0, 0, 255);
        // Rows of 321 or 322 x 3 bytes are no multiple of four: the picture's rows are padded, the decoder's not.
        QTest::newRow("bars, odd size") << sized(321, 241) << QSize(321, 241) << QRgb(0);
        QTest::newRow("bars, unaligned rows") << sized(322, 240) << QSize(322, 240) << QRgb(0);
        QTest::newRow("bars, 1280x720") << sized(1280, 720) << QSize(1280, 720) << QRgb(0);
    }

    void pictures()
    {
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        QFETCH(QRgb, colour);

        CamnetProcess camera;
        QVERIFY2(camera.start(options, CamnetProcess::Rtsp), qPrintable(camera.errorText()));
        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(5));
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));

        for (const QSize &s : qAsConst(seen.sizes))
            QCOMPARE(s, size);
        const ClAvImage &first = seen.pictures.first();
        // Nothing is shown before the first key frame (unless a newer picture took its place on the way).
        QVERIFY(first.keyFrame || decoder.droppedPictures() > 0);
        QCOMPARE(first.image.format(), QImage::Format_RGB888);
        QVERIFY(qAbs(first.frameInterval - 1000.0 / 30) < 0.5);
        QVERIFY(first.ticksPerFrame > 0);
        for (int i = 1; i < seen.pictures.size(); ++i)
            QVERIFY2(seen.pictures[i].pts > seen.pictures[i - 1].pts,
                     qPrintable(QStringLiteral("%1 then %2").arg(seen.pictures[i - 1].pts).arg(seen.pictures[i].pts)));

        // Every picture whole: the key frames come in several slices.
        for (const ClAvImage &picture : qAsConst(seen.pictures)) {
            checkPicture(picture.image, colour);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The camera's encoder runs already: the decoder joins between two key frames, shows nothing before the
    // next one, and that first picture is whole.
    void joinsBetweenKeyFrames()
    {
        CamnetProcess camera;
        QVERIFY2(camera.start(cameraState({{"wifi_width", 640}, {"wifi_height", 360}, {"wifi_fps", 30},
                                           {"wifi_gop", 60}}), CamnetProcess::Rtsp),
                 qPrintable(camera.errorText()));
        QTest::qWait(700);
        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(3));
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));

        if (decoder.droppedPictures() == 0) { // else a newer picture took the key picture's place on the way
            QVERIFY(seen.pictures.first().keyFrame);
            QVERIFY(!seen.pictures.at(1).keyFrame);
        }
        checkPicture(seen.pictures.first().image, 0);
    }

    // A running stream writes its pictures into the buffers the receivers have let go of; a picture still
    // held is never written.
    void picturesReuseTheirBuffers()
    {
        CamnetProcess camera;
        QVERIFY2(camera.start(sized(320, 240, {"--picture-color", "00ff00"}), CamnetProcess::Rtsp),
                 qPrintable(camera.errorText()));
        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);   // holds the first pictures to the end
        QSet<qint64> buffers;
        int wrong = 0;
        // Queued to the decoder itself: a picture still on its way when the decoder goes is dropped with it.
        connect(&decoder, &ClStreamDecoder::sigImage, &decoder, [&](const ClAvImage &picture) {
            buffers.insert(picture.image.cacheKey() >> 32);   // the buffer's serial number, kept by reuse
            if (colourDistance(picture.image.pixel(160, 120), qRgb(0, 255, 0)) > 30)
                ++wrong;
        }, Qt::QueuedConnection);
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(60, 20000));
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));

        QCOMPARE(wrong, 0);
        // The first picture's buffer was made (and its pages touched) while the stream opened.
        QCOMPARE(decoder.buffersMadeForFirstPicture(), 0);
        // Far fewer buffers than pictures: those the collector holds, and a few in turn for the rest.
        QVERIFY2(buffers.size() <= StreamCollector::kKeptPictures + 8, qPrintable(QString::number(buffers.size())));
        for (const ClAvImage &picture : qAsConst(seen.pictures)) {
            checkPicture(picture.image, qRgb(0, 255, 0));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The window's thread held 4 s while the stream runs: the pictures waiting meanwhile do not pile up, and
    // the one it gets next is the newest.
    void busyReceiverGetsTheNewestPicture()
    {
        CamnetProcess camera;
        QVERIFY2(camera.start(sized(1280, 720), CamnetProcess::Rtsp), qPrintable(camera.errorText()));
        ClStreamDecoder decoder;
        QList<ClAvImage> pictures;
        connect(&decoder, &ClStreamDecoder::sigImage, this, [&](const ClAvImage &picture) { pictures << picture; });
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(QTest::qWaitFor([&] { return pictures.size() >= 10; }, test_time::waitMs(20000)));
        const qint64 before = memoryInUse();
        const ClAvImage last = pictures.last();

        QThread::msleep(4000);
        const qint64 after = memoryInUse();
        pictures.clear();
        QCoreApplication::processEvents();
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));

        QVERIFY2(after - before < 50 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB more").arg((after - before) / (1024 * 1024))));
        QCOMPARE(pictures.size(), 1);
        const double msPerTick = last.frameInterval / double(last.ticksPerFrame);
        const double later = double(pictures.first().pts - last.pts) * msPerTick;
        QVERIFY2(later > 3000, qPrintable(QStringLiteral("%1 ms later").arg(later)));
        QVERIFY(decoder.droppedPictures() > 0);
    }
};

QTEST_GUILESS_MAIN(TestStreamDecoder)
#include "test_stream_decoder.moc"
