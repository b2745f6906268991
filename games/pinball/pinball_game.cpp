/*
 * Runs a pinball game behind one callback: dispatch routes each command, and routes ticks and keys
 * again by game_state to play, game over, title, scores or instruction pages. A play tick moves
 * the ball through the physics, resolves hits, which come back as scoring and redrawing events,
 * then handles a lost ball or the launch. Everything hangs on the single state s, whose object
 * pointers are dropped whenever the scene is cleared. Registration has to load the pictures first,
 * and a game needs new_game, table_start and status_start in that order.
 */
#include "games/pinball/pinball_game.h"

#include <algorithm>
#include <array>
#include <string>

#include "games/engine/games_api.h"
#include "games/engine/games_draw.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_scene.h"
#include "games/engine/games_texts.h"
#include "games/pinball/pinball_image.h"
#include "games/pinball/pinball_math.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint32_t kTextName = 4047, kTextTable = 4048;
constexpr std::uint32_t kItemKey = 0;
constexpr GameListEntry kList[] = {{0, 4049}, {1, 0}, {0, 4050}, {1, 1}, {0, 4051}, {1, 2}, {0, 4052}, {1, 3}, {0, 4053}};
// The 9 is the number of entries in kList and has to change with it.
constexpr GameModeDesc kMode = {16, kList, 9, PINBALL_HISCORE_BYTES, 0, 0};
constexpr GameOptionValue kTables[] = {{4054, 2}, {4055, 3}};
constexpr std::uint16_t kChallengeTypes[] = {PINBALL_CHALLENGE_TYPE};
constexpr std::uint16_t kChallengeMax[] = {PINBALL_CHALLENGE_MAX};

// Also the amount the play timers add per tick, so their limits are met in steps of 66: 500 ms is
// reached on tick 8, at 528.
constexpr std::uint32_t kPlayPeriod = 66;
constexpr int kFieldW = 96, kFieldH = 144, kStatusH = 11;
// One bit per pixel: 96 x 144 / 8 = 1728 bytes. The 11 status rows round up to 2 bytes for each of
// the 96 columns, 192 bytes.
constexpr std::size_t kFieldBytes = kFieldW * kFieldH / 8, kStatusBytes = kFieldW * 2;
// Ball positions are in sixteenths of a pixel, with y more negative further down: 1408 / 16 = 88
// and 1888 / 16 = 118, so the ball rests at pixel (88, 118).
constexpr std::int32_t kPlungerX = 1408, kPlungerY = -1888;
constexpr std::int32_t kLaneX = 1344;
constexpr std::uint16_t kModeDraw = GAME_MODE_DRAW, kModeFront = 32;
constexpr std::uint32_t kToneLaunch = 4010, kToneGroup = 4011, kToneBumper = 4012, kToneBest = 4004,
                        kToneNotBest = 4002;

// Frames of animated objects are held by value and side by side, because game_bitmap_create takes
// a pointer to the first one and a count. The digits are kept both ways: pointers for painting the
// status bar, copies for the popup objects.
struct Pictures {
  const GameFrame *ball, *plunger, *spring, *cover_top, *cover_mid, *cover_end;
  const GameFrame *bumper, *light_on, *light_off, *drop_on, *drop_off, *standup_on, *standup_off;
  const GameFrame *saucer_a, *saucer_b, *kicker_a, *kicker_b, *post_a, *post_b, *hole, *kickback, *kickback_fired;
  std::array<GameFrame, 5> flipper_l, flipper_r;
  const GameFrame *status, *score_field, *balls_field;
  std::array<const GameFrame*, 10> digits;
  std::array<GameFrame, 10> digit_frames;
  const GameFrame *title, *logo_a, *logo_b, *cover, *spark;
  std::array<GameFrame, 3> title_ball;
  std::array<GameFrame, 2> hole_anim;
  const GameFrame *keypad, *key_marker;
};
Pictures g_pic{};

// A missing picture clears ok but loading goes on, so g_pic can hold nulls after a failure;
// register_game then returns 0.
bool load_pictures() {
  bool ok = pinball_table_pictures_load();
  auto one = [&ok](const char* n) {
    const GameFrame* f = games_picture(n);
    if (f == nullptr) ok = false;
    return f;
  };
  auto into = [&ok](const std::string& n, GameFrame* f) {
    const GameFrame* p = games_picture(n.c_str());
    if (p == nullptr) ok = false;
    else *f = *p;
  };
  Pictures& p = g_pic;
  p.ball = one("pinball_ball");
  p.plunger = one("pinball_plunger");
  p.spring = one("pinball_spring");
  p.cover_top = one("pinball_cover_top");
  p.cover_mid = one("pinball_cover_mid");
  p.cover_end = one("pinball_cover_end");
  p.bumper = one("pinball_bumper");
  p.light_on = one("pinball_light_on");
  p.light_off = one("pinball_light_off");
  p.drop_on = one("pinball_drop_on");
  p.drop_off = one("pinball_drop_off");
  p.standup_on = one("pinball_standup_on");
  p.standup_off = one("pinball_standup_off");
  p.saucer_a = one("pinball_saucer_a");
  p.saucer_b = one("pinball_saucer_b");
  p.kicker_a = one("pinball_kicker_a");
  p.kicker_b = one("pinball_kicker_b");
  p.post_a = one("pinball_post_a");
  p.post_b = one("pinball_post_b");
  p.hole = one("pinball_hole");
  p.kickback = one("pinball_kickback");
  p.kickback_fired = one("pinball_kickback_fired");
  for (std::size_t i = 0; i < 5; ++i) {
    into("pinball_flipper_l_" + std::to_string(i), &p.flipper_l[i]);
    into("pinball_flipper_r_" + std::to_string(i), &p.flipper_r[i]);
  }
  p.status = one("pinball_status");
  p.score_field = one("pinball_score_field");
  p.balls_field = one("pinball_balls_field");
  for (std::size_t i = 0; i < 10; ++i) p.digits[i] = one(("pinball_digit_" + std::to_string(i)).c_str());
  // The test of ok keeps a digit that failed to load from being dereferenced.
  for (std::size_t i = 0; i < 10 && ok; ++i) p.digit_frames[i] = *p.digits[i];
  p.title = one("pinball_title");
  p.logo_a = one("pinball_logo_a");
  p.logo_b = one("pinball_logo_b");
  p.cover = one("pinball_cover");
  p.spark = one("pinball_spark");
  for (std::size_t i = 0; i < 3; ++i) into("pinball_title_ball_" + std::to_string(i), &p.title_ball[i]);
  for (std::size_t i = 0; i < 2; ++i) into("pinball_hole_anim_" + std::to_string(i), &p.hole_anim[i]);
  p.keypad = one("pinball_keypad");
  p.key_marker = one("pinball_key_marker");
  return ok;
}

// A launch goes from placed to charging to launched, and back to not placed when the ball enters
// the field. From the first charging tick, power stays within 40..128.
struct Launch {
  std::uint16_t power = 0;
  bool placed = false, charging = false, launched = false;
};
struct Nudge {
  std::uint32_t elapsed = 0;
  std::uint8_t count = 0, active = 0;
};
// digits[0] is the least significant digit. Unused places stay null, which is what popup_clear and
// popup_step test for.
struct Popup {
  std::array<GameObject*, 4> digits{};
  std::int16_t x = 0, y = 0;
  std::uint16_t elapsed = 0, value = 0;
  bool active = false;
  std::uint8_t count = 0;
};
struct Vibra {
  bool on = false;
  std::uint32_t duration = 0, elapsed = 0;
};

// The images and frames of the field and the status bar point at the byte arrays inside this
// struct, so a copy of it would still draw into the original.
struct State {
  bool running = false;  // a game or page has its records
  std::uint8_t game_state = PINBALL_PLAYING;
  std::uint8_t phase = PINBALL_ON_PLUNGER;
  std::uint8_t balls = 3;
  std::uint8_t flippers_enabled = 1;
  // step_ok gathers failures within one command: dispatch sets it to true first, and fail_if_null
  // clears it.
  bool downloaded = false, loaded = false, step_ok = true;
  std::uint32_t score = 0;
  // Per group: the score multiplier, the number of elements in the group, and how many of them
  // have been hit towards the next multiplier.
  std::array<std::uint8_t, PINBALL_GROUPS> mult{}, count{}, hits{};
  std::array<std::uint16_t, PINBALL_GROUPS> relight_ms{};
  std::uint8_t groups = 0;
  Launch launch;
  Nudge nudge;
  Popup popup;
  Vibra vibra;
  PinballPlay play;
  PinballTable table;
  std::uint32_t table_id = 0;
  std::int32_t view_x = 0, view_y = 0;
  std::array<std::uint8_t, kFieldBytes> field{};
  std::array<std::uint8_t, kStatusBytes> status{};
  PinballImage field_image{};
  PinballImage status_image{};
  GameFrame field_frame{}, status_frame{};
  GameObject *layer = nullptr, *field_obj = nullptr, *ball = nullptr, *plunger = nullptr, *status_layer = nullptr,
             *status_obj = nullptr;
  std::array<GameObject*, 2> decorations{};
  // Screens.
  int title_step = 0;
  std::array<GameObject*, 4> covers{};
  GameObject *title_ball = nullptr, *spark_l = nullptr, *spark_r = nullptr, *hole_obj = nullptr;
  bool score_ball = false;
  std::uint32_t page = 0, page_ms = 0;
  GameObject *hint = nullptr, *marker = nullptr;
  bool page_first = true;
  std::uint32_t page_stage = 0;
  bool key5_forced = false;
};
State s;

