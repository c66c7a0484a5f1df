// The video-proc-amp and camera-control properties of a V4L2 device, each
// mapped to a V4L2 control and, where there is one, its automatic-mode
// control. Values are the device's own units.
#pragma once

#include "platform/capture/capture.h"
#include "platform/capture/v4l2_io.h"

namespace platform {
namespace capture {

class V4l2Controls {
public:
    V4l2Controls(V4l2Io &io, int fd);
    bool supports(PropertySet set) const;
    HResult getRange(PropertySet set, long property, PropertyRange *range);
    HResult get(PropertySet set, long property, qint32 *value, qint32 *flags);
    HResult set(PropertySet set, long property, qint32 value, qint32 flags);

    struct Mapping;

private:
    const Mapping *find(PropertySet set, long property) const;
    bool exists(quint32 id) const;
    bool read(quint32 id, qint32 *value) const;
    HResult write(quint32 id, qint32 value);

    V4l2Io &m_io;
    int m_fd;
    bool m_procAmp = false;
    bool m_cameraControl = false;
};

} // namespace capture
} // namespace platform
