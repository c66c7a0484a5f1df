/*
 * Puts a key picture that arrives in several packets back together before it reaches the sink.
 * push holds the picture in m_pending, appends what continues() counts as part of it, and hands it
 * on when a packet of another picture arrives. For H.264 that decision rests on firstMacroblock,
 * which finds the first slice and reads its position with BitReader. Packets must be pushed in
 * stream order, and a held picture leaves only through a later push.
 */
#include "wifi_viewer/picture_join.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Reads Exp-Golomb codes from the start of a NAL unit's payload, skipping the
// emulation-prevention bytes (00 00 03).
class BitReader {
public:
    BitReader(const uint8_t *data, const uint8_t *end) : m_data(data), m_end(end) {}

    // -1 past the end or beyond 31 leading zeros.
    int64_t unsignedGolomb()
    {
        int zeros = 0;
        for (;;) {
            const int bit = next();
            if (bit < 0 || zeros > 31)
                return -1;
            if (bit)
                break;
            ++zeros;
        }
        int64_t value = 0;
        for (int i = 0; i < zeros; ++i) {
            const int bit = next();
            if (bit < 0)
                return -1;
            value = (value << 1) | bit;
        }
        // The bits 00101 have two leading zeros and the value bits 01, giving 4 - 1 + 1 = 4; a
        // single 1 bit gives 0.
        return (int64_t(1) << zeros) - 1 + value;
    }

private:
    int next()
    {
        if (m_bit == 0) {
            if (m_data >= m_end)
                return -1;
            // The bytes 00 00 03 01 are read as 00 00 01: the 3 is dropped and the zero count
            // starts again.
            if (m_zeros >= 2 && *m_data == 3) {
                m_zeros = 0;
                if (++m_data >= m_end)
                    return -1;
            }
            m_byte = *m_data++;
            m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
            m_bit = 8;
        }
        --m_bit;
        return (m_byte >> m_bit) & 1;
    }

    const uint8_t *m_data;
    const uint8_t *m_end;
    int m_byte = 0;
    int m_bit = 0;
    int m_zeros = 0;
};

} // namespace

PictureJoin::PictureJoin(bool h264) : m_h264(h264), m_pending(av_packet_alloc()) {}

PictureJoin::~PictureJoin()
{
    av_packet_free(&m_pending);
}

int PictureJoin::firstMacroblock(const uint8_t *data, int size)
{
    if (!data || size < 4)
        return -1;
    const uint8_t *end = data + size;
    // Looks for the start code 00 00 01, which also matches the last three bytes of the four-byte
    // form. The bound keeps p[3] inside the packet.
    for (const uint8_t *p = data; p + 3 < end; ++p) {
        if (p[0] != 0 || p[1] != 0 || p[2] != 1)
            continue;
        const int type = p[3] & 0x1f;
        if (type >= 1 && type <= 5) {   // a coded slice
            BitReader bits(p + 4, end);
            const int64_t first = bits.unsignedGolomb();
            // The limit makes the cast to int lossless; an unreadable code gives -1 as well.
            return first >= 0 && first < (int64_t(1) << 30) ? int(first) : -1;
        }
        p += 2;
    }
    return -1;
}

bool PictureJoin::continues(const AVPacket *packet) const
{
    if (m_h264) {
        const int first = firstMacroblock(packet->data, packet->size);
        if (first > 0)
            return true;    // a later slice of the same picture
        if (first == 0)     // a picture's first slice: joins only parameter sets that came before it
            return firstMacroblock(m_pending->data, m_pending->size) < 0;
    }
    // Reached by other codecs and by H.264 packets without a readable slice. Two missing time
    // stamps do not count as equal.
    return packet->pts != AV_NOPTS_VALUE && packet->pts == m_pending->pts;
}

void PictureJoin::push(const AVPacket *packet, const Sink &sink)
{
    // Without a packet to hold, nothing is joined and each packet passes straight through.
    if (!m_pending) {
        sink(packet);
        return;
    }
    if (m_pending->size > 0) {
        if (continues(packet)) {
            // Taken before growing, because av_grow_packet raises size and the new data belongs at
            // the old end.
            const int joined = m_pending->size;
            if (av_grow_packet(m_pending, packet->size) >= 0) {
                std::memcpy(m_pending->data + joined, packet->data, size_t(packet->size));
                if (m_pending->pts == AV_NOPTS_VALUE)   // the stream's first picture may come without one
                    m_pending->pts = packet->pts;
                if (m_pending->dts == AV_NOPTS_VALUE)
                    m_pending->dts = packet->dts;
            }
            return;
        }
        // The sink gets the packet for the length of the call; its data is released right after.
        sink(m_pending);
        av_packet_unref(m_pending);
    }
    // Packets that are not key pictures, are empty or cannot be held go out at once, after any
    // held picture.
    if ((packet->flags & AV_PKT_FLAG_KEY) && packet->size > 0 && av_packet_ref(m_pending, packet) >= 0) {
        if (av_packet_make_writable(m_pending) >= 0)    // grown in place later: not the demuxer's buffer
            return;
        av_packet_unref(m_pending);
    }
    sink(packet);
}
