// The filter graph both backends share: opens the filter's stream at Run and
// runs one streaming thread that converts each frame to an RGB32 bottom-up
// picture for the grabber callback (or, for a callback that is a
// PictureTarget, straight into its upright picture at the size it asks for)
// and keeps the sound flowing.
#pragma once

#include "platform/capture/stream.h"

namespace platform {
namespace capture {

// audio may be nullptr (no audio inputs on this backend); it must outlive the graph.
std::unique_ptr<FilterGraph> makeStreamingGraph(std::shared_ptr<StreamingFilter> filter, AudioBackend *audio);

} // namespace capture
} // namespace platform
