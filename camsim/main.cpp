// morvu-camsim: the simulated camera.
#include "camsim/firmware.h"
#include "camsim/net_doors.h"
#include "camsim/usb_door.h"
#include "camsim/xu_engine.h"
#include "platform/ks/ks_sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of the socket pair that carries a signal into the event loop: the handler writes to
// end 0, the notifier made in quitOnSignals watches end 1. They are global because a signal
// handler is given no context pointer.
int g_signalFds[2] = {-1, -1};

// Runs in signal context, where Qt calls such as quit() are not allowed but write() is. The byte
// only makes the other end readable; its value carries no meaning.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so the camera is unplugged cleanly.
void quitOnSignals(QCoreApplication *app)
{
    // Without the pair no handler is installed, and the three signals keep the action they had
    // before.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    // The handlers go in last: a signal caught before the pair exists would be written to
    // descriptor -1 and lost.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

// Status 2: a bad option; status 3: a door that cannot be opened.
int fail(const QString &message, int status = 2)
{
    // The temporary stream flushes when it is destroyed at the end of this statement, so a plain
    // newline is enough. Returning the status lets main report and leave in one "return
    // fail(...)".
    QTextStream(stderr) << "morvu-camsim: " << message << '\n';
    return status;
}

// Yields the fallback, with ok true, when the option was not given; an empty fallback therefore
// means the door stays closed. When ok comes back false the returned number means nothing and must
// not be used.
std::optional<quint16> portValue(const QCommandLineParser &parser, const QCommandLineOption &option,
                                 std::optional<quint16> fallback, bool *ok)
{
    *ok = true;
    if (!parser.isSet(option))
        return fallback;
    // Parsed as a full uint so that the range check sees the real number: 70000 fails here,
    // whereas cut to 16 bits first it would pass as port 4464.
    const uint port = parser.value(option).toUInt(ok);
    *ok = *ok && port <= 65535;
    return quint16(port);
}

// Filled by position in main, and the members share one type, so swapping two of them still
// compiles and reads the wrong option. The references bind to main's option objects, which must
// outlive the set.
struct NetOptionSet {
    const QCommandLineOption &http, &rtsp, &net, &bind, &colour, &videoOnly, &tone;
};

// Stops at the first bad option with its message in error. The fields before it are already
// written by then, so net is not to be used after false.
bool readNetOptions(const QCommandLineParser &parser, const NetOptionSet &o, NetDoors::Options *net,
                    QString *error)
{
    bool ok = false;
    const bool usualPorts = parser.isSet(o.net);
    // An explicit port wins over the one --net implies: "--net --http 8080" gives HTTP on 8080 and
    // RTSP on 554, and "--http 8080" alone leaves RTSP closed.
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
    // QHostAddress parses literal addresses and looks up no names, so "localhost" is refused. The
    // check also runs when only USB is asked for; the default address passes it.
    if (QHostAddress(net->address).isNull()) {
        *error = QStringLiteral("--bind takes an IP address");
        return false;
    }
    if (parser.isSet(o.colour) && !net->scene.setColour(parser.value(o.colour))) {
        *error = QStringLiteral("--picture-color takes a colour as RRGGBB (hexadecimal)");
        return false;
    }
    net->scene.videoOnly = parser.isSet(o.videoOnly);
    // The parser supplies "440" when the option is absent, so this path needs no separate default.
    // A bad pitch is refused even together with --video-only.
    net->scene.toneHz = parser.value(o.tone).toInt(&ok);
    if (!ok || net->scene.toneHz < 20 || net->scene.toneHz > 20000) {
        *error = QStringLiteral("--tone takes a pitch from 20 to 20000 Hz");
        return false;
    }
    return true;
}

// "1,1,2" -> {1, 1, 2}; false for anything but whole numbers separated by commas.
bool parseStateList(const QString &text, QVector<int> *states)
{
    // Empty parts are kept by split and fail toInt, so "", "1,,2" and "1,2," are all refused,
    // while spaces around a number are trimmed. On failure the numbers read so far stay in the
    // list.
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int state = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        states->append(state);
    }
    return true;
}

