// Starting, stopping and restarting the stream decoder, size changes and sound tracks, against the simulated
// camera's RTSP door (GStreamer's RTSP server), with no sound device.
#include "tests/wifi_stream/camera_stream.h"
#include "tests/wifi_stream/stream_collector.h"
#include "wifi_viewer/cl_play_audio_thread.h"
#include "wifi_viewer/cl_stream_decoder.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "tests/peers/test_time.h"

class TestStreamControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useNoSoundServer();
        ClStreamDecoder::initFfmpeg();
    }

    void resolutionChange()
    {
        CamnetProcess camera;
        QVERIFY2(camera.start(sized(320, 240)), qPrintable(camera.errorText()));
        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        // As the window takes them: each picture straight from the decoder's delivery, the size change queued from
        // the decoder's thread. No picture of the old size may follow the change.
        QObject window;
        QSize announced;
        QList<QSize> staleSizes;
        connect(&decoder, &ClStreamDecoder::sigChangeResolution, &window, [&](QSize size) { announced = size; });
        connect(&decoder, &ClStreamDecoder::sigImage, &window, [&](const ClAvImage &picture) {
            if (announced.isValid() && picture.image.size() != announced)
                staleSizes.append(picture.image.size());
        });
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(5));
        QVERIFY(camera.setWifiFormat(640, 360, 30));
        QVERIFY(QTest::qWaitFor([&] { return seen.sizes.last() == QSize(640, 360); }, test_time::waitMs(15000)));
        const int changedAt = seen.sizes.indexOf(QSize(640, 360));
        QVERIFY(seen.waitForPictures(changedAt + 10));
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));

        QCOMPARE(seen.resolutionChanges, QList<QSize>{QSize(640, 360)});
        QCOMPARE(staleSizes, QList<QSize>());
        for (int i = 0; i < seen.sizes.size(); ++i)
            QCOMPARE(seen.sizes[i], i < changedAt ? QSize(320, 240) : QSize(640, 360));
    }

    void audioThreadOnlyWithSound_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("audio");
        QTest::newRow("video and sound") << sized(320, 240) << true;
        QTest::newRow("video only") << sized(320, 240, {"--video-only"}) << false;
    }

    // Also: without a sound device the picture plays all the same.
    void audioThreadOnlyWithSound()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, audio);
        CamnetProcess camera;
        QVERIFY2(camera.start(options, CamnetProcess::Rtsp), qPrintable(camera.errorText()));
        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(10));
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));
        QCOMPARE(decoder.audioThread() != nullptr, audio);
    }

    void serverThatNeverAnswers()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> clients;
        connect(&silent, &QTcpServer::newConnection, this, [&] { clients.append(silent.nextPendingConnection()); });

        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        decoder.startDecoder(QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(silent.serverPort()));
        QVERIFY(QTest::qWaitFor([&] { return !clients.isEmpty() && clients.first()->bytesAvailable() > 0; }, test_time::waitMs(5000)));
        QVERIFY(clients.first()->readAll().startsWith("OPTIONS rtsp://"));

        decoder.stopDecoder();
        QVERIFY(decoder.wait(1000));
        QTRY_COMPARE_WITH_TIMEOUT(seen.errors, 1, test_time::waitMs(2000)); // the open failed
        QVERIFY(seen.sizes.isEmpty());
    }

    // Restarting on another address leaves an open that hangs and plays the new stream.
    void restartOnAnotherUrl()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        CamnetProcess camera;
        QVERIFY2(camera.start(sized(320, 240), CamnetProcess::Rtsp), qPrintable(camera.errorText()));

        ClStreamDecoder decoder;
        StreamCollector seen(&decoder);
        decoder.startDecoder(QStringLiteral("rtsp://127.0.0.1:%1/stream1").arg(silent.serverPort()));
        QVERIFY(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, test_time::waitMs(5000)));
        decoder.startDecoder(camera.rtspUrl());
        QVERIFY(seen.waitForPictures(3));
        decoder.startDecoder(camera.rtspUrl()); // the same address: the stream goes on undisturbed
        const int before = seen.sizes.size();
        QVERIFY(seen.waitForPictures(before + 3));
        QVERIFY(decoder.isRunning());
        decoder.stopDecoder();
        QVERIFY(decoder.wait(test_time::waitMs(5000)));
    }
};

QTEST_GUILESS_MAIN(TestStreamControl)
#include "test_stream_control.moc"
