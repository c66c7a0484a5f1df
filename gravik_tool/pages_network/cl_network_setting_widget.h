// Station network settings page (sub-page 2 of the network set-up wizard):
// DHCP or a static address for the camera's station connection. Next writes
// the whole station setting (SSID, key, key mode, addressing) in one request,
// the long "setNetworkSetting" or, when that text would not fit a frame, the
// short "setNW", and reads the camera's network state back until it has
// joined that SSID with an address.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ClNetworkSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // The product's delays; tests pass shorter ones.
    struct Timings {
        int firstReadMs = 5000;  // from the accepted write to the first read-back
        int readMs = 1000;       // between read-backs
        int retryMs = 1000;      // before writing again after an empty reply
    };
    static constexpr int kNoAnswerStart = 10;

    explicit ClNetworkSettingWidget(QWidget *parent = nullptr);
    ClNetworkSettingWidget(QWidget *parent, const Timings &timings);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnNext() override;
    void slotChangeRadioBtn(bool bIsDhcp);
    void slotSetNetwork();
    void slotGetNetwork();

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    QJsonObject stationParams(bool shortForm) const;
    void onReadBack(const QJsonObject &result);

    Timings m_timings;
    int m_lNoAnswer = 0;    // empty replies still accepted

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pSsidCaption;
    QLabel *m_pSsidValue;
    QRadioButton *m_pDhcp;
    QRadioButton *m_pStatic;
    QLabel *m_pAddressCaptions[5];
    QLineEdit *m_pAddress;
    QLineEdit *m_pNetmask;
    QLineEdit *m_pGateway;
    QLineEdit *m_pPrimaryDns;
    QLineEdit *m_pSecondaryDns;
    QPushButton *m_pBack;
    QPushButton *m_pNext;
};
