// The sample callback: which samples become images, and that each image is an
// upright copy of its own.
#include "usb_viewer/cl_capture_callback.h"

#include <QSignalSpy>
#include <QtTest>

using namespace platform::capture;

// QFETCH and addColumn pass values through QVariant, so the enum must be a known metatype before
// it can be a column.
Q_DECLARE_METATYPE(platform::capture::Subtype)

namespace {

// formatSize defaults to the size of a video info header; another value marks a format block from
// which the callback does not take width and height.
MediaType videoType(Subtype subtype, int width, int height, int formatSize = kVideoInfoHeaderSize)
{
    MediaType type;
    type.subtype = subtype;
    type.width = width;
    type.height = height;
    type.formatSize = formatSize;
    return type;
}

// Bottom-up sample rows: row r of the buffer holds the byte value r + 1 throughout.
QByteArray bottomUpRows(int lineBytes, int height)
{
    QByteArray bytes(lineBytes * height, 0);
    // A different value in each row lets one byte tell which row it came from, and starting at 1
    // keeps 0 for bytes that were not written. The values stay distinct up to 255 rows.
    for (int row = 0; row < height; ++row)
        memset(bytes.data() + row * lineBytes, row + 1, lineBytes);
    return bytes;
}

} // namespace

// Feeds samples straight into SampleCB, with no graph behind the callback, and listens to
// sigImage. The spies are checked right after the call, so the signal has to be emitted before
// SampleCB returns.
class TestCaptureCallback : public QObject {
    Q_OBJECT

private slots:
    void flipsIntoOwnCopy_data();
    void flipsIntoOwnCopy();
    void heldPicturesAreNeverOverwritten();
    void emitsNothing_data();
    void emitsNothing();
    void mediaTypeWithOtherBlockKeepsSize();
    void typeCarriedBySampleReplacesFormat();
    void queryInterface_data();
    void queryInterface();
    void bufferCallbackDoesNothing();
};

void TestCaptureCallback::flipsIntoOwnCopy_data()
{
    QTest::addColumn<Subtype>("subtype");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<int>("format");

    QTest::newRow("RGB32") << Subtype::RGB32 << 4 << 3 << 16 << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32") << Subtype::ARGB32 << 2 << 5 << 8 << int(QImage::Format_ARGB32_Premultiplied);
    // Three RGB24 pixels take 9 bytes, padded to 12 as the next multiple of 4. Four pixels in the
    // following row take 12 as they are, so both have equal line lengths but only one has padding.
    QTest::newRow("RGB24, lines padded to 32 bits") << Subtype::RGB24 << 3 << 4 << 12 << int(QImage::Format_RGB888);
    QTest::newRow("RGB24, no padding needed") << Subtype::RGB24 << 4 << 2 << 12 << int(QImage::Format_RGB888);
    QTest::newRow("one row") << Subtype::RGB32 << 8 << 1 << 32 << int(QImage::Format_RGB32);
}

void TestCaptureCallback::flipsIntoOwnCopy()
{
    QFETCH(Subtype, subtype);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, lineBytes);
    QFETCH(int, format);

    ClCaptureCallBack callback(nullptr);
    const MediaType type = videoType(subtype, width, height);
    // The sample below carries no type of its own, so SampleCB has to rely on the size and layout
    // read here.
    callback.readMediaType(&type);
    QSignalSpy spy(&callback, &ClCaptureCallBack::sigImage);

    QByteArray pixels = bottomUpRows(lineBytes, height);
    MediaSample sample(reinterpret_cast<uchar *>(pixels.data()), pixels.size());
    QCOMPARE(callback.SampleCB(1.25, &sample), S_Ok);
    QCOMPARE(spy.count(), 1);

    const QImage image = spy.at(0).at(0).value<QImage>();
    QCOMPARE(spy.at(0).at(1).toDouble(), 1.25);
    QCOMPARE(image.size(), QSize(width, height));
    QCOMPARE(int(image.format()), format);
    // The sample's last row is the picture's first: upright, not mirrored left to right.
    const int pixelBytes = image.depth() / 8;
    for (int row = 0; row < height; ++row) {
        const uchar *line = image.constScanLine(row);
        for (int x = 0; x < width * pixelBytes; ++x)
            QCOMPARE(int(line[x]), height - row);
    }
    // A deep copy: the sample's buffer is the graph's again once the call returns.
    const QImage before = image.copy();
    // constBits is needed here, since bits would detach a shared image and give the address of a
    // fresh copy.
    QVERIFY(image.constBits() < reinterpret_cast<const uchar *>(pixels.constData())
            || image.constBits() >= reinterpret_cast<const uchar *>(pixels.constData()) + pixels.size());
    // Overwriting the source would change the image if it still pointed there, while before keeps
    // the values of the original frame.
    pixels.fill(char(0x7f));
    QCOMPARE(image, before);
}

