// The USB viewer on a private X server with a simulated camera, end to end in
// English and in Japanese: start, pictures upright in the window, the X
// window's title with the measured rate, every label and button showing its
// whole text, stop. With MORVU_SHOT_DIR set, each language leaves a
// screenshot of the streaming window there.
#include "common/app_startup.h"
#include "common/cl_widget_draw_image.h"
#include "common/setting_files.h"
#include "tests/gravik_window/x_session.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/signal_silence.h"
#include "tests/peers/test_time.h"
#include "tests/usb_viewer/viewer_cameras.h"
#include "tests/x_attention/x_attention.h"
#include "usb_viewer/cl_setting_widget.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"
#include "usb_viewer/my_combo_box.h"
#include "usb_viewer/cl_uvc_stream_widget.h"
#include "usb_viewer/usb_viewer_settings.h"
#include "usb_viewer/usb_viewer_startup.h"
#include "usb_viewer/usb_viewer_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

#include <cstdio>

namespace {

XSession *s_session = nullptr;
const XWindowManager *s_windowManager = nullptr;

// Time for a window manager to carry out a change of the state the program
// asked for: as long as the test's time-out allows, since a loaded machine
// delays it. Without one the change is the program's own and is there at once.
int settleMs()
{
    return s_windowManager->runs() ? test_time::waitMs(2000) : 0;
}

// Whether one of this process's X windows gets a name matching the pattern
// within 5 s; the event loop runs meanwhile, so title changes reach the server.
bool xWindowNamed(const QString &pattern)
{
    QDeadlineTimer deadline(test_time::waitMs(5000));
    do {
        if (!s_session->findWindows(QCoreApplication::applicationPid(), pattern).isEmpty())
            return true;
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

// Mean brightness of `rows` rows of `image` from `top`, between `left` and `right`.
double meanOfRows(const QImage &image, int top, int rows, int left, int right)
{
    double sum = 0;
    for (int y = top; y < top + rows; ++y) {
        for (int x = left; x < right; ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        }
    }
    return sum / (3.0 * rows * (right - left));
}

QStringList cutTexts(QWidget *top)
{
    QStringList cut;
    auto check = [&cut](QWidget *widget, const QString &text) {
        if (text.isEmpty() || !widget->isVisible())
            return;
        if (widget->width() < widget->sizeHint().width() || widget->height() < widget->fontMetrics().height())
            cut << QStringLiteral("\"%1\": %2 < %3").arg(text).arg(widget->width()).arg(widget->sizeHint().width());
    };
    for (QLabel *label : top->findChildren<QLabel *>())
        check(label, label->text());
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>())
        check(button, button->text());
    return cut;
}

// Combo boxes too narrow for their longest entry.
QStringList cutEntries(QWidget *top)
{
    QStringList cut;
    for (QComboBox *box : top->findChildren<QComboBox *>()) {
        if (box->isVisible() && box->count() > 0 && box->width() < box->sizeHint().width())
            cut << QStringLiteral("\"%1\": %2 < %3").arg(box->currentText()).arg(box->width()).arg(box->sizeHint().width());
    }
    return cut;
}

// Until the start-up puts a font of the original's metrics in place of the
// application font, its fallback may be too wide for the fixed tool-bar boxes.
bool metricFontInPlace()
{
    const QString family = QFontInfo(QApplication::font()).family();
    return family == QLatin1String("Liberation Sans") || family == QLatin1String("IPAPGothic");
}

} // namespace

class TestUsbViewerX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void streamInLanguage_data();
    void streamInLanguage();
    void alertFollowsTheRate();

private:
    ViewerCameras m_cameras;
};

void TestUsbViewerX11::initTestCase()
{
    writeAutoUpdate(false);
    QVERIFY(m_cameras.plug(QStringLiteral("cam1"),
                           QJsonObject{{"serial", "MV2406A00123"}, {"uvc_width", 1280}, {"uvc_height", 720},
                                       {"uvc_fps", 30}}) >= 0);
    QVERIFY(waitForInputs(1));
    qApp->setStyleSheet(usbViewerStyleSheet(1.0));
    installFontSubstitutes(); // as the program's start-up does
    QApplication::setFont(QFont(QStringLiteral("MEIRYO UI")));
}

void TestUsbViewerX11::streamInLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("framerate");
    QTest::newRow("English") << "en" << "Framerate";
    QTest::newRow("Japanese") << "ja" << QString::fromUtf8("フレームレート");
}

