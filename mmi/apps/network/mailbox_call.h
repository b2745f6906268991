// Calling the voice mailbox (applications 61 and 62) and the mailbox number service the
// routers call (3210 read, 3211 write). The simulated SIM keeps no mailbox numbers of its own,
// so both lines' numbers are the EEPROM's. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t APPL_MAILBOX_CALL_LINE = 61, APPL_MAILBOX_CALL = 62;
inline constexpr std::uint16_t VM_EV_READ = 3210, VM_EV_WRITE = 3211;
inline constexpr std::uint16_t VM_EV_NUMBER = 3200, VM_EV_NO_NUMBER = 3201, VM_EV_STORED = 3202;
inline constexpr std::uint16_t VM_EV_DIAL = 1010;
inline constexpr std::size_t VM_WORK_BYTES = 32;

// The request the mailbox screens hand the service (in-process only).
struct VmRequest {
  std::uint16_t line2 = 0;  // 1: line 2
  char* number = nullptr;   // VM_NUMBER_BYTES
  std::uint8_t* work = nullptr;
};

// 3210: the current line's number into the request, then 3200 with 1.
void mailbox_number_read(VmRequest* request);
// 3211: the request's number stored for the current line, then 3202 with 2.
void mailbox_number_write(VmRequest* request);

std::uint16_t mailbox_call_handler(std::uint16_t code);
void mailbox_call_install();
