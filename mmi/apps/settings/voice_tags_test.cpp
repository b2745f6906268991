// The voice-tag table in variable 1879, its clean-up for another SIM, and voice dialling's
// start.
#include "mmi/apps/settings/voice_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

// The SIM the fake hook reports. table_of stamps the same bytes into its tables, so a table counts
// as this SIM's until a test overwrites its first eight bytes.
std::array<std::uint8_t, 8> g_fingerprint = {1, 2, 3, 4, 5, 6, 7, 8};
// Return value of the fingerprint hook. The bytes are copied out even when this is false, so code
// that ignored the result would compare against a real fingerprint and the unreadable case would
// show it.
bool g_imsi_readable = true;
// Tag numbers run from 1 (slot + 1), while 0 and 255 are requests of their own. A request's byte
// is never negative, so -1 cannot collide with one.
std::vector<int> g_requests;  // -1 for a stop
std::string g_dialled;

class VoiceTags : public pmm_test::PmmFixture {
 protected:
  // The heap comes up before the base fixture and goes down after it. Clearing UiWords leaves word
  // 77, the network service, at 0, so a test that needs service must set it itself.
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    g_requests.clear();
    g_imsi_readable = true;
    VoiceTagHooks h;
    // The hooks are plain function pointers, so these lambdas cannot capture anything. That is why
    // the fake's state lives in globals.
    h.sim_fingerprint = [](std::uint8_t* out) {
      std::copy(g_fingerprint.begin(), g_fingerprint.end(), out);
      return g_imsi_readable;
    };
    h.engine_request = [](bool stop, std::uint8_t x) { g_requests.push_back(stop ? -1 : x); };
    // A phonebook of three entries: {1, 4} is Ann with 555, {1, 8} has a name alone and {2, 6} a
    // number alone. Any other pair, such as {1, 9}, cannot be read, and the tests use that for a
    // tag whose entry has gone.
    h.entry_read = [](std::uint8_t memory, std::uint8_t location, char* number, Ucs2Char* name) {
      if (memory == 1 && location == 4) {
        std::strcpy(number, "555");
        const char16_t ann[] = u"Ann";
        // Four units are copied for three letters, because the terminator must go along.
        for (int i = 0; i < 4; ++i) name[i] = ann[i];
        return true;
      }
      if (memory == 1 && location == 8) {  // a name without a number
        number[0] = 0;
        const char16_t bob[] = u"Bob";
        for (int i = 0; i < 4; ++i) name[i] = bob[i];
        return true;
      }
      if (memory == 2 && location == 6) {
        std::strcpy(number, "0123");
        // The number must stand in for the empty name wherever the entry is shown.
        name[0] = 0;
        return true;
      }
      return false;
    };
    h.dial_number_set = [](const char* number) { g_dialled = number; };
    voice_tag_hooks_set(h);
    menu_dyn_reset();
    g_dialled.clear();
  }
  void TearDown() override {
    // The list's texts are freed here, so this has to run while the phone heap still exists.
    dyn_list_release(VTAG_LIST);
    // The question's windows live on the phone heap.
    menu_reset();
    win_reset();
    // Empty hooks replace the fakes, so nothing run after this test reaches its recorded requests.
    voice_tag_hooks_set({});
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // A table for the current SIM with the given {memory, location} per slot.
  static VoiceTagTable table_of(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> refs) {
    // Slots that are not listed stay {0, 0}, which reads as free. At most eight pairs fit: a ninth
    // would be written at byte 24, just past the end of the table.
    VoiceTagTable t{};
    std::copy(g_fingerprint.begin(), g_fingerprint.end(), t.begin());
    std::size_t k = 0;
    for (auto [memory, location] : refs) {
      // Slot 1, for example, lands in bytes 10 and 11, behind the eight fingerprint bytes.
      t[8 + 2 * k] = memory;
      t[9 + 2 * k] = location;
      ++k;
    }
    return t;
  }
  // The notes raised, as {kind, text id}.
  static std::vector<std::pair<int, int>> notes() {
    // Drains the ring, so a second call finds nothing and events other than 550 are lost. Each
    // ui_event_ring_next puts that event's arguments into UiEventArgs, which must be read before
    // the next call.
    std::vector<std::pair<int, int>> out;
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
      if (c == 550) {
        const auto* ref = reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]);
        // The text id sits behind the reference's first byte, high byte first: 1664 is stored as
        // 6, 128.
        out.emplace_back(static_cast<int>(UiEventArgs.arg[0]), load_be16(ref + 1));
      }
    return out;
  }
};

