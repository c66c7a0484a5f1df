#include "platform/capture/convert.h"

#include <libyuv/convert_argb.h>
#include <turbojpeg.h>

#include <cstring>

namespace platform {
namespace capture {

bool yuyvToRgb32BottomUp(const uchar *src, std::size_t bytes, int width, int height, uchar *dst)
{
    if (!src || !dst || width <= 0 || height <= 0 || (width & 1))
        return false;
    const std::size_t stride = std::size_t(width) * 2;
    if (bytes < stride * std::size_t(height))
        return false;
    // A negative height makes libyuv write the rows in reverse: bottom-up in one pass.
    return libyuv::YUY2ToARGB(src, int(stride), dst, width * 4, width, -height) == 0;
}

bool jpegLooksWhole(const uchar *src, std::size_t bytes)
{
    if (!src || bytes < 4 || src[0] != 0xFF || src[1] != 0xD8)
        return false;
    std::size_t end = bytes;
    while (end > 2 && src[end - 1] == 0)
        --end;
    return end >= 4 && src[end - 2] == 0xFF && src[end - 1] == 0xD9;
}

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
    const char *text = tjGetErrorStr2(handle);
    return text && std::strstr(text, "extraneous bytes") != nullptr;
}

} // namespace

bool MjpegDecoder::decodeBottomUp(const uchar *src, std::size_t bytes, int width, int height, uchar *dst)
{
    const auto handle = static_cast<tjhandle>(m_handle);
    if (!handle || !dst || width <= 0 || height <= 0 || !jpegLooksWhole(src, bytes))
        return false;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, src, static_cast<unsigned long>(bytes), &w, &h, &subsampling, &colorspace) != 0)
        return false;
    if (w != width || h != height)
        return false;
    if (tjDecompress2(handle, src, static_cast<unsigned long>(bytes), dst, width, width * 4, height, TJPF_BGRX,
                      TJFLAG_BOTTOMUP) != 0) {
        return tjGetErrorCode(handle) == TJERR_WARNING && harmlessWarning(handle);
    }
    return true;
}

} // namespace capture
} // namespace platform
