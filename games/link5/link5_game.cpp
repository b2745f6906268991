#include "games/link5/link5_game.h"

#include <algorithm>
#include <array>
#include <string>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_scene.h"
#include "games/engine/games_texts.h"
#include "port/byte_order.h"

namespace {

template <std::size_t N>
struct Text {
  std::array<Ucs2Char, N> c{};
  constexpr Text(const char16_t (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) c[i] = s[i];
  }
};
constexpr Text kT0(u"Link5");
constexpr Text kT1(u"Rule");
constexpr Text kT2(u"Professional");
constexpr Text kT3(u"Simple");
constexpr Text kT4(u"Challenges");
constexpr Text kT5(u"Off");
constexpr Text kT6(u"Win by 8 steps");
constexpr Text kT7(u"Be the first to create an unbroken line of 5 tiles, either vertically horizontally or diagonally.");
constexpr Text kT8(u"Select a position with keys 1,2,3,4,6,7,8,9.Insert a new piece by pressing key 5. This will place new piece on the board.");
constexpr Text kT9(u"If you selected Professional Rules, you are the black player cannot make double-threes, double-fours or more than 5 in a row.");
constexpr Text kT10(u"Visit Orvel games services on the Internet to download new Challenges.");
const Ucs2Char* const kTexts[] = {kT0.c.data(), kT1.c.data(), kT2.c.data(), kT3.c.data(), kT4.c.data(), kT5.c.data(),
                                  kT6.c.data(), kT7.c.data(), kT8.c.data(), kT9.c.data(), kT10.c.data()};

constexpr GameListEntry kList[] = {{0, 7}, {1, 1}, {0, 8}, {1, 2}, {0, 9}, {1, 3}, {0, 10}};
constexpr GameModeDesc kMode = {16, kList, 7, 0, 1, 3};
constexpr GameOptionValue kRuleValues[] = {{1, 0}, {2, 1}};
constexpr std::uint32_t kItemKey = 1;
constexpr std::uint32_t kOptionRule = 4, kOptionChallenge = 5;
constexpr std::uint32_t kBuiltInChallengeId = 2;
constexpr std::size_t kNameChars = 15;
constexpr std::size_t kHighlightMax = 15;

constexpr std::uint8_t kPhaseGame = 14;
constexpr std::uint8_t kDraw = 1, kWon = 2, kLost = 3;

// The built-in challenge, rows y = 4 to 11.
constexpr const char* kBuiltIn[] = {
    "...X...........", "....O..........", ".....OXOO.X....", "......OXX.O....",
    "......XOOX.....", "........XOX....", "...........X...", "............O..",
};

struct Pictures {
  const GameFrame* board;
  const GameFrame* cursor;
  std::array<GameFrame, 2> stones;  // player, computer
  std::array<GameFrame, 4> upper, lower;
  const GameFrame* loss;
  std::array<GameFrame, 3> results;  // draw, won, lost
  const GameFrame* keypad;
  const GameFrame* marker;
  std::array<GameFrame, 3> title_a, title_b;
  const GameFrame* title_final;
};
Pictures g_pic{};

bool load_pictures() {
  auto one = [](const char* n, const GameFrame** f) { return (*f = games_picture(n)) != nullptr; };
  auto into = [](const char* n, GameFrame* f) {
    const GameFrame* p = games_picture(n);
    if (p != nullptr) *f = *p;
    return p != nullptr;
  };
  bool ok = one("link5_board", &g_pic.board) && one("link5_cursor", &g_pic.cursor) &&
            into("link5_stone_player", &g_pic.stones[0]) && into("link5_stone_computer", &g_pic.stones[1]) &&
            one("link5_loss", &g_pic.loss) && into("link5_result_draw", &g_pic.results[0]) &&
            into("link5_result_won", &g_pic.results[1]) && into("link5_result_lost", &g_pic.results[2]) &&
            one("link5_keypad", &g_pic.keypad) && one("link5_key_marker", &g_pic.marker) &&
            one("link5_title_final", &g_pic.title_final);
  const char* digits[] = {"0", "1", "2", "3"};
  for (int i = 0; i < 4 && ok; ++i)
    ok = into((std::string("link5_turn_upper_") + digits[i]).c_str(), &g_pic.upper[static_cast<std::size_t>(i)]) &&
         into((std::string("link5_turn_lower_") + digits[i]).c_str(), &g_pic.lower[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 3 && ok; ++i)
    ok = into((std::string("link5_title_a_") + digits[i]).c_str(), &g_pic.title_a[static_cast<std::size_t>(i)]) &&
         into((std::string("link5_title_b_") + digits[i]).c_str(), &g_pic.title_b[static_cast<std::size_t>(i)]);
  return ok;
}

struct State {
  Link5Board board{};
  int cx = 7, cy = 7;
  std::uint8_t turn = LINK5_PLAYER, level = 1, rule = 0, challenge = 0, phase = kPhaseGame;
  bool over = false;
  std::uint8_t result = 0;
  int result_countdown = 0, picture_counter = 12, end_countdown = 0;
  int blink = 1, cursor_countdown = 0;
  std::array<int, kHighlightMax> highlight{};
  int highlights = 0;
  std::uint8_t blink_colour = 1;
  int demo_step = 0, demo_delay = 0;
  const char* demo = nullptr;
  bool title = false;
  int title_step = 0;
  bool cursor_shown = true;
  // Scene objects of this game.
  GameObject* bg = nullptr;
  GameObject* cursor = nullptr;
  GameObject* upper = nullptr;
  GameObject* lower = nullptr;
  GameObject* loss = nullptr;
  GameObject* result_pic = nullptr;
  GameObject* keypad = nullptr;
  GameObject* marker = nullptr;
  std::array<GameObject*, LINK5_CELLS> stones{};
  std::array<GameObject*, 10> title_pics{};
  GameObject* title_final = nullptr;
};
State s;

std::uint32_t stone_pos(int x, int y) { return game_pos(4 * x + 7, 4 * y + 2); }
std::uint8_t& cell(int x, int y) { return s.board[static_cast<std::size_t>(link5_index(x, y))]; }

void clear_objects() {
  game_object_delete(game_root_layer());
  const Link5Board keep = s.board;
  const State fresh;
  s.bg = s.cursor = s.upper = s.lower = s.loss = s.result_pic = s.keypad = s.marker = s.title_final = nullptr;
  s.stones.fill(nullptr);
  s.title_pics.fill(nullptr);
  s.board = keep;
  (void)fresh;
}

bool indicators() {
  GameObject* root = game_root_layer();
  if (s.upper == nullptr) s.upper = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(73, 0), g_pic.upper.data(), 4);
  if (s.lower == nullptr) s.lower = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(73, 35), g_pic.lower.data(), 4);
  return s.upper != nullptr && s.lower != nullptr;
}

