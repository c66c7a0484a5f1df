// The linux listing: the video4linux class in sysfs, one entry per node that
// captures video (uvcvideo's metadata nodes and other kinds are left out).
//
// Device paths:
//   USB device      usb#vid_VVVV&pid_PPPP&mi_II#6&PORT&0&0000#INDEX
//   other device    platform#DEVICE#videoN
//   no device       virtual#videoN
// VVVV, PPPP and II are lower-case hex; PORT is the USB device's sysfs name
// (bus and port chain, such as "1-1.2"), so the path stays the same for a
// camera plugged in again at the same port; the third part is shaped as an
// instance id whose second "&" field, PORT, ties the camera's sound input to
// its video (the sound devices carry the same part); INDEX is the node's index within
// its interface ("index" in sysfs; the node name when it has none). "&mi_II"
// is left out when the node hangs directly off the USB device.
#include "platform/devices/devices_seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

static_assert(platform::kV4l2CapVideoCapture == V4L2_CAP_VIDEO_CAPTURE, "V4L2 capability bits");
static_assert(platform::kV4l2CapMetaCapture == V4L2_CAP_META_CAPTURE, "V4L2 capability bits");

namespace platform {

QString readAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

int hexAttribute(const QString &path, int max)
{
    bool ok = false;
    const uint value = readAttribute(path).toUInt(&ok, 16);
    return ok && value <= uint(max) ? int(value) : -1;
}

UsbPlace usbPlace(const QString &sysfsRoot, const QString &deviceLink)
{
    UsbPlace place;
    const QString top = QFileInfo(sysfsRoot).canonicalFilePath();
    QString below;
    for (QString dir = QFileInfo(deviceLink).canonicalFilePath(); !dir.isEmpty() && dir.size() > top.size()
                                                                  && dir.startsWith(top);) {
        const int vendor = hexAttribute(dir + QLatin1String("/idVendor"), 0xFFFF);
        const int product = hexAttribute(dir + QLatin1String("/idProduct"), 0xFFFF);
        if (vendor >= 0 && product >= 0) {
            place.device = dir;
            place.interface = below;
            place.vendor = vendor;
            place.product = product;
            return place;
        }
        below = dir;
        dir = QFileInfo(dir).path();
    }
    return place;
}

QString usbIdsPart(const UsbPlace &place)
{
    QString part = QStringLiteral("usb#vid_%1&pid_%2")
                       .arg(place.vendor, 4, 16, QLatin1Char('0'))
                       .arg(place.product, 4, 16, QLatin1Char('0'));
    const int interface = place.interface.isEmpty()
                              ? -1 : hexAttribute(place.interface + QLatin1String("/bInterfaceNumber"), 0xFF);
    if (interface >= 0)
        part += QStringLiteral("&mi_%1").arg(interface, 2, 16, QLatin1Char('0'));
    return part;
}

QString usbInstancePart(const UsbPlace &place)
{
    return QLatin1String("6&") + QFileInfo(place.device).fileName() + QLatin1String("&0&0000");
}

namespace {

// The node's name under /dev: DEVNAME of its uevent, else the sysfs name.
QString deviceName(const QString &nodeDir, const QString &name)
{
    const QStringList lines = readAttribute(nodeDir + QLatin1String("/uevent")).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("DEVNAME=")) && !line.contains(QLatin1String("..")))
            return line.mid(8);
    }
    return name;
}

QString devicePath(const QString &sysfsRoot, const QString &nodeDir, const QString &name)
{
    const QString device = QFileInfo(nodeDir + QLatin1String("/device")).canonicalFilePath();
    if (device.isEmpty())
        return QStringLiteral("virtual#") + name;

    const UsbPlace place = usbPlace(sysfsRoot, device);
    if (!place.device.isEmpty()) {
        QString index = readAttribute(nodeDir + QLatin1String("/index"));
        if (index.isEmpty() || index.contains(QLatin1Char('#')))
            index = name;
        return usbIdsPart(place) + QLatin1Char('#') + usbInstancePart(place) + QLatin1Char('#') + index;
    }
    return QStringLiteral("platform#") + QFileInfo(device).fileName() + QLatin1Char('#') + name;
}

} // namespace

bool queryV4l2Caps(const QString &node, quint32 *caps)
{
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability cap{};
    int rc;
    do
        rc = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
    while (rc < 0 && errno == EINTR);
    ::close(fd);
    if (rc < 0)
        return false;
    *caps = v4l2NodeCaps(cap);
    return true;
}

quint32 v4l2NodeCaps(const v4l2_capability &cap)
{
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

QList<VideoInput> linuxVideoInputs(const QString &sysfsRoot, const QString &devRoot, const V4l2CapsQuery &caps)
{
    const QDir classDir(sysfsRoot + QLatin1String("/class/video4linux"));
    QList<QPair<uint, QString>> nodes;
    const QStringList names = classDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const uint number = name.startsWith(QLatin1String("video")) ? name.mid(5).toUInt(&ok) : 0;
        if (ok && name.size() > 5 && name.at(5).isDigit())
            nodes.append({number, name});
    }
    std::sort(nodes.begin(), nodes.end());

    QList<VideoInput> inputs;
    for (const auto &entry : qAsConst(nodes)) {
        const QString nodeDir = classDir.filePath(entry.second);
        VideoInput input;
        input.node = devRoot + QLatin1Char('/') + deviceName(nodeDir, entry.second);
        quint32 c = 0;
        if (!caps || !caps(input.node, &c) || !(c & kV4l2CapVideoCapture))
            continue;
        input.friendlyName = readAttribute(nodeDir + QLatin1String("/name"));
        if (input.friendlyName.isEmpty())
            input.friendlyName = entry.second;
        input.devicePath = devicePath(sysfsRoot, nodeDir, entry.second);
        inputs.append(input);
    }
    return inputs;
}

} // namespace platform
