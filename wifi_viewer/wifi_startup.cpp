#include "wifi_viewer/wifi_startup.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

double wifiViewerScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

QString wifiViewerStyleSheet(double scale)
{
    auto px = [scale](int size) { return int(size * scale); };
    QString sheet;
    sheet += QStringLiteral(
        "QPushButton{ color: #ffffff;\t\t\t\t\t\t\tbackground-color: #969696; \t\t\t\t\t"
        "\t\tborder-top-style: solid; \t\t\t\t\t\t\tborder-top-width: 1px; \t\t\t\t\t\t"
        "\tborder-top-color: #ffffff; \t\t\t\t\t\t\tborder-radius: 2;\t\t\t\t\t\t\tpadding: "
        "3px;                             font-size: %1px; \t\t\t\t\t\t\tpadding-left: "
        "5px; \t\t\t\t\t\t\tpadding-right: 5px;} \t\t\t\t\t\t\tQPushButton:hover{ color: "
        "#ffffff; background-color: #c0c0c0;border-top-style:solid; border-top-width:1px;"
        " border-top-color:#ffffff; }\t\t\t\t\t\t\tQPushButton:pressed{ color: #ffffff;"
        " background-color: #646464;border-top-style:solid; border-top-width:2px; border-top-color:#505050;"
        " \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tborder-left-style:solid; border-left-width:2px;"
        " border-left-color:#505050}\t\t\t\t\t\t\tQPushButton:disabled{ color: #c8c8c8;"
        " background-color: #646464;}").arg(px(18));
    sheet += QStringLiteral("QCheckBox{color: #ffffff;height: 20px;font-size:%1px;}").arg(px(15));
    sheet += QStringLiteral(
        "QComboBox{color: #505050;\t\t\t\t\t\t\tbackground-color: #ffffff; \t\t\t\t\t\t"
        "\tborder-width: 1px; \t\t\t\t\t\t\tborder-color: #ffffff; \t\t\t\t\t\t\tborder-style: "
        "solid; \t\t\t\t\t\t\tborder-top-left-radius: 1;\t\t\t\t\t\t\tborder-bottom-left-radius: "
        "1;\t\t\t\t\t\t\tpadding: 3px;                             font-size: %1px; \t\t"
        "\t\t\t\t\tpadding-left: 5px; \t\t\t\t\t\t\tpadding-right: 5px;}               "
        "              QListView{font-size:%2px;} \t\t\t\t\t\t\tQComboBox QAbstractItemView{selection-background-color:lightgray;"
        "}\t\t\t\t\t\t\tQComboBox:disabled{color:#787878;}").arg(px(15)).arg(px(15));
    sheet += QStringLiteral("QLabel{color: #ffffff; font-size: %1px;}\t\t\t\t\t\t\tQLabel:disabled{color:#787878;}")
                 .arg(px(15));
    sheet += QStringLiteral("QMessageBox{background-color:#44494d;}");
    sheet += QStringLiteral(
        "QRadioButton{color: #ffffff; font-size: %1px;}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/normal);}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked:hover{\t"
        "\t\t\t\t\t\timage: url(:/radiobutton/normal_hover);}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked:disabled{\t"
        "\t\t\t\t\t\timage: url(:/radiobutton/normal_disabled);}\t\t\t\t\t\t\tQRadioButton::indicator:checked "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked);}\t\t\t\t\t\t\tQRadioButton::indicator:checked:hover "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked_hover);}\t\t\t\t\t\t\tQRadioButton::indicator:checked:disabled "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked_disabled);}").arg(px(15));
    sheet += QStringLiteral("QLineEdit{ font-size: %1px;}").arg(px(15));
    sheet += QStringLiteral("QSpinBox{ font-size: %1px;}").arg(px(15));
    return sheet;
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
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0, 0, 8, 0)));
    window->setAutoFillBackground(true);
    window->setPalette(palette);
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
}
