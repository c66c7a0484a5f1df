// Which backend the platform layer runs on: MORVU_PLATFORM=sim selects the
// simulated camera, anything else the real Linux facilities.
#pragma once

#include <cstdlib>
#include <cstring>

namespace platform {

inline bool useSim()
{
    const char *value = std::getenv("MORVU_PLATFORM");
    return value && std::strcmp(value, "sim") == 0;
}

} // namespace platform
