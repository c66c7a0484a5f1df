// MorvuUSBViewer: the live picture and sound of a camera attached over USB.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QResource>
#include <QScreen>
#include <QStringList>

#include "common/app_startup.h"
#include "common/program_files.h"
#include "usb_viewer/cl_uvc_stream_widget.h"
#include "usb_viewer/usb_viewer_startup.h"
#include "usb_viewer/usb_viewer_texts.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    applyUsbViewerStyle(app, scale);

    initApplication(QStringLiteral(":/help/icon"), QStringList{QStringLiteral("imageformats")}, QString());
    installTranslatorFor(QStringLiteral(":/lang/%1"), QString());

    QCoreApplication::setApplicationName(trCommon(TEXT_USB_APPLICATION_NAME));
    QCoreApplication::setApplicationVersion(QLatin1String(USB_VIEWER_VERSION));

    // Found where the program is installed, whatever the current folder; a
    // missing file is fine.
    QResource::registerResource(programDataFile(QStringLiteral("Movie1")));

    auto *window = new ClUvcStreamWidget();
    window->setWindowTitle(usbViewerPlainTitle());
    window->setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    // The first camera scan, before the window is shown.
    window->initialize();

    prepareUsbViewerWindow(window);
    restoreWindowGeometry(window);

    const int exitCode = app.exec();
    delete window;
    return exitCode;
}
