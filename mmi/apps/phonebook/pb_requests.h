// Requests for the phonebook from the PC link (requester 100) and from other parts of the
// phone (101): read and write an entry, the memories' fill, speed dials. One at a time; the
// pending one's buffers are never touched by another. UI task only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t PB_REQUESTER_PC = 100, PB_REQUESTER_PHONE = 101;
// Reply codes.
inline constexpr std::uint8_t PB_REPLY_DONE = 1, PB_REPLY_FAILED = 102, PB_REPLY_SIM_NOT_READY = 111,
                              PB_REPLY_OUT_OF_RANGE = 116, PB_REPLY_EMPTY = 117, PB_REPLY_TOO_LONG = 118,
                              PB_REPLY_SIM_REFUSED = 120, PB_REPLY_SIM_REFUSED_2 = 121, PB_REPLY_FULL = 123,
                              PB_REPLY_BAD_REQUEST = 125, PB_REPLY_BUSY = 129, PB_REPLY_PIN2_BLOCKED = 137,
                              PB_REPLY_PIN2_NEEDED = 142, PB_REPLY_FDN_NAME_TOO_LONG = 144;
inline constexpr int PB_WORD_LINK_LOCKED = 39;

// A read's reply; the buffers and the block are released once the reply hook returns.
struct PbReadReply {
  char* number;
  Ucs2Char* name;
  std::uint8_t extra;
  std::uint8_t list;          // 1 for a list entry: the call's date follows
  std::uint8_t date_time[8];  // {year (16 bits, little-endian), month, day, hour, minute, second, 0}
};
// A write request; its number, name and the record itself are the phonebook's to release.
struct PbWriteRecord {
  std::uint8_t memory_code;
  std::uint8_t location;
  char* number;
  Ucs2Char* name;
  std::uint8_t extra;
};
// The fill of a memory.
struct PbStatusReply {
  std::uint16_t empty;
  std::uint16_t used;
};
// A speed dial's entry: memory 2 for the phone, 3 for the SIM.
struct PbSpeedReply {
  std::uint8_t location;
  std::uint8_t memory;
};

struct PbRequestHooks {
  // The PC link's reply entry: the reply code and its block (null for a bare code). The block
  // stays the phonebook's, released after the call.
  void (*pc_reply)(std::uint8_t code, const void* reply) = nullptr;
  // A note of the phone's own write that failed (text 1310).
  void (*note)(std::uint16_t text) = nullptr;
};
void pb_request_hooks_set(const PbRequestHooks& hooks);

void pb_read_request(std::uint8_t requester, std::uint8_t memory_code, std::uint8_t location);
void pb_read_request_end(std::uint8_t sim_result);
void pb_write_request(std::uint8_t requester, PbWriteRecord* record);
void pb_write_request_end(std::uint8_t sim_result);
void pb_request_clear();
void pb_request_free();
void pb_request_abort();
void pb_memory_status_request(std::uint8_t requester, std::uint8_t memory_code);
void pb_speed_dial_request(std::uint8_t key);
void pb_speed_dial_set_request(std::uint8_t key, std::uint8_t location, std::uint8_t memory);

// The pending requester (0 when none) and the shared buffers of requester 101's result.
std::uint8_t pb_request_pending();
const char* pb_request_number();
const Ucs2Char* pb_request_name();
// Tests: idle, buffers released, hooks forgotten.
void pb_requests_reset();
