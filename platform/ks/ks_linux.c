/* The linux backend of the kernel-streaming seam; see ks_linux.h. */
#define _XOPEN_SOURCE 700

#include "platform/ks/ks_linux.h"
#include "platform/ks/ks_util.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <linux/usb/video.h>
#include <linux/uvcvideo.h>

/* The request codes go into the ioctl unchanged and the subtypes are compared with raw descriptor
   bytes, so a value that differs from the kernel headers has to stop the build. */
_Static_assert(KS_LINUX_UVC_SET_CUR == UVC_SET_CUR, "SET_CUR request code");
_Static_assert(KS_LINUX_UVC_GET_CUR == UVC_GET_CUR, "GET_CUR request code");
_Static_assert(KS_LINUX_UVC_GET_LEN == UVC_GET_LEN, "GET_LEN request code");
_Static_assert(KS_LINUX_VC_INPUT_TERMINAL == UVC_VC_INPUT_TERMINAL, "input terminal subtype");
_Static_assert(KS_LINUX_VC_EXTENSION_UNIT == UVC_VC_EXTENSION_UNIT, "extension unit subtype");
_Static_assert(KS_LINUX_TERMINAL_CAMERA == UVC_ITT_CAMERA, "camera terminal type");

/* ---- Result codes ---- */

KsResult ks_linux_result_from_errno(int err)
{
    /* Takes a positive errno. Related errors fold into one code, for example ENODEV and ENXIO both
       mean that the device is gone, and anything unlisted becomes KS_E_FAIL. */
    switch (err) {
    case EBUSY: return KS_E_NOT_READY;
    case ENOENT: return KS_E_NOT_FOUND;
    case ENODEV:
    case ENXIO: return KS_LINUX_E_DEVICE_NOT_CONNECTED;
    case EINVAL:
    case ERANGE: return KS_LINUX_E_INVALID_PARAMETER;
    case ENOBUFS:
    case EOVERFLOW: return KS_LINUX_E_INSUFFICIENT_BUFFER;
    case EACCES:
    case EPERM: return KS_LINUX_E_ACCESS_DENIED;
    case ENOMEM: return KS_LINUX_E_OUT_OF_MEMORY;
    case ENOTTY:
    case EBADRQC:
    case EOPNOTSUPP: return KS_LINUX_E_NOT_SUPPORTED;
    default: return KS_E_FAIL;
    }
}

/* An io call's return value: 0, or a negative errno. */
static KsResult result_of_io(int rc)
{
    if (rc == 0)
        return KS_OK;
    /* INT_MIN is kept out because negating it overflows an int. A positive value is no errno
       either and also ends as KS_E_FAIL. */
    return rc < 0 && rc != INT_MIN ? ks_linux_result_from_errno(-rc) : KS_E_FAIL;
}

/* ---- Descriptor parsing ---- */

enum {
    DT_DEVICE = 0x01,
    DT_CONFIG = 0x02,
    DT_INTERFACE = 0x04,
    DT_CS_INTERFACE = 0x24,
    DEVICE_DESC_SIZE = 18,
    CONFIG_DESC_SIZE = 9,
    INTERFACE_DESC_SIZE = 9,
    CLASS_VIDEO = 0x0E,
    SUBCLASS_VIDEOCONTROL = 0x01,
};

static unsigned le16(const uint8_t *p)
{
    /* Built byte by byte, since descriptor fields are little-endian and may lie at odd addresses:
       the bytes 0x2C 0x01 give 0x012C, which is 300. */
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}

/* Each descriptor's length is at least 2 and they exactly fill len bytes. */
static int descriptors_tile(const uint8_t *d, size_t len)
{
    size_t off = 0;
    while (off < len) {
        /* A length of 0 would keep the loop on the same spot forever. Comparing with len - off
           catches a descriptor that runs past the end: with 12 bytes holding lengths 9 and 4, the
           second finds only 3 left and fails. */
        if (d[off] < 2 || d[off] > len - off)
            return 0;
        off += d[off];
    }
    return 1;
}

