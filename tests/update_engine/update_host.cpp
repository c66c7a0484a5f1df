// A stand-in owner for the in-app updater, run as its own process by the
// hand-off tests: it points the updater at the given server, runs one check
// as the setting tool's menu page would, answers the message boxes and prints
// what it sees: "box:" and a box's text, "dialog:" and the progress dialog's
// status text whenever it is shown with a new one, "end" when the check
// ended. Exit codes: 0 only when the updater ended the event loop itself
// (the hand-off), 3 when the check and any installer run had ended, no box
// was open and the program ran on, 4 when nothing ended in time, 5 when the
// check did not start.
//
// Options: --source URL  --deliverable 0|1|2  --auto  --answer yes|no
//          --inactivity MS
//          --installer-tools FOLDER [--as-root]: the package installer hand-off
//          chooses among FOLDER/pkexec and FOLDER/apt-get (the linux backend's
//          seam), as root or not.
#include "common/cl_im_download.h"
#include "common/setting_files.h"
#include "platform/system/installer_seam.h"
#include "tests/update_engine/update_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().replace('\n', "\\n").constData());
    std::fflush(stdout);
}

// Remembers that the updater itself ended the event loop: a later exit()
// would replace its exit code.
class HostUpdater : public ClIMDownload
{
public:
    using ClIMDownload::ClIMDownload;
    bool bEnded = false;

protected:
    void exitEventLoop(int lCode) override
    {
        bEnded = true;
        ClIMDownload::exitEventLoop(lCode);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MorvuGravikTool"));
    // The owner's window is never shown here: closing a box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QString source;
    int deliverable = 0;
    bool automatic = false;
    bool answerYes = true;
    int inactivityMs = ClCommunication::INACTIVITY_TIMEOUT_MS;
    platform::PackageInstallerTools installerTools;
    installerTools.pkexec.clear();
    installerTools.aptGet.clear();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (arg == QLatin1String("--source")) {
            source = next;
            ++i;
        } else if (arg == QLatin1String("--deliverable")) {
            deliverable = next.toInt();
            ++i;
        } else if (arg == QLatin1String("--auto")) {
            automatic = true;
        } else if (arg == QLatin1String("--answer")) {
            answerYes = next == QLatin1String("yes");
            ++i;
        } else if (arg == QLatin1String("--inactivity")) {
            inactivityMs = next.toInt();
            ++i;
        } else if (arg == QLatin1String("--installer-tools")) {
            installerTools.pkexec = next + QStringLiteral("/pkexec");
            installerTools.aptGet = next + QStringLiteral("/apt-get");
            ++i;
        } else if (arg == QLatin1String("--as-root")) {
            installerTools.asRoot = true;
        }
    }

    platform::setPackageInstallerTools(installerTools);

    QWidget owner;
    HostUpdater updater(&owner, static_cast<ClIMDownload::Deliverable>(deliverable), inactivityMs);
    if (!writeNetworkXml(updater.networkXmlPath(), source))
        return 6;

    // As the owners do: an error only ends the check.
    QObject::connect(&updater, &ClDownload::sigError, &updater, [&updater](const QString &text) {
        say(QStringLiteral("error:") + text);
        updater.closeUpdate();
    });
    // The program runs on once the check has ended, no installer runs and no
    // box is open, for a few looks in a row.
    QTimer runsOn;
    int quietLooks = 0;
    QObject::connect(&runsOn, &QTimer::timeout, &app, [&updater, &quietLooks]() {
        const bool busy = updater.bEnded || updater.isInstalling() || QApplication::activeModalWidget();
        quietLooks = busy ? 0 : quietLooks + 1;
        if (quietLooks == 3)
            QCoreApplication::exit(3);
    });
    QObject::connect(&updater, &ClIMDownload::sigEndUpdate, &app, [&runsOn]() {
        say(QStringLiteral("end"));
        runsOn.start(100);
    });
    QPointer<QMessageBox> answered;
    QString dialogText;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, &app, [&answered, answerYes, &updater, &dialogText]() {
        ClProgressDialog *dialog = updater.progressDialog();
        auto *status = dialog ? dialog->findChild<QLabel *>(QStringLiteral("clStatusLabel")) : nullptr;
        if (status && dialog->isVisible() && status->text() != dialogText) {
            dialogText = status->text();
            say(QStringLiteral("dialog:") + dialogText);
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == answered)
            return;
        answered = box;
        say(QStringLiteral("box:") + box->text());
        QAbstractButton *button = box->button(answerYes ? QMessageBox::Yes : QMessageBox::No);
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (button)
            button->click();
    });
    boxes.start(20);
    QTimer::singleShot(30000, &updater, [&updater]() {
        if (!updater.bEnded)
            QCoreApplication::exit(4);
    });

    QStringList arguments;
    if (automatic)
        arguments << QStringLiteral("-a");
    arguments << QStringLiteral("-u") << QLatin1String(UPDATE_DESCRIPTION_PATH);
    updater.lNoDefaultPath = 0;
    updater.strProductVersion = readProductVersion(QStringLiteral("01.04.000"));
    if (!updater.requestUpdate(arguments))
        return 5;
    const int code = app.exec();
    say(QStringLiteral("exit:") + QString::number(code));
    return code;
}
