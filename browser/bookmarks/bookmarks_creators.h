// The start-up creator of the bookmarks application, for the wiring: kept apart from its
// header, which carries the dialog service's records.
#pragma once

#include <cstdint>

// BookmarksApp (object 80): also readies the bookmark store.
int bookmarks_app_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
