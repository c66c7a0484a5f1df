// The small modal About window of each windowed program: the program's name
// and version, the rights and maker lines, and the "Auto Update" check box.
// The box only reports its changes (sigUpdateEnabled); the owner stores the
// per-user setting "AUTO_UPDATE".
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;

// Which program the dialog describes.
enum class AboutProgram {
    GravikTool,   // "Morvu Gravik Tool" "01.04.000"
    UsbViewer,    // "Morvu USB Viewer" "01.00.004"
    WiFiViewer,   // "Morvu WiFi Viewer" "01.00.003"
};

class ClAboutWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ClAboutWidget(QWidget *parent = nullptr, AboutProgram program = AboutProgram::GravikTool);

    // The label's text: name and version, an empty line, the rights, maker
    // and web address lines, lines separated by "\r\n".
    static QString aboutText(AboutProgram program);

signals:
    void sigUpdateEnabled(bool bEnabled);

private:
    QCheckBox *pclAutoUpdate = nullptr;
};
