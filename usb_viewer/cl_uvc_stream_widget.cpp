/*
 * Runs the viewer's main window, from choosing a camera, resolution and frame rate to showing its
 * pictures. The start button moves the state from stopped to starting and has startStream open a
 * driver, send the encode settings and begin capture; the first picture moves it on to streaming.
 * A stop, an error or a missing first picture goes through stopStream, which ends capture at once
 * but leaves deleting the driver, and the return to stopped, to a later turn of the event loop.
 * The driver pointer and the stream state are shared by nearly all of these steps.
 */
#include "usb_viewer/cl_uvc_stream_widget.h"

#include "common/cl_about_widget.h"
#include "common/cl_im_download.h"
#include "common/cl_widget_draw_image.h"
#include "common/firmware/camera_api.h"
#include "common/firmware/firmware_rules.h"
#include "common/setting_files.h"
#include "platform/system/window_alert.h"
#include "usb_viewer/cl_setting_widget.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"
#include "usb_viewer/cl_uvc_manager.h"
#include "usb_viewer/my_combo_box.h"
#include "usb_viewer/usb_viewer_resources.h"
#include "usb_viewer/usb_viewer_settings.h"
#include "usb_viewer/usb_viewer_texts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The same ids as in ClUvcDriverMorvu. They must agree, because the manager lists cameras by these
// while the driver is fixed to its own.
constexpr quint16 kVendorId = 0x09A1;
constexpr quint16 kProductId = 0x0208;
// How long a started stream may go without a first picture before it is given up.
constexpr int kLiveStartMs = 10000;
constexpr int kMonitorMs = 1000;
constexpr int kBlinkMs = 500;
constexpr int kEncodeSettleMs = 500;
constexpr int kFrameIntervalUnits = 10000000;   // 100 ns units per second

const char kStartIcon[] = ":/icon/start_n";
const char kStopIcon[] = ":/icon/stop_n";

// Rounds to the nearest whole pixel, where a plain int conversion cuts off: 49.6 becomes 50 here
// and 49 there.
int nearest(double value)
{
    return int(std::lround(value));
}

} // namespace

ClUvcStreamWidget::ClUvcStreamWidget(QWidget *parent)
    : ClBaseWidget(parent)
    , m_picture(new ClWidgetDrawImage())
{
    initUsbViewerResources();
    // Qt needs the type registered under this name to carry it through queued signals between
    // threads.
    qRegisterMetaType<HRESULT>("HRESULT");

    setWindowFlags(Qt::Window);
    // Installed as the window's layout before buildToolBar runs, which fetches it back through
    // layout().
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setSpacing(0);
    pLayout->setContentsMargins(0, 0, 0, 0);

    buildToolBar();

    auto *pPictureRow = new QHBoxLayout();
    pPictureRow->addWidget(m_picture);
    pLayout->addLayout(pPictureRow);

    // These two widgets and the manager are created without a parent, so Qt does not delete them;
    // the destructor does.
    m_aboutWidget = new ClAboutWidget(nullptr, AboutProgram::UsbViewer);
    m_settingWidget = new ClSettingWidget(nullptr);
    m_manager = new ClUvcManager(kVendorId, kProductId);
    m_liveStartTimer.setSingleShot(true);
    m_liveStartTimer.setInterval(kLiveStartMs);
    m_updater = new ClIMDownload(this, ClIMDownload::UsbViewer);
    // Comes after the objects above exist, since it connects to each of them.
    connectSignals();

    if (readAutoUpdate())
        startUpdate();

    // Qt's default coarse timers may be off by 5 percent, up to 50 ms on this one-second tick;
    // precise ones keep to milliseconds.
    m_monitorTimer.setTimerType(Qt::PreciseTimer);
    m_monitorTimer.setInterval(kMonitorMs);
    m_blinkTimer.setTimerType(Qt::PreciseTimer);
    m_blinkTimer.setInterval(kBlinkMs);
    connect(&m_monitorTimer, &QTimer::timeout, this, &ClUvcStreamWidget::slotMonitorFrameRate);
    connect(&m_blinkTimer, &QTimer::timeout, this, &ClUvcStreamWidget::slotBrinkTtitleBar);

    m_resolutions = RESOLUTIONS_OLD;
    m_newFrameRates = false;
    m_frameRates = FRAME_RATES_OLD;
    m_measuredFrameRate = -1;
    m_lowThreshold = 0;
}

