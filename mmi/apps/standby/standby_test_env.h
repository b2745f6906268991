// The standby screens' test fixture: a fresh persistent memory, the phone heap, the language
// package's texts, and the UI state the list screens use, all as at power-on.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_fixture.h"

namespace standby_test {

using Handler = std::uint16_t (*)(std::uint16_t);
struct Event {
  std::uint16_t code;
  std::uintptr_t a, b;
};

class StandbyFixture : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    menu_reset();
    menu_dyn_reset();
    win_reset();
    status_reset();
    editor_reset();
    profiles_reset();
    profiles_factory_reset();
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    // The page files of a power-up go into a folder of this test's own: tests run side by side.
    std::string dir = (std::filesystem::temp_directory_path() / "z7k4_standby_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    folder_ = dir;
    ShellSetWorkingDirectory(folder_);
    ppm_test::package_texts_use();
    text_language_set(LANG_FALLBACK);
  }
  void TearDown() override {
    events();
    for (std::uint8_t list = 1; list < 100; ++list) menu_dyn_delete(list);
    menu_dyn_reset();
    text_hooks_set({});
    text_chunk_cache_clear();
    win_reset();
    status_reset();
    editor_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  std::string folder_;
  static std::uint16_t send(Handler handler, std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0,
                            std::uintptr_t c = 0) {
    UiEventArgs.count = c != 0 ? 3 : 2;
    UiEventArgs.arg = {a, b, c};
    return handler(code);
  }
  static std::vector<Event> events() {
    std::vector<Event> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
    return out;
  }
  // The first event of a code among those raised; code 0 when there is none.
  static Event find(const std::vector<Event>& list, std::uint16_t code) {
    for (const Event& e : list)
      if (e.code == code) return e;
    return {0, 0, 0};
  }
  // The text a reference stands for, in the current language.
  static std::u16string text_of(const void* ref) {
    const auto* t = static_cast<const std::uint8_t*>(text_resolve(static_cast<const std::uint8_t*>(ref), text_language(), true));
    std::u16string s;
    for (std::size_t i = 0; t != nullptr && (t[2 * i] | t[2 * i + 1]) != 0; ++i)
      s.push_back(static_cast<char16_t>(t[2 * i] | t[2 * i + 1] << 8));
    return s;
  }
  static std::u16string text_of_id(std::uint16_t id) { return text_of(text_ref(id)); }
  // A run-time list's entries' texts and events, in order.
  static std::vector<std::u16string> list_texts(std::uint8_t id) {
    std::vector<std::u16string> out;
    const DynMenuHeader* h = menu_dyn_header(id);
    for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(text_of(menu_dyn_item_get(id, n)->data));
    return out;
  }
  static std::vector<std::uint16_t> list_events(std::uint8_t id) {
    std::vector<std::uint16_t> out;
    const DynMenuHeader* h = menu_dyn_header(id);
    for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(menu_dyn_item_get(id, n)->event);
    return out;
  }
  static std::vector<std::uintptr_t> list_values(std::uint8_t id) {
    std::vector<std::uintptr_t> out;
    const DynMenuHeader* h = menu_dyn_header(id);
    for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(menu_dyn_item_get(id, n)->value);
    return out;
  }
  // The highlighted entry (1-based) of the run-time list shown last; 0 when it is not open.
  static int highlight_of(std::uint8_t id) {
    const DynMenuHeader* h = menu_dyn_header(id);
    if (h == nullptr) return 0;
    for (const MenuRecord& r : Menu.slots)
      if (r.dynamic && r.menu == h) return r.highlight;
    return 0;
  }
  // The profile in focus as the permanent settings hold it after the next power-up.
  ProfileRecord stored_profile() {
    const std::uint8_t n = static_cast<std::uint8_t>(ui_word(UI_WORD_PROFILE_FOCUS));
    restart();
    Profiles = {};
    EXPECT_TRUE(profiles_load());
    return Profiles[n];
  }
};

}  // namespace standby_test
