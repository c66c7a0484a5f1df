// The picture buffers of a live stream, shared by both viewers' streaming
// threads: each picture is handed out as a QImage of its own, and a buffer
// whose receivers have all let go of it is written again, so a running stream
// needs no new buffers. Used by one thread only (the one that fills them).
#pragma once

#include <QImage>

#include <atomic>
#include <vector>

class RecycledImages {
public:
    // count: the pictures a stream has out at once (queued, in flight, shown).
    explicit RecycledImages(int count) : m_slots(std::size_t(qMax(1, count))) {}

    // A picture of that shape that nobody but this object holds, to be filled
    // and then handed out by copy (the copies share its pixels). Null when a
    // new one cannot be allocated.
    QImage &take(int width, int height, QImage::Format format)
    {
        // The lowest free slot first: the buffer freed last is likely still in the cache.
        for (QImage &candidate : m_slots) {
            if (candidate.isDetached() && candidate.width() == width && candidate.height() == height
                && candidate.format() == format) {
                // The receivers' last dereference (atomic, with release) happened before: their reads are done.
                std::atomic_thread_fence(std::memory_order_acquire);
                return candidate;
            }
        }
        // All held (or of another shape): a new buffer in the slot least likely to be held.
        QImage &target = m_slots[m_next];
        m_next = (m_next + 1) % m_slots.size();
        target = QImage(width, height, format);
        ++m_made;
        return target;
    }

    // Makes up to `count` free buffers of that shape ready, their memory
    // written once, so that the first pictures of a stream find them mapped.
    void prepare(int width, int height, QImage::Format format, int count)
    {
        if (width < 1 || height < 1)
            return;
        for (std::size_t i = 0; i < m_slots.size() && count > 0; ++i, --count) {
            QImage &slot = m_slots[i];
            if (slot.isDetached() && slot.width() == width && slot.height() == height && slot.format() == format)
                continue;
            slot = QImage(width, height, format);
            if (!slot.isNull())
                slot.fill(0);
        }
    }

    // Buffers that take() had to make because none was free (those prepare() made are not counted).
    int made() const { return m_made; }

    // Lets go of every buffer (receivers keep theirs).
    void clear()
    {
        for (QImage &slot : m_slots)
            slot = QImage();
        m_next = 0;
    }

private:
    std::vector<QImage> m_slots;
    std::size_t m_next = 0;
    int m_made = 0;
};
