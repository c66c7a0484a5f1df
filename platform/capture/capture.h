// The capture graph of a video input device: its stream capabilities, applying
// a format, a graph that runs, pauses and stops and hands every picture to a
// grabber callback as RGB32 rows bottom-up on its streaming thread, the
// camera's live sound, and the video-proc-amp and camera-control properties.
//
// Everything is called on one thread (the owner's) except SampleGrabberCB's
// operations and the graph's error handler, which run on the graph's
// streaming thread, the only thread this layer starts (one per running graph).
#pragma once

#include "platform/devices/devices.h"
#include "platform/ks/ks.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {
namespace capture {

using HResult = qint32;     // 0 success, 1 S_FALSE, negative failure
constexpr HResult S_Ok = 0;
constexpr HResult S_False = 1;
constexpr HResult E_Fail = qint32(0x80004005);
constexpr HResult E_NoInterface = qint32(0x80004002);
constexpr HResult E_InvalidArg = qint32(0x80070057);
constexpr HResult E_NotFound = qint32(0x80070490);            // property not supported
constexpr HResult E_Busy = qint32(0x800700AA);                // device in use elsewhere
constexpr HResult E_DeviceNotConnected = qint32(0x8007048F);  // device unplugged
constexpr HResult VFW_E_InvalidMediaType = qint32(0x80040200);
constexpr HResult VFW_E_NotConnected = qint32(0x80040209);
constexpr HResult VFW_E_WrongState = qint32(0x80040227);
constexpr HResult VFW_E_TypeNotAccepted = qint32(0x8004022A);

enum class MajorType { Video, Audio, Other };
enum class Subtype { Unknown, YUY2, YUYV, MJPG, RGB24, RGB32, ARGB32 };
enum class FormatType { VideoInfo, Other };
constexpr int kVideoInfoHeaderSize = 88;   // format block length of a video-info header
constexpr int kStreamCapsSize = 128;       // size of one stream-capability record

struct MediaType {
    MajorType majorType = MajorType::Video;
    Subtype subtype = Subtype::Unknown;
    FormatType formatType = FormatType::VideoInfo;
    int formatSize = kVideoInfoHeaderSize;  // anything but 88: the block is no video-info header
    int width = 0;                          // bitmap header width
    int height = 0;                         // bitmap header height (positive: rows bottom-up)
    qint64 avgTimePerFrame = 0;             // 100 ns units
};

struct StreamCaps {
    MediaType mediaType;                    // avgTimePerFrame: the capability's default interval
    int inputWidth = 0;
    int inputHeight = 0;
    qint64 minFrameInterval = 0;            // 100 ns units
    qint64 maxFrameInterval = 0;
};

enum class PropertySet { VideoProcAmp = 0, CameraControl = 1 };
constexpr qint32 kFlagsAuto = 1;
constexpr qint32 kFlagsManual = 2;

// Property numbers of the two sets.
enum VideoProcAmpProperty : long {
    ProcAmp_Brightness = 0, ProcAmp_Contrast = 1, ProcAmp_Hue = 2, ProcAmp_Saturation = 3,
    ProcAmp_Sharpness = 4, ProcAmp_Gamma = 5, ProcAmp_ColorEnable = 6, ProcAmp_WhiteBalance = 7,
    ProcAmp_BacklightCompensation = 8, ProcAmp_Gain = 9, ProcAmp_PowerLineFrequency = 13,
};
enum CameraControlProperty : long {
    CameraControl_Pan = 0, CameraControl_Tilt = 1, CameraControl_Roll = 2, CameraControl_Zoom = 3,
    CameraControl_Exposure = 4, CameraControl_Iris = 5, CameraControl_Focus = 6,
    CameraControl_AutoExposurePriority = 19,
};

// In the order a range query delivers them.
struct PropertyRange {
    qint32 min = 0;
    qint32 max = 0;
    qint32 step = 0;
    qint32 defaultValue = 0;
    qint32 flags = 0;       // kFlagsAuto | kFlagsManual: the modes the property offers
};

// One picture handed to SampleCB: RGB32 (bytes B, G, R, X), rows bottom-up,
// stride width * 4. The buffer is valid only during the call.
class MediaSample {
public:
    MediaSample(uchar *data, long actualLength, const MediaType *changedType = nullptr);
    // S_Ok and a copy when the media type changed with this sample, else S_False.
    HResult GetMediaType(MediaType *type) const;
    long GetActualDataLength() const;
    HResult GetPointer(uchar **buffer) const;

private:
    uchar *m_data;
    long m_length;
    const MediaType *m_changedType;
};

// Receives the pictures, one after the other, on the graph's streaming thread.
class SampleGrabberCB {
public:
    virtual ~SampleGrabberCB() = default;
    virtual HResult SampleCB(double sampleTime, MediaSample *sample) = 0;   // seconds since Run
    virtual HResult BufferCB(double sampleTime, uchar *buffer, long length) = 0;
};

// A picture lent to the graph for one frame: RGB32 (bytes B, G, R, X), upright
// (top row first), stride bytes per line.
struct PictureBuffer {
    uchar *data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// A grabber callback that also offers this interface takes its pictures
// straight: the graph converts (or decodes) each frame upright into a buffer
// of the callback's, scaled once to the size the callback asks for, and no
// bottom-up sample is made (SampleCB is not called). On the streaming thread.
class PictureTarget {
public:
    virtual ~PictureTarget() = default;
    // A buffer for the picture of a frame of that size; the buffer's size is
    // the callback's choice. False: the frame is dropped.
    virtual bool beginPicture(int frameWidth, int frameHeight, PictureBuffer *buffer) = 0;
    // The buffer of the last beginPicture is written (ok) or unusable (!ok).
    virtual void endPicture(double sampleTime, bool ok) = 0;
};

// The camera's capture filter: the stream configuration of its output pin,
// its properties and its kernel-streaming control.
class CaptureFilter {
public:
    virtual ~CaptureFilter();
    virtual QString devicePath() const = 0;
    virtual QString friendlyName() const = 0;

