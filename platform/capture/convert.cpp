/*
 * Checks raw camera frames and turns them into 32-bit pictures, leaving the pixel work to libyuv
 * and TurboJPEG. Packed 4:2:2 frames pass one shared bounds check before libyuv reads them. MJPG
 * frames go through decodeInto, which tests the bytes, then the header, then decodes; the public
 * decode methods differ in output size, row order and stride. Failure is reported as false, and a
 * decoder object keeps one TurboJPEG handle for its lifetime.
 */
#include "platform/capture/convert.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>

namespace platform {
namespace capture {

namespace {

// A packed 4:2:2 frame of the size: an even width, rows of at least two bytes
// a pixel, and the bytes to hold them.
bool yuyvFrameFits(const uchar *src, std::size_t bytes, int width, int height, std::size_t srcStride)
{
    if (!src || width <= 0 || height <= 0 || (width & 1))
        return false;
    const std::size_t line = std::size_t(width) * 2;
    // The stride is later cast to int. As it is at least width * 2, this limit also keeps the
    // callers' width * 4 from overflowing.
    if (srcStride < line || srcStride > std::size_t(INT_MAX) / 2)
        return false;
    // The last line needs no padding after it: 640 x 480 with a stride of 1344 takes 1344 * 479 +
    // 1280 = 645056 bytes.
    return bytes >= srcStride * std::size_t(height - 1) + line;
}

} // namespace

bool yuyvToRgb32BottomUp(const uchar *src, std::size_t bytes, int width, int height, std::size_t srcStride,
                         uchar *dst)
{
    if (!dst || !yuyvFrameFits(src, bytes, width, height, srcStride))
        return false;
    // The source is read forward, the way a new frame streams through the
    // cache; the destination starts at its last row and steps back one row
    // at a time. (A negative height would flip the source instead, and
    // reading a cold frame backwards costs two to three times as much.)
    const int dstStride = width * 4;
    uchar *lastRow = dst + std::size_t(height - 1) * std::size_t(dstStride);
    return libyuv::YUY2ToARGB(src, int(srcStride), lastRow, -dstStride, width, height) == 0;
}

bool yuyvToRgb32BottomUp(const uchar *src, std::size_t bytes, int width, int height, uchar *dst)
{
    // A negative width would wrap to a huge size_t; clamped to 0 it reaches the frame check, which
    // rejects it.
    return yuyvToRgb32BottomUp(src, bytes, width, height, std::size_t(qMax(width, 0)) * 2, dst);
}

bool yuyvToRgb32(const uchar *src, std::size_t bytes, int width, int height, std::size_t srcStride, uchar *dst,
                 int dstStride)
{
    if (!dst || !yuyvFrameFits(src, bytes, width, height, srcStride) || dstStride < width * 4)
        return false;
    return libyuv::YUY2ToARGB(src, int(srcStride), dst, dstStride, width, height) == 0;
}

bool scaleRgb32(const uchar *src, int srcWidth, int srcHeight, int srcStride, uchar *dst, int dstWidth,
                int dstHeight, int dstStride)
{
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0
        || srcStride < srcWidth * 4 || dstStride < dstWidth * 4)
        return false;
    return libyuv::ARGBScale(src, srcStride, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight,
                             libyuv::kFilterBox) == 0;
}

bool jpegLooksWhole(const uchar *src, std::size_t bytes)
{
    if (!src || bytes < 4 || src[0] != 0xFF || src[1] != 0xD8)
        return false;
    // Ten bytes ending in FF D9 00 00 00 bring end down to 7, so EOI is looked for at 5 and 6.
    // Nothing but zeros after SOI stops at 2 and fails the length test.
    std::size_t end = bytes;
    while (end > 2 && src[end - 1] == 0)
        --end;
    return end >= 4 && src[end - 2] == 0xFF && src[end - 1] == 0xD9;
}

// A failed init leaves the handle null; decodeInto tests for that and returns false.
MjpegDecoder::MjpegDecoder()
    : m_handle(tjInitDecompress())
{
}

MjpegDecoder::~MjpegDecoder()
{
    if (m_handle)
        tjDestroy(static_cast<tjhandle>(m_handle));
}

namespace {

// Warnings that leave a whole, correct picture; any other warning (data cut
// short or damaged) means parts of the picture are made up.
bool harmlessWarning(tjhandle handle)
{
    // The error code separates warnings from fatal errors but not one warning from another, so the
    // message text is matched.
    const char *text = tjGetErrorStr2(handle);
    return text && std::strstr(text, "extraneous bytes") != nullptr;
}

} // namespace

bool MjpegDecoder::decodeBottomUp(const uchar *src, std::size_t bytes, int width, int height, uchar *dst)
{
    return decodeInto(src, bytes, width, height, QSize(width, height), dst, width * 4, TJFLAG_BOTTOMUP);
}

bool MjpegDecoder::decode(const uchar *src, std::size_t bytes, int width, int height, uchar *dst, int dstStride)
{
    return decodeInto(src, bytes, width, height, QSize(width, height), dst, dstStride, 0);
}

QSize MjpegDecoder::reducedSize(int width, int height, int dstWidth, int dstHeight)
{
    // Starting from the full size rules out enlarging factors and gives a target larger than the
    // frame a whole decoding. For 1920 x 1080 shown at 640 x 360, a factor of 1/2 gives 960 x 540,
    // which is large enough; 1/4 gives 480 x 270, which is not.
    QSize best(width, height);
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const QSize size(TJSCALED(width, factors[i]), TJSCALED(height, factors[i]));
        if (size.width() >= dstWidth && size.height() >= dstHeight && size.width() < best.width())
            best = size;
    }
    return best;
}

