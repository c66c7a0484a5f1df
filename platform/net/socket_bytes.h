// What this process has read from its TCP connections, as the kernel counts
// it: a client whose toolkit gathers a peer's bytes out of its sight (an HTTP
// head, a chunk-size line) can still bound them.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QVector>
#include <QtGlobal>

namespace platform {

struct TcpConnectionRead {
    quint64 id = 0;       // the socket's own number, the same for its whole life
    qint64 bytesRead = 0; // bytes received from the peer less those not yet read
};

// This process's TCP connections to the port on one of the addresses (on any
// address when the list is empty), IPv4 and IPv6 alike. Empty where the
// system cannot tell.
QVector<TcpConnectionRead> tcpConnectionsTo(quint16 usPort, const QList<QHostAddress> &clAddresses);

} // namespace platform
