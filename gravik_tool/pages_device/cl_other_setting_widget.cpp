/*
 * Shows the camera's remaining settings and writes them back as a chain of requests. setAppInfo()
 * fills the inputs and picks the visible rows by Wi-Fi state, Wi-Fi mode and what the camera
 * reported. The decision button starts the chain in slotSetOther(), and onAnswer() sends the next
 * write once the last is answered: flip, multi-function button, then recording, encoding and NTP,
 * or a shorter path in the cloud and WebRTC modes. requestParams() reads the widgets and stores
 * their values in m_appInfo as it builds each request. Factory reset runs outside this chain, and
 * once answered it blocks further writes until stopPendingRequests() is called.
 */
#include "gravik_tool/pages_device/cl_other_setting_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"
#include "common/firmware/camera_api.h"
#include "gravik_tool/pages_device/device_page_texts.h"
#include "gravik_tool/pages_device/request_frame.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Captions and messages in the common context.
const char TEXT_MULTI_FUNCTION_BUTTON[] = QT_TRANSLATE_NOOP("QObject", "Multi Function Button");
const char TEXT_RECORD_BUTTON[] = QT_TRANSLATE_NOOP("QObject", "Record Button");
const char TEXT_RECORD_ENABLE[] = QT_TRANSLATE_NOOP("QObject", "Record Enable");
const char TEXT_RECORD_DISABLE[] = QT_TRANSLATE_NOOP("QObject", "Record Disable");
const char TEXT_RECORD_BITRATE[] = QT_TRANSLATE_NOOP("QObject", "Record Bitrate");
const char TEXT_RECORD_GOP[] = QT_TRANSLATE_NOOP("QObject", "Record GOP");
const char TEXT_WIFI_BITRATE[] = QT_TRANSLATE_NOOP("QObject", "WiFi Bitrate");
const char TEXT_WIFI_QUALITY[] = QT_TRANSLATE_NOOP("QObject", "WiFi MJPEG Quality");
const char TEXT_WIFI_GOP[] = QT_TRANSLATE_NOOP("QObject", "WiFi GOP");
const char TEXT_USB_QUALITY[] = QT_TRANSLATE_NOOP("QObject", "USB Quality");
const char TEXT_FLIP[] = QT_TRANSLATE_NOOP("QObject", "Flip");
const char TEXT_NTP[] = QT_TRANSLATE_NOOP("QObject", "NTP Time Synchronization");
const char TEXT_NTP_ENABLE[] = QT_TRANSLATE_NOOP("QObject", "Enable");
const char TEXT_NTP_DISABLE[] = QT_TRANSLATE_NOOP("QObject", "Disable");
const char TEXT_NTP_SERVER[] = QT_TRANSLATE_NOOP("QObject", "NTP Server");
const char TEXT_NTP_INTERVAL[] = QT_TRANSLATE_NOOP("QObject", "Interval");
const char TEXT_AUTO_RESPONSE[] = QT_TRANSLATE_NOOP("QObject", "Auto Response");
const char TEXT_AUTO_RESPONSE_ON[] = QT_TRANSLATE_NOOP("QObject", "On");
const char TEXT_AUTO_RESPONSE_OFF[] = QT_TRANSLATE_NOOP("QObject", "Off");
const char TEXT_FACTORY_RESET[] = QT_TRANSLATE_NOOP("QObject", "Factory Reset");
const char TEXT_EXECUTE[] = QT_TRANSLATE_NOOP("QObject", "Execute");
const char TEXT_RESET_QUESTION[] = QT_TRANSLATE_NOOP("QObject", "Are you sure you want to do a factory reset?");
const char TEXT_RESET_NOTICE[] = QT_TRANSLATE_NOOP("QObject", "Morvu restarts automatically.");

// The multi-function button's item texts by value (0 to 4).
const char *const MULTI_FUNCTION_TEXTS[] = {
    QT_TRANSLATE_NOOP("QObject", "None"), QT_TRANSLATE_NOOP("QObject", "WiFi Enable/Disable"),
    QT_TRANSLATE_NOOP("QObject", "WPS Enable"), QT_TRANSLATE_NOOP("QObject", "Record Button Lock"),
    QT_TRANSLATE_NOOP("QObject", "Event Notification")};

