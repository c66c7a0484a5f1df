// The amplifier and camera-control properties of ClUvcDriver: single reads and
// writes, the range cache, press-and-hold stepping and the numbered commands.
#include "usb_viewer/cl_uvc_driver.h"

#include <QTimer>

using namespace platform::capture;

namespace {

// The number of rows in the table below and the bound of the loops over it; the kKey constants
// further down are row indices, so all of them change together.
constexpr int kCacheKeys = 13;
// Milliseconds handed to the repeat timer between two steps of a held command.
constexpr int kRepeatMs = 100;
constexpr int kBrightnessRepeatMs = 500;

// One row of the cache table. A property number means something only within its set, so lookups
// compare both fields.
struct CacheEntry {
    eINTERFACE set;
    long property;
};

// Cache key -> property, in key order.
const CacheEntry kCacheEntries[kCacheKeys] = {
    {eVideoProcAmp, ProcAmp_Brightness},     {eVideoProcAmp, ProcAmp_Contrast},
    {eVideoProcAmp, ProcAmp_Hue},            {eVideoProcAmp, ProcAmp_Saturation},
    {eVideoProcAmp, ProcAmp_Sharpness},      {eVideoProcAmp, ProcAmp_Gamma},
    {eVideoProcAmp, ProcAmp_WhiteBalance},   {eVideoProcAmp, ProcAmp_BacklightCompensation},
    {eVideoProcAmp, ProcAmp_Gain},           {eCameraControl, CameraControl_Roll},
    {eCameraControl, CameraControl_Zoom},    {eCameraControl, CameraControl_Exposure},
    {eCameraControl, CameraControl_Focus},
};
// These indices must follow the row order of kCacheEntries: the nine amplifier rows take keys 0 to
// 8, so Roll, the first camera-control row, is 9. Inserting or moving a row shifts them, and a
// step would then use the range of another property.
constexpr int kKeyBrightness = 0;
constexpr int kKeyRoll = 9;
constexpr int kKeyZoom = 10;
constexpr int kKeyExposure = 11;
constexpr int kKeyFocus = 12;

// Translates the program's interface code into the platform's property set. On false *set is left
// unwritten, so callers must test the result before they use it, as the short-circuit conditions
// below do.
bool toPropertySet(eINTERFACE eInterface, PropertySet *set)
{
    switch (eInterface) {
    case eVideoProcAmp:
        *set = PropertySet::VideoProcAmp;
        return true;
    case eCameraControl:
        *set = PropertySet::CameraControl;
        return true;
    }
    // Reached only by a value outside the two cases, for example a number cast to the enum.
    return false;
}

// The amplifier properties of the 605..643 commands, five codes apart.
const long kAmpCommandProperties[] = {
    ProcAmp_Contrast, ProcAmp_Hue,          ProcAmp_Saturation,           ProcAmp_Sharpness,
    ProcAmp_Gamma,    ProcAmp_WhiteBalance, ProcAmp_BacklightCompensation, ProcAmp_Gain,
};

} // namespace

// A linear search for set and property together; Zoom of the camera controls gives 10. A property
// without a row, such as the power line frequency, gives -1, which callers take as a refusal.
int ClUvcDriver::propertyCacheKey(eINTERFACE eInterface, long property)
{
    for (int key = 0; key < kCacheKeys; ++key) {
        if (kCacheEntries[key].set == eInterface && kCacheEntries[key].property == property)
            return key;
    }
    return -1;
}

// Asks the device itself, not the cache. Each output pointer may be null, and none is written
// unless the whole query succeeds, so a caller's initial values survive a failure.
bool ClUvcDriver::getPropertyRange(eINTERFACE eInterface, long property, long *min, long *max, long *step,
                                   long *defaultValue, long *flags)
{
    PropertySet set;
    if (!m_captureFilter || !toPropertySet(eInterface, &set) || !m_captureFilter->supports(set))
        return false;
    PropertyRange range;
    // A negative result is a failure, following the HRESULT convention.
    if (m_captureFilter->GetRange(set, property, &range) < 0)
        return false;
    if (min)
        *min = range.min;
    if (max)
        *max = range.max;
    if (step)
        *step = range.step;
    if (defaultValue)
        *defaultValue = range.defaultValue;
    if (flags)
        *flags = range.flags;
    return true;
}

