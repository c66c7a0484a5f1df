// Where the standalone updater may write and delete. Every path an update
// description names must lie below the install root (the updater's current
// directory) or below a folder that a local setting names, and such a
// settings base counts only inside the areas the program itself allows (the
// install root and those added with addAllowedArea), so a setting that an
// earlier update wrote cannot widen what a later one reaches; absolute paths
// elsewhere, ".." parts, drive prefixes and control characters are refused.
// The check resolves the symbolic links of the folders that already exist, so
// a link cannot lead a path out of its root; the last part of a path is never
// resolved, because the updater acts on a link itself, never on its target.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class ClUpdatePaths {
public:
    // The staging folder below the install root.
    static constexpr const char STAGING_FOLDER[] = "tmp";

    // rootFolder: the install root; made absolute and resolved at once.
    explicit ClUpdatePaths(const QString &rootFolder);

    // Adds an existing folder (absolute, not the file-system root) in which
    // settings bases may lie, besides the install root. False when refused.
    bool addAllowedArea(const QString &folder);

    // Adds a folder named by a local setting as a further root. Refused
    // (false) unless it is an existing directory given as an absolute path
    // other than the file-system root, which resolves (links followed) to the
    // install root or an allowed area or to a folder below one.
    bool addSettingsBase(const QString &folder);

    // A description path ("\" or "/" separators) resolved to a clean absolute
    // path below a root; empty when refused. A relative path is taken below
    // the install root, an absolute one must lie below a settings base.
    QString resolve(const QString &path) const;

    // Like resolve(), and the result must lie below the install root.
    QString resolveUnderInstallRoot(const QString &path) const;

    // For an accepted absolute path: its root's index (0 the install root,
    // 1.. the settings bases in order of adding) and its path below that root.
    // False when the path lies below no root.
    bool locate(const QString &absolutePath, int *rootIndex, QString *relativePath) const;

    QString installRoot() const { return clRoots.value(0).lexical; }
    QString stagingFolder() const;

    // The longest single name taken, in UTF-8 bytes: what file systems hold.
    static constexpr int MAX_NAME_BYTES = 255;

    // A description text that names a single file: no folder part, no "..",
    // no drive prefix, no control character and at most MAX_NAME_BYTES long.
    static bool isBareFileName(const QString &name);

private:
    struct Root {
        QString lexical;   // clean absolute path as given
        QString canonical; // with symbolic links resolved
    };

    static QStringList cleanParts(const QString &path, bool *ok);
    static bool isBelow(const QString &path, const QString &folder);
    bool existingPartStaysBelow(const QString &absolutePath, const Root &root) const;

    QList<Root> clRoots;
    QStringList clAllowedAreas; // canonical paths
};
