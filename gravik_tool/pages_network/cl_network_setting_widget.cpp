/*
 * Takes the addressing for the camera's station connection, writes it, and then asks the camera
 * for its state until it has joined the network. slotBtnNext copies the fields into m_appInfo and
 * starts the cycle, and slotSetNetwork picks the request form by its size. slotRecvCommand turns
 * each matching reply into a failure, a new write or a read-back, and onReadBack decides whether
 * the page is done. Empty replies to writes and to read-backs draw on the same counter,
 * m_lNoAnswer, which is refilled only by slotBtnNext.
 */
#include "gravik_tool/pages_network/cl_network_setting_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/camera_api.h"
#include "common/ipv4_regexp.h"
#include "gravik_tool/pages_network/network_pages.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

using namespace netpages;

namespace net_station {
// The camera's address while it has none; onReadBack keeps waiting as long as it sees this text.
const char NO_ADDRESS[] = "0.0.0.0";
} // namespace net_station

ClNetworkSettingWidget::ClNetworkSettingWidget(QWidget *parent)
    : ClNetworkSettingWidget(parent, Timings())
{
}

ClNetworkSettingWidget::ClNetworkSettingWidget(QWidget *parent, const Timings &timings)
    : ClBaseWidget(parent)
    , m_timings(timings)
    , m_pTitle(new QLabel(this))
    , m_pSerialCaption(new QLabel(trCommon(NET_TEXT_SERIAL_NUMBER), this))
    , m_pSerialValue(new QLabel(this))
    , m_pSsidCaption(new QLabel(trCommon(NET_TEXT_SSID), this))
    , m_pSsidValue(new QLabel(this))
    , m_pDhcp(new QRadioButton(tr("DHCP"), this))
    , m_pStatic(new QRadioButton(tr("Static IP"), this))
    , m_pAddressCaptions{new QLabel(trCommon(NET_TEXT_IP_ADDRESS), this),
                         new QLabel(trCommon(NET_TEXT_SUBNET_MASK), this),
                         new QLabel(trCommon(NET_TEXT_DEFAULT_GATEWAY), this),
                         new QLabel(trCommon(NET_TEXT_PRIMARY_DNS), this),
                         new QLabel(trCommon(NET_TEXT_SECONDARY_DNS), this)}
    , m_pAddress(new QLineEdit(this))
    , m_pNetmask(new QLineEdit(this))
    , m_pGateway(new QLineEdit(this))
    , m_pPrimaryDns(new QLineEdit(this))
    , m_pSecondaryDns(new QLineEdit(this))
    , m_pBack(new QPushButton(trCommon(NET_TEXT_BACK_BUTTON), this))
    , m_pNext(new QPushButton(trCommon(NET_TEXT_NEXT_BUTTON), this))
{
    m_pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    m_pSsidValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    auto *pGroup = new QButtonGroup(this);
    pGroup->addButton(m_pDhcp);
    pGroup->addButton(m_pStatic);
    // DHCP is checked before its signal is connected, so slotChangeRadioBtn does not run for it.
    // That is why the loop below disables the address fields itself.
    m_pDhcp->setChecked(true);
    for (QLineEdit *pEdit : {m_pAddress, m_pNetmask, m_pGateway, m_pPrimaryDns, m_pSecondaryDns}) {
        pEdit->setValidator(new QRegExpValidator(QRegExp(IPV4_REGEXP), this));
        pEdit->setEnabled(false);
    }
    buildLayout();

    // One connection is enough: the group is exclusive, so choosing the static address switches
    // DHCP off and toggles it too.
    connect(m_pDhcp, &QRadioButton::toggled, this, &ClNetworkSettingWidget::slotChangeRadioBtn);
    connect(m_pBack, &QPushButton::clicked, this, &ClNetworkSettingWidget::slotBtnBack);
    connect(m_pNext, &QPushButton::clicked, this, &ClNetworkSettingWidget::slotBtnNext);
    m_indicator->raise();
}

void ClNetworkSettingWidget::buildLayout()
{
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(10);
    pGrid->setVerticalSpacing(10);
    const int stretches[] = {2, 3, 3, 3, 2};
    for (int column = 0; column < 5; ++column)
        pGrid->setColumnStretch(column, stretches[column]);
    pGrid->addWidget(m_pSerialCaption, 0, 1);
    pGrid->addWidget(m_pSerialValue, 0, 2, 1, 2);
    pGrid->addWidget(m_pSsidCaption, 1, 1);
    pGrid->addWidget(m_pSsidValue, 1, 2, 1, 2);
    pGrid->addWidget(m_pDhcp, 2, 2, 1, 2);
    pGrid->addWidget(m_pStatic, 3, 2, 1, 2);
    int row = 4;
    for (QLineEdit *pEdit : {m_pAddress, m_pNetmask, m_pGateway, m_pPrimaryDns, m_pSecondaryDns}) {
        pEdit->setFixedSize(200, int(25 * m_scale));
        // Rows 4 to 8 map to captions 0 to 4, so the edits in this loop must stand in the same
        // order as m_pAddressCaptions.
        pGrid->addWidget(m_pAddressCaptions[row - 4], row, 1);
        pGrid->addWidget(pEdit, row, 2, 1, 2);
        ++row;
    }
    // row is 9 here, an empty row that takes up the spare height.
    pGrid->setRowStretch(row, 1);

    QHBoxLayout *pButtons = backNextRow(m_pBack, m_pNext);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(pButtons);
}

