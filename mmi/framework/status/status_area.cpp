// The status items, their layout into entries and the status font. UI task.
#include "mmi/framework/status/status_area.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/win/layout_text.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

namespace {

constexpr StatusItem kEmptySlot = {nullptr, STATUS_KIND_EMPTY, STATUS_NO_IMAGE, 0};

}  // namespace

// Every slot empty from power-on: a slot of kind 0 would hold no item and take none.
StatusAreaState StatusArea = [] {
  StatusAreaState s{};
  s.slots.fill(kEmptySlot);
  return s;
}();

namespace {

StatusHooks g_hooks;

constexpr StatusEntry kEmptyEntry = {{}, 0, STATUS_NO_IMAGE, 0, 0};
constexpr std::uint8_t kInlineMark[2] = {4, 0xFF};
constexpr Ucs2Char kEllipsis[] = {'.', '.', '.'};
constexpr std::size_t kEllipsisChars = 3;
// What a cut keeps before the ellipsis, the inline marker counted as one.
constexpr std::size_t kCutKeep = 18 - kEllipsisChars - 1;
static_assert(1 + kCutKeep + kEllipsisChars + 1 <= STATUS_TEXT_CHARS, "a cut text fits the cut buffer");

constexpr std::uint8_t kFontIdle = 15;
constexpr std::uint8_t kFontHeader = 13;
constexpr std::uint8_t kFontOther = 14;

int image_width(std::uint16_t image) { return g_hooks.image_width ? g_hooks.image_width(image) : 0; }
bool language_shows_header() { return g_hooks.language_shows_header ? g_hooks.language_shows_header() : true; }
std::uint16_t mode() { return ui_word(UI_WORD_STATUS_LAYOUT); }

// A reference's text in the current language into out (at most cap - 1 characters, ended
// by 0); the characters. The resolved text may sit at an odd address: copied bytewise.
std::size_t text_copy(const std::uint8_t* ref, Ucs2Char* out, std::size_t cap) {
  out[0] = 0;
  if (ref == nullptr) return 0;
  const auto* p = static_cast<const std::uint8_t*>(text_resolve(ref, ui_word(UI_WORD_LANGUAGE), true));
  if (p == nullptr) return 0;
  std::size_t n = 0;
  for (; n + 1 < cap; ++n) {
    Ucs2Char c;
    std::memcpy(&c, p + 2 * n, sizeof c);
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
  return n;
}

// Display order of a status text; left-to-right texts stay as they are until the
// bidirectional module is built.
void visual_order(Ucs2Char*, std::size_t) {}

StatusItem* slot_of(std::uint8_t kind) {
  for (StatusItem& s : StatusArea.slots)
    if (s.kind == kind) return &s;
  return nullptr;
}

std::size_t used_slots() {
  std::size_t n = 0;
  while (n < STATUS_SLOTS && StatusArea.slots[n].kind != STATUS_KIND_EMPTY) ++n;
  return n;
}

struct Fitted {
  const std::uint8_t* data;
  std::uint8_t kind;
  std::uint16_t image;
  std::uint8_t flag;
  int width;
  int length;
};

void fill_text(StatusEntry& e, const Fitted& item) {
  if (item.data != nullptr) text_copy(item.data, e.text.data(), e.text.size());
  else e.text[0] = 0;
}

}  // namespace

void status_hooks_set(const StatusHooks& hooks) { g_hooks = hooks; }

void status_item_set(std::uint8_t kind, std::uintptr_t value) {
  const StatusKindRow* first = kind < STATUS_KINDS ? &StatusKindRows[StatusKindFirst[kind]] : nullptr;
  if (first == nullptr) return;
  StatusItem* s = slot_of(kind);
  if (s == nullptr) s = slot_of(STATUS_KIND_EMPTY);
  if (s == nullptr) return;  // one slot per kind: never
  switch (first->type) {
    case STATUS_TYPE_TEXT: {
      const auto* ref = reinterpret_cast<const std::uint8_t*>(value);
      Ucs2Char probe[2];
      if (text_copy(ref, probe, 2) == 0) {
        status_item_clear(kind);
        return;
      }
      *s = {ref, kind, STATUS_NO_IMAGE, 0};
      break;
    }
    case STATUS_TYPE_IMAGE:
      *s = {nullptr, kind, static_cast<std::uint16_t>(value & 0xFF), 0};
      break;
    default:
      *s = {nullptr, kind, STATUS_NO_IMAGE, 0};
      break;
  }
  status_redraw();
}

void status_item_clear(std::uint8_t kind) {
  StatusItem* s = kind < STATUS_KINDS ? slot_of(kind) : nullptr;
  if (s == nullptr) return;
  StatusItem& last = StatusArea.slots[used_slots() - 1];
  *s = last;
  last = kEmptySlot;
  status_redraw();
}

void status_item_flag_set(std::uint8_t kind, std::uint8_t flag) {
  if (StatusItem* s = kind < STATUS_KINDS ? slot_of(kind) : nullptr) s->flag = flag;
  status_redraw();
}

void status_mode_set(std::uint16_t new_mode) {
  if (new_mode >= STATUS_MODES) return;
  if (new_mode == 0 || new_mode == 6 || !language_shows_header()) StatusArea.font = kFontIdle;
  else StatusArea.font = (new_mode == 1 || new_mode == 3) ? kFontHeader : kFontOther;
  const std::uint16_t old = mode();
  if (new_mode == old) return;
  const std::uint8_t old_window = status_mode_window(old);
  if (old != STATUS_MODE_NONE && old_window != WIN_NONE && old_window != status_mode_window(new_mode))
    win_show(old_window, nullptr);
  ui_word(UI_WORD_STATUS_LAYOUT) = new_mode;
  status_redraw();
}

void status_reset() {
  StatusArea.slots.fill(kEmptySlot);
  ui_word(UI_WORD_STATUS_LAYOUT) = STATUS_MODE_NONE;
}

std::uint8_t status_text_fit(const std::uint8_t* text, int width, std::uint8_t* result) {
  WinGeometry g{};
  win_geometry_get(status_mode_window(mode()), 0, &g);
  std::array<Ucs2Char, TEXT_WIDE_CHARS> whole;
  const std::size_t n = text_copy(text, whole.data(), whole.size());
  std::array<Ucs2Char, STATUS_TEXT_CHARS> out{};
  std::size_t kept = 0;
  if (layout_text_width(StatusArea.font, whole.data(), n) <= width) {
    // Unchanged, but cut to the result's field.
    kept = std::min(n, STATUS_TEXT_CHARS - 2);
    std::copy_n(whole.begin(), kept, out.begin());
  } else {
    const int limit = std::min(width, static_cast<int>(g.width)) -
                      layout_text_width(StatusArea.font, kEllipsis, kEllipsisChars) - 1;
    int so_far = 0;
    while (kept < std::min(n, kCutKeep)) {
      const int w = layout_text_width(StatusArea.font, &whole[kept], 1);
      if (so_far + w >= limit) break;
      so_far += w;
      out[kept] = whole[kept];
      ++kept;
    }
    std::copy_n(kEllipsis, kEllipsisChars, out.begin() + static_cast<std::ptrdiff_t>(kept));
    kept += kEllipsisChars;
  }
  out[kept] = 0;
  std::memcpy(result, kInlineMark, sizeof kInlineMark);
  std::memcpy(result + sizeof kInlineMark, out.data(), (kept + 1) * sizeof(Ucs2Char));
  return static_cast<std::uint8_t>(kept);
}

void status_redraw() {
  const std::uint16_t m = mode();
  const std::uint8_t window = status_mode_window(m);
  if (m == STATUS_MODE_NONE || window == WIN_NONE) return;

  // Order by priority, ties by slot order.
  std::array<std::uint8_t, STATUS_SLOTS> order{};
  std::size_t n = 0;
  const std::size_t used = used_slots();
  for (std::uint8_t p = 1; p <= STATUS_PRIORITIES; ++p)
    for (std::size_t s = 0; s < used; ++s) {
      const StatusKindRow* row = status_kind_row(StatusArea.slots[s].kind, m);
      if (row != nullptr && row->priority == p) order[n++] = static_cast<std::uint8_t>(s);
    }

  WinGeometry g{};
  win_geometry_get(window, 0, &g);
  int left = g.x;
  int right = g.x + g.width;
  StatusArea.cut.fill(0);

  // Fit.
  std::array<Fitted, STATUS_SLOTS> items{};
  std::size_t fitted = 0;
  int total = 0, slack = 0;
  bool header = false;
  for (std::size_t i = 0; i < n; ++i) {
    const StatusItem& slot = StatusArea.slots[order[i]];
    Fitted& item = items[fitted];
    item = {slot.data, slot.kind, slot.image, slot.flag, 0, 0};
    if (slot.image == STATUS_NO_IMAGE && slot.data != nullptr) {
      // Cut to the entry's field, so that what is measured is what is shown.
      std::array<Ucs2Char, STATUS_TEXT_CHARS> text;
      const std::size_t len = text_copy(slot.data, text.data(), text.size());
      visual_order(text.data(), len);
      item.width = layout_text_width(StatusArea.font, text.data(), len) + STATUS_TEXT_PAD;
      item.length = static_cast<int>(len);
      total += item.width;
      if (slack < 3) ++slack;
    } else if (slot.image != STATUS_NO_IMAGE) {
      item.width = image_width(slot.image);
      total += item.width;
      if (slack == 0) slack = 1;
    }
    if (item.kind == STATUS_KIND_HEADER && total - slack > g.width && item.data != nullptr) {
      total -= item.width;
      item.length = status_text_fit(slot.data, g.width - total, StatusArea.cut.data());
      item.data = StatusArea.cut.data();
      Ucs2Char cut[STATUS_TEXT_CHARS];
      const std::size_t len = text_copy(item.data, cut, STATUS_TEXT_CHARS);
      item.width = layout_text_width(StatusArea.font, cut, len);
      total += item.width + STATUS_TEXT_PAD;
    }
    if (total - slack > g.width) break;
    if (item.kind == STATUS_KIND_HEADER && item.length != 0) header = true;
    ++fitted;
  }
  const std::size_t kept = std::min(fitted, STATUS_ENTRIES);

  // Place.
  auto& entries = StatusArea.entries;
  entries.fill(kEmptyEntry);
  int centre_start = 0, centre_end = 0;
  for (std::uint8_t pos = 1; pos <= STATUS_POSITIONS; ++pos)
    for (std::size_t i = 0; i < kept; ++i) {
      Fitted& item = items[i];
      const StatusKindRow* row = status_kind_row(item.kind, m);
      if (row == nullptr || row->position != pos) continue;
      StatusEntry& e = entries[i];
      e = kEmptyEntry;
      if (row->type == STATUS_TYPE_LINE) {
        if (!header) continue;
        int x = 0, length = 0;
        if (row->alignment == STATUS_ALIGN_LEFT) {
          x = left;
          if (left + 3 < centre_start) length = centre_start - left - 3;
        } else {
          x = centre_end - 3;
          if (centre_end < right) length = right - centre_end + 3;
        }
        e.x = static_cast<std::uint8_t>(std::max(x, 0));
        e.length = static_cast<std::uint8_t>(length);
        e.flag = item.flag;
        continue;
      }
      if (row->alignment == STATUS_ALIGN_CENTRE) {
        const int half = g.width / 2;
        const int room = (half < left || half > right) ? 0 : 2 * std::min(half - left, right - half);
        if (room < STATUS_CENTRE_MIN_ROOM) continue;
        if (room < item.width) {
          item.length = status_text_fit(item.data, room, StatusArea.cut.data());
          item.data = StatusArea.cut.data();
          Ucs2Char cut[STATUS_TEXT_CHARS];
          const std::size_t len = text_copy(item.data, cut, STATUS_TEXT_CHARS);
          item.width = layout_text_width(StatusArea.font, cut, len);
        }
        centre_start = (g.width - item.width) / 2;
        centre_end = centre_start + item.width;
        e.x = static_cast<std::uint8_t>(std::max(centre_start, 0));
      } else if (row->alignment == STATUS_ALIGN_LEFT) {
        e.x = static_cast<std::uint8_t>(std::max(left, 0));
        left += item.width;
      } else {
        right -= item.width;
        e.x = static_cast<std::uint8_t>(std::max(right + (item.data != nullptr ? STATUS_TEXT_PAD : 0), 0));
      }
      fill_text(e, item);
      e.length = static_cast<std::uint8_t>(item.length);
      e.image = item.image;
      e.flag = item.flag;
    }
  entries[kept] = kEmptyEntry;

  // Close up, keeping the order: the list ends at its first empty entry.
  std::size_t to = 0;
  for (std::size_t i = 0; i < kept; ++i)
    if (entries[i].image != STATUS_NO_IMAGE || entries[i].length != 0) entries[to++] = entries[i];
  std::fill(entries.begin() + static_cast<std::ptrdiff_t>(to), entries.end(), kEmptyEntry);

  win_show(window, entries.data());
}

void status_services_install(UiServices& services) { services.status_mode_set = status_mode_set; }
