#define PEMROL_BUILDING
#include "pemrol/pemrol.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

enum {
    CONTROL_INFO = 1,
    CONTROL_REQUEST = 2,
    CONTROL_RESPONSE = 3,
    CONTROL_STATUS = 4
};

enum {
    INFO_BLOCK_SIZE = 64,
    FRAME_SIZE = 256,
    STATUS_BLOCK_SIZE = 64,
    MAX_PAYLOAD = FRAME_SIZE - 2,
    NODE_PROPERTY_SIZE = 32
};

enum {
    STATUS_PENDING = 0x01,
    STATUS_REQUEST_FAILED = 0x02,
    STATUS_RESPONSE_FAILED = 0x08
};

#define PROPERTY_GET_TOPOLOGY 0x10000001u
#define PROPERTY_SET_TOPOLOGY 0x10000002u

enum { PROBE_TRIES = 5, PROBE_PAUSE_MS = 100 };

/* {1C7B51CE-D0B9-4F96-9E89-AAF374290E4C} */
static const KsGuid CameraXuPropertySet = {
    0x1C7B51CEu, 0xD0B9u, 0x4F96u, {0x9E, 0x89, 0xAA, 0xF3, 0x74, 0x29, 0x0E, 0x4C}};

/* {941C7AC0-C559-11D0-8A2B-00A0C9255AC1} */
static const KsGuid NodeTypeDevSpecific = {
    0x941C7AC0u, 0xC559u, 0x11D0u, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

struct PemrolHandle {
    uint8_t info[INFO_BLOCK_SIZE];
    uint32_t node_id;
    KsCaptureFilter *filter;
    KsControl *control;
};

static void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint32_t get_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int guid_equal(const KsGuid *a, const KsGuid *b)
{
    return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3
           && memcmp(a->data4, b->data4, sizeof a->data4) == 0;
}

/* The node property: set GUID, control selector, flags, node id, reserved. */
static void build_node_property(uint8_t out[NODE_PROPERTY_SIZE], uint32_t selector, uint32_t flags,
                                uint32_t node_id)
{
    const KsGuid *set = &CameraXuPropertySet;
    memset(out, 0, NODE_PROPERTY_SIZE);
    put_le32(out, set->data1);
    out[4] = (uint8_t)set->data2;
    out[5] = (uint8_t)(set->data2 >> 8);
    out[6] = (uint8_t)set->data3;
    out[7] = (uint8_t)(set->data3 >> 8);
    memcpy(out + 8, set->data4, sizeof set->data4);
    put_le32(out + 16, selector);
    put_le32(out + 20, flags);
    put_le32(out + 24, node_id);
}

static KsResult GetXuControl(KsControl *control, uint32_t node_id, uint32_t selector, void *data,
                             uint32_t length)
{
    uint8_t property[NODE_PROPERTY_SIZE];
    uint32_t returned = 0;
    build_node_property(property, selector, PROPERTY_GET_TOPOLOGY, node_id);
    return control->ops->ks_property(control, property, sizeof property, data, length, &returned);
}

static KsResult SetXuRequest(KsControl *control, uint32_t node_id, void *frame)
{
    uint8_t property[NODE_PROPERTY_SIZE];
    uint32_t returned = 0;
    build_node_property(property, CONTROL_REQUEST, PROPERTY_SET_TOPOLOGY, node_id);
    return control->ops->ks_property(control, property, sizeof property, frame, FRAME_SIZE, &returned);
}

static void pause_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

/* Probes one device-specific node; returns 1 when it answers as the unit. */
static int probe_node(KsControl *control, uint32_t node)
{
    for (int attempt = 1; attempt <= PROBE_TRIES; ++attempt) {
        KsResult r = GetXuControl(control, node, CONTROL_INFO, NULL, 0);
        if (r == KS_OK || r == KS_E_MORE_DATA)
            return 1;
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
            if (topology->ops->get_node_type(topology, node, &type) != KS_OK
                || !guid_equal(&type, &NodeTypeDevSpecific))
                continue;
            if (probe_node(control, node)) {
                *node_id = node;
                found = 1;
            }
        }
    }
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
    h->node_id = node_id;
    h->filter = filter;
    h->control = control;

    r = GetXuControl(control, node_id, CONTROL_INFO, h->info, INFO_BLOCK_SIZE);
    if (r != KS_OK) {
        free(h);
        control->ops->release(control);
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }
    if (get_le32(h->info) < PEMROL_LIB_VERSION) {
        free(h);
        control->ops->release(control);
        return PEMROL_ERR_FIRMWARE_VERSION;
    }

    filter->ops->add_ref(filter);
    *handle = h;
    return PEMROL_OK;
}

int Pemrol_Request(PemrolHandle *handle, const void *data, int length, int32_t *hr)
{
    uint8_t frame[FRAME_SIZE];
    uint8_t status[STATUS_BLOCK_SIZE];
    int result = PEMROL_OK;
    KsResult r;

    if (!handle || !data)
        return PEMROL_ERR_NULL_ARGUMENT;
    if (length < 1 || length > MAX_PAYLOAD)
        return PEMROL_ERR_LENGTH;

    memset(frame, 0, sizeof frame);
    frame[1] = (uint8_t)length;
    memcpy(frame + 2, data, (size_t)length);

    r = SetXuRequest(handle->control, handle->node_id, frame);
    if (r != KS_OK) {
        result = PEMROL_ERR_KS_CALL;
        if (hr)
            *hr = r;
    }

    r = GetXuControl(handle->control, handle->node_id, CONTROL_STATUS, status, sizeof status);
    if (r != KS_OK) {
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }
    if (status[0] & STATUS_REQUEST_FAILED)
        return PEMROL_ERR_DEVICE;
    return result;
}

int Pemrol_Result(PemrolHandle *handle, void *buffer, int *capacity, int32_t *hr)
{
    uint8_t status[STATUS_BLOCK_SIZE];
    uint8_t frame[FRAME_SIZE];
    KsResult r;

    if (!handle || !buffer || !capacity)
        return PEMROL_ERR_NULL_ARGUMENT;
    if (*capacity == 0)
        return PEMROL_ERR_LENGTH;

    r = GetXuControl(handle->control, handle->node_id, CONTROL_STATUS, status, sizeof status);
    if (r != KS_OK) {
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }
    if (status[0] & STATUS_RESPONSE_FAILED)
        return PEMROL_ERR_DEVICE;
    if (status[0] & STATUS_PENDING)
        return PEMROL_PENDING;

    r = GetXuControl(handle->control, handle->node_id, CONTROL_RESPONSE, frame, sizeof frame);
    if (r != KS_OK) {
        if (hr)
            *hr = r;
        return PEMROL_ERR_KS_CALL;
    }

    int n = frame[1];
    if (n > MAX_PAYLOAD || *capacity < n)
        return PEMROL_ERR_LENGTH;
    memcpy(buffer, frame + 2, (size_t)n);
    *capacity = n;
    return PEMROL_OK;
}

void Pemrol_PutCtrl(PemrolHandle *handle)
{
    if (!handle)
        return;
    handle->filter->ops->release(handle->filter);
    handle->control->ops->release(handle->control);
    free(handle);
}

uint32_t Pemrol_GetFWVersion(PemrolHandle *handle)
{
    return handle ? get_le32(handle->info) : 0;
}

int Pemrol_GetLibVersion(void)
{
    return PEMROL_LIB_VERSION;
}
