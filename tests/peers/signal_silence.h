// Blocks an object's signals for a scope, like QSignalBlocker, but the object
// may be deleted within the scope (a viewer deletes its decoder at Stop): the
// end of the scope then has nothing to restore.
#pragma once

#include <QObject>
#include <QPointer>

class SignalSilence {
public:
    explicit SignalSilence(QObject *object) : m_object(object)
    {
        if (m_object)
            m_wasBlocked = m_object->blockSignals(true);
    }
    ~SignalSilence()
    {
        if (m_object)
            m_object->blockSignals(m_wasBlocked);
    }
    SignalSilence(const SignalSilence &) = delete;
    SignalSilence &operator=(const SignalSilence &) = delete;

private:
    QPointer<QObject> m_object;
    bool m_wasBlocked = false;
};
