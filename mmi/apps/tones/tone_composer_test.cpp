// The tone composer application driven event by event: a tune typed, saved through
// application 174 into a personal slot and sent by SMS; python3-gammu reads both streams back.
// The stream encoder is a small reference of the ringing-tone text format written here.
#include "mmi/apps/tones/tone_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

// The stream of a note text, field by field.
bool reference_encoder(const char* text, unsigned instructions, unsigned tempo, std::uint8_t* out, std::size_t size,
                       std::size_t* length, const char* title) {
  std::vector<int> bits;
  auto put = [&](unsigned v, unsigned w) {
    for (unsigned i = w; i-- > 0;) bits.push_back(v >> i & 1);
  };
  std::vector<std::string> tokens;
  std::istringstream in(text);
  for (std::string t; in >> t;) tokens.push_back(t);
  EXPECT_EQ(instructions, 3 + 2 * tokens.size());
  const std::string name = title;
  put(2, 8), put(37, 7), put(0, 1), put(29, 7), put(1, 3), put(static_cast<unsigned>(name.size()), 4);
  for (char c : name) put(static_cast<std::uint8_t>(c), 8);
  put(1, 8), put(0, 3), put(0, 2), put(0, 4), put(instructions, 8);
  put(4, 3), put(tempo, 5), put(3, 3), put(0, 2), put(5, 3), put(7, 4);
  unsigned octave = 1;
  for (const std::string& t : tokens) {
    std::size_t i = 0;
    while (isdigit(t[i])) ++i;
    const std::string d = t.substr(0, i);
    const unsigned code = d == "1" ? 0 : d == "2" ? 1 : d == "4" ? 2 : d == "8" ? 3 : d == "16" ? 4 : 5;
    unsigned specifier = 0, value = 0;
    if (t[i] == '.') specifier = 1, ++i;
    if (t[i] == '#') value = 1, ++i;
    value += static_cast<unsigned>(std::string("-c?d?ef?g?a?b").find(t[i++]));
    if (i < t.size()) octave = static_cast<unsigned>(t[i] - '0');
    put(2, 3), put(octave, 2), put(1, 3), put(value, 4), put(code, 3), put(specifier, 2);
  }
  while (bits.size() % 8) bits.push_back(0);
  put(0, 8);
  if (bits.size() / 8 > size) return false;
  for (std::size_t b = 0; b < bits.size() / 8; ++b) {
    out[b] = 0;
    for (int k = 0; k < 8; ++k) out[b] = static_cast<std::uint8_t>(out[b] << 1 | bits[b * 8 + k]);
  }
  *length = bits.size() / 8;
  return true;
}

Bytes g_sent;

struct GammuNote {
  int value, scale, duration, specifier, bpm;
};
std::string g_title;
std::vector<GammuNote> gammu_read(const std::uint8_t* stream, std::size_t n) {
  std::string hex;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) std::snprintf(b, sizeof b, "%02x", stream[i]), hex += b;
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_RINGTONE_GAMMU_DECODE + " " + hex + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::vector<GammuNote> out;
  if (pipe == nullptr) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char title[64] = {};
    GammuNote g{};
    if (std::sscanf(line, "TONE %63s", title) == 1) g_title = title;
    if (std::sscanf(line, "NOTE %d %d %d %d %d", &g.value, &g.scale, &g.duration, &g.specifier, &g.bpm) == 5) out.push_back(g);
  }
  pclose(pipe);
  return out;
}

