// What the window tests share: the window's timings for a quick attach, the
// methods a simulated camera received, and the overview's state.
#pragma once

#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

namespace window_peers {

inline ClMainWidget::Timings windowTimings()
{
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    return timings;
}

// The methods a camera received, in order, from its --log file.
inline QStringList loggedMethods(const QString &path)
{
    QFile file(path);
    QStringList methods;
    if (!file.open(QIODevice::ReadOnly))
        return methods;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QByteArray text = QJsonDocument::fromJson(line).object().value("text").toString().toUtf8();
        methods << QJsonDocument::fromJson(text).object().value("method").toString();
    }
    return methods;
}

inline QAbstractButton *buttonByText(QWidget &page, const QString &text)
{
    for (QAbstractButton *button : page.findChildren<QAbstractButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

inline ClSettingWidget *overviewOf(ClMainWidget &window)
{
    return qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
}

// The window on the overview, its read finished.
inline bool overviewIdle(ClMainWidget &window)
{
    return window.currentIndex() == ClMainWidget::PageSetting && overviewOf(window)->buttonsEnabled();
}

} // namespace window_peers