// Reads the present value from the device on each call; nothing here is cached. As with the range,
// null outputs are skipped and a failure writes none of them.
bool ClUvcDriver::getProperty(eINTERFACE eInterface, long property, long *value, bool *isAuto)
{
    PropertySet set;
    if (!m_captureFilter || !toPropertySet(eInterface, &set) || !m_captureFilter->supports(set))
        return false;
    qint32 current = 0;
    qint32 flags = 0;
    if (m_captureFilter->Get(set, property, &current, &flags) < 0)
        return false;
    if (value)
        *value = current;
    // The comparison is for equality, not a bit test: flags that hold anything besides kFlagsAuto
    // read as manual.
    if (isAuto)
        *isAuto = flags == kFlagsAuto;
    return true;
}

// The single path by which this code writes a property. It refuses when no filter is bound or the
// filter lacks the set, and it does not check the value against the cached range.
bool ClUvcDriver::setProperty(eINTERFACE eInterface, long property, long value, bool isAuto)
{
    PropertySet set;
    if (!m_captureFilter || !toPropertySet(eInterface, &set) || !m_captureFilter->supports(set))
        return false;
    // The value is narrowed to 32 bits for the filter, and the automatic flag travels in the same
    // call, so a write always also decides between manual and automatic.
    return m_captureFilter->Set(set, property, qint32(value), controlFlags(isAuto)) >= 0;
}

bool ClUvcDriver::getPowerLineFrequency(long *value, bool *isAuto)
{
    return getProperty(eVideoProcAmp, ProcAmp_PowerLineFrequency, value, isAuto);
}

bool ClUvcDriver::setPowerLineFrequency(long value, bool isAuto)
{
    return setProperty(eVideoProcAmp, ProcAmp_PowerLineFrequency, value, isAuto);
}

bool ClUvcDriver::getAutoExposurePriority(long *value, bool *isAuto)
{
    return getProperty(eCameraControl, CameraControl_AutoExposurePriority, value, isAuto);
}

bool ClUvcDriver::setAutoExposurePriority(long value, bool isAuto)
{
    return setProperty(eCameraControl, CameraControl_AutoExposurePriority, value, isAuto);
}

// Reads the ranges of all table rows from the bound filter, then announces the current rotation.
// It needs a bound filter; without one the cache ends up empty and no signal is sent.
void ClUvcDriver::refreshPropertyCache()
{
    // Emptied first, so that a range the new read does not deliver cannot linger from an earlier
    // one.
    m_propertyCache.clear();
    for (int key = 0; key < kCacheKeys; ++key) {
        long min = 0, max = 0, step = 0, defaultValue = 0, flags = 0;
        // A range the device does not give stays out of the cache and reads as all zero.
        if (!getPropertyRange(kCacheEntries[key].set, kCacheEntries[key].property, &min, &max, &step,
                              &defaultValue, &flags))
            continue;
        m_propertyCache.insert(key, stPropertyRange{qint32(min), qint32(max), qint32(step), qint32(defaultValue),
                                                    qint32(flags)});
    }
    // The roll angle is read live, since the cache holds ranges and not current values. The signal
    // lets receivers start from the angle the device reports.
    long roll = 0;
    bool rollAuto = false;
    if (getProperty(eCameraControl, CameraControl_Roll, &roll, &rollAuto))
        emit sigRotate(roll, rollAuto);
}

// A key that was never filled yields a record of zeros, so callers cannot tell a missing range
// from one that is really zero.
stPropertyRange ClUvcDriver::cacheRecord(int key) const
{
    return m_propertyCache.value(key, stPropertyRange{});
}

// Succeeds for a property that has a table row, even when the device gave no range; *range is then
// all zero. Both outputs may be null, and the interval is the same for each property.
bool ClUvcDriver::cachedRange(eINTERFACE eInterface, long property, int *interval, stPropertyRange *range) const
{
    const int key = propertyCacheKey(eInterface, property);
    if (key < 0)
        return false;
    if (range)
        *range = cacheRecord(key);
    if (interval)
        *interval = kRepeatMs;
    return true;
}

