/*
 * Models the camera's extension unit as a small state machine behind node properties. A set of the
 * request control runs the responder at once and stores both the response frame and a status; the
 * client then polls the status control and fetches the response with a get. Failures of a request
 * show up in the status, not in the result of the set. There is one response and one status, so
 * each new request replaces those of the request before.
 */
#include "camsim/xu_engine.h"

#include "camsim/firmware.h"
#include "platform/ks/xu_protocol.h"

namespace {

// Node types of the other units, our own values.
constexpr KsGuid kCameraTerminal = {0x6A1D8C01u, 0x52B4u, 0x4D0Eu, {0x8F, 0x10, 0x00, 0x4D, 0x4F, 0x52, 0x56, 0x01}};
constexpr KsGuid kProcessingUnit = {0x6A1D8C02u, 0x52B4u, 0x4D0Eu, {0x8F, 0x10, 0x00, 0x4D, 0x4F, 0x52, 0x56, 0x02}};
constexpr KsGuid kOutputTerminal = {0x6A1D8C03u, 0x52B4u, 0x4D0Eu, {0x8F, 0x10, 0x00, 0x4D, 0x4F, 0x52, 0x56, 0x03}};

// Node 2 is a second vendor unit (the sensor's own), whose property set this
// model doesn't answer; node 3 is the camera's unit.
constexpr uint32_t kCameraUnitNode = 3;

} // namespace

XuEngine::XuEngine(Responder responder, Options options)
    : m_responder(std::move(responder)), m_options(options)
{
}

QVector<KsGuid> XuEngine::topology()
{
    // A node's id is its index in this list, so the order must agree with kCameraUnitNode: index 3
    // is the second KS_NODETYPE_DEV_SPECIFIC.
    return {kCameraTerminal, kProcessingUnit, KS_NODETYPE_DEV_SPECIFIC, KS_NODETYPE_DEV_SPECIFIC,
            kOutputTerminal};
}

uint32_t XuEngine::cameraUnitNode()
{
    return kCameraUnitNode;
}

KsResult XuEngine::property(const KsNodeProperty &prop, uint32_t dataLength, const QByteArray &setData,
                            QByteArray *out)
{
    out->clear();
    const bool isSet = prop.flags & KS_PROPERTY_TYPE_SET;
    const bool isGet = prop.flags & KS_PROPERTY_TYPE_GET;
    // Exactly one of set and get must be flagged, together with the topology flag.
    if (isSet == isGet || !(prop.flags & KS_PROPERTY_TYPE_TOPOLOGY))
        return KS_E_FAIL;
    if (prop.node_id != kCameraUnitNode || !ks_guid_equal(&prop.set, &XU_CAMERA_UNIT))
        return KS_E_NOT_FOUND;

    if (isGet && dataLength == 0)   // the size query of a get
        return KS_E_MORE_DATA;

    switch (prop.id) {
    case XU_CONTROL_INFO: {
        if (!isGet || dataLength != XU_INFO_BLOCK_SIZE)
            return KS_E_FAIL;
        // Only the first word is filled, with the protocol version; the rest of the block stays
        // zero.
        QByteArray info(int(XU_INFO_BLOCK_SIZE), '\0');
        ks_put_le32(reinterpret_cast<uint8_t *>(info.data()), m_options.protocolVersion);
        *out = info;
        return KS_OK;
    }
    case XU_CONTROL_REQUEST:
        if (!isSet || dataLength != XU_FRAME_SIZE || uint32_t(setData.size()) != XU_FRAME_SIZE)
            return KS_E_FAIL;
        return writeRequest(setData);
    case XU_CONTROL_RESPONSE:
        if (!isGet || dataLength != XU_FRAME_SIZE)
            return KS_E_FAIL;
        *out = m_response;
        return KS_OK;
    case XU_CONTROL_STATUS: {
        if (!isGet || dataLength != XU_STATUS_BLOCK_SIZE)
            return KS_E_FAIL;
        QByteArray block(int(XU_STATUS_BLOCK_SIZE), '\0');
        // Not a plain read: readStatus() counts down the pending polls.
        block[0] = char(readStatus());
        *out = block;
        return KS_OK;
    }
    default:
        return KS_E_NOT_FOUND;
    }
}

KsResult XuEngine::writeRequest(const QByteArray &frame)
{
    const int length = uint8_t(frame[1]);
    // Cleared before any check, so after a rejected or failed request the client reads zeros and
    // not the previous answer.
    m_response = QByteArray(int(XU_FRAME_SIZE), '\0');
    // Byte 1 holds the payload length and the payload starts at byte 2; the response uses the same
    // layout.
    if (length < 1 || length > XU_MAX_PAYLOAD) {
        m_status = Status::Rejected;
        return KS_OK;
    }

    const Answer answer = m_responder(frame.mid(2, length));
    switch (answer.kind) {
    case Answer::Rejected:
        m_status = Status::Rejected;
        return KS_OK;
    case Answer::Failed:
        m_status = Status::Failed;
        return KS_OK;
    case Answer::Never:
        m_status = Status::Never;
        return KS_OK;
    case Answer::Reply:
        break;
    }
    // An answer too long for one frame is reported as failed, never cut short.
    if (answer.text.size() > XU_MAX_PAYLOAD) {
        m_status = Status::Failed;
        return KS_OK;
    }
    m_response[1] = char(answer.text.size());
    m_response.replace(2, answer.text.size(), answer.text);
    m_status = Status::Working;
    // With the default of 2, the first two status reads answer pending and the third answers 0. A
    // value of 0 makes the first read answer 0.
    m_pendingLeft = m_options.pendingPolls;
    return KS_OK;
}

uint8_t XuEngine::readStatus()
{
    switch (m_status) {
    case Status::Idle:
    case Status::Ready:
        return 0;
    case Status::Rejected:
        return XU_STATUS_REQUEST_FAILED;
    case Status::Failed:
        return XU_STATUS_RESPONSE_FAILED;
    case Status::Never:
        // Stays pending however often it is polled, until another request replaces the status.
        return XU_STATUS_PENDING;
    case Status::Working:
        if (m_pendingLeft > 0) {
            --m_pendingLeft;
            return XU_STATUS_PENDING;
        }
        m_status = Status::Ready;
        return 0;
    }
    return 0;
}
