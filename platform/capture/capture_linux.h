// The linux backend: V4L2 video devices and the ALSA cards beside them.
#pragma once

#include "platform/capture/stream.h"
#include "platform/capture/v4l2_io.h"

namespace platform {
namespace capture {

struct LinuxCaptureOptions {
    V4l2Io *io = nullptr;                           // nullptr: the real system
    QString sysfsRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
};

// One audio input of the linux listing with its interface path.
struct LinuxAudioEntry {
    AudioInput input;
    QString interfacePath;
};

// The ALSA cards that capture, by card number. A card on a USB device gets
// "usb#vid_VVVV&pid_PPPP&mi_II#6&PORT&0&0000#wave", PORT the USB device's
// sysfs name, the same third part the DevicePath of a video input on that
// USB device has; other cards "sound#cardN#wave".
QList<LinuxAudioEntry> linuxAudioInputs(const QString &sysfsRoot);

class LinuxBackend : public Backend, public AudioBackend {
public:
    explicit LinuxBackend(const LinuxCaptureOptions &options = {});

    QList<platform::VideoInput> videoInputs() override;
    std::shared_ptr<CaptureFilter> bindFilter(const platform::VideoInput &input) override;
    std::unique_ptr<FilterGraph> createGraph(std::shared_ptr<CaptureFilter> filter) override;
    QList<AudioInput> audioInputs() override;
    quint32 waveInDeviceInterface(int waveInId, QString *path) override;

    bool audioPresent(const AudioInput &input) override;
    std::unique_ptr<AudioPump> openAudio(const AudioInput &input) override;

private:
    QList<LinuxAudioEntry> audioEntries();

    LinuxCaptureOptions m_options;
    V4l2Io &m_io;
};

} // namespace capture
} // namespace platform
