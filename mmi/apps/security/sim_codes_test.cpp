/*
 * Checks the handling of typed SIM code strings by what it leaves behind: the events raised, the
 * texts handed to the request hook and the contents of the code buffers. The tests call the module
 * directly, and drain() then empties the event ring into plain copies that compare as strings.
 * Ring and module state are global, so the fixture empties the one and resets the other before
 * each test. The last test covers the phone feature record instead, reading keys back after a
 * record is copied in.
 */
#include "mmi/apps/security/sim_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/apps/idle_screen.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {

// What a code string left: the events raised, with the texts of SIM requests and notes.
struct Raised {
  std::uint16_t code;
  std::string first, second;  // SIM request codes, or the note's text id as digits
};

// A zero argument becomes an empty string, so a request with a single code matches "" in the
// table.
std::string text_of(std::uintptr_t p) { return p != 0 ? std::string(reinterpret_cast<const char*>(p)) : ""; }

// UiEventArgs belongs to the event just taken from the ring, so its arguments are read before the
// next one is taken. Copying the codes into strings also keeps them readable after their buffers
// are wiped.
std::vector<Raised> drain() {
  std::vector<Raised> out;
  for (std::uint16_t c; (c = ui_event_ring_next()) != UI_QUEUE_EMPTY;) {
    Raised r{c, "", ""};
    if (c >= EV_PIN_VERIFY && c <= EV_PIN2_UNBLOCK) {
      r.first = text_of(UiEventArgs.arg[0]);
      r.second = text_of(UiEventArgs.arg[1]);
    } else if (c == EV_NOTE_SHOW) {
      // The first byte of a text reference is skipped and the id follows high byte first: 634 is
      // stored as 0x02, 0x7A, and 2 << 8 | 0x7A gives 634 again.
      const auto* ref = reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]);
      r.first = std::to_string(UiEventArgs.arg[0]);
      r.second = std::to_string(ref[1] << 8 | ref[2]);
    }
    // Redraws are dropped so that the tests can demand exactly one event.
    if (c != QUERY_EVENT_REDRAW) out.push_back(r);
  }
  return out;
}

class SimCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    UiWords = {};
    drain();
    sim_codes_reset();
  }
  void TearDown() override { sim_codes_reset(); }
};

