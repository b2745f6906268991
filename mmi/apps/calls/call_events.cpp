/*
 * Turns the call server's indications and the user's call operations into slot changes, requests
 * to the server, notes, tones and log entries. call_event_handle is the way in: operations go to
 * operation(), which raises the request and, where an outcome is awaited, gives call_op_start the
 * indication to wait for and the operation to run next. Indications go to indication(), after the
 * transitions of an awaited one have been applied. send_string_handle maps short keyed strings to
 * the same operations. The functions share Calls, CallInfoRecordFull, Dial and the UI words, so
 * the order in which these are read and changed matters.
 */
#include "mmi/apps/calls/call_events.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_screens.h"
#include "mmi/apps/calls/call_timers.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf_screen.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/servers/calls/call_server.h"

#include <algorithm>
#include <array>
#include <cstring>

// Number, name and log state of the latest incoming call, refilled by each CI_INCOMING and tied to
// its slot by Calls.info.slot. log_flag is 1 while the call is unanswered, 2 once it is answered
// and 0 when the logs have been told. Log events carry pointers into this record, so it has to
// outlive the function that raises them.
CallInfo CallInfoRecordFull;

namespace {

// Entries may be unset: mem_free then falls back to os_mem_free, the others are skipped.
CallEventHooks g_hooks;

constexpr std::uint8_t SLOT_ANY = 255;
constexpr std::uint16_t TEXT_HOLD = 933, TEXT_RETRIEVE = 1632, TEXT_CONFERENCE = 948, TEXT_RELEASED = 742;
constexpr std::uint16_t TEXT_SWAP = 1589, TEXT_SPLIT = 1191, TEXT_NO_SLOT = 562, TEXT_NOT_SPEECH = 1184;
constexpr std::uint16_t TEXT_NOT_ALLOWED = 1113, TEXT_CONNECTED = 636;
constexpr std::uint8_t NOTE_KIND_CONNECTED = 3;
constexpr std::uint8_t TONE_WAITING = 46, TONE_RINGING = 42, TONE_ALERT = 59;

// Accepts null, since an indication may come without a record.
void release_record(std::uintptr_t data) {
  void* block = reinterpret_cast<void*>(data);
  if (block == nullptr) return;
  if (g_hooks.mem_free)
    g_hooks.mem_free(block);
  else
    os_mem_free(block);
}

// The connect note's text, an inline reference {4, 255, UCS-2 text} the note reads while shown.
constexpr std::size_t kConnectNoteChars = 64;  // with the terminator
alignas(Ucs2Char) std::array<std::uint8_t, 2 + sizeof(Ucs2Char) * kConnectNoteChars> g_connect_note{};

// Text 636 with the party (a name, else the number) as its string argument.
void connect_note(const Ucs2Char* party) {
  std::array<Ucs2Char, kConnectNoteChars> format{};
  if (call_ui_hooks().text) call_ui_hooks().text(TEXT_CONNECTED, format.data(), format.size());
  // The plain format text is wrapped as an inline reference for text_format. This copy can be
  // local because the finished text is written to g_connect_note before the note gets its address.
  alignas(Ucs2Char) std::array<std::uint8_t, sizeof g_connect_note> source{};
  text_inline_write(source.data(), source.size(), format.data());
  text_format(source.data(), {party});
  text_inline_write(g_connect_note.data(), g_connect_note.size(), text_format_result());
  call_note_content(g_connect_note.data(), NOTE_KIND_CONNECTED);
}

void tone_stop(std::uint8_t tone) {
  if (call_ui_hooks().tone_stop) call_ui_hooks().tone_stop(tone);
}

// Gives null both for a number without a slot and for a slot that is free, so callers need a
// single check.
UiCallSlot* used(std::uint8_t n) {
  UiCallSlot* s = call_slot(n);
  return s != nullptr && s->used ? s : nullptr;
}

// count includes the code itself, and operation() tests it for some codes: CALL_OP_RELEASE_ACTIVE
// and CALL_OP_ANSWER_WAITING look at their argument from a count of 2 on. Pass 2 with a slot and 3
// when b matters too.
std::uint8_t op(std::uint8_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, unsigned count = 1) {
  call_raise(CALL_EVENT_OPERATION, count, code, a, b);
  return 0;
}

std::uint8_t count_live() { return call_list_query(1); }

// The shared request record the call server reads an answer from (the call id at byte 4);
// the router hands its address on.
std::array<std::uint8_t, 8> g_request{};

// The event carries the address of g_request, so the record is static and is filled before the
// event is raised. Each answer overwrites the one before.
void answer(std::uint8_t slot) {
  g_request.fill(0);
  g_request[0] = slot;
  g_request[4] = slot;
  call_raise(5401, 2, reinterpret_cast<std::uintptr_t>(g_request.data()), 0);
}

// Sends a received call to the logs once: 681 for an answered call, 680 and 671 for an unanswered
// one. Clearing the flag makes later calls from the end indications do nothing. A slot other than
// the recorded one is ignored, because the number and name belong to the latest incoming call.
void log_received(std::uint8_t slot) {
  if (Calls.info.slot != slot || CallInfoRecordFull.log_flag == 0) return;
  const auto number = reinterpret_cast<std::uintptr_t>(CallInfoRecordFull.number.data());
  const auto name = reinterpret_cast<std::uintptr_t>(CallInfoRecordFull.name.data());
  if (CallInfoRecordFull.log_flag == 2) {
    call_raise(681, 2, number, name);
  } else {
    call_raise(680, 2, number, name);
    call_raise(671, 2, number, name);
  }
  CallInfoRecordFull.log_flag = 0;
}

bool any_cause(std::uint8_t cause) { return cause == 3 ? call_list_query(14) != 0 : false; }

// The steps that end a call for good: the meters, the call logs, the slot's end.
void terminate_complete(std::uint8_t slot, std::uint8_t cause, std::uint8_t detail) {
  UiCallSlot* s = used(slot);
  if (s == nullptr) return;
  // The end is reported for the current call, and also for a slot that is no longer current but
  // was disconnecting from a state other than held or incoming.
  if (Calls.current == slot ||
      (s->state == CALL_DISCONNECTING && s->previous_state != CALL_HELD && s->previous_state != CALL_INCOMING)) {
    call_raise(5004, 3, cause, detail, s->state);
    tone_stop(TONE_ALERT);
  }
  log_received(slot);
  if (Calls.outgoing_pending == slot && any_cause(3)) op(CALL_OP_RETRIEVE);
  // The call server frees the id itself (5101) right after its end indication; a second free
  // from here could take a slot the server has just given to a new call.
  call_raise(2640, 2, slot, 0);
  ui_word(148) = 0;
  // UI word 69 at 2 means the toolkit is still owed a result for this call. The cause goes out
  // with its top bit set, so cause 16 (0x10) becomes 0x90. Setting the word to 0 keeps the result
  // from being sent twice; an outgoing call that connected has cleared it already.
  if (ui_word(69) == 2) {
    if (g_hooks.toolkit_result) g_hooks.toolkit_result(0x21, static_cast<std::uint8_t>(cause | 0x80));
    ui_word(69) = 0;
    call_raise(2816);
    Dial.last_number.fill(0);
    Dial.last_number_exists = false;
  }
}

// Kept from the last CI_CIPHERING, because the icon is refreshed again when an outgoing call
// connects or a call comes in.
std::uint8_t g_ciphering = 0;

// The ciphering icon follows the byte while a call is connected or held (UI word 66 4 or 5),
// and whenever the byte says 2.
void ciphering_indicator() {
  const std::uint16_t w66 = ui_word(66);
  if ((w66 == 4 || w66 == 5 || g_ciphering == 2) && g_hooks.ciphering_icon) g_hooks.ciphering_icon(g_ciphering);
}

// The result goes back through call_event_handle. Most cases use s unchecked: the caller refuses
// indications below 24 for a free slot and lets CI_FAILED alone through for SLOT_ANY, so a new
// case numbered 24 or above must check s itself. data is freed after the return, so copy what has
// to last.
std::uint8_t indication(std::uint8_t code, std::uint8_t slot, std::uintptr_t data) {
  UiCallSlot* s = used(slot);
  switch (code) {
    case CI_AUDIO_PATH_ON: call_raise(1856); return 0;
    case CI_REMOTE_ALERTING:
      call_state_set(slot, CALL_ALERTING, 0);
      call_raise(2623);
      return 1;
    case CI_OUTGOING_CONNECTED: {
      const auto* r = reinterpret_cast<const CsConnectedRecord*>(data);
      // Sized for the longer of a name and a number plus a terminator, and zeroed, so either text
      // ends properly. Without a number it stays empty.
      std::array<Ucs2Char, std::max(CALL_NAME_CHARS, CALL_NUMBER_DIGITS) + 1> party{};
      if (r != nullptr && r->number != nullptr && r->number[0] != 0) {
        if (g_hooks.name_by_number && g_hooks.name_by_number(r->number, party.data())) {
          call_name_set(slot, party.data());
        } else {
          // A lookup that found nothing may still have written here, so the buffer is wiped before
          // the digits go in.
          party.fill(0);
          // The step through unsigned char stops sign extension: where char is signed, a byte 0xE9
          // would otherwise become 0xFFE9 instead of 0x00E9.
          for (std::size_t i = 0; i < CALL_NUMBER_DIGITS && r->number[i] != 0; ++i)
            party[i] = static_cast<Ucs2Char>(static_cast<unsigned char>(r->number[i]));
        }
      }
      if (ui_word(75) != 1) connect_note(party.data());
      call_timer_start(slot);
      call_raise(2780, 1, s->call_kind);
      call_raise(5002);
      call_state_set(slot, CALL_ACTIVE, 0);
      // A number dialled with a post-dial part plays it now, through the continuation.
      if (post_dial_part_present(Dial.last_number.data())) call_raise(EV_POST_DIAL_START, 1, slot);
      if (any_cause(3)) call_deferred_event(6, 0);
      // Success is reported at the connection, and clearing the word keeps the end of this call
      // from reporting a failure as well.
      if (ui_word(69) == 2) {
        if (g_hooks.toolkit_result) g_hooks.toolkit_result(0, 0);
        ui_word(69) = 0;
      }
      ciphering_indicator();
      return 1;
    }
    case CI_INCOMING: {
      const auto* r = reinterpret_cast<const CsIncomingRecord*>(data);
      // The call server's record names no line, and a slot keeps the kind of the call it held
      // before: an incoming call is a call on line 1 (kind 0), so it is timed as received.
      s->call_kind = 0;
      Calls.info_slot = slot;
      Calls.info.slot = slot;
      {
        // The call rings with the profile's tone unless the caller's entry has its own (16 or
        // nothing read: none).
        const std::uint16_t own = ui_word(182);
        Calls.info.ringing_tone = static_cast<std::uint8_t>(own != 16 && own != 0 ? own : ui_word(168));
      }
      // A fresh record drops the previous caller's number and name. strncpy adds no terminator to
      // a number that fills CALL_NUMBER_DIGITS, so the text's end relies on this clearing.
      CallInfoRecordFull = CallInfo{};
      CallInfoRecordFull.log_flag = 1;
      if (r != nullptr && r->number != nullptr) {
        std::strncpy(CallInfoRecordFull.number.data(), r->number, CALL_NUMBER_DIGITS);
        if (r->number[0] != 0 && g_hooks.name_by_number) g_hooks.name_by_number(r->number, CallInfoRecordFull.name.data());
      }
      // An empty number counts as withheld, also when the indication brought no record.
      CallInfoRecordFull.withheld = CallInfoRecordFull.number[0] == 0;
      if (ui_word(148) == 1) op(52);
      call_number_assign(slot);
      call_name_set(slot, CallInfoRecordFull.name.data());
      // Read once, before the state changes, and used for three decisions below: while all calls
      // are being released, a new one is not shown, is released at once and does not raise 2724.
      const bool release_all = call_op_is(CALL_OP_RELEASE_ALL);
      call_state_set(slot, CALL_INCOMING, 0);
      if (ui_word(66) != 0 && !release_all) {
        call_raise(1840, 1, 1);
        call_party_show(PARTY_NOTES, CallInfoRecordFull, slot);
      }
      if (release_all) call_release(slot, 0);
      if (!call_op_is(CALL_OP_HOLD) && !release_all) call_raise(2724, 2, 5, 1);
      ciphering_indicator();
      return 1;
    }
    case CI_INCOMING_CONNECTED:
      tone_stop(TONE_WAITING);
      s->answered = 1;
      call_timer_start(slot);
      call_raise(2780, 1, s->call_kind);
      call_raise(5001);
      call_state_set(slot, CALL_ACTIVE, 0);
      // The answered call is logged now, not at its end. log_received then clears the flag, so the
      // end indications find nothing left to log.
      if (Calls.info.slot == slot && CallInfoRecordFull.log_flag != 0) {
        CallInfoRecordFull.log_flag = 2;
        log_received(slot);
      }
      return 1;
    case CI_DISCONNECT: {
      const auto* r = reinterpret_cast<const CsCauseRecord*>(data);
      const auto cause = static_cast<std::uint8_t>(r != nullptr ? r->cause : 0);
      const bool current = Calls.current == slot;
      if (current) {
        call_raise(5100, 3, ui_word(66), 0, s->state);
        tone_stop(TONE_ALERT);
      }
      if (Calls.incoming == slot) tone_stop(TONE_WAITING);
      // A background call that ends while others go on is marked to end quietly; CI_TERMINATE
      // reads the mark later.
      if (!current && Calls.current != 0 && count_live() > 1) s->report_end = 0;
      if (current && s->state != CALL_PRESENTED && !s->answered) call_cause_note(cause, 0);
      // This call server sends no in-band information flag: the call ends at once.
      op(51, slot, 0, 2);
      call_state_set(slot, CALL_DISCONNECTING, 0);
      return 1;
    }
    case CI_TERMINATE:
    case CI_TERMINATE_COMPLETE: {
      const auto* r = reinterpret_cast<const CsCauseRecord*>(data);
      const auto cause = static_cast<std::uint8_t>(r != nullptr ? r->cause : 0);
      if (code == CI_TERMINATE) {
        // A slot already disconnecting with CALL_CAUSE_TERMINATED has been through this block, so
        // a repeated CI_TERMINATE skips the notes and tones and goes straight to the completion.
        const bool terminated = s->state == CALL_DISCONNECTING && s->cause == CALL_CAUSE_TERMINATED;
        if (!terminated) {
          if (Calls.incoming == slot) tone_stop(TONE_WAITING);
          if (Calls.current != 0 && Calls.current != slot && count_live() > 1) s->report_end = 0;
          // The ending call still counts as live here, so a count of 1 means that it is the last
          // one.
          if (count_live() == 1) {
            if (s->report_end && ui_word(105) != 1) {
              call_raise(1921);
              call_raise(1922);
            } else {
              call_raise(1920);
            }
          }
          if (s->report_end && ui_word(105) == 0) call_raise(2672, 3, cause, 0, s->state);
          // A call that went through CI_DISCONNECT is already in CALL_DISCONNECTING and had its
          // cause note decided there; leaving that state out avoids a second note.
          if (s->state != CALL_DISCONNECTING && s->state != CALL_PRESENTED && !s->answered && s->report_end &&
              s->state != CALL_INCOMING)
            call_cause_note(cause, 0);
          // The call server reports the end in this one indication: the end completes now.
          call_state_set(slot, CALL_DISCONNECTING | CALL_STATE_NO_REFRESH, CALL_CAUSE_TERMINATED);
        }
      }
      terminate_complete(slot, cause, 0);
      return 1;
    }
    // This path does the ending itself instead of calling terminate_complete: it raises 5003 in
    // place of 5004, gives the toolkit 0x23 without a cause, and leaves UI word 148 and the last
    // number as they are.
    case CI_RELEASED:
      if (Calls.current == slot) call_raise(5003, 3, 0, 0, s->state);
      log_received(slot);
      if (Calls.incoming == slot) tone_stop(TONE_WAITING);
      if (Calls.outgoing_pending == slot && any_cause(3)) op(CALL_OP_RETRIEVE);
      if (count_live() == 1) call_raise(1920);
      call_raise(2640, 2, slot, 0);
      if (ui_word(69) == 2) {
        if (g_hooks.toolkit_result) g_hooks.toolkit_result(0x23, 0);
        ui_word(69) = 0;
      }
      return 1;
    case CI_RETRIEVED:
      // An awaited indication has had its transitions applied before this runs, so Calls.current
      // is read after them.
      if (const UiCallSlot* c = used(Calls.current)) call_raise(2780, 1, c->call_kind);
      call_state_set(slot, CALL_ACTIVE, 0);
      call_raise(1921);
      return 1;
    case CI_SWAPPED:
    case CI_CONFERENCE_SPLIT:
      if (const UiCallSlot* c = used(Calls.current)) call_raise(2780, 1, c->call_kind);
      call_indicators_refresh();
      return 1;
    case CI_CONFERENCE_BUILT:
    case CI_HELD: call_indicators_refresh(); return 1;
    case CI_FAILED: call_op_finish(1); return 1;
    // No call came about, so the toolkit gets its result at once and UI words 67 to 69 go back to
    // 0 together.
    case CI_SETUP_REFUSED:
      call_raise(5321);
      if (ui_word(69) == 2 && g_hooks.toolkit_result) g_hooks.toolkit_result(0x20, 0);
      ui_word(67) = ui_word(68) = ui_word(69) = 0;
      return 0;
    default: return 0;
  }
}

// Owns the record and must pass it on or free it on each path. It goes to the started application,
// or travels with the follow-up operation (55 after a hold, 30 after releasing all) and comes back
// here; a dropped or refused call frees it. In an event with three arguments, a third argument of
// 0 drops the call.
std::uint8_t create_call(std::uint8_t code, unsigned count, std::uintptr_t record, std::uintptr_t third) {
  if (code == 55) call_deferred_event(6, 3);
  if (count == 3 && third == 0) {
    call_create_record_free(reinterpret_cast<std::uint8_t*>(record));
    return 0;
  }
  const std::uint16_t w66 = ui_word(66);
  // With live calls, UI word 66 neither 1 nor 3 and UI word 120 not 0, the new call has to wait
  // until the others are released. Otherwise it starts now, or after the current call is held.
  if (count_live() == 0 || w66 == 1 || w66 == 3 || ui_word(120) == 0) {
    if (Calls.current == 0 || w66 == 1 || w66 == 2 || w66 == 3) {
      call_raise(APPL_START, 2, 7, record);
      call_raise(2724, 1, 3);
    } else if (call_held_exists() || ui_word(67) != 0) {
      // The current call would have to be held, but the held place is taken or UI word 67 is set.
      // The dialled digits are cleared along with the record.
      call_note(TEXT_NO_SLOT);
      Dial.buffer.fill(0);
      Dial.number.fill(0);
      call_create_record_free(reinterpret_cast<std::uint8_t*>(record));
    } else {
      call_raise(5426, 1, Calls.current);
      call_op_start(CALL_OP_HOLD, Calls.current, CI_HELD, 0, 55, record);
      call_raise(2724, 1, 4);
    }
    return 0;
  }
  // The release is raised first and then awaited: CI_RELEASED leads to operation 30, which brings
  // the same record back to this function.
  op(CALL_OP_RELEASE_ALL);
  call_op_start(CALL_OP_RELEASE_ALL, SLOT_ANY, CI_RELEASED, 0, 30, record);
  call_raise(2724, 1, 4);
  return 0;
}

void accept_incoming(std::uint8_t slot, std::uint16_t text) {
  answer(slot);
  call_op_start(CALL_OP_ANSWER_WAITING, slot, CI_INCOMING_CONNECTED, text, CALL_OP_NONE, 0);
}

// Picks one action from the calls present, and the order of the tests decides. With a current, a
// held and a waiting call and UI word 67 at 0, the first test wins: the two calls swap and the
// waiting one keeps waiting.
std::uint8_t swap_or_accept() {
  UiCallSlot* in = used(Calls.incoming);
  const bool disconnecting = call_list_query(5) != 0;
  if (Calls.current != 0 && Calls.held != 0 && ui_word(67) == 0) {
    call_raise(5423, 1, Calls.held);
    call_op_start(CALL_OP_SWAP, Calls.held, CI_SWAPPED, TEXT_SWAP, CALL_OP_NONE, 0);
    return 0;
  }
  if (Calls.current != 0 && in != nullptr) {
    // A waiting call with a mode other than 0 is refused unless UI word 118 is 1. Otherwise the
    // current call is held first, and the waiting slot's number travels with the follow-up, which
    // answers it.
    if (in->call_mode == 0 || ui_word(118) == 1) {
      call_raise(5426, 1, Calls.current);
      call_op_start(CALL_OP_HOLD, Calls.current, CI_HELD, 0, CALL_OP_ANSWER_WAITING, Calls.incoming);
    } else {
      call_note(TEXT_NOT_SPEECH);
    }
    return 0;
  }
  if (Calls.current == 0 && Calls.held != 0 && in != nullptr && !disconnecting) {
    accept_incoming(Calls.incoming, TEXT_RETRIEVE);
    if (in->call_mode != 0 && ui_word(118) != 1) call_note(TEXT_NOT_SPEECH);
    return 0;
  }
  if (Calls.current == 0) {
    // A disconnecting call is cleared away first. If a held or waiting call remains, the swap runs
    // again after CI_TERMINATE and then finds that call without the old one in the way.
    if (disconnecting) {
      op(52);
      if (Calls.held != 0 || in != nullptr) call_op_start(52, 0, CI_TERMINATE, 0, CALL_OP_SWAP, 0);
    } else if (Calls.held != 0) {
      op(CALL_OP_RETRIEVE);
    }
  }
  return 0;
}

// a2 is a slot for most codes, but a record's address for 30 and 55. The result is 1 for codes 5
// and 56, and for CALL_OP_RELEASE_ONE and 52 when they find nothing to act on; create_call and the
// other cases give 0.
std::uint8_t operation(std::uint8_t code, unsigned count, std::uintptr_t a2, std::uintptr_t a3) {
  const auto slot = static_cast<std::uint8_t>(a2);
  switch (code) {
    case 5: terminate_complete(slot, 0, 0); return 1;
    case 28: answer(slot); return 0;
    case 30:
    case 55: return create_call(code, count, a2, a3);
    case 31: call_raise(491); return 0;
    case 32: call_raise(492); return 0;
    case CALL_OP_HOLD:
      call_raise(5426, 1, Calls.current);
      call_op_start(CALL_OP_HOLD, Calls.current, CI_HELD, TEXT_HOLD, CALL_OP_NONE, 0);
      return 0;
    case CALL_OP_RETRIEVE:
      call_raise(5412, 1, Calls.held);
      call_op_start(CALL_OP_RETRIEVE, Calls.held, CI_RETRIEVED, TEXT_RETRIEVE, CALL_OP_NONE, 0);
      return 0;
    case CALL_OP_SWAP: return swap_or_accept();
    case CALL_OP_CONFERENCE:
      // When the conference itself is current, the request names the held call that is to join it.
      call_raise(5421, 1, Calls.current == CALL_CONFERENCE ? Calls.held : Calls.current);
      call_op_start(CALL_OP_CONFERENCE, Calls.current, CI_CONFERENCE_BUILT, TEXT_CONFERENCE, CALL_OP_NONE, 0);
      return 0;
    case CALL_OP_RELEASE_ONE: {
      bool released = false;
      for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
        const UiCallSlot* s = used(n);
        // CALL_CONFERENCE as the slot stands for all the multiparty members, so the loop releases
        // each of them; any other number matches its own slot.
        if (s == nullptr || (slot == CALL_CONFERENCE ? !s->multiparty : n != slot)) continue;
        call_release(n, 0);
        released = true;
      }
      // Nothing was released, so no operation is started: it would wait for a CI_RELEASED that
      // this request cannot bring.
      if (!released) return 1;
      const UiCallSlot* s = used(slot);
      const bool quiet = s != nullptr && s->call_mode == 1;
      call_op_start(CALL_OP_RELEASE_ONE, slot, CI_RELEASED, quiet ? 0 : TEXT_RELEASED, CALL_OP_NONE, 0);
      return 0;
    }
    case CALL_OP_RELEASE_ACTIVE:
      for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
        const UiCallSlot* s = used(n);
        if (s != nullptr && (Calls.current == CALL_CONFERENCE ? s->multiparty : n == Calls.current)) call_release(n, 0);
      }
      // The held call is retrieved afterwards if the event carries a second argument that is not
      // 0. Without it the release is not tracked as an operation.
      if (count >= 2 && a2 != 0 && Calls.held != 0)
        call_op_start(CALL_OP_RELEASE_ACTIVE, Calls.current, CI_RELEASED, 0, CALL_OP_RETRIEVE, 0);
      return 0;
    case CALL_OP_RELEASE_ALL:
    case CALL_OP_RELEASE_ALL_BUT_INCOMING:
      for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
        const UiCallSlot* s = used(n);
        if (s == nullptr) continue;
        const bool ending = s->state == CALL_DISCONNECTING || s->previous_state == CALL_DISCONNECTING;
        // A call already ending with cause 1 gets request 5410 instead of another release. The
        // other calls are released, except a CALL_INCOMING one when the code spares it.
        if (ending && s->cause == 1)
          call_raise(5410, 1, n);
        else if (!(code == CALL_OP_RELEASE_ALL_BUT_INCOMING && s->state == CALL_INCOMING))
          call_release(n, 0);
      }
      return 0;
    // Runs in two passes. The first releases the current call and names this same operation as the
    // follow-up; the second, with no current call left, answers the waiting call, else retrieves
    // the held one, else finishes the operation. A current call in CALL_PRESENTED is answered
    // instead of released.
    case CALL_OP_RELEASE_AND_ACCEPT: {
      if (Calls.current != 0) {
        // Copied because the releases below may change Calls.current while the loop still compares
        // against it.
        const std::uint8_t current = Calls.current;
        const UiCallSlot* c = used(current);
        if (c != nullptr && c->state == CALL_PRESENTED) {
          call_raise(2625);
          call_op_start(CALL_OP_ANSWER_WAITING, current, CI_INCOMING_CONNECTED, TEXT_RETRIEVE, CALL_OP_NONE, 0);
          return 0;
        }
        for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
          const UiCallSlot* s = used(n);
          if (s != nullptr && (current == CALL_CONFERENCE ? s->multiparty : n == current)) call_release(n, 0);
        }
        // The released text is given when no held or waiting call takes over, and not for a call
        // of mode 1.
        const bool alone = Calls.held == 0 && Calls.incoming == 0 && !(c != nullptr && c->call_mode == 1);
        if (Calls.incoming != 0) Calls.info.ringing_tone = 0;
        call_op_start(CALL_OP_RELEASE_ACTIVE, current, CI_RELEASED, alone ? TEXT_RELEASED : 0,
                      CALL_OP_RELEASE_AND_ACCEPT, 0);
        return 0;
      }
      if (Calls.incoming != 0) {
        accept_incoming(Calls.incoming, TEXT_RETRIEVE);
      } else if (Calls.held != 0) {
        call_raise(5412, 1, Calls.held);
        call_op_start(CALL_OP_RETRIEVE, Calls.held, CI_RETRIEVED, TEXT_RETRIEVE, CALL_OP_NONE, 0);
      } else {
        call_op_finish(2);
      }
      return 0;
    }
    case 43: call_release(slot, static_cast<std::uint8_t>(a3)); return 0;
    case CALL_OP_SPLIT:
      call_raise(5420, 1, slot);
      call_op_start(CALL_OP_SPLIT, slot, CI_CONFERENCE_SPLIT, TEXT_SPLIT, CALL_OP_NONE, 0);
      return 0;
    case 51: call_raise(5410, 1, slot); return 0;
    // Clears away calls that are still disconnecting. Cause 1 gets request 5410, while
    // CALL_CAUSE_TERMINATED is completed through operation 5. The result is 0 if at least one was
    // completed, else 1.
    case 52: {
      bool terminated = false;
      for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
        const UiCallSlot* s = used(n);
        if (s == nullptr || s->state != CALL_DISCONNECTING) continue;
        if (s->cause == 1) call_raise(5410, 1, n);
        if (s->cause == CALL_CAUSE_TERMINATED) {
          op(5, n, 0, 3);
          terminated = true;
        }
      }
      return terminated ? 0 : 1;
    }
    case CALL_OP_ANSWER_WAITING: {
      // After the hold the waiting call may stand as the current one: the hold named it.
      const std::uint8_t waiting = count >= 2 && used(slot) != nullptr ? slot : Calls.incoming;
      answer(waiting);
      call_op_start(CALL_OP_ANSWER_WAITING, waiting, CI_INCOMING_CONNECTED, TEXT_SWAP, CALL_OP_NONE, 0);
      return 0;
    }
    case 56: call_indicators_refresh(); return 1;
    default: return 0;
  }
}

}  // namespace

