// The firmware capability rules: version numbers, table choices, the
// frame-rate cut and the multi-function values per Wi-Fi state.
#include "common/firmware/firmware_rules.h"

#include <QtTest>

// Lets multiFunctionAllowed_data() use this type as a column.
Q_DECLARE_METATYPE(QVector<int>)

namespace {

// Takes the first count rates in table order, so count must not exceed the table's size. The new
// rates with count 5 give "1 fps", "2 fps", "3 fps", "5 fps" and "10 fps".
QStringList fpsTexts(const QVector<qint32> &rates, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("%1 fps").arg(rates.at(i));
    return texts;
}

// Applies the edits the way a list box would: append at the end, then remove
// each named entry; returns the list and where the selection ends up.
QStringList applyEdits(QStringList list, const FrameRateListEdits &edits, int *selected)
{
    // Appending first leaves the selected index on its entry, since nothing is inserted before it.
    list += edits.append;
    for (const QString &text : edits.remove) {
        // The search is exact, also in case, so every name to remove must stand in the list with
        // the same spelling.
        const int at = list.indexOf(text);
        list.removeAt(at);
        // The index moves only when it falls off the end. With seven entries and index 6, removing
        // "15 fps" leaves six and gives 5, then removing "30 fps" leaves five and gives 4. An
        // emptied list gives -1.
        if (*selected >= list.size())
            *selected = list.size() - 1;
    }
    return list;
}

} // namespace

// The class has no fields, so rows and tests do not depend on one another or on their order.
class TestFirmwareRules : public QObject {
    Q_OBJECT

private slots:
    void versionNumber_data();
    void versionNumber();
    void tableChoice_data();
    void tableChoice();
    void frameRateCut_data();
    void frameRateCut();
    void frameRateListFollowsResolution();
    void frameRateListEditsKeepTableOrder_data();
    void frameRateListEditsKeepTableOrder();
    void multiFunctionAllowed_data();
    void multiFunctionAllowed();
    void multiFunctionReset_data();
    void multiFunctionReset();
};

// The number is major * 65536 + minor * 256 + patch: 1.3.1 gives 65536 + 768 + 1 = 66305. The
// major number is a separate column because it is read from the text and can differ from what the
// number suggests.
void TestFirmwareRules::versionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<qint32>("major");
    QTest::addColumn<bool>("remotePresence");

    QTest::newRow("1.1.1") << "1.1.1(20180101)" << 65793 << 1 << false;
    QTest::newRow("1.1.2") << "1.1.2(20180101)" << 65794 << 1 << false;
    QTest::newRow("1.3.0") << "1.3.0(77)" << 66304 << 1 << false;
    QTest::newRow("1.3.1") << "1.3.1(77)" << 66305 << 1 << false;
    QTest::newRow("without bracket") << "1.3.1" << 66305 << 1 << false;
    QTest::newRow("0.9.0") << "0.9.0(1)" << 2304 << 0 << false;
    // This row and the next are neighbours, 262143 and 262144, and fix the limit from which
    // firmware counts as remote presence.
    QTest::newRow("3.255.255") << "3.255.255(9)" << 262143 << 3 << false;
    QTest::newRow("4.0.0") << "4.0.0(20240101)" << 262144 << 4 << true;
    QTest::newRow("3.9.12") << "3.9.12" << 198924 << 3 << false;
    // Parts are not held to 255: 256 * 256 adds a full 65536, so the number equals that of 2.0.0
    // while the major stays 1.
    QTest::newRow("minor carries") << "1.256.0" << 131072 << 1 << false;
    // 196608 + 65280 + 256 = 262144, the number of 4.0.0. Remote presence goes by the number, so
    // it is true although the major is 3.
    QTest::newRow("patch carries") << "3.255.256" << 262144 << 3 << true;
    QTest::newRow("fourth part ignored") << "1.2.3.4(5)" << 66051 << 1 << false;
    QTest::newRow("bracket part ignored") << "1.2.3(4.5.6)" << 66051 << 1 << false;
    // The text is cut at the first bracket, so the ".4" behind it is lost and 1.2 remains: 65536 +
    // 512 = 66048.
    QTest::newRow("only the first bracket") << "1.2(3).4" << 66048 << 1 << false;
    QTest::newRow("blanks around parts") << " 1 . 3 .1 (x)" << 66305 << 1 << false;
    // A part that is not wholly a number counts as 0 and the others still count: 0 + 768 + 1 =
    // 769.
    QTest::newRow("letters read as 0") << "v1.3.1" << 769 << 0 << false;
    QTest::newRow("suffix reads as 0") << "1.3.1b" << 66304 << 1 << false;
    QTest::newRow("hexadecimal is not read") << "0x4.0.0" << 0 << 0 << false;
    QTest::newRow("two parts") << "4.1" << 262400 << 4 << true;
    QTest::newRow("one part") << "4" << 262144 << 4 << true;
    QTest::newRow("empty") << "" << 0 << 0 << false;
    QTest::newRow("bracket only") << "(20240101)" << 0 << 0 << false;
    QTest::newRow("dots only") << ".." << 0 << 0 << false;
    // A minus sign is accepted: 262144 - 256 = 261888, which falls below the remote presence limit
    // although the major is 4.
    QTest::newRow("negative part") << "4.-1.0" << 261888 << 4 << false;
    // 32768 * 65536 is 2^31, one more than a signed 32-bit number holds, so it becomes the lowest
    // negative value and lies below the limit.
    QTest::newRow("wraps as 32 bits") << "32768.0.0" << qint32(0x80000000u) << 32768 << false;
    // The first part does not fit in 32 bits and counts as 0, which leaves 256 + 2 = 258.
    QTest::newRow("too large a part reads as 0") << "99999999999.1.2" << 258 << 0 << false;
}

