// The headset pairing page against a real simulated camera: the lists read
// one device per request, the 2000 ms and 500 ms waits, pairing, deletion,
// errors and leaving through the scan stop.
#include "gravik_tool/pages_device/cl_bt_pairing_widget.h"
#include "tests/device_pages/device_rig.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace devicetest;

namespace {

// Requests are written as the method, one space, then the parameters. requestTexts() splits at the
// first space and the result is compared as text, so spacing inside the braces matters.
const QString kScanOn = R"(execBTScan {"enable":true})";
const QString kScanOff = R"(execBTScan {"enable":false})";
QString at(const char *method, int index)
{
    return QStringLiteral(R"(%1 {"index":%2})").arg(QLatin1String(method)).arg(index);
}

QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The two lists are told apart only by the order in which findChildren() returns them: paired
// first, usable second. Changing the order in which the page creates or parents them would swap
// these helpers.
QListWidget *pairedList(const QWidget &page)
{
    return page.findChildren<QListWidget *>().at(0);
}

QListWidget *usableList(const QWidget &page)
{
    return page.findChildren<QListWidget *>().at(1);
}

// Two paired devices, the first of them also connected. The second name contains markup characters
// so that the tests can check it is treated as plain text.
const char kTwoPaired[] = R"({"bt_paired":[{"address":"10:20:30:40:50:61","name":"Headset A"},)"
                          R"({"address":"10:20:30:40:50:70","name":"Old <b>set</b>"}],)"
                          R"("bt_connected":[{"address":"10:20:30:40:50:61","name":"Headset A"}]})";

} // namespace

class TestBtPairingPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheLists();
    void emptyListsAndWaits();
    void pairing_data();
    void pairing();
    void deletion_data();
    void deletion();
    void leaving_data();
    void leaving();
    void pressStopsTheReload_data();
    void pressStopsTheReload();

private:
    // Opens the page on the camera and waits until the reading has ended.
    bool open(CameraRig &rig, ClBTPairingWidget &page, const QString &state, const QStringList &options = {});

    // The application does not take ownership of an installed translator, so it is a member and
    // lives as long as the tests.
    QTranslator m_translator;
};

void TestBtPairingPage::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    // The tests find buttons and labels by their English text, so nothing after this can work
    // without the catalogue.
    QVERIFY(installCatalogue(m_translator, "en"));
}

// The page is attached before setAppInfo(), because that call starts the reading and its first
// request would otherwise reach nobody. Rescan is disabled while the page reads, so its return
// marks the end. The result is false when the camera does not start or the limit passes.
bool TestBtPairingPage::open(CameraRig &rig, ClBTPairingWidget &page, const QString &state, const QStringList &options)
{
    if (!rig.start(state, options))
        return false;
    rig.attach(&page);
    page.setAppInfo(overviewRecord());
    const int limitMs = test_time::waitMs(10000);
    QElapsedTimer waited;
    waited.start();
    // qWait() runs the event loop, without which neither replies nor the page's timers would be
    // handled.
    while (!button(page, "Rescan")->isEnabled() && waited.elapsed() < limitMs)
        QTest::qWait(20);
    // The button decides the result, not the clock, so a reading that ends just at the limit still
    // counts.
    return button(page, "Rescan")->isEnabled();
}

void TestBtPairingPage::readsTheLists()
{
    CameraRig rig;
    // Short waits keep the test quick; emptyListsAndWaits() covers the default ones.
    ClBTPairingWidget page(nullptr, ClBTPairingWidget::Timings{100, 50, 100});
    QVERIFY(open(rig, page, kTwoPaired));

    QCOMPARE(label(page, "Headset Pairing") != nullptr, true);
    QVERIFY(label(page, "MV2406A00123"));
    // A device both paired and found by the scan is listed as paired only; a
    // name from the radio is shown as written.
    QCOMPARE(itemTexts(pairedList(page)), (QStringList{"Headset A", "Old <b>set</b>"}));
    // The scan reports three devices, but Headset A is already in the paired list, which leaves
    // two here.
    QCOMPARE(itemTexts(usableList(page)), (QStringList{"Headset B", "Speaker C"}));
    // The item shows only the name; the address is kept under Qt::UserRole.
    QCOMPARE(usableList(page)->item(0)->data(Qt::UserRole).toString(), QString("10:20:30:40:50:62"));
    // The whole exchange is fixed, including the order of the lists and where each one ends: two
    // paired devices are read at index 0 and 1, three found ones at 0 to 2, with no request beyond
    // the last.
    QCOMPARE(rig.logged(),
             requestTexts({"getProductionNumber", kScanOn, at("getBTConnectedDeviceInfo", 0),
                           at("getBTPairedDeviceInfo", 0), at("getBTPairedDeviceInfo", 1), at("getBTDeviceInfo", 0),
                           at("getBTDeviceInfo", 1), at("getBTDeviceInfo", 2)}));
    // Nothing is selected after a reading, so neither action has a device to work on. Selecting a
    // row enables the button.
    QVERIFY(!button(page, "Pairing")->isEnabled());
    QVERIFY(!button(page, "Delete")->isEnabled());
    usableList(page)->setCurrentRow(1);
    QVERIFY(button(page, "Pairing")->isEnabled());
}

