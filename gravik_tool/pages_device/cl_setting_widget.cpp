// Settings overview: its widgets, the display rules and the navigation buttons.
#include "gravik_tool/pages_device/cl_setting_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/camera_api.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A caption's source text and whether it is translated in the common context
// (otherwise in the page's own).
struct Caption {
    // Holds the source text, not the translation; translated() looks it up when buildLayout
    // creates the label.
    const char *text;
    bool common;
};

// Captions by row; the two headings are rows 3 and 27.
const Caption CAPTIONS[ClSettingWidget::RowCount] = {
    {QT_TRANSLATE_NOOP("QObject", "Fw Version"), true},
    {QT_TRANSLATE_NOOP("QObject", "SerialNumber"), true},
    {QT_TRANSLATE_NOOP("QObject", "Multi Function Button"), true},
    {QT_TRANSLATE_NOOP("QObject", "WiFi Setting"), true},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "WiFi Mode"), false},
    {QT_TRANSLATE_NOOP("QObject", "MAC Address"), true},
    {QT_TRANSLATE_NOOP("QObject", "SSID"), true},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "Mode"), false},
    {QT_TRANSLATE_NOOP("QObject", "IP Address"), true},
    {QT_TRANSLATE_NOOP("QObject", "subnetmask"), true},
    {QT_TRANSLATE_NOOP("QObject", "default gateway"), true},
    {QT_TRANSLATE_NOOP("QObject", "Primary DNS"), true},
    {QT_TRANSLATE_NOOP("QObject", "Secondary DNS"), true},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "Wifi RSSI"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP SSID"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP Key"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP Key Mode"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP Channel"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP WPS Enable"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP IP Address"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP Subnetmask"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP Dhcp"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP Start Ip Address"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "AP End Ip Address"), false},
    {QT_TRANSLATE_NOOP("QObject", "WiFi Stream Type"), true},
    {QT_TRANSLATE_NOOP("QObject", "WiFi Resolution"), true},
    {QT_TRANSLATE_NOOP("QObject", "WiFi Framerate"), true},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "SD Card Setting"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "SD Record resolution"), false},
    {QT_TRANSLATE_NOOP("ClSettingWidget", "SD Record Framerate"), false},
};

// Heading rows get a caption but no value label, so their entry in m_values stays null and code
// that uses it has to check.
bool isHeading(int row)
{
    return row == ClSettingWidget::HeadingWiFi || row == ClSettingWidget::HeadingSDCard;
}

QString translated(const Caption &caption)
{
    // The flag must agree with the context named in the table's QT_TRANSLATE_NOOP. A text looked
    // up in the wrong context is not found, and Qt then returns the English source.
    return caption.common ? trCommon(caption.text)
                          : QCoreApplication::translate("ClSettingWidget", caption.text);
}

} // namespace

// The lists get their full size here, filled with null, because buildLayout assigns entries by row
// and button number instead of appending.
ClSettingWidget::ClSettingWidget(QWidget *parent, int retryDelayMs)
    : ClBaseWidget(parent)
    , m_captions(RowCount, nullptr)
    , m_values(RowCount, nullptr)
    , m_buttons(ButtonCount, nullptr)
    , m_rowsRead(RowCount)
    , m_retryDelayMs(retryDelayMs)
{
    buildLayout();
    // The spinner stays above the rows and buttons built after it.
    m_indicator->raise();
}