/* Length of the configuration starting at d (with left bytes in the blob), or
 * 0 when it is not a whole, well-framed configuration. */
static size_t config_length(const uint8_t *d, size_t left)
{
    /* The test of left comes first, so that the fixed fields read below lie inside the blob. */
    if (left < CONFIG_DESC_SIZE || d[0] < CONFIG_DESC_SIZE || d[1] != DT_CONFIG)
        return 0;
    size_t total = le16(d + 2);
    /* The total counts the configuration descriptor itself, so it can't be smaller than d[0]. A
       result other than 0 is therefore at least 9, which keeps the callers' loops moving forward. */
    if (total < d[0] || total > left || !descriptors_tile(d, total))
        return 0;
    return total;
}

/* The blob is the 18-byte device descriptor followed by whole configurations. */
static int blob_well_formed(const uint8_t *d, size_t len)
{
    if (len < DEVICE_DESC_SIZE || d[1] != DT_DEVICE)
        return 0;
    /* Configurations must follow one another without a gap. A few stray bytes at the end fail the
       whole blob, while a device descriptor alone passes and simply yields no nodes. */
    for (size_t off = DEVICE_DESC_SIZE; off < len;) {
        size_t total = config_length(d + off, len - off);
        if (total == 0)
            return 0;
        off += total;
    }
    return 1;
}

/* A unit or terminal descriptor holds the fields its own counts promise; the
 * same minimums the uvcvideo driver enforces. Encoding units only need an id. */
static int unit_length_ok(const uint8_t *d)
{
    /* Each case tests the fixed size before it reads a count byte, then tests the size again with
       that count added. fill_node and node_type_of read their fields without further checks and
       depend on this. */
    size_t len = d[0];
    switch (d[2]) {
    case KS_LINUX_VC_INPUT_TERMINAL:
        if (len < 8)
            return 0;
        /* Byte 14 of a camera terminal counts the control bytes after it: with 3 of them the
           descriptor needs at least 18 bytes. */
        if (le16(d + 4) == KS_LINUX_TERMINAL_CAMERA)
            return len >= 15 && len >= 15u + d[14];
        return 1;
    case KS_LINUX_VC_OUTPUT_TERMINAL:
        return len >= 9;
    case KS_LINUX_VC_SELECTOR_UNIT:
        /* Byte 4 is the number of input pins, one byte each, followed by one closing byte: 2 pins
           need 8 bytes. */
        return len >= 5 && len >= 6u + d[4];
    case KS_LINUX_VC_PROCESSING_UNIT:
        return len >= 8 && len >= 9u + d[7];
    case KS_LINUX_VC_EXTENSION_UNIT:
        /* An extension unit has two counts, and the place of the second depends on the first. With
           1 input pin the control size is at byte 23, so 25 bytes are required before it is read;
           with a control size of 2 the whole must have at least 27. */
        if (len < 22 || len < 24u + d[21])
            return 0;
        return len >= 24u + d[21] + d[22 + d[21]];
    default:
        return len >= 4;
    }
}

static KsGuid node_type_of(const uint8_t *d)
{
    switch (d[2]) {
    case KS_LINUX_VC_INPUT_TERMINAL:
        return le16(d + 4) == KS_LINUX_TERMINAL_CAMERA ? KS_LINUX_NODETYPE_CAMERA_TERMINAL
                                                        : KS_LINUX_NODETYPE_INPUT_TERMINAL;
    case KS_LINUX_VC_OUTPUT_TERMINAL: return KS_LINUX_NODETYPE_OUTPUT_TERMINAL;
    case KS_LINUX_VC_SELECTOR_UNIT: return KS_LINUX_NODETYPE_SELECTOR_UNIT;
    case KS_LINUX_VC_PROCESSING_UNIT: return KS_LINUX_NODETYPE_PROCESSING_UNIT;
    case KS_LINUX_VC_EXTENSION_UNIT: return KS_NODETYPE_DEV_SPECIFIC;
    /* Encoding units land here by elimination: add_vc_descriptor passes over subtypes outside the
       unit and terminal range before a node is filled. */
    default: return KS_LINUX_NODETYPE_ENCODING_UNIT;
    }
}

