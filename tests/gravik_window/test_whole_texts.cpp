// The fixed main window holds every whole text: each shown label and button
// of the overview and of the Wi-Fi mode page gets at least its size hint, in
// the states with the most rows and the longest words, in English and
// Japanese, with the program's style sheet and fonts. With MORVU_SHOT_DIR set
// each page is also saved there as a picture.
#include "common/app_startup.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/gravik_startup.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/camsim_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

#include "tests/peers/test_time.h"

namespace {

ClMainWidget::Timings quickTimings()
{
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    return timings;
}

// Labels and buttons with a text that the user can see.
QList<QWidget *> shownTexts(QWidget *page)
{
    QList<QWidget *> texts;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(widget);
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        const QString text = label ? label->text() : button ? button->text() : QString();
        if (!text.isEmpty() && widget->isVisibleTo(page))
            texts.append(widget);
    }
    return texts;
}

// What a tooltip shows: the toolkit reads a tooltip that looks like markup
// (Qt::mightBeRichText) as rich text.
QString toolTipAsShown(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

QString textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return qobject_cast<QAbstractButton *>(widget)->text();
}

void saveShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("MORVU_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestWholeTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wholeTexts_data();
    void wholeTexts();
    void longValues_data();
    void longValues();

private:
    // Every shown text of the page has room for all of it, inside the page.
    void checkWholeTexts(QWidget *page, int minimumTexts);
};

void TestWholeTexts::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
    applyApplicationStyle(*qApp, 1.0);
    initApplication(QStringLiteral(":/help/icon"), {}, QString());
}

void TestWholeTexts::checkWholeTexts(QWidget *page, int minimumTexts)
{
    const QList<QWidget *> texts = shownTexts(page);
    QVERIFY2(texts.size() >= minimumTexts, qPrintable(QString::number(texts.size())));
    for (QWidget *widget : texts) {
        const QSize hint = widget->sizeHint();
        const QRect place(widget->mapTo(page, QPoint(0, 0)), widget->size());
        const QString what = QStringLiteral("\"%1\": %2x%3 for %4x%5 at %6,%7")
                                 .arg(textOf(widget))
                                 .arg(widget->width())
                                 .arg(widget->height())
                                 .arg(hint.width())
                                 .arg(hint.height())
                                 .arg(place.x())
                                 .arg(place.y());
        QVERIFY2(widget->width() >= hint.width() && widget->height() >= hint.height(), qPrintable(what));
        QVERIFY2(page->rect().contains(place), qPrintable(what));
    }
}

void TestWholeTexts::wholeTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("overviewTexts");

    // Access point with DHCP: 22 rows; mode 3: the longest mode name and address rows.
    const QString accessPoint = R"({"wifi_mode":1,"ap_ssid":"Morvu-A00123-Office","ap_address":"192.168.100.100",
        "ap_netmask":"255.255.255.255","ap_dhcp_start":"192.168.100.200","ap_dhcp_end":"192.168.100.255"})";
    const QString remote = R"({"wifi_mode":3,"dhcp_address":"192.168.100.200","dhcp_netmask":"255.255.255.255",
        "dhcp_gateway":"192.168.100.254","dhcp_primary_dns":"192.168.100.253","dhcp_secondary_dns":"192.168.100.252"})";
    for (const char *language : {"en", "ja"}) {
        // Title, 22 captions, 20 values and 5 buttons; title, 13 captions, 12 values and 5 buttons.
        QTest::addRow("%s, access point with DHCP", language) << language << accessPoint << 48;
        QTest::addRow("%s, mode 3", language) << language << remote << 31;
    }
}

void TestWholeTexts::wholeTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, state);
    QFETCH(int, overviewTexts);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/%1").arg(language)));
    QCoreApplication::installTranslator(&translator);

    QTemporaryDir dir;
    const QString statePath = dir.filePath("state.json");
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(state.toUtf8());
    file.close();
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--state", statePath}));

    ClMainWidget window(nullptr, quickTimings());
    window.initialize();
    finishMainWindow(&window, 1.0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(570, 660));

    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(10000));
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    QTRY_VERIFY_WITH_TIMEOUT(overview->buttonsEnabled()
                                 && !overview->valueLabel(ClSettingWidget::RowMacAddress)->text().isEmpty(),
                             test_time::waitMs(10000));
    QTest::qWait(100);
    checkWholeTexts(overview, overviewTexts);
    const QString name = language + (state.contains("\"wifi_mode\":1") ? "-access-point" : "-mode3");
    saveShot(&window, name + QStringLiteral("-overview"));

    overview->button(ClSettingWidget::ButtonWiFiMode)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageWifiMode), test_time::waitMs(5000));
    QTest::qWait(100);
    // Title, two captions, the serial number, five radios and two buttons.
    checkWholeTexts(window.page(ClMainWidget::PageWifiMode), 11);
    saveShot(&window, name + QStringLiteral("-wifi-mode"));

    QCoreApplication::removeTranslator(&translator);
}

