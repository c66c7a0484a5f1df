// Joining the packets the demuxer cuts a key picture into: by the slices' own
// structure for H.264, whatever their time stamps say; other pictures pass at once.
#include "wifi_viewer/picture_join.h"

#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Collects the bits of a slice header, most significant bit first, so that nal() can make slices
// starting at any macroblock number.
class BitWriter {
public:
    void bit(int b)
    {
        // m_used is the place of the next bit in the last byte; at 0 there is no byte yet or the
        // last one is full, so a new one must exist before back() is used.
        if (m_used == 0)
            m_rbsp.push_back(0);
        if (b)
            m_rbsp.back() |= uint8_t(0x80 >> m_used);
        m_used = (m_used + 1) % 8;
    }
    void golomb(uint64_t value)
    {
        // Exp-Golomb code: value + 1 in binary, led by one zero bit for each digit after its
        // first. 7 becomes 8, binary 1000, written as 0001000; 0 becomes the single bit 1.
        const uint64_t v = value + 1;
        int bits = 0;
        while ((v >> bits) > 1)
            ++bits;
        for (int i = 0; i < bits; ++i)
            bit(0);
        for (int i = bits; i >= 0; --i)
            bit(int((v >> i) & 1));
    }
    // The payload with emulation prevention, as an encoder writes it.
    Bytes escaped() const
    {
        Bytes out;
        int zeros = 0;
        for (uint8_t b : m_rbsp) {
            // After two zero bytes a byte of 3 or less would look like a start code or an escape,
            // so a 3 goes in between and the count starts again: 0 0 0 0 becomes 0 0 3 0 0.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    // The payload before escaping; unused low bits of the last byte stay zero.
    Bytes m_rbsp;
    int m_used = 0;
};

// One NAL unit with a four-byte start code. "sps", "pps", "sei", "idr@N" or "p@N" (a slice starting at macroblock N).
Bytes nal(const QString &what)
{
    Bytes out{0, 0, 0, 1};
    if (what == QLatin1String("sps")) {
        out.insert(out.end(), {0x67, 0x42, 0xc0, 0x1f, 0x8c, 0x8d});
    } else if (what == QLatin1String("pps")) {
        out.insert(out.end(), {0x68, 0xce, 0x3c, 0x80});
    } else if (what == QLatin1String("sei")) {
        out.insert(out.end(), {0x06, 0x05, 0x01, 0x00, 0x80});
    } else {
        // Words other than the three above need their "@N", because parts[1] is read without a
        // check; anything but "idr" becomes a P slice.
        const QStringList parts = what.split(QLatin1Char('@'));
        out.push_back(parts[0] == QLatin1String("idr") ? 0x65 : 0x41);
        BitWriter bits;
        bits.golomb(parts[1].toULongLong());
        bits.golomb(parts[0] == QLatin1String("idr") ? 7 : 5);   // slice type
        bits.golomb(0);                                          // picture parameter set
        // Filler in place of the rest of the slice; a one in every third bit keeps long runs of
        // zeros out of it.
        for (int i = 0; i < 20; ++i)
            bits.bit(i % 3 == 0);
        const Bytes payload = bits.escaped();
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

// "key|- PTS|none NAL..." -> a packet.
AVPacket *packetOf(const QString &spec, Bytes *bytes)
{
    const QStringList words = spec.split(QLatin1Char(' '));
    bytes->clear();
    for (int i = 2; i < words.size(); ++i) {
        const Bytes n = nal(words[i]);
        bytes->insert(bytes->end(), n.begin(), n.end());
    }
    // The caller frees the packet; bytes keeps a copy of its payload to compare with later.
    AVPacket *packet = av_packet_alloc();
    if (av_new_packet(packet, int(bytes->size())) < 0)
        return packet;
    std::memcpy(packet->data, bytes->data(), bytes->size());
    // Set after av_new_packet, which resets the packet's fields to their defaults.
    packet->flags = words[0] == QLatin1String("key") ? AV_PKT_FLAG_KEY : 0;
    packet->pts = words[1] == QLatin1String("none") ? AV_NOPTS_VALUE : words[1].toLongLong();
    packet->dts = packet->pts;
    return packet;
}

} // namespace

class TestPictureJoin : public QObject {
    Q_OBJECT
private slots:
    void firstMacroblock_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("first");
        QTest::newRow("key slice at the start") << "idr@0" << 0;
        QTest::newRow("key slice further on") << "idr@40" << 40;
        // 1080p is coded as 120 x 68 macroblocks, 8160 in all, numbered from 0.
        QTest::newRow("last macroblock of 1080p") << "p@8159" << 8159;
        // 8388612 + 1 is 2^23 + 5, so 23 zero bits precede its leading one: the payload starts 00
        // 00 01 and is escaped to 00 00 03 01. A reader that keeps the 3 gets another number.
        QTest::newRow("escaped zero bytes in the number") << "p@8388612" << 8388612;
        QTest::newRow("parameter sets only") << "sps pps" << -1;
        QTest::newRow("slice after parameter sets") << "sps pps sei idr@120" << 120;
    }
    void firstMacroblock()
    {
        QFETCH(QString, unit);
        QFETCH(int, first);
        Bytes bytes;
        for (const QString &what : unit.split(QLatin1Char(' '))) {
            const Bytes n = nal(what);
            bytes.insert(bytes.end(), n.begin(), n.end());
        }
        if (unit == QLatin1String("p@8388612")) {   // the case is only worth having if it holds an escape
            const uint8_t escape[] = {0, 0, 3};
            QVERIFY(std::search(bytes.begin() + 4, bytes.end(), std::begin(escape), std::end(escape)) != bytes.end());
        }
        QCOMPARE(PictureJoin::firstMacroblock(bytes.data(), int(bytes.size())), first);
        // Cut after the first unit's header: nothing to read.
        QCOMPARE(PictureJoin::firstMacroblock(bytes.data(), 5), -1);
    }

    void join_data()
    {
        QTest::addColumn<bool>("h264");
        QTest::addColumn<QStringList>("packets");
        QTest::addColumn<QString>("pictures");   // packet numbers of each decoded packet, joined by +

        QTest::newRow("first key slice without time stamp")
            << true
            << QStringList{"key none sps pps idr@0", "key 0 sps pps idr@40", "key 0 sps pps idr@80",
                           "- 3000 p@0", "- 6000 p@0"}
            << "0+1+2 3 4";
        QTest::newRow("key slices with one time stamp")
            << true << QStringList{"key 0 sps pps idr@0", "key 0 sps pps idr@60", "- 3000 p@0"} << "0+1 2";
        // Macroblock 0 starts a new picture although the stamps are equal.
        QTest::newRow("a new key picture with the old time stamp")
            << true << QStringList{"key 0 idr@0", "key 0 idr@0", "- 3000 p@0"} << "0 1 2";
        QTest::newRow("key pictures in a row")
            << true << QStringList{"key 0 idr@0", "key 3000 idr@0", "key 6000 idr@0 idr@50", "- 9000 p@0"}
            << "0 1 2 3";
        // The first packet holds no slice yet, so the slice at macroblock 0 joins it instead of
        // starting another picture.
        QTest::newRow("parameter sets ahead of their picture")
            << true << QStringList{"key 0 sps pps", "key 0 idr@0", "key 0 sps pps idr@40", "- 3000 p@0"}
            << "0+1+2 3";
        QTest::newRow("other pictures pass at once")
            << true << QStringList{"- 0 p@0", "- 3000 p@0 p@30", "- 6000 p@0"} << "0 1 2";
        // Here the stamp alone decides: packet 4 is apart from packet 3 despite its slice at 30.
        // Packet 4 is missing from the expected list because a key picture comes out only when a
        // later packet shows it is complete.
        QTest::newRow("other codecs by time stamp")
            << false << QStringList{"key 0 idr@0", "key 0 idr@40", "- 3000 p@0", "key 6000 idr@0", "key 9000 idr@30"}
            << "0+1 2 3";
    }
    void join()
    {
        QFETCH(bool, h264);
        QFETCH(QStringList, packets);
        QFETCH(QString, pictures);

        std::vector<Bytes> sent(std::size_t(packets.size()));
        std::vector<Bytes> decoded;
        std::vector<int64_t> stamps;
        PictureJoin join(h264);
        for (int i = 0; i < packets.size(); ++i) {
            AVPacket *packet = packetOf(packets[i], &sent[std::size_t(i)]);
            // A held key picture comes out during a later push, when its own packet has already
            // been freed below, so the join must not depend on the caller's packet. The callback
            // copies what the checks need.
            join.push(packet, [&](const AVPacket *whole) {
                decoded.emplace_back(whole->data, whole->data + whole->size);
                stamps.push_back(whole->pts);
            });
            av_packet_free(&packet);
        }
        const QStringList expected = pictures.split(QLatin1Char(' '));
        // Comes first, so that the loop below cannot index past the end of decoded or stamps.
        QCOMPARE(int(decoded.size()), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            Bytes whole;
            // "0+1+2" means the payloads of packets 0, 1 and 2 end to end, with nothing added,
            // lost or reordered.
            for (const QString &n : expected[i].split(QLatin1Char('+'))) {
                const Bytes &part = sent[std::size_t(n.toInt())];
                whole.insert(whole.end(), part.begin(), part.end());
            }
            QVERIFY2(decoded[std::size_t(i)] == whole, qPrintable(QStringLiteral("picture %1").arg(i)));
            QVERIFY(stamps[std::size_t(i)] != AV_NOPTS_VALUE);   // a joined picture takes its parts' time stamp
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureJoin)
#include "test_picture_join.moc"
