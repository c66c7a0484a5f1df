// Which description paths the standalone updater accepts: below the install
// root or a settings base, never out of them by "..", an absolute path, a
// drive or a symbolic link on the way; and which settings bases count: only
// those inside the install root or an allowed area.
#include "common/cl_update_paths.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Qt Test runs init() before each test function and before each data row, so every case starts on
// a fresh folder tree and links made by one row never meet the next. The tests then build their
// own ClUpdatePaths on strRoot, add areas and bases as needed, and compare its answers as text.
class TestUpdatePaths : public QObject {
    Q_OBJECT

private slots:
    void init();
    void resolve_data();
    void resolve();
    void settingsBaseRules();
    void settingsBaseOnlyInsideAllowedAreas_data();
    void settingsBaseOnlyInsideAllowedAreas();
    void linkOutOfRootIsRefused();
    void linkAsLastPartIsNotResolved();
    void locateAndInstallRoot();
    void bareFileName_data();
    void bareFileName();

private:
    // Owns the folder tree of the current case; replacing or destroying the QTemporaryDir deletes
    // the tree from disk.
    QScopedPointer<QTemporaryDir> pclDir;
    QString strRoot;
    QString strData; // the allowed area the bases of these tests lie in
    QString strBase;
    QString strOutside;
};

void TestUpdatePaths::init()
{
    pclDir.reset(new QTemporaryDir);
    QVERIFY(pclDir->isValid());
    // Paths are compared as text, so a temporary folder that is itself reached through a link must
    // be spelled by its real location first.
    const QString top = QFileInfo(pclDir->path()).canonicalFilePath();
    strRoot = top + QStringLiteral("/app");
    strData = top + QStringLiteral("/data");
    strBase = strData + QStringLiteral("/base");
    strOutside = top + QStringLiteral("/outside");
    // mkpath also makes the parents, so this creates strRoot and the next call creates strData.
    QVERIFY(QDir().mkpath(strRoot + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(strBase));
    QVERIFY(QDir().mkpath(strOutside));
}

void TestUpdatePaths::resolve_data()
{
    QTest::addColumn<QString>("path");
    // resolve() puts the temporary folder in front, so "app/a.dll" stands for strRoot + "/a.dll".
    QTest::addColumn<QString>("expected"); // below the temporary folder; empty: refused

    QTest::newRow("bare name") << "a.dll" << "app/a.dll";
    QTest::newRow("folder") << "sub/a.dll" << "app/sub/a.dll";
    QTest::newRow("backslashes") << "sub\\deeper\\a.dll" << "app/sub/deeper/a.dll";
    QTest::newRow("dot parts") << "./sub/./a.dll" << "app/sub/a.dll";
    QTest::newRow("doubled separators") << "sub//a.dll" << "app/sub/a.dll";
    QTest::newRow("dot dot") << "../outside/a.dll" << "";
    // This would end at app/a.dll, still inside the root, yet it is refused: a ".." part is not
    // accepted even where it does not escape.
    QTest::newRow("dot dot inside") << "sub/../a.dll" << "";
    QTest::newRow("dot dot backslash") << "sub\\..\\..\\a.dll" << "";
    QTest::newRow("absolute elsewhere") << "/etc/passwd" << "";
    QTest::newRow("absolute backslash") << "\\etc\\passwd" << "";
    QTest::newRow("drive") << "C:/Windows/a.dll" << "";
    QTest::newRow("drive backslash") << "c:\\a.dll" << "";
    QTest::newRow("control character") << "sub/a\n.dll" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("root itself") << "./" << "";
    // Qt Test calls the data function before init() has made the folder for the row, so strBase is
    // not usable here. The row carries a marker that resolve() replaces.
    QTest::newRow("base absolute") << "@BASE@/x/a.dll" << "data/base/x/a.dll";
    QTest::newRow("base itself") << "@BASE@" << "";
    QTest::newRow("base escaped") << "@BASE@/../../outside/a.dll" << "";
    // An allowed area only limits where bases may lie; it does not make paths below it acceptable.
    QTest::newRow("an allowed area is no root") << "@DATA@/a.dll" << "";
    // Becomes data/base2/a.dll, which begins with the text of the base but lies in a sibling
    // folder, so a match has to end at a separator.
    QTest::newRow("base as prefix text only") << "@BASE@2/a.dll" << "";
}

void TestUpdatePaths::resolve()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString top = QFileInfo(strRoot).path();
    path.replace(QStringLiteral("@BASE@"), strBase);
    path.replace(QStringLiteral("@DATA@"), strData);
    ClUpdatePaths paths(strRoot);
    // The area has to come first: data/base lies outside the install root, so without the area it
    // would not count as a base.
    QVERIFY(paths.addAllowedArea(strData));
    QVERIFY(paths.addSettingsBase(strBase));
    const QString resolved = paths.resolve(path);
    // QString compares null and empty as equal, so either one passes as a refusal.
    QCOMPARE(resolved, expected.isEmpty() ? QString() : top + QLatin1Char('/') + expected);
}

