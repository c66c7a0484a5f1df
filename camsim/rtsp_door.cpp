// GLib's headers come before Qt's, whose "signals" keyword they use as a name.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "camsim/rtsp_door.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

namespace {

const char kPath[] = "/stream1";

// Raw picture caps: x264 encodes odd sizes only without chroma subsampling.
// BT.601 limited range is what decoders assume when a stream says nothing.
bool oddSize(const WifiStream &s)
{
    return (s.width % 2) || (s.height % 2);
}

// A running stream keeps its pixel format (and so its H.264 profile) across
// size changes.
QString rawCaps(const WifiStream &s, QString format = {})
{
    if (format.isEmpty())
        format = oddSize(s) ? QStringLiteral("Y444") : QStringLiteral("I420");
    return QStringLiteral("video/x-raw,format=%1,width=%2,height=%3,framerate=%4/1,pixel-aspect-ratio=1/1,"
                          "colorimetry=bt601")
        .arg(format)
        .arg(s.width)
        .arg(s.height)
        .arg(s.fps);
}

// A live camera plays from where it is: the range a client asks for (npt=0-
// from most players) would have the server seek the running stream, which
// restarts its encoder for every client.
GstRTSPStatusCode ignoreRange(GstRTSPClient *, GstRTSPContext *context, gpointer)
{
    if (context && context->request)
        gst_rtsp_message_remove_header(context->request, GST_RTSP_HDR_RANGE, -1);
    return GST_RTSP_STS_OK;
}

void onClientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer)
{
    g_signal_connect(client, "pre-play-request", G_CALLBACK(ignoreRange), nullptr);
}

GstRTSPFilterResult removeClient(GstRTSPServer *, GstRTSPClient *, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

} // namespace

RtspDoor::RtspDoor(Format format, Scene scene) : m_format(std::move(format)), m_scene(scene) {}

RtspDoor::~RtspDoor()
{
    stopRunning();
    if (m_server)
        gst_rtsp_server_client_filter(m_server, removeClient, nullptr);
    if (m_source)
        g_source_remove(m_source);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (GstRTSPMedia *media : m_media) {
            g_signal_handlers_disconnect_by_data(media, this);
            // A shared stream stays prepared while its factory keeps it: end its pipeline here.
            gst_rtsp_media_unprepare(media);
            g_object_unref(media);
        }
        m_media.clear();
    }
    if (m_factory)
        g_signal_handlers_disconnect_by_data(m_factory, this);
    if (m_server) {
        mount(false);
        g_object_unref(m_server);
    }
    if (m_factory)
        g_object_unref(m_factory);
}

bool RtspDoor::available(QString *error)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        *error = QStringLiteral("the RTSP door needs the GLib event loop (QT_NO_GLIB must not be set)");
        return false;
    }
    GError *initError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        *error = QStringLiteral("GStreamer cannot start: %1").arg(QString::fromUtf8(initError->message));
        g_error_free(initError);
        return false;
    }
    for (const char *name : {"videotestsrc", "capsfilter", "x264enc", "rtph264pay", "audiotestsrc", "audioconvert",
                             "audioresample", "avenc_aac", "rtpmp4gpay", "rtspsrc", "fakesink"}) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory) {
            *error = QStringLiteral("the RTSP door needs the GStreamer element %1").arg(QLatin1String(name));
            return false;
        }
        gst_object_unref(factory);
    }
    return true;
}

QString RtspDoor::launchLine(const WifiStream &stream, const Scene &scene)
{
    QString video = QStringLiteral("videotestsrc is-live=true ");
    if (scene.colour)
        video += QStringLiteral("pattern=solid-color foreground-color=0x%1 ")
                     .arg(0xff000000u | *scene.colour, 8, 16, QLatin1Char('0'));
    const int gop = stream.gop > 0 ? stream.gop : stream.fps;
    const int kbps = std::max(1, stream.bitRate / 1000);
    video += QStringLiteral("! capsfilter name=size caps=\"%1\" ! x264enc tune=zerolatency speed-preset=ultrafast "
                            "key-int-max=%2 bitrate=%3 ! video/x-h264,profile=%4 ! rtph264pay name=pay0 pt=96 "
                            "config-interval=-1")
                 .arg(rawCaps(stream))
                 .arg(gop)
                 .arg(kbps)
                 .arg(oddSize(stream) ? QLatin1String("high-4:4:4") : QLatin1String("constrained-baseline"));
    QString audio;
    if (!scene.videoOnly)
        audio = QStringLiteral(" audiotestsrc is-live=true wave=sine freq=%1 ! audioconvert ! audioresample ! "
                               "audio/x-raw,rate=48000,channels=2 ! avenc_aac ! rtpmp4gpay name=pay1 pt=97")
                    .arg(scene.toneHz);
    return QStringLiteral("( ") + video + audio + QStringLiteral(" )");
}

bool RtspDoor::listen(const QString &address, quint16 port, QString *error)
{
    m_server = gst_rtsp_server_new();
    g_signal_connect(m_server, "client-connected", G_CALLBACK(onClientConnected), nullptr);
    gst_rtsp_server_set_address(m_server, address.toUtf8().constData());
    gst_rtsp_server_set_service(m_server, QByteArray::number(port).constData());

    GError *bindError = nullptr;
    GSource *source = gst_rtsp_server_create_source(m_server, nullptr, &bindError);
    if (!source) {
        *error = QStringLiteral("cannot open the RTSP door on %1 port %2: %3")
                     .arg(address)
                     .arg(port)
                     .arg(bindError ? QString::fromUtf8(bindError->message) : QStringLiteral("unknown error"));
        g_clear_error(&bindError);
        return false;
    }
    m_source = g_source_attach(source, nullptr);   // the main context, iterated by Qt
    g_source_unref(source);
    m_port = quint16(gst_rtsp_server_get_bound_port(m_server));
    m_address = address;
    m_current = m_format();
    updateLaunch();
    return true;
}

