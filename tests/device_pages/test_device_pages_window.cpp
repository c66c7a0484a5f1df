// The device pages in the main window's terms: a factory reset end to end (the
// camera restarts, the menu and the overview come back), and each page in its
// fullest state, in English and Japanese, at the window's size: every label
// and button shows its whole text. With MORVU_SHOTS_DIR set, each page is
// also saved there as a picture.
#include "common/cl_progress_indicator.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/gravik_startup.h"
#include "gravik_tool/pages_device/cl_bt_pairing_widget.h"
#include "gravik_tool/pages_device/cl_other_setting_widget.h"
#include "gravik_tool/pages_device/cl_sd_card_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "gravik_tool/pages_device/cl_wifi_stream_widget.h"
#include "tests/device_pages/device_rig.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

#include "tests/peers/test_time.h"

using namespace devicetest;

namespace {

// Extends the overview's record with the optional settings, so that the pages have as much to show
// as possible when their texts are measured.
stAppInfo fullestRecord()
{
    stAppInfo info = overviewRecord();
    info.wifiMode = 0;
    info.streamTypeSupported = true;
    info.flipKind = 2;
    info.recGop = 30;
    info.wifiGop = 30;
    info.ntpSupported = true;
    info.ntpEnable = true;
    info.ntpServer = QStringLiteral("ntp.example.org");
    info.ntpInterval = 1440;
    return info;
}

// Builds eight nearby devices with long names and addresses ending in 70 to 77, written in
// hexadecimal with two digits. The first two are also paired, which leaves six for the usable
// list.
QString nearbyState()
{
    QJsonArray nearby;
    QJsonArray paired;
    for (int i = 0; i < 8; ++i) {
        const QJsonObject device{{"address", QString("10:20:30:40:50:%1").arg(0x70 + i, 2, 16)},
                                 {"name", QString("Headset with a long name %1").arg(i)}};
        nearby.append(device);
        if (i < 2)
            paired.append(device);
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"bt_nearby", nearby}, {"bt_paired", paired}}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestDevicePagesWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void factoryResetEndToEnd();
    void wholeTexts_data();
    void wholeTexts();

private:
    // A member because wholeTexts() takes it out for Japanese and puts it back, and the
    // application only keeps a pointer to it.
    QTranslator m_english;
};

void TestDevicePagesWindow::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    // Registered under this name so that queued connections and signal spies can carry the type.
    qRegisterMetaType<EL_CMD>("EL_CMD");
    // The scale 1.0 is also what wholeTexts() gives mainWindowSize(). Text and window have to be
    // scaled alike for the measurements to mean anything.
    applyApplicationStyle(*qApp, 1.0);
    QVERIFY(installCatalogue(m_english, "en"));
}

void TestDevicePagesWindow::factoryResetEndToEnd()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath("requests.log");
    CamsimProcess camera;
    // The two reset delays spread the restart out, leaving time between the answer to the reset
    // and the detaching in which Decision can be pressed.
    QVERIFY(camera.start({"--pending-polls", "0", "--log", logPath, "--reset-unplug-ms", "1500", "--reset-off-ms",
                          "1500"}));
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    ClMainWidget window(nullptr, timings);
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(10000));
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    // Emits the overview's signal directly instead of pressing its button, so that the page opens
    // with this record and not with the one read from the camera.
    emit overview->sigBtnOther(fullestRecord());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageOther), test_time::waitMs(5000));

    QList<int> shown;
    QTimer watch;
    // Samples the current page every 10 ms and notes it only when it changes, giving the sequence
    // of pages without repeats. The timer starts once the settings page is open, so that is the
    // first entry.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (shown.isEmpty() || shown.last() != window.currentIndex())
            shown << window.currentIndex();
    });
    watch.start(10);
    BoxCloser closer(QMessageBox::Yes);
    ClBaseWidget *other = window.page(ClMainWidget::PageOther);
    button(*other, "Reset")->click();
    // The reset is answered before the camera restarts: Decision then writes
    // nothing of what the page read before onto the camera just reset.
    QTRY_VERIFY_WITH_TIMEOUT(other->findChild<ClProgressIndicator *>()->isHidden(), test_time::waitMs(5000));
    QVERIFY(shown.size() == 1 || shown.last() == int(ClMainWidget::PageOther));
    button(*other, "Decision>")->click();

    // Question, notice, request; the camera detaches: the menu; it comes back: the overview again.
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(int(ClMainWidget::PageMenu)), test_time::waitMs(10000));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(15000));
    // Gives the reopened overview time to send its requests, which are checked in the log below.
    QTest::qWait(500);
    QStringList texts;
    for (const SeenBox &box : closer.seen)
        texts << box.text;
    // Only the first two boxes are fixed; later ones are not compared.
    QCOMPARE(texts.mid(0, 2), (QStringList{"Are you sure you want to reset all configuration values?",
                                           "Morvu restarts automatically."}));
    QCOMPARE(shown.mid(0, 3), (QList<int>{ClMainWidget::PageOther, ClMainWidget::PageMenu, ClMainWidget::PageSetting}));

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList methods;
    // Each log line is a JSON object whose "text" field is itself a JSON request, so it is parsed
    // twice to reach the method name.
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            methods << QJsonDocument::fromJson(
                           QJsonDocument::fromJson(line).object().value("text").toString().toUtf8())
                           .object()
                           .value("method")
                           .toString();
    const int reset = methods.indexOf("factoryReset");
    // indexOf() gives -1 when the method is missing. The result must also be above 0, as the pages
    // read from the camera before the reset.
    QVERIFY(reset > 0);
    QCOMPARE(methods.count("factoryReset"), 1);
    // Nothing of the old settings is written after the reset; the overview reads the camera again.
    for (const QString &method : methods.mid(reset + 1))
        QVERIFY2(method.startsWith("get"), qPrintable(method));
    // Without this the loop above would also pass if nothing at all had been sent after the reset.
    QVERIFY(methods.mid(reset + 1).contains("getProductionNumber"));
    // The page that was left is idle when it is opened again.
    QVERIFY(button(*other, "Reset")->isEnabled());
}

