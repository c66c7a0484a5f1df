/*
 * Sets the look in two stages: style sheet and font go onto the application, then size, background
 * and button defaults onto a window that is already built.
 */
#include "usb_viewer/usb_viewer_startup.h"

#include "common/style_rules.h"
#include "usb_viewer/cl_uvc_stream_widget.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPushButton>

QString usbViewerStyleSheet(double scale)
{
    return viewerStyleSheet(scale, ViewerSheet::UsbViewer);
}

void applyUsbViewerStyle(QApplication &app, double scale)
{
    app.setStyleSheet(usbViewerStyleSheet(scale));
    QApplication::setFont(QFont(QStringLiteral("MEIRYO UI")));
}

void prepareUsbViewerWindow(ClUvcStreamWidget *window)
{
    window->resize(720, 480);
    QPalette palette = window->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0, 0, 8, 0)));
    window->setPalette(palette);
    // Without this Qt would not fill the background from the palette set above.
    window->setAutoFillBackground(true);
    // The search covers nested children too, but only buttons that exist by now.
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
}
