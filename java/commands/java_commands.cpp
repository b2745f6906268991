#include "java/commands/java_commands.h"

#include <algorithm>
#include <cstring>

#include "java/gfx/java_gfx.h"
#include "java/screen/java_screen.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/text/bidi.h"
#include "platform/drivers/device_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

namespace {

// Rank by type 1..9 (index 0 unused): the first command, then the rest.
constexpr std::array<int, 10> kRankFirst = {JAVA_COMMAND_RANK_OTHER, 7, 3, 2, 5, 8, 1, 4, 6, 9};
constexpr std::array<int, 10> kRankRest = {JAVA_COMMAND_RANK_OTHER, 6, 8, 4, 3, 7, 2, 9, 5, 1};

JavaCommand* g_list = nullptr;
std::size_t g_count = 0;
std::int32_t g_left = JAVA_SOFTKEY_NONE;
std::int32_t g_right = JAVA_SOFTKEY_NONE;
JavaMenuState g_menu;

constexpr int kTitleFace = 0, kTitleStyle = 0, kTitleSize = JAVA_SIZE_SMALL;
constexpr int kItemFace = 0, kItemStyle = 0, kItemSize = JAVA_SIZE_MEDIUM;
constexpr int kItemX = 2;
constexpr int kRowGap = 2;  // rows lie an item height plus this apart

bool negative(int type) {
  return type == JAVA_COMMAND_BACK || type == JAVA_COMMAND_CANCEL || type == JAVA_COMMAND_STOP ||
         type == JAVA_COMMAND_EXIT;
}

// The language package's text by id (its first max characters).
std::u16string resource_text(std::uint16_t id, std::size_t max) {
  const auto* t = static_cast<const Ucs2Char*>(text_resolve(text_ref(id), text_language(), true));
  std::u16string out;
  for (std::size_t i = 0; t != nullptr && t[i] != 0 && out.size() < max; ++i) out.push_back(static_cast<char16_t>(t[i]));
  return out;
}

const std::uint16_t* u16(const std::u16string& s) { return reinterpret_cast<const std::uint16_t*>(s.data()); }

void label_set(int which, const std::uint16_t* text, std::size_t length) { java_softkey_label_set(which, text, length); }

void label_of_command(int which, const JavaCommand& c) { label_set(which, c.label, java_command_length_of(c)); }

void label_text(int which, std::uint16_t id) {
  const std::u16string t = resource_text(id, JAVA_COMMAND_LABEL_MAX);
  label_set(which, u16(t), t.size());
}

const JavaCommand* by_id(std::int32_t id) {
  for (std::size_t i = 0; i < g_count; ++i)
    if (java_command_id_of(g_list[i]) == id) return &g_list[i];
  return nullptr;
}

int usable_height() {
  int h = JAVA_SCREEN_HEIGHT;
  java_display_caps(nullptr, &h, nullptr, nullptr, nullptr);
  return h;
}

void assign() {
  g_left = g_right = JAVA_SOFTKEY_NONE;
  label_set(0, nullptr, 0);
  label_set(1, nullptr, 0);
  if (g_count == 0 || g_list == nullptr) return;
  const JavaCommand& first = g_list[0];
  const bool right = g_count >= 3 || negative(java_command_type_of(first));
  const int side = right ? 1 : 0, other = 1 - side;
  (right ? g_right : g_left) = java_command_id_of(first);
  label_of_command(side, first);
  std::int32_t& rest = right ? g_left : g_right;
  if (g_count >= 3) {
    rest = JAVA_SOFTKEY_MENU_OPEN;
    label_text(other, JAVA_TEXT_MENU);
  } else if (g_count == 2) {
    rest = java_command_id_of(g_list[1]);
    label_of_command(other, g_list[1]);
  }
}

// Lower first: rank, then priority, then index.
template <typename Rank>
bool before(const JavaCommand& a, const JavaCommand& b, Rank rank) {
  const int ra = rank(java_command_type_of(a)), rb = rank(java_command_type_of(b));
  if (ra != rb) return ra < rb;
  if (a.priority != b.priority) return a.priority < b.priority;
  return a.index < b.index;
}

void menu_repaint() {
  if (g_menu.open) java_menu_paint();
}

void rewrite(JavaNativeEvent* e, std::int32_t kind, std::int32_t value) {
  e->kind = kind;
  e->value = value;
}

}  // namespace