void TestWholeTexts::longValues_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("row");          // the value too long for its row
    QTest::addColumn<QString>("whole");    // its whole text

    const QString key(63, QLatin1Char('k'));
    // Full-width letters: twice as wide as the ASCII ones.
    QString wide;
    for (int i = 0; i < 32; ++i)
        wide += QChar(0xFF21 + i % 26);
    for (const char *language : {"en", "ja"}) {
        QTest::addRow("%s, 63-character key", language)
            << language << QStringLiteral(R"({"wifi_mode":1,"ap_dhcp":false,"ap_password":"%1"})").arg(key)
            << int(ClSettingWidget::RowApKey) << QString(63, QLatin1Char('*'));
        QTest::addRow("%s, 32 wide characters of SSID", language)
            << language << QStringLiteral(R"({"wifi_mode":1,"ap_dhcp":false,"ap_ssid":"%1"})").arg(wide)
            << int(ClSettingWidget::RowApSsid) << wide;
        // Markup is the camera's text too, in the row and in the tooltip.
        const QString markup = QStringLiteral("<img src=\":/logo/tralvex\"><b>%1</b>  &amp;").arg(wide);
        QTest::addRow("%s, markup in a long SSID", language)
            << language
            << QString::fromUtf8(
                   QJsonDocument(QJsonObject{{"wifi_mode", 1}, {"ap_dhcp", false}, {"ap_ssid", markup}}).toJson())
            << int(ClSettingWidget::RowApSsid) << markup;
    }
}

// A camera value too long for its row gives way on its own row only: the
// other rows keep their spacing and fonts, on this page and the next.
void TestWholeTexts::longValues()
{
    QFETCH(QString, language);
    QFETCH(QString, state);
    QFETCH(int, row);
    QFETCH(QString, whole);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/lang/%1").arg(language)));
    QCoreApplication::installTranslator(&translator);
    auto uninstall = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    QTemporaryDir dir;
    QFile file(dir.filePath("state.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(state.toUtf8());
    file.close();
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--state", file.fileName()}));
    ClMainWidget window(nullptr, quickTimings());
    window.initialize();
    finishMainWindow(&window, 1.0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(10000));
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    QTRY_VERIFY_WITH_TIMEOUT(overview->buttonsEnabled() && !overview->valueLabel(row)->text().isEmpty(), test_time::waitMs(10000));
    QTest::qWait(100);
    checkWholeTexts(overview, 40);

    // The value is whole, or shortened with its whole text in the tooltip.
    QLabel *value = overview->valueLabel(row);
    QCOMPARE(value->textFormat(), Qt::PlainText);
    if (whole.contains('<'))
        QVERIFY2(value->text() != whole, "a value this long is shortened");
    if (value->text() != whole) {
        QVERIFY2(value->text().endsWith(QChar(0x2026)), qPrintable(value->text()));
        QCOMPARE(toolTipAsShown(value->toolTip()), whole);
    }
    const QString name = language + (row == ClSettingWidget::RowApKey ? "-63-character-key" : "-wide-ssid");
    saveShot(&window, name + QStringLiteral("-overview"));

    // Nothing else gave way: the rows as far apart and every caption as
    // large as with a short value in the same place.
    const auto looks = [overview] {
        QStringList look;
        for (QGridLayout *grid : overview->findChildren<QGridLayout *>())
            look << QString::number(grid->verticalSpacing());
        for (int other = 0; other < ClSettingWidget::RowCount; ++other) {
            QLabel *caption = overview->captionLabel(other);
            if (caption && caption->isVisibleTo(overview))
                look << caption->text() + '@' + QString::number(QFontInfo(caption->font()).pixelSize());
        }
        return look;
    };
    const QStringList withLongValue = looks();
    value->setText(QStringLiteral("short"));
    QResizeEvent again(overview->size(), overview->size());
    QApplication::sendEvent(overview, &again);
    QCOMPARE(withLongValue, looks());

    // The SD page keeps its 20 pixels between rows.
    overview->button(ClSettingWidget::ButtonSDCard)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(5000));
    QTest::qWait(100);
    QWidget *sdCard = window.page(ClMainWidget::PageSdCard);
    checkWholeTexts(sdCard, 10);
    // Its serial number row has room: the serial number stands whole, without a tooltip.
    bool serialShown = false;
    for (QLabel *label : sdCard->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("MV24")) || label->text().endsWith(QChar(0x2026))) {
            QCOMPARE(label->text(), QStringLiteral("MV2406A00123"));
            QVERIFY2(label->toolTip().isEmpty(), qPrintable(label->toolTip()));
            serialShown = true;
        }
    }
    QVERIFY(serialShown);
    saveShot(&window, name + QStringLiteral("-sd-card"));
    // Its rows as far apart as the page was built with.
    QGridLayout *grid = sdCard->findChild<QGridLayout *>();
    QCOMPARE(grid->verticalSpacing(), 20);
}

QTEST_MAIN(TestWholeTexts)
#include "test_whole_texts.moc"