static void fill_node(KsLinuxNode *node, const uint8_t *d)
{
    /* Zeroing first leaves terminal_type and extension_code at zero for the kinds of node that
       don't carry them. */
    memset(node, 0, sizeof *node);
    node->subtype = d[2];
    node->id = d[3];
    if (d[2] == KS_LINUX_VC_INPUT_TERMINAL || d[2] == KS_LINUX_VC_OUTPUT_TERMINAL)
        node->terminal_type = (uint16_t)le16(d + 4);
    node->type = node_type_of(d);
    if (d[2] == KS_LINUX_VC_EXTENSION_UNIT)
        ks_guid_from_bytes(d + 4, &node->extension_code);
}

/* Collects nodes during a scan. count goes on rising after max is reached, so a list with max 0
   and no array measures how much room the nodes need. */
typedef struct NodeList {
    KsLinuxNode *nodes;
    int max;
    int count;
    uint8_t seen[32]; /* one bit per id */
} NodeList;

/* Takes one class-specific descriptor of the chosen interface; 0 when it is
 * malformed. Descriptors other than units and terminals make no node. */
static int add_vc_descriptor(NodeList *list, const uint8_t *d)
{
    /* The framing check only promises 2 bytes, and the subtype is the third. */
    if (d[0] < 3)
        return 0;
    /* A descriptor of another subtype, such as the interface header, is passed over and doesn't
       spoil the scan. */
    if (d[2] < KS_LINUX_VC_INPUT_TERMINAL || d[2] > KS_LINUX_VC_ENCODING_UNIT)
        return 1;
    if (!unit_length_ok(d))
        return 0;
    uint8_t id = d[3];
    /* The id picks a byte and a bit in seen: id 10 is bit 2 of byte 1. */
    uint8_t bit = (uint8_t)(1u << (id % 8));
    /* Queries reach a unit by its id alone, so id 0 and a repeated id make the descriptors
       malformed, and the parse then gives no nodes at all. */
    if (id == 0 || (list->seen[id / 8] & bit))
        return 0;
    list->seen[id / 8] |= bit;
    if (list->count < list->max)
        fill_node(&list->nodes[list->count], d);
    list->count++;
    return 1;
}

typedef enum { SCAN_ABSENT, SCAN_FOUND, SCAN_MALFORMED } ScanResult;

static int is_wanted_vc(const uint8_t *d, int interface_number)
{
    /* A negative interface_number stands for an unknown one and accepts the first video control
       interface. */
    return d[5] == CLASS_VIDEO && d[6] == SUBCLASS_VIDEOCONTROL
           && (interface_number < 0 || d[2] == interface_number);
}

/* Collects the nodes of the wanted interface in one well-framed configuration:
 * every class-specific descriptor between its interface descriptor and the
 * next interface descriptor. */
static ScanResult scan_config(const uint8_t *d, size_t len, int interface_number, NodeList *list)
{
    int inside = 0;
    /* Starts behind the configuration descriptor. The steps stay within len because config_length
       has already shown that the descriptors fill it exactly. */
    for (size_t off = d[0]; off < len; off += d[off]) {
        const uint8_t *x = d + off;
        if (x[1] == DT_INTERFACE) {
            /* The next interface descriptor ends the wanted interface, even when it is another
               setting with the same number, so nodes come from one interface descriptor only. */
            if (inside)
                return SCAN_FOUND;
            /* is_wanted_vc reads up to byte 6, which a shorter interface descriptor might not
               have. */
            if (x[0] < INTERFACE_DESC_SIZE)
                return SCAN_MALFORMED;
            inside = is_wanted_vc(x, interface_number);
        } else if (inside && x[1] == DT_CS_INTERFACE && !add_vc_descriptor(list, x)) {
            return SCAN_MALFORMED;
        }
    }
    /* The wanted interface may be the last one in the configuration, with no later interface
       descriptor to end it. */
    return inside ? SCAN_FOUND : SCAN_ABSENT;
}

