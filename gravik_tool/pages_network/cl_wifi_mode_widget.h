// Wi-Fi mode page (main window page 3): lets the user choose the camera's
// Wi-Fi mode among the modes its firmware and limits offer, clears a
// multi-function button value the new mode does not allow, writes the mode and
// reads it back until the camera reports it.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

class ClWifiModeWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // The product's delays; tests pass shorter ones.
    struct Timings {
        int stepMs = 1000;     // between the steps of the chain, and before each retry or read-back
        int finishMs = 5000;   // from the matching read-back to the success message
    };

    // Start values of the chain's counters.
    static constexpr int kNoAnswerStart = 10;

    explicit ClWifiModeWidget(QWidget *parent = nullptr);
    ClWifiModeWidget(QWidget *parent, const Timings &timings);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

    // The mode that Decision writes.
    int chosenMode() const { return m_lMode; }

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnNext() override;
    void slotClickRadioBtn();
    void slotSetWiFiMode();
    void slotGetWiFiMode();
    void slotFinish();
    void slotSetMultifunctionBtn();

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    // An empty reply: counted; the same step again after a while, or "No reply error".
    void retryOrGiveUp(void (ClWifiModeWidget::*step)());
    void onReadBack(const QJsonObject &result);

    Timings m_timings;

    int m_lMode = 0;                    // chosen mode
    bool m_bCloud = false;              // the camera takes mode 2
    bool m_bWebRtc = false;             // the camera takes mode 3
    bool m_bFw4 = false;                // firmware 4.0.0 or later: mode 3 is remote presence
    bool m_bResetMultiFunction = false; // Decision clears the multi-function value first
    int m_lNoAnswer = 0;                // empty replies still accepted

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pModeCaption;
    QRadioButton *m_pStation;
    QRadioButton *m_pAccessPoint;
    QRadioButton *m_pCloud;
    QRadioButton *m_pRemotePresence;
    QRadioButton *m_pWebRtc;
    QButtonGroup *m_pModeGroup;
    QPushButton *m_pBack;
    QPushButton *m_pDecision;
};
