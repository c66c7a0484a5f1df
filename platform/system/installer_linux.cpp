/*
 * Chooses the command line that installs a package file, then runs it as a child process or, with
 * the sim backend, only writes it to a log. The availability check and the run both go through
 * packageInstallerCommand with currentTools, so a test's replacement tools affect both in the same
 * way. An empty program is the sign that no command could be built. Results reach the caller by
 * two routes: a zero timer when no process is started, and the signals of QProcess otherwise.
 */
#include "platform/system/installer_seam.h"

#include "platform/backend.h"
#include "platform/ks/ks_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace platform {

namespace {

bool toolOverridden = false;
PackageInstallerTools overriddenTools;

bool isExecutableFile(const QString &path)
{
    // A relative path is refused because its meaning would change with the working directory.
    const QFileInfo info(path);
    return QDir::isAbsolutePath(path) && info.isFile() && info.isExecutable();
}

PackageInstallerTools currentTools()
{
    return toolOverridden ? overriddenTools : systemPackageInstallerTools();
}

// Appends one JSON array with the program first, such as
// ["/usr/bin/pkexec","/usr/bin/apt-get","install","--yes","--no-remove","/tmp/a.deb"]. False when
// the folder or the file cannot be written.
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
    // Compact JSON escapes line breaks inside strings, so each record stays on one line whatever
    // the path holds.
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
    // The run has no input to answer a question from, hence --yes; --no-remove makes apt-get give
    // up where it would have to remove installed packages.
    const QStringList aptArguments{QStringLiteral("install"), QStringLiteral("--yes"),
                                   QStringLiteral("--no-remove"), packagePath};
    if (tools.asRoot)
        return {tools.aptGet, aptArguments};
    if (!isExecutableFile(tools.pkexec))
        return {};
    // pkexec becomes the program and apt-get its first argument, so both tools must exist on this
    // branch.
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

void runPackageInstaller(const QString &packagePath, QObject *context, PackageInstallerDone done)
{
    const QPointer<QObject> guard(context);
    // The result always comes from the event loop, as a real run's does.
    const auto report = [guard, done](PackageInstallerResult result) {
        if (!guard)
            return;
        // The guard is the timer's context object, so the call is dropped if it is destroyed
        // before the timer fires.
        QTimer::singleShot(0, guard.data(), [guard, done, result]() {
            if (guard)
                done(result);
        });
    };
    const PackageInstallerCommand command = packageInstallerCommand(packagePath, currentTools());
    if (command.program.isEmpty()) {
        report({PackageInstallerResult::NotStarted, -1});
        return;
    }
    // Tested after the command is chosen, so a sim run also reports NotStarted when a tool is
    // missing.
    if (useSim()) {
        if (recordHandOff(command))
            report({PackageInstallerResult::Installed, 0});
        else
            report({PackageInstallerResult::NotStarted, -1});
        return;
    }

    // A child of this program, not of the context: ending the program while
    // apt-get works must not kill it (nor wait for it to end).
    auto *process = new QProcess;
    process->setProgram(command.program);
    process->setArguments(command.arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Both connections below hold their own copy of finish; the shared flag lets them agree that
    // done was already handled.
    auto reported = std::make_shared<bool>(false);
    const auto finish = [process, reported, guard, done](PackageInstallerResult result) {
        if (*reported)
            return;
        *reported = true;
        // Comes before the guard test, so the parentless process is freed even when the context is
        // gone. Deletion is deferred because this runs inside one of the process's own signals.
        process->deleteLater();
        if (guard)
            done(result);
    };
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [finish](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             finish({PackageInstallerResult::Crashed, -1});
                         else if (exitCode == 0)
                             finish({PackageInstallerResult::Installed, 0});
                         else
                             finish({PackageInstallerResult::Failed, exitCode});
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        // A crash is reported by finished() as well; only a failed start ends here.
        if (error == QProcess::FailedToStart)
            finish({PackageInstallerResult::NotStarted, -1});
    });
    process->start();
}

QString manualPackageInstallCommand(const QString &packagePath)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:=@%,-]+$"));
    QString quoted = packagePath;
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: /tmp/it's.deb becomes '/tmp/it'\''s.deb'. An empty path does not match
    // either and gives ''.
    if (!plain.match(packagePath).hasMatch())
        quoted = QLatin1Char('\'') + QString(packagePath).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                 + QLatin1Char('\'');
    return QStringLiteral("apt-get install ") + quoted;
}

} // namespace platform