void call_toolkit_result(std::uint8_t result, std::uint8_t cause) {
  if (g_hooks.toolkit_result) g_hooks.toolkit_result(result, cause);
}

void call_idle_digits_clear() {
  if (g_hooks.idle_digits_clear) g_hooks.idle_digits_clear();
}

void call_event_hooks_set(const CallEventHooks& hooks) { g_hooks = hooks; }

std::uint8_t call_ciphering_byte() { return g_ciphering; }

// Frees the indication's record on both ways out, refused or handled. An operation's record is not
// touched here; create_call answers for it.
std::uint8_t call_event_handle(std::uint16_t code, unsigned count, std::uintptr_t a1, std::uintptr_t a2,
                               std::uintptr_t a3) {
  if (code == CALL_EVENT_DEFERRED) return 0;  // the call screens' business
  if (code == CALL_EVENT_OPERATION) return operation(static_cast<std::uint8_t>(a1), count, a2, a3);
  if (code != CALL_EVENT_INDICATION) return 0;
  const auto ind = static_cast<std::uint8_t>(a1);
  const auto slot = static_cast<std::uint8_t>(a2);
  // Slots outside 1-4 (or a free one) are refused, whatever the call server says.
  if (ind < 24 && slot != SLOT_ANY && used(slot) == nullptr) {
    release_record(a3);
    return 0;
  }
  // The awaited operation's transitions come first, so that indication() works on the slots as the
  // finished operation leaves them.
  if (call_op_awaited_check(ind))
    call_op_transitions_apply(slot, true);
  else if (ui_word(120) == 1 && ind == CI_TERMINATE)
    ui_event_post(ui_event_word(1010, 0));
  std::uint8_t changed = 0;
  // Tested before SLOT_ANY because the second argument is the ciphering byte here, not a slot.
  if (ind == CI_CIPHERING) {
    g_ciphering = slot;  // the indication's second argument
    ciphering_indicator();
    changed = 0;
  } else if (slot == SLOT_ANY) {
    changed = ind == CI_FAILED ? indication(ind, slot, a3) : 0;
  } else {
    changed = indication(ind, slot, a3);
  }
  release_record(a3);
  return changed;
}