// The memory byte alone decides whether a slot is used. Values 0, 3 and 255 all mean free,
// whatever location stands beside them.
TEST_F(VoiceTags, SlotsCountAsUsedOnlyForPhoneAndSimMemory) {
  const VoiceTagTable t = table_of({{1, 5}, {3, 7}, {2, 5}, {0, 9}, {255, 1}});
  EXPECT_TRUE(vtag_exists(t, 1, 5));
  EXPECT_TRUE(vtag_exists(t, 2, 5));
  EXPECT_FALSE(vtag_exists(t, 3, 7));  // memory byte 3 is a free slot
  EXPECT_FALSE(vtag_exists(t, 1, 6));
  EXPECT_EQ(vtag_slot_find(t, 2, 5), 2u);
  // Slot 3 holds exactly these two bytes, yet the search must not return it, because memory 0
  // marks it as free.
  EXPECT_EQ(vtag_slot_find(t, 0, 9), VTAG_SLOTS);
  // Slot 1 holds memory 3 and is the first free one; slots 3 to 7 are free too but come later.
  EXPECT_EQ(vtag_free_slot(t), 1u);
  const VoiceTagTable full = table_of({{1, 1}, {1, 2}, {2, 3}, {2, 4}, {1, 5}, {1, 6}, {2, 7}, {1, 8}});
  EXPECT_EQ(vtag_free_slot(full), VTAG_SLOTS);
  VoiceTagTable cleared = full;
  // Slot 7 is the last one, at bytes 8 + 2 * 7 = 22 and 23. Both bytes are zeroed, not just the
  // memory byte.
  vtag_ref_clear(&cleared, 7);
  EXPECT_EQ(vtag_free_slot(cleared), 7u);
  EXPECT_EQ(cleared[22], 0);
  EXPECT_EQ(cleared[23], 0);
}

// The SIM references stand in slots 1 and 4, so the engine is asked to delete tags 2 and 5.
// Phone-memory references survive in all three cases, because those entries do not move with the
// SIM.
TEST_F(VoiceTags, AnotherSimDropsOnlyTheSimReferences) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 8> stored_fingerprint;
    bool readable;
    std::vector<int> requests;  // the engine deletes the dropped tags by number
    bool sim_refs_kept;
  };
  const std::array<std::uint8_t, 8> other = {9, 9, 9, 9, 9, 9, 9, 9};
  const Case cases[] = {
      {"same SIM", g_fingerprint, true, {}, true},
      {"another SIM", other, true, {2, 5}, false},
      {"IMSI unreadable", other, false, {}, true},
  };
  for (const Case& c : cases) {
    g_requests.clear();
    g_imsi_readable = c.readable;
    VoiceTagTable t = table_of({{1, 4}, {2, 6}, {1, 9}, {0, 0}, {2, 7}});
    // Overwrites the fingerprint table_of put in, which makes the stored table belong to the
    // case's SIM.
    std::copy(c.stored_fingerprint.begin(), c.stored_fingerprint.end(), t.begin());
    ASSERT_TRUE(vtag_table_write(t));
    vtag_sim_check();
    const VoiceTagTable after = vtag_table_read();
    EXPECT_EQ(g_requests, c.requests) << c.name;
    EXPECT_TRUE(vtag_exists(after, 1, 4)) << c.name;
    EXPECT_TRUE(vtag_exists(after, 1, 9)) << c.name;
    EXPECT_EQ(vtag_exists(after, 2, 6), c.sim_refs_kept) << c.name;
    EXPECT_EQ(vtag_exists(after, 2, 7), c.sim_refs_kept) << c.name;
    // After a readable check the table carries the current SIM's fingerprint. Without that, the
    // next check would take the same SIM for another one again. For an unreadable IMSI the stored
    // fingerprint is not examined.
    if (c.readable) {
      EXPECT_TRUE(std::equal(g_fingerprint.begin(), g_fingerprint.end(), after.begin())) << c.name;
    }
  }
}

