// The simulated camera's pictures: colour bars with a dark bar that moves one
// step per frame, and a white marker band in the top rows so that the
// picture's orientation can be checked. Made as 4:2:0 planes and delivered as
// packed 4:2:2 (YUY2/YUYV) or as a JPEG (MJPG).
#pragma once

#include <QtGlobal>

#include <vector>

namespace platform {
namespace capture {

constexpr int kSimMarkerRows = 8;   // rows 0..7 are white (Y 235); no other row is

class SimPicture {
public:
    SimPicture(int width, int height);      // both even and positive
    ~SimPicture();
    SimPicture(const SimPicture &) = delete;
    SimPicture &operator=(const SimPicture &) = delete;

    void render(quint64 frameIndex);
    // The current picture, packed Y0 U Y1 V.
    void packed422(std::vector<uchar> *out) const;
    // The current picture as a baseline JPEG; false when the encoder fails.
    bool jpeg(std::vector<uchar> *out);

private:
    int m_width;
    int m_height;
    std::vector<uchar> m_baseY, m_y, m_u, m_v;
    void *m_encoder = nullptr;
};

} // namespace capture
} // namespace platform
