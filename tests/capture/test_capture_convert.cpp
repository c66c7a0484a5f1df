// Turning camera frames into RGB32 bottom-up pictures: packed 4:2:2 and JPEG.
#include "platform/capture/convert.h"
#include "platform/capture/sim_frames.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace platform::capture;

namespace {

// A packed 4:2:2 picture whose top row is white and the rest black.
std::vector<uchar> whiteTopRow(int width, int height)
{
    std::vector<uchar> yuyv(std::size_t(width) * height * 2);
    for (int row = 0; row < height; ++row) {
        // Two pixels share four bytes, Y U Y V, so the loop steps by two and the width must be
        // even.
        for (int x = 0; x < width; x += 2) {
            uchar *p = &yuyv[(std::size_t(row) * width + x) * 2];
            // White and black in video range, where luma runs from 16 to 235; chroma 128 means no
            // colour.
            const uchar y = row == 0 ? 235 : 16;
            p[0] = y;
            p[1] = 128;
            p[2] = y;
            p[3] = 128;
        }
    }
    return yuyv;
}

// Row 0 is the one stored first, which in a bottom-up picture is its lowest. The X byte is left
// out of the mean.
int meanOfRow(const std::vector<uchar> &rgb, int width, int row)
{
    long sum = 0;
    const uchar *p = rgb.data() + std::size_t(row) * width * 4;
    for (int x = 0; x < width; ++x)
        sum += (p[x * 4] + p[x * 4 + 1] + p[x * 4 + 2]) / 3;
    return int(sum / width);
}

// Which page of a guarded buffer the code under test touched first: the
// buffer starts inaccessible, the first fault in it is noted and opens the
// whole buffer, and the faulting read runs again.
struct FirstTouch {
    // Static because a signal handler is given no pointer of its own; one guarded buffer at a time
    // is therefore the limit.
    static uchar *base;
    static std::size_t length;
    static std::atomic<long> page;

    static void onFault(int, siginfo_t *info, void *)
    {
        const auto *at = static_cast<const uchar *>(info->si_addr);
        // Returning from a foreign fault would run the same instruction into it again without end.
        // _exit may be called in a signal handler, unlike exit.
        if (!base || at < base || at >= base + length)
            _exit(70);      // a real crash: never swallowed
        // With pages of 4096 bytes, a fault at offset 5000 is page 1.
        page = long((at - base) / getpagesize());
        // Opens all pages at once, so no later access faults and page keeps the first touch.
        mprotect(base, length, PROT_READ | PROT_WRITE);
    }
};
uchar *FirstTouch::base = nullptr;
std::size_t FirstTouch::length = 0;
std::atomic<long> FirstTouch::page{-1};

std::vector<uchar> simJpeg(int width, int height)
{
    SimPicture picture(width, height);
    picture.render(0);
    std::vector<uchar> jpeg;
    picture.jpeg(&jpeg);
    return jpeg;
}

} // namespace

