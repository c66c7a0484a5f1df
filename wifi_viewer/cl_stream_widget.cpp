// The window's construction, its controls in each state, and its updater and
// About hooks.
#include "wifi_viewer/cl_stream_widget.h"

#include "common/cl_about_widget.h"
#include "common/cl_progress_indicator.h"
#include "common/cl_im_download.h"
#include "common/cl_widget_draw_image.h"
#include "common/ipv4_regexp.h"
#include "common/setting_files.h"
#include "common/firmware/camera_api.h"
#include "common/firmware/firmware_rules.h"
#include "wifi_viewer/cl_mjpeg_stream.h"
#include "wifi_viewer/cl_setting_widget.h"
#include "wifi_viewer/cl_stream_decoder.h"
#include "wifi_viewer/wifi_settings.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QVBoxLayout>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The process-wide network set-up of the decoder library, done once by the
// first window's initialize().
bool networkSetUp = false;

// arg() fills in all four places: the name "setting" gives :/icon/setting_n, and _h, _d and _c for
// hover, disabled and pressed. The pressed rule comes after hover because both apply while the
// mouse holds the button down, and the later one wins.
QPushButton *imageButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(32, 32);
    button->setStyleSheet(QStringLiteral("QPushButton {border-image: url(:/icon/%1_n);background-color:#44494d;}"
                                         "QPushButton:hover {border-image: url(:/icon/%1_h);}"
                                         "QPushButton:disabled {border-image: url(:/icon/%1_d);}"
                                         "QPushButton:pressed {border-image: url(:/icon/%1_c);}")
                              .arg(name));
    return button;
}

} // namespace

ClStreamWidget::ClStreamWidget(QWidget *parent)
    : ClBaseWidget(parent)
    , m_resolutions(RESOLUTIONS_NEW)
    , m_pMJpegStream(new ClMJpegStream())
{
    // These two windows have no parent that would delete them, so the destructor does.
    m_pAboutWidget = new ClAboutWidget(nullptr, AboutProgram::WiFiViewer);
    m_pSettingWidget = new ClSettingWidget();
    m_pUpdater = new ClIMDownload(this, ClIMDownload::WifiViewer);

    m_liveStartTimer.setSingleShot(true);
    m_liveStartTimer.setInterval(LIVE_START_TIMEOUT_MS);
    m_pictureWatchdog.setSingleShot(true);
    m_pictureWatchdog.setInterval(ClMJpegStream::WATCHDOG_MS);
    m_secondTimer.setTimerType(Qt::PreciseTimer);
    m_secondTimer.setInterval(1000);
    m_halfSecondTimer.setTimerType(Qt::PreciseTimer);
    m_halfSecondTimer.setInterval(500);

    // The order counts. connectAll needs the widgets that buildLayout makes. fillResolutions comes
    // after the connections, so that its first entry becomes current and slotResolutionChanged
    // fills the frame-rate list. giveWayToTexts measures the filled lists and therefore follows.
    buildLayout();
    connectAll();
    fillResolutions();
    giveWayToTexts();
    // The bar's height (its tallest item and margins): the spinner is placed
    // below it.
    m_lTopBarHeight = m_pFrmSetting->layout()->maximumSize().height();

    if (readAutoUpdate())
        startUpdater();
}

ClStreamWidget::~ClStreamWidget()
{
    // Goes first: its destructor waits for the decoder thread, which must not be using the network
    // when avformat_network_deinit runs.
    delete m_pDecoder;
    m_pDecoder = nullptr;
    if (networkSetUp) {
        avformat_network_deinit();
        // Cleared so that the initialize() of a later window sets the network up again.
        networkSetUp = false;
    }
    if (m_pMJpegStream->isRunning())
        m_pMJpegStream->stopJpegStream();
    delete m_pMJpegStream;
    delete m_pAboutWidget;
    delete m_pSettingWidget;
}

