// Wi-Fi stream page: page 5 of the main window (wizard flag false) and the last
// step of the network set-up wizard (wizard flag true, which changes only the
// title and the success message). The stream's resolution and frame rate and,
// where the camera offers the choice, its stream type; Decision writes them
// with "setStreamFormat" and then "setWiFiStreamType".
#pragma once

#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/pages_device/stream_format_lists.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class ClWiFiStreamWidget : public ClBaseWidget {
    Q_OBJECT
public:
    static constexpr int kNoAnswerStart = 10;
    static constexpr int kStreamTypeDelayMs = 100;

    ClWiFiStreamWidget(QWidget *parent, bool bIsWizard);

    bool isWizard() const { return m_bIsWizard; }

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

    // The page title by the wizard flag and the Wi-Fi mode; also the %1 of
    // the success message.
    QString pageTitle() const;

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnNext() override;
    void slotSetWiFiStream();
    void slotResolutionChanged(QString strResolution);
    void slotSetWiFiStreamType();

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    void refreshFrameRateList();

    const bool m_bIsWizard;

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pResolutionCaption;
    QComboBox *m_pResolution;
    QLabel *m_pFrameRateCaption;
    QComboBox *m_pFrameRate;
    QLabel *m_pStreamTypeCaption;
    QRadioButton *m_pRtsp;
    QRadioButton *m_pMjpeg;
    QButtonGroup *m_pStreamTypeGroup;
    QPushButton *m_pBack;
    QPushButton *m_pDecision;

    StreamFormatLists m_lists;
};
