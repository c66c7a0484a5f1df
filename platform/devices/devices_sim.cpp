// The sim listing: one entry per simulated camera plugged into the
// simulated-camera folder. A socket whose camera does not answer (it was
// killed and left its socket behind) is not a device.
//
// Device path: usb#vid_VVVV&pid_PPPP&mi_00#6&sim-PORT&0&0000#0, from the
// identity the camera reports; PORT is its port name, fixed for one camera
// name, and the instance key (the second "&" field of the third part) that
// ties the camera's sound input to its video.
#include "platform/devices/devices_seam.h"

#include "platform/ks/ks_sim.h"
#include "platform/ks/sim_wire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

namespace platform {

namespace {

int hexId(const QJsonObject &identity, const char *key)
{
    bool ok = false;
    const QString text = identity.value(QLatin1String(key)).toString();
    const uint value = text.toUInt(&ok, 16);
    return ok && !text.isEmpty() && value <= 0xFFFF ? int(value) : -1;
}

// How long a search waits on one camera's identity. A camera that takes
// longer is stalled: the search goes on without it, and the watcher asks it
// again until it answers (simUnansweredSockets).
constexpr long kSearchAnswerMs = 400;

// Sockets whose camera took the connection but did not answer in time.
QMutex s_unansweredMutex;
QSet<QString> s_unanswered;

void markUnanswered(const QString &socket, bool unanswered)
{
    QMutexLocker lock(&s_unansweredMutex);
    if (unanswered)
        s_unanswered.insert(socket);
    else
        s_unanswered.remove(socket);
}

// The identity of the camera at socket; empty when none answers within
// timeoutMs. A camera that is there but does not answer is remembered.
QJsonObject identityAt(const QString &socket, long timeoutMs)
{
    KsCaptureFilter *filter = ks_sim_open_filter(QFile::encodeName(socket).constData());
    if (!filter) {
        // Busy: there, but stalled; otherwise no camera behind the socket any more.
        markUnanswered(socket, errno == EAGAIN);
        return {};
    }
    char buf[KS_SIM_MAX_PAYLOAD + 1];
    const int length = ks_sim_identity_within(filter, buf, sizeof buf, timeoutMs);
    filter->ops->release(filter);
    markUnanswered(socket, length < 0);
    if (length < 0)
        return {};
    return QJsonDocument::fromJson(QByteArray(buf, length)).object();
}

} // namespace

QString simFolder()
{
    char buf[4096];
    return ks_sim_folder(buf, sizeof buf) < 0 ? QString() : QFile::decodeName(buf);
}

QFileInfoList simSockets(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*" KS_SIM_SOCKET_SUFFIX)},
                                      QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QList<VideoInput> simVideoInputs(const QString &folder)
{
    QList<VideoInput> inputs;
    if (folder.isEmpty())
        return inputs;
    const QFileInfoList sockets = simSockets(folder);
    for (const QFileInfo &info : sockets) {
        const QString socket = info.filePath();
        const QJsonObject identity = identityAt(socket, kSearchAnswerMs);
        const int vendor = hexId(identity, "vendorId");
        const int product = hexId(identity, "productId");
        const QString port = identity.value(QLatin1String("port")).toString();
        if (vendor < 0 || product < 0 || port.isEmpty() || port.contains(QLatin1Char('#')))
            continue;
        VideoInput input;
        input.friendlyName = identity.value(QLatin1String("friendlyName")).toString();
        input.devicePath = QStringLiteral("usb#vid_%1&pid_%2&mi_00#6&sim-%3&0&0000#0")
                               .arg(vendor, 4, 16, QLatin1Char('0'))
                               .arg(product, 4, 16, QLatin1Char('0'))
                               .arg(port);
        input.node = socket;
        inputs.append(input);
    }
    return inputs;
}

QStringList simUnansweredSockets()
{
    QMutexLocker lock(&s_unansweredMutex);
    return s_unanswered.values();
}

bool simCameraAnswers(const QString &socket, int timeoutMs)
{
    if (!QFileInfo::exists(socket)) {
        markUnanswered(socket, false);
        return false;
    }
    return !identityAt(socket, timeoutMs).isEmpty();
}

} // namespace platform
