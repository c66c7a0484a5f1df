// Watches a pipe (FIFO) while code runs that must never open it. A thread
// opens the pipe for writing without waiting, again and again: that succeeds
// only while a reader has it open or waits in its open. It records that and
// closes at once, so such a reader reads an empty file and goes on instead of
// waiting for good.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class FifoWatch {
public:
    explicit FifoWatch(const QString &path) : m_path(QFile::encodeName(path)), m_thread([this]() { run(); }) {}
    ~FifoWatch() { stop(); }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    // Ends the watch; true when a reader opened the pipe meanwhile.
    bool stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_opened;
    }

private:
    void run()
    {
        while (!m_done) {
            const int descriptor = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0) {
                m_opened = true;
                ::close(descriptor);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};