void TestCaptureCallback::heldPicturesAreNeverOverwritten()
{
    ClCaptureCallBack callback(nullptr);
    const MediaType type = videoType(Subtype::RGB32, 4, 2);
    callback.readMediaType(&type);
    QList<QImage> held;
    // Storing a QImage shares its pixel data instead of copying it, so the callback must notice
    // that a buffer is still in use before it writes the next frame.
    connect(&callback, &ClCaptureCallBack::sigImage, this, [&held](QImage img, double) { held.append(img); });

    // Four pixels by two rows at four bytes each make 32 bytes.
    QByteArray pixels(32, 0);
    for (int frame = 0; frame < 12; ++frame) {
        pixels.fill(char(frame));
        MediaSample sample(reinterpret_cast<uchar *>(pixels.data()), pixels.size());
        callback.SampleCB(frame, &sample);
    }
    QCOMPARE(held.size(), 12);
    // Each held picture must still show its own frame number; a buffer used twice would make an
    // early picture show a later one.
    for (int frame = 0; frame < 12; ++frame)
        QCOMPARE(int(held.at(frame).pixel(0, 0) & 0xff), frame);
    // Let go of all but one: the pictures after it are written into freed buffers only.
    const QImage kept = held.at(5);
    // Picture 5 now has kept as its only owner. If its buffer were reused, the final check would
    // find a value from 20 to 29.
    held.clear();
    for (int frame = 20; frame < 30; ++frame) {
        pixels.fill(char(frame));
        MediaSample sample(reinterpret_cast<uchar *>(pixels.data()), pixels.size());
        callback.SampleCB(frame, &sample);
        // Letting go after each frame frees the buffer at once, so the next frame may use it
        // again.
        held.clear();
    }
    QCOMPARE(int(kept.pixel(0, 0) & 0xff), 5);

}

void TestCaptureCallback::emitsNothing_data()
{
    QTest::addColumn<int>("subtype");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("length");

    QTest::newRow("empty sample") << int(Subtype::RGB32) << 4 << 4 << 0;
    QTest::newRow("negative length") << int(Subtype::RGB32) << 4 << 4 << -1;
    // A 4 by 4 RGB32 picture needs 4 * 4 * 4 = 64 bytes, so 63 is the largest length still
    // refused.
    QTest::newRow("one byte short of a picture") << int(Subtype::RGB32) << 4 << 4 << 63;
    // Packed lines give 9 * 4 = 36 bytes, but lines padded to 12 need 48.
    QTest::newRow("padding missing from RGB24 lines") << int(Subtype::RGB24) << 3 << 4 << 9 * 4;
    // 64 bytes would be enough for four rows, so the sign of the height alone is the cause.
    QTest::newRow("negative height (top-down)") << int(Subtype::RGB32) << 4 << -4 << 64;
    // YUY2 sets no image format, so nothing is emitted although the length would do.
    QTest::newRow("no format yet") << int(Subtype::YUY2) << 4 << 4 << 64;
}

void TestCaptureCallback::emitsNothing()
{
    QFETCH(int, subtype);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, length);

    ClCaptureCallBack callback(nullptr);
    const MediaType type = videoType(Subtype(subtype), width, height);
    callback.readMediaType(&type);
    QSignalSpy spy(&callback, &ClCaptureCallBack::sigImage);

    // The buffer is larger than any picture in the table, so a sample accepted by mistake shows up
    // in the count instead of reading past the end.
    QByteArray pixels(4096, 1);
    MediaSample sample(reinterpret_cast<uchar *>(pixels.data()), length);
    QCOMPARE(callback.SampleCB(0.5, &sample), S_Ok);
    QCOMPARE(spy.count(), 0);
}

