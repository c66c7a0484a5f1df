/*
 * Opens the network doors asked for and ties them to one firmware. HTTP requests go to the
 * firmware, after which the RTSP door is told to compare its stream with the camera state; main
 * calls the same afterRequest for USB requests. Both doors work out the stream format from the
 * model when they need it, so neither holds a setting of its own to update.
 */
#include "camsim/net_doors.h"

#include "camsim/http_door.h"
#include "camsim/rtsp_door.h"

#include <QTextStream>
#include <QUrl>

namespace {

QString doorUrl(const char *scheme, const QString &address, quint16 port, const char *path)
{
    QUrl url;
    url.setScheme(QLatin1String(scheme));
    url.setHost(address);
    url.setPort(port);
    url.setPath(QLatin1String(path));
    return url.toString();
}

} // namespace

NetDoors::NetDoors(Firmware *firmware) : m_firmware(firmware) {}

// Defined here because the header only forward-declares the door classes, and unique_ptr needs
// them complete to delete them.
NetDoors::~NetDoors() = default;

bool NetDoors::open(const Options &options, QString *error)
{
    m_scene = options.scene;
    const QHostAddress address(options.address);
    if (address.isNull()) {
        *error = QStringLiteral("--bind takes an IP address, not %1").arg(options.address);
        return false;
    }
    auto stream = [this] { return WifiStream::fromState(m_firmware->model().state()); };

    if (options.rtspPort) {
        if (!RtspDoor::available(error))
            return false;
        m_rtsp = std::make_unique<RtspDoor>(stream, m_scene);
        if (!m_rtsp->listen(address.toString(), *options.rtspPort, error))
            return false;
    }
    if (options.httpPort) {
        m_http = std::make_unique<HttpDoor>(
            [this](const QByteArray &request) {
                const Answer answer = m_firmware->answer(QStringLiteral("http"), request);
                afterRequest();
                return answer;
            },
            [this, stream] { return jpegPicture(stream(), m_scene, m_pictures++); });
        if (!m_http->listen(address, *options.httpPort, error))
            return false;
    }

    // Printed once every requested door listens; port() gives the real number when 0 was asked
    // for.
    QTextStream out(stdout);
    if (m_http)
        out << "morvu-camsim: http listening at " << doorUrl("http", address.toString(), m_http->port(), "")
            << Qt::endl;
    if (m_rtsp)
        out << "morvu-camsim: rtsp listening at "
            << doorUrl("rtsp", address.toString(), m_rtsp->port(), "/stream1") << Qt::endl;
    return true;
}

void NetDoors::afterRequest()
{
    if (m_rtsp)
        m_rtsp->followFormat();
}
