#include "platform/system/system.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace platform {

QString localAppDataFolder()
{
    // The application name only, whatever organization name is set.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString application = QCoreApplication::applicationName();
    if (!application.isEmpty())
        folder += QLatin1Char('/') + application;
    return folder;
}

QString roamingAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace platform

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')) || clean == QLatin1String("/"))
        return false;
    // Each missing part is made 0700 from the start: there is no moment in
    // which another user could reach into it.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            // A mask of its own may have taken bits away: 0700 it is.
            if (::chmod(native.constData(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    const QByteArray native = QFile::encodeName(clean);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString securedFolderPath(const QString &folder, const QString &ownArea)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString own = QFileInfo(ownArea).canonicalFilePath();
    if (canonical.isEmpty() || own.isEmpty() || !canonical.startsWith(QLatin1Char('/')))
        return QString();
    const uid_t self = ::geteuid();
    const mode_t othersWrite = S_IWGRP | S_IWOTH;
    // From the root down: once a folder is checked, nobody else can replace
    // what lies in it, so the next one is checked on firm ground.
    QStringList chain{QStringLiteral("/")};
    QString prefix;
    for (const QString &part : canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        chain << prefix;
    }
    for (const QString &current : qAsConst(chain)) {
        const QByteArray native = QFile::encodeName(current);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return QString();
        const bool inOwnArea = current == own || current.startsWith(own + QLatin1Char('/'));
        if (inOwnArea) {
            // The user's own folders: theirs, and narrowed where they are open.
            if (info.st_uid != self)
                return QString();
            if ((info.st_mode & othersWrite) != 0
                && ::chmod(native.constData(), info.st_mode & 07777 & ~othersWrite) != 0)
                return QString();
        } else if ((info.st_uid != 0 && info.st_uid != self)
                   || ((info.st_mode & othersWrite) != 0 && (info.st_uid != 0 || (info.st_mode & S_ISVTX) == 0))) {
            // The machine's folders above them are not this program's to
            // change: one of another user (who may rename what it holds,
            // whatever its mode), or one that others may write unless it is
            // root's and sticky, refuses.
            return QString();
        }
    }
    return canonical;
}

FolderUseHandle useFolder(const QString &folder, const std::function<void()> &whenSole)
{
    const QByteArray native = QFile::encodeName(folder);
    const int descriptor = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return NO_FOLDER_USE;
    // Alone: nobody else uses the folder while whenSole runs. A process that
    // comes meanwhile waits for the shared lock below, which it gets once
    // whenSole is done: a short wait.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && whenSole)
        whenSole();
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        return NO_FOLDER_USE;
    }
    return descriptor;
}

void releaseFolder(FolderUseHandle handle)
{
    if (handle != NO_FOLDER_USE)
        ::close(handle);
}

} // namespace platform