// Starting needs both network service and at least one used slot. A refused start raises its note,
// closes the application and asks nothing of the engine; a good one sends request 0, which makes
// it listen.
TEST_F(VoiceTags, VoiceDiallingStarts) {
  struct Case {
    const char* name;
    std::uint16_t service;
    // Written slot by slot from slot 0. The last case has a valid tag, so its refusal can come
    // from the missing service alone.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> refs;
    std::uint16_t answer;
    std::vector<std::pair<int, int>> notes;
    std::vector<int> requests;
  };
  const Case cases[] = {
      {"no tags", 1, {}, APPL_CLOSE_BACKSTEP, {{2, 1664}}, {}},
      {"only free slots", 1, {{3, 1}, {0, 2}}, APPL_CLOSE_BACKSTEP, {{2, 1664}}, {}},
      {"a tag", 1, {{0, 0}, {1, 3}}, APPL_HANDLED, {{33, 1673}}, {0}},
      {"no network service", 0, {{1, 3}}, APPL_CLOSE_BACKSTEP, {{36, 1109}}, {}},
  };
  for (const Case& c : cases) {
    UiEventRing = {};
    g_requests.clear();
    ui_word(77) = c.service;
    VoiceTagTable t{};
    std::copy(g_fingerprint.begin(), g_fingerprint.end(), t.begin());
    for (std::size_t k = 0; k < c.refs.size(); ++k) {
      t[8 + 2 * k] = c.refs[k].first;
      t[9 + 2 * k] = c.refs[k].second;
    }
    ASSERT_TRUE(vtag_table_write(t));
    EXPECT_EQ(voice_dial_handler(APPL_ENTER), c.answer) << c.name;
    EXPECT_EQ(notes(), c.notes) << c.name;
    EXPECT_EQ(g_requests, c.requests) << c.name;
  }
  g_requests.clear();
  // Leaving sends the stop request even though the last start in the loop was refused.
  EXPECT_EQ(voice_dial_handler(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(g_requests, std::vector<int>{-1});
}

// Declared ahead because a test above its definition needs it.
std::vector<std::string> list_items();

// The engine's result record as the engine hands it over: the receiver frees it.
std::uintptr_t engine_record(std::uint8_t tag, std::uint8_t status) {
  // The record has to come from os_mem, since the handler that receives it frees it. A test must
  // therefore build a new one for each event and not touch it afterwards.
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(3));
  r[0] = 0;
  r[1] = tag;
  r[2] = status;
  return reinterpret_cast<std::uintptr_t>(r);
}

// The path is: start, recognition result, playback of the recognised name, playback result, dial.
// The entry is looked up from the tag number, and nothing is dialled until the playback has
// succeeded.
TEST_F(VoiceTags, VoiceDiallingAnswersTheEnginesResults) {
  struct Case {
    const char* name;
    // The tag number is the slot plus one. With the table below, tag 2 is slot 1, the entry {2,
    // 6}, and tag 4 is slot 3, the entry without a number.
    std::uint8_t tag, recognition;
    std::uint16_t tone_word;           // UI word 135
    std::uint16_t recognised_answer;
    std::vector<int> recognised_events;  // 550 as the note's text, others as they are
    bool asks;
    int playback;  // -1: no playback result
    std::uint16_t played_answer;
    std::vector<int> played_events;
    const char* digits;
    const char* name_typed;
  };
  // Recognition status 0 goes on to playback, 9 and 10 end with a note, and 17 and 5 ask the user
  // to try again. A tag of 9 fails despite status 0, because there are eight slots. The one case
  // that sets word 135 is also the one that expects tone event 400.
  const Case cases[] = {
      {"Ann in the phone memory", 1, 0, 0, UI_EVENT_NONE, {1659}, false, 0, APPL_CLOSE_BACKSTEP, {1010}, "555", "Ann"},
      {"a SIM entry without a name", 2, 0, 0, UI_EVENT_NONE, {1659}, false, 0, APPL_CLOSE_BACKSTEP, {1010}, "0123", ""},
      {"an entry that cannot be read", 3, 0, 0, UI_EVENT_NONE, {1659}, false, 0, APPL_CLOSE_BACKSTEP, {1281}, "", ""},
      {"an entry without a number", 4, 0, 0, UI_EVENT_NONE, {1659}, false, 0, APPL_LEAVE_OK, {1107}, "", ""},
      {"the playback failed", 1, 0, 0, UI_EVENT_NONE, {1659}, false, 3, APPL_BACK, {1675}, "", ""},
      {"a tag number past 8", 9, 0, 0, APPL_BACK, {1675}, false, -1, 0, {}, "", ""},
      {"not recognised, with the tone", 1, 9, 1, APPL_BACK, {1665, 400}, false, -1, 0, {}, "", ""},
      {"not recognised, asked again", 1, 17, 0, UI_EVENT_NONE, {}, true, -1, 0, {}, "", ""},
      {"the recognition failed", 1, 10, 0, APPL_BACK, {1675}, false, -1, 0, {}, "", ""},
      {"another status", 1, 5, 0, UI_EVENT_NONE, {}, true, -1, 0, {}, "", ""},
  };
  // Notes are reported by their text id and events 400 and 1010 by their code, in one list that
  // keeps their order. Other events are dropped.
  auto events = [] {
    std::vector<int> out;
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
      if (c == 550) out.push_back(load_be16(reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]) + 1));
      if (c == 400) {
        // Folds both arguments into one number: 40 and 241 give 40241.
        EXPECT_EQ(UiEventArgs.arg[0] * 1000 + UiEventArgs.arg[1], 40u * 1000 + 241) << "the tone";
      }
      if (c == 400 || c == 1010) out.push_back(c);
    }
    return out;
  };
  ui_word(77) = 1;
  ASSERT_TRUE(vtag_table_write(table_of({{1, 4}, {2, 6}, {1, 9}, {1, 8}})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_word(135) = c.tone_word;
    // The dialling words and both digit buffers are cleared for each case, so what an earlier case
    // dialled cannot satisfy or spoil a later one.
    ui_word(69) = ui_word(92) = 0;
    idle_digits.fill(0);
    idle_digits_alt.fill(0);
    g_dialled.clear();
    // Every case starts the application anew. The start raises its own note and sends request 0,
    // so the ring and the requests are emptied before the recognition result goes in.
    ASSERT_EQ(voice_dial_handler(APPL_ENTER), APPL_HANDLED);
    UiEventRing = {};
    g_requests.clear();
    UiEventArgs.arg[0] = engine_record(c.tag, c.recognition);
    EXPECT_EQ(voice_dial_handler(VTAG_EVENT_RECOGNISED), c.recognised_answer);
    EXPECT_EQ(events(), c.recognised_events);
    EXPECT_EQ(query_fill_state() != 0, c.asks) << "the question";
    // Note 1659 goes with a request that carries the tag number itself, which plays the name back.
    if (c.recognised_events == std::vector<int>{1659}) {
      EXPECT_EQ(g_requests, std::vector<int>{c.tag}) << "the name played";
    }
    if (c.playback >= 0) {
      UiEventArgs.arg[0] = engine_record(0, static_cast<std::uint8_t>(c.playback));
      EXPECT_EQ(voice_dial_handler(VTAG_EVENT_PLAYED), c.played_answer);
      EXPECT_EQ(events(), c.played_events);
    }
    // Word 69, word 92, the digit buffers and the dial hook must change together with event 1010.
    // When the entry is unreadable, has no number or its playback failed, all of them stay as
    // cleared.
    const bool dials = c.played_events == std::vector<int>{1010};
    // The buffers are compared as C strings, so both the digits and the name must end in a zero
    // byte.
    EXPECT_EQ(reinterpret_cast<const char*>(idle_digits.data()), std::string(c.digits));
    EXPECT_EQ(reinterpret_cast<const char*>(idle_digits_alt.data()), std::string(c.name_typed));
    EXPECT_EQ(g_dialled, c.digits);
    EXPECT_EQ(ui_word(69), dials ? 3 : 0);
    EXPECT_EQ(ui_word(92), dials ? 1 : 0);
    if (c.asks) {
      // Again: the question goes and the engine listens once more.
      EXPECT_EQ(voice_dial_handler(VTAG_EVENT_AGAIN), UI_EVENT_NONE);
      EXPECT_EQ(query_fill_state(), 0);
      EXPECT_EQ(events(), std::vector<int>{1673});
    }
    // Ends the application before the next case enters it, and then drops whatever leaving has
    // raised.
    voice_dial_handler(APPL_LEAVE_REQ);
    UiEventRing = {};
  }
}

