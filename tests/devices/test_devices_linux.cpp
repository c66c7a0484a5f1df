// The linux backend of the device layer over a fake sysfs tree with the
// capability query stood in for, and the watcher's fallbacks on private folders.
#include "platform/devices/devices_seam.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/peers/test_time.h"

using platform::DeviceWatcher;
using platform::DeviceWatchOptions;
using platform::VideoInput;

namespace {

// Makes the missing parent folders first, so callers can name a deep path in an empty tree. An
// existing file is overwritten, which lets two nodes of one interface write the same attribute
// files twice. Empty content also succeeds, since 0 bytes written equals a size of 0; the watcher
// tests use that to create bare node files.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A sysfs tree laid out as the kernel does: devices under devices/, the
// class folder holding links to them, each node linking to its device.
class FakeSysfs {
public:
    // The root that is handed to the code under test in place of the real sysfs mount. The tree is
    // deleted with this object, so it has to outlive any listing or watcher that reads it.
    QString root() const { return m_dir.path(); }

    // A node of a USB video function: <usb device>/<port>:1.<iface>/video4linux/<node>.
    void addUsbNode(const QString &port, const QByteArray &vendor, const QByteArray &product, int iface,
                    const QString &node, int index, const QByteArray &name)
    {
        // The ids go in the USB device's folder and the interface number one level below it, so a
        // reader starting from the node has to climb from the interface to its parent to find the
        // vendor. The checks here and in the other helpers return from the function they stand in,
        // so these helpers must stay void.
        const QString device = root() + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + usbChain(port);
        QVERIFY(writeFile(device + QStringLiteral("/idVendor"), vendor + '\n'));
        QVERIFY(writeFile(device + QStringLiteral("/idProduct"), product + '\n'));
        const QString interface = device + QStringLiteral("/%1:1.%2").arg(port).arg(iface);
        // Written as two hexadecimal digits, so interface 2 becomes "02" and 10 would become "0a".
        QVERIFY(writeFile(interface + QStringLiteral("/bInterfaceNumber"),
                          QByteArray::number(iface, 16).rightJustified(2, '0') + '\n'));
        addNode(interface, node, index, name);
    }

    void addPlatformNode(const QString &device, const QString &node, const QByteArray &name)
    {
        // A device with no idVendor, idProduct or bInterfaceNumber anywhere above it, for the case
        // where a path can't be built from USB ids.
        addNode(root() + QStringLiteral("/devices/platform/") + device, node, 0, name);
    }

    // Removes the class link alone; the device's own folder stays. A node can't be added again to
    // the same device afterwards, because its "device" link still exists and making it a second
    // time fails.
    void removeNode(const QString &node) { QVERIFY(QFile::remove(classDir() + node)); }

private:
    QString classDir() const { return root() + QStringLiteral("/class/video4linux/"); }

    // "1-1.2" sits under "1-1", which sits under the bus.
    static QString usbChain(const QString &port)
    {
        // The list grows from the front: each pass cuts the first entry at its last dot and puts
        // the result before it, until no dot is left. "1-1.2" gives "1-1/1-1.2", and "1-1.2.3"
        // would give "1-1/1-1.2/1-1.2.3". A port without a dot, such as "2-3", stays a single
        // folder.
        QStringList chain{port};
        for (int dot = port.lastIndexOf(QLatin1Char('.')); dot > 0; dot = chain.first().lastIndexOf(QLatin1Char('.')))
            chain.prepend(chain.first().left(dot));
        return chain.join(QLatin1Char('/'));
    }

    void addNode(const QString &deviceDir, const QString &node, int index, const QByteArray &name)
    {
        const QString nodeDir = deviceDir + QStringLiteral("/video4linux/") + node;
        QVERIFY(writeFile(nodeDir + QStringLiteral("/name"), name + '\n'));
        QVERIFY(writeFile(nodeDir + QStringLiteral("/index"), QByteArray::number(index) + '\n'));
        QVERIFY(writeFile(nodeDir + QStringLiteral("/uevent"),
                          "MAJOR=81\nMINOR=0\nDEVNAME=" + node.toUtf8() + '\n'));
        // The target is relative to the folder that holds the link: up from the node to
        // video4linux, then up again to deviceDir. It thus resolves to the interface for a USB
        // node and to the platform device otherwise.
        QVERIFY(QFile::link(QStringLiteral("../.."), nodeDir + QStringLiteral("/device")));
        QDir().mkpath(classDir());
        // Made last, when the attribute files are complete, so whoever finds a node through the
        // class folder finds its files too.
        QVERIFY(QFile::link(nodeDir, classDir() + node));
    }

