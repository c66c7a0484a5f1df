/*
 * Computes new property values from a range without touching the device, adding in 64 bits so that
 * sums near the 32-bit limits do not wrap before the clamp.
 */
#include "usb_viewer/property_step.h"

namespace propertystep {

std::optional<qint32> up(qint32 value, qint32 step, const stPropertyRange &range)
{
    if (value >= range.lMax)
        return std::nullopt;
    const qint64 next = qint64(value) + step;
    return qint32(qMin<qint64>(next, range.lMax));
}

std::optional<qint32> down(qint32 value, qint32 step, const stPropertyRange &range)
{
    if (value <= range.lMin)
        return std::nullopt;
    const qint64 next = qint64(value) - step;
    return qint32(qMax<qint64>(next, range.lMin));
}

qint32 coarse(const stPropertyRange &range)
{
    // Also keeps the remainder below from dividing by zero.
    if (range.lStep <= 0)
        return range.lStep;
    // A maximum of 255 with step 1 gives 4; 1023 with step 5 gives 16, not a multiple, so 5 stays.
    const qint32 c = qint32((qint64(range.lMax) + 1) / 64);
    if (c > range.lStep && c % range.lStep == 0)
        return c;
    return range.lStep;
}

qint32 rotation(qint32 value, const stPropertyRange &range)
{
    if (value == range.lMax)
        return range.lMin;
    return qint32(qint64(value) + range.lStep);
}

} // namespace propertystep
