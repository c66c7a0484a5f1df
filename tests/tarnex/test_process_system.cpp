// The system layer's process snapshot, termination and detached starts,
// against real processes.

#include "process_peers.h"
#include "platform/system/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "tests/peers/test_time.h"

using platform::ProcessEntry;
using platform::TerminateResult;

// The macro specialises a Qt template and therefore has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(TerminateResult)

namespace {

// Takes a fresh snapshot on each call, so the result shows the process as it is now. False means
// either a failed snapshot or an id that is not listed; *entry is then left untouched.
bool entryOf(qint64 processId, ProcessEntry *entry)
{
    QList<ProcessEntry> entries;
    if (!platform::takeProcessSnapshot(&entries))
        return false;
    for (const ProcessEntry &candidate : qAsConst(entries)) {
        if (candidate.processId == processId) {
            *entry = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

// Tests that need peers hold their own ProcessPeers as a local. A failing QVERIFY or QCOMPARE
// returns from the test function at once, and the destructor still ends the children.
class TestProcessSystem : public QObject
{
    Q_OBJECT

private slots:
    void snapshotNamesTheExecutable();
    void snapshotKeepsNameOfRemovedExecutable();
    void findMatchesExactly();
    void terminateEndsTheProcess();
    void terminateRefusesChangedEntry_data();
    void terminateRefusesChangedEntry();
    void terminateOfEndedProcess();
    void terminateRefusesAnotherUser();
    void startDetachedRefusesUnsafeNames_data();
    void startDetachedRefusesUnsafeNames();
    void startDetachedRunsWithArguments();
};

void TestProcessSystem::snapshotNamesTheExecutable()
{
    ProcessEntry self;
    QVERIFY(entryOf(QCoreApplication::applicationPid(), &self));
    QCOMPARE(self.imageName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(self.ownedByCurrentUser);
    QVERIFY(self.startTime > 0);

    // Longer than the 15 characters of the shortened command name.
    ProcessPeers peers;
    // The name has 24 characters. Cut to 15 it would read "MorvuGravikTool", so the comparison
    // below fails if the snapshot reports the short form.
    QProcess *peer = peers.start(peers.copy(QStringLiteral("MorvuGravikTool_previous")));
    QVERIFY(peer);
    ProcessEntry entry;
    QVERIFY(entryOf(peer->processId(), &entry));
    QCOMPARE(entry.imageName, QStringLiteral("MorvuGravikTool_previous"));
}

void TestProcessSystem::snapshotKeepsNameOfRemovedExecutable()
{
    ProcessPeers peers;
    const QString copy = peers.copy(QStringLiteral("MorvuUSBViewer"));
    QProcess *peer = peers.start(copy);
    QVERIFY(peer);
    QVERIFY(answers(peer));
    // Linux lets the program run on from its unlinked file, but the link /proc/<pid>/exe then ends
    // in " (deleted)". The name expected below carries no such suffix, and terminateProcess() must
    // still accept the entry.
    QVERIFY(QFile::remove(copy));

    ProcessEntry entry;
    QVERIFY(entryOf(peer->processId(), &entry));
    QCOMPARE(entry.imageName, QStringLiteral("MorvuUSBViewer"));
    QCOMPARE(platform::terminateProcess(entry), TerminateResult::Terminated);
    QVERIFY(endedBySignal(peer));
}

void TestProcessSystem::findMatchesExactly()
{
    ProcessPeers peers;
    QProcess *peer = peers.start(peers.copy(QStringLiteral("MorvuWiFiViewer")));
    QVERIFY(peer);

    QList<ProcessEntry> matches;
    QVERIFY(platform::findProcessesByImageName(QStringLiteral("MorvuWiFiViewer"), &matches));
    // Counts matches across the whole system, so another running process of this name would fail
    // the test too.
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first().processId, peer->processId());
    // One letter short, so a match by prefix would show up here. The list still holds the entry
    // found above, which means the call must also empty it, and finding nothing counts as success.
    QVERIFY(platform::findProcessesByImageName(QStringLiteral("MorvuWiFiViewe"), &matches));
    QVERIFY(matches.isEmpty());
    QVERIFY(platform::findProcessesByImageName(QString(), &matches));
    QVERIFY(matches.isEmpty());
}

void TestProcessSystem::terminateEndsTheProcess()
{
    ProcessPeers peers;
    QProcess *peer = peers.start(peers.copy(QStringLiteral("MorvuUSBViewer")));
    QVERIFY(peer);
    ProcessEntry entry;
    QVERIFY(entryOf(peer->processId(), &entry));

    QCOMPARE(platform::terminateProcess(entry), TerminateResult::Terminated);
    // Tells a signal from an ordinary end: cat leaving at the end of its input would be a normal
    // exit and fail here.
    QVERIFY(endedBySignal(peer));
}

// An entry whose id now names another process (another start time) or
// another program is never signalled.
void TestProcessSystem::terminateRefusesChangedEntry_data()
{
    // Each row falsifies one field and keeps the other true: the first shifts only the start time,
    // the second swaps only the name. Either difference alone must be enough for a refusal.
    QTest::addColumn<bool>("laterStart");
    QTest::addColumn<QString>("imageName");
    QTest::newRow("id reused by a later process") << true << "MorvuUSBViewer";
    QTest::newRow("another program under the id") << false << "MorvuGravikTool";
}

void TestProcessSystem::terminateRefusesChangedEntry()
{
    QFETCH(bool, laterStart);
    QFETCH(QString, imageName);
    ProcessPeers peers;
    QProcess *peer = peers.start(peers.copy(QStringLiteral("MorvuUSBViewer")));
    QVERIFY(peer);
    ProcessEntry entry;
    QVERIFY(entryOf(peer->processId(), &entry));
    if (laterStart)
        entry.startTime -= 1; // the snapshot's process started before this one
    entry.imageName = imageName;

    // Gone speaks of the process described by the entry, not of the id, which still belongs to the
    // running peer. The answer afterwards shows that the peer was left alone.
    QCOMPARE(platform::terminateProcess(entry), TerminateResult::Gone);
    QVERIFY(answers(peer));
}

void TestProcessSystem::terminateOfEndedProcess()
{
    ProcessPeers peers;
    QProcess *peer = peers.start(peers.copy(QStringLiteral("MorvuUSBViewer")));
    QVERIFY(peer);
    ProcessEntry entry;
    QVERIFY(entryOf(peer->processId(), &entry));
    peer->closeWriteChannel(); // the echo program ends at the end of its input
    // Waiting also reaps the child. Until then it would remain in the process table as a zombie
    // and its id would still exist.
    QVERIFY(peer->waitForFinished(test_time::waitMs(10000)));

    QCOMPARE(platform::terminateProcess(entry), TerminateResult::Gone);
    // For kill(), id 0 means the caller's whole process group, which here includes the test
    // itself. Such an entry has to come back as Failed, not as Gone.
    entry.processId = 0;
    QCOMPARE(platform::terminateProcess(entry), TerminateResult::Failed);
}

void TestProcessSystem::terminateRefusesAnotherUser()
{
    // The owner of /proc/self shows whether the test runs as root. The variable skips the test
    // when it is set at all, even to an empty value.
    if (QFileInfo(QStringLiteral("/proc/self")).ownerId() != 0 || qEnvironmentVariableIsSet("MORVU_TEST_MAPPED_ROOT"))
        QSKIP("needs root to start a process as another user");
    ProcessPeers peers;
    // setpriv changes the user and then executes the copy in the same process, so the id from
    // processId() is that of the copy. Since start() waits for an echo, the switch is complete
    // before the snapshot is taken.
    QProcess *foreign = peers.start(QStringLiteral("/usr/bin/setpriv"),
                                    {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     peers.copy(QStringLiteral("MorvuUSBViewer"))});
    QVERIFY(foreign);
    QVERIFY(answers(foreign));
    ProcessEntry entry;
    QVERIFY(entryOf(foreign->processId(), &entry));
    QVERIFY(!entry.ownedByCurrentUser);

    // Root may normally signal other users' processes, so the refusal has to come from the
    // ownership check and not from the kernel.
    QCOMPARE(platform::terminateProcess(entry), TerminateResult::NotPermitted);
    QVERIFY(answers(foreign));
}

void TestProcessSystem::startDetachedRefusesUnsafeNames_data()
{
    QTest::addColumn<QString>("program");
    // The first four rows are not absolute paths. The last three are, and fail because of what
    // lies at the path; a folder usually has its execute bits set, so testing those alone would
    // not reject it. %FOLDER% stands in for a temporary folder that does not exist yet when the
    // rows are built.
    QTest::newRow("bare name") << "sh";
    QTest::newRow("relative path") << "bin/sh";
    QTest::newRow("dot path") << "./sh";
    QTest::newRow("empty") << "";
    QTest::newRow("missing file") << "%FOLDER%/msiexec";
    QTest::newRow("not executable") << "%FOLDER%/data.txt";
    QTest::newRow("folder") << "%FOLDER%";
}

void TestProcessSystem::startDetachedRefusesUnsafeNames()
{
    QFETCH(QString, program);
    QTemporaryDir folder;
    QFile data(folder.filePath(QStringLiteral("data.txt")));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.close();
    program.replace(QStringLiteral("%FOLDER%"), folder.path());
    // The current folder holds an executable "sh" and "bin/sh": not used.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), folder.filePath(QStringLiteral("sh"))));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), folder.filePath(QStringLiteral("bin/sh"))));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());

    // No real process has a negative id, so finding -7 again proves that a refused start does not
    // write to the output.
    qint64 processId = -7;
    const bool started = platform::startDetachedProgram(program, {}, QString(), &processId);
    // The current folder belongs to the whole process. It is restored before the checks, because a
    // failing one returns early and would leave later tests in a deleted folder.
    QDir::setCurrent(previous);
    QVERIFY(!started);
    QCOMPARE(processId, qint64(-7));
}

void TestProcessSystem::startDetachedRunsWithArguments()
{
    QTemporaryDir folder;
    // The output is written under another name and renamed when complete, so whoever sees out.txt
    // sees all of it. exec then replaces the shell with sleep under the same process id.
    const QString script = QStringLiteral("pwd > out.tmp; for a in \"$@\"; do echo \"[$a]\" >> out.tmp; done;"
                                          " mv out.tmp out.txt; exec sleep 30");
    qint64 processId = 0;
    // After -c and the script, "sh" becomes $0, so "$@" starts at "/i". The brackets make a split
    // "a b", a dropped empty argument or lost quotes visible in the output.
    QVERIFY(platform::startDetachedProgram(QStringLiteral("/bin/sh"),
                                           {"-c", script, "sh", "/i", "a b", "", "\"q\""}, folder.path(),
                                           &processId));
    QVERIFY(processId > 0);

    const QString out = folder.filePath(QStringLiteral("out.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), test_time::waitMs(10000));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first line is the shell's working folder. The expected path is resolved because the
    // temporary folder may be reached through a symbolic link.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QDir(folder.path()).canonicalPath() + QStringLiteral("\n[/i]\n[a b]\n[]\n[\"q\"]\n"));

    // Not waited for: it still runs after the call returned.
    ProcessEntry entry;
    // out.txt appears shortly before the exec, so the id may still show the shell. Retrying until
    // the name is "sleep" also gives terminateProcess() an entry that matches the running program.
    QTRY_VERIFY_WITH_TIMEOUT(entryOf(processId, &entry) && entry.imageName == QLatin1String("sleep"), test_time::waitMs(10000));
    // No ProcessPeers holds this process, so without this call it would outlive the test until its
    // 30 seconds are over.
    QCOMPARE(platform::terminateProcess(entry), TerminateResult::Terminated);
}

// Creates the QCoreApplication that applicationFilePath() needs, without requiring a display.
QTEST_GUILESS_MAIN(TestProcessSystem)
#include "test_process_system.moc"