// The notes' texts and the events that matter here, in the order raised.
std::vector<int> raised() {
  std::vector<int> out;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
    if (c == 550) out.push_back(load_be16(reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]) + 1));
    if (c == APPL_MODE_ON_EVENT || c == APPL_MODE_OFF_EVENT || c == 400 || c == 1010) out.push_back(c);
  }
  return out;
}

// An engine result event for the handler, with what it raised and asked of the engine.
struct Step {
  std::uint16_t answer;
  std::vector<int> raised, requests;
};
// The ring and the requests are emptied first, so the step holds just this call's effects. The
// handler's answer is taken before raised() drains the ring, which overwrites UiEventArgs.
Step engine_event(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uint8_t tag, std::uint8_t status) {
  UiEventRing = {};
  g_requests.clear();
  UiEventArgs.arg[0] = engine_record(tag, status);
  const std::uint16_t answer = handler(code);
  return {answer, raised(), g_requests};
}
// An application's start as the application manager delivers it: its number, then the
// arguments of the start.
Step enter(std::uint16_t (*handler)(std::uint16_t), std::uint16_t application, std::uintptr_t memory,
           std::uintptr_t location) {
  UiEventRing = {};
  g_requests.clear();
  // UiEventArgs is shared by all events, so the arguments are set immediately before the call. The
  // entry's memory and location follow the application number.
  UiEventArgs.arg[0] = application;
  UiEventArgs.arg[1] = memory;
  UiEventArgs.arg[2] = location;
  const std::uint16_t answer = handler(APPL_ENTER);
  return {answer, raised(), g_requests};
}
// For events without an engine record. Both arguments default to 0, so a value left by an earlier
// event cannot reach the handler.
Step event(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  UiEventRing = {};
  g_requests.clear();
  UiEventArgs.arg[0] = a;
  UiEventArgs.arg[1] = b;
  const std::uint16_t answer = handler(code);
  return {answer, raised(), g_requests};
}
bool operator==(const Step& a, const Step& b) {
  return a.answer == b.answer && a.raised == b.raised && a.requests == b.requests;
}
// GoogleTest prints a Step through this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Step& s) {
  o << "answer " << s.answer << ", raised";
  for (int r : s.raised) o << " " << r;
  o << ", requests";
  for (int r : s.requests) o << " " << r;
  return o;
}

