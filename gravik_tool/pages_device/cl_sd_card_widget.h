// SD-card recording page (main window page 4): the recording resolution and
// frame rate, automatic deletion of old recordings and the file type. Decision
// writes them with "setStreamFormat" then "setRecordConfig".
#pragma once

#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/pages_device/stream_format_lists.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class ClSdCardWidget : public ClBaseWidget {
    Q_OBJECT
public:
    static constexpr int kNoAnswerStart = 10;

    explicit ClSdCardWidget(QWidget *parent = nullptr);

    bool setAppInfo(stAppInfo appInfo) override;
    QJsonValue requestParams(QString method) override;

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnNext() override;
    void slotSetSDCard();
    void slotResolutionChanged(QString strResolution);

protected:
    void setControlsEnabled(bool on) override;

private:
    void buildLayout();
    void refreshFrameRateList();

    QLabel *m_pTitle;
    QLabel *m_pSerialCaption;
    QLabel *m_pSerialValue;
    QLabel *m_pResolutionCaption;
    QComboBox *m_pResolution;
    QLabel *m_pFrameRateCaption;
    QComboBox *m_pFrameRate;
    QLabel *m_pAutoDeleteCaption;
    QRadioButton *m_pAutoDeleteOn;
    QRadioButton *m_pAutoDeleteOff;
    QButtonGroup *m_pAutoDeleteGroup;
    QLabel *m_pTypeCaption;
    QRadioButton *m_pTypeTs;
    QRadioButton *m_pTypeMp4;
    QButtonGroup *m_pTypeGroup;
    QLabel *m_pUnreadNote;   // shown when the camera did not report its recording settings
    QPushButton *m_pBack;
    QPushButton *m_pDecision;

    StreamFormatLists m_lists;
};
