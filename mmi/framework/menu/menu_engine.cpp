// The menu engine's levels, slots, opening, highlight, selection and events. UI task.
#include <algorithm>
#include <cstring>

#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/menu/menu_internal.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"

MenuState Menu;

namespace {

MenuHooks g_hooks;

// The number shortcut's digits go to the query editor; the path in the status line shows
// them, so the query has no window of its own.
const QueryDescriptor kShortcutQuery = [] {
  QueryDescriptor d{};
  d.max_length = MENU_SHORTCUT_DIGITS;
  d.window = WIN_NONE;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN;
  d.flags8 = QUERY_F8_DIGITS_ONLY | QUERY_F8_RAISE_1401;
  return d;
}();

// The question before a changed multiple selection is left: its answers are the softkeys.
constexpr std::uint8_t kConfirmSoftkeys = 65;
const QueryDescriptor kConfirmQuery = [] {
  QueryDescriptor d{};
  d.max_length = 0;
  d.window = WIN_CONFIRMATION_QUERY;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d.softkeys_empty = kConfirmSoftkeys;
  return d;
}();
std::array<std::uint8_t, 1> g_confirm_empty{};

constexpr std::uint16_t kNoteSaved = 1586, kNoteInvalidNumber = 1305, kNoteHelp = 740;
constexpr std::uint8_t kNoteKindInfo = 0, kNoteKindHelp = 3, kNoteKindTitle = 11, kNoteKindCopy = 12;
constexpr std::uint16_t kConfirmPrompt = 1360;
constexpr std::size_t kHelpCopyBytes = 88;

}  // namespace

namespace menu_detail {

TextRefBuffer menu_text_ref(std::uint16_t id) { return {4, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)}; }

void raise(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

MenuLevel& level() {
  const std::size_t d = std::min<std::size_t>(appl_history.depth, MENU_LEVELS - 1);
  return Menu.levels[d];
}

MenuRecord* current() {
  MenuLevel& l = level();
  return l.current_slot < MENU_SLOTS ? &Menu.slots[l.current_slot] : nullptr;
}

MenuInfo info(const MenuRecord& r) {
  if (r.menu == nullptr) return {};
  if (r.dynamic) {
    const auto* h = static_cast<const DynMenuHeader*>(r.menu);
    return {h->count, h->flags_a, h->flags_b, h->setting};
  }
  const auto* d = static_cast<const MenuDescriptor*>(r.menu);
  return {d->count, d->flags_a, d->flags_b, d->setting};
}

bool entry(const MenuRecord& r, std::uint8_t n, EntryView* out) {
  if (r.menu == nullptr) return false;
  const MenuInfo m = info(r);
  if (n > m.count) return false;
  if (r.dynamic) {
    const auto* h = static_cast<const DynMenuHeader*>(r.menu);
    const DynMenuItem* item = menu_dyn_item_get(h->id, n);
    if (item == nullptr) return false;
    *out = {item->data, item->value, item->icon, item->event, item->softkeys, item->flags, MENU_NO_ANIMATION};
    return true;
  }
  const auto* d = static_cast<const MenuDescriptor*>(r.menu);
  if (d->items == nullptr) return false;
  const MenuEntry& e = d->items[n];
  *out = {e.text, e.value, e.icon, e.event, e.softkeys, e.flags, e.animation};
  return true;
}

bool is_main(const MenuRecord& r) { return !r.dynamic && r.menu == &MenuMainDescriptor; }

std::uint16_t availability(const MenuRecord& r) {
  const auto* d = static_cast<const MenuDescriptor*>(r.menu);
  return d->availability != nullptr ? *d->availability : r.availability;
}

bool selectable(const MenuRecord& r, std::uint8_t n) {
  const MenuInfo m = info(r);
  if (n == 0 || n > m.count) return false;
  if (r.dynamic) return true;
  return n > 16 || ((availability(r) >> (n - 1)) & 1) != 0;
}

std::uint8_t next_selectable(const MenuRecord& r, std::uint8_t from) {
  const std::uint8_t count = info(r).count;
  if (count == 0) return 0;
  std::uint8_t n = from > count ? 0 : from;
  for (unsigned i = 0; i < count; ++i) {
    n = n >= count ? 1 : static_cast<std::uint8_t>(n + 1);
    if (selectable(r, n)) return n;
  }
  return 0;
}

std::uint8_t previous_selectable(const MenuRecord& r, std::uint8_t from) {
  const std::uint8_t count = info(r).count;
  if (count == 0) return 0;
  std::uint8_t n = from == 0 || from > count ? static_cast<std::uint8_t>(count + 1) : from;
  for (unsigned i = 0; i < count; ++i) {
    n = n <= 1 ? count : static_cast<std::uint8_t>(n - 1);
    if (selectable(r, n)) return n;
  }
  return 0;
}

int selectable_count(const MenuRecord& r) {
  int n = 0;
  for (std::uint8_t i = 1; i <= info(r).count && i != 0; ++i) n += selectable(r, i) ? 1 : 0;
  return n;
}

int selectable_position(const MenuRecord& r, std::uint8_t entry_number) {
  if (!selectable(r, entry_number)) return 0;
  int p = 0;
  for (std::uint8_t i = 1; i <= entry_number; ++i) p += selectable(r, i) ? 1 : 0;
  return p;
}

std::uint8_t last_selectable(const MenuRecord& r) {
  for (std::uint8_t n = info(r).count; n >= 1; --n)
    if (selectable(r, n)) return n;
  return 0;
}

std::uint16_t& setting_word(std::uint8_t setting) { return ui_word(static_cast<int>(setting) + UI_WORD_FIRST); }

}  // namespace menu_detail

