/*
 * Builds the credentials form and keeps it in step with the wizard record in m_appInfo. setAppInfo
 * fills the fields from the record and then calls setControlsEnabled, which decides from the
 * record and the Unuse box what may be edited. The two check boxes act on the key field alone.
 * slotBtnNext checks the input, writes it into the same record and emits that record, so fields
 * this page does not touch travel on unchanged.
 */
#include "gravik_tool/pages_network/cl_wifi_setting_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/tick_style.h"
#include "gravik_tool/pages_network/network_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

using namespace netpages;

ClWifiSettingWidget::ClWifiSettingWidget(QWidget *parent)
    : ClBaseWidget(parent)
    , m_pTitle(new QLabel(this))
    , m_pSerialCaption(new QLabel(trCommon(NET_TEXT_SERIAL_NUMBER), this))
    , m_pSerialValue(new QLabel(this))
    , m_pSsidCaption(new QLabel(trCommon(NET_TEXT_SSID), this))
    , m_pSsid(new QLineEdit(this))
    , m_pKeyCaption(new QLabel(tr("Key"), this))
    , m_pKey(new QLineEdit(this))
    , m_pUnuse(new QCheckBox(tr("Unuse"), this))
    , m_pDisplay(new QCheckBox(tr("display"), this))
    , m_pKeyModeCaption(new QLabel(tr("Key Mode"), this))
    , m_pKeyMode(new QComboBox(this))
    , m_pBack(new QPushButton(trCommon(NET_TEXT_BACK_BUTTON), this))
    , m_pNext(new QPushButton(trCommon(NET_TEXT_NEXT_BUTTON), this))
{
    m_pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    // The pattern admits up to 63 characters, so the limit of 32 comes from the maximum length
    // alone.
    m_pSsid->setValidator(new QRegExpValidator(QRegExp(SSID_REGEXP), this));
    m_pSsid->setMaxLength(kSsidMaxLength);
    m_pKey->setValidator(new QRegExpValidator(QRegExp(KEY_REGEXP), this));
    m_pKey->setMaxLength(kKeyMaxLength);
    m_pKey->setEchoMode(QLineEdit::Password);
    keepTickVisible(m_pUnuse);
    keepTickVisible(m_pDisplay);

    m_pKeyMode->setView(new QListView(m_pKeyMode));
    m_pKeyMode->addItem(tr("Auto"));
    // Row order is a contract with securityCodeForRow and rowForSecurityCode, which see only the
    // row number: row 4, WPAPSK_AES, is stored as "WPA1A". Reordering the names here alone would
    // store wrong codes.
    for (const char *name : {"WEP", "WPAPSK_TKIP", "WPAPSK2_TKIP", "WPAPSK_AES", "WPAPSK2_AES"})
        m_pKeyMode->addItem(QString::fromLatin1(name));

    buildLayout();

    // clicked() reports user clicks but not setChecked(), which is why setAppInfo has to call
    // slotCheckViewPass itself.
    connect(m_pUnuse, &QCheckBox::clicked, this, &ClWifiSettingWidget::slotCheckUnusePass);
    connect(m_pDisplay, &QCheckBox::clicked, this, &ClWifiSettingWidget::slotCheckViewPass);
    connect(m_pBack, &QPushButton::clicked, this, &ClWifiSettingWidget::slotBtnBack);
    connect(m_pNext, &QPushButton::clicked, this, &ClWifiSettingWidget::slotBtnNext);
    // The controls created above would otherwise be stacked over the indicator.
    m_indicator->raise();
}

