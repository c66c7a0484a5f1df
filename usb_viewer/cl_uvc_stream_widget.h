// The USB viewer's window: a tool bar listing the attached cameras by serial
// number with their sizes and frame rates, Start/Stop, settings and About, and
// below it the live picture. It starts and stops one camera's stream, watches
// for its first picture, measures the frame rate shown and can flash the
// title bar when the rate is low.
#pragma once

#include "usb_viewer/cl_base_widget.h"
#include "usb_viewer/cl_uvc_driver.h"

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

class ClAboutWidget;
class ClIMDownload;
class ClSettingWidget;
class ClUvcDriverMorvu;
class ClUvcManager;
class ClWidgetDrawImage;
class MyComboBox;
class QComboBox;
class QPushButton;

class ClUvcStreamWidget : public ClBaseWidget {
    Q_OBJECT
public:
    enum StreamState { StateStopped = 0, StateStarting = 1, StateStreaming = 2 };

    explicit ClUvcStreamWidget(QWidget *parent = nullptr);
    ~ClUvcStreamWidget() override;

    virtual void initialize();
    virtual bool startStream(QString devicePath, int width, int height, int frameInterval);
    virtual bool stopStream();
    virtual void setStreamState(int state);
    virtual void updateControls();

    QJsonValue requestParams(QString method) override;

    // The camera list and the tool-bar boxes.
    void refreshFrameRateList();
    void setResolutionList(bool newTable);
    void setFrameRateList(bool newTable);
    // The title with the measured rate.
    void setTitleFrameRate(int rate);
    // What the monitor does during the next stream: show the rate, flash the
    // title bar below threshold percent of the selected rate. Measures anew.
    void applyMonitorSettings(bool showRate, bool flash, int threshold, int selectedFrameRate);
    // The rate below which the title bar flashes: selected * threshold / 100, fraction dropped.
    static qint32 frameRateLimit(qint32 selectedFrameRate, qint32 threshold);
    void centerIndicator();

    // What the window shows and holds, for its owner and tests.
    int streamState() const { return m_streamState; }
    ClUvcDriverMorvu *driver() const { return m_driver; }
    ClUvcManager *manager() const { return m_manager; }
    ClWidgetDrawImage *picture() const { return m_picture; }
    ClSettingWidget *settingWidget() const { return m_settingWidget; }
    ClAboutWidget *aboutWidget() const { return m_aboutWidget; }
    ClIMDownload *updater() const { return m_updater; }
    QComboBox *cameraBox() const;
    MyComboBox *resolutionBox() const { return m_resolutionBox; }
    MyComboBox *frameRateBox() const { return m_frameRateBox; }
    QPushButton *startStopButton() const { return m_startStopButton; }
    QPushButton *settingButton() const { return m_settingButton; }
    QPushButton *aboutButton() const { return m_aboutButton; }
    const QTimer &liveStartTimer() const { return m_liveStartTimer; }
    const QTimer &monitorTimer() const { return m_monitorTimer; }
    const QTimer &blinkTimer() const { return m_blinkTimer; }
    int toolBarHeight() const { return m_toolBarHeight; }
    int measuredFrameRate() const { return m_measuredFrameRate; }
    int selectedFrameRate() const { return m_selectedFrameRate; }
    quint64 frameCounter() const { return m_frameCounter; }
    QString currentSerial() const { return m_currentSerial; }
    QString currentDevicePath() const { return m_currentDevicePath; }
    QStringList listedSerials() const { return m_devicePaths.keys(); }
    QString devicePathOf(const QString &serial) const { return m_devicePaths.value(serial); }
    QString firmwareOf(const QString &serial) const { return m_firmwareVersions.value(serial); }
    int usbQualityOf(const QString &serial) const { return m_usbQualities.value(serial); }

signals:
    void sigCloseLive();
    void sigImgComming(QImage img);
    void sigError(HRESULT error);

public slots:
    void slotBtnStartStop();
    void slotImage(QImage img, double pts);
    // The picture area's new size, passed on to the capture path.
    void slotPictureResized(QSize size);
    void slotStreamEnd();
    void slotError(HRESULT error);
    void slotImgComming(QImage img);
    void slotChangedDevice();
    void slotLiveStartTimer();
    void slotResolutionChanged(QString strResolution);
    void slotUpdateEnabled(bool bEnabled);
    void slotUpdateError(QString strError);
    void slotSerialChanged(QString strSerial);
    void slotBrinkTtitleBar();
    void slotMonitorFrameRate();
    void slotFocusEvent(bool focused);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolBar();
    void connectSignals();
    // The automatic update check of the start.
    void startUpdate();
    // Sends one request to the camera the manager addresses; the reply's
    // top-level object, empty when there is none.
    QJsonObject request(const QString &method);
    // A good reply's first "result" element; false for an empty reply or an error.
    static bool goodResult(const QJsonObject &reply, QJsonObject *result);
    void clearCameraTable();
    // Ends a stream for good: the driver stopped, its thread waited for and deleted.
    void releaseDriver();
    void showParameterError();

    ClUvcDriverMorvu *m_driver = nullptr;
    ClWidgetDrawImage *m_picture;
    ClAboutWidget *m_aboutWidget = nullptr;
    ClSettingWidget *m_settingWidget = nullptr;
    QComboBox *m_cameraBox = nullptr;
    MyComboBox *m_resolutionBox = nullptr;
    MyComboBox *m_frameRateBox = nullptr;
    QPushButton *m_startStopButton = nullptr;
    QPushButton *m_aboutButton = nullptr;
    QPushButton *m_settingButton = nullptr;
    QTimer m_liveStartTimer;
    QString m_currentDevicePath;
    QString m_currentSerial;
    int m_streamState = StateStopped;
    bool m_firstFrame = false;
    int m_toolBarHeight = 0;
    ClUvcManager *m_manager = nullptr;

    // The camera table, keyed by serial number.
    QMap<QString, QString> m_devicePaths;
    QMap<QString, QString> m_firmwareVersions;
    QMap<QString, qint32> m_recWidths;
    QMap<QString, qint32> m_recHeights;
    QMap<QString, qint32> m_recFrameRates;
    QMap<QString, qint32> m_usbWidths;
    QMap<QString, qint32> m_usbHeights;
    QMap<QString, qint32> m_usbFrameRates;
    QMap<QString, qint32> m_usbQualities;

    ClIMDownload *m_updater = nullptr;

    // Frame-rate monitor.
    QTimer m_monitorTimer;   // 1000 ms
    quint64 m_frameCounter = 0;
    quint64 m_countAtLastTick = 0;
    QTimer m_blinkTimer;     // 500 ms
    qint32 m_measuredFrameRate = -1;
    qint32 m_lowThreshold = 0;
    bool m_showRate = true;
    bool m_flashTitle = false;

    qint32 m_selectedFrameRate = 0;
    qint32 m_selectedWidth = 0;
    qint32 m_selectedHeight = 0;
    QVector<QSize> m_resolutions;
    bool m_newFrameRates = false;
    QVector<qint32> m_frameRates;
};
