/*
 * Holds the collision outlines of the element types and the two built-in tables, and turns a
 * downloaded byte body into a PinballTable. The built-in data lives in one static object that
 * pinball_table_pictures_load fills; formats 0 and 1 of a body borrow a definition from it, so
 * parsing those fails until that load has succeeded. The other formats carry their own definition,
 * which the parsed table owns. Bytes pass through a Reader whose failure flag stays set, then
 * through the read_ helpers, and pinball_table_check has the last word before the caller gets the
 * table.
 */
#include "games/pinball/pinball_tables.h"

#include <string>

#include "games/engine/games_texts.h"
#include "port/byte_order.h"

namespace {

// In each outline the flags of a point belong to the segment that starts there, so n points make n
// - 1 segments and the last point's flags go unused. An outline closes only if its last point
// repeats the first, as here: 9 points, 8 segments.
constexpr PinballPoint kBumper[] = {{1, -3, 5}, {-3, 1, 1},  {-3, 7, 9}, {1, 11, 8}, {7, 11, 10},
                                    {11, 7, 2}, {11, 1, 6}, {7, -3, 4}, {1, -3, 0}};
// Frame 0 at rest; the tip rises with each frame about the pivot (point 0).
constexpr PinballPoint kFlipper[PINBALL_FLIPPER_FRAMES][5] = {
    {{5, 0, 6}, {15, 10, 6}, {16, 14, 10}, {11, 17, 9}, {0, 12, 0}},
    {{5, 0, 6}, {15, 6, 6}, {17, 10, 10}, {12, 13, 9}, {0, 12, 0}},
    {{5, 0, 6}, {15, 2, 6}, {17, 6, 10}, {12, 9, 9}, {0, 10, 0}},
    {{5, 0, 6}, {15, -2, 6}, {17, 2, 10}, {13, 5, 9}, {0, 8, 0}},
    {{5, 0, 6}, {15, -5, 6}, {17, -1, 10}, {13, 2, 9}, {0, 6, 0}}};
constexpr PinballPoint kDrop[] = {{-2, -2, 4}, {9, -2, 2}, {9, 9, 8}, {-2, 9, 1}, {-2, -2, 0}};
constexpr PinballPoint kStandup[] = {{-1, -2, 5}, {-3, 0, 1}, {-3, 7, 9}, {-1, 9, 9}, {4, 10, 10}, {8, 9, 10},
                                     {10, 7, 2},  {10, 0, 6}, {8, -2, 6}, {3, -3, 5}, {-1, -2, 0}};
constexpr PinballPoint kSaucer[] = {{5, 2, 4}, {7, 2, 2}, {7, 7, 8}, {5, 7, 0}};
// The shape of kSaucer moved 2 pixels to the left, with the same number of points, so the segment
// count in kTypes holds for both.
constexpr PinballPoint kSaucer2[] = {{3, 2, 4}, {5, 2, 2}, {5, 7, 8}, {3, 7, 0}};
constexpr PinballPoint kSling[] = {{14, 39, 9}, {-2, 23, 1}, {-2, 0, 5}, {1, -2, 4},
                                   {6, -2, 6},  {8, 0, 2},   {8, 15, 6}, {18, 25, 0}};
constexpr PinballPoint kGate[] = {{0, 0, 4}, {2, 0, 0}};
constexpr PinballPoint kKicker[] = {{0, -2, 4}, {5, -2, 6}, {10, 6, 2}, {10, 10, 10}, {9, 12, 8},
                                    {4, 12, 9}, {-2, 6, 1}, {-2, 1, 5}, {0, -2, 0}};
constexpr PinballPoint kPost[] = {{2, -4, 6}, {8, 2, 2}, {8, 6, 10}, {2, 12, 0}};
constexpr PinballPoint kHole[] = {{5, 5, 4}, {9, 5, 2}, {9, 9, 8}, {5, 9, 1}, {5, 5, 0}};
constexpr PinballPoint kKickback[] = {{0, 0, 4}, {5, 0, 0}};

// Indexed by element type, so the order of the rows must follow the type numbers. The first value
// is the segment count and must stay one below the number of points in the outline: kSling has 8
// points and 7 segments. A larger count would read past the array. The flipper row names only the
// rest frame; pinball_flipper_polygon gives the others.
constexpr std::array<PinballElementType, PINBALL_TYPE_COUNT> kTypes = {{
    {8, kBumper, 19, 19, 128},
    {4, kFlipper[0], 14, 14, 24},
    {0, nullptr, 4, 4, 64},
    {4, kDrop, 9, 9, 50},
    {10, kStandup, 8, 8, 64},
    {3, kSaucer, 8, 5, 64},
    {8, kBumper, 5, 5, 64},
    {7, kSling, 24, 38, 50},
    {1, kGate, 2, 1, 64},
    {8, kKicker, 9, 11, 50},
    {3, kPost, 6, 9, 50},
    {4, kHole, 15, 15, 64},
    {1, kKickback, 6, 16, 64},
}};
constexpr PinballElementType kNoType = {0, nullptr, 0, 0, 50};

// Lets the tables below be written as plain ints. The casts cut silently, so coordinates must fit
// 16 bits and flags 8.
std::vector<PinballPoint> points(std::initializer_list<std::array<int, 3>> l) {
  std::vector<PinballPoint> v;
  for (const auto& p : l)
    v.push_back({static_cast<std::int16_t>(p[0]), static_cast<std::int16_t>(p[1]), static_cast<std::uint8_t>(p[2])});
  return v;
}

// The two flippers come first because pinball_table_check wants the first flipper_count entries,
// and no others, to be flippers. The last argument is 2 for the right-hand element of each pair
// and 0 for the left-hand one.
std::vector<PinballEntry> standard_elements() {
  return {{nullptr, pinball_code(PB_FLIPPER, 23, 126, 0, 0)}, {nullptr, pinball_code(PB_FLIPPER, 47, 126, 0, 2)},
          {nullptr, pinball_code(PB_WALLS, 0, 0)},            {nullptr, pinball_code(PB_SLINGSHOT, 10, 101, 0, 0)},
          {nullptr, pinball_code(PB_SLINGSHOT, 50, 101, 0, 2)}, {nullptr, pinball_code(PB_KICKER, 22, 108, 0, 0)},
          {nullptr, pinball_code(PB_KICKER, 53, 108, 0, 2)},   {nullptr, pinball_code(PB_KICKBACK, 4, 124, 0, 0)}};
}

// The members point at each other: the second definition at ramp, the extras at entries of
// sprites. Parsed tables may point into defs too. The object must therefore stay where it is, and
// the arrays must not become containers that move their items.
struct Builtins {
  bool loaded = false;
  PinballRamp ramp;
  std::array<PinballTableDef, 2> defs;
  std::array<PinballBuiltin, 2> tables;
  std::array<PinballSprite, 7> sprites{};
};
Builtins g_b;

// Only ever clears *ok, so the caller starts it at true and can fetch a whole series of pictures
// before looking at it once.
const GameFrame* pic(const char* name, bool* ok) {
  const GameFrame* f = games_picture(name);
  if (f == nullptr) *ok = false;
  return f;
}

// ---- reading a downloaded body ----

struct Reader {
  const std::uint8_t* d;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;
  // Checks for n more bytes without consuming them. Since at never passes size, the subtraction
  // cannot wrap, which at + n could for a large n. After one failure every later call fails too,
  // and the read methods return 0, so callers may read several fields and test ok once.
  bool has(std::size_t n) {
    if (!ok || n > size - at) ok = false;
    return ok;
  }
  std::uint8_t u8() { return has(1) ? d[at++] : 0; }
  std::int16_t s16() {
    if (!has(2)) return 0;
    const auto v = static_cast<std::int16_t>(load_be16(d + at));
    at += 2;
    return v;
  }
  // Goes through the signed read and back with the bits unchanged: bytes FF F6 are -10 from s16
  // and 65526 here.
  std::uint16_t u16() { return static_cast<std::uint16_t>(s16()); }
  std::uint32_t u32() {
    if (!has(4)) return 0;
    const std::uint32_t v = load_be32(d + at);
    at += 4;
    return v;
  }
};

// A byte holds a column of 8 rows in format 1 and of 4 rows in format 2, and a partly filled last
// page counts in full. A picture 10 wide and 17 high needs 10 x 3 = 30 bytes in format 1 and 10 x
// 5 = 50 in format 2.
std::size_t picture_bytes(std::uint16_t w, std::uint16_t h, std::uint32_t format) {
  const std::size_t rows_per_page = format == 2 ? 4 : 8;
  return static_cast<std::size_t>(w) * ((h + rows_per_page - 1) / rows_per_page);
}

// Reads a header and up to two planes, image then mask. The table owns both the frame and its
// bytes, so *out is valid only as long as the table is, and it is set only on success. A failure
// can leave planes already read in t, which the parser then discards with the whole table.
bool read_picture(Reader& r, PinballTable* t, const GameFrame** out) {
  auto f = std::make_unique<GameFrame>();
  f->width = r.u16();
  f->height = r.u16();
  f->format = r.u32();
  f->reserved = r.u32();
  f->and_flag = 0;
  if (!r.ok || f->width == 0 || f->height == 0 || f->width > 255 || f->height > 255 ||
      (f->format != 1 && f->format != 2))
    return false;
  const std::size_t need = picture_bytes(f->width, f->height, f->format);
  for (int plane = 0; plane < 2; ++plane) {
    const std::uint16_t len = r.u16();
    if (!r.ok) return false;
    // Only the mask may be left out, by a length of 0. An image length of 0 fails the next test,
    // because need is at least 1.
    if (len == 0 && plane == 1) break;
    // A plane shorter than the picture would be read past its end when drawn.
    if (len < need || !r.has(len)) return false;
    // A plane may be longer than needed: the surplus is not kept, but the position still moves on
    // by the full len so that the next field is read from the right place.
    t->bytes.emplace_back(r.d + r.at, r.d + r.at + need);
    r.at += len;
    (plane == 0 ? f->bits : f->mask) = t->bytes.back().data();
  }
  *out = f.get();
  t->frames.push_back(std::move(f));
  return true;
}

bool read_point(Reader& r, PinballPoint* p) {
  p->x = r.s16();
  p->y = r.s16();
  // Only the four low bits are kept, the same range the built-in outlines use.
  p->flags = static_cast<std::uint8_t>(r.u8() & 15);
  return r.ok;
}

// Appends count entries to *out. A body with sprites must have defined at least one, even when
// count is 0 or no entry uses one.
bool read_elements(Reader& r, std::size_t count, bool with_sprites, const std::vector<const PinballSprite*>& sprites,
                   std::vector<PinballEntry>* out) {
  if (with_sprites && sprites.empty()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    // Declarators are evaluated from left to right, which fixes the byte order. Moving these reads
    // into the arguments of pinball_code would leave their order to the compiler.
    const std::uint8_t type = r.u8(), x = r.u8(), y = r.u8(), sg = r.u8();
    // The fourth byte packs two values: 0x21 gives 1 as the fourth argument and 2 as the fifth.
    PinballEntry e{nullptr, pinball_code(type, x, y, sg & 15, sg >> 4)};
    if (with_sprites) {
      const std::uint8_t s = r.u8();
      // With the PINBALL_NO_SPRITE bit set the entry keeps its null sprite and the other bits are
      // ignored; otherwise the byte is an index that must lie within the list.
      if ((s & PINBALL_NO_SPRITE) == 0) {
        if (s >= sprites.size()) return false;
        e.sprite = sprites[s];
      }
    }
    if (!r.ok) return false;
    out->push_back(e);
  }
  return true;
}

// One count serves both lists: k pictures, then k sprites. Each sprite names its picture by index,
// so several may share one. All pictures have to be read first, as a sprite may refer to any of
// them. The table owns the sprites one by one on the heap, so the pointers handed out in *sprites
// survive the growth of its list.
bool read_pictures_and_sprites(Reader& r, PinballTable* t, std::vector<const PinballSprite*>* sprites) {
  const std::uint8_t k = r.u8();
  std::vector<const GameFrame*> pics;
  for (std::size_t i = 0; i < k; ++i) {
    const GameFrame* f = nullptr;
    if (!read_picture(r, t, &f)) return false;
    pics.push_back(f);
  }
  for (std::size_t i = 0; i < k; ++i) {
    const auto dx = static_cast<std::int8_t>(r.u8()), dy = static_cast<std::int8_t>(r.u8());
    const std::uint8_t index = r.u8();
    if (!r.ok || index >= k) return false;
    t->sprites.push_back(std::make_unique<PinballSprite>(PinballSprite{pics[index], dx, dy}));
    sprites->push_back(t->sprites.back().get());
  }
  return r.ok;
}

bool read_definition(Reader& r, PinballTable* t, bool with_sprites, const std::vector<const PinballSprite*>& sprites) {
  auto def = std::make_unique<PinballTableDef>();
  const std::uint8_t p = r.u8();
  for (std::size_t i = 0; i < p && r.ok; ++i) {
    PinballPoint pt{};
    if (!read_point(r, &pt)) return false;
    def->walls.push_back(pt);
  }
  def->flipper_count = r.u8();
  const std::uint16_t standard = r.u16();
  // Standard elements never carry a sprite byte, whatever the format; only the extras below may.
  if (!r.ok || !read_elements(r, standard & 0xFF, false, sprites, &def->standard)) return false;
  if ((standard >> 8) != 0) return false;  // a count the 8-bit field cannot hold
  if (!read_picture(r, t, &def->picture)) return false;
  def->entry_x = r.s16();
  def->entry_y = r.s16();
  const std::uint8_t c = r.u8();
  if (!r.ok || !read_elements(r, c, with_sprites, sprites, &t->extra)) return false;
  t->def = def.get();
  // Moving the unique_ptr leaves the definition at the same address, so the pointer stored in
  // t->def just before stays good, also when the whole table is moved later.
  t->own_def = std::move(def);
  return true;
}

// Must run after read_definition, because the ramp is hooked into t->own_def, which is null until
// then.
bool read_ramp(Reader& r, PinballTable* t) {
  auto ramp = std::make_unique<PinballRamp>();
  const std::uint8_t n = r.u8();
  for (std::size_t i = 0; i < n && r.ok; ++i) {
    const std::int16_t x = r.s16(), y = r.s16();
    ramp->path.push_back({x, y});
  }
  const std::uint8_t q = r.u8();
  for (std::size_t i = 0; i < q && r.ok; ++i) {
    PinballPoint pt{};
    if (!read_point(r, &pt)) return false;
    ramp->collision.push_back(pt);
  }
  if (!r.ok || !read_picture(r, t, &ramp->picture)) return false;
  ramp->origin_x = r.s16();
  ramp->origin_y = r.s16();
  ramp->deceleration = r.u8();
  ramp->acceleration = r.u8();
  ramp->crest = r.u8();
  ramp->entry_segment = r.u8();
  if (!r.ok) return false;
  t->own_def->ramp = ramp.get();
  t->own_ramp = std::move(ramp);
  return true;
}

// Refuses two equal neighbouring points, which would make a segment of no length. A closed outline
// still passes, since its first and last points are not neighbours. Walls may be a single point,
// meaning no segments at all; the ramp's outline needs at least two.
bool polyline_sound(const std::vector<PinballPoint>& pts, bool need_segment) {
  if (pts.size() < (need_segment ? 2u : 1u)) return false;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    if (pts[i].x == pts[i + 1].x && pts[i].y == pts[i + 1].y) return false;
  return true;
}

bool entry_sound(const PinballEntry& e) {
  const std::uint8_t type = e.code & 0xFF;
  return type < PINBALL_TYPE_COUNT || type == PB_WALLS;
}

}  // namespace

