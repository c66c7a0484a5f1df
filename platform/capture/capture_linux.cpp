/*
 * Lists video and audio devices from sysfs and builds filters and graphs on them. The audio
 * listing is read anew on each call, and an input's waveInId is just its index there, so an id
 * holds only while the set of capturing cards stays the same. The node string names card and
 * device, and it is what audioPresent and openAudio go by. Graphs are created with this object as
 * their audio side.
 */
#include "platform/capture/capture_linux.h"

#include "platform/capture/audio_alsa.h"
#include "platform/capture/graph.h"
#include "platform/capture/v4l2_filter.h"
#include "platform/devices/devices_seam.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <fcntl.h>

namespace platform {
namespace capture {

QList<LinuxAudioEntry> linuxAudioInputs(const QString &sysfsRoot)
{
    const QString soundClass = sysfsRoot + QLatin1String("/class/sound");

    // Cards with a capture device: pcmC<card>D<device>c, the lowest device of each card.
    static const QRegularExpression pcmName(QStringLiteral("^pcmC(\\d+)D(\\d+)c$"));
    // Sorted by card number, so the ids given out below follow the cards and not the order of the
    // directory entries.
    QMap<int, int> captureDevice;
    const QStringList names = QDir(soundClass).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pcmName.match(name);
        if (!m.hasMatch())
            continue;
        const int card = m.captured(1).toInt();
        const int device = m.captured(2).toInt();
        // With pcmC2D1c and pcmC2D0c both present, card 2 keeps device 0 and its node becomes
        // "plughw:2,0".
        if (!captureDevice.contains(card) || device < captureDevice.value(card))
            captureDevice.insert(card, device);
    }

    QList<LinuxAudioEntry> entries;
    for (auto it = captureDevice.cbegin(); it != captureDevice.cend(); ++it) {
        const QString cardDir = soundClass + QStringLiteral("/card%1").arg(it.key());
        LinuxAudioEntry entry;
        // Taken before the append, so the id equals the entry's index; waveInDeviceInterface
        // relies on that.
        entry.input.waveInId = entries.size();
        entry.input.node = QStringLiteral("plughw:%1,%2").arg(it.key()).arg(it.value());
        entry.input.friendlyName = platform::readAttribute(cardDir + QLatin1String("/id"));
        if (entry.input.friendlyName.isEmpty())
            entry.input.friendlyName = QStringLiteral("card%1").arg(it.key());
        const platform::UsbPlace place = platform::usbPlace(sysfsRoot, cardDir + QLatin1String("/device"));
        // No USB device was found behind the card, so the card number has to identify it.
        if (place.device.isEmpty())
            entry.interfacePath = QStringLiteral("sound#card%1#wave").arg(it.key());
        else
            entry.interfacePath = platform::usbIdsPart(place) + QLatin1Char('#') + platform::usbInstancePart(place)
                                  + QLatin1String("#wave");
        entries.append(entry);
    }
    return entries;
}

// m_io is a reference: an I/O object passed in the options must outlive this backend.
LinuxBackend::LinuxBackend(const LinuxCaptureOptions &options)
    : m_options(options), m_io(options.io ? *options.io : systemV4l2Io())
{
}

QList<platform::VideoInput> LinuxBackend::videoInputs()
{
    V4l2Io &io = m_io;
    return platform::linuxVideoInputs(m_options.sysfsRoot, m_options.devRoot,
                                      [&io](const QString &node, quint32 *caps) {
                                          // The node is open only for the query and closed on
                                          // success and failure alike, so listing doesn't keep a
                                          // camera open. A node that can't be opened reports
                                          // false.
                                          const int fd = io.open(QFile::encodeName(node).constData(),
                                                                 O_RDONLY | O_NONBLOCK);
                                          if (fd < 0)
                                              return false;
                                          const bool ok = queryDeviceCaps(io, fd, caps);
                                          io.close(fd);
                                          return ok;
                                      });
}

std::shared_ptr<CaptureFilter> LinuxBackend::bindFilter(const platform::VideoInput &input)
{
    if (input.node.isEmpty())
        return nullptr;
    // The last argument is true only with the system's own I/O and the default sysfs root;
    // replacing either one, as a test would, turns it off.
    return openV4l2Filter(m_io, input, m_options.io == nullptr && m_options.sysfsRoot == QLatin1String("/sys"));
}

std::unique_ptr<FilterGraph> LinuxBackend::createGraph(std::shared_ptr<CaptureFilter> filter)
{
    // The cast yields a null pointer for a filter that is not a StreamingFilter, and
    // makeStreamingGraph is handed that null.
    return makeStreamingGraph(std::dynamic_pointer_cast<StreamingFilter>(filter), this);
}

QList<LinuxAudioEntry> LinuxBackend::audioEntries()
{
    return linuxAudioInputs(m_options.sysfsRoot);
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
    // Ids are resolved against a fresh listing, so one kept from before a card came or went may be
    // out of range or mean another card.
    const QList<LinuxAudioEntry> entries = audioEntries();
    if (!path || waveInId < 0 || waveInId >= entries.size())
        return 2;
    *path = entries.at(waveInId).interfacePath;
    return 0;
}

bool LinuxBackend::audioPresent(const AudioInput &input)
{
    const QList<LinuxAudioEntry> entries = linuxAudioInputs(m_options.sysfsRoot);
    for (const LinuxAudioEntry &entry : entries) {
        // Compared by node because ids shift: with cards 1 and 2 listed as ids 0 and 1, removing
        // card 1 gives card 2 the id 0, while its node still names card 2.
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
