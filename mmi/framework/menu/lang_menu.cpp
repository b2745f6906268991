// The language list: run-time menu 9, one entry per language the package holds. UI task.
#include "mmi/framework/menu/lang_menu.h"

#include <cstring>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/menu/menu.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint8_t kFlagsA = 192, kFlagsB = 138, kSetting = 30;  // the choice is UI word 21
constexpr std::uint16_t kTitle = 967, kAutomatic = 966;
constexpr std::uint16_t kIcon = 0x203, kEvent = 0x3A2;
constexpr std::uint32_t kSoftkeys = 74;
constexpr std::uint8_t kItemFlags = 19;

// A label the list owns: an inline text reference in a phone-heap block (the list's
// delete-free releases it).
std::uint8_t* label_copy(const Ucs2Char* text) {
  const std::size_t n = ucs2_strlen(text);
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(2 + 2 * (n + 1)));
  if (block == nullptr) return nullptr;
  block[0] = kTextRefMark;
  block[1] = kTextRefInline;
  std::memcpy(block + 2, text, 2 * (n + 1));
  return block;
}

bool item_add(const Ucs2Char* text, std::uintptr_t value) {
  std::uint8_t* label = label_copy(text);
  if (label == nullptr) return false;
  if (menu_dyn_item_add(LANG_MENU_LIST, 0, {label, nullptr, nullptr, value, kIcon, kEvent, kSoftkeys, kItemFlags, 0, 0}))
    return true;
  os_mem_free(label);
  return false;
}

}  // namespace

bool lang_menu_build() {
  codepage_load();
  lang_text_check();
  menu_dyn_delete_free(LANG_MENU_LIST, 1);
  if (!menu_dyn_create(LANG_MENU_LIST, kFlagsA, kFlagsB, kSetting, text_ref(kTitle))) return false;
  std::array<Ucs2Char, TEXT_WIDE_CHARS> text{};
  // The resolved text may sit at an odd address: copied bytewise.
  const auto* automatic = static_cast<const std::uint8_t*>(text_resolve(text_ref(kAutomatic), text_language(), true));
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    text[i] = automatic != nullptr ? static_cast<Ucs2Char>(automatic[2 * i] | automatic[2 * i + 1] << 8) : 0;
    text[i + 1] = 0;
    if (text[i] == 0) break;
  }
  if (!item_add(text.data(), LANG_AUTOMATIC)) return false;
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  for (const std::uint8_t* r = ppm_chunk_find(&package, &chunk, PPM_TAG_TEXT, nullptr, PPM_TAG_NEXT, PPM_NEXT_CHUNK);
       r != nullptr; r = ppm_chunk_find(&package, &chunk, PPM_TAG_TEXT, r, PPM_TAG_NEXT, PPM_NEXT_CHUNK)) {
    const std::uint32_t language = r[0] | r[1] << 8 | r[2] << 16 | static_cast<std::uint32_t>(r[3]) << 24;
    if (language == 0 || language == LANG_COMMON || language > 0xFFFF) continue;
    if (text_get(text.data(), static_cast<std::uint16_t>(language), 0) == nullptr) continue;
    if (!item_add(text.data(), language)) return false;
  }
  return true;
}