void TestFirmwareRules::versionNumber()
{
    QFETCH(QString, text);
    QFETCH(qint32, number);
    QFETCH(qint32, major);
    QFETCH(bool, remotePresence);

    QCOMPARE(firmwareVersionNumber(text), number);
    QCOMPARE(firmwareVersionMajor(text), major);
    QCOMPARE(isRemotePresenceFirmware(firmwareVersionNumber(text)), remotePresence);
}

// The rows stand on both sides of two limits: the new frame rates begin at 1.1.2 and the new
// resolutions at 1.3.1, so versions between them mix a new table with an old one.
void TestFirmwareRules::tableChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("newResolutions");
    QTest::addColumn<bool>("newFrameRates");

    QTest::newRow("1.1.1: both old") << "1.1.1(0)" << false << false;
    QTest::newRow("1.1.2: new rates") << "1.1.2(0)" << false << true;
    QTest::newRow("1.3.0: new rates") << "1.3.0(0)" << false << true;
    QTest::newRow("1.3.1: both new") << "1.3.1(0)" << true << true;
    QTest::newRow("4.1.0: both new") << "4.1.0(0)" << true << true;
    // The number 2304 is below both limits, yet both tables are new: major 0 is a case of its own.
    // Text that cannot be read also ends here, as the empty row shows.
    QTest::newRow("0.9.0: major 0 is new") << "0.9.0(0)" << true << true;
    QTest::newRow("0.0.1: major 0 is new") << "0.0.1" << true << true;
    QTest::newRow("1.0.0: both old") << "1.0.0" << false << false;
    QTest::newRow("empty text: major 0") << "" << true << true;
    // The major is -1, not 0, and the number is -65536 + 2304 + 9 = -63223, below both limits, so
    // both tables are old.
    QTest::newRow("negative major") << "-1.9.9" << false << false;
}

