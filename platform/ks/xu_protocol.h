/* The camera unit's control protocol: what the pemrol library sends through
 * the unit and what the camera answers. Shared by the library and the
 * simulated camera; not part of the library's public interface. */
#ifndef MORVU_PLATFORM_KS_XU_PROTOCOL_H
#define MORVU_PLATFORM_KS_XU_PROTOCOL_H

#include "platform/ks/ks.h"

/* The unit's controls (selectors). */
enum {
    XU_CONTROL_INFO = 1,        /* get: info block, protocol version in its first 4 bytes (little-endian) */
    XU_CONTROL_REQUEST = 2,     /* set: a frame holding a request */
    XU_CONTROL_RESPONSE = 3,    /* get: a frame holding the response */
    XU_CONTROL_STATUS = 4       /* get: status block, status bits in its first byte */
};

/* Block sizes. A frame is one unused byte, the payload length, the payload. */
enum {
    XU_INFO_BLOCK_SIZE = 64,
    XU_FRAME_SIZE = 256,
    XU_STATUS_BLOCK_SIZE = 64,
    XU_MAX_PAYLOAD = XU_FRAME_SIZE - 2
};

/* Status bits. */
enum {
    XU_STATUS_PENDING = 0x01,
    XU_STATUS_REQUEST_FAILED = 0x02,
    XU_STATUS_RESPONSE_FAILED = 0x08
};

/* The unit's property set: {1C7B51CE-D0B9-4F96-9E89-AAF374290E4C}. */
static const KsGuid XU_CAMERA_UNIT = {
    0x1C7B51CEu, 0xD0B9u, 0x4F96u, {0x9E, 0x89, 0xAA, 0xF3, 0x74, 0x29, 0x0E, 0x4C}};

#endif
