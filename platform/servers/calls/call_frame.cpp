#include "platform/servers/calls/call_frame.h"

#include <algorithm>
#include <cstring>

#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"

EsimMessage* esim_message_new(std::uint32_t index, std::uint32_t kind, std::uint16_t code, const void* data,
                              std::size_t length) {
  length = std::min(length, ESIM_MESSAGE_DATA_MAX);
  auto* m = new EsimMessage{index, kind, code, static_cast<std::uint16_t>(length), nullptr};
  if (length) {
    m->data = new std::uint8_t[length]();
    if (data) std::memcpy(m->data, data, length);
  }
  return m;
}

void esim_message_free(EsimMessage* m) {
  if (!m) return;
  delete[] m->data;
  delete m;
}

void esim_message_post(EsimHandle mailbox, EsimMessage* m) {
  if (!m) return;
  if (!mailbox || OSMboxWrite(mailbox, reinterpret_cast<std::uintptr_t>(m), sizeof(EsimMessage), CALL_MSG_PRIORITY) !=
                      ESIM_OK)
    esim_message_free(m);  // now nobody else holds it
}

CallSimFrame call_frame_make(std::uint8_t channel, std::uint8_t index, std::uint8_t kind, std::uint8_t code,
                             const void* data, std::size_t length) {
  CallSimFrame f;
  f.channel = channel;
  f.index = index;
  f.kind = kind;
  f.code = code;
  f.length = static_cast<std::uint8_t>(std::min(length, CALL_FRAME_DATA_MAX));
  if (data && f.length) std::memcpy(f.data.data(), data, f.length);
  return f;
}

std::vector<std::uint8_t> call_frame_encode(const CallSimFrame& f) {
  std::vector<std::uint8_t> out{f.channel, f.index, f.kind, f.code, f.length};
  out.insert(out.end(), f.data.begin(), f.data.begin() + std::min<std::size_t>(f.length, CALL_FRAME_DATA_MAX));
  return out;
}

std::optional<CallSimFrame> call_frame_decode(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length <= 4) return std::nullopt;
  if (bytes[4] > CALL_FRAME_DATA_MAX || length != bytes[4] + CALL_FRAME_HEADER) return std::nullopt;
  return call_frame_make(bytes[0], bytes[1], bytes[2], bytes[3], bytes + CALL_FRAME_HEADER, bytes[4]);
}

EsimHandle call_port(const char* name) {
  const std::size_t i = hw_port_index(name);
  return i < hw_port_count() ? static_cast<EsimHandle>(i + esim_hw_handle_base()) : 0;
}

EsimHandle call_mailbox(const char* name) { return esim_mbox_find(name); }

void call_frame_write(EsimHandle port, const CallSimFrame& f) {
  if (!port) return;
  const std::vector<std::uint8_t> bytes = call_frame_encode(f);
  const std::uint16_t length = static_cast<std::uint16_t>(bytes.size());
  HWOutput(port, &length, bytes.data());
}

void call_number_copy(char* out, const std::uint8_t* field, std::size_t available) {
  const std::size_t n = std::min(available, CALL_NUMBER_CHARS);
  std::size_t i = 0;
  for (; i < n && field && field[i]; ++i) out[i] = static_cast<char>(field[i]);
  out[i] = '\0';
}

bool call_number_equal(const char* a, const char* b) { return std::strncmp(a, b, CALL_NUMBER_CHARS) == 0; }
