// SessionServer, the local content server (object 86, resource 87, in the UI task): answers
// the WSP primitives a browser sends it from files of the "wmldecks" folder below the working
// directory instead of a gateway, and a few URL words with fixed answers (an authentication
// challenge, an abort, an error, leaving the emulator). It keeps no state between requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t SESSION_SERVER_OBJECT_ID = 86;
inline constexpr std::uint8_t SESSION_SERVER_RESOURCE = 87;
// The largest file served: the largest message the stack reassembles for a browser.
inline constexpr std::size_t SESSION_FILE_MAX = 100000;
inline constexpr const char* SESSION_DECKS_FOLDER = "wmldecks";

// WSP status and content-type codes of the answers.
inline constexpr std::uint8_t SESSION_STATUS_OK = 0x20, SESSION_STATUS_UNAUTHORIZED = 0x41,
                              SESSION_STATUS_NOT_FOUND = 0x44;
inline constexpr std::uint8_t SESSION_CT_WMLC = 0x14, SESSION_CT_WMLSC = 0x15, SESSION_CT_TEXT = 0x03;
inline constexpr std::uint8_t SESSION_CHARSET = 4;
inline constexpr std::uint8_t SESSION_ABORT_REASON = 0xE9;

// How the server reaches the shell, filled in at start-up. Unset, "exit" only traces and the
// working directory is the host's.
struct SessionServerHooks {
  // Ends the emulator through the shell's orderly shutdown (state saved) with the exit code;
  // called in the UI task, it only asks the window's thread to do it.
  void (*exit_emulator)(int code) = nullptr;
};
SessionServerHooks& session_server_hooks();

struct SessionServer {
  ConnLayer cl;
};
extern const ClassDescriptor SessionServer_Class;
SessionServer* session_server();
int SessionServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);

// The answer to a URL: status, header block and body (from the phone heap, the caller's).
struct SessionResponse {
  std::uint8_t status = SESSION_STATUS_NOT_FOUND;
  std::uint8_t* headers = nullptr;
  std::uint16_t header_length = 0;
  std::uint8_t* body = nullptr;
  std::uint32_t body_length = 0;
  bool exit_requested = false;
};
SessionResponse session_file_response(const std::string& url);