using namespace menu_detail;

namespace {

void shortcut_open() {
  Menu.digits.fill(0);
  query_open_ex(Menu.digits.data(), &kShortcutQuery, QUERY_EVENT_COMPLETE);
  Menu.shortcut = 1;
}

void shortcut_close() {
  if (Menu.shortcut != 0 && query_descriptor_get() == &kShortcutQuery) query_close();
  Menu.shortcut = 0;
  Menu.digits.fill(0);
}

std::uint8_t start_item(const MenuRecord& r, std::uint16_t wanted) {
  const MenuInfo m = info(r);
  if (m.flags_b & MENU_B_START_FROM_SETTING) {
    if (m.flags_b & MENU_B_SETTING_IS_WORD) return static_cast<std::uint8_t>(setting_word(m.setting) & 0xFF);
    if (m.flags_b & MENU_B_START_GIVEN) return static_cast<std::uint8_t>(std::min<std::uint16_t>(wanted, 0xFF));
    return m.setting;
  }
  const std::uintptr_t key = (m.flags_b & MENU_B_SETTING_IS_WORD) ? setting_word(m.setting) : wanted;
  EntryView e{};
  if (r.dynamic) {
    for (std::uint8_t n = 1; n <= m.count; ++n)
      if (entry(r, n, &e) && e.value == key) return n;
    return 0;
  }
  for (std::uint8_t n = m.count; n >= 1; --n)
    if (entry(r, n, &e) && e.value == key) return n;
  return 0;
}

// Multiple selection: the marks as they are before editing.
void marks_load(const MenuRecord& r) {
  const MenuInfo m = info(r);
  Menu.marks = nullptr;
  Menu.mask = Menu.mask_saved = 0;
  if (!(m.flags_a & MENU_A_MULTI)) return;
  EntryView e{};
  if (m.flags_b & MENU_B_MARK_BYTES) {
    if (!entry(r, 1, &e) || e.value == 0) return;
    Menu.marks = reinterpret_cast<std::uint8_t*>(e.value);
    for (std::uint8_t i = 0; i < m.count; ++i)
      Menu.marks[i] = static_cast<std::uint8_t>((Menu.marks[i] & 0x7F) | ((Menu.marks[i] & 1) << 7));
    return;
  }
  for (std::uint8_t n = 1; n <= m.count && n <= 16; ++n) {
    if (!entry(r, n, &e) || e.value == 0) continue;
    const auto* byte = reinterpret_cast<const std::uint8_t*>(e.value);
    if ((*byte >> (e.event & 7)) & 1) Menu.mask = static_cast<std::uint16_t>(Menu.mask | (1u << (n - 1)));
  }
  Menu.mask_saved = Menu.mask;
}

bool marks_changed(const MenuRecord& r) {
  const MenuInfo m = info(r);
  if (m.flags_b & MENU_B_MARK_BYTES) {
    if (Menu.marks == nullptr) return false;
    for (std::uint8_t i = 0; i < m.count; ++i)
      if ((Menu.marks[i] & 1) != ((Menu.marks[i] >> 7) & 1)) return true;
    return false;
  }
  return Menu.mask != Menu.mask_saved;
}

void marks_commit(const MenuRecord& r) {
  const MenuInfo m = info(r);
  if (m.flags_b & MENU_B_MARK_BYTES) {
    if (Menu.marks != nullptr)
      for (std::uint8_t i = 0; i < m.count; ++i) Menu.marks[i] &= 0x7F;
    return;
  }
  EntryView e{};
  for (std::uint8_t n = 1; n <= m.count && n <= 16; ++n) {
    if (!entry(r, n, &e) || e.value == 0) continue;
    auto* byte = reinterpret_cast<std::uint8_t*>(e.value);
    const auto bit = static_cast<std::uint8_t>(1u << (e.event & 7));
    *byte = static_cast<std::uint8_t>((Menu.mask >> (n - 1)) & 1 ? *byte | bit : *byte & ~bit);
  }
  Menu.mask_saved = Menu.mask;
}

void marks_restore(const MenuRecord& r) {
  const MenuInfo m = info(r);
  if (m.flags_b & MENU_B_MARK_BYTES) {
    if (Menu.marks != nullptr)
      for (std::uint8_t i = 0; i < m.count; ++i)
        Menu.marks[i] = static_cast<std::uint8_t>((Menu.marks[i] & 0x7E) | ((Menu.marks[i] >> 7) & 1));
    return;
  }
  Menu.mask = Menu.mask_saved;
}

void confirm_close() {
  if (!Menu.confirming) return;
  Menu.confirming = false;
  if (query_descriptor_get() == &kConfirmQuery) query_close();
  win_show(WIN_CONFIRMATION_QUERY_PROMPT, nullptr);
}

void confirm_open() {
  static TextRefBuffer prompt = menu_text_ref(kConfirmPrompt);
  menu_draw(MENU_DRAW_HIDE, false);
  Menu.confirming = true;
  query_open(g_confirm_empty.data(), &kConfirmQuery);
  win_show(WIN_CONFIRMATION_QUERY_PROMPT, prompt.data());
}

bool menu_pop() {
  MenuLevel& l = level();
  if (l.current_slot >= MENU_SLOTS || l.current_slot <= l.first_slot) return false;
  --l.current_slot;
  return true;
}

void open_record(const void* menu, bool dynamic, std::uint16_t wanted, std::uint16_t mask) {
  const bool was_open = Menu.shortcut == 1;
  menu_deactivate();
  MenuLevel& l = level();
  const auto* d = static_cast<const MenuDescriptor*>(menu);
  const auto* h = static_cast<const DynMenuHeader*>(menu);
  const std::uint8_t flags_a = dynamic ? h->flags_a : d->flags_a;
  if (l.current_slot >= MENU_SLOTS)
    l.current_slot = l.first_slot;
  else if (flags_a & MENU_A_PUSH)
    l.current_slot = static_cast<std::uint8_t>(std::min<int>(l.current_slot + 1, MENU_SLOTS - 1));
  MenuRecord& r = Menu.slots[l.current_slot];
  r = {menu, mask, 0, 0, 0, dynamic};
  l.active = true;
  Menu.direct = 0;
  const std::uint8_t start = start_item(r, wanted);
  marks_load(r);
  switch (flags_a & MENU_A_SHORTCUT_MASK) {
    case 0:
      if (was_open) shortcut_open();
      break;
    case MENU_A_SHORTCUT_OPEN:
      shortcut_open();
      break;
    default:
      shortcut_close();
      break;
  }
  r.first_row = 0;
  r.previous = 0;
  if (selectable_count(r) == 0) {
    raise(Menu.shortcut == 1 ? APPL_LEAVE_REQ : MENU_EVENT_BACK);
    return;
  }
  ui_services().status_mode_set(1);
  if (start == 0 || !menu_highlight_set(start)) menu_highlight_set(next_selectable(r, 0));
  menu_header_set(&r);
}

void take_number(std::uint16_t v) {
  MenuRecord* r = current();
  if (r == nullptr) return;
  if (v == 0 || v > 0xFF || !selectable(*r, static_cast<std::uint8_t>(v))) {
    raise(MENU_EVENT_NOTE, 2, kNoteKindInfo, reinterpret_cast<std::uintptr_t>(menu_note_text(kNoteInvalidNumber)));
    raise(APPL_LEAVE_REQ);
    return;
  }
  Menu.digits.fill(0);
  const auto n = static_cast<std::uint8_t>(v);
  menu_highlight_set(n);
  EntryView e{};
  entry(*r, n, &e);
  if (e.flags & MENU_ITEM_SHORTCUT_OPENS) {
    shortcut_close();
    Menu.direct = 2;
    ui_services().softkey_set_show(1);
  } else {
    Menu.direct = 1;
  }
  menu_header_set(r);
  os_timer_start(MENU_TIMER_DIRECT, MENU_DIRECT_TICKS);
}

void shortcut_event(std::uint16_t code) {
  MenuRecord* r = current();
  if (r == nullptr || Menu.shortcut != 1) return;
  const char* text = reinterpret_cast<const char*>(Menu.digits.data());
  std::uint16_t v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) v = static_cast<std::uint16_t>(v * 10 + (*p - '0'));
  const bool typed = text[0] != 0;
  const bool forced = UiEventArgs.count >= 1 && (UiEventArgs.arg[0] & 2) != 0;
  if (code == QUERY_EVENT_CHANGED) {
    if (!typed) return menu_draw(r->highlight, false);
    const bool full = std::strlen(text) >= MENU_SHORTCUT_DIGITS;
    if (!full && last_selectable(*r) >= 10u * v) return menu_path_show();
    return take_number(v);
  }
  if (typed || forced) return take_number(v);
  shortcut_close();
  menu_draw(r->highlight, false);
  os_timer_start(MENU_TIMER_STATUS, MENU_STATUS_TICKS);
}

