// Access-point scan page (sub-page 0 of the network set-up wizard): reads the
// camera's serial number, makes the camera scan for access points, fetches the
// results one by one and lists their SSIDs. The user picks one (Next or a
// double click) or chooses to type one on the next page (Manual Input).
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class ClWifiSelectWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // The product's delays; tests pass shorter ones.
    struct Timings {
        int scanWaitMs = 2000;   // from the accepted scan to the first result read
        int retryMs = 1000;      // before asking again after an empty reply
    };
    static constexpr int kNoAnswerStart = 10;

    explicit ClWifiSelectWidget(QWidget *parent = nullptr);
    ClWifiSelectWidget(QWidget *parent, const Timings &timings);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

    // True from the start of a scan until its finish or an error.
    bool isScanning() const { return m_bScanning; }

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotExecApList();
    void slotGetApList();
    void slotWifiListChanged();
    void slotDoubleClicked(QListWidgetItem *pItem);
    void slotBtnNext() override;
    void slotBtnManual();
    void slotBtnReload();

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    void slotGetSerial();
    void chooseRow(const QListWidgetItem *pItem);
    void onAccessPoint(const QJsonObject &result);
    // End of the scan, after its last row or an error: idle again.
    void finishScan();

    Timings m_timings;
    int m_lApIndex = 0;          // index asked for with the next "getAPInfo"
    int m_lNoAnswer = 0;         // empty replies still accepted
    bool m_bScanning = false;

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pSelectCaption;
    QPushButton *m_pReload;
    QListWidget *m_pList;
    QPushButton *m_pBack;
    QPushButton *m_pManual;
    QPushButton *m_pNext;
};
