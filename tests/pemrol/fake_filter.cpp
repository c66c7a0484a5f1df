/*
 * Stands in for a capture filter behind C-style operation tables. Three small objects, for filter,
 * control and topology, hold a table and a pointer back to the FakeFilter that owns them. Calls
 * through the filter's table hand out the other two, and property calls on the control end in
 * FakeFilter::property(), which records them and answers from values the test has set. The
 * reference counts are mere tallies: the objects live until the FakeFilter is destroyed, even at a
 * count of zero.
 */
#include "tests/pemrol/fake_filter.h"

#include <cstring>

// Each seam object is a standard-layout struct whose first member is the
// seam's base, so a base pointer converts back to the object.
struct FakeFilterObj { KsCaptureFilter base; FakeFilter *owner; };
struct FakeControlObj { KsControl base; FakeFilter *owner; };
struct FakeTopologyObj { KsTopologyInfo base; FakeFilter *owner; };

// The caller names Obj, while Base is deduced; the cast does not check that the two belong
// together.
template <typename Obj, typename Base>
static FakeFilter *owner(Base *self)
{
    return reinterpret_cast<Obj *>(self)->owner;
}

static const KsControlOps kControlOps = {
    [](KsControl *self) -> uint32_t { return uint32_t(++owner<FakeControlObj>(self)->controlRefs); },
    [](KsControl *self) -> uint32_t { return uint32_t(--owner<FakeControlObj>(self)->controlRefs); },
    [](KsControl *self, const void *property, uint32_t propertyLength, void *data, uint32_t dataLength,
       uint32_t *bytesReturned) -> KsResult {
        return owner<FakeControlObj>(self)->property(property, propertyLength, data, dataLength, bytesReturned);
    },
};

static const KsTopologyInfoOps kTopologyOps = {
    [](KsTopologyInfo *self) -> uint32_t { return uint32_t(++owner<FakeTopologyObj>(self)->topologyRefs); },
    [](KsTopologyInfo *self) -> uint32_t { return uint32_t(--owner<FakeTopologyObj>(self)->topologyRefs); },
    [](KsTopologyInfo *self, uint32_t *count) -> KsResult {
        FakeFilter *f = owner<FakeTopologyObj>(self);
        *count = uint32_t(f->nodeTypes.size());
        // The count is written even when the result set by the test is a failure.
        return f->numNodesResult;
    },
    [](KsTopologyInfo *self, uint32_t index, KsGuid *type) -> KsResult {
        FakeFilter *f = owner<FakeTopologyObj>(self);
        // With three node types, index 3 fails here, before the per-node results are looked at; a
        // KS_OK entry there acts like no entry.
        if (index >= uint32_t(f->nodeTypes.size()))
            return KS_E_FAIL;
        auto it = f->nodeTypeResults.find(index);
        if (it != f->nodeTypeResults.end() && it->second != KS_OK)
            return it->second;
        *type = f->nodeTypes[int(index)];
        return KS_OK;
    },
};

static const KsCaptureFilterOps kFilterOps = {
    [](KsCaptureFilter *self) -> uint32_t { return uint32_t(++owner<FakeFilterObj>(self)->filterRefs); },
    [](KsCaptureFilter *self) -> uint32_t { return uint32_t(--owner<FakeFilterObj>(self)->filterRefs); },
    [](KsCaptureFilter *self, KsControl **out) -> KsResult {
        FakeFilter *f = owner<FakeFilterObj>(self);
        if (!f->hasControl)
            return KS_E_NOINTERFACE;
        // The pointer handed out carries a reference that the caller has to release; a refused
        // request leaves the count and *out alone.
        ++f->controlRefs;
        *out = f->control();
        return KS_OK;
    },
    [](KsCaptureFilter *self, KsTopologyInfo **out) -> KsResult {
        FakeFilter *f = owner<FakeFilterObj>(self);
        if (!f->hasTopology)
            return KS_E_NOINTERFACE;
        ++f->topologyRefs;
        *out = f->topology();
        return KS_OK;
    },
};

