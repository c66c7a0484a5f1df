// The picture path from a camera frame to the image the window gets: the
// streaming graph writes each frame upright into the sample callback's image,
// scaled to the size the window shows it, for MJPG and YUYV frames.
#include "platform/capture/graph.h"
#include "platform/capture/sim_frames.h"
#include "platform/capture/stream.h"
#include "usb_viewer/cl_capture_callback.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>

#include "tests/peers/test_time.h"

using namespace platform::capture;

// Lets the subtype be a column of the data tables, which hold their values as QVariant.
Q_DECLARE_METATYPE(platform::capture::Subtype)

namespace {

// One camera picture served over and over, a few milliseconds apart.
class RepeatSource : public FrameSource {
public:
    // The bytes are kept by reference, so the filter that owns them must outlive the source.
    RepeatSource(Subtype subtype, int width, int height, const std::vector<uchar> &bytes)
        : m_subtype(subtype), m_width(width), m_height(height), m_bytes(bytes)
    {
    }
    Next next(RawFrame *frame, int, HResult *) override
    {
        // The pause limits the source to at most 200 frames a second, so a reader asking in a loop
        // does not spin. The timestamps still advance by 33333 microseconds, about 30 frames a
        // second, whatever the real pace.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame->subtype = m_subtype;
        frame->width = m_width;
        frame->height = m_height;
        frame->data = m_bytes.data();
        frame->bytes = m_bytes.size();
        frame->timestampUs = m_index++ * 33333;
        return Next::Frame;
    }
    // Nothing has to be given back, as all frames point to the same bytes.
    void release(const RawFrame &) override {}

private:
    Subtype m_subtype;
    int m_width;
    int m_height;
    const std::vector<uchar> &m_bytes;
    qint64 m_index = 0;
};

// Encodes one picture in the constructor and leaves it unchanged afterwards, which is why its
// sources can point into m_bytes instead of copying it.
class RepeatFilter : public StreamingFilter {
public:
    RepeatFilter(Subtype subtype, int width, int height) : m_subtype(subtype), m_width(width), m_height(height)
    {
        // The simulated camera's picture: a white marker in the top rows, colour bars from light grey on the
        // left to black on the right; its moving dark bar stands in the middle.
        SimPicture picture(width, height);
        picture.render(60);
        // Everything other than MJPG gets packed 4:2:2 bytes, so YUYV and YUY2 are served alike.
        if (subtype == Subtype::MJPG)
            picture.jpeg(&m_bytes);
        else
            picture.packed422(&m_bytes);
    }
    QString devicePath() const override { return QStringLiteral("memory"); }
    QString friendlyName() const override { return QStringLiteral("memory"); }
    HResult GetNumberOfCapabilities(int *count, int *size) override
    {
        *count = 0;
        *size = kStreamCapsSize;
        return S_Ok;
    }
    HResult GetStreamCaps(int, StreamCaps *) override { return E_InvalidArg; }
    HResult SetFormat(const MediaType &) override { return S_Ok; }
    HResult GetFormat(MediaType *type) override
    {
        *type = MediaType{};
        // The answer describes the prepared bytes and ignores whatever SetFormat was given, so the
        // format and the frames cannot disagree.
        type->subtype = m_subtype;
        type->width = m_width;
        type->height = m_height;
        type->avgTimePerFrame = 333333;
        return S_Ok;
    }
    bool supports(PropertySet) const override { return false; }
    HResult GetRange(PropertySet, long, PropertyRange *) override { return E_NotFound; }
    HResult Get(PropertySet, long, qint32 *, qint32 *) override { return E_NotFound; }
    HResult Set(PropertySet, long, qint32, qint32) override { return E_NotFound; }
    KsCaptureFilter *ksFilter() override { return nullptr; }
    // The new source refers to m_bytes and must be gone before this filter is.
    HResult openStream(std::unique_ptr<FrameSource> *source) override
    {
        *source = std::make_unique<RepeatSource>(m_subtype, m_width, m_height, m_bytes);
        return S_Ok;
    }
    void setStreaming(bool) override {}

private:
    Subtype m_subtype;
    int m_width;
    int m_height;
    std::vector<uchar> m_bytes;
};

// A graph streaming the filter's picture into a sample callback.
struct Path {
    // Members are initialised in the order of their declaration, so filter has to stay declared
    // before graph, which is made from it. The callback is given the graph, and the graph is then
    // given the callback.
    Path(Subtype subtype, int width, int height)
        : filter(std::make_shared<RepeatFilter>(subtype, width, height)), graph(makeStreamingGraph(filter, nullptr))
    {
        MediaType rgb;
        rgb.subtype = Subtype::RGB32;
        graph->SetMediaType(rgb);
        callback = std::make_unique<ClCaptureCallBack>(graph.get());
        graph->SetCallback(callback.get(), 0);
    }
    // The callback is declared last and so destroyed first, while the graph still points to it.
    // Stopping here keeps a frame from reaching a callback that is gone.
    ~Path() { graph->Stop(); }