/* Returns the number of nodes found, which can be larger than max; only the first max are stored.
   new_filter relies on this to count first and fill afterwards. Bad arguments, malformed
   descriptors and a missing interface all give 0. */
int ks_linux_parse_vc_nodes(const uint8_t *desc, size_t len, int interface_number,
                            KsLinuxNode *nodes, int max)
{
    if (!desc || max < 0 || (max > 0 && !nodes) || !blob_well_formed(desc, len))
        return 0;
    /* One list serves all configurations. Nodes are added only inside the wanted interface, and
       such a scan ends the loop either way, so the list is still empty whenever a further
       configuration is tried. */
    NodeList list = {nodes, max, 0, {0}};
    for (size_t off = DEVICE_DESC_SIZE; off < len;) {
        size_t total = config_length(desc + off, len - off);
        ScanResult r = scan_config(desc + off, total, interface_number, &list);
        if (r == SCAN_MALFORMED)
            return 0;
        if (r == SCAN_FOUND)
            return list.count;
        off += total;
    }
    return 0;
}

/* ---- The filter object ---- */

/* The filter and its two interfaces share one object and one count. */
typedef struct LinuxFilter {
    /* Callers hold pointers to these three embedded members, and FILTER_OF subtracts the member's
       offset to get back to the whole object. The member named there must be the one the pointer
       really refers to. */
    KsCaptureFilter filter;
    KsControl control;
    KsTopologyInfo topology;
    _Atomic uint32_t refs;
    int fd;
    KsLinuxIo io;
    _Atomic int64_t limit_ns;   /* no query starts at or after it (monotonic clock); INT64_MAX: none */
    uint32_t node_count;
    /* Kept in descriptor order and not changed after opening, so they are read without a lock. The
       position here is the index that topology calls and node properties use. */
    KsLinuxNode nodes[];
} LinuxFilter;

#define FILTER_OF(ptr, member) ((LinuxFilter *)(void *)((char *)(ptr) - offsetof(LinuxFilter, member)))

static uint32_t object_add_ref(LinuxFilter *f)
{
    /* Relaxed order is enough, because the caller already holds a reference that keeps the object
       alive. */
    return atomic_fetch_add_explicit(&f->refs, 1, memory_order_relaxed) + 1;
}

static uint32_t object_release(LinuxFilter *f)
{
    /* Acquire and release order makes what other threads did before dropping their references
       visible to the thread that closes and frees. */
    uint32_t left = atomic_fetch_sub_explicit(&f->refs, 1, memory_order_acq_rel) - 1;
    if (left == 0) {
        /* The node is closed before the memory goes, since the io table and the descriptor are
           stored in the object. */
        f->io.close_node(f->io.ctx, f->fd);
        free(f);
    }
    return left;
}

static uint32_t filter_add_ref(KsCaptureFilter *self)
{
    return self ? object_add_ref(FILTER_OF(self, filter)) : 0;
}

static uint32_t filter_release(KsCaptureFilter *self)
{
    return self ? object_release(FILTER_OF(self, filter)) : 0;
}

static KsResult filter_query_ks_control(KsCaptureFilter *self, KsControl **out)
{
    if (!self || !out)
        return KS_LINUX_E_INVALID_PARAMETER;
    LinuxFilter *f = FILTER_OF(self, filter);
    /* The reference counts for the whole object, so a control stays usable after the filter it
       came from was released, and the device node stays open until the last of them goes. */
    object_add_ref(f);
    *out = &f->control;
    return KS_OK;
}

static KsResult filter_query_topology_info(KsCaptureFilter *self, KsTopologyInfo **out)
{
    if (!self || !out)
        return KS_LINUX_E_INVALID_PARAMETER;
    LinuxFilter *f = FILTER_OF(self, filter);
    object_add_ref(f);
    *out = &f->topology;
    return KS_OK;
}

static uint32_t topology_add_ref(KsTopologyInfo *self)
{
    return self ? object_add_ref(FILTER_OF(self, topology)) : 0;
}

