/*
 * Loads the access-point record into a form, checks the form on Next and sends it as a chain of
 * four requests: access-point write, its read-back, address write, its read-back. slotRecvCommand
 * drives the chain, taking the next step from the method named in the reply. Requests and
 * comparisons are built from the controls, not from m_appInfo, so the fields have to keep their
 * values until the chain ends. m_appInfo is filled before the first request and goes out with
 * sigNextWidget after the address has been read back as entered. One count of empty replies,
 * m_lNoAnswer, covers the whole chain.
 */
#include "gravik_tool/pages_network/cl_wifi_ap_setting_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/camera_api.h"
#include "common/ipv4_regexp.h"
#include "gravik_tool/pages_network/network_pages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

using namespace netpages;

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be visible in this file alone.
const QVector<int> AP_CHANNELS{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 36, 40, 44, 48};

ClWiFiApSettingWidget::ClWiFiApSettingWidget(QWidget *parent)
    : ClWiFiApSettingWidget(parent, Timings())
{
}

ClWiFiApSettingWidget::ClWiFiApSettingWidget(QWidget *parent, const Timings &timings)
    : ClBaseWidget(parent)
    , m_timings(timings)
    , m_pTitle(new QLabel(tr("WiFi(AP) Setting"), this))
    , m_pSerialCaption(new QLabel(trCommon(NET_TEXT_SERIAL_NUMBER), this))
    , m_pSerialValue(new QLabel(this))
    , m_pCaptions{new QLabel(tr("AP SSID"), this),          new QLabel(tr("AP Key"), this),
                  new QLabel(tr("AP Key Mode"), this),      new QLabel(tr("AP Channel"), this),
                  new QLabel(tr("AP WPS Enable"), this),    new QLabel(tr("AP IP Address"), this),
                  new QLabel(tr("AP Subnetmask"), this),    new QLabel(tr("AP Dhcp"), this),
                  new QLabel(tr("AP Start Ip Address"), this), new QLabel(tr("AP End Ip Address"), this)}
    , m_pSsid(new QLineEdit(this))
    , m_pKey(new QLineEdit(this))
    , m_pKeyMode(new QComboBox(this))
    , m_pChannel(new QComboBox(this))
    , m_pWpsOn(new QRadioButton(trCommon(NET_TEXT_WPS_ENABLED), this))
    , m_pWpsOff(new QRadioButton(trCommon(NET_TEXT_WPS_DISABLED), this))
    , m_pAddress(new QLineEdit(this))
    , m_pNetmask(new QLineEdit(this))
    , m_pDhcpOn(new QRadioButton(trCommon(NET_TEXT_ENABLED), this))
    , m_pDhcpOff(new QRadioButton(trCommon(NET_TEXT_DISABLED), this))
    , m_pStart(new QLineEdit(this))
    , m_pEnd(new QLineEdit(this))
    , m_pBack(new QPushButton(trCommon(NET_TEXT_BACK_BUTTON), this))
    , m_pNext(new QPushButton(trCommon(NET_TEXT_NEXT_BUTTON), this))
{
    m_pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    m_pSsid->setValidator(new QRegExpValidator(QRegExp(SSID_REGEXP), this));
    m_pSsid->setMaxLength(kSsidMaxLength);
    m_pKey->setValidator(new QRegExpValidator(QRegExp(KEY_REGEXP), this));
    m_pKey->setMaxLength(kKeyMaxLength);
    // Hides the key on screen; text() still returns what was typed, which is what keySent uses.
    m_pKey->setEchoMode(QLineEdit::Password);
    for (QLineEdit *pEdit : {m_pAddress, m_pNetmask, m_pStart, m_pEnd})
        pEdit->setValidator(new QRegExpValidator(QRegExp(IPV4_REGEXP), this));

    m_pKeyMode->setView(new QListView(m_pKeyMode));
    // The row is the key mode number: row 0 is open and row n is SECURITY_NAMES entry n, with
    // entry 0 skipped because the translated text stands in for it. setAppInfo and slotBtnNext use
    // the row as apKeyMode without a mapping, so reordering or inserting rows would change the
    // stored modes.
    m_pKeyMode->addItem(trCommon(NET_TEXT_OPEN));
    for (int code = 1; code < SECURITY_NAMES.size(); ++code)
        m_pKeyMode->addItem(SECURITY_NAMES.at(code));
    m_pChannel->setView(new QListView(m_pChannel));
    // Here the row is not the channel number: channel 13 is row 12 and channel 36 is row 13. The
    // channel is therefore found and read by its text.
    for (int channel : AP_CHANNELS)
        m_pChannel->addItem(QString::number(channel));

    // Radio buttons with the same parent exclude one another by default, so all four would act as
    // one choice; the two groups keep WPS and DHCP independent.
    auto *pWpsGroup = new QButtonGroup(this);
    pWpsGroup->addButton(m_pWpsOn);
    pWpsGroup->addButton(m_pWpsOff);
    auto *pDhcpGroup = new QButtonGroup(this);
    pDhcpGroup->addButton(m_pDhcpOn);
    pDhcpGroup->addButton(m_pDhcpOff);
    // Checked before the slots are connected; m_bWps and m_bDhcp already start as true, so they
    // agree with the radios.
    m_pWpsOn->setChecked(true);
    m_pDhcpOn->setChecked(true);

    buildLayout();

    // One radio of each pair is enough: choosing the other one unchecks it, and toggled then
    // reports false.
    connect(m_pWpsOn, &QRadioButton::toggled, this, &ClWiFiApSettingWidget::slotChangeRadioBtnWps);
    connect(m_pDhcpOn, &QRadioButton::toggled, this, &ClWiFiApSettingWidget::slotChangeRadioBtnDhcp);
    connect(m_pBack, &QPushButton::clicked, this, &ClWiFiApSettingWidget::slotBtnBack);
    connect(m_pNext, &QPushButton::clicked, this, &ClWiFiApSettingWidget::slotBtnNext);
    // Children created later are stacked above earlier ones, so without this the controls made
    // here would cover the indicator.
    m_indicator->raise();
}

