#include "common/cl_sa_download.h"

#include "common/cl_parse_xml_update.h"
#include "common/cl_progress_dialog.h"
#include "common/cl_setting.h"
#include "common/common_texts.h"
#include "common/whole_file.h"
#include "platform/system/system.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>

const char *const TEXT_UPDATE_CLOSE_QUESTION = QT_TRANSLATE_NOOP(
    "QObject", "%1 is running.\n %1 needs to be closed to perform the update.\n Do you want to close %1 now?");
const char *const TEXT_UPDATE_DONE =
    QT_TRANSLATE_NOOP("QObject", "Your %1 was successfulley update.\n Your %1 is the latest version.");

namespace {

const char ORGANIZATION_NAME[] = "TRALVEX";

QString slashes(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A folder text as the description's paths use it: "/" separators and a "/"
// at its end unless it is empty.
QString folderText(const QString &dir)
{
    QString folder = slashes(dir);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool sameSetting(const stSettingInfo &a, const stSettingInfo &b)
{
    return a.app == b.app && a.key == b.key && a.scope == b.scope && a.isAdd == b.isAdd && a.value == b.value;
}

// The folder that a settings key names, read the way the description reader
// reads it; empty when the application name is not a plain name or the scope
// is neither user (0) nor system (1).
QString settingsBase(const QString &reg, const QString &app, int scope)
{
    if ((scope != 0 && scope != 1) || (!app.isEmpty() && !ClUpdatePaths::isBareFileName(app)))
        return QString();
    QString &applicationName = ClSetting::applicationName();
    const QString previousName = applicationName;
    if (!app.isEmpty())
        applicationName = app;
    ClSetting setting;
    setting.setScope(scope);
    const QString base = setting.value(reg, QString()).toString();
    applicationName = previousName;
    return slashes(base);
}

// Writes the file whole: a link at the path is replaced, never written through.
bool writeWholeFile(const QString &path, const QByteArray &data)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !QFile::remove(path))
        return false;
    if (info.isDir() && !info.isSymLink())
        return false;
    return saveWholeFile(path, data, PRIVATE_FILE_PERMISSIONS);
}

// Files and folders the updater makes are this user's alone.
const QFileDevice::Permissions NEW_FILE_PERMISSIONS = PRIVATE_FILE_PERMISSIONS;
const QFileDevice::Permissions PROGRAM_PERMISSIONS =
    NEW_FILE_PERMISSIONS | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// Makes the missing folders of the path for this user only; a folder that is
// there already is left as it is.
bool makeFolders(const QString &folder)
{
    return QFileInfo(folder).isDir() || platform::makePrivateFolder(folder);
}

} // namespace

