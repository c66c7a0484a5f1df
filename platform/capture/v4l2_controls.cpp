/*
 * Translates property requests into V4L2 control ioctls on one open descriptor. The constructor
 * probes the device once to learn which of the two property sets it has at all. After that, a
 * request looks up its row in a static table and queries, reads or writes the control named there.
 * Properties with an automatic mode use a second control, which is consulted for flags and
 * switched along with the value.
 */
#include "platform/capture/v4l2_controls.h"

#include "platform/capture/v4l2_filter.h"

#include <cerrno>
#include <linux/videodev2.h>

namespace platform {
namespace capture {

// One table row ties a property to its value control. The automatic mode has explicit on and off
// values because they are not 1 and 0 for every control: exposure uses menu entries.
struct V4l2Controls::Mapping {
    PropertySet set;
    long property;
    quint32 id;
    quint32 autoId;     // 0: no automatic mode
    qint32 autoOn;      // values of autoId for automatic and manual
    qint32 autoOff;
};

using M = PropertySet;

// Exposure's automatic mode is aperture priority, the mode UVC cameras offer.
// Roll and the colour switch have no V4L2 control.
static const V4l2Controls::Mapping kMappings[] = {
    {M::VideoProcAmp, ProcAmp_Brightness, V4L2_CID_BRIGHTNESS, 0, 0, 0},
    {M::VideoProcAmp, ProcAmp_Contrast, V4L2_CID_CONTRAST, 0, 0, 0},
    {M::VideoProcAmp, ProcAmp_Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 1, 0},
    {M::VideoProcAmp, ProcAmp_Saturation, V4L2_CID_SATURATION, 0, 0, 0},
    {M::VideoProcAmp, ProcAmp_Sharpness, V4L2_CID_SHARPNESS, 0, 0, 0},
    {M::VideoProcAmp, ProcAmp_Gamma, V4L2_CID_GAMMA, 0, 0, 0},
    {M::VideoProcAmp, ProcAmp_WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 1, 0},
    {M::VideoProcAmp, ProcAmp_BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0, 0, 0},
    {M::VideoProcAmp, ProcAmp_Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, 1, 0},
    {M::VideoProcAmp, ProcAmp_PowerLineFrequency, V4L2_CID_POWER_LINE_FREQUENCY, 0, 0, 0},
    {M::CameraControl, CameraControl_Pan, V4L2_CID_PAN_ABSOLUTE, 0, 0, 0},
    {M::CameraControl, CameraControl_Tilt, V4L2_CID_TILT_ABSOLUTE, 0, 0, 0},
    {M::CameraControl, CameraControl_Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0, 0, 0},
    {M::CameraControl, CameraControl_Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO,
     V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_EXPOSURE_MANUAL},
    {M::CameraControl, CameraControl_Iris, V4L2_CID_IRIS_ABSOLUTE, 0, 0, 0},
    {M::CameraControl, CameraControl_Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, 1, 0},
    {M::CameraControl, CameraControl_AutoExposurePriority, V4L2_CID_EXPOSURE_AUTO_PRIORITY, 0, 0, 0},
};

V4l2Controls::V4l2Controls(V4l2Io &io, int fd)
    : m_io(io), m_fd(fd)
{
    // One existing control is enough to mark its whole set as supported; a missing one is then
    // reported per property as E_NotFound.
    for (const Mapping &m : kMappings) {
        if (exists(m.id))
            (m.set == PropertySet::VideoProcAmp ? m_procAmp : m_cameraControl) = true;
    }
}

bool V4l2Controls::supports(PropertySet set) const
{
    return set == PropertySet::VideoProcAmp ? m_procAmp : m_cameraControl;
}

// Returns null both for an unsupported set and for a property without a row; callers ask
// supports() again to tell E_NoInterface from E_NotFound.
const V4l2Controls::Mapping *V4l2Controls::find(PropertySet set, long property) const
{
    if (!supports(set))
        return nullptr;
    for (const Mapping &m : kMappings) {
        if (m.set == set && m.property == property)
            return &m;
    }
    return nullptr;
}

bool V4l2Controls::exists(quint32 id) const
{
    v4l2_queryctrl q{};
    q.id = id;
    // A control the driver lists but flags as disabled counts as absent.
    return m_io.ioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
}

bool V4l2Controls::read(quint32 id, qint32 *value) const
{
    v4l2_control c{};
    c.id = id;
    if (m_io.ioctl(m_fd, VIDIOC_G_CTRL, &c) < 0)
        return false;
    *value = c.value;
    return true;
}

HResult V4l2Controls::write(quint32 id, qint32 value)
{
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return m_io.ioctl(m_fd, VIDIOC_S_CTRL, &c) < 0 ? hresultFromErrno(errno) : S_Ok;
}

HResult V4l2Controls::getRange(PropertySet set, long property, PropertyRange *range)
{
    const Mapping *m = find(set, property);
    if (!range)
        return E_InvalidArg;
    if (!m)
        return supports(set) ? E_NotFound : E_NoInterface;
    v4l2_queryctrl q{};
    q.id = m->id;
    if (m_io.ioctl(m_fd, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return E_NotFound;
    range->min = q.minimum;
    range->max = q.maximum;
    range->step = q.step;
    range->defaultValue = q.default_value;
    // Automatic mode is offered when the table names a control for it and this device really has
    // that control.
    range->flags = kFlagsManual | (m->autoId && exists(m->autoId) ? kFlagsAuto : 0);
    return S_Ok;
}

HResult V4l2Controls::get(PropertySet set, long property, qint32 *value, qint32 *flags)
{
    const Mapping *m = find(set, property);
    if (!value || !flags)
        return E_InvalidArg;
    if (!m)
        return supports(set) ? E_NotFound : E_NoInterface;
    // The errno left by the failed ioctl is still needed here, so nothing may come between read()
    // and the conversion.
    if (!read(m->id, value))
        return hresultFromErrno(errno);
    // If the automatic control is missing or can't be read, the property is reported as manual and
    // the call still succeeds.
    qint32 mode = 0;
    *flags = m->autoId && read(m->autoId, &mode) && mode == m->autoOn ? kFlagsAuto : kFlagsManual;
    return S_Ok;
}

HResult V4l2Controls::set(PropertySet set, long property, qint32 value, qint32 flags)
{
    const Mapping *m = find(set, property);
    if (!m)
        return supports(set) ? E_NotFound : E_NoInterface;
    // A request for automatic mode switches the mode control and ignores value.
    if (flags & kFlagsAuto) {
        if (!m->autoId)
            return E_InvalidArg;
        return write(m->autoId, m->autoOn);
    }
    // Manual mode has to come first, as drivers may refuse or override a value while the automatic
    // mode runs. For focus this writes 0 to V4L2_CID_FOCUS_AUTO and then the position; if the
    // first write fails, the position is left alone.
    if (m->autoId && exists(m->autoId)) {
        const HResult hr = write(m->autoId, m->autoOff);
        if (hr < 0)
            return hr;
    }
    return write(m->id, value);
}

} // namespace capture
} // namespace platform
