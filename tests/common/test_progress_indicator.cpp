// The busy spinner: stop/start semantics, the endless turn, and the images the
// shared resources carry.
#include "common/cl_progress_indicator.h"
#include "common/common_resources.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Calls the animation's value hook directly with any value.
class ProbeAnimation : public ClIndicatorAnimation {
public:
    using ClIndicatorAnimation::updateCurrentValue;
};

// Builds the expected frame without using the class under test. Qt::FastTransformation does no
// smoothing, so frames can be compared pixel by pixel, and transformed() returns an image large
// enough for the turned corners, which is why sizes differ between angles.
QImage rotated(const QImage &source, int angle)
{
    QTransform rotation;
    rotation.rotate(angle, Qt::ZAxis);
    return source.transformed(rotation, Qt::FastTransformation);
}

QImage busyCircle()
{
    return QImage(QStringLiteral(":/indicator/busycircle"));
}

// The pixmap of the image label (the text label holds none).
QPixmap labelPixmap(ClProgressIndicator &indicator)
{
    // Takes the first label whose pixmap is not null. Without one the result is a null pixmap, so
    // a caller's comparison fails instead of crashing.
    const auto labels = indicator.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        if (!pixmap.isNull())
            return pixmap;
    }
    return QPixmap();
}

} // namespace

class TestProgressIndicator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void resources_data();
    void resources();
    void startsShownAndNotRunning();
    void animationShape();
    void stoppedOnStoppedStaysHidden();
    void startRunsEndlesslyAndShows();
    void startTwiceRestartsFromZero();
    void frameIsRotatedImage_data();
    void frameIsRotatedImage();
    void labelShowsEachFrame();
};

void TestProgressIndicator::initTestCase()
{
    initCommonResources();
    // Every frame comparison is built from this image. If it did not load, two null images could
    // compare as equal, so the run ends here instead.
    QVERIFY(!busyCircle().isNull());
}

void TestProgressIndicator::resources_data()
{
    QTest::addColumn<QString>("path");
    // The title icon is listed with and without the slash after the colon, because both spellings
    // have to load.
    for (const char *path : {":/indicator/busycircle", ":/titleIcon/titleIcon", ":titleIcon/titleIcon",
                             ":/radiobutton/normal", ":/radiobutton/normal_hover", ":/radiobutton/normal_disabled",
                             ":/radiobutton/checked", ":/radiobutton/checked_hover",
                             ":/radiobutton/checked_disabled"})
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TestProgressIndicator::resources()
{
    QFETCH(QString, path);
    QVERIFY(!QImage(path).isNull());
}

void TestProgressIndicator::startsShownAndNotRunning()
{
    // The page itself is never shown. For a child, isHidden() tells only whether it was hidden
    // explicitly, whereas a widget without a parent counts as hidden until it is shown.
    QWidget page;
    ClProgressIndicator indicator(QString(), &page);
    QVERIFY(!indicator.isHidden());
    QCOMPARE(indicator.animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(indicator.animation()->parent(), &indicator);
    const QPixmap shown = labelPixmap(indicator);
    // Both sides pass through QPixmap, since that conversion can change the pixel format and
    // QImage compares formats too.
    QCOMPARE(shown.toImage(), QPixmap::fromImage(busyCircle()).toImage());
}

void TestProgressIndicator::animationShape()
{
    ClIndicatorAnimation animation;
    QCOMPARE(animation.duration(), 1000);
    QCOMPARE(animation.startValue(), QVariant(0));
    // The turn ends at 359 because 360 degrees looks the same as 0, and the next loop begins at 0.
    QCOMPARE(animation.endValue(), QVariant(359));
    QCOMPARE(animation.easingCurve().type(), QEasingCurve::Linear);
}

void TestProgressIndicator::stoppedOnStoppedStaysHidden()
{
    ClProgressIndicator indicator;
    indicator.setStopped(true);
    QVERIFY(indicator.isHidden());
    // Stopping twice must be harmless: the second call neither shows the spinner nor starts the
    // animation.
    indicator.setStopped(true);
    QVERIFY(indicator.isHidden());
    QCOMPARE(indicator.animation()->state(), QAbstractAnimation::Stopped);
}

void TestProgressIndicator::startRunsEndlesslyAndShows()
{
    QWidget page;
    ClProgressIndicator indicator(QString(), &page);
    indicator.setStopped(true);
    indicator.setStopped(false);
    ClIndicatorAnimation *animation = indicator.animation();
    QVERIFY(!indicator.isHidden());
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    // A loop count of -1 is Qt's value for running until stopped.
    QCOMPARE(animation->loopCount(), -1);
    // Well past one turn it still runs, a turn per second.
    animation->setCurrentTime(3250);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    // With 1000 ms per turn, 3250 ms is three whole turns plus 250 ms, and loops are counted from
    // 0.
    QCOMPARE(animation->currentLoop(), 3);
    // A quarter of 359 is 89.75, which integer interpolation cuts to 89.
    QCOMPARE(animation->currentValue().toInt(), 89);
    indicator.setStopped(true);
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    QVERIFY(indicator.isHidden());
}

void TestProgressIndicator::startTwiceRestartsFromZero()
{
    ClProgressIndicator indicator;
    indicator.setStopped(false);
    // 2600 ms lies in the third turn. QAbstractAnimation ignores start() while it is running, so a
    // restart must bring the time back to 0 explicitly.
    indicator.animation()->setCurrentTime(2600);
    indicator.setStopped(false);
    QCOMPARE(indicator.animation()->state(), QAbstractAnimation::Running);
    QCOMPARE(indicator.animation()->currentTime(), 0);
    QCOMPARE(indicator.animation()->currentValue().toInt(), 0);
}

void TestProgressIndicator::frameIsRotatedImage_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("angle");
    QTest::newRow("integer") << QVariant(45) << 45;
    QTest::newRow("double is converted") << QVariant(90.0) << 90;
    QTest::newRow("numeric text is converted") << QVariant(QStringLiteral("30")) << 30;
    // Text that is no number converts to 0, so a frame is still sent, showing the unturned image.
    QTest::newRow("no number turns 0") << QVariant(QStringLiteral("abc")) << 0;
    QTest::newRow("end of the turn") << QVariant(359) << 359;
}

void TestProgressIndicator::frameIsRotatedImage()
{
    QFETCH(QVariant, value);
    QFETCH(int, angle);
    ProbeAnimation animation;
    QSignalSpy spy(&animation, &ClIndicatorAnimation::sigUpdate);
    // Calling the hook directly needs no clock or event loop, and the spy must see exactly one
    // signal for the one value.
    animation.updateCurrentValue(value);
    QCOMPARE(spy.count(), 1);
    const QImage frame = spy.at(0).at(0).value<QPixmap>().toImage();
    const QImage expected = rotated(busyCircle(), angle);
    QCOMPARE(frame.size(), expected.size());
    QCOMPARE(frame, QPixmap::fromImage(expected).toImage());
}

void TestProgressIndicator::labelShowsEachFrame()
{
    ClProgressIndicator indicator;
    indicator.setStopped(false);
    indicator.animation()->setCurrentTime(125); // 44 degrees: the bounding box grows
    const QPixmap shown = labelPixmap(indicator);
    // 359 * 0.125 is 44.875, cut to 44. A square image turned that far needs about 1.41 times its
    // width, so a label still holding the first frame would fail both checks.
    QCOMPARE(shown.size(), rotated(busyCircle(), 44).size());
    QVERIFY(shown.width() > busyCircle().width());
}

QTEST_MAIN(TestProgressIndicator)

#include "test_progress_indicator.moc"