// The sequence is: question, recording, playback, storing, and then the engine's report of the tag
// number. The table is written at the end, from that reported number. Each engine result is what
// triggers the next request.
TEST_F(VoiceTags, AddingATagRecordsItAndStoresTheEntryInTheReportedSlot) {
  ui_word(77) = 1;
  ASSERT_TRUE(vtag_table_write(table_of({{1, 4}})));
  EXPECT_EQ(enter(voice_tag_add_handler, 189, 1, 8), (Step{APPL_HANDLED, {}, {}}));
  EXPECT_NE(query_fill_state(), 0) << "asks to start recording";
  EXPECT_EQ(event(voice_tag_add_handler, VTAG_EVENT_AGAIN), (Step{UI_EVENT_NONE, {813, 1673}, {0}}));
  EXPECT_EQ(query_fill_state(), 0);
  // Request 255 plays back the recording just made, which has no tag number yet; a stored tag is
  // played by its own number.
  EXPECT_EQ(engine_event(voice_tag_add_handler, 6838, 0, 0), (Step{UI_EVENT_NONE, {1672}, {255}})) << "played back";
  // The second request 0 comes after the playback and asks the engine to store, where the first
  // one started the recording.
  EXPECT_EQ(engine_event(voice_tag_add_handler, VTAG_EVENT_PLAYED, 0, 0), (Step{UI_EVENT_NONE, {}, {0}})) << "stored";
  // The engine reports tag 2, so the reference goes into slot 1. Status 4 accompanies a successful
  // store here, so a nonzero status is not a failure for every event.
  EXPECT_EQ(engine_event(voice_tag_add_handler, 6842, 2, 4), (Step{APPL_BACK, {1678}, {}}));
  EXPECT_EQ(vtag_slot_find(vtag_table_read(), 1, 8), 1u);
  EXPECT_EQ(event(voice_tag_add_handler, APPL_LEAVE_REQ), (Step{APPL_LEAVE_OK, {812}, {-1}}));

  // An entry that has its tag already, and a failed recording of another.
  EXPECT_EQ(enter(voice_tag_add_handler, 189, 1, 8), (Step{APPL_CLOSE_BACKSTEP, {426}, {}}));
  struct Case {
    std::uint8_t status;
    Step answer;
    bool asks;
  };
  // Statuses 18 and 19 bring the question back without a note, so the user can record again.
  // Status 3 gives up with the failure note.
  for (const Case& c : {Case{18, {UI_EVENT_NONE, {}, {}}, true}, Case{19, {UI_EVENT_NONE, {}, {}}, true},
                        Case{3, {APPL_BACK, {1675}, {}}, false}}) {
    SCOPED_TRACE(int(c.status));
    enter(voice_tag_add_handler, 189, 1, 9);
    event(voice_tag_add_handler, VTAG_EVENT_AGAIN);
    EXPECT_EQ(engine_event(voice_tag_add_handler, 6838, 0, c.status), c.answer);
    EXPECT_EQ(query_fill_state() != 0, c.asks);
    // Leaves the application so that the next status starts from a fresh question.
    event(voice_tag_add_handler, APPL_LEAVE_REQ);
  }
  // Entry {1, 9} still has no tag, so the missing service is the reason for this refusal.
  ui_word(77) = 0;
  EXPECT_EQ(enter(voice_tag_add_handler, 189, 1, 9), (Step{APPL_CLOSE_BACKSTEP, {1109}, {}}));
}

