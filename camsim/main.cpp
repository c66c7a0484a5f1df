// morvu-camsim: the simulated camera.
#include "camsim/firmware.h"
#include "camsim/usb_door.h"
#include "camsim/xu_engine.h"
#include "platform/ks/ks_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so the camera is unplugged cleanly.
void quitOnSignals(QCoreApplication *app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

int fail(const QString &message)
{
    QTextStream(stderr) << "morvu-camsim: " << message << '\n';
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvu-camsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The simulated Morvu camera."));
    parser.addHelpOption();
    const QCommandLineOption usbOption(QStringLiteral("usb"), QStringLiteral("Plug the camera in over USB."));
    const QCommandLineOption usbNameOption(QStringLiteral("usb-name"),
                                           QStringLiteral("Name of the USB port (default camsim-PID)."),
                                           QStringLiteral("NAME"));
    const QCommandLineOption httpOption(QStringLiteral("http"), QStringLiteral("Serve HTTP on PORT."),
                                        QStringLiteral("PORT"));
    const QCommandLineOption rtspOption(QStringLiteral("rtsp"), QStringLiteral("Serve RTSP on PORT."),
                                        QStringLiteral("PORT"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address of the network doors."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("Initial camera state (JSON)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Log every request received, one JSON line each."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption pendingOption(QStringLiteral("pending-polls"),
                                           QStringLiteral("Status reads answering pending per request."),
                                           QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Inject a fault: METHOD:KIND[*COUNT], METHOD a name or *, "
                                                        "KIND one of empty, error=CODE[,MESSAGE], pending, "
                                                        "reject, fail, ok. Repeatable; applied in order."),
                                         QStringLiteral("METHOD:KIND"));
    const QCommandLineOption modeReadsOption(QStringLiteral("wifi-mode-apply-reads"),
                                             QStringLiteral("Reads of getWiFiMode that still report the old mode "
                                                            "after setWiFiMode (overrides the state file)."),
                                             QStringLiteral("N"));
    parser.addOptions({usbOption, usbNameOption, httpOption, rtspOption, bindOption, stateOption, logOption,
                       pendingOption, faultOption, modeReadsOption});
    parser.process(app);

    if (parser.isSet(httpOption) || parser.isSet(rtspOption))
        return fail(QStringLiteral("the HTTP and RTSP doors are not available in this build"));
    if (!parser.isSet(usbOption))
        return fail(QStringLiteral("nothing to serve: give --usb"));

    QJsonObject state;
    QString error;
    if (parser.isSet(stateOption) && !CameraModel::loadStateFile(parser.value(stateOption), &state, &error))
        return fail(error);
    if (parser.isSet(modeReadsOption)) {
        bool ok = false;
        const int reads = parser.value(modeReadsOption).toInt(&ok);
        if (!ok || reads < 0)
            return fail(QStringLiteral("--wifi-mode-apply-reads takes a number of 0 or more"));
        state.insert(QStringLiteral("wifi_mode_apply_reads"), reads);
    }

    Firmware firmware(state);
    for (const QString &spec : parser.values(faultOption)) {
        if (!firmware.faults().add(spec, &error))
            return fail(error);
    }
    if (parser.isSet(logOption) && !firmware.setLog(parser.value(logOption), &error))
        return fail(error);

    bool ok = false;
    XuEngine::Options options;
    options.pendingPolls = parser.value(pendingOption).toInt(&ok);
    if (!ok || options.pendingPolls < 0)
        return fail(QStringLiteral("--pending-polls takes a number of 0 or more"));
    XuEngine engine([&firmware](const QByteArray &request) { return firmware.answer(QStringLiteral("usb"), request); },
                    options);

    char folder[4096];
    if (ks_sim_folder(folder, sizeof folder) < 0)
        return fail(QStringLiteral("the simulated-camera folder name is too long"));
    const QString name = parser.isSet(usbNameOption)
                             ? parser.value(usbNameOption)
                             : QStringLiteral("camsim-%1").arg(QCoreApplication::applicationPid());
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return fail(QStringLiteral("--usb-name must be a plain name"));

    const QJsonObject identity{{QStringLiteral("friendlyName"), QStringLiteral("Morvu Camera")},
                               {QStringLiteral("vendorId"), QStringLiteral("09a1")},
                               {QStringLiteral("productId"), QStringLiteral("0208")},
                               {QStringLiteral("port"), name}};
    UsbDoor usb(&engine, identity);
    if (!usb.plug(QString::fromLocal8Bit(folder), name, &error))
        return fail(error);

    quitOnSignals(&app);
    QTextStream(stdout) << "morvu-camsim: usb plugged in at " << usb.socketPath() << Qt::endl;
    const int rc = app.exec();
    usb.unplug();
    return rc;
}