void TestUpdatePaths::settingsBaseRules()
{
    ClUpdatePaths paths(strRoot);
    QVERIFY(paths.addAllowedArea(strData));
    QVERIFY(!paths.addSettingsBase(QStringLiteral("/")));
    QVERIFY(!paths.addSettingsBase(QStringLiteral("relative/folder")));
    QVERIFY(!paths.addSettingsBase(strBase + QStringLiteral("/missing")));
    QVERIFY(!paths.addSettingsBase(strBase + QStringLiteral("/../outside")));
    QVERIFY(!paths.addSettingsBase(QString()));
    // A link that leads to the file-system root is the root.
    QVERIFY(QFile::link(QStringLiteral("/"), strBase + QStringLiteral("/toRoot")));
    QVERIFY(!paths.addSettingsBase(strBase + QStringLiteral("/toRoot")));
    // Had "/" or the link to it been taken as a base, every absolute path would lie below it and
    // these two would resolve.
    QVERIFY(paths.resolve(strOutside + QStringLiteral("/a.dll")).isEmpty());
    QVERIFY(paths.resolve(QStringLiteral("/etc/passwd")).isEmpty());
}

void TestUpdatePaths::settingsBaseOnlyInsideAllowedAreas_data()
{
    QTest::addColumn<QString>("base"); // below the temporary folder
    QTest::addColumn<bool>("counts");
    QTest::newRow("inside the install root") << "app/sub" << true;
    QTest::newRow("inside an allowed area") << "data/base" << true;
    QTest::newRow("an allowed area itself") << "data" << true;
    QTest::newRow("outside every area") << "outside" << false;
    QTest::newRow("the folder above the install root") << "." << false;
    QTest::newRow("area's name as a prefix only") << "data2" << false;
    QTest::newRow("a link in the install root leading out") << "app/escape" << false;
    // Where the link leads decides, not where it stands; the row before shows the reverse case.
    QTest::newRow("a link outside leading in") << "intoData" << true;
}

void TestUpdatePaths::settingsBaseOnlyInsideAllowedAreas()
{
    QFETCH(QString, base);
    QFETCH(bool, counts);
    const QString top = QFileInfo(strRoot).path();
    // The folder has to exist, otherwise "data2" would be refused as missing and the row would say
    // nothing about prefixes.
    QVERIFY(QDir().mkpath(top + QStringLiteral("/data2")));
    QVERIFY(QFile::link(strOutside, strRoot + QStringLiteral("/escape")));
    QVERIFY(QFile::link(strData, top + QStringLiteral("/intoData")));
    ClUpdatePaths paths(strRoot);
    QVERIFY(paths.addAllowedArea(strData));
    // Cleaning turns the "." row into the temporary folder itself, without a trailing "/.".
    const QString folder = QDir::cleanPath(top + QLatin1Char('/') + base);
    QCOMPARE(paths.addSettingsBase(folder), counts);
    // A base that does not count takes no absolute path.
    QCOMPARE(paths.resolve(folder + QStringLiteral("/a.dll")).isEmpty(), !counts);

    // Areas must be absolute, existing folders other than the file-system root.
    QVERIFY(!paths.addAllowedArea(QStringLiteral("/")));
    QVERIFY(!paths.addAllowedArea(QStringLiteral("relative")));
    QVERIFY(!paths.addAllowedArea(top + QStringLiteral("/missing")));
}

