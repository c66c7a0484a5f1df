// Reading a device interface path: the USB ids after "vid_" and "pid_", and the
// instance key that ties the sound input and the picture of one camera together.
#pragma once

#include <QString>

#include <optional>

namespace devicepath {

// The four characters after the first occurrence of marker (case-sensitive),
// read as a hexadecimal 16-bit number; none when the marker is missing or the
// four characters are not a hexadecimal number.
std::optional<quint16> idAfter(const QString &path, const QString &marker);

inline std::optional<quint16> vendorId(const QString &path) { return idAfter(path, QStringLiteral("vid_")); }
inline std::optional<quint16> productId(const QString &path) { return idAfter(path, QStringLiteral("pid_")); }

// The path split at "#" (empty parts kept), its third part split at "&", the
// second piece of that; none when either split has too few parts.
std::optional<QString> instanceKey(const QString &path);

} // namespace devicepath
