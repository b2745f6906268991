// What the menu engine's files share. UI task only.
#pragma once
#include <array>
#include <cstdint>

#include "mmi/framework/menu/menu.h"

namespace menu_detail {

using TextRefBuffer = std::array<std::uint8_t, 3>;
TextRefBuffer menu_text_ref(std::uint16_t id);

// One entry of a static or run-time menu, n = 0 the title.
struct EntryView {
  const std::uint8_t* text;
  std::uintptr_t value;
  std::uint16_t icon;
  std::uint16_t event;
  std::uint32_t softkeys;
  std::uint8_t flags;
  std::uint16_t animation;
};
struct MenuInfo {
  std::uint8_t count, flags_a, flags_b, setting;
};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0);
MenuLevel& level();
MenuRecord* current();
MenuInfo info(const MenuRecord& r);
bool entry(const MenuRecord& r, std::uint8_t n, EntryView* out);
bool is_main(const MenuRecord& r);
bool selectable(const MenuRecord& r, std::uint8_t n);
std::uint8_t next_selectable(const MenuRecord& r, std::uint8_t from);
std::uint8_t previous_selectable(const MenuRecord& r, std::uint8_t from);
int selectable_count(const MenuRecord& r);
int selectable_position(const MenuRecord& r, std::uint8_t n);
std::uint8_t last_selectable(const MenuRecord& r);
std::uint16_t& setting_word(std::uint8_t setting);
void availability_refresh();
void value_text_show(std::uint16_t event, std::uintptr_t value);

// menu_draw's entry number that only hides the menu's windows.
inline constexpr std::uint8_t MENU_DRAW_HIDE = 255;
void menu_draw(std::uint8_t n, bool restart_animation);
void menu_path_show();
// The entry in a list view's first row with n highlighted and that many rows.
std::uint8_t menu_list_first_row(const MenuRecord& r, std::uint8_t n, int rows);
// A constant text reference for a note's text id (kept while the note shows it).
const std::uint8_t* menu_note_text(std::uint16_t id);

}  // namespace menu_detail
