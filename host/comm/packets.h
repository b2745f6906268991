// The comm manager's UDP packet protocol. Byte 0 of a packet is its type; multi-byte fields
// are little-endian and unaligned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum PacketType : std::uint8_t {
  PCKT_KEY_EVENT = 1,
  PCKT_TIMER_EVENT = 2,
  PCKT_LCD_FRAME = 3,  // sent: byte 0, then the raw frame
  PCKT_PHONE_MESSGE = 4,
  PCKT_LCD_REQUEST = 5,
  PCKT_CHANGE_wUIPort = 6,
  PCKT_WAKE_UP = 7,
};

// Phone-message types.
enum PhoneMessage : std::uint16_t {
  PHMSG_LCD_FRAME = 3,
  PHMSG_SETTINGS_REQ = 20,
  PHMSG_SETTINGS_SET = 23,
  PHMSG_OPTION_SET = 24,
  NAVIGATE_HOME = 30,
  PHMSG_NAVIGATE_TO = 31,
  PHMSG_SIM_STARTED = 90,
  PHMSG_PHONE_UP = 91,
  PHMSG_SIM_STOPPED = 92,
  PHMSG_LCD_SIZE = 94,
  PHMSG_SHUT_DOWN = 96,
};

using Packet = std::vector<std::uint8_t>;

constexpr std::size_t kKeyPacketBytes = 3;
constexpr std::size_t kTimerPacketBytes = 3;
constexpr std::size_t kPhoneMessageHeader = 9;   // as sent
constexpr std::size_t kPhoneMessageTextAt = 8;   // as received
constexpr std::size_t kWakeUpBytes = 32;

Packet make_key_packet(std::uint8_t key, bool pressed);
// Type, then three texts with their lengths. A frame (type 3) goes as byte 3 and the raw
// bytes of the first text, whose length is the decimal number in the second.
Packet make_phone_message(std::uint16_t type, const std::string& t1, const std::string& t2,
                          const std::string& t3);
Packet make_wake_up();

// A received phone message: its type, and the text from byte 8 counted to the packet's end.
// False when the packet is too short for the fields.
bool parse_phone_message(const Packet& p, std::uint16_t* type, std::string* text);
