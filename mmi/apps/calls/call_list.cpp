/*
 * Turns changes to four call slots into what the screen and the event queue show. A change
 * normally enters through call_state_set, and call_indicators_refresh then rebuilds the incoming,
 * current and held references, writes the summary words, raises events and redraws the lines. An
 * in-call operation is latched by call_op_start, which marks the slots it will touch;
 * call_op_awaited_check records that the expected indication came, and the refresh that finds no
 * marked slot closes the latch. The references are derived data, so they are only as fresh as the
 * last refresh. Drawing, tones, notes and events go out through g_hooks, and slot writes are
 * mostly made under the interrupt lock.
 */
#include "mmi/apps/calls/call_list.h"

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_task.h"

#include <algorithm>

CallList Calls;

namespace {

CallUiHooks g_hooks;

// Soft indicators and status items the list drives.
constexpr std::uint8_t SOFTI_CALL_ICON = 8;
constexpr std::uint8_t SOFTI_CALL_ICON_MANY = 9;
constexpr std::uint8_t SOFTI_CALL_TITLE = 10;
constexpr std::uint8_t SOFTI_CALL_LINE_FIRST = 12;
constexpr std::uint8_t STATUS_ITEM_CALL = 31;
constexpr std::uint8_t STATUS_KIND_CALL = 23;
constexpr std::uint16_t TEXT_CALL_ICON = 1074;
constexpr std::uint16_t TEXT_CONFERENCE = 665;
constexpr std::uint16_t TEXT_CALL_N = 563;
constexpr std::uint16_t TEXT_CALL_TITLE = 750;
constexpr std::uint8_t TONE_RINGING = 42;
constexpr std::uint8_t TONE_WAITING = 46;

// Scoped interrupt lock. Scopes do nest: call_op_transitions_apply holds one while call_state_set
// takes another, so os_int_lock and os_int_unlock have to balance as a count and not as a single
// flag.
struct Lock {
  Lock() { os_int_lock(); }
  ~Lock() { os_int_unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// Visits the used slots in rising slot number and passes the number from 1, not the array index.
// Callers depend on that order: a "first match" pick means the lowest slot number, and a pick that
// keeps overwriting ends on the highest.
template <typename F>
void each_used(F f) {
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    UiCallSlot& s = Calls.slot[n - 1];
    if (s.used) f(n, s);
  }
}

std::uint8_t count_used(bool (*pred)(const UiCallSlot&)) {
  std::uint8_t c = 0;
  each_used([&](std::uint8_t, UiCallSlot& s) { c += pred(s) ? 1 : 0; });
  return c;
}

std::uint8_t count_state(std::uint8_t state) {
  std::uint8_t c = 0;
  each_used([&](std::uint8_t, UiCallSlot& s) { c += s.state == state ? 1 : 0; });
  return c;
}

void softi_line(std::uint8_t indicator, const Ucs2Char* text, std::uint8_t icon) {
  if (g_hooks.softi_line) g_hooks.softi_line(indicator, text, icon);
}
void status_item(std::uint8_t item, std::uint8_t kind) {
  if (g_hooks.status_item) g_hooks.status_item(item, kind);
}
void tone_stop(std::uint8_t tone) {
  if (g_hooks.tone_stop) g_hooks.tone_stop(tone);
}

// The buffer is emptied first, so an unset text hook gives an empty string, and its last element
// is zeroed afterwards, so a hook that fills the whole buffer still leaves a terminated text for
// ulen.
void text_of(std::uint16_t id, Ucs2Char* out, std::size_t capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  if (g_hooks.text) g_hooks.text(id, out, capacity);
  out[capacity - 1] = 0;
}

std::size_t ulen(const Ucs2Char* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// The icon of a call line: the first of the triple for odd call modes, the second for mode
// 0 and 8 and above, the third for 2, 4 and 6.
std::uint8_t line_icon(std::uint8_t first, std::uint8_t second, std::uint8_t third, std::uint8_t mode) {
  if (mode >= 8 || mode == 0) return second;
  return (mode & 1) ? first : third;
}

}  // namespace

// The table is copied, so the caller's structure may go away afterwards, but whatever the function
// pointers refer to has to stay.
void call_ui_hooks_set(const CallUiHooks& hooks) { g_hooks = hooks; }
const CallUiHooks& call_ui_hooks() { return g_hooks; }

void call_raise(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (g_hooks.raise)
    g_hooks.raise(code, count, a, b, c);
  else
    ui_event_raise(ui_event_word(code, count), a, b, c);
}

void call_note(std::uint16_t text, std::uint8_t note_kind) {
  if (g_hooks.note_text) g_hooks.note_text(text, note_kind);
}

void call_note_content(const void* content, std::uint8_t note_kind) {
  if (g_hooks.note_content) g_hooks.note_content(content, note_kind);
}

bool call_guarded_drawing() { return g_hooks.guarded_drawing != nullptr && g_hooks.guarded_drawing(); }

UiCallSlot* call_slot(std::uint8_t n) { return n >= 1 && n <= CALL_SLOTS ? &Calls.slot[n - 1] : nullptr; }

// Takes the free slot that has been free longest, so the slot of a call that has just ended is
// reused last. Age is counted in allocations, not time. Returns 0 when every slot is used. The
// number, name and kind still hold the previous call's values; call_number_assign and
// call_name_set replace the first two.
std::uint8_t call_slot_alloc() {
  Lock lock;
  std::uint8_t candidate = 0;
  std::uint8_t highest = 0;
  std::uint8_t used = 0;
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    UiCallSlot& s = Calls.slot[n - 1];
    if (s.used) {
      ++used;
      highest = std::max(highest, s.order);
      continue;
    }
    const std::uint8_t before = s.free_age;
    if (s.free_age < 255) ++s.free_age;  // saturates: a slot never looks younger than it is
    // The age before its increment is compared with a candidate already incremented, so a tie
    // keeps the lower slot. With slot 1 at age 3 (now 4), slot 2 at 3 loses and slot 2 at 4 wins.
    // Once both are saturated at 255 the later slot wins.
    if (candidate == 0 || before >= Calls.slot[candidate - 1].free_age) candidate = n;
  }
  if (used == CALL_SLOTS || candidate == 0) return 0;
  UiCallSlot& s = Calls.slot[candidate - 1];
  s.state = s.previous_state = s.cause = s.call_mode = 0;
  s.multiparty = s.transition = s.answered = 0;
  s.used = 1;
  s.report_end = 1;
  // One above the highest order in use, so a larger order normally means a later call. The first
  // call gets 1, and after 254 the count starts again at 1, so 0 is not handed out.
  s.order = highest >= CALL_ORDER_LAST ? 1 : static_cast<std::uint8_t>(highest + 1);
  return candidate;
}

// Fails for a bad number, a slot already free, or a disconnecting call whose cause is still
// CALL_CAUSE_TERMINATED; that cause has to change before the slot can go. The incoming, current
// and held references are not touched here, so they may name the freed slot until the next
// refresh.
bool call_slot_free(std::uint8_t slot) {
  {
    Lock lock;
    UiCallSlot* s = call_slot(slot);
    if (s == nullptr || !s->used) return false;
    if (s->state == CALL_DISCONNECTING && s->cause == CALL_CAUSE_TERMINATED) return false;
    s->used = 0;
    s->free_age = 0;
    if (Calls.outgoing_pending == slot) Calls.outgoing_pending = 0;
    if (Calls.info_slot == slot) Calls.info_slot = 0;
  }
  // Raised after the lock scope has closed, so the event code does not run with interrupts locked.
  call_raise(2622);
  return true;
}

// Unlike call_slot_free, this empties the slots whatever their state or cause.
void call_list_reset() {
  {
    Lock lock;
    for (auto& s : Calls.slot) {
      s.used = 0;
      s.free_age = 0;
    }
    Calls.outgoing_pending = 0;
  }
  // Emptied before the refresh below, so call_op_finish finds no operation and shows no note or
  // follow-up for one that was cut off.
  Calls.operation = CallOperation{};
  ui_word(124) = 0;
  ui_word(67) = 0;
  ui_word(68) = 0;
  Calls.info_slot = 0;
  Calls.info.shown = false;
  // Word 66 is deliberately not among the words zeroed above: the refresh sees it non-zero with no
  // call left, clears it and raises 2624. Zeroing it earlier would suppress that event.
  call_indicators_refresh();
}

// Gives the slot the lowest call number no other used slot holds: with 1 and 3 taken it gets 2.
// The slot's own old number is ignored. The other slots can hold at most three of the four
// numbers, so the search finds a free one and the starting value is only a fallback.
bool call_number_assign(std::uint8_t slot) {
  UiCallSlot* s = call_slot(slot);
  if (s == nullptr) return false;
  std::uint8_t taken = 0;  // bit n: call number n in use
  std::uint8_t highest = 0;
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    const UiCallSlot& o = Calls.slot[n - 1];
    if (n == slot || !o.used || o.call_number == 0 || o.call_number > CALL_SLOTS) continue;
    taken |= static_cast<std::uint8_t>(1u << o.call_number);
    highest = std::max(highest, o.call_number);
  }
  std::uint8_t number = highest;
  for (std::uint8_t k = 1; k <= CALL_SLOTS; ++k)
    if (!(taken & (1u << k))) {
      number = k;
      break;
    }
  Lock lock;
  s->call_number = number;
  return true;
}

