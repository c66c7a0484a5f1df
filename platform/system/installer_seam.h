// What the package installer hand-off asks of the system, opened up so that a
// test can put recording stand-ins in place of the real tools.
#pragma once

#include "platform/system/system.h"

namespace platform {

// From now on startPackageInstaller chooses among these tools in place of the
// system's (systemPackageInstallerTools()).
void setPackageInstallerTools(const PackageInstallerTools &tools);

// The file the sim backend records hand-offs in: <sim folder>/installer.log.
QString simInstallerLogPath();

} // namespace platform
