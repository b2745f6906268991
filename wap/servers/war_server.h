// WARServer, the persistent browser records server (object 110, resource 112, in the UI task):
// a peer reads out, record by record, the six groups that hold the browser's bookmarks and
// settings, or empties them and writes them back. Records are exchanged whole, in their
// stored byte layouts; records of 900 bytes or more are left out of a read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/objects/conn_layer.h"

inline constexpr std::uint8_t WAR_OBJECT_ID = 110;
inline constexpr std::uint8_t WAR_RESOURCE = 112;
inline constexpr std::uint32_t WAR_RECORD_SKIP = 900;  // records this size or larger are not read out
inline constexpr std::size_t WAR_GROUPS = 6;

struct WarGroup {
  std::uint8_t group;
  std::uint8_t type;  // the first byte of every record of the group
};
inline constexpr std::array<WarGroup, WAR_GROUPS> WAR_GROUP_TABLE = {
    {{15, 1}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}}};

enum WarMode : std::uint8_t { WAR_IDLE = 0, WAR_READING = 1, WAR_WRITING = 2 };

// The persistent store as this server uses it (the PMM's record calls by default; tests put
// a double in). Each answers 0 on success; write takes over the phone-heap data block.
struct WarStore {
  int (*next)(std::uint8_t group, std::uint16_t* index);  // 0xFFFF in: the first; out: none left
  int (*size)(std::uint8_t group, std::uint16_t index, std::uint32_t* size);
  int (*read)(std::uint8_t group, std::uint16_t index, std::uint32_t length, void* out);
  int (*write)(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length);
  int (*clear)(std::uint8_t group);
};
WarStore& war_store();

struct WARServer {
  ConnLayer cl;
  std::uint8_t position;
  std::uint16_t index;
  std::uint8_t mode;
  std::uint8_t tid;
  Object* requester;  // the last request's sender (valid for its handling only)
};
extern const ClassDescriptor WARServer_Class;
WARServer* war_server();
int WARServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
