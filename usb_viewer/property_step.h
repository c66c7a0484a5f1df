// The stepping rules of the camera's amplifier and camera-control properties:
// one step up or down within the range, the coarse step of the lens and
// exposure controls, and the rotation step.
#pragma once

#include <QtGlobal>

#include <optional>

// One property's range as the device reports it: minimum, maximum, stepping
// delta, default and capability flags.
struct stPropertyRange {
    qint32 lMin = 0;
    qint32 lMax = 0;
    qint32 lStep = 0;
    qint32 lDefault = 0;
    qint32 lFlags = 0;
};

namespace propertystep {

// value + step, at most the maximum; none when value already sits at or above
// the maximum (nothing to write).
std::optional<qint32> up(qint32 value, qint32 step, const stPropertyRange &range);

// value - step, at least the minimum; none when value already sits at or below
// the minimum.
std::optional<qint32> down(qint32 value, qint32 step, const stPropertyRange &range);

// (maximum + 1) / 64 when that is above the range's step and a whole multiple
// of it, else the range's step. A step of 0 or less is kept as it is.
qint32 coarse(const stPropertyRange &range);

// The next rotation: the minimum after the maximum, else value + step.
qint32 rotation(qint32 value, const stPropertyRange &range);

} // namespace propertystep
