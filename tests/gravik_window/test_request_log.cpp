// The requests the setting tool sends the camera for one visit of every page,
// in the main window against a simulated camera: the overview's read chain,
// the SD card, Wi-Fi stream, other settings and headset pairing pages, the
// Wi-Fi mode page, and the network wizard's station road (access-point list,
// credentials, addresses) and access-point road, each with fixed inputs. The
// camera's request log must equal the committed one line for line, request
// ids included. With MORVU_REQUEST_LOG_OUT set, the log is also copied there.
#include "common/cl_progress_indicator.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/gravik_startup.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "gravik_tool/pages_network/cl_network_widget.h"
#include "gravik_tool/pages_network/cl_wifi_select_widget.h"
#include "tests/network_setup/camera_rig.h"
#include "tests/peers/box_closer.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace netsetup;

namespace {

ClMainWidget::Timings windowTimings()
{
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    timings.pageSwitchMs = 100;
    return timings;
}

QString common(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// A page is idle when its spinner stays hidden for a while.
bool waitIdle(QWidget &page, int timeoutMs = 30000)
{
    auto *spinner = page.findChild<ClProgressIndicator *>();
    return QTest::qWaitFor(
        [&] {
            if (!spinner->isHidden())
                return false;
            QTest::qWait(300);
            return spinner->isHidden();
        },
        test_time::waitMs(timeoutMs));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRequestLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyPageOnce();

private:
    // From the overview's button to the page, which is then idle.
    ClBaseWidget *open(int button, int index);
    // Back on the overview, its read chain done.
    bool overviewIdle();

    std::unique_ptr<ClMainWidget> m_window;
};

void TestRequestLog::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
    applyApplicationStyle(*qApp, 1.0);
}

bool TestRequestLog::overviewIdle()
{
    auto *overview = qobject_cast<ClSettingWidget *>(m_window->page(ClMainWidget::PageSetting));
    return QTest::qWaitFor(
        [&] { return m_window->currentIndex() == ClMainWidget::PageSetting && overview->buttonsEnabled(); }, 30000);
}

ClBaseWidget *TestRequestLog::open(int button, int index)
{
    auto *overview = qobject_cast<ClSettingWidget *>(m_window->page(ClMainWidget::PageSetting));
    overview->button(button)->click();
    if (!QTest::qWaitFor([&] { return m_window->currentIndex() == index; }, test_time::waitMs(5000)))
        return nullptr;
    ClBaseWidget *page = m_window->page(index);
    return waitIdle(*page) ? page : nullptr;
}

void TestRequestLog::everyPageOnce()
{
    // The camera takes each write only after a few reads, so every read-back loop turns.
    CameraRig rig;
    QVERIFY(rig.start({{"sta_join_reads", 2},
                       {"ap_apply_reads", 1},
                       {"ap_ip_apply_reads", 1},
                       {"wifi_mode_apply_reads", 1}},
                      {}, false));
    m_window = std::make_unique<ClMainWidget>(nullptr, windowTimings());
    finishMainWindow(m_window.get(), 1.0);
    m_window->show();
    BoxCloser closer(QMessageBox::Yes);
    m_window->initialize();
    QVERIFY(overviewIdle());

    // The device pages, each written as it opened.
    for (const auto &[button, index] : {std::pair{ClSettingWidget::ButtonSDCard, ClMainWidget::PageSdCard},
                                        std::pair{ClSettingWidget::ButtonWiFiStream, ClMainWidget::PageWiFiStream},
                                        std::pair{ClSettingWidget::ButtonOther, ClMainWidget::PageOther}}) {
        ClBaseWidget *page = open(button, index);
        QVERIFY2(page, qPrintable(QString::number(index)));
        netsetup::button(*page, common("Decision"))->click();
        QVERIFY(overviewIdle());
    }

    // Headset pairing: the first usable device paired, then Next.
    ClBaseWidget *pairing = open(ClSettingWidget::ButtonBTPairing, ClMainWidget::PageBTPairing);
    QVERIFY(pairing);
    auto lists = pairing->findChildren<QListWidget *>();
    QListWidget *usable = nullptr;
    for (QListWidget *list : lists)
        if (list->count() > 0)
            usable = list;
    QVERIFY(usable);
    usable->setCurrentRow(0);
    netsetup::button(*pairing, common("Pairing"))->click();
    QVERIFY(waitIdle(*pairing));
    netsetup::button(*pairing, common("Next"))->click();
    QVERIFY(overviewIdle());

    // The station road: the camera's access point, a new key, DHCP, then the stream step.
    auto *wizard = qobject_cast<ClNetworkWidget *>(open(ClSettingWidget::ButtonNetwork, ClMainWidget::PageNetwork));
    QVERIFY(wizard);
    auto *scan = qobject_cast<ClWifiSelectWidget *>(wizard->subPage(0));
    QTRY_VERIFY_WITH_TIMEOUT(!scan->isScanning(), test_time::waitMs(15000));
    netsetup::button(*scan, common("Next"))->click();
    ClBaseWidget *credentials = wizard->subPage(1);
    QCOMPARE(wizard->currentIndex(), 1);
    nthEdit(*credentials, 1)->setText("new-passphrase");
    netsetup::button(*credentials, common("Next"))->click();
    ClBaseWidget *addressing = wizard->subPage(2);
    QCOMPARE(wizard->currentIndex(), 2);
    netsetup::button<QRadioButton>(*addressing, QCoreApplication::translate("ClNetworkSettingWidget", "DHCP"))
        ->click();
    netsetup::button(*addressing, common("Next"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentIndex(), 3, test_time::waitMs(30000));
    QVERIFY(waitIdle(*wizard->subPage(3)));
    netsetup::button(*wizard->subPage(3), common("Decision"))->click();
    QVERIFY(overviewIdle());

    // The Wi-Fi mode page: access point.
    ClBaseWidget *mode = open(ClSettingWidget::ButtonWiFiMode, ClMainWidget::PageWifiMode);
    QVERIFY(mode);
    netsetup::button<QRadioButton>(*mode, common("Access Point Mode"))->click();
    netsetup::button(*mode, common("Decision"))->click();
    QVERIFY(overviewIdle());

    // The access-point road: a new name, then the stream step.
    wizard = qobject_cast<ClNetworkWidget *>(open(ClSettingWidget::ButtonNetwork, ClMainWidget::PageNetwork));
    QVERIFY(wizard);
    QCOMPARE(wizard->currentIndex(), 4);
    ClBaseWidget *ap = wizard->subPage(4);
    nthEdit(*ap, 0)->setText("Morvu-Field");
    netsetup::button(*ap, common("Next"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentIndex(), 3, test_time::waitMs(30000));
    QVERIFY(waitIdle(*wizard->subPage(3)));
    netsetup::button(*wizard->subPage(3), common("Decision"))->click();
    QVERIFY(overviewIdle());
    m_window.reset();

    const QByteArray log = readFile(rig.logPath());
    const QString out = qEnvironmentVariable("MORVU_REQUEST_LOG_OUT");
    if (!out.isEmpty()) {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(log) == log.size());
    }
    // Every box the visit showed was a success or an information box.
    for (const SeenBox &box : closer.seen)
        QVERIFY2(box.icon != QMessageBox::Critical && box.icon != QMessageBox::Warning, qPrintable(box.text));
    const QStringList got = QString::fromUtf8(log).split('\n', Qt::SkipEmptyParts);
    const QStringList expected =
        QString::fromUtf8(readFile(QStringLiteral(MORVU_EXPECTED_REQUEST_LOG))).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!expected.isEmpty());
    for (int i = 0; i < std::min(got.size(), expected.size()); ++i)
        QVERIFY2(got.at(i) == expected.at(i), qPrintable(QString("line %1: %2").arg(i + 1).arg(got.at(i))));
    QCOMPARE(got.size(), expected.size());
}

QTEST_MAIN(TestRequestLog)
#include "test_request_log.moc"
