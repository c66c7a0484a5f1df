// Video input devices: the list of capture devices in a stable order, binding
// one to a capture filter, and the notification that the device list changed.
#pragma once

#include "platform/ks/ks.h"

#include <QList>
#include <QObject>
#include <QString>

namespace platform {

struct VideoInput {
    QString friendlyName;   // the name the device gives itself
    QString devicePath;     // holds "vid_xxxx" and "pid_xxxx" (lower-case hex) and a part fixed per USB port
    QString node;           // where the backend reaches it: /dev/videoN, or the simulated camera's socket
};

// The capture devices present now, in a stable order (linux: by video node
// number; sim: by socket name). One entry per capture node.
QList<VideoInput> videoInputs();

// A new capture filter reference for the device, or nullptr when it can't be opened.
KsCaptureFilter *bindCaptureFilter(const VideoInput &input);

// Bounds the calls on the filter's device (through the filter and every
// interface taken from it) by a moment `ms` milliseconds from now; false for a
// filter of neither backend. sim: a call waits for the camera at most until
// then and fails at once after it. linux: no query starts after it, but one
// that has started (a UVCIOC_CTRL_QUERY) runs until the uvcvideo driver's own
// control time-out, a kernel constant, so a call may end that much later.
bool limitCalls(KsCaptureFilter *filter, int ms);

struct DeviceWatchOptions;   // platform/devices/devices_seam.h

// Emits devicesChanged in the thread that created it whenever a device is
// added to or removed from the system (any device, not only cameras).
//
// linux: udev "add"/"remove" events of the usb, video4linux and sound
// subsystems; without a running udev, creations and deletions under /dev
// (when it is a devtmpfs), else the sysfs device listings compared every 2 s.
// sim: cameras plugged into or unplugged from the simulated-camera folder; a
// camera whose process ends, killed or not, is unplugged at once.
// A burst of changes gives one signal: the first change starts a 100 ms
// single shot, and the signal is emitted when it fires; a change after that
// gives a signal of its own, so the last change is always followed by one.
class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatcher(QObject *parent = nullptr);
    explicit DeviceWatcher(const DeviceWatchOptions &options, QObject *parent = nullptr);
    ~DeviceWatcher() override;

    // How it watches: "udev", "inotify", "poll" or "sim".
    const char *mechanism() const;

signals:
    void devicesChanged();

private:
    class Private;
    Private *d;
};

} // namespace platform