    virtual HResult GetNumberOfCapabilities(int *count, int *size) = 0;
    // Device order; E_InvalidArg out of range.
    virtual HResult GetStreamCaps(int index, StreamCaps *caps) = 0;
    // The subtype and size must be a capability's; the interval is clamped into
    // its range (0: its default). VFW_E_WrongState while a graph streams.
    virtual HResult SetFormat(const MediaType &type) = 0;
    // The format the next Run uses.
    virtual HResult GetFormat(MediaType *type) = 0;

    // Whether the filter offers that property interface at all.
    virtual bool supports(PropertySet set) const = 0;
    virtual HResult GetRange(PropertySet set, long property, PropertyRange *range) = 0;
    virtual HResult Get(PropertySet set, long property, qint32 *value, qint32 *flags) = 0;
    virtual HResult Set(PropertySet set, long property, qint32 value, qint32 flags) = 0;

    // A new reference the caller releases, or nullptr.
    virtual KsCaptureFilter *ksFilter() = 0;
};

struct AudioInput {
    QString friendlyName;
    int waveInId = -1;      // "WaveInID"
    QString node;           // where the backend reaches it (ALSA card number, or the simulated camera's socket)
};

enum class GraphState { Stopped, Paused, Running };

// A filter graph with its preview chain fixed: whatever the source delivers is
// turned into RGB32 bottom-up pictures for the grabber callback; with an audio
// input rendered, its sound plays on the default output while the graph runs.
// After Stop, Pause or destruction return, no callback runs any more.
class FilterGraph {
public:
    virtual ~FilterGraph();

    // Only video RGB32 in a video-info block is accepted.
    virtual HResult SetMediaType(const MediaType &type) = 0;
    virtual HResult SetBufferSamples(bool on) = 0;
    virtual HResult SetOneShot(bool on) = 0;            // one-shot is not offered: true gives E_InvalidArg
    // RGB32 with the format's width and positive height; VFW_E_NotConnected before SetMediaType.
    virtual HResult GetConnectedMediaType(MediaType *type) = 0;
    // method 0: SampleCB, 1: BufferCB. Not owned; nullptr clears. Not while running.
    // With method 0 and a callback that is also a PictureTarget, the pictures go there instead.
    virtual HResult SetCallback(SampleGrabberCB *callback, int method) = 0;

    // E_NotFound when the input is gone. A machine without sound output is
    // no failure: the graph logs it at Run and plays the picture alone.
    virtual HResult RenderAudio(const AudioInput &input) = 0;
    virtual void ReleaseAudio() = 0;

    virtual HResult Run() = 0;      // opens the stream before it returns: a busy or gone device fails here
    virtual HResult Pause() = 0;
    virtual HResult Stop() = 0;     // also when never run, and twice
    virtual HResult GetState(int timeoutMs, GraphState *state) = 0;

    // Called once on the streaming thread when streaming ends by itself with
    // an error (E_DeviceNotConnected when the device went away). Set before Run.
    virtual void setErrorHandler(std::function<void(HResult)> handler) = 0;
    virtual quint64 droppedFrames() const = 0;      // corrupt or short frames dropped (any thread)
    virtual quint64 deliveredFrames() const = 0;
};

// The system's devices and the factories of filters and graphs.
class Backend {
public:
    virtual ~Backend();
    virtual QList<platform::VideoInput> videoInputs() = 0;
    virtual std::shared_ptr<CaptureFilter> bindFilter(const platform::VideoInput &input) = 0;
    // A new graph holding the filter.
    virtual std::unique_ptr<FilterGraph> createGraph(std::shared_ptr<CaptureFilter> filter) = 0;
    virtual QList<AudioInput> audioInputs() = 0;
    // The audio input's device interface path: 0 with the path, or 2 (bad device id).
    virtual quint32 waveInDeviceInterface(int waveInId, QString *path) = 0;
};

// The process's backend: sim under platform::useSim(), else linux.
Backend &backend();
// Tests: route backend() to another one (nullptr restores); not owned.
void setBackendForTesting(Backend *backend);

} // namespace capture
} // namespace platform
