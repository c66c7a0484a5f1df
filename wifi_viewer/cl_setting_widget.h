// The viewer's settings dialog: frame rate in the title bar, title-bar
// flashing at a low frame rate with its threshold, and the Wi-Fi encoder
// values the window sends to the camera. Values take effect at the next Start.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class ClSettingWidget : public QDialog {
    Q_OBJECT
public:
    explicit ClSettingWidget(QWidget *parent = nullptr);

    QCheckBox *displayFrameRateBox() const { return m_pChkDisplayFrameRate; }
    QCheckBox *blinkTitleBarBox() const { return m_pChkBlinkTitleBar; }
    QLabel *thresholdLabel() const { return m_pLblThreshold; }
    QComboBox *thresholdCombo() const { return m_pCmbThreshold; }
    QLineEdit *bitrateEdit() const { return m_pEdtBitrate; }
    QSpinBox *qualitySpin() const { return m_pSpnQuality; }
    QPushButton *okButton() const { return m_pBtnOk; }
    QPushButton *cancelButton() const { return m_pBtnCancel; }

public slots:
    void slotOKClicked();
    void slotInitialize();
    void slotChkBlinkTitleBar(bool bCheckd);

private:
    QCheckBox *m_pChkDisplayFrameRate;
    QCheckBox *m_pChkBlinkTitleBar;
    QLabel *m_pLblThreshold;
    QComboBox *m_pCmbThreshold;
    QLineEdit *m_pEdtBitrate;
    QSpinBox *m_pSpnQuality;
    QPushButton *m_pBtnOk;
    QPushButton *m_pBtnCancel;
};
