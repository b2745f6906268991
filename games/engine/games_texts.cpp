#include "games/engine/games_texts.h"

#include <cstring>

#include "games/engine/games_data.h"
#include "platform/lib/text_id.h"

const Ucs2Char* games_mmi_text(std::uint32_t id) {
  static const Ucs2Char kEmpty[1] = {0};
  for (std::size_t i = 0; i < kGamesTextCount; ++i)
    if (kGamesTexts[i].id == id) return kGamesTexts[i].text;
  if (id <= TEXT_ID_MAX) {
    const void* t = text_resolve(text_ref(static_cast<std::uint16_t>(id)), text_language(), true);
    if (t != nullptr) return static_cast<const Ucs2Char*>(t);
  }
  return kEmpty;
}

const GameFrame* games_picture(const char* name) {
  for (std::size_t i = 0; i < kGamesPictureCount; ++i)
    if (std::strcmp(kGamesPictures[i].name, name) == 0) return &kGamesPictures[i].frame;
  return nullptr;
}

namespace {
const GameFrame& must(const char* name) {
  static const std::uint8_t kBlank[2] = {0, 0};
  static const GameFrame kNone{1, 1, 1, kBlank, nullptr, 0, 0};
  const GameFrame* f = games_picture(name);
  return f != nullptr ? *f : kNone;
}
}  // namespace

const GameFrame& games_panel_picture() { return must("panel"); }
const GameFrame& games_panel_left() { return must("panel_left"); }
const GameFrame& games_panel_right() { return must("panel_right"); }
const GameFrame& games_digit_picture(std::uint32_t digit) {
  static const char* kNames[10] = {"digit_0", "digit_1", "digit_2", "digit_3", "digit_4",
                                   "digit_5", "digit_6", "digit_7", "digit_8", "digit_9"};
  return must(kNames[digit % 10]);
}
