// DeviceWatcher: turns the system's device events into devicesChanged in the
// watcher's own thread. Every source reports a raw change to Private::changed;
// a single-shot timer coalesces a burst into one signal.
#include "platform/devices/devices.h"

#include "platform/backend.h"
#include "platform/devices/devices_seam.h"
#include "platform/ks/ks_sim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <libudev.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool isDevtmpfs(const QString &mountInfo, const QString &path)
{
    QFile file(mountInfo);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString target = QFileInfo(path).canonicalFilePath();
    bool result = false;
    // "id parent major:minor root mountpoint options [optional...] - fstype source superoptions";
    // the last mount at a point is the one that shows.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const int dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        QByteArray point = fields.at(4);
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        if (QFile::decodeName(point) == target)
            result = fields.at(dash + 1) == "devtmpfs";
    }
    return result;
}

class DeviceWatcher::Private {
public:
    Private(DeviceWatcher *q, const DeviceWatchOptions &options);
    ~Private();

    void changed();
    void coalesced();
    bool startUdev();
    void drainUdev();
    bool startInotify();
    void addInotifyWatches();
    void drainInotify();
    void startPoll();
    QStringList pollSnapshot() const;
    void startSim();
    void watchSimFolder();
    QStringList simSnapshot();
    bool holdCable(const QString &socket);
    void dropCable(const QString &socket);
    void cableActivity(const QString &socket);

    DeviceWatcher *q;
    DeviceWatchOptions options;
    const char *mechanism = "poll";
    QTimer *coalesce;                              // a child of q, so it moves with it
    QStringList snapshot;                          // poll and sim: the listing last reported
    std::function<QStringList()> takeSnapshot;     // poll and sim: the listing now
    udev *udevContext = nullptr;
    udev_monitor *monitor = nullptr;
    int inotifyFd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer *pollTimer = nullptr;
    QFileSystemWatcher *folderWatcher = nullptr;
    QTimer *stalledTimer = nullptr;                // sim: asks stalled cameras again
    // sim: a connection held to each camera listed, so that its end (the
    // camera's process gone, killed or not) is seen at once.
    struct Cable {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
    };
    QHash<QString, Cable> cables;
};

DeviceWatcher::Private::Private(DeviceWatcher *q, const DeviceWatchOptions &options) : q(q), options(options)
{
    coalesce = new QTimer(q);
    coalesce->setSingleShot(true);
    coalesce->setInterval(options.coalesceMs);
    QObject::connect(coalesce, &QTimer::timeout, q, [this] { coalesced(); });

    using M = DeviceWatchOptions;
    M::Mechanism wanted = options.mechanism;
    if (wanted == M::Automatic && useSim())
        wanted = M::SimFolder;
    if (wanted == M::SimFolder) {
        startSim();
        return;
    }
    const bool automatic = wanted == M::Automatic;
    if ((automatic || wanted == M::Udev) && startUdev())
        return;
    // Without udev, the kernel's devtmpfs is what makes and removes nodes as
    // devices come and go; a /dev of any other kind stays still.
    const bool inotify = wanted == M::Inotify || (automatic && isDevtmpfs(options.mountInfo, options.devRoot));
    if (inotify && startInotify())
        return;
    startPoll();
}

DeviceWatcher::Private::~Private()
{
    delete notifier;    // before its descriptor is closed
    delete coalesce;
    delete pollTimer;
    delete folderWatcher;
    for (const QString &socket : cables.keys())
        dropCable(socket);
    if (monitor)
        udev_monitor_unref(monitor);
    if (udevContext)
        udev_unref(udevContext);
    if (inotifyFd >= 0)
        ::close(inotifyFd);
}

void DeviceWatcher::Private::changed()
{
    if (!coalesce->isActive())
        coalesce->start();
}

void DeviceWatcher::Private::coalesced()
{
    if (takeSnapshot) {
        QStringList now = takeSnapshot();
        if (now == snapshot)
            return;
        snapshot = std::move(now);
    }
    emit q->devicesChanged();
}

// ---- udev ----

