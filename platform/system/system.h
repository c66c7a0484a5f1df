// System calls the shared framework needs: the machine-wide named lock, the
// window frame bounds of the window manager, the per-user data folders, the
// process snapshot, termination and detached starts, and the hand-off of a
// package to the system's package installer, waited for.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace platform {

// A named lock visible to every user of the machine. The system releases it
// when the holding process ends, however it ends; child processes do not
// inherit it.
using NamedMutexHandle = int;
inline constexpr NamedMutexHandle NO_NAMED_MUTEX = -1;

enum class NamedMutexResult {
    Created,          // this process holds it now; *handle is set
    AlreadyExists,    // held by another process of this user
    AccessDenied,     // held by a process of another user
    Failed,           // any other failure
};

// Creates the lock "name" ("Global\" + instance name, or any other text).
NamedMutexResult createNamedMutex(const QString &name, NamedMutexHandle *handle);
// Clears the queue of checks made against a held lock; call when its handle
// is readable (namedMutexPollFd). Never blocks.
void drainNamedMutex(NamedMutexHandle handle);
// The descriptor that becomes readable when another process checked the lock.
int namedMutexPollFd(NamedMutexHandle handle);
void closeNamedMutex(NamedMutexHandle handle);

// The window manager's frame rectangle of a window (right and bottom inclusive).
// False when the window manager offers none: callers use the toolkit's frame
// geometry then. Never available on Linux.
bool extendedFrameBounds(quintptr windowId, QRect *bounds);

// The per-user writable data folder of the program: the generic data location
// followed by the application name (no organization part). Not created.
QString localAppDataFolder();
// The per-user roaming data folder (for files a user keeps across machines).
// Not created.
QString roamingAppDataFolder();

// Makes the folder (an absolute path) and its missing parents, each new one
// readable only by this user (0700), whatever the process's file-creation
// mask. The folder itself, new or not, must end up a real directory of this
// user, not a link, and is set to 0700; parents that existed are left as
// they are. False when any of that fails.
bool makePrivateFolder(const QString &path);

// The folder's path with its links resolved, once no other user may rename or
// replace it or any folder on the way to it. The folders from ownArea down
// (ownArea itself included) must be real folders of this user; those that
// others may write are narrowed (their group and other write bits taken
// away). Above ownArea every folder must belong to root or to this user (the
// owner of a folder can rename what it holds, whatever its mode), and one that
// others may write must be root's with the sticky bit (where others cannot
// move what is not theirs); those folders are left as they are. Empty when
// refused or when the folder does not exist.
QString securedFolderPath(const QString &folder, const QString &ownArea);

// The per-user runtime folder (files that need not outlive the session), the
// system's own for this user; not created here.
QString runtimeFolder();

// A lock that each process using a folder holds on it while it runs; the
// system releases it when the process ends, however it ends. Child processes
// do not inherit it.
using FolderUseHandle = int;
inline constexpr FolderUseHandle NO_FOLDER_USE = -1;

// Takes the lock on the folder (an existing real folder). When no other
// process holds it at that moment, whenSole runs first, while the others are
// kept out (what earlier runs left there may then be removed); then the lock
// is shared with later users. NO_FOLDER_USE when the folder cannot be opened
// or locked.
FolderUseHandle useFolder(const QString &folder, const std::function<void()> &whenSole);
void releaseFolder(FolderUseHandle handle);

// ---------------------------------------------------------------------------
// Files.

// Reads a regular file, at most maxBytes + 1 bytes of it (so a caller sees
// that it is larger). The open never waits: a pipe or a device at the path is
// refused unopened or unread. With followLinks false a symbolic link at the
// path is refused as well. False when the file cannot be read.
bool readRegularFile(const QString &path, qint64 maxBytes, bool followLinks, QByteArray *bytes);

// True when nothing is at the path, or a regular file (links followed); the
// file is not opened.
bool isRegularFileOrAbsent(const QString &path);

// True when the path is a regular file (not a link) of this user, readable
// and writable by this user alone, with no other hard link to it.
bool isPrivateSingleFile(const QString &path);

// Replaces the file at the path with the bytes. They go to a new file beside
// it (made exclusively, never through a link), which gets the mode on its own
// descriptor (mode -1: the mode of the regular file it replaces, or 0666 less
// the file-creation mask for a new one), reach the disk (fsync, every error
// checked) and only then take the path's place by rename; a link at the path
// is replaced itself, never written through. On any error the new file is
// removed and the old one stays as it was.
bool replaceFile(const QString &path, const QByteArray &data, int mode = -1);

// Copies the file (links followed) to a new file at target, made exclusively
// (never through a link), given the mode on its own descriptor (0600: this
// user's alone) and synced to the disk. False, with nothing left at target,
// on any error.
bool copyToNewFile(const QString &source, const QString &target, int mode = 0600);

