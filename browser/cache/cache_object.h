// The cache server (object 77 on resource 45): owns the cache's storage and answers the HTTP
// loader's store, lookup and delete messages, each back to its sender. UI task only.
#pragma once

#include <cstdint>

#include "browser/cache/cache_server.h"

// The creator of the "CacheServer" row.
int cache_server_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Unregisters and disposes the server: what the cache holds is saved (a test's end, and the
// handset's power-down).
void cache_server_destroy();
// The storage while the server exists, else null.
CacheServer* cache_server_storage();
