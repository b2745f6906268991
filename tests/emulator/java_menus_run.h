// Runs of the real emulator in one folder, started by the test, with a remote-UI peer: the
// fixture of the tests that install suites from the PC and then work the Java menus.
#pragma once

#include "tests/emulator/remote_screen.h"

#include <thread>

namespace java_menus_test {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_END = 15, KEY_DOWN = 23, KEY_UP = 24, KEY_SELECT = 25, KEY_BACK = 26;

inline std::string suite(const std::string& name, const std::string& jad) {
  return (std::filesystem::path(Z7K4_MIDLETS_DIR) / name / jad).string();
}

class JavaMenusRun : public remote_screen::RemoteScreen {
 protected:
  // The keyboard reaches the UI only once the power-up is done, a while after the first screen.
  static constexpr const char* kKeysOn = "HW_KBD_INTERRUPTS_ENABLED";
  std::string settings() const override { return std::string("Close_On_Debug=0\nTraceFilter=") + kKeysOn + "\nTraceLog=1\n"; }
  // The runs are started by the test, each in the same folder.
  void SetUp() override {
    emu_.write_settings(settings());
    port_ = free_udp_port("127.0.0.2");
    std::string err;
    ASSERT_TRUE(peer_.open("127.0.0.2", port_, &err)) << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port_});
  }
  ::testing::AssertionResult run(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-uiport", std::to_string(port_), "-pswsimport",
                                     std::to_string(free_udp_port("127.0.0.1")), "-remoteaddress", "127.0.0.2"};
    args.insert(args.end(), extra.begin(), extra.end());
    phone_up_ = false;
    // Each run's log starts empty, so its mark is this run's.
    std::error_code ec;
    std::filesystem::remove(emu_.dir() / "LogsAndTraces" / "trace.log", ec);
    if (!emu_.start(args)) return ::testing::AssertionFailure() << "the emulator did not start";
    return ::testing::AssertionSuccess();
  }
  std::size_t keys_on_count() const {
    const std::string log = remote_screen::read_file(emu_.dir() / "LogsAndTraces" / "trace.log");
    std::size_t n = 0;
    for (std::size_t at = log.find(kKeysOn); at != std::string::npos; at = log.find(kKeysOn, at + 1)) ++n;
    return n;
  }
  ::testing::AssertionResult keys_on() {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (keys_on_count() > 0) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionFailure() << "the keyboard never reached the UI";
  }
  // The first screen, with the keyboard on.
  ::testing::AssertionResult idle_with_keys() {
    auto idle = frame_becomes("first_screen");
    return idle ? keys_on() : idle;
  }
  ::testing::AssertionResult end_run() {
    std::string err;
    if (!peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) return ::testing::AssertionFailure() << err;
    const int code = emu_.wait_exit(60s);
    if (code != 0) return ::testing::AssertionFailure() << "exit code " << code << ": " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // A press and release, then the frame that answers it.
  bool press_and_wait(std::uint8_t k) {
    std::string err;
    if (!peer_.press(k, &err)) return false;
    bool shown = false;
    for (auto until = std::chrono::steady_clock::now() + 10s; !shown && std::chrono::steady_clock::now() < until;) {
      auto r = receive(500ms);
      shown = r && r->kind == Record::kFrame;
    }
    return peer_.release(k, &err) && shown;
  }
  // Installs a suite from the PC in a run of its own.
  ::testing::AssertionResult install(const std::filesystem::path& jad, const std::string& said) {
    auto started = run({"-Xdescriptor", jad.string()});
    if (!started) return started;
    if (!emu_.wait_output(said, 60s)) return ::testing::AssertionFailure() << "no \"" << said << "\": " << emu_.output();
    std::string err;
    auto keys = keys_on();
    if (!keys) return keys;
    peer_.press(KEY_END, &err);
    auto idle = frame_becomes("first_screen");
    peer_.release(KEY_END, &err);
    if (!idle) return idle;
    return end_run();
  }
};

}  // namespace java_menus_test