// Takes the arguments from the shared UiEventArgs and returns the handler's 0 or 1, not the code.
std::uint16_t call_event_guard(std::uint16_t code) {
  const UiEventArgsRecord& e = UiEventArgs;
  return call_event_handle(code, e.count, e.arg[0], e.arg[1], e.arg[2]);
}

bool call_ui_accepts_call() { return ui_word(UI_WORD_APPLICATION) != 97; }

// Returns 0 if the text is not one of the short call commands, and 1 if it is, even when the
// command is refused. The empty text acts like "2".
std::uint8_t send_string_handle(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t n = std::strlen(text);
  std::uint8_t kind = 0;
  if (n == 0) kind = 1;
  else if (n == 1 && text[0] == '0') kind = 2;
  else if (n == 1 && text[0] == '1') kind = 3;
  else if (n == 2 && text[0] == '1') kind = 4;
  else if (n == 1 && text[0] == '2') kind = 5;
  else if (n == 2 && text[0] == '2') kind = 6;
  else if (n == 1 && text[0] == '3') kind = 7;
  if (kind == 0) return 0;
  // Holds a slot number, not the call number that was typed. For "12" the loop looks for the slot
  // whose call_number is 2, which may be slot 3. A second character outside 1 to 4 leaves 0, and
  // the command is refused.
  std::uint8_t named = 0;
  if (kind == 4 || kind == 6) {
    if (text[1] >= '1' && text[1] <= '4')
      for (std::uint8_t k = 1; k <= CALL_SLOTS; ++k) {
        const UiCallSlot* s = used(k);
        if (s != nullptr && s->call_number == text[1] - '0') named = k;
      }
  }
  const bool allowed = call_send_string_allowed(kind) && ((kind != 4 && kind != 6) || named != 0);
  if (!allowed) {
    call_note(TEXT_NOT_ALLOWED);
  } else {
    const UiCallSlot* in = used(Calls.incoming);
    switch (kind) {
      case 1:
      case 5:
        if (in != nullptr && in->call_mode != 0 && ui_word(118) != 1)
          call_note(TEXT_NOT_SPEECH);
        else
          op(CALL_OP_SWAP);
        break;
      // "0" turns to the waiting call first, with 1 passed on to call_release; without one it
      // releases the held call.
      case 2:
        if (in != nullptr)
          op(43, Calls.incoming, 1, 3);
        else
          op(CALL_OP_RELEASE_ONE, Calls.held, 0, 2);
        break;
      case 3: op(CALL_OP_RELEASE_AND_ACCEPT); break;
      case 4: {
        // Not null, since allowed requires named to be set for kinds 4 and 6, and the loop sets it
        // for used slots.
        const UiCallSlot* s = used(named);
        if (s->state == CALL_ACTIVE || s->state == CALL_ALERTING)
          op(CALL_OP_RELEASE_ONE, named, 0, 2);
        else
          call_note(TEXT_NOT_ALLOWED);
        break;
      }
      case 6:
        if (used(named)->multiparty)
          op(CALL_OP_SPLIT, named, 0, 2);
        else
          call_note(TEXT_NOT_ALLOWED);
        break;
      case 7: op(CALL_OP_CONFERENCE); break;
      default: break;
    }
  }
  // The typed digits are cleared for a refused command too, since the text has been dealt with
  // either way.
  call_idle_digits_clear();
  return 1;
}