// A null or empty name clears the name and has_name, which makes call_label_get fall back to the
// numbered label. Longer names are cut to 16 characters; the array has 17, and the fill leaves the
// last one as terminator.
bool call_name_set(std::uint8_t slot, const Ucs2Char* name) {
  UiCallSlot* s = call_slot(slot);
  if (s == nullptr) return false;
  Lock lock;
  s->name.fill(0);
  std::size_t n = 0;
  if (name != nullptr)
    for (; n < CALL_NAME_CHARS && name[n] != 0; ++n) s->name[n] = name[n];
  s->has_name = n > 0 ? 1 : 0;
  return true;
}

void call_names_clear() {
  if (ui_word(66) == 0) return;
  {
    Lock lock;
    each_used([](std::uint8_t, UiCallSlot& s) {
      if (!s.has_name) s.name.fill(0);
    });
  }
  call_lines_show();
}

// Writes state and cause to one slot, or to each multiparty slot when given CALL_CONFERENCE, and
// ends the slot's transition. The top bit of state is not part of the value: it asks for no
// refresh, and a caller that sets it has to run the refresh itself.
void call_state_set(std::uint8_t slot, std::uint8_t state, std::uint8_t cause) {
  const auto value = static_cast<std::uint8_t>(state & 0x7F);
  auto apply = [&](UiCallSlot& s) {
    // Only a real change moves previous_state. An active call set to disconnecting twice, with
    // different causes, still has previous_state 5, which call_in_state needs.
    if (s.state != value) s.previous_state = s.state;
    s.state = value;
    s.cause = cause;
    s.transition = 0;
  };
  {
    Lock lock;
    if (slot == CALL_CONFERENCE) {
      each_used([&](std::uint8_t, UiCallSlot& s) {
        if (s.multiparty) apply(s);
      });
    } else {
      UiCallSlot* s = call_slot(slot);
      if (s == nullptr) return;
      apply(*s);
    }
  }
  if (!(state & CALL_STATE_NO_REFRESH)) call_indicators_refresh();
}

