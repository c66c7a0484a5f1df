/* The linux backend of the kernel-streaming seam: a capture filter bound to a
 * /dev/videoN node of the uvcvideo driver.
 *
 * Topology: one node per unit or terminal of the device's UVC VideoControl
 * interface, in descriptor order, read from the USB descriptors in sysfs.
 * Extension units have node type KS_NODETYPE_DEV_SPECIFIC; the other kinds
 * have the KS_LINUX_NODETYPE_* types below.
 *
 * Node properties: only extension-unit nodes take properties, with the unit's
 * own GUID as property set and the control selector as property id. Each call
 * is one UVCIOC_CTRL_QUERY on the opened node:
 *   GET with data_length 0 -> GET_LEN; success answers KS_E_MORE_DATA with
 *                             bytes_returned 0 (nothing is copied)
 *   GET                    -> GET_CUR of data_length bytes into data
 *   SET                    -> SET_CUR of the data_length bytes in data
 * Flags must be GET or SET, each combined with TOPOLOGY. Results:
 *   - node id out of range, node not an extension unit, property set not
 *     that unit's GUID, or property id (selector) above 255: KS_E_NOT_FOUND,
 *     no device call;
 *   - a property shorter than 32 bytes, other flags, data null with a length,
 *     SET of 0 bytes, or a length above 65535: KS_LINUX_E_INVALID_PARAMETER,
 *     no device call;
 *   - a failed device call: ks_linux_result_from_errno() of its errno.
 * bytes_returned (optional) gets the bytes transferred, 0 on failure.
 *
 * Reference counting: the filter, its KsControl and its KsTopologyInfo are
 * three faces of one object with one reference count; add_ref and release on
 * any of them return that count. Interfaces handed out keep the object, and
 * the open device node, alive after the filter itself is released; the node
 * is closed once, when the count reaches 0. The count is atomic; ks_property
 * keeps no state between calls. */
#ifndef MORVU_PLATFORM_KS_LINUX_H
#define MORVU_PLATFORM_KS_LINUX_H

#include "platform/ks/ks.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results added to those of ks.h, in HRESULT_FROM_WIN32 form. */
#define KS_LINUX_E_ACCESS_DENIED        ((KsResult)0x80070005)
#define KS_LINUX_E_OUT_OF_MEMORY        ((KsResult)0x8007000E)
#define KS_LINUX_E_NOT_SUPPORTED        ((KsResult)0x80070032)
#define KS_LINUX_E_INVALID_PARAMETER    ((KsResult)0x80070057)
#define KS_LINUX_E_INSUFFICIENT_BUFFER  ((KsResult)0x8007007A)
#define KS_LINUX_E_DEVICE_NOT_CONNECTED ((KsResult)0x8007048F)

/* errno of a failed device call (positive, as in errno) to a result:
 *   EBUSY (the control is not ready)         KS_E_NOT_READY
 *   ENOENT (no such unit or selector)        KS_E_NOT_FOUND
 *   ENODEV, ENXIO (camera unplugged)         KS_LINUX_E_DEVICE_NOT_CONNECTED
 *   EINVAL, ERANGE (value refused)           KS_LINUX_E_INVALID_PARAMETER
 *   ENOBUFS, EOVERFLOW (size is not the
 *     control's length)                      KS_LINUX_E_INSUFFICIENT_BUFFER
 *   EACCES, EPERM                            KS_LINUX_E_ACCESS_DENIED
 *   ENOMEM                                   KS_LINUX_E_OUT_OF_MEMORY
 *   ENOTTY, EBADRQC, EOPNOTSUPP (not a UVC
 *     node, or the control lacks that request) KS_LINUX_E_NOT_SUPPORTED
 *   anything else (EIO, EPIPE, ETIMEDOUT...) KS_E_FAIL */
KsResult ks_linux_result_from_errno(int err);

/* Class-specific VideoControl descriptor subtypes that make a node. */
#define KS_LINUX_VC_INPUT_TERMINAL  0x02
#define KS_LINUX_VC_OUTPUT_TERMINAL 0x03
#define KS_LINUX_VC_SELECTOR_UNIT   0x04
#define KS_LINUX_VC_PROCESSING_UNIT 0x05
#define KS_LINUX_VC_EXTENSION_UNIT  0x06
#define KS_LINUX_VC_ENCODING_UNIT   0x07

/* Terminal type of a camera input terminal. */
#define KS_LINUX_TERMINAL_CAMERA 0x0201

/* Node types of the kinds other than extension units. */
static const KsGuid KS_LINUX_NODETYPE_INPUT_TERMINAL = {
    0x362CE8F5u, 0x90D4u, 0x41B7u, {0xAE, 0x3D, 0x67, 0x00, 0x7A, 0x6C, 0xB0, 0x14}};
static const KsGuid KS_LINUX_NODETYPE_CAMERA_TERMINAL = {
    0x8AADBE99u, 0x29ACu, 0x43BDu, {0x9F, 0x14, 0x78, 0xE8, 0x4F, 0x4E, 0x12, 0xB4}};
