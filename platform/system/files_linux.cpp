/*
 * Reads, checks, replaces and copies files through raw system calls, mostly on an open descriptor,
 * so that what was checked is also what is used. Descriptor owns each opened file, and the helpers
 * below it create files exclusively, write them in full and sync folders. New content goes to a
 * freshly created file and is synced before it counts; on a later failure that file is unlinked.
 * Failures are reported as false, without a reason.
 */
#include "platform/system/system.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes a descriptor once, at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_descriptor; }
    void reset(int descriptor)
    {
        close();
        m_descriptor = descriptor;
    }
    // Closes now; false when the close reported an error (a write that
    // failed late, on some file systems).
    bool close()
    {
        // Forgotten before closing, so the destructor can't close the same number again after
        // another open has reused it.
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor < 0 || ::close(descriptor) == 0;
    }

private:
    int m_descriptor;
};

// A write may take only part of the data, so the loop goes on from where it stopped. Empty data
// succeeds without a call.
bool writeAll(int descriptor, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// A new file of its own at the path, never one that was there (nor a link's
// target).
int createExclusive(const QByteArray &native, mode_t mode)
{
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// The folder holding the path, so that a rename in it is made durable too.
bool syncFolderOf(const QString &path)
{
    const Descriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

} // namespace

// Yields at most maxBytes + 1 bytes and still returns true: a result longer than maxBytes tells
// the caller that the file is over the limit.
bool readRegularFile(const QString &path, qint64 maxBytes, bool followLinks, QByteArray *bytes)
{
    bytes->clear();
    if (path.isEmpty() || maxBytes < 0)
        return false;
    // Opened without waiting: a pipe without a writer would hold the open.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const Descriptor file(::open(QFile::encodeName(path).constData(), flags));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QByteArray read;
    // One byte more than the reported size leaves room for the read that finds the end: a 100-byte
    // file gets 101 bytes, filled by 100, and the next read returns 0 without growing the buffer.
    read.resize(int(qMin<qint64>(maxBytes + 1, qMax<qint64>(info.st_size, 0) + 1)));
    qint64 filled = 0;
    while (filled <= maxBytes) {
        // The file held more than fstat reported, so the buffer doubles up to maxBytes + 1. The
        // loop ends once that is full, so a read is never asked for zero bytes.
        if (filled == read.size())
            read.resize(int(qMin<qint64>(maxBytes + 1, qint64(read.size()) * 2)));
        const ssize_t got = ::read(file.get(), read.data() + filled, size_t(read.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    read.truncate(int(filled));
    *bytes = read;
    return true;
}

// Links are followed, so one whose target is missing counts as absent. Any error other than ENOENT
// gives false.
bool isRegularFileOrAbsent(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return S_ISREG(info.st_mode);
    return errno == ENOENT;
}

// lstat looks at a link itself, which therefore fails. The mode must be exactly 0600, and a second
// hard link also refuses.
bool isPrivateSingleFile(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0600 && info.st_nlink == 1;
}

// A negative mode keeps the permissions of the regular file being replaced; with none there, the
// new file has 0666 less the process's umask. A link at the path is itself replaced, not its
// target.
bool replaceFile(const QString &path, const QByteArray &data, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat old {};
    const bool found = ::lstat(native.constData(), &old) == 0;
    if (found && S_ISDIR(old.st_mode))
        return false;
    const bool replacesRegular = found && S_ISREG(old.st_mode);
    QByteArray temporary;
    Descriptor file;
    // Only a name already taken leads to another try; the temporary lies beside the target because
    // rename works only within one file system.
    for (int attempt = 0; attempt < 16 && file.get() < 0; ++attempt) {
        temporary = native + ".new-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        file.reset(createExclusive(temporary, 0666));
        if (file.get() < 0 && errno != EEXIST)
            return false;
    }
    if (file.get() < 0)
        return false;
    // The mode is set on the new file's own descriptor: never on whatever
    // the path may name by now.
    bool ok = true;
    if (mode >= 0)
        ok = ::fchmod(file.get(), mode_t(mode)) == 0;
    else if (replacesRegular)
        ok = ::fchmod(file.get(), old.st_mode & 07777) == 0;
    ok = ok && writeAll(file.get(), data.constData(), data.size()) && ::fsync(file.get()) == 0;
    // close comes first so that it runs even when an earlier step failed.
    ok = file.close() && ok;
    // Only data that reached the disk takes the old file's place.
    ok = ok && ::rename(temporary.constData(), native.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // The new file is already in place, so a failed folder sync doesn't turn the result into a
    // failure.
    syncFolderOf(path);
    return true;
}

bool copyToNewFile(const QString &source, const QString &target, int mode)
{
    const Descriptor from(::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (from.get() < 0 || ::fstat(from.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const QByteArray native = QFile::encodeName(target);
    // Readable by the owner alone until fchmod sets the requested mode. If the target exists, this
    // fails and returns before the unlink below, so the existing file stays.
    Descriptor to(createExclusive(native, 0600));
    if (to.get() < 0)
        return false;
    bool ok = ::fchmod(to.get(), mode_t(mode)) == 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(from.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the source and keeps ok true; a negative count is an error and leads
        // to the unlink.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(to.get(), buffer.constData(), got);
    }
    ok = ok && ::fsync(to.get()) == 0;
    ok = to.close() && ok;
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

// Changes the mode only of a regular file of the current user with a single hard link. Checks and
// change share one descriptor, so a path swapped in between can't redirect the change.
bool setOwnFileMode(const QString &path, int mode)
{
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1
        || info.st_uid != ::geteuid())
        return false;
    return ::fchmod(file.get(), mode_t(mode)) == 0;
}

} // namespace platform
