// SET UP CALL from the toolkit through the calls' own dial request and call events: the
// request the calls build, and the SIM's answer from the call's end.
#include "mmi/apps/simtk/simtk_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_test_fixture.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/simtk/simtk.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/calls/call_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One terminal response as the SIM would get it, cut down to what the tests compare.
struct Answer {
  std::uint8_t result;
  int additional;  // -1 none
};
// The hooks are plain function pointers, so their lambdas cannot capture; what they record lives
// here and SetUp clears it.
std::vector<Answer> g_answers;
std::vector<std::u16string> g_confirm_texts;

// Reads up to the terminator, and null as empty, so screen texts compare directly with u""
// literals.
std::u16string u(const Ucs2Char* t) {
  std::u16string s;
  for (; t != nullptr && *t != 0; ++t) s.push_back(static_cast<char16_t>(*t));
  return s;
}

// Joins the toolkit to the calls in both directions: call_setup feeds the calls' dial request, and
// toolkit_result brings the call's end back through simtk_call_result. A test feeds a command,
// accepts it, raises a call event and reads g_answers.
class SimtkCall : public CallListTest {
 protected:
  void SetUp() override {
    CallListTest::SetUp();
    PhoneHeapCreate();
    simtk_reset();
    Dial = DialState{};
    g_answers.clear();
    g_confirm_texts.clear();
    ui_word(SIMTK_WORD_SERVICE) = 1;
    SimtkHooks h;
    // Takes the place of the SIM server's result functions. A response without an additional byte
    // is stored as -1, which keeps it apart from one whose byte is 0.
    h.respond = [](const SimtkCommand&, const SimtkResponse& r, bool) {
      g_answers.push_back({r.result, r.additional_length > 0 ? r.additional[0] : -1});
    };
    // Raised events and timers go nowhere, so nothing runs by itself; the tests call the handlers
    // in the order they need.
    h.event_raise = [](std::uint16_t, unsigned, std::uintptr_t, std::uintptr_t, std::uintptr_t) {};
    h.timer_start = [](std::uint16_t, std::uint16_t) {};
    h.timer_stop = [](std::uint16_t) {};
    h.current_application = [] { return APPL_IDLE; };
    // The toolkit and the calls share the UI words, as in the handset.
    h.ui_word_get = [](int n) { return ui_word(n); };
    h.ui_word_set = [](int n, std::uint16_t v) { ui_word(n) = v; };
    h.emergency_number = [](const char* n) { return std::string(n) == "112"; };
    // The handset's toolkit call: the calls' dial request of kind 5 (the UI task hands the
    // request event to it).
    h.call_setup = [](const char* number, const Ucs2Char* alpha, std::uint8_t) {
      // The request passes to the calls as an integer and is not freed here. ASSERT_NE returns
      // from the lambda on failure, which compiles because the hook returns void.
      CallToolkitDial* dial = simtk_call_dial_new(number, alpha);
      ASSERT_NE(dial, nullptr);
      call_dial_request(CALL_DIAL_SIM_TOOLKIT, reinterpret_cast<std::uintptr_t>(dial));
    };
    simtk_hooks_set(h);
    SimtkScreens v;
    v.text_show = [](const Ucs2Char* text, bool) { g_confirm_texts.push_back(u(text)); };
    v.view_close = [] {};
    // Leaves a terminated empty string in the caller's buffer, which would otherwise be read
    // uninitialised.
    v.text_get = [](std::uint16_t, Ucs2Char* out, std::size_t) { out[0] = 0; };
    simtk_screens_set(v);
    CallEventHooks events;
    events.toolkit_result = simtk_call_result;
    call_event_hooks_set(events);
  }
  void TearDown() override {
    // The hooks outlive the fixture, so they are cleared to keep later tests from reporting into
    // the toolkit.
    call_event_hooks_set(CallEventHooks{});
    simtk_reset();
    CallListTest::TearDown();
  }

