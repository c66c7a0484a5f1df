/*
 * Extends the general camera driver with the sound of the same device and its own extension unit.
 * Starting the capture passes a step to startPreview that looks through the audio inputs, picks
 * the one whose device path belongs to the camera and renders it into the preview graph.
 * m_audioInput remembers the input in use until releaseAudio takes it out again, which stopCapture
 * does after stopping the graph.
 */
#include "usb_viewer/cl_uvc_driver_morvu.h"

#include "usb_viewer/device_path.h"

#include <QDebug>
#include <QLoggingCategory>

using namespace platform::capture;

namespace {

constexpr quint32 kMmSysErrNoError = 0;

// The steps of the sound-device search ("***** audio N *****"): quiet unless
// asked for, QT_LOGGING_RULES="morvu.usbviewer.audio.debug=true".
Q_LOGGING_CATEGORY(lcAudioSearch, "morvu.usbviewer.audio", QtInfoMsg)

} // namespace

ClUvcDriverMorvu::ClUvcDriverMorvu(QObject *parent)
    : ClUvcDriver(kVendorId, kProductId, parent)
{
}

ClUvcDriverMorvu::~ClUvcDriverMorvu()
{
    // The base destruction stops the graph (and with it the sound) first.
}

// Reads the capabilities during binding, so a successful openDevice has already filled the format
// list, and a failed read makes it fail.
bool ClUvcDriverMorvu::afterBind()
{
    return updateFormatList();
}

KsGuid ClUvcDriverMorvu::extensionUnitGuid() const
{
    // {CE517B1C-B9D0-964F-9E89-AAF374290E4C}
    static constexpr KsGuid kExtensionUnit{0xCE517B1C, 0xB9D0, 0x964F, {0x9E, 0x89, 0xAA, 0xF3, 0x74, 0x29, 0x0E, 0x4C}};
    return kExtensionUnit;
}

// The search compares against the path given to setDevicePath; openDevice does not store the path
// of the camera it found.
bool ClUvcDriverMorvu::startCapture()
{
    // A camera without sound still shows its picture: the audio result is not used.
    return startPreview([this] { findAudioDevice(devicePath()); });
}

void ClUvcDriverMorvu::stopCapture()
{
    // A paused capture counts as not running, so this returns without releasing the sound.
    if (!isRunning() || !graph())
        return;
    ClUvcDriver::stopCapture();
    releaseAudio();
}

void ClUvcDriverMorvu::releaseAudio()
{
    if (graph())
        graph()->ReleaseAudio();
    m_audioInput.reset();
}

bool ClUvcDriverMorvu::findAudioDevice(const QString &devicePath)
{
    qCDebug(lcAudioSearch, "***** audio start *****");
    const QList<AudioInput> inputs = backend().audioInputs();
    if (inputs.isEmpty()) {
        qCDebug(lcAudioSearch, "***** audio 1 *****");
        return false;
    }
    for (const AudioInput &input : inputs) {
        // Only the first matching input is tried; if the graph refuses it, the search ends without
        // sound.
        if (matchAudioDevice(input, devicePath))
            return buildAudioGraph(input);
    }
    return false;
}

bool ClUvcDriverMorvu::samePhysicalDevice(const QString &audioPath, const QString &videoPath)
{
    const auto audioVendor = devicepath::vendorId(audioPath);
    const auto audioProduct = devicepath::productId(audioPath);
    const auto audioKey = devicepath::instanceKey(audioPath);
    const auto videoVendor = devicepath::vendorId(videoPath);
    const auto videoProduct = devicepath::productId(videoPath);
    const auto videoKey = devicepath::instanceKey(videoPath);
    // A path without ids or instance key names no device, so it matches nothing.
    if (!audioVendor || !audioProduct || !audioKey || !videoVendor || !videoProduct || !videoKey)
        return false;
    // Two cameras of one model share vendor and product id, so the instance key has to tell them
    // apart.
    return *audioVendor == *videoVendor && *audioProduct == *videoProduct && *audioKey == *videoKey;
}

bool ClUvcDriverMorvu::matchAudioDevice(const AudioInput &input, const QString &devicePath)
{
    // A negative id refers to no wave-in device, so there is no interface path to ask for.
    if (input.waveInId < 0) {
        qCDebug(lcAudioSearch, "***** audio 2 *****");
        return false;
    }
    QString audioPath;
    if (backend().waveInDeviceInterface(input.waveInId, &audioPath) != kMmSysErrNoError) {
        qCDebug(lcAudioSearch, "***** audio 3 *****");
        return false;
    }
    if (samePhysicalDevice(audioPath, devicePath)) {
        qCDebug(lcAudioSearch, "***** audio 4 *****");
        return true;
    }
    // The numbers tell where a comparison ended: 2 no wave-in id, 3 no path, 4 a match, 5 a
    // different device.
    qCDebug(lcAudioSearch, "***** audio 5 *****");
    return false;
}

bool ClUvcDriverMorvu::buildAudioGraph(const AudioInput &input)
{
    // An input can remain from a start that was not followed by stopCapture's release; it is taken
    // out first so the graph doesn't hold two sound branches.
    if (m_audioInput)
        releaseAudio();
    if (!graph()) {
        qCDebug(lcAudioSearch, "***** audio 6 *****");
        return false;
    }
    if (graph()->RenderAudio(input) < 0) {
        qCDebug(lcAudioSearch, "***** audio 9 *****");
        return false;
    }
    // Stored only after the graph accepted the input, so a refused one leaves nothing to release.
    m_audioInput = input;
    return true;
}
