/* Kernel-streaming style access to a capture device's topology nodes and node
 * properties. A capture filter is reference counted; its interfaces are
 * obtained with new references and released by the caller. */
#ifndef MORVU_PLATFORM_KS_H
#define MORVU_PLATFORM_KS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t KsResult;   /* 0 success, negative failure */
#define KS_OK              ((KsResult)0)
#define KS_E_FAIL          ((KsResult)0x80004005)
#define KS_E_NOINTERFACE   ((KsResult)0x80004002)
#define KS_E_NOT_FOUND     ((KsResult)0x80070490)
#define KS_E_MORE_DATA     ((KsResult)0x800700EA)
#define KS_E_NOT_READY     ((KsResult)0x80070015)
#define KS_E_BAD_LENGTH    ((KsResult)0x80070018)   /* a get that returned fewer bytes than asked */

typedef struct KsGuid { uint32_t data1; uint16_t data2, data3; uint8_t data4[8]; } KsGuid;

typedef struct KsCaptureFilter KsCaptureFilter;
typedef struct KsControl KsControl;
typedef struct KsTopologyInfo KsTopologyInfo;

typedef struct KsCaptureFilterOps {
    uint32_t (*add_ref)(KsCaptureFilter *self);
    uint32_t (*release)(KsCaptureFilter *self);
    KsResult (*query_ks_control)(KsCaptureFilter *self, KsControl **out);          /* new reference */
    KsResult (*query_topology_info)(KsCaptureFilter *self, KsTopologyInfo **out);  /* new reference */
} KsCaptureFilterOps;
struct KsCaptureFilter { const KsCaptureFilterOps *ops; };

typedef struct KsControlOps {
    uint32_t (*add_ref)(KsControl *self);
    uint32_t (*release)(KsControl *self);
    /* property: the 32-byte node property, little-endian */
    KsResult (*ks_property)(KsControl *self, const void *property, uint32_t property_length,
                            void *data, uint32_t data_length, uint32_t *bytes_returned);
} KsControlOps;
struct KsControl { const KsControlOps *ops; };

typedef struct KsTopologyInfoOps {
    uint32_t (*add_ref)(KsTopologyInfo *self);
    uint32_t (*release)(KsTopologyInfo *self);
    KsResult (*get_num_nodes)(KsTopologyInfo *self, uint32_t *count);
    KsResult (*get_node_type)(KsTopologyInfo *self, uint32_t index, KsGuid *type);
} KsTopologyInfoOps;
struct KsTopologyInfo { const KsTopologyInfoOps *ops; };

#ifdef __cplusplus
}
#endif

#endif