  // Wraps the objects after nine fixed bytes and puts the outer tag and length in front. With the
  // "Ring" alpha (6 bytes) and the number (9 bytes) the length is 9 + 6 + 9 = 24. It is written as
  // a single byte, so the contents must stay below 128 bytes.
  static Bytes command(const Bytes& objects) {
    Bytes b = {0x81, 0x03, 0x01, SIMTK_SETUP_CALL, 0x00, 0x82, 0x02, 0x81, 0x83};
    b.insert(b.end(), objects.begin(), objects.end());
    Bytes out = {0xD0, static_cast<std::uint8_t>(b.size())};
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  static std::uint16_t event(std::uint16_t code) {
    // The handler takes its arguments from this global, so it is cleared to keep an earlier
    // event's values out.
    UiEventArgs = {};
    UiEventArgs.count = 3;
    return simtk_setup_call_handler(code);
  }
  // The call record the dial request handed to the call event handler (2762 with 30).
  static std::uint8_t* dialled_record() {
    for (const auto& e : g_effects.events)
      if (e.code == 2762 && e.a == 30) return reinterpret_cast<std::uint8_t*>(e.b);
    return nullptr;
  }
  // The user accepts a SET UP CALL to +358401234567 named by its alpha: the record the calls
  // built, with its outgoing slot open as the calling screen opens it.
  std::uint8_t accepted_call(const Bytes& alpha, std::uint8_t* slot) {
    Bytes objects = alpha;
    // After the type byte 0x91 each byte holds two digits, low half first: 0x53 0x48 0x10 reads 35
    // 84 01, and the whole gives +358401234567.
    objects.insert(objects.end(), {0x86, 0x07, 0x91, 0x53, 0x48, 0x10, 0x32, 0x54, 0x76});
    const Bytes c = command(objects);
    EXPECT_TRUE(simtk_command_feed(c.data(), c.size()));
    // Entering the application shows the alpha for confirmation; 1400 is the user's acceptance,
    // which closes it and starts the dial request.
    EXPECT_EQ(event(APPL_ENTER), APPL_HANDLED);
    EXPECT_EQ(event(1400), APPL_CLOSE_DONE);
    std::uint8_t* record = dialled_record();
    // Zero makes the caller's ASSERT_NE fail, so a missing record stops the test before it is
    // read.
    if (record == nullptr) return 0;
    EXPECT_EQ(record[CCR_TYPE], 10) << "a SIM toolkit call";
    const std::uint8_t* number = nullptr;
    // The record is a byte array, so the pointer stored in it is copied out rather than read
    // through a cast that could be misaligned.
    std::memcpy(&number, record + CCR_NUMBER, sizeof number);
    char text[CALL_NUMBER_DIGITS + 1] = {};
    cs_bcd_number_to_text(number, text, sizeof text);
    EXPECT_STREQ(text, "+358401234567");
    // The call event handler starts the outgoing-call screen over the record.
    call_event_handle(CALL_EVENT_OPERATION, 2, 30, reinterpret_cast<std::uintptr_t>(record), 0);
    EXPECT_EQ(g_effects.times(APPL_START_CODE, 7), 1) << "the outgoing-call screen starts";
    EXPECT_TRUE(call_outgoing_slot_open(record, Dial.name.data()));
    *slot = record[CCR_SLOT];
    call_create_record_free(record);
    return *slot;
  }
};

TEST_F(SimtkCall, TheCallsEndAnswersTheSim) {
  struct Case {
    const char* what;
    std::uint8_t indication;
    int cause;  // the end record's cause, -1 none
    std::uint8_t result;
    int additional;
  };
  // Cause 17 comes back as 0x91, which is 17 (0x11) with the top bit 0x80 set. The refused set-up
  // has no cause record, yet its answer carries a byte, 0, where the connected and released rows
  // have none.
  const std::vector<Case> cases = {
      {"the call connects", CI_OUTGOING_CONNECTED, -1, SIMTK_OK, -1},
      {"the network clears it with cause 17 (user busy)", CI_TERMINATE, 17, SIMTK_NETWORK_BUSY, 0x91},
      {"it is released before it connects", CI_RELEASED, -1, SIMTK_CALL_CLEARED, -1},
      {"the network refuses the set-up", CI_SETUP_REFUSED, -1, SIMTK_BUSY, 0},
  };
  for (const auto& c : cases) {
    // Each row starts from a fresh fixture. The framework also runs SetUp before the loop and
    // TearDown after it, so both must bear being run twice in a row.
    SetUp();
    std::uint8_t slot = 0;
    ASSERT_NE(accepted_call({0x85, 0x04, 'R', 'i', 'n', 'g'}, &slot), 0) << c.what;
    EXPECT_EQ(g_confirm_texts, std::vector<std::u16string>{u"Ring"}) << c.what;
    EXPECT_EQ(u(Dial.name.data()), u"Ring") << c.what << ": the calling screen's name";
    EXPECT_EQ(ui_word(SIMTK_WORD_CALL_STEP), 2) << c.what;
    EXPECT_TRUE(g_answers.empty()) << c.what << ": no answer before the call ends or connects";
    void* record = nullptr;
    if (c.indication == CI_OUTGOING_CONNECTED) {
      // The end's record comes from the phone heap and is not freed here once the event has been
      // handed on.
      auto* r = static_cast<CsConnectedRecord*>(os_mem_alloc(sizeof(CsConnectedRecord)));
      *r = CsConnectedRecord{slot, nullptr, 0};
      record = r;
    } else if (c.cause >= 0) {
      auto* r = static_cast<CsCauseRecord*>(os_mem_alloc(sizeof(CsCauseRecord)));
      *r = CsCauseRecord{slot, static_cast<std::uintptr_t>(c.cause)};
      record = r;
    }
    // The argument count is 3 when a record goes along and 2 when the slot stands alone.
    call_event_handle(CALL_EVENT_INDICATION, record ? 3 : 2, c.indication, slot, reinterpret_cast<std::uintptr_t>(record));
    ASSERT_EQ(g_answers.size(), 1u) << c.what;
    EXPECT_EQ(g_answers[0].result, c.result) << c.what;
    EXPECT_EQ(g_answers[0].additional, c.additional) << c.what;
    EXPECT_FALSE(simtk_command_pending()) << c.what;
    EXPECT_EQ(ui_word(SIMTK_WORD_CALL_STEP), 0) << c.what;
    // A later end of the same call does not answer again.
    call_event_handle(CALL_EVENT_INDICATION, 2, CI_RELEASED, slot, 0);
    EXPECT_EQ(g_answers.size(), 1u) << c.what;
    TearDown();
  }
}

TEST_F(SimtkCall, RequestNameIsTheAlphaCut) {
  struct Case {
    const char* what;
    std::u16string alpha;
    bool valid;
    std::u16string name;
  };
  const std::vector<Case> cases = {
      {"no alpha", u"", false, u""},
      {"a short alpha", u"Help desk", true, u"Help desk"},
      {"a long alpha cut to 16", u"Customer service line 24h", true, u"Customer service"},
  };
  for (const auto& c : cases) {
    std::vector<Ucs2Char> alpha(c.alpha.begin(), c.alpha.end());
    alpha.push_back(0);
    // The empty row passes null, so it covers a missing alpha rather than one holding just a
    // terminator.
    CallToolkitDial* dial = simtk_call_dial_new("+35840", c.alpha.empty() ? nullptr : alpha.data());
    ASSERT_NE(dial, nullptr) << c.what;
    EXPECT_STREQ(dial->number, "+35840") << c.what;
    EXPECT_EQ(dial->name_valid, c.valid) << c.what;
    EXPECT_EQ(std::u16string(dial->name), c.name) << c.what;
    EXPECT_EQ(dial->subaddress, nullptr) << c.what;
    // This request is never handed to the calls, so the test still owns it.
    simtk_call_dial_free(dial);
  }
  // Both an empty and a null number are turned down before anything is allocated, so there is
  // nothing to free.
  EXPECT_EQ(simtk_call_dial_new("", nullptr), nullptr) << "nothing to dial";
  EXPECT_EQ(simtk_call_dial_new(nullptr, nullptr), nullptr);
}

}  // namespace