TEST_F(VoiceTags, WithEveryTagTakenAddingReplacesTheTagChosenFromTheList) {
  ui_word(77) = 1;
  // All eight slots are in use. The repeated {1, 4} merely fills them with a readable entry, so
  // that every slot shows up in the list.
  ASSERT_TRUE(vtag_table_write(table_of({{1, 4}, {2, 6}, {1, 8}, {1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 4}})));
  EXPECT_EQ(enter(voice_tag_add_handler, 189, 1, 9), (Step{APPL_HANDLED, {1661}, {}}));
  EXPECT_NE(query_fill_state(), 0) << "asks to choose the tag to replace";
  // Event 6831 accepts the question and opens the list of tags to choose from.
  event(voice_tag_add_handler, 6831);
  const std::vector<std::string> items = list_items();
  ASSERT_EQ(items.size(), 8u) << "every readable tagged entry, in mode 1";
  // Reads as text, slot, soft keys and event. The entry has no name, so its number is shown, and
  // 74 is the soft-key value of mode 1.
  EXPECT_EQ(items[1], "0123 1 74 6843");
  // The chosen item's value is slot 2, which the engine knows as tag 3. The list is released at
  // once, before the engine has answered.
  EXPECT_EQ(event(voice_tag_add_handler, VTAG_EVENT_ITEM, 2), (Step{UI_EVENT_NONE, {}, {3}})) << "deleted in the engine";
  EXPECT_EQ(menu_dyn_header(VTAG_LIST), nullptr);
  EXPECT_EQ(engine_event(voice_tag_add_handler, 6841, 3, 0), (Step{APPL_BACK, {1677}, {}}));
  const VoiceTagTable after = vtag_table_read();
  // The deletion result for tag 3 frees slot 2 and leaves its neighbours alone. It ends the
  // application without a recording request.
  EXPECT_FALSE(vtag_slot_used(after, 2));
  EXPECT_TRUE(vtag_slot_used(after, 1));
  event(voice_tag_add_handler, APPL_LEAVE_REQ);
}

