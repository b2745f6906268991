// The 3D gallery's screens: the gallery list and the text-effect list, the options of one
// item (application 196) and the saving of a downloaded 3D saver into the gallery (198).
// UI task only.
#pragma once
#include <cstdint>

#include "mmi/apps/standby/saver3d_store.h"

inline constexpr std::uint16_t APPL_SAVER3D_OPTIONS = 196;
inline constexpr std::uint16_t APPL_SAVER3D_SAVE = 198;
// Run-time lists: the gallery (also the replacement choice), an item's options, the effects.
inline constexpr std::uint8_t SAVER3D_LIST = 48, SAVER3D_OPTIONS_LIST = 49, SAVER3D_EFFECT_LIST = 50;
inline constexpr std::size_t SAVER3D_TITLE_BYTES = 28;  // inline marker, 12 characters, end
inline constexpr std::uint8_t SAVER3D_EFFECTS = 4;
// The gallery list's modes: every item, or the scenes only (the replacement choice).
inline constexpr int SAVER3D_LIST_ALL = 0, SAVER3D_LIST_SCENES = 1;
// The UI words of the profile being edited: the saver on, the 3D selection (2 = a gallery
// item), the gallery item.
inline constexpr int UI_WORD_SAVER_ON = 176, UI_WORD_SAVER_3D = 177, UI_WORD_SAVER_3D_ITEM = 178;
inline constexpr std::uint16_t SAVER_3D_SELECTED = 2;

// A new inline title (phone heap, SAVER3D_TITLE_BYTES): the item's name, or text 346 with n
// for an unnamed item. Null when the heap refuses.
std::uint8_t* saver3d_item_title(const Saver3dHeader& header, int n);
// The gallery list of every present item (mode 1: the scenes only), opened at item's place;
// false, and no list, when it would be empty. The titles are the list's: free them with
// menu_dyn_delete_free(list, 1).
bool saver3d_list_build(std::uint8_t list, int item, int mode);
// The four text effects (list 50), opened at current (1 when it is not 1-4).
bool saver3d_effect_list_build(int current);

std::uint16_t saver3d_options_handler(std::uint16_t code);
std::uint16_t saver3d_save_handler(std::uint16_t code);
// Start-up (and tests): both handlers into the application table, their state cleared.
void saver3d_apps_install();
