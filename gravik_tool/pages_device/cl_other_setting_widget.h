// Other settings page (main window page 6): the multi-function and record
// buttons, encoder bit rates, key-frame intervals and qualities, picture flip,
// time synchronisation, the WebRTC automatic response, and a factory reset.
// Which rows it shows follows the Wi-Fi state and mode and what the camera
// reported. Decision writes the rows shown in one chain of requests.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class ClOtherSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    static constexpr int kNoAnswerStart = 5;
    // Bounds of the bit rates and the synchronisation interval; values typed
    // outside them are corrected before they are sent.
    static constexpr int kMinBitRate = 64000;
    static constexpr int kMaxBitRate = 12000000;
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 1440;

    explicit ClOtherSettingWidget(QWidget *parent = nullptr);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnNext() override;
    void slotSetOther();
    void slotBtnFactoryReset();

    // Leaving the page also ends the after-reset state.
    void stopPendingRequests() override;

protected:
    void setControlsEnabled(bool on) override;

private:
    void afterRecordConfig();
    void afterEncodeConfig();
    // One row of the grid: its caption and its inputs, shown and hidden together.
    struct Row {
        QLabel *pCaption;
        QList<QWidget *> inputs;
        void setVisible(bool visible) const;
    };

    void buildLayout();
    void fillMultiFunctionList();
    void fillFlipList();
    void showRows();
    void correctInputs();
    // Sends a method whose text fits one exchange; a longer one is not sent
    // and ends the chain with the camera's parameter error.
    void sendFitting(const char *method);
    void onAnswer(const QString &method);

    bool wifiOn() const;
    int wifiMode() const;
    bool recordRows() const;    // the Wi-Fi mode is neither cloud nor WebRTC
    bool ntpWritten() const;    // station mode on a camera that reports time synchronisation

    QLabel *m_pTitle;
    QLabel *m_pSerialValue;
    QComboBox *m_pMultiFunction;
    QComboBox *m_pRecordButton;
    QLineEdit *m_pRecordBitRate;
    QSpinBox *m_pRecordGop;
    QLineEdit *m_pWiFiBitRate;
    QSpinBox *m_pWiFiQuality;
    QSpinBox *m_pWiFiGop;
    QSpinBox *m_pUsbQuality;
    QComboBox *m_pFlip;
    QRadioButton *m_pNtpEnable;
    QRadioButton *m_pNtpDisable;
    QLabel *m_pNtpServerCaption;
    QLineEdit *m_pNtpServer;
    QLabel *m_pNtpIntervalCaption;
    QLineEdit *m_pNtpInterval;
    QRadioButton *m_pAutoResponseOn;
    QRadioButton *m_pAutoResponseOff;
    QPushButton *m_pFactoryReset;
    QPushButton *m_pBack;
    QPushButton *m_pDecision;
    bool m_bResetAnswered = false;   // the camera answered a factory reset in this visit

    Row m_serialRow;
    Row m_multiFunctionRow;
    Row m_recordButtonRow;
    Row m_recordBitRateRow;
    Row m_recordGopRow;
    Row m_wifiBitRateRow;
    Row m_wifiQualityRow;
    Row m_wifiGopRow;
    Row m_usbQualityRow;
    Row m_flipRow;
    Row m_ntpRow;
    Row m_autoResponseRow;
    Row m_factoryResetRow;
};
