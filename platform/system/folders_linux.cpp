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

} // namespace platform

#include <QDir>
#include <QFile>

#include <cerrno>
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

} // namespace platform