// An unknown type gets a row with no segments, a null outline and no size, so callers can loop
// over the segment count without a special case.
const PinballElementType& pinball_type(std::uint8_t type) {
  return type < PINBALL_TYPE_COUNT ? kTypes[type] : kNoType;
}
// A frame past the last one gives the fully raised outline.
const PinballPoint* pinball_flipper_polygon(std::uint32_t frame) {
  return kFlipper[frame < PINBALL_FLIPPER_FRAMES ? frame : PINBALL_FLIPPER_FRAMES - 1];
}
const PinballPoint* pinball_saucer_polygon_side2() { return kSaucer2; }

// Does nothing once it has succeeded. If a picture is missing, the tables are still filled in,
// with null for that picture, but loaded stays false and the next call does it all again. That is
// why each list is assigned before anything is pushed onto it: a second run replaces the contents
// instead of doubling them.
bool pinball_table_pictures_load() {
  if (g_b.loaded) return true;
  bool ok = true;
  Builtins& b = g_b;
  b.ramp.path = {{1, 42}, {1, 41}, {1, 40}, {1, 39}, {1, 38}, {1, 37}, {1, 36}, {1, 35}, {1, 34}, {1, 33},
                 {1, 32}, {2, 31}, {2, 30}, {2, 29}, {2, 28}, {2, 27}, {2, 26}, {2, 25}, {2, 24}, {3, 23},
                 {3, 22}, {4, 21}, {4, 20}, {5, 18}, {6, 16}, {7, 15}, {8, 13}, {9, 12}, {10, 11}, {11, 10},
                 {12, 9}, {13, 8}, {14, 7}, {15, 6}, {16, 6}, {17, 5}, {18, 5}, {19, 4}, {20, 3}, {22, 2},
                 {24, 1}};
  // The level stretch along the top, 16 points at y = 1, joins the climb ending at (24, 1) to the
  // descent starting at (41, 2).
  for (std::int16_t x = 25; x <= 40; ++x) b.ramp.path.push_back({x, 1});
  for (const auto& p : std::initializer_list<PinballPathPoint>{
           {41, 2}, {42, 2}, {43, 2}, {44, 3}, {45, 3}, {46, 3}, {47, 4}, {48, 4}, {49, 5}, {50, 7}, {50, 8},
           {50, 9}, {50, 10}, {49, 11}, {49, 12}, {48, 13}, {47, 14}, {46, 15}, {45, 16}, {44, 17}, {43, 18}})
    b.ramp.path.push_back(p);
  b.ramp.collision = points({{-1, 48, 9}, {0, 51, 9},  {1, 52, 8},   {3, 52, 10},  {4, 51, 2},  {4, 50, 6},
                             {2, 44, 10}, {5, 42, 9},  {8, 48, 9},   {10, 49, 8},  {13, 49, 10}, {14, 47, 6},
                             {12, 40, 2}, {12, 27, 10}, {20, 14, 10}, {29, 10, 10}, {39, 9, 9},  {45, 10, 1},
                             {45, 12, 5}, {40, 17, 9}, {43, 20, 10}, {45, 18, 9},  {48, 19, 1}, {48, 22, 8},
                             {53, 22, 10}, {59, 15, 10}, {60, 7, 0}});
  b.ramp.picture = pic("pinball_ramp", &ok);
  b.ramp.origin_x = 6;
  b.ramp.origin_y = 3;
  b.ramp.deceleration = 4;
  b.ramp.acceleration = 2;
  b.ramp.crest = 30;
  // Segment 6 runs from (2, 44) to (5, 42). Its ends differ in x, as pinball_table_check demands
  // of a downloaded ramp, so this index must be looked at again whenever points are added before
  // it.
  b.ramp.entry_segment = 6;

  PinballTableDef& d0 = b.defs[0];
  // Starts at (22, 142) and ends at (61, 142) without a segment between the two, which leaves the
  // bottom open. The second table does the same.
  d0.walls = points({{22, 142, 6}, {6, 126, 2}, {6, 101, 10}, {9, 96, 2},  {9, 87, 6},   {6, 82, 2},
                     {6, 66, 10},  {8, 64, 2},  {8, 26, 6},   {4, 20, 2},  {4, 14, 10},  {13, 5, 8},
                     {30, 5, 9},   {38, 12, 8}, {46, 12, 10}, {53, 5, 8},  {70, 5, 9},   {79, 14, 1},
                     {79, 22, 5},  {72, 35, 1}, {72, 41, 9},  {75, 45, 1}, {75, 64, 9},  {77, 66, 1},
                     {77, 82, 5},  {74, 87, 1}, {74, 96, 9},  {77, 101, 1}, {77, 126, 5}, {61, 142, 0}});
  d0.standard = standard_elements();
  d0.picture = pic("pinball_table_0", &ok);
  d0.entry_x = 80;
  d0.entry_y = 18;
  // Has to equal the number of flippers at the head of standard_elements.
  d0.flipper_count = 2;
  PinballTableDef& d1 = b.defs[1];
  d1.ramp = &b.ramp;
  d1.walls = points({{22, 142, 6}, {6, 126, 2}, {6, 92, 6},   {5, 91, 2},   {5, 29, 10},  {18, 11, 10},
                     {35, 3, 8},   {49, 3, 9},  {66, 11, 9},  {72, 22, 9},  {73, 34, 9},  {78, 42, 1},
                     {78, 92, 5},  {77, 93, 1}, {77, 126, 5}, {61, 142, 0}});
  d1.standard = standard_elements();
  d1.picture = pic("pinball_table_1", &ok);
  d1.entry_x = 75;
  d1.entry_y = 27;
  d1.flipper_count = 2;

  auto& s = b.sprites;
  s[0] = {pic("pinball_bumper_cap", &ok), -1, 0};
  s[1] = {pic("pinball_post_cap", &ok), -4, -4};
  s[2] = {pic("pinball_bumper_cap", &ok), -1, -6};
  s[3] = {pic("pinball_bumper_cap", &ok), -16, -1};
  s[4] = {pic("pinball_hole_cap_small", &ok), -4, 3};
  s[5] = {pic("pinball_hole_cap", &ok), 0, -9};
  s[6] = s[5];
  PinballBuiltin& t2 = b.tables[0];
  t2.id = 2;
  t2.option_text = 4054;
  t2.extra = {{&s[0], pinball_code(PB_BUMPER, 27, 86)},
              {nullptr, pinball_code(PB_BUMPER, 56, 43)},
              {nullptr, pinball_code(PB_BUMPER, 23, 33)},
              {&s[1], pinball_code(PB_POST, 75, 49, 1, 2)},
              {nullptr, pinball_code(PB_POST, 3, 73, 1)}};
  for (auto [x, y] : {std::pair{39, 109}, {41, 98}, {47, 89}, {56, 83}, {66, 85}})
    t2.extra.push_back({nullptr, pinball_code(PB_LIGHT, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 3)});
  t2.decorations = {PinballSprite{pic("pinball_deco_a", &ok), 2, 48}, PinballSprite{pic("pinball_deco_b", &ok), 29, 17}};
  PinballBuiltin& t3 = b.tables[1];
  t3.id = 3;
  t3.option_text = 4055;
  t3.extra = {{&s[2], pinball_code(PB_BUMPER, 52, 66)},
              {&s[3], pinball_code(PB_BUMPER, 54, 47)},
              {nullptr, pinball_code(PB_POST, 3, 76, 1)},
              {nullptr, pinball_code(PB_POST, 75, 81, 1, 2)}};
  for (auto [x, y] : {std::pair{12, 88}, {22, 86}, {31, 92}, {37, 101}, {39, 112}})
    t3.extra.push_back({nullptr, pinball_code(PB_LIGHT, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 2)});
  t3.extra.push_back({&s[4], pinball_code(PB_HOLE, 46, 84, 3)});
  t3.extra.push_back({&s[5], pinball_code(PB_HOLE, 39, 24, 4)});
  t3.extra.push_back({&s[6], pinball_code(PB_HOLE, 22, 35, 5)});
  // There is just one decoration here. The second slot gets a null picture directly, not through
  // pic, so it does not count as a failed load.
  t3.decorations = {PinballSprite{pic("pinball_deco_c", &ok), -1, 48}, PinballSprite{nullptr, 0, 0}};
  b.loaded = ok;
  return ok;
}

