// System calls the shared framework needs: the machine-wide named lock, the
// window frame bounds of the window manager, and the per-user data folders.
#pragma once

#include <QRect>
#include <QString>

namespace platform {

// A named lock visible to every user of the machine. The system releases it
// when the holding process ends, however it ends; child processes do not
// inherit it.
using NamedMutexHandle = int;
inline constexpr NamedMutexHandle NO_NAMED_MUTEX = -1;

enum class NamedMutexResult {
    Created,          // this process holds it now; *handle is set
    AlreadyExists,    // held by another process of this user
    AccessDenied,     // held by a process of another user
    Failed,           // any other failure
};

// Creates the lock "name" ("Global\" + instance name, or any other text).
NamedMutexResult createNamedMutex(const QString &name, NamedMutexHandle *handle);
// Clears the queue of checks made against a held lock; call when its handle
// is readable (namedMutexPollFd). Never blocks.
void drainNamedMutex(NamedMutexHandle handle);
// The descriptor that becomes readable when another process checked the lock.
int namedMutexPollFd(NamedMutexHandle handle);
void closeNamedMutex(NamedMutexHandle handle);

// The window manager's frame rectangle of a window (right and bottom inclusive).
// False when the window manager offers none: callers use the toolkit's frame
// geometry then. Never available on Linux.
bool extendedFrameBounds(quintptr windowId, QRect *bounds);

// The per-user writable data folder of the program: the generic data location
// followed by the application name (no organization part). Not created.
QString localAppDataFolder();
// The per-user roaming data folder (for files a user keeps across machines).
// Not created.
QString roamingAppDataFolder();

} // namespace platform