int java_command_rank_first(int type) {
  return type >= 1 && type < static_cast<int>(kRankFirst.size()) ? kRankFirst[type] : JAVA_COMMAND_RANK_OTHER;
}
int java_command_rank_rest(int type) {
  return type >= 1 && type < static_cast<int>(kRankRest.size()) ? kRankRest[type] : JAVA_COMMAND_RANK_OTHER;
}

JavaCommand* java_commands_build(const JavaCommandSpec* specs, std::size_t count, bool* ok) {
  *ok = true;
  if (count == 0) return nullptr;
  auto* list = static_cast<JavaCommand*>(os_mem_alloc_nowait(count * sizeof(JavaCommand)));
  if (list == nullptr) {
    *ok = false;
    return nullptr;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const JavaCommandSpec& s = specs[i];
    const std::size_t n = std::min(s.label.size(), JAVA_COMMAND_LABEL_MAX);
    auto* label = static_cast<std::uint16_t*>(os_mem_alloc_nowait((n + 1) * sizeof(std::uint16_t)));
    if (label == nullptr) {
      java_commands_list_free(list, i);
      *ok = false;
      return nullptr;
    }
    std::memcpy(label, s.label.data(), n * sizeof(std::uint16_t));
    label[n] = 0;
    list[i] = {static_cast<std::int32_t>(i), s.priority, label, java_command_pack(n, s.type, s.id)};
  }
  if (count > 1) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < count; ++i)
      if (before(list[i], list[best], java_command_rank_first)) best = i;
    std::swap(list[0], list[best]);
  }
  if (count > 2)
    std::sort(list + 1, list + count,
              [](const JavaCommand& a, const JavaCommand& b) { return before(a, b, java_command_rank_rest); });
  return list;
}

void java_commands_list_free(JavaCommand* list, std::size_t count) {
  if (list == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) os_mem_free(list[i].label);
  os_mem_free(list);
}

void java_commands_set(JavaCommand* list, std::size_t count) {
  if (list != g_list) {
    // A new set while the menu is open closes the menu first: its rows belong to the old set.
    if (g_menu.open) {
      g_menu.open = false;
      gfx_bitmap_free(g_menu.bitmap);
      g_menu.bitmap = nullptr;
      java_screen_pop();
      java_screen_refresh(0, 0, JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT);
    }
    java_commands_list_free(g_list, g_count);
  }
  g_list = list;
  g_count = list == nullptr ? 0 : count;
  assign();
}

std::size_t java_commands_count() { return g_count; }
const JavaCommand* java_commands_list() { return g_list; }

std::int32_t java_softkey_command(std::int32_t key_code) {
  if (key_code == JAVA_KEYCODE_SOFT_LEFT) return g_left;
  if (key_code == JAVA_KEYCODE_SOFT_RIGHT) return g_right;
  return JAVA_SOFTKEY_NONE;
}

std::size_t java_command_label(std::int32_t id, std::uint16_t* buffer, std::size_t max) {
  const JavaCommand* c = by_id(id);
  if (c == nullptr || buffer == nullptr) return 0;
  const std::size_t n = std::min(java_command_length_of(*c), max);
  std::memcpy(buffer, c->label, n * sizeof(std::uint16_t));
  return n;
}

int java_command_type(std::int32_t id) {
  const JavaCommand* c = by_id(id);
  return c ? java_command_type_of(*c) : 0;
}

std::int32_t java_command_id_at(std::size_t index) {
  return index < g_count ? java_command_id_of(g_list[index]) : -1;
}

std::int32_t java_menu_highlighted() {
  if (g_count < 2) return JAVA_SOFTKEY_NONE;
  const std::size_t items = g_count - 1;
  const std::size_t k = static_cast<std::size_t>(g_menu.top + g_menu.selected) % items;
  return java_command_id_of(g_list[1 + k]);
}

