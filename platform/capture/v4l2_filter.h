// The capture filter of a V4L2 device: capabilities from the format, size and
// interval enumerations, SetFormat through S_FMT/S_PARM, mmap streaming, and
// the properties as V4L2 controls.
#pragma once

#include "platform/capture/stream.h"
#include "platform/capture/v4l2_io.h"

namespace platform {
namespace capture {

// HResult of a failed system call's errno.
HResult hresultFromErrno(int error);

// Opens input.node through io; nullptr when it can't be opened or is no
// streaming video capture device. io must outlive the filter.
std::shared_ptr<StreamingFilter> openV4l2Filter(V4l2Io &io, const platform::VideoInput &input,
                                                bool systemDevice);

} // namespace capture
} // namespace platform
