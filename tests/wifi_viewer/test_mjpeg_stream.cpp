// The JPEG-over-HTTP receiver against a real HTTP server on 127.0.0.1 whose
// replies the test orders and delays, and against the simulated camera's
// picture door: pacing, requests in flight, the reorder buffer, the tuning
// values, bodies that are no picture, restarts and the 20 s watchdog.
#include "tests/wifi_viewer/net_camera.h"
#include "wifi_viewer/cl_mjpeg_stream.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/peers/test_time.h"

namespace {

// How the server answers its n-th request (from 1).
struct Answer {
    int delayMs = 0;
    int after = 0;                  // answered only once request `after` has been answered
    bool silent = false;            // never answers
    QByteArray body;                // empty: a picture numbered n
    QByteArray status = "200 OK";
    int contentLength = -1;         // -1: the body's own length
};

// A picture whose colour tells the number of the request it answered (up to 255).
QByteArray numberedPicture(int n)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor((n % 16) * 16, (n / 16) * 16, 128));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return data;
}

// A picture of a camera's size and detail, whose first half decodes to a picture of its own.
QByteArray bigPicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}

int pictureNumber(const QImage &image)
{
    const QRgb pixel = image.pixel(32, 24);
    return qRound(qRed(pixel) / 16.0) + 16 * qRound(qGreen(pixel) / 16.0);
}

class PictureServer : public QObject {
public:
    explicit PictureServer(std::function<Answer(int)> answer)
        : m_answer(std::move(answer))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/mjpeg/image.jpg").arg(m_server.serverPort()); }

    int requests = 0;
    QList<qint64> requestTimes;
    QElapsedTimer clock;

private:
    void serve(QTcpSocket *socket)
    {
        if (socket->property("seen").toBool() || !socket->readAll().contains("\r\n\r\n"))
            return;
        socket->setProperty("seen", true);
        const int n = ++requests;
        requestTimes << (clock.isValid() ? clock.elapsed() : 0);
        const Answer answer = m_answer(n);
        if (answer.silent)
            return;
        const QByteArray body = answer.body.isEmpty() ? numberedPicture(n) : answer.body;
        const QByteArray reply = "HTTP/1.1 " + answer.status + "\r\nContent-Type: image/jpeg\r\nConnection: close\r\n"
                                 "Content-Length: "
                                 + QByteArray::number(answer.contentLength < 0 ? body.size() : answer.contentLength)
                                 + "\r\n\r\n" + body;
        auto send = [this, n, socket, reply] {
            socket->write(reply);
            socket->disconnectFromHost();
            m_answered << n;
            const QList<QPair<int, std::function<void()>>> held = m_held;
            m_held.clear();
            for (const auto &entry : held) {
                if (m_answered.contains(entry.first))
                    entry.second();
                else
                    m_held << entry;
            }
        };
        if (answer.after > 0 && !m_answered.contains(answer.after))
            m_held << qMakePair(answer.after, std::function<void()>(send));
        else
            QTimer::singleShot(answer.delayMs, socket, send);
    }

    QList<int> m_answered;
    QList<QPair<int, std::function<void()>>> m_held;

    QTcpServer m_server;
    std::function<Answer(int)> m_answer;
};

// Records the numbers of the pictures shown.
class Shown : public QObject {
public:
    explicit Shown(ClMJpegStream *stream)
    {
        connect(stream, &ClMJpegStream::sigImage, this, [this](QImage image) {
            images << image;
            numbers << (image.width() == 64 ? pictureNumber(image) : -1);
        });
    }
    QList<QImage> images;
    QList<int> numbers;
};

} // namespace

