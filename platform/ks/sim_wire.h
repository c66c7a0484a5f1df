/* The USB cable of the simulated camera: the messages that the sim backend
 * and morvu-camsim exchange over the camera's local stream socket. One
 * request, one reply, in order; every number is little-endian.
 *
 *   request: u32 magic, u32 op, u32 payload length, payload
 *   reply:   u32 magic, i32 result (a KsResult), u32 payload length, payload
 *
 *   KS_SIM_OP_TOPOLOGY  request payload: none
 *                       reply payload: u32 node count, then a 16-byte node-type GUID per node
 *   KS_SIM_OP_PROPERTY  request payload: the 32-byte node property, u32 data length,
 *                       then the data bytes when the property is a set
 *                       reply payload: the bytes returned by a get (at most the data length)
 *   KS_SIM_OP_IDENTITY  request payload: none
 *                       reply payload: UTF-8 JSON object describing the device
 */
#ifndef MORVU_PLATFORM_KS_SIM_WIRE_H
#define MORVU_PLATFORM_KS_SIM_WIRE_H

#define KS_SIM_MAGIC 0x4D565355u
#define KS_SIM_HEADER_SIZE 12u
#define KS_SIM_MAX_PAYLOAD 4096u

enum {
    KS_SIM_OP_TOPOLOGY = 1,
    KS_SIM_OP_PROPERTY = 2,
    KS_SIM_OP_IDENTITY = 3
};

/* File name suffix of a simulated camera's socket in MORVU_SIM_DIR. */
#define KS_SIM_SOCKET_SUFFIX ".usb"

#endif
