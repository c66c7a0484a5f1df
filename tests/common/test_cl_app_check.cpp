// The single-instance check between real processes: this test program, and
// copies of itself started as children that check or hold a lock.
#include "common/cl_app_check.h"
#include "platform/system/system.h"
#include "tests/peers/test_time.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <cstdio>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char CHECK_OPTION[] = "--check";          // --check NAME: print the result
constexpr char HOLD_OPTION[] = "--hold";            // --hold NAME [--spawn]: hold until killed
constexpr char NOBODY_OPTION[] = "--check-as-nobody";
const int WAIT_MS = test_time::waitMs(20000);

// A name no other test run on this machine uses.
QString uniqueName(const char *tag)
{
    // The process ID is the caller's own, so a child cannot rebuild the name and gets it as an
    // argument. In process 4711, uniqueName("first") gives "MorvuTest_4711_first".
    return QStringLiteral("MorvuTest_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(tag));
}

// ---- Child modes ----

int childCheck(const QString &name)
{
    // The child ends right after printing, so a lock it obtained is free again for the next check
    // of the same name.
    ClAppCheck check;
    // The result travels as a "result N" line for Child::read; the exit code says nothing about
    // it.
    std::printf("result %d\n", check.checkInstance(name));
    return 0;
}

// Without a result line (exit code 2) the parent's read gives -1, which cannot be mistaken for a
// check result of 2.
int childCheckAsNobody(const QString &name)
{
    const passwd *nobody = getpwnam("nobody");
    // The group has to change first: once setuid has given up root, setgid would no longer be
    // permitted.
    if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        return 2;
    ClAppCheck check;
    std::printf("result %d\n", check.checkInstance(name));
    // _exit does not flush stdio, and stdout is a pipe here, so without this the result line would
    // be lost.
    std::fflush(stdout);
    _exit(0); // no leak report after the change of user
}

// Takes the lock and keeps it while the event loop runs. With spawn it first starts a "sleep"
// process that outlives the holder, and reports its process ID in a second line.
int childHold(QCoreApplication &app, const QString &name, bool spawn)
{
    ClAppCheck check;
    std::printf("result %d\n", check.checkInstance(name));
    if (spawn) {
        // The pipe closes on the child's exec: once it reads end-of-file, the
        // child runs the new program and kept only what exec lets through.
        int execPipe[2];
        if (pipe2(execPipe, O_CLOEXEC) != 0)
            return 3;
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            // _exit rather than exit: the forked copy also holds the unflushed "result" line, and
            // a normal exit would print it a second time.
            _exit(127);
        }
        // The parent's own write end must be closed, or the read below would wait for ever. If
        // fork failed, no writer is left, the read ends at once and "child -1" is printed.
        close(execPipe[1]);
        char byte;
        while (read(execPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(execPipe[0]);
        std::printf("child %d\n", int(pid));
    }
    // The holder is normally killed and then flushes nothing itself, while the parent is waiting
    // for these lines.
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit); // never outlive a broken test
    return app.exec();
}

// ---- Test side ----

struct Child {
    QProcess process;
    bool start(const QStringList &arguments)
    {
        // Starts this same test program; main picks the child mode from the first argument.
        process.start(QCoreApplication::applicationFilePath(), arguments);
        return process.waitForStarted(WAIT_MS);
    }
    // The next "key value" line.
    int read(const char *key)
    {
        // Data may arrive in pieces, so this waits for a whole line. Each call uses up one line,
        // so keys must be read in the order the child prints them. "result 1" read with key
        // "result" gives 1; a timeout, an early end or another key gives -1.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(WAIT_MS))
                return -1;
        }
        const QList<QByteArray> words = process.readLine().trimmed().split(' ');
        return words.size() == 2 && words.at(0) == key ? words.at(1).toInt() : -1;
    }
    // SIGKILL lets the child run no clean-up code. The wait makes sure that it is gone, and its
    // descriptors closed, before the caller checks the lock again.
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(WAIT_MS);
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once; this still stops a child that is
    // running then.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning)
            kill();
    }
};

int checkInChild(const QString &name, const char *option = CHECK_OPTION)
{
    Child child;
    if (!child.start({QString::fromLatin1(option), name}))
        return -1;
    const int result = child.read("result");
    // Waiting for the end as well means that a lock the child obtained is released before the
    // caller goes on.
    child.process.waitForFinished(WAIT_MS);
    return result;
}

} // namespace

// The tests expect three results from checkInstance: 0 when the object holds a lock, 1 when the
// name is already held, and 2 when a different user holds it.
class TestClAppCheck : public QObject {
    Q_OBJECT

private slots:
    void firstCopyThenSecondCopy();
    void secondCallOnSameObject();
    void secondObjectInSameProcess();
    void heldByChildIsReleasedBySigkill();
    void notInheritedByChildProcesses();
    void anotherUser();
    void namesAreIndependent();
    void queuedChecksAreCleared();
};

void TestClAppCheck::firstCopyThenSecondCopy()
{
    const QString name = uniqueName("first");
    ClAppCheck first(name);
    QCOMPARE(first.checkInstance(name), 0);
    QCOMPARE(checkInChild(name), 1);
    // The repeat shows that a refused check leaves the holder's lock in place.
    QCOMPARE(checkInChild(name), 1);
}

void TestClAppCheck::secondCallOnSameObject()
{
    const QString name = uniqueName("twice");
    ClAppCheck check;
    QCOMPARE(check.checkInstance(name), 0);
    QCOMPARE(check.checkInstance(name), 0);
    // Even with another name: the object already holds a lock.
    QCOMPARE(check.checkInstance(uniqueName("twice-other")), 0);
    // The child gets 0, so the second name was not locked by the call above, although that call
    // returned 0 too.
    QCOMPARE(checkInChild(uniqueName("twice-other")), 0);
}

