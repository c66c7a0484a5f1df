#include "gravik_tool/gravik_startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPushButton>

#include "common/common_texts.h"
#include "gravik_tool/cl_main_widget.h"

QString gravikStyleSheet(double scale)
{
    // Sizes are truncated toward zero.
    auto px = [scale](int size) { return int(size * scale); };
    QString sheet;
    // 1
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
        " background-color: #646464;}").arg(px(17));
    // 2
    sheet += QStringLiteral(
        "QCheckBox{color: #ffffff;height: 20px;font-size:%1px;}").arg(px(15));
    // 3
    sheet += QStringLiteral(
        "QComboBox{color: #323232;\t\t\t\t\t\t\tbackground-color: #ffffff; \t\t\t\t\t\t"
        "\tborder-width: 1px; \t\t\t\t\t\t\tborder-color: #ffffff; \t\t\t\t\t\t\tborder-style: "
        "solid; \t\t\t\t\t\t\tborder-top-left-radius: 1;\t\t\t\t\t\t\tborder-bottom-left-radius: "
        "1;\t\t\t\t\t\t\tpadding: 3px;                             font-size: %1px; \t\t"
        "\t\t\t\t\tpadding-left: 5px; \t\t\t\t\t\t\tpadding-right: 5px;}               "
        "              QListView{font-size:%2px;} \t\t\t\t\t\t\tQComboBox QAbstractItemView{selection-background-color:lightgray;"
        "}").arg(px(17)).arg(px(15));
    // 4
    sheet += QStringLiteral(
        "QLabel{color: #ffffff; font-size: %1px;}").arg(px(16));
    // 5
    sheet += QStringLiteral(
        "QMessageBox{background-color:#44494d;}");
    // 6
    sheet += QStringLiteral(
        "QRadioButton{color: #ffffff; font-size: %1px;}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/normal);}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked:hover{\t"
        "\t\t\t\t\t\timage: url(:/radiobutton/normal_hover);}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked:disabled{\t"
        "\t\t\t\t\t\timage: url(:/radiobutton/normal_disabled);}\t\t\t\t\t\t\tQRadioButton::indicator:checked "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked);}\t\t\t\t\t\t\tQRadioButton::indicator:checked:hover "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked_hover);}\t\t\t\t\t\t\tQRadioButton::indicator:checked:disabled "
        "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked_disabled);}").arg(px(17));
    // 7
    sheet += QStringLiteral(
        "QLineEdit{ font-size: %1px;}").arg(px(16));
    // 8
    sheet += QStringLiteral(
        "QSpinBox{ font-size: %1px;}").arg(px(16));
    return sheet;
}

void applyApplicationStyle(QApplication &app, double scale)
{
    app.setStyleSheet(gravikStyleSheet(scale));
    QApplication::setFont(QFont(QStringLiteral("MEIRYO UI")));
}

QString applicationDisplayName()
{
    return trCommon(TEXT_APPLICATION_NAME);
}

QString instanceMessage(int result)
{
    const char *text = nullptr;
    switch (result) {
    case 0:
        return QString();
    case 1:
        text = QT_TRANSLATE_NOOP("ClAppCheck", "%1 is already running");
        break;
    case 2:
        text = QT_TRANSLATE_NOOP("ClAppCheck", "Unable to start because another user is running %1");
        break;
    default:
        text = QT_TRANSLATE_NOOP("ClAppCheck", "Unable to initialize %1");
        break;
    }
    return QCoreApplication::translate("ClAppCheck", text).arg(QCoreApplication::applicationName());
}

QString mainWindowTitle()
{
    return QCoreApplication::applicationName() + QStringLiteral("   Ver.") + QCoreApplication::applicationVersion();
}

QSize mainWindowSize(double scale)
{
    return QSize(int(570 * scale), int(660 * scale));
}

void finishMainWindow(ClMainWidget *window, double scale)
{
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
    window->setFixedSize(mainWindowSize(scale));
}