void TestFirmwareRules::tableChoice()
{
    QFETCH(QString, text);
    QFETCH(bool, newResolutions);
    QFETCH(bool, newFrameRates);

    const qint32 number = firmwareVersionNumber(text);
    const qint32 major = firmwareVersionMajor(text);
    QCOMPARE(usesNewResolutions(number, major), newResolutions);
    QCOMPARE(usesNewFrameRates(number, major), newFrameRates);
    // Compares addresses, so the function must return a reference to the shared table itself; an
    // equal copy would fail.
    QCOMPARE(&resolutionTable(number, major), newResolutions ? &RESOLUTIONS_NEW : &RESOLUTIONS_OLD);
    QCOMPARE(&frameRateTable(number, major), newFrameRates ? &FRAME_RATES_NEW : &FRAME_RATES_OLD);

    // The tables themselves, entries in order.
    QCOMPARE(RESOLUTIONS_OLD, (QVector<QSize>{{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}}));
    // The extra parentheses keep the commas within the braces from being taken as separators of
    // macro arguments.
    QCOMPARE(RESOLUTIONS_NEW,
             (QVector<QSize>{{320, 184}, {320, 240}, {640, 360}, {640, 480}, {1280, 720}, {1920, 1080}}));
    // The order matters beyond this check: a frame-rate cut is a count of entries from the front,
    // so a reordered table would drop other rates.
    QCOMPARE(FRAME_RATES_OLD, (QVector<qint32>{5, 10, 15, 30}));
    QCOMPARE(FRAME_RATES_NEW, (QVector<qint32>{1, 2, 3, 5, 10, 15, 30}));
}

// The other stream is heavy at width 1920 from 15 fps or at width 1280 from 30 fps. A choice of
// 1920 x 1080 loses the last rate in any case and one more beside a heavy stream; 1280 x 720 loses
// one only beside a heavy stream; smaller sizes lose none.
void TestFirmwareRules::frameRateCut_data()
{
    QTest::addColumn<QSize>("chosen");
    QTest::addColumn<int>("otherWidth");
    QTest::addColumn<int>("otherFps");
    QTest::addColumn<int>("withNew");
    QTest::addColumn<int>("withOld");

    const QSize fullHd(1920, 1080), hd(1280, 720), vga(640, 480);
    // Two entries go from either table, 7 - 2 = 5 and 4 - 2 = 2, and both then end at 10 fps.
    QTest::newRow("1920@15 heavy, chosen 1080p") << fullHd << 1920 << 15 << 5 << 2;
    QTest::newRow("1920@30 heavy, chosen 1080p") << fullHd << 1920 << 30 << 5 << 2;
    // One frame per second below the limit, so only the loss of 1920 x 1080 itself applies and
    // both tables end at 15 fps.
    QTest::newRow("1920@14 light, chosen 1080p") << fullHd << 1920 << 14 << 6 << 3;
    QTest::newRow("1280@29 light, chosen 1080p") << fullHd << 1280 << 29 << 6 << 3;
    QTest::newRow("1280@30 heavy, chosen 1080p") << fullHd << 1280 << 30 << 5 << 2;
    QTest::newRow("1280@30 heavy, chosen 720p") << hd << 1280 << 30 << 6 << 3;
    QTest::newRow("1920@15 heavy, chosen 720p") << hd << 1920 << 15 << 6 << 3;
    QTest::newRow("1280@29 light, chosen 720p") << hd << 1280 << 29 << 7 << 4;
    QTest::newRow("640@30 never heavy, chosen 720p") << hd << 640 << 30 << 7 << 4;
    QTest::newRow("640@30, chosen 1080p") << fullHd << 640 << 30 << 6 << 3;
    QTest::newRow("heavy, chosen 640x480") << vga << 1920 << 30 << 7 << 4;
    // Width and height must both match; by the width alone this row would give 5 and 2.
    QTest::newRow("width 1920 alone is not 1080p") << QSize(1920, 720) << 1920 << 30 << 7 << 4;
    // Zeros stand for no other stream; the full-size choice still loses its one rate.
    QTest::newRow("nothing running") << fullHd << 0 << 0 << 6 << 3;
}

void TestFirmwareRules::frameRateCut()
{
    QFETCH(QSize, chosen);
    QFETCH(int, otherWidth);
    QFETCH(int, otherFps);
    QFETCH(int, withNew);
    QFETCH(int, withOld);

    QCOMPARE(allowedFrameRateCount(chosen, otherWidth, otherFps, FRAME_RATES_NEW), withNew);
    QCOMPARE(allowedFrameRateCount(chosen, otherWidth, otherFps, FRAME_RATES_OLD), withOld);
}

