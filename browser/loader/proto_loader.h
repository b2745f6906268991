// The protocol loader's callbacks: other components (content download, the Java download glue)
// install one record of functions that receive what they load. UI task only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

using ProtoLoadFn = void (*)(Ucs2Char* url, std::uint8_t status, std::uint16_t content_type, std::uint8_t* data,
                             std::uint16_t length);
using ProtoErrorFn = void (*)(std::uint32_t zero, std::uint32_t status_or_code, std::uint16_t text);
using ProtoCacheDeleteFn = void (*)(std::uint32_t a, std::uint32_t b, std::uint32_t c);
using ProtoCancelFn = void (*)();

inline constexpr std::uint16_t PROTO_KIND_NONE = 0;
inline constexpr std::uint16_t PROTO_KIND_MAX = 3;
inline constexpr std::uint16_t PROTO_FLAG_ALL_TO_LOAD = 0x1;       // every content to the load function
inline constexpr std::uint16_t PROTO_FLAG_UNKNOWN_TO_LOAD = 0x2;   // content without a handler too

struct ProtoCallbacks {
  std::uint16_t kind = PROTO_KIND_NONE;
  std::uint16_t flags = 0;
  ProtoLoadFn load = nullptr;
  ProtoErrorFn error = nullptr;
  ProtoCacheDeleteFn cache_delete = nullptr;
  ProtoCancelFn cancel = nullptr;
};

// Refused while a record is installed, and for kinds 0 and above 3; missing functions are the
// defaults (which trace a warning and free what they were given).
bool ProtoLoader_SetCallbacks(const ProtoCallbacks* record);
// PROTOLOADER_RESET: the record is uninstalled, every function back to its default.
void protoloader_reset();
const ProtoCallbacks& protoloader_callbacks();
