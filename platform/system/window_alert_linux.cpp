#include "platform/system/window_alert.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

WindowAlertRecorder &recorder()
{
    static WindowAlertRecorder instance;
    return instance;
}

// The top-level windows whose alert is on.
std::vector<QPointer<QWidget>> &alerted()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

void setWindowAlert(QWidget *window, bool on)
{
    if (recorder())
        recorder()(window, on);
    if (!window)
        return;
    QWidget *top = window->window();
    auto &windows = alerted();
    windows.erase(std::remove(windows.begin(), windows.end(), nullptr), windows.end());
    const auto it = std::find(windows.begin(), windows.end(), top);
    const bool isOn = it != windows.end();
    if (on == isOn)
        return;
    if (on) {
        windows.emplace_back(top);
        QApplication::alert(top, 0); // until the window is activated or cleared
    } else {
        windows.erase(it);
        QApplication::alert(top, 1); // the toolkit clears an alert when its time runs out
    }
}

void setWindowAlertRecorder(WindowAlertRecorder r)
{
    recorder() = std::move(r);
}

} // namespace platform