void TestFirmwareRules::frameRateListFollowsResolution()
{
    // A page with the new tables, the other stream heavy (1920 at 30 fps).
    const QStringList table = fpsTexts(FRAME_RATES_NEW, FRAME_RATES_NEW.size());
    // The list changes from step to step while the table stays whole, since the edits are worked
    // out from the difference between the two.
    QStringList list = table;
    int selected = 6;   // 30 fps

    // 1920 x 1080 chosen: the list is cut to 10 fps and the selection follows.
    int n = allowedFrameRateCount({1920, 1080}, 1920, 30, FRAME_RATES_NEW);
    FrameRateListEdits edits = frameRateListEdits(list, table, n);
    QCOMPARE(edits.append, QStringList());
    QCOMPARE(edits.remove, (QStringList{"15 fps", "30 fps"}));
    list = applyEdits(list, edits, &selected);
    QCOMPARE(list, fpsTexts(FRAME_RATES_NEW, 5));
    // The removals moved the index from 6 to 4, the last entry left.
    QCOMPARE(list.at(selected), QString("10 fps"));

    // 320 x 240: 15 and 30 fps come back at the end, the selection stays.
    n = allowedFrameRateCount({320, 240}, 1920, 30, FRAME_RATES_NEW);
    // The count is 7 again although the other stream is still heavy, because this size is not cut.
    edits = frameRateListEdits(list, table, n);
    QCOMPARE(edits.append, (QStringList{"15 fps", "30 fps"}));
    QCOMPARE(edits.remove, QStringList());
    list = applyEdits(list, edits, &selected);
    QCOMPARE(list, table);
    // Entries come back behind the selection, so index 4 still means the same rate; the earlier 30
    // fps is not restored.
    QCOMPARE(list.at(selected), QString("10 fps"));

    // Choosing 320 x 240 again changes nothing.
    QVERIFY(frameRateListEdits(list, table, n).isEmpty());
}

void TestFirmwareRules::frameRateListEditsKeepTableOrder_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("count");
    // The case setting travels as an int and is cast back to the enum in the test.
    QTest::addColumn<int>("cs");
    QTest::addColumn<QStringList>("append");
    QTest::addColumn<QStringList>("remove");

    const QStringList old = fpsTexts(FRAME_RATES_OLD, 4);
    QTest::newRow("empty list, all") << QStringList() << 4 << int(Qt::CaseSensitive) << old << QStringList();
    QTest::newRow("empty list, cut") << QStringList() << 2 << int(Qt::CaseSensitive) << QStringList(old.mid(0, 2))
                                     << QStringList();
    QTest::newRow("full list, cut to 2") << old << 2 << int(Qt::CaseSensitive) << QStringList()
                                         << QStringList(old.mid(2));
    QTest::newRow("from 2 to 3") << QStringList(old.mid(0, 2)) << 3 << int(Qt::CaseSensitive)
                                 << QStringList(old.mid(2, 1)) << QStringList();
    QTest::newRow("count 0 removes all") << old << 0 << int(Qt::CaseSensitive) << QStringList() << old;
    // "99 fps" is not in the table and is therefore not removed. "5 fps" is found at the second
    // place and is neither moved nor added again.
    QTest::newRow("foreign entries are left") << QStringList{"99 fps", "5 fps"} << 1 << int(Qt::CaseSensitive)
                                              << QStringList() << QStringList();
    // "5 FPS" counts as a foreign entry here: it stays, and "5 fps" is added beside it.
    QTest::newRow("case-sensitive: FPS differs") << QStringList{"5 FPS"} << 1 << int(Qt::CaseSensitive)
                                                 << QStringList{"5 fps"} << QStringList();
    // The name to remove has the table's spelling, "30 fps", although the list holds "30 FPS".
    // Whoever applies such edits must search without regard to case, which applyEdits() does not
    // do.
    QTest::newRow("case-insensitive: FPS matches") << QStringList{"5 FPS", "30 FPS"} << 1
                                                   << int(Qt::CaseInsensitive) << QStringList()
                                                   << QStringList{"30 fps"};
}

void TestFirmwareRules::frameRateListEditsKeepTableOrder()
{
    QFETCH(QStringList, list);
    QFETCH(int, count);
    QFETCH(int, cs);
    QFETCH(QStringList, append);
    QFETCH(QStringList, remove);

    const FrameRateListEdits edits = frameRateListEdits(list, fpsTexts(FRAME_RATES_OLD, 4), count,
                                                        Qt::CaseSensitivity(cs));
    QCOMPARE(edits.append, append);
    QCOMPARE(edits.remove, remove);
}

