// What the device layer asks of the system, opened up so that tests can run
// it over a fake sysfs tree, a private folder and a chosen watch mechanism.
#pragma once

#include "platform/devices/devices.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>

struct v4l2_capability;

namespace platform {

// V4L2 capability bits (the values of <linux/videodev2.h>).
constexpr quint32 kV4l2CapVideoCapture = 0x00000001u;
constexpr quint32 kV4l2CapMetaCapture = 0x00800000u;

// The capabilities of one device node: device_caps when the driver gives
// them, else the capabilities of the whole device. False when the node
// can't be opened or queried.
using V4l2CapsQuery = std::function<bool(const QString &node, quint32 *caps)>;

// The real query: open(2) O_RDONLY|O_NONBLOCK and VIDIOC_QUERYCAP.
bool queryV4l2Caps(const QString &node, quint32 *caps);
// The capabilities of the node a VIDIOC_QUERYCAP answer is about: device_caps
// when the driver gives them, else the capabilities of the whole device.
quint32 v4l2NodeCaps(const v4l2_capability &cap);

// The linux listing over <sysfsRoot>/class/video4linux, with nodes under devRoot.
QList<VideoInput> linuxVideoInputs(const QString &sysfsRoot, const QString &devRoot, const V4l2CapsQuery &caps);

// The camera sockets in a sim folder (the "*.usb" entries), by name.
QFileInfoList simSockets(const QString &folder);

// The sim listing over the sockets in folder.
QList<VideoInput> simVideoInputs(const QString &folder);

// The simulated-camera folder (ks_sim_folder()); empty when its name is too long.
QString simFolder();

// Sockets whose camera took the connection but did not answer a listing in
// time (stalled): the listing left them out.
QStringList simUnansweredSockets();
// Whether the camera at socket answers within timeoutMs; an answer, or a
// socket gone, ends its place among the unanswered.
bool simCameraAnswers(const QString &socket, int timeoutMs);

struct DeviceWatchOptions {
    enum Mechanism {
        Automatic,  // sim folder under MORVU_PLATFORM=sim; else udev, inotify, poll, the first that works
        Udev,       // a udev monitor; falls back to poll when it can't be set up
        Inotify,    // creations and deletions under devRoot; falls back to poll
        Poll,       // sysfs listings compared every pollMs
        SimFolder,  // the simulated-camera folder
    };
    Mechanism mechanism = Automatic;
    QString udevControl = QStringLiteral("/run/udev/control");  // exists while udev runs
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");  // tells whether devRoot is a devtmpfs
    QString devRoot = QStringLiteral("/dev");
    QString sysfsRoot = QStringLiteral("/sys");
    QString simFolder;      // empty: simFolder()
    int pollMs = 2000;
    int coalesceMs = 100;
};

// Whether the mount table (mountinfo format) mounts a devtmpfs at path.
bool isDevtmpfs(const QString &mountInfo, const QString &path);

// A sysfs attribute's text, trimmed; empty when it can't be read.
QString readAttribute(const QString &path);
// A whole hex attribute of at most `max`; -1 when missing or malformed.
int hexAttribute(const QString &path, int max);

// The USB device above a sysfs device link; empty device when there is none.
struct UsbPlace {
    QString device;         // the USB device's sysfs folder (canonical)
    QString interface;      // the folder just below it on the way up, when there is one
    int vendor = -1;
    int product = -1;
};
UsbPlace usbPlace(const QString &sysfsRoot, const QString &deviceLink);

// "usb#vid_VVVV&pid_PPPP&mi_II" of a found place (lower-case hex); "&mi_II"
// is left out when there is no interface folder or it has no number.
QString usbIdsPart(const UsbPlace &place);
// "6&PORT&0&0000", PORT the USB device's sysfs name: the part that ties a
// camera's video and sound devices together.
QString usbInstancePart(const UsbPlace &place);

} // namespace platform