// Makes one step of a press-and-hold: reads the live value, computes the next one, writes it and
// starts the repeat timer. On time-out slotTimeout runs the last command again, which comes back
// here, so the value keeps moving until a command stops the timer. False means only that the value
// could not be read.
bool ClUvcDriver::stepProperty(eINTERFACE eInterface, long property, const stPropertyRange &range, bool up,
                               StepKind kind, int intervalMs)
{
    long value = 0;
    bool isAuto = false;
    if (!getProperty(eInterface, property, &value, &isAuto))
        return false;
    // A fine step is the device's own step size; a coarse one is worked out from the whole range.
    const qint32 step = kind == StepKind::Coarse ? propertystep::coarse(range) : range.lStep;
    const std::optional<qint32> next =
        up ? propertystep::up(qint32(value), step, range) : propertystep::down(qint32(value), step, range);
    // With no further value to go to, the property is left alone and the timer is not started. As
    // executeCommand stopped it beforehand, the repetition ends here, and this still counts as
    // success.
    if (!next)
        return true;
    // Written with the automatic flag off, so stepping a property that was under automatic control
    // switches it to manual.
    setProperty(eInterface, property, *next, false);
    m_repeatTimer->setInterval(intervalMs);
    m_repeatTimer->start();
    return true;
}

// One fine step upwards for an amplifier or camera property chosen by the caller. A property
// without a cache row is refused before the device is asked.
bool ClUvcDriver::slotProcUp(eINTERFACE eInterface, long lProperty)
{
    int interval = 0;
    stPropertyRange range;
    if (!cachedRange(eInterface, lProperty, &interval, &range))
        return false;
    return stepProperty(eInterface, lProperty, range, true, StepKind::Fine, kRepeatMs);
}

bool ClUvcDriver::slotProcDown(eINTERFACE eInterface, long lProperty)
{
    int interval = 0;
    stPropertyRange range;
    if (!cachedRange(eInterface, lProperty, &interval, &range))
        return false;
    return stepProperty(eInterface, lProperty, range, false, StepKind::Fine, kRepeatMs);
}

// Brightness repeats every 500 ms, about two steps a second while held, against about ten for the
// properties that use kRepeatMs.
bool ClUvcDriver::slotProcBrightnessUp()
{
    return stepProperty(eVideoProcAmp, ProcAmp_Brightness, cacheRecord(kKeyBrightness), true, StepKind::Fine,
                        kBrightnessRepeatMs);
}

bool ClUvcDriver::slotProcBrightnessDown()
{
    return stepProperty(eVideoProcAmp, ProcAmp_Brightness, cacheRecord(kKeyBrightness), false, StepKind::Fine,
                        kBrightnessRepeatMs);
}

// Zoom, exposure and focus move in coarse steps, unlike the amplifier properties, but at the usual
// repeat rate.
bool ClUvcDriver::slotProcZoomUp()
{
    return stepProperty(eCameraControl, CameraControl_Zoom, cacheRecord(kKeyZoom), true, StepKind::Coarse,
                        kRepeatMs);
}

bool ClUvcDriver::slotProcZoomDown()
{
    return stepProperty(eCameraControl, CameraControl_Zoom, cacheRecord(kKeyZoom), false, StepKind::Coarse,
                        kRepeatMs);
}

bool ClUvcDriver::slotProcExposureUp()
{
    return stepProperty(eCameraControl, CameraControl_Exposure, cacheRecord(kKeyExposure), true, StepKind::Coarse,
                        kRepeatMs);
}

bool ClUvcDriver::slotProcExposureDown()
{
    return stepProperty(eCameraControl, CameraControl_Exposure, cacheRecord(kKeyExposure), false,
                        StepKind::Coarse, kRepeatMs);
}

bool ClUvcDriver::slotProcFocusUp()
{
    return stepProperty(eCameraControl, CameraControl_Focus, cacheRecord(kKeyFocus), true, StepKind::Coarse,
                        kRepeatMs);
}

