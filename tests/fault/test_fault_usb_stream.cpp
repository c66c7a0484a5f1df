// The USB viewer's capture driver streaming from a simulated camera that is
// killed (SIGKILL, leaving its cable socket behind): the stream ends with the
// device-lost error, stopping and closing return, and the camera plugged in
// again streams anew.
#include "tests/fault/fault_tally.h"
#include "tests/peers/camsim_process.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"

#include <QtTest>

#include <memory>

#include "tests/peers/test_time.h"

using namespace platform::capture;

class TestFaultUsbStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("MORVU_PLATFORM", "sim"); }
    void init() { m_tally.begin(); }
    void cleanup() { m_tally.end(); }
    void cleanupTestCase() { m_tally.report(); }

    void killedWhileStreaming();

private:
    // A driver streaming from the only camera; the count of pictures it delivered.
    std::unique_ptr<ClUvcDriverMorvu> startStream(int *pictures, QList<HRESULT> *errors);

    FaultTally m_tally;
};

std::unique_ptr<ClUvcDriverMorvu> TestFaultUsbStream::startStream(int *pictures, QList<HRESULT> *errors)
{
    QDeadlineTimer deadline(test_time::waitMs(5000));
    while (backend().videoInputs().size() != 1 && !deadline.hasExpired())
        QTest::qWait(20);
    const QList<platform::VideoInput> inputs = backend().videoInputs();
    if (inputs.size() != 1)
        return nullptr;
    auto driver = std::make_unique<ClUvcDriverMorvu>();
    driver->setDevicePath(inputs.first().devicePath);
    if (!driver->openDevice() || driver->formatList().isEmpty())
        return nullptr;
    driver->setFormatParams(driver->formatList().first().nFormatCode, 640, 360, 333333);
    connect(driver.get(), &ClUvcDriver::sigImage, this, [pictures](QImage, double) { ++*pictures; });
    connect(driver.get(), &ClUvcDriver::sigError, this, [errors](HRESULT error) { errors->append(error); });
    if (!driver->startCapture())
        return nullptr;
    return driver;
}

void TestFaultUsbStream::killedWhileStreaming()
{
    CamsimProcess camera;
    QVERIFY(camera.start({}));
    int pictures = 0;
    QList<HRESULT> errors;
    auto driver = startStream(&pictures, &errors);
    QVERIFY(driver);
    QTRY_VERIFY_WITH_TIMEOUT(pictures >= 1, test_time::waitMs(5000));

    camera.process().kill();
    QVERIFY(camera.process().waitForFinished(test_time::waitMs(5000)));
    QVERIFY(faultWait([&] { return !errors.isEmpty(); }, test_time::waitMs(10000)));
    QCOMPARE(errors.first(), E_DeviceNotConnected);
    driver->stopCapture();
    driver.reset();

    // Plugged in again (a new socket beside the one left behind): it streams.
    CamsimProcess again;
    QVERIFY(again.start({}, QStringLiteral("cam2")));
    pictures = 0;
    errors.clear();
    auto second = startStream(&pictures, &errors);
    QVERIFY(second);
    QVERIFY(faultWait([&] { return pictures >= 1; }, test_time::waitMs(5000)));
    second->stopCapture();
}

QTEST_GUILESS_MAIN(TestFaultUsbStream)
#include "test_fault_usb_stream.moc"
