// Turning what a camera sends into the RGB32 pictures of the grabber: rows
// bottom-up, stride width * 4, bytes B, G, R, X.
#pragma once

#include <QtGlobal>

#include <cstddef>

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

private:
    void *m_handle;
};

} // namespace capture
} // namespace platform