// A disconnecting call still counts as being in the state it left, so an active call that is
// ending answers true for both 5 and 7.
bool call_in_state(std::uint8_t slot, std::uint8_t state) {
  const UiCallSlot* s = call_slot(slot);
  if (s == nullptr || !s->used) return false;
  return s->state == state || (s->state == CALL_DISCONNECTING && s->previous_state == state);
}

// Does not refresh, though the refresh looks at causes, so the effect on words and events waits
// for the next one.
void call_cause_set_by_state(std::uint8_t state, std::uint8_t cause) {
  Lock lock;
  each_used([&](std::uint8_t, UiCallSlot& s) {
    if (s.state == state) s.cause = cause;
  });
}

bool call_held_exists() { return count_state(CALL_HELD) > 0; }

// Asks for the release of one call and marks it as asked; the state itself stays until
// call_state_set reports a change. CALL_CONFERENCE has no slot, so 254 returns without an event.
void call_release(std::uint8_t slot, std::uint8_t reason) {
  UiCallSlot* s = call_slot(slot);
  const bool forced = ui_word(120) == 1;
  const bool releasable = s != nullptr && s->used &&
                          !(s->state == CALL_DISCONNECTING && s->cause == CALL_CAUSE_TERMINATED) &&
                          s->cause != CALL_CAUSE_RELEASING;
  if (!releasable) {
    // With word 120 at 1 the request goes out even for a slot that is free or already releasing,
    // always with reason 4.
    if (forced && s != nullptr) call_raise(5402, 2, slot, 4);
    return;
  }
  if (Calls.current == slot && (ui_word(91) == 1 || ui_word(91) == 2)) {
    call_raise(2505);
    call_raise(2509);
    call_raise(5404, 1, slot);
    ui_word(91) = 0;
  }
  call_raise(5402, 2, slot, forced ? 4 : reason);
  if (s->state == CALL_PRESENTED) tone_stop(TONE_RINGING);
  Lock lock;
  // This cause makes a second call_release for the slot return early, so the request is not sent
  // twice. A later call_state_set overwrites it.
  s->cause = CALL_CAUSE_RELEASING;
  s->report_end = 0;
}