// The flip list's items, in list order.
enum FlipItem { FlipNone, FlipRotate, FlipUpsideDown, FlipHorizontal };
// Indexed by FlipItem, so both must keep the same order. A camera offering only rotation gets the
// first two entries, which is why these come first.
const char *const FLIP_TEXTS[] = {
    QT_TRANSLATE_NOOP("QObject", "Flip None"), QT_TRANSLATE_NOOP("QObject", "180 degree rotation"),
    QT_TRANSLATE_NOOP("QObject", "flip upside down"), QT_TRANSLATE_NOOP("QObject", "Flip horizontal")};

// A line edit's text as a decimal number; anything else reads 0.
int decimalValue(const QLineEdit *pEdit)
{
    // Empty text and a number too large for int both read 0 as well.
    return pEdit->text().toInt();
}

// Puts a typed number back within its bounds; a value within them stays as typed.
int clampEdit(QLineEdit *pEdit, int low, int high)
{
    // With bounds 10 and 100, "5" becomes 10, "500" becomes 100 and "50" is left alone. Text that
    // is no number reads 0 and is handled as that value.
    const int value = decimalValue(pEdit);
    if (value < low) {
        pEdit->setText(QString::number(low));
        return low;
    }
    if (value > high) {
        pEdit->setText(QString::number(high));
        return high;
    }
    return value;
}

} // namespace

void ClOtherSettingWidget::Row::setVisible(bool visible) const
{
    // A row is no widget of its own, so its caption and inputs are switched together. Other
    // methods test only the caption with isVisibleTo() to learn whether a row is in use, which
    // holds as long as rows are hidden through this method.
    pCaption->setVisible(visible);
    for (QWidget *pInput : inputs)
        pInput->setVisible(visible);
}