void ClWiFiApSettingWidget::buildLayout()
{
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);
    m_pSerialValue->setFixedHeight(40);
    const int editHeight = int(25 * m_scale);
    m_pSsid->setFixedHeight(editHeight);
    m_pKey->setFixedHeight(editHeight);
    for (QComboBox *pList : {m_pKeyMode, m_pChannel})
        pList->setFixedSize(int(250 * m_scale), editHeight);
    for (QLineEdit *pEdit : {m_pAddress, m_pNetmask, m_pStart, m_pEnd})
        pEdit->setFixedSize(200, editHeight);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(10);
    pGrid->setVerticalSpacing(10);
    // Columns 0 and 4 stay empty and take 2 parts of 13 each as side margins; captions go in
    // column 1 and inputs in columns 2 and 3.
    const int stretches[] = {2, 3, 3, 3, 2};
    for (int column = 0; column < 5; ++column)
        pGrid->setColumnStretch(column, stretches[column]);
    pGrid->addWidget(m_pSerialCaption, 0, 1);
    pGrid->addWidget(m_pSerialValue, 0, 2, 1, 2);
    // Same order as m_pCaptions, since one index pairs caption and input. The null entries 4 and 7
    // are WPS and DHCP, whose radio pairs are placed by hand below in rows 5 and 8 (index + 1).
    QWidget *const inputs[] = {m_pSsid, m_pKey, m_pKeyMode, m_pChannel, nullptr,
                               m_pAddress, m_pNetmask, nullptr, m_pStart, m_pEnd};
    for (int i = 0; i < 10; ++i) {
        const int row = i + 1;
        pGrid->addWidget(m_pCaptions[i], row, 1);
        if (inputs[i])
            pGrid->addWidget(inputs[i], row, 2, 1, 2);
    }
    pGrid->addWidget(m_pWpsOn, 5, 2);
    pGrid->addWidget(m_pWpsOff, 5, 3);
    pGrid->addWidget(m_pDhcpOn, 8, 2);
    pGrid->addWidget(m_pDhcpOff, 8, 3);
    // Row 11 lies below the last caption row, 10, and takes the spare height, so the form stays at
    // the top.
    pGrid->setRowStretch(11, 1);

    QHBoxLayout *pButtons = backNextRow(m_pBack, m_pNext);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(pButtons);
}

