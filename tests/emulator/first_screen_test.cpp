// The first screen as it reaches a remote user interface: matched against golden frames,
// and changed by a digit and by the "Clear" softkey as the idle screen's rules say.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/emulator/emulator_process.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;
using Record = RemoteUiClient::Record;

constexpr std::uint8_t KEY_5 = 5, KEY_SOFT_RIGHT = 26;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A golden frame's pixels, whatever the file's line breaks.
std::string pixels_of(const std::string& pbm) {
  std::istringstream in(pbm);
  std::string magic, bits, token;
  int width = 0, height = 0;
  in >> magic >> width >> height;
  while (in >> token) bits += token;
  return magic == "P1" && width == 96 && height == 65 ? bits : std::string();
}

class FirstScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_.write_settings(settings());
    port_ = free_udp_port("127.0.0.2");
    std::string err;
    ASSERT_TRUE(peer_.open("127.0.0.2", port_, &err)) << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port_});
    ASSERT_TRUE(emu_.start({"-uiport", std::to_string(port_), "-pswsimport",
                            std::to_string(free_udp_port("127.0.0.1")), "-remoteaddress", "127.0.0.2"}));
  }
  virtual std::string settings() const { return ""; }
  void TearDown() override {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    emu_.wait_exit(60s);
  }

  // Frames until one shows the golden picture; false (the last frame kept next to the test
  // as NAME.actual.pbm) when none did in time.
  ::testing::AssertionResult frame_becomes(const std::string& name) {
    const std::string golden = pixels_of(read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / (name + ".pbm")));
    if (golden.empty()) return ::testing::AssertionFailure() << "no golden frame " << name;
    std::optional<Record> last;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      auto r = peer_.receive(500ms);
      if (!r || r->kind != Record::kFrame) continue;
      last = r;
      if (pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) == golden) return ::testing::AssertionSuccess();
    }
    if (!last) return ::testing::AssertionFailure() << "no frame came; " << emu_.output();
    const auto actual = std::filesystem::current_path() / (name + ".actual.pbm");
    std::ofstream(actual) << RemoteUiClient::frame_to_pbm(last->frame);
    return ::testing::AssertionFailure() << "the screen never matched " << name << "; the last frame is in " << actual;
  }
  // A press held until the screen answers it, as a person holds a key past the debounce.
  ::testing::AssertionResult key(std::uint8_t k, const std::string& then) {
    std::string err;
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    auto shown = frame_becomes(then);
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    return shown;
  }

  std::uint16_t port_ = 0;
  RemoteUiClient peer_;
  EmulatorProcess emu_;
};

TEST_F(FirstScreen, PowersUpToTheIdleScreenAndTakesADigitAndClearsIt) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  // The digit stands in the number window, the softkeys become "Options" and "Clear".
  EXPECT_TRUE(key(KEY_5, "first_screen_digit"));
  EXPECT_TRUE(key(KEY_SOFT_RIGHT, "first_screen"));
}

// With the trace log on: the same first screen, the hardware's start in the log, and the
// window's close saving and ending the run (no post to the never-started tasks blocks).
class FirstScreenTraced : public FirstScreen {
 protected:
  std::string settings() const override { return "TraceFilter=Accessory kind,Charger\nTraceLog=1\n"; }
  std::string log() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
};

TEST_F(FirstScreenTraced, LogsTheAccessoryAndChargerAtPowerUpAndClosesInTime) {
  EXPECT_TRUE(frame_becomes("first_screen"));
  bool seen = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !seen && std::chrono::steady_clock::now() < until;) {
    const std::string text = log();
    seen = text.find("Accessory kind 15") != std::string::npos && text.find("Charger absent") != std::string::npos;
    if (!seen) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(seen) << log();
  EXPECT_EQ(log().find("Charger connected"), std::string::npos);
  ASSERT_TRUE(emu_.terminate());
  EXPECT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
}

}  // namespace
