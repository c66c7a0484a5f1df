// Tarnex ends every process of the current user whose image name equals its
// argument, then exits. It shows nothing, writes nothing, waits for nothing,
// and its exit status is 0 in every case.
//
// The argument is the whole command-line text after the program's own name:
// the elements the starter passed are joined with one blank and taken as they
// are, quotes and surrounding blanks included. The comparison is exact: same
// letter case, whole name.

#include "platform/system/system.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>

namespace {

QByteArray commandLineText(int argc, char **argv)
{
    QByteArray text;
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            text += ' ';
        text += argv[index];
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray text = commandLineText(argc, argv);
    const QString imageName = QFile::decodeName(text);
    // A text that does not decode exactly could name another image.
    if (imageName.isEmpty() || QFile::encodeName(imageName) != text)
        return 0;

    QList<platform::ProcessEntry> matches;
    if (!platform::findProcessesByImageName(imageName, &matches))
        return 0;

    // This program itself is left out: it ends right after the scan anyway,
    // and ending it first would leave the rest of the list running.
    const qint64 self = QCoreApplication::applicationPid();
    for (const platform::ProcessEntry &entry : qAsConst(matches)) {
        if (entry.processId != self)
            platform::terminateProcess(entry); // failures are silent
    }
    return 0;
}
