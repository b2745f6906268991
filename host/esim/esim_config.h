// The handset's configuration record: the hardware ports with their interrupt vectors, the
// simulated-network tasks and their mailboxes, from which start-up builds every object of the
// OS simulation. The phone side binds the functions the rows name before start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/esim/esim_types.h"

// One hardware port (24 words; the unused ones are carried as they stand).
struct EsimHWDef {
  const char* name;
  const char* group;
  std::uint32_t direction;    // 1 input (the shell writes, the phone reads), 0 output
  std::uint32_t type;         // 1 key, 4 side bar, 8 general
  std::uint32_t buffer_size;
  std::uint32_t sub_port_count;
  const std::uint32_t* sub_ports;  // handles
  std::uint32_t unused7;
  const std::uint8_t* unused8;
  std::uint32_t init_length;  // 0: no initial value
  const std::uint8_t* init_value;
  std::uint32_t queue_mode;   // 0: a one-byte store; else every write is kept
  std::uint32_t has_vector;
  EsimFunction handler;
  std::uint32_t edge;         // 1 "EDGE", otherwise "LEVEL"
  std::uint32_t unused15_20[6];
  const char* handler_name;
  std::uint32_t unused22;
  std::uint32_t unused23;
};

struct EsimTaskDef {
  const char* name;
  EsimFunction entry;
  std::uint16_t priority;
  std::uint16_t unused10;
  std::uint16_t status;       // 1 run, 2 suspended
  std::uint16_t unused14;
  std::uint16_t stack_size;
  std::uint16_t unused18;
};

struct EsimMboxDef {
  const char* name;
  std::uint32_t type;         // only 1 exists
};

struct EsimConfig {
  std::uint32_t hw_count;
  const EsimHWDef* hw;
  std::uint32_t task_count;
  const EsimTaskDef* tasks;
  std::uint32_t mbox_count;
  const EsimMboxDef* mboxes;
  std::uint32_t unused6_11[6];
  std::uint32_t work_area_size;
  void* work_area;
  std::uint32_t unused14;
  void* unused15;
  const char* version;
  void (*dispatcher)(EsimFunction fn, std::uintptr_t arg);
  EsimFunction power_on;
  std::uint32_t unused19;
};

constexpr std::size_t kHandsetHwRows = 145;
constexpr std::size_t kHandsetTaskRows = 4;
constexpr std::size_t kHandsetMboxRows = 6;
constexpr std::uint32_t kEsimEdge = 1;

// The handset's record. Its function entries start empty (a row without handler raises
// nothing) until the phone side binds them.
EsimConfig& esim_handset_config();
// Binds fn to every hardware row whose handler has that name and every task row of that
// name; false when no row names it. Before start-up.
bool esim_config_bind(const char* name, EsimFunction fn);
