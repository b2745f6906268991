// The handset's constant timer table: owner, flags and expiry value of every timer id.
#include <algorithm>
#include <cstddef>

#include "platform/kernel/os_timer.h"

namespace {

// UI timers 44..129: the event each one raises.
constexpr std::uint16_t kUiEvents[] = {
    1437, 1431, 1447, 2819, 1430, 1433, 1435, 1220, 1226, 6300,  // 44-53
    1432, 1455, 1456, 1457, 1436, 1438, 1439, 2800, 2801, 1440,  // 54-63
    1441, 1442, 2802, 1444, 1445, 3350, 1446, 1434, 2805, 2806,  // 64-73
    2807, 2808, 2809, 2810, 2811, 2812, 2605, 2814, 2815, 4000,  // 74-83
    3023, 3034, 2917, 2817, 2818, 1315, 3900, 1733, 1738, 574,   // 84-93
    575,  2626, 1448, 3800, 3801, 1451, 746,  760,  1614, 1615,  // 94-103
    2820, 1453, 6011, 6014, 6021, 6039, 6036, 6037, 6040, 7500,  // 104-113
    1454, 1460, 1458, 6543, 6547, 6890, 6890, 2300, 2301, 2302,  // 114-123
    2303, 2304, 6556, 1752, 6202, 6141,                          // 124-129
};
constexpr std::size_t kFirstUiTimer = 44;
// Ties the event list to its id range: a missing or extra entry would shift the events of later
// timers, so it fails to compile.
static_assert(sizeof(kUiEvents) / sizeof(kUiEvents[0]) == 129 - 44 + 1);

// The constant records that UI, Java and tone timers expire as; the receivers hand them to
// os_mem_free like blocks, which ignores them.
struct Records {
  OsTimerRecord ui[sizeof(kUiEvents) / sizeof(kUiEvents[0])];
  OsTimerRecord java[4];
  OsTimerToneRecord tone[3];
};

// Fills the records by position: ui[0] belongs to timer 44, the Java words run 3 to 6 for timers
// 130 to 133, and byte 5 of the tone records runs 4 to 6 for timers 41 to 43, the other bytes
// staying 0.
constexpr Records make_records() {
  Records r{};
  for (std::size_t i = 0; i < sizeof(kUiEvents) / sizeof(kUiEvents[0]); ++i) r.ui[i] = {1, 0, kUiEvents[i]};
  for (std::uint16_t i = 0; i < 4; ++i) r.java[i] = {1, 0, static_cast<std::uint16_t>(3 + i)};
  for (std::uint8_t i = 0; i < 3; ++i) r.tone[i].bytes[5] = static_cast<std::uint8_t>(4 + i);
  return r;
}
// The table stores addresses into this object, so it must have static storage.
constexpr Records kRecords = make_records();

// Timers whose flags are 3: delivered, and moved to the second list at regroup.
constexpr std::uint16_t kSecondList[] = {
    2,  3,  5,  18, 20,                                                           // device
    26, 32, 33, 34,                                                               // service
    36, 37, 40,                                                                   // tasks 4, 3
    42, 43,                                                                       // tone
    47, 48, 58, 59, 64, 65, 68, 80, 82, 83, 84, 85, 86, 88, 89, 91, 92, 94, 95,   // UI
    97, 98, 106, 107, 108, 109, 110, 111, 112,                                    // UI
    148, 150,                                                                     // task 14
};

// The first range whose last id is not below the given one wins, so the rows must stay in
// ascending order. Id 37 passes 24, 35 and 36 and stops at 40, giving owner 3.
std::uint8_t owner_of(std::size_t id) {
  struct Range {
    std::size_t last;
    std::uint8_t owner;
  };
  constexpr Range kOwners[] = {{24, 1},  {35, 2},  {36, 4},   {40, 3},  {43, 6},
                               {129, 5}, {133, 7}, {134, 8},  {135, OS_TIMER_NO_OWNER},
                               {140, 9}, {141, 10}, {142, 11}, {151, 14}, {161, 15},
                               {162, 0}};
  for (const Range& r : kOwners)
    if (id <= r.last) return r.owner;
  return OS_TIMER_NO_OWNER;
}

// Every row first gets the defaults, then the exceptions overwrite them; the order matters.
OsTimerTable build() {
  OsTimerTable t{};
  for (std::size_t id = 0; id < OS_MAX_TIMERS; ++id) {
    OsTimerConfig& row = t[id];
    row.owner = owner_of(id);
    row.flags = OS_TIMER_DELIVER;
    // The default is a plain code: timer 152 expires as 344.
    row.expiry = 192 + id;
  }
  for (std::uint16_t id : kSecondList) t[id].flags = OS_TIMER_DELIVER | OS_TIMER_SECOND_LIST;
  // Timers 2 and 5 deliver the codes that timers 1 and 4 have by default, so the receiver cannot
  // tell them apart by value.
  t[2].expiry = 193;
  t[5].expiry = 196;
  for (std::size_t i = 0; i < 3; ++i) t[41 + i].expiry = reinterpret_cast<OsMessage>(&kRecords.tone[i]);
  for (std::size_t i = 0; i < sizeof(kUiEvents) / sizeof(kUiEvents[0]); ++i)
    t[kFirstUiTimer + i].expiry = reinterpret_cast<OsMessage>(&kRecords.ui[i]);
  for (std::size_t i = 0; i < 4; ++i) t[130 + i].expiry = reinterpret_cast<OsMessage>(&kRecords.java[i]);
  // With no delivery flag and no owner, expiry only changes this timer's state and the value is
  // never queued.
  t[135].flags = 0;
  t[135].expiry = ~OsMessage{0};
  return t;
}

}  // namespace

// Built once, on the first call; the reference stays valid for the rest of the program.
const OsTimerTable& os_timer_table() {
  static const OsTimerTable table = build();
  return table;
}
