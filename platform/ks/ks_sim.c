#define _GNU_SOURCE
#include "platform/ks/ks_sim.h"

#include "platform/ks/ks_util.h"
#include "platform/ks/sim_wire.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

typedef struct SimDevice SimDevice;
typedef struct SimFilter { KsCaptureFilter base; SimDevice *dev; } SimFilter;
typedef struct SimControl { KsControl base; SimDevice *dev; } SimControl;

/* One connection shared by the filter and the interfaces taken from it; it
 * lives until the last of them is released. The filter and its control are
 * views of it. */
struct SimDevice {
    int refs;
    int fd;                 /* -1 once the camera is gone */
    uint32_t owed;          /* replies to requests that timed out, dropped when they come */
    int limited;            /* no call waits past `limit` (ks_sim_limit_calls) */
    struct timespec limit;
    pthread_mutex_t lock;   /* guards refs, the limit and one exchange at a time */
    SimFilter filter;
    SimControl control;
};
typedef struct SimTopology {
    KsTopologyInfo base;
    SimDevice *dev;
    int refs;
    uint32_t count;
    KsGuid *types;
} SimTopology;

static uint32_t device_ref(SimDevice *dev)
{
    pthread_mutex_lock(&dev->lock);
    int refs = ++dev->refs;
    pthread_mutex_unlock(&dev->lock);
    return (uint32_t)refs;
}

/* Returns the count left. */
static uint32_t device_unref(SimDevice *dev)
{
    pthread_mutex_lock(&dev->lock);
    int left = --dev->refs;
    pthread_mutex_unlock(&dev->lock);
    if (left == 0) {
        if (dev->fd >= 0)
            close(dev->fd);
        pthread_mutex_destroy(&dev->lock);
        free(dev);
    }
    return (uint32_t)(left < 0 ? 0 : left);
}

static long remaining_ms(const struct timespec *deadline)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (deadline->tv_sec - now.tv_sec) * 1000L + (deadline->tv_nsec - now.tv_nsec) / 1000000L;
}

/* The monotonic time `ms` milliseconds from now. */
static struct timespec time_in(long ms)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

