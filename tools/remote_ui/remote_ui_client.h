// A remote user interface for the emulator, spoken over its UDP packet protocol: it presses
// and releases keys and collects the size and frame records the emulator sends. Tests drive
// the whole emulator with it; z7k4remote is its command-line face.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "port/socket.h"

class RemoteUiClient {
 public:
  static constexpr int kWidth = 96;
  static constexpr int kHeight = 65;
  static constexpr int kFrameBytes = 864;

  struct Record {
    enum Kind { kFrame, kSize, kPhoneMessage, kOther } kind = kOther;
    std::uint16_t message = 0;            // phone-message type
    std::vector<std::string> texts;       // a phone message's three texts
    std::vector<std::uint8_t> frame;      // a frame's bytes
    std::uint8_t width = 0, height = 0;   // a size record's
  };

  // Binds where the emulator sends (its remote address and UI port).
  bool open(const std::string& address, std::uint16_t port, std::string* err);
  // Where key packets go: the emulator's UI port on its own address.
  void set_emulator(const port::Endpoint& emulator) { emulator_ = emulator; }

  bool press(std::uint8_t key, std::string* err);
  bool release(std::uint8_t key, std::string* err);
  bool send_raw(const std::vector<std::uint8_t>& packet, std::string* err);

  // The next record, or nothing after the time-out.
  std::optional<Record> receive(std::chrono::milliseconds timeout);
  // Skips other records until a frame arrives.
  std::optional<Record> wait_frame(std::chrono::milliseconds timeout);

  static Record parse(const std::uint8_t* data, std::size_t size);
  // Plain PBM (P1) of a page-format frame: 1 is a dark pixel.
  static std::string frame_to_pbm(const std::vector<std::uint8_t>& frame);
  static bool pixel_dark(const std::vector<std::uint8_t>& frame, int x, int y);

 private:
  port::UdpSocket socket_;
  port::Endpoint emulator_;
};