bool ClWiFiApSettingWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    endReadBack();
    m_pSerialValue->setText(m_appInfo.serialNumber);
    m_pSsid->setText(m_appInfo.apSsid);
    m_pKey->setText(m_appInfo.apKey);

    // findText gives -1 for a channel outside the list, and the row then stays as it was.
    const int channelRow = m_pChannel->findText(QString::number(m_appInfo.apChannel));
    if (channelRow >= 0)
        m_pChannel->setCurrentIndex(channelRow);
    // A key mode the list does not know leaves none chosen: Next asks for one.
    const bool knownKeyMode = m_appInfo.apKeyMode >= 0 && m_appInfo.apKeyMode < m_pKeyMode->count();
    m_pKeyMode->setCurrentIndex(knownKeyMode ? m_appInfo.apKeyMode : -1);

    // Set directly as well as through the radio, because toggled is not emitted when the radio
    // already has the wanted state. The same holds for m_bDhcp below.
    m_bWps = m_appInfo.apWps;
    (m_bWps ? m_pWpsOn : m_pWpsOff)->setChecked(true);
    m_pAddress->setText(m_appInfo.apAddress);
    m_pNetmask->setText(m_appInfo.apNetmask);
    m_pStart->setText(m_appInfo.apDhcpStart);
    m_pEnd->setText(m_appInfo.apDhcpEnd);
    m_bDhcp = m_appInfo.apDhcp;
    (m_bDhcp ? m_pDhcpOn : m_pDhcpOff)->setChecked(true);
    // Has to follow the DHCP radio: the state of the two range fields is derived from it, also
    // when the radio did not change and its slot did not run.
    setControlsEnabled(true);
    return true;
}

// Switching DHCP off leaves the range text in its disabled fields, so switching it on again brings
// the old range back.
void ClWiFiApSettingWidget::slotChangeRadioBtnDhcp(bool bIsDhcpEnabled)
{
    m_bDhcp = bIsDhcpEnabled;
    m_pStart->setEnabled(bIsDhcpEnabled);
    m_pEnd->setEnabled(bIsDhcpEnabled);
}

void ClWiFiApSettingWidget::slotChangeRadioBtnWps(bool bIsWpsEnabled)
{
    m_bWps = bIsWpsEnabled;
}

void ClWiFiApSettingWidget::setControlsEnabled(bool on)
{
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pSsid, m_pKey, m_pKeyMode, m_pChannel, m_pWpsOn,
                                                               m_pWpsOff, m_pDhcpOn, m_pDhcpOff, m_pAddress,
                                                               m_pNetmask, m_pNext, m_pBack})
        pControl->setEnabled(on);
    // Enabling the page must not open the range fields while DHCP is off.
    m_pStart->setEnabled(on && m_pDhcpOn->isChecked());
    m_pEnd->setEnabled(on && m_pDhcpOn->isChecked());
}

