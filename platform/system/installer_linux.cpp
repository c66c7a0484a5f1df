#include "platform/system/installer_seam.h"

#include "platform/backend.h"
#include "platform/ks/ks_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

namespace platform {

namespace {

bool toolOverridden = false;
PackageInstallerTools overriddenTools;

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && info.isFile() && info.isExecutable();
}

PackageInstallerTools currentTools()
{
    return toolOverridden ? overriddenTools : systemPackageInstallerTools();
}

bool recordHandOff(const PackageInstallerCommand &command)
{
    const QString path = simInstallerLogPath();
    if (path.isEmpty() || !makePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    QJsonArray line{command.program};
    for (const QString &argument : command.arguments)
        line.append(argument);
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    return log.write(text) == text.size() && log.flush();
}

} // namespace

PackageInstallerTools systemPackageInstallerTools()
{
    PackageInstallerTools tools;
    tools.asRoot = ::geteuid() == 0;
    return tools;
}

PackageInstallerCommand packageInstallerCommand(const QString &packagePath, const PackageInstallerTools &tools)
{
    // apt-get takes an argument as a package file only when it names a path.
    if (!QDir::isAbsolutePath(packagePath) || !isExecutableFile(tools.aptGet))
        return {};
    const QStringList aptArguments{QStringLiteral("install"), QStringLiteral("--yes"),
                                   QStringLiteral("--no-remove"), packagePath};
    if (tools.asRoot)
        return {tools.aptGet, aptArguments};
    if (!isExecutableFile(tools.pkexec))
        return {};
    return {tools.pkexec, QStringList{tools.aptGet} + aptArguments};
}

void setPackageInstallerTools(const PackageInstallerTools &tools)
{
    overriddenTools = tools;
    toolOverridden = true;
}

QString simInstallerLogPath()
{
    char folder[4096];
    if (ks_sim_folder(folder, sizeof folder) < 0)
        return QString();
    return QFile::decodeName(folder) + QStringLiteral("/installer.log");
}

bool packageInstallerAvailable(const QString &packagePath)
{
    return !packageInstallerCommand(packagePath, currentTools()).program.isEmpty();
}

bool startPackageInstaller(const QString &packagePath)
{
    const PackageInstallerCommand command = packageInstallerCommand(packagePath, currentTools());
    if (command.program.isEmpty())
        return false;
    if (useSim())
        return recordHandOff(command);
    return startDetachedProgram(command.program, command.arguments);
}

} // namespace platform