bool draw_stone(int x, int y, std::uint8_t who) {
  GameObject*& o = s.stones[static_cast<std::size_t>(link5_index(x, y))];
  if (o == nullptr) o = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, stone_pos(x, y), g_pic.stones.data(), 2);
  if (o == nullptr) return false;
  game_bitmap_frame_set(o, who == LINK5_PLAYER ? 0 : 1);
  return true;
}

bool draw_cursor() {
  if (s.cursor == nullptr) s.cursor = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, stone_pos(s.cx, s.cy), g_pic.cursor, 1);
  if (s.cursor == nullptr) return false;
  game_object_pos_set(s.cursor, stone_pos(s.cx, s.cy));
  game_object_mode_set(s.cursor, GAME_MODE_DRAW);
  s.cursor_shown = true;
  // The cursor stays above the stones.
  game_object_attach(s.cursor, game_root_layer(), game_layer_last(game_root_layer()));
  return true;
}

// Board, indicators, every stone with its neighbours marked, and the cursor.
bool draw_all() {
  s.bg = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, 0, g_pic.board, 1);
  if (s.bg == nullptr || !indicators()) return false;
  game_bitmap_frame_set(s.upper, s.turn == LINK5_PLAYER ? 1 : 0);
  game_bitmap_frame_set(s.lower, s.turn == LINK5_PLAYER ? 0 : 1);
  for (int x = 0; x < LINK5_SIDE; ++x)
    for (int y = 0; y < LINK5_SIDE; ++y)
      if (!link5_free(cell(x, y))) {
        if (!draw_stone(x, y, cell(x, y))) return false;
        link5_mark_neighbours(s.board, x, y);
      }
  game_redraw_request();
  return true;
}

