#include "common/cl_im_download.h"

#include "common/cl_create_xml_network.h"
#include "common/cl_parse_xml_update.h"
#include "common/cl_progress_dialog.h"
#include "common/cl_update_paths.h"
#include "common/common_texts.h"
#include "common/program_files.h"
#include "common/setting_files.h"
#include "common/whole_file.h"
#include "platform/system/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>
#include <QVector>
#include <QWidget>

namespace {

// Image names of the suite's programs (no ".exe" on this system).
const char *const IMAGE_GRAVIK_TOOL = "MorvuGravikTool";
const char *const IMAGE_USB_VIEWER = "MorvuUSBViewer";
const char *const IMAGE_WIFI_VIEWER = "MorvuWiFiViewer";

struct HandOffPlan {
    QStringList before; // Tarnex runs, before the installer
    QStringList after;  // Tarnex runs, after the installer
};

HandOffPlan handOffPlan(ClIMDownload::Deliverable eDeliverable)
{
    switch (eDeliverable) {
    case ClIMDownload::UsbViewer:
        return {{QLatin1String(IMAGE_GRAVIK_TOOL), QLatin1String(IMAGE_WIFI_VIEWER)},
                {QLatin1String(IMAGE_USB_VIEWER)}};
    case ClIMDownload::WifiViewer:
        return {{QLatin1String(IMAGE_GRAVIK_TOOL), QLatin1String(IMAGE_USB_VIEWER)},
                {QLatin1String(IMAGE_WIFI_VIEWER)}};
    case ClIMDownload::GravikTool:
        break;
    }
    return {{QLatin1String(IMAGE_WIFI_VIEWER), QLatin1String(IMAGE_USB_VIEWER)}, {}};
}

bool isExecutableFile(const QString &strPath)
{
    const QFileInfo info(strPath);
    return info.isFile() && info.isExecutable();
}

// The three numbers of a release "XX.YY.ZZZ" (any separators); empty when
// the text is no release.
QVector<int> releaseNumbers(const QString &strVersion)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d\\d).(\\d\\d).(\\d\\d\\d)$"));
    const QRegularExpressionMatch match = pattern.match(strVersion);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

} // namespace

ClIMDownload::ClIMDownload(QWidget *pclOwnerWidget, Deliverable eOwnerDeliverable, int lInactivityMs)
    : ClDownload(true, nullptr, lInactivityMs)
    , pclOwner(pclOwnerWidget)
    , eDeliverable(eOwnerDeliverable)
{
    bShowDialog = true;
    setParent(pclOwner);
    useSystemProxy();

    if (pclProgressDialog) {
        if (pclOwner) {
            // A child widget loses its window type: the dialog type comes back.
            pclProgressDialog->setParent(pclOwner);
            pclProgressDialog->setWindowFlags(pclProgressDialog->windowFlags() | Qt::Dialog);
        }
        pclProgressDialog->setModal(true);
        pclProgressDialog->setWindowTitle(QCoreApplication::applicationName());
        connect(this, &ClIMDownload::sigTotalCountProgress, pclProgressDialog.data(),
                &ClProgressDialog::slotTotalFiles);
    }
    connect(this, &ClDownload::sigSuccess, this, &ClIMDownload::slotSuccess);

    // The folder is this user's alone, whatever mask made it before.
    const QString folder = updateFolder(eDeliverable);
    platform::makePrivateFolder(folder);
    // The programs of the suite that share the folder each hold it while they
    // run. Downloads that a run ended midway (by Tarnex, say) left behind are
    // removed by the first of them to start again: never one that another
    // running program is still writing.
    lFolderUse = platform::useFolder(folder, [folder]() { removeLeftoverDownloads(folder); });
    // A package the installer took after this program had ended, or that the
    // user installed by hand, is not needed any more. Only the release the
    // installer wrote counts here, never a program's built-in default.
    removeInstalledPackages(eDeliverable, readProductVersion(QString()));
    strNetworkXmlPath = folder + QStringLiteral("network.xml");
    const QFileInfo existing(strNetworkXmlPath);
    if (!existing.exists() && !existing.isSymLink()) {
        writeDefaultNetworkXml(false, false);
    } else if (!platform::isPrivateSingleFile(strNetworkXmlPath)) {
        // For this user only: its bytes go to a new file of mode 0600, never
        // a change of mode, which would reach a file linked to it elsewhere.
        QByteArray bytes;
        if (platform::readRegularFile(strNetworkXmlPath, ClParseXml::MAX_DOCUMENT_BYTES, false, &bytes))
            saveWholeFile(strNetworkXmlPath, bytes, PRIVATE_FILE_PERMISSIONS);
    }
    // A link (never followed), a pipe or a device in its place reads as
    // nothing and is replaced with the defaults below.
    clNetworkXml.readFile(strNetworkXmlPath);
    if (clNetworkXml.sourceUrl().toString() != QLatin1String(DEFAULT_SOURCE_URL)) {
        writeDefaultNetworkXml(clNetworkXml.bAutoUpdate, true);
        clNetworkXml.readFile(strNetworkXmlPath);
    }
}

