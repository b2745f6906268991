#include "mmi/apps/phonebook/pb_namelist.h"

#include <cstring>

#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventStepped = 617, kEventFailed = 612, kEventAttachedFailed = 615, kEventPageFailed = 611,
                        kEventNext = 600, kEventPrev = 601, kEventJump = 602, kEventPageFromLast = 603,
                        kEventReopen = 614, kEventReopenEmpty = 615, kEventTyped = 860, kEventSimSizes = 2000,
                        kEventReopenEditor = 812, kEventReopenQuery = 813, kEventMemoryAgain = 630,
                        kEventScrollNext = 870, kEventScrollPrev = 871;
constexpr std::uint8_t kKeyDetail = 11;
std::uintptr_t arg(int n) { return n >= 1 && n <= 3 ? UiEventArgs.arg[static_cast<std::size_t>(n - 1)] : 0; }
constexpr std::uint8_t kDirForward = 1, kDirBackward = 2, kDirNone = 3;
constexpr std::size_t kRefChars = PB_NUMBER_CHARS + 2;

struct State {
  NameListDescriptor* d = nullptr;
  NameListHooks hooks;
  bool open = false, paging = false, suspended = false, attached = false;
  std::uint8_t view = 1;
  std::uint16_t reopen_event = 0;
  std::uint8_t editor_kind = 0;
  std::array<NameListRow, PB_PAGE_ROWS> rows{};
  std::uint8_t row = 0, filled = 0, last_dir = kDirNone;
  std::array<std::uint8_t, 3> own_saved{};
  std::array<std::array<Ucs2Char, kRefChars>, PB_PAGE_ROWS + 1> refs{};
  // The number query the list is attached to.
  std::uint8_t* query_buffer = nullptr;
  const QueryDescriptor* query = nullptr;
};
State& g() {
  static State s;
  return s;
}

std::uint8_t* saved() { return g().d != nullptr && g().d->saved != nullptr ? g().d->saved : g().own_saved.data(); }
std::uint8_t page_rows() {
  const std::uint8_t n = g().d != nullptr ? g().d->page_rows : PB_PAGE_ROWS;
  return n >= 1 && n <= PB_PAGE_ROWS ? n : PB_PAGE_ROWS;
}
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void post_refresh() {
  if (g().hooks.post_refresh) g().hooks.post_refresh();
}
bool searching() { return ui_word(PB_WORD_SEARCH) != 0; }

