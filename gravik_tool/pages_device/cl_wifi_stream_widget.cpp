/*
 * Shows the camera's Wi-Fi stream format and writes the user's choice back in one or two requests.
 * setAppInfo loads the widgets from the camera's record, slotBtnNext starts a request cycle with
 * the format, and slotRecvCommand adds the stream type request after the format's answer where the
 * camera supports it. requestParams reads the widgets and stores the choice in m_appInfo on the
 * way. The frame rates on offer depend on the chosen resolution and on the recording format, so
 * they are worked out again when the resolution changes.
 */
#include "gravik_tool/pages_device/cl_wifi_stream_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"
#include "common/firmware/camera_api.h"
#include "gravik_tool/pages_device/device_page_texts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// QT_TRANSLATE_NOOP only marks these texts for the catalogue; pageTitle translates them at run
// time through trCommon.
const char TEXT_WIFI_AP_SETTING[] = QT_TRANSLATE_NOOP("QObject", "WiFi(AP) Setting");
const char TEXT_WIFI_ST_SETTING[] = QT_TRANSLATE_NOOP("QObject", "WiFi(ST) Setting");

} // namespace

// m_lists is declared last in the class, so both combo boxes already exist when it takes their
// pointers.
ClWiFiStreamWidget::ClWiFiStreamWidget(QWidget *parent, bool bIsWizard)
    : ClBaseWidget(parent)
    , m_bIsWizard(bIsWizard)
    , m_pTitle(new QLabel(this))
    , m_pSerialCaption(new QLabel(tr("SerialNumber"), this))
    , m_pSerialValue(new QLabel(this))
    , m_pResolutionCaption(new QLabel(tr("Resolution"), this))
    , m_pResolution(new QComboBox(this))
    , m_pFrameRateCaption(new QLabel(tr("Framerate"), this))
    , m_pFrameRate(new QComboBox(this))
    , m_pStreamTypeCaption(new QLabel(tr("Stream Type"), this))
    , m_pRtsp(new QRadioButton(tr("RTSP"), this))
    , m_pMjpeg(new QRadioButton(tr("MJPEG"), this))
    , m_pStreamTypeGroup(new QButtonGroup(this))
    , m_pBack(new QPushButton(trCommon(devicepage::TEXT_BACK), this))
    , m_pDecision(new QPushButton(trCommon(devicepage::TEXT_DECISION), this))
    , m_lists(m_pResolution, m_pFrameRate)
{
    buildLayout();
    m_pTitle->setText(pageTitle());

    // The group keeps exactly one button checked, so requestParams needs to look at m_pRtsp only.
    m_pStreamTypeGroup->addButton(m_pRtsp);
    m_pStreamTypeGroup->addButton(m_pMjpeg);
    m_pRtsp->setChecked(true);

    connect(m_pResolution, &QComboBox::currentTextChanged, this, &ClWiFiStreamWidget::slotResolutionChanged);
    connect(m_pBack, &QPushButton::clicked, this, &ClWiFiStreamWidget::slotBtnBack);
    connect(m_pDecision, &QPushButton::clicked, this, &ClWiFiStreamWidget::slotBtnNext);

    m_indicator->raise();
}

void ClWiFiStreamWidget::buildLayout()
{
    // The braces fill FormatPageHead by position; two labels swapped here would still compile but
    // land in the wrong cells.
    QGridLayout *pGrid = devicepage::formatPageGrid({m_pTitle, m_pSerialCaption, m_pSerialValue, m_pResolutionCaption,
                                                     m_pResolution, m_pFrameRateCaption, m_pFrameRate},
                                                    m_scale);
    pGrid->addWidget(m_pStreamTypeCaption, 3, 1);
    pGrid->addWidget(m_pRtsp, 3, 2, 1, 2);
    pGrid->addWidget(m_pMjpeg, 4, 2, 1, 2);
    // The empty row 5 takes the spare height and keeps the rows above it together.
    pGrid->addWidget(new QLabel(this), 5, 0);
    pGrid->setRowStretch(5, 1);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(backNextRow(m_pBack, m_pDecision));
}

QString ClWiFiStreamWidget::pageTitle() const
{
    if (!m_bIsWizard)
        return tr("WiFi Stream Setting");
    return trCommon(m_appInfo.wifiMode == WIFI_MODE_ACCESS_POINT ? TEXT_WIFI_AP_SETTING : TEXT_WIFI_ST_SETTING);
}

