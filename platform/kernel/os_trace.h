// Trace points: numbered 16-bit ids (high byte the group) with a small payload, built into
// records for the handset's serial trace link when tracing is on and the group enabled. In
// the emulator the output does nothing unless one is set; tracing is off from power-on.
// Any task may trace; records are built under kernel semaphore 10.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/os_ring.h"

// Where finished records go (the record: 4, the 14-byte header, the payload). None: dropped.
using McuTraceOutput = void (*)(const std::uint8_t* record, std::size_t length);
void mcu_trace_output_set(McuTraceOutput output);
// The own device number of the records' header (the router's, normally 0).
void mcu_trace_own_device_set(std::uint8_t device);

std::uint8_t mcu_trace_enabled(std::uint16_t id);
std::uint8_t mcu_trace_detailed(std::uint16_t id);

// masks: 32 bytes of group mask then 32 of detail mask; null or device 0 switches off.
void mcu_trace_configure(std::uint8_t media, std::uint8_t device, std::uint8_t object,
                         const std::uint8_t* masks);
void mcu_trace_reset();

// Builds and hands over one record; a null data pointer means no payload, longer payloads
// are cut to OS_TRACE_MAX_PAYLOAD. Only while tracing is on.
void mcu_trace_send(std::size_t length, std::uint16_t id, const void* data);

// The emitters: each traces only when mcu_trace_enabled(id). Values go low byte first.
void mcu_trace(std::uint16_t id);
void mcu_trace_byte(std::uint16_t id, std::uint8_t value);
void mcu_trace_word(std::uint16_t id, std::uint16_t value);
void mcu_trace_long(std::uint16_t id, std::uint32_t value);
void mcu_trace_dev(std::uint16_t id, std::uint16_t value);  // ids from 28009 on carry value
void mcu_trace_n(std::size_t length, std::uint16_t id, const void* data);
void mcu_trace_data(std::uint16_t id, const void* data);    // length by the id's rules
void mcu_trace_u8(std::uint16_t id, std::uint8_t value);
void mcu_trace_2b(std::uint16_t id, std::uint8_t b1, std::uint8_t b2);
void mcu_trace_u16(std::uint16_t id, std::uint16_t value);
void mcu_trace_2w(std::uint16_t id, std::uint16_t first, std::uint16_t second);
void mcu_trace_value_block(std::uint16_t id, std::uint16_t value, const void* data, std::uint16_t n);
void mcu_trace_msg_head(std::uint16_t id, const void* message);
void mcu_trace_bus_msg(const void* message);
void mcu_trace_received(OsMessage value);

// The payload length mcu_trace_data gives an id with fixed-length data (0 for the special
// formats and for ids without data).
std::size_t mcu_trace_data_length(std::uint16_t id);

// The node list of trace 0x5333 and the record of trace 0x553E.
struct McuTraceNode {
  std::uint8_t bytes[3];
  const McuTraceNode* next;
};
struct McuTraceNamedRecord {
  std::uint8_t b0;
  const char* text;
  std::uint8_t b8, b9, b10;
};

// The Tarvix trace tool's pipe is never opened in this system: writes nothing, answers 0.
std::uint8_t tarvix_printf(const char* format, ...);
