// A V4L2 device in memory behind the capture layer's system-call seam: it
// lists formats, sizes and intervals, takes a format, streams through mmap
// buffers the frames a test queues, and ends with an errno when told to.
#pragma once

#include "platform/capture/v4l2_io.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <linux/videodev2.h>
#include <map>
#include <mutex>
#include <vector>

class FakeV4l2 : public platform::capture::V4l2Io {
public:
    struct Size {
        quint32 width, height;
        std::vector<v4l2_fract> intervals;  // discrete, in the device's order
    };
    struct Format {
        quint32 fourcc;
        std::vector<Size> sizes;
    };
    struct Control {
        qint32 min, max, step, def, value;
    };

    static constexpr const char *kNode = "/dev/video7";
    static constexpr int kFd = 42;

    std::vector<Format> formats;
    std::map<quint32, Control> controls;
    quint32 capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    int sFmtErrno = 0;          // S_FMT fails with it when not 0
    quint32 linePadding = 0;    // bytes the driver adds to each YUYV line

    // Queues a frame (payload, V4L2 buffer flags) or an errno that DQBUF returns.
    void pushFrame(const QByteArray &payload, quint32 flags = 0);
    void pushErrno(int error);
    // From now on every DQBUF fails with error, as a queue in an error state does.
    void failForever(int error);

    // What happened, for the test to check.
    int opens() const;
    int closes() const;
    int maps() const;
    int unmaps() const;
    int streamOns() const;
    int streamOffs() const;
    bool streaming() const;
    v4l2_pix_format pixFormat() const;
    v4l2_fract timePerFrame() const;

    int open(const char *path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(std::size_t length, int fd, off_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int poll(int fd, short events, int timeoutMs, short *revents) override;

private:
    struct Event {
        QByteArray payload;
        quint32 flags = 0;
        int error = 0;
    };
    int fail(int error) const;
    int ioctlLocked(unsigned long request, void *arg);
    bool frameReady() const;

    static constexpr quint32 kBufferSize = 1 << 20;
    mutable std::mutex m_mutex;
    std::deque<Event> m_events;
    std::vector<std::vector<char>> m_buffers;
    std::deque<quint32> m_queued;
    v4l2_pix_format m_pix{};
    v4l2_fract m_timePerFrame{1, 30};
    quint32 m_sequence = 0;
    int m_opens = 0, m_closes = 0, m_maps = 0, m_unmaps = 0, m_streamOns = 0, m_streamOffs = 0;
    bool m_streaming = false;
    int m_persistentErrno = 0;
};
