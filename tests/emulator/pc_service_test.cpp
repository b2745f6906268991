// The PC test link's service in the whole emulator: dormant unless "PcTestLink" is 1; the first
// start's EEPROM checksum as the page files keep it; with the link on, the service's start and
// its failed calibration check, and a window closed before the link watch runs out.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "tests/emulator/emulator_process.h"
#include "tests/emulator/remote_screen.h"
#include "tools/remote_ui/remote_ui_client.h"

namespace {

using namespace std::chrono_literals;
using Record = RemoteUiClient::Record;
using remote_screen::read_file;

// "resume task 2" and not 12 or 13.
bool resumed_task_2(const std::string& log) {
  const std::string what = "phone_power_up: resume task 2";
  for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
    const std::size_t next = at + what.size();
    if (next == log.size() || !std::isdigit(static_cast<unsigned char>(log[next]))) return true;
  }
  return false;
}

class PcService : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    pmm_report_set([](const char*) {}, [](const char*) {});
  }
  void TearDown() override {
    pmm_report_set(nullptr, nullptr);
    PhoneHeapDestroy();
  }
  // Starts a run with these settings and waits until the phone reports itself on.
  ::testing::AssertionResult start(const std::string& settings) {
    emu_.write_settings(settings + "TraceFilter=phone_power_up,service_task\nTraceLog=1\n");
    const std::uint16_t port = free_udp_port("127.0.0.2");
    std::string err;
    if (!peer_.open("127.0.0.2", port, &err)) return ::testing::AssertionFailure() << err;
    peer_.set_emulator(port::Endpoint{0x7F000001, port});
    if (!emu_.start({"-uiport", std::to_string(port), "-pswsimport", std::to_string(free_udp_port("127.0.0.1")),
                     "-remoteaddress", "127.0.0.2"}))
      return ::testing::AssertionFailure() << "the emulator did not start";
    for (auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;)
      if (auto r = peer_.receive(1s); r && r->kind == Record::kPhoneMessage && r->message == 91)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the phone never came up: " << emu_.output();
  }
  // The peer closes the window; the run must end normally.
  ::testing::AssertionResult close() {
    std::string err;
    if (!peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err)) return ::testing::AssertionFailure() << err;
    const int code = emu_.wait_exit(60s);
    if (code != 0) return ::testing::AssertionFailure() << "exit code " << code << ": " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  std::string log() const { return read_file(emu_.dir() / "LogsAndTraces" / "trace.log"); }
  // Waits until the trace log holds the text.
  bool logged(const std::string& text, std::chrono::seconds within) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  EmulatorProcess emu_;
  RemoteUiClient peer_;
};

TEST_F(PcService, WithoutTheSettingTheServiceStaysDormantAndTheChecksumIsKept) {
  ASSERT_TRUE(start(""));
  ASSERT_TRUE(logged("phone_power_up: resume task 13", 30s)) << log();
  EXPECT_FALSE(resumed_task_2(log())) << log();
  EXPECT_EQ(log().find("service_task"), std::string::npos) << log();
  ASSERT_TRUE(close());

  // The EEPROM as the next power-on loads it from the page files.
  ShellSetWorkingDirectory(emu_.dir().string());
  flash_reset_for_test();
  dev_flash_init();
  ee_init();
  ASSERT_EQ(EepromOriginFlag, 1) << "the page files were written";
  std::uint8_t image[596] = {};
  ASSERT_TRUE(ee_read(0, image, sizeof image));
  unsigned sum = 0;
  for (unsigned a = 288; a <= 593; ++a)
    if (a != 340 && a != 341) sum += image[a];
  EXPECT_EQ(image[594] | image[595] << 8, static_cast<int>(sum & 0xFFFF));
}

TEST_F(PcService, WithTheSettingTheServiceRunsAndFindsTheEepromUncalibrated) {
  ASSERT_TRUE(start("PcTestLink=1\n"));
  ASSERT_TRUE(logged("phone_power_up: resume task 13", 30s)) << log();
  EXPECT_TRUE(resumed_task_2(log())) << log();
  EXPECT_TRUE(logged("service_task: start\n", 10s)) << log();
  EXPECT_TRUE(logged("service_task: start-up check 12 failed", 10s)) << log();
  EXPECT_EQ(log().find("service_task: phone reset"), std::string::npos) << "the watch's minute is not up";
  ASSERT_TRUE(close());
  EXPECT_TRUE(std::filesystem::exists(emu_.dir() / "eeemu_page_0") || std::filesystem::exists(emu_.dir() / "eeemu_page_1"))
      << "the state was saved";
}

}  // namespace