void start_state() {
  s.over = false;
  s.turn = LINK5_PLAYER;
  s.result_countdown = 0;
  s.highlights = 0;
  s.picture_counter = 12;
  s.phase = kPhaseGame;
  s.result = 0;
  s.demo = nullptr;
  s.cursor_countdown = 0;
}

// The stones of the lines through (x, y) that gave its code, from the stone outwards.
void collect_highlight(int x, int y, std::uint8_t who, bool five_only) {
  static constexpr int dx[4] = {1, 0, 1, 1}, dy[4] = {0, 1, -1, 1};
  s.highlights = 0;
  for (int a = 0; a < 4; ++a) {
    std::array<int, 2 * LINK5_SIDE> line{};
    int n = 0;
    line[static_cast<std::size_t>(n++)] = link5_index(x, y);
    for (int sgn : {1, -1})
      for (int k = 1;; ++k) {
        const int nx = x + sgn * dx[a] * k, ny = y + sgn * dy[a] * k;
        if (nx < 0 || nx >= LINK5_SIDE || ny < 0 || ny >= LINK5_SIDE || cell(nx, ny) != who) break;
        line[static_cast<std::size_t>(n++)] = link5_index(nx, ny);
      }
    if (n < (five_only ? 5 : 3)) continue;
    for (int i = 0; i < n && s.highlights < static_cast<int>(kHighlightMax); ++i) {
      if (std::find(s.highlight.begin(), s.highlight.begin() + s.highlights, line[static_cast<std::size_t>(i)]) !=
          s.highlight.begin() + s.highlights)
        continue;
      s.highlight[static_cast<std::size_t>(s.highlights++)] = line[static_cast<std::size_t>(i)];
    }
  }
  s.end_countdown = 7;
  s.blink_colour = who == LINK5_PLAYER ? LINK5_COMPUTER : LINK5_PLAYER;
}

void game_over(std::uint8_t result) {
  s.over = true;
  s.result = result;
  s.result_countdown = 4;
  if (s.cursor != nullptr) game_object_mode_set(s.cursor, GAME_MODE_HIDDEN);
}

// The player's stone at the cursor (key 5).
bool place() {
  if (!link5_free(cell(s.cx, s.cy))) return true;
  if (s.cursor != nullptr) game_object_mode_set(s.cursor, GAME_MODE_HIDDEN);
  if (!draw_stone(s.cx, s.cy, LINK5_PLAYER)) return false;
  const int code = link5_cell_eval(s.board, s.cx, s.cy, LINK5_PLAYER, s.rule);
  cell(s.cx, s.cy) = LINK5_PLAYER;
  if (code == LINK5_FIVE) {
    game_over(kWon);
    game_tone_play(4001);
    collect_highlight(s.cx, s.cy, LINK5_PLAYER, true);
  } else if (code >= LINK5_DOUBLE_THREE_PRO && code <= LINK5_OVERLINE) {
    game_over(kLost);
    s.loss = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(73, 29), g_pic.loss, 1);
    if (s.loss == nullptr) return false;
    collect_highlight(s.cx, s.cy, LINK5_PLAYER, false);
  } else {
    link5_mark_neighbours(s.board, s.cx, s.cy);
    game_tone_play(4000);
    s.turn = LINK5_COMPUTER;
    if (!indicators()) return false;
    game_bitmap_frame_set(s.upper, 0);
    game_bitmap_frame_set(s.lower, 1);
  }
  game_redraw_request();
  return true;
}

// The computer's stone at (x, y) with its code for the computer.
bool computer_at(int x, int y, int code) {
  if (!draw_stone(x, y, LINK5_COMPUTER)) return false;
  cell(x, y) = LINK5_COMPUTER;
  if (code == LINK5_FIVE) {
    game_over(kLost);
    collect_highlight(x, y, LINK5_COMPUTER, true);
    game_tone_play(4001);
  } else {
    link5_mark_neighbours(s.board, x, y);
    game_tone_play(4000);
    s.turn = LINK5_PLAYER;
    s.cx = x;
    s.cy = y;
  }
  game_redraw_request();
  return true;
}