// With Wi-Fi off the mode has no effect, as the first three rows show. The column "restricted"
// keeps apart a mode with no restriction and one with a list of allowed values; for the former the
// last column is not compared.
void TestFirmwareRules::multiFunctionAllowed_data()
{
    QTest::addColumn<bool>("wifiEnabled");
    QTest::addColumn<int>("wifiMode");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QVector<int>>("allowed");

    QTest::newRow("Wi-Fi off") << false << 0 << true << QVector<int>{0, 3};
    QTest::newRow("Wi-Fi off, mode 1 ignored") << false << 1 << true << QVector<int>{0, 3};
    QTest::newRow("Wi-Fi off, mode 7 ignored") << false << 7 << true << QVector<int>{0, 3};
    QTest::newRow("station") << true << 0 << true << QVector<int>{0, 1, 3};
    QTest::newRow("access point") << true << 1 << true << QVector<int>{0, 1, 2, 3};
    QTest::newRow("cloud") << true << 2 << true << QVector<int>{0, 1, 4};
    QTest::newRow("WebRTC / remote presence") << true << 3 << true << QVector<int>{0};
    QTest::newRow("mode 7: no restriction") << true << 7 << false << QVector<int>();
    QTest::newRow("mode -1: no restriction") << true << -1 << false << QVector<int>();
}

void TestFirmwareRules::multiFunctionAllowed()
{
    QFETCH(bool, wifiEnabled);
    QFETCH(int, wifiMode);
    QFETCH(bool, restricted);
    QFETCH(QVector<int>, allowed);

    const std::optional<QVector<int>> values = multiFunctionAllowedValues(wifiEnabled, wifiMode);
    QCOMPARE(values.has_value(), restricted);
    // An optional without a value must not be dereferenced, so the list is compared only for
    // restricted rows.
    if (restricted)
        QCOMPARE(*values, allowed);
    // The range goes one step beyond the values 0 to 4 at both ends: -1 and 5 are refused under a
    // restriction and accepted without one.
    for (int value = -1; value <= 5; ++value)
        QCOMPARE(isMultiFunctionAllowed(wifiEnabled, wifiMode, value), !restricted || allowed.contains(value));
}

// A reset is due when the value is known and not among those allowed for the Wi-Fi state. Value 2
// in station mode is outside {0, 1, 3} and is reset; in access-point mode, with {0, 1, 2, 3}, it
// stays.
void TestFirmwareRules::multiFunctionReset_data()
{
    QTest::addColumn<bool>("wifiEnabled");
    QTest::addColumn<int>("wifiMode");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("reset");

    QTest::newRow("WPS in station mode") << true << 0 << true << 2 << true;
    QTest::newRow("WPS in access-point mode") << true << 1 << true << 2 << false;
    QTest::newRow("record lock, Wi-Fi off") << false << 0 << true << 3 << false;
    QTest::newRow("Wi-Fi switch, Wi-Fi off") << false << 1 << true << 1 << true;
    QTest::newRow("event notification in mode 7") << true << 7 << true << 4 << false;
    QTest::newRow("event notification in cloud mode") << true << 2 << true << 4 << false;
    QTest::newRow("record lock in mode 3") << true << 3 << true << 3 << true;
    QTest::newRow("none in mode 3") << true << 3 << true << 0 << false;
    // The same state and value as the first row, but not known, so nothing is reset.
    QTest::newRow("unknown: WPS in station mode") << true << 0 << false << 2 << false;
    QTest::newRow("unknown: anything with Wi-Fi off") << false << 0 << false << 4 << false;
}

void TestFirmwareRules::multiFunctionReset()
{
    QFETCH(bool, wifiEnabled);
    QFETCH(int, wifiMode);
    QFETCH(bool, known);
    QFETCH(int, value);
    QFETCH(bool, reset);

    QCOMPARE(multiFunctionNeedsReset(wifiEnabled, wifiMode, known, value), reset);
}

QTEST_GUILESS_MAIN(TestFirmwareRules)
#include "test_firmware_rules.moc"
