// The Wi-Fi viewer's start-up pieces that main() puts together.
#pragma once

#include <QString>

class QApplication;
class QWidget;

// The primary screen's logical dots per inch divided by 96; 1 without a screen.
double wifiViewerScale();
// The application-wide style sheet with its font sizes scaled (truncated).
QString wifiViewerStyleSheet(double scale);
// The style sheet above and the application font family "MEIRYO UI".
void applyWifiViewerStyle(QApplication &app, double scale);
// The window's size, background and auto-default buttons.
void finishWifiViewerWindow(QWidget *window);
