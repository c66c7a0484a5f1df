// The extension-unit library reading what the camera sends: the information
// block's protocol version, status blocks and response frames of any content,
// through the tests' scripted capture filter.
//
// Input: the protocol version byte, the status byte the request reads, then
// per reply read: status byte, buffer capacity byte, the frame's length byte
// and as many payload bytes as it names (at most 254; the rest of the frame
// is zero).
#include "fuzz/fuzz_support.h"
#include "pemrol/pemrol.h"
#include "platform/ks/xu_protocol.h"
#include "tests/pemrol/fake_filter.h"

#include <cstring>
#include <vector>

namespace {

// What Pemrol_Result must give for a status byte, a capacity and a frame.
int expectedResult(uint8_t status, int capacity, const QByteArray &frame)
{
    if (capacity == 0)
        return PEMROL_ERR_LENGTH;
    if (status & XU_STATUS_RESPONSE_FAILED)
        return PEMROL_ERR_DEVICE;
    if (status & XU_STATUS_PENDING)
        return PEMROL_PENDING;
    const int n = uint8_t(frame[1]);
    return n > XU_MAX_PAYLOAD || n > capacity ? PEMROL_ERR_LENGTH : PEMROL_OK;
}

void readReplies(fuzz::Input &in, FakeFilter &fake, PemrolHandle *handle)
{
    for (int reads = 0; reads < 16 && !in.atEnd(); ++reads) {
        fake.status = in.byte();
        const int capacity = in.byte();
        const uint8_t lengthByte = in.byte();
        QByteArray frame(int(XU_FRAME_SIZE), '\0');
        frame[1] = char(lengthByte);
        const QByteArray payload = in.bytes(qMin<size_t>(lengthByte, XU_MAX_PAYLOAD));
        frame.replace(2, payload.size(), payload);
        fake.responseFrame = frame;

        // Exactly the capacity, so a write past it is caught.
        std::vector<uint8_t> buffer(size_t(capacity > 0 ? capacity : 1), 0xA5);
        int length = capacity;
        const int result = Pemrol_Result(handle, buffer.data(), &length, nullptr);
        fuzz::check(result == expectedResult(fake.status, capacity, frame), "result of a reply read");
        if (result != PEMROL_OK) {
            fuzz::check(length == capacity, "capacity kept on failure");
            continue;
        }
        fuzz::check(length == uint8_t(frame[1]), "length of the payload");
        fuzz::check(std::memcmp(buffer.data(), frame.constData() + 2, size_t(length)) == 0, "payload bytes");
        for (int i = length; i < capacity; ++i)
            fuzz::check(buffer[size_t(i)] == 0xA5, "bytes past the payload untouched");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    FakeFilter fake;
    fake.nodeTypes = {FakeFilter::otherType(), FakeFilter::devSpecific()};
    fake.fwVersion = in.byte();

    PemrolHandle *handle = nullptr;
    const int opened = Pemrol_GetCtrlByCaptureFilter(fake.filter(), &handle, nullptr);
    if (opened != PEMROL_OK) {
        fuzz::check(opened == PEMROL_ERR_FIRMWARE_VERSION && fake.fwVersion < PEMROL_LIB_VERSION,
                    "only an old protocol version refuses the unit");
        fuzz::check(!handle && fake.controlRefs == 0 && fake.filterRefs == 1, "nothing held after a refusal");
        return 0;
    }
    fuzz::check(Pemrol_GetFWVersion(handle) == fake.fwVersion, "protocol version read");

    fake.status = in.byte();
    static const char request[] = "{\"jsonrpc\":\"2.0\",\"method\":\"getFlip\",\"params\":[],\"id\":1}";
    const int sent = Pemrol_Request(handle, request, int(sizeof request - 1), nullptr);
    fuzz::check(sent == ((fake.status & XU_STATUS_REQUEST_FAILED) ? PEMROL_ERR_DEVICE : PEMROL_OK),
                "result of a request");
    fuzz::check(fake.lastRequestFrame.size() == XU_FRAME_SIZE && uint8_t(fake.lastRequestFrame[1]) == sizeof request - 1,
                "request frame written whole");

    readReplies(in, fake, handle);

    Pemrol_PutCtrl(handle);
    fuzz::check(fake.controlRefs == 0 && fake.filterRefs == 1, "references given back");
    return 0;
}
