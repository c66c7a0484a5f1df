// MorvuWiFiViewer: the camera's live picture and sound over Wi-Fi.
#include <QApplication>
#include <QIcon>
#include <QResource>
#include <QStringList>

#include "common/app_startup.h"
#include "common/program_files.h"
#include "common/common_resources.h"
#include "wifi_viewer/cl_stream_widget.h"
#include "wifi_viewer/wifi_settings.h"
#include "wifi_viewer/wifi_startup.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initCommonResources();
    Q_INIT_RESOURCE(wifi_viewer);

    const double scale = wifiViewerScale();
    applyWifiViewerStyle(app, scale);

    initApplication(QStringLiteral(":/help/icon"), QStringList{QStringLiteral("imageformats")}, QString());
    installTranslatorFor(QStringLiteral(":/lang/%1"), QString());

    QCoreApplication::setApplicationName(wifiViewerName());
    QCoreApplication::setApplicationVersion(QLatin1String(WIFI_VIEWER_VERSION));

    // Found where the program is installed, whatever the current folder; a
    // missing file is fine.
    QResource::registerResource(programDataFile(QStringLiteral("Movie1")));

    auto *window = new ClStreamWidget();
    window->setWindowTitle(wifiViewerTitle());
    window->setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    window->initialize();

    finishWifiViewerWindow(window);
    restoreWindowGeometry(window);

    const int exitCode = app.exec();
    // Ends a stream still running and waits for its decoder thread.
    delete window;
    return exitCode;
}
