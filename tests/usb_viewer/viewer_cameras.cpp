#include "tests/usb_viewer/viewer_cameras.h"

#include "platform/devices/devices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

int ViewerCameras::plug(const QString &name, const QJsonObject &state, const QStringList &options)
{
    const QDir root(qEnvironmentVariable("MORVU_TEST_ROOT"));
    QJsonObject full{{QStringLiteral("wifi_enable"), false}};
    for (auto it = state.begin(); it != state.end(); ++it)
        full.insert(it.key(), it.value());
    const QString statePath = root.filePath(name + QStringLiteral(".state.json"));
    QFile file(statePath);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(QJsonDocument(full).toJson());
    file.close();

    Camera camera;
    camera.process = std::make_unique<CamsimProcess>();
    camera.logPath = root.filePath(name + QStringLiteral(".log"));
    QStringList all{QStringLiteral("--state"), statePath, QStringLiteral("--log"), camera.logPath};
    if (!options.contains(QStringLiteral("--pending-polls")))
        all << QStringLiteral("--pending-polls") << QStringLiteral("0");
    all << options;
    if (!camera.process->start(all, name))
        return -1;
    m_cameras.push_back(std::move(camera));
    return int(m_cameras.size()) - 1;
}

bool ViewerCameras::unplug(int index)
{
    return m_cameras.at(size_t(index)).process->stop();
}

QStringList ViewerCameras::requests(int index) const
{
    QStringList texts;
    QFile file(m_cameras.at(size_t(index)).logPath);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            texts << QJsonDocument::fromJson(line).object().value(QStringLiteral("text")).toString();
    }
    return texts;
}

QStringList ViewerCameras::methods(int index) const
{
    QStringList names;
    for (const QString &text : requests(index))
        names << QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("method")).toString();
    return names;
}

QString ViewerCameras::devicePath(int index) const
{
    const QString socket = m_cameras.at(size_t(index)).process->socketPath();
    for (const platform::VideoInput &input : platform::videoInputs()) {
        if (input.node == socket)
            return input.devicePath;
    }
    return QString();
}

bool waitForInputs(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (platform::videoInputs().size() == count)
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}