bool ClNetworkSettingWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_pTitle->setText(stationPageTitle(m_appInfo));
    // In the service modes the wizard ends after this page, so the button reads Decision instead
    // of Next.
    const bool lastStep = isServiceMode(m_appInfo.wifiMode);
    m_pNext->setText(trCommon(lastStep ? NET_TEXT_DECISION_BUTTON : NET_TEXT_NEXT_BUTTON));
    m_pSerialValue->setText(m_appInfo.serialNumber);
    m_pSsidValue->setText(m_appInfo.ssid);
    m_pSsidCaption->setVisible(!m_appInfo.ssid.isEmpty());

    m_pAddress->setText(m_appInfo.address);
    m_pNetmask->setText(m_appInfo.netmask);
    m_pGateway->setText(m_appInfo.gateway);
    m_pPrimaryDns->setText(m_appInfo.primaryDns);
    m_pSecondaryDns->setText(m_appInfo.secondaryDns);

    (m_appInfo.dhcp ? m_pDhcp : m_pStatic)->setChecked(true);
    // Ends a read-back left from an earlier visit. The controls come after the radio buttons are
    // set, because setControlsEnabled reads m_pDhcp; it also covers the case where the checked
    // button did not change and no toggled signal came.
    endReadBack();
    setControlsEnabled(true);
    return true;
}

void ClNetworkSettingWidget::slotChangeRadioBtn(bool bIsDhcp)
{
    for (QLineEdit *pEdit : {m_pAddress, m_pNetmask, m_pGateway, m_pPrimaryDns, m_pSecondaryDns})
        pEdit->setEnabled(!bIsDhcp);
}

void ClNetworkSettingWidget::setControlsEnabled(bool on)
{
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pNext, m_pBack, m_pDhcp, m_pStatic})
        pControl->setEnabled(on);
    // The address fields open only when the page is enabled and the static address is chosen, so
    // enabling the page under DHCP leaves them closed.
    for (QLineEdit *pEdit : {m_pAddress, m_pNetmask, m_pGateway, m_pPrimaryDns, m_pSecondaryDns})
        pEdit->setEnabled(on && !m_pDhcp->isChecked());
}

void ClNetworkSettingWidget::slotBtnNext()
{
    // The fields are stored under DHCP too, though stationParams then leaves them out of the
    // request. m_appInfo is what sigNextWidget later hands to the wizard.
    m_appInfo.address = m_pAddress->text();
    m_appInfo.netmask = m_pNetmask->text();
    m_appInfo.gateway = m_pGateway->text();
    m_appInfo.primaryDns = m_pPrimaryDns->text();
    m_appInfo.secondaryDns = m_pSecondaryDns->text();
    m_appInfo.dhcp = m_pDhcp->isChecked();
    // slotRecvCommand takes one off for each empty reply: from 10, the first nine lead to another
    // write, and the tenth reaches 0 and fails the cycle.
    m_lNoAnswer = kNoAnswerStart;
    startRequestCycle(kNoAnswerStart, [this] { slotSetNetwork(); });
}

