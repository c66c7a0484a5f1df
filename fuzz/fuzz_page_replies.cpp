// The setting tool's pages reading the camera's JSON-RPC replies: the page
// framework's reply parsing, then the settings overview's and the Wi-Fi mode
// page's reply handlers, with the message boxes they open closed at once.
//
// Input: a set-up byte (bit 0: Wi-Fi mode page instead of the overview; the
// other bits pick the page record), then one reply per line: the first byte
// names the method the reply answers ("a" the first step of the overview's
// chain, "b" the second, ...), the rest is the reply text.
#include "fuzz/fuzz_support.h"
#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "gravik_tool/pages_network/cl_wifi_mode_widget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace {

// The methods whose replies the pages read, and two they do not know.
const QStringList METHODS{
    QStringLiteral("getFlip"), QStringLiteral("getProductionNumber"), QStringLiteral("getFWVersion"),
    QStringLiteral("getModelName"), QStringLiteral("getProductName"), QStringLiteral("getSystemParamLimit"),
    QStringLiteral("getNTPSetting"), QStringLiteral("getMultiFunction"), QStringLiteral("getWiFiEnable"),
    QStringLiteral("getEncodeConfig"), QStringLiteral("getRecordConfig"), QStringLiteral("getWiFiStreamType"),
    QStringLiteral("getWiFiMode"), QStringLiteral("setMultiFunction"), QStringLiteral("getAPModeAPConfig"),
    QStringLiteral("getAPModeIPConfig"), QStringLiteral("getNetworkSettings"), QStringLiteral("getStreamFormat"),
    QStringLiteral("getMACAddress"), QStringLiteral("getWifiQuality"), QStringLiteral("getWebRTCAutoResponse"),
    QStringLiteral("setWiFiMode"), QStringLiteral("unknownMethod"), QString()};

// Timers long enough never to fire while a message box's loop runs.
constexpr int kNeverMs = 600000;

// Closes every dialog as soon as it is shown.
class DialogCloser : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QDialog *>(watched))
                QTimer::singleShot(0, dialog, [dialog] { dialog->done(0); });
        }
        return false;
    }
};

class ReplyReader : public ClBaseWidget {
public:
    using ClBaseWidget::parseReply;
    using ClBaseWidget::Reply;
    using ClBaseWidget::ReplyKind;
};

// The page framework's promises about one reply record.
void checkParsed(const EL_CMD &cmd)
{
    const ReplyReader::Reply reply = ReplyReader::parseReply(cmd);
    fuzz::check(reply.method == cmd.value(QStringLiteral("METHOD")).toString(), "method of the record");
    switch (reply.kind) {
    case ReplyReader::ReplyKind::Error:
        fuzz::check(reply.object.contains(QStringLiteral("error")), "an error reply holds an error");
        break;
    case ReplyReader::ReplyKind::NoAnswer:
        fuzz::check(reply.object.isEmpty(), "no answer is an empty object");
        break;
    case ReplyReader::ReplyKind::Answer:
        fuzz::check(!reply.object.isEmpty() && !reply.object.contains(QStringLiteral("error")), "an answer");
        break;
    }
}

stAppInfo pageRecord(uint8_t setup)
{
    stAppInfo info;
    info.serialNumber = QStringLiteral("SN0001");
    info.firmwareVersion = (setup & 0x02) ? QStringLiteral("4.0.0[a]") : QStringLiteral("3.2.1[b]");
    info.wifiEnabled = setup & 0x04;
    info.wifiMode = (setup >> 3) & 0x03;
    info.wifiModeMax = (setup & 0x20) ? 3 : 1;
    info.multiFunctionKnown = setup & 0x40;
    info.multiFunction = (setup & 0x80) ? 1 : 0;
    return info;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication(true);
    static DialogCloser closer;
    qApp->installEventFilter(&closer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t setup = in.byte();

    std::unique_ptr<ClBaseWidget> page;
    if (setup & 0x01) {
        ClWifiModeWidget::Timings timings;
        timings.stepMs = kNeverMs;
        timings.finishMs = kNeverMs;
        auto *wifiMode = new ClWifiModeWidget(nullptr, timings);
        page.reset(wifiMode);
        wifiMode->setAppInfo(pageRecord(setup));
        wifiMode->slotBtnNext();
    } else {
        page.reset(new ClSettingWidget(nullptr, kNeverMs));
        page->setAppInfo(pageRecord(setup));
    }

    for (const QByteArray &line : fuzz::lines(in.rest(), 64)) {
        EL_CMD cmd;
        cmd.insert(QStringLiteral("CMD"), QVariant::fromValue(CMD_JSONRPC()));
        const QString method = line.isEmpty() ? QString() : METHODS.at(uint8_t(line[0] - 'a') % METHODS.size());
        cmd.insert(QStringLiteral("METHOD"), method);
        cmd.insert(QStringLiteral("RESULT"), line.mid(1));
        checkParsed(cmd);
        page->slotRecvCommand(cmd);
    }
    page->stopPendingRequests();
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