bool removePathNoFollow(const QString &strPath)
{
    const QFileInfo info(strPath);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(strPath);
    if (!info.exists())
        return true;
    bool removedAll = true;
    const QFileInfoList entries =
        QDir(strPath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        removedAll = removePathNoFollow(entry.absoluteFilePath()) && removedAll;
    return QDir().rmdir(strPath) && removedAll;
}

ClSADownload::ClSADownload(QObject *parent, int lInactivityMs)
    : ClDownload(false, parent, lInactivityMs)
{
}

ClSADownload::~ClSADownload() = default;

const QStringList &ClSADownload::runtimeFileNames()
{
    static const QStringList names{
        QStringLiteral("QtCore4.dll"),   QStringLiteral("QtGui4.dll"),
        QStringLiteral("QtNetwork4.dll"), QStringLiteral("QtXml4.dll"),
        QStringLiteral("microsoft.vc90.crt.manifest"), QStringLiteral("msvcp90.dll"),
        QStringLiteral("msvcr90.dll")};
    return names;
}

void ClSADownload::resetState()
{
    ClDownload::resetState();
    clPlans.clear();
    bStagingFailed = false;
}

QString ClSADownload::stagingFolder() const
{
    if (pclPaths)
        return pclPaths->stagingFolder();
    return QDir::current().absolutePath() + QLatin1Char('/') + QLatin1String(ClUpdatePaths::STAGING_FOLDER);
}

// ---------------------------------------------------------------------------
// The list of files, paths and settings

bool ClSADownload::buildDownloadList()
{
    // A description that names a settings file by something else than a
    // single name is refused whole.
    if (pclNewXml->wasRefused()) {
        refuseDescription();
        return false;
    }
    pclPaths.reset(new ClUpdatePaths(QDir::currentPath()));
    // Besides the install root, settings bases may lie in the program's own
    // data folder, and nowhere else.
    if (!QCoreApplication::applicationName().isEmpty())
        pclPaths->addAllowedArea(platform::localAppDataFolder());
    addSettingsBases();
    bStagingFailed = false;

    const stFileInfo app = pclNewXml->appInfo();
    strNextProgram = QLatin1String(ClUpdatePaths::STAGING_FOLDER) + QLatin1Char('/') + app.name;

    int lOwnCount = 0;
    for (int index = 0; index < pclNewXml->fileCount(); ++index) {
        const stFileInfo entry = pclNewXml->fileInfoAt(index);
        bool installed = false;
        bool replaced = false;
        for (int known = 0; known < pclInstalledXml->fileCount(); ++known) {
            const stFileInfo old = pclInstalledXml->fileInfoAt(known);
            if (old.dir != entry.dir || old.name != entry.name)
                continue;
            installed = true;
            if (isNewerVersion(entry.version, old.version) && entry.hash != old.hash)
                replaced = true;
        }
        if (installed && !replaced && entry.hash != app.hash)
            continue;
        clDownloadList.append(stDownloadItem{folderText(entry.dir), entry.name, entry.hash, entry.fromOwn});
        if (entry.fromOwn)
            ++lOwnCount;
    }
    if (lOwnCount < 2 || pclNewXml->fileCount() == 0)
        strNextProgram.clear();

    for (int index = 0; index < pclNewXml->removeCount(); ++index) {
        const stRemoveInfo entry = pclNewXml->removeInfoAt(index);
        bool listedBefore = false;
        for (int known = 0; known < pclInstalledXml->removeCount() && !listedBefore; ++known) {
            const stRemoveInfo old = pclInstalledXml->removeInfoAt(known);
            listedBefore = old.dir == entry.dir && old.name == entry.name;
        }
        if (listedBefore)
            continue;
        const QString path = folderText(entry.dir) + entry.name;
        (entry.isFile ? clRemoveFiles : clRemoveDirs).append(path);
    }

    // Nothing is ended, downloaded or changed for a description that names a
    // path out of bounds.
    const bool followOnNamed = strNextProgram.isEmpty() || ClUpdatePaths::isBareFileName(app.name);
    if (!followOnNamed || !ClUpdatePaths::isBareFileName(strUpdateFile) || !planItems() || !checkRemovals()
        || !checkSettings()) {
        refuseDescription();
        return false;
    }

    if (!closeRunningProcesses(pclNewXml->processList())) {
        bStopped = true;
        exitEventLoop(0);
        return false;
    }

    setTotal(clDownloadList.size());
    return true;
}

// The folders that local settings name for the description's groups become
// further roots for its absolute paths.
void ClSADownload::addSettingsBases()
{
    QDomDocument document;
    const QString text = ClParseXml::boundedText(clUpdateData);
    if (text.isNull() || !document.setContent(text))
        return;
    const QDomElement root = document.documentElement();
    auto addBase = [this](const QDomElement &element) {
        const QString reg = element.attribute(QStringLiteral("reg"));
        if (reg.isEmpty())
            return;
        const QString base = settingsBase(reg, element.attribute(QStringLiteral("app")),
                                          element.attribute(QStringLiteral("scope")).toInt());
        if (!base.isEmpty())
            pclPaths->addSettingsBase(base);
    };
    for (QDomElement group = root.firstChildElement(); !group.isNull(); group = group.nextSiblingElement()) {
        const QString tag = group.tagName();
        if (tag == QLatin1String("remove")) {
            for (QDomElement child = group.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                addBase(child);
        } else if (tag != QLatin1String("process") && tag != QLatin1String("own")
                   && tag != QLatin1String("settings")) {
            addBase(group);
        }
    }
}

// Gives every item its target and a staging path of its own. Own items are
// staged as they lie below the install root, so that the follow-on program
// finds them beside it; the others in the same way below a folder for their
// root.
bool ClSADownload::planItems()
{
    clPlans.clear();
    const QString staging = stagingFolder();
    QHash<QString, QString> targetOfStaging;
    for (const stDownloadItem &item : qAsConst(clDownloadList)) {
        const QFileInfo nameInfo(slashes(item.name));
        if (!ClUpdatePaths::isBareFileName(nameInfo.fileName()))
            return false;
        const QString targetText = item.dir + nameInfo.path() + QLatin1Char('/') + nameInfo.fileName();
        const QString target =
            item.fromOwn ? pclPaths->resolveUnderInstallRoot(targetText) : pclPaths->resolve(targetText);
        if (target.isEmpty() || target == staging || target.startsWith(staging + QLatin1Char('/')))
            return false;
        int rootIndex = 0;
        QString relative;
        if (!pclPaths->locate(target, &rootIndex, &relative))
            return false;
        const QString stagingPath = staging + QLatin1Char('/')
                                    + (rootIndex == 0 ? relative : QStringLiteral("base%1/").arg(rootIndex) + relative);
        const auto known = targetOfStaging.constFind(stagingPath);
        if (known != targetOfStaging.constEnd() && known.value() != target)
            return false;
        targetOfStaging.insert(stagingPath, target);
        clPlans.append(stPlan{stagingPath, targetText});
    }
    return true;
}

namespace {

// A removal must not reach the staging folder, the install root or a folder
// that holds the install root.
bool removable(const QString &resolved, const QString &installRoot, const QString &staging)
{
    if (resolved.isEmpty())
        return false;
    if (resolved == staging || resolved.startsWith(staging + QLatin1Char('/')))
        return false;
    return !(installRoot == resolved || installRoot.startsWith(resolved + QLatin1Char('/')));
}

} // namespace

bool ClSADownload::checkRemovals() const
{
    const QStringList paths = clRemoveFiles + clRemoveDirs;
    for (const QString &path : paths) {
        if (!removable(pclPaths->resolve(path), pclPaths->installRoot(), stagingFolder()))
            return false;
    }
    return true;
}

bool ClSADownload::checkSettings() const
{
    for (int index = 0; index < pclNewXml->settingCount(); ++index) {
        const stSettingInfo entry = pclNewXml->settingInfoAt(index);
        if (!ClUpdatePaths::isBareFileName(entry.app) || (entry.scope != 0 && entry.scope != 1))
            return false;
    }
    return true;
}

void ClSADownload::refuseDescription()
{
    bStopped = true;
    if (!bAuto)
        showServiceMessage(trCommon(TEXT_UPDATE_FAILED));
    removeTempDir();
    exitEventLoop(-1);
}

// ---------------------------------------------------------------------------
// Programs to end

bool ClSADownload::closeRunningProcesses(const QStringList &clImageNames)
{
    QList<platform::ProcessEntry> snapshot;
    if (!platform::takeProcessSnapshot(&snapshot)) {
        showServiceMessage(trCommon(TEXT_UPDATE_FAILED));
        return false;
    }
    const qint64 ownId = QCoreApplication::applicationPid();
    QList<platform::ProcessEntry> collected;
    for (const platform::ProcessEntry &entry : qAsConst(snapshot)) {
        // Another user's programs are left alone, and the updater never ends
        // itself in the middle of an update.
        if (!entry.ownedByCurrentUser || entry.processId == ownId)
            continue;
        for (const QString &name : clImageNames) {
            if (entry.imageName == name)
                collected.append(entry);
        }
    }
    if (collected.isEmpty())
        return true;
    if (!askToCloseProcesses())
        return false;
    for (const platform::ProcessEntry &entry : qAsConst(collected)) {
        const platform::TerminateResult result = platform::terminateProcess(entry);
        if (result != platform::TerminateResult::Terminated && result != platform::TerminateResult::Gone) {
            showServiceMessage(trCommon(TEXT_UPDATE_FAILED));
            return false;
        }
    }
    return true;
}

bool ClSADownload::askToCloseProcesses()
{
    QMessageBox box(QMessageBox::Warning, trCommon(TEXT_UPDATE_SERVICE_TITLE),
                    trCommon(TEXT_UPDATE_CLOSE_QUESTION).arg(strAppName), QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

// ---------------------------------------------------------------------------
// Staging

QString ClSADownload::downloadFolder() const
{
    const QString staging = stagingFolder();
    const QFileInfo info(staging);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QString();
    return staging;
}

QString ClSADownload::prepareStaging(const QString &strName)
{
    if (lFileIndex < 0 || lFileIndex >= clPlans.size() || clDownloadList.at(lFileIndex).name != strName)
        return QString();
    const stPlan &plan = clPlans.at(lFileIndex);
    const QString staging = stagingFolder();
    const QFileInfo stagingInfo(staging);
    if (stagingInfo.isSymLink() || (stagingInfo.exists() && !stagingInfo.isDir()))
        return QString();
    // The staging path's folders are checked like any target: a link left in
    // "tmp" cannot lead the file elsewhere. The staging folder is private:
    // nobody else can change a staged file between its checks and its
    // installation.
    const QString relative = plan.stagingPath.mid(pclPaths->installRoot().size() + 1);
    if (pclPaths->resolveUnderInstallRoot(relative) != plan.stagingPath || !platform::makePrivateFolder(staging)
        || !platform::makePrivateFolder(QFileInfo(plan.stagingPath).path()))
        return QString();
    return plan.stagingPath;
}

void ClSADownload::finishStaging(const QString &strStagingPath)
{
    const bool followOn = !strNextProgram.isEmpty()
                          && strStagingPath == pclPaths->installRoot() + QLatin1Char('/') + strNextProgram;
    // The staged file is one this program made: its mode is set on it, never
    // through a link.
    platform::setOwnFileMode(strStagingPath, unixMode(followOn ? PROGRAM_PERMISSIONS : NEW_FILE_PERMISSIONS));
}

void ClSADownload::saveTempFile(const QString &strName, const QByteArray &clData)
{
    const QString path = prepareStaging(strName);
    if (path.isEmpty() || !writeWholeFile(path, clData)
        // What was written is what was verified.
        || !fileHasMd5(path, clDownloadList.at(lFileIndex).hash)) {
        bStagingFailed = true;
        return;
    }
    finishStaging(path);
}

void ClSADownload::saveTempFileFrom(const QString &strName, const QString &strPath)
{
    const QString path = prepareStaging(strName);
    bool moved = false;
    if (!path.isEmpty()) {
        // In place of whatever had the name (a link is replaced itself).
        const QFileInfo existing(path);
        const bool free = !(existing.exists() || existing.isSymLink())
                          || (!(existing.isDir() && !existing.isSymLink()) && QFile::remove(path));
        moved = free && QFile::rename(strPath, path) && fileHasMd5(path, clDownloadList.at(lFileIndex).hash);
    }
    if (!moved) {
        QFile::remove(strPath);
        bStagingFailed = true;
        return;
    }
    finishStaging(path);
}

void ClSADownload::removeTempDir()
{
    const QString staging = stagingFolder();
    const QFileInfo info(staging);
    if (info.exists() || info.isSymLink())
        removePathNoFollow(staging);
}

bool ClSADownload::copyRuntimeFiles()
{
    const QString root = pclPaths ? pclPaths->installRoot() : QDir::currentPath();
    for (const QString &name : runtimeFileNames()) {
        const QString source = root + QLatin1Char('/') + name;
        const QString target = stagingFolder() + QLatin1Char('/') + name;
        // A program that carries no such file beside it needs none.
        if (!QFileInfo(source).isFile())
            continue;
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() || targetInfo.isSymLink())
            continue;
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Installing

bool ClSADownload::installFiles(qint64 llProgressOffset)
{
    auto fail = [this]() {
        removeTempDir();
        showServiceMessage(trCommon(TEXT_UPDATE_FAILED));
        return false;
    };
    if (bStagingFailed || clPlans.size() != clDownloadList.size())
        return fail();

    for (int index = 0; index < clDownloadList.size(); ++index) {
        if (clDownloadList.at(index).fromOwn)
            continue; // stays in "tmp" for the follow-on program
        if (!installItem(index))
            return fail();
        reportDone(static_cast<int>(index + llProgressOffset));
    }

    if (strNextProgram.isEmpty())
        removeTempDir();

    // A description that was not read whole ends the update as one that lists
    // nothing, but is not kept: the next update could not read it.
    if (!bUpdateDataRead)
        return true;
    if (!ClUpdatePaths::isBareFileName(strUpdateFile))
        return fail();
    QString descriptionPath = pclPaths->installRoot() + QLatin1Char('/') + strUpdateFile;
    if (!strNextProgram.isEmpty()) {
        if (!copyRuntimeFiles())
            return fail();
        descriptionPath = stagingFolder() + QLatin1Char('/') + strUpdateFile;
    }
    if (!writeDescription(descriptionPath))
        return fail();
    return true;
}

bool ClSADownload::installItem(int lIndex)
{
    const stPlan &plan = clPlans.at(lIndex);
    const QFileInfo staged(plan.stagingPath);
    if (staged.isSymLink() || !staged.isFile())
        return false;
    // What is installed is what was verified: the staged file is checked
    // again right before it is copied.
    if (!fileHasMd5(plan.stagingPath, clDownloadList.at(lIndex).hash))
        return false;
    // Checked again now: a folder on the way may have become a link.
    const QString target = pclPaths->resolve(plan.targetText);
    if (target.isEmpty() || !makeFolders(QFileInfo(target).path()))
        return false;
    QFileDevice::Permissions permissions = NEW_FILE_PERMISSIONS;
    const QFileInfo existing(target);
    if (existing.isSymLink()) {
        if (!QFile::remove(target))
            return false;
    } else if (existing.exists()) {
        if (existing.isDir())
            return false;
        permissions = existing.permissions(); // an updated program stays a program
        if (!QFile::remove(target))
            return false;
    }
    // A new file of its own, given its mode on its own descriptor.
    return platform::copyToNewFile(plan.stagingPath, target, unixMode(permissions));
}

bool ClSADownload::writeDescription(const QString &strPath)
{
    return writeWholeFile(strPath, clUpdateData);
}

// ---------------------------------------------------------------------------
// Removing listed paths

void ClSADownload::removeListedPaths()
{
    // Nothing is changed when a download could not be staged.
    if (!pclPaths || bStagingFailed)
        return;
    for (int index = 0; index < clRemoveFiles.size(); ++index) {
        const QString path = pclPaths->resolve(clRemoveFiles.at(index));
        if (removable(path, pclPaths->installRoot(), stagingFolder())) {
            const QFileInfo info(path);
            // A link is removed itself; a directory is not a file.
            if (info.isSymLink() || info.isFile())
                QFile::remove(path);
        }
        reportDone(index);
    }
    for (const QString &path : qAsConst(clRemoveDirs))
        removeDirectory(path);
}

void ClSADownload::removeDirectory(const QString &strPath)
{
    if (!pclPaths)
        return;
    const QString path = pclPaths->resolve(strPath);
    if (!removable(path, pclPaths->installRoot(), stagingFolder()))
        return;
    const QFileInfo info(path);
    if (info.isSymLink() || info.isDir())
        removePathNoFollow(path);
}

// ---------------------------------------------------------------------------
// The end of a run

void ClSADownload::finishStandalone()
{
    const bool installed = installFiles(clRemoveFiles.size());
    if (pclProgressDialog)
        pclProgressDialog->close();
    if (installed) {
        applySettings();
        if (strNextProgram.isEmpty())
            showUpdatedMessage();
        else if (!startFollowOn())
            showServiceMessage(trCommon(TEXT_UPDATE_FAILED));
    }
    bStopped = true;
    exitEventLoop(0);
}

void ClSADownload::applySettings()
{
    for (int index = 0; index < pclNewXml->settingCount(); ++index) {
        const stSettingInfo entry = pclNewXml->settingInfoAt(index);
        bool unchanged = false;
        for (int known = 0; known < pclInstalledXml->settingCount() && !unchanged; ++known)
            unchanged = sameSetting(pclInstalledXml->settingInfoAt(known), entry);
        if (unchanged)
            continue;
        ClSetting::organizationName() = QLatin1String(ORGANIZATION_NAME);
        ClSetting::applicationName() = entry.app;
        ClSetting setting;
        if (entry.isAdd)
            setting.setValue(entry.key, entry.value, entry.scope);
        else
            setting.remove(entry.key, entry.scope);
    }
}

bool ClSADownload::startFollowOn()
{
    const QFileInfo program(pclPaths->installRoot() + QLatin1Char('/') + strNextProgram);
    QStringList arguments;
    if (strAppName != QLatin1String("Application"))
        arguments << QStringLiteral("-app") << strAppName;
    if (!strUpdatePath.isEmpty())
        arguments << QStringLiteral("-u") << strUpdatePath;
    return startFollowOnProgram(program.absoluteFilePath(), arguments, program.absolutePath());
}

bool ClSADownload::startFollowOnProgram(const QString &strProgram, const QStringList &clArguments,
                                        const QString &strFolder)
{
    return platform::startDetachedProgram(strProgram, clArguments, strFolder);
}

void ClSADownload::showUpdatedMessage()
{
    QMessageBox box(QMessageBox::NoIcon, trCommon(TEXT_UPDATE_SERVICE_TITLE),
                    trCommon(TEXT_UPDATE_DONE).arg(strAppName), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}
