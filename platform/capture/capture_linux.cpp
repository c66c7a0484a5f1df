#include "platform/capture/capture_linux.h"

#include "platform/capture/audio_alsa.h"
#include "platform/capture/graph.h"
#include "platform/capture/v4l2_filter.h"
#include "platform/devices/devices_seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>

namespace platform {
namespace capture {

namespace {

using platform::readAttribute;

int hexAttribute(const QString &path)
{
    return platform::hexAttribute(path, 0xFFFF);
}

struct UsbPlace {
    QString device;         // the USB device's sysfs folder (canonical)
    QString interface;      // the folder just below it, when there is one
    int vendor = -1;
    int product = -1;
};

// The USB device above a sysfs device link; empty device when there is none.
UsbPlace usbPlace(const QString &sysfsRoot, const QString &deviceLink)
{
    UsbPlace place;
    const QString top = QFileInfo(sysfsRoot).canonicalFilePath();
    QString below;
    for (QString dir = QFileInfo(deviceLink).canonicalFilePath(); !dir.isEmpty() && dir.size() > top.size()
                                                                  && dir.startsWith(top);) {
        const int vendor = hexAttribute(dir + QLatin1String("/idVendor"));
        const int product = hexAttribute(dir + QLatin1String("/idProduct"));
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

} // namespace

QList<LinuxAudioEntry> linuxAudioInputs(const QString &sysfsRoot, const QList<platform::VideoInput> &videoInputs)
{
    const QString soundClass = sysfsRoot + QLatin1String("/class/sound");
    const QString videoClass = sysfsRoot + QLatin1String("/class/video4linux");

    // The third DevicePath part of each USB device that has a video input.
    QMap<QString, QString> videoParts;
    for (const platform::VideoInput &video : videoInputs) {
        const UsbPlace place = usbPlace(sysfsRoot, videoClass + QLatin1Char('/') + QFileInfo(video.node).fileName()
                                                       + QLatin1String("/device"));
        const QStringList parts = video.devicePath.split(QLatin1Char('#'));
        if (!place.device.isEmpty() && parts.size() > 2 && !videoParts.contains(place.device))
            videoParts.insert(place.device, parts.at(2));
    }

    // Cards with a capture device: pcmC<card>D<device>c, the lowest device of each card.
    static const QRegularExpression pcmName(QStringLiteral("^pcmC(\\d+)D(\\d+)c$"));
    QMap<int, int> captureDevice;
    const QStringList names = QDir(soundClass).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pcmName.match(name);
        if (!m.hasMatch())
            continue;
        const int card = m.captured(1).toInt();
        const int device = m.captured(2).toInt();
        if (!captureDevice.contains(card) || device < captureDevice.value(card))
            captureDevice.insert(card, device);
    }

    QList<LinuxAudioEntry> entries;
    for (auto it = captureDevice.cbegin(); it != captureDevice.cend(); ++it) {
        const QString cardDir = soundClass + QStringLiteral("/card%1").arg(it.key());
        LinuxAudioEntry entry;
        entry.input.waveInId = entries.size();
        entry.input.node = QStringLiteral("plughw:%1,%2").arg(it.key()).arg(it.value());
        entry.input.friendlyName = readAttribute(cardDir + QLatin1String("/id"));
        if (entry.input.friendlyName.isEmpty())
            entry.input.friendlyName = QStringLiteral("card%1").arg(it.key());
        const UsbPlace place = usbPlace(sysfsRoot, cardDir + QLatin1String("/device"));
        if (place.device.isEmpty()) {
            entry.interfacePath = QStringLiteral("sound#card%1#wave").arg(it.key());
        } else {
            QString path = QStringLiteral("usb#vid_%1&pid_%2")
                               .arg(place.vendor, 4, 16, QLatin1Char('0'))
                               .arg(place.product, 4, 16, QLatin1Char('0'));
            bool ok = false;
            const uint interface = place.interface.isEmpty()
                                       ? 0 : readAttribute(place.interface + QLatin1String("/bInterfaceNumber"))
                                                 .toUInt(&ok, 16);
            if (ok && interface <= 0xFF)
                path += QStringLiteral("&mi_%1").arg(interface, 2, 16, QLatin1Char('0'));
            // Without a video input beside it, the part is made the way the
            // video listing makes it, so that its instance key is the port.
            const QString part = videoParts.value(place.device, QStringLiteral("6&%1&0&0000")
                                                                    .arg(QFileInfo(place.device).fileName()));
            entry.interfacePath = path + QLatin1Char('#') + part + QLatin1String("#wave");
        }
        entries.append(entry);
    }
    return entries;
}

LinuxBackend::LinuxBackend(const LinuxCaptureOptions &options)
    : m_options(options), m_io(options.io ? *options.io : systemV4l2Io())
{
}

QList<platform::VideoInput> LinuxBackend::videoInputs()
{
    if (!m_options.io)
        return platform::linuxVideoInputs(m_options.sysfsRoot, m_options.devRoot, platform::queryV4l2Caps);
    V4l2Io &io = m_io;
    return platform::linuxVideoInputs(m_options.sysfsRoot, m_options.devRoot,
                                      [&io](const QString &node, quint32 *caps) {
                                          const int fd = io.open(QFile::encodeName(node).constData(),
                                                                 O_RDONLY | O_NONBLOCK);
                                          if (fd < 0)
                                              return false;
                                          v4l2_capability cap{};
                                          const bool ok = io.ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
                                          io.close(fd);
                                          if (ok)
                                              *caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps
                                                                                               : cap.capabilities;
                                          return ok;
                                      });
}

std::shared_ptr<CaptureFilter> LinuxBackend::bindFilter(const platform::VideoInput &input)
{
    if (input.node.isEmpty())
        return nullptr;
    return openV4l2Filter(m_io, input, m_options.io == nullptr && m_options.sysfsRoot == QLatin1String("/sys"));
}

std::unique_ptr<FilterGraph> LinuxBackend::createGraph(std::shared_ptr<CaptureFilter> filter)
{
    return makeStreamingGraph(std::dynamic_pointer_cast<StreamingFilter>(filter), this);
}

QList<LinuxAudioEntry> LinuxBackend::audioEntries()
{
    return linuxAudioInputs(m_options.sysfsRoot, videoInputs());
}

QList<AudioInput> LinuxBackend::audioInputs()
{
    QList<AudioInput> inputs;
    const QList<LinuxAudioEntry> entries = audioEntries();
    for (const LinuxAudioEntry &entry : entries)
        inputs.append(entry.input);
    return inputs;
}

quint32 LinuxBackend::waveInDeviceInterface(int waveInId, QString *path)
{
    const QList<LinuxAudioEntry> entries = audioEntries();
    if (!path || waveInId < 0 || waveInId >= entries.size())
        return 2;
    *path = entries.at(waveInId).interfacePath;
    return 0;
}

bool LinuxBackend::audioPresent(const AudioInput &input)
{
    const QList<LinuxAudioEntry> entries = linuxAudioInputs(m_options.sysfsRoot, {});
    for (const LinuxAudioEntry &entry : entries) {
        if (entry.input.node == input.node)
            return true;
    }
    return false;
}

std::unique_ptr<AudioPump> LinuxBackend::openAudio(const AudioInput &input)
{
    return openAlsaPassThrough(input.node);
}

} // namespace capture
} // namespace platform