// Goes with every deletion of the scene: the steps test these pointers for null before using them,
// so one left behind would lead to a deleted object. The element sprites are part of this.
void forget_objects() {
  s.layer = s.field_obj = s.ball = s.plunger = s.status_layer = s.status_obj = nullptr;
  s.decorations = {};
  s.covers = {};
  s.title_ball = s.spark_l = s.spark_r = s.hole_obj = s.hint = s.marker = nullptr;
  s.popup.digits = {};
  s.popup.active = false;
  for (auto& e : s.play.elements) e.sprite = nullptr;
}

void scene_clear() {
  game_object_delete(game_root_layer());
  forget_objects();
}

// For objects whose failure does not stop the work at once; the caller sees it when table_start or
// play_step returns step_ok.
void fail_if_null(const void* p) {
  if (p == nullptr) s.step_ok = false;
}

// play.def is taken from table.def, so both are reset together and play is not left with a
// definition whose table is gone.
void free_records() {
  s.running = false;
  s.play = PinballPlay{};
  s.table = PinballTable{};
}

// ---- drawing into the playfield and the status bar ----

void field_refresh() {
  // The frame still points at s.field; setting it again after a change hands the new pixels to the
  // object.
  if (s.field_obj != nullptr) game_bitmap_frames_set(s.field_obj, &s.field_frame, 1);
}

void image_draw(PinballImage* target, const GameFrame* f, int x, int y) {
  // A null picture is a normal case: flippers and a ramp without a picture arrive here from
  // element_draw.
  if (f == nullptr) return;
  pinball_image_blit(target, f, kModeDraw, game_pos(x, y), f->width, f->height, 0, f->width, f->height, 0, 0);
}

// Paints an element into the field bytes instead of moving an object, so a change of lit or fired
// becomes visible when this is called again. Side 2 selects the b picture. Flippers fall to the
// default because they are objects of their own.
void element_draw(PinballPlay& p, std::size_t i) {
  if (i >= p.elements.size()) return;
  const PinballElement& e = p.elements[i];
  const GameFrame* f = nullptr;
  const bool b = e.side == 2;
  switch (e.type) {
    case PB_BUMPER: f = g_pic.bumper; break;
    case PB_LIGHT: f = e.lit ? g_pic.light_on : g_pic.light_off; break;
    case PB_DROP: f = e.lit ? g_pic.drop_on : g_pic.drop_off; break;
    case PB_STANDUP: f = e.lit ? g_pic.standup_on : g_pic.standup_off; break;
    case PB_SAUCER: f = b ? g_pic.saucer_b : g_pic.saucer_a; break;
    case PB_KICKER: f = b ? g_pic.kicker_b : g_pic.kicker_a; break;
    case PB_POST: f = b ? g_pic.post_b : g_pic.post_a; break;
    case PB_HOLE: f = g_pic.hole; break;
    case PB_KICKBACK: f = e.fired ? g_pic.kickback_fired : g_pic.kickback; break;
    case PB_RAMP: f = p.def != nullptr && p.def->ramp != nullptr ? p.def->ramp->picture : nullptr; break;
    default: break;
  }
  image_draw(&s.field_image, f, e.x, e.y);
  field_refresh();
}

void status_bar_draw() {
  // Copying the background over the whole bar first removes the old digits. The length is limited
  // to the smaller of the buffer and the picture.
  std::copy_n(g_pic.status->bits, std::min<std::size_t>(kStatusBytes, g_pic.status->width * 2u), s.status.begin());
  image_draw(&s.status_image, g_pic.score_field, 13, 2);
  image_draw(&s.status_image, g_pic.balls_field, 66, 2);
  // Right to left, units first, with a wider step of 7 after the third digit: 12345 puts 5 at 42,
  // 4 at 37, 3 at 32, 2 at 25, 1 at 20 and a leading 0 at 15.
  constexpr std::array<int, 6> kScoreX = {42, 37, 32, 25, 20, 15};
  std::uint32_t v = s.score;
  for (int x : kScoreX) {
    image_draw(&s.status_image, g_pic.digits[v % 10], x, 3);
    v /= 10;
  }
  image_draw(&s.status_image, g_pic.digits[s.balls % 10], 75, 3);
  image_draw(&s.status_image, g_pic.digits[(s.balls / 10) % 10], 70, 3);
  if (s.status_obj != nullptr) game_bitmap_frames_set(s.status_obj, &s.status_frame, 1);
}

void view_follow() {
  const std::int32_t y = s.play.y;
  // Outside this range the view stays where it was. On the plunger, y = -1888 gives view_y 1268,
  // so the layer moves up by 79 and the ball at row 118 appears on row 39.
  if (y >= -1913 && y <= -416) {
    s.view_y = -y - 620;
    if (s.layer != nullptr) game_object_pos_set(s.layer, game_pos(s.view_x / 16, -(s.view_y / 16)));
  }
}

// Stores the new position and returns the phase that follows from it, which play_step assigns to
// s.phase.
std::uint8_t ball_move(std::int32_t x, std::int32_t y) {
  s.play.x = x;
  s.play.y = y;
  // Row 160 lies 16 rows below the 144-row field, so the ball is lost once y is -2560 or less. The
  // ball count goes down here, and the view and the object stay where they were.
  if ((-y) / 16 >= 160) {
    if (s.balls > 0) --s.balls;
    return PINBALL_BALL_LOST;
  }
  view_follow();
  if (s.ball != nullptr) game_object_pos_set(s.ball, game_pos((x >> 4) + 1, (-y) >> 4));
  return PINBALL_IN_PLAY;
}

void vibrate(bool short_one) {
  // A request during a running vibration is dropped rather than extending it. At 66 ms per tick,
  // 50 ms ends on the first counted tick and 100 ms on the second.
  if (s.vibra.on) return;
  s.vibra = {true, short_one ? 50u : 100u, 0};
  game_vibrate(1);
}

// ---- scoring ----

void popup_clear() {
  for (auto& d : s.popup.digits)
    if (d != nullptr) {
      game_object_delete(d);
      d = nullptr;
    }
  s.popup.active = false;
  s.popup.count = 0;
}

// Clears the previous number first, so at most one popup exists. A value of 0 or a missing layer
// leaves none.
void popup_show(const PinballElement& e, std::uint32_t value) {
  popup_clear();
  value = std::min(value, PINBALL_POPUP_MAX);
  s.popup.value = static_cast<std::uint16_t>(value);
  s.popup.elapsed = 0;
  if (value == 0 || s.layer == nullptr) return;
  std::array<std::uint32_t, 4> digits{};
  std::uint8_t n = 0;
  for (std::uint32_t v = value; v > 0 && n < 4; v /= 10) digits[n++] = v % 10;
  const int w = pinball_type(e.type).width;
  // The number stands to the right of an element with x up to 42 and to the left of one further
  // over. For 150 at x = 60 the 0 lands at 55, the 5 at 50 and the 1 at 45.
  for (std::uint8_t k = 0; k < n; ++k) {
    // Digit k counts from the least significant one.
    const int x = e.x <= 42 ? e.x + w + 5 * (n - 1 - k) : e.x - 5 - 5 * k;
    s.popup.digits[k] = game_bitmap_create(s.layer, kModeFront, game_pos(x, e.y), g_pic.digit_frames.data(), 10);
    fail_if_null(s.popup.digits[k]);
    if (s.popup.digits[k] != nullptr) game_bitmap_frame_set(s.popup.digits[k], static_cast<std::uint16_t>(digits[k]));
  }
  s.popup.count = n;
  s.popup.active = true;
}

// The digits sink one pixel per tick and are deleted on the eighth, when 8 x 66 = 528 passes 500.
void popup_step() {
  s.popup.elapsed = static_cast<std::uint16_t>(s.popup.elapsed + kPlayPeriod);
  for (auto* d : s.popup.digits)
    if (d != nullptr) game_object_move(d, 0, 1);
  if (s.popup.elapsed >= 500) popup_clear();
}

void score_points(std::uint32_t points, std::uint8_t group) {
  const std::uint32_t m = group < PINBALL_GROUPS ? s.mult[group] : 1;
  // The sum is formed in 64 bits, so a large product cannot wrap round before it is compared with
  // the maximum.
  const std::uint64_t total = std::uint64_t{s.score} + std::uint64_t{points} * m;
  s.score = total >= PINBALL_SCORE_MAX ? PINBALL_SCORE_MAX : static_cast<std::uint32_t>(total);
}