void ClSettingWidget::buildLayout()
{
    // Sizes follow m_scale and are cut to whole pixels: 16 at a scale of 1.3 is 20.8 and gives
    // 20px.
    setStyleSheet(QStringLiteral("QLabel{font-size: %1px;}").arg(int(16 * m_scale)));

    auto *title = new QLabel(tr("Setting"), this);
    title->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    title->setFixedHeight(40);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(title);

    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const QString headingStyle = QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(16 * m_scale));
    // The row number serves as index into CAPTIONS, m_captions and m_values and as the grid row,
    // so a new row needs its caption at the same position in the table.
    for (int row = 0; row < RowCount; ++row) {
        auto *caption = new QLabel(translated(CAPTIONS[row]), this);
        m_captions[row] = caption;
        if (isHeading(row)) {
            caption->setStyleSheet(headingStyle);
            grid->addWidget(caption, row, 0, 1, 2);
        } else {
            grid->addWidget(caption, row, 1);
            m_values[row] = new QLabel(this);
            m_values[row]->setTextFormat(Qt::PlainText);  // the camera's texts, never markup
            grid->addWidget(m_values[row], row, 2);
        }
    }
    // The expanding label below the last row takes the spare space, so the rows stay together at
    // the top.
    auto *filler = new QLabel(this);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(filler, RowCount, 0);

    auto *buttonColumn = new QVBoxLayout();
    buttonColumn->addStretch();
    const QSize buttonSize(qRound(160 * m_scale), qRound(40 * m_scale));
    // The order here is the order on screen, while the first field is the index in m_buttons. Keep
    // one entry for each button number: a missing one would leave a zeroed entry at the end, which
    // would overwrite index 0 and have no slot to connect.
    const struct {
        int which;
        QString text;
        void (ClSettingWidget::*slot)();
    } buttons[ButtonCount] = {
        {ButtonWiFiMode, tr("WiFi Mode Setting"), &ClSettingWidget::slotBtnWiFiMode},
        {ButtonNetwork, trCommon(QT_TRANSLATE_NOOP("QObject", "Setting(WiFi)")), &ClSettingWidget::slotBtnNetwork},
        {ButtonSDCard, tr("SD Card Setting"), &ClSettingWidget::slotBtnSDCard},
        {ButtonWiFiStream, tr("Stream Setting"), &ClSettingWidget::slotBtnWiFiStream},
        {ButtonBTPairing, tr("Headset Pairing"), &ClSettingWidget::slotBtnBTPairing},
        {ButtonOther, tr("Other Setting"), &ClSettingWidget::slotBtnOther},
        {ButtonReload, trCommon(QT_TRANSLATE_NOOP("QObject", "Reload")), &ClSettingWidget::slotBtnReload},
    };
    for (const auto &entry : buttons) {
        QPushButton *pushButton = addButton(entry.which, entry.text);
        pushButton->setFixedSize(buttonSize);
        connect(pushButton, &QPushButton::clicked, this, entry.slot);
        buttonColumn->addWidget(pushButton);
    }

    auto *body = new QHBoxLayout();
    body->addStretch();
    body->addLayout(grid);
    body->addStretch();
    body->addLayout(buttonColumn);

    auto *page = new QVBoxLayout();
    page->addLayout(titleRow);
    page->addLayout(body);
    setLayout(page);

    // Before the first read only the rows every camera has are shown, and no button.
    for (int row = HeadingWiFi; row <= RowWiFiFramerate; ++row)
        setRowShown(row, false);
    for (QPushButton *pushButton : qAsConst(m_buttons))
        pushButton->hide();
}

QPushButton *ClSettingWidget::addButton(int which, const QString &text)
{
    auto *pushButton = new QPushButton(text, this);
    m_buttons[which] = pushButton;
    return pushButton;
}

void ClSettingWidget::setValue(int row, const QString &text)
{
    // value() gives null for a heading or a row out of range, so such a call changes no text.
    if (QLabel *value = m_values.value(row))
        value->setText(text);
    // The bit records that a value arrived, even an empty one, so an empty answer differs from a
    // row not yet read.
    if (row >= 0 && row < RowCount)
        m_rowsRead.setBit(row);
    // The display rules never touch the rows every camera has: one a stopped
    // read hid comes back when a later read fills it.
    if (row == RowFwVersion || row == RowSerialNumber)
        setRowShown(row, true);
}

void ClSettingWidget::setRowShown(int row, bool shown)
{
    for (QLabel *label : {m_captions.value(row), m_values.value(row)}) {
        if (!label)
            continue;
        label->setVisible(shown);
        label->setEnabled(shown);
    }
}

// The flag is kept as well as applied, because updateRows and leaveBy read it later. The spinner
// is the opposite of the buttons: it shows while they are disabled. Visibility is left to
// updateRows.
void ClSettingWidget::setButtonsEnabled(bool enabled)
{
    m_bButtonsEnabled = enabled;
    setIndicatorHidden(enabled);
    for (QPushButton *pushButton : qAsConst(m_buttons))
        pushButton->setEnabled(enabled);
}

