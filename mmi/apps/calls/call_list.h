// The call list: the UI task's four call slots, the references to the incoming, current and
// held call, the summary UI words, the operation latch of in-call operations and the
// deferred call-screen event. UI task, except call_slot_alloc (also the call server's task).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t CALL_SLOTS = 4;
inline constexpr std::uint8_t CALL_CONFERENCE = 254;  // the reference to every multiparty slot
inline constexpr std::size_t CALL_NAME_CHARS = 16;
inline constexpr std::uint8_t CALL_ORDER_LAST = 254;

enum CallState : std::uint8_t {
  CALL_IDLE = 0,
  CALL_INCOMING = 1,
  CALL_DIALLING = 2,
  CALL_ALERTING = 3,
  CALL_PRESENTED = 4,
  CALL_ACTIVE = 5,
  CALL_HELD = 6,
  CALL_DISCONNECTING = 7,
};
inline constexpr std::uint8_t CALL_STATE_NO_REFRESH = 0x80;
inline constexpr std::uint8_t CALL_CAUSE_ANSWERED = 4;    // state 4: answered or rejected
inline constexpr std::uint8_t CALL_CAUSE_RELEASING = 2;   // release asked
inline constexpr std::uint8_t CALL_CAUSE_TERMINATED = 5;  // state 7: cannot be freed yet

struct UiCallSlot {
  std::uint8_t used = 0;
  std::uint8_t call_number = 0;
  std::uint8_t order = 0;
  std::uint8_t state = 0;
  std::uint8_t previous_state = 0;
  std::uint8_t cause = 0;
  std::uint8_t call_mode = 0;
  std::uint8_t free_age = 0;
  std::uint8_t multiparty = 0;
  std::uint8_t party_flag = 0;
  std::array<Ucs2Char, CALL_NAME_CHARS + 1> name{};
  std::uint8_t has_name = 0;
  std::uint8_t transition = 0;
  std::uint8_t answered = 0;
  std::uint8_t report_end = 0;
  std::uint8_t call_kind = 0;
};

// In-call operation codes; CALL_OP_NONE when the latch is idle.
enum CallOp : std::uint8_t {
  CALL_OP_NONE = 27,
  CALL_OP_HOLD = 33,
  CALL_OP_RETRIEVE = 34,
  CALL_OP_SWAP = 35,
  CALL_OP_CONFERENCE = 37,
  CALL_OP_RELEASE_ONE = 38,
  CALL_OP_RELEASE_ACTIVE = 39,
  CALL_OP_RELEASE_ALL = 40,
  CALL_OP_RELEASE_ALL_BUT_INCOMING = 41,
  CALL_OP_RELEASE_AND_ACCEPT = 42,
  CALL_OP_SPLIT = 45,
  CALL_OP_ANSWER_WAITING = 53,
};

struct CallOperation {
  std::uint8_t op = CALL_OP_NONE;
  std::uint8_t slot = 0;
  std::uint8_t awaited = 0;
  bool done = false;
  std::uint16_t success_note = 0;  // text id, 0 none
  std::uint8_t follow_up = CALL_OP_NONE;
  std::uintptr_t follow_up_data = 0;
};

// The incoming-call information record's part the list reads (the rest is the call screen's).
struct CallInfoRecord {
  std::uint8_t slot = 0;
  bool shown = false;
  std::uint8_t ringing_tone = 0;
};

struct CallList {
  std::array<UiCallSlot, CALL_SLOTS> slot{};  // slot n is entry n - 1
  std::uint8_t incoming = 0;
  std::uint8_t current = 0;
  std::uint8_t held = 0;
  std::uint8_t outgoing_pending = 0;
  std::uint8_t info_slot = 0;
  CallInfoRecord info{};
  CallOperation operation{};
  std::array<std::uint8_t, CALL_SLOTS> display_order{};
  std::array<std::uint8_t, CALL_SLOTS> members{};
  // The call lines' labels (soft indicators 12-14) and icons.
  static constexpr std::size_t LINES = 3;
  static constexpr std::size_t LINE_CHARS = 22;
  std::array<std::array<Ucs2Char, LINE_CHARS + 1>, LINES> line{};
  std::array<std::uint8_t, LINES> line_icon{};
  // The deferred call-screen event.
  std::uint8_t deferred_kind = 0;
  std::uintptr_t deferred_argument = 0;
  bool deferred_pending = false;
  bool deferred_armed = false;
};
extern CallList Calls;

