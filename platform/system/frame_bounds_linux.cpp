#include "platform/system/system.h"

namespace platform {

// No window manager on Linux reports extended frame bounds in a portable way;
// the toolkit's frame geometry serves instead.
bool extendedFrameBounds(quintptr windowId, QRect *bounds)
{
    Q_UNUSED(windowId);
    Q_UNUSED(bounds);
    return false;
}

} // namespace platform
