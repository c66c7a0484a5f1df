// The sample callback of the preview graph: on the graph's streaming thread it
// turns each RGB sample (rows bottom-up) into an upright image of its own and
// emits it with the sample time. Where the graph offers it, the graph writes
// each picture upright straight into the callback's image, at the size the
// window shows it, and the callback emits that image.
#pragma once

#include "common/recycled_images.h"
#include "platform/capture/capture.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUuid>

#include <atomic>

Q_DECLARE_INTERFACE(platform::capture::SampleGrabberCB, "ISampleGrabberCB")

class ClCaptureCallBack : public QObject,
                          public platform::capture::SampleGrabberCB,
                          public platform::capture::PictureTarget {
    Q_OBJECT
    Q_INTERFACES(platform::capture::SampleGrabberCB)
public:
    using HResult = platform::capture::HResult;

    // Reads the grabber's connected media type (the picture's format and size).
    explicit ClCaptureCallBack(platform::capture::FilterGraph *grabber);

    // The callback interface by identifier: the sample-callback interface and
    // the base interface answer with this object, others E_NoInterface.
    // Counting is not used: the driver owns the object.
    HResult QueryInterface(const QUuid &iid, void **object);
    unsigned long AddRef() { return 2; }
    unsigned long Release() { return 1; }

    HResult SampleCB(double sampleTime, platform::capture::MediaSample *sample) override;
    HResult BufferCB(double sampleTime, uchar *buffer, long length) override;

    bool beginPicture(int frameWidth, int frameHeight, platform::capture::PictureBuffer *buffer) override;
    void endPicture(double sampleTime, bool ok) override;

    // The area the pictures are shown in (any thread): the pictures the graph
    // writes are scaled to the largest size of the frame's proportions within
    // it. Empty: the frame's own size.
    void setShownSize(const QSize &size);
    QSize shownSize() const;
    // The picture size for a frame shown in an area of that size.
    static QSize pictureSize(const QSize &frameSize, const QSize &shownSize);

    // Takes the image format and size from a media type (nullptr: nothing).
    void readMediaType(const platform::capture::MediaType *type);

    QImage::Format imageFormat() const { return m_format; }
    int frameWidth() const { return m_width; }
    int frameHeight() const { return m_height; }

signals:
    void sigImage(QImage img, double dTime);

private:
    // The upright copy of a sample, in a picture buffer that no receiver holds.
    QImage uprightCopy(const uchar *pixels, qint64 lineBytes);

    // Written on the streaming thread only, once the graph runs.
    QImage::Format m_format = QImage::Format_Invalid;
    qint32 m_width = -1;
    qint32 m_height = -1;
    // The pictures handed out: those queued to the receivers, the one being
    // shown, and spare ones, so that a running stream needs no new buffers.
    // Streaming thread only.
    RecycledImages m_pictures{6};
    QImage *m_lent = nullptr;   // the picture the graph is writing (streaming thread)
    // Width in the high half, height in the low half: written on the owner's
    // thread, read on the streaming thread.
    std::atomic<quint64> m_shownSize{0};
};
