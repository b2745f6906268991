// For the toolkit's suites that run in the real UI task on the kernel's stepped tick: the
// language package and the toolkit started, and in_ui, which runs a function inside the task
// (from the rules stage of an MMI event of its own) and waits until everything has settled.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "objui/panels/objui_start.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"
#include "platform/objects/objui_services.h"

namespace objui_test {

class UiTaskTest : public os_test::KernelTest {
 protected:
  static constexpr std::uint16_t kRun = 7100;  // the MMI event that runs the command

  void SetUp() override {
    KernelTest::SetUp();
    ComMgr_TimerReset();
    ui_services() = ui_services_default();
    ui_services().rules_run = run_command;
    objui_start();
    ppm_test::built_package_use();
    os_test::harness().scripts[UI_TASK] = ui_task;
    table_[UI_TASK].ring = 40;
  }
  void TearDown() override {
    KernelTest::TearDown();
    g_message_parser = nullptr;
    g_message_parser_outdev = nullptr;
    objui_services_set({});
    ui_services() = ui_services_default();
    ComMgr_TimerReset();
  }
  void in_ui(std::function<void()> fn) {
    command() = std::move(fn);
    {
      OsIntLevelScope level;
      ASSERT_EQ(ui_event_post(ui_event_word(kRun, 0)), 1);
    }
    ASSERT_TRUE(os_quiescent_wait());
  }

 private:
  static std::function<void()>& command() {
    static std::function<void()> c;
    return c;
  }
  static std::uint16_t run_command(std::uint16_t code) {
    if (code == kRun && command()) {
      command()();
      command() = nullptr;
    }
    return code;
  }
};

}  // namespace objui_test