void TestBtPairingPage::emptyListsAndWaits()
{
    CameraRig rig;
    ClBTPairingWidget page;  // the product's waits
    QVERIFY(rig.start("{}"));
    rig.attach(&page);
    QList<qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    // Connected before setAppInfo() so that entry 0 is the very first request and the positions
    // match those in the log.
    connect(&page, &ClBaseWidget::sigSendReqCmd, this, [&] { sentAt << clock.elapsed(); });
    page.setAppInfo(overviewRecord());
    QVERIFY(!button(page, "Rescan")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button(page, "Rescan")->isEnabled(), test_time::waitMs(10000));

    // No connected and no paired device: both lists end with -32602, and the
    // usable list is read 2000 ms after the paired one ended.
    QCOMPARE(rig.logged(), requestTexts({"getProductionNumber", kScanOn, at("getBTConnectedDeviceInfo", 0),
                                         at("getBTPairedDeviceInfo", 0), at("getBTDeviceInfo", 0),
                                         at("getBTDeviceInfo", 1), at("getBTDeviceInfo", 2)}));
    // Entry 3 is the paired list's only request and entry 4 the first for the usable list, so the
    // gap between them contains the wait.
    QCOMPARE(sentAt.size(), 7);
    // Waits of 2000 ms and more run on a coarse timer, which may fire up to 5 % early.
    QVERIFY2(sentAt.at(4) - sentAt.at(3) >= 1900, qPrintable(QString::number(sentAt.at(4) - sentAt.at(3))));
    // The gap also includes the camera's reply to the paired request, so the upper limit is well
    // above the 2000 ms wait.
    QVERIFY(sentAt.at(4) - sentAt.at(3) < 4000);
    QCOMPARE(pairedList(page)->count(), 0);
    // With no paired device nothing is filtered out, so all three found devices are listed.
    QCOMPARE(usableList(page)->count(), 3);
}

void TestBtPairingPage::pairing_data()
{
    // The columns give the camera's options, the device to pair, how many getBTPairingState
    // requests are expected, and the text of the closing box.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("stateReads");
    QTest::addColumn<QString>("message");

    QTest::newRow("at once") << QStringList() << "Headset B" << 1 << "Pairing succeeded.";
    // State 1 means still busy: three such answers need a fourth read to finish.
    QTest::newRow("after three busy reads") << QStringList{"--bt-pairing-states", "1,1,1"} << "Speaker C" << 4
                                            << "Pairing succeeded.";
    // One busy answer, then state 0 at the second read, which ends the polling as a failure.
    QTest::newRow("ends with state 0") << QStringList{"--bt-pairing-states", "1,0"} << "Headset B" << 2
                                       << "The pairing failed.";
    // An error ends the polling at once, so there is one read and no retry.
    QTest::newRow("error while polling")
        << QStringList{"--fault", "getBTPairingState:error=-32602"} << "Headset B" << 1
        << "An error occurred in the camera. \nPlease cycle the power switch.";
}

