/* Helpers shared by the ks backends and their tests: the node property
 * layout and GUID byte order. Header-only so that users of ks.h need not
 * link anything for them. */
#ifndef MORVU_PLATFORM_KS_UTIL_H
#define MORVU_PLATFORM_KS_UTIL_H

#include "platform/ks/ks.h"

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KS_NODE_PROPERTY_SIZE 32u
#define KS_PROPERTY_TYPE_GET      0x00000001u
#define KS_PROPERTY_TYPE_SET      0x00000002u
#define KS_PROPERTY_TYPE_TOPOLOGY 0x10000000u

/* Node type of a vendor-specific unit: {941C7AC0-C559-11D0-8A2B-00A0C9255AC1}. */
static const KsGuid KS_NODETYPE_DEV_SPECIFIC = {
    0x941C7AC0u, 0xC559u, 0x11D0u, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

typedef struct KsNodeProperty {
    KsGuid set;
    uint32_t id;
    uint32_t flags;
    uint32_t node_id;
} KsNodeProperty;

static inline uint32_t ks_get_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void ks_put_le32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* The GUID's in-memory form as Windows and USB descriptors store it:
 * data1..data3 little-endian, data4 as bytes. */
static inline void ks_guid_to_bytes(const KsGuid *g, uint8_t out[16])
{
    ks_put_le32(out, g->data1);
    out[4] = (uint8_t)g->data2;
    out[5] = (uint8_t)(g->data2 >> 8);
    out[6] = (uint8_t)g->data3;
    out[7] = (uint8_t)(g->data3 >> 8);
    memcpy(out + 8, g->data4, 8);
}

static inline void ks_guid_from_bytes(const uint8_t in[16], KsGuid *g)
{
    g->data1 = ks_get_le32(in);
    g->data2 = (uint16_t)(in[4] | (in[5] << 8));
    g->data3 = (uint16_t)(in[6] | (in[7] << 8));
    memcpy(g->data4, in + 8, 8);
}

static inline int ks_guid_equal(const KsGuid *a, const KsGuid *b)
{
    return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3
           && memcmp(a->data4, b->data4, 8) == 0;
}

/* Reads a node property; returns 0 when it is too short to be one. */
static inline int ks_parse_node_property(const void *property, uint32_t length, KsNodeProperty *out)
{
    const uint8_t *p = (const uint8_t *)property;
    if (!property || length < KS_NODE_PROPERTY_SIZE)
        return 0;
    ks_guid_from_bytes(p, &out->set);
    out->id = ks_get_le32(p + 16);
    out->flags = ks_get_le32(p + 20);
    out->node_id = ks_get_le32(p + 24);
    return 1;
}

/* Writes a node property, the inverse of ks_parse_node_property; the
 * reserved tail is zeroed. */
static inline void ks_build_node_property(const KsNodeProperty *in, uint8_t out[KS_NODE_PROPERTY_SIZE])
{
    memset(out, 0, KS_NODE_PROPERTY_SIZE);
    ks_guid_to_bytes(&in->set, out);
    ks_put_le32(out + 16, in->id);
    ks_put_le32(out + 20, in->flags);
    ks_put_le32(out + 24, in->node_id);
}

#ifdef __cplusplus
}
#endif

#endif
