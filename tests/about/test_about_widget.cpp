// The About dialog: its label, its "Auto Update" box read from the per-user
// setting, and the setting written at once by an owner on every toggle.

#include "common/cl_about_widget.h"
#include "common/common_resources.h"
#include "common/setting_files.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QtTest>

// Checks the About dialog from the outside: the tests build it, find its label, check box and
// button as child widgets, and compare them with the per-user setting file. That file is the
// shared state between tests, so it is removed before each one and a test that needs a stored
// value writes it before it builds the dialog. The dialog itself announces a toggle through
// sigUpdateEnabled, and the test plays the owner that stores it.
Q_DECLARE_METATYPE(AboutProgram)

namespace {

// The value stored in the per-user file, read afresh; invalid when absent.
QVariant storedAutoUpdate()
{
    // A QSettings object on the stack, opened for this one call, keeps no view of the file from
    // one check to the next.
    const QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(KEY_AUTO_UPDATE));
}

} // namespace

class TestAboutWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void label_data();
    void label();
    void boxShowsTheSetting_data();
    void boxShowsTheSetting();
    void ownerStoresEveryToggleAtOnce();
    void windowShape();
    void okCloses();
    void boxText_data();
    void boxText();
};

void TestAboutWidget::init()
{
    initCommonResources();
    // Qt Test calls init() before each test function and each data row. With the file gone the box
    // starts ticked, which the toggle test relies on; a leftover false would turn its two expected
    // values round.
    QFile::remove(userSettingFilePath());
}

void TestAboutWidget::label_data()
{
    QTest::addColumn<AboutProgram>("program");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("setting tool") << AboutProgram::GravikTool << "Morvu Gravik Tool Ver. 01.04.000";
    QTest::newRow("USB viewer") << AboutProgram::UsbViewer << "Morvu USB Viewer Ver. 01.00.004";
    QTest::newRow("Wi-Fi viewer") << AboutProgram::WiFiViewer << "Morvu WiFi Viewer Ver. 01.00.003";
}

void TestAboutWidget::label()
{
    QFETCH(AboutProgram, program);
    QFETCH(QString, firstLine);
    ClAboutWidget dialog(nullptr, program);
    const QLabel *pLabel = dialog.findChild<QLabel *>();
    QVERIFY(pLabel);
    const QString text = pLabel->text();
    QCOMPARE(text, ClAboutWidget::aboutText(program));

    // Name and version, an empty line, then three lines each ending in CR LF.
    QVERIFY(text.startsWith(firstLine + QStringLiteral("\r\n\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Splitting "name, blank, a, b, c", each ended by CR LF, gives six parts: the five lines and
    // an empty one after the last line end.
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines.at(2).contains(QStringLiteral("2018")));
    QVERIFY(!lines.at(3).isEmpty() && !lines.at(4).isEmpty());
    QVERIFY(lines.at(5).isEmpty());
    // Finds a line feed that follows anything but a carriage return.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

void TestAboutWidget::boxShowsTheSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("ticked");
    // An invalid QVariant stands for an absent key, which has to read as ticked.
    QTest::newRow("no AUTO_UPDATE") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
}

void TestAboutWidget::boxShowsTheSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, ticked);
    // The row without a value writes nothing, so the dialog meets no setting file at all.
    if (stored.isValid())
        writeAutoUpdate(stored.toBool());
    ClAboutWidget dialog;
    const QCheckBox *pBox = dialog.findChild<QCheckBox *>();
    QVERIFY(pBox);
    QCOMPARE(pBox->isChecked(), ticked);
}

void TestAboutWidget::ownerStoresEveryToggleAtOnce()
{
    ClAboutWidget dialog;
    // What an owner's slotUpdateEnabled does.
    connect(&dialog, &ClAboutWidget::sigUpdateEnabled, this, [](bool bEnabled) { writeAutoUpdate(bEnabled); });
    QSignalSpy spy(&dialog, &ClAboutWidget::sigUpdateEnabled);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 5000));
    QCheckBox *pBox = dialog.findChild<QCheckBox *>();
    QVERIFY(pBox && pBox->isChecked());

    QTest::mouseClick(pBox, Qt::LeftButton);
    // The box was ticked to begin with, so the first click gives false. The expected value is text
    // because that is how an INI file holds it.
    QCOMPARE(storedAutoUpdate(), QVariant(QStringLiteral("false")));
    QTest::mouseClick(pBox, Qt::LeftButton);
    QCOMPARE(storedAutoUpdate(), QVariant(QStringLiteral("true")));

    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    QVERIFY(dialog.isVisible()); // before OK
}

void TestAboutWidget::windowShape()
{
    // The dialog is not shown here: its flags, style and fixed size have to be in place after
    // construction.
    ClAboutWidget dialog;
    QVERIFY(dialog.isModal());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.styleSheet(), QStringLiteral("QDialog{background-color:#44494d;}"));
    QVERIFY(!dialog.windowIcon().isNull());
    // Cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.sizeHint());
    QCOMPARE(dialog.maximumSize(), dialog.sizeHint());
}

void TestAboutWidget::okCloses()
{
    ClAboutWidget dialog;
    // show() returns at once, whereas exec() would block here before the button could be clicked.
    dialog.show();
    QPushButton *pOk = dialog.findChild<QPushButton *>();
    QVERIFY(pOk);
    QCOMPARE(pOk->text(), QStringLiteral("OK"));
    pOk->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    // Shown again, the box keeps its last state.
    QCheckBox *pBox = dialog.findChild<QCheckBox *>();
    // No owner is connected, so this change is not stored; the box staying clear after show()
    // means that showing does not load the setting again.
    pBox->setChecked(false);
    dialog.show();
    QVERIFY(!pBox->isChecked());
}

void TestAboutWidget::boxText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << "" << "Auto Update";
    QTest::newRow("en") << "en" << "Auto Update";
    QTest::newRow("ja") << "ja" << QString::fromUtf8("起動時に更新を確認する");
}

void TestAboutWidget::boxText()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(QStringLiteral(":/lang/") + language));
        QCoreApplication::installTranslator(&translator);
    }
    ClAboutWidget dialog;
    // The dialog must be built while the translator is installed. Its text is read after the
    // removal, so it has to be the one set in construction.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(dialog.findChild<QCheckBox *>()->text(), text);
}

QTEST_MAIN(TestAboutWidget)
#include "test_about_widget.moc"
