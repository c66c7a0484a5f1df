// A capture backend in memory: video inputs with their capabilities and
// properties, audio inputs with their interface paths, and graphs that record
// what the driver does with them and can hand it samples.
#pragma once

#include "platform/capture/capture.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace fake {

using namespace platform::capture;

struct Property {
    PropertyRange range;
    qint32 value = 0;
    qint32 flags = kFlagsManual;
};

struct PropertyWrite {
    PropertySet set;
    long property;
    qint32 value;
    qint32 flags;
};

// The state of one device, shared by every filter bound to it, so that tests
// can read it after the driver is gone.
struct Device {
    platform::VideoInput input;
    int capsSize = kStreamCapsSize;
    HResult capsCountResult = S_Ok;
    QList<StreamCaps> caps;
    QList<int> failingCaps;         // GetStreamCaps fails at these indexes
    HResult setFormatResult = S_Ok;
    QList<MediaType> setFormats;    // every SetFormat call
    MediaType current;              // the format the next Run uses
    QMap<QPair<int, long>, Property> properties;
    QList<PropertyWrite> writes;
    KsCaptureFilter *ks = nullptr;  // handed out with a new reference; not owned
};

// What happened to the graphs of a backend.
struct GraphLog {
    HResult runResult = S_Ok;
    HResult stopResult = S_Ok;
    int runs = 0;
    int stops = 0;
    int graphsMade = 0;
    int graphsDestroyed = 0;
    bool callbackAliveAtDestruction = false;
    QList<MediaType> grabberTypes;
    QStringList renderedAudio;      // friendly names
    int audioReleases = 0;
    SampleGrabberCB *callback = nullptr;
    std::function<void(HResult)> errorHandler;
};

class Backend : public platform::capture::Backend {
public:
    Backend();
    ~Backend() override;

    std::shared_ptr<Device> addVideo(const QString &devicePath, const QString &node = QString());
    void addAudio(const QString &name, int waveInId, const QString &interfacePath);
    void addAudioWithoutPath(const QString &name, int waveInId);

    QList<platform::VideoInput> videoInputs() override;
    std::shared_ptr<CaptureFilter> bindFilter(const platform::VideoInput &input) override;
    std::unique_ptr<FilterGraph> createGraph(std::shared_ptr<CaptureFilter> filter) override;
    QList<AudioInput> audioInputs() override;
    quint32 waveInDeviceInterface(int waveInId, QString *path) override;

    GraphLog log;
    QList<std::shared_ptr<Device>> devices;
    QList<AudioInput> audio;
    QMap<int, QString> wavePaths;
    QString boundNode;              // the node of the last bindFilter
};

// One capability of a device.
StreamCaps caps(Subtype subtype, int width, int height, qint64 minInterval = 333333, qint64 maxInterval = 10000000);

} // namespace fake
