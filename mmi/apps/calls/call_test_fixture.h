// A call-list fixture: the list empty, the UI words cleared and every outward effect recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/apps/calls/call_list.h"
#include "mmi/framework/task/ui_words.h"

// Records what the code under test sends out through the hooks that CallListTest installs in
// SetUp: raised events, notes and stopped tones, each vector in order of arrival. A test opens a
// call with open_call, runs the call code, then asks raised and times or reads the vectors
// directly. The list itself is compared through states and line, which turn the slots and the
// display lines into plain strings.
struct CallEffects {
  struct Event {
    std::uint16_t code;
    unsigned count;
    std::uintptr_t a, b, c;
  };
  std::vector<Event> events;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> notes;  // text, note kind
  std::vector<std::pair<const void*, std::uint8_t>> content_notes;  // content, note kind
  std::vector<std::uint8_t> tones_stopped;

  bool raised(std::uint16_t code) const {
    for (const auto& e : events)
      if (e.code == code) return true;
    return false;
  }
  // Only the code and the first argument are matched; count, b and c play no part.
  int times(std::uint16_t code, std::uintptr_t a) const {
    int n = 0;
    for (const auto& e : events) n += e.code == code && e.a == a ? 1 : 0;
    return n;
  }
};
inline CallEffects g_effects;

inline constexpr std::uint16_t APPL_START_CODE = 1504;

class CallListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls = CallList{};
    UiWords.fill(0);
    g_effects = CallEffects{};
    CallUiHooks h;
    h.raise = [](std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_effects.events.push_back({code, count, a, b, c});
    };
    h.note_text = [](std::uint16_t text, std::uint8_t kind) { g_effects.notes.emplace_back(text, kind); };
    h.note_content = [](const void* content, std::uint8_t kind) { g_effects.content_notes.emplace_back(content, kind); };
    h.tone_stop = [](std::uint8_t tone) { g_effects.tones_stopped.push_back(tone); };
    // Two ids have a text and the others come back empty. The copy stops at cap - 1 characters to
    // leave room for the terminator: "Conference" with cap 5 becomes "Conf".
    h.text = [](std::uint16_t id, Ucs2Char* out, std::size_t cap) {
      const std::u16string t = id == 563 ? u"Call %d" : id == 665 ? u"Conference" : u"";
      std::size_t n = 0;
      for (; n + 1 < cap && n < t.size(); ++n) out[n] = t[n];
      out[n] = 0;
    };
    call_ui_hooks_set(h);
  }
  void TearDown() override { call_ui_hooks_set(CallUiHooks{}); }

  // A new call in the given state, numbered and refreshed.
  static std::uint8_t open_call(std::uint8_t state) {
    const std::uint8_t s = call_slot_alloc();
    EXPECT_NE(s, 0);
    call_number_assign(s);
    call_state_set(s, state, 0);
    return s;
  }
  // One character per slot in slot order: '-' for an unused one, otherwise the state as a digit,
  // which is readable for states 0 to 9.
  static std::string states() {
    std::string out;
    for (const auto& s : Calls.slot) out += s.used ? static_cast<char>('0' + s.state) : '-';
    return out;
  }
  static std::string line(std::size_t i) {
    std::string out;
    for (Ucs2Char c : Calls.line[i]) {
      if (c == 0) break;
      out += static_cast<char>(c);
    }
    return out;
  }
};
