// The capture path end to end against a running simulated camera: every
// offered size and format, every offered rate, many short starts and stops,
// and the camera going away while it streams.
#include "tests/peers/camsim_process.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

#include "tests/peers/test_time.h"

using namespace platform::capture;

namespace {

// What reached the GUI thread through the driver's sigImage.
struct Arrivals {
    int count = 0;
    QImage last;
    QList<qint64> atMs;
};

// Mean of the red, green and blue values of some rows.
double meanOfRows(const QImage &image, int first, int count)
{
    double sum = 0;
    for (int row = first; row < first + count; ++row) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
    }
    return sum / (3.0 * image.width() * count);
}

// The colour of one of the picture's eight vertical bars, halfway down; of two
// points in the bar the brighter, as the moving dark bar may cover one.
QRgb barColour(const QImage &image, int bar)
{
    const int y = image.height() / 2;
    const QRgb a = image.pixel((4 * bar + 1) * image.width() / 32, y);
    const QRgb b = image.pixel((4 * bar + 3) * image.width() / 32, y);
    return qGray(a) >= qGray(b) ? a : b;
}

QString formatName(int code)
{
    switch (code) {
    case ClUvcDriver::FormatYUY2:
        return QStringLiteral("YUY2");
    case ClUvcDriver::FormatYUYV:
        return QStringLiteral("YUYV");
    case ClUvcDriver::FormatMJPG:
        return QStringLiteral("MJPG");
    }
    return QStringLiteral("other");
}

} // namespace

class TestUsbCaptureSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachSizeAndFormat_data();
    void eachSizeAndFormat();
    void eachRate_data();
    void eachRate();
    void hundredStartsAndStops();
    void unplugWhileStreaming();

private:
    std::unique_ptr<ClUvcDriverMorvu> openedDriver();
    void startAndWatch(ClUvcDriverMorvu &driver, Arrivals *arrivals);

    CamsimProcess m_camera;
    QString m_devicePath;
    QList<stFormatInfo> m_formats;
};

void TestUsbCaptureSim::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    QVERIFY(m_camera.start({}));
    QDeadlineTimer deadline(test_time::waitMs(5000));
    while (backend().videoInputs().isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    const QList<platform::VideoInput> inputs = backend().videoInputs();
    QCOMPARE(inputs.size(), 1);
    m_devicePath = inputs.first().devicePath;
    auto driver = openedDriver();
    QVERIFY(driver);
    m_formats = driver->formatList();
    QVERIFY(!m_formats.isEmpty());
}

std::unique_ptr<ClUvcDriverMorvu> TestUsbCaptureSim::openedDriver()
{
    auto driver = std::make_unique<ClUvcDriverMorvu>();
    driver->setDevicePath(m_devicePath);
    if (!driver->openDevice())
        return nullptr;
    return driver;
}

void TestUsbCaptureSim::startAndWatch(ClUvcDriverMorvu &driver, Arrivals *arrivals)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(&driver, &ClUvcDriver::sigImage, this, [arrivals, clock](QImage img, double) {
        ++arrivals->count;
        arrivals->last = img;
        arrivals->atMs.append(clock->elapsed());
    });
}

void TestUsbCaptureSim::eachSizeAndFormat_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    for (const stFormatInfo &format : m_formats) {
        QTest::addRow("%s %dx%d", qPrintable(formatName(format.nFormatCode)), format.nInputWidth,
                      format.nInputHeight)
            << format.nFormatCode << format.nInputWidth << format.nInputHeight;
    }
}

