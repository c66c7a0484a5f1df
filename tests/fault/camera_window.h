// The setting tool's main window against a real simulated camera on the USB
// cable, for the scenarios where the camera is killed or stalled: the window
// is brought to the settings overview with the camera's state read.
#pragma once

#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/camsim_process.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace faults {

inline ClMainWidget::Timings windowTimings()
{
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    return timings;
}

inline ClSettingWidget *overview(const ClMainWidget &window)
{
    return qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
}

// The methods a page sent, in order.
inline QStringList sentMethods(const QSignalSpy &spy)
{
    QStringList methods;
    for (const QList<QVariant> &arguments : spy)
        methods << arguments.first().value<EL_CMD>().value(QStringLiteral("METHOD")).toString();
    return methods;
}

inline void signalCamera(CamsimProcess &camera, int signal)
{
    ::kill(pid_t(camera.process().processId()), signal);
}

} // namespace faults
