// Joins the packets the RTSP demuxer cuts one picture into. A server that
// repeats the parameter sets before every slice of a key picture makes the
// demuxer's parser start a new packet at each of them; the decoder, which takes
// every packet for a whole picture, would show each part on its own.
//
// A key packet is held until the next packet shows where its picture ends: for
// H.264 by the slices' own structure (a slice that does not start at the
// picture's first macroblock continues the picture), for other codecs by equal
// time stamps. Other pictures come in one packet and pass at once.
#pragma once

#include <cstdint>
#include <functional>

struct AVPacket;

class PictureJoin {
public:
    using Sink = std::function<void(const AVPacket *)>;

    explicit PictureJoin(bool h264);
    ~PictureJoin();
    PictureJoin(const PictureJoin &) = delete;
    PictureJoin &operator=(const PictureJoin &) = delete;

    // Takes the stream's next video packet; hands every packet that is now a
    // whole picture to sink, in order (none, one or two).
    void push(const AVPacket *packet, const Sink &sink);

    // first_mb_in_slice of the first slice in an Annex B packet; -1 when it
    // holds no slice (parameter sets, SEI) or cannot be read.
    static int firstMacroblock(const uint8_t *data, int size);

private:
    bool continues(const AVPacket *packet) const;

    bool m_h264;
    AVPacket *m_pending;    // the key picture being received; size 0: none
};