// QtTest runs each private slot as a test, once for each row that the slot of the same name ending
// in _data adds.
class TestCaptureConvert : public QObject {
    Q_OBJECT

private slots:
    void yuyvTopRowIsStoredLast_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("2x2") << 2 << 2;
        QTest::newRow("16x8") << 16 << 8;
        QTest::newRow("640x480") << 640 << 480;
    }
    void yuyvTopRowIsStoredLast()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const std::vector<uchar> yuyv = whiteTopRow(width, height);
        // The fill differs from 255, so the X byte check below passes only if the converter wrote
        // that byte.
        std::vector<uchar> rgb(std::size_t(width) * height * 4, 0x55);
        QVERIFY(yuyvToRgb32BottomUp(yuyv.data(), yuyv.size(), width, height, rgb.data()));
        // Luma 235 should come out near 255 and luma 16 near 0; the limits leave room for
        // rounding.
        QVERIFY(meanOfRow(rgb, width, height - 1) > 240);  // the picture's top, stored last
        QVERIFY(meanOfRow(rgb, width, 0) < 10);
        QCOMPARE(int(rgb[std::size_t(height - 1) * width * 4 + 3]), 255);   // X byte opaque
    }

    // A new frame is read the way it lies in memory, first line first (reading
    // a frame that is not in the cache backwards costs several times as much).
    void yuyvReadsTheSourceForward()
    {
        constexpr int kWidth = 640, kHeight = 480;
        const std::vector<uchar> yuyv = whiteTopRow(kWidth, kHeight);
        const std::size_t page = std::size_t(getpagesize());
        // Protection works on whole pages, so the length is rounded up: 614400 bytes are exactly
        // 150 pages of 4096, but 38 pages of 16384.
        const std::size_t length = (yuyv.size() + page - 1) / page * page;
        // mprotect needs a page-aligned start, which a vector's memory does not promise.
        void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(mapped != MAP_FAILED);
        auto *source = static_cast<uchar *>(mapped);
        std::copy(yuyv.begin(), yuyv.end(), source);

        struct sigaction guard {}, previous {};
        guard.sa_sigaction = &FirstTouch::onFault;
        // Without SA_SIGINFO the handler would not be given the fault address.
        guard.sa_flags = SA_SIGINFO;
        sigemptyset(&guard.sa_mask);
        FirstTouch::base = source;
        FirstTouch::length = length;
        // Stays -1 if nothing reads the buffer, which fails the page check too.
        FirstTouch::page = -1;
        QCOMPARE(sigaction(SIGSEGV, &guard, &previous), 0);
        // Closed only after the data is copied in and the handler and its range are set; an
        // earlier fault would end the process.
        QCOMPARE(mprotect(source, length, PROT_NONE), 0);
        std::vector<uchar> rgb(std::size_t(kWidth) * kHeight * 4);
        const bool converted = yuyvToRgb32BottomUp(source, yuyv.size(), kWidth, kHeight, rgb.data());
        // Handler and mapping are put back before the checks, because a failing QVERIFY leaves the
        // function at once and would skip this.
        sigaction(SIGSEGV, &previous, nullptr);
        FirstTouch::base = nullptr;
        munmap(mapped, length);

        QVERIFY(converted);
        // Reading from the last line upwards would touch page 149 first, with pages of 4096 bytes.
        QCOMPARE(FirstTouch::page.load(), 0L);
        QVERIFY(meanOfRow(rgb, kWidth, kHeight - 1) > 240);   // still bottom-up
    }

    void yuyvRejectsIncompleteInput_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        // 16x8 needs 256 bytes and gets 255.
        QTest::newRow("one byte short") << 16 << 8 << 16 * 8 * 2 - 1;
        QTest::newRow("empty") << 16 << 8 << 0;
        // All 240 bytes are there, so only the odd width can be the reason to refuse.
        QTest::newRow("odd width") << 15 << 8 << 15 * 8 * 2;
        QTest::newRow("no height") << 16 << 0 << 64;
    }
    void yuyvRejectsIncompleteInput()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        // At least one byte is allocated so that data() points at something even in the empty
        // case; the converter is still told the true count.
        const std::vector<uchar> yuyv(std::size_t(qMax(bytes, 1)), 16);
        std::vector<uchar> rgb(std::size_t(qMax(width * height * 4, 4)), 0x55);
        QVERIFY(!yuyvToRgb32BottomUp(yuyv.data(), std::size_t(bytes), width, height, rgb.data()));
        // Refused input must leave the output as it was; the first byte stands for the rest.
        QCOMPARE(int(rgb[0]), 0x55);
    }

    // Lines the driver pads: the padding is skipped, and the last line needs none.
    void yuyvPaddedLines_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("bytesShort");    // taken off the last line's padding
        QTest::addColumn<bool>("converts");
        QTest::newRow("packed") << 0 << 0 << true;
        QTest::newRow("padded") << 32 << 0 << true;
        // The stride is 64 * 2 + 32 = 160, so 48 lines take 7680 bytes. Without the last 32 the
        // data ends exactly with the last pixel.
        QTest::newRow("last line unpadded") << 32 << 32 << true;
        // Two bytes more are gone, which cuts into the last line's pixels.
        QTest::newRow("last line cut") << 32 << 34 << false;
        // A stride of 124 cannot hold the 128 bytes of a line.
        QTest::newRow("stride below a line") << -4 << 0 << false;
    }
    void yuyvPaddedLines()
    {
        QFETCH(int, padding);
        QFETCH(int, bytesShort);
        QFETCH(bool, converts);
        constexpr int kWidth = 64, kHeight = 48;
        SimPicture picture(kWidth, kHeight);
        picture.render(5);
        std::vector<uchar> packed;
        picture.packed422(&packed);
        const int stride = kWidth * 2 + padding;
        // The filler is not zero, so padding taken for pixels would show up as a difference from
        // expected.
        std::vector<uchar> padded(std::size_t(stride) * kHeight + 64, 0xeb);
        for (int row = 0; row < kHeight; ++row)
            std::copy_n(&packed[std::size_t(row) * kWidth * 2], qMin(stride, kWidth * 2),
                        &padded[std::size_t(row) * stride]);
        std::vector<uchar> expected(std::size_t(kWidth) * kHeight * 4), rgb(expected.size(), 0x55);
        // The packed form of the same picture sets the standard: the stride may change how lines
        // are found, not what they become.
        QVERIFY(yuyvToRgb32BottomUp(packed.data(), packed.size(), kWidth, kHeight, expected.data()));
        const std::size_t bytes = std::size_t(stride) * kHeight - std::size_t(bytesShort);
        QCOMPARE(yuyvToRgb32BottomUp(padded.data(), bytes, kWidth, kHeight, std::size_t(stride), rgb.data()),
                 converts);
        if (converts)
            QVERIFY(rgb == expected);
        else
            QCOMPARE(int(rgb[0]), 0x55);
    }

    void mjpegDecodesUpsideDownInMemory()
    {
        const std::vector<uchar> jpeg = simJpeg(320, 240);
        QVERIFY(jpeg.size() > 100);
        std::vector<uchar> rgb(320 * 240 * 4);
        MjpegDecoder decoder;
        QVERIFY(decoder.decodeBottomUp(jpeg.data(), jpeg.size(), 320, 240, rgb.data()));
        // Row 239 is the last in memory and the top of the picture; finding the marker there
        // proves the flip.
        QVERIFY(meanOfRow(rgb, 320, 239) > 220);    // the white marker at the top, stored last
        QVERIFY(meanOfRow(rgb, 320, 0) < 200);
    }

    void mjpegDropsBadFrames_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("whole") << "none" << 320 << true;
        QTest::newRow("zero padding after the end") << "pad" << 320 << true;
        QTest::newRow("cut in half") << "half" << 320 << false;
        QTest::newRow("end marker missing") << "noeoi" << 320 << false;
        QTest::newRow("header only") << "header" << 320 << false;
        QTest::newRow("not a jpeg") << "garbage" << 320 << false;
        QTest::newRow("frame header damaged") << "sof" << 320 << false;
        // The file is whole but 320 wide, and the decoder is asked for 640: it must refuse a frame
        // of another size.
        QTest::newRow("other size than asked") << "none" << 640 << false;
    }
    void mjpegDropsBadFrames()
    {
        QFETCH(QString, damage);
        QFETCH(int, width);
        QFETCH(bool, decodes);
        std::vector<uchar> jpeg = simJpeg(320, 240);
        if (damage == QLatin1String("pad")) {
            // The zeros follow the end marker, so the picture itself is complete.
            jpeg.insert(jpeg.end(), 300, 0);
        } else if (damage == QLatin1String("half")) {
            jpeg.resize(jpeg.size() / 2);
        } else if (damage == QLatin1String("noeoi")) {
            // The last two bytes of a JPEG are its end marker, FF D9.
            jpeg.resize(jpeg.size() - 2);
        } else if (damage == QLatin1String("header")) {
            // Twenty bytes are too few to reach any picture data.
            jpeg.resize(20);
        } else if (damage == QLatin1String("garbage")) {
            // Starts with 3 and 10, not with the FF D8 that opens a JPEG.
            for (std::size_t i = 0; i < jpeg.size(); ++i)
                jpeg[i] = uchar(i * 7 + 3);
        } else if (damage == QLatin1String("sof")) {
            // The start-of-frame segment: precision, then height and width, all zero.
            for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
                // FF C0 marks the frame header of a baseline JPEG. The loop bound keeps the nine
                // bytes from here inside the data.
                if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                    // Marker and segment length take bytes 0 to 3 and stay intact; precision is
                    // byte 4, height 5 and 6, width 7 and 8.
                    std::fill(jpeg.begin() + long(i) + 4, jpeg.begin() + long(i) + 9, 0);
                    break;
                }
            }
        }
        std::vector<uchar> rgb(std::size_t(width) * 240 * 4);
        MjpegDecoder decoder;
        QCOMPARE(decoder.decodeBottomUp(jpeg.data(), jpeg.size(), width, 240, rgb.data()), decodes);
        // Decoded at a reduction of the size (exactly the size asked, or larger and then scaled): the same.
        std::vector<uchar> scratch;
        // From 320x240 these are 160x120, exactly half, and 100x75, which is between 1/4 and 3/8
        // and so is decoded at 120x90 and then scaled.
        for (const QSize &size : {QSize(width / 2, 120), QSize(width * 5 / 16, 75)}) {
            std::vector<uchar> scaled(std::size_t(size.width()) * std::size_t(size.height()) * 4);
            QCOMPARE(decoder.decodeScaled(jpeg.data(), jpeg.size(), width, 240, &scratch, scaled.data(), size.width(),
                                          size.height(), size.width() * 4),
                     decodes);
        }
    }

    void mjpegReducedSize_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("reduced");
        // The smallest of the decoder's reductions that is still as large as the picture shown, never larger
        // than the frame.
        QTest::newRow("exactly 3/8") << QSize(1920, 1080) << QSize(720, 405) << QSize(720, 405);
        // 3/8 would be 720x405, smaller than the picture shown, so the next reduction up is taken.
        QTest::newRow("a little more: 1/2") << QSize(1920, 1080) << QSize(764, 430) << QSize(960, 540);
        QTest::newRow("3/4") << QSize(1920, 1080) << QSize(1400, 788) << QSize(1440, 810);
        // Even 7/8 would give only 1120x630, so nothing is reduced.
        QTest::newRow("just below the frame: whole") << QSize(1280, 720) << QSize(1270, 714) << QSize(1280, 720);
        QTest::newRow("the frame's size") << QSize(1280, 720) << QSize(1280, 720) << QSize(1280, 720);
        QTest::newRow("enlarged: whole") << QSize(640, 360) << QSize(1000, 563) << QSize(640, 360);
        // 1/8 is the strongest reduction, though 240x135 is still more than twice the size shown.
        QTest::newRow("tiny: 1/8") << QSize(1920, 1080) << QSize(100, 56) << QSize(240, 135);
    }
    void mjpegReducedSize()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, shown);
        QFETCH(QSize, reduced);
        QCOMPARE(MjpegDecoder::reducedSize(frame.width(), frame.height(), shown.width(), shown.height()), reduced);
    }

    // decodeScaled stores the top row first, the opposite of decodeBottomUp, so the marker is
    // expected in row 0.
    void mjpegScaledIsUpright()
    {
        const std::vector<uchar> jpeg = simJpeg(320, 240);
        MjpegDecoder decoder;
        std::vector<uchar> scratch;
        for (const int width : {160, 200}) {   // reduced exactly; reduced and then scaled
            // Keeps the 4:3 shape of the 320x240 frame, so 160 gives 120 and 200 gives 150.
            const int height = width * 3 / 4;
            std::vector<uchar> rgb(std::size_t(width) * height * 4);
            QVERIFY(decoder.decodeScaled(jpeg.data(), jpeg.size(), 320, 240, &scratch, rgb.data(), width, height,
                                         width * 4));
            QVERIFY(meanOfRow(rgb, width, 0) > 220);    // the white marker on top
            QVERIFY(meanOfRow(rgb, width, height - 1) < 200);
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCaptureConvert)
#include "test_capture_convert.moc"
