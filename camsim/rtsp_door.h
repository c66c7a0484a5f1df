// The camera's RTSP door: "/stream1" served by GStreamer's RTSP server, H.264
// video and AAC sound in the size and rate of the camera's Wi-Fi stream.
//
// As in a real camera, the encoder runs whether anybody watches or not: one
// shared stream starts with the door (the door itself is its first client),
// and every client joins it where it is, usually between two key frames.
//
// The server runs on the GLib main context that Qt's event dispatcher
// iterates on the main thread, so the door needs no thread of its own.
#pragma once

#include "camsim/wifi_stream.h"

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;
typedef struct _GstRTSPMedia GstRTSPMedia;
typedef struct _GstElement GstElement;

class RtspDoor {
public:
    using Format = std::function<WifiStream()>;

    RtspDoor(Format format, Scene scene);
    ~RtspDoor();
    RtspDoor(const RtspDoor &) = delete;
    RtspDoor &operator=(const RtspDoor &) = delete;

    // Initialises GStreamer once per process; false with *error when the
    // needed elements are missing or the event loop is not GLib's.
    static bool available(QString *error);

    bool listen(const QString &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }

    // Takes a changed Wi-Fi stream format on: new clients get it, and every
    // running stream switches its picture size and rate at once.
    void followFormat();

    // The pipeline description for a stream of `stream` (exposed for tests).
    static QString launchLine(const WifiStream &stream, const Scene &scene);

private:
    static void onMediaConfigure(GstRTSPMediaFactory *factory, GstRTSPMedia *media, void *self);
    static void onMediaUnprepared(GstRTSPMedia *media, void *self);
    void mount(bool on);
    void applyTo(GstRTSPMedia *media, const WifiStream &stream);
    void updateLaunch();
    void newFactory();
    void startRunning();
    void stopRunning();

    Format m_format;
    Scene m_scene;
    WifiStream m_current;
    GstRTSPServer *m_server = nullptr;
    GstRTSPMediaFactory *m_factory = nullptr;
    unsigned m_source = 0;
    bool m_mounted = false;
    QString m_address;
    quint16 m_port = 0;
    GstElement *m_keeper = nullptr;       // the door's own client of the shared stream
    std::mutex m_mutex;                   // guards m_media
    std::vector<GstRTSPMedia *> m_media;  // running streams (referenced)
};
