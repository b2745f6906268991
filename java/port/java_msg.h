// The Java task's messages: what the UI task, the kernel's timers and the port itself send to
// task 7. Blocks come from the phone heap and the Java task releases them; timer expiries are
// the kernel's constant records {1, 0, type}, which the heap's release ignores.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t JAVA_TASK = 7;
inline constexpr std::uint8_t JAVA_MSG_CLASS = 1;

inline constexpr std::uint16_t JAVA_MSG_START_MIDLET = 1;
inline constexpr std::uint16_t JAVA_MSG_EVENT = 2;
inline constexpr std::uint16_t JAVA_MSG_DELAYED_EVENT = 3;
inline constexpr std::uint16_t JAVA_MSG_CLOCK_TICK = 4;
inline constexpr std::uint16_t JAVA_MSG_WAIT_TIMER = 5;
inline constexpr std::uint16_t JAVA_MSG_OBJECT_TIMER = 6;
inline constexpr std::uint16_t JAVA_MSG_KEY = 7;
inline constexpr std::uint16_t JAVA_MSG_WAKE = 8;
inline constexpr std::uint16_t JAVA_MSG_EXIT = 9;
inline constexpr std::uint16_t JAVA_MSG_START_AGENT = 10;

// The kernel timers of the Java task.
inline constexpr std::uint16_t JAVA_TIMER_DELAYED_EVENT = 130;
inline constexpr std::uint16_t JAVA_TIMER_CLOCK = 131;
inline constexpr std::uint16_t JAVA_TIMER_WAIT = 132;
inline constexpr std::uint16_t JAVA_TIMER_OBJECTS = 133;

// Words carry paths and texts, so they are pointer-sized.
struct JavaTaskMessage {
  std::uint8_t cls;
  std::uint8_t zero;
  std::uint16_t type;
  std::uintptr_t word[3];
};

// The first word of an event or key message: the low 16 bits the kind (or key state), the
// next 16 the value (sign-extended by the receiver).
constexpr std::uintptr_t java_msg_pack(std::uint16_t low, std::int16_t high) {
  return static_cast<std::uintptr_t>(low) | static_cast<std::uintptr_t>(static_cast<std::uint16_t>(high)) << 16;
}

// Sends one message of the type with its words; false when no block or ring room was left.
// Any phone task.
bool java_msg_send(std::uint16_t type, std::uintptr_t w0 = 0, std::uintptr_t w1 = 0, std::uintptr_t w2 = 0);
