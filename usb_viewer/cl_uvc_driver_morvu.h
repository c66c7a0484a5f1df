// The capture driver of the Morvu camera: the base driver fixed to the
// camera's USB ids, whose preview graph also plays the camera's own sound.
#pragma once

#include "usb_viewer/cl_uvc_driver.h"

#include <optional>

class ClUvcDriverMorvu : public ClUvcDriver {
    Q_OBJECT
public:
    static constexpr quint16 kVendorId = 0x09A1;
    static constexpr quint16 kProductId = 0x0208;

    explicit ClUvcDriverMorvu(QObject *parent = nullptr);
    ~ClUvcDriverMorvu() override;

    bool startCapture() override;
    void stopCapture() override;
    bool afterBind() override;
    KsGuid extensionUnitGuid() const override;

    // Finds the audio input of the camera that devicePath names and adds its
    // sound to the graph; false (with a debug line) when there is none.
    virtual bool findAudioDevice(const QString &devicePath);
    virtual bool matchAudioDevice(const platform::capture::AudioInput &input, const QString &devicePath);
    virtual bool buildAudioGraph(const platform::capture::AudioInput &input);

    // Whether two interface paths name the same physical camera: equal vendor
    // and product ids and equal instance keys (case-sensitive).
    static bool samePhysicalDevice(const QString &audioPath, const QString &videoPath);

    bool hasAudio() const { return m_audioInput.has_value(); }

private:
    void releaseAudio();

    // The camera's audio input while its sound is part of the graph.
    std::optional<platform::capture::AudioInput> m_audioInput;
};
