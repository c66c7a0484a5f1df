// Processes from /proc. A process is named by its id and its start time, so a
// snapshot entry never stands for a later process that received the same id;
// termination goes through a process file descriptor, which refers to one
// process for good, and is sent only after the id was seen to still name the
// snapshot's process while that descriptor's process was alive.

#include "platform/system/system.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

// Open-coded so that the C library's wrappers are not needed.
int openProcessFd(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

int signalProcessFd(int pidFd, int signal)
{
    return int(syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0));
}

bool readSmallFile(int dirFd, const char *name, QByteArray *content)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    content->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            close(fd);
            return count == 0;
        }
        content->append(buffer, int(count));
    }
}

// Field 22 of "stat": the start time. The command name (field 2) may hold
// blanks and parentheses, so the fields are counted after its last ')'.
bool readStartTime(int dirFd, quint64 *startTime)
{
    QByteArray stat;
    if (!readSmallFile(dirFd, "stat", &stat))
        return false;
    const int nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    constexpr int startTimeIndex = 22 - 3; // the list starts with field 3
    if (fields.size() <= startTimeIndex)
        return false;
    bool ok = false;
    *startTime = fields.at(startTimeIndex).toULongLong(&ok);
    return ok;
}

// "Uid:" of "status": real, effective, saved and file-system user.
bool readOwnedByCurrentUser(int dirFd, bool *owned)
{
    QByteArray status;
    if (!readSmallFile(dirFd, "status", &status))
        return false;
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 2)
            return false;
        bool realOk = false;
        bool effectiveOk = false;
        const qulonglong real = ids.at(0).toULongLong(&realOk);
        const qulonglong effective = ids.at(1).toULongLong(&effectiveOk);
        if (!realOk || !effectiveOk)
            return false;
        const qulonglong self = getuid();
        *owned = real == self && effective == self;
        return true;
    }
    return false;
}

// The file name of the executable link's target. The kernel appends
// " (deleted)" to the target of an executable that was removed or replaced;
// that mark is dropped, since the process still runs under its old name.
bool readImageName(int dirFd, QString *imageName)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = readlinkat(dirFd, "exe", target.data(), size_t(target.size()));
        if (length < 0)
            return false;
        if (length < target.size()) {
            target.truncate(int(length));
            break;
        }
        if (target.size() >= 1 << 16)
            return false;
        target.resize(target.size() * 2);
    }
    static const QByteArray deletedMark(" (deleted)");
    struct stat info;
    if (target.endsWith(deletedMark) && fstatat(dirFd, "exe", &info, 0) == 0 && info.st_nlink == 0)
        target.chop(deletedMark.size());

    const QByteArray fileName = target.mid(target.lastIndexOf('/') + 1);
    if (fileName.isEmpty())
        return false;
    const QString decoded = QFile::decodeName(fileName);
    // A name that does not decode exactly could compare equal to another one.
    if (QFile::encodeName(decoded) != fileName)
        return false;
    *imageName = decoded;
    return true;
}

int openProcessDir(qint64 processId)
{
    const QByteArray path = "/proc/" + QByteArray::number(processId);
    return open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool readEntry(qint64 processId, ProcessEntry *entry)
{
    const int dirFd = openProcessDir(processId);
    if (dirFd < 0)
        return false;
    entry->processId = processId;
    const bool ok = readStartTime(dirFd, &entry->startTime)
                    && readOwnedByCurrentUser(dirFd, &entry->ownedByCurrentUser)
                    && readImageName(dirFd, &entry->imageName);
    close(dirFd);
    return ok;
}

bool hasEnded(int pidFd)
{
    pollfd item { pidFd, POLLIN, 0 };
    int ready;
    do {
        ready = poll(&item, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

TerminateResult checkIdentity(const ProcessEntry &entry)
{
    ProcessEntry now;
    const int dirFd = openProcessDir(entry.processId);
    if (dirFd < 0)
        return TerminateResult::Gone;
    bool readable = readStartTime(dirFd, &now.startTime);
    if (readable && now.startTime != entry.startTime) {
        close(dirFd);
        return TerminateResult::Gone;
    }
    readable = readable && readOwnedByCurrentUser(dirFd, &now.ownedByCurrentUser);
    if (readable && !now.ownedByCurrentUser) {
        close(dirFd);
        return TerminateResult::NotPermitted;
    }
    readable = readable && readImageName(dirFd, &now.imageName);
    close(dirFd);
    if (!readable || now.imageName != entry.imageName)
        return TerminateResult::Gone;
    return TerminateResult::Terminated;
}

} // namespace

bool takeProcessSnapshot(QList<ProcessEntry> *entries)
{
    entries->clear();
    DIR *proc = opendir("/proc");
    if (!proc)
        return false;
    while (const dirent *item = readdir(proc)) {
        bool numeric = false;
        const qint64 processId = QByteArray(item->d_name).toLongLong(&numeric);
        if (!numeric || processId <= 0)
            continue;
        ProcessEntry entry;
        if (readEntry(processId, &entry))
            entries->append(entry);
    }
    closedir(proc);
    return true;
}

bool findProcessesByImageName(const QString &imageName, QList<ProcessEntry> *matches)
{
    matches->clear();
    QList<ProcessEntry> entries;
    if (!takeProcessSnapshot(&entries))
        return false;
    if (imageName.isEmpty())
        return true;
    for (const ProcessEntry &entry : qAsConst(entries)) {
        if (entry.imageName == imageName)
            matches->append(entry);
    }
    return true;
}

TerminateResult terminateProcess(const ProcessEntry &entry)
{
    if (entry.processId <= 0 || entry.processId != qint64(pid_t(entry.processId)))
        return TerminateResult::Failed;
    const int pidFd = openProcessFd(pid_t(entry.processId));
    if (pidFd < 0)
        return errno == ESRCH ? TerminateResult::Gone : TerminateResult::Failed;

    TerminateResult result = checkIdentity(entry);
    // Still running after the check: the id was not free in between, so the
    // check saw the descriptor's process.
    if (result == TerminateResult::Terminated && hasEnded(pidFd))
        result = TerminateResult::Gone;
    if (result == TerminateResult::Terminated && signalProcessFd(pidFd, SIGKILL) != 0) {
        if (errno == ESRCH)
            result = TerminateResult::Gone;
        else if (errno == EPERM)
            result = TerminateResult::NotPermitted;
        else
            result = TerminateResult::Failed;
    }
    close(pidFd);
    return result;
}

bool startDetachedProgram(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory, qint64 *processId)
{
    if (!QDir::isAbsolutePath(program))
        return false;
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    qint64 started = 0;
    if (!process.startDetached(&started))
        return false;
    if (processId)
        *processId = started;
    return true;
}

} // namespace platform
