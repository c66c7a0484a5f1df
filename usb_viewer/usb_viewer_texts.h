// The USB viewer's texts. All of them are translated in the common context
// (trCommon), as the viewer's classes carry no context of their own.
#pragma once

#include "common/common_texts.h"

// Shown in the window title and set as the application version in main(), so both change together.
inline constexpr const char USB_VIEWER_VERSION[] = "01.00.004";

// QT_TRANSLATE_NOOP only marks the text for the translation tools; the constant keeps the English
// source. The translation is looked up when trCommon is called, with this text as the key, so
// rewording it here also needs the translation files updated.
inline constexpr const char TEXT_USB_APPLICATION_NAME[] = QT_TRANSLATE_NOOP("QObject", "Morvu USB Viewer");
inline constexpr const char TEXT_PARAMETER_ERROR[] =
    QT_TRANSLATE_NOOP("QObject", "An error occurred. Please check the parameter");
inline constexpr const char TEXT_RESOLUTION_NOT_SUPPORTED[] =
    QT_TRANSLATE_NOOP("QObject", "The resolution is not supported");
inline constexpr const char TEXT_SERIAL_NUMBER[] = QT_TRANSLATE_NOOP("QObject", "SerialNumber");
inline constexpr const char TEXT_RESOLUTION[] = QT_TRANSLATE_NOOP("QObject", "Resolution");
// Also stands in the window title in front of the measured rate, see setTitleFrameRate.
inline constexpr const char TEXT_FRAMERATE[] = QT_TRANSLATE_NOOP("QObject", "Framerate");
inline constexpr const char TEXT_START[] = QT_TRANSLATE_NOOP("QObject", "Start");
inline constexpr const char TEXT_STOP[] = QT_TRANSLATE_NOOP("QObject", "Stop");
inline constexpr const char TEXT_EXIT_QUESTION[] =
    QT_TRANSLATE_NOOP("QObject", "Do you want to exit the application?");
inline constexpr const char TEXT_DISPLAY_FRAME_RATE[] = QT_TRANSLATE_NOOP("QObject", "Display Frame rate");
inline constexpr const char TEXT_FLASH_TITLE_BAR[] =
    QT_TRANSLATE_NOOP("QObject", "Flash the title bar at low frame rate");
inline constexpr const char TEXT_LOWER_THRESHOLD[] = QT_TRANSLATE_NOOP("QObject", "Framerate lower threshold");
inline constexpr const char TEXT_USB_QUALITY[] = QT_TRANSLATE_NOOP("QObject", "USB Quality");
inline constexpr const char TEXT_OK[] = QT_TRANSLATE_NOOP("QObject", "OK");
inline constexpr const char TEXT_CANCEL[] = QT_TRANSLATE_NOOP("QObject", "Cancel");

// tr("Morvu USB Viewer") + "   Ver." + the version.
inline QString usbViewerPlainTitle()
{
    // Only the name is translated, anew at each call, so the translator must be installed before
    // the title is set, as main() does. A name "N" gives "N   Ver.01.00.004".
    return trCommon(TEXT_USB_APPLICATION_NAME) + QStringLiteral("   ") + QStringLiteral("Ver.")
           + QLatin1String(USB_VIEWER_VERSION);
}