ClIMDownload::~ClIMDownload()
{
    platform::releaseFolder(lFolderUse);
}

QString ClIMDownload::updateFolder(Deliverable eDeliverable)
{
    return platform::roamingAppDataFolder() + QLatin1Char('/') + productFolder(eDeliverable) + QLatin1Char('/');
}

QString ClIMDownload::productFolder(Deliverable eDeliverable)
{
    return eDeliverable == WifiViewer ? QStringLiteral("TRALVEX/TRALVEXGravikTool")
                                      : QStringLiteral("TRALVEX/MorvuGravikTool");
}

void ClIMDownload::removeLeftoverDownloads(const QString &strFolder)
{
    // The names the engine gives the files it downloads into; links and
    // other odd entries of those names go as well.
    const QFileInfoList files = QDir(strFolder).entryInfoList({QStringLiteral("download-*.part")},
                                                              QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &file : files)
        QFile::remove(file.filePath());
}

QString ClIMDownload::installedVersion(const QString &strProductVersion)
{
    static const QRegularExpression pattern(QStringLiteral("\\d\\d.\\d\\d.\\d\\d\\d"));
    return pattern.match(strProductVersion).captured(0);
}

bool ClIMDownload::isBareFileName(const QString &strName)
{
    // Stricter than a description's file name: not hidden, and no control
    // character of any kind.
    if (!ClUpdatePaths::isBareFileName(strName) || strName.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : strName) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString ClIMDownload::packageVersion(const QString &strFileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^morvu_(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,3})(-\\d+)?_[a-z0-9]+\\.deb$"));
    const QRegularExpressionMatch match = pattern.match(strFileName);
    if (!match.hasMatch())
        return QString();
    return QStringLiteral("%1.%2.%3")
        .arg(match.captured(1).toInt(), 2, 10, QLatin1Char('0'))
        .arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'))
        .arg(match.captured(3).toInt(), 3, 10, QLatin1Char('0'));
}

void ClIMDownload::removeInstalledPackages(Deliverable eDeliverable, const QString &strProductVersion)
{
    const QVector<int> installed = releaseNumbers(installedVersion(strProductVersion));
    if (installed.isEmpty())
        return;
    const QDir folder(updateFolder(eDeliverable));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("morvu_*.deb")}, QDir::Files | QDir::System);
    for (const QFileInfo &file : files) {
        // Only plain files: the updater saves nothing else there.
        if (file.isSymLink() || !file.isFile())
            continue;
        const QVector<int> package = releaseNumbers(packageVersion(file.fileName()));
        if (!package.isEmpty() && package <= installed)
            QFile::remove(file.filePath());
    }
}

QString ClIMDownload::downloadFolder() const
{
    return updateFolder(eDeliverable);
}

void ClIMDownload::writeDefaultNetworkXml(bool bAutoUpdate, bool bKeepProxy)
{
    if (!platform::makePrivateFolder(QFileInfo(strNetworkXmlPath).absolutePath()))
        return;
    ClCreateXmlNetwork document;
    if (bKeepProxy) {
        // Only the source is put back to the default; the proxy part stays.
        document.writeSettings(clNetworkXml.bUseProxy, clNetworkXml.strProxyIp,
                               QString::number(clNetworkXml.usProxyPort),
                               ClCreateXmlNetwork::proxyTypeName(clNetworkXml.lProxyType),
                               clNetworkXml.bUseAuthorization, clNetworkXml.strUser, QString(),
                               QLatin1String(DEFAULT_SOURCE_URL), bAutoUpdate);
    } else {
        document.writeSettings(false, QString(), QString(), QString(), false, QString(), QString(),
                               QLatin1String(DEFAULT_SOURCE_URL), bAutoUpdate);
    }
    document.save(strNetworkXmlPath);
}