bool ClUvcDriver::slotProcFocusDown()
{
    return stepProperty(eCameraControl, CameraControl_Focus, cacheRecord(kKeyFocus), false, StepKind::Coarse,
                        kRepeatMs);
}

// Moves the roll on to the value that follows the current one in its cached range. No timer is
// started, so one command makes one turn.
bool ClUvcDriver::slotProcRotation()
{
    long value = 0;
    bool isAuto = false;
    if (!getProperty(eCameraControl, CameraControl_Roll, &value, &isAuto))
        return false;
    const qint32 next = propertystep::rotation(qint32(value), cacheRecord(kKeyRoll));
    setProperty(eCameraControl, CameraControl_Roll, next, false);
    // Reports the value that was requested; it is not read back from the device.
    emit sigRotate(next, false);
    return true;
}

// Switches between manual and automatic, deciding by the state the device reports now and not by a
// remembered one.
bool ClUvcDriver::slotProcAuto(eINTERFACE eInterface, long lProperty)
{
    if (propertyCacheKey(eInterface, lProperty) < 0)
        return false;
    long value = 0;
    bool isAuto = false;
    if (!getProperty(eInterface, lProperty, &value, &isAuto))
        return false;
    if (isAuto) {
        // The value just read is written back with the flag off, so the property stays where the
        // automatic control had brought it.
        setProperty(eInterface, lProperty, value, false);
        m_repeatTimer->setInterval(kRepeatMs);
        m_repeatTimer->start();
    } else {
        setProperty(eInterface, lProperty, value, true);
    }
    return true;
}

// Takes the default from the cache filled by refreshPropertyCache and writes it as a manual value.
bool ClUvcDriver::slotProcDefault(eINTERFACE eInterface, long lProperty)
{
    int interval = 0;
    stPropertyRange range;
    if (!cachedRange(eInterface, lProperty, &interval, &range))
        return false;
    setProperty(eInterface, lProperty, range.lDefault, false);
    return true;
}

// Ends a held step and succeeds even when none is running. Called through executeCommand it finds
// the timer already stopped.
bool ClUvcDriver::slotProcStop()
{
    if (m_repeatTimer->isActive())
        m_repeatTimer->stop();
    return true;
}

void ClUvcDriver::slotTimeout()
{
    // Null pointers are enough here: the commands that start the timer, steps and automatic
    // toggles, do not use them, and a get or set command stops the timer before it is recorded.
    executeCommand(m_lastCommand, nullptr, nullptr, nullptr);
}

// Combines a live value with a cached range and needs all three outputs. The value is written
// first, so it may be set even when the range lookup then fails.
bool ClUvcDriver::getWithRange(eINTERFACE eInterface, long property, long *value, bool *isAuto,
                               stPropertyRange *range)
{
    if (!value || !isAuto || !range)
        return false;
    if (!getProperty(eInterface, property, value, isAuto))
        return false;
    int interval = 0;
    return cachedRange(eInterface, property, &interval, range);
}

bool ClUvcDriver::setManual(eINTERFACE eInterface, long property, long *value)
{
    if (!value)
        return false;
    return setProperty(eInterface, property, *value, false);
}

// offset 0 up, 1 down, 2 get, 3 set of an amplifier property.
bool ClUvcDriver::ampStepCommand(int offset, long property, long *value, bool *isAuto, stPropertyRange *range)
{
    // The switch returns the result of the chosen action; an offset outside 0 to 3 falls through
    // to false.
    switch (offset) {
    case 0:
        return slotProcUp(eVideoProcAmp, property);
    case 1:
        return slotProcDown(eVideoProcAmp, property);
    case 2:
        return getWithRange(eVideoProcAmp, property, value, isAuto, range);
    case 3:
        return setManual(eVideoProcAmp, property, value);
    }
    return false;
}

