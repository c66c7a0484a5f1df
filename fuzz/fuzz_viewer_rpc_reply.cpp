// The Wi-Fi viewer's reading of a JSON-RPC reply body, as its start sequence
// and its firmware check read it.
#include "fuzz/fuzz_support.h"
#include "wifi_viewer/cl_network_acess.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const stRpcReply reply = readRpcReply(body);
    // A result or a clear error: an error reply and an empty one are never both.
    fuzz::check(!(reply.bError && reply.bEmpty), "an error reply is not empty");
    fuzz::check(reply.result.isEmpty() || !reply.bEmpty, "a result comes from a reply object");
    // The values the window reads from a result.
    for (const char *key : {"type", "wifi_width", "wifi_height", "wifi_fps", "wifi_bps", "wifi_quality"})
        (void)reply.result.value(QLatin1String(key)).toInt(0);
    (void)reply.result.value(QLatin1String("fw_version")).toString();
    return 0;
}