ClOtherSettingWidget::ClOtherSettingWidget(QWidget *parent)
    : ClBaseWidget(parent)
    , m_pTitle(new QLabel(tr("Other Setting"), this))
    , m_pSerialValue(new QLabel(this))
    , m_pMultiFunction(new QComboBox(this))
    , m_pRecordButton(new QComboBox(this))
    , m_pRecordBitRate(new QLineEdit(this))
    , m_pRecordGop(new QSpinBox(this))
    , m_pWiFiBitRate(new QLineEdit(this))
    , m_pWiFiQuality(new QSpinBox(this))
    , m_pWiFiGop(new QSpinBox(this))
    , m_pUsbQuality(new QSpinBox(this))
    , m_pFlip(new QComboBox(this))
    , m_pNtpEnable(new QRadioButton(trCommon(TEXT_NTP_ENABLE), this))
    , m_pNtpDisable(new QRadioButton(trCommon(TEXT_NTP_DISABLE), this))
    , m_pNtpServerCaption(new QLabel(trCommon(TEXT_NTP_SERVER), this))
    , m_pNtpServer(new QLineEdit(this))
    , m_pNtpIntervalCaption(new QLabel(trCommon(TEXT_NTP_INTERVAL), this))
    , m_pNtpInterval(new QLineEdit(this))
    , m_pAutoResponseOn(new QRadioButton(trCommon(TEXT_AUTO_RESPONSE_ON), this))
    , m_pAutoResponseOff(new QRadioButton(trCommon(TEXT_AUTO_RESPONSE_OFF), this))
    , m_pFactoryReset(new QPushButton(trCommon(TEXT_EXECUTE), this))
    , m_pBack(new QPushButton(trCommon(devicepage::TEXT_BACK), this))
    , m_pDecision(new QPushButton(trCommon(devicepage::TEXT_DECISION), this))
{
    // Each row ties a caption to its inputs. The rows have to be filled before buildLayout(),
    // which takes the captions and inputs from them.
    m_serialRow = {new QLabel(tr("Serial Number"), this), {m_pSerialValue}};
    m_multiFunctionRow = {new QLabel(trCommon(TEXT_MULTI_FUNCTION_BUTTON), this), {m_pMultiFunction}};
    m_recordButtonRow = {new QLabel(trCommon(TEXT_RECORD_BUTTON), this), {m_pRecordButton}};
    m_recordBitRateRow = {new QLabel(trCommon(TEXT_RECORD_BITRATE), this), {m_pRecordBitRate}};
    m_recordGopRow = {new QLabel(trCommon(TEXT_RECORD_GOP), this), {m_pRecordGop}};
    m_wifiBitRateRow = {new QLabel(trCommon(TEXT_WIFI_BITRATE), this), {m_pWiFiBitRate}};
    m_wifiQualityRow = {new QLabel(trCommon(TEXT_WIFI_QUALITY), this), {m_pWiFiQuality}};
    m_wifiGopRow = {new QLabel(trCommon(TEXT_WIFI_GOP), this), {m_pWiFiGop}};
    m_usbQualityRow = {new QLabel(trCommon(TEXT_USB_QUALITY), this), {m_pUsbQuality}};
    m_flipRow = {new QLabel(trCommon(TEXT_FLIP), this), {m_pFlip}};
    m_ntpRow = {new QLabel(trCommon(TEXT_NTP), this),
                {m_pNtpEnable, m_pNtpDisable, m_pNtpServerCaption, m_pNtpServer, m_pNtpIntervalCaption, m_pNtpInterval}};
    m_autoResponseRow = {new QLabel(trCommon(TEXT_AUTO_RESPONSE), this), {m_pAutoResponseOn, m_pAutoResponseOff}};
    m_factoryResetRow = {new QLabel(trCommon(TEXT_FACTORY_RESET), this), {m_pFactoryReset}};

    // The order matters: setAppInfo() and requestParams() take index 0 as enabled and index 1 as
    // disabled.
    m_pRecordButton->addItem(trCommon(TEXT_RECORD_ENABLE));
    m_pRecordButton->addItem(trCommon(TEXT_RECORD_DISABLE));
    // A validator still lets unfinished text stand, such as an empty field or a number that is too
    // small so far. correctInputs() closes that gap before anything is sent.
    for (QLineEdit *pEdit : {m_pRecordBitRate, m_pWiFiBitRate})
        pEdit->setValidator(new QIntValidator(kMinBitRate, kMaxBitRate, pEdit));
    m_pNtpInterval->setValidator(new QIntValidator(kMinInterval, kMaxInterval, m_pNtpInterval));
    // This limits characters, not the size of the request, which sendFitting() tests separately.
    m_pNtpServer->setMaxLength(128);
    for (QSpinBox *pGop : {m_pRecordGop, m_pWiFiGop})
        pGop->setRange(1, 120);
    for (QSpinBox *pQuality : {m_pWiFiQuality, m_pUsbQuality})
        pQuality->setRange(1, 99);

    // Radio buttons with the same parent exclude each other by default. Without two groups, all
    // four would act as one set, and choosing an auto response would clear the NTP choice.
    auto *pNtpGroup = new QButtonGroup(this);
    pNtpGroup->addButton(m_pNtpEnable);
    pNtpGroup->addButton(m_pNtpDisable);
    auto *pAutoResponseGroup = new QButtonGroup(this);
    pAutoResponseGroup->addButton(m_pAutoResponseOn);
    pAutoResponseGroup->addButton(m_pAutoResponseOff);
    // setAppInfo() sets the NTP pair only where NTP is written, so this gives the pair a defined
    // state until then.
    m_pNtpDisable->setChecked(true);
    m_pAutoResponseOff->setChecked(true);

    buildLayout();

    connect(m_pFactoryReset, &QPushButton::clicked, this, &ClOtherSettingWidget::slotBtnFactoryReset);
    connect(m_pBack, &QPushButton::clicked, this, &ClOtherSettingWidget::slotBtnBack);
    connect(m_pDecision, &QPushButton::clicked, this, &ClOtherSettingWidget::slotBtnNext);

    // Raised last, because the widgets created above would otherwise be stacked over the spinner.
    m_indicator->raise();
}