static uint32_t topology_release(KsTopologyInfo *self)
{
    return self ? object_release(FILTER_OF(self, topology)) : 0;
}

static KsResult topology_get_num_nodes(KsTopologyInfo *self, uint32_t *count)
{
    if (!self || !count)
        return KS_LINUX_E_INVALID_PARAMETER;
    *count = FILTER_OF(self, topology)->node_count;
    return KS_OK;
}

static KsResult topology_get_node_type(KsTopologyInfo *self, uint32_t index, KsGuid *type)
{
    if (!self || !type)
        return KS_LINUX_E_INVALID_PARAMETER;
    const LinuxFilter *f = FILTER_OF(self, topology);
    if (index >= f->node_count)
        return KS_E_NOT_FOUND;
    *type = f->nodes[index].type;
    return KS_OK;
}

static uint32_t control_add_ref(KsControl *self)
{
    return self ? object_add_ref(FILTER_OF(self, control)) : 0;
}

static uint32_t control_release(KsControl *self)
{
    return self ? object_release(FILTER_OF(self, control)) : 0;
}

/* The extension unit a property addresses, or null. */
static const KsLinuxNode *extension_unit_of(const LinuxFilter *f, const KsNodeProperty *prop)
{
    if (prop->node_id >= f->node_count)
        return NULL;
    /* node_id is a position in the node list, not the unit's own id from the descriptor; the query
       later takes that from unit->id. The property's set must also equal the unit's extension
       code. */
    const KsLinuxNode *node = &f->nodes[prop->node_id];
    if (node->subtype != KS_LINUX_VC_EXTENSION_UNIT || !ks_guid_equal(&node->extension_code, &prop->set))
        return NULL;
    return node;
}

static int64_t monotonic_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* Picks the request for a property's flags and checks the caller's buffer. */
static KsResult choose_request(uint32_t flags, const void *data, uint32_t data_length, uint8_t *query)
{
    /* The query carries its size in 16 bits, where a length of 65536 would turn into 0. */
    if (data_length > UINT16_MAX || (data_length > 0 && !data))
        return KS_LINUX_E_INVALID_PARAMETER;
    /* The flags must match exactly; a further bit makes the property invalid. A get without a
       buffer asks for the control's length, and a set without data is refused below. */
    if (flags == (KS_PROPERTY_TYPE_GET | KS_PROPERTY_TYPE_TOPOLOGY)) {
        *query = data_length == 0 ? KS_LINUX_UVC_GET_LEN : KS_LINUX_UVC_GET_CUR;
        return KS_OK;
    }
    if (flags == (KS_PROPERTY_TYPE_SET | KS_PROPERTY_TYPE_TOPOLOGY) && data_length > 0) {
        *query = KS_LINUX_UVC_SET_CUR;
        return KS_OK;
    }
    return KS_LINUX_E_INVALID_PARAMETER;
}

static KsResult control_ks_property(KsControl *self, const void *property, uint32_t property_length,
                                    void *data, uint32_t data_length, uint32_t *bytes_returned)
{
    if (bytes_returned)
        *bytes_returned = 0;
    KsNodeProperty prop;
    if (!self || !ks_parse_node_property(property, property_length, &prop))
        return KS_LINUX_E_INVALID_PARAMETER;
    LinuxFilter *f = FILTER_OF(self, control);
    uint8_t request = 0;
    KsResult r = choose_request(prop.flags, data, data_length, &request);
    if (r != KS_OK)
        return r;
    const KsLinuxNode *unit = extension_unit_of(f, &prop);
    /* The selector is a single byte, so an id of 257 would otherwise be cut to 1 and reach a
       different control. */
    if (!unit || prop.id > UINT8_MAX)
        return KS_E_NOT_FOUND;
    /* Tested once, just before the query. A query that has begun is not interrupted by the limit. */
    if (monotonic_ns() >= atomic_load_explicit(&f->limit_ns, memory_order_relaxed))
        return KS_E_FAIL;

    uint8_t length_field[2] = {0, 0};
    KsLinuxXuQuery q = {unit->id, (uint8_t)prop.id, request, (uint16_t)data_length, (uint8_t *)data};
    if (request == KS_LINUX_UVC_GET_LEN) {
        q.size = sizeof length_field;
        q.data = length_field;
    }
    r = result_of_io(f->io.xu_query(f->io.ctx, f->fd, &q));
    if (r != KS_OK)
        return r;
    if (request == KS_LINUX_UVC_GET_LEN)
        return KS_E_MORE_DATA;
    if (bytes_returned)
        *bytes_returned = data_length;
    return KS_OK;
}