    QTemporaryDir m_dir;
};

// What the viewer reads from a device path: the 4 characters after
// "vid_" and "pid_" (case-sensitive) as hexadecimal numbers.
bool parseIds(const QString &path, int *vendor, int *product)
{
    // For "usb#vid_09a1&pid_0208..." the first marker is at 4, so the digits are taken from 8:
    // "09a1" gives 0x09A1. The markers must be in lower case, while the digits may be in either.
    const int v = path.indexOf(QLatin1String("vid_"));
    const int p = path.indexOf(QLatin1String("pid_"));
    bool okV = false, okP = false;
    // Without both markers the outputs are left untouched; with both they are written even when
    // the digits don't parse, so callers go by the return value.
    if (v < 0 || p < 0)
        return false;
    *vendor = path.mid(v + 4, 4).toUShort(&okV, 16);
    *product = path.mid(p + 4, 4).toUShort(&okP, 16);
    return okV && okP;
}

// The two sets differ only in the capture kind, so a node that is left out is left out for that
// and not for missing streaming.
constexpr quint32 kCapture = platform::kV4l2CapVideoCapture | 0x04000000u;  // with streaming
constexpr quint32 kMeta = platform::kV4l2CapMetaCapture | 0x04000000u;

} // namespace

// The listing tests pass in root folders and a query function, so they need no video hardware; the
// watcher tests change real files in temporary folders and wait for the signal in the event loop.
class TestDevicesLinux : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. It drops a value inherited from the shell
    // as well as the "sim" that the last test sets, either of which could change the mechanism
    // picked automatically.
    void init() { qunsetenv("MORVU_PLATFORM"); }

    void listsCaptureNodesInNodeOrder()
    {
        FakeSysfs sysfs;
        sysfs.addUsbNode(QStringLiteral("1-1.2"), "09a1", "0208", 0, QStringLiteral("video0"), 0, "Morvu Camera");
        sysfs.addUsbNode(QStringLiteral("1-1.2"), "09a1", "0208", 0, QStringLiteral("video1"), 1, "Morvu Camera");
        sysfs.addUsbNode(QStringLiteral("2-3"), "046D", "0825", 2, QStringLiteral("video2"), 0, "Other Webcam");
        sysfs.addUsbNode(QStringLiteral("2-4"), "046d", "0826", 0, QStringLiteral("video3"), 0, "Locked Webcam");
        sysfs.addPlatformNode(QStringLiteral("vivid.0"), QStringLiteral("video10"), "vivid-000-vid-cap");
        const QHash<QString, quint32> caps{{QStringLiteral("/fakedev/video0"), kCapture},
                                           {QStringLiteral("/fakedev/video1"), kMeta},
                                           {QStringLiteral("/fakedev/video2"), kCapture},
                                           {QStringLiteral("/fakedev/video10"), kCapture}};
        QStringList asked;
        const auto query = [&](const QString &node, quint32 *c) {
            // Every call is recorded, also the failing ones, so the test can check which nodes
            // were asked about and in what order. For an unknown node the capabilities are set to
            // 0 and false is returned.
            asked.append(node);
            *c = caps.value(node);
            return caps.contains(node);   // video3 can't be opened
        };

        const QList<VideoInput> inputs = platform::linuxVideoInputs(sysfs.root(), QStringLiteral("/fakedev"), query);

        // The order is by number: sorted as text, video10 would come between video1 and video2.
        // The metadata node is asked about as well.
        QCOMPARE(asked, (QStringList{"/fakedev/video0", "/fakedev/video1", "/fakedev/video2", "/fakedev/video3",
                                     "/fakedev/video10"}));
        // Of the five nodes, video1 drops out because it has no capture capability and video3
        // because its query fails.
        QCOMPARE(inputs.size(), 3);
        QCOMPARE(inputs[0].node, QStringLiteral("/fakedev/video0"));
        QCOMPARE(inputs[0].friendlyName, QStringLiteral("Morvu Camera"));
        // Built from the ids, the interface number and the port "1-1.2"; the node name isn't part
        // of it.
        QCOMPARE(inputs[0].devicePath, QStringLiteral("usb#vid_09a1&pid_0208&mi_00#6&1-1.2&0&0000#0"));
        QCOMPARE(inputs[1].node, QStringLiteral("/fakedev/video2"));
        // The tree holds "046D" in upper case, and the path must carry it in lower case. Interface
        // 2 shows up as mi_02.
        QCOMPARE(inputs[1].devicePath, QStringLiteral("usb#vid_046d&pid_0825&mi_02#6&2-3&0&0000#0"));
        QCOMPARE(inputs[2].node, QStringLiteral("/fakedev/video10"));
        QCOMPARE(inputs[2].friendlyName, QStringLiteral("vivid-000-vid-cap"));
        QCOMPARE(inputs[2].devicePath, QStringLiteral("platform#vivid.0#video10"));

        int vendor = 0, product = 0;
        QVERIFY(parseIds(inputs[0].devicePath, &vendor, &product));
        QCOMPARE(vendor, 0x09A1);
        QCOMPARE(product, 0x0208);
        QVERIFY(parseIds(inputs[1].devicePath, &vendor, &product));
        QCOMPARE(vendor, 0x046D);
        // "platform#vivid.0#video10" has neither marker, so such a device yields no ids.
        QVERIFY(!parseIds(inputs[2].devicePath, &vendor, &product));
    }

    // The same camera on the same port keeps its path when it comes back on another node.
    void pathStaysWithThePort()
    {
        const auto all = [](const QString &, quint32 *c) { *c = kCapture; return true; };
        FakeSysfs first, second;
        first.addUsbNode(QStringLiteral("3-2"), "09a1", "0208", 0, QStringLiteral("video0"), 0, "Morvu Camera");
        // A second, identical camera takes video0 here and pushes the one on port 3-2 to video4.
        // Since ids, name and interface are equal, only the port can tell the two paths apart.
        second.addUsbNode(QStringLiteral("1-1"), "09a1", "0208", 0, QStringLiteral("video0"), 0, "Morvu Camera");
        second.addUsbNode(QStringLiteral("3-2"), "09a1", "0208", 0, QStringLiteral("video4"), 0, "Morvu Camera");
        const auto before = platform::linuxVideoInputs(first.root(), QStringLiteral("/dev"), all);
        const auto after = platform::linuxVideoInputs(second.root(), QStringLiteral("/dev"), all);
        QCOMPARE(before.size(), 1);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[1].devicePath, before[0].devicePath);
        QVERIFY(after[0].devicePath != after[1].devicePath);
    }

    void emptyWithoutVideoClass()
    {
        QTemporaryDir empty;
        const auto all = [](const QString &, quint32 *c) { *c = kCapture; return true; };
        // The query would accept any node, so the empty result comes from the absent class folder
        // alone.
        QVERIFY(platform::linuxVideoInputs(empty.path(), QStringLiteral("/dev"), all).isEmpty());
    }

    void bindingAMissingNodeFails()
    {
        VideoInput input;
        input.node = QStringLiteral("/nonexistent/video0");
        QCOMPARE(platform::bindCaptureFilter(input), nullptr);
        QCOMPARE(platform::bindCaptureFilter(VideoInput()), nullptr);
    }

    void inotifyWatcherSeesNodesComeAndGo()
    {
        QTemporaryDir dev;
        DeviceWatchOptions options;
        options.mechanism = DeviceWatchOptions::Inotify;
        options.devRoot = dev.path();
        DeviceWatcher watcher(options);
        QCOMPARE(watcher.mechanism(), "inotify");
        QSignalSpy spy(&watcher, &DeviceWatcher::devicesChanged);

        // The wait counts only signals that arrive after it begins, so each change is made first
        // and its notice is then picked up in the event loop.
        QVERIFY(writeFile(dev.filePath(QStringLiteral("video7")), {}));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        // A folder that appears later (the first USB device on a bus) is watched as well.
        QVERIFY(QDir(dev.path()).mkpath(QStringLiteral("bus/usb/001")));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        spy.clear();
        // mkpath made bus, usb and 001 in one go, so the watcher must also have taken up the
        // folders nested inside the new one for this file to be noticed.
        QVERIFY(writeFile(dev.filePath(QStringLiteral("bus/usb/001/002")), {}));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        QVERIFY(QFile::remove(dev.filePath(QStringLiteral("video7"))));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
    }

    void pollWatcherSeesSysfsListingChange()
    {
        FakeSysfs sysfs;
        DeviceWatchOptions options;
        options.mechanism = DeviceWatchOptions::Poll;
        options.sysfsRoot = sysfs.root();
        // A short interval, so that a change shows up well within the wait.
        options.pollMs = 20;
        DeviceWatcher watcher(options);
        QCOMPARE(watcher.mechanism(), "poll");
        QSignalSpy spy(&watcher, &DeviceWatcher::devicesChanged);

        // The class folder doesn't exist when the watcher is made; it appears along with this
        // first node.
        sysfs.addUsbNode(QStringLiteral("1-1"), "09a1", "0208", 0, QStringLiteral("video0"), 0, "Morvu Camera");
        QVERIFY(spy.wait(test_time::waitMs(5000)));
        // Only the class link goes, so the watcher has to notice the change in that folder's
        // listing and not in the device folders.
        sysfs.removeNode(QStringLiteral("video0"));
        QVERIFY(spy.wait(test_time::waitMs(5000)));
    }

    void automaticChoice_data()
    {
        QTest::addColumn<bool>("udevRunning");
        QTest::addColumn<QByteArray>("devFsType");
        QTest::addColumn<QByteArray>("mechanism");
        // The monitor itself needs only a netlink socket, so it is made whether or not udev runs.
        QTest::newRow("udev") << true << QByteArray("devtmpfs") << QByteArray("udev");
        QTest::newRow("devtmpfs") << false << QByteArray("devtmpfs") << QByteArray("inotify");
        QTest::newRow("plain tmpfs") << false << QByteArray("tmpfs") << QByteArray("poll");
    }

    void automaticChoice()
    {
        QFETCH(bool, udevRunning);
        QFETCH(QByteArray, devFsType);
        QFETCH(QByteArray, mechanism);
        QTemporaryDir dir;
        const QString dev = dir.filePath(QStringLiteral("dev"));
        QVERIFY(QDir().mkpath(dev));
        if (udevRunning)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("control")), {}));
        DeviceWatchOptions options;
        // Without udev the option names a file that is never created; the presence of this file is
        // what stands for a running udev.
        options.udevControl = dir.filePath(udevRunning ? QStringLiteral("control") : QStringLiteral("none"));
        options.mountInfo = dir.filePath(QStringLiteral("mountinfo"));
        options.devRoot = dev;
        options.sysfsRoot = dir.path();
        // Two mounts lie on the same folder, and the later one is on top and must decide. Taking
        // the first would read tmpfs in each row and make the "devtmpfs" row choose poll. The
        // first entry also has an optional field, "shared:2", before the "-", so the type can't be
        // found by counting columns from the left.
        QVERIFY(writeFile(options.mountInfo,
                          "22 1 0:21 / /proc rw - proc proc rw\n"
                          "23 1 0:6 / " + QFile::encodeName(dev) + " rw,nosuid shared:2 - tmpfs x rw\n"
                          "24 23 0:7 / " + QFile::encodeName(dev) + " rw - " + devFsType + " udev rw\n"));
        DeviceWatcher watcher(options);
        QCOMPARE(QByteArray(watcher.mechanism()), mechanism);
    }

    void automaticUnderSimWatchesTheFolder()
    {
        qputenv("MORVU_PLATFORM", "sim");
        QTemporaryDir dir;
        DeviceWatchOptions options;
        options.simFolder = dir.filePath(QStringLiteral("cams"));
        DeviceWatcher watcher(options);
        QCOMPARE(watcher.mechanism(), "sim");
        QFileInfo folder(options.simFolder);
        // Nothing in the test creates "cams", so the watcher must have made it.
        QVERIFY(folder.isDir());
        // The mask covers the group and other permission bits: the folder must be open to its
        // owner alone.
        QCOMPARE(folder.permissions() & 0x0077, QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestDevicesLinux)
#include "test_devices_linux.moc"
