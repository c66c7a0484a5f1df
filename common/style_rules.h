// The programs' application style sheets, built from one set of rule texts:
// the setting tool's rules, which the two viewers share with it and with each
// other. Each rule takes its font sizes in pixels.
#pragma once

#include <QString>

// Grey push buttons with a white top edge, lighter under the pointer, darker
// when pressed or disabled.
QString pushButtonRule(int fontPx);
// White check-box text.
QString checkBoxRule(int fontPx);
// White combo boxes with `textColor` text, their lists at listPx.
QString comboBoxRule(const char *textColor, int fontPx, int listPx);
// The message boxes' dark background.
QString messageBoxRule();
// Radio buttons drawn with the suite's images; with `whiteText` their text is white.
QString radioButtonRule(int fontPx, bool whiteText);
QString lineEditRule(int fontPx);
QString spinBoxRule(int fontPx);

// Which viewer a sheet is for.
enum class ViewerSheet { UsbViewer, WiFiViewer };
// The viewers' application style sheet: push buttons at trunc(18 * scale)
// px, every other text at trunc(15 * scale) px, white labels greyed when
// disabled. The Wi-Fi viewer's greys disabled combo boxes too and has white
// radio-button text.
QString viewerStyleSheet(double scale, ViewerSheet viewer);
