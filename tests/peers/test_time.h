// How long a test may wait for something that must happen. A wait is bounded
// by the test's own CTest time-out (MORVU_TEST_TIMEOUT, in seconds, set where
// the test is registered), not by a guess at the machine's speed: on a loaded
// machine a window, a box or a peer may take many times longer than on an
// idle one. A wait that never ends still fails, with its own message, before
// CTest ends the test.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace test_time {

// The test's CTest time-out in milliseconds; 60 s where none was set.
inline qint64 timeoutMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("MORVU_TEST_TIMEOUT", &ok);
    return ok && seconds > 0 ? qint64(seconds) * 1000 : 60000;
}

// Time since the test program started (the clock is made before main).
inline QElapsedTimer &runClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}
inline const bool kRunClockStarted = runClock().isValid();

// Qt Test's own limit for one test function (QTEST_FUNCTION_TIMEOUT,
// 5 minutes where none is set), in milliseconds.
inline qint64 functionTimeoutMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &ok);
    return ok && ms > 0 ? ms : 300000;
}

// A wait for something that must happen: half of what is left of the
// time-out after a tenth is kept back for reporting and cleaning up, so that
// a test with a wait that never ends leaves time for the next one, and at
// most two fifths of a test function's own limit; never less than `floorMs`,
// the wait an idle machine needs with room to spare.
inline int waitMs(int floorMs = 10000)
{
    const qint64 left = timeoutMs() * 9 / 10 - runClock().elapsed();
    return int(qMax<qint64>(floorMs, qMin(left / 2, functionTimeoutMs() * 2 / 5)));
}

} // namespace test_time