// The three objects keep this address, so the FakeFilter must stay where it is while they are in
// use.
FakeFilter::FakeFilter()
    : m_filter(new FakeFilterObj{{&kFilterOps}, this}),
      m_control(new FakeControlObj{{&kControlOps}, this}),
      m_topology(new FakeTopologyObj{{&kTopologyOps}, this})
{
}

FakeFilter::~FakeFilter()
{
    delete m_filter;
    delete m_control;
    delete m_topology;
}

KsCaptureFilter *FakeFilter::filter() { return &m_filter->base; }
KsControl *FakeFilter::control() { return &m_control->base; }
KsTopologyInfo *FakeFilter::topology() { return &m_topology->base; }

// Builds a 256-byte frame: byte 1 holds the length, the payload starts at byte 2, so at most 254
// bytes fit. A lengthByte of 0 or more replaces the true size: 3 payload bytes with lengthByte 10
// make a frame that claims 10.
void FakeFilter::setReply(const QByteArray &payload, int lengthByte)
{
    responseFrame = QByteArray(256, '\0');
    responseFrame[1] = char(lengthByte >= 0 ? lengthByte : payload.size());
    std::memcpy(responseFrame.data() + 2, payload.constData(), size_t(qMin(payload.size(), 254)));
}

KsResult FakeFilter::property(const void *property, uint32_t propertyLength, void *data, uint32_t dataLength,
                              uint32_t *bytesReturned)
{
    PropertyCall call;
    // A property that does not parse is refused without being recorded.
    if (!ks_parse_node_property(property, propertyLength, &call.prop))
        return KS_E_FAIL;
    call.raw = QByteArray(static_cast<const char *>(property), int(propertyLength));
    call.dataLength = dataLength;
    // The buffer holds input just for a set; for other calls it is where the answer goes.
    if (call.prop.flags & KS_PROPERTY_TYPE_SET)
        call.data = QByteArray(static_cast<const char *>(data), int(dataLength));
    // Recorded before an answer is chosen, so size probes and calls that then fail are in the list
    // too.
    calls.append(call);
    *bytesReturned = 0;

    const uint32_t selector = call.prop.id;
    // A zero-length call is a size probe, answered by node whatever the selector. Answers are used
    // up in order but the last one stays: with KS_E_FAIL, KS_E_MORE_DATA queued, the first probe
    // fails and all later ones get KS_E_MORE_DATA.
    if (dataLength == 0) {
        auto it = probeAnswers.find(call.prop.node_id);
        if (it == probeAnswers.end() || it->second.empty())
            return KS_E_MORE_DATA;
        KsResult r = it->second.front();
        if (it->second.size() > 1)
            it->second.pop_front();
        return r;
    }

    // Fits an answer to the caller's buffer, cutting it or padding it with zeros: 64 bytes into a
    // 256-byte buffer gives 192 zeros and a returned length of 256. A shortReads entry of 10
    // writes and reports 10 bytes and leaves the rest of the buffer untouched.
    auto fill = [&](const QByteArray &bytes) {
        auto it = shortReads.find(selector);
        const uint32_t length = it != shortReads.end() ? qMin(it->second, dataLength) : dataLength;
        QByteArray whole(int(dataLength), '\0');
        std::memcpy(whole.data(), bytes.constData(), size_t(qMin(uint32_t(bytes.size()), dataLength)));
        std::memcpy(data, whole.constData(), length);
        *bytesReturned = length;
    };
    switch (selector) {
    case 1: {
        if (infoResult != KS_OK)
            return infoResult;
        QByteArray info(64, '\0');
        ks_put_le32(reinterpret_cast<uint8_t *>(info.data()), fwVersion);
        info[4] = 'x';   // the rest of the block is the firmware's own
        fill(info);
        return KS_OK;
    }
    case 2:
        // The request is kept even when setResult makes the call fail.
        lastRequestFrame = call.data;
        return setResult;
    case 3:
        if (responseResult != KS_OK)
            return responseResult;
        fill(responseFrame);
        return KS_OK;
    case 4: {
        if (statusResult != KS_OK)
            return statusResult;
        QByteArray block(64, '\0');
        block[0] = char(status);
        block[1] = char(0xFF);   // bytes other than the first are not flags
        fill(block);
        return KS_OK;
    }
    default:
        return KS_E_NOT_FOUND;
    }
}
