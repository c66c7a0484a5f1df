/*
 * Resets the page-state record by assigning a default-constructed one, and defines the key-mode
 * name table.
 */
#include "gravik_tool/app_info.h"

void resetAppInfo(stAppInfo &info)
{
    info = stAppInfo();
}

const QStringList SECURITY_NAMES = {
    QStringLiteral("Open"),
    QStringLiteral("WEP"),
    QStringLiteral("WPAPSK_TKIP"),
    QStringLiteral("WPAPSK2_TKIP"),
    QStringLiteral("WPAPSK_AES"),
    QStringLiteral("WPAPSK2_AES"),
};