void ClWiFiApSettingWidget::slotBtnNext()
{
    // With no row chosen the text is empty, so this is false and the key check below reports the
    // missing mode.
    const bool open = m_pKeyMode->currentText() == trCommon(NET_TEXT_OPEN);
    QString problem;
    // The checks run in form order and the first failure is the one shown. Nothing is stored or
    // sent until they have passed. An empty key is accepted in open mode, and an empty range when
    // DHCP is off.
    if (m_pSsid->text().isEmpty())
        problem = tr("SSID is not set correctly.");
    else if (m_pKeyMode->currentIndex() < 0 || (m_pKey->text().isEmpty() && !open))
        problem = tr("Encryption key is not set correctly.");
    else if (m_pAddress->text().isEmpty())
        problem = tr("IP address is not set correctly.");
    else if (m_pNetmask->text().isEmpty())
        problem = tr("Subnet Mask is not set correctly.");
    else if (m_bDhcp && m_pStart->text().isEmpty())
        problem = tr("DHCP start IP address is not set correctly.");
    else if (m_bDhcp && m_pEnd->text().isEmpty())
        problem = tr("DHCP end IP address is not set correctly.");
    if (!problem.isEmpty()) {
        showMessage(problem, QMessageBox::NoIcon);
        return;
    }

    // The record keeps the form as typed: a key left over in open mode and a range with DHCP off
    // are stored here, though keySent and requestParams leave them out of the requests.
    m_appInfo.apSsid = m_pSsid->text();
    m_appInfo.apKey = m_pKey->text();
    m_appInfo.apKeyMode = m_pKeyMode->currentIndex();
    m_appInfo.apChannel = m_pChannel->currentText().toInt();
    m_appInfo.apWps = m_bWps;
    m_appInfo.apAddress = m_pAddress->text();
    m_appInfo.apNetmask = m_pNetmask->text();
    m_appInfo.apDhcp = m_bDhcp;
    m_appInfo.apDhcpStart = m_pStart->text();
    m_appInfo.apDhcpEnd = m_pEnd->text();
    m_lNoAnswer = kNoAnswerStart;
    startRequestCycle(kNoAnswerStart, [this] { slotSetSetting(); });
}

// Row 3 with a key gives 3; row 1 with a key, or row 3 without one, gives 0.
int ClWiFiApSettingWidget::keyModeNumber() const
{
    const int row = m_pKeyMode->currentIndex();
    // Open and WEP are both 0; the WPA rows are their own numbers.
    if (m_pKey->text().isEmpty() || row <= 1)
        return 0;
    return row;
}

// Open mode yields an empty key even if the field holds text. The access-point read-back is
// compared with this value and not with the field, so leftover text does not cause a mismatch.
QString ClWiFiApSettingWidget::keySent() const
{
    if (m_pKey->text().isEmpty() || m_pKeyMode->currentText() == trCommon(NET_TEXT_OPEN))
        return QString();
    return m_pKey->text();
}

QJsonValue ClWiFiApSettingWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_AP_MODE_AP_CONFIG)) {
        return QJsonObject{{QStringLiteral("ssid"), m_pSsid->text()},
                           {QStringLiteral("sc"), keyModeNumber()},
                           {QStringLiteral("pw"), keySent()},
                           {QStringLiteral("ch"), m_pChannel->currentText().toInt()},
                           {QStringLiteral("wps"), m_bWps}};
    }
    // With DHCP off the range goes out as two empty strings, whatever the disabled fields hold.
    if (method == QLatin1String(METHOD_SET_AP_MODE_IP_CONFIG)) {
        return QJsonObject{{QStringLiteral("address"), m_pAddress->text()},
                           {QStringLiteral("netmask"), m_pNetmask->text()},
                           {QStringLiteral("dhcp"), m_bDhcp},
                           {QStringLiteral("start"), m_bDhcp ? m_pStart->text() : QString()},
                           {QStringLiteral("end"), m_bDhcp ? m_pEnd->text() : QString()}};
    }
    // The two reads take no parameters and get a null value.
    return QJsonValue();
}

void ClWiFiApSettingWidget::sendWrite(const QString &method)
{
    // The size is that of the finished request in bytes, not of the fields in characters, and the
    // same text that was measured is sent. A request of exactly kMaxRequestBytes still goes out.
    const QByteArray text = makeRequest(method);
    if (text.size() > kMaxRequestBytes) {
        failRequestCycle(errorText(-32602));
        return;
    }
    sendRequestText(method, text);
}