// Answers from the slots and from the references of the last refresh. For the questions that pick
// a slot, out_slot may be null and may receive 0 when nothing fits; question 15 instead reads it
// as input.
std::uint8_t call_list_query(std::uint8_t question, std::uint8_t* out_slot) {
  switch (question) {
    case 1: return count_used([](const UiCallSlot&) { return true; });
    case 2: return count_state(CALL_ALERTING);
    case 3: return count_state(CALL_ACTIVE);
    case 4: return count_state(CALL_HELD);
    case 5: return count_state(CALL_DISCONNECTING);
    case 9: {
      const UiCallSlot* s = call_slot(Calls.current);
      return s != nullptr && s->used && s->state == CALL_ACTIVE && s->answered && !s->multiparty;
    }
    case 10: {
      const UiCallSlot* s = call_slot(Calls.incoming);
      return s != nullptr && s->call_mode != 0;
    }
    case 11:
    case 12: {
      std::uint8_t best = 0;
      each_used([&](std::uint8_t n, UiCallSlot& s) {
        if (best == 0) {
          best = n;
          return;
        }
        const std::uint8_t o = Calls.slot[best - 1].order;
        // Question 11 looks for the lowest order, the earliest call, and question 12 for the
        // highest, the latest. Orders 3, 1 and 2 in slots 1 to 3 give slot 2 and slot 1.
        if (question == 11 ? s.order < o : s.order > o) best = n;
      });
      if (out_slot) *out_slot = best;
      return best != 0;
    }
    case 13: {
      if (count_state(CALL_ACTIVE) == 0) return false;
      std::uint8_t pick = Calls.current;
      // A conference reference is no slot number, so it is resolved to the member with the lowest
      // order.
      if (pick == CALL_CONFERENCE || pick == 0) {
        pick = 0;
        each_used([&](std::uint8_t n, UiCallSlot& s) {
          if (s.multiparty && (pick == 0 || s.order < Calls.slot[pick - 1].order)) pick = n;
        });
        if (pick == 0)  // no conference: the first active call
          each_used([&](std::uint8_t n, UiCallSlot& s) {
            if (pick == 0 && s.state == CALL_ACTIVE) pick = n;
          });
      }
      if (out_slot) *out_slot = pick;
      return true;
    }
    case 14: return count_used([](const UiCallSlot& s) { return s.cause == 3; }) != 0;
    // True when the slot passed in through out_slot is the only one not idle. A null out_slot
    // gives false.
    case 15: {
      const std::uint8_t live = count_used([](const UiCallSlot& s) { return s.state != CALL_IDLE; });
      const UiCallSlot* s = out_slot ? call_slot(*out_slot) : nullptr;
      return live == 1 && s != nullptr && s->used && s->state != CALL_IDLE;
    }
    case 16: {
      std::uint8_t pick = 0;
      const bool active = count_state(CALL_ACTIVE) != 0;
      const bool setting_up = count_state(CALL_DIALLING) + count_state(CALL_ALERTING) != 0;
      if ((active && Calls.current != CALL_CONFERENCE && Calls.current != 0) || (setting_up && Calls.current != 0 && Calls.current != CALL_CONFERENCE)) {
        pick = Calls.current;
      } else if (Calls.current == CALL_CONFERENCE) {
        each_used([&](std::uint8_t n, UiCallSlot& s) {
          if (s.multiparty && (pick == 0 || s.order < Calls.slot[pick - 1].order)) pick = n;
        });
      } else {
        each_used([&](std::uint8_t n, UiCallSlot& s) {
          // Each match overwrites the last, so the highest-numbered disconnecting slot is
          // reported.
          if (s.state == CALL_DISCONNECTING) pick = n;
        });
      }
      if (out_slot) *out_slot = pick;
      return pick != 0;
    }
    default: return false;
  }
}

bool call_send_string_allowed(std::uint8_t kind) {
  const std::uint8_t active = count_state(CALL_ACTIVE);
  const std::uint8_t held = count_state(CALL_HELD);
  const std::uint8_t alerting = count_state(CALL_ALERTING);
  const bool incoming = Calls.incoming != 0;
  const bool single_alerting = alerting == 1;
  // The refresh writes word 67 from the mode of the current call when that call is presented or
  // active, so a non-zero mode there blocks kinds 1, 5 and 7.
  const bool mode_free = ui_word(67) == 0;
  const std::uint8_t live = count_used([](const UiCallSlot& s) { return s.state != CALL_IDLE; });
  switch (kind) {
    case 1:
      return (!single_alerting && mode_free && (active || held || incoming)) ||
             (live == 1 && count_state(CALL_DISCONNECTING) == 1);
    case 2: return incoming || held;
    case 3: return active || single_alerting || held;
    case 4: return active || single_alerting;
    case 5: return !single_alerting && mode_free && (active || held);
    case 6: return Calls.current == CALL_CONFERENCE && !held;
    case 7: return active && held && mode_free && active + held <= 5;
    default: return false;
  }
}

// Fills display_order with the latest call first and 0 after the last entry. A conference takes a
// single entry, at the place of its newest member: with orders 1, 3, 2 in slots 1 to 3 and slots 1
// and 2 multiparty, the list is 254, 3.
bool call_order_list_build() {
  Calls.display_order.fill(0);
  std::array<std::uint8_t, CALL_SLOTS> by_order{};
  std::size_t n = 0;
  each_used([&](std::uint8_t k, UiCallSlot& s) {
    if (s.state != CALL_IDLE) by_order[n++] = k;
  });
  // Only the first n entries are sorted. The rest are 0, and the comparison would index slot[-1]
  // with them.
  std::sort(by_order.begin(), by_order.begin() + static_cast<std::ptrdiff_t>(n),
            [](std::uint8_t a, std::uint8_t b) { return Calls.slot[a - 1].order > Calls.slot[b - 1].order; });
  std::size_t out = 0;
  bool conference_listed = false;
  for (std::size_t i = 0; i < n; ++i) {
    const UiCallSlot& s = Calls.slot[by_order[i] - 1];
    if (s.multiparty) {
      if (conference_listed) continue;
      conference_listed = true;
      Calls.display_order[out++] = CALL_CONFERENCE;
    } else {
      Calls.display_order[out++] = by_order[i];
    }
  }
  return out > 0;
}

