// The menu page's update wiring: the automatic check at construction follows
// the per-user "AUTO_UPDATE", the About dialog's box writes it, and the info
// button opens the dialog.
#include "common/cl_about_widget.h"
#include "common/cl_im_download.h"
#include "common/setting_files.h"
#include "gravik_tool/cl_menu_widget.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

class TestMenuUpdate : public QObject {
    Q_OBJECT
private slots:
    void automaticCheckFollowsSetting_data();
    void automaticCheckFollowsSetting();
    void aboutDialogWiring();
};

void TestMenuUpdate::automaticCheckFollowsSetting_data()
{
    QTest::addColumn<bool>("autoUpdate");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestMenuUpdate::automaticCheckFollowsSetting()
{
    QFETCH(bool, autoUpdate);
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    writeAutoUpdate(autoUpdate);
    ClMenuWidget page(nullptr, 0);
    QCOMPARE(page.updater()->isRunning(), autoUpdate);
    QCOMPARE(page.updater()->lNoDefaultPath, 0);
    if (autoUpdate)
        QCOMPARE(page.updater()->strProductVersion, QStringLiteral("01.04.000"));
    page.updater()->closeUpdate();
}

void TestMenuUpdate::aboutDialogWiring()
{
    writeAutoUpdate(false);
    ClMenuWidget page(nullptr, 0);
    page.infoButton()->click();
    QVERIFY(page.aboutWidget()->isVisible());
    emit page.aboutWidget()->sigUpdateEnabled(true);
    QCOMPARE(readAutoUpdate(), true);
    emit page.aboutWidget()->sigUpdateEnabled(false);
    QCOMPARE(readAutoUpdate(), false);
    page.aboutWidget()->close();
}

QTEST_MAIN(TestMenuUpdate)
#include "test_menu_update.moc"
