// The menu engine's test bench: the UI task's chain with the real rules, application
// manager, menus, query editor, routers, softkeys, status area and window manager, over the
// language package the build makes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/framework/anim/anim.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/special_chars.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"

namespace menu_test {


// What the notes, the application starts and the timers would have done, in order.
struct Record {
  // Filled by the call sink that SetUp installs, so a note is recorded here and not drawn.
  std::vector<std::string> notes;  // "kind:text"
  std::vector<std::uint16_t> raised;
  // Matches raised index by index; a test that clears one must clear both before pairing them.
  std::vector<std::uintptr_t> first_args;  // each raised event's first argument
};
// A static in an inline function is one object for the whole program, so the fixture and the tests
// share it. SetUp empties it.
inline Record& record() {
  static Record r;
  return r;
}

// The UCS-2 text a text reference shows in English, as UTF-8 for ASCII texts.
inline std::string text_of(const void* ref) {
  // A null reference, and one that resolves to nothing, both give an empty string, so callers can
  // pass a window's content unchecked.
  if (ref == nullptr) return "";
  const auto* p = static_cast<const std::uint8_t*>(text_resolve(static_cast<const std::uint8_t*>(ref), 1, true));
  std::string out;
  for (std::size_t i = 0; p != nullptr; ++i) {
    // Low byte first: 0x45, 0x00 is 'E'. The shift binds tighter than the or.
    const unsigned c = p[2 * i] | p[2 * i + 1] << 8;
    if (c == 0) break;
    out += static_cast<char>(c < 128 ? c : '?');
  }
  return out;
}

class Bench : public ::testing::Test {
 protected:
  // The heap comes first because what follows may allocate from it; the tear-down destroys it last
  // for the same reason.
  static void SetUpTestSuite() {
    PhoneHeapCreate();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    gfx_init();
  }
  static void TearDownTestSuite() {
    ppm_test::package_unload();
    gfx_font_table_load();
    text_hooks_set({});
    PhoneHeapDestroy();
  }
  // Clears the global state, then installs the services, and runs the idle reset last, since that
  // event already needs the whole chain.
  void SetUp() override {
    gfx_screen_create();
    ppm_test::package_texts_use(/*ui_words=*/true);
    UiEventRing = {};
    UiEventArgs = {};
    UiWords = {};
    ui_word(UI_WORD_LANGUAGE) = 1;
    ui_word(156) = 3;
    appl_history = {};
    record() = {};
    router_reset();
    appl_table_reset();
    win_reset();
    anim_reset();
    softkey_reset();
    status_reset();
    status_hooks_set({ui_image_width, ui_language_shows_header});
    painters_install(WinPainterTable);
    // Keeps the calls named note_show, with the kind as the first argument and the text reference
    // as the second. Other calls reach the sink and are dropped.
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
      if (std::string(name) == "note_show")
        record().notes.push_back(std::to_string(a) + ":" + text_of(reinterpret_cast<const void*>(b)));
    });
    RouterTargets& t = router_targets();
    // Timers started by the routers never run; a test runs the expiry's event itself.
    t.os_timer_start = [](std::uint16_t, std::uint16_t) {};
    t.os_timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
    UiServices& s = ui_services();
    // Assigns the whole table, so it must come before the installs below or it would wipe out
    // their entries.
    s = ui_services_default();
    s.rules_run = ui_rules_run;
    softkey_services_install(s);
    router_services_install(s);
    query_services_install(s);
    editor_services_install(s);
    status_services_install(s);
    menu_services_install(s);
    // Makes every entry available when the menus ask, so the main menu has its tenth, SIM
    // services.
    menu_hooks_set({menu_availability_all, nullptr});
    multitap_guards_install();
    os_timer_stop(MENU_TIMER_DIRECT);
    os_timer_stop(MENU_TIMER_STATUS);
    run(UI_RESET_IDLE);
  }
  // Hooks, guards, targets and services are global and outlive the fixture, so they go back to
  // their defaults or a later suite in the same program would run with them. Editors and menus are
  // closed before the tables they work through are restored.
  void TearDown() override {
    query_close();
    editor_close(0);
    editor_reset();
    special_chars_close();
    menu_reset();
    win_reset();
    os_timer_stop(MENU_TIMER_DIRECT);
    os_timer_stop(MENU_TIMER_STATUS);
    ui_rule_guard_set(215, nullptr);
    ui_rule_guard_set(246, nullptr);
    router_call_sink_set(nullptr);
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
    status_hooks_set({});
    appl_table_reset();
    appl_history = {};
  }

  // One event and everything it raises through the chain.
  static void run(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
    // Two arguments are counted as given even when they are left at 0.
    UiEventArgs = {2, {a, b, 0}};
    ui_chain_run(code);
    // Drains the ring, including events raised by the events taken from it, so run() returns with
    // nothing pending. Two events that keep raising each other would never let it end.
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next()) {
      record().raised.push_back(next);
      // Read before the chain runs, because the event's handlers may raise or load other
      // arguments.
      record().first_args.push_back(UiEventArgs.arg[0]);
      ui_chain_run(next);
    }
  }
  static void key(std::uint8_t k) {
    run(200, k);
    run(201, k);
  }
  // Null means either no such window or one without content. The content may be a picture number,
  // so it is not always a pointer to read from.
  static const void* shown(std::uint8_t id, std::uint8_t instance = 0) {
    const WinInstance* w = win_lookup(id, instance);
    return w != nullptr ? w->content : nullptr;
  }
  static std::string shown_text(std::uint8_t id, std::uint8_t instance = 0) { return text_of(shown(id, instance)); }
  // The rows of a list view, the highlighted one in brackets.
  static std::string rows() {
    std::string out;
    // Stops at the first missing instance, so rows are expected to be numbered from 0 without
    // gaps.
    for (std::uint8_t i = 0; i < 8; ++i) {
      const WinInstance* w = win_lookup(WIN_ROW_TEXT, i);
      if (w == nullptr) break;
      const bool inverse = (w->style.word & WIN_STYLE_HIGHLIGHT) != 0;
      out += (out.empty() ? "" : " ") + std::string(inverse ? "[" : "") + text_of(w->content) + (inverse ? "]" : "");
    }
    return out;
  }
  // Takes the first slot of that kind. An empty result does not tell a missing item from an empty
  // text.
  static std::string status_text(std::uint8_t kind) {
    for (const StatusItem& s : StatusArea.slots)
      if (s.kind == kind) return text_of(s.data);
    return "";
  }
  static int highlight() {
    // Each application depth has its own menu level. A slot number outside the table means no menu
    // is open there, answered as -1.
    const MenuLevel& l = Menu.levels[appl_history.depth];
    return l.current_slot < MENU_SLOTS ? Menu.slots[l.current_slot].highlight : -1;
  }
  // The left softkey as the main menu shows it ("Menu" on the first screen).
  static void open_main_menu() { run(SOFTKEY_EVENT_CHOOSE); }
};

}  // namespace menu_test
