/*
 * Turns path texts into clean absolute paths and accepts them only below a known root, first by
 * comparing the text and then by following the links of the folders on disk. The constructor puts
 * the install root at index 0 of clRoots and makes it the first allowed area. Areas must be added
 * before the settings bases that rely on them, because addSettingsBase() checks against the areas
 * known at that moment. resolve() walks the roots, and locate() maps an absolute path back to a
 * root index and a remainder. A refusal shows as false or an empty string.
 */
#include "common/cl_update_paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            return true;
    }
    return false;
}

// "C:" and the like: a Windows drive, which makes a path absolute there.
bool isDrivePrefix(const QString &part)
{
    return part.size() == 2 && part.at(1) == QLatin1Char(':') && part.at(0).isLetter();
}

} // namespace

ClUpdatePaths::ClUpdatePaths(const QString &rootFolder)
{
    Root root;
    root.lexical = QDir::cleanPath(QDir(rootFolder).absolutePath());
    root.canonical = QFileInfo(root.lexical).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist. The lexical path stands in,
    // because an empty area would make isBelow() true for every absolute path.
    if (root.canonical.isEmpty())
        root.canonical = root.lexical;
    clRoots.append(root);
    clAllowedAreas.append(root.canonical);
}

bool ClUpdatePaths::addAllowedArea(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // The file-system root is tested in its resolved form, so a link to it is refused too; as an
    // area it would admit every folder.
    if (!info.isAbsolute() || !info.isDir() || canonical.isEmpty() || canonical == QLatin1String("/"))
        return false;
    if (!clAllowedAreas.contains(canonical))
        clAllowedAreas.append(canonical);
    return true;
}

bool ClUpdatePaths::addSettingsBase(const QString &folder)
{
    QString text = folder;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!text.startsWith(QLatin1Char('/')) || hasControlCharacter(text))
        return false;
    bool ok = false;
    const QStringList parts = cleanParts(text, &ok);
    if (!ok || parts.isEmpty())
        return false;
    Root root;
    root.lexical = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QFileInfo info(root.lexical);
    root.canonical = info.canonicalFilePath();
    if (!info.isDir() || root.canonical.isEmpty() || root.canonical == QLatin1String("/"))
        return false;
    // The resolved form is compared, so a link that sits inside an area but leads outside all of
    // them does not count.
    bool allowed = false;
    for (const QString &area : qAsConst(clAllowedAreas))
        allowed = allowed || root.canonical == area || isBelow(root.canonical, area);
    if (!allowed)
        return false;
    for (const Root &known : qAsConst(clRoots)) {
        // Adding the same clean path again succeeds without a second entry, so the indexes
        // locate() hands out stay as they are.
        if (known.lexical == root.lexical)
            return true;
    }
    clRoots.append(root);
    return true;
}

QString ClUpdatePaths::resolve(const QString &path) const
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty() || hasControlCharacter(text))
        return QString();
    bool ok = false;
    const QStringList parts = cleanParts(text, &ok);
    if (!ok || parts.isEmpty())
        return QString();
    const bool absolute = text.startsWith(QLatin1Char('/'));
    // The text is rebuilt from its kept parts: "a\.\b//c" becomes the install root followed by
    // "/a/b/c".
    const QString full = absolute ? QLatin1Char('/') + parts.join(QLatin1Char('/'))
                                  : installRoot() + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // The install root takes relative paths only; a settings base takes
    // absolute paths below it.
    for (int index = absolute ? 1 : 0; index < clRoots.size(); ++index) {
        const Root &root = clRoots.at(index);
        // An absolute path that fails under one base may still pass under a later one, while a
        // relative path has only index 0 to try.
        if (isBelow(full, root.lexical) && existingPartStaysBelow(full, root))
            return full;
        if (!absolute)
            break;
    }
    return QString();
}

QString ClUpdatePaths::resolveUnderInstallRoot(const QString &path) const
{
    const QString full = resolve(path);
    if (full.isEmpty() || !isBelow(full, installRoot()))
        return QString();
    // resolve() may have accepted the path through a settings base inside the install root, whose
    // links may lead to another area, so the links are checked again against the install root
    // itself.
    return existingPartStaysBelow(full, clRoots.at(0)) ? full : QString();
}

bool ClUpdatePaths::locate(const QString &absolutePath, int *rootIndex, QString *relativePath) const
{
    // The deepest root wins, so a settings base inside the install root keeps
    // its own index.
    int found = -1;
    for (int index = 0; index < clRoots.size(); ++index) {
        if (isBelow(absolutePath, clRoots.at(index).lexical)
            && (found < 0 || clRoots.at(index).lexical.size() > clRoots.at(found).lexical.size()))
            found = index;
    }
    if (found < 0)
        return false;
    *rootIndex = found;
    *relativePath = absolutePath.mid(clRoots.at(found).lexical.size() + 1);
    return true;
}

QString ClUpdatePaths::stagingFolder() const
{
    return installRoot() + QLatin1Char('/') + QLatin1String(STAGING_FOLDER);
}

bool ClUpdatePaths::isBareFileName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // and are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || hasControlCharacter(name)
        || name.toUtf8().size() > MAX_NAME_BYTES)
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

// The parts of a "/"-separated path without empty and "." parts; ok is false
// when a part is ".." or the first part is a drive.
QStringList ClUpdatePaths::cleanParts(const QString &path, bool *ok)
{
    QStringList parts;
    const QStringList raw = path.split(QLatin1Char('/'));
    for (const QString &part : raw) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // The drive test looks at the first kept part, so "/C:/x" and "./C:/x" are refused like
        // "C:/x".
        if (part == QLatin1String("..") || (parts.isEmpty() && isDrivePrefix(part))) {
            *ok = false;
            return {};
        }
        parts.append(part);
    }
    *ok = true;
    return parts;
}

// True when path lies strictly below folder (both clean and absolute).
bool ClUpdatePaths::isBelow(const QString &path, const QString &folder)
{
    // This folder already ends in its separator, so the general test below would look for a second
    // one.
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    // The separator test keeps "/opt/app2" from counting as below "/opt/app".
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// The deepest folder of the path's parents that exists, with its links
// resolved, must still be the root or lie below it.
bool ClUpdatePaths::existingPartStaysBelow(const QString &absolutePath, const Root &root) const
{
    QString folder = QFileInfo(absolutePath).path();
    // Callers have already found the path below root.lexical, so climbing parent by parent reaches
    // the root at the latest. exists() is false for a dangling link, hence the separate link test
    // that stops there instead of climbing past it.
    while (folder.size() > root.lexical.size()) {
        const QFileInfo info(folder);
        if (info.exists() || info.isSymLink())
            break;
        folder = info.path();
    }
    const QFileInfo info(folder);
    if (info.isSymLink() && !info.exists())
        return false; // a dangling link on the way
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    return canonical == root.canonical || isBelow(canonical, root.canonical);
}
