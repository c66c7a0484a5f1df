/*
 * Hashes data in memory or on disk and hands whole-file replacement to the platform layer.
 */
#include "common/whole_file.h"

#include "platform/system/system.h"

#include <QCryptographicHash>
#include <QFile>

QString md5HexDigest(const QByteArray &clData)
{
    return QString::fromLatin1(QCryptographicHash::hash(clData, QCryptographicHash::Md5).toHex());
}

int unixMode(QFileDevice::Permissions permissions)
{
    const int bits = int(permissions);
    // Qt keeps one hex digit per class, Unix three bits: 0x6644 becomes 0644. The separate user
    // digit (0x0700) is ignored.
    return ((bits & 0x7000) >> 6) | ((bits & 0x0070) >> 1) | (bits & 0x0007);
}

bool saveWholeFile(const QString &strPath, const QByteArray &clData, QFileDevice::Permissions permissions)
{
    // Empty permissions are passed on as -1, meaning no mode was requested.
    return platform::replaceFile(strPath, clData, permissions ? unixMode(permissions) : -1);
}

bool fileHasMd5(const QString &strPath, const QString &strHexDigest)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash digest(QCryptographicHash::Md5);
    return digest.addData(&file) && QString::fromLatin1(digest.result().toHex()) == strHexDigest;
}