// An inline text reference of a name or a code-page number, for the text painters.
const void* ref_of(std::size_t slot, const Ucs2Char* name, const char* number) {
  auto& r = g().refs[slot];
  r.fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(r.data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  Ucs2Char* text = r.data() + 1;
  if (name != nullptr && name[0] != 0) {
    ucs2_strncpy(text, name, PB_NAME_CHARS - 1);
  } else if (number != nullptr) {
    for (std::size_t i = 0; i < PB_NUMBER_CHARS - 1 && number[i] != 0; ++i)
      text[i] = local_char_to_ucs2(static_cast<std::uint8_t>(number[i]));
  }
  return r.data();
}

void row_set(NameListRow& row, std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name) {
  row = {};
  row.memory = memory;
  row.location = location;
  if (number != nullptr) std::strncpy(row.number, number, PB_NUMBER_CHARS - 1);
  if (name != nullptr) ucs2_strncpy(row.name, name, PB_NAME_CHARS - 1);
  row.rtl = pb_name_script_class(row.name) >= 3;
}

void caller_set(const NameListRow& row) {
  NameListDescriptor* d = g().d;
  if (d == nullptr) return;
  if (d->name != nullptr) ucs2_strcpy(d->name, row.name);
  if (d->number != nullptr) std::strcpy(d->number, row.number);
  if (d->memory != nullptr) *d->memory = row.memory;
  if (d->location != nullptr) *d->location = static_cast<std::uint8_t>(row.location);
}

void draw() {
  State& s = g();
  if (!s.open || s.d == nullptr) return;
  const NameListRow& cur = s.rows[s.row];
  switch (s.view) {
    case 2:
      // Each row below the one before, the current one inverted.
      for (std::uint8_t i = 0; i < page_rows(); ++i) {
        win_show_ex(WIN_PHONEBOOK_NAME_LIST, i, WIN_RELATE_BELOW,
                    i < s.filled ? ref_of(i, s.rows[i].name, s.rows[i].number) : nullptr, 0);
        // The row's tags are applied before its attribute, which they would set back.
        if (WinInstance* w = win_lookup(WIN_PHONEBOOK_NAME_LIST, i); w != nullptr && !(w->state & WIN_ST_STYLE_APPLIED)) {
          win_paint(w, WIN_PAINT_APPLY_TAGS);
          w->state |= WIN_ST_STYLE_APPLIED;
        }
        win_text_attr_set(WIN_PHONEBOOK_NAME_LIST, i, 2, i == s.row && i < s.filled);
      }
      break;
    case 3:
    case 5:
      win_show(WIN_PHONEBOOK_NUMBER_IN_NN, ref_of(0, nullptr, cur.number));
      win_show(WIN_PHONEBOOK_NAME_IN_NN, ref_of(1, cur.name, nullptr));
      break;
    default:
      if (cur.name[0] != 0)
        win_show(WIN_PHONEBOOK_NAME, ref_of(0, cur.name, nullptr));
      else
        win_show(WIN_PHONEBOOK_NUMBER, ref_of(0, nullptr, cur.number));
      break;
  }
  if (s.hooks.softkeys_show) s.hooks.softkeys_show(s.d->softkeys);
  if (s.hooks.status_mode_set) s.hooks.status_mode_set(3);
}

// The list's title in the status line, where the language shows headers.
void header_show() {
  const NameListDescriptor* d = g().d;
  if (d == nullptr || !ui_language_shows_header()) return;
  const std::uint16_t title = d->title != 0 ? d->title : PB_TEXT_LIST_TITLE;
  status_item_set(STATUS_KIND_HEADER, reinterpret_cast<std::uintptr_t>(text_ref(title)));
}

void windows_close() {
  win_destroy(WIN_PHONEBOOK_NAME, 0);
  win_destroy(WIN_PHONEBOOK_NUMBER, 0);
  win_destroy(WIN_PHONEBOOK_NAME_IN_NN, 0);
  win_destroy(WIN_PHONEBOOK_NUMBER_IN_NN, 0);
  win_destroy(WIN_PHONEBOOK_TONE_IN_NN, 0);
  win_destroy(WIN_DETAIL_NUMBER, 0);
  for (std::uint8_t i = 0; i < PB_PAGE_ROWS; ++i) win_destroy(WIN_PHONEBOOK_NAME_LIST, i);
}

bool same_entry(const NameListRow& a, const NameListRow& b) { return a.memory == b.memory && a.location == b.location; }

std::uint8_t order_memory() {
  const std::uint8_t m = g().d != nullptr && g().d->memory != nullptr ? *g().d->memory : 0;
  return ui_word(PB_WORD_FDN_ONLY) != 0 ? PB_MEM_FDN : m;
}

// One entry from `from` in name order into row; false at none.
std::uint8_t order_neighbour(std::uint8_t direction, const NameListRow& from, NameListRow& out) {
  std::uint8_t m = from.memory;
  std::uint16_t l = from.location;
  const std::uint8_t limit = order_memory();
  if (limit > PB_MEM_ONLY) m = limit;
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  ucs2_strcpy(name, from.name);
  const std::uint8_t r =
      direction == kDirBackward ? pb_name_order_prev(&m, &l, number, name) : pb_name_order_next(&m, &l, number, name);
  if (r == PB_OK) row_set(out, m, l, number, name);
  return r;
}

// The page around the current entry: it in the current row, the rest filled both ways,
// rows after a repeat of the first cleared, so a short phonebook gives a short page.
std::uint8_t page_load() {
  State& s = g();
  const std::uint8_t rows = page_rows();
  NameListRow first{};
  const Ucs2Char empty[1] = {0};
  NameListRow start{};
  ucs2_strcpy(start.name, empty);
  std::uint8_t r = order_neighbour(kDirForward, start, first);
  s.rows = {};
  s.filled = 0;
  if (r != PB_OK) {
    s.row = 0;
    saved()[1] = PB_OK;  // an empty phonebook: an empty page, nothing failed
    return r == PB_NONE_USED ? PB_OK : r;
  }
  // The caller's entry when it is still stored, else the first.
  NameListRow current = first;
  if (s.d->memory != nullptr && s.d->location != nullptr &&
      pb_location_state(*s.d->memory & 7, *s.d->location) == PB_OK) {
    char number[PB_NUMBER_CHARS];
    Ucs2Char name[PB_NAME_CHARS];
    pb_entry_read(*s.d->memory & 7, *s.d->location, number, name);
    row_set(current, *s.d->memory & 7, *s.d->location, number, name);
  }
  const std::uint8_t at = std::min<std::uint8_t>(s.row, static_cast<std::uint8_t>(rows - 1));
  s.rows[at] = current;
  std::uint8_t lo = at, hi = at;
  // Forward first, then backward, never taking an entry twice.
  auto seen = [&](const NameListRow& e) {
    for (std::uint8_t i = lo; i <= hi; ++i)
      if (same_entry(s.rows[i], e)) return true;
    return false;
  };
  while (hi + 1 < rows) {
    NameListRow next{};
    if (order_neighbour(kDirForward, s.rows[hi], next) != PB_OK || seen(next)) break;
    s.rows[++hi] = next;
  }
  while (lo > 0) {
    NameListRow prev{};
    if (order_neighbour(kDirBackward, s.rows[lo], prev) != PB_OK || seen(prev)) break;
    s.rows[--lo] = prev;
  }
  if (lo > 0) {
    // Fewer entries than rows above: the page starts at row 1.
    for (std::uint8_t i = lo; i <= hi; ++i) s.rows[i - lo] = s.rows[i];
    for (std::uint8_t i = static_cast<std::uint8_t>(hi - lo + 1); i < rows; ++i) s.rows[i] = {};
    s.row = static_cast<std::uint8_t>(at - lo);
    hi = static_cast<std::uint8_t>(hi - lo);
  } else {
    s.row = at;
  }
  s.filled = static_cast<std::uint8_t>(hi + 1);
  caller_set(s.rows[s.row]);
  saved()[1] = PB_OK;
  return PB_OK;
}

std::uint8_t paging_step(std::uint8_t direction) {
  State& s = g();
  if (s.filled == 0) return page_load() == PB_OK && s.filled > 0 ? PB_OK : PB_NONE_USED;
  const std::uint8_t rows = page_rows();
  if (direction == kDirForward) {
    if (s.row + 1 < s.filled) {
      ++s.row;
    } else if (s.filled < rows) {
      s.row = 0;
    } else {
      NameListRow next{};
      const std::uint8_t r = order_neighbour(kDirForward, s.rows[s.filled - 1], next);
      if (r != PB_OK) return r;
      if (same_entry(next, s.rows[0])) {
        s.row = 0;
      } else {
        for (std::uint8_t i = 0; i + 1 < s.filled; ++i) s.rows[i] = s.rows[i + 1];
        s.rows[s.filled - 1] = next;
      }
    }
  } else {
    if (s.row > 0) {
      --s.row;
    } else {
      NameListRow prev{};
      const std::uint8_t r = order_neighbour(kDirBackward, s.rows[0], prev);
      if (r != PB_OK) return r;
      if (same_entry(prev, s.rows[s.filled - 1])) {
        s.row = static_cast<std::uint8_t>(s.filled - 1);
      } else {
        for (std::uint8_t i = static_cast<std::uint8_t>(s.filled - 1); i > 0; --i) s.rows[i] = s.rows[i - 1];
        s.rows[0] = prev;
      }
    }
  }
  caller_set(s.rows[s.row]);
  return PB_OK;
}

std::uint8_t single_step(std::uint8_t direction) {
  State& s = g();
  NameListDescriptor* d = s.d;
  std::uint8_t memory = d->memory != nullptr ? *d->memory : PB_MEM_PHONE;
  if (memory > PB_MEM_ONLY && d->order == 1 && searching()) memory = static_cast<std::uint8_t>(memory - PB_MEM_ONLY);
  if (d->order == 1) {
    const std::uint16_t w14 = ui_word(14);
    const std::uint8_t m = memory & 7;
    if ((w14 == 0 && (m == PB_MEM_SIM || m == PB_MEM_FDN)) || (w14 == 1 && m == PB_MEM_PHONE))
      ui_word(PB_WORD_SEARCH) = 0;
  }
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  std::uint16_t location = d->location != nullptr ? *d->location : 0;
  std::uint8_t r = PB_NONE_USED;
  if (searching()) {
    if (memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED) {
      r = pb_location_step(direction, memory, &location, number, name);
    } else {
      if (d->name != nullptr) ucs2_strcpy(name, d->name);
      r = direction == kDirBackward ? pb_name_order_prev(&memory, &location, number, name)
                                    : pb_name_order_next(&memory, &location, number, name);
    }
  } else {
    PbEntryRequest req;
    req.mode = direction;
    req.memory = memory;
    if (d->number != nullptr) {
      std::uint8_t m = 0;
      std::uint16_t l = 0;
      // Typed digits that are no location are dropped; the step starts from them otherwise.
      if (pb_location_code_parse(d->number, memory, &m, &l) == PB_OK && std::strlen(d->number) <= 3)
        std::strcpy(req.number, d->number);
    }
    if (d->name != nullptr) ucs2_strcpy(req.name, d->name);
    if (ui_word(PB_WORD_ORDER_MODE) != 0) req.location = location;
    r = pb_entry_get(&req);
    memory = req.memory;
    location = req.location;
    std::strcpy(number, req.number);
    ucs2_strcpy(name, req.name);
  }
  if (r == PB_OK) {
    row_set(s.rows[0], memory, location, number, name);
    s.row = 0;
    s.filled = 1;
    caller_set(s.rows[0]);
  }
  return r;
}

void step(std::uint8_t direction) {
  State& s = g();
  s.last_dir = direction;
  const std::uint8_t r = s.paging ? paging_step(direction) : single_step(direction);
  saved()[1] = r;
  post_refresh();
  draw();
  if (r == PB_OK) {
    raise(kEventStepped);
    return;
  }
  raise(kEventFailed, 1, r);
  if (s.attached) raise(kEventAttachedFailed);
  if (s.paging)
    raise(kEventPageFailed);
  else if (s.d->fail_event != UI_EVENT_NONE)
    raise(s.d->fail_event);
}

void letter_search(Ucs2Char c) {
  State& s = g();
  const Ucs2Char text[2] = {c, 0};
  std::uint8_t memory = s.d->memory != nullptr && *s.d->memory > PB_MEM_ONLY ? *s.d->memory : 0;
  std::uint16_t location = 0;
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  const std::uint8_t r = pb_name_search(text, &memory, &location, 1, number, name);
  if (r == PB_OK) {
    NameListRow found;
    row_set(found, memory, location, number, name);
    caller_set(found);
    s.row = 0;
    if (s.paging) {
      page_load();
    } else {
      s.rows[0] = found;
      s.filled = 1;
    }
  }
  saved()[1] = r;
  draw();
  raise(r == PB_OK ? kEventStepped : kEventFailed, r == PB_OK ? 0 : 1, r);
}

void reopen() {
  State& s = g();
  raise(s.editor_kind == 1 ? kEventReopenEditor : kEventReopenQuery);
  if (!s.attached || s.query == nullptr) return;
  // The list gives way to its query, with the entry's number (or none) in the query's buffer;
  // it stays attached for the next scroll key.
  pb_namelist_close();
  s.attached = true;
  query_open_ex(s.query_buffer, s.query, QUERY_EVENT_COMPLETE);
}

// A list opened for another application (send-to-many's recipients, a number query's
// entries): its own name, place and saved state; the number buffer is the caller's.
struct Pick {
  NameListDescriptor d{};
  Ucs2Char name[PB_NAME_CHARS] = {};
  std::uint8_t memory = 0, location = 0;
  std::array<std::uint8_t, 3> saved{};
};
Pick g_pick;
Pick g_number_query;

}  // namespace

