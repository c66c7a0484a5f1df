/*
 * Builds a modal dialog of fixed size around four viewer settings. The constructor only lays out
 * the widgets; slotInitialize loads the stored values and shows the dialog, so it is the call that
 * opens it. OK writes all four values back and accepts, while Cancel rejects without writing. The
 * flash check box controls whether the threshold can be edited.
 */
#include "usb_viewer/cl_setting_widget.h"

#include "common/tick_style.h"
#include "usb_viewer/usb_viewer_settings.h"
#include "usb_viewer/usb_viewer_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Entry i stands for i * 10 percent. slotInitialize divides by ten and slotOKClicked multiplies by
// ten, so a different step must be changed in all three places.
constexpr int kThresholdEntries = 11;   // 0 %, 10 %, ..., 100 %
constexpr int kQualityMin = 1;
constexpr int kQualityMax = 99;

} // namespace

ClSettingWidget::ClSettingWidget(QWidget *parent)
    : QDialog(parent)
    , m_thresholdLabel(new QLabel(trCommon(TEXT_LOWER_THRESHOLD), this))
    , m_thresholdBox(new QComboBox(this))
    , m_displayCheck(new QCheckBox(trCommon(TEXT_DISPLAY_FRAME_RATE), this))
    , m_flashCheck(new QCheckBox(trCommon(TEXT_FLASH_TITLE_BAR), this))
    , m_qualityLabel(new QLabel(trCommon(TEXT_USB_QUALITY), this))
    , m_qualitySpin(new QSpinBox(this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog{background-color:#44494d;}"));

    m_thresholdBox->setView(new QListView(m_thresholdBox));
    for (int i = 0; i < kThresholdEntries; ++i)
        m_thresholdBox->addItem(QStringLiteral("%1 %").arg(i * 10));
    m_qualitySpin->setRange(kQualityMin, kQualityMax);
    m_qualitySpin->setFixedHeight(25);
    keepTickVisible(m_displayCheck);
    keepTickVisible(m_flashCheck);

    auto *pOk = new QPushButton(trCommon(TEXT_OK), this);
    auto *pCancel = new QPushButton(trCommon(TEXT_CANCEL), this);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(20);
    // Five columns of equal stretch: the check boxes span columns 1 to 3, which leaves 0 and 4 as
    // side margins.
    for (int column = 0; column <= 4; ++column)
        pGrid->setColumnStretch(column, 1);
    pGrid->addWidget(m_displayCheck, 0, 1, 1, 3);
    pGrid->addWidget(m_flashCheck, 1, 1, 1, 3);
    pGrid->addWidget(m_thresholdLabel, 2, 2, 1, 1);
    pGrid->addWidget(m_thresholdBox, 2, 3, 1, 1);
    pGrid->addWidget(m_qualityLabel, 3, 1, 1, 1);
    pGrid->addWidget(m_qualitySpin, 3, 2, 1, 2);
    pGrid->addWidget(new QLabel(this), 4, 0, 1, 1);

    auto *pButtons = new QHBoxLayout();
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addSpacing(50);
    pLayout->addLayout(pButtons);

    connect(pOk, &QPushButton::clicked, this, &ClSettingWidget::slotOKClicked);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_flashCheck, &QCheckBox::toggled, this, &ClSettingWidget::slotChkBlinkTitleBar);

    // sizeHint() counts only what the layout already holds, so the size is fixed after everything
    // has been added.
    setFixedSize(sizeHint());
    setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
}

void ClSettingWidget::slotInitialize()
{
    m_displayCheck->setChecked(readDisplayFrameRate());
    const bool blink = readBlinkTitleBar();
    m_flashCheck->setChecked(blink);
    // Integer division rounds down to an entry: 45 gives index 4, shown as "40 %", and OK would
    // then store 40.
    m_thresholdBox->setCurrentIndex(readFrameRateLowThreshold() / 10);
    // toggled fires only on a change. If the box is already unchecked and blink is false, no
    // signal comes, and without this call the threshold would stay enabled.
    slotChkBlinkTitleBar(blink);
    m_qualitySpin->setValue(readUsbQuality());
    show();
}

void ClSettingWidget::slotOKClicked()
{
    // With no entry selected the index is -1, which is stored as 0 %.
    const int index = m_thresholdBox->currentIndex() < 0 ? 0 : m_thresholdBox->currentIndex();
    // The bounds match the spin box's range of 1 to 99: 0 would become 1 and 100 would become 99.
    int quality = m_qualitySpin->value();
    if (quality <= 0)
        quality = kQualityMin;
    else if (quality >= 100)
        quality = kQualityMax;
    writeViewerSettings(m_displayCheck->isChecked(), m_flashCheck->isChecked(), 10 * index, quality);
    accept();
}

// Disabling leaves the selected threshold in place, so OK still stores it while flashing is off.
void ClSettingWidget::slotChkBlinkTitleBar(bool bCheckd)
{
    m_thresholdLabel->setEnabled(bCheckd);
    m_thresholdBox->setEnabled(bCheckd);
}
