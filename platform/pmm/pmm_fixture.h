// Test fixture for the PMM without a kernel: the page files in a temporary folder, and the
// work for tasks 11 and 12 queued here and run by drain() (which, like the kernel, does
// nothing while a pinned read has the tasks suspended).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_record.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_store.h"
#include "platform/pmm/pmm_test_dir.h"

namespace pmm_test {

struct Queues {
  std::deque<OsMessage> writer, compactor;
  bool paused = false;
};
inline Queues& queues() {
  static Queues q;
  return q;
}

inline const PmmTaskLink kTestLink = {
    [](OsMessage m) { queues().writer.push_back(m); },
    [](OsMessage m) {
      queues().compactor.push_back(m);
      return true;
    },
    [](bool paused) { queues().paused = paused; },
    [] {},
};

using Bytes = std::vector<std::uint8_t>;

// A phone-heap copy of the bytes: what the record calls take over.
inline void* block(const Bytes& b) {
  void* p = os_mem_alloc(b.empty() ? 1 : b.size());
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}

class PmmFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pmm_report_set([](const char* t) { errors().push_back(t); }, [](const char* t) { errors().push_back(t); });
    errors().clear();
    boot();
  }
  void TearDown() override {
    drop_queues();
    pmm_task_link_set(nullptr);
    pmm_report_set(nullptr, nullptr);
  }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> e;
    return e;
  }
  void drop_queues() {
    for (OsMessage m : queues().writer) os_mem_free(reinterpret_cast<void*>(m));
    for (OsMessage m : queues().compactor) os_mem_free(reinterpret_cast<void*>(m));
    queues() = Queues{};
  }
  void boot() {
    drop_queues();
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pmm_task_link_set(&kTestLink);
    pmm_init();
    pmm_compact_startup();
  }
  // What tasks 11, 12 and the idle task would do until nothing is left.
  void drain() {
    if (queues().paused) return;
    for (int round = 0; round < 50; ++round) {
      bool any = !queues().writer.empty() || !queues().compactor.empty();
      while (!queues().writer.empty()) {
        OsMessage m = queues().writer.front();
        queues().writer.pop_front();
        pmm_writer_message(m);
      }
      while (!queues().compactor.empty()) {
        os_mem_free(reinterpret_cast<void*>(queues().compactor.front()));
        queues().compactor.pop_front();
      }
      pmm_compact_requested();
      flash_erase_pending();
      if (!any && queues().writer.empty() && queues().compactor.empty()) return;
    }
  }
  // An orderly exit (the shutdown waits for the PMM) and the next start.
  void restart() {
    drain();
    ASSERT_TRUE(flash_pages_save());
    boot();
  }
  Bytes read(std::uint8_t group, std::uint16_t index, PmmResult* r = nullptr) {
    std::uint32_t size = 0;
    PmmResult rr = pmm_record_size(group, index, &size);
    Bytes out(size);
    if (rr == PMM_OK) rr = pmm_record_read(group, index, 0, PMM_TO_END, out.data());
    if (r) *r = rr;
    return rr == PMM_OK ? out : Bytes{};
  }
  std::map<std::uint16_t, Bytes> group_contents(std::uint8_t group) {
    std::map<std::uint16_t, Bytes> out;
    std::uint16_t i = PMM_NO_INDEX;
    while (pmm_record_next(group, &i) == PMM_OK && i != PMM_NO_INDEX) out[i] = read(group, i);
    return out;
  }
  std::uint64_t erase_total() {
    std::uint64_t n = 0;
    for (std::uint8_t s = 2; s < FLASH_SECTORS; ++s) n += flash_sector(s).erase_count;
    return n;
  }
  TempDir dir_;
};

inline Bytes pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

}  // namespace pmm_test
