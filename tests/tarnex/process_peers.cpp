/*
 * Runs children that the tests can find, question and end: cat is copied under a chosen name,
 * started with its pipes connected and kept in a list. copy() yields the path that start() takes,
 * and start() hands out the process only once answers() has had a line echoed back.
 * endedBySignal() and runToEnd() then judge how a process ended. Each single wait is limited by
 * WAIT_MS.
 */
#include "process_peers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "tests/peers/test_time.h"

namespace {

const int WAIT_MS = test_time::waitMs(10000);
const char ECHO_PROGRAM[] = "/bin/cat";

} // namespace

ProcessPeers::ProcessPeers()
{
    // Other users (the switched-user case) need to reach the copies.
    QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::ExeOther);
}

ProcessPeers::~ProcessPeers()
{
    stopAll();
}

QString ProcessPeers::copy(const QString &name, const QString &subFolder)
{
    QDir dir(folder.path());
    if (!subFolder.isEmpty()) {
        if (!dir.mkpath(subFolder))
            return QString();
        dir.setPath(dir.filePath(subFolder));
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther);
    }
    const QString target = dir.filePath(name);
    // QFile::copy() never overwrites, so asking twice for the same name in the same folder gives
    // an empty path the second time.
    if (!QFile::copy(QString::fromLatin1(ECHO_PROGRAM), target))
        return QString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return target;
}

// The returned pointer is borrowed and dies with stopAll(). Further starts leave it valid, since a
// growing vector moves the unique_ptrs and not the processes.
QProcess *ProcessPeers::start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    // Started is not yet running the copy: the process may still be between
    // fork and exec. Its first answer shows that it runs the copy.
    QProcess *started = process.get();
    processes.push_back(std::move(process)); // ended by stopAll() in any case
    if (!started->waitForStarted(WAIT_MS) || !answers(started))
        return nullptr;
    return started;
}

void ProcessPeers::stopAll()
{
    for (const auto &process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // kill() only sends the signal; this wait collects the ended child before clear()
            // destroys its object.
            process->waitForFinished(WAIT_MS);
        }
    }
    processes.clear();
}

bool answers(QProcess *peer)
{
    const QByteArray line("ping\n");
    if (peer->state() != QProcess::Running || peer->write(line) != line.size())
        return false;
    QByteArray received;
    // The five bytes may arrive in pieces, and each piece gets a fresh WAIT_MS. Surplus output
    // makes the final comparison fail.
    while (received.size() < line.size()) {
        if (!peer->waitForReadyRead(WAIT_MS))
            return false;
        received += peer->readAll();
    }
    return received == line;
}

bool endedBySignal(QProcess *peer)
{
    // waitForFinished() also returns false for a process that has already ended, so the state is
    // asked first.
    if (peer->state() != QProcess::NotRunning && !peer->waitForFinished(WAIT_MS))
        return false;
    return peer->exitStatus() == QProcess::CrashExit;
}

int runToEnd(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(WAIT_MS)) {
        process.kill();
        process.waitForFinished(WAIT_MS);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
