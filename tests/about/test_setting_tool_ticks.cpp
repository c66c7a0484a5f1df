// The setting tool's own check boxes (the access point key's "Unuse" and
// "display") under its style sheet: their ticks come out dark on the white
// square, as every check box of the suite draws them.
#include "gravik_tool/gravik_startup.h"
#include "gravik_tool/pages_network/cl_wifi_setting_widget.h"
#include "tests/about/tick_pixels.h"

#include <QApplication>
#include <QtTest>

class TestSettingToolTicks : public QObject
{
    Q_OBJECT

private slots:
    void ticksAreDark();
};

void TestSettingToolTicks::ticksAreDark()
{
    qApp->setStyleSheet(gravikStyleSheet(1.0));
    ClWifiSettingWidget page;
    page.resize(570, 660);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QList<QCheckBox *> boxes = page.findChildren<QCheckBox *>();
    QCOMPARE(boxes.size(), 2);
    for (QCheckBox *box : boxes) {
        box->setEnabled(true);
        box->setChecked(true);
        const int tick = darkestInIndicator(&page, box);
        QVERIFY2(tick <= 0x50, qPrintable(QStringLiteral("%1: darkest tick pixel #%2")
                                              .arg(box->text()).arg(tick, 2, 16, QLatin1Char('0'))));
    }
}

QTEST_MAIN(TestSettingToolTicks)
#include "test_setting_tool_ticks.moc"
