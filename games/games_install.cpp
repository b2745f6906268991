#include "games/games_install.h"

#include <array>

#include "games/engine/games_api.h"
#include "games/engine/games_appl.h"
#include "games/engine/games_engine.h"
#include "games/link5/link5_game.h"
#include "games/pinball/pinball_game.h"
#include "games/shooter/shooter_game.h"
#include "games/sowing/sowing_game.h"
#include "mmi/framework/task/appl_games.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/lib/ucs2.h"

namespace {

constexpr std::uint16_t kNoteShow = 550;
constexpr std::uint8_t kNoteKind = 3;
constexpr std::uint32_t kNotYetText = 4044;

template <std::size_t N>
struct Name {
  std::array<Ucs2Char, N> c{};
  constexpr Name(const char16_t (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) c[i] = s[i];
  }
};
constexpr Name kCrawler(u"Crawler");
constexpr Name kShooter(u"Shooter");
constexpr Name kPinball(u"Pinball");
const std::array<const Ucs2Char*, 3> kNames = {kCrawler.c.data(), kShooter.c.data(), kPinball.c.data()};
constexpr GameModeDesc kStandInMode = {16, nullptr, 0, 0, 0, 1};

std::array<std::uint8_t, 3> g_note_ref = {kTextRefMark, static_cast<std::uint8_t>(kNotYetText >> 8),
                                          static_cast<std::uint8_t>(kNotYetText & 0xFF)};

// A game that is not built yet: its name and one item in the menus; choosing it shows a note
// and ends it at once.
template <std::size_t I>
std::uint32_t stand_in(std::uint32_t command, std::uint32_t, void*) {
  switch (command) {
    case GAME_CMD_REGISTER: {
      static const Ucs2Char* const kText[1] = {kNames[I]};
      return game_texts_register(kText, 1) && game_register(GAME_IDS[I], 0, 0, 0, 0) && game_menu_item_add(0, 1, 1) &&
                     game_menu_mode_set(1, &kStandInMode)
                 ? 1
                 : 0;
    }
    case GAME_CMD_TITLE:
    case GAME_CMD_NEW:
      ui_event_raise(ui_event_word(kNoteShow, 2), kNoteKind, reinterpret_cast<std::uintptr_t>(g_note_ref.data()));
      return 0;
    default:
      return 1;
  }
}

}  // namespace

void games_install() {
  games_table_set({stand_in<0>, shooter_callback, pinball_callback, sowing_callback, link5_callback});
  appl_games_register(games_appl_handlers());
}
