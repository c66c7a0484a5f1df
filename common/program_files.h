// Where a program finds the files that come with it, whatever the current
// folder. Installed, they lie in the package's own folders, found from the
// program's folder (<prefix>/bin): the data ("Movie1", the program-folder
// "setting.ini", "MorvuWiFiViewer.ini") in <prefix>/share/morvu and the helper
// programs (Tarnex) in <prefix>/libexec/morvu. Where such a folder is missing
// (the build tree, where everything lies in bin/) the program's own folder
// takes its place.
#pragma once

#include <QString>

// The folder of the program's data files, without a final "/".
QString programDataFolder();
// The folder of the suite's helper programs, without a final "/".
QString programHelperFolder();
// programDataFolder() + "/" + name.
QString programDataFile(const QString &name);