void score_element(PinballPlay& p, std::size_t i) {
  if (i >= p.elements.size()) return;
  PinballElement& e = p.elements[i];
  // Elements in group 0 score nothing, apart from bumpers and ramps.
  if (e.group == 0 && e.type != PB_BUMPER && e.type != PB_RAMP) return;
  std::uint32_t points = 0;
  switch (e.type) {
    case PB_BUMPER:
    case PB_POST: points = 150; game_tone_play(kToneBumper); break;
    case PB_DROP:
    case PB_SAUCER:
    case PB_HOLE: points = 150; break;
    case PB_LIGHT: points = 100; break;
    case PB_STANDUP: points = 125; break;
    // A ramp pays while the rail flag is set; touching it without that gives 0.
    case PB_RAMP: points = p.rail ? 1500 : 0; break;
    default: break;
  }
  score_points(points, e.group);
  status_bar_draw();
  if (e.type == PB_SAUCER || e.type == PB_HOLE)
    popup_show(e, points * (e.group < PINBALL_GROUPS ? s.mult[e.group] : 1));
  // The flag lets an element count once towards its group, until the group is completed or the
  // next ball clears it. Without it, repeated hits on one element could complete the group alone.
  if (!e.counted && e.type != PB_RAMP) {
    e.counted = 1;
    if (e.group < PINBALL_GROUPS) ++s.hits[e.group];
  }
}

void tone_event(std::uint32_t t) { game_tone_play(t); }
// The unused parameter is there to fit the events slot that table_start fills with this function.
void hide_ball(PinballPlay&) {
  if (s.ball != nullptr) game_object_mode_set(s.ball, GAME_MODE_HIDDEN);
}

// ---- building a table ----

bool table_load(std::uint32_t id, PinballTable* t) {
  int row = -1;
  // Built-in tables share definition 1 and differ in their extra elements. The row is kept because
  // table_start treats 0 or more as built-in and a negative row as downloaded.
  if (const PinballBuiltin* b = pinball_builtin_find(id, &row)) {
    *t = PinballTable{};
    t->def = &pinball_builtin_def(1);
    t->extra = b->extra;
    t->builtin_row = row;
    t->id = id;
    return pinball_table_check(*t);
  }
  std::vector<std::uint8_t> data;
  if (!game_challenge_read(id, PINBALL_CHALLENGE_TYPE, &data)) return false;
  // A downloaded table carries its own id, and one that differs from the id it was read under is
  // rejected.
  return pinball_table_parse(data.data(), data.size(), t) && t->id == id;
}

// The code packs five fields, from the low bits up: type 8, x 8, y 8, group 4 and side 4. For
// example 0x21503C05 is type 5 at (60, 80) in group 1 with side 2.
void element_add(const PinballSprite* sprite, std::uint32_t code, std::size_t index) {
  PinballElement& e = s.play.elements[index];
  e.type = code & 0xFF;
  e.x = static_cast<std::int16_t>((code >> 8) & 0xFF);
  e.y = static_cast<std::int16_t>((code >> 16) & 0xFF);
  e.group = (code >> 24) & 15;
  e.side = static_cast<std::uint8_t>(code >> 28);
  e.lit = 1;
  e.counted = 0;
  if (e.group < PINBALL_GROUPS) {
    // groups ends up one above the highest group number present, so it can serve as the limit of
    // the loops over groups; numbers without elements in between have a count of 0.
    ++s.count[e.group];
    s.groups = std::max<std::uint8_t>(s.groups, static_cast<std::uint8_t>(e.group + 1));
  }
  if (sprite != nullptr && sprite->picture != nullptr) {
    e.sprite = game_bitmap_create(s.layer, kModeDraw, game_pos(e.x + sprite->dx, e.y + sprite->dy), sprite->picture, 1);
    fail_if_null(e.sprite);
  }
}

// Builds the elements in a fixed order: flippers, the ramp if there is one, the other standard
// entries, then the extras. The flipper code indexes from 0 and the save record finds the extras
// by counting back from the end, so both depend on this order.
bool table_start(std::uint32_t id) {
  s.table_id = id;
  if (!table_load(id, &s.table)) return false;
  s.downloaded = s.table.builtin_row < 0;
  const PinballTableDef& d = *s.table.def;
  PinballPlay& p = s.play;
  p = PinballPlay{};
  p.def = &d;
  p.elements.assign(pinball_table_element_count(s.table), PinballElement{});
  p.flipper_count = d.flipper_count;
  p.flipper_state.assign(d.flipper_count, PINBALL_FLIPPER_REST);
  // Hits reach scoring, drawing, sound and vibration through these functions; play_step itself
  // does not call score_element.
  p.events = {element_draw, score_element, tone_event, vibrate, hide_ball};
  s.count = {};
  s.groups = 0;
  s.field.fill(0);
  // The image is what gets drawn into and the frame is what the object shows. Both use the bytes
  // of s.field, so nothing has to be copied between them.
  s.field_image = {kFieldW, kFieldH, d.picture->format, s.field.data(), nullptr, 0, 0};
  s.field_frame = {kFieldW, kFieldH, 1, s.field.data(), nullptr, 0, 0};
  p.x = kPlungerX;
  p.y = kPlungerY;
  s.layer = game_layer_create(game_root_layer(), kModeDraw, 0, kFieldW, kFieldH);
  if (s.layer == nullptr) return false;
  image_draw(&s.field_image, d.picture, 0, 0);
  s.field_obj = game_bitmap_create(s.layer, kModeDraw, 0, &s.field_frame, 1);
  if (s.field_obj == nullptr) return false;
  // The lane.
  s.plunger = game_bitmap_create(s.layer, kModeDraw, game_pos(87, 123), g_pic.plunger, 1);
  if (s.plunger == nullptr) return false;
  image_draw(&s.field_image, g_pic.spring, 88, 103);
  pinball_image_line(&s.field_image, kModeDraw, game_pos(85, 143), game_pos(85, 0), 1, nullptr, 0, 1);
  pinball_image_line(&s.field_image, kModeDraw, game_pos(94, 143), game_pos(94, 0), 1, nullptr, 0, 1);
  // The cover runs down the lane from row 0: the top piece, five middle pieces at rows 5 to 45,
  // and the end at 55. launch_step hides the ball above row 62 to match.
  image_draw(&s.field_image, g_pic.cover_top, 85, 0);
  for (int y = 5; y <= 45; y += 10) image_draw(&s.field_image, g_pic.cover_mid, 85, y);
  image_draw(&s.field_image, g_pic.cover_end, 85, 55);
  s.ball = game_bitmap_create(s.layer, kModeDraw, game_pos(p.x >> 4, (-p.y) >> 4), g_pic.ball, 1);
  if (s.ball == nullptr || !game_object_attach(s.ball, s.layer, s.field_obj)) return false;
  std::size_t index = 0;
  for (std::size_t j = 0; j < d.flipper_count; ++j, ++index) {
    const PinballEntry& en = d.standard[j];
    const bool right = ((en.code >> 28) & 15) == 2;
    GameObject* f = game_bitmap_create(s.layer, kModeFront,
                                       game_pos((en.code >> 8) & 0xFF, (en.code >> 16) & 0xFF),
                                       right ? g_pic.flipper_r.data() : g_pic.flipper_l.data(), 5);
    if (f == nullptr) return false;
    element_add(en.sprite, en.code, index);
    // Assigned after element_add, so that the element refers to the five-frame object whose frame
    // flipper_keys changes.
    p.elements[index].sprite = f;
  }
  if (d.ramp != nullptr) {
    element_add(nullptr, pinball_code(PB_RAMP, static_cast<std::uint8_t>(d.ramp->origin_x),
                                      static_cast<std::uint8_t>(d.ramp->origin_y)),
                index);
    if (s.table.builtin_row >= 0) {
      // Not null here: builtin_row is 0 or more because the same lookup with the same id succeeded
      // in table_load.
      const PinballBuiltin* b = pinball_builtin_find(id, nullptr);
      for (std::size_t k = 0; k < 2; ++k) {
        const PinballSprite& dec = b->decorations[k];
        if (dec.picture == nullptr) continue;
        s.decorations[k] = game_bitmap_create(
            s.layer, kModeDraw, game_pos(d.ramp->origin_x + dec.dx, d.ramp->origin_y + dec.dy), dec.picture, 1);
        fail_if_null(s.decorations[k]);
      }
    }
    element_draw(p, index);
    ++index;
  }
  // Starts after the flippers, which are the first entries of d.standard and were added above.
  for (std::size_t j = d.flipper_count; j < d.standard.size(); ++j, ++index) {
    element_add(d.standard[j].sprite, d.standard[j].code, index);
    element_draw(p, index);
  }
  for (const PinballEntry& en : s.table.extra) {
    element_add(en.sprite, en.code, index);
    element_draw(p, index);
    ++index;
  }
  view_follow();
  // Sprites checked by fail_if_null did not stop the build, so their failure is reported here.
  return s.step_ok;
}

bool status_start() {
  s.status_image = {kFieldW, kStatusH, 1, s.status.data(), nullptr, 0, 0};
  s.status_frame = {kFieldW, kStatusH, 1, s.status.data(), nullptr, 0, 0};
  s.status_layer = game_layer_create(game_root_layer(), kModeDraw, 0, kFieldW, kStatusH);
  if (s.status_layer == nullptr) return false;
  s.status_obj = game_bitmap_create(s.status_layer, kModeDraw, 0, &s.status_frame, 1);
  if (s.status_obj == nullptr) return false;
  // Comes last because it passes the painted bytes on to status_obj, which has to exist by then.
  status_bar_draw();
  return true;
}

