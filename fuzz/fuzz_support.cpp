#include "fuzz/fuzz_support.h"

#include <QApplication>
#include <QCoreApplication>

namespace fuzz {

void ensureApplication(bool windowed)
{
    if (QCoreApplication::instance())
        return;
    // The toolkit's warnings (a message box on the offscreen platform, say)
    // only slow the fuzzer down and bury its report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application objects keep argc and argv for their lifetime.
    static int argc = 1;
    static char name[] = "morvu-fuzz";
    static char *argv[] = {name, nullptr};
    if (windowed)
        new QApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
}

} // namespace fuzz
