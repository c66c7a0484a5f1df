// Keeps a second copy of a program from starting, for every user of the
// machine, with a machine-wide named lock held for the life of the process.
#pragma once

#include "platform/system/system.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

class ClAppCheck : public QObject {
    Q_OBJECT
public:
    // The name is not used: each check is given its own.
    explicit ClAppCheck(const QString &name = QString(), QObject *parent = nullptr);
    // Leaves the lock held; the system releases it when the process ends.
    ~ClAppCheck() override;

    // 0: this process holds the lock now (or held it already);
    // 1: another process of this user holds it (a copy is already running);
    // 2: a process of another user holds it;
    // 3: any other failure.
    virtual int checkInstance(const QString &name);
    virtual int checkDefaultInstance();

private:
    platform::NamedMutexHandle m_mutexHandle = platform::NO_NAMED_MUTEX;
    QSocketNotifier *m_notifier = nullptr;
};