// Returns the number of multiparty slots and lists them in members by falling call number, with 0
// in the unused places.
std::uint8_t call_conference_members_list() {
  Calls.members.fill(0);
  std::uint8_t n = 0;
  each_used([&](std::uint8_t k, UiCallSlot& s) {
    if (s.multiparty) Calls.members[n++] = k;
  });
  std::sort(Calls.members.begin(), Calls.members.begin() + n,
            [](std::uint8_t a, std::uint8_t b) { return Calls.slot[a - 1].call_number > Calls.slot[b - 1].call_number; });
  return n;
}

// Writes a terminated label cut to capacity: the conference text, the call's name, or text 563
// with its number. An invalid slot gives an empty label.
void call_label_get(std::uint8_t slot, Ucs2Char* out, std::size_t capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  if (slot == CALL_CONFERENCE) return text_of(TEXT_CONFERENCE, out, capacity);
  const UiCallSlot* s = call_slot(slot);
  if (s == nullptr) return;
  if (s->has_name) {
    std::size_t n = 0;
    for (; n + 1 < capacity && s->name[n] != 0; ++n) out[n] = s->name[n];
    out[n] = 0;
    return;
  }
  // Text 563 with the call number in place of its '%' mark, or after it.
  text_of(TEXT_CALL_N, out, capacity);
  const auto digit = static_cast<Ucs2Char>(u'0' + s->call_number % 10);
  std::size_t n = ulen(out);
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (out[i] == u'%') {
      out[i] = digit;
      // The mark is two characters, '%' and the one after it. The digit replaces the first and the
      // tail moves one place left over the second, terminator included: "A %1 B" for call 2
      // becomes "A 2 B". A '%' at the very end is not taken as a mark, so the digit is appended.
      std::copy(out + i + 2, out + n + 1, out + i + 1);
      return;
    }
  if (n > 0 && n + 1 < capacity) out[n++] = u' ';
  if (n + 1 < capacity) out[n++] = digit;
  out[n] = 0;
}

// Recomputes everything derived from the slots, and is meant to run after each change or batch of
// changes. The steps depend on their order: references first, then the conference clean-up that
// may rewrite them, then the operation latch, and the lines last, as they compare against the
// references.
void call_indicators_refresh() {
  // Each reference is filled by the first slot that fits, so slot number decides and not state: an
  // active call in slot 1 with a dialling one in slot 2 gives current 1 and word 66 at 4, the
  // reverse gives current 1 and word 66 at 3.
  Calls.incoming = Calls.current = Calls.held = 0;
  if (ui_word(67) == 0 && ui_word(69) != 2) ui_word(69) = 0;
  std::uint8_t disconnecting = 0;
  std::uint8_t multiparty = 0, last_multiparty = 0;
  bool transition = false;
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    const UiCallSlot& s = Calls.slot[n - 1];
    if (!s.used) continue;
    switch (s.state) {
      case CALL_INCOMING:
        if (Calls.incoming == 0) Calls.incoming = n;
        break;
      case CALL_DIALLING:
      case CALL_ALERTING:
        if (Calls.current == 0) {
          Calls.current = n;
          ui_word(66) = 3;
        }
        break;
      case CALL_PRESENTED:
        if (Calls.current == 0) {
          Calls.current = n;
          ui_word(66) = s.cause == CALL_CAUSE_ANSWERED ? 2 : 1;
          ui_word(67) = s.call_mode;
        } else if (Calls.incoming == 0 && s.cause == 0) {
          // A waiting call the incoming screen presents while another call is up: it stays
          // the incoming call, which the options offer and the swap accepts after a hold.
          Calls.incoming = n;
        }
        break;
      case CALL_ACTIVE:
        if (Calls.current == 0) {
          Calls.current = s.multiparty ? CALL_CONFERENCE : n;
          ui_word(66) = 4;
          ui_word(67) = s.call_mode;
        }
        break;
      case CALL_HELD:
        if (Calls.held == 0) Calls.held = s.multiparty ? CALL_CONFERENCE : n;
        break;
      case CALL_DISCONNECTING: disconnecting = n; break;
      default: break;
    }
    if (s.multiparty) {
      ++multiparty;
      last_multiparty = n;
    }
    if (s.transition) transition = true;
  }
  // Without a current call, a disconnecting one outranks a held one. A lone incoming call leaves
  // word 66 as it was. Event 2624 is raised only when word 66 drops from non-zero to 0, so
  // repeated refreshes of an empty list do not repeat it.
  if (Calls.current == 0) {
    if (disconnecting != 0) {
      ui_word(66) = 6;
    } else if (Calls.held != 0) {
      ui_word(67) = 0;
      ui_word(66) = 5;
    } else if (ui_word(66) != 0 && Calls.incoming == 0) {
      ui_word(66) = 0;
      ui_word(67) = 0;
      call_raise(2624);
    }
  }
  const UiCallSlot* in = call_slot(Calls.incoming);
  // Holds only for state 1, not for a waiting call taken as incoming while presented. The events
  // below go out on each refresh for as long as the condition lasts, so a new state or cause on
  // the slot is what ends them.
  if (in != nullptr && in->state == CALL_INCOMING && in->cause == 0 && Calls.held == 0 && disconnecting == 0) {
    call_raise(5000);
    tone_stop(TONE_WAITING);
    const UiCallSlot* info = call_slot(Calls.info_slot);
    if (info != nullptr && info->call_mode != 0)
      call_raise(1840, 1, 3);
    else
      call_raise(1840, 2, 2, Calls.info.ringing_tone);
    // Passes the address of the global record, not a copy, so a receiver that reads it later sees
    // its contents at that time.
    call_raise(1504, 2, 89, reinterpret_cast<std::uintptr_t>(&Calls.info));
  }
  // One member alone is no conference, so the flag goes and references of 254 become the slot
  // number: when slot 2 of a conference of 1 and 2 is freed, current changes from 254 to 1. While
  // a slot is in transition this waits, since membership may still be changing.
  if (multiparty == 1 && !transition) {
    {
      Lock lock;
      Calls.slot[last_multiparty - 1].multiparty = 0;
    }
    if (Calls.current == CALL_CONFERENCE) Calls.current = last_multiparty;
    if (Calls.held == CALL_CONFERENCE) Calls.held = last_multiparty;
  }
  const std::uint16_t w66 = ui_word(66);
  const UiCallSlot* gone = call_slot(disconnecting);
  if (w66 == 0 || w66 == 5 || (w66 == 6 && gone != nullptr && gone->cause == CALL_CAUSE_TERMINATED))
    call_raise(2513);
  else
    call_raise(2512);
  // Any slot still marked keeps the operation open. With none marked it is closed even if the
  // awaited indication has not come; call_op_finish then clears it without the success note.
  if (!transition) call_op_finish(0);
  if (Calls.incoming == 0 && Calls.current == 0 && Calls.held == 0) call_raise(492);
  call_lines_show();
  status_item(STATUS_ITEM_CALL, w66 == 0 || w66 == 1 ? 0 : STATUS_KIND_CALL);
  const std::uint16_t mode = ui_word(67);
  ui_word(68) = (mode == 1 || mode == 2 || mode == 5 || mode == 6) ? 1 : 0;
  // The call-type words follow every change of the list (nothing else raises 2211-2214): the
  // dialled and received timers count by them. Outgoing calls on lines 1 and 2, then answered
  // incoming calls on lines 1 and 2.
  call_type_flags_update(3, 0);
  call_type_flags_update(4, 0);
  call_type_flags_update(0, 1);
  call_type_flags_update(1, 1);
}