TEST_F(SimCodes, CodeStringsAndPinEntriesFollowTheTable) {
  struct Case {
    const char* text;
    std::uint16_t event;
    const char* first;   // request: first code; note: kind
    const char* second;  // request: second code; note: text id
  };
  // PINs are tried at 3, 4, 8 and 9 digits and the PUK at 7, 8 and 9, which pins both ends of each
  // length range.
  const Case cases[] = {
      {"**04*1234*5678*5678", EV_PIN_CHANGE, "1234", "5678"},
      {"**04*12345678*87654321*87654321", EV_PIN_CHANGE, "12345678", "87654321"},
      {"**04*1234*5678*5679", EV_NOTE_SHOW, "0", "634"},
      {"**04*123*5678*5678", EV_NOTE_SHOW, "0", "633"},
      {"**04*123456789*5678*5678", EV_NOTE_SHOW, "0", "633"},
      {"**04*1234*567*567", EV_NOTE_SHOW, "0", "633"},
      {"**04*1234*123456789*123456789", EV_NOTE_SHOW, "0", "633"},
      {"**05*12345678*4321*4321", EV_PIN_UNBLOCK, "12345678", "4321"},
      {"**05*1234567*4321*4321", EV_NOTE_SHOW, "0", "633"},
      {"**05*123456789*4321*4321", EV_NOTE_SHOW, "0", "633"},
      {"**052*12345678*1111*1111", EV_PIN2_UNBLOCK, "12345678", "1111"},
      {"**042*0000*1111*1111", EV_PIN2_CHANGE, "0000", "1111"},
      {"**042*0000*1111*2222", EV_NOTE_SHOW, "0", "634"},
      {"**04*1234*5678", EV_ERROR_SIGNAL, "", ""},        // four stars
      {"**04*12a4*5678*5678", EV_ERROR_SIGNAL, "", ""},   // a letter
      {"**06*1234*5678*5678", EV_ERROR_SIGNAL, "", ""},   // no prefix
      {"***4*1234*5678*5678", EV_ERROR_SIGNAL, "", ""},   // six stars
      {"1234", EV_PIN_VERIFY, "1234", ""},
      {"12345678", EV_PIN_VERIFY, "12345678", ""},
      {"123", EV_ERROR_SIGNAL, "", ""},
      {"123456789", EV_ERROR_SIGNAL, "", ""},
      {"", EV_ERROR_SIGNAL, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The idle digits get the same string first, so that the wipe check below has something to
    // find.
    idle_digits = {};
    std::strncpy(reinterpret_cast<char*>(idle_digits.data()), c.text, IDLE_DIGITS_MAX);
    code_string_handle(c.text);
    const std::vector<Raised> r = drain();
    // ASSERT leaves the test on a mismatch, because r[0] does not exist in an empty result.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, c.event);
    EXPECT_EQ(r[0].first, c.first);
    EXPECT_EQ(r[0].second, c.second);
    if (c.event == EV_NOTE_SHOW) {
      // A refused string leaves nothing of itself in the idle digits or the buffers.
      for (std::uint8_t b : idle_digits) EXPECT_EQ(b, 0);
      for (std::uint8_t b : code_buffer_old) EXPECT_EQ(b, 0);
      for (std::uint8_t b : code_buffer_new) EXPECT_EQ(b, 0);
    }
  }
}

TEST_F(SimCodes, TheSimTakesTheCodesAndTheBuffersAreWipedAfterIt) {
  // Static because only a lambda without captures converts to the plain function pointer
  // SimRequestFn.
  static std::string taken;
  sim_request_forward_set([](std::size_t request, std::uintptr_t a, std::uintptr_t b) {
    taken = std::to_string(request) + ":" + text_of(a) + ":" + text_of(b);
  });
  code_string_handle("**04*1234*5678*5678");
  const std::vector<Raised> r = drain();
  ASSERT_EQ(r.size(), 1u);
  // What the router does with 5501: the request at offset 1 with the event's two texts.
  sim_request_masked(EV_PIN_CHANGE - EV_PIN_VERIFY, reinterpret_cast<std::uintptr_t>(code_buffer_old.data()),
                     reinterpret_cast<std::uintptr_t>(code_buffer_new.data()));
  EXPECT_EQ(taken, "1:1234:5678");
  for (const SimCodeBuffer* b : {&code_buffer_old, &code_buffer_new, &code_buffer_verify})
    for (std::uint8_t c : *b) EXPECT_EQ(c, 0);
  // A caller's own text is handed on and left alone.
  const char mine[] = "4321";
  sim_request_masked(0, reinterpret_cast<std::uintptr_t>(mine), 0);
  EXPECT_EQ(taken, "0:4321:");
  EXPECT_STREQ(mine, "4321");
}

TEST_F(SimCodes, FeatureKeysReadTheirBitsAndOtherKeysAreZero) {
  const std::uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ui_feature_record_copy(all);
  struct Case {
    unsigned key;
    std::uint8_t value;
  };
  // With every bit set, a flag key reads 1, key 18 a whole byte and key 20 five bits, while 26, 11
  // and 37 stay 0.
  for (const Case& c : {Case{17, 1}, Case{18, 0xFF}, Case{19, 1}, Case{20, 0x1F}, Case{23, 1}, Case{31, 1},
                        Case{26, 0}, Case{11, 0}, Case{37, 0}})
    EXPECT_EQ(ui_feature_get(c.key), c.value) << c.key;
  const std::uint8_t one_bit[4] = {0x00, 0x20, 0x00, 0xE0};  // byte 1 bit 5; byte 3 outside bits 0-4
  ui_feature_record_copy(one_bit);
  EXPECT_EQ(ui_feature_get(17), 1);
  EXPECT_EQ(ui_feature_get(19), 0);
  EXPECT_EQ(ui_feature_get(23), 0);
  EXPECT_EQ(ui_feature_get(20), 0);
}

}  // namespace
