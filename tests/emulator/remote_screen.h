// The real emulator on the remote user interface, for tests that press keys and compare the
// screen with golden frames of tests/golden.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/emulator/emulator_process.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace remote_screen {

using namespace std::chrono_literals;

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A phone message as the peer sends it: the type at bytes 2-3, the text from byte 8.
inline std::vector<std::uint8_t> phone_message(std::uint16_t type, const std::string& text = "") {
  std::vector<std::uint8_t> p = {4, 0, static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8),
                                 0, 0, 0, 0};
  p.insert(p.end(), text.begin(), text.end());
  return p;
}

// The settings record from the offsets documented for remote tools: byte 0 the set or the
// selector, then eleven 256-byte text fields from byte 4.
inline std::vector<std::uint8_t> settings_set(std::uint8_t selector, const std::vector<std::string>& fields) {
  std::vector<std::uint8_t> p = phone_message(23);
  p.resize(4 + 4 + 11 * 256, 0);
  p[4] = selector;
  for (std::size_t k = 0; k < fields.size(); ++k) std::memcpy(&p[8 + 256 * k], fields[k].data(), fields[k].size());
  return p;
}

// A golden frame's pixels, whatever the file's line breaks.
inline std::string pixels_of(const std::string& pbm) {
  std::istringstream in(pbm);
  std::string magic, bits, token;
  int width = 0, height = 0;
  in >> magic >> width >> height;
  while (in >> token) bits += token;
  return magic == "P1" && width == 96 && height == 65 ? bits : std::string();
}

// A golden frame's pixels by its name in tests/golden.
inline std::string golden_pixels(const std::string& name) {
  return pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
}

// The screen as a person reads it: frames that only blink (a cursor or a picture whose pixels
// come and go in turns) are one screen, read in its blink-off phase as the goldens show it.
class ScreenWatch {
 public:
  // Takes a frame's pixels; true when the screen changed, false for the same screen or a blink.
  bool take(std::string p) {
    if (p == cur_) return false;
    if (!prev_.empty() && p == prev_ && (covers(p, cur_) || covers(cur_, p))) {
      blinks_ = true;
      std::swap(cur_, prev_);
      return false;
    }
    prev_ = std::move(cur_);
    cur_ = std::move(p);
    blinks_ = false;
    return true;
  }
  // The last two frames took turns, one covering the other.
  bool blinks() const { return blinks_; }
  std::string screen() const {
    if (!blinks_) return cur_;
    std::string off = cur_;
    for (std::size_t i = 0; i < off.size() && i < prev_.size(); ++i)
      if (prev_[i] == '0') off[i] = '0';
    return off;
  }

 private:
  // Every pixel set in b is set in a.
  static bool covers(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (b[i] == '1' && a[i] != '1') return false;
    return true;
  }
  std::string cur_, prev_;
  bool blinks_ = false;
};

class RemoteScreen : public ::testing::Test {
 protected:
  using Record = RemoteUiClient::Record;