// Rebuilds the labels and icons from the references as they stand, so those must be current. There
// are three lines for up to four entries, and with four separate calls the earliest gets none.
void call_lines_show() {
  for (auto& l : Calls.line) l.fill(0);
  Calls.line_icon.fill(0);
  call_order_list_build();
  std::size_t lines = 0;
  for (std::size_t i = 0; i < CALL_SLOTS && lines < CallList::LINES; ++i) {
    const std::uint8_t e = Calls.display_order[i];
    if (e == 0) break;
    call_label_get(e, Calls.line[lines].data(), CallList::LINE_CHARS + 1);
    const UiCallSlot* s = call_slot(e);
    const std::uint8_t mode = s != nullptr ? s->call_mode : 0;  // a conference shows mode 0
    std::uint8_t icon;
    // The entry and the references both use 254 for a conference, so a plain comparison finds it
    // too.
    if (e == Calls.current)
      icon = line_icon(78, 74, 3, mode);
    else if (e == Calls.held)
      icon = 75;
    else if (e == Calls.incoming)
      icon = line_icon(79, 76, 4, mode);
    else
      icon = line_icon(6, 77, 5, mode);
    Calls.line_icon[lines] = icon;
    ++lines;
  }
  for (std::size_t i = 0; i < CallList::LINES; ++i) {
    const auto ind = static_cast<std::uint8_t>(SOFTI_CALL_LINE_FIRST + i);
    // Lines past the last entry get a null text, which clears what an earlier, longer list left
    // there.
    softi_line(ind, i < lines ? Calls.line[i].data() : nullptr, Calls.line_icon[i]);
  }
  if (lines == 0) softi_line(SOFTI_CALL_TITLE, nullptr, 0);
  const std::uint16_t w66 = ui_word(66);
  if (ui_word(120) == 2 && (w66 == 3 || w66 == 4)) {
    // A local buffer, unlike the line labels kept in Calls, so the hook must be done with the text
    // when it returns. The same goes for the icon text below.
    std::array<Ucs2Char, CallList::LINE_CHARS + 1> title{};
    text_of(TEXT_CALL_TITLE, title.data(), title.size());
    softi_line(SOFTI_CALL_TITLE, title.data(), 0);
  }
  if (ui_word(106) == 1) {
    std::array<Ucs2Char, 8> icon{};
    text_of(TEXT_CALL_ICON, icon.data(), icon.size());
    if (lines >= 2) {
      // The other icon is cleared before one is shown, so the two never stay up together.
      softi_line(SOFTI_CALL_ICON, nullptr, 0);
      softi_line(SOFTI_CALL_ICON_MANY, icon.data(), 0);
    } else if (lines == 1) {
      softi_line(SOFTI_CALL_ICON_MANY, nullptr, 0);
      softi_line(SOFTI_CALL_ICON, icon.data(), 0);
    }
  }
}

