// Two simulated cameras under the main window: a camera that takes the place
// of the one a page was opened on is a detach and an attach. Nothing of a
// page or question opened on camera A reaches camera B, and the overview then
// reads B afresh.
//
// With MORVU_SWAP_LOG_DIR set, each case leaves both cameras' request logs
// there, in a folder named after the case.
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"
#include "tests/gravik_window/window_peers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "tests/peers/test_time.h"

namespace {

using namespace window_peers;

constexpr int kEventTimeoutMs = 10000;

// The writes among the methods a camera received.
QStringList writesIn(const QString &path)
{
    QStringList writes;
    for (const QString &method : loggedMethods(path))
        if (method.startsWith("set") || method == "factoryReset" || method.startsWith("exec")
            || method.startsWith("delete"))
            writes << method;
    return writes;
}

QString shownSerial(ClMainWidget &window)
{
    return overviewOf(window)->valueLabel(ClSettingWidget::RowSerialNumber)->text();
}

// Two cameras with their own serial numbers and request logs.
struct TwoCameras {
    QTemporaryDir dir;
    CamsimProcess a;
    CamsimProcess b;
    QString logA;
    QString logB;

    TwoCameras() : logA(dir.filePath("camera-a.log")), logB(dir.filePath("camera-b.log")) {}

    ~TwoCameras()
    {
        // A stopped camera takes its end only once it runs again.
        a.sendSignal(SIGCONT);
        b.sendSignal(SIGCONT);
        const QString keep = qEnvironmentVariable("MORVU_SWAP_LOG_DIR");
        if (keep.isEmpty())
            return;
        const QDir target(QDir(keep).filePath(QString::fromLatin1(QTest::currentTestFunction())));
        QDir().mkpath(target.path());
        for (const QString &log : {logA, logB}) {
            const QString copy = target.filePath(QFileInfo(log).fileName());
            QFile::remove(copy);
            QFile::copy(log, copy);
        }
    }

    QString stateFile(const QString &name, const QString &serial)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(QJsonDocument(QJsonObject{{"serial", serial}}).toJson());
        return file.fileName();
    }

    bool startA(const QString &name, QStringList options = {})
    {
        return a.start(QStringList{"--pending-polls", "0", "--reset-unplug-ms", "-1", "--log", logA, "--state",
                                   stateFile("a.json", "SERIAL-A")}
                           + options,
                       name);
    }

    bool startB(const QString &name)
    {
        return b.start({"--pending-polls", "0", "--reset-unplug-ms", "-1", "--log", logB, "--state",
                        stateFile("b.json", "SERIAL-B")},
                       name);
    }
};

} // namespace

class TestCameraSwap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resetQuestionOnStalledCamera();
    void sdPageOnStalledCamera();
    void unpluggedMidWriteAndAnotherPluggedIn();
    void secondCameraSortingFirst();
};

void TestCameraSwap::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
}

