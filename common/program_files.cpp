#include "common/program_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef MORVU_DATADIR_FROM_BINDIR
#define MORVU_DATADIR_FROM_BINDIR "../share/morvu"
#endif
#ifndef MORVU_HELPERDIR_FROM_BINDIR
#define MORVU_HELPERDIR_FROM_BINDIR "../libexec/morvu"
#endif

namespace {

// The installed folder at the given place relative to the program's folder,
// or the program's folder when there is none.
QString installedOrOwnFolder(const char *fromProgramFolder)
{
    const QString own = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(own + QLatin1Char('/') + QLatin1String(fromProgramFolder));
    return QFileInfo(installed).isDir() ? installed : own;
}

} // namespace

QString programDataFolder()
{
    return installedOrOwnFolder(MORVU_DATADIR_FROM_BINDIR);
}

QString programHelperFolder()
{
    return installedOrOwnFolder(MORVU_HELPERDIR_FROM_BINDIR);
}

QString programDataFile(const QString &name)
{
    return programDataFolder() + QLatin1Char('/') + name;
}
