// The USB viewer's settings dialog: whether the measured frame rate is shown
// in the title, whether the title bar flashes at a low frame rate and below
// which share of the chosen rate, and the camera's picture quality for its
// USB stream. Values take effect at the next start.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class ClSettingWidget : public QDialog {
    Q_OBJECT
public:
    explicit ClSettingWidget(QWidget *parent = nullptr);

    QComboBox *thresholdBox() const { return m_thresholdBox; }
    QLabel *thresholdLabel() const { return m_thresholdLabel; }
    QCheckBox *displayCheckBox() const { return m_displayCheck; }
    QCheckBox *flashCheckBox() const { return m_flashCheck; }
    QSpinBox *qualitySpinBox() const { return m_qualitySpin; }

public slots:
    void slotOKClicked();
    // Reads the four settings into the widgets and shows the dialog.
    void slotInitialize();
    void slotChkBlinkTitleBar(bool bCheckd);

private:
    QLabel *m_thresholdLabel;
    QComboBox *m_thresholdBox;
    QCheckBox *m_displayCheck;
    QCheckBox *m_flashCheck;
    QLabel *m_qualityLabel;
    QSpinBox *m_qualitySpin;
};
