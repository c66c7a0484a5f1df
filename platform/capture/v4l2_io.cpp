/*
 * Passes each call of the V4L2 backend on to the system, adding close-on-exec to open, a retry to
 * ioctl and a one-descriptor form of poll.
 */
#include "platform/capture/v4l2_io.h"

#include "platform/devices/devices_seam.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace capture {

int V4l2Io::open(const char *path, int flags)
{
    return ::open(path, flags | O_CLOEXEC);
}

int V4l2Io::close(int fd)
{
    return ::close(fd);
}

int V4l2Io::ioctl(int fd, unsigned long request, void *arg)
{
    int rc;
    // A signal may interrupt the call before it is done, so callers don't see EINTR from here.
    do
        rc = ::ioctl(fd, request, arg);
    while (rc < 0 && errno == EINTR);
    return rc;
}

void *V4l2Io::mmap(std::size_t length, int fd, off_t offset)
{
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

bool queryDeviceCaps(V4l2Io &io, int fd, quint32 *caps)
{
    v4l2_capability cap{};
    if (io.ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0)
        return false;
    *caps = platform::v4l2NodeCaps(cap);
    return true;
}

int V4l2Io::munmap(void *address, std::size_t length)
{
    return ::munmap(address, length);
}

int V4l2Io::poll(int fd, short events, int timeoutMs, short *revents)
{
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, timeoutMs);
    // Cleared on timeout and failure, so no stale events remain. EINTR is not retried here, which
    // would restart the full timeout.
    if (revents)
        *revents = rc > 0 ? p.revents : 0;
    return rc;
}

V4l2Io &systemV4l2Io()
{
    static V4l2Io io;
    return io;
}

} // namespace capture
} // namespace platform
