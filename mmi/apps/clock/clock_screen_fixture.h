// The clock's screens in a test: the phone heap, the window manager, the default UI services
// and a fake clock behind the screens; menus, queries and the raised events cleared after.
#pragma once

#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "mmi/apps/clock/clock_apps.h"
#include "mmi/apps/clock/clock_test_fakes.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/win/win_manager.h"

class ClockScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PhoneHeapCreate();
    win_reset();
    ui_services() = ui_services_default();
    clock_fake_install(fake);
    clock_apps_install();
    UiEventArgs = {};
  }
  void TearDown() override {
    menu_reset();
    query_close();
    win_reset();
    ui_services() = ui_services_default();
    clock_events_taken();
    PhoneHeapDestroy();
  }
  ClockFake fake;
};