void TestCaptureCallback::mediaTypeWithOtherBlockKeepsSize()
{
    ClCaptureCallBack callback(nullptr);
    const MediaType first = videoType(Subtype::RGB32, 8, 6);
    callback.readMediaType(&first);
    // The block size 87 differs from the video info header's, so the subtype is taken over but 100
    // by 100 is not.
    const MediaType other = videoType(Subtype::RGB24, 100, 100, 87);
    callback.readMediaType(&other);
    QCOMPARE(callback.imageFormat(), QImage::Format_RGB888);
    QCOMPARE(callback.frameWidth(), 8);
    QCOMPARE(callback.frameHeight(), 6);

    // A type of another subtype keeps the format, and null changes nothing.
    const MediaType yuv = videoType(Subtype::YUY2, 2, 2);
    callback.readMediaType(&yuv);
    callback.readMediaType(nullptr);
    QCOMPARE(callback.imageFormat(), QImage::Format_RGB888);
    // Subtype and size are judged separately: the YUY2 type left the format alone, yet its 2 by 2
    // size came with a proper header and was taken.
    QCOMPARE(callback.frameWidth(), 2);
}

void TestCaptureCallback::typeCarriedBySampleReplacesFormat()
{
    ClCaptureCallBack callback(nullptr);
    const MediaType before = videoType(Subtype::RGB32, 4, 4);
    callback.readMediaType(&before);
    QSignalSpy spy(&callback, &ClCaptureCallBack::sigImage);

    const MediaType changed = videoType(Subtype::RGB32, 2, 3);
    QByteArray pixels = bottomUpRows(8, 3);
    // SampleCB must read the carried type before it checks the length, as these 8 * 3 = 24 bytes
    // are too few for the 64 of the earlier 4 by 4 format.
    MediaSample sample(reinterpret_cast<uchar *>(pixels.data()), pixels.size(), &changed);
    callback.SampleCB(0, &sample);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QImage>().size(), QSize(2, 3));
}

void TestCaptureCallback::queryInterface_data()
{
    QTest::addColumn<QString>("iid");
    QTest::addColumn<bool>("answers");
    QTest::newRow("sample callback") << "{0579154A-2B53-4994-B0D0-E773148EFF85}" << true;
    QTest::newRow("base interface") << "{00000000-0000-0000-C000-000000000046}" << true;
    QTest::newRow("sample grabber") << "{6B652FFF-11FE-4FCE-92AD-0266B5D7C78F}" << false;
}

void TestCaptureCallback::queryInterface()
{
    QFETCH(QString, iid);
    QFETCH(bool, answers);
    ClCaptureCallBack callback(nullptr);
    void *object = nullptr;
    const HResult result = callback.QueryInterface(QUuid(iid), &object);
    if (answers) {
        QCOMPARE(result, S_Ok);
        // The callback has more than one base, and each may lie at its own address. The caller
        // casts the void pointer straight to the interface, so it must point to that part.
        QCOMPARE(object, static_cast<void *>(static_cast<SampleGrabberCB *>(&callback)));
    } else {
        QCOMPARE(result, E_NoInterface);
        QCOMPARE(object, nullptr);
    }
    // The same numbers are expected in all rows, so a successful QueryInterface must not change
    // what AddRef answers.
    QCOMPARE(callback.AddRef(), 2ul);
    QCOMPARE(callback.Release(), 1ul);
    // The cast by name answers with the same parts.
    QCOMPARE(callback.qt_metacast("ClCaptureCallBack"), static_cast<void *>(&callback));
    QCOMPARE(callback.qt_metacast("ISampleGrabberCB"),
             static_cast<void *>(static_cast<SampleGrabberCB *>(&callback)));
}

void TestCaptureCallback::bufferCallbackDoesNothing()
{
    ClCaptureCallBack callback(nullptr);
    QSignalSpy spy(&callback, &ClCaptureCallBack::sigImage);
    uchar byte = 0;
    QCOMPARE(callback.BufferCB(0, &byte, 1), S_Ok);
    QCOMPARE(spy.count(), 0);
}

// QImage needs no window system, so a core application is enough. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCaptureCallback)
#include "test_capture_callback.moc"