// A new factory for a new launch line, mounted in place of the old one: clients
// of the old stream keep it to their end, new clients join the new one.
void RtspDoor::newFactory()
{
    if (m_factory) {
        mount(false);
        g_signal_handlers_disconnect_by_data(m_factory, this);
        g_object_unref(m_factory);
    }
    m_factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_shared(m_factory, TRUE);
    g_signal_connect(m_factory, "media-configure", G_CALLBACK(onMediaConfigure), this);
}

// The door's own client: it keeps the shared stream running from the start,
// so that every other client joins an encoder that runs already.
void RtspDoor::startRunning()
{
    // Over UDP, so that the door's client never holds the stream back, and with
    // sinks that neither wait for a first buffer nor pace: a sink left without a
    // stream (video only) must not keep the client from playing.
    const QString line = QStringLiteral("rtspsrc name=keeper location=rtsp://%1:%2%3 protocols=udp "
                                        "keeper. ! fakesink sync=false async=false "
                                        "keeper. ! fakesink sync=false async=false")
                             .arg(m_address)
                             .arg(m_port)
                             .arg(QLatin1String(kPath));
    GError *error = nullptr;
    GstElement *keeper = gst_parse_launch(line.toUtf8().constData(), &error);
    if (error) {
        qWarning("morvu-camsim: the RTSP stream does not start: %s", error->message);
        g_clear_error(&error);
    }
    if (!keeper)
        return;
    if (gst_element_set_state(keeper, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qWarning("morvu-camsim: the RTSP stream does not start");
        gst_element_set_state(keeper, GST_STATE_NULL);
        gst_object_unref(keeper);
        return;
    }
    m_keeper = keeper;
}

// The door's client leaves: the stream ends once its last client has gone.
void RtspDoor::stopRunning()
{
    if (!m_keeper)
        return;
    gst_element_set_state(m_keeper, GST_STATE_NULL);
    gst_object_unref(m_keeper);
    m_keeper = nullptr;
}

void RtspDoor::mount(bool on)
{
    if (on == m_mounted || !m_server)
        return;
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_server);
    if (on)
        gst_rtsp_mount_points_add_factory(mounts, kPath, GST_RTSP_MEDIA_FACTORY(g_object_ref(m_factory)));
    else
        gst_rtsp_mount_points_remove_factory(mounts, kPath);
    g_object_unref(mounts);
    m_mounted = on;
}

// A camera state the encoders cannot run with is served as no stream at all.
void RtspDoor::updateLaunch()
{
    stopRunning();
    newFactory();
    QString why;
    if (!m_current.usable(&why)) {
        qWarning("morvu-camsim: no RTSP stream: %s", qPrintable(why));
        return;
    }
    gst_rtsp_media_factory_set_launch(m_factory, launchLine(m_current, m_scene).toUtf8().constData());
    mount(true);
    startRunning();
}

void RtspDoor::followFormat()
{
    if (!m_server)
        return;
    const WifiStream now = m_format();
    const bool formatChanged = !now.sameFormat(m_current);
    if (formatChanged || now.gop != m_current.gop || now.bitRate != m_current.bitRate) {
        m_current = now;
        updateLaunch();
    }
    if (!formatChanged || !now.usable())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (GstRTSPMedia *media : m_media)
        applyTo(media, now);
}

void RtspDoor::applyTo(GstRTSPMedia *media, const WifiStream &stream)
{
    GstElement *top = gst_rtsp_media_get_element(media);
    if (!top)
        return;
    if (GstElement *size = gst_bin_get_by_name(GST_BIN(top), "size")) {
        GstCaps *old = nullptr;
        g_object_get(size, "caps", &old, nullptr);
        const char *format = old && !gst_caps_is_empty(old)
                                 ? gst_structure_get_string(gst_caps_get_structure(old, 0), "format")
                                 : nullptr;
        GstCaps *caps = gst_caps_from_string(rawCaps(stream, QString::fromLatin1(format)).toUtf8().constData());
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
        if (old)
            gst_caps_unref(old);
        gst_object_unref(size);
    }
    gst_object_unref(top);
}

void RtspDoor::onMediaConfigure(GstRTSPMediaFactory *, GstRTSPMedia *media, void *self)
{
    auto *door = static_cast<RtspDoor *>(self);
    std::lock_guard<std::mutex> lock(door->m_mutex);
    door->m_media.push_back(GST_RTSP_MEDIA(g_object_ref(media)));
    g_signal_connect(media, "unprepared", G_CALLBACK(onMediaUnprepared), self);
}

void RtspDoor::onMediaUnprepared(GstRTSPMedia *media, void *self)
{
    auto *door = static_cast<RtspDoor *>(self);
    std::lock_guard<std::mutex> lock(door->m_mutex);
    auto it = std::find(door->m_media.begin(), door->m_media.end(), media);
    if (it == door->m_media.end())
        return;
    door->m_media.erase(it);
    g_signal_handlers_disconnect_by_data(media, self);
    g_object_unref(media);
}
