// The shell's key entry: a key code written to its hardware port, then the interrupts of the
// ports above it (KEYBOARD). Runs on the comm manager's packet thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kKeyPortCacheSize = 30;
constexpr std::uint8_t kKeyPower = 13;

// The key's port name, null for a code without a port.
const char* key_port_name(std::uint8_t key);
void key_to_port(std::uint8_t key, bool pressed);

// Set when a release of POWER was written to its port. Any thread.
bool ShellPowerReleased();
// Tests and start-up: a fresh cache and flag.
void esim_keys_reset();