class Composer : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    menu_dyn_reset();
    win_reset();
    status_reset();
    editor_reset();
    router_call_sink_set(nullptr);
    composer_reset();
    composer_encoder_set(reference_encoder);
    ComposerAppHooks hooks;
    hooks.sms_raw_send = [](const std::uint8_t* data, std::size_t n) {
      g_sent.assign(data, data + n);
      return true;
    };
    composer_app_hooks_set(hooks);
    tone_composer_reset();
    tone_apps_reset();
    g_sent.clear();
  }
  void TearDown() override {
    run_raised();
    tone_composer_reset();
    tone_apps_reset();
    menu_dyn_reset();
    // The windows' blocks go back to the heap they came from.
    win_reset();
    status_reset();
    editor_reset();
    PmmFixture::TearDown();
    ASSERT_EQ(PhoneHeapCreate(), 1);
  }
  static std::uint16_t send(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
    UiEventArgs.count = 2;
    UiEventArgs.arg = {a, b, 0};
    return tone_composer_handler(code);
  }
  // Runs the raised events the composer answers itself; the others are collected.
  std::vector<std::array<std::uintptr_t, 3>> run_raised() {
    std::vector<std::array<std::uintptr_t, 3>> out;
    for (int guard = 0; guard < 100; ++guard) {
      const std::uint16_t code = ui_event_ring_next();
      if (code == UI_QUEUE_EMPTY) break;
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
      if (code == 412) {
        auto* r = reinterpret_cast<ToneRecord*>(UiEventArgs.arg[0]);
        os_mem_free(const_cast<std::uint8_t*>(r->sequence));
        os_mem_free(r);
      } else if (code == 312) {
        tone_composer_handler(code);
      }
    }
    return out;
  }
  void type(const std::vector<std::uint8_t>& keys) {
    for (std::uint8_t k : keys) {
      UiEventArgs.arg = {k, 0, 0};
      send(200, k);
      UiEventArgs.arg = {k, 0, 0};
      composer_router_call("composer_key_handle", cursor_, reinterpret_cast<std::uintptr_t>(composer_text()), 200);
      cursor_ = static_cast<std::uint16_t>(std::strlen(composer_text()));
      run_raised();
    }
  }
  void title(const std::u16string& t) {
    Ucs2Char* buffer = editor_text_get();
    ASSERT_NE(buffer, nullptr);
    for (std::size_t i = 0; i <= t.size(); ++i) buffer[i] = i < t.size() ? t[i] : 0;
  }
  std::uint16_t cursor_ = 0;
};

TEST_F(Composer, ATuneTypedIsSavedAndSentAsItsNotes) {
  ui_word(UI_WORD_COMPOSER_TEMPO) = 13;
  EXPECT_EQ(send(APPL_ENTER), APPL_HANDLED);
  run_raised();
  send(450, 19);  // slot 1, empty
  run_raised();
  EXPECT_STREQ(composer_text(), "");
  EXPECT_EQ(composer_substate(), 10);
  // "4c2 8.#d2": c, octave up, d, shorter, sharp, held for the dot.
  type({1, 12, 2, 8});
  EXPECT_STREQ(composer_text(), "4c2 8d2");
  type({11});
  composer_router_call("composer_key_handle", cursor_, reinterpret_cast<std::uintptr_t>(composer_text()), 1437);
  EXPECT_STREQ(composer_text(), "4c2 8.#d2");

  // Save: the title, then application 174 with the stream.
  send(2450);
  EXPECT_EQ(composer_substate(), 11);
  send(313);
  EXPECT_EQ(composer_substate(), 9);
  title(u"Tune");
  send(316);
  auto ev = run_raised();
  const ToneSaveRequest* req = nullptr;
  for (const auto& e : ev)
    if (e[0] == APPL_START && e[1] == APPL_TONE_SAVE) req = reinterpret_cast<const ToneSaveRequest*>(e[2]);
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(req->slot, 1u);
  UiEventArgs.count = 2;
  UiEventArgs.arg = {APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(req), 0};
  ASSERT_EQ(tone_save_handler(APPL_ENTER), APPL_HANDLED);
  UiEventArgs.arg = {19, 0, 0};
  tone_save_handler(450);
  tone_save_handler(1400);
  drain();
  const Bytes rec = read(PERSONAL_TONE_GROUP, 1);
  ASSERT_EQ(rec.size(), PERSONAL_TONE_BYTES);
  auto notes = gammu_read(rec.data() + 4, load_le16(rec.data() + 2));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(g_title, "Tune");
  EXPECT_EQ((std::array<int, 4>{notes[0].value, notes[0].scale, notes[0].duration, notes[0].specifier}),
            (std::array<int, 4>{1, 2, 2, 0}));
  EXPECT_EQ((std::array<int, 4>{notes[1].value, notes[1].scale, notes[1].duration, notes[1].specifier}),
            (std::array<int, 4>{4, 2, 3, 1}));
  EXPECT_NEAR(notes[0].bpm, 60000 / 540, 2) << "tempo code 13";
  UiEventArgs.arg = {APPL_RESUME_DONE, tone_save_result(), 0};
  EXPECT_EQ(send(APPL_RESUME, APPL_RESUME_DONE, 1), APPL_HANDLED);
  EXPECT_EQ(composer_substate(), 11);

  // Send: the port header and the stream.
  send(315);
  title(u"Tune");
  send(317);
  run_raised();
  ASSERT_GT(g_sent.size(), RINGTONE_SMS_HEADER_BYTES);
  EXPECT_EQ(Bytes(g_sent.begin(), g_sent.begin() + 7), (Bytes{0x06, 0x05, 0x04, 0x15, 0x81, 0x00, 0x00}));
  notes = gammu_read(g_sent.data() + 7, g_sent.size() - 7);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(g_title, "Tune");
  EXPECT_EQ(notes[1].specifier, 1);
  // Saved and unchanged since: leaving asks nothing.
  EXPECT_EQ(send(APPL_BACK), APPL_CLOSE_BACKSTEP);
}