void ClWiFiApSettingWidget::slotSetSetting()
{
    sendWrite(QString::fromLatin1(METHOD_SET_AP_MODE_AP_CONFIG));
}

// Reads carry no user text, so they go out without the size check of sendWrite.
void ClWiFiApSettingWidget::slotGetSetting()
{
    sendRequest(QString::fromLatin1(METHOD_GET_AP_MODE_AP_CONFIG));
}

void ClWiFiApSettingWidget::slotSetNetwork()
{
    sendWrite(QString::fromLatin1(METHOD_SET_AP_MODE_IP_CONFIG));
}

void ClWiFiApSettingWidget::slotGetNetwork()
{
    sendRequest(QString::fromLatin1(METHOD_GET_AP_MODE_IP_CONFIG));
}

void ClWiFiApSettingWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    const QString &method = reply.method;
    // Replies to other methods have to be dropped here, because the last branch below takes
    // whatever remains for an address read-back.
    if (method != QLatin1String(METHOD_SET_AP_MODE_AP_CONFIG) && method != QLatin1String(METHOD_GET_AP_MODE_AP_CONFIG)
        && method != QLatin1String(METHOD_SET_AP_MODE_IP_CONFIG) && method != QLatin1String(METHOD_GET_AP_MODE_IP_CONFIG))
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        failRequestCycle(errorText(reply.errorCode));
        return;
    // Counting from 10, nine empty replies are tolerated and the tenth ends the chain. Answers in
    // between do not refill the count; Next does.
    case ReplyKind::NoAnswer:
        // Each tolerated empty reply starts the whole chain again.
        if (--m_lNoAnswer < 1)
            failRequestCycle(trCommon(TEXT_NO_REPLY_ERROR));
        else
            scheduleRequest(m_timings.retryMs, [this] { slotSetSetting(); });
        return;
    case ReplyKind::Answer:
        break;
    }

    if (method == QLatin1String(METHOD_SET_AP_MODE_AP_CONFIG)) {
        startReadBack(m_timings.readMs, [this] { slotGetSetting(); });
    } else if (method == QLatin1String(METHOD_GET_AP_MODE_AP_CONFIG)) {
        // The access point is judged by SSID and key alone. A reply without an SSID reads as an
        // empty string, which does not match, since Next refuses an empty SSID.
        const bool match = reply.result.value(QStringLiteral("ssid")).toString() == m_pSsid->text()
                           && reply.result.value(QStringLiteral("pw")).toString() == keySent();
        // The address write waits for this match. On a mismatch the read is repeated until
        // readBackAgain declines, which ends the chain.
        if (match)
            scheduleRequest(m_timings.nextWriteMs, [this] { slotSetNetwork(); });
        else if (!readBackAgain(m_timings.configRereadMs))
            readBackFailed();
    } else if (method == QLatin1String(METHOD_SET_AP_MODE_IP_CONFIG)) {
        startReadBack(m_timings.readMs, [this] { slotGetNetwork(); });
    } else {
        // The address alone decides; netmask and DHCP values are not compared.
        if (reply.result.value(QStringLiteral("address")).toString() == m_pAddress->text()) {
            // The page is made idle before the signal hands over the record.
            setIndicatorHidden(true);
            setControlsEnabled(true);
            emit sigNextWidget(m_appInfo);
        } else if (!readBackAgain(m_timings.readMs)) {
            readBackFailed();
        }
    }
}

// Ends the chain without sigNextWidget, so the page stays open with the entered values and Next
// can start the chain again.
void ClWiFiApSettingWidget::readBackFailed()
{
    setIndicatorHidden(true);
    setControlsEnabled(true);
    showMessage(tr("It failed to WiFi(AP) setting."), QMessageBox::NoIcon);
}
