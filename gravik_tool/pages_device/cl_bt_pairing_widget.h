// Bluetooth headset pairing page (main window page 7): the camera scans for
// headsets; the page lists the paired devices and the devices that can be
// paired (each list read one device per request), pairs the camera with a
// chosen device and removes a pairing. The scan is stopped before the page is
// left either way.
#pragma once

#include "gravik_tool/cl_base_widget.h"

#include <QMap>

class QLabel;
class QListWidget;
class QPushButton;

class ClBTPairingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // The page's delays; tests pass shorter ones.
    struct Timings {
        int usableListMs = 2000;   // from the end of the paired list to the usable list
        int pairingPollMs = 500;   // between pairing-state reads, and from success to the new reading
        int deleteReloadMs = 1000; // from a deletion to the new reading
    };

    explicit ClBTPairingWidget(QWidget *parent = nullptr);
    ClBTPairingWidget(QWidget *parent, const Timings &timings);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotPairedListChanged();
    void slotUsableListChanged();
    void slotBtnPreNext();
    void slotBtnPreBack();
    void slotBtnReload();
    void slotBtnPairing();
    void slotBtnDelete();
    void slotGetSerial();
    void slotStartScan();
    void slotStopScan();
    void slotGetBTList();
    void slotGetConnectedList();
    void slotGetPairedList();
    void slotGetParingState();

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    // Ends a request with a message: spinner hidden, controls on.
    void endWithMessage(const QString &message);
    void endQuietly();
    void onError(const QString &method, int code);
    void onAnswer(const QString &method, const QJsonObject &result);
    void onDeviceReply(const QString &method, const QJsonObject &result);
    // Sends a method whose text fits one exchange; a longer one is not sent.
    void sendFitting(const char *method);
    static void addDevice(QListWidget *pList, const QString &name, const QString &address);

    Timings m_timings;

    bool m_bScan = false;          // "enable" of "execBTScan"
    bool m_bGoingBack = false;     // leave backwards once the scan has stopped
    int m_lListIndex = 0;          // "index" of the device-list requests
    int m_lListTotal = 0;          // "total" of the last device-list reply
    QString m_strPairingAddress;   // "address" of "execBTPairing"
    QString m_strDeleteAddress;    // "address" of "deleteBTPairedDevice"
    QMap<QString, QString> m_pairedDevices;  // address to name

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pPairedCaption;
    QPushButton *m_pRescan;
    QListWidget *m_pPairedList;
    QPushButton *m_pDelete;
    QLabel *m_pUsableCaption;
    QListWidget *m_pUsableList;
    QPushButton *m_pPairing;
    QPushButton *m_pBack;
    QPushButton *m_pNext;
};
