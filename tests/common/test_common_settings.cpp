// ClSetting against the real settings store (in the test's private config
// folder) and the defaults of the two "setting.ini" files.
#include "common/cl_setting.h"
#include "common/setting_files.h"
#include "tests/peers/fifo_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

// The tests share the names held by ClSetting and the files on disk. init clears the files before
// each test and data row, while a test that changes a name has to put it back itself.
class TestCommonSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void valueStoringDefault_data();
    void valueStoringDefault();
    void valueFallsBackAndRemoveDropsGroup();
    void memberScopeAndFormatAreUsed();
    void sharedNames();
    void userFileDefaults();
    void userFileRoundTrip();
    void userFileInDataFolderNamedAfterApplication();
    void productVersion();
    void onlySingleNamesAndRegularFiles_data();
    void onlySingleNamesAndRegularFiles();
    void settingFileThatIsAPipe();

private:
    // Set once in initTestCase and removed by init, so that readProductVersion starts without a
    // program file.
    QString m_programFile;
};

void TestCommonSettings::initTestCase()
{
    // The tests delete and overwrite setting files, so they must not run on a user's real folders.
    // A failure here makes QtTest skip all the tests.
    QVERIFY2(qEnvironmentVariableIsSet("MORVU_TEST_ROOT"), "run through tests/peers/isolated");
    // organizationName() and applicationName() return references to values shared by all ClSetting
    // objects, so assigning to the call changes them for the whole process.
    ClSetting::organizationName() = QStringLiteral("MorvuTests");
    ClSetting::applicationName() = QStringLiteral("Settings");
    m_programFile = programSettingFilePath();
}

void TestCommonSettings::init()
{
    QFile::remove(userSettingFilePath());
    QFile::remove(m_programFile);
    // Plain QSettings is used so that the clean-up does not depend on the class under test. It
    // covers the native user store only; a test that writes in another format removes that file
    // itself.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, ClSetting::organizationName(),
              ClSetting::applicationName()).clear();
}

// Each row gives the value stored beforehand, the default passed in, the value expected back and
// what the store must hold afterwards.
void TestCommonSettings::valueStoringDefault_data()
{
    QTest::addColumn<QVariant>("stored");   // invalid: key missing
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QVariant>("storedAfter");

    QTest::newRow("missing key stores the default") << QVariant() << QVariant(QStringLiteral("on"))
                                                    << QVariant(QStringLiteral("on")) << QVariant(QStringLiteral("on"));
    QTest::newRow("other value kept") << QVariant(QStringLiteral("off")) << QVariant(QStringLiteral("on"))
                                      << QVariant(QStringLiteral("off")) << QVariant(QStringLiteral("off"));
    QTest::newRow("equal value") << QVariant(QStringLiteral("on")) << QVariant(QStringLiteral("on"))
                                 << QVariant(QStringLiteral("on")) << QVariant(QStringLiteral("on"));
}

void TestCommonSettings::valueStoringDefault()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);
    QFETCH(QVariant, storedAfter);

    ClSetting setting;
    // An invalid QVariant stands for a missing key, so nothing is written and valueStoringDefault
    // has to store the default itself.
    if (stored.isValid())
        setting.setValue(QStringLiteral("Update/Mode"), stored);
    QCOMPARE(setting.valueStoringDefault(QStringLiteral("Update/Mode"), defaultValue), expected);
    // A fresh object reads what the store holds now.
    QCOMPARE(ClSetting().value(QStringLiteral("Update/Mode")), storedAfter);
}

void TestCommonSettings::valueFallsBackAndRemoveDropsGroup()
{
    ClSetting setting;
    QCOMPARE(setting.value(QStringLiteral("Missing"), 7), QVariant(7));
    setting.setValue(QStringLiteral("Server/Url"), QStringLiteral("http://x"));
    setting.setValue(QStringLiteral("Server/Proxy/Host"), QStringLiteral("proxy"));
    setting.setValue(QStringLiteral("Top"), 1);
    // childKeys lists only the direct keys and childGroups only the direct subgroups:
    // "Server/Proxy/Host" shows up as the group "Proxy", not as a key. An empty name means the top
    // level.
    QCOMPARE(setting.childKeys(QStringLiteral("Server")), QStringList {QStringLiteral("Url")});
    QCOMPARE(setting.childGroups(QStringLiteral("Server")), QStringList {QStringLiteral("Proxy")});
    QCOMPARE(setting.childKeys(QString()), QStringList {QStringLiteral("Top")});

    // Removing a group takes its nested groups along, so "Server/Proxy/Host" falls back to its
    // default while "Top" stays.
    setting.remove(QStringLiteral("Server"));
    QVERIFY(setting.childGroups(QString()).isEmpty());
    QCOMPARE(setting.value(QStringLiteral("Server/Proxy/Host"), QStringLiteral("none")), QVariant(QStringLiteral("none")));
    // The native format on this platform is a text file, so a stored number may come back as a
    // string; hence toInt rather than a comparison of variants.
    QCOMPARE(setting.value(QStringLiteral("Top")).toInt(), 1);
}