// Three runs of the same application on one table, each building on what the one before left in
// it. Every run ends with a leave request, so the next start begins with clean state.
TEST_F(VoiceTags, AnEntrysTagIsPlayedChangedOrDeleted) {
  ui_word(77) = 1;
  const VoiceTagTable tagged = table_of({{1, 4}, {2, 6}});
  ASSERT_TRUE(vtag_table_write(tagged));
  auto title = [] {
    const auto* menu = static_cast<const MenuDescriptor*>(menu_current_get());
    std::string out;
    if (menu == nullptr) return out;
    // The title is the first menu item's text. Two bytes of reference prefix are skipped, then
    // UCS-2 units are read low byte first up to a zero unit; keeping the low byte is enough for
    // these ASCII texts.
    for (const std::uint8_t* p = menu->items[0].text + 2; p[0] | p[1]; p += 2) out.push_back(static_cast<char>(p[0]));
    return out;
  };
  // Play.
  EXPECT_EQ(enter(voice_tag_handler, 190, 1, 4), (Step{APPL_HANDLED, {}, {}}));
  EXPECT_EQ(title(), "Ann");
  EXPECT_EQ(event(voice_tag_handler, 6832), (Step{UI_EVENT_NONE, {1672}, {1}}));
  EXPECT_EQ(engine_event(voice_tag_handler, VTAG_EVENT_PLAYED, 0, 0), (Step{APPL_BACK, {}, {}}));
  event(voice_tag_handler, APPL_LEAVE_REQ);
  // Change: the old tag goes, a new recording is stored in the slot the engine reports.
  EXPECT_EQ(enter(voice_tag_handler, 190, 2, 6), (Step{APPL_HANDLED, {}, {}}));
  EXPECT_EQ(title(), "0123") << "the number for an entry without a name";
  // Choosing to change asks first; the engine gets nothing until the question is answered.
  EXPECT_EQ(event(voice_tag_handler, 6833), (Step{UI_EVENT_NONE, {}, {}}));
  // Two requests go out in this order: 2 deletes the old tag, then 0 starts the new recording. The
  // reference is cleared in the same step, without waiting for the engine's deletion result.
  EXPECT_EQ(event(voice_tag_handler, VTAG_EVENT_AGAIN), (Step{UI_EVENT_NONE, {1673}, {2, 0}}));
  EXPECT_FALSE(vtag_exists(vtag_table_read(), 2, 6));
  EXPECT_EQ(engine_event(voice_tag_handler, 6841, 2, 0), (Step{UI_EVENT_NONE, {}, {}})) << "no note while changing";
  EXPECT_EQ(engine_event(voice_tag_handler, 6838, 0, 0), (Step{UI_EVENT_NONE, {1672}, {255}}));
  EXPECT_EQ(engine_event(voice_tag_handler, VTAG_EVENT_PLAYED, 0, 0), (Step{UI_EVENT_NONE, {}, {0}}));
  // The new reference again follows the reported number, tag 2 for slot 1. The note is 1655, where
  // adding a first tag gives 1678.
  EXPECT_EQ(engine_event(voice_tag_handler, 6842, 2, 4), (Step{APPL_BACK, {1655}, {}}));
  EXPECT_EQ(vtag_slot_find(vtag_table_read(), 2, 6), 1u);
  event(voice_tag_handler, APPL_LEAVE_REQ);
  // Delete.
  enter(voice_tag_handler, 190, 1, 4);
  EXPECT_EQ(event(voice_tag_handler, 6834), (Step{UI_EVENT_NONE, {}, {}}));
  EXPECT_NE(query_fill_state(), 0);
  EXPECT_EQ(event(voice_tag_handler, 6831), (Step{UI_EVENT_NONE, {}, {1}}));
  // The same deletion result that passes silently during a change ends the application with a note
  // here.
  EXPECT_EQ(engine_event(voice_tag_handler, 6841, 1, 0), (Step{APPL_BACK, {1677}, {}}));
  EXPECT_FALSE(vtag_exists(vtag_table_read(), 1, 4));
  event(voice_tag_handler, APPL_LEAVE_REQ);
  // Without service, and for an entry without a tag.
  EXPECT_EQ(enter(voice_tag_handler, 190, 1, 4), (Step{APPL_CLOSE_BACKSTEP, {1281}, {}}));
  // Entry {2, 6} got its tag back in the change above, so this refusal is due to the service
  // alone.
  ui_word(77) = 0;
  EXPECT_EQ(enter(voice_tag_handler, 190, 2, 6), (Step{APPL_CLOSE_BACKSTEP, {1109}, {}}));
}

