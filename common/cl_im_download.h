// The updater each windowed program owns: the update engine in in-app mode,
// with the per-user update-server settings file, the comparison with the
// installed product version, a question before an automatic download, and the
// hand-off of a downloaded installer package (a ".deb"): the package is saved
// in the per-user updater folder, the suite's other programs are ended through
// Tarnex, the system's package installer is run on the package and waited for
// (the progress dialog says so); once it has installed the package, the
// package is deleted and the program ends; when it did not, the user is told
// where the package lies and how to install it by hand, and the program runs
// on. Packages that an earlier run left and that the installed release has
// caught up with are deleted when the updater is made.
#pragma once

#include "common/cl_download.h"
#include "common/cl_parse_xml_network.h"
#include "platform/system/system.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

#ifndef MORVU_DEFAULT_SOURCE_URL
#define MORVU_DEFAULT_SOURCE_URL "https://morvuupdate.blob.core.example/release/"
#endif
// The update server's base address; a build-time setting.
inline constexpr const char *DEFAULT_SOURCE_URL = MORVU_DEFAULT_SOURCE_URL;

// The suffix of the installer package the updater takes: a Debian package.
inline constexpr const char *PACKAGE_SUFFIX = "deb";

// The description path the owners ask for.
inline constexpr const char *UPDATE_DESCRIPTION_PATH = "viduzuzorarovaze/update_tool.xml";

class ClIMDownload : public ClDownload {
    Q_OBJECT
public:
    // The program that owns the updater: it decides the updater folder and
    // which programs are ended around the installer.
    enum Deliverable { GravikTool, UsbViewer, WifiViewer };

    explicit ClIMDownload(QWidget *pclOwner, Deliverable eDeliverable = GravikTool,
                          int lInactivityMs = ClCommunication::INACTIVITY_TIMEOUT_MS);
    ~ClIMDownload() override;

    // Starts a check unless one is running.
    bool requestUpdate(QStringList clArguments);
    // Ends the current check; the owner calls it on sigError.
    void closeUpdate();

    bool isRunning() const { return bRunning; }
    // The system's package installer is running on a downloaded package.
    bool isInstalling() const { return bInstalling; }
    QString networkXmlPath() const { return strNetworkXmlPath; }

    // <roaming data folder>/TRALVEX/MorvuGravikTool/ (the Wi-Fi viewer's:
    // .../TRALVEX/TRALVEXGravikTool/), with the final "/".
    static QString updateFolder(Deliverable eDeliverable);
    // The same below the user's data folder: "TRALVEX/MorvuGravikTool" (the
    // Wi-Fi viewer's: "TRALVEX/TRALVEXGravikTool").
    static QString productFolder(Deliverable eDeliverable);
    // Deletes the downloads ("download-*.part") an ended run left in the
    // folder.
    static void removeLeftoverDownloads(const QString &strFolder);
    // The installed version taken from a product version text: the first match
    // of "\d\d.\d\d.\d\d\d" ("." is any character), or empty.
    static QString installedVersion(const QString &strProductVersion);
    // True for a plain file name that may be saved in the updater folder: no
    // folder part, no drive, no control characters, not hidden, not "..".
    static bool isBareFileName(const QString &strName);
    // The release of a package file name the suite's packages carry,
    // "morvu_X.Y.Z_ARCH.deb" (with or without a Debian revision "-N" after
    // Z), as "XX.YY.ZZZ"; empty for any other name.
    static QString packageVersion(const QString &strFileName);
    // Deletes from the updater folder the suite's packages (plain files named
    // as packageVersion() reads) whose release is not newer than the
    // installed one (a product version text); nothing when that is empty.
    static void removeInstalledPackages(Deliverable eDeliverable, const QString &strProductVersion);

    // Set by the owner before each check: 0 when the default description path
    // is in the options (only then the "latest version" box has a text).
    int lNoDefaultPath = 0;
    // The installed product version ("PRODUCT_VER"), set before each check.
    QString strProductVersion;

signals:
    // Declared for the owners' command record; never emitted.
    void sigSendCommand(QMap<QString, QVariant> clCommand);
    void sigTotalCountProgress(int lCount);
    void sigEndUpdate();

public slots:
    void slotSuccess(QList<stDataInfo> clDataList);
    void slotError(QString strError) override;
    void slotCancel() override;

protected:
    bool buildDownloadList() override;
    // The files of a release are written to the updater folder as they arrive.
    QString downloadFolder() const override;

    // Puts the package under its own name in the updater folder (a private
    // folder, the file readable by this user only) and checks the digest of
    // what lies there now; the native path of the saved file, or empty on any
    // failure. No other user can replace anything on that path: folders on
    // the way that others could write are narrowed (from the user's data
    // folder down); when a folder above the data folder belongs to another
    // user or is open to others, the package goes to a private folder in the
    // user's runtime area, checked the same way, and when that fails too the
    // user is told and nothing is saved.
    QString savePackage(const stDataInfo &clPackage);
    // The folder savePackage puts the package in, links resolved; empty when
    // there is none that no other user could change.
    QString packageFolder() const;
    // The box that says the update was not installed since no folder for the
    // package is safe from other users; it does not wait.
    void showNoSafeFolder();
    // Starts Tarnex for the other programs and the system's package installer
    // (platform layer) in the owner's order and shows the dialog while the
    // installer runs; installerEnded follows. False, with nothing started,
    // when Tarnex or the installer is missing.
    bool handOff(const QString &strPackagePath);
    // Installed: the package is deleted, Tarnex is started for the program
    // itself (the viewers) and the event loop ends. Otherwise the user is told.
    void installerEnded(const QString &strPackagePath, bool bInstalled);
    // The box that says the update was not installed, with the package's path
    // and the command that installs it by hand; it does not wait.
    void showNotInstalled(const QString &strPackagePath);

private:
    void writeDefaultNetworkXml(bool bAutoUpdate, bool bKeepProxy);
    bool isHostNotFound(const QString &strError) const;

    bool bRunning = false;
    bool bInstalling = false;
    QWidget *pclOwner = nullptr;
    ClParseXmlNetwork clNetworkXml;
    QString strNetworkXmlPath;
    Deliverable eDeliverable = GravikTool;
    QString strRequestHost;
    // This program's hold on the updater folder while it runs.
    platform::FolderUseHandle lFolderUse = platform::NO_FOLDER_USE;
};
