// ConnLayer, the base class of every object of the message network, and the proxies that
// stand for objects of other tasks. A sender never needs to know which of the two it holds:
// a ConnLayer receiver queues the block in the task's local queue, a proxy posts it to the
// router. Runs on the task that hosts the sender.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

inline constexpr std::uint32_t CL_SEND_REQ = 0x20A0;            // a = sender, b = payload
inline constexpr std::uint32_t CL_SEND_RESP = 0x20A1;           // a = sender, b = payload
inline constexpr std::uint32_t CL_SEND_WITH_RESOURCE = 0x20AA;  // a = sender, b = resource, c = payload
inline constexpr std::uint32_t CL_RECV_MESSAGE = 0x20A2;        // a = sender ref, b = payload, c = key
inline constexpr std::uint32_t CL_GET_REF = 0x20A3;
inline constexpr std::uint32_t CL_RELEASE_REF = 0x20A4;
inline constexpr std::uint32_t CL_GET_SLOT = 0x20A5;
inline constexpr std::uint32_t CL_SET_SLOT = 0x20A6;  // a = slot
inline constexpr std::uint32_t CL_IS_ALIVE = 0x20A7;
inline constexpr std::uint32_t CL_GET_ADDRESS = 0x20A8;
inline constexpr std::uint32_t CL_PHASE_CHANGE = 0x20A9;  // a = 0 reached / 1 left, b = phase

struct ConnLayer {
  Object head;
  std::uint8_t resource;   // set at registration
  std::uint8_t object_id;  // set at registration
  std::uint8_t slot;       // set by CL_SET_SLOT
  std::uint8_t device;     // not used by a real object
};

// The same size as ConnLayer, with the remote object's address.
struct CLProxy {
  Object head;
  std::uint8_t resource;
  std::uint8_t object_id;  // the remote object
  std::uint8_t media;
  std::uint8_t device;     // the remote device
};
static_assert(sizeof(CLProxy) == sizeof(ConnLayer));

extern const ClassDescriptor ConnLayer_Class;
extern const ClassDescriptor CLProxy_Class;
// Stack proxies, valid for one call (keep CL_GET_REF of them instead).
extern const ClassDescriptor CLProxyAuto_Class;       // CL_RELEASE_REF does nothing
extern const ClassDescriptor CLProxyMenu_Class;       // CL_SEND_RESP to a local menu owner
extern const ClassDescriptor CLProxyBitBucket_Class;  // every send discards the block

inline CLProxy cl_proxy(const ClassDescriptor* cls, std::uint8_t resource, std::uint8_t object_id,
                        std::uint8_t media, std::uint8_t device) {
  return CLProxy{{cls}, resource, object_id, media, device};
}