// Works out the buttons and rows afresh from the Wi-Fi state, the mode and what the camera
// reported, so it can be called again after any of these change. The firmware version and serial
// number rows are not touched. With Wi-Fi off, the SD card rows and button remain, along with the
// multi-function row, and the Other button if that setting is known.
void ClSettingWidget::updateRows()
{
    const bool w = m_bWifiEnable;
    const int m = m_lWifiMode;
    const bool k = m_appInfo.multiFunctionKnown;
    const bool t = m_appInfo.streamTypeSupported;
    const bool d = m_appInfo.apDhcp;
    const bool e = m_bButtonsEnabled;
    const bool stationLike = joinsNetwork(m);
    const bool recording = streamsAndRecords(m);

    // There is no null check here, so buildLayout must have filled every entry of m_buttons first.
    const auto place = [this](int which, bool shown, bool enabled) {
        m_buttons[which]->setVisible(shown);
        m_buttons[which]->setEnabled(enabled);
    };
    if (w) {
        place(ButtonWiFiMode, true, e);
        place(ButtonNetwork, true, e);
        place(ButtonSDCard, recording, e);
        place(ButtonWiFiStream, recording, e);
        place(ButtonReload, stationLike, stationLike && e);
        place(ButtonBTPairing, m == WIFI_MODE_WEBRTC, e);
    } else {
        place(ButtonWiFiMode, false, false);
        place(ButtonNetwork, false, false);
        place(ButtonReload, false, false);
        place(ButtonWiFiStream, false, false);
        place(ButtonBTPairing, false, false);
        place(ButtonSDCard, true, e);
    }
    // This button depends on the multi-function setting being known and not on Wi-Fi, so it stands
    // outside both branches.
    place(ButtonOther, k, e && k);

    // Hidden only when Wi-Fi is on in WebRTC mode; with Wi-Fi off the row shows even if the stored
    // mode is WebRTC.
    setRowShown(RowMultiFunction, !(w && m == WIFI_MODE_WEBRTC));
    setRowShown(HeadingWiFi, w);
    setRowShown(RowWiFiMode, w);
    setRowShown(RowMacAddress, w);
    // The loops run over ranges of row numbers, ends included, so a row inserted between two of
    // these names takes on the rule of its range.
    for (int row = RowSsid; row <= RowRssi; ++row)
        setRowShown(row, w && stationLike);
    for (int row = RowApSsid; row <= RowApDhcp; ++row)
        setRowShown(row, w && m == WIFI_MODE_ACCESS_POINT);
    setRowShown(RowApDhcpStart, w && m == WIFI_MODE_ACCESS_POINT && d);
    setRowShown(RowApDhcpEnd, w && m == WIFI_MODE_ACCESS_POINT && d);
    setRowShown(RowStreamType, w && recording && t);
    setRowShown(RowWiFiResolution, w && recording);
    setRowShown(RowWiFiFramerate, w && recording);
    // Recording is possible without Wi-Fi, so these rows are hidden only when Wi-Fi is on in a
    // mode that does not record.
    for (int row = HeadingSDCard; row <= RowRecFramerate; ++row)
        setRowShown(row, !w || recording);
    fitContent();
}

bool ClSettingWidget::leaveBy(int which)
{
    // A button is taken once: a second press, on this button or another,
    // before the other page is shown opens nothing.
    Q_UNUSED(which);
    if (!m_bButtonsEnabled)
        return false;
    // Clears the flag tested above: of two quick clicks the first returns true and the second
    // false, so one signal goes out. The buttons stay disabled until setButtonsEnabled(true) is
    // called.
    setButtonsEnabled(false);
    return true;
}

void ClSettingWidget::slotBtnNetwork()
{
    if (!leaveBy(ButtonNetwork))
        return;
    emit sigBtnNetwork(m_appInfo);
}

void ClSettingWidget::slotBtnWiFiMode()
{
    if (!leaveBy(ButtonWiFiMode))
        return;
    emit sigBtnWiFiMode(m_appInfo);
}

// This button is also offered with Wi-Fi off, so a receiver must accept settings whose wifiEnabled
// is false.
void ClSettingWidget::slotBtnSDCard()
{
    if (!leaveBy(ButtonSDCard))
        return;
    emit sigBtnSDCard(m_appInfo);
}

void ClSettingWidget::slotBtnWiFiStream()
{
    if (!leaveBy(ButtonWiFiStream))
        return;
    emit sigBtnWiFiStream(m_appInfo);
}

void ClSettingWidget::slotBtnOther()
{
    if (!leaveBy(ButtonOther))
        return;
    emit sigBtnOther(m_appInfo);
}

// updateRows offers this button only with Wi-Fi on in WebRTC mode.
void ClSettingWidget::slotBtnBTPairing()
{
    if (!leaveBy(ButtonBTPairing))
        return;
    emit sigBtnBTPairing(m_appInfo);
}