static const KsCaptureFilterOps filter_ops = {
    filter_add_ref, filter_release, filter_query_ks_control, filter_query_topology_info};
static const KsControlOps control_ops = {control_add_ref, control_release, control_ks_property};
static const KsTopologyInfoOps topology_ops = {
    topology_add_ref, topology_release, topology_get_num_nodes, topology_get_node_type};

int ks_linux_limit_calls(KsCaptureFilter *filter, long ms)
{
    /* The address of the ops table tells this backend's filters from others. FILTER_OF on a
       foreign filter would reach into memory of another layout. */
    if (!filter || filter->ops != &filter_ops)
        return -1;
    /* With ms 0 the limit is the present moment, and as the test in control_ks_property is >=,
       later queries fail at once. A new call replaces the earlier limit, and a negative ms removes
       it. */
    const int64_t limit = ms < 0 ? INT64_MAX : monotonic_ns() + (int64_t)ms * 1000000;
    atomic_store_explicit(&FILTER_OF(filter, filter)->limit_ns, limit, memory_order_relaxed);
    return 0;
}

/* ---- Opening ---- */

/* A device's descriptors: the device descriptor and up to a few full-size
 * configurations. */
#define DESCRIPTORS_CAP (DEVICE_DESC_SIZE + 4u * 65535u)

/* <root>/class/video4linux/<name>/device for the node's own name, with
 * symbolic links to the node (such as /dev/v4l/by-id/...) followed. */
static int interface_dir(const char *device_node, const char *sysfs_root, char *out, size_t cap)
{
    char resolved[PATH_MAX];
    /* When the path can't be resolved its last part is used as given, so /dev/video0 still leads
       to video0. */
    const char *path = realpath(device_node, resolved) ? resolved : device_node;
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    /* An empty name, "." or ".." would point at the class folder or its parent instead of a
       device. */
    if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return 0;
    int n = snprintf(out, cap, "%s/class/video4linux/%s/device", sysfs_root, name);
    /* A path that was cut to fit counts as a failure, since it would name some other folder. */
    return n > 0 && (size_t)n < cap;
}

/* The interface's bInterfaceNumber (two hex digits in sysfs), or -1. */
static int read_interface_number(const KsLinuxIo *io, const char *dir)
{
    char path[PATH_MAX + 32];
    char text[16];
    snprintf(path, sizeof path, "%s/bInterfaceNumber", dir);
    /* One byte is held back for the terminator that strtol needs. */
    long n = io->read_file(io->ctx, path, text, sizeof text - 1);
    if (n <= 0 || n >= (long)sizeof text)
        return -1;
    text[n] = '\0';
    char *end = NULL;
    long value = strtol(text, &end, 16);
    /* Only hex digits with an optional line end after them pass: "01" and a newline give 1, while
       "0g" gives -1, which makes the parser take the first video control interface. */
    if (end == text || (*end != '\0' && *end != '\n') || value < 0 || value > 255)
        return -1;
    return (int)value;
}

/* Reads the descriptors of the USB device folder, the parent of the interface
 * folder ("device" is a link, so ".." is its target's parent). Returns the
 * number of bytes read into a new *blob, or -1. */
