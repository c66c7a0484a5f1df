/* The sim backend of the ks seam: a capture filter whose extension unit is
 * the one of a running simulated camera, reached over its USB cable socket. */
#ifndef MORVU_PLATFORM_KS_SIM_H
#define MORVU_PLATFORM_KS_SIM_H

#include "platform/ks/ks.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Connects to the camera's socket. Returns a filter holding one reference,
 * or NULL when no camera answers there. Every later call fails with
 * KS_E_FAIL once the camera is unplugged (its connection closed). No call
 * waits longer than ks_sim_reply_timeout_ms() for an answer; a camera that
 * stalls longer fails that call, and the calls after it work again once the
 * camera answers. */
KsCaptureFilter *ks_sim_open_filter(const char *socket_path);

/* Connects a stream socket (close-on-exec) to the camera's socket, without
 * waiting. Returns the descriptor, KS_SIM_CAMERA_BUSY when a camera is there
 * but takes no connection now (it stalls), or -1 when the path is empty or
 * too long or no camera is there. */
int ks_sim_connect(const char *socket_path);
#define KS_SIM_CAMERA_BUSY (-2)

/* Reads the camera's identity (a JSON text) into buf; returns its length,
 * or -1 on failure or when it does not fit with a terminating zero. */
int ks_sim_identity(KsCaptureFilter *filter, char *buf, size_t capacity);

/* The same, waiting at most timeout_ms for the answer (a device search
 * passes a short bound, so a stalled camera holds it only that long). */
int ks_sim_identity_within(KsCaptureFilter *filter, char *buf, size_t capacity, long timeout_ms);

/* Bounds every later call on the camera of `filter`, through the filter and
 * every interface taken from it, to end within `ms` milliseconds from now:
 * each waits for the camera at most until then, and one made later fails at
 * once without sending anything (as for a camera that does not answer). A
 * negative ms lifts the bound. Returns 0, or -1 for a filter not of this
 * backend. */
int ks_sim_limit_calls(KsCaptureFilter *filter, long ms);

#define KS_SIM_REPLY_TIMEOUT_MS 5000

/* How long a call waits for the camera: MORVU_SIM_REPLY_TIMEOUT_MS when it
 * holds a whole number from 50 to 600000, else KS_SIM_REPLY_TIMEOUT_MS. */
long ks_sim_reply_timeout_ms(void);

/* The folder where running simulated cameras put their sockets:
 * MORVU_SIM_DIR, else $XDG_RUNTIME_DIR/morvu-sim, else /tmp/morvu-sim-UID.
 * Returns its length, or -1 when it does not fit in buf. */
int ks_sim_folder(char *buf, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