    std::shared_ptr<RepeatFilter> filter;
    std::unique_ptr<FilterGraph> graph;
    std::unique_ptr<ClCaptureCallBack> callback;
};

int luma(const QImage &image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    // A plain mean of the channels, which for greys equals a weighted luma.
    return (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
}

// Mean luma of a row, and of a column over the rows below the marker.
int rowLuma(const QImage &image, int y)
{
    long sum = 0;
    for (int x = 0; x < image.width(); ++x)
        sum += luma(image, x, y);
    return int(sum / image.width());
}
int columnLuma(const QImage &image, int x)
{
    long sum = 0;
    // Skipping the top quarter keeps the white marker from brightening the column: of 405 rows,
    // the 304 from row 101 on are averaged.
    const int top = image.height() / 4;
    for (int y = top; y < image.height(); ++y)
        sum += luma(image, x, y);
    return int(sum / (image.height() - top));
}

QImage nextPicture(QSignalSpy &spy)
{
    // Earlier signals are dropped so that the picture returned is one received during this call. A
    // timeout gives a null image, whose size then fails the caller's comparison.
    spy.clear();
    if (!spy.wait(test_time::waitMs(5000)))
        return QImage();
    return spy.last().at(0).value<QImage>();
}

} // namespace

class TestPicturePath : public QObject {
    Q_OBJECT

private slots:
    void pictureAtTheShownSize_data();
    void pictureAtTheShownSize();
    void newShownSizeReachesThePath_data();
    void newShownSizeReachesThePath();
    void pictureSizeRule_data();
    void pictureSizeRule();
};

void TestPicturePath::pictureAtTheShownSize_data()
{
    QTest::addColumn<Subtype>("subtype");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("expected");

    // The width decides: 1080 * 720 / 1920 = 405 rows, which fit into 450.
    QTest::newRow("MJPG 1080p in the default window") << Subtype::MJPG << QSize(1920, 1080) << QSize(720, 450)
                                                      << QSize(720, 405);
    QTest::newRow("YUYV 1080p in the default window") << Subtype::YUYV << QSize(1920, 1080) << QSize(720, 450)
                                                      << QSize(720, 405);
    QTest::newRow("MJPG in a tall area") << Subtype::MJPG << QSize(1280, 720) << QSize(400, 600) << QSize(400, 225);
    QTest::newRow("MJPG at half size") << Subtype::MJPG << QSize(1280, 720) << QSize(640, 400) << QSize(640, 360);
    // Small frames are scaled up as well: 184 * 1000 / 320 = 575 rows, within the 700 available.
    QTest::newRow("MJPG enlarged") << Subtype::MJPG << QSize(320, 184) << QSize(1000, 700) << QSize(1000, 575);
    QTest::newRow("YUY2 enlarged") << Subtype::YUY2 << QSize(320, 184) << QSize(1000, 700) << QSize(1000, 575);
    // A default QSize is invalid, which stands for no area, so the frame keeps its own size.
    QTest::newRow("YUYV, no area given: whole size") << Subtype::YUYV << QSize(640, 360) << QSize() << QSize(640, 360);
    QTest::newRow("MJPG, no area given: whole size") << Subtype::MJPG << QSize(640, 360) << QSize() << QSize(640, 360);
}

void TestPicturePath::pictureAtTheShownSize()
{
    QFETCH(Subtype, subtype);
    QFETCH(QSize, frame);
    QFETCH(QSize, shown);
    QFETCH(QSize, expected);

    Path path(subtype, frame.width(), frame.height());
    // The size is set before Run because only one picture is examined, and it must already have
    // the new size.
    path.callback->setShownSize(shown);
    QSignalSpy spy(path.callback.get(), &ClCaptureCallBack::sigImage);
    QCOMPARE(path.graph->Run(), S_Ok);
    const QImage picture = nextPicture(spy);
    QCOMPARE(picture.size(), expected);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QCOMPARE(path.graph->droppedFrames(), quint64(0));

    // Upright: the camera's white marker on top, nothing as white at the bottom.
    QVERIFY2(rowLuma(picture, 0) > 230, qPrintable(QString::number(rowLuma(picture, 0))));
    QVERIFY2(rowLuma(picture, picture.height() - 1) < 200,
             qPrintable(QString::number(rowLuma(picture, picture.height() - 1))));
    // Not mirrored: the light grey bar on the left, the black one on the right.
    const int left = columnLuma(picture, picture.width() / 32);
    // Both columns lie a thirty-second of the width inside the picture, for width 720 at 22 and
    // 697, which keeps them off the very edge.
    const int right = columnLuma(picture, picture.width() - 1 - picture.width() / 32);
    QVERIFY2(left > 170 && right < 30, qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));
}