// The texts of list 38's items, and their values and soft keys.
std::vector<std::string> list_items() {
  std::vector<std::string> out;
  const DynMenuHeader* h = menu_dyn_header(VTAG_LIST);
  if (h == nullptr) return out;
  // Menu items are numbered from 1, so the loop runs up to and including the count. The item
  // number is not the slot; the slot is the item's value.
  for (std::uint8_t n = 1; n <= h->count; ++n) {
    const DynMenuItem* item = menu_dyn_item_get(VTAG_LIST, n);
    std::string text;
    const auto* ref = item->data;
    EXPECT_EQ(ref[0], 4);
    EXPECT_EQ(ref[1], 255);
    // The text follows the prefix 4, 255 as UCS-2, low byte first, and ends at a zero unit.
    for (const std::uint8_t* p = ref + 2; p[0] | p[1]; p += 2) text.push_back(static_cast<char>(p[0]));
    out.push_back(text + " " + std::to_string(item->value) + " " + std::to_string(item->softkeys) + " " +
                  std::to_string(item->event));
  }
  return out;
}

TEST_F(VoiceTags, TagListShowsNamesOrNumbersOfTheReadableEntries) {
  ui_word(77) = 1;
  ASSERT_TRUE(vtag_table_write(table_of({{1, 9}, {1, 4}, {0, 0}, {2, 6}})));
  EXPECT_EQ(voice_tag_list_handler(APPL_ENTER), APPL_HANDLED);
  // The unreadable entry in slot 0 is left out; the empty name shows the number.
  EXPECT_EQ(list_items(), (std::vector<std::string>{"Ann 1 133 6843", "0123 3 133 6843"}));
  // Mode 1 changes the soft keys from 133 to 74. The item count stays at two because the build
  // empties the list first.
  vtag_list_build(vtag_table_read(), 1);  // rebuilt, not added to
  EXPECT_EQ(list_items(), (std::vector<std::string>{"Ann 1 74 6843", "0123 3 74 6843"}));
  UiEventRing = {};
  // The argument is the item's value, slot 3, although the entry is the second item shown. Slot 3
  // holds {2, 6}, and that pair is passed on to application 190.
  UiEventArgs.arg[0] = 3;
  EXPECT_EQ(voice_tag_list_handler(6843), UI_EVENT_NONE);
  ASSERT_EQ(ui_event_ring_next(), APPL_START);
  EXPECT_EQ(UiEventArgs.arg[0], 190u);
  EXPECT_EQ(UiEventArgs.arg[1], 2u);
  EXPECT_EQ(UiEventArgs.arg[2], 6u);
  // Back from the entry's screen with every tag gone: the list closes.
  ASSERT_TRUE(vtag_table_write(table_of({})));
  // Resuming reads the table again instead of trusting the list built at the start, since the
  // entry's screen may have deleted tags.
  UiEventArgs.arg[0] = APPL_RESUME_DONE;
  EXPECT_EQ(voice_tag_list_handler(APPL_RESUME), APPL_LEAVE_OK);
  EXPECT_EQ(menu_dyn_header(VTAG_LIST), nullptr);
}

// Memory byte 4 makes the one filled slot a free one, so the table counts as empty. Word 77 is
// still 0 here, and the note is nevertheless the one for missing tags.
TEST_F(VoiceTags, TagListWithoutTagsCloses) {
  ASSERT_TRUE(vtag_table_write(table_of({{4, 1}})));
  EXPECT_EQ(voice_tag_list_handler(APPL_ENTER), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(notes(), (std::vector<std::pair<int, int>>{{2, 1664}}));
  EXPECT_EQ(menu_dyn_header(VTAG_LIST), nullptr);
}

}  // namespace
