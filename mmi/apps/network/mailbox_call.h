// Calling the voice mailbox (applications 61 and 62) and the mailbox number service the
// routers call (3210 read, 3211 write, 5116 the SIM's answer). The numbers are the SIM's when
// it holds them (voice_mail.h), else the EEPROM's. UI task only.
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

// 3210: the current line's number into the request, then 3200 with 1; with the SIM's numbers
// the SIM is asked for the request's line and its answer (5116) ends the read.
void mailbox_number_read(VmRequest* request);
// 5116 outside the loading: the SIM's number (and name, into the work buffer) into the request,
// then 3200 with 3 when it was read, else 3201 with the result; the phonebook's request that
// waits on the SIM is aborted ("pb_request_abort").
void mailbox_sim_result(std::uint8_t result);
// 3211: the request's number stored for the current line, then 3202 with 2.
void mailbox_number_write(VmRequest* request);

std::uint16_t mailbox_call_handler(std::uint16_t code);
void mailbox_call_install();