// ---- the play step ----

void next_ball_reset() {
  // Multipliers and group progress last for one ball; the score is left alone.
  for (std::size_t g = 0; g < PINBALL_GROUPS && g <= s.groups; ++g) {
    s.mult[g] = 1;
    s.hits[g] = 0;
  }
  for (std::size_t i = 0; i < s.play.elements.size(); ++i) {
    PinballElement& e = s.play.elements[i];
    e.counted = 0;
    if (e.type == PB_LIGHT || e.type == PB_DROP || e.type == PB_STANDUP || e.type == PB_KICKBACK) {
      e.lit = 1;
      element_draw(s.play, i);
    }
  }
  s.play.kickbacks = 1;
  // Gives the flippers back after too many nudges switched them off, and the nudge count starts
  // again from 0.
  s.flippers_enabled = 1;
  s.nudge = Nudge{};
}

void launch_step() {
  PinballPlay& p = s.play;
  Launch& l = s.launch;
  // The first call for a new ball does nothing but put it on the plunger; the key is looked at
  // from the next tick on.
  if (!l.placed) {
    l = Launch{};
    p.x = kPlungerX;
    p.y = kPlungerY;
    l.placed = true;
    if (s.ball != nullptr) game_object_pos_set(s.ball, game_pos(p.x >> 4, (-p.y) >> 4));
    return;
  }
  // key5_forced lets the instruction page hold the key down without anyone pressing it.
  const bool held = (game_key_state(5) & GAME_KEY_DOWN_BIT) != 0 || s.key5_forced;
  int b = 0;
  if (l.charging) {
    if (held) {
      // Power grows by 2 per tick from 40 to 128, which takes 44 ticks. b follows it from 0 to 8
      // and pulls ball and plunger down 2 pixels per step: power 84 gives b = 4 and the ball at
      // row 126.
      l.power = static_cast<std::uint16_t>(std::min(l.power + 2, 128));
      b = (l.power - 40) / 11;
      p.y = kPlungerY - 32 * b;
      if (s.ball != nullptr) game_object_pos_set(s.ball, game_pos(88, 118 + 2 * b));
    } else {
      // In the lane only vy moves the ball. vx is kept from here and takes effect once the physics
      // takes over in the field.
      p.vx = -l.power;
      p.vy = l.power;
      l.charging = false;
      l.launched = true;
      game_tone_play(kToneLaunch);
    }
  } else if (!l.launched) {
    if (held) {
      l.charging = true;
      // Charging starts at 40, so even a key held for a single tick launches the ball with that
      // speed, 2.5 pixels per tick.
      l.power = 40;
    }
  } else {
    p.y += p.vy;
    if (s.ball != nullptr) {
      game_object_pos_set(s.ball, game_pos(p.x >> 4, (-p.y) >> 4));
      // Above y = -992, which is row 62, the ball is under the lane cover and is not shown.
      game_object_mode_set(s.ball, p.y > -992 ? GAME_MODE_HIDDEN : kModeDraw);
    }
    const PinballTableDef& d = *p.def;
    // The ball moves in jumps of vy and usually passes the entry row, so it is set exactly on the
    // entry point. Clearing placed makes the next launch begin with placing the ball.
    if (p.y > -16 * d.entry_y) {
      p.x = d.entry_x * 16;
      p.y = -16 * d.entry_y;
      l.launched = l.placed = false;
      s.phase = PINBALL_IN_PLAY;
      if (s.ball != nullptr) game_object_pos_set(s.ball, game_pos(p.x >> 4, (-p.y) >> 4));
    }
  }
  // b is 0 except while the key is held, so the plunger returns to its place on the tick of the
  // release.
  if (s.plunger != nullptr) game_object_pos_set(s.plunger, game_pos(87, 123 + 2 * b));
}

void flipper_keys() {
  const auto down = [](std::uint32_t k) { return (game_key_state(k) & GAME_KEY_DOWN_BIT) != 0; };
  // Key 2 works both sides. With the flippers switched off neither side counts as held, so a
  // raised flipper comes down.
  const bool left = s.flippers_enabled && (down(1) || down(2));
  const bool right = s.flippers_enabled && (down(3) || down(2));
  PinballPlay& p = s.play;
  for (std::size_t j = 0; j < p.flipper_count; ++j) {
    PinballElement& e = p.elements[j];
    int f = e.frame;
    std::uint8_t& st = p.flipper_state[j];
    // Frame 0 is down and 4 is up. A resting flipper at frame 4 is one being held up; pushing it
    // to 5 sends it through the check below on each tick, which notices the release.
    if (st == PINBALL_FLIPPER_RAISING) ++f;
    else if (st == PINBALL_FLIPPER_LOWERING) --f;
    else if (f == 4) f = 5;
    // The key is looked at only here, at the top, so a short tap still gives a full swing: frames
    // 1, 2, 3 and 4, then lowering from the next tick.
    if (f >= 5) {
      f = 4;
      const bool held = e.side == 2 ? right : left;
      st = held ? PINBALL_FLIPPER_REST : PINBALL_FLIPPER_LOWERING;
    }
    if (f <= 0) {
      f = 0;
      st = PINBALL_FLIPPER_REST;
    }
    e.frame = static_cast<std::uint16_t>(f);
    if (e.sprite != nullptr) game_bitmap_frame_set(e.sprite, e.frame);
  }
}

void game_over_step();

// One tick in a fixed order: timers, physics, element hits, flipper movement, flipper hits, the
// ball's new position, a lost ball, completed groups, and the launch. Returns false when a hit
// test or an object failed, which makes the callback close the game.
bool play_step() {
  PinballPlay& p = s.play;
  bool hit = false;
  if (s.phase == PINBALL_GAME_OVER) {
    game_over_step();
    return s.step_ok;
  }
  if (s.phase == PINBALL_IN_PLAY) {
    if (p.captured) {
      p.capture_ms = static_cast<std::uint16_t>(p.capture_ms + kPlayPeriod);
      // A captured ball is held for 8 ticks. The flag is cleared before the physics below, so the
      // ball moves again in the same tick.
      if (p.capture_ms >= 500) {
        p.capture_ms = 0;
        p.captured = 0;
        if (s.ball != nullptr) game_object_mode_set(s.ball, kModeFront);
      }
    }
    if (s.popup.active) popup_step();
    if (s.nudge.active) {
      s.nudge.elapsed += kPlayPeriod;
      // After 152 ticks, about ten seconds, the nudges are forgotten. A count above 3 is kept, so
      // the flippers stay off until next_ball_reset.
      if (s.nudge.elapsed > 9999 && s.nudge.count <= 3) s.nudge = Nudge{};
    }
    if (s.vibra.on) {
      s.vibra.elapsed += kPlayPeriod;
      if (s.vibra.elapsed >= s.vibra.duration) {
        s.vibra.on = false;
        game_vibrate(0);
      }
    }
    for (std::size_t g = 0; g < s.groups && g < PINBALL_GROUPS; ++g) {
      if (!p.relight_pending[g]) continue;
      s.relight_ms[g] = static_cast<std::uint16_t>(s.relight_ms[g] + kPlayPeriod);
      // A group waiting to be relit comes back on the twelfth tick, at 792 ms, and each of its
      // elements is redrawn lit.
      if (s.relight_ms[g] > 749) {
        for (std::size_t i = 0; i < p.elements.size(); ++i)
          if (p.elements[i].group == g) {
            p.elements[i].lit = 1;
            element_draw(p, i);
          }
        p.relight_pending[g] = 0;
        s.relight_ms[g] = 0;
      }
    }
    if (!p.captured) pinball_physics_step(p);
    // On the rail or while captured the ball does not meet the elements of the field, so their
    // test is skipped.
    if (!p.rail && !p.captured) {
      PinballHitList list;
      if (!pinball_elements_test(p, &list)) return false;
      if (list.count > 0) {
        pinball_hits_resolve(p, &list);
        hit = true;
      }
    }
  }
  // Moves the flippers before they are tested against the ball, so the test sees this tick's
  // frames. It also runs while the ball is on the plunger.
  flipper_keys();
  if (s.phase != PINBALL_BALL_LOST && s.phase != PINBALL_ON_PLUNGER) {
    PinballHitList list;
    if (!pinball_flippers_test(p, &list)) return false;
    if (list.count > 0) {
      pinball_hits_resolve(p, &list);
      hit = true;
    }
    // After a hit the position comes from the resolution, otherwise from the physics step. A
    // captured ball without a hit stays where it is.
    if (hit) {
      s.phase = ball_move(p.moved_x, p.moved_y);
    } else if (!p.captured) {
      s.phase = ball_move(p.nx, p.ny);
    }
    // The lost phase does not outlast this tick: it turns into the plunger or the end of the game.
    // With balls left, launch_step further down already places the next one.
    if (s.phase == PINBALL_BALL_LOST) {
      status_bar_draw();
      if (s.balls > 0) {
        next_ball_reset();
        s.phase = PINBALL_ON_PLUNGER;
        s.launch = Launch{};
        p.vx = p.vy = 0;
        p.rail = 0;
        p.captured = 0;
      } else {
        s.phase = PINBALL_GAME_OVER;
      }
    }
    // Starts at 1 because group 0 has no multiplier to earn. Completing a group of 3 takes 3
    // different elements; the multiplier then rises by one and the flags are cleared so that they
    // can count again.
    for (std::size_t g = 1; g < s.groups && g < PINBALL_GROUPS; ++g) {
      if (s.count[g] > 0 && s.hits[g] >= s.count[g]) {
        ++s.mult[g];
        s.hits[g] = 0;
        for (auto& e : p.elements)
          if (e.group == g) e.counted = 0;
        game_tone_play(kToneGroup);
      }
    }
  }
  if (s.phase == PINBALL_IN_PLAY) {
    game_redraw_request();
    // Left of pixel column 84 the ball is out of the lane and is drawn normally again, whether
    // launch_step left it hidden or a release put it in front. A captured ball keeps its mode.
    if (p.x < kLaneX && s.ball != nullptr && !p.captured) game_object_mode_set(s.ball, kModeDraw);
  } else if (s.phase == PINBALL_ON_PLUNGER) {
    launch_step();
    view_follow();
    game_redraw_request();
  }
  return s.step_ok;
}

