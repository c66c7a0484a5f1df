/*
 * Exchanges fixed-size frames with the extension unit by wrapping each control access in a node
 * property. Opening gets the control interface, searches the filter's topology for a node that
 * answers, then reads the information block and checks its version before handing out a handle.
 * Later transfers use the node id and interface kept there. A request is a frame write followed by
 * a status read; a result is a status read, then a frame read once nothing is pending.
 */
#define PEMROL_BUILDING
#include "pemrol/pemrol.h"

#include "platform/ks/ks_util.h"
#include "platform/ks/xu_protocol.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Five tries have four pauses between them, so a node that stays not ready costs about 400 ms. */
enum { PROBE_TRIES = 5, PROBE_PAUSE_MS = 100 };

/* Owns one reference each on filter and control, both given back by Pemrol_PutCtrl. The info block
   is filled once at open. */
struct PemrolHandle {
    uint8_t info[XU_INFO_BLOCK_SIZE];
    uint32_t node_id;
    KsCaptureFilter *filter;
    KsControl *control;
};

/* The property that addresses one control of the unit at node_id. */
static void build_node_property(uint8_t out[KS_NODE_PROPERTY_SIZE], uint32_t selector, uint32_t flags,
                                uint32_t node_id)
{
    const KsNodeProperty property = {XU_CAMERA_UNIT, selector, flags, node_id};
    ks_build_node_property(&property, out);
}

static KsResult GetXuControl(KsControl *control, uint32_t node_id, uint32_t selector, void *data,
                             uint32_t length)
{
    uint8_t property[KS_NODE_PROPERTY_SIZE];
    uint32_t returned = 0;
    build_node_property(property, selector, KS_PROPERTY_TYPE_TOPOLOGY | KS_PROPERTY_TYPE_GET, node_id);
    KsResult r = control->ops->ks_property(control, property, sizeof property, data, length, &returned);
    /* A read that brought back less than the whole block is a failed read:
     * the rest of the caller's buffer holds nothing the device sent. */
    if (r == KS_OK && returned != length)
        return KS_E_BAD_LENGTH;
    return r;
}

/* The whole XU_FRAME_SIZE is sent whatever the payload length, so frame must point to that many
   bytes. */
static KsResult SetXuRequest(KsControl *control, uint32_t node_id, void *frame)
{
    uint8_t property[KS_NODE_PROPERTY_SIZE];
    uint32_t returned = 0;
    build_node_property(property, XU_CONTROL_REQUEST, KS_PROPERTY_TYPE_TOPOLOGY | KS_PROPERTY_TYPE_SET, node_id);
    return control->ops->ks_property(control, property, sizeof property, frame, XU_FRAME_SIZE, &returned);
}

static void pause_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    /* A signal can end the sleep early; nanosleep then leaves the remaining time in ts and the
       loop sleeps on. */
    while (nanosleep(&ts, &ts) != 0) {
    }
}

/* Probes one device-specific node; returns 1 when it answers as the unit. */
static int probe_node(KsControl *control, uint32_t node)
{
    for (int attempt = 1; attempt <= PROBE_TRIES; ++attempt) {
        /* With no buffer this only asks whether the control exists. KS_E_MORE_DATA means there is
           data to fetch, which is as good an answer as success. */
        KsResult r = GetXuControl(control, node, XU_CONTROL_INFO, NULL, 0);
        if (r == KS_OK || r == KS_E_MORE_DATA)
            return 1;
        /* Only "not ready" is worth another try; any other error rules the node out at once. */
        if (r != KS_E_NOT_READY)
            return 0;
        if (attempt < PROBE_TRIES)
            pause_ms(PROBE_PAUSE_MS);
    }
    return 0;
}

/* Finds the first device-specific node that answers; returns 1 with *node_id set. */
static int FindXuNode(KsCaptureFilter *filter, KsControl *control, uint32_t *node_id)
{
    KsTopologyInfo *topology = NULL;
    uint32_t count = 0;
    int found = 0;

    if (filter->ops->query_topology_info(filter, &topology) != KS_OK || !topology)
        return 0;
    if (topology->ops->get_num_nodes(topology, &count) == KS_OK) {
        for (uint32_t node = 0; node < count && !found; ++node) {
            KsGuid type;
            /* Testing the type first keeps probe requests away from nodes of other kinds. */
            if (topology->ops->get_node_type(topology, node, &type) != KS_OK
                || !ks_guid_equal(&type, &KS_NODETYPE_DEV_SPECIFIC))
                continue;
            if (probe_node(control, node)) {
                *node_id = node;
                found = 1;
            }
        }
    }
    /* Reached on every path once a topology was obtained, also when counting its nodes failed. */
    topology->ops->release(topology);
    return found;
}

