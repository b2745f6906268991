// Simulated hardware ports and interrupt vectors. A port is a named byte store that the phone
// reads and writes and the shell writes (keys, SMS test strings, function keys); writing a
// port with an interrupt vector calls the vector's handler through EsimDispatch, on the
// writing thread. Ports and vectors are created once at start-up (simulation main thread);
// reads and writes come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/esim/esim_types.h"

constexpr std::size_t SIM_HW_MAX_ENTRIES = 300;
constexpr std::size_t SIM_INT_MAX_ENTRIES = 300;

// The LCD the display port announces before its first frame.
constexpr std::uint16_t kEsimLcdWidth = 96;
constexpr std::uint16_t kEsimLcdHeight = 65;

void esim_hw_set_handle_base(EsimHandle base);
EsimHandle esim_hw_handle_base();

EsimStatus HWCreate(const char* name, const char* group, std::uint32_t direction, std::uint32_t type,
                    std::uint32_t buffer_size, std::uint32_t queue_mode, std::uint32_t sub_port_count,
                    const std::uint32_t* sub_ports, EsimHandle* handle);
EsimStatus HWSetInterruptVector(EsimHandle handle, std::uint32_t vector, std::uint32_t type, std::uint32_t w1,
                                std::uint32_t w2, std::uint32_t w3, std::uint32_t w4, std::uint32_t edge);
// Stores bytes as the port's data without raising its interrupt (initial values).
EsimStatus hw_port_set_initial(EsimHandle handle, const std::uint8_t* bytes, std::uint16_t length);

// Copies the oldest message (it stays). *length: in, the buffer's size; out, the bytes copied
// (a message longer than the buffer is cut). 20 when the port holds none.
EsimStatus HWCheck(EsimHandle handle, std::uint16_t* length, void* buffer);
// Reads the oldest message (a queue-mode port then drops it). *length: in, the buffer's size;
// out, the bytes delivered. A port with sub-ports, asked for 2 or more bytes, reads one byte of
// each sub-port in list order (as many as the buffer holds) and returns the last one's status.
EsimStatus HWInput(EsimHandle handle, std::uint16_t* length, void* buffer);
// Writes the port (see the display and keyboard-light ports) and raises its interrupt.
EsimStatus HWOutput(EsimHandle handle, const std::uint16_t* length, const void* data);

EsimStatus IntVectorCreate(std::uint32_t vector);
EsimFunction IntVectorAttach(std::uint32_t vector, EsimFunction handler);
EsimStatus IntVectorEnable(std::uint32_t vector);
EsimStatus TaskIntVectorEnable(std::uint32_t vector);
void IntVectorSetName(std::uint32_t vector, const char* name);

// Raises the interrupt of the port at index (handle minus the base).
void hw_port_raise(std::size_t index);

// Lookup for the shell's key entry and for tests.
std::size_t hw_port_count();
std::size_t hw_vector_count();
// The index of the port with exactly that name, or hw_port_count() when there is none.
std::size_t hw_port_index(const char* name);
// The port's parent (the composite port that lists it), -1 for none.
int hw_port_parent(std::size_t index);

// What a port was built with, for tests and the status window.
struct HWPortInfo {
  const char* name;
  const char* group;
  std::uint32_t direction;
  std::uint32_t type;
  std::uint32_t buffer_size;
  std::uint32_t queue_mode;
  std::uint32_t sub_port_count;
  std::uint32_t vector;       // 0: none
  std::uint32_t edge;
  bool vector_enabled;
  EsimFunction handler;
  const char* handler_name;
  std::size_t messages;       // messages held
};
bool hw_port_info(EsimHandle handle, HWPortInfo* info);

// The bridge between the handset's and the network's message ports (on by default):
// CC_MESSAGE_OUT frames move to NW_MESSAGE_IN, NW_MESSAGE_OUT frames are also copied to
// CC_MESSAGE_IN. Tests of one side alone turn it off.
void esim_bridge_enable(bool enabled);

// Tests: no ports, no vectors.
void esim_hw_reset();