  // The user's settings the run starts with ([General] lines).
  virtual std::string settings() const { return ""; }
  // Arguments after the remote user interface's.
  virtual std::vector<std::string> extra_args() const { return {}; }
  void SetUp() override {
    emu_.write_settings(settings());
    port_ = free_udp_port("127.0.0.2");
    std::string err;
    ASSERT_TRUE(peer_.open("127.0.0.2", port_, &err)) << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port_});
    args_ = {"-uiport", std::to_string(port_), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
             "-remoteaddress", "127.0.0.2"};
    for (const std::string& a : extra_args()) args_.push_back(a);
    ASSERT_TRUE(emu_.start(args_));
  }
  // A clean exit, then a second start on the same files and arguments.
  ::testing::AssertionResult restart() {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the first run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    // The first run's frames still queued here would pass for the second run's.
    while (peer_.receive(0ms)) {
    }
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  void TearDown() override {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    emu_.wait_exit(60s);
  }
  // A TearDown that also wants the run to end in order (exit code 0); after any failure the
  // trace goes to stderr.
  void end_in_order() {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
    if (HasFailure()) std::cerr << read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
  }

  // Frames until one shows the golden picture; false (the last frame kept next to the test
  // as NAME.actual.pbm) when none did in time.
  ::testing::AssertionResult frame_becomes(const std::string& name) {
    const std::string golden = golden_pixels(name);
    if (golden.empty()) return ::testing::AssertionFailure() << "no golden frame " << name;
    std::optional<Record> last;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      last = r;
      if (pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == golden) return ::testing::AssertionSuccess();
    }
    if (!last) return ::testing::AssertionFailure() << "no frame came; " << emu_.output();
    const auto actual = std::filesystem::current_path() / (name + ".actual.pbm");
    std::ofstream(actual) << RemoteUiClient::frame_to_pbm(last->frame);
    return ::testing::AssertionFailure() << "the screen never matched " << name << "; the last frame is in " << actual;
  }
  // Whether the screen blinks within the time, and what it shows when its blinking pixels
  // are off.
  ::testing::AssertionResult screen_blinks(std::chrono::milliseconds timeout, std::string* off = nullptr) {
    ScreenWatch watch;
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
      if (auto r = receive(200ms); r && r->kind == Record::kFrame)
        watch.take(pixels_of(RemoteUiClient::frame_to_pbm(r->frame)));
      if (watch.blinks()) {
        if (off != nullptr) *off = watch.screen();
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "nothing on the screen blinked";
  }
  // The next record; the phone's "up" message (91, sent once the power-up has given the
  // keyboard to the UI) is noted on the way.
  std::optional<Record> receive(std::chrono::milliseconds timeout) {
    auto r = peer_.receive(timeout);
    if (r && r->kind == Record::kPhoneMessage && r->message == kPhoneUpMessage) phone_up_ = true;
    return r;
  }
  // Keys before the power-up's end never reach the UI, though the first screen shows earlier.
  ::testing::AssertionResult phone_up() {
    for (auto until = std::chrono::steady_clock::now() + 60s; !phone_up_ && std::chrono::steady_clock::now() < until;)
      receive(500ms);
    if (phone_up_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the phone never said it was up; " << emu_.output();
  }
  // A press held until the screen answers it, as a person holds a key past the debounce.
  ::testing::AssertionResult key(std::uint8_t k, const std::string& then) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    auto shown = frame_becomes(then);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    return shown;
  }
  // A press past the debounce, released before the screen answers.
  ::testing::AssertionResult tap(std::uint8_t k) {
    std::string err;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    std::this_thread::sleep_for(300ms);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    return ::testing::AssertionSuccess();
  }
  // A press held until a frame other than the golden one shows.
  ::testing::AssertionResult key_leaves(std::uint8_t k, const std::string& from) {
    const std::string golden =
        golden_pixels(from);
    std::string err;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    bool left = false;
    for (auto until = std::chrono::steady_clock::now() + 60s; !left && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(500ms); r && r->kind == Record::kFrame)
        left = pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) != golden;
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (!left) return ::testing::AssertionFailure() << "the screen stayed " << from;
    return ::testing::AssertionSuccess();
  }

  // How often the run's trace log holds what (the settings must turn the trace log on).
  std::size_t trace_count(const std::string& what) const {
    const std::string text = read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Waits until the trace holds at least `n` of what (at most 20 s).
  bool trace_reaches(const std::string& what, std::size_t n) const {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (trace_count(what) >= n) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // Waits until the trace holds more than `before` of what.
  bool trace_grows(const std::string& what, std::size_t before) const { return trace_reaches(what, before + 1); }

  // The SMS test ports: sms_test_ports_use() before the start names the file the shell reads
  // (Z7K4_SMS_TEST_PORTS); a test file handed to a port ("SMS_MT_STR", "SMS_CB_MESSAGE_STR")
  // must then be read, and read whole (the trace shows both).
  void sms_test_ports_use() {
    sms_test_ports_ = emu_.dir() / "sms_test_ports";
    emu_.set_env("Z7K4_SMS_TEST_PORTS", sms_test_ports_.string());
  }
  ::testing::AssertionResult sms_test_file_read(const std::string& port, const std::string& file) const {
    const std::size_t before = trace_count(port + ":");
    std::ofstream(sms_test_ports_, std::ios::app) << port << " " << file << "\n";
    if (!trace_grows(port + ":", before)) return ::testing::AssertionFailure() << "the port never read " << file;
    if (trace_count("File not read.") != 0) return ::testing::AssertionFailure() << file << " was not read whole";
    return ::testing::AssertionSuccess();
  }
  std::filesystem::path sms_test_ports_;

  static constexpr std::uint16_t kPhoneUpMessage = 91;
  bool phone_up_ = false;
  std::uint16_t port_ = 0;
  std::vector<std::string> args_;
  RemoteUiClient peer_;
  EmulatorProcess emu_;
};

}  // namespace remote_screen