void item_activate(std::uint8_t argument) {
  MenuRecord* r = current();
  if (r == nullptr) return;
  os_timer_stop(MENU_TIMER_DIRECT);
  const MenuInfo m = info(*r);
  const std::uint8_t n = r->highlight;
  EntryView e{};
  if (n != 0 && entry(*r, n, &e)) {
    raise(e.event, 1, e.value);
    if (m.flags_b & MENU_B_STORE_CHOICE) {
      std::uint16_t& word = setting_word(m.setting);
      const auto choice = static_cast<std::uint16_t>((m.flags_b & MENU_B_SETTING_IS_WORD) ? e.value : n);
      if (word != choice) {
        word = choice;
        raise(MENU_EVENT_SETTING_CHANGED);
      }
    }
    if ((m.flags_b & MENU_B_MARK_BYTES) || (e.flags & MENU_ITEM_REPORT))
      raise(MENU_EVENT_SELECTED, 2, e.value, argument);
    if ((e.flags & MENU_ITEM_AVAILABILITY) && g_hooks.availability_update != nullptr) g_hooks.availability_update();
    if (e.flags & MENU_ITEM_HELP) {
      if (argument == 0) {
        raise(MENU_EVENT_NOTE, 2, kNoteKindHelp, reinterpret_cast<std::uintptr_t>(menu_note_text(kNoteHelp)));
      } else {
        static std::array<std::uint8_t, kHelpCopyBytes> copy;
        EntryView title{};
        entry(*r, 0, &title);
        copy.fill(0);
        if (e.text != nullptr) {
          const std::size_t len = std::min(std::strlen(reinterpret_cast<const char*>(e.text)), copy.size() - 1);
          std::memcpy(copy.data(), e.text, len);
        }
        raise(MENU_EVENT_NOTE, 2, kNoteKindHelp, reinterpret_cast<std::uintptr_t>(e.text));
        raise(MENU_EVENT_NOTE, 2, kNoteKindTitle, reinterpret_cast<std::uintptr_t>(title.text));
        raise(MENU_EVENT_NOTE, 2, kNoteKindCopy, reinterpret_cast<std::uintptr_t>(copy.data()));
        Menu.direct = 0;
        raise(APPL_LEAVE_REQ);
      }
    }
    if (e.flags & MENU_ITEM_BACK_AFTER) {
      if (menu_pop()) {
        MenuRecord* back = current();
        if (back != nullptr) menu_draw(back->highlight, true);
      }
    } else {
      menu_deactivate();
    }
  }
  if (e.flags & MENU_ITEM_CLOSE_APPL) raise(APPL_CLOSE_DONE);
  Menu.direct = 0;
}

}  // namespace

