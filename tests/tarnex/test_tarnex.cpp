// Tarnex against real processes: copies of an echo program under the suite's
// names. A copy that answers after Tarnex has ended was never signalled.

#include "process_peers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

namespace {

// The macro has to expand to a plain string literal, because QStringLiteral builds its data at
// compile time and cannot take a variable.
const QString TARNEX = QStringLiteral(TARNEX_PATH);

// The owner of /proc/self is the user this process runs as, so owner 0 means root. Setting
// MORVU_TEST_MAPPED_ROOT turns the answer to false even when its value is empty, since just its
// presence is tested.
bool runningAsRoot()
{
    // Root mapped inside a user namespace has no other user to switch to.
    return QFileInfo(QStringLiteral("/proc/self")).ownerId() == 0 && !qEnvironmentVariableIsSet("MORVU_TEST_MAPPED_ROOT");
}

} // namespace

class TestTarnex : public QObject
{
    Q_OBJECT

private slots:
    void endsEveryCopy();
    // Qt Test finds the rows by the _data suffix, so the two names must be changed together.
    void endsExactName_data();
    void endsExactName();
    void leavesOthersRunning_data();
    void leavesOthersRunning();
    void leavesAnotherUsersProcess();
    void ownNameEndsOthersAndExitsWithZero();
};

// The bystander shares the start "Morvu" with the argument and still has to answer, so a match by
// prefix fails here, as does stopping after the first copy found.
void TestTarnex::endsEveryCopy()
{
    ProcessPeers peers;
    QVERIFY(peers.isValid());
    // Two copies in two folders: only the file name counts.
    QProcess *first = peers.start(peers.copy(QStringLiteral("MorvuUSBViewer"), QStringLiteral("a")));
    QProcess *second = peers.start(peers.copy(QStringLiteral("MorvuUSBViewer"), QStringLiteral("b")));
    QProcess *bystander = peers.start(peers.copy(QStringLiteral("MorvuWiFiViewer")));
    QVERIFY(first && second && bystander);
    // A copy that has answered is surely running, so its later end can be put down to Tarnex.
    QVERIFY(answers(first) && answers(second));

    QCOMPARE(runToEnd(TARNEX, {QStringLiteral("MorvuUSBViewer")}), 0);

    QVERIFY(endedBySignal(first));
    QVERIFY(endedBySignal(second));
    QVERIFY(answers(bystander));
}

void TestTarnex::endsExactName_data()
{
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("setting tool") << "MorvuGravikTool" << QStringList{"MorvuGravikTool"};
    // The name has 24 characters, while Linux keeps 15 of them as the command name. Comparing that
    // shortened "MorvuGravikTool" with the full argument would miss the process.
    QTest::newRow("name longer than 15 characters")
        << "MorvuGravikTool_previous" << QStringList{"MorvuGravikTool_previous"};
    QTest::newRow("name with a blank, one element") << "Morvu Viewer" << QStringList{"Morvu Viewer"};
    // The whole command-line text is the name, as the starter wrote it.
    QTest::newRow("name with a blank, two elements") << "Morvu Viewer" << QStringList{"Morvu", "Viewer"};
}

void TestTarnex::endsExactName()
{
    QFETCH(QString, imageName);
    QFETCH(QStringList, arguments);
    ProcessPeers peers;
    QProcess *peer = peers.start(peers.copy(imageName));
    QVERIFY(peer);
    QVERIFY(answers(peer));

    QCOMPARE(runToEnd(TARNEX, arguments), 0);
    QVERIFY(endedBySignal(peer));
}

void TestTarnex::leavesOthersRunning_data()
{
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("letter case differs") << "MorvuUSBViewer" << QStringList{"morvuusbviewer"};
    // The shortened command name of this process is "MorvuGravikTool".
    QTest::newRow("longer name, same first 15 characters")
        << "MorvuGravikTool_previous" << QStringList{"MorvuGravikTool"};
    // Both names have 16 characters and agree up to "MorvuUSBViewerA"; they differ at the last
    // one, which the shortened command name no longer holds.
    QTest::newRow("same first 15 characters, longer argument")
        << "MorvuUSBViewerAB" << QStringList{"MorvuUSBViewerAC"};
    QTest::newRow("quoted") << "MorvuUSBViewer" << QStringList{"\"MorvuUSBViewer\""};
    // An empty text is the start of any name, so a prefix match would end the peer here.
    QTest::newRow("empty argument") << "MorvuUSBViewer" << QStringList{""};
    QTest::newRow("no argument") << "MorvuUSBViewer" << QStringList{};
    QTest::newRow("trailing blank") << "MorvuUSBViewer" << QStringList{"MorvuUSBViewer "};
    QTest::newRow("with .exe") << "MorvuUSBViewer" << QStringList{"MorvuUSBViewer.exe"};
    QTest::newRow("with a folder") << "MorvuUSBViewer" << QStringList{"%FOLDER%/MorvuUSBViewer"};
}

void TestTarnex::leavesOthersRunning()
{
    QFETCH(QString, imageName);
    QFETCH(QStringList, arguments);
    ProcessPeers peers;
    QProcess *peer = peers.start(peers.copy(imageName));
    QVERIFY(peer);
    QVERIFY(answers(peer));
    // The peers' folder is not known when the rows are built, so the row holds a placeholder that
    // is filled in here.
    arguments.replaceInStrings(QStringLiteral("%FOLDER%"), peers.path());

    // Finding nothing to end still gives 0, even without an argument.
    QCOMPARE(runToEnd(TARNEX, arguments), 0);
    QVERIFY(answers(peer));
}

// Root may signal any process, so the system does not protect the foreign copy: it survives
// because Tarnex passes over other users' processes.
void TestTarnex::leavesAnotherUsersProcess()
{
    if (!runningAsRoot())
        QSKIP("needs root to start a process as another user");
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    if (!QFileInfo(setpriv).isExecutable())
        QSKIP("setpriv is not installed");
    ProcessPeers peers;
    const QString copy = peers.copy(QStringLiteral("MorvuUSBViewer"));
    // setpriv replaces itself with the copy, running as nobody.
    QProcess *foreign = peers.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", copy});
    QProcess *own = peers.start(copy);
    QVERIFY(foreign && own);
    // The foreign answer also shows that setpriv has already become the copy, so the process
    // carries the searched name when Tarnex looks.
    QVERIFY(answers(foreign) && answers(own));

    QCOMPARE(runToEnd(TARNEX, {QStringLiteral("MorvuUSBViewer")}), 0);

    QVERIFY(endedBySignal(own));
    QVERIFY(answers(foreign));
}

// Tarnex matches its own argument here. The result 0 shows that it did not end itself, and the
// namesake's end shows that the name as such is not exempt.
void TestTarnex::ownNameEndsOthersAndExitsWithZero()
{
    ProcessPeers peers;
    QProcess *namesake = peers.start(peers.copy(QStringLiteral("Tarnex")));
    QVERIFY(namesake);
    QVERIFY(answers(namesake));

    QCOMPARE(runToEnd(TARNEX, {QStringLiteral("Tarnex")}), 0);
    QVERIFY(endedBySignal(namesake));
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestTarnex)
#include "test_tarnex.moc"
