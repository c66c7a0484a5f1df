/*
 * Walks this process's open descriptors in /proc/self/fd and reports how many bytes have been read
 * from each TCP connection whose peer matches the port and addresses. A descriptor passes a chain
 * of checks: fstat tells a socket, getpeername gives the peer, TCP_INFO gives the received count,
 * and SIOCINQ what still waits unread. One that fails a check before the last is left out. Nothing
 * is kept between calls, so every call is a fresh snapshot.
 */
#include "platform/net/socket_bytes.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace platform {

namespace {

// The peer of a connected IPv4 or IPv6 socket; false for any other.
bool peerOf(int fd, QHostAddress *address, quint16 *port)
{
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&peer);
        *port = ntohs(v4->sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        *port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    address->setAddress(reinterpret_cast<const sockaddr *>(&peer));
    return true;
}

bool isAmong(const QHostAddress &address, const QList<QHostAddress> &addresses)
{
    if (addresses.isEmpty())
        return true;
    for (const QHostAddress &candidate : addresses) {
        // An IPv4 peer reached through an IPv6 socket shows up in mapped form; the conversion lets
        // it match its plain IPv4 address.
        if (candidate.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

} // namespace

QVector<TcpConnectionRead> tcpConnectionsTo(quint16 usPort, const QList<QHostAddress> &clAddresses)
{
    QVector<TcpConnectionRead> connections;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return connections;
    // The listing itself holds a descriptor, which appears among the entries.
    const int own = dirfd(folder);
    while (const dirent *entry = readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        // Another thread may close the descriptor meanwhile, or reuse it: a
        // failed call skips it, and only a connection to the peer counts.
        struct stat status;
        if (fstat(int(fd), &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        QHostAddress address;
        quint16 port = 0;
        if (!peerOf(int(fd), &address, &port) || port != usPort || !isAmong(address, clAddresses))
            continue;
        tcp_info info;
        std::memset(&info, 0, sizeof info);
        socklen_t length = sizeof info;
        // The kernel shortens length to what it filled in. Without this check, an uncovered
        // tcpi_bytes_received would pass as a real count of zero.
        if (getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &length) != 0
            || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            continue;
        int unread = 0;
        if (ioctl(int(fd), SIOCINQ, &unread) != 0)
            unread = 0;
        // With 5000 bytes received and 1200 still queued, 3800 have been read. The inode number
        // serves as the id.
        connections.append({quint64(status.st_ino), qint64(info.tcpi_bytes_received) - unread});
    }
    closedir(folder);
    return connections;
}

} // namespace platform