const PinballTableDef& pinball_builtin_def(std::size_t index) { return g_b.defs[index < 2 ? index : 1]; }

// Sets *row only when the id is found; row may be null.
const PinballBuiltin* pinball_builtin_find(std::uint32_t id, int* row) {
  for (std::size_t i = 0; i < g_b.tables.size(); ++i)
    if (g_b.tables[i].id == id) {
      if (row != nullptr) *row = static_cast<int>(i);
      return &g_b.tables[i];
    }
  return nullptr;
}

// Needs a non-null t.def. The ramp counts as one element.
std::size_t pinball_table_element_count(const PinballTable& t) {
  return t.extra.size() + t.def->standard.size() + (t.def->ramp != nullptr ? 1 : 0);
}

// The rules a parsed table must meet before play. The definition's pointer is tested first because
// everything after it reads through it.
bool pinball_table_check(const PinballTable& t) {
  const PinballTableDef* d = t.def;
  // The loop below sees only entries that exist, so without the size test a count of 3 would pass
  // with just two flippers in the list.
  if (d == nullptr || d->picture == nullptr || d->flipper_count > d->standard.size()) return false;
  if (!polyline_sound(d->walls, false)) return false;
  for (std::size_t i = 0; i < d->standard.size(); ++i) {
    const std::uint8_t type = d->standard[i].code & 0xFF;
    // Both sides must agree: entries below flipper_count are flippers, the rest are not. Extras
    // may not be flippers either, so a flipper's element number is always below the count.
    if (!entry_sound(d->standard[i]) || (i < d->flipper_count) != (type == PB_FLIPPER)) return false;
  }
  for (const auto& e : t.extra)
    if (!entry_sound(e) || (e.code & 0xFF) == PB_FLIPPER) return false;
  if (d->ramp != nullptr) {
    const PinballRamp& r = *d->ramp;
    // A segment needs the point after it as well, so entry segment 6 takes at least 8 collision
    // points.
    if (r.picture == nullptr || r.path.size() < 2 || !polyline_sound(r.collision, true) ||
        r.entry_segment + 1u >= r.collision.size())
      return false;
    // The ramp's entry is met at its crossing point, which takes the segment's slope.
    if (r.collision[r.entry_segment].x == r.collision[r.entry_segment + 1u].x) return false;
  }
  const std::size_t elements = pinball_table_element_count(t);
  // Leaves just the extras. The second built-in table has 12 extras, 8 standard elements and a
  // ramp, 21 in all, so n is 12 and its saved state takes 2 x 12 + 3 x 2 = 30 bytes on top of the
  // fixed part.
  const std::size_t n = elements - d->standard.size() - (d->ramp != nullptr ? 1 : 0);
  // Hit lists store an element's number in 8 bits, hence the limit of 255.
  return elements <= 255 && PINBALL_SAVE_FIXED + 2 * n + 3 * d->flipper_count <= PINBALL_SAVE_MAX;
}

