/*
 * Runs one update as a chain of transfers: startDownload requests the description, takeDescription
 * has the subclass turn it into a list of files, and takeFile checks each digest and requests the
 * next file until finishUpdate ends the run. slotEndCommunication drives these steps, with
 * bAwaitingDescription and lFileIndex telling what has just arrived. bStopped is shared by the
 * ending paths and makes late signals of the client do nothing. File bytes stay in memory or, when
 * downloadFolder names a folder, go to a sink file that has to be in place before the request
 * starts.
 */
#include "common/cl_download.h"

#include "common/cl_parse_xml_network.h"
#include "common/cl_parse_xml_update.h"
#include "common/cl_progress_dialog.h"
#include "common/common_texts.h"
#include "common/whole_file.h"

#include "platform/system/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QHostAddress>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QUrl>

// QT_TRANSLATE_NOOP only marks these literals for the translation tools; they stay untranslated
// here and pass through trCommon when shown.
const char *const TEXT_UPDATE_READ_FAILED = QT_TRANSLATE_NOOP(
    "QObject", "Failed to read update files.\n If this error continues to occur, consult your dealer.");
const char *const TEXT_UPDATE_NETWORK_FAILED = QT_TRANSLATE_NOOP(
    "QObject", "Failed to obtain update files. Check the network settings on your computer.\n");
const char *const TEXT_UPDATE_FAILED = QT_TRANSLATE_NOOP("QObject", "Faield to update.");
const char *const TEXT_UPDATE_SERVICE_TITLE = QT_TRANSLATE_NOOP("QObject", "TRALVEX Update service program");