void call_indicator_show() {
  // Counts references, not calls: a three-party conference as the current call plus one held call
  // makes 2.
  const int refs = (Calls.incoming != 0) + (Calls.current != 0) + (Calls.held != 0);
  std::array<Ucs2Char, 8> icon{};
  text_of(TEXT_CALL_ICON, icon.data(), icon.size());
  softi_line(refs <= 1 ? SOFTI_CALL_ICON : SOFTI_CALL_ICON_MANY, icon.data(), 0);
}

void call_indicator_clear() {
  const int refs = (Calls.incoming != 0) + (Calls.current != 0) + (Calls.held != 0);
  softi_line(SOFTI_CALL_ICON_MANY, nullptr, 0);
  // With two references only the icon for many is cleared; the single one is left as it is.
  if (refs != 2) softi_line(SOFTI_CALL_ICON, nullptr, 0);
}

// Sets one word to 1 if some used slot has this kind and answered value, else 0. Only kinds 3 and
// 4 with answered 0, and 0 and 1 with answered 1, have words of their own; another kind would
// overwrite word 187 or 186.
void call_type_flags_update(std::uint8_t kind, std::uint8_t answered) {
  bool any = false;
  each_used([&](std::uint8_t, UiCallSlot& s) {
    if (s.call_kind == kind && s.answered == answered) any = true;
  });
  int word;
  if (answered == 0)
    word = kind == 3 ? 185 : 187;
  else
    word = kind == 0 ? 184 : 186;
  ui_word(word) = any ? 1 : 0;
}

// ---- the operation latch ----

void call_op_start(std::uint8_t op, std::uint8_t slot, std::uint8_t awaited, std::uint16_t success_note,
                   std::uint8_t follow_up, std::uintptr_t follow_up_data) {
  // Set before the marking below, because call_op_transitions_apply takes the operation code from
  // the latch. An operation still latched is replaced without being finished.
  Calls.operation = CallOperation{op, slot, awaited, false, success_note, follow_up, follow_up_data};
  if (slot == CALL_CONFERENCE) {
    for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n)
      if (Calls.slot[n - 1].used && Calls.slot[n - 1].multiparty) call_op_transitions_apply(n, false);
  } else {
    call_op_transitions_apply(slot, false);
  }
  call_raise(1415, 1, 2);
}

// Only records success. The note and follow-up wait for call_op_finish, when the slots have
// settled.
bool call_op_awaited_check(std::uint8_t indication) {
  if (Calls.operation.op == CALL_OP_NONE || Calls.operation.awaited != indication) return false;
  Calls.operation.done = true;
  return true;
}

// One table of which slots an operation touches, used twice: with perform false it marks them,
// with perform true it moves them. The release operations use mark, so performing them changes no
// slot. The target matters only to release-one, split and answer-waiting.
void call_op_transitions_apply(std::uint8_t target, bool perform) {
  const std::uint8_t op = Calls.operation.op;
  // Marks a slot, or moves it: the state changes at once, without a refresh, which the
  // caller runs once every side has moved.
  auto move = [&](std::uint8_t n, std::uint8_t to, bool leave_conference) {
    UiCallSlot& s = Calls.slot[n - 1];
    if (!perform) {
      s.transition = 1;
      return;
    }
    if (leave_conference) s.multiparty = 0;
    // Also clears the slot's transition mark and cause. The refresh is held back because halfway
    // through a swap two calls would be held or active at once.
    call_state_set(n, static_cast<std::uint8_t>(to | CALL_STATE_NO_REFRESH), 0);
  };
  auto mark = [&](std::uint8_t n) {
    if (!perform) Calls.slot[n - 1].transition = 1;
  };
  Lock lock;
  const UiCallSlot* target_slot = call_slot(target);
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    UiCallSlot& s = Calls.slot[n - 1];
    if (!s.used) continue;
    const bool is_target = n == target;
    switch (op) {
      case CALL_OP_HOLD:
        if (s.state == CALL_ACTIVE) move(n, CALL_HELD, false);
        break;
      case CALL_OP_RETRIEVE:
        if (s.state == CALL_HELD) move(n, CALL_ACTIVE, false);
        break;
      // Each slot is looked at once, so a call just moved to held is not moved back in the same
      // pass.
      case CALL_OP_SWAP:
        if (s.state == CALL_ACTIVE)
          move(n, CALL_HELD, false);
        else if (s.state == CALL_HELD)
          move(n, CALL_ACTIVE, false);
        break;
      case CALL_OP_CONFERENCE:
        if (s.state == CALL_ACTIVE || s.state == CALL_HELD) {
          if (perform) s.multiparty = 1;
          move(n, CALL_ACTIVE, false);
        }
        break;
      case CALL_OP_RELEASE_ONE:
        if (is_target) mark(n);
        break;
      case CALL_OP_RELEASE_ACTIVE:
        if (s.state == CALL_ACTIVE || s.state == CALL_ALERTING) mark(n);
        break;
      case CALL_OP_RELEASE_ALL: mark(n); break;
      case CALL_OP_RELEASE_ALL_BUT_INCOMING:
        if (s.state != CALL_INCOMING) mark(n);
        break;
      // The target leaves the conference and stays active while the other active members go to
      // held, keeping their multiparty flag. Splitting 2 from a conference of 1, 2 and 3 leaves
      // current 2 and held 254; from 1 and 2, the refresh turns the lone member into held 1.
      case CALL_OP_SPLIT:
        if (is_target)
          move(n, CALL_ACTIVE, true);
        else if (s.multiparty && s.state == CALL_ACTIVE && target_slot != nullptr)
          move(n, CALL_HELD, false);
        break;
      case CALL_OP_ANSWER_WAITING:
        if (is_target) move(n, CALL_ACTIVE, true);
        break;
      default: break;
    }
  }
}