bool ClIMDownload::requestUpdate(QStringList clArguments)
{
    if (bRunning || bInstalling)
        return false;
    bAuto = false;
    clArguments << QStringLiteral("-app") << QCoreApplication::applicationName() << QStringLiteral("-nf")
                << strNetworkXmlPath;
    bRunning = startDownload(clArguments);
    strRequestHost = bRunning ? QUrl(strBaseUrl).host() : QString();
    return bRunning;
}

void ClIMDownload::closeUpdate()
{
    if (pclProgressDialog)
        pclProgressDialog->close();
    slotCancel();
    bRunning = false;
    emit sigEndUpdate();
}

bool ClIMDownload::buildDownloadList()
{
    // A description that names a settings file by something else than a
    // single name is refused whole, as one that names a file elsewhere.
    if (pclNewXml->wasRefused()) {
        bStopped = true;
        emit sigError(trCommon(TEXT_UPDATE_FAILED));
        return false;
    }
    const QString installed = installedVersion(strProductVersion);
    for (int i = 0; i < pclNewXml->fileCount(); ++i) {
        const stFileInfo entry = pclNewXml->fileInfoAt(i);
        if (isNewerVersion(entry.version, installed))
            clDownloadList.append(stDownloadItem{QString(), entry.name, entry.hash, false});
    }

    if (!clDownloadList.isEmpty()) {
        if (bAuto) {
            auto *box = new QMessageBox(QMessageBox::Question, QCoreApplication::applicationName(),
                                        tr("There are new Software.\nVersion up?"),
                                        QMessageBox::Yes | QMessageBox::No);
            const int answer = box->exec();
            delete box;
            if (answer != QMessageBox::Yes) {
                closeUpdate();
                return false;
            }
        }
        emit sigTotalCountProgress(clDownloadList.size());
    }
    return true;
}

void ClIMDownload::slotError(QString strError)
{
    bRunning = false;
    if (!bStopped && isHostNotFound(strError)) {
        // An offline computer: the check ends without a word, but the window
        // is closed and the run is ended all the same.
        closeUpdate();
        return;
    }
    ClDownload::slotError(strError);
}

void ClIMDownload::slotCancel()
{
    bRunning = false;
    ClDownload::slotCancel();
}

bool ClIMDownload::isHostNotFound(const QString &strError) const
{
    // The client hands on only the error text; the toolkit writes this text
    // for an unresolvable server name and for nothing else, and a server can
    // put no text of its own in front of it.
    if (strRequestHost.isEmpty())
        return false;
    const QString hostNotFound =
        QCoreApplication::translate("QHttp", "Host %1 not found").arg(strRequestHost);
    return strError == hostNotFound;
}

void ClIMDownload::slotSuccess(QList<stDataInfo> clDataList)
{
    closeUpdate();

    if (!clDataList.isEmpty()) {
        const stDataInfo package = clDataList.first();
        // Only an installer package with a plain name is taken; the other
        // files are not used. A package's name carries its version's dots
        // (morvu_1.4.1_amd64.deb): the last suffix tells, compared exactly.
        QString path;
        if (isBareFileName(package.name) && QFileInfo(package.name).suffix() == QLatin1String(PACKAGE_SUFFIX))
            path = savePackage(package);
        removeDataFiles(clDataList);
        if (!path.isEmpty() && !handOff(path))
            showNotInstalled(path);
        return;
    }

    if (!bAuto) {
        auto *box = new QMessageBox(QMessageBox::Warning, strAppName,
                                    lNoDefaultPath == 0 ? tr("The tool has the latest version.") : QString(),
                                    QMessageBox::Ok);
        box->exec();
        delete box;
    }
}