void pb_namelist_hooks_set(const NameListHooks& hooks) { g().hooks = hooks; }

void pb_namelist_state_reset() {
  windows_close();
  const NameListHooks hooks = g().hooks;
  g() = State{};
  g().hooks = hooks;
}

void pb_namelist_open(NameListDescriptor* descriptor, std::uint8_t start_kind, std::uint16_t closing_event,
                      std::uint8_t editor_kind) {
  if (descriptor == nullptr) return;
  State& s = g();
  if (s.hooks.editor_close) s.hooks.editor_close();
  s.d = descriptor;
  s.reopen_event = closing_event;
  s.editor_kind = editor_kind;
  s.open = true;
  s.suspended = false;
  s.view = descriptor->view;
  header_show();
  if (s.view == 4) {
    static constexpr std::uint8_t kBySetting[4] = {2, 3, 1, 5};
    const std::uint16_t v = ui_word(PB_WORD_VIEW_SETTING);
    s.view = v < 4 ? kBySetting[v] : 2;
  }
  s.row = std::min<std::uint8_t>(saved()[2], static_cast<std::uint8_t>(page_rows() - 1));
  const std::uint8_t memory =
      ui_word(PB_WORD_FDN_ONLY) != 0 ? PB_MEM_FDN : (descriptor->memory != nullptr ? *descriptor->memory : 0);
  switch (start_kind) {
    case 1:
      raise(kEventJump, 2, 10, memory);
      break;
    case 2:
      raise(kEventNext);
      break;
    case 3:
      raise(kEventPrev);
      break;
    case 4:
      s.paging = true;
      if (saved()[1] == 0) post_refresh();
      break;
    default:
      break;
  }
  if (s.view == 2) s.paging = true;
  if (s.paging) page_load();
  draw();
}