void TestUpdatePaths::linkOutOfRootIsRefused()
{
    QVERIFY(QFile::link(strOutside, strRoot + QStringLiteral("/escape")));
    // The target is never created. An existence check follows links and reports such a link as
    // absent, so skipping absent folders alone would pass over it.
    QVERIFY(QFile::link(strRoot + QStringLiteral("/missing-target"), strRoot + QStringLiteral("/dangling")));
    ClUpdatePaths paths(strRoot);
    QVERIFY(paths.resolve(QStringLiteral("escape/a.dll")).isEmpty());
    // Neither "new" nor "deeper" exists, so the decision falls on "escape", which leads outside.
    QVERIFY(paths.resolve(QStringLiteral("escape/new/deeper/a.dll")).isEmpty());
    QVERIFY(paths.resolve(QStringLiteral("dangling/a.dll")).isEmpty());
    // Folders that do not exist yet are judged by the deepest one that does.
    QCOMPARE(paths.resolve(QStringLiteral("sub/new/deeper/a.dll")), strRoot + QStringLiteral("/sub/new/deeper/a.dll"));
}

void TestUpdatePaths::linkAsLastPartIsNotResolved()
{
    // The same link that is refused as a folder on the way is accepted below as the last part.
    QVERIFY(QFile::link(strOutside, strRoot + QStringLiteral("/escape")));
    ClUpdatePaths paths(strRoot);
    // The link itself is what an install replaces or a removal deletes.
    QCOMPARE(paths.resolve(QStringLiteral("escape")), strRoot + QStringLiteral("/escape"));
}

void TestUpdatePaths::locateAndInstallRoot()
{
    ClUpdatePaths paths(strRoot);
    QVERIFY(paths.addAllowedArea(strData));
    QVERIFY(paths.addSettingsBase(strBase));
    // This base lies inside the install root, so paths below it match two roots at once.
    QVERIFY(paths.addSettingsBase(strRoot + QStringLiteral("/sub")));
    int rootIndex = -1;
    QString relative;
    QVERIFY(paths.locate(strRoot + QStringLiteral("/x/a.dll"), &rootIndex, &relative));
    // The install root has index 0 and the bases follow in the order they were added; the allowed
    // area takes no index.
    QCOMPARE(rootIndex, 0);
    QCOMPARE(relative, QStringLiteral("x/a.dll"));
    QVERIFY(paths.locate(strBase + QStringLiteral("/a.dll"), &rootIndex, &relative));
    QCOMPARE(rootIndex, 1);
    QVERIFY(paths.locate(strRoot + QStringLiteral("/sub/a.dll"), &rootIndex, &relative));
    // The path lies below both root 0 and base 2. The deeper one wins, and the relative part is
    // counted from it: "a.dll", not "sub/a.dll".
    QCOMPARE(rootIndex, 2);
    QCOMPARE(relative, QStringLiteral("a.dll"));
    QVERIFY(!paths.locate(strOutside + QStringLiteral("/a.dll"), &rootIndex, &relative));

    // The base was added and locate() finds this same path in it, but here only the install root
    // counts.
    QVERIFY(paths.resolveUnderInstallRoot(strBase + QStringLiteral("/a.dll")).isEmpty());
    QCOMPARE(paths.resolveUnderInstallRoot(QStringLiteral("a.dll")), strRoot + QStringLiteral("/a.dll"));
    QCOMPARE(paths.stagingFolder(), strRoot + QStringLiteral("/tmp"));
}

void TestUpdatePaths::bareFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bare");
    QTest::newRow("plain") << "MorvuUpdater" << true;
    QTest::newRow("dots") << "tool.1.msi" << true;
    QTest::newRow("space") << "My Tool" << true;
    QTest::newRow("folder") << "sub/tool" << false;
    QTest::newRow("backslash") << "sub\\tool" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot") << "." << false;
    // There is no separator in this name, so the colon alone has to rule it out; Windows reads it
    // as a file in the current folder of drive C.
    QTest::newRow("drive") << "C:tool" << false;
    // The literal holds a tab between "to" and "ol".
    QTest::newRow("control") << "to\tol" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdatePaths::bareFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, bare);
    QCOMPARE(ClUpdatePaths::isBareFileName(name), bare);
}

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestUpdatePaths)
#include "test_update_paths.moc"
