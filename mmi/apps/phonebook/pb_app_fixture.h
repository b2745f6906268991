// The phonebook screens' test bench: the phonebook store over the PMM and the simulated SIM,
// under the UI task's chain with the real rules, application manager, menus, query and text
// editors, name list, routers, softkeys and window manager. Keys go in as the keypad gives
// them; the notes shown are read off the note stack.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_fixture.h"
#include "mmi/apps/phonebook/pb_install.h"
#include "mmi/apps/phonebook/pb_namelist.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/framework/anim/anim.h"
#include "mmi/framework/gfx/gfx_bitmap.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/special_chars.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/paint/ui_image.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_task.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"

namespace pb_app_test {

inline constexpr std::uint8_t KEY_LEFT = 25, KEY_RIGHT = 26;

class PbApps : public PbFixture {
 protected:
  void SetUp() override {
    PbFixture::SetUp();
    text_language_set(1);
    gfx_init();
    gfx_screen_create();
    ui_word(156) = 3;
    UiEventArgs = {};
    appl_history = {};
    router_reset();
    appl_table_reset();
    win_reset();
    anim_reset();
    softkey_reset();
    status_reset();
    note_reset();
    menu_reset();
    pb_namelist_state_reset();
    pb_apps_reset();
    pb_collation_load();
    status_hooks_set({ui_image_width, ui_language_shows_header});
    painters_install(WinPainterTable);
    router_call_sink_set([](const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      phonebook_router_call(name, a, b, c);
    });
    RouterTargets& t = router_targets();
    t.os_timer_start = [](std::uint16_t, std::uint16_t) {};
    t.os_timer_stop = [](std::uint16_t) -> std::uint16_t { return 0; };
    UiServices& s = ui_services();
    s = ui_services_default();
    s.rules_run = ui_rules_run;
    softkey_services_install(s);
    router_services_install(s);
    query_services_install(s);
    editor_services_install(s);
    status_services_install(s);
    menu_services_install(s);
    s.pb_namelist_event = pb_namelist_event;
    s.pb_namelist_close = pb_namelist_close;
    NameListHooks list;
    list.post_refresh = pb_post_refresh;
    list.softkeys_show = [](std::uint8_t set) { ui_services().softkey_set_show(set); };
    pb_namelist_hooks_set(list);
    menu_hooks_set({menu_availability_all, nullptr});
    multitap_guards_install();
    phonebook_install();
    os_timer_stop(MENU_TIMER_DIRECT);
    os_timer_stop(MENU_TIMER_STATUS);
    run(UI_RESET_IDLE);
  }
  void TearDown() override {
    query_close();
    if (editor_is_open()) editor_close(0);
    editor_reset();
    special_chars_close();
    pb_namelist_state_reset();
    pb_apps_reset();
    menu_reset();
    note_reset();
    win_reset();
    os_timer_stop(MENU_TIMER_DIRECT);
    os_timer_stop(MENU_TIMER_STATUS);
    router_call_sink_set(nullptr);
    router_targets() = router_targets_default();
    ui_services() = ui_services_default();
    status_hooks_set({});
    pb_namelist_hooks_set({});
    appl_table_reset();
    appl_history = {};
    PbFixture::TearDown();
  }

  // One event and everything it raises through the chain, bounded.
  static void run(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    UiEventArgs = {3, {a, b, c}};
    ui_chain_run(code);
    for (int n = 0; n < 2000; ++n) {
      const std::uint16_t next = ui_event_ring_next();
      if (next == UI_QUEUE_EMPTY) return;
      ui_chain_run(next);
    }
    FAIL() << "events kept coming";
  }
  static void key(std::uint8_t k) {
    run(200, k);
    run(201, k);
  }
  static void select() { key(KEY_LEFT); }
  static void back() { key(KEY_RIGHT); }
  // Text typed into the open editor or query, as the keys would leave it.
  static void type(const std::u16string& text) {
    if (editor_is_open()) {
      editor_text_set(reinterpret_cast<const Ucs2Char*>(text.c_str()), static_cast<std::uint16_t>(text.size()),
                      static_cast<std::uint16_t>(PB_NAME_CHARS));
      return;
    }
    std::uint8_t* buffer = query_text_get();
    ASSERT_NE(buffer, nullptr) << "no editor or query open";
    std::string narrow(text.begin(), text.end());
    std::strcpy(reinterpret_cast<char*>(buffer), narrow.c_str());
  }
  static void type_and_select(const std::u16string& text) {
    type(text);
    select();
  }
  // The menu item with this event value chosen, as the menu engine raises it.
  static void choose(std::uint16_t event, std::uintptr_t value) { run(event, value); }

  static std::uint16_t current() { return appl_current(); }
  // Every note part up, as "kind:text" with the text in English.
  static std::vector<std::string> notes() {
    std::vector<std::string> out;
    for (std::size_t l = 0; l < Notes.levels; ++l)
      for (std::size_t p = 0; p < Notes.level[l].parts; ++p) {
        const NotePart& part = Notes.level[l].part[p];
        out.push_back(std::to_string(part.kind) + ":" + text_of(part.data));
      }
    return out;
  }
  static bool note_shown(const std::string& kind_text) {
    for (const std::string& n : notes())
      if (n == kind_text) return true;
    return false;
  }
  static std::string text_of(const void* ref) {
    if (ref == nullptr) return "";
    const auto* p = static_cast<const std::uint8_t*>(text_resolve(static_cast<const std::uint8_t*>(ref), 1, true));
    std::string out;
    for (std::size_t i = 0; p != nullptr; ++i) {
      const unsigned c = p[2 * i] | p[2 * i + 1] << 8;
      if (c == 0) break;
      out += static_cast<char>(c < 128 ? c : '?');
    }
    return out;
  }
  static std::string english(std::uint16_t id) { return text_of(text_ref(id)); }
  // Every phone and SIM entry erased (the PMM keeps records over a store reset).
  void wipe() {
    for (std::uint8_t memory : {PB_MEM_PHONE, PB_MEM_SIM})
      for (std::uint16_t l = pb_first_location(memory); l <= pb_last_location(memory); ++l)
        if (pb_location_state(memory, l) == PB_OK) pb_entry_write(memory, l, "", nullptr);
    note_reset();
  }
  void put(std::uint8_t memory, std::uint16_t location, const char* number, const std::u16string& name) {
    ASSERT_EQ(pb_entry_write(memory, location, number, u(name)), PB_OK);
  }
  // The open query's text (the location prompt's, for one).
  static std::string prompt() {
    const std::uint8_t* t = query_is_open() ? query_text_get() : nullptr;
    return t == nullptr ? "<none>" : reinterpret_cast<const char*>(t);
  }
  // The status line's header, in English; empty for none.
  static std::string header() {
    for (const StatusItem& s : StatusArea.slots)
      if (s.kind == STATUS_KIND_HEADER) return text_of(s.data);
    return "";
  }
  static std::u16string editing() {
    if (!editor_is_open()) return u"<none>";
    return text(editor_text_get());
  }
};

}  // namespace pb_app_test