void ClOtherSettingWidget::buildLayout()
{
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);
    m_pSerialValue->setFixedHeight(40);
    m_pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    for (QComboBox *pList : {m_pMultiFunction, m_pRecordButton, m_pFlip}) {
        pList->setView(new QListView(pList));
        pList->setFixedSize(int(250 * m_scale), int(25 * m_scale));
    }
    // Only the height is fixed for the number inputs; their width follows the grid column.
    for (QWidget *pInput : std::initializer_list<QWidget *>{m_pRecordBitRate, m_pRecordGop, m_pWiFiBitRate,
                                                            m_pWiFiQuality, m_pWiFiGop, m_pUsbQuality})
        pInput->setFixedHeight(int(25 * m_scale));
    for (QLineEdit *pEdit : {m_pNtpServer, m_pNtpInterval})
        pEdit->setFixedSize(int(180 * m_scale), int(25 * m_scale));
    m_pFactoryReset->setFixedWidth(int(80 * m_scale));

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(20);
    pGrid->setVerticalSpacing(10);
    const int stretches[] = {2, 3, 3, 3, 2};
    // The outer columns act as margins that grow with the window, while the three middle ones
    // share the space for captions and inputs.
    for (int column = 0; column < 5; ++column)
        pGrid->setColumnStretch(column, stretches[column]);

    // Counts the grid rows: the last widget placed in a row moves it on with row++. Every setting
    // gets its place here, shown or not, and showRows() decides later what is visible.
    int row = 0;
    pGrid->addWidget(m_serialRow.pCaption, row, 1);
    pGrid->addWidget(m_pSerialValue, row++, 2, 1, 2);
    for (const Row *pRow : {&m_multiFunctionRow, &m_recordButtonRow, &m_recordBitRateRow, &m_recordGopRow,
                            &m_wifiBitRateRow, &m_wifiQualityRow, &m_wifiGopRow, &m_usbQualityRow, &m_flipRow}) {
        pGrid->addWidget(pRow->pCaption, row, 1);
        // The rows in this loop have a single input each, so first() is the whole row. The serial
        // number, NTP and auto response rows are placed by hand because they need more than one
        // cell.
        pGrid->addWidget(pRow->inputs.first(), row++, 2);
    }

    // The NTP inputs have a grid of their own, so their three lines take up one row of the outer
    // grid next to a caption aligned to the top.
    auto *pNtp = new QGridLayout();
    pNtp->setVerticalSpacing(10);
    pNtp->addWidget(m_pNtpEnable, 0, 0);
    pNtp->addWidget(m_pNtpDisable, 0, 1);
    pNtp->addWidget(m_pNtpServerCaption, 1, 0);
    pNtp->addWidget(m_pNtpServer, 1, 1);
    pNtp->addWidget(m_pNtpIntervalCaption, 2, 0);
    pNtp->addWidget(m_pNtpInterval, 2, 1);
    pGrid->addWidget(m_ntpRow.pCaption, row, 1, Qt::AlignTop);
    pGrid->addLayout(pNtp, row++, 2, 1, 2);

    pGrid->addWidget(m_autoResponseRow.pCaption, row, 1);
    pGrid->addWidget(m_pAutoResponseOn, row, 2);
    pGrid->addWidget(m_pAutoResponseOff, row++, 3);
    pGrid->addWidget(m_factoryResetRow.pCaption, row, 1);
    pGrid->addWidget(m_pFactoryReset, row++, 2);
    // An empty last row takes all the spare height, which keeps the settings together at the top.
    pGrid->addWidget(new QLabel(this), row, 0);
    pGrid->setRowStretch(row, 1);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(backNextRow(m_pBack, m_pDecision));
}

bool ClOtherSettingWidget::wifiOn() const
{
    return m_appInfo.wifiEnabled;
}

int ClOtherSettingWidget::wifiMode() const
{
    return m_appInfo.wifiMode;
}

bool ClOtherSettingWidget::recordRows() const
{
    // Depends on the Wi-Fi mode alone, not on whether Wi-Fi is on; callers that care combine it
    // with wifiOn().
    return !isServiceMode(wifiMode());
}

bool ClOtherSettingWidget::ntpWritten() const
{
    // Decides whether the NTP values are loaded, clamped and sent. Wi-Fi being on is not part of
    // it: in station mode with Wi-Fi off the row is hidden, but the request still goes out with
    // the values setAppInfo() loaded.
    return wifiMode() == WIFI_MODE_STATION && m_appInfo.ntpSupported;
}