// Sets the mode of a regular file of this user through its own descriptor:
// never through a symbolic link, and never on a file that has another hard
// link (whose other name would change with it). False otherwise.
bool setOwnFileMode(const QString &path, int mode);

// ---------------------------------------------------------------------------
// Processes: snapshot, termination and detached starts.
//
// The image name of a process is the file name of its executable, without
// folder (and without ".exe" on this system), read from the executable link of
// the process; never the shortened command name.

struct ProcessEntry {
    qint64 processId = 0;
    QString imageName;
    // Start time since boot in clock ticks; with the id it names one process.
    quint64 startTime = 0;
    // The process's real and effective user are this program's real user.
    bool ownedByCurrentUser = false;
};

// Takes a snapshot of the running processes. False when the process table
// cannot be read. Processes whose executable cannot be read (kernel threads,
// other users' processes without privilege), or whose name does not decode
// exactly in the file-name encoding, are left out.
bool takeProcessSnapshot(QList<ProcessEntry> *entries);

// The snapshot's entries whose image name equals imageName exactly (letter
// case and whole string); an empty name matches nothing. False when the
// snapshot failed.
bool findProcessesByImageName(const QString &imageName, QList<ProcessEntry> *matches);

enum class TerminateResult {
    Terminated,    // killed (SIGKILL sent to exactly that process)
    Gone,          // it has ended, or its id now names another process
    NotPermitted,  // another user's process: left running
    Failed,        // any other failure
};

// Ends the process of a snapshot entry at once, through a process file
// descriptor, after checking that its id still names the same process (start
// time and image name) and that it is the current user's. A process id that
// was reused is never signalled. Does not wait for the process to end.
TerminateResult terminateProcess(const ProcessEntry &entry);

// Starts a program detached: not waited for, in a session of its own, leaving
// no child behind. The program must be an absolute path to an executable file;
// a bare or relative name is refused and never looked up in the search path.
// An empty working directory keeps the current one. *processId, when given,
// receives the id of the started process.
bool startDetachedProgram(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory = QString(), qint64 *processId = nullptr);

// ---------------------------------------------------------------------------
// The system's package installer.
//
// A downloaded package (a ".deb") is handed to the system's package installer,
// which asks for administrator rights the desktop's way: pkexec (the desktop's
// polkit agent asks) running apt-get. A program that runs as root runs apt-get
// itself. apt-get takes the package's dependencies from the system's package
// sources.

struct PackageInstallerCommand {
    QString program;        // absolute path; empty when no installer is available
    QStringList arguments;  // the package path is one argument of its own
};

// The programs the choice looks for (absolute paths; each counts only as an
// executable file), and whether this process runs as root.
struct PackageInstallerTools {
    QString pkexec = QStringLiteral("/usr/bin/pkexec");
    QString aptGet = QStringLiteral("/usr/bin/apt-get");
    bool asRoot = false;
};

// The system's tools; asRoot when the effective user is root.
PackageInstallerTools systemPackageInstallerTools();

// The command that installs the package file (an absolute path):
//   as root:   APT-GET install --yes --no-remove PACKAGE
//   otherwise: PKEXEC APT-GET install --yes --no-remove PACKAGE
// (APT-GET and PKEXEC the tools' paths). An empty program when a tool it needs
// is missing, or when the package path is not absolute.
PackageInstallerCommand packageInstallerCommand(const QString &packagePath, const PackageInstallerTools &tools);

// True when packageInstallerCommand finds a command with the tools that
// runPackageInstaller would use.
bool packageInstallerAvailable(const QString &packagePath);

// How a run of the package installer ended.
struct PackageInstallerResult {
    enum Outcome {
        Installed,  // the installer ended by itself with exit code 0
        Failed,     // it ended by itself with another code (pkexec: 126 the
                    // user refused, 127 no authentication was possible)
        Crashed,    // it was ended by a signal
        NotStarted, // no installer is available, or it could not be started
    };
    Outcome outcome = NotStarted;
    int exitCode = -1; // the installer's own exit code (Installed, Failed)
};
using PackageInstallerDone = std::function<void(PackageInstallerResult)>;

// Hands the package to the system's package installer and returns at once.
// The installer is this program's child and is waited for through the event
// loop of the calling thread, which keeps running: done is called there once,
// when the installer has ended or could not start, never from within this
// call, and not at all when context (required) has been destroyed by then
// (the installer is left to finish). The installer's output goes to this program's output.
// The sim backend records the command in the simulated-camera folder
// ("installer.log", one JSON array a line), starts nothing and reports
// Installed.
void runPackageInstaller(const QString &packagePath, QObject *context, PackageInstallerDone done);

// The command a user runs as root to install the package file by hand
// ("apt-get install PACKAGE", the path quoted for the shell where needed).
QString manualPackageInstallCommand(const QString &packagePath);

} // namespace platform
