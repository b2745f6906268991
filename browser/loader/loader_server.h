// The loader server (object 85 on resource 97): the one back end behind every URL loader. It
// takes the loader messages of its clients, runs each load through the HTTP loader (cache,
// credentials, adapter) and answers the latest sender under resource 97. Its WSP primitives go
// to the WAP stack's server (resource 41), or to the fake WSP service when a folder is set for
// it. UI task only.
#pragma once

#include <cstdint>
#include <string>

#include "browser/loader/fake_wsp_service.h"
#include "browser/loader/http_loader.h"
#include "platform/objects/object.h"

inline constexpr std::uint8_t LOADER_SERVER_ID = 85;
inline constexpr std::uint32_t LOADERSRV_SEND = 0x5d80;
// Loader message 0 registers the sender as the peer; the answer is these three bytes.
inline constexpr std::uint8_t LOADER_REQ_REGISTER = 0;

struct LoaderServerSettings {
  // Not empty: pages come from this folder through the fake WSP service, not from the stack.
  std::string fake_folder;
  // The object id that takes the fake service's pushes (those of the folder's "push"
  // sub-folder, delivered once after start-up); 0: none are delivered.
  std::uint8_t fake_push_object = 0;
  LoaderIdentity identity;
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
