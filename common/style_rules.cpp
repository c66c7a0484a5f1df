/*
 * Builds style sheet text from fixed templates whose numbered markers are filled in by arg(). Each
 * rule function returns an independent piece, and viewerStyleSheet() joins them into one sheet
 * after turning the scale into pixel sizes. The viewer kind changes only the disabled combo box
 * colour and the radio button text colour.
 */
#include "common/style_rules.h"

QString pushButtonRule(int fontPx)
{
    // The order of the state rules matters: hover, pressed and disabled are equally specific, so
    // the later one wins when several match. A button held down under the pointer matches both
    // hover and pressed, and gets the pressed colours because that block comes second.
    return QStringLiteral(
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
               " background-color: #646464;}")
        .arg(fontPx);
}

QString checkBoxRule(int fontPx)
{
    return QStringLiteral("QCheckBox{color: #ffffff;height: 20px;font-size:%1px;}").arg(fontPx);
}

QString comboBoxRule(const char *textColor, int fontPx, int listPx)
{
    // Each arg() fills the lowest marker left, so the calls must keep the order colour, box size,
    // list size. The QListView selector is not tied to combo boxes: in an application-wide sheet
    // it sizes the text of other list views too.
    return QStringLiteral(
               "QComboBox{color: %1;\t\t\t\t\t\t\tbackground-color: #ffffff; \t\t\t\t\t\t"
               "\tborder-width: 1px; \t\t\t\t\t\t\tborder-color: #ffffff; \t\t\t\t\t\t\tborder-style: "
               "solid; \t\t\t\t\t\t\tborder-top-left-radius: 1;\t\t\t\t\t\t\tborder-bottom-left-radius: "
               "1;\t\t\t\t\t\t\tpadding: 3px;                             font-size: %2px; \t\t"
               "\t\t\t\t\tpadding-left: 5px; \t\t\t\t\t\t\tpadding-right: 5px;}               "
               "              QListView{font-size:%3px;} \t\t\t\t\t\t\tQComboBox QAbstractItemView{"
               "selection-background-color:lightgray;}")
        .arg(QLatin1String(textColor))
        .arg(fontPx)
        .arg(listPx);
}

QString messageBoxRule()
{
    // Only the background is set here; in the viewers' sheet the text of the box takes its white
    // from the QLabel rule.
    return QStringLiteral("QMessageBox{background-color:#44494d;}");
}

QString radioButtonRule(int fontPx, bool whiteText)
{
    // Without white text the first marker is replaced by an empty string, so size 15 gives
    // "QRadioButton{font-size: 15px;}" and the colour is left to the palette or other rules. The
    // image rules are appended after arg() has run, as they hold no markers.
    return QStringLiteral("QRadioButton{%1font-size: %2px;}").arg(whiteText ? QStringLiteral("color: #ffffff; ") : QString()).arg(fontPx)
           + QStringLiteral(
               "\t\t\t\t\t\t\tQRadioButton::indicator:unchecked "
               "{\t\t\t\t\t\t\timage: url(:/radiobutton/normal);}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked:hover{\t"
               "\t\t\t\t\t\timage: url(:/radiobutton/normal_hover);}\t\t\t\t\t\t\tQRadioButton::indicator:unchecked:disabled{\t"
               "\t\t\t\t\t\timage: url(:/radiobutton/normal_disabled);}\t\t\t\t\t\t\tQRadioButton::indicator:checked "
               "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked);}\t\t\t\t\t\t\tQRadioButton::indicator:checked:hover "
               "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked_hover);}\t\t\t\t\t\t\tQRadioButton::indicator:checked:disabled "
               "{\t\t\t\t\t\t\timage: url(:/radiobutton/checked_disabled);}");
}

QString lineEditRule(int fontPx)
{
    return QStringLiteral("QLineEdit{ font-size: %1px;}").arg(fontPx);
}

QString spinBoxRule(int fontPx)
{
    return QStringLiteral("QSpinBox{ font-size: %1px;}").arg(fontPx);
}

QString viewerStyleSheet(double scale, ViewerSheet viewer)
{
    // Sizes are truncated toward zero.
    const int button = int(18 * scale);
    // At scale 1.5 the buttons get 27 px and this text 22 px (from 22.5).
    const int text = int(15 * scale);
    const bool wifi = viewer == ViewerSheet::WiFiViewer;
    QString sheet = pushButtonRule(button) + checkBoxRule(text) + comboBoxRule("#505050", text, text);
    // The :disabled state makes this rule more specific than the plain QComboBox colour, so it
    // wins for disabled boxes only.
    if (wifi)
        sheet += QStringLiteral("\t\t\t\t\t\t\tQComboBox:disabled{color:#787878;}");
    sheet += QStringLiteral("QLabel{color: #ffffff; font-size: %1px;}\t\t\t\t\t\t\tQLabel:disabled{color:#787878;}")
                 .arg(text);
    sheet += messageBoxRule() + radioButtonRule(text, wifi) + lineEditRule(text) + spinBoxRule(text);
    return sheet;
}