// Entry point of the numbered commands. The pointers matter only to get and set codes: a get needs
// all three, a set reads *value, and a null one there gives false. An unknown code also gives
// false.
bool ClUvcDriver::executeCommand(qint32 code, long *value, bool *isAuto, stPropertyRange *range)
{
    // A new command ends the repetition of the previous one, whatever it is, so two held steps
    // never run together.
    if (m_repeatTimer->isActive())
        m_repeatTimer->stop();
    // Recorded before the dispatch, because a step started below relies on the timer repeating
    // exactly this code.
    m_lastCommand = code;

    switch (code) {
    case 200: return slotProcZoomDown();
    case 201: return slotProcZoomUp();
    case 202:
    case 302:
    case 403: return slotProcStop();
    case 203: return getWithRange(eCameraControl, CameraControl_Zoom, value, isAuto, range);
    case 204: return setManual(eCameraControl, CameraControl_Zoom, value);
    case 300: return slotProcBrightnessUp();
    case 301: return slotProcBrightnessDown();
    case 303: return slotProcDefault(eVideoProcAmp, ProcAmp_Brightness);
    case 304: return getWithRange(eVideoProcAmp, ProcAmp_Brightness, value, isAuto, range);
    case 305: return setManual(eVideoProcAmp, ProcAmp_Brightness, value);
    case 400: return slotProcAuto(eCameraControl, CameraControl_Focus);
    case 401: return slotProcFocusUp();
    case 402: return slotProcFocusDown();
    case 404: return getWithRange(eCameraControl, CameraControl_Focus, value, isAuto, range);
    case 405: return setManual(eCameraControl, CameraControl_Focus, value);
    case 502: return slotProcRotation();
    case 600: return getWithRange(eCameraControl, CameraControl_Roll, value, isAuto, range);
    case 601: return setManual(eCameraControl, CameraControl_Roll, value);
    case 632: return slotProcAuto(eVideoProcAmp, ProcAmp_WhiteBalance);
    case 633: return getWithRange(eVideoProcAmp, ProcAmp_WhiteBalance, value, isAuto, range);
    case 634: return setManual(eVideoProcAmp, ProcAmp_WhiteBalance, value);
    // This property has no cache row, so its range is fixed here: minimum 0, maximum 2, step 1,
    // default 0, flags 2. It is written before the read, so it is filled in even when the read
    // fails.
    case 645:
        if (!value || !isAuto || !range)
            return false;
        *range = stPropertyRange{0, 2, 1, 0, 2};
        return getPowerLineFrequency(value, isAuto);
    case 646:
        // The null test comes first and short-circuits, so *value is read only when it exists.
        return value && setPowerLineFrequency(*value, false);
    case 700: return slotProcExposureUp();
    case 701: return slotProcExposureDown();
    case 702: return slotProcAuto(eCameraControl, CameraControl_Exposure);
    case 703: return getWithRange(eCameraControl, CameraControl_Exposure, value, isAuto, range);
    case 704: return setManual(eCameraControl, CameraControl_Exposure, value);
    // Also without a cache row; the fixed range here is 0 to 1 in steps of 1.
    case 705:
        if (!value || !isAuto || !range)
            return false;
        *range = stPropertyRange{0, 1, 1, 0, 2};
        return getAutoExposurePriority(value, isAuto);
    case 706:
        return value && setAutoExposurePriority(*value, false);
    default:
        break;
    }
    // 605..643: eight amplifier properties, five codes each (up, down, get, set);
    // White balance (630..634) has its automatic toggle in the middle.
    if (code >= 605 && code <= 643) {
        // Code 617 is 12 past the base: group 2 is Saturation and offset 2 is a get. The last
        // code, 643, gives group 7, Gain, with offset 3, so the index stays inside the eight
        // entries.
        const int group = (code - 605) / 5;
        const int offset = (code - 605) % 5;
        const long property = kAmpCommandProperties[group];
        if (property == ProcAmp_WhiteBalance) {
            // 630, 631 are up and down; 632..634 are handled above.
            return offset <= 1 && ampStepCommand(offset, property, value, isAuto, range);
        }
        // The fifth code of a group has no action outside white balance; 609 and 614 are the first
        // two of these.
        if (offset == 4)
            return false;
        return ampStepCommand(offset, property, value, isAuto, range);
    }
    return false;
}
