/*
 * Connects the notes, soft notes, soft indicators and animations to the rest of the UI.
 * notes_install hands their state functions to the softkeys, the painter and the rule engine,
 * which then ask for the state themselves. In the other direction notes_router_call turns a call
 * name and three untyped arguments into the matching typed call.
 */
#include "mmi/framework/notes/notes_install.h"

#include <cstring>

#include "mmi/framework/anim/anim.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/status/softkey.h"

namespace {

constexpr std::uintptr_t kRotationStepEvent = 574;  // timer 93

bool is(const char* name, const char* what) { return std::strcmp(name, what) == 0; }
std::uint8_t u8(std::uintptr_t v) { return static_cast<std::uint8_t>(v); }

}  // namespace

// Registers functions, not values, so each guard gives the state at the moment it is asked.
void notes_install() {
  softkey_note_hooks_set({note_state, note_softkeys});
  painter_anim_window_set_fn(anim_window_set);
  ui_rule_guard_set(210, note_state);
  ui_rule_guard_set(211, softi_rotation_state);
  ui_rule_guard_set(212, softnote_current);
  ui_rule_guard_set(236, softnote_current_or_none);
  ui_rule_guard_set(239, query_text_is_0_or_1);
  ui_rule_guard_set(240, key_is_dial_key);
  ui_rule_guard_set(245, idle_hash_only);
}

// True means that the name is known, not that anything changed: note_show with kind 200 also
// returns true. Numbers are cut to a byte, so 256 arrives as 0; texts travel as integers and are
// cast back to pointers.
bool notes_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (is(name, "note_show")) {
    note_show(u8(a), reinterpret_cast<const void*>(b));
  } else if (is(name, "note_close")) {
    note_close();
  } else if (is(name, "note_remove")) {
    note_remove(u8(a));
  } else if (is(name, "softi_set")) {
    // The event carries the contents of the first two icons.
    const void* const texts[SOFTI_ICONS] = {reinterpret_cast<const void*>(b), reinterpret_cast<const void*>(c),
                                            nullptr, nullptr};
    softi_set(u8(a), texts);
  } else if (is(name, "softi_clear")) {
    softi_clear(u8(a));
  } else if (is(name, "softi_mode_set")) {
    softi_mode_set(u8(a), u8(b));
  } else if (is(name, "indicators_reset")) {
    softi_reset();
  } else if (is(name, "indicator_update")) {
    // Other events may come under this name; they count as handled but do not step the rotation.
    if (a == kRotationStepEvent) softi_rotation_step();
  } else if (is(name, "softnote_reset")) {
    softnote_reset();
  } else if (is(name, "softnote_set")) {
    softnote_set(u8(a), reinterpret_cast<void*>(b));
  } else if (is(name, "softnote_clear")) {
    softnote_clear(u8(a), u8(b));
  } else if (is(name, "softnote_current_clear")) {
    softnote_clear(0, 0);
  } else if (is(name, "softnote_unlock")) {
    softnote_unlock();
  } else if (is(name, "softnote_show")) {
    softnote_show();
  } else if (is(name, "anim_step")) {
    anim_tick();
  } else {
    return false;
  }
  return true;
}

// softi_reset keeps the stored indicator contents, so a caller that wants them gone must clear
// Softi as well.
void notes_reset() {
  note_reset();
  softnote_reset();
  softi_reset();
  anim_reset();
}
