// Texts of the shared (common) translation context.
//
// Texts shown outside any class, and the page framework's shared messages, are
// translated in one context: COMMON_CONTEXT, which is "QObject" (the context
// QObject::tr gives). Every program and the catalogues resources/lang/*_en.ts and
// *_ja.ts use this same context for them; translate with trCommon().
#pragma once

#include <QCoreApplication>
#include <QString>

inline constexpr const char COMMON_CONTEXT[] = "QObject";

// Source texts of the shared messages (the catalogues key on them).
inline constexpr const char TEXT_NO_REPLY_ERROR[] = QT_TRANSLATE_NOOP("QObject", "No reply error");
inline constexpr const char TEXT_CAMERA_ERROR_POWER[] =
    QT_TRANSLATE_NOOP("QObject", "An error occurred in the camera. \nPlease cycle the power of the camera.");
inline constexpr const char TEXT_CAMERA_ERROR_PARAMETERS[] =
    QT_TRANSLATE_NOOP("QObject", "An error occurred in the camera. \nPlease confirm the parameters.");
inline constexpr const char TEXT_IT_GAVE_A[] = QT_TRANSLATE_NOOP("QObject", "It gave a %1.");
inline constexpr const char TEXT_UNKNOWN_ERROR[] = QT_TRANSLATE_NOOP("QObject", "Unknown error.");
inline constexpr const char TEXT_YES[] = QT_TRANSLATE_NOOP("QObject", "Yes");
inline constexpr const char TEXT_NO[] = QT_TRANSLATE_NOOP("QObject", "No");
inline constexpr const char TEXT_APPLICATION_NAME[] = QT_TRANSLATE_NOOP("QObject", "Morvu Gravik Tool");
// The setting tool's version number.
inline constexpr const char GRAVIK_VERSION[] = "01.04.000";

// The text translated in the common context.
inline QString trCommon(const char *sourceText)
{
    return QCoreApplication::translate(COMMON_CONTEXT, sourceText);
}
