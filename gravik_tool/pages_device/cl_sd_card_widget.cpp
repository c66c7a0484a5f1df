/*
 * Shows the camera's SD recording settings and writes the user's choices back in up to two
 * requests. setAppInfo must come first: it stores the settings in m_appInfo and loads the controls
 * from them. Decision then sends the stream format, and requestParams reads the controls and
 * copies the choices into m_appInfo. slotRecvCommand takes each reply and sends the recording
 * configuration, ends the cycle or reports the failure. The frame rates offered are worked out
 * against the stream that runs beside the recording.
 */
#include "gravik_tool/pages_device/cl_sd_card_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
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

const char TEXT_SD_AUTO_DELETE_ON[] = QT_TRANSLATE_NOOP("QObject", "SD Auto Delete Enabled");
const char TEXT_SD_AUTO_DELETE_OFF[] = QT_TRANSLATE_NOOP("QObject", "SD Auto Delete Disabled");
const char TEXT_SD_TYPE_TS[] = QT_TRANSLATE_NOOP("QObject", "SD Type TS");
const char TEXT_SD_TYPE_MP4[] = QT_TRANSLATE_NOOP("QObject", "SD Type MP4");

// The stream that is neither recording nor the other stream is fixed at a load
// that is never heavy.
constexpr int kSdQuietWidth = 1280;
constexpr int kSdQuietHeight = 720;
constexpr int kSdQuietFps = 5;

} // namespace

// m_lists is built from the two combo boxes, so it must stay declared after them in the class:
// members are initialised in declaration order, whatever the order written here.
ClSdCardWidget::ClSdCardWidget(QWidget *parent)
    : ClBaseWidget(parent)
    , m_pTitle(new QLabel(tr("SD Card Setting"), this))
    , m_pSerialCaption(new QLabel(tr("SerialNumber"), this))
    , m_pSerialValue(new QLabel(this))
    , m_pResolutionCaption(new QLabel(tr("Recording Resolution"), this))
    , m_pResolution(new QComboBox(this))
    , m_pFrameRateCaption(new QLabel(tr("Recording Framerate"), this))
    , m_pFrameRate(new QComboBox(this))
    , m_pAutoDeleteCaption(new QLabel(tr("Recording Auto Delete"), this))
    , m_pAutoDeleteOn(new QRadioButton(trCommon(TEXT_SD_AUTO_DELETE_ON), this))
    , m_pAutoDeleteOff(new QRadioButton(trCommon(TEXT_SD_AUTO_DELETE_OFF), this))
    , m_pAutoDeleteGroup(new QButtonGroup(this))
    , m_pTypeCaption(new QLabel(tr("Recording Type"), this))
    , m_pTypeTs(new QRadioButton(trCommon(TEXT_SD_TYPE_TS), this))
    , m_pTypeMp4(new QRadioButton(trCommon(TEXT_SD_TYPE_MP4), this))
    , m_pTypeGroup(new QButtonGroup(this))
    , m_pUnreadNote(new QLabel(tr("This setting could not be read from the camera."), this))
    , m_pBack(new QPushButton(trCommon(devicepage::TEXT_BACK), this))
    , m_pDecision(new QPushButton(trCommon(devicepage::TEXT_DECISION), this))
    , m_lists(m_pResolution, m_pFrameRate)
{
    buildLayout();

    // All four radio buttons share one parent, so without separate groups Qt would treat them as a
    // single exclusive set, and choosing a file type would clear the auto-delete choice.
    m_pAutoDeleteGroup->addButton(m_pAutoDeleteOn);
    m_pAutoDeleteGroup->addButton(m_pAutoDeleteOff);
    m_pTypeGroup->addButton(m_pTypeTs);
    m_pTypeGroup->addButton(m_pTypeMp4);
    m_pAutoDeleteOn->setChecked(true);
    m_pTypeTs->setChecked(true);

    // This signal also fires when code changes the current text, so the slot can run while
    // setAppInfo is still loading the lists.
    connect(m_pResolution, &QComboBox::currentTextChanged, this, &ClSdCardWidget::slotResolutionChanged);
    connect(m_pBack, &QPushButton::clicked, this, &ClSdCardWidget::slotBtnBack);
    connect(m_pDecision, &QPushButton::clicked, this, &ClSdCardWidget::slotBtnNext);

    m_indicator->raise();
}

void ClSdCardWidget::buildLayout()
{
    QGridLayout *pGrid = devicepage::formatPageGrid({m_pTitle, m_pSerialCaption, m_pSerialValue, m_pResolutionCaption,
                                                     m_pResolution, m_pFrameRateCaption, m_pFrameRate},
                                                    m_scale);
    pGrid->addWidget(m_pAutoDeleteCaption, 3, 1);
    pGrid->addWidget(m_pAutoDeleteOn, 3, 2);
    pGrid->addWidget(m_pAutoDeleteOff, 3, 3);
    pGrid->addWidget(m_pTypeCaption, 4, 1);
    pGrid->addWidget(m_pTypeTs, 4, 2);
    pGrid->addWidget(m_pTypeMp4, 4, 3);
    m_pUnreadNote->setWordWrap(true);
    m_pUnreadNote->hide();
    pGrid->addWidget(m_pUnreadNote, 5, 1, 1, 3, Qt::AlignTop);
    pGrid->addWidget(new QLabel(this), 6, 0);
    pGrid->setRowStretch(6, 1);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(backNextRow(m_pBack, m_pDecision));
}

