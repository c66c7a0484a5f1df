// Wi-Fi credentials page (sub-page 1 of the network set-up wizard): the SSID
// chosen on the scan page or typed here, the key and the key mode of the
// camera's station connection. It sends nothing; it checks the input and hands
// the record on to the station network settings page, which writes it.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ClWifiSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClWifiSettingWidget(QWidget *parent = nullptr);

    bool setAppInfo(stAppInfo appInfo) override;

public slots:
    void slotBtnNext() override;
    void slotCheckUnusePass(bool bIsUnused);
    void slotCheckViewPass(bool bIsView);

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pSsidCaption;
    QLineEdit *m_pSsid;
    QLabel *m_pKeyCaption;
    QLineEdit *m_pKey;
    QCheckBox *m_pUnuse;
    QCheckBox *m_pDisplay;
    QLabel *m_pKeyModeCaption;
    QComboBox *m_pKeyMode;
    QPushButton *m_pBack;
    QPushButton *m_pNext;
};
