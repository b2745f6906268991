// The loader server (object 85 on resource 97): the one back end behind every URL loader. It
// takes the loader messages of its clients, runs each load through the HTTP loader (cache,
// credentials, adapter) and answers the latest sender under resource 97. Its WSP primitives go
// to the WAP stack's server (resource 41), or to the fake WSP service when a folder is set for
// it. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/loader/fake_wsp_service.h"
#include "browser/loader/http_loader.h"
#include "browser/loader/url_loader.h"
#include "platform/lib/ucs2.h"
#include "platform/objects/object.h"

inline constexpr std::uint8_t LOADER_SERVER_ID = 85;
inline constexpr std::uint32_t LOADERSRV_SEND = 0x5d80;
// Loader message 0 registers the sender as the peer; the answer is these three bytes.
inline constexpr std::uint8_t LOADER_REQ_REGISTER = 0;
// LOADERSRV_SEND's payload, which the server relays to its peer (message 2 under resource 97,
// key 0x6102): a push's body and header block as pointer-sized words (the blocks pass to the
// receiver), then their 16-bit lengths, then the push's originator (a NUL-terminated text
// that passes with the blocks, or 0 when its sender is unknown).
inline constexpr std::uint8_t LOADER_MSG_RELAY = 2;
inline constexpr std::size_t LOADER_RELAY_BODY = LOADER_MSG_WORD1;
inline constexpr std::size_t LOADER_RELAY_HEADERS = LOADER_MSG_WORD2;
inline constexpr std::size_t LOADER_RELAY_BODY_LENGTH = LOADER_MSG_WORD3;
inline constexpr std::size_t LOADER_RELAY_HEADER_LENGTH = LOADER_RELAY_BODY_LENGTH + 2;
inline constexpr std::size_t LOADER_RELAY_ORIGINATOR = LOADER_RELAY_HEADER_LENGTH + 3;
inline constexpr std::size_t LOADER_RELAY_SIZE = LOADER_RELAY_ORIGINATOR + LOADER_MSG_WORD;
// A relay payload of the blocks (taken over); null when the heap has no room (the blocks are
// then the caller's still).
std::uint8_t* loader_relay_make(std::uint8_t* body, std::uint16_t body_length, std::uint8_t* headers,
                                std::uint16_t header_length, char* originator = nullptr);
// Frees what a relay payload carries, then the payload.
void loader_relay_free(std::uint8_t* relay);

// The security details texts the session's questions are made of (the certificate side of the
// browser keeps them); without them a security question is rejected unasked.
struct LoaderSecurityTexts {
  // Keeps a copy of the session's security record; null forgets it.
  void (*keep)(const std::uint8_t* record, std::size_t length) = nullptr;
  std::uint8_t (*reason)() = nullptr;
  // New phone-heap texts the caller frees; null when the heap has no room.
  Ucs2Char* (*question)() = nullptr;
  Ucs2Char* (*details)() = nullptr;
};

// The texts of the security questions.
inline constexpr std::uint16_t LOADER_DETAILS_ACCEPT = 1473;
inline constexpr std::uint16_t LOADER_DETAILS_REJECT = 1512;
inline constexpr std::uint16_t LOADER_DETAILS_TITLE = 1813;
inline constexpr std::uint16_t LOADER_ACCEPTED_NOTE = 1719;
// UI events: a security question is up, and it is over.
inline constexpr std::uint16_t LOADER_UI_QUESTION_SHOWN = 1985;
inline constexpr std::uint16_t LOADER_UI_QUESTION_DONE = 1986;
inline constexpr std::uint16_t LOADER_UI_BROWSER_EXIT = 1981;

struct LoaderServerSettings {
  // Not empty: pages come from this folder through the fake WSP service, not from the stack.
  std::string fake_folder;
  // The object id that takes the fake service's pushes (those of the folder's "push"
  // sub-folder, delivered once after start-up); 0: none are delivered.
  std::uint8_t fake_push_object = 0;
  LoaderIdentity identity;
  LoaderSecurityTexts security;
  // Told of every primitive the fake service is sent (a headless run shows them to its test).
  void (*fake_sent)(const WspPrimitive& primitive) = nullptr;
};

// Read when the server is created; a running server keeps what it was made with.
void loader_server_configure(const LoaderServerSettings& settings);
// The creator of the "LoaderServer" row.
int loader_server_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Unregisters and disposes the server (the cache saves what it holds); a test's end.
void loader_server_destroy();
Object* loader_server_object();
// The fake service while the server uses one (what it recorded is there to read), else null.
FakeWspService* loader_server_fake();
HttpLoader* loader_server_loader();
