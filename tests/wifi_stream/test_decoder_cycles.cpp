// A hundred starts and stops of the stream decoder against a real RTSP server, stopping at every
// stage of a run: before the open, during the RTSP exchange, while probing and while pictures flow.
// Run under the sanitizers, this is the leak and fault check of a decoder's whole life.
#include "tests/wifi_stream/camera_stream.h"
#include "tests/wifi_stream/stream_collector.h"
#include "wifi_viewer/cl_stream_decoder.h"

#include <QTest>
#include <memory>

class TestDecoderCycles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useNoSoundServer();
        ClStreamDecoder::initFfmpeg();
    }

    void hundredStartStopCycles()
    {
        CamnetProcess camera;
        const QStringList state = cameraState({{"wifi_width", 160}, {"wifi_height", 120}, {"wifi_gop", 5}});
        QVERIFY2(camera.start(state, CamnetProcess::Rtsp), qPrintable(camera.errorText()));
        for (int cycle = 0; cycle < 100; ++cycle) {
            auto decoder = std::make_unique<ClStreamDecoder>();
            StreamCollector seen(decoder.get());
            decoder->setDropLateFrames(false);
            decoder->startDecoder(camera.rtspUrl());
            if (cycle % 20 == 19) {
                QVERIFY2(seen.waitForPictures(2), qPrintable(QString::number(cycle)));
            } else {
                QTest::qWait(cycle % 10 * 15); // 0 .. 135 ms into the run
            }
            if (cycle % 3 == 0)
                decoder->startDecoder(camera.rtspUrl()); // running on the same address: nothing happens
            decoder->stopDecoder();
            if (cycle % 2 == 0)
                QVERIFY2(decoder->wait(5000), qPrintable(QString::number(cycle)));
            decoder.reset(); // odd cycles: the destructor stops and waits
        }
    }
};

QTEST_GUILESS_MAIN(TestDecoderCycles)
#include "test_decoder_cycles.moc"