bool computer_move() {
  int code = 1;
  const int c = link5_best_move(s.board, LINK5_COMPUTER, s.level, s.rule, &code);
  if (c < 0) {
    game_over(kDraw);
    s.end_countdown = -1;
    game_redraw_request();
    return true;
  }
  if (!computer_at(c / LINK5_SIDE, c % LINK5_SIDE, code)) return false;
  if (!indicators()) return false;
  game_bitmap_frame_set(s.upper, 0);
  game_bitmap_frame_set(s.lower, 0);
  return true;
}

// Cursor steps: to the next free cell, wrapping; diagonals continue from the mirrored cell.
void step_straight(int dx, int dy) {
  int x = s.cx, y = s.cy;
  for (int n = 0; n < LINK5_SIDE; ++n) {
    x = (x + dx + LINK5_SIDE) % LINK5_SIDE;
    y = (y + dy + LINK5_SIDE) % LINK5_SIDE;
    if (x == s.cx && y == s.cy) return;
    if (link5_free(cell(x, y))) {
      s.cx = x;
      s.cy = y;
      return;
    }
  }
}

void step_diagonal(int dx, int dy) {
  int x = s.cx, y = s.cy;
  for (int n = 0; n < LINK5_CELLS; ++n) {
    int nx = x + dx, ny = y + dy;
    if (nx < 0 || nx >= LINK5_SIDE || ny < 0 || ny >= LINK5_SIDE) {
      const int m = ny, k = nx;  // the new column comes from the old row and the new row from the old column
      if (dx < 0 && dy < 0) {
        nx = 13 - m;
        ny = 13 - k;
      } else if (dx < 0 && dy > 0) {
        nx = m - 1;
        ny = k + 1;
      } else if (dx > 0 && dy < 0) {
        nx = m + 1;
        ny = k - 1;
      } else {
        nx = 15 - m;
        ny = 15 - k;
      }
      if (nx < 0 || nx >= LINK5_SIDE || ny < 0 || ny >= LINK5_SIDE) {
        // A corner: go on from the opposite edge of the diagonal.
        nx = std::clamp(nx, 0, LINK5_SIDE - 1);
        ny = std::clamp(ny, 0, LINK5_SIDE - 1);
      }
    }
    x = nx;
    y = ny;
    if (x == s.cx && y == s.cy) return;
    if (link5_free(cell(x, y))) {
      s.cx = x;
      s.cy = y;
      return;
    }
  }
}

bool move_by_key(std::uint32_t key) {
  switch (key) {
    case 4: step_straight(-1, 0); break;
    case 6: step_straight(1, 0); break;
    case 2: case 13: step_straight(0, -1); break;
    case 8: case 14: step_straight(0, 1); break;
    case 1: step_diagonal(-1, -1); break;
    case 3: step_diagonal(1, -1); break;
    case 7: step_diagonal(-1, 1); break;
    case 9: step_diagonal(1, 1); break;
    default: return true;
  }
  if (!draw_cursor()) return false;
  s.cursor_countdown = 3;
  game_redraw_request();
  return true;
}

bool key_up(std::uint32_t key) {
  if (s.phase != kPhaseGame || s.demo != nullptr) return true;
  if (s.turn == LINK5_COMPUTER && !s.over && !computer_move()) return false;
  if (s.over) return true;
  if (key == 5) return place();
  return move_by_key(key);
}

void remove_all() {
  clear_objects();
  game_redraw_request();
}

