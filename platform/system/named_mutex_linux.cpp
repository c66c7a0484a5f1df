// The machine-wide named lock: a listening unix socket bound to a name in the
// abstract namespace. The name is free again as soon as the socket is closed,
// which the kernel does when the process ends, even by SIGKILL. The socket is
// close-on-exec, so started programs do not keep it. Another process that finds
// the name taken connects to it and reads the holder's user id.

#include "platform/system/system.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char GLOBAL_PREFIX[] = "Global\\";

// "Global\NAME" is one machine-wide name; any other name is private to its user.
std::string abstractName(const QString &name)
{
    std::string text;
    if (name.startsWith(QLatin1String(GLOBAL_PREFIX))) {
        text = "morvu-mutex/global/" + name.mid(int(sizeof GLOBAL_PREFIX) - 1).toStdString();
    } else {
        text = "morvu-mutex/user/" + std::to_string(getuid()) + "/" + name.toStdString();
    }
    constexpr size_t maxLength = sizeof(sockaddr_un::sun_path) - 1;
    if (text.size() > maxLength) {
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex();
        text = text.substr(0, maxLength - size_t(digest.size()) - 1) + "#" + digest.toStdString();
    }
    return text;
}

socklen_t fillAddress(const std::string &text, sockaddr_un *address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace.
    std::memcpy(address->sun_path + 1, text.data(), text.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + text.size());
}

NamedMutexResult askHolder(const sockaddr_un &address, socklen_t length)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return NamedMutexResult::Failed;
    NamedMutexResult result = NamedMutexResult::Failed;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        ucred credentials {};
        socklen_t size = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials) {
            result = credentials.uid == getuid() ? NamedMutexResult::AlreadyExists
                                                 : NamedMutexResult::AccessDenied;
        }
    }
    close(fd);
    return result;
}

} // namespace

NamedMutexResult createNamedMutex(const QString &name, NamedMutexHandle *handle)
{
    *handle = NO_NAMED_MUTEX;
    sockaddr_un address;
    const socklen_t length = fillAddress(abstractName(name), &address);

    // A holder may end between our bind and connect: try again a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return NamedMutexResult::Failed;
        if (bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
            if (listen(fd, SOMAXCONN) != 0) {
                close(fd);
                return NamedMutexResult::Failed;
            }
            *handle = fd;
            return NamedMutexResult::Created;
        }
        const int bindError = errno;
        close(fd);
        if (bindError != EADDRINUSE)
            return NamedMutexResult::Failed;
        const NamedMutexResult holder = askHolder(address, length);
        if (holder != NamedMutexResult::Failed)
            return holder;
    }
    return NamedMutexResult::Failed;
}

void drainNamedMutex(NamedMutexHandle handle)
{
    if (handle < 0)
        return;
    for (;;) {
        const int fd = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: the queue is empty
        }
        close(fd);
    }
}

int namedMutexPollFd(NamedMutexHandle handle)
{
    return handle;
}

void closeNamedMutex(NamedMutexHandle handle)
{
    if (handle >= 0)
        close(handle);
}

} // namespace platform