ClUvcStreamWidget::~ClUvcStreamWidget()
{
    // The driver goes first, while the widgets and objects its signals lead to are still there.
    releaseDriver();
    delete m_aboutWidget;
    delete m_settingWidget;
    delete m_manager;
}

void ClUvcStreamWidget::buildToolBar()
{
    const double s = m_scale;
    auto *pSerialLabel = new QLabel(trCommon(TEXT_SERIAL_NUMBER), this);
    m_cameraBox = new QComboBox(this);
    m_cameraBox->setView(new QListView(m_cameraBox));
    m_cameraBox->setFixedSize(int(140 * s), int(25 * s));

    auto *pResolutionLabel = new QLabel(trCommon(TEXT_RESOLUTION), this);
    m_resolutionBox = new MyComboBox(this);
    m_resolutionBox->setView(new QListView(m_resolutionBox));
    m_resolutionBox->setFixedSize(int(140 * s), int(25 * s));
    // The text has the form width, x, height, and slotBtnStartStop splits it at the x again, so
    // the two must change together.
    for (const QSize &size : RESOLUTIONS_OLD)
        m_resolutionBox->addItem(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));

    auto *pFrameRateLabel = new QLabel(trCommon(TEXT_FRAMERATE), this);
    m_frameRateBox = new MyComboBox(this);
    m_frameRateBox->setView(new QListView(m_frameRateBox));
    m_frameRateBox->setFixedSize(int(80 * s), int(25 * s));

    m_startStopButton = new QPushButton(trCommon(TEXT_START), this);
    m_startStopButton->setFixedSize(nearest(140 * s), nearest(40 * s));
    m_startStopButton->setIcon(QIcon(QLatin1String(kStartIcon)));
    m_startStopButton->setIconSize(QSize(35, 35));

    m_settingButton = new QPushButton(this);
    m_settingButton->setFixedSize(32, 32);
    m_settingButton->setStyleSheet(QStringLiteral(
        "QPushButton {border-image: url(:/icon/setting_n);background-color:#44494d;}"
        "QPushButton:hover {border-image: url(:/icon/setting_h);}"
        "QPushButton:disabled {border-image: url(:/icon/setting_d);}"
        "QPushButton:pressed {border-image: url(:/icon/setting_c);}"));
    m_aboutButton = new QPushButton(this);
    m_aboutButton->setFixedSize(32, 32);
    m_aboutButton->setStyleSheet(QStringLiteral(
        "QPushButton {border-image: url(:/icon/info_n);background-color:#44494d;}"
        "QPushButton:hover {border-image: url(:/icon/info_h);}"
        "QPushButton:disabled {border-image: url(:/icon/info_d);}"
        "QPushButton:pressed {border-image: url(:/icon/info_c);}"));

    auto *pFrame = new QFrame(this);
    pFrame->setObjectName(QStringLiteral("frmSetting"));
    pFrame->setStyleSheet(QStringLiteral("#frmSetting {background:#44494d;}"));
    auto *pBar = new QHBoxLayout(pFrame);
    pBar->setContentsMargins(10, 4, 10, 4);
    // The casts give the list a single element type; without them the loop could not deduce one
    // from labels and combo boxes.
    for (QWidget *widget : {static_cast<QWidget *>(pSerialLabel), static_cast<QWidget *>(m_cameraBox),
                            static_cast<QWidget *>(pResolutionLabel), static_cast<QWidget *>(m_resolutionBox),
                            static_cast<QWidget *>(pFrameRateLabel), static_cast<QWidget *>(m_frameRateBox)}) {
        pBar->addWidget(widget);
        pBar->addSpacing(10);
    }
    pBar->addWidget(m_startStopButton);
    pBar->addStretch();
    pBar->addWidget(m_settingButton);
    pBar->addWidget(m_aboutButton);
    // Kept for centerIndicator, which adds it because the picture starts below the bar.
    m_toolBarHeight = pBar->maximumSize().height();

    // The cast holds only because the constructor installs a QVBoxLayout. Added before the picture
    // row, the bar ends up on top.
    static_cast<QVBoxLayout *>(layout())->addWidget(pFrame);
}