static int earlier(const struct timespec *a, const struct timespec *b)
{
    return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

/* Outcome of moving bytes over the cable. */
enum { IO_DONE = 0, IO_STALLED = 1, IO_LOST = -1 };

/* IO_DONE when the socket is ready (or hung up, which the next call reads),
 * IO_STALLED when the deadline passed first, IO_LOST on an error. */
static int wait_fd(int fd, short events, const struct timespec *deadline)
{
    for (;;) {
        long ms = remaining_ms(deadline);
        if (ms <= 0)
            return IO_STALLED;
        struct pollfd p = {fd, events, 0};
        int n = poll(&p, 1, (int)ms);
        if (n > 0)
            return (p.revents & (events | POLLHUP)) ? IO_DONE : IO_LOST;
        if (n < 0 && errno != EINTR)
            return IO_LOST;
    }
}

/* Sends all of buf. IO_STALLED only when nothing was sent: a message cut
 * short leaves the stream unreadable for the camera, so that is IO_LOST. */
static int send_all(int fd, const uint8_t *buf, size_t len, const struct timespec *deadline)
{
    size_t sent = 0;
    while (sent < len) {
        int w = wait_fd(fd, POLLOUT, deadline);
        if (w != IO_DONE)
            return (w == IO_STALLED && sent == 0) ? IO_STALLED : IO_LOST;
        ssize_t n = send(fd, buf + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return IO_LOST;
        sent += (size_t)n;
    }
    return IO_DONE;
}

/* Receives exactly len bytes. IO_STALLED only when nothing was received; a
 * closed connection, an error or a message cut short is IO_LOST. */
static int recv_all(int fd, uint8_t *buf, size_t len, const struct timespec *deadline)
{
    size_t got = 0;
    while (got < len) {
        int w = wait_fd(fd, POLLIN, deadline);
        if (w != IO_DONE)
            return (w == IO_STALLED && got == 0) ? IO_STALLED : IO_LOST;
        ssize_t n = recv(fd, buf + got, len - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return IO_LOST;
        got += (size_t)n;
    }
    return IO_DONE;
}

/* Reads one reply header; IO_LOST also when it is not a reply of the cable. */
static int recv_header(int fd, uint8_t header[KS_SIM_HEADER_SIZE], const struct timespec *deadline)
{
    int r = recv_all(fd, header, KS_SIM_HEADER_SIZE, deadline);
    if (r == IO_DONE && (ks_get_le32(header) != KS_SIM_MAGIC || ks_get_le32(header + 8) > KS_SIM_MAX_PAYLOAD))
        return IO_LOST;
    return r;
}

/* Reads and drops the reply to a request whose caller stopped waiting. */
static int skip_reply(int fd, const struct timespec *deadline)
{
    uint8_t header[KS_SIM_HEADER_SIZE];
    uint8_t scratch[KS_SIM_MAX_PAYLOAD];
    int r = recv_header(fd, header, deadline);
    if (r != IO_DONE)
        return r;
    uint32_t length = ks_get_le32(header + 8);
    return length && recv_all(fd, scratch, length, deadline) != IO_DONE ? IO_LOST : IO_DONE;
}

long ks_sim_reply_timeout_ms(void)
{
    const char *text = getenv("MORVU_SIM_REPLY_TIMEOUT_MS");
    char *end = NULL;
    long ms = text && *text ? strtol(text, &end, 10) : 0;
    if (!text || !*text || *end || ms < 50 || ms > 600000)
        return KS_SIM_REPLY_TIMEOUT_MS;
    return ms;
}

/* One request and its reply. On success *result holds the camera's answer and
 * up to `capacity` reply bytes are in `out` (*out_length of them).
 *
 * A camera that does not answer in time is stalled, not gone: the call fails,
 * the reply it still owes is counted and dropped when it comes, and the next
 * call goes on over the same connection. A closed or garbled connection is
 * closed for good: the camera was unplugged. */
static int exchange_within(SimDevice *dev, uint32_t op, const uint8_t *payload, uint32_t length, KsResult *result,
                           uint8_t *out, uint32_t capacity, uint32_t *out_length, long timeout_ms)
{
    uint8_t message[KS_SIM_HEADER_SIZE + KS_NODE_PROPERTY_SIZE + 4 + KS_SIM_MAX_PAYLOAD];
    uint8_t header[KS_SIM_HEADER_SIZE];
    struct timespec deadline;
    int ok = 0;
    int r;

    if (length > sizeof message - KS_SIM_HEADER_SIZE)
        return 0;
    pthread_mutex_lock(&dev->lock);
    if (dev->fd < 0)
        goto done;
    deadline = time_in(timeout_ms);
    if (dev->limited && earlier(&dev->limit, &deadline))
        deadline = dev->limit;

    while (dev->owed > 0) {
        r = skip_reply(dev->fd, &deadline);
        if (r == IO_STALLED)
            goto done;
        if (r == IO_LOST)
            goto lost;
        --dev->owed;
    }

    ks_put_le32(message, KS_SIM_MAGIC);
    ks_put_le32(message + 4, op);
    ks_put_le32(message + 8, length);
    if (length)
        memcpy(message + KS_SIM_HEADER_SIZE, payload, length);
    r = send_all(dev->fd, message, KS_SIM_HEADER_SIZE + length, &deadline);
    if (r == IO_STALLED)
        goto done;
    if (r == IO_LOST)
        goto lost;
    r = recv_header(dev->fd, header, &deadline);
    if (r == IO_STALLED) {
        ++dev->owed;
        goto done;
    }
    if (r == IO_LOST)
        goto lost;
    uint32_t reply_length = ks_get_le32(header + 8);
    if (reply_length > capacity)
        goto lost;
    if (reply_length && recv_all(dev->fd, out, reply_length, &deadline) != IO_DONE)
        goto lost;
    *result = (KsResult)ks_get_le32(header + 4);
    *out_length = reply_length;
    ok = 1;
    goto done;

lost:
    close(dev->fd);
    dev->fd = -1;
done:
    pthread_mutex_unlock(&dev->lock);
    return ok;
}

static int exchange(SimDevice *dev, uint32_t op, const uint8_t *payload, uint32_t length, KsResult *result,
                    uint8_t *out, uint32_t capacity, uint32_t *out_length)
{
    return exchange_within(dev, op, payload, length, result, out, capacity, out_length, ks_sim_reply_timeout_ms());
}

/* ---- control ---- */

static uint32_t control_add_ref(KsControl *self)
{
    return device_ref(((SimControl *)self)->dev);
}

static uint32_t control_release(KsControl *self)
{
    return device_unref(((SimControl *)self)->dev);
}

static KsResult control_property(KsControl *self, const void *property, uint32_t property_length, void *data,
                                 uint32_t data_length, uint32_t *bytes_returned)
{
    SimDevice *dev = ((SimControl *)self)->dev;
    KsNodeProperty prop;
    uint8_t request[KS_NODE_PROPERTY_SIZE + 4 + KS_SIM_MAX_PAYLOAD];
    uint8_t reply[KS_SIM_MAX_PAYLOAD];
    uint32_t length = KS_NODE_PROPERTY_SIZE + 4;
    uint32_t reply_length = 0;
    KsResult result = KS_E_FAIL;

    if (bytes_returned)
        *bytes_returned = 0;
    if (!ks_parse_node_property(property, property_length, &prop) || data_length > KS_SIM_MAX_PAYLOAD
        || (data_length && !data))
        return KS_E_FAIL;
    memcpy(request, property, KS_NODE_PROPERTY_SIZE);
    ks_put_le32(request + KS_NODE_PROPERTY_SIZE, data_length);
    if (prop.flags & KS_PROPERTY_TYPE_SET) {
        memcpy(request + length, data, data_length);
        length += data_length;
    }
    if (!exchange(dev, KS_SIM_OP_PROPERTY, request, length, &result, reply, sizeof reply, &reply_length))
        return KS_E_FAIL;
    if (!(prop.flags & KS_PROPERTY_TYPE_SET)) {
        if (reply_length > data_length)
            return KS_E_FAIL;
        if (reply_length)
            memcpy(data, reply, reply_length);
        if (bytes_returned)
            *bytes_returned = reply_length;
    } else if (bytes_returned && result == KS_OK) {
        *bytes_returned = data_length;
    }
    return result;
}

static const KsControlOps control_ops = {control_add_ref, control_release, control_property};

/* ---- topology ---- */

static uint32_t topology_add_ref(KsTopologyInfo *self)
{
    SimTopology *t = (SimTopology *)self;
    return (uint32_t)++t->refs;
}

static uint32_t topology_release(KsTopologyInfo *self)
{
    SimTopology *t = (SimTopology *)self;
    int left = --t->refs;
    if (left == 0) {
        device_unref(t->dev);
        free(t->types);
        free(t);
    }
    return (uint32_t)(left < 0 ? 0 : left);
}

static KsResult topology_num_nodes(KsTopologyInfo *self, uint32_t *count)
{
    if (!count)
        return KS_E_FAIL;
    *count = ((SimTopology *)self)->count;
    return KS_OK;
}

static KsResult topology_node_type(KsTopologyInfo *self, uint32_t index, KsGuid *type)
{
    SimTopology *t = (SimTopology *)self;
    if (!type || index >= t->count)
        return KS_E_FAIL;
    *type = t->types[index];
    return KS_OK;
}

static const KsTopologyInfoOps topology_ops = {topology_add_ref, topology_release, topology_num_nodes,
                                               topology_node_type};

/* ---- filter ---- */

static uint32_t filter_add_ref(KsCaptureFilter *self)
{
    return device_ref(((SimFilter *)self)->dev);
}

static uint32_t filter_release(KsCaptureFilter *self)
{
    return device_unref(((SimFilter *)self)->dev);
}

static KsResult filter_query_control(KsCaptureFilter *self, KsControl **out)
{
    SimDevice *dev = ((SimFilter *)self)->dev;
    if (!out)
        return KS_E_FAIL;
    device_ref(dev);
    *out = &dev->control.base;
    return KS_OK;
}

static KsResult filter_query_topology(KsCaptureFilter *self, KsTopologyInfo **out)
{
    SimDevice *dev = ((SimFilter *)self)->dev;
    uint8_t reply[KS_SIM_MAX_PAYLOAD];
    uint32_t reply_length = 0;
    KsResult result = KS_E_FAIL;

    if (!out)
        return KS_E_FAIL;
    if (!exchange(dev, KS_SIM_OP_TOPOLOGY, NULL, 0, &result, reply, sizeof reply, &reply_length))
        return KS_E_FAIL;
    if (result != KS_OK)
        return result;
    if (reply_length < 4)
        return KS_E_FAIL;
    uint32_t count = ks_get_le32(reply);
    if (count > (reply_length - 4) / 16)
        return KS_E_FAIL;

    SimTopology *t = calloc(1, sizeof *t);
    KsGuid *types = count ? calloc(count, sizeof *types) : NULL;
    if (!t || (count && !types)) {
        free(t);
        free(types);
        return KS_E_FAIL;
    }
    for (uint32_t i = 0; i < count; ++i)
        ks_guid_from_bytes(reply + 4 + 16 * i, &types[i]);
    t->base.ops = &topology_ops;
    t->dev = dev;
    t->refs = 1;
    t->count = count;
    t->types = types;
    device_ref(dev);
    *out = &t->base;
    return KS_OK;
}

static const KsCaptureFilterOps filter_ops = {filter_add_ref, filter_release, filter_query_control,
                                              filter_query_topology};

int ks_sim_connect(const char *socket_path)
{
    struct sockaddr_un addr;
    if (!socket_path || !*socket_path || strlen(socket_path) >= sizeof addr.sun_path)
        return -1;

    /* Connecting never waits: a stalled camera whose queue of connections is
     * full would hold the caller for as long as it stalls. */
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, socket_path);
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        const int busy = errno == EAGAIN;
        close(fd);
        errno = busy ? EAGAIN : ECONNREFUSED;
        return busy ? KS_SIM_CAMERA_BUSY : -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

KsCaptureFilter *ks_sim_open_filter(const char *socket_path)
{
    int fd = ks_sim_connect(socket_path);
    if (fd < 0)
        return NULL;   /* errno: EAGAIN when the camera is there but takes no connection now */

    SimDevice *dev = calloc(1, sizeof *dev);
    if (!dev) {
        close(fd);
        return NULL;
    }
    pthread_mutex_init(&dev->lock, NULL);
    dev->refs = 1;
    dev->fd = fd;
    dev->filter.base.ops = &filter_ops;
    dev->filter.dev = dev;
    dev->control.base.ops = &control_ops;
    dev->control.dev = dev;
    return &dev->filter.base;
}

int ks_sim_identity(KsCaptureFilter *filter, char *buf, size_t capacity)
{
    return ks_sim_identity_within(filter, buf, capacity, ks_sim_reply_timeout_ms());
}

int ks_sim_identity_within(KsCaptureFilter *filter, char *buf, size_t capacity, long timeout_ms)
{
    uint8_t reply[KS_SIM_MAX_PAYLOAD];
    uint32_t length = 0;
    KsResult result = KS_E_FAIL;
    if (!filter || !buf || filter->ops != &filter_ops || timeout_ms < 1)
        return -1;
    if (!exchange_within(((SimFilter *)filter)->dev, KS_SIM_OP_IDENTITY, NULL, 0, &result, reply, sizeof reply,
                         &length, timeout_ms)
        || result != KS_OK || (size_t)length + 1 > capacity)
        return -1;
    memcpy(buf, reply, length);
    buf[length] = '\0';
    return (int)length;
}

int ks_sim_limit_calls(KsCaptureFilter *filter, long ms)
{
    if (!filter || filter->ops != &filter_ops)
        return -1;
    SimDevice *dev = ((SimFilter *)filter)->dev;
    pthread_mutex_lock(&dev->lock);
    dev->limited = ms >= 0;
    if (dev->limited)
        dev->limit = time_in(ms);
    pthread_mutex_unlock(&dev->lock);
    return 0;
}

int ks_sim_folder(char *buf, size_t capacity)
{
    const char *dir = getenv("MORVU_SIM_DIR");
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    int n;
    if (!buf)
        return -1;
    if (dir && *dir)
        n = snprintf(buf, capacity, "%s", dir);
    else if (runtime && *runtime)
        n = snprintf(buf, capacity, "%s/morvu-sim", runtime);
    else
        n = snprintf(buf, capacity, "/tmp/morvu-sim-%u", (unsigned)getuid());
    return (n < 0 || (size_t)n >= capacity) ? -1 : n;
}
