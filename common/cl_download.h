// The update engine: asks the update server which files of a release are newer
// than the installed ones, downloads them one after another and checks each
// file's MD5 digest. Driven by an option list shaped like a command line
// ("-a", "-u" path, "-nf" settings file, "-app" name).
//
// The engine runs the part both modes share. The in-app mode (ClIMDownload)
// hands the verified files on with sigSuccess; the standalone mode is a
// subclass that stages, installs and removes files through the virtual
// operations below. What the server sends is bounded: a description by
// MAX_DESCRIPTION_BYTES, a file by MAX_FILE_BYTES, all files of a run
// together by MAX_TOTAL_BYTES; where a mode names a download folder, files
// are written there as they arrive, never held whole in memory.
#pragma once

#include "common/cl_communication.h"
#include "common/cl_progress_dialog.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QScopedPointer>
#include <QSslError>
#include <QString>
#include <QStringList>

class ClParseXmlNetwork;
class QFile;
class ClParseXmlUpdate;

// One file to download.
struct stDownloadItem {
    QString dir;  // target folder; empty in in-app mode
    QString name; // path below the description's folder on the server
    QString hash; // expected MD5 digest, lower-case hexadecimal
    bool fromOwn = false;
};

// One downloaded and verified file: its bytes in data, or, when it was
// written to disk as it arrived, the file at path (data is empty then).
struct stDataInfo {
    QString name;
    QByteArray data;
    QString path; // a private file in the updater's folder; empty: in data
    QString hash; // the MD5 digest it was verified against
};
Q_DECLARE_METATYPE(stDataInfo)

class ClDownload : public QObject {
    Q_OBJECT
public:
    // The largest description accepted.
    static constexpr qint64 MAX_DESCRIPTION_BYTES = 1024 * 1024;
    // The largest file of a release accepted.
    static constexpr qint64 MAX_FILE_BYTES = qint64(2) * 1024 * 1024 * 1024;
    // The most that all files of a release together may hold: the files of a
    // run stay on disk until it ends.
    static constexpr qint64 MAX_TOTAL_BYTES = MAX_FILE_BYTES;

    // lInactivityMs goes to the HTTP client, which only accepts a shorter
    // time than its own (tests use it).
    explicit ClDownload(bool bInAppMode, QObject *parent = nullptr,
                        int lInactivityMs = ClCommunication::INACTIVITY_TIMEOUT_MS);
    ~ClDownload() override;

    // Reads the options and the update-server settings and requests the
    // description; false when the run did not start.
    bool startDownload(const QStringList &clArguments);

    virtual void setDialogPixmap(const QPixmap &clPixmap);
    // Certificates are always checked: the list is not used.
    virtual void setIgnoredSslErrors(const QList<QSslError::SslError> &clErrors);

    ClProgressDialog *progressDialog() const { return pclProgressDialog; }

signals:
    void sigSuccess(QList<stDataInfo> clDataList);
    void sigError(QString strError);
    void sigTotalProgress(int lReceived, int lTotal);
    void sigPartProgress(qlonglong llReceived, qlonglong llTotal);

public slots:
    virtual void slotEndCommunication();
    virtual void slotError(QString strError);
    virtual void slotCancel();

protected:
    virtual void resetState();
    virtual void requestFile(const QString &strName);
    virtual void saveTempFile(const QString &strName, const QByteArray &clData);
    // The same for a verified file that was written to disk as it arrived:
    // the file at strPath is moved into place (or removed).
    virtual void saveTempFileFrom(const QString &strName, const QString &strPath);
    virtual bool installFiles(qint64 llProgressOffset);
    virtual void removeTempDir();
    virtual bool closeRunningProcesses(const QStringList &clImageNames);
    virtual void removeListedPaths();
    virtual void removeDirectory(const QString &strPath);
    // Fills clDownloadList from the downloaded description; false ends the
    // slot that called it.
    virtual bool buildDownloadList() = 0;
    virtual bool isNewerVersion(const QString &strOffered, const QString &strInstalled);
    virtual void finishUpdate();
    virtual bool copyRuntimeFiles();
    virtual void useSystemProxy();

    // The standalone ending of a finished run (install, settings, follow-on
    // program); the default only ends the run and the event loop with 0.
    virtual void finishStandalone();
    // The standalone mode's error box: critical icon, the service title, one
    // "OK" button, no parent, modal.
    virtual void showServiceMessage(const QString &strText);
    virtual void exitEventLoop(int lCode);
    // The folder where the files of a release are written as they arrive
    // (made private when missing); empty keeps them in memory.
    virtual QString downloadFolder() const;
    // The URL of a file: its name below the description's folder, each
    // "/"-separated part percent-encoded, so a name never becomes a query,
    // a fragment or another folder.
    QUrl fileUrl(const QString &strName) const;
    // False for a name with a ".." part ("/" or "\\" separated), which would
    // leave the description's folder on the server.
    static bool staysInFolder(const QString &strName);
    // Removes the files on disk of the verified files.
    static void removeDataFiles(const QList<stDataInfo> &clDataList);

    // "Set the total to n" and "report k files done".
    void setTotal(int lCount);
    void reportDone(int lCount);

    bool bStopped = false;
    bool bAuto = false;
    bool bShowDialog = true;
    bool bInApp = false;
    int lFileIndex = 0;
    ClCommunication *pclCommunication = nullptr;
    ClParseXmlNetwork *pclNetworkXml = nullptr;
    ClParseXmlUpdate *pclInstalledXml = nullptr;
    ClParseXmlUpdate *pclNewXml = nullptr;
    // The dialog may be given a parent widget later, which can delete it first.
    QPointer<ClProgressDialog> pclProgressDialog;
    QString strBaseUrl;
    QString strFileName;
    QString strUpdateFile;
    QByteArray clUpdateData;
    // clUpdateData was read whole as a description (a document cut short,
    // ill-formed or out of bounds lists nothing and is never kept).
    bool bUpdateDataRead = false;
    QList<stDownloadItem> clDownloadList;
    QList<stDataInfo> clResultList;
    QStringList clRemoveFiles;
    QStringList clRemoveDirs;
    QString strNextProgram;
    QString strUpdatePath;
    QString strNetworkFile;
    QString strAppName;
    // The bound of one file and of all files of a run; tests may lower them.
    qint64 llMaxFileBytes = MAX_FILE_BYTES;
    qint64 llMaxTotalBytes = MAX_TOTAL_BYTES;
    // The bytes of the files of this run verified so far.
    qint64 llTotalTaken = 0;

private:
    // The description is the next transfer to arrive.
    bool bAwaitingDescription = false;

    void failToRead();
    // A file that does not match its digest, or a description that names one
    // outside its folder: "Faield to update.".
    void failUpdate();
    void takeDescription(const QByteArray &clBytes);
    void takeFile(const QByteArray &clBytes);
    // Opens a new private file in downloadFolder() as the client's sink;
    // false when there is a folder and the file could not be made.
    bool openSink();
    // Closes the sink; bRemove deletes its file too.
    void dropSink(bool bRemove);

    QScopedPointer<QFile> pclSink;
};

// The texts of the engine, translated in the common context.
extern const char *const TEXT_UPDATE_READ_FAILED;
extern const char *const TEXT_UPDATE_NETWORK_FAILED;
extern const char *const TEXT_UPDATE_FAILED;
extern const char *const TEXT_UPDATE_SERVICE_TITLE;

// True when the URL may carry an update: https, or plain http to this machine.
bool isAllowedUpdateUrl(const QUrl &clUrl);
