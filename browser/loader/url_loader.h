// The front end through which a browser object fetches a URL: it keeps the client's pending
// loads, hands each to the loader server (resource 97) as a loader message, and turns the
// server's answers into LOADER_* messages to the client. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "browser/loader/callback_list.h"
#include "browser/loader/http_request.h"
#include "platform/lib/ucs2.h"
#include "platform/objects/object.h"

inline constexpr std::uint32_t URLLOADER_SET_CLIENT = 0x5770;
inline constexpr std::uint32_t URLLOADER_LOAD = 0x5771;
inline constexpr std::uint32_t URLLOADER_SET_MODE = 0x5772;
inline constexpr std::uint32_t URLLOADER_HTTP_REQUEST = 0x5773;
inline constexpr std::uint32_t URLLOADER_ABORT = 0x5774;
inline constexpr std::uint32_t URLLOADER_CACHE_CLEAR = 0x5776;
inline constexpr std::uint32_t LOADER_CONTENT = 0x5777;
inline constexpr std::uint32_t LOADER_REPLY = 0x5778;
inline constexpr std::uint32_t LOADER_FAILED = 0x5779;
inline constexpr std::uint32_t LOADER_FAILED_2 = 0x577a;
inline constexpr std::uint32_t URLLOADER_SERVER_SEND = 0x577b;
inline constexpr std::uint32_t LOADER_CANCELLED = 0x577c;
inline constexpr std::uint32_t URLLOADER_SERVER_MESSAGE = 0x577f;
inline constexpr std::uint32_t URLLOADER_SET_KIND = 0x5780;
inline constexpr std::uint32_t URLLOADER_CANCELLED = 0x5786;
inline constexpr std::uint32_t URLLOADER_RESULT = 0x5787;
inline constexpr std::uint32_t URLLOADER_FAILED = 0x5788;
inline constexpr std::uint32_t URLLOADER_CACHE_DELETED = 0x578c;
inline constexpr std::uint32_t LOADER_CACHE_DONE = 0x5835;

inline constexpr std::uint8_t LOADER_RESOURCE = 97;
// The longest URL a load takes (characters).
inline constexpr std::uint16_t URLLOADER_URL_MAX = 538;
// The loader's own statuses: the WSP codes of HTTP 414 and 400.
inline constexpr std::uint8_t LOADER_STATUS_URL_TOO_LONG = 78;
inline constexpr std::uint8_t LOADER_STATUS_BAD_REQUEST = 64;

// Requests to the server and its answers (message byte 1).
inline constexpr std::uint8_t LOADER_REQ_START = 1;
inline constexpr std::uint8_t LOADER_REQ_ABORT = 2;
inline constexpr std::uint8_t LOADER_REQ_CLEAR_CACHE = 4;
inline constexpr std::uint8_t LOADER_ANS_CANCELLED = 6;
inline constexpr std::uint8_t LOADER_ANS_RESULT = 7;
inline constexpr std::uint8_t LOADER_ANS_FAILED = 8;
inline constexpr std::uint8_t LOADER_ANS_CACHE_DELETED = 12;

// The loader message never leaves the process: its words are pointer-sized, in native order.
inline constexpr std::size_t LOADER_MSG_WORD = sizeof(std::uintptr_t);
inline constexpr std::size_t LOADER_MSG_WORD1 = 2;
inline constexpr std::size_t LOADER_MSG_WORD2 = LOADER_MSG_WORD1 + LOADER_MSG_WORD;
inline constexpr std::size_t LOADER_MSG_MODE = LOADER_MSG_WORD2 + LOADER_MSG_WORD;     // to the server
inline constexpr std::size_t LOADER_MSG_CLIENT = LOADER_MSG_MODE + 1;                  // to the server
inline constexpr std::size_t LOADER_MSG_REQUEST_SIZE = LOADER_MSG_CLIENT + LOADER_MSG_WORD;
inline constexpr std::size_t LOADER_MSG_WORD3 = LOADER_MSG_WORD2 + LOADER_MSG_WORD;    // from the server
inline constexpr std::size_t LOADER_MSG_ANSWER_SIZE = LOADER_MSG_WORD3 + LOADER_MSG_WORD;

std::uintptr_t loader_msg_word(const std::uint8_t* payload, std::size_t offset);
void loader_msg_put_word(std::uint8_t* payload, std::size_t offset, std::uintptr_t word);

struct URLLoader {
  Object head;
  Object* client;
  CallbackList pending;
  std::uint8_t mode;
  Object* server;  // resource 97, looked up on first use
  std::int32_t kind;
};

// One load waiting for the server.
struct PendingLoad {
  Ucs2Char* url;  // the client's; handed back with the answer
  Ucs2Char* key;  // the URL without fragment: url itself or an owned copy
  HttpRequest* request;
  std::int32_t kind;
};

extern const ClassDescriptor URLLoader_Class;

// Constructs in place (mode 255, kind 0, empty pending list).
void URLLoader_Construct(URLLoader* loader);
