// The call simulation's messages: EsimMessage, the mailbox payload between the phone side and
// the simulation tasks, and CallSimFrame, the byte layout on the four message ports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/esim/esim_types.h"

// The most data bytes a frame carries.
inline constexpr std::size_t CALL_FRAME_DATA_MAX = 45;
inline constexpr std::size_t CALL_FRAME_HEADER = 5;
inline constexpr std::uint16_t CALL_MSG_PRIORITY = 5;

enum CallMsgKind : std::uint32_t {
  CALL_KIND_REQUEST = 0,  // from the handset's call server
  CALL_KIND_FROM_NW = 1,
  CALL_KIND_TO_NW = 2,
};

// In-process only. The sender allocates record and data (esim_message_new); the receiving
// task releases both (esim_message_free).
// The length is 16-bit so that the network's SMS records (264 bytes) fit in-process.
struct EsimMessage {
  std::uint32_t index;
  std::uint32_t kind;
  std::uint16_t code;
  std::uint16_t length;
  std::uint8_t* data;
};
inline constexpr std::size_t ESIM_MESSAGE_DATA_MAX = 1024;
EsimMessage* esim_message_new(std::uint32_t index, std::uint32_t kind, std::uint16_t code, const void* data,
                              std::size_t length);
void esim_message_free(EsimMessage* m);
// Writes the message to the mailbox; releases it when the write fails.
void esim_message_post(EsimHandle mailbox, EsimMessage* m);

struct CallSimFrame {
  std::uint8_t channel = 0;
  std::uint8_t index = 0;
  std::uint8_t kind = 0;
  std::uint8_t code = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, CALL_FRAME_DATA_MAX> data{};
};
// Data beyond CALL_FRAME_DATA_MAX is not carried.
CallSimFrame call_frame_make(std::uint8_t channel, std::uint8_t index, std::uint8_t kind, std::uint8_t code,
                             const void* data, std::size_t length);
std::vector<std::uint8_t> call_frame_encode(const CallSimFrame& f);
// A frame only when the length is above the header, equals byte 4 + 5 and byte 4 fits.
std::optional<CallSimFrame> call_frame_decode(const std::uint8_t* bytes, std::size_t length);

// The port and mailbox of that name in the running OS simulation (0 when absent).
EsimHandle call_port(const char* name);
EsimHandle call_mailbox(const char* name);
void call_frame_write(EsimHandle port, const CallSimFrame& f);
// Reads the port's frames until it is empty, handing each well-formed one to take.
template <typename Take>
void call_frames_drain(EsimHandle port, Take take);

// Little-endian fields of message data.
inline std::uint16_t call_le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void call_store_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Numbers in their 32-character fields.
inline constexpr std::size_t CALL_NUMBER_CHARS = 32;
void call_number_copy(char* out, const std::uint8_t* field, std::size_t available);
bool call_number_equal(const char* a, const char* b);

#include "platform/servers/calls/call_frame_drain.h"