bool tick_game() {
  s.blink = s.blink % 3 + 1;
  if (s.over) {
    if (s.result_countdown > 0) {
      --s.result_countdown;
      return true;
    }
    if (s.picture_counter >= 0) {
      if (s.picture_counter == 12) clear_objects();
      const std::size_t which = s.result == kDraw ? 0 : s.result == kWon ? 1 : 2;
      if (s.result_pic == nullptr) {
        s.result_pic = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(23, 17), &g_pic.results[which], 1);
        if (s.result_pic == nullptr) return false;
      } else {
        game_bitmap_frame_step(s.result_pic, 1);
      }
      game_tone_play(s.result == kDraw ? 4001 : s.result == kWon ? 4003 : 4000);
      --s.picture_counter;
      game_redraw_request();
      return true;
    }
    if (s.end_countdown < 0) {
      remove_all();
      game_save_discard();
      game_end_request();
      return true;
    }
    if (s.end_countdown == 7) {
      clear_objects();
      if (!draw_all()) return false;
    } else {
      for (int i = 0; i < s.highlights; ++i) {
        const int c = s.highlight[static_cast<std::size_t>(i)];
        if (!draw_stone(c / LINK5_SIDE, c % LINK5_SIDE, s.blink_colour)) return false;
      }
      s.blink_colour = s.blink_colour == LINK5_PLAYER ? LINK5_COMPUTER : LINK5_PLAYER;
    }
    --s.end_countdown;
    game_redraw_request();
    return true;
  }
  if (!indicators()) return false;
  if (s.turn == LINK5_PLAYER) {
    game_bitmap_frame_set(s.upper, static_cast<std::uint16_t>(s.blink));
    game_bitmap_frame_set(s.lower, 0);
    if (s.cursor_countdown > 0) --s.cursor_countdown;
    if (s.cursor_countdown == 0) {
      if (s.cursor == nullptr || game_object_mode_get(s.cursor) == GAME_MODE_HIDDEN) {
        if (!draw_cursor()) return false;
      } else {
        game_object_mode_set(s.cursor, GAME_MODE_HIDDEN);
        s.cursor_shown = false;
      }
    }
  }
  game_redraw_request();
  return true;
}

void load_position(const Link5Board& b) {
  for (int i = 0; i < LINK5_CELLS; ++i) s.board[static_cast<std::size_t>(i)] = link5_free(b[static_cast<std::size_t>(i)]) ? 0 : b[static_cast<std::size_t>(i)];
}

bool new_game() {
  game_timer_period_set(300);
  std::uint32_t choice = 0, rule = 0, level = 1;
  if (!game_option_get(kOptionChallenge, &choice)) choice = 0;
  s.board.fill(0);
  s.challenge = static_cast<std::uint8_t>(choice <= 3 ? choice : 0);
  if (choice == 1) {
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < LINK5_SIDE; ++x)
        if (kBuiltIn[r][x] != '.') cell(x, 4 + r) = kBuiltIn[r][x] == 'X' ? LINK5_PLAYER : LINK5_COMPUTER;
    s.level = 3;
    s.rule = 1;
    s.cx = 6;
    s.cy = 7;
  } else if (choice == 2 || choice == 3) {
    std::vector<std::uint8_t> data;
    Link5Challenge c;
    s.level = 3;
    s.rule = 1;
    s.cx = s.cy = 7;
    if (game_challenge_read(kBuiltInChallengeId, 0, &data) && link5_challenge_parse(data.data(), data.size(), &c)) {
      const std::size_t b = choice - 2;
      load_position(c.board[b]);
      s.cx = c.cursor_x[b];
      s.cy = c.cursor_y[b];
    }
  } else {
    s.challenge = 0;
    if (!game_option_get(kOptionRule, &rule)) rule = 0;
    if (!game_option_get(2, &level)) level = 1;
    s.rule = static_cast<std::uint8_t>(rule == 1 ? 1 : 0);
    s.level = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(level, 1, 3));
    s.cx = s.cy = 7;
  }
  start_state();
  clear_objects();
  return draw_all();
}

bool continue_game(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr || !link5_save_check(data, size)) return false;
  s.turn = data[66];
  s.challenge = data[67];
  s.rule = data[65];
  s.level = data[64];
  s.cx = static_cast<int>(load_le32(data + 60) & 0xFFFF);
  s.cy = static_cast<int>(load_le32(data + 60) >> 16);
  const std::uint8_t turn = s.turn;
  s.board.fill(0);
  link5_board_unpack(data, &s.board);
  start_state();
  s.turn = turn;
  clear_objects();
  return draw_all();
}

void save() {
  std::array<std::uint8_t, LINK5_SAVE_BYTES> out{};
  link5_board_pack(s.board, out.data());
  store_le32(out.data() + 60, static_cast<std::uint32_t>(s.cx) | static_cast<std::uint32_t>(s.cy) << 16);
  out[64] = s.level;
  out[65] = s.rule;
  out[66] = s.turn;
  out[67] = s.challenge;
  game_save(LINK5_SAVE_BYTES, out.data());
}