void pb_namelist_close() {
  State& s = g();
  s.attached = false;
  if (!s.open) return;
  saved()[2] = s.row;
  s.open = s.suspended = s.attached = false;
  windows_close();
}

void pb_namelist_reset() {
  State& s = g();
  if (!s.open || s.d == nullptr) return;
  if (s.d->name != nullptr) s.d->name[0] = 0;
  if (s.d->number != nullptr) s.d->number[0] = 0;
  for (auto& r : s.rows) r = {};
  s.filled = 0;
  post_refresh();
  draw();
  raise(1404);
}

void pb_namelist_hide() {
  if (g().open) pb_namelist_close();
}
void pb_namelist_suspend() {
  if (g().open) g().suspended = true;
}
void pb_namelist_resume() {
  if (g().open && g().suspended) {
    g().suspended = false;
    draw();
  }
}
bool pb_namelist_paging() { return g().paging; }
bool pb_namelist_attached() { return g().attached; }

void pb_namelist_query_open(std::uint8_t* number, const QueryDescriptor* query, NameListDescriptor* descriptor,
                            bool first_kind) {
  if (number == nullptr || query == nullptr || descriptor == nullptr) return;
  pb_namelist_close();
  State& s = g();
  s.d = descriptor;
  s.query_buffer = number;
  s.query = query;
  s.reopen_event = 616;
  s.editor_kind = 2;
  query_open_ex(number, query, QUERY_EVENT_COMPLETE);
  raise(first_kind ? kEventReopenEditor : kEventReopenQuery);
  s.attached = true;
}