void ClStreamWidget::buildLayout()
{
    auto *pOuter = new QVBoxLayout(this);
    pOuter->setSpacing(0);
    pOuter->setContentsMargins(0, 0, 0, 0);
    pOuter->addWidget(buildTopBar());

    auto *pPicture = new QHBoxLayout();
    m_pDisplay = new ClWidgetDrawImage(this);
    pPicture->addWidget(m_pDisplay);
    pOuter->addLayout(pPicture);
    setWindowFlags(Qt::Window);
    // Children created later lie on top of earlier ones. Without this, the bar and the display
    // made above would cover the spinner.
    m_pIndicator->raise();
}

QWidget *ClStreamWidget::buildTopBar()
{
    m_pFrmSetting = new QFrame(this);
    m_pFrmSetting->setObjectName(QStringLiteral("frmSetting"));
    m_pFrmSetting->setStyleSheet(QStringLiteral("#frmSetting {background:#44494d;}"));
    auto *pBar = new QHBoxLayout(m_pFrmSetting);
    pBar->setContentsMargins(10, 4, 10, 4);
    pBar->setSpacing(0);

    const double dScale = m_scale;
    // The two differ where scaling leaves a fraction: at a scale of 1.5, 25 becomes 37.5, which
    // truncated makes 37 and nearest makes 38.
    auto truncated = [dScale](int size) { return int(size * dScale); };
    auto nearest = [dScale](int size) { return qRound(size * dScale); };

    m_pEdtIpAddress = new QLineEdit(m_pFrmSetting);
    m_pEdtIpAddress->setFixedSize(truncated(150), 25);
    // The validator refuses characters that cannot belong to an address but lets a partial one
    // stand, so Start depends on a full match as well.
    m_pEdtIpAddress->setValidator(new QRegExpValidator(QRegExp(IPV4_REGEXP), m_pEdtIpAddress));

    m_pCmbResolution = new QComboBox(m_pFrmSetting);
    m_pCmbResolution->setView(new QListView(m_pCmbResolution));
    m_pCmbResolution->setFixedSize(truncated(140), truncated(25));

    m_pCmbFrameRate = new QComboBox(m_pFrmSetting);
    m_pCmbFrameRate->setView(new QListView(m_pCmbFrameRate));
    m_pCmbFrameRate->setFixedSize(truncated(80), truncated(25));

    auto *pRadios = new QVBoxLayout();
    pRadios->setContentsMargins(0, 0, 0, 0);
    pRadios->setSpacing(0);
    m_pRdoRtsp = new QRadioButton(tr("RTSP"), m_pFrmSetting);
    m_pRdoMjpeg = new QRadioButton(tr("MJPEG"), m_pFrmSetting);
    pRadios->addWidget(m_pRdoRtsp);
    pRadios->addWidget(m_pRdoMjpeg);
    // Nothing is connected yet, so this does not reach slotChangeRadioBtn; initialize() sets
    // m_lStreamType from the stored choice.
    m_pRdoRtsp->setChecked(true);

    m_pBtnStartStop = new QPushButton(QIcon(QStringLiteral(":/icon/start_n")), tr("Start"), m_pFrmSetting);
    m_pBtnStartStop->setFixedSize(nearest(140), nearest(40));
    m_pBtnStartStop->setIconSize(QSize(35, 35));

    m_pBtnSetting = imageButton(QStringLiteral("setting"), m_pFrmSetting);
    m_pBtnAbout = imageButton(QStringLiteral("info"), m_pFrmSetting);

    pBar->addWidget(new QLabel(tr("Ip Address"), m_pFrmSetting));
    pBar->addSpacing(10);
    pBar->addWidget(m_pEdtIpAddress);
    pBar->addSpacing(10);
    pBar->addWidget(new QLabel(tr("Resolution"), m_pFrmSetting));
    pBar->addSpacing(10);
    pBar->addWidget(m_pCmbResolution);
    pBar->addSpacing(10);
    pBar->addWidget(new QLabel(tr("Framerate"), m_pFrmSetting));
    pBar->addSpacing(10);
    pBar->addWidget(m_pCmbFrameRate);
    pBar->addSpacing(10);
    pBar->addLayout(pRadios);
    pBar->addSpacing(10);
    pBar->addWidget(m_pBtnStartStop);
    // The stretch takes up the spare width and keeps the last two buttons at the right edge.
    pBar->addStretch();
    pBar->addWidget(m_pBtnSetting);
    pBar->addWidget(m_pBtnAbout);

    return m_pFrmSetting;
}