void TestPicturePath::newShownSizeReachesThePath_data()
{
    QTest::addColumn<Subtype>("subtype");
    QTest::newRow("MJPG") << Subtype::MJPG;
    QTest::newRow("YUYV") << Subtype::YUYV;
}

void TestPicturePath::newShownSizeReachesThePath()
{
    QFETCH(Subtype, subtype);
    Path path(subtype, 1280, 720);
    // A 1280 by 720 frame becomes 640 by 360 here; the remaining 120 rows of the area stay free.
    path.callback->setShownSize(QSize(640, 480));
    QSignalSpy spy(path.callback.get(), &ClCaptureCallBack::sigImage);
    QCOMPARE(path.graph->Run(), S_Ok);
    QCOMPARE(nextPicture(spy).size(), QSize(640, 360));

    // Set while the graph streams: the pictures follow.
    path.callback->setShownSize(QSize(1600, 1000));
    // Pictures of the former size may still be under way after the change, so new ones are fetched
    // until one fits or the time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(nextPicture(spy).size(), QSize(1600, 900), test_time::waitMs(5000));
    path.callback->setShownSize(QSize(320, 184));
    QTRY_COMPARE_WITH_TIMEOUT(nextPicture(spy).size(), QSize(320, 180), test_time::waitMs(5000));
    // An invalid size takes the area away again, and the frame's own size must return without a
    // restart of the graph.
    path.callback->setShownSize(QSize());
    QTRY_COMPARE_WITH_TIMEOUT(nextPicture(spy).size(), QSize(1280, 720), test_time::waitMs(5000));
    QCOMPARE(path.graph->droppedFrames(), quint64(0));
}

void TestPicturePath::pictureSizeRule_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("expected");
    // The picture is the size the widget draws it at: the target rectangle's.
    QTest::newRow("wide frame, free rows") << QSize(1920, 1080) << QSize(720, 450) << QSize(720, 405);
    // Here the height decides: 640 * 300 / 480 = 400 columns.
    QTest::newRow("wide area") << QSize(640, 480) << QSize(1000, 300) << QSize(400, 300);
    // 1080 * 450 / 1920 is 253.125, which becomes 253.
    QTest::newRow("portrait frame") << QSize(1080, 1920) << QSize(720, 450) << QSize(253, 450);
    QTest::newRow("maximised") << QSize(1920, 1080) << QSize(1280, 962) << QSize(1280, 720);
    QTest::newRow("no area") << QSize(1920, 1080) << QSize(0, 0) << QSize(1920, 1080);
    // One side of zero is enough to count as no area.
    QTest::newRow("empty area") << QSize(1920, 1080) << QSize(500, 0) << QSize(1920, 1080);
    // At one column wide the height would be 1080 / 1920, less than a whole row, so the frame's
    // own size is used.
    QTest::newRow("a sliver") << QSize(1920, 1080) << QSize(1, 1000) << QSize(1920, 1080);
}

void TestPicturePath::pictureSizeRule()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, shown);
    QFETCH(QSize, expected);
    // pictureSize is called on the class, so the rule can be checked without a graph or any
    // frames.
    QCOMPARE(ClCaptureCallBack::pictureSize(frame, shown), expected);
}

// The spies wait in an event loop, for which a core application is enough; no window is opened.
QTEST_GUILESS_MAIN(TestPicturePath)
#include "test_picture_path.moc"
