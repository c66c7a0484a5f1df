// The update engine: asks the update server which files of a release are newer
// than the installed ones, downloads them one after another and checks each
// file's MD5 digest. Driven by an option list shaped like a command line
// ("-a", "-u" path, "-nf" settings file, "-app" name).
//
// The engine runs the part both modes share. The in-app mode (ClIMDownload)
// keeps the verified files in memory and hands them on with sigSuccess; the
// standalone mode is a subclass that stages, installs and removes files
// through the virtual operations below.
#pragma once

#include "common/cl_communication.h"
#include "common/cl_progress_dialog.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QStringList>

class ClParseXmlNetwork;
class ClParseXmlUpdate;

// One file to download.
struct stDownloadItem {
    QString dir;  // target folder; empty in in-app mode
    QString name; // path below the description's folder on the server
    QString hash; // expected MD5 digest, lower-case hexadecimal
    bool fromOwn = false;
};

// One downloaded and verified file.
struct stDataInfo {
    QString name;
    QByteArray data;
};
Q_DECLARE_METATYPE(stDataInfo)

class ClDownload : public QObject {
    Q_OBJECT
public:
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
    QList<stDownloadItem> clDownloadList;
    QList<stDataInfo> clResultList;
    QStringList clRemoveFiles;
    QStringList clRemoveDirs;
    QString strNextProgram;
    QString strUpdatePath;
    QString strNetworkFile;
    QString strAppName;

private:
    // The description is the next transfer to arrive.
    bool bAwaitingDescription = false;

    void failToRead();
    void failDigest();
    void takeDescription(const QByteArray &clBytes);
    void takeFile(const QByteArray &clBytes);
};

// The texts of the engine, translated in the common context.
extern const char *const TEXT_UPDATE_READ_FAILED;
extern const char *const TEXT_UPDATE_NETWORK_FAILED;
extern const char *const TEXT_UPDATE_FAILED;
extern const char *const TEXT_UPDATE_SERVICE_TITLE;

// True when the URL may carry an update: https, or plain http to this machine.
bool isAllowedUpdateUrl(const QUrl &clUrl);