bool pb_namelist_scroll(std::uint16_t event) {
  State& s = g();
  if (event != kEventScrollNext && event != kEventScrollPrev) return false;
  // Only the query it was attached to, while that is the one open.
  if (!s.attached || s.open || s.d == nullptr || !query_is_open() || query_descriptor_get() != s.query) return false;
  raise(kEventReopenEditor);
  ui_word(PB_WORD_SEARCH) = 0;
  NameListDescriptor* d = s.d;
  const std::uint16_t closing = s.reopen_event;
  const std::uint8_t kind = s.editor_kind;
  query_close();
  if (s.query != nullptr && s.query->window < WIN_COUNT) win_show(s.query->window, nullptr);
  pb_namelist_open(d, event == kEventScrollNext ? 2 : 3, closing, kind);
  s.attached = true;
  return true;
}

void pb_namelist_number_query_open(std::uint8_t* number, const QueryDescriptor* query) {
  Pick& p = g_number_query;
  p = Pick{};
  NameListDescriptor& d = p.d;
  d.view = 1;
  d.order = 2;
  d.name = p.name;
  d.number = reinterpret_cast<char*>(number);
  d.location = &p.location;
  d.memory = &p.memory;
  d.softkeys = 101;
  d.page_rows = 1;
  d.flags = 3;
  d.saved = p.saved.data();
  pb_namelist_query_open(number, query, &d, false);
}

