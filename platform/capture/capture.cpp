// The backend-neutral parts: the sample record and the choice of backend.
#include "platform/capture/capture.h"

#include "platform/backend.h"
#include "platform/capture/capture_linux.h"
#include "platform/capture/capture_sim.h"

#include <atomic>

namespace platform {
namespace capture {

MediaSample::MediaSample(uchar *data, long actualLength, const MediaType *changedType)
    : m_data(data), m_length(actualLength), m_changedType(changedType)
{
}

HResult MediaSample::GetMediaType(MediaType *type) const
{
    // This comes before the pointer check, so an unchanged type gives S_False even when the
    // pointer is null.
    if (!m_changedType)
        return S_False;
    if (!type)
        return E_InvalidArg;
    *type = *m_changedType;
    return S_Ok;
}

long MediaSample::GetActualDataLength() const
{
    return m_length;
}

HResult MediaSample::GetPointer(uchar **buffer) const
{
    if (!buffer)
        return E_InvalidArg;
    *buffer = m_data;
    return S_Ok;
}

CaptureFilter::~CaptureFilter() = default;
FilterGraph::~FilterGraph() = default;
Backend::~Backend() = default;

namespace {
std::atomic<Backend *> testBackend{nullptr};
}

Backend &backend()
{
    // Looked up on each call, so a test backend takes effect at once, even after a static one
    // below was built, and nullptr brings that one back.
    if (Backend *b = testBackend.load())
        return *b;
    if (useSim()) {
        // Constructed on first use, so a process that never selects the simulation never builds
        // it.
        static SimBackend sim;
        return sim;
    }
    static LinuxBackend linuxBackend;
    return linuxBackend;
}

void setBackendForTesting(Backend *backend)
{
    testBackend = backend;
}

} // namespace capture
} // namespace platform