// Demonstrations: P place, C then x and y in letters a-o the computer's stone, U D L R and
// 1 3 7 9 moves; demonstration 2 shows each key on the keypad first.
constexpr const char* kDemos[3] = {
    "PCihUPChgURRPCjiLLLPCfj73P",
    "4466228811997733P",
    "PCigDPChgDPCgjRRPChkLUUP",
};

int demo_key(char c) {
  switch (c) {
    case 'U': return 2;
    case 'D': return 8;
    case 'L': return 4;
    case 'R': return 6;
    default: return c >= '1' && c <= '9' ? c - '0' : 0;
  }
}

bool demo_start(std::uint32_t n) {
  if (n < 1 || n > 3) return true;
  game_timer_period_set(200);
  s.board.fill(0);
  s.level = 2;
  s.rule = 1;
  s.challenge = 0;
  s.cx = s.cy = 7;
  start_state();
  s.phase = static_cast<std::uint8_t>(10 + n);
  s.demo = kDemos[n - 1];
  s.demo_step = 0;
  s.demo_delay = 3;
  clear_objects();
  if (!draw_all()) return false;
  if (n == 2) {
    s.keypad = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(75, 42), g_pic.keypad, 1);
    s.marker = game_bitmap_create(game_root_layer(), GAME_MODE_HIDDEN, game_pos(76, 43), g_pic.marker, 1);
    if (s.keypad == nullptr || s.marker == nullptr) return false;
  }
  return true;
}

bool demo_step() {
  const char* d = s.demo;
  if (d == nullptr) return true;
  const char c = d[s.demo_step];
  if (c == 0) {
    if (s.phase == 12) {
      remove_all();
      game_end_request();
    }
    s.demo = nullptr;
    return true;
  }
  ++s.demo_step;
  if (c == 'P') {
    if (s.phase == 12 && s.marker != nullptr) {
      game_object_pos_set(s.marker, game_pos(76 + 7, 43 + 6));
      game_object_mode_set(s.marker, GAME_MODE_DRAW);
    }
    return place() && (s.turn = LINK5_PLAYER, true);
  }
  if (c == 'C') {
    const int x = d[s.demo_step] - 'a', y = d[s.demo_step + 1] - 'a';
    s.demo_step += 2;
    const bool ok = computer_at(x, y, link5_cell_eval(s.board, x, y, LINK5_COMPUTER, s.rule));
    return ok && draw_cursor();
  }
  if (c == '/') return true;
  const int key = demo_key(c);
  if (s.phase == 12 && s.marker != nullptr && key != 0) {
    const int k = key - 1;
    game_object_pos_set(s.marker, game_pos(76 + 7 * (k % 3), 43 + 6 * (k / 3)));
    game_object_mode_set(s.marker, GAME_MODE_DRAW);
  }
  return move_by_key(static_cast<std::uint32_t>(key));
}

bool demo_tick() {
  if (!tick_game()) return false;
  if (s.over) return true;
  if (--s.demo_delay > 0) return true;
  s.demo_delay = 3;
  return demo_step();
}

// The title: two groups of five pictures moving, then the final picture.
constexpr int kTitleA[5][2] = {{5, 6}, {22, 44}, {40, 44}, {58, 6}, {75, 44}};
constexpr int kTitleB[5][2] = {{5, 44}, {23, 6}, {41, 6}, {58, 44}, {76, 6}};

bool title_start() {
  game_timer_period_set(300);
  clear_objects();
  s.title = true;
  s.title_step = 0;
  for (int i = 0; i < 5; ++i) {
    s.title_pics[static_cast<std::size_t>(i)] =
        game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(kTitleA[i][0], kTitleA[i][1]), g_pic.title_a.data(), 3);
    s.title_pics[static_cast<std::size_t>(5 + i)] =
        game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(kTitleB[i][0], kTitleB[i][1]), g_pic.title_b.data(), 3);
    if (s.title_pics[static_cast<std::size_t>(i)] == nullptr || s.title_pics[static_cast<std::size_t>(5 + i)] == nullptr)
      return false;
  }
  game_redraw_request();
  return true;
}