bool MjpegDecoder::decodeScaled(const uchar *src, std::size_t bytes, int width, int height,
                                std::vector<uchar> *scratch, uchar *dst, int dstWidth, int dstHeight, int dstStride)
{
    if (!scratch || dstWidth <= 0 || dstHeight <= 0 || dstStride < dstWidth * 4)
        return false;
    const QSize reduced = reducedSize(width, height, dstWidth, dstHeight);
    // An exact match needs no scaling, so it is decoded straight into dst without scratch.
    if (reduced == QSize(dstWidth, dstHeight))
        return decodeInto(src, bytes, width, height, reduced, dst, dstStride, 0);
    const std::size_t needed = std::size_t(reduced.width()) * std::size_t(reduced.height()) * 4;
    // Scratch grows but never shrinks, so frames of a steady size stop allocating after the first.
    if (scratch->size() < needed)
        scratch->resize(needed);
    const int reducedStride = reduced.width() * 4;
    return decodeInto(src, bytes, width, height, reduced, scratch->data(), reducedStride, 0)
        && scaleRgb32(scratch->data(), reduced.width(), reduced.height(), reducedStride, dst, dstWidth, dstHeight,
                      dstStride);
}

bool MjpegDecoder::decodeInto(const uchar *src, std::size_t bytes, int width, int height, QSize out, uchar *dst,
                              int dstStride, int flags)
{
    const auto handle = static_cast<tjhandle>(m_handle);
    if (!handle || !dst || width <= 0 || height <= 0 || out.width() <= 0 || out.height() <= 0
        || dstStride < out.width() * 4 || !jpegLooksWhole(src, bytes))
        return false;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, src, static_cast<unsigned long>(bytes), &w, &h, &subsampling, &colorspace) != 0)
        return false;
    // The output size was derived from the announced size, so a JPEG of other dimensions is
    // refused before dst is written.
    if (w != width || h != height)
        return false;
    // TurboJPEG returns nonzero for warnings too, although the picture has then been written.
    if (tjDecompress2(handle, src, static_cast<unsigned long>(bytes), dst, out.width(), dstStride, out.height(),
                      TJPF_BGRX, flags) != 0) {
        return tjGetErrorCode(handle) == TJERR_WARNING && harmlessWarning(handle);
    }
    return true;
}

} // namespace capture
} // namespace platform