bool DeviceWatcher::Private::startUdev()
{
    if (!QFileInfo::exists(options.udevControl))
        return false;
    udevContext = udev_new();
    monitor = udevContext ? udev_monitor_new_from_netlink(udevContext, "udev") : nullptr;
    bool ok = monitor != nullptr;
    for (const char *subsystem : {"usb", "video4linux", "sound"})
        ok = ok && udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr) >= 0;
    ok = ok && udev_monitor_enable_receiving(monitor) >= 0;
    if (!ok) {
        if (monitor)
            udev_monitor_unref(monitor);
        if (udevContext)
            udev_unref(udevContext);
        monitor = nullptr;
        udevContext = nullptr;
        return false;
    }
    notifier = new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, q);
    QObject::connect(notifier, &QSocketNotifier::activated, q, [this] { drainUdev(); });
    mechanism = "udev";
    return true;
}

void DeviceWatcher::Private::drainUdev()
{
    // The monitor's socket does not block: receive until it is empty.
    while (udev_device *device = udev_monitor_receive_device(monitor)) {
        const char *action = udev_device_get_action(device);
        if (action && (qstrcmp(action, "add") == 0 || qstrcmp(action, "remove") == 0))
            changed();
        udev_device_unref(device);
    }
}

// ---- inotify ----

