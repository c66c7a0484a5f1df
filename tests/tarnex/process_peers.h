// Real processes for the process tests: copies of a harmless program (cat)
// under the suite's names, in a temporary folder. A copy echoes every line it
// is sent, so an answer proves that it still runs and was never signalled.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class ProcessPeers
{
public:
    ProcessPeers();
    ~ProcessPeers();

    bool isValid() const { return folder.isValid(); }
    QString path() const { return folder.path(); }

    // Copies the echo program to <folder>/<subFolder>/<name> (readable and
    // executable by everyone) and returns the copy's path; empty on failure.
    QString copy(const QString &name, const QString &subFolder = QString());

    // Starts program with arguments and waits for its first answer; nullptr
    // when it did not start or does not answer.
    QProcess *start(const QString &program, const QStringList &arguments = QStringList());

    // Ends every peer that still runs (SIGKILL) and reaps it.
    void stopAll();

private:
    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// The peer answers a line within ten seconds.
bool answers(QProcess *peer);
// The peer ended by a signal within ten seconds.
bool endedBySignal(QProcess *peer);
// Runs program to its end (at most ten seconds); its exit code, -1 when it
// crashed, did not start or did not end in time.
int runToEnd(const QString &program, const QStringList &arguments);