bool title_tick() {
  auto move_b = [](int d) {
    for (int i = 0; i < 5; ++i)
      game_object_move(s.title_pics[static_cast<std::size_t>(5 + i)], 0, (i == 0 || i == 3) ? -d : d);
  };
  auto frames_a = [] {
    for (int i = 0; i < 5; ++i) game_bitmap_frame_step(s.title_pics[static_cast<std::size_t>(i)], 1);
  };
  switch (s.title_step) {
    case 0: move_b(4); break;
    case 1: move_b(4); frames_a(); break;
    case 2: move_b(6); frames_a(); break;
    case 3: move_b(5); break;
    case 4:
      for (int i = 0; i < 5; ++i) game_object_move(s.title_pics[static_cast<std::size_t>(i)], 0, 70);
      break;
    case 5:
      for (int i = 0; i < 5; ++i) game_object_move(s.title_pics[static_cast<std::size_t>(5 + i)], 0, -2);
      break;
    case 6:
      clear_objects();
      s.title_final = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(4, 24), g_pic.title_final, 1);
      if (s.title_final == nullptr) return false;
      game_timer_period_set(2000);
      break;
    default:
      clear_objects();
      s.title = false;
      game_end_request();
      break;
  }
  ++s.title_step;
  game_redraw_request();
  return true;
}

void add_challenge_values(const Link5Challenge& c) {
  for (int b = 0; b < 2; ++b) {
    const std::uint32_t text = game_text_add(LINK5_GAME_ID, c.board_name[b].data());
    if (text < GAME_TEXTS_MAX) game_option_value_add(LINK5_GAME_ID, kItemKey, kOptionChallenge, text, c.id + static_cast<std::uint32_t>(b));
  }
}

std::uint32_t challenge_received(const GameChallengeRecord* r) {
  Link5Challenge c;
  if (r == nullptr || r->data == nullptr || !link5_challenge_parse(r->data, r->length, &c)) return 0;
  if (!game_challenge_store(r->game_id, 0, r->length, r->data)) return 0;
  add_challenge_values(c);
  game_option_set(LINK5_GAME_ID, kOptionChallenge, 1, kItemKey, c.id);
  return 1;
}

std::uint32_t challenge_stored(const ChallengeStart* start) {
  std::vector<std::uint8_t> data;
  Link5Challenge c;
  if (start == nullptr || !game_challenge_read(start->challenge_id, 0, &data) ||
      !link5_challenge_parse(data.data(), data.size(), &c))
    return 1;
  add_challenge_values(c);
  return 1;
}

std::uint32_t register_game() {
  if (!load_pictures()) return 0;
  const std::uint16_t type = 0, max = LINK5_CHALLENGE_MAX;
  const GameOptionValue* values = kRuleValues;
  const bool ok = game_texts_register(kTexts, 11) && game_register(LINK5_GAME_ID, 0, 0, LINK5_SAVE_BYTES, 0) &&
                  game_challenge_types_register(&type, &max, 1) && game_menu_item_add(0, kItemKey, 1) &&
                  game_menu_mode_set(kItemKey, &kMode) && game_menu_option_add(kItemKey, 0, 1, kOptionRule, values, 2) &&
                  game_menu_option_add(kItemKey, 0, 1, kOptionChallenge, values, 2) &&
                  game_save_check_register(link5_save_check);
  return ok ? 1 : 0;
}

}  // namespace

void link5_board_pack(const Link5Board& board, std::uint8_t* out) {
  std::fill(out, out + LINK5_BOARD_BYTES, 0);
  for (int x = 0; x < LINK5_SIDE; ++x)
    for (int y = 0; y < LINK5_SIDE; ++y) {
      const std::uint8_t v = board[static_cast<std::size_t>(link5_index(x, y))];
      const unsigned pair = v == LINK5_PLAYER ? 1 : v == LINK5_COMPUTER ? 2 : 0;
      out[4 * x + y / 4] = static_cast<std::uint8_t>(out[4 * x + y / 4] | pair << (6 - 2 * (y % 4)));
    }
}

