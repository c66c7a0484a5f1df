/* pemrol: carries one request frame to the camera's USB video class extension
 * unit and one response frame back, as node properties on a capture filter.
 *
 * Calling order: open once per device with Pemrol_GetCtrlByCaptureFilter;
 * then, one message at a time, Pemrol_Request followed by Pemrol_Result
 * repeated while it returns PEMROL_PENDING; Pemrol_PutCtrl when done. The
 * library keeps no state outside the handle; callers serialise calls on one
 * handle. `hr`, where taken, is optional and receives the result of a failed
 * device call. */
#ifndef MORVU_PEMROL_H
#define MORVU_PEMROL_H

#include "platform/ks/ks.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PEMROL_BUILDING)
#define PEMROL_API __attribute__((visibility("default")))
#else
#define PEMROL_API
#endif

#define PEMROL_LIB_VERSION 3

enum {
    PEMROL_OK = 0,                  /* success */
    PEMROL_ERR_NULL_ARGUMENT = 1,   /* a required pointer is null */
    PEMROL_ERR_LENGTH = 2,          /* a length is out of range or the buffer is too small */
    PEMROL_ERR_NO_MEMORY = 3,       /* allocating the handle failed */
    PEMROL_ERR_KS_CALL = 4,         /* a device call failed; its result goes to hr */
    PEMROL_ERR_NO_XU_NODE = 5,      /* no extension-unit node answers */
    PEMROL_ERR_FIRMWARE_VERSION = 6,/* the firmware's protocol version is below 3 */
    PEMROL_PENDING = 7,             /* response not ready, poll again */
    PEMROL_ERR_DEVICE = 8           /* the device reports a failed request or response */
};

typedef struct PemrolHandle PemrolHandle;

/* Opens the extension unit of `filter`. On PEMROL_OK *handle holds a new
 * handle (which keeps one reference on the filter); otherwise it is not written. */
PEMROL_API int Pemrol_GetCtrlByCaptureFilter(KsCaptureFilter *filter, PemrolHandle **handle, int32_t *hr);

/* Writes one request frame holding `length` (1..254) bytes of `data`. */
PEMROL_API int Pemrol_Request(PemrolHandle *handle, const void *data, int length, int32_t *hr);

/* Reads the reply into `buffer`; *capacity holds its size and, on PEMROL_OK,
 * receives the number of bytes copied (no terminator is added). */
PEMROL_API int Pemrol_Result(PemrolHandle *handle, void *buffer, int *capacity, int32_t *hr);

/* Releases the handle's references and frees it; a null handle is ignored. */
PEMROL_API void Pemrol_PutCtrl(PemrolHandle *handle);

/* The firmware protocol version read at open (no device access); 0 for a null handle. */
PEMROL_API uint32_t Pemrol_GetFWVersion(PemrolHandle *handle);

PEMROL_API int Pemrol_GetLibVersion(void);

#ifdef __cplusplus
}
#endif

#endif