void TestCommonSettings::memberScopeAndFormatAreUsed()
{
    ClSetting ini;
    ini.setFormat(QSettings::IniFormat);
    ini.setValue(QStringLiteral("Key"), QStringLiteral("ini"));
    ClSetting native;
    // The two formats use separate files, so a value written through one object is not visible
    // through the other.
    QCOMPARE(native.value(QStringLiteral("Key"), QStringLiteral("absent")), QVariant(QStringLiteral("absent")));
    QCOMPARE(ini.value(QStringLiteral("Key")), QVariant(QStringLiteral("ini")));
    const QString iniFile = QSettings(QSettings::IniFormat, QSettings::UserScope, ClSetting::organizationName(),
                                      ClSetting::applicationName()).fileName();
    // Checked before the removal below, so that a file outside the test's configuration folder is
    // not deleted.
    QVERIFY2(iniFile.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(iniFile));
    QFile::remove(iniFile);

    // The scope argument wins over the member scope.
    ClSetting user;
    user.setScope(QSettings::SystemScope);
    user.setValue(QStringLiteral("Scoped"), 5, QSettings::UserScope);
    QCOMPARE(ClSetting().value(QStringLiteral("Scoped")).toInt(), 5);
}

// Objects look the names up on each access and do not keep those from their construction. "Shared"
// is 1 under "Settings", reads as 0 through both objects under "Other", and is 1 again once the
// name is restored.
void TestCommonSettings::sharedNames()
{
    ClSetting first;
    first.setValue(QStringLiteral("Shared"), 1);
    // Restored at the end because the later tests and init work with this name.
    const QString previous = ClSetting::applicationName();
    ClSetting::applicationName() = QStringLiteral("Other");
    ClSetting second;
    QCOMPARE(second.value(QStringLiteral("Shared"), 0).toInt(), 0);
    QCOMPARE(first.value(QStringLiteral("Shared"), 0).toInt(), 0); // first follows the shared name too
    ClSetting::applicationName() = previous;
    QCOMPARE(second.value(QStringLiteral("Shared"), 0).toInt(), 1);
}

void TestCommonSettings::userFileDefaults()
{
    QVERIFY(!QFile::exists(userSettingFilePath()));
    QVERIFY(readAutoUpdate());
    QVERIFY(!readIsMaximized());
    QVERIFY(readWindowGeometry().isEmpty());
    // Reads write nothing back.
    QVERIFY(!QFile::exists(userSettingFilePath()));
}

void TestCommonSettings::userFileRoundTrip()
{
    writeAutoUpdate(false);
    // The length is given because the data contains a zero byte; without it the array would end
    // after two bytes. The round trip thus shows that binary geometry survives the text file.
    writeWindowState(QByteArray("\x01\x02\x00\xff", 4), true);
    QVERIFY(!readAutoUpdate());
    QVERIFY(readIsMaximized());
    QCOMPARE(readWindowGeometry(), QByteArray("\x01\x02\x00\xff", 4));

    // Reads the file without the functions under test, which pins the key names as spelled on
    // disk. Changing one would make values that users have already saved unreadable.
    QSettings file(userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("AUTO_UPDATE")).toBool(), false);
    QCOMPARE(file.value(QStringLiteral("ISMAXIMIZED")).toBool(), true);
    QVERIFY(file.contains(QStringLiteral("GEOMETORY")));
}