void TestDevicePagesWindow::wholeTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("pageName");

    // Two languages times six page variants give twelve rows, named like "ja wifi_stream".
    for (const char *language : {"en", "ja"})
        for (const char *page :
             {"sd_card", "sd_card_unread", "wifi_stream", "wifi_stream_wizard", "other_setting", "bt_pairing"})
            QTest::newRow(qPrintable(QString("%1 %2").arg(language, page))) << QString(language) << QString(page);
}

void TestDevicePagesWindow::wholeTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, pageName);

    QTranslator japanese;
    // English is removed first, so a text missing from the Japanese catalogue cannot fall back to
    // it unnoticed. This happens before the page is created, as its texts may be looked up in the
    // constructor.
    if (language == "ja") {
        QCoreApplication::removeTranslator(&m_english);
        QVERIFY(installCatalogue(japanese, "ja"));
    }
    // Runs on each return from here on, including the early return of a failed check, so the next
    // row starts in English again. It is declared after the Japanese translator and therefore runs
    // before that is destroyed.
    auto restore = qScopeGuard([&] {
        QCoreApplication::removeTranslator(&japanese);
        QCoreApplication::installTranslator(&m_english);
    });

    // Declared before the page so that the page is destroyed first, while the manager it is
    // connected to still exists. Only the pairing page starts the camera; the others are filled
    // from the record alone.
    CameraRig rig;
    std::unique_ptr<ClBaseWidget> page;
    if (pageName.startsWith("sd_card")) {
        page = std::make_unique<ClSdCardWidget>();
    } else if (pageName.startsWith("wifi_stream")) {
        // The wizard variant differs only in the second constructor argument.
        page = std::make_unique<ClWiFiStreamWidget>(nullptr, pageName.endsWith("wizard"));
    } else if (pageName == "other_setting") {
        page = std::make_unique<ClOtherSettingWidget>();
    } else {
        QVERIFY(rig.start(nearbyState()));
        page = std::make_unique<ClBTPairingWidget>(nullptr, ClBTPairingWidget::Timings{50, 50, 50});
        rig.attach(page.get());
    }
    stAppInfo record = fullestRecord();
    // The recording settings unread: the page's note about them is shown.
    record.recordConfigUnread = pageName == "sd_card_unread";
    page->setAppInfo(record);
    page->setFixedSize(mainWindowSize(1.0));
    // The main window's dark grey behind the page, as the program shows it.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x44, 0x49, 0x4d));
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    page->show();
    // Visibility and final sizes can be relied on only once the window is on screen, and check()
    // uses both.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The usable list arrives from the camera bit by bit. Eight nearby devices less the two paired
    // ones make six.
    if (pageName == "bt_pairing")
        QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<QListWidget *>().at(1)->count(), 6, test_time::waitMs(10000));
    QTest::qWait(50);

    const QString shots = qEnvironmentVariable("MORVU_SHOTS_DIR");
    // The file name joins page and language, such as sd_card_ja.png, so rows do not overwrite each
    // other's pictures.
    if (!shots.isEmpty())
        QVERIFY(page->grab().save(QDir(shots).filePath(QString("%1_%2.png").arg(pageName, language))));

    QStringList cut;
    // Compares a widget's real size with the size it asks for and notes the text if either
    // dimension is too small. Hidden widgets and those without text, such as picture labels, are
    // skipped.
    auto check = [&cut](QWidget *widget, const QString &text) {
        if (!widget->isVisible() || text.isEmpty())
            return;
        QSize hint = widget->sizeHint();
        // A wrapping text needs only the height its width gives it.
        if (widget->hasHeightForWidth())
            hint = QSize(qMin(hint.width(), widget->width()), widget->heightForWidth(widget->width()));
        if (widget->width() < hint.width() || widget->height() < hint.height())
            cut << QString("%1 (%2x%3 < %4x%5)")
                       .arg(text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(hint.width())
                       .arg(hint.height());
    };
    for (QLabel *l : page->findChildren<QLabel *>())
        check(l, l->text());
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        check(b, b->text());
    // Checked after all widgets have been measured, so one failure lists every cut text with its
    // real and needed size.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
}

QTEST_MAIN(TestDevicePagesWindow)
#include "test_device_pages_window.moc"