// Offers only the functions that suit the Wi-Fi state and mode, then selects the camera's current
// one. m_appInfo must be up to date before the call.
void ClOtherSettingWidget::fillMultiFunctionList()
{
    QVector<int> values;
    if (!wifiOn()) {
        values = {MULTI_FUNCTION_NONE, MULTI_FUNCTION_RECORD_LOCK};
    } else {
        switch (wifiMode()) {
        case WIFI_MODE_STATION:
            values = {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_RECORD_LOCK};
            break;
        case WIFI_MODE_ACCESS_POINT:
            values = {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_WPS, MULTI_FUNCTION_RECORD_LOCK};
            break;
        case WIFI_MODE_CLOUD:
            values = {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_EVENT_NOTIFICATION};
            break;
        case WIFI_MODE_WEBRTC:
            values = {MULTI_FUNCTION_NONE};
            break;
        default:
            // For other modes the event notification is added only if the camera's highest
            // supported value reaches it.
            values = {MULTI_FUNCTION_NONE, MULTI_FUNCTION_WIFI_SWITCH, MULTI_FUNCTION_WPS, MULTI_FUNCTION_RECORD_LOCK};
            if (m_appInfo.multiFunctionMax >= MULTI_FUNCTION_EVENT_NOTIFICATION)
                values << MULTI_FUNCTION_EVENT_NOTIFICATION;
            break;
        }
    }
    m_pMultiFunction->clear();
    // The value is stored as item data because the position differs from it: with Wi-Fi off, the
    // record lock is the second item whatever its value. requestParams() reads the data, not the
    // index.
    for (int value : qAsConst(values))
        m_pMultiFunction->addItem(trCommon(MULTI_FUNCTION_TEXTS[value]), value);

    const int current = m_appInfo.multiFunction;
    // The range is tested before the value is used as an index into the text table. A value
    // outside it, or one this mode does not offer, selects the first item, None, and that is what
    // the next write sends.
    int at = -1;
    if (current >= MULTI_FUNCTION_NONE && current <= MULTI_FUNCTION_EVENT_NOTIFICATION)
        at = m_pMultiFunction->findText(trCommon(MULTI_FUNCTION_TEXTS[current]),
                                        Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_pMultiFunction->setCurrentIndex(at >= 0 ? at : 0);
}

void ClOtherSettingWidget::fillFlipList()
{
    m_pFlip->clear();
    // Without flip support the list stays empty; showRows() hides the row and slotSetOther()
    // leaves the flip request out.
    if (m_appInfo.flipKind == 0)
        return;
    // Kind 2 offers all four items, other kinds only none and rotation.
    const int items = m_appInfo.flipKind == 2 ? 4 : 2;
    for (int item = 0; item < items; ++item)
        m_pFlip->addItem(trCommon(FLIP_TEXTS[item]), item);

    // Rotation is tested first because requestParams() sets the vertical and horizontal flags
    // along with it; tested later, a stored rotation would show as upside down.
    FlipItem selected = FlipNone;
    if (m_appInfo.flip)
        selected = FlipRotate;
    else if (m_appInfo.flipVertical)
        selected = FlipUpsideDown;
    else if (m_appInfo.flipHorizontal)
        selected = FlipHorizontal;
    const int at = m_pFlip->findData(int(selected));
    // A state the shorter list lacks falls back to the first item: with two items, upside down is
    // not found.
    m_pFlip->setCurrentIndex(at >= 0 ? at : 0);
}

// Visibility is more than display: slotSetOther() and requestParams() ask it which requests and
// fields to send. With Wi-Fi off, the recording rows and USB quality show in every mode. With
// Wi-Fi on, USB quality is hidden, and the recording and Wi-Fi rows show only outside the service
// modes.
void ClOtherSettingWidget::showRows()
{
    const bool w = wifiOn();
    const bool r = recordRows();
    m_multiFunctionRow.setVisible(wifiMode() != WIFI_MODE_WEBRTC);
    m_recordButtonRow.setVisible(!w || r);
    m_recordBitRateRow.setVisible(!w || r);
    // A GOP of -1 means there is no value to edit, so the row is hidden even where the other
    // recording rows show.
    m_recordGopRow.setVisible((!w || r) && m_appInfo.recGop != -1);
    m_wifiBitRateRow.setVisible(w && r);
    m_wifiQualityRow.setVisible(w && r);
    m_wifiGopRow.setVisible(w && r && m_appInfo.wifiGop != -1);
    m_usbQualityRow.setVisible(!w);
    m_flipRow.setVisible(m_appInfo.flipKind != 0);
    m_ntpRow.setVisible(w && ntpWritten());
    m_autoResponseRow.setVisible(wifiMode() == WIFI_MODE_WEBRTC);
    m_factoryResetRow.setVisible(true);
}

// The new state is stored first, because the fill methods and showRows() read m_appInfo and not
// the parameter.
bool ClOtherSettingWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    fillMultiFunctionList();
    m_pSerialValue->setText(m_appInfo.serialNumber);
    showRows();
    fillFlipList();

    if (ntpWritten()) {
        (m_appInfo.ntpEnable ? m_pNtpEnable : m_pNtpDisable)->setChecked(true);
        m_pNtpServer->setText(m_appInfo.ntpServer);
        m_pNtpInterval->setText(QString::number(m_appInfo.ntpInterval));
    }
    if (recordRows()) {
        m_pRecordButton->setCurrentIndex(m_appInfo.recordEnable ? 0 : 1);
        m_pRecordBitRate->setText(QString::number(m_appInfo.recBitRate));
        m_pWiFiBitRate->setText(QString::number(m_appInfo.wifiBitRate));
        m_pUsbQuality->setValue(m_appInfo.uvcQuality);
        m_pWiFiQuality->setValue(m_appInfo.wifiQuality);
        // -1 lies outside the spin box's range of 1 to 120 and would be shown as 1, so it is not
        // loaded.
        if (m_appInfo.recGop != -1)
            m_pRecordGop->setValue(m_appInfo.recGop);
        if (m_appInfo.wifiGop != -1)
            m_pWiFiGop->setValue(m_appInfo.wifiGop);
    }
    // What the camera did not report is shown empty and is not written.
    m_pRecordButton->setEnabled(!m_appInfo.recordConfigUnread);
    // Index -1 leaves the list without a choice. It must not reach the record request, where
    // anything but index 0 is sent as disabled; the chain skips that request under the same flag.
    if (m_appInfo.recordConfigUnread)
        m_pRecordButton->setCurrentIndex(-1);
    for (QWidget *pEncode : std::initializer_list<QWidget *>{m_pRecordBitRate, m_pRecordGop, m_pWiFiBitRate,
                                                            m_pWiFiQuality, m_pWiFiGop, m_pUsbQuality})
        pEncode->setEnabled(!m_appInfo.encodeConfigUnread);
    if (m_appInfo.encodeConfigUnread) {
        m_pRecordBitRate->clear();
        m_pWiFiBitRate->clear();
    }
    (m_appInfo.autoResponse ? m_pAutoResponseOn : m_pAutoResponseOff)->setChecked(true);
    return true;
}

