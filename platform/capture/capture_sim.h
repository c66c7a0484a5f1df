// The sim backend: each simulated camera plugged into the sim folder is a
// video input that streams generated pictures in the formats of its
// capability list, and an audio input that plays a test tone.
#pragma once

#include "platform/capture/stream.h"

namespace platform {
namespace capture {

// The capability list of the simulated camera, in its order.
QList<StreamCaps> simStreamCaps();

// The audio interface path of the simulated camera whose video DevicePath is given.
QString simAudioInterfacePath(const QString &videoDevicePath);

class SimBackend : public Backend, public AudioBackend {
public:
    QList<platform::VideoInput> videoInputs() override;
    std::shared_ptr<CaptureFilter> bindFilter(const platform::VideoInput &input) override;
    std::unique_ptr<FilterGraph> createGraph(std::shared_ptr<CaptureFilter> filter) override;
    QList<AudioInput> audioInputs() override;
    quint32 waveInDeviceInterface(int waveInId, QString *path) override;

    bool audioPresent(const AudioInput &input) override;
    std::unique_ptr<AudioPump> openAudio(const AudioInput &input) override;
};

} // namespace capture
} // namespace platform
