// The window's messages (source texts of the "ClStreamWidget" context).
#pragma once

#include <QCoreApplication>

// Keeps the messages as plain source literals and translates them only when trWindow() is called,
// so the result follows the translators installed then.
inline constexpr const char TEXT_CHECK_FRAMERATE[] =
    QT_TRANSLATE_NOOP("ClStreamWidget", "An error occurred. Please check the framerate");
inline constexpr const char TEXT_CHECK_PARAMETER[] =
    QT_TRANSLATE_NOOP("ClStreamWidget", "An error occurred. Please check the parameter");
inline constexpr const char TEXT_MJPEG_UNSUPPORTED[] = QT_TRANSLATE_NOOP("ClStreamWidget", "MJPEG is not supported yet.");
inline constexpr const char TEXT_RESOLUTION_UNSUPPORTED[] =
    QT_TRANSLATE_NOOP("ClStreamWidget", "The resolution is not supported");
inline constexpr const char TEXT_ADDRESS_INVALID[] = QT_TRANSLATE_NOOP("ClStreamWidget", "Ip Address is invalid.");

inline QString trWindow(const char *text)
{
    // The context must match the one in the marks above; without a matching translation, the
    // English text comes back.
    return QCoreApplication::translate("ClStreamWidget", text);
}