int java_command_key(JavaNativeEvent* e) {
  if (e->kind != JAVA_EVENT_KEY_PRESSED) return 0;
  const std::int32_t code = e->value;
  const auto count = static_cast<int>(g_count);
  auto select = [&] {
    const std::int32_t id = java_menu_highlighted();
    java_menu_close();
    rewrite(e, JAVA_EVENT_COMMAND, id);
    return 1;
  };
  if (code == JAVA_KEYCODE_SOFT_LEFT || code == JAVA_KEYCODE_SOFT_RIGHT) {
    const std::int32_t sk = java_softkey_command(code);
    if (sk >= 0) {
      rewrite(e, JAVA_EVENT_COMMAND, sk);
      return 1;
    }
    if (sk == JAVA_SOFTKEY_MENU_OPEN && !g_menu.open) {
      java_menu_open();
      rewrite(e, JAVA_EVENT_COMMAND, JAVA_COMMAND_EVENT_MENU_OPENED);
      return 1;
    }
    if (sk == JAVA_SOFTKEY_MENU_SELECT && g_menu.open) return select();
    if (sk == JAVA_SOFTKEY_MENU_BACK && g_menu.open) {
      java_menu_close();
      rewrite(e, JAVA_EVENT_COMMAND, JAVA_COMMAND_EVENT_MENU_CLOSED);
      return 1;
    }
    return 0;
  }
  if (!g_menu.open) return 0;
  if (code == JAVA_KEYCODE_SELECT) return select();
  if (code == JAVA_KEYCODE_DOWN) {
    rewrite(e, JAVA_EVENT_DROPPED, code);
    const int next = g_menu.selected + 1;
    if (next <= g_menu.rows && next == count - 1)
      g_menu.selected = 0;
    else if (next < g_menu.rows)
      g_menu.selected = next;
    else
      g_menu.top = g_menu.top >= count - 2 ? 0 : g_menu.top + 1;
    menu_repaint();
    return 1;
  }
  if (code == JAVA_KEYCODE_UP) {
    rewrite(e, JAVA_EVENT_DROPPED, code);
    if (g_menu.selected > 0)
      --g_menu.selected;
    else if (g_menu.top > 0)
      --g_menu.top;
    else if (count - 1 <= g_menu.rows)
      g_menu.selected = std::max(0, count - 2);
    else
      g_menu.top = count - 2;
    menu_repaint();
    return 1;
  }
  return 0;
}

const JavaMenuState& java_menu_state() { return g_menu; }

void java_menu_open() {
  if (g_menu.open) return;
  g_menu.open = true;
  java_screen_push();
  g_menu.bitmap = gfx_bitmap_create(JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT, GFX_BITMAP_SECOND | GFX_BITMAP_MASK);
  g_left = JAVA_SOFTKEY_MENU_SELECT;
  g_right = JAVA_SOFTKEY_MENU_BACK;
  g_menu.selected = 0;
  g_menu.top = 0;
  // The rows shown are known before the first paint, so that keys before it move right.
  int ta = 0, td = 0, tl = 0, ia = 0, id = 0, il = 0;
  java_font_metrics(kTitleFace, kTitleStyle, kTitleSize, &ta, &td, &tl);
  java_font_metrics(kItemFace, kItemStyle, kItemSize, &ia, &id, &il);
  g_menu.item_height = std::max(1, ia + id + il);
  g_menu.list_height = std::max(0, usable_height() - (ta + td + 1));
  g_menu.rows = g_menu.list_height / g_menu.item_height;
  if (g_menu.bitmap == nullptr) return;
  for (int which = 0; which < 2; ++which) {
    const std::u16string t = resource_text(which == 0 ? JAVA_TEXT_MENU_SELECT : JAVA_TEXT_MENU_BACK, JAVA_COMMAND_LABEL_MAX);
    java_softkey_label_draw(g_menu.bitmap, which, u16(t), t.size(), nullptr);
  }
}

