// Beside the browser session: the launcher (application 139), which makes sure the clock is
// set before the browser opens an address; the text editor (application 152) in which a
// browser input field is filled; and the notices the browser's applications raise. UI task.
#pragma once

#include <cstdint>

#include "mmi/framework/input/text_editor.h"

// The dialog service's text-entry request (objui/services/dialog.h).
struct DialogTextRequest;

inline constexpr std::uint16_t BROWSER_LAUNCH_APPL_ID = 139;
// Launcher kinds: an address, the download page, an address for a MIDlet update or web page.
inline constexpr std::uintptr_t LAUNCH_ADDRESS = 3, LAUNCH_DOWNLOAD_PAGE = 6, LAUNCH_UPDATE_ADDRESS = 10;
enum BrowserLauncherState : std::uint8_t { LAUNCHER_IDLE = 0, LAUNCHER_READY = 1, LAUNCHER_CLOCK_SET = 2,
                                           LAUNCHER_WAIT_CLOCK = 3 };
inline constexpr std::uint16_t LAUNCHER_TEXT_NO_DOWNLOAD_PAGE = 1907, LAUNCHER_TEXT_CLOCK_NOT_SET = 1207;

// What the launcher reads of modules not built yet; unset, the clock is the clock module's and
// there is no download page.
struct BrowserLauncherHooks {
  bool (*clock_is_set)() = nullptr;
  // The browser settings' download page: a new UCS-2 block (the caller frees it) or null.
  std::uint16_t* (*download_page)() = nullptr;
};
void browser_launcher_hooks_set(const BrowserLauncherHooks& hooks);
std::uint8_t browser_launcher_state();

std::uint16_t browser_launcher_app(std::uint16_t code);
std::uint16_t browser_input_app(std::uint16_t code);

// Fills the text editor's descriptor from a browser input request; the descriptor keeps its
// values from one request to the next. The maximum never passes the request's own buffer.
void browser_input_descriptor(EditorDescriptor* descriptor, const DialogTextRequest* request);
// The descriptor as it stands before the first request (and after browser_launcher_reset).
EditorDescriptor browser_input_descriptor_initial();
// The descriptor's title copy (an inline text; null when none or a fixed text is used).
const std::uint8_t* browser_input_title_copy();

// The browser's notices.
void service_msg_note(std::uint16_t count);
void service_inbox_full_note();
void service_msg_alert();
void service_msg_buffer_note();
void inbox_note_show();
void bookmark_received_note();
void setting_received_note();
void browser_exit_notify();
void browser_saved_note();
void browser_error_note();

void browser_launcher_install();
void browser_launcher_reset();
