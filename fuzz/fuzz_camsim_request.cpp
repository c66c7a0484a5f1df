// The simulated camera reading the requests the programs send: its
// extension-unit frame engine and its JSON-RPC request handling, over a
// sequence of requests so that writes reach the reads after them.
//
// Input: a set-up byte (bit 0: through the extension unit's request frame
// instead of the HTTP door; bits 1-2: pending status reads per reply), then
// one request per line. Through the unit the first byte of a line is the
// frame's length byte and the rest its payload.
#include "camsim/camera_model.h"
#include "camsim/firmware.h"
#include "camsim/xu_engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/ks/xu_protocol.h"

#include <QJsonDocument>

namespace {

KsNodeProperty unitProperty(uint32_t selector, uint32_t flags)
{
    return KsNodeProperty{XU_CAMERA_UNIT, selector, flags | KS_PROPERTY_TYPE_TOPOLOGY, XuEngine::cameraUnitNode()};
}

// Every reply is empty (a notification) or one JSON object that fits a frame.
void checkReply(const QByteArray &reply)
{
    fuzz::check(reply.size() <= CameraModel::kMaxReplyBytes, "a reply fits one frame");
    if (!reply.isEmpty())
        fuzz::check(QJsonDocument::fromJson(reply).isObject(), "a reply is a JSON object");
}

void throughHttpDoor(Firmware &firmware, const QByteArray &request)
{
    const Answer answer = firmware.answer(QStringLiteral("http"), request);
    fuzz::check(answer.kind == Answer::Reply, "no fault injected, so a reply");
    checkReply(answer.text);
}

void throughUnit(XuEngine &engine, const QByteArray &line)
{
    QByteArray frame(int(XU_FRAME_SIZE), '\0');
    if (!line.isEmpty()) {
        frame[1] = line[0];
        const QByteArray payload = line.mid(1, XU_MAX_PAYLOAD);
        frame.replace(2, payload.size(), payload);
    }
    QByteArray out;
    fuzz::check(engine.property(unitProperty(XU_CONTROL_REQUEST, KS_PROPERTY_TYPE_SET), XU_FRAME_SIZE, frame, &out)
                    == KS_OK,
                "a whole request frame is taken");
    uint8_t status = XU_STATUS_PENDING;
    for (int reads = 0; reads < 8 && (status & XU_STATUS_PENDING); ++reads) {
        fuzz::check(engine.property(unitProperty(XU_CONTROL_STATUS, KS_PROPERTY_TYPE_GET), XU_STATUS_BLOCK_SIZE, {},
                                    &out) == KS_OK && out.size() == XU_STATUS_BLOCK_SIZE,
                    "a status block");
        status = uint8_t(out[0]);
    }
    const int length = uint8_t(frame[1]);
    const bool refused = length < 1 || length > XU_MAX_PAYLOAD;
    fuzz::check(refused == bool(status & XU_STATUS_REQUEST_FAILED), "a frame with a bad length is refused");
    fuzz::check(!(status & XU_STATUS_PENDING), "a reply becomes ready");
    fuzz::check(engine.property(unitProperty(XU_CONTROL_RESPONSE, KS_PROPERTY_TYPE_GET), XU_FRAME_SIZE, {}, &out)
                    == KS_OK && out.size() == XU_FRAME_SIZE,
                "a response frame");
    const int replyLength = uint8_t(out[1]);
    fuzz::check(replyLength <= XU_MAX_PAYLOAD, "a response payload fits its frame");
    if (!refused && !(status & XU_STATUS_RESPONSE_FAILED))
        checkReply(out.mid(2, replyLength));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t setup = in.byte();
    Firmware firmware;
    XuEngine::Options options;
    options.pendingPolls = (setup >> 1) & 0x03;
    XuEngine engine([&firmware](const QByteArray &request) { return firmware.answer(QStringLiteral("usb"), request); },
                    options);

    for (const QByteArray &line : fuzz::lines(in.rest(), 32)) {
        if (setup & 0x01)
            throughUnit(engine, line);
        else
            throughHttpDoor(firmware, line);
    }
    return 0;
}