void menu_hooks_set(const MenuHooks& hooks) { g_hooks = hooks; }

namespace menu_detail {
void availability_refresh() {
  if (g_hooks.availability_update != nullptr) g_hooks.availability_update();
}
void value_text_show(std::uint16_t event, std::uintptr_t value) {
  if (g_hooks.value_text_show != nullptr) g_hooks.value_text_show(event, value);
}
}  // namespace menu_detail

void menu_level_prepare() {
  const std::size_t d = std::min<std::size_t>(appl_history.depth, MENU_LEVELS - 1);
  MenuLevel& l = Menu.levels[d];
  l.active = false;
  l.current_slot = MENU_NO_SLOT;
  if (d == 0) {
    l.first_slot = 0;
    return;
  }
  const MenuLevel& prev = Menu.levels[d - 1];
  if (prev.current_slot == MENU_NO_SLOT)
    l.first_slot = prev.first_slot;
  else if (prev.current_slot < MENU_SLOTS - 1)
    l.first_slot = static_cast<std::uint8_t>(prev.current_slot + 1);
  else
    l.first_slot = MENU_SLOTS - 1;
}

void menu_open(const MenuDescriptor* descriptor, std::uint16_t wanted, std::uint16_t mask) {
  if (descriptor == nullptr || descriptor->items == nullptr) return;
  open_record(descriptor, false, wanted, mask);
}

