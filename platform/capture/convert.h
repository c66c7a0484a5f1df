// Turning what a camera sends into RGB32 pictures (bytes B, G, R, X): the
// grabber's samples, rows bottom-up with stride width * 4, and upright
// pictures (top row first) of any stride, scaled when asked.
#pragma once

#include <QSize>
#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace platform {
namespace capture {

// Packed 4:2:2 (Y0 U Y1 V, both YUY2 and YUYV) of width x height into dst,
// source lines of srcStride bytes (at least width * 2; drivers may pad them).
// The source is read top to bottom, as it lies in memory, and dst is written
// from its last row up. False, dst untouched, when src is shorter than a whole
// picture or the stride is too small.
bool yuyvToRgb32BottomUp(const uchar *src, std::size_t bytes, int width, int height, std::size_t srcStride,
                         uchar *dst);
// The same for packed lines (srcStride = width * 2).
bool yuyvToRgb32BottomUp(const uchar *src, std::size_t bytes, int width, int height, uchar *dst);
// The same written upright: dst's top row first, dstStride bytes per line (at least width * 4).
bool yuyvToRgb32(const uchar *src, std::size_t bytes, int width, int height, std::size_t srcStride, uchar *dst,
                 int dstStride);

// An upright RGB32 picture scaled into another of another size with a box
// filter (each target pixel the mean of the source pixels it covers; bilinear
// where it enlarges). False for an empty size or a stride shorter than a line.
bool scaleRgb32(const uchar *src, int srcWidth, int srcHeight, int srcStride, uchar *dst, int dstWidth,
                int dstHeight, int dstStride);

// Whether a JPEG frame is whole: starts with SOI and ends with EOI (zero
// padding after EOI allowed). A cut-off frame fails.
bool jpegLooksWhole(const uchar *src, std::size_t bytes);

// Decodes MJPG frames of one stream. Not thread-safe; one per streaming thread.
class MjpegDecoder {
public:
    MjpegDecoder();
    ~MjpegDecoder();
    MjpegDecoder(const MjpegDecoder &) = delete;
    MjpegDecoder &operator=(const MjpegDecoder &) = delete;

    // Decodes into dst when the frame is whole, decodes cleanly and is
    // exactly width x height; false otherwise (dst may be partly written).
    bool decodeBottomUp(const uchar *src, std::size_t bytes, int width, int height, uchar *dst);
    // The same written upright: dst's top row first, dstStride bytes per line (at least width * 4).
    bool decode(const uchar *src, std::size_t bytes, int width, int height, uchar *dst, int dstStride);
    // The same scaled to dstWidth x dstHeight: decoded at the smallest of the
    // decoder's own reductions (1/2, 1/4, ...) that is still at least that
    // large, which costs a fraction of a whole decoding, then scaled once
    // with scaleRgb32 (scratch holds the reduced picture).
    bool decodeScaled(const uchar *src, std::size_t bytes, int width, int height, std::vector<uchar> *scratch,
                      uchar *dst, int dstWidth, int dstHeight, int dstStride);
    // The decoder's reduced size for a picture to be scaled to dstWidth x dstHeight.
    static QSize reducedSize(int width, int height, int dstWidth, int dstHeight);

private:
    // out: the size decoded to, the frame's or one of the decoder's reductions of it.
    bool decodeInto(const uchar *src, std::size_t bytes, int width, int height, QSize out, uchar *dst,
                    int dstStride, int flags);

    void *m_handle;
};

} // namespace capture
} // namespace platform
