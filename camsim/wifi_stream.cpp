/*
 * Turns the camera state into stream values and renders single JPEG pictures from them.
 * fromState() copies the numbers unchecked, and usable() decides whether they can be encoded;
 * jpegPicture() asks it before it allocates anything. The picture is either one solid colour or
 * the moving bar pattern, built as packed RGB and then compressed.
 */
#include "camsim/wifi_stream.h"

#include <turbojpeg.h>

#include <QVector>

#include <algorithm>
#include <memory>

namespace {

const int kMinSide = 16;
const int kMaxSide = 4096;
const int kMaxFps = 120;

int member(const QJsonObject &state, const char *key)
{
    // A missing or non-numeric entry becomes 0, which usable() refuses for size and rate.
    return state.value(QLatin1String(key)).toInt();
}

// Eight vertical colour bars with a grey band that moves one step per picture.
void drawPattern(QVector<uint8_t> &rgb, int width, int height, uint64_t frame)
{
    static const uint8_t bars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                       {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
    const int band = std::max(1, height / 8);
    // The band moves down 4 rows per picture and is cut at the bottom edge, not wrapped. At height
    // 480 it is 60 rows high; picture 119 starts it at row 476 and shows 4 rows, picture 120
    // starts again at 0.
    const int bandTop = int(frame * 4 % uint64_t(height));
    for (int y = 0; y < height; ++y) {
        const bool inBand = y >= bandTop && y < bandTop + band;
        uint8_t *row = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            // Scales the column to a bar index 0-7: at width 640 each bar is 80 pixels, so x = 80
            // gives bar 1.
            const uint8_t *c = bars[x * 8 / width];
            for (int i = 0; i < 3; ++i)
                row[x * 3 + i] = inBand ? 128 : c[i];
        }
    }
}

} // namespace

WifiStream WifiStream::fromState(const QJsonObject &state)
{
    WifiStream s;
    s.width = member(state, "wifi_width");
    s.height = member(state, "wifi_height");
    s.fps = member(state, "wifi_fps");
    s.gop = member(state, "wifi_gop");
    s.bitRate = member(state, "wifi_bps");
    s.quality = member(state, "wifi_quality");
    return s;
}

bool WifiStream::usable(QString *why) const
{
    QString reason;
    if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide)
        reason = QStringLiteral("picture size %1x%2 outside %3-%4").arg(width).arg(height).arg(kMinSide).arg(kMaxSide);
    else if (fps < 1 || fps > kMaxFps)
        reason = QStringLiteral("frame rate %1 outside 1-%2").arg(fps).arg(kMaxFps);
    if (why)
        *why = reason;
    return reason.isEmpty();
}

bool Scene::setColour(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // The length check refuses short forms such as "FFF", which would parse as 0x000FFF. `colour`
    // keeps its old value on failure.
    if (!ok || text.size() != 6)
        return false;
    colour = value;
    return true;
}

QByteArray jpegPicture(const WifiStream &stream, const Scene &scene, uint64_t frame)
{
    if (!stream.usable())
        return {};
    const int width = stream.width;
    const int height = stream.height;
    // The size limits keep this product within int: 4096 * 4096 * 3 is 50331648.
    QVector<uint8_t> rgb(width * height * 3);
    if (scene.colour) {
        const uint8_t c[3] = {uint8_t(*scene.colour >> 16), uint8_t(*scene.colour >> 8), uint8_t(*scene.colour)};
        for (int i = 0; i < rgb.size(); ++i)
            rgb[i] = c[i % 3];
    } else {
        drawPattern(rgb, width, height, frame);
    }

    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return {};
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // The state's quality is not covered by usable(), and the encoder accepts only 1-100; a
    // missing value (0) is encoded as 1.
    const int quality = std::clamp(stream.quality, 1, 100);
    if (tjCompress2(encoder.get(), rgb.constData(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality,
                    TJFLAG_FASTDCT) != 0) {
        tjFree(jpeg);
        return {};
    }
    // The bytes are copied because the buffer belongs to TurboJPEG and has to go back through
    // tjFree().
    QByteArray out(reinterpret_cast<const char *>(jpeg), int(size));
    tjFree(jpeg);
    return out;
}