void TestBtPairingPage::pairing()
{
    QFETCH(QStringList, options);
    QFETCH(QString, device);
    QFETCH(int, stateReads);
    QFETCH(QString, message);

    CameraRig rig;
    // The middle value stays at 500 because the gaps between state reads are measured against it
    // further down. The other two are only shortened.
    ClBTPairingWidget page(nullptr, ClBTPairingWidget::Timings{50, 500, 50});
    QVERIFY(open(rig, page, "{}", options));
    // Request ids count up from 1 over the page's life, so with this many already logged the
    // pairing request has id before + 1 and the first state read before + 2.
    const int before = rig.logged().size();
    usableList(page)->setCurrentItem(usableList(page)->findItems(device, Qt::MatchExactly).first());

    QList<qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    connect(&page, &ClBaseWidget::sigSendReqCmd, this, [&] { sentAt << clock.elapsed(); });
    // Must exist before the click, because the click leads to a question that has to be answered
    // with Yes before the page sends anything.
    BoxCloser closer(QMessageBox::Yes);
    button(page, "Pairing")->click();
    // While the pairing runs: spinner on, controls off.
    QVERIFY(!button(page, "Rescan")->isEnabled());
    QVERIFY(!button(page, "Next>")->isEnabled());
    // The first box is the question and the second the result, so two boxes mean the pairing has
    // ended.
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 2, test_time::waitMs(10000));
    QCOMPARE(closer.seen.at(0).text, QString("Are you sure you want to start pairing to %1 ?").arg(device));
    QCOMPARE(closer.seen.at(1).text, message);

    const QStringList sent = rig.logged().mid(before);
    QVERIFY(sent.first().contains(R"("method":"execBTPairing")"));
    QCOMPARE(sent.mid(1, stateReads), requestTexts(repeated("getBTPairingState", stateReads), before + 2));
    // Entry 0 is the pairing request and entry 1 the first state read, so the gaps between reads
    // begin at i = 2. Four reads give three gaps; a single read gives none and the loop is
    // skipped.
    for (int i = 2; i < 1 + stateReads; ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) >= 500, qPrintable(QString::number(sentAt.at(i) - sentAt.at(i - 1))));
    if (message == "Pairing succeeded.") {
        // The lists are read again, and the device is now paired.
        QTRY_VERIFY_WITH_TIMEOUT(!pairedList(page)->findItems(device, Qt::MatchExactly).isEmpty(), test_time::waitMs(10000));
        // The paired list is filled before the usable one, so the usable list is checked only once
        // Rescan shows that the whole reading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(button(page, "Rescan")->isEnabled(), test_time::waitMs(10000));
        QVERIFY(usableList(page)->findItems(device, Qt::MatchExactly).isEmpty());
    } else {
        QVERIFY(button(page, "Rescan")->isEnabled());
        // 700 ms is longer than the 500 ms poll wait, so a further state read or an unwanted
        // reading of the lists would show up in the log.
        QTest::qWait(700);
        QCOMPARE(rig.logged().size(), before + 1 + stateReads);
    }
}

void TestBtPairingPage::deletion_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("messages");
    // The reads column tells whether the lists must be read again afterwards: yes after a removal,
    // no after a refusal.
    QTest::addColumn<bool>("reads");

    QTest::newRow("removed") << QStringList() << QStringList{"Delete device succeeded."} << true;
    QTest::newRow("refused") << QStringList{"--fault", "deleteBTPairedDevice:error=-32603"}
                             << QStringList{"Delete device failed."} << false;
}

void TestBtPairingPage::deletion()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, messages);
    QFETCH(bool, reads);

    CameraRig rig;
    ClBTPairingWidget page(nullptr, ClBTPairingWidget::Timings{50, 50, 100});
    QVERIFY(open(rig, page, kTwoPaired, options));
    const int before = rig.logged().size();
    // Row 1 is the device with markup in its name, so the question's text also tests the escaping.
    pairedList(page)->setCurrentRow(1);

    BoxCloser closer(QMessageBox::Yes);
    button(page, "Delete")->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 2, test_time::waitMs(10000));
    // The question names the device as written, never as markup.
    QCOMPARE(closer.seen.at(0).text,
             Qt::convertFromPlainText("Are you sure you want to delete Old <b>set</b> ?", Qt::WhiteSpaceNormal));
    QCOMPARE(closer.seen.at(1).text, messages.first());
    // value() gives an empty string when nothing was logged, so a missing request fails the
    // comparison instead of stopping the program. The address, not the name, identifies the
    // device.
    QCOMPARE(rig.logged().value(before),
             requestTexts({R"(deleteBTPairedDevice {"address":"10:20:30:40:50:70"})"}, before + 1).first());
    // Longer than each of the page's waits here, so a reading that follows the deletion has begun
    // by now. One that should not follow would also have been seen.
    QTest::qWait(600);
    QCOMPARE(rig.logged().size() > before + 1, reads);
    if (reads) {
        QTRY_VERIFY_WITH_TIMEOUT(button(page, "Rescan")->isEnabled(), test_time::waitMs(10000));
        QCOMPARE(itemTexts(pairedList(page)), QStringList{"Headset A"});
    }
}

void TestBtPairingPage::leaving_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("backs");
    QTest::addColumn<int>("nexts");

    QTest::newRow("back") << "<Back" << QStringList() << QStringList() << 1 << 0;
    QTest::newRow("next") << "Next>" << QStringList() << QStringList{"It gave a Headset Pairing."} << 0 << 1;
    // The first fault entry lets one execBTScan succeed, the one that starts the scan while the
    // page opens. The second then applies to the scan stop, which is the request under test.
    QTest::newRow("scan stop refused")
        << "Next>" << QStringList{"--fault", "execBTScan:ok*1", "--fault", "execBTScan:error=-32602"}
        << QStringList{"An error occurred in the camera. \nPlease cycle the power switch."} << 0 << 0;
    // The same arrangement, but the stop gets an empty answer, which the page reports as no
    // response. In both rows it stays open.
    QTest::newRow("scan stop unanswered") << "<Back" << QStringList{"--fault", "execBTScan:ok*1", "--fault",
                                                                    "execBTScan:empty"}
                                          << QStringList{kNoReply} << 0 << 0;
}