bool ClWiFiStreamWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_pSerialValue->setText(m_appInfo.serialNumber);
    m_pTitle->setText(pageTitle());

    // The order matters. fill changes the resolution list without signals, so the frame rates are
    // cut explicitly here: if the camera's resolution is already the first entry, selectResolution
    // changes nothing and slotResolutionChanged does not run. The frame rate is selected last,
    // when its list is final.
    m_lists.fill(m_appInfo.firmwareVersion);
    refreshFrameRateList();
    m_lists.selectResolution(m_appInfo.wifiWidth, m_appInfo.wifiHeight);
    m_lists.selectFrameRate(m_appInfo.wifiFps);

    const bool typeChoice = m_appInfo.streamTypeSupported;
    for (QWidget *pRow : std::initializer_list<QWidget *>{m_pStreamTypeCaption, m_pRtsp, m_pMjpeg}) {
        pRow->setVisible(typeChoice);
        pRow->setEnabled(typeChoice);
    }
    if (typeChoice)
        (m_appInfo.streamType != 0 ? m_pMjpeg : m_pRtsp)->setChecked(true);
    return true;
}

void ClWiFiStreamWidget::refreshFrameRateList()
{
    // The Wi-Fi stream always runs beside SD-card recording.
    m_lists.refreshFrameRateList(m_appInfo.recWidth, m_appInfo.recFps);
}

// The text is not needed, because the lists object reads the combo box's current position itself.
void ClWiFiStreamWidget::slotResolutionChanged(QString strResolution)
{
    Q_UNUSED(strResolution);
    refreshFrameRateList();
}

void ClWiFiStreamWidget::setControlsEnabled(bool on)
{
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pDecision, m_pBack, m_pResolution, m_pFrameRate})
        pControl->setEnabled(on);
}

void ClWiFiStreamWidget::slotBtnNext()
{
    startRequestCycle(kNoAnswerStart, [this] { slotSetWiFiStream(); });
}

void ClWiFiStreamWidget::slotSetWiFiStream()
{
    sendRequest(QString::fromLatin1(METHOD_SET_STREAM_FORMAT));
}

void ClWiFiStreamWidget::slotSetWiFiStreamType()
{
    sendRequest(QString::fromLatin1(METHOD_SET_WIFI_STREAM_TYPE));
}

// Building the parameters also updates m_appInfo, before the camera has answered. With "1280 x
// 720" and "30 fps" chosen, the record and the request both get 1280, 720 and 30. Other methods
// get a null value.
QJsonValue ClWiFiStreamWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_STREAM_FORMAT)) {
        const QSize size = m_lists.chosenResolution();
        m_appInfo.wifiWidth = size.width();
        m_appInfo.wifiHeight = size.height();
        m_appInfo.wifiFps = m_lists.chosenFrameRate();
        return QJsonObject{{QStringLiteral("wifi_width"), m_appInfo.wifiWidth},
                           {QStringLiteral("wifi_height"), m_appInfo.wifiHeight},
                           {QStringLiteral("wifi_fps"), m_appInfo.wifiFps}};
    }
    if (method == QLatin1String(METHOD_SET_WIFI_STREAM_TYPE)) {
        // 0 is RTSP and 1 is MJPEG; setAppInfo reads it back the same way, taking a non-zero type
        // as MJPEG.
        m_appInfo.streamType = m_pRtsp->isChecked() ? 0 : 1;
        return QJsonObject{{QStringLiteral("type"), m_appInfo.streamType}};
    }
    return QJsonValue();
}

void ClWiFiStreamWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    const bool streamFormat = reply.method == QLatin1String(METHOD_SET_STREAM_FORMAT);
    if (!streamFormat && reply.method != QLatin1String(METHOD_SET_WIFI_STREAM_TYPE))
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        // A refused format is reported as an unsupported resolution whatever its error code; a
        // refused stream type is reported by its code.
        failRequestCycle(streamFormat ? tr("The resolution is not supported") : errorText(reply.errorCode));
        return;
    case ReplyKind::NoAnswer:
        handleNoAnswer();
        return;
    case ReplyKind::Answer:
        break;
    }
    // The answer to the format leads on to the stream type after 100 ms where that is supported.
    // The answer to the stream type has streamFormat false, so it ends the cycle.
    if (streamFormat && m_appInfo.streamTypeSupported)
        scheduleRequest(kStreamTypeDelayMs, [this] { slotSetWiFiStreamType(); });
    else
        finishRequestCycle(pageTitle());
}