// A reply that carries a result (the firmware carried the request out).
bool isSuccessReply(const Answer &answer)
{
    // Text that is not a JSON object parses to an empty object and so counts as no success, as
    // does an error reply without a "result" member.
    return answer.kind == Answer::Reply
           && QJsonDocument::fromJson(answer.text).object().contains(QLatin1String("result"));
}

// A camera restarts after a factory reset: some time after its answer it is
// unplugged, and plugged in again a while later.
class Restarter {
public:
    Restarter(UsbDoor *usb, QString folder, QString name, int unplugMs, int offMs)
        : m_usb(usb), m_folder(std::move(folder)), m_name(std::move(name)), m_unplugMs(unplugMs), m_offMs(offMs)
    {
    }

    // Starts at most one restart at a time: a further reset answered before the camera is plugged
    // back changes nothing. A negative unplug delay turns restarts off. With the defaults of 1000
    // and 3000 ms the camera goes away one second after the reset and returns about four seconds
    // after it.
    void afterReset()
    {
        if (m_unplugMs < 0 || m_restarting)
            return;
        m_restarting = true;
        // The timer makes the unplugging run from the event loop, even at 0 ms, and not inside the
        // engine callback that called afterReset. The lambda holds a bare this, so the Restarter
        // must live as long as the loop runs.
        QTimer::singleShot(m_unplugMs, [this] {
            m_usb->unplug();
            QTextStream(stdout) << "morvu-camsim: usb unplugged for a restart" << Qt::endl;
            QTimer::singleShot(m_offMs, [this] { plugBack(); });
        });
    }

private:
    void plugBack()
    {
        // Cleared before plugging in, so that a later reset can start a new restart whether or not
        // this attempt succeeds.
        m_restarting = false;
        QString error;
        if (!m_usb->plug(m_folder, m_name, &error)) {
            QTextStream(stderr) << "morvu-camsim: " << error << '\n';
            return;
        }
        // Qt::endl flushes, so a program reading this output through a pipe sees the line at once.
        QTextStream(stdout) << "morvu-camsim: usb plugged in at " << m_usb->socketPath() << Qt::endl;
    }

