/*
 * Builds the start page, turns the arrival of a camera into sigBtnSetting and starts update
 * checks. A camera is noticed in two ways: an attach record, which is followed by a wait, or
 * slotUsbCommunication when the flow returns here with the camera still attached, which needs
 * none. The automatic update check starts inside the constructor if the stored setting allows it,
 * and the manual one goes through the same startUpdate.
 */
#include "gravik_tool/cl_menu_widget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "common/cl_about_widget.h"
#include "common/cl_im_download.h"
#include "common/setting_files.h"
#include "gravik_tool/gravik_startup.h"

namespace {

// The style sheets passed in give size and colour but no family, so the family set through the
// font still applies.
QLabel *titleLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *pLabel = new QLabel(text, parent);
    pLabel->setStyleSheet(style);
    QFont font = pLabel->font();
    font.setFamily(QStringLiteral("MEIRYO UI"));
    pLabel->setFont(font);
    return pLabel;
}

} // namespace

ClMenuWidget::ClMenuWidget(QWidget *parent, int attachWaitMs)
    : ClBaseWidget(parent)
    , m_lAttachWaitMs(attachWaitMs)
    , m_pInfoButton(new QPushButton(this))
{
    const bool bAutoUpdate = readAutoUpdate();

    auto *pLayout = new QGridLayout();
    pLayout->setHorizontalSpacing(10);
    pLayout->setVerticalSpacing(10);

    m_pInfoButton->setFixedSize(32, 32);
    m_pInfoButton->setStyleSheet(QStringLiteral(
        "QPushButton {border-image: url(:/icon/info_n);background-color:#44494d;}"
        "QPushButton:hover {border-image: url(:/icon/info_h);}"
        "QPushButton:disabled {border-image: url(:/icon/info_d);}"
        "QPushButton:pressed {border-image: url(:/icon/info_c);}"));
    // The button shares the cells of row 0 with the label added next; their alignments, right and
    // centre, keep them apart.
    pLayout->addWidget(m_pInfoButton, 0, 1, 1, 4, Qt::AlignRight | Qt::AlignTop);

    const double dScale = m_scale;
    // The pixel sizes follow the screen's dpi: at 120 dpi m_scale is 1.25, which gives 30 here and
    // 60 for the larger title.
    QLabel *pMorvu = titleLabel(QStringLiteral("Morvu"),
                                QStringLiteral("QLabel{font-size: %1px; color: #ffffff}").arg(int(24 * dScale)),
                                this);
    pLayout->addWidget(pMorvu, 0, 1, 1, 4, Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter);

    QLabel *pTool = titleLabel(QStringLiteral("Gravik Tool"),
                               QStringLiteral("QLabel{font-size: %1px; font:bold; color: #ffffff}")
                                   .arg(int(48 * dScale)),
                               this);
    pLayout->addWidget(pTool, 1, 1, 1, 4, Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter);

    auto *pHint = new QLabel(tr("Please connect the camera with a USB cable."), this);
    pLayout->addWidget(pHint, 2, 1, 1, 4, Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter);

    auto *pLogo = new QLabel(this);
    pLogo->setPixmap(QPixmap(QStringLiteral(":/logo/tralvex")));
    pLayout->addWidget(pLogo, 3, 1, 1, 4, Qt::AlignCenter);

    m_pUpdateButton = new QPushButton();
    m_pUpdater = new ClIMDownload(this, ClIMDownload::GravikTool);
    // Connected before the automatic check below starts, so that an early error also reaches the
    // slot.
    connect(m_pUpdater, &ClDownload::sigError, this, &ClMenuWidget::slotUpdateError);
    connect(m_pUpdateButton, &QPushButton::clicked, this, &ClMenuWidget::slotPushedUpdateBtn);

    setLayout(pLayout);

    // Runs while the main window is being built, before it is shown.
    if (bAutoUpdate)
        startUpdate(0, true);

    // Created after the automatic check has been started, so m_pAboutWidget is still null at that
    // moment.
    m_pAboutWidget = new ClAboutWidget(nullptr, AboutProgram::GravikTool);
    connect(m_pAboutWidget, &ClAboutWidget::sigUpdateEnabled, this, &ClMenuWidget::slotUpdateEnabled);
    connect(m_pInfoButton, &QPushButton::clicked, m_pAboutWidget, &QWidget::show);
}

ClMenuWidget::~ClMenuWidget()
{
    delete m_pAboutWidget;
    // The button has no parent and is in no layout, so the page must delete it itself.
    delete m_pUpdateButton;
}

void ClMenuWidget::slotRecvCommand(EL_CMD cmd)
{
    // Replies and detach records end here; only an attach moves the flow on.
    if (commandTag(cmd) != CMD_DEVICE_CONNECTED())
        return;
    // Held in the GUI thread on purpose: nothing paints or takes input until
    // the overview opens.
    QThread::msleep(static_cast<unsigned long>(m_lAttachWaitMs));
    emit sigBtnSetting();
}

void ClMenuWidget::slotUsbCommunication(bool bIsUsbCom)
{
    if (bIsUsbCom)
        emit sigBtnSetting();
}

void ClMenuWidget::slotUpdateEnabled(bool bEnabled)
{
    // Only stores the choice: this class reads it in its constructor, so it takes effect at the
    // next start.
    writeAutoUpdate(bEnabled);
}

void ClMenuWidget::slotPushedUpdateBtn()
{
    startUpdate(0, false);
}

void ClMenuWidget::slotUpdateError(QString strError)
{
    Q_UNUSED(strError)
    m_pUpdater->closeUpdate();
}

// A lNoDefaultPath of 0 means that the description path is passed. The automatic check therefore
// sends "-a", "-u" and the path, the manual one "-u" and the path; any other value would leave the
// path out.
void ClMenuWidget::startUpdate(int lNoDefaultPath, bool bAuto)
{
    QStringList clArguments;
    if (bAuto)
        clArguments << QStringLiteral("-a");
    clArguments << QStringLiteral("-u");
    if (lNoDefaultPath == 0)
        clArguments << QLatin1String(UPDATE_DESCRIPTION_PATH);
    m_pUpdater->lNoDefaultPath = lNoDefaultPath;
    m_pUpdater->strProductVersion = readProductVersion(QLatin1String(GRAVIK_VERSION));
    m_pUpdater->requestUpdate(clArguments);
}
