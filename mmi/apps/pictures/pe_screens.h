// The picture editor's other screens: the start menu (237), the size choice (238), the
// small-picture chooser (241), the cell chooser for saving a small picture (242), the region
// selection (244) and the stored-picture chooser (245). Choices go back in the second
// argument's slot (a size class or an index) or, for a bitmap, through the editor's handover.
// UI task.
#pragma once

#include <cstdint>

#include "mmi/apps/pictures/pe_draw.h"

inline constexpr std::uint16_t APPL_PE_SIZE = 238, APPL_PE_REGION = 244, APPL_PE_OPEN = 245;
inline constexpr std::uint8_t PE_START_LIST = 63;
inline constexpr std::uint16_t EV_PE_CONTINUE = 3438, EV_PE_START_NEW = 3440, EV_PE_START_OPEN = 3441,
                               EV_PE_SIZE_PICTURE = 3442, EV_PE_SIZE_SMALL = 3444, EV_PE_CHOSEN = 6554;
inline constexpr std::uint16_t TEXT_PE_START = 265, TEXT_PE_CONTINUE = 273, TEXT_PE_START_NEW = 274,
                               TEXT_PE_START_OPEN = 276, TEXT_PE_SIZE_PICTURE = 289, TEXT_PE_SIZE_SMALL = 268;
// The size choice's first argument when it precedes opening a stored picture.
inline constexpr std::uintptr_t PE_SIZE_FOR_OPEN = 5;
inline constexpr std::uint8_t PE_SHEET_CELLS = 8, PE_SHEET_COLUMNS = 4;

// Cell n of a sheet: its position in the sheet's picture.
struct PeCell {
  int x, y;
};
PeCell pe_cell_place(std::uint8_t cell);

// The editor's screens draw on the screen bitmap, which the next window pass paints over:
// what they drew in the menu area is kept as the picture of window WIN_UI_PE, which that pass
// paints again. Keep after drawing; hide while another screen (a list, the gallery) uses the
// area; drop on leaving.
void pe_screen_keep();
void pe_screen_hide();
void pe_screen_drop();

// The handset raises a key as its character (202) only while an editor is open: without one
// the screens take the key itself (200) of 1-9 and # as that character. Returns 202 (the
// character in the first argument) or the code unchanged.
std::uint16_t pe_key_as_char(std::uint16_t code);

std::uint16_t pe_start_menu_appl(std::uint16_t code);   // 237
std::uint16_t pe_size_appl(std::uint16_t code);         // 238
std::uint16_t pe_small_chooser_appl(std::uint16_t code);  // 241
std::uint16_t pe_cell_chooser_appl(std::uint16_t code);   // 242
std::uint16_t pe_region_appl(std::uint16_t code);       // 244
std::uint16_t pe_open_appl(std::uint16_t code);         // 245

// What the choosers show (tests): the sheet or picture index and the cell or region corner.
struct PeChooserView {
  std::uint8_t index;
  std::uint8_t cell;
  int x, y;  // the region's top left, screen positions
};
PeChooserView pe_chooser_view();
void pe_screens_reset();