bool DeviceWatcher::Private::startInotify()
{
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
        return false;
    if (inotify_add_watch(inotifyFd, QFile::encodeName(options.devRoot).constData(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        ::close(inotifyFd);
        inotifyFd = -1;
        return false;
    }
    addInotifyWatches();
    notifier = new QSocketNotifier(inotifyFd, QSocketNotifier::Read, q);
    QObject::connect(notifier, &QSocketNotifier::activated, q, [this] { drainInotify(); });
    mechanism = "inotify";
    return true;
}

// Sound nodes live in <dev>/snd and USB devices in <dev>/bus/usb/BBB; these
// folders come and go with their devices, so they are watched when present.
// Watching a folder again is harmless (the same watch is returned).
void DeviceWatcher::Private::addInotifyWatches()
{
    QStringList folders{options.devRoot + QLatin1String("/snd"), options.devRoot + QLatin1String("/bus"),
                        options.devRoot + QLatin1String("/bus/usb")};
    const QDir usb(options.devRoot + QLatin1String("/bus/usb"));
    for (const QString &bus : usb.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(usb.filePath(bus));
    for (const QString &folder : qAsConst(folders))
        inotify_add_watch(inotifyFd, QFile::encodeName(folder).constData(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
}

void DeviceWatcher::Private::drainInotify()
{
    alignas(inotify_event) char buf[4096];
    bool folderAdded = false;
    for (;;) {
        const ssize_t n = ::read(inotifyFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buf + at);
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                folderAdded = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
        changed();
    }
    if (folderAdded)
        addInotifyWatches();
}

// ---- poll ----

void DeviceWatcher::Private::startPoll()
{
    takeSnapshot = [this] { return pollSnapshot(); };
    snapshot = takeSnapshot();
    pollTimer = new QTimer(q);
    QObject::connect(pollTimer, &QTimer::timeout, q, [this] {
        if (takeSnapshot() != snapshot)
            changed();
    });
    pollTimer->start(options.pollMs);
    mechanism = "poll";
}

// The names of the USB devices and interfaces, video nodes and sound devices in sysfs.
QStringList DeviceWatcher::Private::pollSnapshot() const
{
    QStringList names;
    for (const char *folder : {"/bus/usb/devices", "/class/video4linux", "/class/sound"}) {
        const QString path = options.sysfsRoot + QLatin1String(folder);
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            names.append(path + QLatin1Char('/') + name);
    }
    return names;
}

// ---- sim ----

constexpr int kStalledRecheckMs = 500;   // between questions to stalled cameras
constexpr int kStalledProbeMs = 50;      // how long one question waits

void DeviceWatcher::Private::startSim()
{
    if (options.simFolder.isEmpty())
        options.simFolder = simFolder();
    folderWatcher = new QFileSystemWatcher(q);
    watchSimFolder();
    takeSnapshot = [this] { return simSnapshot(); };
    snapshot = takeSnapshot();
    // A stalled camera changes nothing in the folder when it answers again:
    // it is asked now and then, and its answer is a device change.
    stalledTimer = new QTimer(q);
    stalledTimer->setInterval(kStalledRecheckMs);
    QObject::connect(stalledTimer, &QTimer::timeout, q, [this] {
        bool answered = false;
        for (const QString &socket : simUnansweredSockets())
            answered = simCameraAnswers(socket, kStalledProbeMs) || answered;
        if (answered)
            emit q->devicesChanged();
    });
    stalledTimer->start();
    QObject::connect(folderWatcher, &QFileSystemWatcher::directoryChanged, q, [this] {
        if (folderWatcher->directories().isEmpty())
            watchSimFolder();   // the folder was removed; cameras plugged in later make it again
        changed();
    });
    mechanism = "sim";
}

// Watches the folder, making it (owner-only, as the cameras do) when missing.
void DeviceWatcher::Private::watchSimFolder()
{
    if (options.simFolder.isEmpty())
        return;
    if (!QFileInfo::exists(options.simFolder) && QDir().mkpath(options.simFolder))
        QFile::setPermissions(options.simFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    folderWatcher->addPath(options.simFolder);
}

// The live cameras' sockets with their modification times, so that a camera
// replaced under the same name within one burst still counts as a change. A
// socket file whose camera does not take a connection (its process was
// killed and left the file behind) is no camera.
QStringList DeviceWatcher::Private::simSnapshot()
{
    QStringList entries;
    QStringList live;
    const QFileInfoList infos = simSockets(options.simFolder);
    for (const QFileInfo &info : infos) {
        if (!holdCable(info.filePath()))
            continue;
        live.append(info.filePath());
        entries.append(info.fileName() + QLatin1Char('@')
                       + QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    for (const QString &socket : cables.keys())
        if (!live.contains(socket))
            dropCable(socket);
    return entries;
}

// True when a connection to the camera at socket is held, made now if needed.
bool DeviceWatcher::Private::holdCable(const QString &socket)
{
    if (cables.contains(socket))
        return true;
    Cable cable;
    cable.fd = ks_sim_connect(QFile::encodeName(socket).constData());
    // A stalled camera that takes no connection now is still plugged in;
    // its cable is taken at a later look.
    if (cable.fd == KS_SIM_CAMERA_BUSY)
        return true;
    if (cable.fd < 0)
        return false;
    cable.notifier = new QSocketNotifier(cable.fd, QSocketNotifier::Read, q);
    QObject::connect(cable.notifier, &QSocketNotifier::activated, q, [this, socket] { cableActivity(socket); });
    cables.insert(socket, cable);
    return true;
}

void DeviceWatcher::Private::dropCable(const QString &socket)
{
    const Cable cable = cables.take(socket);
    // This may run inside the notifier's own signal: it is switched off now
    // (before its descriptor is closed) and deleted later.
    if (cable.notifier) {
        cable.notifier->setEnabled(false);
        cable.notifier->deleteLater();
    }
    if (cable.fd >= 0)
        ::close(cable.fd);
}

// The camera never writes on this connection: readable means it was closed.
void DeviceWatcher::Private::cableActivity(const QString &socket)
{
    const auto it = cables.constFind(socket);
    if (it == cables.constEnd())
        return;
    char buf[64];
    const ssize_t n = ::recv(it->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
        return;
    dropCable(socket);
    changed();
}

// ---- DeviceWatcher ----

DeviceWatcher::DeviceWatcher(QObject *parent) : DeviceWatcher(DeviceWatchOptions(), parent) {}

DeviceWatcher::DeviceWatcher(const DeviceWatchOptions &options, QObject *parent)
    : QObject(parent), d(new Private(this, options))
{
}

DeviceWatcher::~DeviceWatcher()
{
    delete d;
}

const char *DeviceWatcher::mechanism() const
{
    return d->mechanism;
}

} // namespace platform
