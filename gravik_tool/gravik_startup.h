// The setting tool's start-up pieces that main() puts together: the scaled
// application style, the texts of the title and of the single-instance refusal,
// and the final sizing of the main window.
#pragma once

#include <QSize>
#include <QString>

#include "common/common_texts.h"
#include "gravik_tool/screen_scale.h"

class QApplication;
class ClMainWidget;

inline constexpr const char GRAVIK_INSTANCE_NAME[] = "Morvu_SettingTool";

// The application-wide style sheet with its font sizes scaled (truncated).
QString gravikStyleSheet(double scale);
// The style sheet above and the application font family "MEIRYO UI".
void applyApplicationStyle(QApplication &app, double scale);
// The translated application name.
QString applicationDisplayName();
// The refusal for a single-instance check result (1, 2, other), translated,
// with the application name filled in; empty for 0.
QString instanceMessage(int result);
// "<application name>   Ver.<version>".
QString mainWindowTitle();
// 570 by 660, scaled and truncated.
QSize mainWindowSize(double scale);
// Auto-default on every push button below the window, then the fixed size.
void finishMainWindow(ClMainWidget *window, double scale);
