// HTTP for MIDlets through the handset's own browser stack: `JavaLoader` takes the request
// text the Java HTTP classes write, sends it to the browser's URL loader as a request record
// with a WSP header block, and gives the loader's reply back as HTTP response text. An object
// of the Java task's registry (ComMgr id 205, resource 0); Java task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "browser/loader/http_request.h"
#include "browser/loader/url_loader.h"
#include "java/net/java_net.h"
#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t JAVA_LOADER_ID = 205;
inline constexpr std::uint8_t JAVA_LOADER_RESOURCE = 0;

// States.
inline constexpr std::uint32_t JAVA_LOADER_IDLE = 256;
inline constexpr std::uint32_t JAVA_LOADER_WRITING = 512;   // request bytes being written
inline constexpr std::uint32_t JAVA_LOADER_SENT = 513;      // waiting for the reply
inline constexpr std::uint32_t JAVA_LOADER_HEAD = 514;      // the response head is ready
inline constexpr std::uint32_t JAVA_LOADER_BODY = 515;      // reading the body
inline constexpr std::uint32_t JAVA_LOADER_CLOSING = 1024;  // closed while a reply was outstanding
inline constexpr std::uint32_t JAVA_LOADER_DROPPED = 1025;  // the loader dropped the request

// The host and URL buffers (characters, the terminating zero included).
inline constexpr std::size_t JAVA_LOADER_NAME_MAX = 256;
// A reply header as text: its name and value are cut to these (terminator included).
inline constexpr std::size_t JAVA_LOADER_HEADER_NAME_MAX = 33;
inline constexpr std::size_t JAVA_LOADER_HEADER_VALUE_MAX = 257;

// Called with 0 when a response (or the failure response) is ready, 1 when the loader dropped
// the request.
using JavaLoaderCallback = void (*)(std::int32_t dropped);

struct JavaLoader {
  ConnLayer cl;
  URLLoader loader;
  HttpReply* reply;  // the loader's reply record, the object's until the next request or close
  std::uint32_t state;
  java_net::ByteBuffer* head;     // the response head as HTTP text
  java_net::ByteBuffer* request;  // the request text as written
  const std::uint8_t* body;       // a view on the reply's body
  std::uint32_t body_length;
  std::uint32_t body_read;
  Ucs2Char* host;  // "//host:port" as the natives give it
  Ucs2Char* url;
  JavaLoaderCallback callback;
  bool sending;  // a reply that comes while the request is handed over needs no callback
};

extern const ClassDescriptor JavaLoader_Class;

// Created and registered (null when memory ran out); deleted with java_loader_delete.
JavaLoader* java_loader_new();
void java_loader_delete(JavaLoader* loader);

void java_loader_set_callback(JavaLoader* loader, JavaLoaderCallback callback);
// The 8-bit host text, copied as UCS-2 (cut to the buffer).
void java_loader_set_host(JavaLoader* loader, const char* host);
// Appends request bytes (state 512); Ok, TooLong past the buffer's limit, Failed in any state
// but idle or writing.
JavaNetStatus java_loader_write(JavaLoader* loader, const std::uint8_t* bytes, std::size_t n);
// Bytes of the response: 0 while it is not there (the callback follows), -1 after the body
// (the loader is idle again); *status Failed when the request was dropped or never sent.
int java_loader_read(JavaLoader* loader, std::uint8_t* out, int n, JavaNetStatus* status);
// Body bytes not read yet; 0 outside states 514 and 515.
int java_loader_available(const JavaLoader* loader);
// Ends the exchange: with abort a reply still on its way is awaited in state 1024.
void java_loader_close(JavaLoader* loader, bool abort);

// The request text's parts as the loader gets them; exposed for the tests. The head of a reply
// as the Java classes read it.
std::uint8_t java_loader_method(const std::uint8_t* request, std::size_t n);
// Seconds since 1970 of an HTTP date (the IMF fixed form, RFC 850 or asctime) or of a plain
// decimal; false when it is neither.
bool java_loader_http_date(const char* text, std::uint32_t* seconds);
