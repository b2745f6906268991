// The persistent memory as the next power-on would load it from a run's page files, read in
// the test's own process.
#pragma once

#include <filesystem>

#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_fixture.h"

namespace stored_pages {

inline void load_pages(const std::filesystem::path& dir) {
  ShellSetWorkingDirectory(dir.string());
  flash_reset_for_test();
  dev_flash_init();
  ee_init();
  pmm_task_link_set(&pmm_test::kTestLink);
  pmm_init();
}

}  // namespace stored_pages