void key_press(std::uint32_t key) {
  if (s.phase != PINBALL_IN_PLAY && s.phase != PINBALL_ON_PLUNGER) return;
  PinballPlay& p = s.play;
  if (key == 1 || key == 2 || key == 3) {
    // Key 1 picks the flippers with side 0, key 3 those with side 2, and key 2 all of them. With
    // keys 1 and 3 a flipper already on its way up is left alone.
    std::array<bool, 256> chosen{};
    for (std::size_t j = 0; j < p.flipper_count; ++j) {
      const PinballElement& e = p.elements[j];
      const bool free = p.flipper_state[j] != PINBALL_FLIPPER_RAISING;
      if (key == 2) chosen[j] = true;
      else if (key == 1 && e.side == 0) chosen[j] = free;
      else if (key == 3 && e.side == 2) chosen[j] = free;
    }
    if (!s.flippers_enabled) return;
    // This only sets the direction; flipper_keys moves the frames. A flipper at the top is sent
    // down, any other one up.
    for (std::size_t j = 0; j < p.flipper_count; ++j)
      if (chosen[j])
        p.flipper_state[j] = p.elements[j].frame == 4 ? PINBALL_FLIPPER_LOWERING : PINBALL_FLIPPER_RAISING;
    return;
  }
  if (key != 4 && key != 6) return;
  if (p.captured || s.phase != PINBALL_IN_PLAY) return;
  // Once the flippers are off, a nudge works only on a ball whose vertical speed is within -3..3.
  if (!s.flippers_enabled && (p.vy < -3 || p.vy > 3)) return;
  // The first nudge opens the time window and the fourth inside it makes the count 4, which
  // switches the flippers off. The ball is still pushed by that nudge.
  ++s.nudge.count;
  if (!s.nudge.active) {
    s.nudge.active = 1;
    s.nudge.elapsed = 0;
  } else if (s.nudge.count > 3) {
    s.flippers_enabled = 0;
  }
  // A push of 5 to 14, upwards for both keys because y grows upwards, and to the left for key 4 or
  // the right for key 6.
  const std::int32_t c = static_cast<std::int32_t>(random_int() % 10) + 5;
  p.vy += c;
  p.vx += key == 4 ? -c : c;
  vibrate(false);
}

// ---- records ----

bool new_game() {
  // Resets the state without building anything on the screen; the table follows in play_start,
  // continue_game or page_start.
  scene_clear();
  game_hook();
  free_records();
  s.running = true;
  s.score = 0;
  // Multipliers start at 1, since a 0 would make points in that group worth nothing.
  s.mult.fill(1);
  s.count = {};
  s.hits = {};
  s.relight_ms = {};
  s.groups = 0;
  s.launch = Launch{};
  s.nudge = Nudge{};
  s.popup = Popup{};
  s.vibra = Vibra{};
  s.balls = 3;
  s.phase = PINBALL_ON_PLUNGER;
  s.game_state = PINBALL_PLAYING;
  s.flippers_enabled = 1;
  s.downloaded = s.loaded = false;
  s.step_ok = true;
  s.key5_forced = false;
  return true;
}

std::uint32_t chosen_table() {
  // Table 2 is the fallback when no option is stored.
  std::uint32_t id = 2;
  if (!game_option_get(PINBALL_OPTION_TABLE, &id)) id = 2;
  return id;
}

// The offsets leave room for 15 groups: the byte arrays are 15 apart or more, and the 16-bit times
// end at 66 + 2 x 15 = 96, where groups follows. progress_load has to use the same offsets.
void progress_store(std::uint8_t* b) {
  std::fill_n(b, PINBALL_PROGRESS_BYTES, 0);
  store_le32(b, s.score);
  for (std::size_t g = 0; g < PINBALL_GROUPS; ++g) {
    b[5 + g] = s.mult[g];
    b[20 + g] = s.count[g];
    b[35 + g] = s.hits[g];
    b[50 + g] = s.play.relight_pending[g];
    store_le16(b + 66 + 2 * g, s.relight_ms[g]);
  }
  b[96] = s.groups;
  b[97] = s.play.kickbacks;
}

void progress_load(const std::uint8_t* b) {
  s.score = load_le32(b);
  for (std::size_t g = 0; g < PINBALL_GROUPS; ++g) {
    s.mult[g] = b[5 + g];
    s.count[g] = b[20 + g];
    s.hits[g] = b[35 + g];
    s.play.relight_pending[g] = b[50 + g];
    s.relight_ms[g] = load_le16(b + 66 + 2 * g);
  }
  s.groups = b[96];
  s.play.kickbacks = b[97];
}

std::size_t extra_count() { return s.table.extra.size(); }

// The fixed fields come first, then 2 bytes per extra element, 3 per flipper and the ball's
// position and speed. The later parts move with the counts: with 4 extras and 2 flippers, the
// flippers start at 130 and the ball at 136.
std::vector<std::uint8_t> save_record() {
  const std::size_t n = extra_count(), m = s.play.flipper_count;
  std::vector<std::uint8_t> r(PINBALL_SAVE_FIXED + 2 * n + 3 * m, 0);
  std::uint8_t* b = r.data();
  store_le32(b, s.table_id);
  b[4] = s.phase;
  b[5] = s.balls;
  progress_store(b + 6);
  store_le32(b + 106, s.nudge.elapsed);
  b[110] = s.nudge.count;
  b[111] = s.nudge.active;
  b[114] = s.play.captured;
  store_le16(b + 115, s.play.capture_ms);
  b[117] = s.flippers_enabled;
  b[118] = s.play.rail;
  store_le16(b + 119, static_cast<std::uint16_t>(s.play.rail_pos));
  b[121] = static_cast<std::uint8_t>(n);
  // The extras are the last elements table_start adds, so they are found from the end, whatever
  // number of standard elements comes before.
  const std::size_t first_extra = s.play.elements.size() - n;
  for (std::size_t i = 0; i < n; ++i) {
    b[122 + 2 * i] = s.play.elements[first_extra + i].lit;
    b[123 + 2 * i] = s.play.elements[first_extra + i].counted;
  }
  std::uint8_t* f = b + 122 + 2 * n;
  for (std::size_t j = 0; j < m; ++j) {
    store_le16(f + 3 * j, s.play.elements[j].frame);
    f[3 * j + 2] = s.play.flipper_state[j];
  }
  std::uint8_t* v = f + 3 * m;
  store_le32(v, static_cast<std::uint32_t>(s.play.x));
  store_le32(v + 4, static_cast<std::uint32_t>(s.play.y));
  store_le32(v + 8, static_cast<std::uint32_t>(s.play.vx));
  store_le32(v + 12, static_cast<std::uint32_t>(s.play.vy));
  return r;
}

// Judges a record against the table it names, because the number of extras and flippers and the
// length of the ramp path come from there.
bool save_fields_sound(const std::uint8_t* b, std::size_t size, const PinballTable& t) {
  const std::size_t n = t.extra.size(), m = t.def->flipper_count;
  // Goes first: the exact size is what makes every later offset lie inside the data.
  if (size != PINBALL_SAVE_FIXED + 2 * n + 3 * m || b[121] != n) return false;
  if (b[4] != PINBALL_IN_PLAY && b[4] != PINBALL_ON_PLUNGER) return false;
  if (b[5] < 1 || b[5] > 3 || b[114] > 1 || b[117] > 1 || b[118] > 1 || b[111] > 1) return false;
  const std::uint8_t* pr = b + 6;
  if (load_le32(pr) > PINBALL_SCORE_MAX || pr[96] > PINBALL_GROUPS || pr[97] > 1) return false;
  for (std::size_t g = 0; g < PINBALL_GROUPS; ++g)
    if (pr[5 + g] == 0 || pr[50 + g] > 1) return false;
  // A ball on the rail needs a ramp, and its position has to be an index into the ramp's path.
  if (b[118] && (t.def->ramp == nullptr || load_le16(b + 119) >= t.def->ramp->path.size())) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (b[122 + 2 * i] > 1 || b[123 + 2 * i] > 1) return false;
  const std::uint8_t* f = b + 122 + 2 * n;
  for (std::size_t j = 0; j < m; ++j)
    if (load_le16(f + 3 * j) > 4 || f[3 * j + 2] > PINBALL_FLIPPER_LOWERING) return false;
  const std::uint8_t* v = f + 3 * m;
  // Words 2 and 3 after the flippers are vx and vy, each held within the speed limit in both
  // directions.
  for (int k = 2; k < 4; ++k) {
    const auto sp = static_cast<std::int32_t>(load_le32(v + 4 * k));
    if (sp < -PINBALL_SPEED_MAX || sp > PINBALL_SPEED_MAX) return false;
  }
  return true;
}

