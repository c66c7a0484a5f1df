// A private X server (Xvfb) for a test, and the few X tools the tests drive
// the setting tool with: xdotool for finding windows and typing, xclose.py for
// closing a window as a window manager would. Every wait is bounded.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

class XSession {
public:
    ~XSession();

    // Starts Xvfb on a free display; false when it does not come up in time.
    bool start();
    // The environment for a program on this display (xcb platform).
    QProcessEnvironment environment() const;
    // The display name, such as ":0".
    QString display() const { return m_display; }
    // The X server's process.
    qint64 processId() const { return m_server.processId(); }

    // Visible windows of the process whose name matches the regular expression.
    QStringList findWindows(qint64 pid, const QString &nameRegex) const;
    // Polls findWindows until one shows or the time is up; empty on timeout.
    QString waitForWindow(qint64 pid, const QString &nameRegex, int timeoutMs) const;
    QSize windowSize(const QString &window) const;
    // Types a key (xdotool key syntax) into the window.
    bool sendKey(const QString &window, const QString &key) const;
    // WM_DELETE_WINDOW to the window.
    bool closeWindow(const QString &window) const;

private:
    bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr) const;

    QProcess m_server;
    QString m_display;
};