// What the list reaches outside itself; unset entries do nothing (events: ui_event_raise).
struct CallUiHooks {
  void (*raise)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) = nullptr;
  void (*note_text)(std::uint16_t text, std::uint8_t note_kind) = nullptr;
  // A note of the given kind showing content (a text reference or 8-bit text) read while shown.
  void (*note_content)(const void* content, std::uint8_t note_kind) = nullptr;
  bool (*guarded_drawing)() = nullptr;  // the object world owns the screen
  // A soft indicator's line (text null: cleared), with its icon number.
  void (*softi_line)(std::uint8_t indicator, const Ucs2Char* text, std::uint8_t icon) = nullptr;
  void (*status_item)(std::uint8_t item, std::uint8_t kind) = nullptr;  // kind 0 removes it
  void (*tone_stop)(std::uint8_t tone) = nullptr;
  // The words of a text id; empty when unset.
  void (*text)(std::uint16_t id, Ucs2Char* out, std::size_t capacity) = nullptr;
};
void call_ui_hooks_set(const CallUiHooks& hooks);
const CallUiHooks& call_ui_hooks();
// Shorthands for the modules of the calls.
void call_raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0);
void call_note(std::uint16_t text, std::uint8_t note_kind = 3);
void call_note_content(const void* content, std::uint8_t note_kind);
bool call_guarded_drawing();

// Slot n (1..4), or null for any other number.
UiCallSlot* call_slot(std::uint8_t n);

std::uint8_t call_slot_alloc();  // any thread
bool call_slot_free(std::uint8_t slot);
void call_list_reset();
bool call_number_assign(std::uint8_t slot);
bool call_name_set(std::uint8_t slot, const Ucs2Char* name);
void call_names_clear();
void call_state_set(std::uint8_t slot, std::uint8_t state, std::uint8_t cause);
bool call_in_state(std::uint8_t slot, std::uint8_t state);
void call_cause_set_by_state(std::uint8_t state, std::uint8_t cause);
bool call_held_exists();
void call_release(std::uint8_t slot, std::uint8_t reason);
// Counts for questions 1-5, else 1 for true and 0 for false.
std::uint8_t call_list_query(std::uint8_t question, std::uint8_t* out_slot = nullptr);
bool call_send_string_allowed(std::uint8_t kind);
bool call_order_list_build();
std::uint8_t call_conference_members_list();
void call_label_get(std::uint8_t slot, Ucs2Char* out, std::size_t capacity);
void call_indicators_refresh();
void call_lines_show();
void call_indicator_show();
void call_indicator_clear();
void call_type_flags_update(std::uint8_t kind, std::uint8_t answered);

void call_op_start(std::uint8_t op, std::uint8_t slot, std::uint8_t awaited, std::uint16_t success_note,
                   std::uint8_t follow_up, std::uintptr_t follow_up_data);
bool call_op_awaited_check(std::uint8_t indication);
void call_op_transitions_apply(std::uint8_t slot, bool perform);
void call_op_finish(std::uint8_t result);  // 0 success, 1 failure, 2 abandon
bool call_op_is(std::uint8_t op);

void call_deferred_event(std::uint8_t kind, std::uintptr_t argument);
// The note for a failed or ended call; detail_reason 0 when there is no detail.
void call_cause_note(std::uint8_t cause, std::uint8_t detail_reason);
// The text id call_cause_note shows (0: none), for a given network service.
std::uint16_t call_cause_text(std::uint8_t cause, std::uint8_t detail_reason, bool service);
