/*
 * Builds the About dialog for one of several programs. The program value selects a name and
 * version, aboutText() joins them with the fixed lines, and the constructor puts the text above a
 * row with the check box and the OK button. The box starts from the stored setting, and each
 * toggle goes straight out as a signal, so closing the dialog in another way than OK does not take
 * a change back.
 */
#include "common/cl_about_widget.h"

#include "common/common_texts.h"
#include "common/setting_files.h"
#include "common/tick_style.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ProgramInfo {
    const char *displayName;
    const char *version;
};

ProgramInfo programInfo(AboutProgram program)
{
    switch (program) {
    case AboutProgram::UsbViewer:
        // The name is also the key for the lookup in aboutText(), so the "QObject" context has to
        // be the same in both places.
        return {QT_TRANSLATE_NOOP("QObject", "Morvu USB Viewer"), "01.00.004"};
    case AboutProgram::WiFiViewer:
        return {QT_TRANSLATE_NOOP("QObject", "Morvu WiFi Viewer"), "01.00.003"};
    case AboutProgram::GravikTool:
        // Leaves the switch for the return below, which also serves any value without a case.
        break;
    }
    return {TEXT_APPLICATION_NAME, GRAVIK_VERSION};
}

// The rights, maker and web address lines, as the product's owner gives them.
const char RIGHTS_LINE[] = "Copyright (C) 2018";
const char MAKER_LINE[] = "TRALVEX Corporation. All rights reserved.";
const char WEB_LINE[] = "https://www.tralvex.example/";

const char LINE_END[] = "\r\n";

} // namespace

QString ClAboutWidget::aboutText(AboutProgram program)
{
    const ProgramInfo info = programInfo(program);
    return QCoreApplication::translate("QObject", info.displayName) + QStringLiteral(" Ver. ")
           + QLatin1String(info.version) + QLatin1String(LINE_END) + QLatin1String(LINE_END)
           + QLatin1String(RIGHTS_LINE) + QLatin1String(LINE_END) + QLatin1String(MAKER_LINE)
           + QLatin1String(LINE_END) + QLatin1String(WEB_LINE) + QLatin1String(LINE_END);
}

ClAboutWidget::ClAboutWidget(QWidget *parent, AboutProgram program)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    // The QDialog selector keeps the background colour from spreading to the label, box and
    // button.
    setStyleSheet(QStringLiteral("QDialog{background-color:#44494d;}"));

    const bool bAutoUpdate = readAutoUpdate(); // "AUTO_UPDATE" of the per-user setting.ini

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(aboutText(program), this));

    // Created without a parent; addLayout() below hands it to the main layout.
    auto *pRow = new QHBoxLayout();
    pclAutoUpdate = new QCheckBox(tr("Auto Update"), this);
    pclAutoUpdate->setChecked(bAutoUpdate);
    keepTickVisible(pclAutoUpdate); // the viewers' sheets give the box white text
    pRow->addWidget(pclAutoUpdate);
    pRow->addStretch();
    auto *pOk = new QPushButton(QStringLiteral("OK"), this);
    pRow->addWidget(pOk);
    pLayout->addLayout(pRow);

    // Connected after setChecked(), so loading the stored value is not reported as a change by the
    // user.
    connect(pclAutoUpdate, &QCheckBox::toggled, this, &ClAboutWidget::sigUpdateEnabled);
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);

    // Comes after all widgets are in the layout, because the size hint is taken from them.
    setFixedSize(sizeHint());
    setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
}
