#include "platform/system/system.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace platform {

QString localAppDataFolder()
{
    // The application name only, whatever organization name is set.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString application = QCoreApplication::applicationName();
    if (!application.isEmpty())
        folder += QLatin1Char('/') + application;
    return folder;
}

QString roamingAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace platform