void ClWifiSettingWidget::buildLayout()
{
    // Scaled sizes are cut to whole pixels: at a scale of 1.25 the title font is 30 px and a 25 px
    // field becomes 31 px high.
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);
    m_pSerialValue->setFixedHeight(40);
    m_pSsid->setFixedHeight(int(25 * m_scale));
    m_pKey->setFixedHeight(int(25 * m_scale));
    m_pKeyMode->setFixedSize(int(250 * m_scale), int(25 * m_scale));

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(10);
    pGrid->setVerticalSpacing(20);
    // Columns 0 and 4 stay empty and serve as side margins; captions use column 1 and the fields
    // span columns 2 and 3.
    const int stretches[] = {2, 3, 3, 3, 2};
    for (int column = 0; column < 5; ++column)
        pGrid->setColumnStretch(column, stretches[column]);
    pGrid->addWidget(m_pSerialCaption, 0, 1);
    pGrid->addWidget(m_pSerialValue, 0, 2, 1, 2);
    pGrid->addWidget(m_pSsidCaption, 1, 1);
    pGrid->addWidget(m_pSsid, 1, 2, 1, 2);
    pGrid->addWidget(m_pKeyCaption, 2, 1);
    pGrid->addWidget(m_pKey, 2, 2, 1, 2);
    pGrid->addWidget(m_pUnuse, 3, 2);
    pGrid->addWidget(m_pDisplay, 3, 3);
    pGrid->addWidget(m_pKeyModeCaption, 4, 1);
    pGrid->addWidget(m_pKeyMode, 4, 2, 1, 2);
    // The empty row 5 takes the spare height, so the rows above stay together.
    pGrid->setRowStretch(5, 1);

    QHBoxLayout *pButtons = backNextRow(m_pBack, m_pNext);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(pButtons);
}

bool ClWifiSettingWidget::setAppInfo(stAppInfo appInfo)
{
    // The record is stored first because the title and setControlsEnabled below read it.
    m_appInfo = appInfo;
    m_pSerialValue->setText(m_appInfo.serialNumber);

    // A key is always typed again, and never shown in clear by surprise.
    m_appInfo.key.clear();
    m_pKey->clear();
    m_pDisplay->setChecked(false);
    slotCheckViewPass(false);

    m_pTitle->setText(stationPageTitle(m_appInfo));
    // The stored mode survives only for a typed SSID: "WPA2A" selects row 5 here, but an SSID from
    // the scan puts the list back to row 0. With a typed SSID the field keeps the text it already
    // holds.
    m_pKeyMode->setCurrentIndex(rowForSecurityCode(m_appInfo.SecurityCode));
    if (!m_appInfo.manualSsid) {
        m_pSsid->setText(m_appInfo.ssid);
        m_pKeyMode->setCurrentIndex(0);
    }
    setControlsEnabled(true);
    return true;
}

void ClWifiSettingWidget::setControlsEnabled(bool on)
{
    // The SSID is typed only when it was not chosen from the scan.
    m_pSsid->setEnabled(on && m_appInfo.manualSsid);
    // Consulting the Unuse box keeps the key field locked when the page is enabled again.
    m_pKey->setEnabled(on && !m_pUnuse->isChecked());
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pUnuse, m_pDisplay, m_pKeyMode, m_pBack, m_pNext})
        pControl->setEnabled(on);
}

void ClWifiSettingWidget::slotCheckUnusePass(bool bIsUnused)
{
    // The typed key stays in the field; slotBtnNext ignores it while the box is ticked.
    m_pKey->setEnabled(!bIsUnused);
}

void ClWifiSettingWidget::slotCheckViewPass(bool bIsView)
{
    m_pKey->setEchoMode(bIsView ? QLineEdit::Normal : QLineEdit::Password);
}

void ClWifiSettingWidget::slotBtnNext()
{
    if (m_pSsid->text().isEmpty()) {
        showMessage(tr("SSID is not set correctly."), QMessageBox::NoIcon);
        return;
    }
    const bool unused = m_pUnuse->isChecked();
    if (!unused && m_pKey->text().isEmpty()) {
        showMessage(tr("Encryption key is not set correctly."), QMessageBox::NoIcon);
        return;
    }
    m_appInfo.ssid = m_pSsid->text().trimmed();
    m_appInfo.key = unused ? QString() : m_pKey->text().trimmed();
    const int row = m_pKeyMode->currentIndex();
    // Row 0 stores the visible word, which matches no code, so rowForSecurityCode leads it back to
    // row 0.
    m_appInfo.SecurityCode = row == 0 ? m_pKeyMode->currentText() : securityCodeForRow(row);
    emit sigNextWidget(m_appInfo);
}