void ClUvcStreamWidget::connectSignals()
{
    connect(m_startStopButton, &QPushButton::clicked, this, &ClUvcStreamWidget::slotBtnStartStop);
    connect(m_picture, &ClWidgetDrawImage::sigResized, this, &ClUvcStreamWidget::slotPictureResized);
    connect(this, &ClUvcStreamWidget::sigError, this, &ClUvcStreamWidget::slotError);
    // Sender and receiver are the same object, so in its own thread the slot runs inside the emit
    // and the state has changed before slotImage goes on.
    connect(this, &ClUvcStreamWidget::sigImgComming, this, &ClUvcStreamWidget::slotImgComming);
    connect(m_manager, &ClUvcManager::sigChangedDevice, this, &ClUvcStreamWidget::slotChangedDevice);
    connect(&m_liveStartTimer, &QTimer::timeout, this, &ClUvcStreamWidget::slotLiveStartTimer);
    connect(m_resolutionBox, &QComboBox::currentTextChanged, this, &ClUvcStreamWidget::slotResolutionChanged);
    connect(m_aboutWidget, &ClAboutWidget::sigUpdateEnabled, this, &ClUvcStreamWidget::slotUpdateEnabled);
    connect(m_updater, &ClDownload::sigError, this, &ClUvcStreamWidget::slotUpdateError);
    connect(m_cameraBox, &QComboBox::currentTextChanged, this, &ClUvcStreamWidget::slotSerialChanged);
    connect(m_resolutionBox, &MyComboBox::focused, this, &ClUvcStreamWidget::slotFocusEvent);
    connect(m_frameRateBox, &MyComboBox::focused, this, &ClUvcStreamWidget::slotFocusEvent);
    connect(m_aboutButton, &QPushButton::clicked, m_aboutWidget, &QWidget::show);
    connect(m_settingButton, &QPushButton::clicked, m_settingWidget, &ClSettingWidget::slotInitialize);
}

void ClUvcStreamWidget::startUpdate()
{
    QStringList arguments;
    // The arguments, the path flag and the product version are set before requestUpdate starts the
    // work.
    arguments << QStringLiteral("-a") << QStringLiteral("-u") << QLatin1String(UPDATE_DESCRIPTION_PATH);
    m_updater->lNoDefaultPath = 0;
    m_updater->strProductVersion = readProductVersion(QLatin1String(USB_VIEWER_VERSION));
    m_updater->requestUpdate(arguments);
}

QComboBox *ClUvcStreamWidget::cameraBox() const
{
    return m_cameraBox;
}

// Only the encode configuration carries parameters, the stored quality; for other methods the
// result is a null JSON value.
QJsonValue ClUvcStreamWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_ENCODE_CONFIG))
        return QJsonObject{{QStringLiteral("uvc_quality"), readUsbQuality()}};
    return QJsonValue();
}

void ClUvcStreamWidget::initialize()
{
    setStreamState(StateStopped);
    refreshFrameRateList();
    clearCameraTable();
    m_currentDevicePath.clear();
    m_currentSerial.clear();
    // Must come last: the manager emits its change signal during this call, so slotChangedDevice
    // runs against the table cleared above and not against old entries.
    m_manager->initialize();
}

// One button serves as both start and stop, told apart by the stream state. Each failing path
// shows an error and goes back to stopped, so that the controls become usable again.
void ClUvcStreamWidget::slotBtnStartStop()
{
    refreshFrameRateList();
    if (m_streamState == StateStreaming) {
        stopStream();
        return;
    }
    // A click between start and first picture has no effect; the time-out or an error ends that
    // phase.
    if (m_streamState == StateStarting)
        return;
    setStreamState(StateStarting);

    const QString serial = m_cameraBox->currentText();
    // The text must still be a key of the device table, as the path to open is looked up by it.
    if (serial.isEmpty() || !m_devicePaths.contains(serial)) {
        showParameterError();
        setStreamState(StateStopped);
        return;
    }
    m_currentSerial = serial;
    m_currentDevicePath = m_devicePaths.value(serial);

    QString resolution = m_resolutionBox->currentText();
    // With the spaces removed, "1280 x 720" splits into 1280 and 720. A missing or unreadable part
    // becomes 0 and is passed on as such.
    resolution.remove(QLatin1Char(' '));
    const QStringList parts = resolution.split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    const int width = parts.value(0).toInt();
    const int height = parts.value(1).toInt();

    const int index = m_frameRateBox->currentIndex();
    // The index is -1 when nothing is selected; the upper test guards the list, which is kept
    // apart from the box.
    if (index < 0 || index >= m_frameRates.size()) {
        showParameterError();
        setStreamState(StateStopped);
        return;
    }
    m_selectedFrameRate = m_frameRates.at(index);
    m_selectedWidth = width;
    m_selectedHeight = height;
    // Time per picture in 100 ns units, rounded down: 30 pictures a second give 333333, and 25
    // give 400000.
    const int frameInterval = kFrameIntervalUnits / m_selectedFrameRate;

    if (startStream(m_currentDevicePath, width, height, frameInterval)) {
        // Arms slotImage to announce the next picture as the first one, which also stops the watch
        // started here.
        m_firstFrame = false;
        m_liveStartTimer.start(kLiveStartMs);
    } else {
        showParameterError();
        setStreamState(StateStopped);
    }
}