// A stalls while the factory-reset question is open; B is plugged in; Yes.
void TestCameraSwap::resetQuestionOnStalledCamera()
{
    TwoCameras cameras;
    QVERIFY(cameras.startA("cam-a"));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(shownSerial(window), QString("SERIAL-A"));
    overviewOf(window)->button(ClSettingWidget::ButtonOther)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageOther), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *other = window.page(ClMainWidget::PageOther);

    int searches = 0;
    connect(&window.uvcManager().controller(), &ClUvcController::sigChangedDevice, this, [&](bool found) {
        searches += found ? 1 : 0;
    });
    // Everything while the question is open runs from this timer, inside the box's own loop.
    int step = 0;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (step == 0 && box) {
            step = cameras.a.sendSignal(SIGSTOP) && cameras.startB("cam-b") ? 1 : 99;
            searches = 0;
        } else if (step == 1 && searches > 0 && box) {
            // The link has looked again and found B: the user answers the question.
            step = 2;
            box->button(QMessageBox::Yes)->click();
        } else if (step == 2 && box) {
            box->button(QMessageBox::Ok)->click();   // the notice, if the page still shows one
        }
    });
    driver.start();
    QTimer::singleShot(0, this, [other] { buttonByText(*other, "Execute")->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(step, 2, test_time::waitMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(writesIn(cameras.logB).contains("factoryReset") || overviewIdle(window),
                             test_time::waitMs(kEventTimeoutMs));
    QTest::qWait(500);
    driver.stop();
    QVERIFY2(writesIn(cameras.logB).isEmpty(), qPrintable(writesIn(cameras.logB).join(' ')));
    QCOMPARE(shownSerial(window), QString("SERIAL-B"));
}

// A stalls while the SD-card page is shown; B is plugged in; Decision.
void TestCameraSwap::sdPageOnStalledCamera()
{
    BoxCloser closer;
    TwoCameras cameras;
    QVERIFY(cameras.startA("cam-a"));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    overviewOf(window)->button(ClSettingWidget::ButtonSDCard)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *sdCard = window.page(ClMainWidget::PageSdCard);

    int searches = 0;
    connect(&window.uvcManager().controller(), &ClUvcController::sigChangedDevice, this, [&](bool found) {
        searches += found ? 1 : 0;
    });
    QVERIFY(cameras.a.sendSignal(SIGSTOP));
    QVERIFY(cameras.startB("cam-b"));
    QTRY_VERIFY_WITH_TIMEOUT(searches > 0, test_time::waitMs(kEventTimeoutMs));
    // Decision, pressed as soon as the link has found B.
    buttonByText(*sdCard, "Decision")->click();
    QTRY_VERIFY_WITH_TIMEOUT(writesIn(cameras.logB).contains("setRecordConfig") || overviewIdle(window),
                             test_time::waitMs(kEventTimeoutMs));
    QTest::qWait(500);
    QVERIFY2(writesIn(cameras.logB).isEmpty(), qPrintable(writesIn(cameras.logB).join(' ')));
    QCOMPARE(shownSerial(window), QString("SERIAL-B"));
}

// A is unplugged while the other-settings page writes to it, and B is plugged
// in 0.2 s later, before the device watch has reported the unplug.
void TestCameraSwap::unpluggedMidWriteAndAnotherPluggedIn()
{
    BoxCloser closer;
    TwoCameras cameras;
    QVERIFY(cameras.startA("cam-a", {"--fault", "setMultiFunction:pending"}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    overviewOf(window)->button(ClSettingWidget::ButtonOther)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageOther), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *other = window.page(ClMainWidget::PageOther);

    buttonByText(*other, "Decision")->click();
    QTRY_VERIFY_WITH_TIMEOUT(loggedMethods(cameras.logA).contains("setMultiFunction"),
                             test_time::waitMs(kEventTimeoutMs));
    // Both changes before the event loop runs again: one burst for the watch.
    QVERIFY(cameras.a.stop());
    QThread::msleep(200);
    QVERIFY(cameras.startB("cam-b"));
    QTRY_VERIFY_WITH_TIMEOUT(writesIn(cameras.logB).contains("setEncodeConfig")
                                 || (overviewIdle(window) && shownSerial(window) == "SERIAL-B"),
                             test_time::waitMs(kEventTimeoutMs));
    QTest::qWait(1500);   // longer than the page's retry after an empty reply
    QVERIFY2(writesIn(cameras.logB).isEmpty(), qPrintable(writesIn(cameras.logB).join(' ')));
    QVERIFY(overviewIdle(window));
    QCOMPARE(shownSerial(window), QString("SERIAL-B"));
}

// A is attached with the SD-card page open; B, whose name sorts first, is
// plugged in; Decision writes to A, the camera whose values the page shows.
void TestCameraSwap::secondCameraSortingFirst()
{
    BoxCloser closer;
    TwoCameras cameras;
    QVERIFY(cameras.startA("cam-m"));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(overviewIdle(window), test_time::waitMs(kEventTimeoutMs));
    overviewOf(window)->button(ClSettingWidget::ButtonSDCard)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(kEventTimeoutMs));
    ClBaseWidget *sdCard = window.page(ClMainWidget::PageSdCard);

    int searches = 0;
    connect(&window.uvcManager().controller(), &ClUvcController::sigChangedDevice, this, [&](bool found) {
        searches += found ? 1 : 0;
    });
    QVERIFY(cameras.startB("cam-a"));
    QTRY_VERIFY_WITH_TIMEOUT(searches > 0, test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageSdCard));

    buttonByText(*sdCard, "Decision")->click();
    QTRY_VERIFY_WITH_TIMEOUT(writesIn(cameras.logA).contains("setRecordConfig")
                                 || writesIn(cameras.logB).contains("setRecordConfig"),
                             test_time::waitMs(kEventTimeoutMs));
    QVERIFY2(writesIn(cameras.logB).isEmpty(), qPrintable(writesIn(cameras.logB).join(' ')));
    QCOMPARE(writesIn(cameras.logA), QStringList({"setStreamFormat", "setRecordConfig"}));
}

QTEST_MAIN(TestCameraSwap)
#include "test_camera_swap.moc"
