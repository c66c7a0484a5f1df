// Whole-file writes and the MD5 digests the updater checks files with.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// The MD5 digest of the bytes, lower-case hexadecimal.
QString md5HexDigest(const QByteArray &clData);

// Read and write for the owner only (0600): the files the updater keeps.
inline constexpr QFileDevice::Permissions PRIVATE_FILE_PERMISSIONS =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// The Unix mode of the permissions (the owner's, group's and others' bits).
int unixMode(QFileDevice::Permissions permissions);

// Replaces the file at the path with the bytes in one step through a new
// file that takes the path's place only once all the bytes reached the disk,
// so a failed write (a full disk) leaves the old file intact. A symbolic link
// or any other non-regular file at the path is replaced itself, never written
// through; a folder stays. With permissions the file gets them; without, an
// existing file keeps its own and a new one gets the process default.
bool saveWholeFile(const QString &strPath, const QByteArray &clData, QFileDevice::Permissions permissions = {});

// True when the file can be read whole and its MD5 digest is the given one
// (lower-case hexadecimal).
bool fileHasMd5(const QString &strPath, const QString &strHexDigest);
