// The protocol loader application (object 69): other components load URLs through its URL
// loader and get what arrives through the installed callbacks (proto_loader.h), content going
// to a handler chosen by its content type. UI task only.
#pragma once

#include <cstdint>

#include "browser/loader/proto_loader.h"
#include "browser/loader/url_loader.h"
#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t PROTOLOADER_ID = 69;
inline constexpr std::uint32_t PROTOLOADER_CACHE_CLEAR = 0x6090;
inline constexpr std::uint32_t PROTOLOADER_ABORT = 0x6091;    // a = flag
inline constexpr std::uint32_t PROTOLOADER_RESET = 0x6092;
inline constexpr std::uint32_t PROTOLOADER_LOAD = 0x6093;     // a = URL, b = flags
inline constexpr std::uint32_t PROTOLOADER_REQUEST = 0x6094;  // a = URL, b = HttpRequest, c = flags
inline constexpr std::uint8_t PROTOLOADER_MODE = 3;

// The handlers of the content table, filled in by their subsystems at start-up. A handler gets
// the URL and the data, which are then its own.
using ProtoContentFn = void (*)(Ucs2Char* url, std::uint16_t content_type, std::uint8_t* data,
                                std::uint16_t length);
struct ProtoContentHandlers {
  ProtoContentFn game_data = nullptr;   // "application/x-OrvelGameData"
  ProtoContentFn download = nullptr;    // multipart, GIF, WBMP and the maker's types
  ProtoContentFn descriptor = nullptr;  // "text/vnd.sun.j2me.app-descriptor"
  ProtoContentFn archive = nullptr;     // the Java archive types
};
void protoloader_content_handlers_set(const ProtoContentHandlers& handlers);
// The table's handler for a content type; null when no row names it or its handler is not set.
ProtoContentFn protoloader_content_handler(std::uint16_t content_type);

struct ProtoLoaderApp {
  ConnLayer cl;
  URLLoader loader;
  std::uint8_t busy;
  std::uint8_t reset_after_cancel;
};

extern const ClassDescriptor ProtoLoaderApp_Class;

// The creator of the "ProtoLoaderApp" row: the one instance.
int protoloader_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
ProtoLoaderApp* protoloader_app();
