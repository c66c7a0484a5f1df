// A grabber callback for tests: counts the pictures and keeps what the last
// one showed at its first and last rows in memory.
#pragma once

#include "platform/capture/capture.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

// The lock and the atomics let callbacks come on another thread than the one the test reads from.
// Each getter locks for itself, so two calls in a row may describe different samples.
class SampleCollector : public platform::capture::SampleGrabberCB {
public:
    platform::capture::HResult SampleCB(double sampleTime, platform::capture::MediaSample *sample) override
    {
        using namespace platform::capture;
        std::lock_guard<std::mutex> lock(m_mutex);
        MediaType type;
        // The type is kept between samples, so a sample that brings none is measured by the last
        // one received.
        if (sample->GetMediaType(&type) == S_Ok) {
            m_type = type;
            ++m_typeChanges;
        }
        uchar *data = nullptr;
        sample->GetPointer(&data);
        const long length = sample->GetActualDataLength();
        // Only a complete 32-bit picture is measured: 320x240 must have 307200 bytes. Otherwise
        // the rows and the picture keep their old values, while time and count still advance.
        if (data && m_type.width > 0 && m_type.height > 0 && length == long(m_type.width) * m_type.height * 4) {
            const int stride = m_type.width * 4;
            m_firstRow = rowLuma(data, m_type.width);
            m_lastRow = rowLuma(data + std::size_t(stride) * (m_type.height - 1), m_type.width);
            m_picture = QByteArray(reinterpret_cast<const char *>(data), int(length));
        }
        m_lastTime = sampleTime;
        // Raised last and under the lock, so a test that sees the count reach n then reads the
        // values of sample n or a later one.
        ++m_count;
        return S_Ok;
    }
    platform::capture::HResult BufferCB(double, uchar *, long) override
    {
        ++m_buffers;
        return platform::capture::S_Ok;
    }

    int count() const { return m_count.load(); }
    int buffers() const { return m_buffers.load(); }
    platform::capture::MediaType type() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_type;
    }
    int typeChanges() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_typeChanges;
    }
    // Mean of (B+G+R)/3 over the row stored first (the picture's bottom) and last (its top).
    int firstRowLuma() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_firstRow;
    }
    int lastRowLuma() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastRow;
    }
    // The last picture's bytes.
    QByteArray picture() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_picture;
    }
    double lastTime() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastTime;
    }

private:
    static int rowLuma(const uchar *row, int width)
    {
        long sum = 0;
        // The fourth byte is left out. Each pixel is rounded down before summing: 10, 10 and 12
        // count as 10. The width must not be 0, which SampleCB has checked.
        for (int x = 0; x < width; ++x)
            sum += (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]) / 3;
        return int(sum / width);
    }

    mutable std::mutex m_mutex;
    platform::capture::MediaType m_type;
    int m_typeChanges = 0;
    // No mean can be negative, so -1 means that no picture has been measured yet.
    int m_firstRow = -1;
    int m_lastRow = -1;
    double m_lastTime = -1;
    QByteArray m_picture;
    std::atomic<int> m_count{0};
    std::atomic<int> m_buffers{0};
};