static long read_descriptors(const KsLinuxIo *io, const char *dir, uint8_t **blob)
{
    char path[PATH_MAX + 32];
    snprintf(path, sizeof path, "%s/../descriptors", dir);
    *blob = malloc(DESCRIPTORS_CAP);
    if (!*blob)
        return -1;
    long n = io->read_file(io->ctx, path, *blob, DESCRIPTORS_CAP);
    if (n < 0 || (unsigned long)n > DESCRIPTORS_CAP) {
        /* Freed here on failure, so the caller owns a blob only when the result isn't negative. */
        free(*blob);
        *blob = NULL;
        return -1;
    }
    return n;
}

static LinuxFilter *new_filter(const KsLinuxIo *io, const char *dir)
{
    uint8_t *blob = NULL;
    long len = read_descriptors(io, dir, &blob);
    if (len < 0)
        return NULL;
    int interface_number = read_interface_number(io, dir);
    /* The first pass only counts, so that the object and its nodes fit in one allocation. A count
       of 0 still makes a filter, one without nodes. */
    int count = ks_linux_parse_vc_nodes(blob, (size_t)len, interface_number, NULL, 0);
    LinuxFilter *f = calloc(1, sizeof *f + (size_t)count * sizeof(KsLinuxNode));
    if (f) {
        /* Same blob and same interface number as in the first pass, so the count is the same and
           the nodes fill the array exactly. */
        f->node_count = (uint32_t)ks_linux_parse_vc_nodes(blob, (size_t)len, interface_number, f->nodes, count);
        f->filter.ops = &filter_ops;
        f->control.ops = &control_ops;
        f->topology.ops = &topology_ops;
        f->io = *io;
        /* This first reference belongs to whoever opens the filter. */
        atomic_init(&f->refs, 1);
        atomic_init(&f->limit_ns, INT64_MAX);
    }
    free(blob);
    return f;
}

KsCaptureFilter *ks_linux_open_filter_with(const char *device_node, const char *sysfs_root,
                                           const KsLinuxIo *io)
{
    char dir[PATH_MAX];
    if (!device_node || !sysfs_root || !io || !io->open_node || !io->close_node || !io->xu_query
        || !io->read_file || !interface_dir(device_node, sysfs_root, dir, sizeof dir))
        return NULL;
    LinuxFilter *f = new_filter(io, dir);
    if (!f)
        return NULL;
    f->fd = io->open_node(io->ctx, device_node);
    if (f->fd < 0) {
        /* A plain free, because object_release would also pass the negative descriptor to
           close_node. */
        free(f);
        return NULL;
    }
    return &f->filter;
}

/* ---- The real system ---- */

static int sys_open_node(void *ctx, const char *path)
{
    (void)ctx;
    int fd;
    do
        fd = open(path, O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

static int sys_close_node(void *ctx, int fd)
{
    (void)ctx;
    return close(fd) == 0 ? 0 : -errno;
}

static int sys_xu_query(void *ctx, int fd, KsLinuxXuQuery *query)
{
    (void)ctx;
    /* Only the pointer to the data is copied, so for a get the driver writes straight into the
       caller's buffer. */
    struct uvc_xu_control_query q = {
        .unit = query->unit, .selector = query->selector, .query = query->query,
        .size = query->size, .data = query->data};
    int rc;
    do
        rc = ioctl(fd, UVCIOC_CTRL_QUERY, &q);
    while (rc < 0 && errno == EINTR);
    return rc < 0 ? -errno : 0;
}

static long sys_read_file(void *ctx, const char *path, void *buf, size_t cap)
{
    (void)ctx;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    size_t got = 0;
    /* A read may return less than asked, so it is repeated until the end of the file or a full
       buffer. */
    while (got < cap) {
        ssize_t n = read(fd, (char *)buf + got, cap - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            /* Saved first, because close may change errno. */
            int err = errno;
            close(fd);
            return -err;
        }
        if (n == 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    return (long)got;
}

static const KsLinuxIo system_io = {sys_open_node, sys_close_node, sys_xu_query, sys_read_file, NULL};

const KsLinuxIo *ks_linux_system_io(void)
{
    return &system_io;
}

KsCaptureFilter *ks_linux_open_filter(const char *device_node)
{
    return ks_linux_open_filter_with(device_node, "/sys", &system_io);
}
