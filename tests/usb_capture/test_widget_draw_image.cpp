// The picture widget: where a frame lands, and what a paint leaves on screen.
#include "common/cl_widget_draw_image.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QtTest>

// Checks the picture widget in two ways: targetRect is called on its own with sizes worked out by
// hand, and whole paints are rendered onto a green canvas, where green that remains marks what the
// widget left alone. The last case puts the widget into a real window to see its minimum size hold
// in a layout.
class TestWidgetDrawImage : public QObject {
    Q_OBJECT

private slots:
    void targetRect_data();
    void targetRect();
    void paintsFrameAroundPicture();
    void nullImageClearsPicture();
    void neverSmallerThanMinimumInLayout();
};

void TestWidgetDrawImage::targetRect_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QRect>("expected");

    // 45 free rows: 22 above, 23 below.
    QTest::newRow("wide frame, free rows split low") << QSize(1920, 1080) << QSize(720, 450) << QRect(0, 22, 720, 405);
    // The scale is the smaller of 320/640 and 480/480, so 0.5, giving 320x240. The 240 free rows
    // are halved, which puts the top at 120.
    QTest::newRow("tall area") << QSize(640, 480) << QSize(320, 480) << QRect(0, 120, 320, 240);
    QTest::newRow("wide area") << QSize(640, 480) << QSize(1000, 300) << QRect(300, 0, 400, 300);
    // 321 - 184 leaves 137 free columns: 68 on the left, and the odd one goes to the right.
    QTest::newRow("odd free columns") << QSize(100, 100) << QSize(321, 184) << QRect(68, 0, 184, 184);
    QTest::newRow("exact fit") << QSize(320, 184) << QSize(320, 184) << QRect(0, 0, 320, 184);
    QTest::newRow("small picture is enlarged") << QSize(32, 18) << QSize(640, 480) << QRect(0, 60, 640, 360);
    // 1080 x 450 / 1920 is 253.125, cut to 253 columns. Half of the 467 free columns is 233.5, cut
    // to 233.
    QTest::newRow("portrait picture") << QSize(1080, 1920) << QSize(720, 450) << QRect(233, 0, 253, 450);
}

void TestWidgetDrawImage::targetRect()
{
    QFETCH(QSize, image);
    QFETCH(QSize, area);
    QFETCH(QRect, expected);
    QCOMPARE(ClWidgetDrawImage::targetRect(image, area), expected);
}

static QImage renderOver(ClWidgetDrawImage &widget, QColor background)
{
    // The canvas has the widget's size, so pixel positions in it are widget coordinates.
    QImage canvas(widget.size(), QImage::Format_RGB32);
    canvas.fill(background);
    // No window background: what is left untouched is what the widget did not paint.
    widget.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    return canvas;
}

void TestWidgetDrawImage::paintsFrameAroundPicture()
{
    ClWidgetDrawImage widget;
    widget.resize(720, 450);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::red);
    widget.setImage(frame);

    const QImage shot = renderOver(widget, Qt::green);
    // Target (0, 22) 720x405: free rows above and below stay untouched.
    QCOMPARE(shot.pixelColor(360, 10), QColor(Qt::green));
    // Row 21 is the last free row above the target. The target ends at row 22 + 405 - 1 = 426, so
    // row 440 lies below it.
    QCOMPARE(shot.pixelColor(360, 21), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(360, 440), QColor(Qt::green));
    // The outline sits on the target's edges, the picture inside it.
    QCOMPARE(shot.pixelColor(360, 22), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(0, 200), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(360, 200), QColor(Qt::red));
}

void TestWidgetDrawImage::nullImageClearsPicture()
{
    ClWidgetDrawImage widget;
    widget.resize(400, 300);
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(Qt::red);
    widget.setImage(frame);
    // A real picture is set first, so an untouched canvas shows that the old one was dropped.
    widget.setImage(QImage());

    const QImage shot = renderOver(widget, Qt::green);
    QImage untouched(shot.size(), shot.format());
    untouched.fill(Qt::green);
    QCOMPARE(shot, untouched);
}

void TestWidgetDrawImage::neverSmallerThanMinimumInLayout()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picture = new ClWidgetDrawImage;
    layout->addWidget(picture);
    QCOMPARE(picture->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(picture->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // The size asked for is deliberately below the minimum, so the layout has to enlarge the
    // window.
    window.resize(100, 50);
    window.show();
    layout->activate();
    // With margins of 0 and a single widget, the window's hint is the widget's own minimum.
    QCOMPARE(window.minimumSizeHint(), QSize(320, 184));
    QVERIFY(picture->width() >= 320);
    QVERIFY(picture->height() >= 184);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestWidgetDrawImage)
#include "test_widget_draw_image.moc"
