// An in-process capture filter for driving the extension-unit library
// through the ks seam: scripted topology, scripted answers, and a log of
// every node property call with its bytes.
#pragma once

#include "platform/ks/ks.h"
#include "platform/ks/ks_util.h"

#include <QByteArray>
#include <QVector>
#include <deque>
#include <map>

struct FakeFilterObj;
struct FakeControlObj;
struct FakeTopologyObj;

struct PropertyCall {
    KsNodeProperty prop;
    QByteArray raw;        // the 32 property bytes as sent
    QByteArray data;       // bytes written (set) or zero-length marker
    uint32_t dataLength = 0;
};

class FakeFilter {
public:
    FakeFilter();
    ~FakeFilter();

    KsCaptureFilter *filter();
    KsControl *control();
    KsTopologyInfo *topology();

    // Topology.
    bool hasControl = true;
    bool hasTopology = true;
    KsResult numNodesResult = KS_OK;
    QVector<KsGuid> nodeTypes;
    std::map<uint32_t, KsResult> nodeTypeResults;     // per index, default KS_OK

    // Scripted probe answers per node (consumed in order; the last repeats).
    std::map<uint32_t, std::deque<KsResult>> probeAnswers;

    // Device side.
    uint32_t fwVersion = 3;
    KsResult infoResult = KS_OK;
    KsResult setResult = KS_OK;
    KsResult statusResult = KS_OK;
    KsResult responseResult = KS_OK;
    uint8_t status = 0;
    QByteArray responseFrame = QByteArray(256, '\0');
    // Gets that succeed but bring back fewer bytes, per selector: only that
    // many bytes are written and reported; the rest of the buffer is left as it was.
    std::map<uint32_t, uint32_t> shortReads;

    QVector<PropertyCall> calls;
    QByteArray lastRequestFrame;

    int filterRefs = 1;
    int controlRefs = 0;
    int topologyRefs = 0;

    void setReply(const QByteArray &payload, int lengthByte = -1);
    static KsGuid devSpecific() { return KS_NODETYPE_DEV_SPECIFIC; }
    static KsGuid otherType() { return KsGuid{0xDFF229E1u, 0xF70Fu, 0x11D0u, {0xB9, 0x17, 0, 0xA0, 0xC9, 0x22, 0x31, 0x96}}; }

    KsResult property(const void *property, uint32_t propertyLength, void *data, uint32_t dataLength,
                      uint32_t *bytesReturned);

private:
    FakeFilterObj *m_filter;
    FakeControlObj *m_control;
    FakeTopologyObj *m_topology;
};
