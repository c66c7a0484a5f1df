// Settings overview (main window page 1): reads the camera's whole state with a
// fixed chain of requests every time it is entered or Reload is pressed, shows
// it row by row for the camera's Wi-Fi state, and opens the other setting
// pages with a copy of what it read.
//
// The read chain lives in cl_setting_widget_chain.cpp, what its steps read in
// cl_setting_widget_readers.cpp, the widgets and the display rules in
// cl_setting_widget.cpp.
#pragma once

#include "gravik_tool/cl_base_widget.h"

#include <QBitArray>
#include <QJsonObject>
#include <QVector>

class QLabel;
class QPushButton;

class ClSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // Rows of the value grid, top to bottom. HeadingWiFi and HeadingSDCard are
    // section headings without a value.
    enum Row {
        RowFwVersion = 0,
        RowSerialNumber,
        RowMultiFunction,
        HeadingWiFi,
        RowWiFiMode,
        RowMacAddress,
        RowSsid,
        RowInet,
        RowAddress,
        RowNetmask,
        RowGateway,
        RowPrimaryDns,
        RowSecondaryDns,
        RowRssi,
        RowApSsid,
        RowApKey,
        RowApKeyMode,
        RowApChannel,
        RowApWps,
        RowApAddress,
        RowApNetmask,
        RowApDhcp,
        RowApDhcpStart,
        RowApDhcpEnd,
        RowStreamType,
        RowWiFiResolution,
        RowWiFiFramerate,
        HeadingSDCard,
        RowRecResolution,
        RowRecFramerate,
        RowCount
    };
    // Buttons, in their order in the button column.
    enum Button {
        ButtonWiFiMode = 0,
        ButtonNetwork,
        ButtonSDCard,
        ButtonWiFiStream,
        ButtonBTPairing,
        ButtonOther,
        ButtonReload,
        ButtonCount
    };

    // retryDelayMs: the wait before the chain starts again after an empty
    // reply; tests pass a shorter one.
    explicit ClSettingWidget(QWidget *parent = nullptr, int retryDelayMs = 1000);

    // Takes the record and reads the camera anew, with a fresh budget of
    // empty replies.
    bool setAppInfo(stAppInfo appInfo) override;
    // {"function": 0} for "setMultiFunction"; no parameters otherwise.
    QJsonValue requestParams(QString method) override;

    // Page idle (true): spinner hidden, all seven buttons enabled; busy
    // (false): spinner turning, all disabled. Leaves visibility alone.
    void setButtonsEnabled(bool enabled);
    // Shows and enables the rows and buttons the camera's state allows.
    void updateRows();

    // State, for the main window's tests and this page's.
    bool wifiEnable() const { return m_bWifiEnable; }
    int wifiMode() const { return m_lWifiMode; }
    bool buttonsEnabled() const { return m_bButtonsEnabled; }
    int noReplyCount() const { return m_lNoReplyCount; }
    const stAppInfo &appInfo() const { return m_appInfo; }
    QLabel *captionLabel(int row) const { return m_captions.value(row); }
    QLabel *valueLabel(int row) const { return m_values.value(row); }
    QPushButton *button(int which) const { return m_buttons.value(which); }

signals:
    void sigBtnNetwork(stAppInfo appInfo);
    void sigBtnWiFiMode(stAppInfo appInfo);
    void sigBtnSDCard(stAppInfo appInfo);
    void sigBtnWiFiStream(stAppInfo appInfo);
    void sigBtnOther(stAppInfo appInfo);
    void sigBtnBTPairing(stAppInfo appInfo);

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnReload();
    void slotBtnNetwork();
    void slotBtnWiFiMode();
    void slotBtnSDCard();
    void slotBtnWiFiStream();
    void slotBtnOther();
    void slotBtnBTPairing();

private:
    // Widgets (cl_setting_widget.cpp).
    void buildLayout();
    QPushButton *addButton(int which, const QString &text);
    void setValue(int row, const QString &text);
    void setRowShown(int row, bool shown);
    // Shows the spinner and disables every button; the signal follows.
    // False when the page is busy or already leaving: nothing to follow.
    bool leaveBy(int which);

    // Read chain (cl_setting_widget_chain.cpp): a table of steps, one per
    // method, each with what it reads, what it assumes when the firmware
    // lacks the method, and the step after it.
    struct ChainStep;
    static const ChainStep *chainStep(const QString &method);
    void handleAnswer(const QString &method, const QJsonObject &result);
    // True when the step tolerates the error and the chain went on.
    bool handleTolerableError(const QString &method);
    bool isChainStep(const QString &method) const;
    // Sends the step's request; with none, the chain is complete.
    void sendStep(const char *method);
    // The step after the Wi-Fi mode and its button check: the access-point
    // or the station settings.
    const char *networkStep() const;
    void finishChain();
    // The chain ends before its finish (an error reply to a step it cannot do
    // without, a time-out, no answer): the message, then the page keeps only
    // what this read gave and offers Reload only, so no page opens on a
    // record that was not read from this camera.
    void stopChain(const QString &message);
    void handleNoReply();

    // What the steps read from an answer (cl_setting_widget_readers.cpp).
    void readFlip(const QJsonObject &result);
    void readSerialNumber(const QJsonObject &result);
    void readFwVersion(const QJsonObject &result);
    void readParamLimit(const QJsonObject &result);
    void readNtpSetting(const QJsonObject &result);
    void readMultiFunction(const QJsonObject &result);
    void readWiFiEnable(const QJsonObject &result);
    void readEncodeConfig(const QJsonObject &result);
    void readRecordConfig(const QJsonObject &result);
    void readStreamType(const QJsonObject &result);
    void readWiFiMode(const QJsonObject &result);
    void readMultiFunctionReset(const QJsonObject &result);
    void readApConfig(const QJsonObject &result);
    void readApIpConfig(const QJsonObject &result);
    void readNetworkSettings(const QJsonObject &result);
    void readStreamFormat(const QJsonObject &result);
    void readMacAddress(const QJsonObject &result);
    void readWifiQuality(const QJsonObject &result);
    void readAutoResponse(const QJsonObject &result);
    // What they assume for firmware without the method.
    void assumeNoFlip();
    void assumeNoParamLimit();
    void assumeNoNtp();
    void assumeNoMultiFunction();
    void assumeNoWiFiSwitch();
    void assumeNoEncodeConfig();
    void assumeNoRecordConfig();
    void assumeNoStreamType();
    void assumeNoWifiQuality();

    QVector<QLabel *> m_captions;   // per row; headings are here too
    QVector<QLabel *> m_values;     // per row; nullptr for headings
    QVector<QPushButton *> m_buttons;

    bool m_bWifiEnable = false;      // the camera's Wi-Fi is on
    int m_lWifiMode = 0;             // 0 station, 1 access point, 2 cloud, 3 WebRTC / remote presence
    bool m_bButtonsEnabled = true;   // idle: shown buttons may be pressed
    bool m_bRemotePresence = false;  // firmware 4.0.0 or later names mode 3 "Remote Presence"
    int m_lNoReplyCount = 10;        // empty replies left in this visit
    QBitArray m_rowsRead;            // rows whose value the current read gave
    bool m_bWifiStateRead = false;   // the current read got as far as the Wi-Fi mode
    bool m_bReadFailed = false;      // a step of the current read answered an error
    const int m_retryDelayMs;
};
