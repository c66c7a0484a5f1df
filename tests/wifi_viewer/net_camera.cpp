/*
 * Runs the camera simulator as a child process and reads back the requests it logged. Each start()
 * names a new log file by a fresh UUID, then gathers the child's output until both listening lines
 * have appeared. The request queries read that file again from its beginning on each call, so they
 * still work once the process has ended.
 */
#include "tests/wifi_viewer/net_camera.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

#include "tests/peers/test_time.h"

QString testRoot()
{
    return qEnvironmentVariable("MORVU_TEST_ROOT", QDir::tempPath());
}

void useNoSoundServer()
{
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1/no-sound-server").arg(testRoot()).toLocal8Bit());
}

bool NetCamera::start(const QJsonObject &state, const QStringList &extraOptions)
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    m_logPath = QDir(testRoot()).filePath(QStringLiteral("requests-%1.log").arg(id));
    QStringList args{QStringLiteral("--net"), QStringLiteral("--log"), m_logPath};
    if (!state.isEmpty()) {
        const QString statePath = QDir(testRoot()).filePath(QStringLiteral("state-%1.json").arg(id));
        // The file is closed, and so flushed, at the end of this block, before the process that
        // reads it starts.
        QFile file(statePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(state).toJson()) <= 0)
            return false;
        args << QStringLiteral("--state") << statePath;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("morvu-camsim")),
                    args + extraOptions);
    if (!m_process.waitForStarted(test_time::waitMs(5000)))
        return false;
    QDeadlineTimer deadline(test_time::waitMs(30000));
    // A process that exits early ends the wait at once. The search covers all output gathered so
    // far, as a line may arrive in pieces.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        m_output += m_process.readAll();
        if (m_output.contains("http listening at") && m_output.contains("rtsp listening at"))
            return true;
    }
    return false;
}

bool NetCamera::stop()
{
    // The destructor comes here too, also when nothing was started or kill() came first.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        // False tells that the process ignored the polite request and had to be killed.
        m_process.waitForFinished(5000);
        return false;
    }
    return true;
}

bool NetCamera::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.kill();
    return m_process.waitForFinished(test_time::waitMs(5000));
}

QStringList NetCamera::requestTexts() const
{
    QFile file(m_logPath);
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // An empty or half-written last line parses to an empty object, whose door matches
        // nothing, so it is skipped.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value(QLatin1String("door")).toString() == QLatin1String("http"))
            texts << entry.value(QLatin1String("text")).toString();
    }
    return texts;
}

QStringList NetCamera::methods() const
{
    QStringList names;
    for (const QString &text : requestTexts())
        names << QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("method")).toString();
    return names;
}

bool NetCamera::waitForRequests(int count, int timeoutMs) const
{
    // Counts from the start of the log, not from this call: with 3 requests logged, a count of 3
    // returns at once. Events are processed meanwhile.
    return QTest::qWaitFor([&] { return requestTexts().size() >= count; }, test_time::waitMs(timeoutMs));
}

QString NetCamera::errorText()
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}
