// Camera access-point page (sub-page 4 of the network set-up wizard, its first
// page in access-point mode): the access point the camera offers (SSID, key,
// key mode, channel, WPS) and the camera's addressing on it (address, netmask,
// DHCP server and its range). Next writes both in two requests and verifies
// each by reading it back.
#pragma once

#include "gravik_tool/cl_base_widget.h"

#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The radio channels the camera's access point offers, in list order.
extern const QVector<int> AP_CHANNELS;

class ClWiFiApSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // The product's delays; tests pass shorter ones.
    struct Timings {
        int readMs = 1000;         // from an accepted write to its read-back, and between address reads
        int configRereadMs = 100;  // between access-point reads that do not match yet
        int nextWriteMs = 1000;    // from the matching access-point read to the address write
        int retryMs = 1000;        // before starting over after an empty reply
    };
    static constexpr int kNoAnswerStart = 10;

    explicit ClWiFiApSettingWidget(QWidget *parent = nullptr);
    ClWiFiApSettingWidget(QWidget *parent, const Timings &timings);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnNext() override;
    void slotChangeRadioBtnDhcp(bool bIsDhcpEnabled);
    void slotChangeRadioBtnWps(bool bIsWpsEnabled);
    void slotSetNetwork();
    void slotSetSetting();
    void slotGetNetwork();
    void slotGetSetting();

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    // Sends a write whose text fits a frame; otherwise ends the chain with the
    // camera's parameter error, as the camera would.
    void sendWrite(const QString &method);
    // The key mode number and key the access-point write carries.
    int keyModeNumber() const;
    QString keySent() const;
    void readBackFailed();

    Timings m_timings;
    bool m_bWps = true;      // follows "WPS Enabled"
    bool m_bDhcp = true;     // follows DHCP "Enabled"
    int m_lNoAnswer = 0;     // empty replies still accepted

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pCaptions[10];
    QLineEdit *m_pSsid;
    QLineEdit *m_pKey;
    QComboBox *m_pKeyMode;
    QComboBox *m_pChannel;
    QRadioButton *m_pWpsOn;
    QRadioButton *m_pWpsOff;
    QLineEdit *m_pAddress;
    QLineEdit *m_pNetmask;
    QRadioButton *m_pDhcpOn;
    QRadioButton *m_pDhcpOff;
    QLineEdit *m_pStart;
    QLineEdit *m_pEnd;
    QPushButton *m_pBack;
    QPushButton *m_pNext;
};