void ClOtherSettingWidget::setControlsEnabled(bool on)
{
    // Execute stays off while a write chain or a reset runs. After a reset
    // the camera restarts with its defaults: what this page shows was read
    // before, so nothing of it is written again until the page is left.
    m_pBack->setEnabled(on);
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pDecision, m_pMultiFunction, m_pFactoryReset})
        pControl->setEnabled(on && !m_bResetAnswered);
}

void ClOtherSettingWidget::stopPendingRequests()
{
    // Lifts the block left by an answered reset, so the page can write again when it is next used.
    m_bResetAnswered = false;
    ClBaseWidget::stopPendingRequests();
}

void ClOtherSettingWidget::slotBtnNext()
{
    // The button is already off after a reset; this also stops a direct call of the slot.
    if (m_bResetAnswered)
        return;
    // The function handed over is the whole chain from its first write, so running it again
    // corrects the inputs and starts from the beginning.
    startRequestCycle(kNoAnswerStart, [this] { slotSetOther(); });
}

void ClOtherSettingWidget::correctInputs()
{
    // The same conditions that load the fields guard their correction, so fields this mode does
    // not use are left as they are.
    if (recordRows()) {
        clampEdit(m_pRecordBitRate, kMinBitRate, kMaxBitRate);
        clampEdit(m_pWiFiBitRate, kMinBitRate, kMaxBitRate);
    }
    if (ntpWritten())
        clampEdit(m_pNtpInterval, kMinInterval, kMaxInterval);
}

void ClOtherSettingWidget::slotSetOther()
{
    // Corrected before the first request, so the user sees the values that will be sent and every
    // later step reads them from the widgets.
    correctInputs();
    // isVisibleTo(this) ignores whether the page itself is on screen, which isVisible() would not.
    // With flip kind 0 the row is hidden and the chain starts with the multi-function button.
    sendFitting(m_flipRow.pCaption->isVisibleTo(this) ? METHOD_SET_FLIP
                                                      : METHOD_SET_MULTI_FUNCTION);
}

void ClOtherSettingWidget::sendFitting(const char *method)
{
    const QString name = QString::fromLatin1(method);
    // requestParams() already runs for this test, so m_appInfo holds the new values even if the
    // request is then refused for its size. A refusal ends the cycle, but writes answered earlier
    // in the chain remain on the camera.
    if (!requestFitsFrame(name, requestParams(name), requestCounter())) {
        failRequestCycle(errorText(-32602));
        return;
    }
    sendRequest(name);
}