void ClStreamWidget::giveWayToTexts()
{
    // The bar's sizes hold unless a text (in the style and language in use)
    // needs more room.
    for (QWidget *pWidget : {static_cast<QWidget *>(m_pCmbResolution),
                             static_cast<QWidget *>(m_pCmbFrameRate), static_cast<QWidget *>(m_pBtnStartStop)})
        pWidget->setFixedSize(pWidget->size().expandedTo(pWidget->sizeHint()));
}

void ClStreamWidget::connectAll()
{
    connect(m_pEdtIpAddress, &QLineEdit::textChanged, this, &ClStreamWidget::slotChangeIpAddr);
    connect(m_pBtnStartStop, &QPushButton::clicked, this, &ClStreamWidget::slotBtnStartStop);
    connect(this, &ClStreamWidget::sigImgComming, this, &ClStreamWidget::slotImgComming);
    connect(m_pCmbResolution, &QComboBox::currentTextChanged, this, &ClStreamWidget::slotResolutionChanged);
    // One connection covers both radio buttons. They share a parent and exclude each other, so
    // choosing MJPEG unchecks RTSP and arrives here as false.
    connect(m_pRdoRtsp, &QRadioButton::toggled, this, &ClStreamWidget::slotChangeRadioBtn);
    connect(m_pAboutWidget, &ClAboutWidget::sigUpdateEnabled, this, &ClStreamWidget::slotUpdateEnabled);
    connect(m_pBtnAbout, &QPushButton::clicked, m_pAboutWidget, &QWidget::show);
    connect(m_pBtnSetting, &QPushButton::clicked, m_pSettingWidget, &ClSettingWidget::slotInitialize);
    connect(&m_liveStartTimer, &QTimer::timeout, this, &ClStreamWidget::slotLiveStartTimer);
    connect(&m_pictureWatchdog, &QTimer::timeout, this, &ClStreamWidget::slotPictureWatchdog);
    connect(m_pUpdater, &ClDownload::sigError, this, &ClStreamWidget::slotUpdateError);
    connect(&m_clNetwork, &ClNetworkAcess::sigRecvServer, this, &ClStreamWidget::slotRecvServer);
    // slotImage is overloaded; QOverload names the version that takes a QImage.
    connect(m_pMJpegStream, &ClMJpegStream::sigImage, this, QOverload<QImage>::of(&ClStreamWidget::slotImage));
    connect(m_pMJpegStream, &ClMJpegStream::sigError, this, &ClStreamWidget::slotError);
    connect(&m_secondTimer, &QTimer::timeout, this, &ClStreamWidget::slotMonitorFrameRate);
    connect(&m_halfSecondTimer, &QTimer::timeout, this, &ClStreamWidget::slotBrinkTtitleBar);
}

void ClStreamWidget::startUpdater()
{
    QStringList clArguments;
    clArguments << QStringLiteral("-a") << QStringLiteral("-u") << QLatin1String(UPDATE_DESCRIPTION_PATH);
    m_pUpdater->lNoDefaultPath = 0;
    m_pUpdater->strProductVersion = readProductVersion(QLatin1String(WIFI_VIEWER_VERSION));
    m_pUpdater->requestUpdate(clArguments);
}

