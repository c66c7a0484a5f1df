/*
 * Derives one scale factor from the screen for the application-wide style sheet, and separately
 * gives a finished window its size, background and button behaviour.
 */
#include "wifi_viewer/wifi_startup.h"

#include "common/style_rules.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

double wifiViewerScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // 96 dpi counts as 1.0, so 144 dpi gives 1.5.
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

QString wifiViewerStyleSheet(double scale)
{
    return viewerStyleSheet(scale, ViewerSheet::WiFiViewer);
}

void applyWifiViewerStyle(QApplication &app, double scale)
{
    app.setStyleSheet(wifiViewerStyleSheet(scale));
    QApplication::setFont(QFont(QStringLiteral("MEIRYO UI")));
}

void finishWifiViewerWindow(QWidget *window)
{
    window->resize(640, 480);
    QPalette palette = window->palette();
    // The fourth value is alpha: 0 makes this brush fully transparent.
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0, 0, 8, 0)));
    window->setAutoFillBackground(true);
    window->setPalette(palette);
    // Searches nested children too, but buttons created after this call are missed.
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
}
