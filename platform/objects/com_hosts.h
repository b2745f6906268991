// The registries of the three tasks that host objects, and their creator lists. The classes
// the creators make belong to the layers above (toolkit, browser, WAP stack, Java), which fill
// in their creator functions at start-up, before the tasks run; a row not filled in creates
// nothing. The hosting tasks' entries (except the WMLScript task's) belong to those layers.
#pragma once

#include <cstdint>

#include "platform/objects/com_mgr.h"

inline constexpr std::uint8_t COMMGR_UI_TASK = 5;
inline constexpr std::uint8_t COMMGR_JAVA_TASK = 7;
inline constexpr std::uint8_t COMMGR_WMLS_TASK = 13;

// The UI task's five kernel timers: its object timers ride on the first.
inline constexpr std::uint16_t COMMGR_UI_KERNEL_TIMERS[] = {121, 122, 123, 124, 125};
inline constexpr std::uint8_t COMMGR_UI_KERNEL_TIMER_COUNT = 5;

// UI task: capacity 60, ComMgr 100, 35 creator rows starting with the MessageParser.
ComMgrRegistry& com_ui_registry();
// Java task: capacity 2, ComMgr 204, an empty creator list.
ComMgrRegistry& com_java_registry();
// WMLScript task: capacity 1, ComMgr 109, one row: ScriptServer 103 on resource 46.
ComMgrRegistry& com_wmls_registry();

// Fills in the creator of a UI row by its class name ("BrowserApp", "MenuServer", ...);
// false for a name the list does not have. Start-up, before the UI task runs.
bool com_ui_creator_set(const char* name, ComMgrCreatorFn create);
void wmls_script_server_creator_set(ComMgrCreatorFn create);