void TestCommonSettings::userFileInDataFolderNamedAfterApplication()
{
    // Qt's usual data path contains the organization name too. Setting one here shows that
    // userSettingFilePath leaves it out.
    QCoreApplication::setOrganizationName(QStringLiteral("SomeMaker"));
    const QString path = userSettingFilePath();
    // Reset before the comparison, since the name applies to the whole process and a failure would
    // return early.
    QCoreApplication::setOrganizationName(QString());
    QCOMPARE(path, qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Morvu Settings Test/setting.ini"));
}

void TestCommonSettings::productVersion()
{
    // init has removed the program's file, so the argument comes back as the fallback.
    QCOMPARE(readProductVersion(QStringLiteral("01.04.000")), QStringLiteral("01.04.000"));
    {
        // The inner scope destroys the QSettings object, which writes the value to disk before
        // readProductVersion opens the file.
        QSettings file(m_programFile, QSettings::IniFormat);
        file.setValue(QStringLiteral("PRODUCT_VER"), QStringLiteral("01.04.002"));
    }
    QCOMPARE(readProductVersion(QStringLiteral("01.04.000")), QStringLiteral("01.04.002"));
    QFile::remove(m_programFile);
}

void TestCommonSettings::onlySingleNamesAndRegularFiles_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("pipe");   // made in place of this file (below the config folder)
    QTest::addColumn<bool>("accepted");
    QTest::newRow("folder part") << "sub/Settings" << "" << false;
    // Joined to the organization's folder, this name would lead to victim.conf one level above the
    // configuration folder, which is where the test looks for it afterwards.
    QTest::newRow("leaves the folder") << "../../victim" << "" << false;
    QTest::newRow("backslash") << "sub\\Settings" << "" << false;
    QTest::newRow("control character") << "Set\ntings" << "" << false;
    // A file name may have at most 255 bytes on Linux, so 256 cannot work. In the next row 200
    // bytes plus ".conf" make 205, which fits.
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('a')) << "" << false;
    QTest::newRow("200 bytes") << QString(200, QLatin1Char('a')) << "" << true;
    QTest::newRow("pipe as the application's file") << "Piped" << "MorvuTests/Piped.conf" << false;
    // QSettings also consults the organization-wide file as a fallback, so a pipe there must be
    // refused although the application's own name is fine.
    QTest::newRow("pipe as the organization's file") << "Settings" << "MorvuTests.conf" << false;
}

void TestCommonSettings::onlySingleNamesAndRegularFiles()
{
    QFETCH(QString, application);
    QFETCH(QString, pipe);
    QFETCH(bool, accepted);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString pipePath = config + QLatin1Char('/') + pipe;
    const QString root = qEnvironmentVariable("MORVU_TEST_ROOT");
    // A file left from an earlier row would make the last checks fail for the wrong reason.
    QFile::remove(root + QStringLiteral("/victim.conf"));
    if (!pipe.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(pipePath).path()));
        // mkfifo fails when something with that name already exists.
        QFile::remove(pipePath);
        QCOMPARE(::mkfifo(QFile::encodeName(pipePath).constData(), 0600), 0);
    }
    const QString previous = ClSetting::applicationName();
    ClSetting::applicationName() = application;
    QVariant read;
    bool pipeOpened = false;
    {
        // Should the pipe be opened, the watch lets the open go on.
        FifoWatch watch(pipe.isEmpty() ? config + QStringLiteral("/no-pipe") : pipePath);
        ClSetting setting;
        // For a refused name the write must be dropped and the read must give the default; for an
        // accepted one the value comes back.
        setting.setValue(QStringLiteral("KEY"), QStringLiteral("written"));
        read = setting.value(QStringLiteral("KEY"), QStringLiteral("default"));
        pipeOpened = watch.stop();
    }
    // The name and the pipe are cleaned up before the first assertion, because a failing one would
    // return and spoil the following rows.
    ClSetting::applicationName() = previous;
    if (!pipe.isEmpty())
        QFile::remove(pipePath);
    QVERIFY(!pipeOpened);
    QCOMPARE(read.toString(), accepted ? QStringLiteral("written") : QStringLiteral("default"));
    // Nothing was written where the name leads.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/victim.conf")));
    QVERIFY(!QFileInfo::exists(config + QStringLiteral("/MorvuTests/sub")));
}

void TestCommonSettings::settingFileThatIsAPipe()
{
    const QString path = userSettingFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    FifoWatch watch(path);
    // The defaults, and the writes go nowhere; no open waits for a writer.
    QVERIFY(readAutoUpdate());
    QVERIFY(!readIsMaximized());
    QVERIFY(readWindowGeometry().isEmpty());
    writeAutoUpdate(false);
    writeWindowState(QByteArray("geometry"), true);
    // Both findings are saved before the pipe is removed and the assertions run.
    const bool opened = watch.stop();
    // An existing path that is no regular file shows that the writes did not replace the pipe with
    // a new file either.
    const bool stillPipe = QFileInfo(path).exists() && !QFileInfo(path).isFile();
    QFile::remove(path);
    QVERIFY(!opened);
    QVERIFY(stillPipe);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The user's setting file lies in a folder named after the application, so the name has to be
    // set before the tests run. The organization name stays empty.
    QCoreApplication::setApplicationName(QStringLiteral("Morvu Settings Test"));
    TestCommonSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_common_settings.moc"
