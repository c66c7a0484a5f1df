// The pictures waiting for a viewer's window, shared by both viewers: a
// streaming thread posts each picture, the window's thread receives them. At
// most one waits: a picture posted while another still waits takes its place
// (the newest wins) and the replaced one is counted as dropped, so a window
// that is busy for a while neither piles up pictures nor shows old ones.
#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <functional>
#include <utility>

template <typename Picture>
class NewestPicture {
public:
    // deliver runs on the receiver's thread with each picture it gets; a
    // picture still waiting when the receiver is deleted is dropped with it.
    NewestPicture(QObject *receiver, std::function<void(Picture)> deliver)
        : m_receiver(receiver), m_deliver(std::move(deliver))
    {
    }
    NewestPicture(const NewestPicture &) = delete;
    NewestPicture &operator=(const NewestPicture &) = delete;

    // Any thread.
    void post(Picture picture)
    {
        bool wake = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_waiting)
                ++m_dropped;
            else
                wake = true;
            m_picture = std::move(picture);
            m_waiting = true;
        }
        if (wake)
            QMetaObject::invokeMethod(m_receiver, [this] { deliverWaiting(); }, Qt::QueuedConnection);
    }

    // Pictures replaced before the receiver got them.
    quint64 dropped() const
    {
        QMutexLocker lock(&m_mutex);
        return m_dropped;
    }

private:
    void deliverWaiting()
    {
        Picture picture;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_waiting)
                return;
            picture = std::move(m_picture);
            m_picture = Picture();
            m_waiting = false;
        }
        m_deliver(std::move(picture));
    }

    QObject *m_receiver;
    std::function<void(Picture)> m_deliver;
    mutable QMutex m_mutex;
    Picture m_picture;
    bool m_waiting = false;
    quint64 m_dropped = 0;
};