bool continue_game(const std::uint8_t* b, std::size_t size) {
  if (b == nullptr || size < PINBALL_SAVE_FIXED) return false;
  if (!new_game()) return false;
  const std::uint32_t id = load_le32(b);
  PinballTable check;
  // The record is checked against a separately loaded table before anything is built from it, so a
  // refused record has not touched the play state beyond the reset.
  if (!table_load(id, &check) || !save_fields_sound(b, size, check)) return false;
  if (!table_start(id) || !status_start()) return false;
  s.phase = b[4];
  s.balls = b[5];
  // The group counts come from the table just built; the rest from the record.
  const auto counts = s.count;
  const auto groups = s.groups;
  // Overwrites count and groups as well, which is why both were set aside above and are put back
  // below.
  progress_load(b + 6);
  s.count = counts;
  s.groups = groups;
  s.nudge.elapsed = load_le32(b + 106);
  s.nudge.count = b[110];
  s.nudge.active = b[111];
  s.play.captured = b[114];
  s.play.capture_ms = load_le16(b + 115);
  s.flippers_enabled = b[117];
  s.play.rail = b[118];
  s.play.rail_pos = static_cast<std::int16_t>(load_le16(b + 119));
  const std::size_t n = b[121];
  const std::size_t first_extra = s.play.elements.size() - n;
  for (std::size_t i = 0; i < n; ++i) {
    s.play.elements[first_extra + i].lit = b[122 + 2 * i];
    s.play.elements[first_extra + i].counted = b[123 + 2 * i];
    // table_start painted the extras as lit, so they are painted again with the saved flags.
    element_draw(s.play, first_extra + i);
  }
  const std::uint8_t* f = b + 122 + 2 * n;
  for (std::size_t j = 0; j < s.play.flipper_count; ++j) {
    s.play.elements[j].frame = load_le16(f + 3 * j);
    s.play.flipper_state[j] = f[3 * j + 2];
    if (s.play.elements[j].sprite != nullptr) game_bitmap_frame_set(s.play.elements[j].sprite, s.play.elements[j].frame);
  }
  const std::uint8_t* v = f + 3 * s.play.flipper_count;
  s.play.x = static_cast<std::int32_t>(load_le32(v));
  s.play.y = static_cast<std::int32_t>(load_le32(v + 4));
  s.play.vx = static_cast<std::int32_t>(load_le32(v + 8));
  s.play.vy = static_cast<std::int32_t>(load_le32(v + 12));
  // Marks a ball on the plunger as placed, so launch_step goes straight on to waiting for the key.
  s.launch.placed = s.phase == PINBALL_ON_PLUNGER;
  if (s.ball != nullptr) game_object_pos_set(s.ball, game_pos((s.play.x >> 4) + 1, (-s.play.y) >> 4));
  view_follow();
  status_bar_draw();
  // Tells play_start that the table is already built; otherwise it would replace the continued
  // game with the chosen table.
  s.loaded = true;
  game_timer_period_set(kPlayPeriod);
  return true;
}

bool play_start() {
  game_timer_period_set(kPlayPeriod);
  if (s.loaded) return true;
  // After a new-game command the records are ready and only the table is missing; without one they
  // are made here.
  if (!s.running) new_game();
  if (!table_start(chosen_table())) return false;
  if (!status_start()) return false;
  game_redraw_request();
  return true;
}

// ---- screens ----

void game_over_step() {
  // Works in two passes. The first stores the score and shows the result; the second, on the next
  // tick or key, frees everything, discards the save and ends the game.
  if (s.game_state == PINBALL_OVER) {
    free_records();
    scene_clear();
    game_save_discard();
    game_end_request();
    return;
  }
  if (s.balls > 0) return;
  const std::uint32_t t = s.table_id;
  std::array<std::uint8_t, PINBALL_HISCORE_BYTES> rec{};
  std::uint32_t size = 0;
  std::vector<std::uint8_t> old;
  // A record of any other size is ignored, and the scores start from zeros.
  if (game_mode_record_read(&size, &old) && old.size() == PINBALL_HISCORE_BYTES) std::copy(old.begin(), old.end(), rec.begin());
  const std::uint32_t before_best = 0;
  (void)before_best;
  pinball_hiscores_update(rec.data(), t, s.score, random_int());
  game_mode_record_write(PINBALL_HISCORE_BYTES, rec.data());
  s.game_state = PINBALL_OVER;
  const std::uint32_t score = s.score;
  scene_clear();
  GameObject* root = game_root_layer();
  fail_if_null(game_bitmap_create(root, kModeDraw, game_pos(3, 9), g_pic.title, 1));
  fail_if_null(game_bitmap_create(root, kModeDraw, game_pos(10, 31), g_pic.logo_a, 1));
  fail_if_null(game_bitmap_create(root, kModeDraw, game_pos(58, 31), g_pic.logo_b, 1));
  fail_if_null(game_box_create(root, kModeDraw, game_pos(24, 48), 50, 8, 0, nullptr, 0, 0));
  game_score_panel(6, 0, score, 0);
  // The long period keeps the result on the screen for three seconds before the tick that closes
  // it.
  game_timer_period_set(3000);
  game_redraw_request();
}

const std::array<std::array<int, 2>, 6> kTitleBall = {{{43, 41}, {36, 35}, {38, 36}, {38, 36}, {38, 36}, {44, 55}}};

bool title_start() {
  free_records();
  scene_clear();
  // From here ticks go to title_step and any key ends the screen.
  s.game_state = PINBALL_TITLE;
  s.title_step = 0;
  GameObject* root = game_root_layer();
  for (int k = 0; k < 4; ++k) {
    s.covers[k] = game_bitmap_create(root, kModeDraw, game_pos(3 + 22 * k, 9), g_pic.cover, 1);
    if (s.covers[k] == nullptr) return false;
  }
  if (!game_bitmap_create(root, kModeDraw, game_pos(3, 9), g_pic.title, 1)) return false;
  if (!game_bitmap_create(root, kModeDraw, game_pos(10, 31), g_pic.logo_a, 1) ||
      !game_bitmap_create(root, kModeDraw, game_pos(58, 31), g_pic.logo_b, 1))
    return false;
  s.title_ball = game_bitmap_create(root, kModeDraw, game_pos(43, 41), g_pic.title_ball.data(), 3);
  s.spark_l = game_bitmap_create(root, GAME_MODE_HIDDEN, game_pos(16, 37), g_pic.spark, 1);
  s.spark_r = game_bitmap_create(root, GAME_MODE_HIDDEN, game_pos(64, 37), g_pic.spark, 1);
  if (s.title_ball == nullptr || s.spark_l == nullptr || s.spark_r == nullptr) return false;
  game_timer_period_set(230);
  game_redraw_request();
  return true;
}

void screen_end() {
  free_records();
  scene_clear();
  s.game_state = PINBALL_PLAYING;
  game_end_request();
}

void title_step() {
  // n counts the ticks from 0. Steps 1 to 4 each take away one cover while the ball jumps and a
  // spark flashes on the right for odd steps and on the left for even ones.
  const int n = s.title_step++;
  game_object_mode_set(s.spark_l, GAME_MODE_HIDDEN);
  game_object_mode_set(s.spark_r, GAME_MODE_HIDDEN);
  if (n < 6) game_object_pos_set(s.title_ball, game_pos(kTitleBall[n][0], kTitleBall[n][1]));
  if (n >= 2 && n <= 5) {
    game_bitmap_frame_set(s.title_ball, n == 5 ? 0 : (n % 2 ? 1 : 2));
    game_object_mode_set(n % 2 ? s.spark_r : s.spark_l, kModeDraw);
  }
  if (n == 6) game_object_mode_set(s.title_ball, GAME_MODE_HIDDEN);
  if (n >= 1 && n <= 4) game_object_mode_set(s.covers[n - 1], GAME_MODE_HIDDEN);
  // From step 5 on all four covers blink together, shown on odd steps and hidden on even ones.
  if (n >= 5)
    for (auto* c : s.covers) game_object_mode_set(c, n % 2 ? kModeDraw : GAME_MODE_HIDDEN);
  game_redraw_request();
  // Has to stay last, since it deletes the objects used above. Step 10 is the eleventh tick, so
  // the title lasts about 2.5 seconds.
  if (n >= 10) screen_end();
}

// Each of the three places is a table id followed by its best score, 8 bytes apart from byte 12. A
// table without a place gives 0.
std::uint32_t best_of(const std::uint8_t* rec, std::uint32_t t) {
  for (int k = 0; k < 3; ++k)
    if (load_le32(rec + 12 + 8 * k) == t) return load_le32(rec + 16 + 8 * k);
  return 0;
}