static const KsGuid KS_LINUX_NODETYPE_OUTPUT_TERMINAL = {
    0xF75A32A1u, 0x29E8u, 0x4D4Fu, {0x9C, 0x4B, 0x57, 0x9A, 0xCB, 0x87, 0xCF, 0x3F}};
static const KsGuid KS_LINUX_NODETYPE_SELECTOR_UNIT = {
    0x1712E21Bu, 0xB181u, 0x4AE1u, {0xAA, 0x95, 0xD9, 0x17, 0xF1, 0x65, 0x5D, 0x65}};
static const KsGuid KS_LINUX_NODETYPE_PROCESSING_UNIT = {
    0x2CE8E033u, 0x847Eu, 0x46C2u, {0x8F, 0x9B, 0x3A, 0xDF, 0x10, 0x17, 0x6B, 0x28}};
static const KsGuid KS_LINUX_NODETYPE_ENCODING_UNIT = {
    0x88B9ED9Eu, 0x8AAEu, 0x4DF9u, {0xA7, 0xDD, 0x19, 0xE0, 0x5F, 0x81, 0x69, 0x53}};

/* Unit and terminal ids are nonzero bytes and unique within a device. */
#define KS_LINUX_MAX_NODES 255

typedef struct KsLinuxNode {
    uint8_t subtype;        /* KS_LINUX_VC_* */
    uint8_t id;             /* bTerminalID or bUnitID */
    uint16_t terminal_type; /* wTerminalType of a terminal, 0 for a unit */
    KsGuid type;            /* node type */
    KsGuid extension_code;  /* guidExtensionCode of an extension unit, zero otherwise */
} KsLinuxNode;

/* Reads the nodes of a VideoControl interface from a device's descriptors as
 * sysfs gives them (the device descriptor, then each configuration with all
 * its descriptors). The interface is the first VideoControl interface whose
 * bInterfaceNumber is interface_number, or the first one at all when
 * interface_number is negative; it is looked for in configuration order.
 * Stores up to max nodes (nodes may be null when max is 0) and returns how
 * many the interface has. Returns 0 when there is no such interface or when
 * the blob is malformed: a descriptor length running past its configuration
 * or the blob, a length below 2, a configuration, interface, unit or terminal
 * descriptor too short for its own fields, a unit id of 0 or one used twice. */
int ks_linux_parse_vc_nodes(const uint8_t *desc, size_t len, int interface_number,
                            KsLinuxNode *nodes, int max);

/* One extension-unit request; the fields of the uvcvideo query. */
#define KS_LINUX_UVC_SET_CUR 0x01
#define KS_LINUX_UVC_GET_CUR 0x81
#define KS_LINUX_UVC_GET_LEN 0x85
typedef struct KsLinuxXuQuery {
    uint8_t unit;
    uint8_t selector;
    uint8_t query;    /* KS_LINUX_UVC_* */
    uint16_t size;
    uint8_t *data;
} KsLinuxXuQuery;

/* What the backend asks of the system, so that tests can stand in for it.
 * Every function is required; failures return a negative errno. */
typedef struct KsLinuxIo {
    int (*open_node)(void *ctx, const char *path);             /* an fd */
    int (*close_node)(void *ctx, int fd);                      /* 0 */
    int (*xu_query)(void *ctx, int fd, KsLinuxXuQuery *query); /* 0: UVCIOC_CTRL_QUERY */
    long (*read_file)(void *ctx, const char *path, void *buf, size_t cap); /* bytes read */
    void *ctx;
} KsLinuxIo;

/* The real system: open(2), close(2), ioctl(2) and read(2). */
const KsLinuxIo *ks_linux_system_io(void);

/* Opens the filter of a video node such as "/dev/video0" (symbolic links to
 * it are followed). Returns a filter holding one reference, or null when the
 * arguments are unusable, the node's descriptors cannot be read from
 * <sysfs_root>/class/video4linux/<name>/device/.. or the node cannot be
 * opened. A malformed descriptor blob gives a filter with no nodes. The io
 * table is copied; its ctx must outlive the filter. */
KsCaptureFilter *ks_linux_open_filter_with(const char *device_node, const char *sysfs_root,
                                           const KsLinuxIo *io);

/* The same with the real system and sysfs at "/sys". */
KsCaptureFilter *ks_linux_open_filter(const char *device_node);

/* Bounds the queries on the device of `filter`, through the filter and every
 * interface taken from it: none starts `ms` milliseconds from now or later;
 * such a call fails with KS_E_FAIL without reaching the device. A query that
 * has started is not cut short: the uvcvideo driver ends it at its own
 * control time-out. A negative ms lifts the bound. Returns 0, or -1 for a
 * filter not of this backend. */
int ks_linux_limit_calls(KsCaptureFilter *filter, long ms);

#ifdef __cplusplus
}
#endif

#endif
