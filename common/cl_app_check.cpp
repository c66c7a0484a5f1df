#include "common/cl_app_check.h"

#include <QSocketNotifier>

namespace {

constexpr char GLOBAL_PREFIX[] = "Global\\";
constexpr char DEFAULT_INSTANCE_NAME[] = "__VOLTRANE_KZD_GLOBAL_MUTEX__";

} // namespace

ClAppCheck::ClAppCheck(const QString &, QObject *parent)
    : QObject(parent)
{
}

// The lock stays held until the process ends, as the instance it marks runs
// until then.
ClAppCheck::~ClAppCheck() = default;

int ClAppCheck::checkInstance(const QString &name)
{
    if (m_mutexHandle != platform::NO_NAMED_MUTEX)
        return 0;

    platform::NamedMutexHandle handle = platform::NO_NAMED_MUTEX;
    switch (platform::createNamedMutex(QLatin1String(GLOBAL_PREFIX) + name, &handle)) {
    case platform::NamedMutexResult::Created:
        m_mutexHandle = handle;
        // Other copies that check the lock queue up on it: clear them while
        // the event loop runs.
        m_notifier = new QSocketNotifier(platform::namedMutexPollFd(handle), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this,
                [handle] { platform::drainNamedMutex(handle); });
        return 0;
    case platform::NamedMutexResult::AlreadyExists:
        return 1;
    case platform::NamedMutexResult::AccessDenied:
        return 2;
    case platform::NamedMutexResult::Failed:
        break;
    }
    return 3;
}

int ClAppCheck::checkDefaultInstance()
{
    return checkInstance(QLatin1String(DEFAULT_INSTANCE_NAME));
}