// Closes the latch. Failure shows note 1227, and raises the follow-up only if it has data; success
// shows its note and follow-up only when the awaited indication was recorded; other cases end
// silently.
void call_op_finish(std::uint8_t result) {
  CallOperation& op = Calls.operation;
  if (op.op == CALL_OP_NONE) return;
  const CallOperation was = op;
  if (result == 1) {
    if (was.follow_up != CALL_OP_NONE && was.follow_up_data != 0) call_raise(2762, 3, was.follow_up, was.follow_up_data, 0);
    call_note(1227);
  } else if (result == 0 && was.done) {
    if (was.success_note != 0) call_note(was.success_note, 3);
    if (was.follow_up != CALL_OP_NONE) {
      if (was.follow_up_data != 0)
        call_raise(2762, 2, was.follow_up, was.follow_up_data);
      else
        call_raise(2762, 1, was.follow_up);
    }
  }
  {
    Lock lock;
    for (auto& s : Calls.slot) s.transition = 0;
  }
  // Cleared after the notes and events above, so a hook must not start the next operation from
  // inside them: it would be wiped here.
  op = CallOperation{};
  call_raise(1415, 1, 0);
}

// Asking for CALL_OP_NONE is false even when the latch is idle.
bool call_op_is(std::uint8_t op) { return Calls.operation.op == op && op != CALL_OP_NONE; }

// ---- the deferred call-screen event ----

void call_deferred_event(std::uint8_t kind, std::uintptr_t argument) {
  CallList& c = Calls;
  switch (kind) {
    case 0:
    case 1:
      c.deferred_kind = kind;
      c.deferred_argument = argument;
      c.deferred_pending = c.deferred_armed = true;
      break;
    case 2:
    case 6: c.deferred_pending = c.deferred_armed = false; break;
    case 3:
      if (c.deferred_pending) c.deferred_armed = true;
      break;
    case 4: c.deferred_armed = false; break;
    case 5:
      if (c.deferred_pending) call_raise(2761, 2, 26, c.deferred_argument);
      c.deferred_pending = c.deferred_armed = false;
      break;
    case 7: {
      const std::uint16_t appl = ui_word(UI_WORD_APPLICATION);
      if (!c.deferred_armed || (appl != 1 && appl != 7)) break;
      if (c.deferred_kind == 1)
        call_raise(2761, 1, 25);
      else
        call_raise(2761, 2, 26, c.deferred_argument);
      c.deferred_pending = c.deferred_armed = false;
      break;
    }
    default: break;
  }
}

// ---- the cause note ----

std::uint16_t call_cause_text(std::uint8_t cause, std::uint8_t reason, bool service) {
  if (!service) return 1109;
  std::uint16_t text = 0;
  bool takes_reason = false;
  switch (cause) {
    case 1: case 22: text = 1628; break;
    case 8: text = 706; break;
    case 17: text = 1637; break;
    case 18: case 19: text = 1097; break;
    case 27: case 38: case 47: case 91: case 43: case 49: case 81: case 88: case 95: case 100: case 101: case 111:
      text = 1078;
      break;
    case 28: text = 944; break;
    case 29: case 50: case 69: text = 1423; takes_reason = true; break;
    case 55: text = 706; takes_reason = true; break;
    case 57: case 58: case 63: case 65: case 70: case 79: case 96: case 97: case 98: case 99: text = 1423; break;
    case 34: case 41: case 42: case 44: text = 1077; break;
    case 87: text = 707; takes_reason = true; break;
    default: break;
  }
  static constexpr std::array<std::uint16_t, 6> kReasonText = {700, 704, 705, 702, 703, 701};
  // A reason from 1 to 6 replaces the general text for the causes that take one: cause 50 with
  // reason 2 gives 704, with reason 0 or 7 it stays 1423.
  if (takes_reason && reason >= 1 && reason <= kReasonText.size()) text = kReasonText[reason - 1];
  return text;
}

void call_cause_note(std::uint8_t cause, std::uint8_t reason) {
  // Word 77 is taken as the service flag, so at 0 each cause leads to the same note.
  const std::uint16_t text = call_cause_text(cause, reason, ui_word(77) != 0);
  if (text != 0) call_note(text, 13);
}