    UsbDoor *m_usb;
    QString m_folder;
    QString m_name;
    int m_unplugMs;
    int m_offMs;
    bool m_restarting = false;
};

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
    const QCommandLineOption pairingOption(QStringLiteral("bt-pairing-states"),
                                           QStringLiteral("States getBTPairingState reports, one per read, after "
                                                          "each execBTPairing before its outcome (e.g. 1,1,1)."),
                                           QStringLiteral("LIST"));
    const QCommandLineOption resetUnplugOption(QStringLiteral("reset-unplug-ms"),
                                               QStringLiteral("After an answered factoryReset over USB, unplug "
                                                              "after MS milliseconds (-1: never; default 1000)."),
                                               QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption resetOffOption(QStringLiteral("reset-off-ms"),
                                            QStringLiteral("How long the restarting camera stays unplugged "
                                                           "(default 3000)."),
                                            QStringLiteral("MS"), QStringLiteral("3000"));
    parser.addOptions({usbOption, usbNameOption, httpOption, rtspOption, bindOption, stateOption, logOption,
                       pendingOption, faultOption, modeReadsOption, netOption, colourOption, videoOnlyOption,
                       toneOption, pairingOption, resetUnplugOption, resetOffOption});
    // Ends the process itself for --help and for options it does not know; below this point only
    // the values remain to be checked.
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
        // Replaces the value from the state file, and has to happen before the Firmware is built
        // from this object.
        state.insert(QStringLiteral("wifi_mode_apply_reads"), reads);
    }

    bool ok = false;
    Firmware firmware(state);
    if (parser.isSet(pairingOption)) {
        QVector<int> states;
        if (!parseStateList(parser.value(pairingOption), &states))
            return fail(QStringLiteral("--bt-pairing-states takes whole numbers separated by commas"));
        firmware.model().setPairingScript(states);
    }
    // Always has a value, "1000" by default. The -1 let through by the check reaches Restarter,
    // where it means no restart.
    const int resetUnplugMs = parser.value(resetUnplugOption).toInt(&ok);
    if (!ok || resetUnplugMs < -1)
        return fail(QStringLiteral("--reset-unplug-ms takes -1 or a number of milliseconds"));
    const int resetOffMs = parser.value(resetOffOption).toInt(&ok);
    if (!ok || resetOffMs < 0)
        return fail(QStringLiteral("--reset-off-ms takes a number of milliseconds"));
    // The specs are added in command-line order, which is the order the option's help promises for
    // applying them.
    for (const QString &spec : parser.values(faultOption)) {
        if (!firmware.faults().add(spec, &error))
            return fail(error);
    }
    if (parser.isSet(logOption) && !firmware.setLog(parser.value(logOption), &error))
        return fail(error);

    // Built with both doors closed, because the engine callback below refers to it. Until open()
    // makes an RTSP door, its afterRequest does nothing.
    NetDoors doors(&firmware);
    XuEngine::Options options;
    options.pendingPolls = parser.value(pendingOption).toInt(&ok);
    if (!ok || options.pendingPolls < 0)
        return fail(QStringLiteral("--pending-polls takes a number of 0 or more"));
    // Declared empty here to break a circle: the engine callback needs the restarter, the
    // restarter needs the USB door, and that door needs the engine. The callback captures the
    // pointer by reference and tests it, so it works before and after the pointer is filled.
    std::unique_ptr<Restarter> restarter;
    XuEngine engine(
        [&firmware, &doors, &restarter](const QByteArray &request) {
            // The firmware answers first, since afterRequest compares the stream with the state
            // the request leaves behind.
            const Answer answer = firmware.answer(QStringLiteral("usb"), request);
            doors.afterRequest();
            // Only a reset that succeeded restarts the camera; one answered with an error leaves
            // it plugged in. Resets arriving over HTTP do not pass through this callback and cause
            // no restart.
            if (restarter && Firmware::methodOf(request) == QLatin1String("factoryReset") && isSuccessReply(answer))
                restarter->afterReset();
            return answer;
        },
        options);

    char folder[4096];
    if (ks_sim_folder(folder, sizeof folder) < 0)
        return fail(QStringLiteral("the simulated-camera folder name is too long"));
    // The process number keeps simulators running side by side from claiming the same default port
    // name.
    const QString name = parser.isSet(usbNameOption)
                             ? parser.value(usbNameOption)
                             : QStringLiteral("camsim-%1").arg(QCoreApplication::applicationPid());
    // The name is joined to the simulator folder by the USB door, so a slash would point to
    // another place. It is checked even without --usb.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return fail(QStringLiteral("--usb-name must be a plain name"));

    const QJsonObject identity{{QStringLiteral("friendlyName"), QStringLiteral("Morvu Camera")},
                               {QStringLiteral("vendorId"), QStringLiteral("09a1")},
                               {QStringLiteral("productId"), QStringLiteral("0208")},
                               {QStringLiteral("port"), name}};
    UsbDoor usb(&engine, identity);
    if (usbAsked)
        restarter =
            std::make_unique<Restarter>(&usb, QString::fromLocal8Bit(folder), name, resetUnplugMs, resetOffMs);
    if (usbAsked && !usb.plug(QString::fromLocal8Bit(folder), name, &error))
        return fail(error);
    if ((net.httpPort || net.rtspPort) && !doors.open(net, &error))
        return fail(error, 3);

    // A signal arriving between this call and exec() is not lost: its byte waits in the socket
    // pair until the loop runs the notifier.
    quitOnSignals(&app);
    // Printed after the handlers are in place, so whoever waits for this line can send SIGTERM
    // straight away and still get an orderly end.
    if (usbAsked)
        QTextStream(stdout) << "morvu-camsim: usb plugged in at " << usb.socketPath() << Qt::endl;
    const int rc = app.exec();
    // Also reached when USB was never asked for, or while a restart has the camera unplugged, so
    // unplug() must accept a camera that is not plugged in.
    usb.unplug();
    return rc;
}
