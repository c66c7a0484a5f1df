// MorvuGravikTool: the camera setting tool.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QResource>
#include <QStringList>

#include "common/app_startup.h"
#include "common/program_files.h"
#include "common/cl_app_check.h"
#include "common/common_resources.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/gravik_startup.h"

namespace {

void showInstanceRefusal(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    box.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initCommonResources();

    const double scale = screenScale();
    applyApplicationStyle(app, scale);

    initApplication(QStringLiteral(":/help/icon"), QStringList{QStringLiteral("imageformats")}, QString());
    installTranslatorFor(QStringLiteral(":/lang/%1"), QString());

    QCoreApplication::setApplicationName(applicationDisplayName());
    QCoreApplication::setApplicationVersion(QString::fromLatin1(GRAVIK_VERSION));

    // Kept until main returns: it holds the instance lock.
    ClAppCheck appCheck;
    const int check = appCheck.checkInstance(QString::fromLatin1(GRAVIK_INSTANCE_NAME));
    if (check != 0) {
        showInstanceRefusal(instanceMessage(check));
        return -1;
    }

    // Found where the program is installed, whatever the current folder; a
    // missing file is fine.
    QResource::registerResource(programDataFile(QStringLiteral("Movie1")));

    auto *window = new ClMainWidget();
    window->setWindowTitle(mainWindowTitle());
    window->setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));

    // The first camera search: with the camera attached, the menu waits and
    // opens the overview before the window is shown.
    window->initialize();

    finishMainWindow(window, scale);
    restoreWindowGeometry(window);

    const int exitCode = app.exec();
    delete window;
    return exitCode;
}
