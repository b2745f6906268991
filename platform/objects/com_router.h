// What the ComMgr needs of the message router task: its send routine, the own device number
// and the rows of its resource table. The router fills this in at start-up; until then posts
// are refused (4, unknown device) and the resource table is empty.
#pragma once

#include <cstddef>
#include <cstdint>

struct ComMgrRouterRow {
  std::uint8_t device;
  std::uint8_t object;
};

// Maximum rows of one resource in the router's resource table (two, for resource 16).
inline constexpr std::size_t COMMGR_MAX_RESOURCE_ROWS = 8;

struct ComMgrRouter {
  // Takes a whole block (its header); 0 when it took it, else 1 no memory, 2 ring full,
  // 4 unknown device (the block stays the caller's). Runs on the posting task.
  std::uint8_t (*send)(std::uint8_t* header) = nullptr;
  std::uint8_t (*own_device)() = nullptr;
  // The rows for a resource in table order, at most max of them; returns how many.
  std::size_t (*resource_rows)(std::uint8_t resource, ComMgrRouterRow* rows, std::size_t max) = nullptr;
};

// Before the hosting tasks start; the router is not owned.
void ComMgr_SetRouter(const ComMgrRouter* router);
const ComMgrRouter& com_router();
std::uint8_t com_own_device();