// Opens the camera, sets its quality and starts capture, in that order. Once the driver is
// created, each failure releases it again, so a later attempt can start afresh.
bool ClUvcStreamWidget::startStream(QString devicePath, int width, int height, int frameInterval)
{
    // A driver still present means a stream is running or its deferred end has not come yet; a
    // second one is not created beside it.
    if (m_driver)
        return false;
    m_driver = new ClUvcDriverMorvu();
    // The driver gets the picture's present size here; later changes reach it through
    // slotPictureResized.
    m_driver->setShownSize(m_picture->size());
    m_driver->setDevicePath(devicePath);
    if (!m_driver->openDevice()) {
        releaseDriver();
        return false;
    }

    const QJsonObject reply = request(QString::fromLatin1(METHOD_SET_ENCODE_CONFIG));
    // An empty reply means that no answer came, an error member that the camera refused; neither
    // leads to a stream.
    if (reply.isEmpty() || reply.contains(QStringLiteral("error"))) {
        releaseDriver();
        return false;
    }

    // Gives the camera time to take the new quality.
    QThread::msleep(kEncodeSettleMs);

    // A camera that offers no format fails like one that refuses the format.
    const QList<stFormatInfo> formats = m_driver->formatList();
    bool started = false;
    if (!formats.isEmpty()) {
        // Only the first offered format is tried, with the chosen size and interval.
        m_driver->setFormatParams(formats.first().nFormatCode, width, height, qint64(frameInterval));
        started = m_driver->startCapture();
    }
    if (!started) {
        releaseDriver();
        showMessage(trCommon(TEXT_RESOLUTION_NOT_SUPPORTED), QMessageBox::NoIcon);
        return false;
    }

    // Connected only after capture has started, so a failed start cannot also reach slotError and
    // report twice.
    connect(m_driver, &ClUvcDriver::sigImage, this, &ClUvcStreamWidget::slotImage);
    connect(m_driver, &ClUvcDriver::sigError, this, &ClUvcStreamWidget::slotError);

    applyMonitorSettings(readDisplayFrameRate(), readBlinkTitleBar(), readFrameRateLowThreshold(),
                         m_selectedFrameRate);
    m_monitorTimer.start();
    m_blinkTimer.start();
    return true;
}

// Ends capture and resets the window, but the driver object lives on until slotStreamEnd. False
// means there was no driver to stop.
bool ClUvcStreamWidget::stopStream()
{
    if (!m_driver)
        return false;
    // Detached before stopping, so that pictures and errors raised while capture winds down no
    // longer reach this window.
    disconnect(m_driver, &ClUvcDriver::sigImage, this, &ClUvcStreamWidget::slotImage);
    disconnect(m_driver, &ClUvcDriver::sigError, this, &ClUvcStreamWidget::slotError);
    m_driver->stopCapture();
    // Deferred to the event loop because slotError may be running inside a signal of this very
    // driver, which must not be deleted during its own emit.
    QTimer::singleShot(0, this, &ClUvcStreamWidget::slotStreamEnd);
    m_picture->setImage(QImage());
    m_monitorTimer.stop();
    m_blinkTimer.stop();
    // No stream is left for the first-picture watch to report on.
    m_liveStartTimer.stop();
    platform::setWindowAlert(this, false);
    setWindowTitle(usbViewerPlainTitle());
    return true;
}

// May be called with no driver, as deleting null does nothing. Setting the pointer to null
// matters, since startStream, stopStream and slotPictureResized all test it.
void ClUvcStreamWidget::releaseDriver()
{
    // The driver's destruction ends streaming and waits for its thread.
    delete m_driver;
    m_driver = nullptr;
}

// Only now does the state become stopped, so the start button cannot begin a new stream while the
// old driver still exists.
void ClUvcStreamWidget::slotStreamEnd()
{
    releaseDriver();
    setStreamState(StateStopped);
}

