// The memory the test process holds, from its own figures, for checks of
// memory growth.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer runtime's count of heap bytes in use.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes in use now; -1 when they cannot be read. Resident memory from
// /proc/self/statm; under AddressSanitizer, which keeps freed memory back for
// a while, the live heap instead.
inline qint64 memoryInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#endif
}
