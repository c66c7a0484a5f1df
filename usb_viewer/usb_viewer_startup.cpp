#include "usb_viewer/usb_viewer_startup.h"

#include "usb_viewer/cl_uvc_stream_widget.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPushButton>

QString usbViewerStyleSheet(double scale)
{
    const int b = int(18 * scale);
    const int f = int(15 * scale);
    QString sheet;
    sheet += QStringLiteral(
        "QPushButton{ color: #ffffff; background-color: #969696; border-top-style: solid; border-top-width: 1px;"
        " border-top-color: #ffffff; border-radius: 2; padding: 3px; font-size: %1px; padding-left: 5px;"
        " padding-right: 5px;}"
        "QPushButton:hover{ color: #ffffff; background-color: #c0c0c0; border-top-style: solid;"
        " border-top-width: 1px; border-top-color: #ffffff;}"
        "QPushButton:pressed{ color: #ffffff; background-color: #646464; border-top-style: solid;"
        " border-top-width: 2px; border-top-color: #505050; border-left-style: solid; border-left-width: 2px;"
        " border-left-color: #505050;}"
        "QPushButton:disabled{ color: #c8c8c8; background-color: #646464;}").arg(b);
    sheet += QStringLiteral("QCheckBox{color: #ffffff;height: 20px;font-size:%1px;}").arg(f);
    sheet += QStringLiteral(
        "QComboBox{color: #505050; background-color: #ffffff; border-width: 1px; border-color: #ffffff;"
        " border-style: solid; border-top-left-radius: 1; border-bottom-left-radius: 1; padding: 3px;"
        " font-size: %1px; padding-left: 5px; padding-right: 5px;}"
        "QListView{font-size:%2px;}"
        "QComboBox QAbstractItemView{selection-background-color:lightgray;}").arg(f).arg(f);
    sheet += QStringLiteral("QLabel{color: #ffffff; font-size: %1px;}QLabel:disabled{color: #787878;}").arg(f);
    sheet += QStringLiteral("QMessageBox{background-color:#44494d;}");
    sheet += QStringLiteral(
        "QRadioButton{font-size: %1px;}"
        "QRadioButton::indicator:unchecked{image: url(:/radiobutton/normal);}"
        "QRadioButton::indicator:unchecked:hover{image: url(:/radiobutton/normal_hover);}"
        "QRadioButton::indicator:unchecked:disabled{image: url(:/radiobutton/normal_disabled);}"
        "QRadioButton::indicator:checked{image: url(:/radiobutton/checked);}"
        "QRadioButton::indicator:checked:hover{image: url(:/radiobutton/checked_hover);}"
        "QRadioButton::indicator:checked:disabled{image: url(:/radiobutton/checked_disabled);}").arg(f);
    sheet += QStringLiteral("QLineEdit{ font-size: %1px;}").arg(f);
    sheet += QStringLiteral("QSpinBox{ font-size: %1px;}").arg(f);
    return sheet;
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
    window->setAutoFillBackground(true);
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
}
