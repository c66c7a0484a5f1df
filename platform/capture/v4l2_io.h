// The system calls the V4L2 backend makes, behind one seam so that tests can
// serve a fake device. Each returns what the system call returns (-1 with
// errno set on failure).
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <sys/types.h>

namespace platform {
namespace capture {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    virtual int open(const char *path, int flags);
    virtual int close(int fd);
    virtual int ioctl(int fd, unsigned long request, void *arg);
    virtual void *mmap(std::size_t length, int fd, off_t offset);   // MAP_FAILED on failure
    virtual int munmap(void *address, std::size_t length);
    // poll(2) of one descriptor; *revents gets the returned events.
    virtual int poll(int fd, short events, int timeoutMs, short *revents);
};

// The real system.
V4l2Io &systemV4l2Io();

// VIDIOC_QUERYCAP on fd: the node's capabilities (device_caps when the
// driver gives them). False when the query fails.
bool queryDeviceCaps(V4l2Io &io, int fd, quint32 *caps);

} // namespace capture
} // namespace platform