void menu_dyn_open(std::uint8_t id, std::uint16_t wanted) {
  DynMenuHeader* h = menu_dyn_header(id);
  if (h == nullptr) {
    // No such list: the menu it was chosen from stays.
    menu_activate();
    return;
  }
  raise(MENU_EVENT_LIST_OPENING);
  open_record(h, true, wanted, 0xFFFF);
}

void menu_activate() {
  MenuRecord* r = current();
  if (r == nullptr || r->menu == nullptr) return;
  level().active = true;
  ui_services().status_mode_set(1);
  menu_draw(r->highlight, true);
  menu_header_set(r);
}

void menu_deactivate() {
  MenuLevel& l = level();
  shortcut_close();
  confirm_close();  // a question left open would keep the menu from coming back
  os_timer_stop(MENU_TIMER_STATUS);
  if (Menu.direct == 0) menu_draw(MENU_DRAW_HIDE, true);
  if (l.active) appl_softkeys_restore();
  l.active = false;
  status_item_clear(8);
  status_item_clear(9);
  status_item_clear(10);
}

void menu_hide() {
  Menu.direct = 0;
  menu_draw(MENU_DRAW_HIDE, false);
}

const void* menu_current_get() {
  const MenuLevel& l = level();
  const MenuRecord* r = current();
  return l.active && r != nullptr ? r->menu : nullptr;
}

void menu_suspend() {
  if (level().active) menu_draw(MENU_DRAW_HIDE, false);
}

void menu_resume() {
  if (!level().active || Menu.confirming) return;
  if (Menu.direct == 2) {
    Menu.direct = 0;
    item_activate(255);
    return;
  }
  menu_activate();
}

bool menu_highlight_set(std::uint8_t n) {
  MenuRecord* r = current();
  if (r == nullptr) return false;
  const MenuInfo m = info(*r);
  if (n > m.count || (n != 0 && !selectable(*r, n))) return false;
  r->previous = r->highlight;
  r->highlight = n;
  if (m.flags_b & MENU_B_REPORT_HIGHLIGHT) {
    EntryView e{};
    if (n != 0 && entry(*r, n, &e))
      raise(MENU_EVENT_HIGHLIGHT, 1, e.value);
    else
      raise(MENU_EVENT_HIGHLIGHT_NONE);
  }
  if (Menu.direct != 0) {
    ui_services().softkey_set_show(1);
    Menu.direct = 0;
  } else {
    menu_draw(n, true);
  }
  return true;
}

void menu_leave_refresh() {
  menu_detail::availability_refresh();
  raise(APPL_LEAVE_REQ);
  raise(APPL_START, 1, APPL_MAIN_MENU);
}

