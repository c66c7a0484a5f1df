/*
 * Turns one scale factor into the style sheet and window size, and builds the title and refusal
 * texts. The functions keep no state: both texts read the application name from QCoreApplication,
 * so main() installs the translator and sets name and version before asking for them.
 */
#include "gravik_tool/gravik_startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPushButton>

#include "common/common_texts.h"
#include "common/style_rules.h"
#include "gravik_tool/cl_main_widget.h"

QString gravikStyleSheet(double scale)
{
    // Sizes are truncated toward zero.
    auto px = [scale](int size) { return int(size * scale); };
    // At scale 1.25, 17 becomes 21 (from 21.25) and 15 becomes 18 (from 18.75).
    return pushButtonRule(px(17)) + checkBoxRule(px(15)) + comboBoxRule("#323232", px(17), px(15))
           + QStringLiteral("QLabel{color: #ffffff; font-size: %1px;}").arg(px(16)) + messageBoxRule()
           + radioButtonRule(px(17), true) + lineEditRule(px(16)) + spinBoxRule(px(16));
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
    // Stays untranslated until the return, where the literal with %1 still in it is the lookup
    // key; the default case keeps it from being null there.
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
    // Reaches buttons at any depth, but only those that exist now; one created later keeps its own
    // setting.
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        button->setAutoDefault(true);
    window->setFixedSize(mainWindowSize(scale));
}