bool isAllowedUpdateUrl(const QUrl &clUrl)
{
    // A URL without a host is refused before the scheme is looked at, so https alone is not
    // enough.
    if (!clUrl.isValid() || clUrl.host().isEmpty())
        return false;
    const QString scheme = clUrl.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only where nobody else can stand in between.
    const QString host = clUrl.host().toLower();
    // Compared by name because QHostAddress only parses numeric addresses and looks nothing up.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ClDownload::ClDownload(bool bInAppMode, QObject *parent, int lInactivityMs)
    : QObject(parent)
    , bShowDialog(!bInAppMode)
    , bInApp(bInAppMode)
    , strNetworkFile(QStringLiteral("network.xml"))
    , strAppName(QStringLiteral("Application"))
{
    pclCommunication = new ClCommunication(nullptr, lInactivityMs);
    pclNetworkXml = new ClParseXmlNetwork();
    pclInstalledXml = new ClParseXmlUpdate();
    pclNewXml = new ClParseXmlUpdate();
    pclProgressDialog = new ClProgressDialog(nullptr);

    connect(pclCommunication, &ClCommunication::sigFinished, this, &ClDownload::slotEndCommunication);
    connect(pclCommunication, &ClCommunication::sigError, this, &ClDownload::slotError);
}

ClDownload::~ClDownload()
{
    // The client has to let go of the sink before the file behind it is closed, and has to be
    // alive while dropSink uses it, so it is deleted after both.
    pclCommunication->setSink(nullptr);
    dropSink(true);
    // Deletes verified files that were never handed on; finishUpdate empties the list first when
    // it gives them to a receiver.
    removeDataFiles(clResultList);
    delete pclCommunication;
    delete pclNetworkXml;
    delete pclInstalledXml;
    delete pclNewXml;
    delete pclProgressDialog.data();
}

bool ClDownload::startDownload(const QStringList &clArguments)
{
    if (pclProgressDialog)
        pclProgressDialog->resetView();
    // Has to be cleared for a second run, since slotEndCommunication and slotError return at once
    // while it is set.
    bStopped = false;

    for (int i = 0; i < clArguments.size(); ++i) {
        const QString &option = clArguments.at(i);
        if (option == QLatin1String("-a")) {
            bAuto = true;
            continue;
        }
        // A known option also consumes the argument behind it through the ++i below, so its value
        // is not read as an option itself. Unknown arguments leave target null and are skipped one
        // by one.
        QString *target = nullptr;
        if (option == QLatin1String("-u"))
            target = &strUpdatePath;
        else if (option == QLatin1String("-nf"))
            target = &strNetworkFile;
        else if (option == QLatin1String("-app"))
            target = &strAppName;
        // An option without a value behind it keeps its earlier value.
        if (target && i + 1 < clArguments.size())
            *target = clArguments.at(++i);
    }

    setTotal(clDownloadList.size());

    if (!pclNetworkXml->readFile(strNetworkFile)) {
        failToRead();
        return false;
    }

    // The joined text is split behind its last slash: a source S/ with the path r2/list.xml gives
    // the base S/r2/ and the name list.xml. The files of the release are later requested below
    // that base.
    const QString url = pclNetworkXml->sourceUrl().toString() + strUpdatePath;
    const int lastSlash = url.lastIndexOf(QLatin1Char('/'));
    strBaseUrl = url.left(lastSlash + 1);
    strFileName = url.mid(lastSlash + 1);
    strUpdateFile = strFileName;
    const QUrl clDescriptionUrl(url);
    // Checked after joining, so the part that came with "-u" is covered as well as the source from
    // the settings.
    if (!isAllowedUpdateUrl(clDescriptionUrl)) {
        failToRead();
        return false;
    }

    // The installed description is looked up under the same name, relative to the current
    // directory. A missing one is no error and the run goes on; one that is there but cannot be
    // read ends the start.
    if (!strUpdateFile.isEmpty() && QFileInfo(strUpdateFile).isFile()
        && !pclInstalledXml->readFile(strUpdateFile)) {
        failToRead();
        return false;
    }

    if (pclNetworkXml->bUseProxy)
        pclCommunication->setProxy(pclNetworkXml->getProxy());

    // The state has to be complete before startRequest: the flag routes the next finished transfer
    // to takeDescription, and dropping the sink keeps the description in memory, where getData
    // fetches it.
    bAwaitingDescription = true;
    llTotalTaken = 0;
    dropSink(true);
    pclCommunication->setMaximumSize(MAX_DESCRIPTION_BYTES);
    pclCommunication->startRequest(clDescriptionUrl);
    return true;
}

void ClDownload::setDialogPixmap(const QPixmap &clPixmap)
{
    if (pclProgressDialog)
        pclProgressDialog->setLogo(clPixmap);
}

void ClDownload::setIgnoredSslErrors(const QList<QSslError::SslError> &)
{
}

void ClDownload::slotEndCommunication()
{
    // A transfer that ends after the run stopped belongs to no run.
    if (bStopped)
        return;
    // Taken out of the client first, because the steps below may start the next request on the
    // same client.
    const QByteArray bytes = pclCommunication->getData();
    pclCommunication->clearData();

    // The description is told apart by the state of the run rather than by its
    // name, so that a listed file of the same name is never read as one.
    if (bAwaitingDescription) {
        // Cleared before the call, since takeDescription may request the first file and that
        // transfer has to reach takeFile.
        bAwaitingDescription = false;
        takeDescription(bytes);
    } else {
        takeFile(bytes);
    }
}

void ClDownload::takeDescription(const QByteArray &clBytes)
{
    clUpdateData = clBytes;
    // A description that does not parse simply lists nothing.
    bUpdateDataRead = pclNewXml->parse(clUpdateData);

    // Every file lies below the description's folder: a description that
    // names one elsewhere is refused before anything is asked or requested.
    for (int index = 0; index < pclNewXml->fileCount(); ++index) {
        // Looks at every entry of the description, including those that buildDownloadList may
        // leave out; one bad name refuses the whole update.
        if (!staysInFolder(pclNewXml->fileInfoAt(index).name)) {
            failUpdate();
            return;
        }
    }

    // False leaves without a signal or an exit code from here, so an override that returns it has
    // to end the run itself.
    if (!buildDownloadList())
        return;

    if (pclProgressDialog) {
        // Qt::UniqueConnection keeps a further run from connecting the same pair twice, which
        // would deliver each signal twice.
        connect(pclCommunication, &ClCommunication::sigProgress, pclProgressDialog.data(),
                &ClProgressDialog::slotPartProgress, Qt::UniqueConnection);
        if (bShowDialog)
            connect(pclProgressDialog.data(), &ClProgressDialog::sigCancel, this, &ClDownload::slotCancel,
                    Qt::UniqueConnection);
    }

    // An empty list is still a finished update: there may be paths to remove, and in-app mode
    // reports success with no files.
    if (clDownloadList.isEmpty()) {
        finishUpdate();
        return;
    }
    if (bShowDialog && pclProgressDialog)
        pclProgressDialog->show();
    // takeFile stores the result under strFileName, so it is set together with each request.
    strFileName = clDownloadList.first().name;
    requestFile(strFileName);
}

void ClDownload::takeFile(const QByteArray &clBytes)
{
    // A transfer that matches no list entry is dropped, which also covers an empty list.
    if (lFileIndex < 0 || lFileIndex >= clDownloadList.size())
        return;

    const QString hash = clDownloadList.at(lFileIndex).hash;
    if (pclSink) {
        // Written to disk as it arrived: the file is what is checked.
        const QString path = pclSink->fileName();
        // Closing flushes buffered bytes, so the size and the digest below see the whole file. The
        // path was copied before because dropSink destroys the QFile; false keeps the file on
        // disk.
        pclSink->close();
        dropSink(false);
        llTotalTaken += QFileInfo(path).size();
        if (!fileHasMd5(path, hash)) {
            // No list refers to this file yet, so removeDataFiles would not find it and it is
            // deleted here.
            QFile::remove(path);
            failUpdate();
            return;
        }
        // In-app mode puts the path in clResultList, whose files the engine deletes unless they
        // are handed on; otherwise saveTempFileFrom takes over the file and has to move or remove
        // it.
        if (bInApp)
            clResultList.append(stDataInfo{strFileName, QByteArray(), path, hash});
        else
            saveTempFileFrom(strFileName, path);
    } else {
        llTotalTaken += clBytes.size();
        // An exact text comparison, so the listed digest has to be written just as md5HexDigest
        // writes it.
        if (md5HexDigest(clBytes) != hash) {
            failUpdate();
            return;
        }
        if (bInApp)
            clResultList.append(stDataInfo{strFileName, clBytes, QString(), hash});
        else
            saveTempFile(strFileName, clBytes);
    }
    // The index counts from 0 and the report from 1: finishing the entry at index 0 reports one
    // file done.
    reportDone(lFileIndex + 1);

    if (lFileIndex + 1 < clDownloadList.size()) {
        // The index and the name move on before the request, because requestFile can fail at once
        // through slotError and resetState, which empties the list and sets the index to 0.
        // Nothing may use them after that call.
        ++lFileIndex;
        strFileName = clDownloadList.at(lFileIndex).name;
        requestFile(strFileName);
    } else {
        finishUpdate();
    }
}

void ClDownload::slotError(QString strError)
{
    if (bStopped)
        return;
    // Set before slotStop, so a signal the client sends while it is being stopped returns at the
    // check above.
    bStopped = true;
    resetState();
    // A stalled transfer is still open: it is given up with the run.
    pclCommunication->slotStop();

    // In-app mode passes the detail text on to the receiver; the standalone box shows the general
    // text only, and not at all with "-a".
    if (bInApp) {
        emit sigError(trCommon(TEXT_UPDATE_NETWORK_FAILED) + QLatin1Char('\n') + strError);
        return;
    }
    if (!bAuto)
        showServiceMessage(trCommon(TEXT_UPDATE_NETWORK_FAILED));
    removeTempDir();
    exitEventLoop(-1);
}

void ClDownload::slotCancel()
{
    // Set first so that an error or end signalled during the stop is ignored. A cancel then ends
    // the loop with 0, while a failure ends it with -1; in-app mode gets no signal from here.
    bStopped = true;
    removeTempDir();
    pclCommunication->slotStop();
    resetState();
    if (!bInApp)
        exitEventLoop(0);
}

// Forgets what belongs to one run. The settings file, the application name and bAuto keep their
// values, while the update path is cleared, so the next start needs its "-u" again.
void ClDownload::resetState()
{
    strBaseUrl.clear();
    strFileName.clear();
    strUpdateFile.clear();
    clUpdateData.clear();
    bUpdateDataRead = false;
    clDownloadList.clear();
    clRemoveFiles.clear();
    clRemoveDirs.clear();
    strNextProgram.clear();
    strUpdatePath.clear();
    dropSink(true);
    // The files have to be deleted before the list is cleared, as it holds the only record of
    // their paths.
    removeDataFiles(clResultList);
    clResultList.clear();
    lFileIndex = 0;
    llTotalTaken = 0;
    bAwaitingDescription = false;
    pclCommunication->clearData();
    if (pclProgressDialog) {
        disconnect(pclCommunication, &ClCommunication::sigProgress, pclProgressDialog.data(),
                   &ClProgressDialog::slotPartProgress);
        if (bShowDialog)
            disconnect(pclProgressDialog.data(), &ClProgressDialog::sigCancel, this, &ClDownload::slotCancel);
    }
}

void ClDownload::requestFile(const QString &strName)
{
    // Each file is bounded by what the files before it left of the total.
    const qint64 left = llMaxTotalBytes - llTotalTaken;
    // With a total of 100 bytes, 99 taken still allow a file of 1 byte, while 100 taken end the
    // run here before anything is requested.
    if (left < 1) {
        slotError(tooLargeText(llMaxTotalBytes));
        return;
    }
    // The smaller bound counts: with both at 2048 MiB and 500 MiB taken, the next file may hold
    // 1548 MiB.
    pclCommunication->setMaximumSize(qMin(llMaxFileBytes, left));
    // Opened before the request so that the first bytes already have a place to go.
    if (!openSink()) {
        slotError(QStringLiteral("The downloaded file could not be stored."));
        return;
    }
    pclCommunication->startRequest(fileUrl(strName));
}

bool ClDownload::staysInFolder(const QString &strName)
{
    // "\\" counts as a separator too: some servers read it as one.
    const QStringList parts = QString(strName).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    // Only a whole part equal to ".." counts: a/../b is refused, while a..b is an ordinary name.
    return !parts.contains(QStringLiteral(".."));
}

QUrl ClDownload::fileUrl(const QString &strName) const
{
    // Splitting first keeps "/" as the separator while everything inside a part is encoded: "a
    // b/c#1.bin" becomes "a%20b/c%231.bin", so the "#" starts no fragment.
    QStringList parts = strName.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return QUrl(strBaseUrl + parts.join(QLatin1Char('/')));
}

QString ClDownload::downloadFolder() const
{
    return QString();
}

bool ClDownload::openSink()
{
    dropSink(true);
    const QString folder = downloadFolder();
    // No folder counts as success without a sink; takeFile then finds pclSink null and checks the
    // bytes in memory.
    if (folder.isEmpty())
        return true;
    if (!platform::makePrivateFolder(QDir(folder).absolutePath()))
        return false;
    // A new file of its own (never one that was there), in the private
    // folder, readable by this user only.
    for (int attempt = 0; attempt < 16 && !pclSink; ++attempt) {
        // The number is written in base 16, padded with zeros to 16 digits, so the names are
        // equally long.
        const QString name = QStringLiteral("download-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        pclSink.reset(new QFile(QDir(folder).absoluteFilePath(name)));
        if (!pclSink->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            pclSink.reset();
    }
    if (!pclSink)
        return false;
    // Done before the client gets the sink, so no downloaded byte is written under wider
    // permissions; if it fails, the empty file is removed again.
    if (!pclSink->setPermissions(PRIVATE_FILE_PERMISSIONS)) {
        dropSink(true);
        return false;
    }
    pclCommunication->setSink(pclSink.data());
    return true;
}

void ClDownload::dropSink(bool bRemove)
{
    // Detached first, even when no sink is held, so the client never keeps a pointer to the QFile
    // destroyed below.
    pclCommunication->setSink(nullptr);
    if (!pclSink)
        return;
    const QString path = pclSink->fileName();
    pclSink->close();
    pclSink.reset();
    if (bRemove)
        QFile::remove(path);
}

void ClDownload::removeDataFiles(const QList<stDataInfo> &clDataList)
{
    for (const stDataInfo &info : clDataList) {
        if (!info.path.isEmpty())
            QFile::remove(info.path);
    }
}

void ClDownload::saveTempFile(const QString &, const QByteArray &)
{
}

void ClDownload::saveTempFileFrom(const QString &, const QString &strPath)
{
    // The caller has given the file away, so this default deletes it rather than leaving it in the
    // folder.
    QFile::remove(strPath);
}

bool ClDownload::installFiles(qint64)
{
    return false;
}

void ClDownload::removeTempDir()
{
}

bool ClDownload::closeRunningProcesses(const QStringList &)
{
    return false;
}

void ClDownload::removeListedPaths()
{
}

void ClDownload::removeDirectory(const QString &)
{
}

bool ClDownload::isNewerVersion(const QString &strOffered, const QString &strInstalled)
{
    int offeredPos = 0;
    int installedPos = 0;
    for (;;) {
        const int offeredDot = strOffered.indexOf(QLatin1Char('.'), offeredPos);
        const int installedDot = strInstalled.indexOf(QLatin1Char('.'), installedPos);
        const QString offeredPart =
            offeredDot < 0 ? strOffered.mid(offeredPos) : strOffered.mid(offeredPos, offeredDot - offeredPos);
        const QString installedPart = installedDot < 0
                                          ? strInstalled.mid(installedPos)
                                          : strInstalled.mid(installedPos, installedDot - installedPos);
        // A part that is not a number counts as 0 (toInt gives 0 then).
        const int offered = offeredPart.toInt(nullptr, 10);
        const int installed = installedPart.toInt(nullptr, 10);
        if (offered > installed)
            return true;
        if (offered < installed)
            return false;
        // The offered version ended with all parts equal so far, so equal versions and 1.2 against
        // 1.2.1 are not newer. This is tested first because both may end together.
        if (offeredDot < 0)
            return false;
        // Only the installed version ended, so the longer one wins whatever follows: 1.2.0 counts
        // as newer than 1.2.
        if (installedDot < 0)
            return true;
        offeredPos = offeredDot + 1;
        installedPos = installedDot + 1;
    }
}

void ClDownload::finishUpdate()
{
    if (bShowDialog && pclProgressDialog) {
        pclProgressDialog->slotChangeView();
        // Removals count as steps too: 3 downloads and 2 files to remove give a total of 5.
        // Folders are not counted.
        pclProgressDialog->slotTotalFiles(clDownloadList.size() + clRemoveFiles.size());
    }
    if (!clRemoveFiles.isEmpty() || !clRemoveDirs.isEmpty())
        removeListedPaths();

    if (!bInApp) {
        finishStandalone();
        return;
    }
    bStopped = true;
    // The copy is taken and the member cleared before the signal, so neither resetState nor the
    // destructor deletes files that now belong to the receiver.
    const QList<stDataInfo> results = clResultList;
    clResultList.clear();
    emit sigSuccess(results);
}

bool ClDownload::copyRuntimeFiles()
{
    return false;
}

void ClDownload::useSystemProxy()
{
    // The query names no URL, so the answer is not specific to the update server; Qt lists the
    // proxies in order of preference, hence the first is used.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
    if (!proxies.isEmpty())
        pclCommunication->setProxy(proxies.first());
}

void ClDownload::finishStandalone()
{
    bStopped = true;
    exitEventLoop(0);
}

void ClDownload::showServiceMessage(const QString &strText)
{
    auto *box = new QMessageBox(QMessageBox::Critical, trCommon(TEXT_UPDATE_SERVICE_TITLE), strText,
                                QMessageBox::Ok);
    // Replaces the toolkit's own label, which may be translated.
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->setText(QStringLiteral("OK"));
    box->exec();
    delete box;
}

void ClDownload::exitEventLoop(int lCode)
{
    // Only asks the running loop to end: the call returns and the caller's remaining code still
    // runs.
    QCoreApplication::exit(lCode);
}

void ClDownload::setTotal(int lCount)
{
    // With the dialog enabled the count goes to it alone, and is dropped if the dialog has already
    // been deleted; otherwise listeners get it as a signal.
    if (bShowDialog) {
        if (pclProgressDialog)
            pclProgressDialog->slotTotalFiles(lCount);
    } else {
        emit sigTotalProgress(0, lCount);
    }
}

void ClDownload::reportDone(int lCount)
{
    if (bShowDialog) {
        if (pclProgressDialog)
            pclProgressDialog->slotTotalProgress(lCount);
    } else {
        emit sigTotalProgress(lCount, clDownloadList.size());
    }
}

// Does not exit the event loop: its callers are in startDownload, which returns false so that the
// starter can react.
void ClDownload::failToRead()
{
    if (bInApp) {
        emit sigError(trCommon(TEXT_UPDATE_READ_FAILED));
        return;
    }
    if (!bAuto)
        showServiceMessage(trCommon(TEXT_UPDATE_READ_FAILED));
}

void ClDownload::failUpdate()
{
    // Set before the signal or the modal box, during which further client signals may arrive.
    bStopped = true;
    if (bInApp) {
        emit sigError(trCommon(TEXT_UPDATE_FAILED));
        return;
    }
    if (!bAuto)
        showServiceMessage(trCommon(TEXT_UPDATE_FAILED));
    removeTempDir();
    exitEventLoop(-1);
}
