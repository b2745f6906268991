// Test fixture of the file store: the page files in a temporary folder, the kernel on a
// stepped tick with the real PMM writer and compaction tasks, and the store started as the
// power-up starts it. Store calls run in task 5 through phone().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/fs/fs_query.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_record.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_store.h"
#include "platform/pmm/pmm_tasks.h"
#include "platform/pmm/pmm_test_dir.h"

namespace fs_test {

using Bytes = std::vector<std::uint8_t>;

inline const Ucs2Char* P(const char16_t* s) { return reinterpret_cast<const Ucs2Char*>(s); }
inline std::u16string name_of(const Ucs2Char* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(*s++));
  return out;
}

inline Bytes pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 7;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

// Phone-task helpers.
inline Bytes read_file(const char16_t* path) {
  PmmFile* f = pmm_fopen(P(path), "r");
  if (!f) return {};
  Bytes out(f->size);
  std::uint32_t got = out.empty() ? 0 : pmm_fread(out.data(), 1, static_cast<std::uint32_t>(out.size()), f);
  pmm_fclose(f);
  out.resize(got);
  return out;
}
inline bool write_file(const char16_t* path, const Bytes& data) {
  PmmFile* f = pmm_fopen(P(path), "w");
  if (!f) return false;
  bool ok = data.empty() || pmm_fwrite(data.data(), 1, static_cast<std::uint32_t>(data.size()), f) == data.size();
  return pmm_fclose(f) == 0 && ok;
}
inline FsId id_of(const char16_t* path) {
  PmmPath at;
  pmm_path_resolve(P(path), &at);
  return at.node;
}
inline std::vector<std::u16string> names(const char16_t* path, std::uint32_t flags = PMM_DIR_FILES | PMM_DIR_FOLDERS) {
  std::vector<std::u16string> out;
  PmmDir dir;
  if (pmm_opendir(P(path), flags, &dir) != 0) return out;
  do out.push_back(name_of(dir.name));
  while (pmm_readdir(&dir) == 0);
  pmm_closedir(&dir);
  return out;
}

class FsTest : public os_test::KernelTest {
 protected:
  static constexpr std::uint8_t kTask = 5;

  void SetUp() override {
    KernelTest::SetUp();
    pmm_report_set([](const char*) {}, [](const char*) {});
    table_[PMM_COMPACT_TASK] = {pmm_compact_task, 50000, 130, 30, 0, 0};
    table_[PMM_WRITE_TASK] = {pmm_write_task, 50000, 131, 30, 0, 0};
    hooks_.pmm_busy = pmm_busy;
    hooks_.flash_lock_final = flash_lock_final;
    hooks_.flash_pages_save = [] { flash_pages_save(); };
    pmm_task_link_set(nullptr);
    boot();
  }
  void TearDown() override {
    fs_record_calls_set(nullptr);
    KernelTest::TearDown();
    PhoneHeapCreate();  // the kernel's shutdown took the heap the other tests use
    pmm_report_set(nullptr, nullptr);
  }
  void boot() {
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pmm_init();
    start({kTask, PMM_COMPACT_TASK, PMM_WRITE_TASK});
    phone([] {
      pmm_file_system_reset();
      pmm_file_system_start();
    });
  }
  // An orderly exit (the shutdown saves the page files) and the next power-on.
  void restart() {
    os_shutdown();
    PhoneHeapCreate();
    boot();
  }
  void phone(std::function<void()> fn) { run_in(kTask, std::move(fn)); }

  pmm_test::TempDir dir_;
};

}  // namespace fs_test