// The record as it was when the scores screen opened, kept so that scores_key can send it later.
// Without a record the bytes are zeros and the flag stays false.
std::array<std::uint8_t, PINBALL_HISCORE_BYTES> g_scores{};
bool g_scores_valid = false;

bool scores_start(const void* data) {
  free_records();
  scene_clear();
  s.game_state = PINBALL_SCORES;
  g_scores_valid = false;
  g_scores.fill(0);
  if (data != nullptr) {
    std::copy_n(static_cast<const std::uint8_t*>(data), PINBALL_HISCORE_BYTES, g_scores.begin());
    g_scores_valid = true;
  }
  const std::uint32_t t = chosen_table();
  const int w = GAME_SCREEN_WIDTH, h = GAME_SCREEN_HEIGHT;
  GameObject* root = game_root_layer();
  s.hole_obj = game_bitmap_create(root, kModeDraw, game_pos(w / 4 * 3 - 7, h / 2 - 9), g_pic.hole_anim.data(), 2);
  s.title_ball = game_bitmap_create(root, kModeDraw, game_pos(-2, h / 2 - 3), g_pic.ball, 1);
  if (s.hole_obj == nullptr || s.title_ball == nullptr) return false;
  s.score_ball = true;
  game_score_panel(6, 1, best_of(g_scores.data(), t), 0);
  // The latest score is shown only if it was made on the table now chosen; the best score above is
  // shown in either case.
  if (g_scores_valid && load_le32(g_scores.data() + 4) == t) game_score_panel(6, 0, load_le32(g_scores.data()), 0);
  game_timer_period_set(75);
  game_redraw_request();
  return true;
}

void scores_step() {
  if (!s.score_ball || s.title_ball == nullptr) return;
  const int w = GAME_SCREEN_WIDTH;
  // A whole number of pixels per tick. With a width of 96 it would be 67 / 20 = 3, and the ball
  // would go from -2 to 70, past the hole's left edge at 65, in 24 ticks.
  game_object_move(s.title_ball, (w / 4 * 3 - 5) / 20, 0);
  const int x = game_pos_x(game_object_pos_get(s.title_ball));
  const int hole_x = w / 4 * 3 - 7;
  if (x >= w / 2 && x < hole_x) game_bitmap_frame_set(s.hole_obj, 1);
  // The ball is deleted once it is 5 pixels inside the hole. Clearing the pointer and the flag
  // turns the remaining ticks into no-ops until a key closes the screen.
  if (x >= hole_x + 5) {
    game_bitmap_frame_set(s.hole_obj, 0);
    game_object_delete(s.title_ball);
    s.title_ball = nullptr;
    s.score_ball = false;
    game_timer_period_set(50);
  }
  game_redraw_request();
}

void scores_key(std::uint32_t key) {
  const std::uint32_t t = chosen_table();
  // Key 12 sends the latest score, together with the random number stored with it, if it belongs
  // to the chosen table. Every key then closes the screen.
  if (key == 12 && g_scores_valid && load_le32(g_scores.data() + 4) == t)
    game_score_submit(PINBALL_GAME_ID, t, 0, 0, load_le32(g_scores.data() + 8), load_le32(g_scores.data()));
  screen_end();
}

// Instruction pages: table 2 with a scripted hand on the keys.
bool page_start(std::uint32_t page) {
  // Pages 0 to 3 exist; a refusal here comes before the current records are reset.
  if (page > 3) return false;
  new_game();
  s.game_state = PINBALL_PAGE;
  s.page = page;
  s.page_ms = 0;
  s.page_stage = 0;
  if (!table_start(2) || !status_start()) return false;
  const int w = GAME_SCREEN_WIDTH, h = GAME_SCREEN_HEIGHT;
  GameObject* root = game_root_layer();
  // Pages 0 and 3 begin with the ball already in the field, while 1 and 2 begin on the plunger
  // with the keypad picture shown.
  if (page == 0 || page == 3) {
    s.phase = PINBALL_IN_PLAY;
    s.play.x = page == 0 ? 41 * 16 : 40 * 16;
    s.play.y = page == 0 ? -106 * 16 : -70 * 16;
    s.play.vx = page == 0 ? -10 : 0;
    s.play.vy = 0;
    ball_move(s.play.x, s.play.y);
  } else {
    s.hint = game_bitmap_create(root, kModeDraw, game_pos(w / 2 - 10, page == 1 ? h - 24 : 0), g_pic.keypad, 1);
    if (s.hint == nullptr) return false;
  }
  s.marker = game_bitmap_create(root, GAME_MODE_HIDDEN, 0, g_pic.key_marker, 1);
  if (s.marker == nullptr) return false;
  view_follow();
  game_timer_period_set(kPlayPeriod);
  game_redraw_request();
  return true;
}

void marker_at(int dx, int dy) {
  // The marker is placed relative to the keypad picture, so without that picture there is nothing
  // to point at.
  if (s.hint == nullptr || s.marker == nullptr) return;
  const std::uint32_t hp = game_object_pos_get(s.hint);
  game_object_pos_set(s.marker, game_pos(game_pos_x(hp) + dx, game_pos_y(hp) + dy));
  game_object_mode_set(s.marker, kModeFront);
}
void marker_off() {
  if (s.marker != nullptr) game_object_mode_set(s.marker, GAME_MODE_HIDDEN);
}
void hint_off() {
  if (s.hint != nullptr) game_object_delete(s.hint);
  s.hint = nullptr;
}
// Runs `once` the first tick a stage is entered.
bool stage(std::uint32_t n) {
  // page_stage only rises, so stage(1) is true once and false on later ticks, and a scripted key
  // is pressed a single time.
  if (s.page_stage >= n) return false;
  s.page_stage = n;
  return true;
}

// Each page is a script over the elapsed time. In stretches that do not call play_step the game
// stands still while the marker shows the next key.
bool page_step() {
  s.page_ms += kPlayPeriod;
  const std::uint32_t t = s.page_ms;
  bool ok = true;
  switch (s.page) {
    case 0:
      ok = play_step();
      // Once the ball is below row 124 the left flipper is swung; key_press ignores the repeats
      // while it is still rising.
      if (ok && s.play.y < -1984) key_press(1);
      if (t >= 2500) screen_end();
      break;
    case 1:
      if (t < 1000) ok = play_step();
      else if (t < 3000) {
        marker_at(8, 7);
        // Held for the 30 ticks from 1056 to 2970 ms: the first starts at power 40 and the other
        // 29 add 2 each, giving 98.
        s.key5_forced = true;
        ok = play_step();
      } else if (t < 3500) {
        // The game is paused here, so the release takes effect, and the ball leaves, with the
        // first play_step after 3500 ms.
        s.key5_forced = false;
        marker_off();
      } else if (t < 7000) {
        hint_off();
        ok = play_step();
      } else screen_end();
      break;
    case 2:
      if (t < 1000) ok = play_step();
      else if (t < 1500) marker_at(2, 2);
      else if (t < 2500) {
        // The press is an event without a key being held, so the flipper rises fully and then
        // comes down by itself.
        if (stage(1)) { marker_off(); key_press(1); }
        ok = play_step();
      } else if (t < 3000) marker_at(14, 2);
      else if (t < 4000) {
        if (stage(2)) { marker_off(); key_press(3); }
        ok = play_step();
      } else if (t >= 5000) {
        hint_off();
        screen_end();
      }
      break;
    default: {
      const int h = GAME_SCREEN_HEIGHT;
      // Creates the keypad beside the ball's present position if it is not there yet, so it can be
      // called on each tick.
      auto hint_on = [h]() {
        if (s.hint == nullptr)
          s.hint = game_bitmap_create(game_root_layer(), kModeDraw, game_pos((s.play.x >> 4) + 10, h / 2 - 12),
                                      g_pic.keypad, 1);
      };
      if (t < 500) ok = play_step();
      else if (t < 1000) { hint_on(); marker_at(14, 7); }
      else if (t < 1500) {
        // Removes the picture before play goes on. Page 3 shows a nudge to the right first and one
        // to the left after it.
        hint_off();
        if (stage(1)) { marker_off(); key_press(6); }
        ok = play_step();
      } else if (t < 2000) { hint_on(); marker_at(2, 7); }
      else {
        hint_off();
        if (stage(2)) { marker_off(); key_press(4); }
        ok = play_step();
        if (t >= 3000) screen_end();
      }
      break;
    }
  }
  game_redraw_request();
  return ok;
}

// ---- registration and challenges ----

std::uint32_t register_game() {
  if (!load_pictures()) return 0;
  // The chain stops at the first call that fails, and 0 is returned.
  const bool ok = game_register(PINBALL_GAME_ID, kTextName, 0, PINBALL_SAVE_MAX, 0) &&
                  game_challenge_types_register(kChallengeTypes, kChallengeMax, 1) &&
                  game_menu_item_add(kTextName, kItemKey, 1) && game_menu_mode_set(kItemKey, &kMode) &&
                  game_menu_option_add(kItemKey, kTextTable, 1, PINBALL_OPTION_TABLE, kTables, 2) &&
                  game_save_check_register(pinball_save_check);
  return ok ? 1 : 0;
}

