/*
 * Draws a test picture in planar 4:2:0 and packs or compresses it on request. The constructor
 * paints the fixed parts once; render then rebuilds the brightness plane for a frame number, and
 * the two output methods read the planes as they stand. Call render before either of them, because
 * that plane starts as zeros.
 */
#include "platform/capture/sim_frames.h"

#include <libyuv/convert_from.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace capture {

namespace {

struct Yuv {
    uchar y, u, v;
};

// 75 % colour bars; none reaches the marker's white.
constexpr Yuv kBars[] = {
    {180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198}, {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
};
constexpr int kBarCount = int(sizeof kBars / sizeof kBars[0]);

} // namespace

SimPicture::SimPicture(int width, int height)
    : m_width(width), m_height(height),
      m_baseY(std::size_t(width) * height), m_y(m_baseY.size()),
      m_u(std::size_t(width / 2) * (height / 2)), m_v(m_u.size())
{
    for (int x = 0; x < width; ++x) {
        // Maps a column to one of eight bars: at width 640, x = 80 gives 1 and x = 639 gives 7.
        const Yuv c = kBars[x * kBarCount / width];
        for (int row = 0; row < height; ++row)
            m_baseY[std::size_t(row) * width + x] = row < kSimMarkerRows ? 235 : c.y;
    }
    for (int x = 0; x < width / 2; ++x) {
        // Chroma has half the columns, so x is doubled to keep colour edges under the brightness
        // edges.
        const Yuv c = kBars[(x * 2) * kBarCount / width];
        for (int row = 0; row < height / 2; ++row) {
            const bool marker = row * 2 < kSimMarkerRows;
            m_u[std::size_t(row) * (width / 2) + x] = marker ? 128 : c.u;
            m_v[std::size_t(row) * (width / 2) + x] = marker ? 128 : c.v;
        }
    }
}

SimPicture::~SimPicture()
{
    if (m_encoder)
        tjDestroy(static_cast<tjhandle>(m_encoder));
}

void SimPicture::render(quint64 frameIndex)
{
    // Restoring the base wipes the previous bar, so a picture depends on frameIndex alone.
    std::memcpy(m_y.data(), m_baseY.data(), m_y.size());
    const int barWidth = std::max(2, m_width / 32);
    const int step = std::max(1, m_width / 120);
    // At width 640 the step is 5, so frame 130 gives 650 % 640 = 10. The bar is clipped at the
    // right edge, not wrapped.
    const int left = int((frameIndex * quint64(step)) % quint64(m_width));
    for (int row = kSimMarkerRows; row < m_height; ++row) {
        uchar *line = m_y.data() + std::size_t(row) * m_width;
        for (int x = left; x < std::min(m_width, left + barWidth); ++x)
            line[x] = 16;
    }
}

void SimPicture::packed422(std::vector<uchar> *out) const
{
    out->resize(std::size_t(m_width) * m_height * 2);
    libyuv::I420ToYUY2(m_y.data(), m_width, m_u.data(), m_width / 2, m_v.data(), m_width / 2, out->data(),
                       m_width * 2, m_width, m_height);
}

bool SimPicture::jpeg(std::vector<uchar> *out)
{
    if (!m_encoder)
        m_encoder = tjInitCompress();
    if (!m_encoder)
        return false;
    const unsigned long capacity = tjBufSize(m_width, m_height, TJSAMP_420);
    // The worst-case size lets TJFLAG_NOREALLOC keep the encoder inside this vector; it is cut to
    // the real length afterwards.
    out->resize(capacity);
    unsigned char *buffer = out->data();
    unsigned long size = capacity;
    const unsigned char *planes[3] = {m_y.data(), m_u.data(), m_v.data()};
    const int strides[3] = {m_width, m_width / 2, m_width / 2};
    if (tjCompressFromYUVPlanes(static_cast<tjhandle>(m_encoder), planes, m_width, strides, m_height, TJSAMP_420,
                                &buffer, &size, 85, TJFLAG_NOREALLOC) != 0)
        return false;
    out->resize(size);
    return true;
}

} // namespace capture
} // namespace platform
