/*
 * Turns captured frames into upright images and emits them with their sample time. There are two
 * ways in: SampleCB copies a finished sample at the frame's own size, while beginPicture lends the
 * graph an image to write into and endPicture emits it. Both draw on the same pool of recycled
 * images. The shown size is the one value passed between threads, so it is atomic.
 */
#include "usb_viewer/cl_capture_callback.h"

#include <cstring>

using namespace platform::capture;

namespace {

const QUuid kIidSampleGrabberCB(QStringLiteral("{0579154A-2B53-4994-B0D0-E773148EFF85}"));
const QUuid kIidUnknown(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));

// Bytes per line of an image made over foreign pixels: lines padded to 32 bits.
qint64 paddedLineBytes(int width, QImage::Format format)
{
    // For 24 bits and a width of 321, 7704 bits round up to 241 words, so a line takes 964 bytes,
    // not 963.
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return ((qint64(width) * depth + 31) / 32) * 4;
}

} // namespace

ClCaptureCallBack::ClCaptureCallBack(FilterGraph *grabber)
{
    // Without a grabber or a connected type, the format stays invalid and the size -1, and
    // SampleCB drops samples until one brings a media type.
    MediaType type;
    if (grabber && grabber->GetConnectedMediaType(&type) >= 0)
        readMediaType(&type);
}

ClCaptureCallBack::HResult ClCaptureCallBack::QueryInterface(const QUuid &iid, void **object)
{
    if (!object)
        return E_InvalidArg;
    if (iid == kIidSampleGrabberCB || iid == kIidUnknown) {
        *object = static_cast<SampleGrabberCB *>(this);
        return S_Ok;
    }
    return E_NoInterface;
}

void ClCaptureCallBack::readMediaType(const MediaType *type)
{
    if (!type)
        return;
    switch (type->subtype) {
    case Subtype::RGB24:
        m_format = QImage::Format_RGB888;
        break;
    case Subtype::RGB32:
        m_format = QImage::Format_RGB32;
        break;
    case Subtype::ARGB32:
        m_format = QImage::Format_ARGB32_Premultiplied;
        break;
    default:
        break;
    }
    // A format block of another kind or size leaves the earlier width and height in place, as an
    // unknown subtype does with the format.
    if (type->formatType == FormatType::VideoInfo && type->formatSize == kVideoInfoHeaderSize) {
        m_width = type->width;
        m_height = type->height;
    }
}

ClCaptureCallBack::HResult ClCaptureCallBack::SampleCB(double sampleTime, MediaSample *sample)
{
    if (!sample)
        return S_Ok;
    MediaType changed;
    // A sample carries a type only when the format changes. It must be read first, as the checks
    // and the copy below depend on it.
    if (sample->GetMediaType(&changed) == S_Ok)
        readMediaType(&changed);

    const long length = sample->GetActualDataLength();
    if (length <= 0)
        return S_Ok;
    uchar *pixels = nullptr;
    if (sample->GetPointer(&pixels) < 0 || !pixels)
        return S_Ok;
    if (m_format == QImage::Format_Invalid || m_width <= 0 || m_height <= 0)
        return S_Ok;
    // A short sample would have the image read past its end.
    const qint64 lineBytes = paddedLineBytes(m_width, m_format);
    // At 320x240 in RGB32 a sample needs 1280 * 240 = 307200 bytes; a shorter one is dropped,
    // still with S_Ok.
    if (qint64(length) < lineBytes * m_height)
        return S_Ok;

    const QImage upright = uprightCopy(pixels, lineBytes);
    if (upright.isNull())
        return S_Ok;
    emit sigImage(upright, sampleTime);
    return S_Ok;
}

QImage ClCaptureCallBack::uprightCopy(const uchar *pixels, qint64 lineBytes)
{
    QImage &target = m_pictures.take(m_width, m_height, m_format);
    if (target.isNull())
        return QImage();
    // The sample's rows run bottom-up: its last row is the picture's first.
    const qint64 copied = qMin<qint64>(lineBytes, target.bytesPerLine());
    // With 240 rows, picture row 0 comes from sample row 239. The copy is limited to the shorter
    // line, since the two paddings may differ.
    for (int row = 0; row < m_height; ++row)
        memcpy(target.scanLine(row), pixels + (m_height - 1 - row) * lineBytes, size_t(copied));
    return target;
}

ClCaptureCallBack::HResult ClCaptureCallBack::BufferCB(double, uchar *, long)
{
    return S_Ok;
}

void ClCaptureCallBack::setShownSize(const QSize &size)
{
    // Both halves go into one value, so a reader never pairs the width of one call with the height
    // of another. Negative sizes become 0. Relaxed order is enough, as no other data depends on
    // this value.
    const quint64 width = quint64(quint32(qMax(0, size.width())));
    const quint64 height = quint64(quint32(qMax(0, size.height())));
    m_shownSize.store(width << 32 | height, std::memory_order_relaxed);
}

QSize ClCaptureCallBack::shownSize() const
{
    const quint64 packed = m_shownSize.load(std::memory_order_relaxed);
    return QSize(int(packed >> 32), int(packed & 0xffffffffu));
}

QSize ClCaptureCallBack::pictureSize(const QSize &frameSize, const QSize &shownSize)
{
    if (shownSize.isEmpty())
        return frameSize;
    // A 640x480 frame in a 400x400 area becomes 400x300. If a side rounds down to 0, the frame's
    // own size is used.
    const QSize scaled = frameSize.scaled(shownSize, Qt::KeepAspectRatio);
    return scaled.isEmpty() ? frameSize : scaled;
}

bool ClCaptureCallBack::beginPicture(int frameWidth, int frameHeight, PictureBuffer *buffer)
{
    // Cleared before any check, so that endPicture after a refused begin emits nothing.
    m_lent = nullptr;
    if (!buffer || frameWidth <= 0 || frameHeight <= 0)
        return false;
    const QSize size = pictureSize(QSize(frameWidth, frameHeight), shownSize());
    QImage &target = m_pictures.take(size.width(), size.height(), QImage::Format_RGB32);
    if (target.isNull())
        return false;
    m_lent = &target;
    buffer->data = target.bits();   // nobody else holds it: no copy
    buffer->width = target.width();
    buffer->height = target.height();
    buffer->stride = int(target.bytesPerLine());
    return true;
}

void ClCaptureCallBack::endPicture(double sampleTime, bool ok)
{
    QImage *picture = m_lent;
    m_lent = nullptr;
    // A picture that failed is not emitted. The signal's QImage shares the pixels, so no copy is
    // made here.
    if (ok && picture)
        emit sigImage(*picture, sampleTime);
}