bool name_text(const std::uint8_t* d, std::size_t size, std::vector<Ucs2Char>* out) {
  // The first byte is the number of characters, each 2 bytes with the high byte first, so {2, 0,
  // 65, 0, 66} gives 65, 66 and a closing 0. Data shorter than the count asks for is refused.
  if (d == nullptr || size < 1 || size < 1 + 2u * d[0]) return false;
  out->clear();
  for (std::size_t i = 0; i < d[0]; ++i) out->push_back(load_be16(d + 1 + 2 * i));
  out->push_back(0);
  return true;
}

std::uint32_t listed_add(const Ucs2Char* name, std::uint32_t id) {
  const std::uint32_t text = game_text_add(PINBALL_GAME_ID, name);
  if (text >= GAME_TEXTS_MAX) return 0;
  return game_option_value_add(PINBALL_GAME_ID, kItemKey, PINBALL_OPTION_TABLE, text, id);
}

std::uint32_t challenge_receive(const GameChallengeRecord* r) {
  std::vector<Ucs2Char> name;
  if (r == nullptr || !name_text(r->data, r->length, &name)) return 0;
  const std::size_t n = r->data[0];
  // The fields after the name move with its length: for 4 characters the id is at 9, the type at
  // 13, and at least 18 bytes are needed.
  if (r->length < 2 * n + 10 || r->data[2 * n + 5] != PINBALL_CHALLENGE_TYPE) return 0;
  // A table that cannot be played is refused here rather than offered in the menu.
  PinballTable check;
  if (!pinball_table_pictures_load() || !pinball_table_parse(r->data, r->length, &check)) return 0;
  const std::uint32_t id = load_be32(r->data + 2 * n + 1);
  if (!game_challenge_store(r->game_id, r->type, r->length, r->data)) return 0;
  std::uint32_t current = 0;
  // With a downloaded table chosen until now, the saved game is dropped before the new table is
  // listed and selected.
  if (game_value_get(PINBALL_GAME_ID, PINBALL_OPTION_TABLE, &current) && current > 3) game_save_discard();
  if (!listed_add(name.data(), id)) return 0;
  return game_option_set(PINBALL_GAME_ID, PINBALL_OPTION_TABLE, 1, kItemKey, id);
}

// A stored table listed at start-up: its name from the stored copy.
std::uint32_t stored_listed(const ChallengeStart* c) {
  if (c == nullptr || c->type != PINBALL_CHALLENGE_TYPE) return 0;
  std::vector<std::uint8_t> data;
  std::vector<Ucs2Char> name;
  // Just the name is checked at this point; the table itself is parsed by table_load when it is
  // played.
  if (!game_challenge_read(c->challenge_id, PINBALL_CHALLENGE_TYPE, &data) ||
      !name_text(data.data(), data.size(), &name))
    return 0;
  return listed_add(name.data(), c->challenge_id);
}

std::uint32_t stop() {
  switch (s.game_state) {
    case PINBALL_PLAYING:
      if (s.running && s.play.def != nullptr) {
        if (s.phase == PINBALL_IN_PLAY || s.phase == PINBALL_ON_PLUNGER) {
          // Taken before free_records, which empties the play state that the record is made from.
          const std::vector<std::uint8_t> r = save_record();
          const bool ok = game_save(static_cast<std::uint32_t>(r.size()), r.data()) != 0;
          free_records();
          scene_clear();
          return ok ? 1 : 0;
        }
        // Reached when the game is past its last ball, so there is nothing left to continue.
        game_save_discard();
      }
      free_records();
      scene_clear();
      return 1;
    case PINBALL_OVER:
      free_records();
      scene_clear();
      game_save_discard();
      return 1;
    // The title, scores and instruction pages leave an existing save alone.
    default:
      free_records();
      scene_clear();
      s.game_state = PINBALL_PLAYING;
      return 1;
  }
}

std::uint32_t dispatch(std::uint32_t command, std::uint32_t arg, void* data) {
  // Failures of an earlier command must not count against this one.
  s.step_ok = true;
  switch (command) {
    case GAME_CMD_TICK:
      switch (s.game_state) {
        // A tick before a table exists is accepted and does nothing.
        case PINBALL_PLAYING: return s.running && s.play.def != nullptr ? (play_step() ? 1 : 0) : 1;
        case PINBALL_SCORES: scores_step(); return 1;
        case PINBALL_PAGE: return page_step() ? 1 : 0;
        case PINBALL_TITLE: title_step(); return 1;
        default: game_over_step(); return 1;
      }
    case GAME_CMD_KEY_DOWN:
      switch (s.game_state) {
        case PINBALL_PLAYING:
          if (s.running && s.play.def != nullptr && s.phase != PINBALL_BALL_LOST) key_press(arg);
          return 1;
        case PINBALL_SCORES: scores_key(arg); return 1;
        case PINBALL_PAGE:
        case PINBALL_TITLE: screen_end(); return 1;
        default: game_over_step(); return 1;
      }
    case GAME_CMD_STOP: return stop();
    case GAME_CMD_REGISTER: return register_game();
    case GAME_CMD_LIST_ENTRY: return page_start(arg) ? 1 : 0;
    case GAME_CMD_NEW: return new_game() ? 1 : 0;
    case GAME_CMD_RECORD: return scores_start(data) ? 1 : 0;
    case GAME_CMD_PLAY: return play_start() ? 1 : 0;
    case GAME_CMD_CONTINUE: return continue_game(static_cast<const std::uint8_t*>(data), arg) ? 1 : 0;
    case GAME_CMD_TITLE: return title_start() ? 1 : 0;
    case GAME_CMD_CHALLENGE: return challenge_receive(static_cast<const GameChallengeRecord*>(data));
    case GAME_CMD_STORED_CHALLENGE: return stored_listed(static_cast<const ChallengeStart*>(data));
    default: return 1;
  }
}

}  // namespace

// Bytes 0 to 11 hold the latest score, its table and a random number; three pairs of table id and
// best score follow. Table 3 has its id at 20 and its score at 24. The caller provides the full
// record and writes it back.
void pinball_hiscores_update(std::uint8_t* rec, std::uint32_t t, std::uint32_t score, std::uint32_t random) {
  bool found = false;
  for (int k = 0; k < 3 && !found; ++k) {
    if (load_le32(rec + 12 + 8 * k) != t) continue;
    found = true;
    // An equal score is not a new best and gets the other tone.
    if (score > load_le32(rec + 16 + 8 * k)) {
      store_le32(rec + 16 + 8 * k, score);
      game_tone_play(kToneBest);
    } else {
      game_tone_play(kToneNotBest);
    }
  }
  if (!found) {
    // Tables 2 and 3 have places of their own; all others share the third, so a score on a
    // different downloaded table replaces the one there.
    const int slot = t == 2 ? 0 : t == 3 ? 1 : 2;
    store_le32(rec + 12 + 8 * slot, t);
    store_le32(rec + 16 + 8 * slot, score);
    game_tone_play(kToneBest);
  }
  store_le32(rec, score);
  store_le32(rec + 4, t);
  store_le32(rec + 8, random);
}

// Judges a record without touching the running game. The smallest size is tested first because the
// table id is read from the data, and the table pictures are loaded before the table is.
bool pinball_save_check(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < PINBALL_SAVE_FIXED || size > PINBALL_SAVE_MAX) return false;
  if (!pinball_table_pictures_load()) return false;
  PinballTable t;
  return table_load(load_le32(data), &t) && save_fields_sound(data, size, t);
}

PinballView pinball_view() {
  // The pointers lead into the live state, so what they show changes with the next command.
  return {&s.play,         s.game_state,     s.phase,          s.balls,        s.flippers_enabled,
          s.score,         s.launch.power,   s.launch.charging, s.launch.launched, s.nudge.count,
          s.popup.value,   s.field.data(),   s.status.data(),  s.table_id,     s.mult.data()};
}

// Scores a temporary element that is removed again. With 0 points the amount comes from the
// element type through score_element, which also paints the status bar and so needs the pictures
// loaded; otherwise the given points are added directly.
void pinball_score_add_for_test(std::uint32_t points, std::uint8_t type, std::uint8_t group) {
  PinballElement e;
  e.type = type;
  e.group = group;
  e.x = 10;
  e.y = 10;
  s.play.elements.push_back(e);
  const std::size_t i = s.play.elements.size() - 1;
  if (points == 0) score_element(s.play, i);
  else score_points(points, group);
  s.play.elements.pop_back();
}

std::uint32_t pinball_callback(std::uint32_t command, std::uint32_t arg, void* data) {
  const std::uint32_t r = dispatch(command, arg, data);
  // A 0 from registration or from a challenge is an ordinary refusal and leaves a running game as
  // it is. After other failures a half-built scene may be left, so it is cleared.
  if (r == 0 && command != GAME_CMD_REGISTER && command != GAME_CMD_CHALLENGE &&
      command != GAME_CMD_STORED_CHALLENGE) {
    free_records();
    scene_clear();
    // A failure to start play is reported by the 0 alone; a failing tick or another screen also
    // asks for the game to be ended.
    if (s.game_state != PINBALL_PLAYING || command == GAME_CMD_TICK) game_end_request();
    s.game_state = PINBALL_PLAYING;
  }
  return r;
}