// Appends in the order of the table, so that an entry's index is also its index in m_resolutions.
// slotResolutionChanged relies on this, which is why the list has to be empty before a refill.
void ClStreamWidget::fillResolutions()
{
    for (const QSize &size : qAsConst(m_resolutions))
        m_pCmbResolution->addItem(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

void ClStreamWidget::initialize()
{
    const LastStreamChoice choice = readLastStreamChoice();
    m_pEdtIpAddress->setText(choice.ipAddress);
    if (choice.resolutionText.isEmpty()) {
        // The key of an older release: an index into its table. Outside it,
        // the current entry stays.
        if (choice.resolution >= 0 && choice.resolution < RESOLUTIONS_OLD.size()) {
            const QSize size = RESOLUTIONS_OLD.at(choice.resolution);
            m_pCmbResolution->setCurrentText(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        }
    } else {
        // Selects the entry with this text; if the list has none, the current entry stays.
        m_pCmbResolution->setCurrentText(choice.resolutionText);
    }
    // Set after the resolution, because a change of resolution adds and removes frame-rate entries
    // and could move the one this index means.
    m_pCmbFrameRate->setCurrentIndex(choice.frameRate);
    // Any stored type other than TYPE_RTSP selects MJPEG. RTSP is then unchecked, and
    // slotChangeRadioBtn puts TYPE_MJPEG into the field.
    m_lStreamType = choice.streamType;
    if (m_lStreamType != TYPE_RTSP)
        m_pRdoMjpeg->setChecked(true);
    else
        m_pRdoRtsp->setChecked(true);

    m_clNetwork.createManager();
    setStreamState(STATE_IDLE);
    if (!networkSetUp) {
        ClStreamDecoder::initFfmpeg();
        networkSetUp = true;
    }
    setWindowTitle(wifiViewerTitle());
}

// True only for a whole address: "192.168." is allowed while typing but does not match here.
bool ClStreamWidget::isAddressComplete() const
{
    return QRegExp(IPV4_REGEXP).exactMatch(m_pEdtIpAddress->text());
}

// Change the state through this method: setting the field alone would leave the controls as they
// were in the former state.
void ClStreamWidget::setStreamState(int state)
{
    m_lStreamState = state;
    updateControls();
}

// Derives every control from the state alone, so it can be called at any time. When idle, all
// inputs are open and Start waits for a complete address. While negotiating or stopping,
// everything is locked and the spinner shows. While streaming, only Stop can be used. Any other
// state locks everything without a spinner.
void ClStreamWidget::updateControls()
{
    const bool bIdle = m_lStreamState == STATE_IDLE;
    const bool bBusy = m_lStreamState == STATE_NEGOTIATING || m_lStreamState == STATE_STOPPING;
    if (bBusy) {
        placeIndicator();
        setIndicatorHidden(false);
    } else {
        setIndicatorHidden(true);
    }
    m_pEdtIpAddress->setEnabled(bIdle);
    if (bIdle) {
        m_pBtnStartStop->setEnabled(isAddressComplete());
        m_pBtnStartStop->setText(tr("Start"));
        m_pBtnStartStop->setIcon(QIcon(QStringLiteral(":/icon/start_n")));
    } else {
        m_pBtnStartStop->setEnabled(m_lStreamState == STATE_STREAMING);
        m_pBtnStartStop->setText(tr("Stop"));
        m_pBtnStartStop->setIcon(QIcon(QStringLiteral(":/icon/stop_n")));
    }
    for (QWidget *pWidget : {static_cast<QWidget *>(m_pBtnSetting), static_cast<QWidget *>(m_pBtnAbout),
                             static_cast<QWidget *>(m_pCmbResolution), static_cast<QWidget *>(m_pCmbFrameRate),
                             static_cast<QWidget *>(m_pRdoRtsp), static_cast<QWidget *>(m_pRdoMjpeg)})
        pWidget->setEnabled(bIdle);
}

// The display starts below the bar, so the bar's height is added to reach window coordinates. A
// display of 1280x720 under a bar of 50 gives x = 640 - 150 = 490 and y = 360 + 50 - 130 = 280.
void ClStreamWidget::placeIndicator()
{
    moveIndicator(m_pDisplay->width() / 2 - 150, m_pDisplay->height() / 2 + m_lTopBarHeight - 130);
}

void ClStreamWidget::resizeEvent(QResizeEvent *event)
{
    // The spinner is placed by hand and not by a layout, so each new window size has to move it,
    // whether it shows or not.
    placeIndicator();
    QWidget::resizeEvent(event);
}

void ClStreamWidget::slotChangeIpAddr(QString strIpAddr)
{
    // A complete address is not enough while the state is busy: the button stays off until the
    // stream is idle or running, as in updateControls.
    if (QRegExp(IPV4_REGEXP).exactMatch(strIpAddr))
        m_pBtnStartStop->setEnabled(m_lStreamState == STATE_IDLE || m_lStreamState == STATE_STREAMING);
    else
        m_pBtnStartStop->setEnabled(false);
}

// The argument is the checked state of the RTSP button: true selects RTSP, false MJPEG.
void ClStreamWidget::slotChangeRadioBtn(bool bIsDhcp)
{
    m_lStreamType = bIsDhcp ? TYPE_RTSP : TYPE_MJPEG;
}

void ClStreamWidget::slotResolutionChanged(QString strResolution)
{
    Q_UNUSED(strResolution)
    const int index = m_pCmbResolution->currentIndex();
    // The index is -1 while the list is empty; the frame rates then stay as they are.
    if (index < 0 || index >= m_resolutions.size())
        return;
    const int count = m_resolutions.at(index) == QSize(1920, 1080) ? 6 : 7;
    QStringList tableTexts;
    for (qint32 fps : FRAME_RATES_NEW)
        tableTexts << QStringLiteral("%1 fps").arg(fps);
    QStringList listTexts;
    for (int i = 0; i < m_pCmbFrameRate->count(); ++i)
        listTexts << m_pCmbFrameRate->itemText(i);
    // The list is edited in place and not refilled, so the chosen frame rate survives unless its
    // own entry is removed.
    const FrameRateListEdits edits = frameRateListEdits(listTexts, tableTexts, count, Qt::CaseInsensitive);
    for (const QString &text : edits.append)
        m_pCmbFrameRate->addItem(text);
    for (const QString &text : edits.remove) {
        // Looked up anew for each text, since every removal shifts the entries behind it.
        // MatchFixedString ignores case, like the comparison that produced the edits.
        const int at = m_pCmbFrameRate->findText(text, Qt::MatchFixedString);
        if (at >= 0)
            m_pCmbFrameRate->removeItem(at);
    }
}

// Chooses the resolution table by the camera's firmware. A reply counts only if it is free of
// errors, not empty, answers the version request and comes from the address now in the field. Any
// other reply leaves bNew false and selects the old table.
void ClStreamWidget::slotRecvFWVersion(stFcgiParam qRecvData)
{
    bool bNew = false;
    const stRpcReply reply = readRpcReply(qRecvData.body);
    if (qRecvData.url == QStringLiteral("http://%1/system").arg(m_pEdtIpAddress->text())
        && qRecvData.method == QLatin1String(METHOD_GET_FW_VERSION) && !reply.bError && !reply.bEmpty) {
        const QString version = reply.result.value(QLatin1String("fw_version")).toString();
        const qint32 number = firmwareVersionNumber(version);
        const qint32 major = firmwareVersionMajor(version);
        // A major version of 0 selects the new table whatever the number is.
        bNew = number > 0x10300 || major == 0;
    }
    // Replaced before the list is refilled, because slotResolutionChanged looks the new entries up
    // in this table by index.
    m_resolutions = bNew ? RESOLUTIONS_NEW : RESOLUTIONS_OLD;

    const QString previous = m_pCmbResolution->currentText();
    m_pCmbResolution->blockSignals(true);
    m_pCmbResolution->clear();
    // Signals are on again before the refill, so the first entry added runs slotResolutionChanged
    // and the frame rates fit the new table even if the selection below changes nothing.
    m_pCmbResolution->blockSignals(false);
    fillResolutions();
    // Keeps the user's resolution if the new table has it too, otherwise falls back to the first
    // entry.
    const int at = m_pCmbResolution->findText(previous, Qt::MatchFixedString);
    m_pCmbResolution->setCurrentIndex(at >= 0 ? at : 0);
}

void ClStreamWidget::slotUpdateEnabled(bool bEnabled)
{
    // The constructor reads this value to decide whether to start the updater, so a change here
    // does not start or stop one that already exists.
    writeAutoUpdate(bEnabled);
}

void ClStreamWidget::slotUpdateError(QString strError)
{
    Q_UNUSED(strError)
    m_pUpdater->closeUpdate();
}