// Builds the same setting in two notations. The long form uses full names and sends the numbers as
// strings; the short form saves bytes with brief names and plain numbers. A static address is thus
// "inet": "1" in the long form and "inet": 1 in the short one.
QJsonObject ClNetworkSettingWidget::stationParams(bool shortForm) const
{
    const bool dhcp = m_pDhcp->isChecked();
    QJsonObject params{{QStringLiteral("ssid"), m_pSsidValue->text()},
                       {shortForm ? QStringLiteral("pw") : QStringLiteral("password"), m_appInfo.key}};
    if (shortForm)
        params.insert(QStringLiteral("inet"), dhcp ? 0 : 1);
    else
        params.insert(QStringLiteral("inet"), dhcp ? QStringLiteral("0") : QStringLiteral("1"));

    // Under DHCP no address entries are sent at all, whatever the disabled fields still hold.
    if (!dhcp) {
        if (shortForm) {
            params.insert(QStringLiteral("ip"), ipToHex(m_pAddress->text()));
            params.insert(QStringLiteral("nm"), netmaskToPrefix(m_pNetmask->text()));
            params.insert(QStringLiteral("gw"), ipToHex(m_pGateway->text()));
            params.insert(QStringLiteral("pd"), ipToHex(m_pPrimaryDns->text()));
            params.insert(QStringLiteral("sd"), ipToHex(m_pSecondaryDns->text()));
        } else {
            params.insert(QStringLiteral("address"), m_pAddress->text());
            params.insert(QStringLiteral("netmask"), m_pNetmask->text());
            params.insert(QStringLiteral("gateway"), m_pGateway->text());
            params.insert(QStringLiteral("primary_dns"), m_pPrimaryDns->text());
            params.insert(QStringLiteral("secondary_dns"), m_pSecondaryDns->text());
        }
    }

    // A negative key mode means there is none to send, and the entry is left out; 0 is a real mode
    // and is sent.
    const int keyMode = stationKeyModeNumber(m_appInfo.SecurityCode, m_appInfo.key);
    if (keyMode >= 0) {
        if (shortForm)
            params.insert(QStringLiteral("sc"), keyMode);
        else
            params.insert(QStringLiteral("security"), QString::number(keyMode));
    }
    return params;
}

QJsonValue ClNetworkSettingWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_NETWORK_SETTING))
        return stationParams(false);
    if (method == QLatin1String(METHOD_SET_NW))
        return stationParams(true);
    return QJsonValue();
}

// Tries the long form first and builds the short one only if the long text is over the limit. The
// size is counted in bytes of the finished text, and a text of exactly kMaxRequestBytes still goes
// out.
void ClNetworkSettingWidget::slotSetNetwork()
{
    QString method = QString::fromLatin1(METHOD_SET_NETWORK_SETTING);
    QByteArray text = makeRequest(method);
    if (text.size() > kMaxRequestBytes) {
        method = QString::fromLatin1(METHOD_SET_NW);
        text = makeRequest(method);
    }
    if (text.size() > kMaxRequestBytes) {
        // Not even the short form fits a frame: the camera would refuse it.
        failRequestCycle(errorText(-32602));
        return;
    }
    // The text that was measured is sent as it is, so the size check holds for what goes out.
    sendRequestText(method, text);
}

void ClNetworkSettingWidget::slotGetNetwork()
{
    sendRequest(QString::fromLatin1(METHOD_GET_NETWORK_SETTINGS));
}

void ClNetworkSettingWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    const bool write = reply.method == QLatin1String(METHOD_SET_NETWORK_SETTING)
                       || reply.method == QLatin1String(METHOD_SET_NW);
    // Both write names count, since slotSetNetwork may have used either; replies to other methods
    // are ignored.
    if (!write && reply.method != QLatin1String(METHOD_GET_NETWORK_SETTINGS))
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        failRequestCycle(errorText(reply.errorCode));
        return;
    case ReplyKind::NoAnswer:
        // Each tolerated empty reply starts again with the write.
        if (--m_lNoAnswer < 1)
            failRequestCycle(trCommon(TEXT_NO_REPLY_ERROR));
        else
            scheduleRequest(m_timings.retryMs, [this] { slotSetNetwork(); });
        return;
    case ReplyKind::Answer:
        break;
    }

    // An accepted write does not yet mean that the camera has joined, so the first read-back waits
    // firstReadMs, 5000 ms by default. Answers to the read-back itself go to onReadBack.
    if (write) {
        startReadBack(m_timings.firstReadMs, [this] { slotGetNetwork(); });
    } else {
        onReadBack(reply.result);
    }
}

void ClNetworkSettingWidget::onReadBack(const QJsonObject &result)
{
    const bool sameSsid = result.value(QStringLiteral("ssid")).toString() == m_pSsidValue->text();
    const bool hasAddress = result.value(QStringLiteral("address")).toString() != QLatin1String(net_station::NO_ADDRESS);
    if (sameSsid && hasAddress) {
        setIndicatorHidden(true);
        setControlsEnabled(true);
        emit sigNextWidget(m_appInfo);
        return;
    }
    // True means another read-back is on its way, so the page keeps waiting without a message.
    if (readBackAgain(m_timings.readMs))
        return;
    // The read-backs are used up here. With a different SSID the user stays on this page, and the
    // controls are enabled again for another try.
    setIndicatorHidden(true);
    setControlsEnabled(true);
    showMessage(tr("It failed to WiFi(ST) setting."), QMessageBox::NoIcon);
    // A camera that took the SSID but has no address yet may still get one:
    // the wizard goes on after the message.
    if (sameSsid)
        emit sigNextWidget(m_appInfo);
}
