/*
 * Cuts ids and the instance key out of a path by plain text search and splitting, giving none when
 * the path has another shape.
 */
#include "usb_viewer/device_path.h"

#include <QStringList>

namespace devicepath {

std::optional<quint16> idAfter(const QString &path, const QString &marker)
{
    const int at = path.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QString digits = path.mid(at + marker.size(), 4);
    // mid() returns fewer characters near the end of the path.
    if (digits.size() != 4)
        return std::nullopt;
    quint16 id = 0;
    for (const QChar c : digits) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            return std::nullopt;
        // Four digits cannot overflow 16 bits: "04b2" runs through 0, 4, 75 and 1202.
        id = quint16(id * 16 + digit);
    }
    return id;
}

std::optional<QString> instanceKey(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('#'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const QStringList pieces = parts.at(2).split(QLatin1Char('&'), Qt::KeepEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return pieces.at(1);
}

} // namespace devicepath
