#include "common/whole_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString md5HexDigest(const QByteArray &clData)
{
    return QString::fromLatin1(QCryptographicHash::hash(clData, QCryptographicHash::Md5).toHex());
}

bool saveWholeFile(const QString &strPath, const QByteArray &clData, QFileDevice::Permissions permissions)
{
    // The save file would write to a link's target: the link goes first.
    const QFileInfo existing(strPath);
    if (existing.isSymLink()) {
        if (!QFile::remove(strPath))
            return false;
    } else if (existing.exists() && !existing.isFile()) {
        // A pipe or a device is replaced like a link; a folder stays.
        if (existing.isDir() || !QFile::remove(strPath))
            return false;
    }
    QSaveFile file(strPath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (permissions && !file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(clData) != clData.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool fileHasMd5(const QString &strPath, const QString &strHexDigest)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash digest(QCryptographicHash::Md5);
    return digest.addData(&file) && QString::fromLatin1(digest.result().toHex()) == strHexDigest;
}
