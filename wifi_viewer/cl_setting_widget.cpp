/*
 * Builds the modal settings dialog and moves values between its controls and the stored settings.
 * slotInitialize loads the stored values each time it shows the dialog, so edits abandoned with
 * Cancel are overwritten at the next opening. slotOKClicked collects the controls and writes them
 * back in one call. The threshold's label and list follow the flashing check box through
 * slotChkBlinkTitleBar.
 */
#include "wifi_viewer/cl_setting_widget.h"

#include "common/tick_style.h"
#include "wifi_viewer/wifi_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ClSettingWidget::ClSettingWidget(QWidget *parent)
    : QDialog(parent)
    , m_pChkDisplayFrameRate(new QCheckBox(tr("Display Frame rate"), this))
    , m_pChkBlinkTitleBar(new QCheckBox(tr("Flash the title bar at low frame rate"), this))
    , m_pLblThreshold(new QLabel(tr("Framerate lower threshold"), this))
    , m_pCmbThreshold(new QComboBox(this))
    , m_pEdtBitrate(new QLineEdit(this))
    , m_pSpnQuality(new QSpinBox(this))
    , m_pBtnOk(new QPushButton(tr("OK"), this))
    , m_pBtnCancel(new QPushButton(tr("Cancel"), this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog{background-color:#44494d;}"));
    setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));

    m_pCmbThreshold->setView(new QListView(m_pCmbThreshold));
    // An entry's index is its percentage divided by ten: index 3 reads "30 %". slotInitialize and
    // slotOKClicked convert with the same 10, so all three places have to change together.
    for (int percent = 0; percent <= 100; percent += 10)
        m_pCmbThreshold->addItem(tr("%1 %").arg(percent));
    m_pEdtBitrate->setValidator(new QIntValidator(WIFI_BITRATE_MIN, WIFI_BITRATE_MAX, m_pEdtBitrate));
    m_pEdtBitrate->setFixedHeight(25);
    m_pSpnQuality->setRange(WIFI_QUALITY_MIN, WIFI_QUALITY_MAX);
    m_pSpnQuality->setFixedHeight(25);
    keepTickVisible(m_pChkDisplayFrameRate);
    keepTickVisible(m_pChkBlinkTitleBar);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(20);
    for (int column = 0; column <= 4; ++column)
        pGrid->setColumnStretch(column, 1);
    pGrid->addWidget(m_pChkDisplayFrameRate, 0, 1, 1, 3);
    pGrid->addWidget(m_pChkBlinkTitleBar, 1, 1, 1, 3);
    pGrid->addWidget(m_pLblThreshold, 2, 2);
    pGrid->addWidget(m_pCmbThreshold, 2, 3);
    pGrid->addWidget(new QLabel(tr("WiFi Bitrate"), this), 3, 1);
    pGrid->addWidget(m_pEdtBitrate, 3, 2, 1, 2);
    pGrid->addWidget(new QLabel(tr("WiFi Quality"), this), 4, 1);
    pGrid->addWidget(m_pSpnQuality, 4, 2, 1, 2);
    pGrid->addWidget(new QLabel(QString(), this), 5, 0);

    auto *pButtons = new QHBoxLayout();
    pButtons->addStretch();
    pButtons->addWidget(m_pBtnOk);
    pButtons->addWidget(m_pBtnCancel);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addSpacing(50);
    pLayout->addLayout(pButtons);

    connect(m_pChkBlinkTitleBar, &QCheckBox::toggled, this, &ClSettingWidget::slotChkBlinkTitleBar);
    connect(m_pBtnOk, &QPushButton::clicked, this, &ClSettingWidget::slotOKClicked);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Taken last, because the size hint comes from the layout and is complete only once every
    // control is in it.
    setFixedSize(sizeHint());
}

void ClSettingWidget::slotInitialize()
{
    m_pChkDisplayFrameRate->setChecked(readDisplayFrameRate());
    const bool bBlink = readBlinkTitleBar();
    m_pChkBlinkTitleBar->setChecked(bBlink);
    // Integer division picks the entry at or below the stored value: 30 and 35 both select index
    // 3, "30 %".
    m_pCmbThreshold->setCurrentIndex(readFrameRateLowThreshold() / 10);
    // setChecked emits toggled only when the state changes. If the box already has the stored
    // state, this direct call still brings the threshold controls in line.
    slotChkBlinkTitleBar(bBlink);
    m_pEdtBitrate->setText(QString::number(readWifiBitrate()));
    m_pSpnQuality->setValue(readWifiQuality());
    show();
}

void ClSettingWidget::slotChkBlinkTitleBar(bool bCheckd)
{
    m_pLblThreshold->setEnabled(bCheckd);
    m_pCmbThreshold->setEnabled(bCheckd);
}

void ClSettingWidget::slotOKClicked()
{
    bool ok = false;
    int bitrate = m_pEdtBitrate->text().toInt(&ok, 10);
    // An empty field does not convert, and the validator lets one stand while the user types; it
    // is written as 0.
    if (!ok)
        bitrate = 0;
    // currentIndex is -1 when nothing is selected, and qMax turns that into 0 percent. Index 3 is
    // written as 30.
    writeViewerSettings(m_pChkDisplayFrameRate->isChecked(), m_pChkBlinkTitleBar->isChecked(),
                        qMax(0, m_pCmbThreshold->currentIndex()) * 10, bitrate, m_pSpnQuality->value());
    accept();
}