QString ClIMDownload::packageFolder() const
{
    // The installer reads the package by its path: no other user may be able
    // to rename or replace the folder, or one on the way to it, between the
    // check of the package and that reading. The user's data folder and the
    // folders below it are narrowed where an earlier mask left them open; the
    // path handed on has its links resolved.
    const QString folder = updateFolder(eDeliverable);
    if (platform::makePrivateFolder(folder)) {
        const QString secured = platform::securedFolderPath(folder, platform::roamingAppDataFolder());
        if (!secured.isEmpty())
            return secured;
    }
    // A folder above the data folder belongs to another user or is open to
    // others: the package goes to a folder of this user's runtime area.
    const QString runtime = platform::runtimeFolder();
    const QString spare = runtime + QLatin1Char('/') + productFolder(eDeliverable);
    if (runtime.isEmpty() || !platform::makePrivateFolder(spare))
        return QString();
    return platform::securedFolderPath(spare, runtime);
}

QString ClIMDownload::savePackage(const stDataInfo &clPackage)
{
    const QString folder = packageFolder();
    if (folder.isEmpty()) {
        showNoSafeFolder();
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + clPackage.name;

    if (clPackage.path.isEmpty()) {
        if (!saveWholeFile(path, clPackage.data, PRIVATE_FILE_PERMISSIONS))
            return QString();
    } else {
        // Downloaded into the updater folder already: the file takes the
        // package's name, in place of whatever had it (a link is replaced
        // itself); in another folder, a new file there gets its bytes.
        const QFileInfo existing(path);
        if (existing.isDir() && !existing.isSymLink())
            return QString();
        if ((existing.exists() || existing.isSymLink()) && !QFile::remove(path))
            return QString();
        if (QFileInfo(QFileInfo(clPackage.path).absolutePath()).canonicalFilePath() == folder) {
            if (!QFile::rename(clPackage.path, path))
                return QString();
        } else if (!platform::copyToNewFile(clPackage.path, path)) {
            return QString();
        }
    }
    // What the installer will read is what was verified.
    if (!fileHasMd5(path, clPackage.hash)) {
        QFile::remove(path);
        return QString();
    }
    return QDir::toNativeSeparators(path);
}

bool ClIMDownload::handOff(const QString &strPackagePath)
{
    // Tarnex comes with the suite; the installer is the system's.
    const QString tarnex = programHelperFolder() + QStringLiteral("/Tarnex");
    if (!isExecutableFile(tarnex) || !platform::packageInstallerAvailable(strPackagePath))
        return false;

    for (const QString &image : handOffPlan(eDeliverable).before)
        platform::startDetachedProgram(tarnex, {image});
    bInstalling = true;
    if (pclProgressDialog) {
        pclProgressDialog->setBusy(true, tr("Installing the update"));
        pclProgressDialog->show();
    }
    platform::runPackageInstaller(strPackagePath, this, [this, strPackagePath](platform::PackageInstallerResult result) {
        if (result.outcome != platform::PackageInstallerResult::Installed)
            qWarning("The package installer did not install the update (outcome %d, exit code %d).",
                     int(result.outcome), result.exitCode);
        installerEnded(strPackagePath, result.outcome == platform::PackageInstallerResult::Installed);
    });
    return true;
}

void ClIMDownload::installerEnded(const QString &strPackagePath, bool bInstalled)
{
    bInstalling = false;
    if (pclProgressDialog) {
        pclProgressDialog->setBusy(false);
        pclProgressDialog->close();
    }
    if (!bInstalled) {
        showNotInstalled(strPackagePath);
        return;
    }
    // The installed package is not needed any more.
    QFile::remove(strPackagePath);
    const QString tarnex = programHelperFolder() + QStringLiteral("/Tarnex");
    for (const QString &image : handOffPlan(eDeliverable).after)
        platform::startDetachedProgram(tarnex, {image});
    exitEventLoop(0);
}

void ClIMDownload::showNoSafeFolder()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                tr("The update was not installed.\n"
                                   "Another user could replace the package before the installer reads it: "
                                   "a folder on the way to %1 belongs to another user or is open to others.")
                                    .arg(platform::roamingAppDataFolder()),
                                QMessageBox::Ok, pclOwner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ClIMDownload::showNotInstalled(const QString &strPackagePath)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                tr("The update was not installed.\n"
                                   "The package is kept here:\n%1\n"
                                   "To install it by hand, run this command as root:\n%2")
                                    .arg(strPackagePath, platform::manualPackageInstallCommand(strPackagePath)),
                                QMessageBox::Ok, pclOwner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The path and the command can be selected and copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->open();
}
