// The simulated power and clock controller: an 18-byte register block in memory, loaded from
// and saved to the host file "kelox", read and written field by field. A field id names a
// byte ((id >> 8) & 0x7F) and a mask (id & 0xFF).
#pragma once

#include <cstdint>

constexpr int kKeloxBytes = 18;

// Any task or interrupt level. A write shifts the value up to the mask's lowest bit and
// replaces the masked bits; an id past the block is ignored (a read answers 0).
void hw_reg_write(std::uint16_t id, std::uint8_t value);
std::uint8_t hw_reg_read(std::uint16_t id);
// The controller's own change of a field (its clock counting on the kernel tick): no notice.
void kelox_reg_set(std::uint16_t id, std::uint8_t value);
// Once the power-up is done, each write is signalled here (the device task's status service).
void kelox_write_notify_set(void (*notify)());

// Hardware start and shutdown: the block from and to the host file; a missing file leaves
// the block cleared.
bool kelox_load();
bool kelox_save();
const std::uint8_t* kelox_block();
void kelox_reset();  // tests