class TestMJpegStream : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_tuning = QStringLiteral("%1/tuning-%2.ini").arg(testRoot(), QTest::currentDataTag());
        QFile::remove(m_tuning);
    }

    void tuningValues_data()
    {
        QTest::addColumn<QVariantList>("stored");   // the three keys, or none
        QTest::addColumn<QList<int>>("read");
        QTest::newRow("no file") << QVariantList() << QList<int>{2, 1, 500};
        QTest::newRow("stored") << QVariantList{5, 3, 250} << QList<int>{5, 3, 250};
    }

    void tuningValues()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QList<int>, read);
        if (!stored.isEmpty()) {
            QSettings file(m_tuning, QSettings::IniFormat);
            file.setValue("MAX_MULTI_REQUEST_NUM", stored[0]);
            file.setValue("RESPONSE_BUFFER_NUM", stored[1]);
            file.setValue("MAX_RESPONSE_BUFFER_TIME_MS", stored[2]);
        }
        ClMJpegStream stream;
        QVERIFY(stream.defaultTuningFilePath().endsWith("/MorvuWiFiViewer.ini"));
        stream.setTuningFilePath(m_tuning);
        stream.startJpegStream(QStringLiteral("http://127.0.0.1:9/mjpeg/image.jpg"), 30);
        QCOMPARE((QList<int>{stream.maxMultiRequestNum(), stream.responseBufferNum(), stream.maxResponseBufferTimeMs()}),
                 read);
        QVERIFY(stream.isRunning());
        stream.stopJpegStream();
        QVERIFY(!stream.isRunning());
        QVERIFY(!stream.intervalTimer().isActive());
    }

    void pacing_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("intervalMs");
        const QList<QPair<int, int>> rows{{1, 1000}, {2, 500}, {3, 333}, {5, 200}, {10, 100}, {15, 66}, {30, 33}};
        for (const auto &row : rows)
            QTest::addRow("%d fps", row.first) << row.first << row.second;
    }

    // A precise timer at 1000 / fps ms; with a camera that answers at once, one request per tick.
    void pacing()
    {
        QFETCH(int, fps);
        QFETCH(int, intervalMs);
        PictureServer server([](int) { return Answer(); });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown shown(&stream);
        server.clock.start();
        stream.startJpegStream(server.url(), fps);
        QCOMPARE(stream.intervalTimer().interval(), intervalMs);
        QCOMPARE(stream.intervalTimer().timerType(), Qt::PreciseTimer);
        if (fps < 10)
            return;
        QTest::qWait(1000);
        stream.stopJpegStream();
        // Never more than one request a tick; with loopback answering within a tick, a good share of them (the
        // lower bound leaves room for a loaded machine), never an older picture after a newer one. On a loaded
        // machine two replies in flight may end the other way round: the later request's picture is shown and
        // the earlier one dropped, as a late reply is.
        QVERIFY2(server.requests >= fps / 4 && server.requests <= fps + 1, qPrintable(QString::number(server.requests)));
        QVERIFY(shown.numbers.size() >= server.requests - 2);
        QVERIFY(!shown.numbers.isEmpty() && shown.numbers.first() >= 1);
        for (int i = 1; i < shown.numbers.size(); ++i)
            QVERIFY2(shown.numbers[i] > shown.numbers[i - 1], qPrintable(QString::number(shown.numbers[i])));
    }

    void requestsInFlight_data()
    {
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("default") << QVariant() << 2;
        QTest::newRow("3") << QVariant(3) << 3;
        QTest::newRow("0") << QVariant(0) << 0;
    }

    // A camera that stops answering: no more requests than the limit, whatever the rate.
    void requestsInFlight()
    {
        QFETCH(QVariant, limit);
        QFETCH(int, expected);
        if (limit.isValid())
            QSettings(m_tuning, QSettings::IniFormat).setValue("MAX_MULTI_REQUEST_NUM", limit);
        PictureServer server([](int) { Answer a; a.silent = true; return a; });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        stream.startJpegStream(server.url(), 30);
        QTest::qWait(600);
        QCOMPARE(server.requests, expected);
        QCOMPARE(stream.requestsInFlight(), expected);
        QCOMPARE(stream.watchdogTimer().isActive(), expected > 0);
    }

    // With one picture buffered, replies for requests 1, 3, 2 show 1 and 3; 2 comes too late.
    void lateReplyDropped()
    {
        QSettings(m_tuning, QSettings::IniFormat).setValue("MAX_MULTI_REQUEST_NUM", 3);
        PictureServer server([](int n) {
            Answer a;
            a.silent = n > 3;
            a.after = n == 2 ? 3 : 0;
            return a;
        });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown shown(&stream);
        stream.startJpegStream(server.url(), 30);
        QVERIFY(QTest::qWaitFor([&] { return server.requests >= 6; }, test_time::waitMs(10000)));
        QTest::qWait(400);
        QCOMPARE(shown.numbers, (QList<int>{1, 3}));
    }

    // With three pictures buffered, a lone picture is shown by its age at the next reply, not by a timer.
    void ageRule()
    {
        QSettings tuning(m_tuning, QSettings::IniFormat);
        tuning.setValue("RESPONSE_BUFFER_NUM", 3);
        tuning.setValue("MAX_RESPONSE_BUFFER_TIME_MS", 300);
        tuning.sync();
        PictureServer server([](int n) { Answer a; a.silent = n > 2; return a; });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown shown(&stream);
        stream.startJpegStream(server.url(), 1);
        QVERIFY(QTest::qWaitFor([&] { return server.requests >= 1; }, test_time::waitMs(5000)));
        // Picture 1 grows older than 300 ms: still not shown while no second reply can have come.
        QElapsedTimer aged;
        aged.start();
        while (aged.elapsed() < 400 && server.requests == 1) {
            QVERIFY(shown.numbers.isEmpty());
            QTest::qWait(20);
        }
        QVERIFY(QTest::qWaitFor([&] { return !shown.numbers.isEmpty(); }, test_time::waitMs(3000)));
        QCOMPARE(server.requests, 2);
        QCOMPARE(shown.numbers, QList<int>{1});
    }

    void notAPicture_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("contentLength");
        const QByteArray picture = bigPicture();
        QTest::newRow("text") << QByteArray("200 OK") << QByteArray("no picture here") << -1;
        QTest::newRow("cut JPEG") << QByteArray("200 OK") << numberedPicture(3).left(100) << -1;
        QTest::newRow("half a JPEG") << QByteArray("200 OK") << picture.left(picture.size() / 2) << -1;
        QTest::newRow("Content-Length of half") << QByteArray("200 OK") << picture << int(picture.size() / 2);
        QTest::newRow("HTTP 503") << QByteArray("503 Service Unavailable") << numberedPicture(3) << -1;
    }

    // Failed replies are dropped and show nothing, not a blank picture; the pictures after them are shown.
    void notAPicture()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(int, contentLength);
        PictureServer server([&](int n) {
            Answer a;
            if (n <= 3) {
                a.status = status;
                a.body = body;
                a.contentLength = contentLength;
            }
            a.silent = n > 5;
            return a;
        });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown shown(&stream);
        stream.startJpegStream(server.url(), 30);
        QVERIFY(QTest::qWaitFor([&] { return shown.numbers.size() >= 2; }, test_time::waitMs(3000)));
        QCOMPARE(shown.numbers, (QList<int>{4, 5}));
    }

    void cutPictures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        const QByteArray picture = bigPicture();
        const QByteArray end("\xFF\xD9", 2);
        const int scan = picture.indexOf("\xFF\xDA"); // start-of-scan marker, then its header
        QVERIFY(scan > 0);
        const int scanData = scan + 2 + (uchar(picture[scan + 2]) << 8 | uchar(picture[scan + 3]));
        QTest::newRow("whole") << picture << true;
        QTest::newRow("whole, CR LF after") << picture + "\r\n" << true;
        QTest::newRow("whole, CR LF NUL after") << picture + QByteArray("\r\n\0", 3) << true;
        QTest::newRow("in the headers, FF D9 after") << picture.left(scan / 2) + end << false;
        QTest::newRow("at the start of the scan data, FF D9 after") << picture.left(scanData) + end << false;
        QTest::newRow("mid-scan, FF D9 after") << picture.left(picture.size() / 2) + end << false;
        QTest::newRow("mid-scan, FF D9 CR LF after") << picture.left(picture.size() / 2) + end + "\r\n" << false;
        QTest::newRow("100 bytes short of the end, FF D9 after") << picture.left(picture.size() - 102) + end << false;
        QTest::newRow("just before FF D9") << picture.left(picture.size() - 2) << false;
    }

    // A picture cut anywhere is a failed reply, even when it ends with the end-of-image marker; a whole
    // one followed by a line break is shown.
    void cutPictures()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        const QImage whole = ClMJpegStream::decodePicture(bigPicture());
        QCOMPARE(whole.size(), QSize(640, 480));
        PictureServer server([&](int n) {
            Answer a;
            if (n == 1)
                a.body = body;
            a.silent = n > 3;
            return a;
        });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown pictures(&stream);
        stream.startJpegStream(server.url(), 10);
        QVERIFY(QTest::qWaitFor([&] { return pictures.numbers.contains(3); }, test_time::waitMs(5000)));
        QCOMPARE(pictures.numbers, shown ? (QList<int>{-1, 2, 3}) : (QList<int>{2, 3}));
        if (shown)
            QCOMPARE(pictures.images.first(), whole);
    }

    // The camera's own pictures, at the size of its Wi-Fi stream.
    void cameraPictures()
    {
        NetCamera camera;
        QVERIFY2(camera.start({{"wifi_width", 320}, {"wifi_height", 240}}), qPrintable(camera.errorText()));
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown shown(&stream);
        stream.startJpegStream(QStringLiteral("http://127.0.0.2/mjpeg/image.jpg"), 10);
        QVERIFY(QTest::qWaitFor([&] { return shown.images.size() >= 5; }, test_time::waitMs(5000)));
        stream.stopJpegStream();
        for (const QImage &image : qAsConst(shown.images))
            QCOMPARE(image.size(), QSize(320, 240));
    }

    // Stop and start within one tick: replies to the old requests are never shown.
    void restartDiscardsOldReplies()
    {
        PictureServer server([](int) { Answer a; a.delayMs = 300; return a; });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        Shown shown(&stream);
        stream.startJpegStream(server.url(), 30);
        QVERIFY(QTest::qWaitFor([&] { return server.requests >= 2; }, test_time::waitMs(3000)));
        stream.stopJpegStream();
        stream.startJpegStream(server.url(), 30);
        QVERIFY(QTest::qWaitFor([&] { return shown.numbers.size() >= 3; }, test_time::waitMs(5000)));
        stream.stopJpegStream();
        QVERIFY(!shown.numbers.contains(1) && !shown.numbers.contains(2));
    }

    // A camera that stops answering ends the stream 20 s after the last request, once.
    void watchdog()
    {
        PictureServer server([](int n) { Answer a; a.silent = n > 3; return a; });
        QVERIFY(server.listen());
        ClMJpegStream stream;
        stream.setTuningFilePath(m_tuning);
        QCOMPARE(stream.watchdogTimer().interval(), 20000);
        QVERIFY(stream.watchdogTimer().isSingleShot());
        QSignalSpy errors(&stream, &ClMJpegStream::sigError);
        server.clock.start();
        stream.startJpegStream(server.url(), 30);
        QVERIFY(errors.wait(test_time::waitMs(25000)));
        const qint64 sinceLastRequest = server.clock.elapsed() - server.requestTimes.last();
        QVERIFY2(sinceLastRequest >= 19000 && sinceLastRequest <= 23000, qPrintable(QString::number(sinceLastRequest)));
        QCOMPARE(server.requests, 5);
        QVERIFY(!stream.isRunning());
        QVERIFY(!stream.intervalTimer().isActive());
        QTest::qWait(200);
        QCOMPARE(errors.size(), 1);
    }

private:
    QString m_tuning;
};

QTEST_MAIN(TestMJpegStream)
#include "test_mjpeg_stream.moc"
