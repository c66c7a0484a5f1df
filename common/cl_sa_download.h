// The standalone mode of the update engine: the core of a separate updater
// program. It compares the downloaded description with the installed one,
// stages what changed in the folder "tmp" below the current directory, ends the
// programs the description names, deletes listed paths, installs the new
// files, changes listed settings and then either reports success or starts the
// new copy of the updater from "tmp".
//
// Every path the description names must stay below the install root (the
// current directory) or below a folder named by a local setting; a description
// that names any other path is refused as a whole before anything is
// downloaded, ended or changed. Removal never follows a symbolic link, every
// downloaded file keeps a staging path of its own, only this user's processes
// are ended and no privilege is asked for.
#pragma once

#include "common/cl_download.h"
#include "common/cl_update_paths.h"

#include <QScopedPointer>
#include <QVector>

class ClSADownload : public ClDownload {
    Q_OBJECT
public:
    explicit ClSADownload(QObject *parent = nullptr,
                          int lInactivityMs = ClCommunication::INACTIVITY_TIMEOUT_MS);
    ~ClSADownload() override;

    // The runtime files copied beside a follow-on program when present.
    static const QStringList &runtimeFileNames();

protected:
    void resetState() override;
    void saveTempFile(const QString &strName, const QByteArray &clData) override;
    void saveTempFileFrom(const QString &strName, const QString &strPath) override;
    // Files are written into the staging folder as they arrive, unless it is
    // something other than a folder of its own (then they stay in memory and
    // staging fails as it would for any download).
    QString downloadFolder() const override;
    bool installFiles(qint64 llProgressOffset) override;
    void removeTempDir() override;
    bool closeRunningProcesses(const QStringList &clImageNames) override;
    void removeListedPaths() override;
    void removeDirectory(const QString &strPath) override;
    bool buildDownloadList() override;
    bool copyRuntimeFiles() override;
    void finishStandalone() override;

    // The question before programs are ended: true for Ok.
    virtual bool askToCloseProcesses();
    // The box that reports a finished update.
    virtual void showUpdatedMessage();
    // Starts the follow-on program detached; false when it did not start.
    virtual bool startFollowOnProgram(const QString &strProgram, const QStringList &clArguments,
                                      const QString &strFolder);

private:
    // Where one download item is staged and installed.
    struct stPlan {
        QString stagingPath; // absolute, below the staging folder
        QString targetText;  // the description's target path, checked again before use
    };

    bool planItems();
    bool checkRemovals() const;
    bool checkSettings() const;
    void addSettingsBases();
    void refuseDescription();
    bool installItem(int lIndex);
    // The staging path of the item being downloaded, its folders made and
    // checked; empty when it cannot be staged.
    QString prepareStaging(const QString &strName);
    // The permissions of a staged file: a follow-on program stays a program.
    void finishStaging(const QString &strStagingPath);
    bool writeDescription(const QString &strPath);
    void applySettings();
    bool startFollowOn();
    QString stagingFolder() const;

    QScopedPointer<ClUpdatePaths> pclPaths;
    QVector<stPlan> clPlans;
    bool bStagingFailed = false;
};

// The texts of the standalone mode, translated in the common context.
extern const char *const TEXT_UPDATE_CLOSE_QUESTION;
extern const char *const TEXT_UPDATE_DONE;

// Removes a file, a symbolic link or a directory tree at the path without
// following any symbolic link: a link is removed itself, never its target.
// Failures are ignored; false when anything was left.
bool removePathNoFollow(const QString &strPath);