void TestUsbCaptureSim::eachSizeAndFormat()
{
    QFETCH(int, code);
    QFETCH(int, width);
    QFETCH(int, height);

    auto driver = openedDriver();
    QVERIFY(driver);
    driver->setFormatParams(code, width, height, 333333);
    Arrivals arrivals;
    startAndWatch(*driver, &arrivals);
    QVERIFY(driver->startCapture());
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.count >= 4, test_time::waitMs(5000));
    driver->stopCapture();

    const QImage &image = arrivals.last;
    QCOMPARE(image.size(), QSize(width, height));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // Upright: the white marker rows are at the top and nowhere near the bottom.
    QVERIFY2(meanOfRows(image, 0, 8) > 225, qPrintable(QString::number(meanOfRows(image, 0, 8))));
    QVERIFY(meanOfRows(image, height - 8, 8) < 200);
    QVERIFY(meanOfRows(image, 8, 1) < 225);
    // Colours in their places: the camera's sixth bar of eight is red, its seventh blue.
    const QRgb red = barColour(image, 5);
    const QRgb blue = barColour(image, 6);
    QVERIFY2(qRed(red) > 150 && qBlue(red) < 50 && qGreen(red) < 50, qPrintable(QString::number(red, 16)));
    QVERIFY2(qBlue(blue) > 150 && qRed(blue) < 50 && qGreen(blue) < 50, qPrintable(QString::number(blue, 16)));
}

void TestUsbCaptureSim::eachRate_data()
{
    QTest::addColumn<int>("fps");
    for (int fps : {1, 2, 3, 5, 10, 15, 30})
        QTest::addRow("%d fps", fps) << fps;
}

void TestUsbCaptureSim::eachRate()
{
    QFETCH(int, fps);
    // The viewer starts with the first entry's format code; a small size keeps it quick.
    const int code = m_formats.first().nFormatCode;
    auto driver = openedDriver();
    QVERIFY(driver);
    driver->setFormatParams(code, 640, 360, 10000000 / fps);
    Arrivals arrivals;
    startAndWatch(*driver, &arrivals);
    QVERIFY(driver->startCapture());
    // About one second of pictures after the second, at least three intervals;
    // the first interval is left out, as start-up may deliver it early.
    const int wanted = qMax(5, fps + 2);
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.count >= wanted, test_time::waitMs(3000 + wanted * 2000 / fps));
    driver->stopCapture();

    const double seconds = (arrivals.atMs.at(wanted - 1) - arrivals.atMs.at(1)) / 1000.0;
    const double measured = (wanted - 2) / seconds;
    // Generous bounds: a loaded machine (sanitizers, parallel tests) shifts single pictures.
    QVERIFY2(measured > fps * 0.6 && measured < fps * 1.4,
             qPrintable(QStringLiteral("%1 fps measured").arg(measured)));
    QCOMPARE(arrivals.last.size(), QSize(640, 360));
}

void TestUsbCaptureSim::hundredStartsAndStops()
{
    const stFormatInfo smallest = m_formats.first();
    int started = 0;
    int watched = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        auto driver = openedDriver();
        QVERIFY(driver);
        driver->setFormatParams(smallest.nFormatCode, 320, 184, 333333);
        Arrivals arrivals;
        startAndWatch(*driver, &arrivals);
        QVERIFY2(driver->startCapture(), qPrintable(QStringLiteral("cycle %1").arg(cycle)));
        ++started;
        // Every other cycle waits for a picture; the rest stop at once, mid start-up.
        if (cycle % 2 == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(arrivals.count >= 1, test_time::waitMs(3000));
            ++watched;
        }
        // Every third cycle leaves the stop to the destruction.
        if (cycle % 3 != 0) {
            driver->stopCapture();
            QVERIFY(!driver->isRunning());
        }
        driver.reset();
        // Pictures queued before the stop die with the driver.
        QCoreApplication::processEvents();
    }
    QCOMPARE(started, 100);
    QCOMPARE(watched, 50);
}

void TestUsbCaptureSim::unplugWhileStreaming()
{
    auto driver = openedDriver();
    QVERIFY(driver);
    driver->setFormatParams(m_formats.first().nFormatCode, 640, 360, 333333);
    Arrivals arrivals;
    startAndWatch(*driver, &arrivals);
    QList<HRESULT> errors;
    connect(driver.get(), &ClUvcDriver::sigError, this, [&errors](HRESULT error) { errors.append(error); });
    QVERIFY(driver->startCapture());
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.count >= 1, test_time::waitMs(3000));

    QVERIFY(m_camera.stop());
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, test_time::waitMs(5000));
    QCOMPARE(errors.first(), E_DeviceNotConnected);
    driver->stopCapture();
    driver.reset();
}

QTEST_GUILESS_MAIN(TestUsbCaptureSim)
#include "test_usb_capture_sim.moc"