// Builds the table in a local and moves it out at the end, so a refused body leaves *out empty,
// not half filled or holding its earlier contents. Bytes left over after the last field are not an
// error.
bool pinball_table_parse(const std::uint8_t* data, std::size_t size, PinballTable* out) {
  *out = PinballTable{};
  PinballTable t;
  Reader r{data, size};
  const std::uint8_t n = r.u8();
  // The body opens with n two-byte units that are skipped. The check has to come before the
  // position moves, or at could pass size and break the subtraction in has.
  if (!r.has(2u * n)) return false;
  r.at += 2u * n;
  t.id = r.u32();
  const std::uint8_t type = r.u8();
  r.u16();
  const std::uint16_t format = r.u16();
  if (!r.ok || type != PINBALL_CHALLENGE_TYPE || format > PINBALL_BODY_FORMAT_LAST) return false;
  std::vector<const PinballSprite*> sprites;
  // Formats 0 and 1 put extras on a built-in table, 1 with its own pictures. From 2 up the body
  // defines the table: 3 and 5 add pictures, 4 and 5 add a ramp.
  if (format <= 1) {
    const std::uint8_t index = r.u8();
    if (!r.ok || index >= 2) return false;
    if (!g_b.loaded) return false;
    // Borrowed, not copied: own_def stays empty and the table relies on the built-in data
    // remaining in place.
    t.def = &g_b.defs[index];
    if (format == 1 && !read_pictures_and_sprites(r, &t, &sprites)) return false;
    const std::uint8_t c = r.u8();
    if (!r.ok || !read_elements(r, c, format == 1, sprites, &t.extra)) return false;
  } else {
    const bool pictures = format == 3 || format == 5;
    if (pictures && !read_pictures_and_sprites(r, &t, &sprites)) return false;
    if (!read_definition(r, &t, pictures, sprites)) return false;
    if (format >= 4 && !read_ramp(r, &t)) return false;
  }
  if (!r.ok || !pinball_table_check(t)) return false;
  *out = std::move(t);
  return true;
}