std::uint16_t menu_event(std::uint16_t code) {
  MenuLevel& l = level();
  MenuRecord* r = current();
  if (!l.active || r == nullptr || r->menu == nullptr) return code;
  const MenuInfo m = info(*r);
  const bool multi = (m.flags_a & MENU_A_MULTI) != 0;
  switch (code) {
    case 201:
      if (Menu.direct == 2) {
        Menu.direct = 0;
        item_activate(255);
      }
      return code;
    case 202:
      if (Menu.direct == 0) return code;
      os_timer_stop(MENU_TIMER_DIRECT);
      Menu.direct = 0;
      item_activate(255);
      return UI_EVENT_NONE;
    case 840:
      if (multi && r->highlight != 0) {
        const std::uint8_t n = r->highlight;
        if (m.flags_b & MENU_B_MARK_BYTES) {
          if (Menu.marks != nullptr) Menu.marks[n - 1] ^= 1;
        } else if (n <= 16) {
          Menu.mask = static_cast<std::uint16_t>(Menu.mask ^ (1u << (n - 1)));
        }
        EntryView e{};
        if (entry(*r, n, &e) && (e.flags & MENU_ITEM_REPORT)) raise(MENU_EVENT_SELECTED, 2, e.value, 0);
        menu_draw(n, false);
        return UI_EVENT_NONE;
      }
      if (Menu.shortcut == 1 && r->highlight == 0) return UI_EVENT_NONE;
      shortcut_close();
      item_activate(0);
      return UI_EVENT_NONE;
    case 870:
    case 871:
      shortcut_close();
      raise(code == 870 ? 906 : 907);
      return UI_EVENT_NONE;
    case 891:
      if (Menu.shortcut == 1) raise(APPL_LEAVE_REQ);
      return code;
    case 906:
    case 907:
      if (Menu.direct != 0 || Menu.confirming) return UI_EVENT_NONE;
      menu_highlight_set(code == 906 ? next_selectable(*r, r->highlight) : previous_selectable(*r, r->highlight));
      return UI_EVENT_NONE;
    case 917:
      if (!multi) return UI_EVENT_NONE;
      marks_commit(*r);
      confirm_close();
      if (!(m.flags_a & MENU_A_COMMIT_SILENTLY))
        raise(MENU_EVENT_NOTE, 2, kNoteKindHelp, reinterpret_cast<std::uintptr_t>(menu_note_text(kNoteSaved)));
      raise(MENU_EVENT_BACK);
      raise(MENU_EVENT_MULTI_DONE, 1, 1);
      return UI_EVENT_NONE;
    case 918:
      if (!multi) return UI_EVENT_NONE;
      marks_restore(*r);
      confirm_close();
      raise(MENU_EVENT_BACK);
      raise(MENU_EVENT_MULTI_DONE, 1, 0);
      return UI_EVENT_NONE;
    case 919: {
      const bool changed = multi && marks_changed(*r);
      if (multi && ((m.flags_a & MENU_A_SHORTCUT_OPEN) || (changed && !(m.flags_a & MENU_A_COMMIT_SILENTLY))))
        confirm_open();
      else if (changed)
        raise(917);
      else
        raise(MENU_EVENT_BACK);
      return UI_EVENT_NONE;
    }
    case 926:
      menu_draw(MENU_DRAW_HIDE, false);
      shortcut_close();
      menu_path_show();
      return code;
    case 927:
      menu_draw(r->highlight, false);
      return code;
    case QUERY_EVENT_COMPLETE:
    case QUERY_EVENT_CHANGED:
      shortcut_event(code);
      return UI_EVENT_NONE;
    case 1432:
      ui_services().status_mode_set(1);
      return code;
    case 1446:
      if (Menu.direct != 0) {
        Menu.direct = 0;
        item_activate(255);
      } else {
        menu_draw(r->highlight, false);
      }
      return code;
    case MENU_EVENT_BACK:
      shortcut_close();
      if (!menu_pop()) return code;
      if (MenuRecord* back = current()) {
        menu_draw(back->highlight, true);
        menu_header_set(back);
      }
      return UI_EVENT_NONE;
    default:
      return code;
  }
}

std::uint16_t menu_main(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
      menu_level_prepare();
      menu_open(&MenuMainDescriptor, 0, 0xFFFF);
      return APPL_HANDLED;
    case 1506:
      level().active = false;
      return code;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] != APPL_RESUME_EXIT) {
        menu_activate();
        return APPL_HANDLED;
      }
      [[fallthrough]];
    case APPL_LEAVE_REQ:
      menu_hide();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void menu_reset() {
  Menu = MenuState{};
  for (MenuLevel& l : Menu.levels) l = {0, MENU_NO_SLOT, false};
  Menu.thumb_height = 0;
  menu_dyn_reset();
}

void menu_services_install(UiServices& services) {
  menu_reset();
  services.menu_event = menu_event;
  services.menu_suspend = menu_suspend;
  services.menu_resume = menu_resume;
  services.menu_deactivate = menu_deactivate;
  services.menu_level_prepare = menu_level_prepare;
  appl_handler_set(APPL_MAIN_MENU, menu_main);
}
