// Test support: the phone heap, every MMI event the driver interface posts (with its record),
// the trace ring, and a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"

namespace sms_shell_test {

// One posted event: its code and its first argument, the address of the record. The list owns that
// record until clear_posted frees it.
struct Posted {
  std::uint16_t code;
  std::uintptr_t a;
};
// Guards posted, since events arrive from the simulator's timer thread as well as from the test's
// own.
inline std::mutex posted_mutex;
inline std::vector<Posted> posted;

using Bytes = std::vector<std::uint8_t>;

// Base fixture. A derived SetUp calls this one first and a derived TearDown calls it last, so that
// the folder and the event hook outlive whatever uses them.
class SmsShellTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void SetUp() override {
    // The process id and test name keep test programs that run side by side out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("sms_shell_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    clear_posted();
    DdiHooks ddi;
    // Takes the place of the phone's event queue; the other arguments are dropped.
    ddi.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
      std::lock_guard<std::mutex> lock(posted_mutex);
      posted.push_back({code, a});
    };
    ddi_hooks_set(ddi);
    esim_switches().trace_ring = true;
    trace_ring_reset();
    trace_filter_set({"ALL"});
  }
  void TearDown() override {
    clear_posted();
    ddi_reset();
    trace_ring_reset();
    trace_filter_set({});
    esim_switches().trace_ring = false;
    std::filesystem::remove_all(dir_);
  }
  // Hands the records back to the phone heap, so an event posted here must carry a heap block as
  // its first argument.
  static void clear_posted() {
    std::lock_guard<std::mutex> lock(posted_mutex);
    for (const Posted& p : posted) os_mem_free(reinterpret_cast<void*>(p.a));
    posted.clear();
  }
  static std::size_t posted_count(std::uint16_t code) {
    std::lock_guard<std::mutex> lock(posted_mutex);
    std::size_t n = 0;
    for (const Posted& p : posted) n += p.code == code;
    return n;
  }
  // The n-th posted record of code, its first size bytes.
  static Bytes posted_record(std::uint16_t code, std::size_t size, std::size_t n = 0) {
    std::lock_guard<std::mutex> lock(posted_mutex);
    // n counts down on matching codes alone: with n = 1 the first match lowers it to 0 and the
    // second is returned. size must not exceed the posted block.
    for (const Posted& p : posted)
      if (p.code == code && n-- == 0) {
        const auto* r = reinterpret_cast<const std::uint8_t*>(p.a);
        return Bytes(r, r + size);
      }
    // With too few events the result is empty, so a comparison with expected bytes fails.
    return {};
  }
  static std::string traces() {
    std::string all;
    for (const std::string& s : trace_ring_snapshot()) all += s;
    return all;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const Bytes& bytes) const {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // the caller goes on.
    std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
  }
  void write_text(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  Bytes read(const std::string& name) const {
    // A file that is missing reads as an empty vector.
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

}  // namespace sms_shell_test