// The lock belongs to the object, not to the process: a second object is refused like a second
// program.
void TestClAppCheck::secondObjectInSameProcess()
{
    const QString name = uniqueName("same-process");
    ClAppCheck first;
    QCOMPARE(first.checkInstance(name), 0);
    ClAppCheck second;
    QCOMPARE(second.checkInstance(name), 1);
}

void TestClAppCheck::heldByChildIsReleasedBySigkill()
{
    const QString name = uniqueName("killed");
    Child holder;
    QVERIFY(holder.start({QString::fromLatin1(HOLD_OPTION), name}));
    // Reading the result first also makes sure that the holder has its lock before the check below
    // runs.
    QCOMPARE(holder.read("result"), 0);
    {
        ClAppCheck check;
        QCOMPARE(check.checkInstance(name), 1);
    }
    holder.kill();
    ClAppCheck check;
    QCOMPARE(check.checkInstance(name), 0);
}

// A lock kept on an inherited descriptor would stay held while the grandchild runs. The test kills
// only the holder and then expects the name to be free.
void TestClAppCheck::notInheritedByChildProcesses()
{
    const QString name = uniqueName("inherited");
    Child holder;
    QVERIFY(holder.start({QString::fromLatin1(HOLD_OPTION), name, QStringLiteral("--spawn")}));
    QCOMPARE(holder.read("result"), 0);
    const int grandchild = holder.read("child");
    // This must come before the kill calls: with -1, kill would signal every process it may reach.
    QVERIFY(grandchild > 0);
    holder.kill();
    // The holder's own child still runs, and the lock is free.
    const bool grandchildAlive = ::kill(grandchild, 0) == 0;
    ClAppCheck check;
    // The result is kept and compared only after the grandchild has been killed, because a failing
    // comparison would return and leave it running.
    const int result = check.checkInstance(name);
    ::kill(grandchild, SIGKILL);
    QVERIFY(grandchildAlive);
    QCOMPARE(result, 0);
}

void TestClAppCheck::anotherUser()
{
    // Only root can switch to another user in the child; the variable lets the environment turn
    // the test off even for root.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("MORVU_TEST_MAPPED_ROOT"))
        QSKIP("needs root to start a check as another user");
    if (!getpwnam("nobody"))
        QSKIP("no user nobody");
    const QString name = uniqueName("other-user");
    ClAppCheck check;
    QCOMPARE(check.checkInstance(name), 0);
    QCOMPARE(checkInChild(name, NOBODY_OPTION), 2);
}

void TestClAppCheck::namesAreIndependent()
{
    ClAppCheck first;
    QCOMPARE(first.checkInstance(uniqueName("a")), 0);
    QCOMPARE(checkInChild(uniqueName("b")), 0);
    // A name longer than the system's limit for one still works, and still
    // tells copies apart.
    const QString longName = uniqueName("long-") + QString(200, QLatin1Char('x'));
    // A new object is needed, since the first one holds a lock and would answer 0 for whatever
    // name it is given.
    ClAppCheck second;
    QCOMPARE(second.checkInstance(longName), 0);
    QCOMPARE(checkInChild(longName), 1);
    // The two names differ only after more than 200 equal characters, so simply cutting long names
    // short would make them collide and give 1 here.
    QCOMPARE(checkInChild(longName + QLatin1Char('y')), 0);
}

// Every check leaves a queued connection on the holder's lock; the holder
// clears them so that the queue never fills up.
void TestClAppCheck::queuedChecksAreCleared()
{
    const QString name = QStringLiteral("Global\\") + uniqueName("queue");
    platform::NamedMutexHandle handle = platform::NO_NAMED_MUTEX;
    QCOMPARE(platform::createNamedMutex(name, &handle), platform::NamedMutexResult::Created);
    // A zero timeout only looks at the present state: the descriptor is readable while a
    // connection is waiting on the lock.
    const auto queued = [handle] {
        pollfd entry {platform::namedMutexPollFd(handle), POLLIN, 0};
        return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
    };
    QVERIFY(!queued());
    for (int i = 0; i < 3; ++i) {
        platform::NamedMutexHandle second = platform::NO_NAMED_MUTEX;
        QCOMPARE(platform::createNamedMutex(name, &second), platform::NamedMutexResult::AlreadyExists);
        // A refused attempt leaves the handle untouched, so there is nothing to close in this
        // loop.
        QCOMPARE(second, platform::NO_NAMED_MUTEX);
    }
    QVERIFY(queued());
    platform::drainNamedMutex(handle);
    QVERIFY(!queued());
    platform::closeNamedMutex(handle);
    platform::NamedMutexHandle again = platform::NO_NAMED_MUTEX;
    // Created again shows that closing the handle frees the name, even after refused attempts.
    QCOMPARE(platform::createNamedMutex(name, &again), platform::NamedMutexResult::Created);
    platform::closeNamedMutex(again);
}

// Child modes are handled before QtTest sees the arguments, as it would reject these options. The
// application object comes first because arguments() and childHold's event loop need it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String(CHECK_OPTION))
        return childCheck(arguments.at(2));
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String(NOBODY_OPTION))
        return childCheckAsNobody(arguments.at(2));
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String(HOLD_OPTION))
        return childHold(app, arguments.at(2), arguments.contains(QStringLiteral("--spawn")));
    TestClAppCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cl_app_check.moc"