void TestUsbViewerX11::streamInLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, framerate);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/") + language));
    QCoreApplication::installTranslator(&translator);

    ClUvcStreamWidget window;
    window.setWindowTitle(usbViewerPlainTitle());
    window.initialize();
    prepareUsbViewerWindow(&window);
    restoreWindowGeometry(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.cameraBox()->currentText(), QStringLiteral("MV2406A00123"));
    QCOMPARE(window.resolutionBox()->currentText(), QStringLiteral("1280x720"));

    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), 2, test_time::waitMs(5000));

    // The title with the measured rate, also on the X window.
    const QRegularExpression title(QStringLiteral("^") + QRegularExpression::escape(usbViewerPlainTitle())
                                   + QStringLiteral("       \\[ ") + QRegularExpression::escape(framerate)
                                   + QStringLiteral(" [0-9]+ fps \\]$"));
    QTRY_VERIFY_WITH_TIMEOUT(title.match(window.windowTitle()).hasMatch(), test_time::waitMs(5000));
    QVERIFY(xWindowNamed(QStringLiteral("Ver\\.01\\.00\\.004 +\\[ .* [0-9]+ fps \\]$")));
    const QStringList cut = cutTexts(&window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    const QStringList entries = cutEntries(&window);
    QVERIFY2(metricFontInPlace(), qPrintable(QFontInfo(QApplication::font()).family()));
    QVERIFY2(entries.isEmpty(), qPrintable(entries.join(QStringLiteral("; "))));

    // The picture on the X screen: upright (the camera's white marker rows on top).
    QTest::qWait(300);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect target = ClWidgetDrawImage::targetRect(QSize(1280, 720), window.picture()->size())
                             .translated(window.picture()->mapToGlobal(QPoint(0, 0)));
    const int markerRows = qMax(2, target.height() * 8 / 720) - 1;
    const double top = meanOfRows(screen, target.top() + 1, markerRows, target.left() + 2, target.right() - 2);
    const double bottom = meanOfRows(screen, target.bottom() - markerRows - 1, markerRows, target.left() + 2,
                                     target.right() - 2);
    QVERIFY2(top > 200 && bottom < 200, qPrintable(QStringLiteral("top %1, bottom %2").arg(top).arg(bottom)));

    const QString shots = qEnvironmentVariable("MORVU_SHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        QVERIFY(screen.copy(window.frameGeometry())
                    .save(QDir(shots).filePath(QStringLiteral("usb_viewer_streaming_%1.png").arg(language))));
        window.settingWidget()->slotInitialize();
        QVERIFY(QTest::qWaitForWindowExposed(window.settingWidget()));
        QTest::qWait(200);
        const QImage dialog = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(dialog.copy(window.settingWidget()->frameGeometry())
                    .save(QDir(shots).filePath(QStringLiteral("usb_viewer_settings_%1.png").arg(language))));
        const QStringList dialogCut = cutTexts(window.settingWidget());
        QVERIFY2(dialogCut.isEmpty(), qPrintable(dialogCut.join(QStringLiteral("; "))));
        window.settingWidget()->close();
    }

    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), 0, test_time::waitMs(2000));
    QCOMPARE(window.windowTitle(), usbViewerPlainTitle());
    QVERIFY(xWindowNamed(QStringLiteral("Ver\\.01\\.00\\.004$")));
    QCoreApplication::removeTranslator(&translator);
    window.hide();
}

// The title-bar alert as the X server holds it: on while fewer pictures than
// the threshold's share of the selected rate arrive, whether the window is
// active or not, off as soon as the rate recovers, after Stop and after the
// camera is unplugged. The settings come from the file, as the user sets them.
// With MORVU_TEST_WM set the X server has that window manager, which may
// refuse the attention state to the active window: there the urgency hint
// shows the alert.
void TestUsbViewerX11::alertFollowsTheRate()
{
    writeViewerSettings(true, true, 50, 80);
    ClUvcStreamWidget window;
    window.setWindowTitle(usbViewerPlainTitle());
    window.initialize();
    prepareUsbViewerWindow(&window);
    restoreWindowGeometry(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other; // takes the focus from the viewer
    other.setGeometry(0, 0, 100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const quintptr x = window.winId();
    BoxCloser closer; // no message until the camera goes, and that one is answered

    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), 2, test_time::waitMs(5000));
    QCOMPARE(window.selectedFrameRate(), 30);
    QTRY_VERIFY_WITH_TIMEOUT(window.measuredFrameRate() >= 20, test_time::waitMs(5000));
    QVERIFY(waitForXAlert(x, false, true, settleMs()));

    for (QWidget *active : {static_cast<QWidget *>(&window), &other}) {
        active->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), active, test_time::waitMs(5000));
        {
            // No pictures reach the window: the rate falls to 0.
            const QSignalBlocker noPictures(window.driver());
            const bool stateToo = !s_windowManager->runs() || active != &window;
            QVERIFY2(waitForXAlert(x, true, stateToo, 4000 + settleMs()), active == &window ? "active" : "inactive");
            QCOMPARE(QApplication::activeWindow(), active);
        }
        QVERIFY2(waitForXAlert(x, false, true, 4000 + settleMs()), active == &window ? "active" : "inactive");
    }

    // Stop while it is on: off at once. The window deletes its driver once stopped.
    {
        const SignalSilence noPictures(window.driver());
        QVERIFY(waitForXAlert(x, true, true, 4000 + settleMs()));
        QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
        QVERIFY(waitForXAlert(x, false, true, settleMs()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), 0, test_time::waitMs(2000));
    QTest::qWait(1200); // no tick turns it on again
    QVERIFY(waitForXAlert(x, false, true, 0));

    // Unplugging the camera while it is on: off with the stream's end.
    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), 2, test_time::waitMs(5000));
    QTRY_VERIFY_WITH_TIMEOUT(window.measuredFrameRate() >= 0, test_time::waitMs(3000));
    window.driver()->blockSignals(true); // the driver goes with the stream
    QVERIFY(waitForXAlert(x, true, true, 4000 + settleMs()));
    QVERIFY(closer.seen.isEmpty());
    QVERIFY(m_cameras.unplug(0));
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), 0, test_time::waitMs(10000));
    QVERIFY(waitForXAlert(x, false, true, settleMs()));
    QVERIFY(!closer.seen.isEmpty());
    writeViewerSettings(true, false, 0, 80);
}

int main(int argc, char *argv[])
{
    // The X server comes first: the application connects to it.
    XSession session;
    if (!session.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    s_session = &session;
    const QProcessEnvironment env = session.environment();
    qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    XWindowManager windowManager;
    if (!windowManager.start()) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(windowManager.name()));
        return 1;
    }
    s_windowManager = &windowManager;
    qputenv("MORVU_PLATFORM", "sim");
    QApplication app(argc, argv);
    TestUsbViewerX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_usb_viewer_x11.moc"
