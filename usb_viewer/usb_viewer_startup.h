// The USB viewer's start-up pieces that main() puts together.
#pragma once

#include <QString>

class QApplication;
class ClUvcStreamWidget;

// The application style sheet: buttons at trunc(18 * scale) px, every other
// text at trunc(15 * scale) px.
QString usbViewerStyleSheet(double scale);
// The style sheet above and the application font family "MEIRYO UI".
void applyUsbViewerStyle(QApplication &app, double scale);
// Size, background and button defaults of the window before it is shown.
void prepareUsbViewerWindow(ClUvcStreamWidget *window);