void java_menu_paint() {
  if (!g_menu.open || g_menu.bitmap == nullptr) return;
  GfxBitmap* b = g_menu.bitmap;
  const int width = b->width;
  const int usable = std::min<int>(usable_height(), b->height);
  if (usable > 0)
    gfx_rect_fill(b, 0, 0, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(usable), GFX_OP_CLEAR);
  JavaPen black = java_pen(b, 0, false);
  black.cy1 = usable - 1;
  JavaPen white = black;
  white.pixel = 1;

  int ta = 0, td = 0, tl = 0;
  java_font_metrics(kTitleFace, kTitleStyle, kTitleSize, &ta, &td, &tl);
  const FontRecord* title_font = java_font_choose(kTitleStyle, kTitleSize);
  const std::u16string title = resource_text(JAVA_TEXT_MENU, JAVA_MENU_TITLE_CHARS);
  const int tw = java_text_width(title_font, u16(title), title.size());
  java_text_draw(black, true, title_font, u16(title), title.size(), width / 2, -1, JAVA_TOP | JAVA_HCENTER);
  const int line_y = ta / 2;
  java_draw_line(black, 0, line_y, (width - tw) / 2 - 3, line_y);
  java_draw_line(black, (width + tw) / 2 + 1, line_y, width, line_y);

  int ia = 0, id = 0, il = 0;
  java_font_metrics(kItemFace, kItemStyle, kItemSize, &ia, &id, &il);
  const FontRecord* item_font = java_font_choose(kItemStyle, kItemSize);
  g_menu.item_height = std::max(1, ia + id + il);
  const int list_top = ta + td + 1;
  g_menu.list_height = std::max(0, usable - list_top);
  g_menu.rows = g_menu.list_height / g_menu.item_height;
  const int items = g_count > 1 ? static_cast<int>(g_count) - 1 : 0;
  int y = list_top;
  for (int row = 0; row < items && y + g_menu.item_height <= usable; ++row, y += g_menu.item_height + kRowGap) {
    const JavaCommand& c = g_list[1 + (g_menu.top + row) % items];
    std::u16string cut;
    java_text_fit(c.label, java_command_length_of(c), kItemFace, kItemStyle, kItemSize, width, &cut);
    const std::u16string shown = cut.empty() ? std::u16string(c.label, c.label + java_command_length_of(c)) : cut;
    const bool lit = row == g_menu.selected;
    if (lit) java_fill_rect(black, 0, y, width, g_menu.item_height);
    const bool ltr = shown.empty() || bidi_text_direction(u16(shown), BIDI_LTR, 1) != BIDI_RTL;
    java_text_draw(lit ? white : black, true, item_font, u16(shown), shown.size(), ltr ? kItemX : width - kItemX, y,
                   ltr ? (JAVA_TOP | JAVA_LEFT) : (JAVA_TOP | JAVA_RIGHT));
  }
  g_menu.highest_top = std::max(1, items - (usable - g_menu.item_height - 3) / g_menu.item_height);
  java_screen_copy(gfx_screen_get(), b, 0, 0, JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT);
  dev_display_update_req();
}

void java_menu_close() {
  if (!g_menu.open) return;
  g_menu.open = false;
  gfx_bitmap_free(g_menu.bitmap);
  g_menu.bitmap = nullptr;
  java_screen_pop();
  java_screen_refresh(0, 0, JAVA_SCREEN_WIDTH, JAVA_SCREEN_HEIGHT);
  assign();
}

void java_commands_reset() {
  g_list = nullptr;
  g_count = 0;
  g_left = g_right = JAVA_SOFTKEY_NONE;
  g_menu = JavaMenuState{};
}

void java_commands_free() {
  java_commands_list_free(g_list, g_count);
  g_list = nullptr;
  g_count = 0;
  g_left = g_right = JAVA_SOFTKEY_NONE;
  gfx_bitmap_free(g_menu.bitmap);
  g_menu = JavaMenuState{};
}

std::u16string java_logical_text(std::int32_t index) {
  constexpr std::array<std::uint16_t, JAVA_LOGICAL_TEXTS> kTexts = {1487, 1516, 1476, 1480, 1505, 1525, 1500, 1489, 1514,
                                                                    1481, 1479, 770,  422,  204,  206,  205,  1491};
  if (index < 0 || static_cast<std::size_t>(index) >= kTexts.size()) return u"---";
  return resource_text(kTexts[static_cast<std::size_t>(index)], JAVA_LOGICAL_TEXT_CHARS);
}