bool ClSdCardWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_pSerialValue->setText(m_appInfo.serialNumber);

    // The order matters. m_appInfo is already set because refreshFrameRateList reads it, and the
    // frame rate is selected last because selecting a resolution can rebuild the frame rate list
    // through slotResolutionChanged.
    m_lists.fill(m_appInfo.firmwareVersion);
    refreshFrameRateList();
    m_lists.selectResolution(m_appInfo.recWidth, m_appInfo.recHeight);
    m_lists.selectFrameRate(m_appInfo.recFps);

    (m_appInfo.sdAutoDelete ? m_pAutoDeleteOn : m_pAutoDeleteOff)->setChecked(true);
    (m_appInfo.recordType != 0 ? m_pTypeMp4 : m_pTypeTs)->setChecked(true);
    // Recording settings the camera did not report: shown as unread, none
    // chosen, and not written.
    const bool unread = m_appInfo.recordConfigUnread;
    for (QButtonGroup *pGroup : {m_pAutoDeleteGroup, m_pTypeGroup}) {
        for (QAbstractButton *pRadio : pGroup->buttons()) {
            pRadio->setEnabled(!unread);
            if (unread) {
                // An exclusive group does not let its checked button be unchecked, so exclusivity
                // is lifted for that one step. This undoes the choice made from m_appInfo just
                // above.
                pGroup->setExclusive(false);
                pRadio->setChecked(false);
                pGroup->setExclusive(true);
            }
        }
    }
    m_pUnreadNote->setVisible(unread);
    fitContent();
    return true;
}

void ClSdCardWidget::refreshFrameRateList()
{
    // Recording runs beside the Wi-Fi stream when Wi-Fi is on, else beside the USB stream.
    if (m_appInfo.wifiEnabled)
        m_lists.refreshFrameRateList(m_appInfo.wifiWidth, m_appInfo.wifiFps);
    else
        m_lists.refreshFrameRateList(m_appInfo.uvcWidth, m_appInfo.uvcFps);
}

void ClSdCardWidget::slotResolutionChanged(QString strResolution)
{
    Q_UNUSED(strResolution);
    refreshFrameRateList();
}

// The radio buttons are left out on purpose of state: setAppInfo alone decides whether they are
// enabled, so unread settings stay disabled when the other controls come back on.
void ClSdCardWidget::setControlsEnabled(bool on)
{
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pDecision, m_pBack, m_pResolution, m_pFrameRate})
        pControl->setEnabled(on);
}

void ClSdCardWidget::slotBtnNext()
{
    startRequestCycle(kNoAnswerStart, [this] { slotSetSDCard(); });
}

void ClSdCardWidget::slotSetSDCard()
{
    sendRequest(QString::fromLatin1(METHOD_SET_STREAM_FORMAT));
}

QJsonValue ClSdCardWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_STREAM_FORMAT)) {
        const QSize size = m_lists.chosenResolution();
        // The choices are stored in m_appInfo while the request is being built, before the camera
        // has accepted them.
        m_appInfo.recWidth = size.width();
        m_appInfo.recHeight = size.height();
        m_appInfo.recFps = m_lists.chosenFrameRate();
        QJsonObject params{{QStringLiteral("rec_width"), m_appInfo.recWidth},
                           {QStringLiteral("rec_height"), m_appInfo.recHeight},
                           {QStringLiteral("rec_fps"), m_appInfo.recFps}};
        // With Wi-Fi on, recording and the Wi-Fi stream are in use, so the USB stream is the quiet
        // one. With Wi-Fi off the request carries wifi_width 1280, wifi_height 720 and wifi_fps 5
        // instead.
        const QString quiet = m_appInfo.wifiEnabled ? QStringLiteral("uvc_") : QStringLiteral("wifi_");
        params.insert(quiet + QLatin1String("width"), kSdQuietWidth);
        params.insert(quiet + QLatin1String("height"), kSdQuietHeight);
        params.insert(quiet + QLatin1String("fps"), kSdQuietFps);
        return params;
    }
    if (method == QLatin1String(METHOD_SET_RECORD_CONFIG)) {
        m_appInfo.sdAutoDelete = m_pAutoDeleteOn->isChecked();
        // Only 0 and 1 are written, although setAppInfo shows every non-zero type as MP4: a
        // reported 2 goes back as 1. With unread settings no button is checked and this would give
        // 1, which is why slotRecvCommand then skips this method.
        m_appInfo.recordType = m_pTypeTs->isChecked() ? 0 : 1;
        return QJsonObject{{QStringLiteral("auto_delete"), m_appInfo.sdAutoDelete},
                           {QStringLiteral("type"), m_appInfo.recordType}};
    }
    return QJsonValue();
}

void ClSdCardWidget::slotRecvCommand(EL_CMD cmd)
{
    // Replies to other methods are dropped before their kind is looked at, so their errors do not
    // end this page's cycle.
    const Reply reply = parseReply(cmd);
    const bool streamFormat = reply.method == QLatin1String(METHOD_SET_STREAM_FORMAT);
    if (!streamFormat && reply.method != QLatin1String(METHOD_SET_RECORD_CONFIG))
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        failRequestCycle(streamFormat ? tr("The resolution is not supported") : errorText(reply.errorCode));
        return;
    case ReplyKind::NoAnswer:
        handleNoAnswer();
        return;
    case ReplyKind::Answer:
        break;
    }
    // The second request waits for a good answer to the first, so a refused resolution leaves the
    // recording configuration unsent. The cycle ends after the second answer, or after the first
    // when the recording settings are unread.
    if (streamFormat && !m_appInfo.recordConfigUnread)
        sendRequest(QString::fromLatin1(METHOD_SET_RECORD_CONFIG));
    else
        finishRequestCycle(tr("SD Card Setting"));
}
