// morvu-camsim: the simulated camera.
#include "camsim/firmware.h"
#include "camsim/net_doors.h"
#include "camsim/usb_door.h"
#include "camsim/xu_engine.h"
#include "platform/ks/ks_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <optional>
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

// Status 2: a bad option; status 3: a door that cannot be opened.
int fail(const QString &message, int status = 2)
{
    QTextStream(stderr) << "morvu-camsim: " << message << '\n';
    return status;
}

std::optional<quint16> portValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                                 std::optional<quint16> fallback, bool *ok)
{
    *ok = true;
    if (!parser.isSet(option))
        return fallback;
    const uint port = parser.value(option).toUInt(ok);
    *ok = *ok && port <= 65535;
    return quint16(port);
}

struct NetOptionSet {
    const QCommandLineOption &http, &rtsp, &net, &bind, &colour, &videoOnly, &tone;
};

bool readNetOptions(const QCommandLineParser &parser, const NetOptionSet &o, NetDoors::Options *net,
                    QString *error)
{
    bool ok = false;
    const bool usualPorts = parser.isSet(o.net);
    net->httpPort = portValue(parser, o.http, usualPorts ? std::optional<quint16>(80) : std::nullopt, &ok);
    if (!ok) {
        *error = QStringLiteral("--http takes a port number from 0 to 65535");
        return false;
    }
    net->rtspPort = portValue(parser, o.rtsp, usualPorts ? std::optional<quint16>(554) : std::nullopt, &ok);
    if (!ok) {
        *error = QStringLiteral("--rtsp takes a port number from 0 to 65535");
        return false;
    }
    net->address = parser.value(o.bind);
    if (QHostAddress(net->address).isNull()) {
        *error = QStringLiteral("--bind takes an IP address");
        return false;
    }
    if (parser.isSet(o.colour) && !net->scene.setColour(parser.value(o.colour))) {
        *error = QStringLiteral("--picture-color takes a colour as RRGGBB (hexadecimal)");
        return false;
    }
    net->scene.videoOnly = parser.isSet(o.videoOnly);
    net->scene.toneHz = parser.value(o.tone).toInt(&ok);
    if (!ok || net->scene.toneHz < 20 || net->scene.toneHz > 20000) {
        *error = QStringLiteral("--tone takes a pitch from 20 to 20000 Hz");
        return false;
    }
    return true;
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
    const QCommandLineOption httpOption(QStringLiteral("http"),
                                        QStringLiteral("Open the HTTP door on PORT (0: any free port)."),
                                        QStringLiteral("PORT"));
    const QCommandLineOption rtspOption(QStringLiteral("rtsp"),
                                        QStringLiteral("Open the RTSP door on PORT (0: any free port)."),
                                        QStringLiteral("PORT"));
    const QCommandLineOption netOption(QStringLiteral("net"),
                                       QStringLiteral("Open both network doors on their usual ports, 80 and 554."));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address of the network doors."),
                                        QStringLiteral("ADDR"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption colourOption(QStringLiteral("picture-color"),
                                          QStringLiteral("Show one solid colour instead of the test pattern."),
                                          QStringLiteral("RRGGBB"));
    const QCommandLineOption videoOnlyOption(QStringLiteral("video-only"),
                                             QStringLiteral("Stream pictures without sound over RTSP."));
    const QCommandLineOption toneOption(QStringLiteral("tone"),
                                        QStringLiteral("Pitch of the streamed sound in Hz (default 440)."),
                                        QStringLiteral("HZ"), QStringLiteral("440"));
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
                       pendingOption, faultOption, modeReadsOption, netOption, colourOption, videoOnlyOption,
                       toneOption});
    parser.process(app);

    NetDoors::Options net;
    QString error;
    if (!readNetOptions(parser, {httpOption, rtspOption, netOption, bindOption, colourOption, videoOnlyOption,
                                 toneOption},
                        &net, &error))
        return fail(error);
    const bool usbAsked = parser.isSet(usbOption);
    if (!usbAsked && !net.httpPort && !net.rtspPort)
        return fail(QStringLiteral("nothing to serve: give --usb, --http, --rtsp or --net"));

    QJsonObject state;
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

    NetDoors doors(&firmware);
    bool ok = false;
    XuEngine::Options options;
    options.pendingPolls = parser.value(pendingOption).toInt(&ok);
    if (!ok || options.pendingPolls < 0)
        return fail(QStringLiteral("--pending-polls takes a number of 0 or more"));
    XuEngine engine(
        [&firmware, &doors](const QByteArray &request) {
            const Answer answer = firmware.answer(QStringLiteral("usb"), request);
            doors.afterRequest();
            return answer;
        },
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
    if (usbAsked && !usb.plug(QString::fromLocal8Bit(folder), name, &error))
        return fail(error);
    if ((net.httpPort || net.rtspPort) && !doors.open(net, &error))
        return fail(error, 3);

    quitOnSignals(&app);
    if (usbAsked)
        QTextStream(stdout) << "morvu-camsim: usb plugged in at " << usb.socketPath() << Qt::endl;
    const int rc = app.exec();
    usb.unplug();
    return rc;
}