void ClOtherSettingWidget::slotBtnFactoryReset()
{
    // The boxes are modal, but the camera can go and come back meanwhile:
    // only the page still shown with its camera sends the reset.
    const int shownVisit = visit();
    if (askYesNo(trCommon(TEXT_RESET_QUESTION)) != QMessageBox::Yes || visit() != shownVisit)
        return;
    // The notice comes before the request and is a second box, so the visit is compared again
    // after it closes.
    showMessage(trCommon(TEXT_RESET_NOTICE), QMessageBox::NoIcon);
    if (visit() != shownVisit)
        return;
    setControlsEnabled(false);
    setIndicatorHidden(false);
    sendRequest(QString::fromLatin1(METHOD_FACTORY_RESET));
}

// Besides building the parameters, this copies the inputs into m_appInfo. It may run more than
// once for a request, so it must give the same result while the inputs are unchanged.
QJsonValue ClOtherSettingWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_FLIP)) {
        const int item = m_pFlip->currentData().toInt();
        // Rotation by 180 degrees is both flips at once: item 1 sets all three flags, item 2 only
        // the vertical one, item 3 only the horizontal one and item 0 none.
        m_appInfo.flip = item == FlipRotate;
        m_appInfo.flipVertical = item == FlipRotate || item == FlipUpsideDown;
        m_appInfo.flipHorizontal = item == FlipRotate || item == FlipHorizontal;
        // Kind 1 takes one switch for the rotation; otherwise the two directions are sent
        // separately.
        if (m_appInfo.flipKind == 1)
            return QJsonObject{{QStringLiteral("param1"), m_appInfo.flip}};
        return QJsonObject{{QStringLiteral("vertical"), m_appInfo.flipVertical},
                           {QStringLiteral("horizontal"), m_appInfo.flipHorizontal}};
    }
    if (method == QLatin1String(METHOD_SET_MULTI_FUNCTION)) {
        m_appInfo.multiFunction = m_pMultiFunction->currentData().toInt();
        return QJsonObject{{QStringLiteral("function"), m_appInfo.multiFunction}};
    }
    if (method == QLatin1String(METHOD_SET_RECORD_CONFIG)) {
        m_appInfo.recordEnable = m_pRecordButton->currentIndex() == 0;
        return QJsonObject{{QStringLiteral("enable"), m_appInfo.recordEnable}};
    }
    if (method == QLatin1String(METHOD_SET_ENCODE_CONFIG)) {
        m_appInfo.recBitRate = decimalValue(m_pRecordBitRate);
        // With the GOP row hidden, the stored value goes out unchanged, so a number left in the
        // spin box is not taken for a setting.
        if (m_recordGopRow.pCaption->isVisibleTo(this))
            m_appInfo.recGop = m_pRecordGop->value();
        QJsonObject params{{QStringLiteral("rec_bps"), m_appInfo.recBitRate},
                           {QStringLiteral("rec_gop"), m_appInfo.recGop}};
        // Unlike the recording GOP, this key is left out altogether when its row is hidden.
        if (m_wifiGopRow.pCaption->isVisibleTo(this)) {
            m_appInfo.wifiGop = m_pWiFiGop->value();
            params.insert(QStringLiteral("wifi_gop"), m_appInfo.wifiGop);
        }
        // The quality sent depends on the Wi-Fi state: with Wi-Fi off the request holds rec_bps,
        // rec_gop and uvc_quality, with Wi-Fi on wifi_bps and wifi_quality take the place of
        // uvc_quality.
        if (wifiOn()) {
            m_appInfo.wifiBitRate = decimalValue(m_pWiFiBitRate);
            m_appInfo.wifiQuality = m_pWiFiQuality->value();
            params.insert(QStringLiteral("wifi_bps"), m_appInfo.wifiBitRate);
            params.insert(QStringLiteral("wifi_quality"), m_appInfo.wifiQuality);
        } else {
            m_appInfo.uvcQuality = m_pUsbQuality->value();
            params.insert(QStringLiteral("uvc_quality"), m_appInfo.uvcQuality);
        }
        return params;
    }
    if (method == QLatin1String(METHOD_SET_NTP_SETTING)) {
        // Server and interval are sent even when NTP is switched off, so the camera receives all
        // three values together.
        m_appInfo.ntpEnable = m_pNtpEnable->isChecked();
        m_appInfo.ntpServer = m_pNtpServer->text();
        m_appInfo.ntpInterval = decimalValue(m_pNtpInterval);
        return QJsonObject{{QStringLiteral("enable"), m_appInfo.ntpEnable},
                           {QStringLiteral("server"), m_appInfo.ntpServer},
                           {QStringLiteral("interval"), m_appInfo.ntpInterval}};
    }
    if (method == QLatin1String(METHOD_SET_WEBRTC_AUTO_RESPONSE)) {
        m_appInfo.autoResponse = m_pAutoResponseOn->isChecked();
        return QJsonObject{{QStringLiteral("auto_response"), m_appInfo.autoResponse}};
    }
    // Factory reset carries no parameters and ends here.
    return QJsonValue();
}

void ClOtherSettingWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    static const char *const handled[] = {
        METHOD_SET_FLIP,         METHOD_SET_MULTI_FUNCTION,
        METHOD_SET_RECORD_CONFIG, METHOD_SET_ENCODE_CONFIG,
        METHOD_SET_NTP_SETTING,   METHOD_SET_WEBRTC_AUTO_RESPONSE,
        METHOD_FACTORY_RESET};
    // Replies to methods this page does not send are dropped before their kind is examined, so
    // they can neither fail the cycle nor move it on.
    if (std::none_of(std::begin(handled), std::end(handled),
                     [&reply](const char *method) { return reply.method == QLatin1String(method); }))
        return;
    const bool reset = reply.method == QLatin1String(METHOD_FACTORY_RESET);

    switch (reply.kind) {
    case ReplyKind::Error:
        // The chain stops at the first refused write; the settings after it are not sent.
        failRequestCycle(errorText(reply.errorCode));
        return;
    case ReplyKind::NoAnswer:
        // The camera that was just reset is never written again: no retry of the chain.
        if (reset)
            failRequestCycle(trCommon(TEXT_NO_REPLY_ERROR));
        else
            handleNoAnswer();
        return;
    case ReplyKind::Answer:
        onAnswer(reply.method);
        return;
    }
}

// Settings the camera did not report are left as they are on the camera.
void ClOtherSettingWidget::afterRecordConfig()
{
    // Skipping goes straight to the next step instead of waiting for an answer that would not
    // come. With both the recording and encoding settings unread, the multi-function answer leads
    // directly to NTP or to the end.
    if (!m_appInfo.encodeConfigUnread)
        sendFitting(METHOD_SET_ENCODE_CONFIG);
    else
        afterEncodeConfig();
}

void ClOtherSettingWidget::afterEncodeConfig()
{
    // NTP is the last write on this path, so without it the cycle finishes here.
    if (ntpWritten())
        sendFitting(METHOD_SET_NTP_SETTING);
    else
        finishRequestCycle(tr("Other Setting"));
}

void ClOtherSettingWidget::onAnswer(const QString &method)
{
    if (method == QLatin1String(METHOD_FACTORY_RESET)) {
        // Set before the controls are switched on, because setControlsEnabled() reads it: with the
        // flag set, only Back becomes usable again.
        m_bResetAnswered = true;
        setIndicatorHidden(true);
        setControlsEnabled(true);
    } else if (method == QLatin1String(METHOD_SET_FLIP)) {
        sendFitting(METHOD_SET_MULTI_FUNCTION);
    } else if (method == QLatin1String(METHOD_SET_MULTI_FUNCTION)) {
        // The mode decides the rest of the chain. Cloud ends here, WebRTC has only the auto
        // response left, and other modes continue with recording, encoding and, in station mode
        // with NTP support, the time settings.
        if (wifiMode() == WIFI_MODE_CLOUD)
            finishRequestCycle(tr("Other Setting"));
        else if (wifiMode() == WIFI_MODE_WEBRTC)
            sendFitting(METHOD_SET_WEBRTC_AUTO_RESPONSE);
        else if (!m_appInfo.recordConfigUnread)
            sendFitting(METHOD_SET_RECORD_CONFIG);
        else
            afterRecordConfig();
    } else if (method == QLatin1String(METHOD_SET_RECORD_CONFIG)) {
        afterRecordConfig();
    } else if (method == QLatin1String(METHOD_SET_ENCODE_CONFIG)) {
        afterEncodeConfig();
    } else {
        // Reached by the NTP and auto response answers, each the last write of its path.
        finishRequestCycle(tr("Other Setting"));
    }
}
