/*
 * Turns a wanted stream state into the command-line options that start the simulated camera with
 * it, passing the state through a JSON file under the test root.
 */
#include "tests/wifi_stream/camera_stream.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

namespace {

QString testRoot()
{
    return qEnvironmentVariable("MORVU_TEST_ROOT", QDir::tempPath());
}

} // namespace

QStringList cameraState(QJsonObject state)
{
    if (!state.contains(QStringLiteral("wifi_gop")))
        state.insert(QStringLiteral("wifi_gop"), 10);
    // A new UUID on each call gives each camera its own file, so two states in one test never
    // overwrite each other.
    const QString path = QDir(testRoot()).filePath(
        QStringLiteral("state-%1.json").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(state).toJson());
    return {QStringLiteral("--state"), path};
}

QStringList sized(int width, int height, const QStringList &more)
{
    return cameraState({{"wifi_width", width}, {"wifi_height", height}, {"wifi_fps", 30}}) + more;
}

void useNoSoundServer()
{
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1/no-sound-server").arg(testRoot()).toLocal8Bit());
}
