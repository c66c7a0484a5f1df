// The sim backend of the device layer against real simulated cameras.
#include "pemrol/pemrol.h"
#include "platform/devices/devices_seam.h"
#include "tests/peers/camsim_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

using platform::DeviceWatcher;
using platform::VideoInput;

// The tests share one sim folder and compare exact counts of inputs, so each has to leave no live
// camera or stray file there for the next.
class TestDevicesSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once, ahead of all tests, because the folder, the listing and the default watcher
        // are all used here without options of their own.
        qputenv("MORVU_PLATFORM", "sim");
        QVERIFY(!platform::simFolder().isEmpty());
    }

    void listsCamerasInNameOrder()
    {
        CamsimProcess b, a;
        // Started in the reverse of name order, so a listing by start time would fail the checks
        // below.
        QVERIFY(b.start({}, QStringLiteral("camB")));
        QVERIFY(a.start({}, QStringLiteral("camA")));
        // Files that are not camera sockets are not devices.
        QFile other(QDir(platform::simFolder()).filePath(QStringLiteral("notes.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        const QList<VideoInput> inputs = platform::videoInputs();
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs[0].node, a.socketPath());
        QCOMPARE(inputs[1].node, b.socketPath());
        QCOMPARE(inputs[0].friendlyName, QStringLiteral("Morvu Camera"));
        // The name given at start takes the place a USB port has in a real path, which keeps two
        // cameras with equal ids apart.
        QCOMPARE(inputs[0].devicePath, QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&sim-camA&0&0000#0"));
        QCOMPARE(inputs[1].devicePath, QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&sim-camB&0&0000#0"));
        // Cleared away because the folder is used by the tests that follow.
        QVERIFY(other.remove());
    }

    void skipsAStaleSocket()
    {
        CamsimProcess killed, live;
        QVERIFY(killed.start({}, QStringLiteral("cam1")));
        QVERIFY(live.start({}, QStringLiteral("cam2")));
        killed.process().kill();   // leaves its socket behind
        QVERIFY(killed.process().waitForFinished(test_time::waitMs(5000)));
        // Makes sure the case is the intended one: the file is still there, so the listing must
        // tell a dead socket from a live one by more than its presence.
        QVERIFY(QFileInfo::exists(killed.socketPath()));

        const QList<VideoInput> inputs = platform::videoInputs();
        QCOMPARE(inputs.size(), 1);
        QCOMPARE(inputs[0].node, live.socketPath());
        // The killed process can't tidy up after itself, so the test does it.
        QVERIFY(QFile::remove(killed.socketPath()));
    }

    void watcherSeesPlugAndUnplug_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("stopped") << false;
        QTest::newRow("killed, its socket file left behind") << true;
    }

    // However the camera's process ends, that is an unplug; the camera
    // started again under the same name is a new attach.
    void watcherSeesPlugAndUnplug()
    {
        QFETCH(bool, killed);
        // Made before the camera starts, so that the camera's arrival is a change and not part of
        // what the watcher first finds.
        DeviceWatcher watcher;
        QCOMPARE(watcher.mechanism(), "sim");
        QSignalSpy spy(&watcher, &DeviceWatcher::devicesChanged);

        CamsimProcess camera;
        QVERIFY(camera.start({}, QStringLiteral("plugged")));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        QCOMPARE(platform::videoInputs().size(), 1);

        spy.clear();
        if (killed) {
            camera.process().kill();
            QVERIFY(camera.process().waitForFinished(test_time::waitMs(5000)));
            // In this row the socket file is still in place after the kill, so watching for files
            // that vanish would not be enough to report the unplug.
            QVERIFY(QFileInfo::exists(camera.socketPath()));
        } else {
            QVERIFY(camera.stop());
        }
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        QVERIFY(platform::videoInputs().isEmpty());

        spy.clear();
        CamsimProcess again;
        // The same name means the same socket path; in the killed row the old file is still lying
        // there when this camera starts.
        QVERIFY(again.start({}, QStringLiteral("plugged")));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        QCOMPARE(platform::videoInputs().size(), 1);
    }

    // The folder removed under the watcher: it is made again and still watched.
    void watcherOutlivesTheFolder()
    {
        DeviceWatcher watcher;
        QSignalSpy spy(&watcher, &DeviceWatcher::devicesChanged);
        const QString folder = platform::simFolder();
        QVERIFY(QDir(folder).removeRecursively());
        // Waited for before any camera is started, so the folder's return is the watcher's doing
        // and not the camera's.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder).isDir(), test_time::waitMs(5000));

        CamsimProcess camera;
        QVERIFY(camera.start({}, QStringLiteral("back")));
        // The new folder is a different one under the old path, so a watch held on the removed
        // folder would not report this camera.
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        QCOMPARE(platform::videoInputs().size(), 1);
    }

    void boundFilterOpensInTheLibrary()
    {
        CamsimProcess camera;
        QVERIFY(camera.start({}, QStringLiteral("bound")));
        const QList<VideoInput> inputs = platform::videoInputs();
        QCOMPARE(inputs.size(), 1);

        KsCaptureFilter *filter = platform::bindCaptureFilter(inputs[0]);
        QVERIFY(filter);
        PemrolHandle *handle = nullptr;
        QCOMPARE(Pemrol_GetCtrlByCaptureFilter(filter, &handle, nullptr), int(PEMROL_OK));
        // The test gives up its filter as soon as it has the handle and closes the handle
        // afterwards, so the handle must not depend on the caller keeping the filter.
        filter->ops->release(filter);
        Pemrol_PutCtrl(handle);

        QVERIFY(camera.stop());
        // The entry was listed while the camera ran and is now out of date; binding it must give
        // null, so callers have to check the result even for an input they have just listed.
        QCOMPARE(platform::bindCaptureFilter(inputs[0]), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDevicesSim)
#include "test_devices_sim.moc"
