/*
 * Runs the settings page against a simulated camera process and reads back what the camera was
 * asked. start() writes the state file, launches the camera, finds it and only then joins page and
 * link; runChain() enters the page and waits for its buttons. The request log in the temporary
 * directory is the shared record: the camera fills it, and tests can compare its methods with
 * those stepMethods() names.
 */
#include "tests/overview/overview_rig.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {

// A step's number is its place here plus one, so an entry inserted in the middle renumbers all
// later steps in the callers' strings.
const char *const STEPS[] = {
    "getFlip", "getProductionNumber", "getFWVersion", "getModelName", "getProductName",
    "getSystemParamLimit", "getNTPSetting", "getMultiFunction", "getWiFiEnable", "getEncodeConfig",
    "getRecordConfig", "getWiFiStreamType", "getWiFiMode", "setMultiFunction", "getAPModeAPConfig",
    "getAPModeIPConfig", "getNetworkSettings", "getStreamFormat", "getMACAddress", "getWifiQuality",
    "getWebRTCAutoResponse"};

// The chain's methods by step number (1 to 21).
QString stepMethod(int step)
{
    return step >= 1 && step <= 21 ? QString::fromLatin1(STEPS[step - 1]) : QString();
}

} // namespace

// A part without a hyphen is its own first and last, so "1-3 17" gives getFlip,
// getProductionNumber, getFWVersion and getNetworkSettings. A number outside 1 to 21 adds an empty
// string.
QStringList stepMethods(const QString &steps)
{
    QStringList methods;
    for (const QString &part : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        const int first = range.first().toInt();
        const int last = range.last().toInt();
        for (int step = first; step <= last; ++step)
            methods << stepMethod(step);
    }
    return methods;
}

OverviewRig::OverviewRig(int retryDelayMs, int pollCount)
    : m_page(std::make_unique<ClSettingWidget>(nullptr, retryDelayMs))
    , m_boxes(std::make_unique<BoxCloser>())
{
    ClUvcController::Timing timing;
    // With the default of 200 polls, 5 ms apart, a reply is awaited for about one second.
    timing.pollMilliseconds = 5;
    timing.pollCount = pollCount;
    m_manager = std::make_unique<ClUvcManager>(timing);
    // What the page's state was while a box was open: idle or not.
    m_boxes->probe = [this] { return m_page->buttonsEnabled(); };
}

OverviewRig::~OverviewRig()
{
    // The page goes first so that it can send nothing more, then the link, and the camera process
    // last, while nobody uses it any longer.
    m_page.reset();
    m_manager.reset();
    m_camera.stop();
}

bool OverviewRig::start(const QString &stateJson, const QStringList &faults)
{
    if (!m_dir.isValid())
        return false;
    const QString statePath = m_dir.filePath(QStringLiteral("state.json"));
    QFile state(statePath);
    if (!state.open(QIODevice::WriteOnly) || state.write(stateJson.toUtf8()) < 0)
        return false;
    // Closing flushes the text to disk before the camera process reads it.
    state.close();

    QStringList options{QStringLiteral("--state"), statePath, QStringLiteral("--log"),
                        m_dir.filePath(QStringLiteral("requests.log"))};
    for (const QString &fault : faults)
        options << QStringLiteral("--fault") << fault;
    if (!m_camera.start(options))
        return false;
    if (!m_manager->controller().searchCamera())
        return false;

    // The main window relays requests and replies; device records never reach
    // this page while it is current.
    ClSettingWidget *page = m_page.get();
    QObject::connect(page, &ClBaseWidget::sigSendReqCmd, m_manager.get(), &ClUvcManager::slotSendCommand);
    // The page is the connection's context object, so the lambda that captures it is disconnected
    // when the page is destroyed.
    QObject::connect(m_manager.get(), &ClUvcManager::sigRecvCommand, page, [page](EL_CMD cmd) {
        if (commandTag(cmd) == CMD_JSONRPC())
            page->slotRecvCommand(cmd);
    });
    return true;
}

bool OverviewRig::runChain(const stAppInfo &entry, int timeoutMs)
{
    // The wait tests its condition at once, so it relies on setAppInfo() having disabled the
    // buttons by the time it returns.
    m_page->setAppInfo(entry);
    return QTest::qWaitFor([this] { return m_page->buttonsEnabled(); }, timeoutMs);
}

QList<QJsonObject> OverviewRig::loggedRequests() const
{
    QList<QJsonObject> requests;
    QFile log(m_dir.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // Each log line is a JSON object whose "text" is itself JSON in a string, hence the two
        // parses.
        const QString text = QJsonDocument::fromJson(line).object().value(QStringLiteral("text")).toString();
        requests << QJsonDocument::fromJson(text.toUtf8()).object();
    }
    return requests;
}

QStringList OverviewRig::loggedMethods() const
{
    QStringList methods;
    for (const QJsonObject &request : loggedRequests())
        methods << request.value(QStringLiteral("method")).toString();
    return methods;
}
