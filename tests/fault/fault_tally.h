// Counts the fault scenarios of a test program: each test function (each row
// of its data table) is one scenario. A scenario survives when it passes with
// no known fault marked; a skipped one is not counted as run. The program
// prints "survived N of M" when it ends. When MORVU_FAULT_TALLY names a
// folder, each scenario also leaves its lines there as it starts and ends, so
// that one the process never finishes still counts as run, and the suite's
// figure is the sum over the programs (tests/fault/fault-survived).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cstdio>

class FaultTally {
public:
    // From the test class's init().
    void begin()
    {
        m_known = false;
        m_skipped = false;
        ++m_run;
        record("run");
    }
    // From the test class's cleanup().
    void end()
    {
        if (m_skipped) {
            --m_run;
            record("skipped");
        } else if (!m_known && !QTest::currentTestFailed()) {
            ++m_survived;
            record("survived");
        }
    }
    // From the test class's cleanupTestCase().
    void report() const
    {
        std::printf("%s: survived %d of %d\n", qPrintable(QCoreApplication::applicationName()), m_survived, m_run);
        std::fflush(stdout);
    }

    void markKnownFault() { m_known = true; }
    void markSkipped() { m_skipped = true; }

private:
    void record(const char *what) const
    {
        const QString folder = qEnvironmentVariable("MORVU_FAULT_TALLY");
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return;
        QFile file(QDir(folder).filePath(QCoreApplication::applicationName() + QStringLiteral(".tally")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QByteArray scenario = QTest::currentTestFunction();
        if (QTest::currentDataTag())
            scenario += QByteArray("/") + QTest::currentDataTag();
        file.write(QByteArray(what) + ' ' + scenario + '\n');
    }

    int m_run = 0;
    int m_survived = 0;
    bool m_known = false;
    bool m_skipped = false;
};

// Waits until the condition holds, at most timeoutMs; true when it held. Unlike
// QTRY_VERIFY it gives up at the bound, also for a known fault.
template <typename Condition>
bool faultWait(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QTest::qWait(20);
    }
    return true;
}

// A fault the code does not survive yet: the next check is expected to fail,
// and the scenario counts as not survived. Remove it with the mend.
#define FAULT_KNOWN(tally, comment)                                                                                    \
    do {                                                                                                               \
        (tally).markKnownFault();                                                                                      \
        QEXPECT_FAIL("", comment, Abort);                                                                              \
    } while (false)

// A scenario that cannot run yet, with the reason.
#define FAULT_SKIP(tally, reason)                                                                                      \
    do {                                                                                                               \
        (tally).markSkipped();                                                                                         \
        QSKIP(reason);                                                                                                 \
    } while (false)
