// The whole emulator with its clock set from a faked PC time (faketime, the monotonic clock
// left real so the kernel tick runs on real time) and its sound in a WAV file: the clock's day
// base lands in the persistent settings, the flag block and the sound file are left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "host/services/shell_files.h"
#include "host/services/sox_stat.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "port/byte_order.h"
#include "tests/emulator/emulator_process.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;
using Record = RemoteUiClient::Record;
namespace fs = std::filesystem;

// The day's start in seconds from 1 January 2050, by the C library's calendar.
std::int64_t day_base(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  std::tm epoch{};
  epoch.tm_year = 2050 - 1900;
  epoch.tm_mday = 1;
  return static_cast<std::int64_t>(timegm(&t)) - timegm(&epoch);
}

// Setting 1028 as the EEPROM layer reads it back from the page files the run left.
bool stored_day_base(const fs::path& dir, std::int32_t* value) {
  ShellSetWorkingDirectory(dir.string());
  flash_reset_for_test();
  if (!dev_flash_init()) return false;
  ee_init();
  std::uint8_t bytes[4] = {};
  if (!ee_var_read(bytes, sizeof bytes, 1027, {EE_PATH_FIELD, 1028, 0})) return false;
  *value = static_cast<std::int32_t>(load_le32(bytes));
  return true;
}

class ClockAndSound : public ::testing::Test {
 protected:
  // One run under a faked start time, until the phone is up and a little after; then the
  // window's close.
  void run(const std::string& faked, const fs::path& wav) {
    const std::uint16_t port = free_udp_port("127.0.0.2");
    RemoteUiClient peer;
    std::string err;
    ASSERT_TRUE(peer.open("127.0.0.2", port, &err)) << err;
    peer.set_emulator(port::Endpoint{0x7F000001, port});
    emu_.set_prefix({"faketime", "-f", faked});
    emu_.set_env("DONT_FAKE_MONOTONIC", "1");
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav.string());
    // The preloaded time library comes before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    emu_.set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    ASSERT_TRUE(emu_.start({"-uiport", std::to_string(port), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                            "-remoteaddress", "127.0.0.2"}));
    bool up = false;
    for (auto until = std::chrono::steady_clock::now() + 60s; !up && std::chrono::steady_clock::now() < until;)
      if (auto r = peer.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 91) up = true;
    ASSERT_TRUE(up) << emu_.output();
    std::this_thread::sleep_for(1500ms);  // the clock's first controller writes
    ASSERT_TRUE(emu_.terminate());
    ASSERT_EQ(emu_.wait_exit(60s), 0) << emu_.output();
  }
  EmulatorProcess emu_;
};

TEST_F(ClockAndSound, FakedDaysAreStoredAndTheSoundIsAValidWav) {
  struct Case {
    const char* faked;
    int year, month, day;
  } cases[] = {{"@2031-05-06 10:08:00", 2031, 5, 6}, {"@2034-11-20 23:30:00", 2034, 11, 20}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faked);
    const fs::path wav = emu_.dir() / ("sound" + std::to_string(++n) + ".wav");
    run(c.faked, wav);
    if (HasFatalFailure()) return;
    EXPECT_EQ(fs::file_size(emu_.dir() / "kelox"), 18u);
    for (int page = 0; page < 8; ++page) EXPECT_TRUE(fs::exists(emu_.dir() / ("pmm_page_" + std::to_string(page))));
    auto st = sox_stat(wav.string());
    ASSERT_TRUE(st.count("Samples read")) << "sox cannot read " << wav;
    EXPECT_GT(st["Length (seconds)"], 1.0);
    std::int32_t stored = 0;
    ASSERT_TRUE(stored_day_base(emu_.dir(), &stored));
    const std::int64_t want = day_base(c.year, c.month, c.day);
    EXPECT_EQ(want % 86400, 0);
    EXPECT_LT(want, 0);
    EXPECT_EQ(stored, want);
  }
}

TEST_F(ClockAndSound, SoundOffLeavesNoWav) {
  emu_.write_settings("SoundActive=0\n");
  const fs::path wav = emu_.dir() / "none.wav";
  run("@2031-05-06 10:08:00", wav);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_EQ(fs::file_size(emu_.dir() / "kelox"), 18u);
}

}  // namespace