bool link5_board_unpack(const std::uint8_t* in, Link5Board* board) {
  Link5Board b{};
  for (int x = 0; x < LINK5_SIDE; ++x)
    for (int y = 0; y < 16; ++y) {
      const unsigned pair = (in[4 * x + y / 4] >> (6 - 2 * (y % 4))) & 3;
      if (pair == 3) return false;
      if (y < LINK5_SIDE) b[static_cast<std::size_t>(link5_index(x, y))] = static_cast<std::uint8_t>(pair);
    }
  *board = b;
  return true;
}

bool link5_save_check(const std::uint8_t* d, std::size_t size) {
  Link5Board b{};
  if (d == nullptr || size != LINK5_SAVE_BYTES || !link5_board_unpack(d, &b)) return false;
  const std::uint32_t cursor = load_le32(d + 60);
  return (cursor & 0xFFFF) < LINK5_SIDE && (cursor >> 16) < LINK5_SIDE && d[64] >= 1 && d[64] <= 3 && d[65] <= 1 &&
         (d[66] == LINK5_PLAYER || d[66] == LINK5_COMPUTER) && d[67] <= 3;
}

bool link5_challenge_parse(const std::uint8_t* d, std::size_t size, Link5Challenge* out) {
  if (d == nullptr || size > LINK5_CHALLENGE_MAX) return false;
  std::size_t at = 0;
  auto name = [&](std::vector<Ucs2Char>* text) {
    if (at >= size) return false;
    const std::size_t c = d[at++];
    if (c == 0 || size - at < 2 * c) return false;
    text->clear();
    for (std::size_t i = 0; i < c; ++i)
      if (i < kNameChars) text->push_back(load_be16(d + at + 2 * i));
    text->push_back(0);
    at += 2 * c;
    return true;
  };
  if (!name(&out->name) || size - at < 5) return false;
  out->id = load_be32(d + at);
  out->type = d[at + 4];
  at += 5;
  if (!name(&out->board_name[0]) || !name(&out->board_name[1])) return false;
  if (size - at < 8 + 2 * LINK5_BOARD_BYTES) return false;
  for (int b = 0; b < 2; ++b) {
    out->cursor_x[b] = load_be16(d + at + 4 * b);
    out->cursor_y[b] = load_be16(d + at + 4 * b + 2);
    if (out->cursor_x[b] >= LINK5_SIDE || out->cursor_y[b] >= LINK5_SIDE) return false;
  }
  at += 8;
  for (int b = 0; b < 2; ++b, at += LINK5_BOARD_BYTES)
    if (!link5_board_unpack(d + at, &out->board[b])) return false;
  return at == size;
}

Link5View link5_view() { return {&s.board, s.cx, s.cy, s.turn, s.level, s.rule, s.result, s.phase, s.over}; }

std::uint32_t link5_callback(std::uint32_t command, std::uint32_t arg, void* data) {
  switch (command) {
    case GAME_CMD_REGISTER:
      return register_game();
    case GAME_CMD_NEW:
      return new_game() ? 1 : 0;
    case GAME_CMD_CONTINUE:
      return continue_game(static_cast<const std::uint8_t*>(data), arg) ? 1 : 0;
    case GAME_CMD_TITLE:
      return title_start() ? 1 : 0;
    case GAME_CMD_LIST_ENTRY:
      return demo_start(arg) ? 1 : 0;
    case GAME_CMD_TICK:
      if (s.title) return title_tick() ? 1 : 0;
      if (s.demo != nullptr || (s.phase >= 11 && s.phase <= 13)) return demo_tick() ? 1 : 0;
      return tick_game() ? 1 : 0;
    case GAME_CMD_KEY_UP:
      return key_up(arg) ? 1 : 0;
    case GAME_CMD_STOP:
      if (s.title) {
        s.title = false;
      } else if (s.over) {
        game_save_discard();
      } else if (s.phase == kPhaseGame) {
        save();
      }
      clear_objects();
      return 1;
    case GAME_CMD_CHALLENGE:
      return challenge_received(static_cast<const GameChallengeRecord*>(data));
    case GAME_CMD_STORED_CHALLENGE:
      return challenge_stored(static_cast<const ChallengeStart*>(data));
    case GAME_CMD_RECORD:
    case GAME_CMD_KEY_DOWN:
    case GAME_CMD_PLAY:
    case 16: case 19: case GAME_CMD_LAST_STEP: case 22: case 23: case 24:
      return 1;
    default:
      return 0;
  }
}