void TestBtPairingPage::leaving()
{
    QFETCH(QString, press);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, messages);
    QFETCH(int, backs);
    QFETCH(int, nexts);

    CameraRig rig;
    ClBTPairingWidget page(nullptr, ClBTPairingWidget::Timings{50, 50, 50});
    QVERIFY(open(rig, page, "{}", faults));
    const int before = rig.logged().size();
    QSignalSpy backSpy(&page, &ClBaseWidget::sigBackWidget);
    QSignalSpy nextSpy(&page, &ClBaseWidget::sigNextWidget);
    BoxCloser closer;
    button(page, press)->click();
    // One request in flight: nothing can be pressed until the scan has stopped.
    QVERIFY(!button(page, "Rescan")->isEnabled());
    // Either a signal or a box may come first, depending on the row, so the wait ends at whichever
    // arrives.
    QTRY_COMPARE_WITH_TIMEOUT(backSpy.count() + nextSpy.count() + closer.seen.size() > 0, true, test_time::waitMs(10000));
    // Leaves time for the rest, such as the signal that follows the notice in the Next row, and
    // for anything that should not happen.
    QTest::qWait(200);
    QStringList texts;
    for (const SeenBox &box : closer.seen)
        texts << box.text;
    QCOMPARE(texts, messages);
    QCOMPARE(backSpy.count(), backs);
    QCOMPARE(nextSpy.count(), nexts);
    // In each row the press sends exactly one request, the scan stop, whether or not it succeeds.
    QCOMPARE(rig.logged().mid(before), requestTexts({kScanOff}, before + 1));
    // A page that could not be left must be usable again. One that was left hands on the record it
    // was given, here recognised by its serial number.
    if (backs + nexts == 0)
        QVERIFY(button(page, "Rescan")->isEnabled());
    else
        QCOMPARE((backs ? backSpy : nextSpy).first().first().value<stAppInfo>().serialNumber,
                 QString("MV2406A00123"));
}

void TestBtPairingPage::pressStopsTheReload_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("readings");   // "getProductionNumber" requests after the press

    // A pressed button starts its own requests; the reading that was due
    // after a pairing or a deletion does not follow.
    QTest::newRow("pairing, Rescan") << "Pairing" << "Rescan" << 1;
    QTest::newRow("pairing, Back") << "Pairing" << "<Back" << 0;
    QTest::newRow("deletion, Next") << "Delete" << "Next>" << 0;
}

void TestBtPairingPage::pressStopsTheReload()
{
    QFETCH(QString, action);
    QFETCH(QString, press);
    QFETCH(int, readings);

    CameraRig rig;
    ClBTPairingWidget page(nullptr, ClBTPairingWidget::Timings{50, 500, 1000});
    // A slow camera: a new reading has not reached its own wait when the old one is due.
    QVERIFY(open(rig, page, kTwoPaired, {"--pending-polls", "40"}));
    if (action == "Pairing")
        usableList(page)->setCurrentRow(0);
    else
        pairedList(page)->setCurrentRow(1);
    BoxCloser closer(QMessageBox::Yes);
    button(page, action)->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 2, test_time::waitMs(10000));
    // The reload after the action is still waiting at this point, and the page must already accept
    // a press.
    QVERIFY(button(page, press)->isEnabled());
    // Counted after the result box, so the action's own requests are left out and only what
    // follows the press is examined.
    const int before = rig.logged().size();
    button(page, press)->click();

    // Longer than the longest of the three waits. If the reload were still due, its
    // getProductionNumber would be logged by now, giving two for Rescan instead of one and one
    // instead of none for Back and Next.
    QTest::qWait(1500);
    const QStringList sent = rig.logged().mid(before);
    QCOMPARE(sent.filter(R"("method":"getProductionNumber")").size(), readings);
    // The slow camera may still be answering, so the reading started by Rescan is allowed to
    // finish.
    if (readings > 0)
        QTRY_VERIFY_WITH_TIMEOUT(button(page, "Rescan")->isEnabled(), test_time::waitMs(10000));
}

QTEST_MAIN(TestBtPairingPage)
#include "test_bt_pairing_page.moc"