int Pemrol_GetCtrlByCaptureFilter(KsCaptureFilter *filter, PemrolHandle **handle, int32_t *hr)
{
    KsControl *control = NULL;
    uint32_t node_id = 0;
    KsResult r;

    if (!filter || !handle)
        return PEMROL_ERR_NULL_ARGUMENT;

    r = filter->ops->query_ks_control(filter, &control);
    /* Success without an interface is treated as a failure too, and hr then receives
       KS_E_NOINTERFACE. */
    if (r != KS_OK || !control) {
        if (hr)
            *hr = r != KS_OK ? r : KS_E_NOINTERFACE;
        return PEMROL_ERR_KS_CALL;
    }

    if (!FindXuNode(filter, control, &node_id)) {
        control->ops->release(control);
        return PEMROL_ERR_NO_XU_NODE;
    }

    PemrolHandle *h = calloc(1, sizeof *h);
    if (!h) {
        control->ops->release(control);
        return PEMROL_ERR_NO_MEMORY;
    }
    /* The filter pointer is stored without a reference for now, so the failure paths below free
       the handle and release only the control interface. */
    h->node_id = node_id;
    h->filter = filter;
    h->control = control;

    r = GetXuControl(control, node_id, XU_CONTROL_INFO, h->info, XU_INFO_BLOCK_SIZE);
    if (r != KS_OK) {
        free(h);
        control->ops->release(control);
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }
    /* The version is the block's first four bytes, low byte first: 03 00 00 00 reads as 3 and
       passes, 02 00 00 00 is refused. No device call failed here, so hr is left alone. */
    if (ks_get_le32(h->info) < PEMROL_LIB_VERSION) {
        free(h);
        control->ops->release(control);
        return PEMROL_ERR_FIRMWARE_VERSION;
    }

    /* Taken only when nothing can fail any more; it keeps the filter alive until Pemrol_PutCtrl. */
    filter->ops->add_ref(filter);
    *handle = h;
    return PEMROL_OK;
}

int Pemrol_Request(PemrolHandle *handle, const void *data, int length, int32_t *hr)
{
    uint8_t frame[XU_FRAME_SIZE];
    uint8_t status[XU_STATUS_BLOCK_SIZE];
    int result = PEMROL_OK;
    KsResult r;

    if (!handle || !data)
        return PEMROL_ERR_NULL_ARGUMENT;
    if (length < 1 || length > XU_MAX_PAYLOAD)
        return PEMROL_ERR_LENGTH;

    /* Clearing the frame keeps stale stack bytes out of the unused tail. Byte 1 carries the length
       and the payload starts at byte 2: "abc" is sent as 00 03 61 62 63 and then zeros. */
    memset(frame, 0, sizeof frame);
    frame[1] = (uint8_t)length;
    memcpy(frame + 2, data, (size_t)length);

    r = SetXuRequest(handle->control, handle->node_id, frame);
    if (r != KS_OK) {
        result = PEMROL_ERR_KS_CALL;
        if (hr)
            *hr = r;
    }

    /* The status is read even after a failed write. A failure flagged by the device then takes
       precedence over PEMROL_ERR_KS_CALL, and a failed status read replaces the value in hr. */
    r = GetXuControl(handle->control, handle->node_id, XU_CONTROL_STATUS, status, sizeof status);
    if (r != KS_OK) {
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }
    if (status[0] & XU_STATUS_REQUEST_FAILED)
        return PEMROL_ERR_DEVICE;
    return result;
}

int Pemrol_Result(PemrolHandle *handle, void *buffer, int *capacity, int32_t *hr)
{
    uint8_t status[XU_STATUS_BLOCK_SIZE];
    uint8_t frame[XU_FRAME_SIZE];
    KsResult r;

    if (!handle || !buffer || !capacity)
        return PEMROL_ERR_NULL_ARGUMENT;
    if (*capacity == 0)
        return PEMROL_ERR_LENGTH;

    r = GetXuControl(handle->control, handle->node_id, XU_CONTROL_STATUS, status, sizeof status);
    if (r != KS_OK) {
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }
    /* Failure is tested before pending, so a response flagged as both ends the caller's polling. */
    if (status[0] & XU_STATUS_RESPONSE_FAILED)
        return PEMROL_ERR_DEVICE;
    if (status[0] & XU_STATUS_PENDING)
        return PEMROL_PENDING;

    r = GetXuControl(handle->control, handle->node_id, XU_CONTROL_RESPONSE, frame, sizeof frame);
    if (r != KS_OK) {
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }

    int n = frame[1];
    /* The length byte comes from the device and is checked before the copy. A negative capacity
       also fails here, and a reply of length 0 succeeds with *capacity set to 0. */
    if (n > XU_MAX_PAYLOAD || *capacity < n)
        return PEMROL_ERR_LENGTH;
    memcpy(buffer, frame + 2, (size_t)n);
    *capacity = n;
    return PEMROL_OK;
}

void Pemrol_PutCtrl(PemrolHandle *handle)
{
    if (!handle)
        return;
    /* Both pointers live in the handle, so it is freed last. */
    handle->filter->ops->release(handle->filter);
    handle->control->ops->release(handle->control);
    free(handle);
}

uint32_t Pemrol_GetFWVersion(PemrolHandle *handle)
{
    return handle ? ks_get_le32(handle->info) : 0;
}

int Pemrol_GetLibVersion(void)
{
    return PEMROL_LIB_VERSION;
}
