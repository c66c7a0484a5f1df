/*
 * Runs Xvfb as a child process and drives the programs on its display by starting one short-lived
 * tool per action. start() has to succeed first: it fills m_display, which environment() hands to
 * the tools as DISPLAY. The window methods all go through run(), which blocks until the tool has
 * ended or its time is up. Windows are passed around as the id strings that xdotool prints.
 */
#include "tests/gravik_window/x_session.h"
#include "tests/peers/test_time.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

XSession::~XSession()
{
    // A server that ignores the terminate request for 5 s is killed, so a test cannot leave it
    // behind. One that was never started is NotRunning and is skipped.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool XSession::start()
{
    // -displayfd 1: the server picks a free display and writes its number to stdout.
    // -noreset: a server resets when its last client leaves, and drops a client
    // that connects meanwhile (the tools below connect and leave again and again).
    QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-noreset")};
    // In a test's private X socket folder the lock file in /tmp, shared with the
    // machine's own servers, is left alone.
    if (qEnvironmentVariableIsSet("MORVU_TEST_X11_PRIVATE"))
        args << QStringLiteral("-nolock");
    m_server.start(QStringLiteral("Xvfb"), args);
    if (!m_server.waitForStarted(test_time::waitMs()))
        return false;
    QByteArray out;
    QDeadlineTimer deadline(test_time::waitMs(15000));
    // The number may arrive in pieces, so output is gathered until a newline shows it is whole:
    // "12\n" becomes ":12". A server that exits early ends the loop before the deadline.
    while (!deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(100);
        out += m_server.readAllStandardOutput();
        if (out.contains('\n')) {
            m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
            return true;
        }
    }
    return false;
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

bool XSession::run(const QString &program, const QStringList &args, QByteArray *out) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, args);
    // This is false for a program that could not be started as well as for one that ran too long;
    // *out is then left untouched.
    if (!process.waitForFinished(test_time::waitMs())) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    // An exit code means nothing after a crash, so the exit status is checked too.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList XSession::findWindows(qint64 pid, const QString &nameRegex) const
{
    QByteArray out;
    // The result is ignored because a failed search leaves no ids and so gives an empty list.
    // --all demands that process and name both match; xdotool otherwise accepts either.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
         QStringLiteral("--name"), nameRegex},
        &out);
    return QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString XSession::waitForWindow(qint64 pid, const QString &nameRegex, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // The search runs at least once, even with a time-out of 0.
    do {
        const QStringList windows = findWindows(pid, nameRegex);
        if (!windows.isEmpty())
            return windows.first();
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return QString();
}

QSize XSession::windowSize(const QString &window) const
{
    QByteArray out;
    // Every failure gives the default QSize, which isValid() reports as false.
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window}, &out))
        return QSize();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(QString::fromLatin1(out));
    if (!match.hasMatch())
        return QSize();
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

bool XSession::sendKey(const QString &window, const QString &key) const
{
    // Without a window manager the focus is set directly.
    return run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window})
           && run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

bool XSession::closeWindow(const QString &window) const
{
    // True means that the script succeeded, not that the window has gone.
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MORVU_XCLOSE_SCRIPT), window});
}
