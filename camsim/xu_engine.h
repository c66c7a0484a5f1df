// The camera's extension unit: information block, request frame, response
// frame and status block, as seen through node properties.
#pragma once

#include "platform/ks/ks.h"
#include "platform/ks/ks_util.h"

#include <QByteArray>
#include <QVector>
#include <functional>

struct Answer;

class XuEngine {
public:
    using Responder = std::function<Answer(const QByteArray &request)>;

    struct Options {
        int pendingPolls = 2;          // status reads answering pending after each request
        uint32_t protocolVersion = 3;  // first word of the information block
    };

    XuEngine(Responder responder, Options options);

    // Node types of the camera's topology, in order.
    static QVector<KsGuid> topology();
    static uint32_t cameraUnitNode();

    // One node property: `setData` holds the bytes of a set; a get fills *out
    // with at most `dataLength` bytes.
    KsResult property(const KsNodeProperty &prop, uint32_t dataLength, const QByteArray &setData,
                      QByteArray *out);

private:
    enum class Status { Idle, Working, Ready, Rejected, Failed, Never };

    KsResult writeRequest(const QByteArray &frame);
    uint8_t readStatus();

    Responder m_responder;
    Options m_options;
    Status m_status = Status::Idle;
    int m_pendingLeft = 0;
    QByteArray m_response = QByteArray(256, '\0');
};