void ClUvcStreamWidget::slotImage(QImage img, double pts)
{
    Q_UNUSED(pts);
    // Announced once per stream; slotBtnStartStop resets the flag after a successful start.
    if (!m_firstFrame) {
        emit sigImgComming(img);
        m_firstFrame = true;
    }
    m_picture->setImage(img);
    // Counts shown pictures as the basis for the frame rate monitor.
    ++m_frameCounter;
}

void ClUvcStreamWidget::slotPictureResized(QSize size)
{
    // Without a stream there is nothing to tell; startStream gives a new driver the current size
    // itself.
    if (m_driver)
        m_driver->setShownSize(size);
}

void ClUvcStreamWidget::slotImgComming(QImage img)
{
    Q_UNUSED(img);
    // The first picture arrived in time, so the watch must not fire later and stop a working
    // stream.
    if (m_liveStartTimer.isActive())
        m_liveStartTimer.stop();
    setStreamState(StateStreaming);
}

void ClUvcStreamWidget::slotLiveStartTimer()
{
    // The stream is stopped before the message is shown, here and in slotError, so nothing keeps
    // running behind it.
    stopStream();
    showParameterError();
}

void ClUvcStreamWidget::slotError(HRESULT error)
{
    Q_UNUSED(error);
    stopStream();
    showParameterError();
}

void ClUvcStreamWidget::showParameterError()
{
    showMessage(trCommon(TEXT_PARAMETER_ERROR), QMessageBox::NoIcon);
}

// The controls are derived from the state, so a change made here keeps the two in step.
void ClUvcStreamWidget::setStreamState(int state)
{
    m_streamState = state;
    updateControls();
}

// Stopped enables the choices, and the button if a camera is listed; starting disables everything
// and shows the indicator; streaming leaves only the stop button enabled.
void ClUvcStreamWidget::updateControls()
{
    const bool stopped = m_streamState == StateStopped;
    if (m_streamState == StateStarting) {
        centerIndicator();
        setIndicatorHidden(false);
    } else {
        setIndicatorHidden(true);
    }
    m_cameraBox->setEnabled(stopped);
    m_resolutionBox->setEnabled(stopped);
    m_frameRateBox->setEnabled(stopped);
    if (stopped)
        m_startStopButton->setEnabled(m_cameraBox->count() > 0);
    else
        m_startStopButton->setEnabled(m_streamState == StateStreaming);
    m_settingButton->setEnabled(stopped);
    m_aboutButton->setEnabled(stopped);
    m_startStopButton->setText(trCommon(stopped ? TEXT_START : TEXT_STOP));
    m_startStopButton->setIcon(QIcon(QLatin1String(stopped ? kStartIcon : kStopIcon)));
}

void ClUvcStreamWidget::centerIndicator()
{
    // A picture of 800 by 600 below a bar 48 high puts the indicator at 250, 218: 400 less 150,
    // and 300 plus 48 less 130.
    moveIndicator(m_picture->width() / 2 - 150, m_picture->height() / 2 + m_toolBarHeight - 130);
}

void ClUvcStreamWidget::resizeEvent(QResizeEvent *event)
{
    centerIndicator();
    ClBaseWidget::resizeEvent(event);
}

// Asks before closing. On No the event is ignored and the window stays open, with nothing saved
// and the stream untouched.
void ClUvcStreamWidget::closeEvent(QCloseEvent *event)
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), trCommon(TEXT_EXIT_QUESTION),
                    QMessageBox::Yes | QMessageBox::No, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.button(QMessageBox::Yes)->setText(trCommon(TEXT_YES));
    box.button(QMessageBox::No)->setText(trCommon(TEXT_NO));
    box.setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    if (box.exec() == QMessageBox::No) {
        event->ignore();
        return;
    }
    writeWindowState(saveGeometry(), isMaximized());
    emit sigCloseLive();
    // A running stream ends here, its thread waited for, before anything is freed.
    if (m_driver) {
        stopStream();
        // Called directly, because the deferred call would come only after the close. When that
        // one runs later, it finds no driver left to delete.
        slotStreamEnd();
    }
    ClBaseWidget::closeEvent(event);
}

void ClUvcStreamWidget::slotUpdateEnabled(bool bEnabled)
{
    // Only stores the choice; the constructor reads it at the next start, so no update begins or
    // ends here.
    writeAutoUpdate(bEnabled);
}

void ClUvcStreamWidget::slotUpdateError(QString strError)
{
    Q_UNUSED(strError);
    // A failed update is closed without a message and does not disturb the viewer.
    m_updater->closeUpdate();
}