// Ok on the note query and Ok on the title are the user's way to saving: the query completes
// with "query done", the title editor with the save's title event, and application 174 starts.
TEST_F(Composer, OkOnTheNotesAndOnTheTitleStartsTheSave) {
  send(APPL_ENTER);
  run_raised();
  send(450, 19);
  run_raised();
  type({1, 2});
  ASSERT_TRUE(query_is_open());
  auto raised_code = [](const std::vector<std::array<std::uintptr_t, 3>>& ev, std::uintptr_t code) {
    return std::any_of(ev.begin(), ev.end(), [&](const auto& e) { return e[0] == code; });
  };
  UiEventArgs = {};
  EXPECT_EQ(query_event(840), UI_EVENT_NONE) << "Ok is the note query's accept event";
  ASSERT_TRUE(raised_code(run_raised(), 1400)) << "the query completes with 1400";
  EXPECT_FALSE(query_is_open());
  EXPECT_EQ(send(1400), UI_EVENT_NONE);
  EXPECT_EQ(composer_substate(), 9) << "the title editor";
  ASSERT_TRUE(editor_is_open());
  UiEventArgs = {};
  EXPECT_EQ(editor_event(840), UI_EVENT_NONE) << "Ok is the title editor's accept event";
  ASSERT_TRUE(raised_code(run_raised(), 316)) << "the title editor completes with the save's event";
  send(316);
  const auto ev = run_raised();
  const auto start = std::find_if(ev.begin(), ev.end(), [](const auto& e) { return e[0] == APPL_START; });
  ASSERT_NE(start, ev.end()) << "application 174 is started";
  EXPECT_EQ((*start)[1], APPL_TONE_SAVE);
  EXPECT_EQ(reinterpret_cast<const ToneSaveRequest*>((*start)[2])->slot, 1u);
  EXPECT_EQ(composer_substate(), 13);
}

TEST_F(Composer, LeavingATypedTuneAsksAndAnEmptyTuneIsNotSaved) {
  send(APPL_ENTER);
  run_raised();
  send(450, 18);
  run_raised();
  // Saving without notes starts nothing.
  send(2450);
  send(313);
  send(316);
  auto ev = run_raised();
  for (const auto& e : ev) EXPECT_NE(e[0], APPL_START);
  EXPECT_EQ(composer_substate(), 11);
  send(904);
  run_raised();
  type({5});
  EXPECT_EQ(send(APPL_BACK), UI_EVENT_NONE) << "the discard question";
  EXPECT_EQ(composer_substate(), 14);
  EXPECT_EQ(send(APPL_LEAVE_REQ), APPL_LEAVE_OK);
}

TEST_F(Composer, TheVibraIsSilencedOnlyWhileANoteOrTunePlays) {
  ui_word(5 - 9) = 1;
  send(APPL_ENTER);
  run_raised();
  send(450, 18);
  run_raised();
  type({1});
  EXPECT_EQ(ui_word(5 - 9), 0) << "the note plays";
  send(1350, 64, 14);  // the end of the tune
  EXPECT_EQ(ui_word(5 - 9), 1);
  type({2});
  EXPECT_EQ(ui_word(5 - 9), 0);
  send(2624);
  EXPECT_EQ(ui_word(5 - 9), 1) << "a call comes: it vibrates";
  send(2760);
  EXPECT_EQ(ui_word(5 - 9), 1);
  type({3});
  EXPECT_EQ(send(APPL_LEAVE_REQ), UI_EVENT_NONE) << "typed: the discard question";
  EXPECT_EQ(ui_word(5 - 9), 1) << "restored on leaving";
}

}  // namespace