bool pb_namelist_pick_open(char* number, std::uint8_t start_kind, std::uint16_t completion) {
  if (number == nullptr) return false;
  const bool fdn = ui_word(PB_WORD_FDN_ONLY) != 0;
  const bool listed =
      fdn ? pb_memory_has_entries(PB_MEM_FDN) : pb_memory_has_entries(PB_MEM_PHONE) || pb_memory_has_entries(PB_MEM_SIM);
  if (!listed) return false;
  Pick& p = g_pick;
  if (start_kind != 4) {
    // The first recipient's list starts before the first name and steps in name order.
    p = Pick{};
    ui_word(PB_WORD_SEARCH) = 1;
  }
  NameListDescriptor& d = p.d;
  d = {};
  d.view = 1;
  d.order = 2;
  d.name = p.name;
  d.number = number;
  d.location = &p.location;
  d.memory = &p.memory;
  d.softkeys = 74;
  d.page_rows = 1;
  d.flags = 3;
  d.close_event = 840;
  d.saved = p.saved.data();
  number[0] = 0;
  pb_namelist_open(&d, start_kind, completion, 0);
  return true;
}
bool pb_namelist_is_open() { return g().open; }
std::uint8_t pb_namelist_rows_filled() { return g().filled; }
std::uint8_t pb_namelist_current_row() { return g().row; }
const NameListRow& pb_namelist_row(std::uint8_t row) { return g().rows[row < PB_PAGE_ROWS ? row : 0]; }

std::uint16_t pb_namelist_event(std::uint16_t code) {
  State& s = g();
  if (!s.open || s.suspended || s.d == nullptr) return code;
  NameListDescriptor* d = s.d;
  if (d->close_event != 0 && code == d->close_event) {
    pb_namelist_close();
    if (s.reopen_event != 0 && s.reopen_event != UI_EVENT_NONE) raise(s.reopen_event);
    return UI_EVENT_NONE;
  }
  switch (code) {
    case UI_KEY_DOWN:
      if (static_cast<std::uint8_t>(arg(1)) == kKeyDetail) {
        win_show(WIN_DETAIL_NUMBER, ref_of(PB_PAGE_ROWS, nullptr, s.rows[s.row].number));
        return UI_EVENT_NONE;
      }
      return code;
    case UI_KEY_UP:
      if (static_cast<std::uint8_t>(arg(1)) == kKeyDetail) {
        win_destroy(WIN_DETAIL_NUMBER, 0);
        draw();
        return UI_EVENT_NONE;
      }
      return code;
    case 202:
    case 203:
    case 204:
    case 206:
      if ((d->flags & 2) && searching()) {
        letter_search(local_char_to_ucs2(static_cast<std::uint8_t>(arg(1))));
        return UI_EVENT_NONE;
      }
      if ((d->flags & 1) && searching()) ui_word(PB_WORD_SEARCH) = 0;
      post_refresh();
      if (d->memory != nullptr && *d->memory >= 9) raise(kEventMemoryAgain, 1, *d->memory != 9);
      return code;
    case kEventNext:
    case kEventScrollNext:
      step(kDirForward);
      return UI_EVENT_NONE;
    case kEventPrev:
    case kEventScrollPrev:
      step(kDirBackward);
      return UI_EVENT_NONE;
    case kEventJump: {
      const auto memory = static_cast<std::uint8_t>(arg(2) != 0 ? arg(2) : arg(1));
      if (d->memory != nullptr) *d->memory = memory;
      if (memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED && d->location != nullptr)
        *d->location = pb_list_oldest_slot(memory);
      s.filled = 0;
      step(kDirForward);
      return UI_EVENT_NONE;
    }
    case kEventPageFromLast:
      if (s.filled > 0) {
        caller_set(s.rows[s.filled - 1]);
        s.row = 0;
        page_load();
        draw();
      }
      return UI_EVENT_NONE;
    case kEventReopenEmpty:
      if (d->name != nullptr) d->name[0] = 0;
      if (d->number != nullptr) d->number[0] = 0;
      if (d->location != nullptr) *d->location = 0;
      reopen();
      return UI_EVENT_NONE;
    case kEventReopen:
      reopen();
      return UI_EVENT_NONE;
    case kEventTyped:
      if ((d->flags & 1) && searching()) ui_word(PB_WORD_SEARCH) = 0;
      post_refresh();
      return code;
    case kEventSimSizes:
      pb_sim_sizes_read();
      s.paging = true;
      page_load();
      draw();
      return code;
    default:
      return code;
  }
}
