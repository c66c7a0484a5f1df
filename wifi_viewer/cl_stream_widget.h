// The Wi-Fi viewer's window: the camera's address, resolution, frame rate and
// stream kind; Start brings the camera's Wi-Fi stream settings into line by a
// chain of JSON-RPC requests, one at a time, and then shows the live picture
// from the RTSP decoder thread or the JPEG-over-HTTP receiver.
#pragma once

#include "wifi_viewer/cl_av_image.h"
#include "wifi_viewer/cl_base_widget.h"
#include "wifi_viewer/cl_network_acess.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

class ClAboutWidget;
class ClIMDownload;
class ClMJpegStream;
class ClSettingWidget;
class ClStreamDecoder;
class ClWidgetDrawImage;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ClStreamWidget : public ClBaseWidget {
    Q_OBJECT
public:
    enum StreamState { STATE_IDLE = 0, STATE_NEGOTIATING = 1, STATE_STREAMING = 2, STATE_STOPPING = 3 };
    enum StreamType { TYPE_RTSP = 0, TYPE_MJPEG = 1 };
    static constexpr int LIVE_START_TIMEOUT_MS = 60000;
    static constexpr int STREAM_TYPE_WAIT_MS = 2000;

    explicit ClStreamWidget(QWidget *parent = nullptr);
    ~ClStreamWidget() override;

    virtual void initialize();
    virtual bool startStream();
    virtual bool stopStream();
    virtual bool startRtsp(QString url);
    virtual bool stopRtsp();
    virtual bool startMjpeg(QString url, int fps);
    virtual bool stopMjpeg();
    virtual void setStreamState(int state);
    virtual void updateControls();

    // Request builders; each takes the next id and posts to the address typed.
    void requestWiFiStreamType();
    void requestStreamFormat();
    void requestEncodeConfig();
    void sendWiFiStreamType(int type);
    void sendStreamFormat(int width, int height, int fps);
    void sendEncodeConfig(int bitrate, int quality);

    void setTitleFrameRate(int n);

    // What the window holds, for its owner and tests.
    int streamState() const { return m_lStreamState; }
    int streamType() const { return m_lStreamType; }
    int targetFrameRate() const { return m_lTargetFps; }
    int requestId() const { return m_lRequestId; }
    int measuredFrameRate() const { return m_lMeasuredFps; }
    quint64 frameCount() const { return m_uiFrameCount; }
    int lowThreshold() const { return m_lLowThreshold; }
    int topBarHeight() const { return m_lTopBarHeight; }
    QLineEdit *addressEdit() const { return m_pEdtIpAddress; }
    QComboBox *resolutionCombo() const { return m_pCmbResolution; }
    QComboBox *frameRateCombo() const { return m_pCmbFrameRate; }
    QRadioButton *rtspRadio() const { return m_pRdoRtsp; }
    QRadioButton *mjpegRadio() const { return m_pRdoMjpeg; }
    QPushButton *startStopButton() const { return m_pBtnStartStop; }
    QPushButton *settingButton() const { return m_pBtnSetting; }
    QPushButton *aboutButton() const { return m_pBtnAbout; }
    QFrame *topBar() const { return m_pFrmSetting; }
    ClWidgetDrawImage *display() const { return m_pDisplay; }
    ClNetworkAcess &network() { return m_clNetwork; }
    ClMJpegStream *mjpegStream() const { return m_pMJpegStream; }
    ClStreamDecoder *decoder() const { return m_pDecoder; }
    ClSettingWidget *settingWidget() const { return m_pSettingWidget; }
    ClAboutWidget *aboutWidget() const { return m_pAboutWidget; }
    ClIMDownload *updater() const { return m_pUpdater; }
    QTimer *liveStartTimer() { return &m_liveStartTimer; }
    QTimer *secondTimer() { return &m_secondTimer; }
    QTimer *halfSecondTimer() { return &m_halfSecondTimer; }
    QTimer *pictureWatchdog() { return &m_pictureWatchdog; }

signals:
    void sigCloseLive();
    void sigImgComming(QImage img);

public slots:
    void slotBtnStartStop();
    void slotImage(ClAvImage clImage);
    void slotImage(QImage clImage);
    void slotStreamEnd();
    void slotError();
    void slotPictureWatchdog();
    void slotImgComming(QImage img);
    void slotLiveStartTimer();
    void slotUpdateEnabled(bool bEnabled);
    void slotUpdateError(QString strError);
    void slotChangeIpAddr(QString strIpAddr);
    void slotRecvServer(stFcgiParam qRecvData);
    void slotResolutionChanged(QString strResolution);
    void slotMonitorFrameRate();
    void slotChangeRadioBtn(bool bIsDhcp);
    void slotBrinkTtitleBar();
    void slotRecvFWVersion(stFcgiParam qRecvData);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    QWidget *buildTopBar();
    void connectAll();
    void giveWayToTexts();
    void startUpdater();
    void placeIndicator();
    bool isAddressComplete() const;
    void fillResolutions();
    void showPicture(const QImage &image);
    // Shows the message as a modal box, then enters the idle state.
    void showMessage(const QString &text);
    void failChain(const char *sourceText);
    // Rule A: compares the camera's Wi-Fi format with the choice; false when the frame-rate choice is invalid.
    bool compareStreamFormat(const QJsonObject &result, bool *equal, int *width, int *height);
    void startChosenStream();
    void postChainRequest(const QString &method, const QJsonArray &params);
    void setTitleAlert(bool on);

    // Widgets.
    QFrame *m_pFrmSetting = nullptr;
    QLineEdit *m_pEdtIpAddress = nullptr;
    QComboBox *m_pCmbResolution = nullptr;
    QComboBox *m_pCmbFrameRate = nullptr;
    QRadioButton *m_pRdoRtsp = nullptr;
    QRadioButton *m_pRdoMjpeg = nullptr;
    QPushButton *m_pBtnStartStop = nullptr;
    QPushButton *m_pBtnSetting = nullptr;
    QPushButton *m_pBtnAbout = nullptr;
    ClWidgetDrawImage *m_pDisplay = nullptr;

    int m_lStreamState = STATE_IDLE;
    int m_lStreamType = TYPE_RTSP;
    int m_lTargetFps = 0;
    int m_lRequestId = 0;
    bool m_bFirstFrame = false;
    quint64 m_uiFrameCount = 0;
    quint64 m_uiLastTickCount = 0;
    int m_lMeasuredFps = -1;
    int m_lLowThreshold = 0;
    bool m_bDisplayFrameRate = true;
    bool m_bBlinkTitleBar = false;
    QVector<QSize> m_resolutions;
    int m_lTopBarHeight = 0;

    ClNetworkAcess m_clNetwork;
    ClMJpegStream *m_pMJpegStream = nullptr;
    ClStreamDecoder *m_pDecoder = nullptr;
    ClAboutWidget *m_pAboutWidget = nullptr;
    ClSettingWidget *m_pSettingWidget = nullptr;
    ClIMDownload *m_pUpdater = nullptr;

    QTimer m_liveStartTimer;
    QTimer m_secondTimer;
    QTimer m_halfSecondTimer;
    // A stream that showed its first picture and then brings none for this
    // long has lost its camera, whatever the receiver still reports.
    QTimer m_pictureWatchdog;
};
