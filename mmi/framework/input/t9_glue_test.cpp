// Predictive input in the text editor through the UI task's chain, on the package's English
// database: the words of the keys against the word list, stepping and accepting, the editor's
// text against the kit's, spelled-in words in the user-word record across a restart, the
// record's repair, the case key and a UI language without a database.
#include "mmi/framework/input/t9_glue.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "port/t9_kit.h"

namespace {

using menu_test::Bench;

// Group 104 record 0 as the tests keep it.
struct Store {
  std::array<std::uint8_t, T9_USER_RECORD_BYTES> record{};
  bool present = false;
  int writes = 0;
};
Store& store() {
  static Store s;
  return s;
}
const T9Storage kStore = {
    [](std::uint8_t* r, std::size_t n) {
      if (!store().present) return false;
      std::copy_n(store().record.begin(), n, r);
      return true;
    },
    [](const std::uint8_t* r, std::size_t n) {
      std::copy_n(r, n, store().record.begin());
      store().present = true;
      ++store().writes;
      return true;
    },
};

// The list's words of a key sequence: the plain key letters only, lower-case words first.
std::vector<std::u16string> list_words(const std::string& keys, bool sentence) {
  static const std::string letters[] = {"", "", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
  std::vector<std::u16string> first, second;
  std::ifstream in("/usr/share/dict/american-english");
  for (std::string w; std::getline(in, w);) {
    if (w.size() != keys.size()) continue;
    bool ok = true, caps = false;
    for (std::size_t i = 0; ok && i < w.size(); ++i) {
      const char lower = w[i] >= 'A' && w[i] <= 'Z' ? static_cast<char>(w[i] + 32) : w[i];
      caps |= lower != w[i];
      ok = letters[keys[i] - '0'].find(lower) != std::string::npos;
    }
    if (ok) (caps ? second : first).emplace_back(w.begin(), w.end());
  }
  first.insert(first.end(), second.begin(), second.end());
  std::vector<std::u16string> out;
  for (std::u16string w : first) {
    if (sentence && w[0] >= u'a') w[0] = static_cast<char16_t>(w[0] - 32);
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

std::u16string text_of(const Ucs2Char* t) { return t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t)) : u""; }

class Predictive : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    t9_storage_set(&kStore);
    store() = {};
    multitap_reset();
    keypad_charset_select(KEYPAD_SET_LANGUAGE);
    ui_word(UI_WORD_T9_LANGUAGE) = 1;
  }
  void TearDown() override {
    Bench::TearDown();
    t9_storage_set(nullptr);
  }
  void open(const std::u16string& initial = u"", std::uint16_t max = 100) {
    buffer.assign(max + 2u, 0);
    std::copy(initial.begin(), initial.end(), buffer.begin());
    d = {};
    d.max_length = max;
    d.window = WIN_MESSAGE_WRITE;
    editor_open(buffer.data(), &d);
    run(EDITOR_EVENT_REDRAW);
  }
  void press(const std::string& keys) {
    for (char k : keys) key(k == '0' ? 10 : k == '*' ? 12 : k == '#' ? 11 : static_cast<std::uint8_t>(k - '0'));
  }
  std::u16string text() const { return text_of(editor_text_get()); }
  std::u16string kit_text() const {
    std::array<Ucs2Char, 256> out{};
    t9_text_export(out.data(), out.size());
    return text_of(out.data());
  }
  std::vector<Ucs2Char> buffer;
  EditorDescriptor d{};
};

TEST_F(Predictive, TheKeysShowTheListsWordsStepThemAndAcceptWithABlank) {
  open();
  ASSERT_EQ(t9_state(), T9_STATE_ON);
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_T9_SENTENCE) << "an empty text starts a sentence";
  const auto words = list_words("4663", true);
  ASSERT_GE(words.size(), 3u);
  press("4663");
  EXPECT_EQ(text(), words[0]);
  press("*");
  EXPECT_EQ(text(), words[1]);
  press("0");
  EXPECT_EQ(text(), words[1] + u" ");
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_T9_LOWER) << "no sentence end: lower case";
  const auto lower = list_words("43556", false);
  press("43556");
  EXPECT_EQ(text(), words[1] + u" " + lower[0]);
  EXPECT_EQ(kit_text(), text());
  // Clear takes the word's last key, the cursor keys close the word.
  key(18);
  EXPECT_EQ(text().size(), words[1].size() + 5);
  EXPECT_EQ(kit_text(), text());
  key(23);
  EXPECT_EQ(editor_cursor_get(), words[1].size() + 4);
  EXPECT_EQ(t9_word_length(), 0);
  key(1);  // the punctuation key is multi-tap's
  EXPECT_EQ(kit_text(), text());
  EXPECT_EQ(text()[words[1].size() + 4], u'.');
}

// The window shows the word being built between its marks, with the cursor inside them; the
// editor's own text has no marks.
TEST_F(Predictive, TheWordBeingBuiltIsShownBetweenMarks) {
  open(u"ab ");
  press("4663");
  run(EDITOR_EVENT_REDRAW);
  const WinInstance* w = win_lookup(WIN_MESSAGE_WRITE, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->content, nullptr);
  const std::u16string word = text().substr(3);
  ASSERT_EQ(word.size(), 4u);
  const auto* shown = static_cast<const Ucs2Char*>(w->content) + 1;  // past the inline mark
  EXPECT_EQ(text_of(shown), u"ab [" + word + u"]");
  EXPECT_EQ(WinMan.cursor.position, 8) << "behind the word, before its closing mark";
  key(10);  // accepted: no marks
  run(EDITOR_EVENT_REDRAW);
  EXPECT_EQ(text_of(static_cast<const Ucs2Char*>(win_lookup(WIN_MESSAGE_WRITE, 0)->content) + 1), text());
  EXPECT_EQ(WinMan.cursor.position, text().size());
}

TEST_F(Predictive, TheTwentyFirstCandidateIsNotOffered) {
  open();
  // Made-up words of keys 4663, spelled in.
  std::vector<std::u16string> made;
  const auto known = list_words("4663", false);
  const char16_t a[] = u"ghi", b[] = u"mno", c[] = u"def";
  for (char16_t x : std::u16string(a))
    for (char16_t y : std::u16string(b))
      for (char16_t z : std::u16string(b))
        for (char16_t q : std::u16string(c)) {
          const std::u16string w{x, y, z, q};
          if (made.size() < 16 && std::find(known.begin(), known.end(), w) == known.end()) made.push_back(w);
        }
  for (const auto& w : made) {
    ASSERT_TRUE(t9_spell_in(reinterpret_cast<const Ucs2Char*>(w.c_str()), static_cast<std::uint16_t>(w.size())));
    key(10);
  }
  press("4663");
  ASSERT_EQ(made.size(), 16u);
  EXPECT_EQ(t9_user_words()[4], 16) << "the user words";
  ASSERT_GT(t9_candidate_count(), T9_LIST_MAX) << std::string(text().begin(), text().end());
  EXPECT_EQ(t9_candidates_build(), T9_LIST_MAX);
  const auto& list = t9_candidates();
  EXPECT_EQ(list[0].mark, 0xFF04);
  // The newest user word first.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list[0].word.data())), made.back());
}

TEST_F(Predictive, ASpelledWordIsKeptInTheUserRecordAndOfferedFirstAfterARestart) {
  open();
  const std::u16string word = u"hmod";
  ASSERT_TRUE(t9_spell_in(reinterpret_cast<const Ucs2Char*>(word.c_str()), 4));
  EXPECT_EQ(text(), u"hmod");
  EXPECT_TRUE(t9_user_words_valid(store().record.data()));
  editor_close(0);
  editor_reset();  // a restart: only the stored record remains
  open();
  press("4663");
  EXPECT_EQ(text(), u"Hmod");
}

TEST_F(Predictive, AnUnusableUserRecordIsResetAndWrittenBack) {
  struct Case {
    std::uint16_t size, mark;
  };
  for (Case c : {Case{0, 15}, Case{2000, 0}, Case{2000, 0xFFFF}, Case{3000, 0}}) {
    store().record.fill(0xAA);
    store().record[0] = c.size & 0xFF, store().record[1] = c.size >> 8;
    store().record[6] = c.mark & 0xFF, store().record[7] = c.mark >> 8;
    store().present = true;
    store().writes = 0;
    open();
    EXPECT_GE(store().writes, 1) << c.size << " " << c.mark;
    EXPECT_EQ(store().record[0] | store().record[1] << 8, 2000);
    EXPECT_TRUE(t9_user_words_valid(store().record.data()));
    press("4663");
    EXPECT_EQ(text(), list_words("4663", true)[0]);
    editor_close(0);
  }
}

TEST_F(Predictive, TheCaseKeyTogglesThePredictiveCasesAndADoublePressLeavesForMultitap) {
  open(u"x");
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_T9_LOWER);
  press("#");
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_T9_SENTENCE);
  press("#");  // within timer 115: a double press
  EXPECT_EQ(t9_state(), T9_STATE_OFF);
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_LOWER) << "from the mode kept at the first press";
  press("22");
  EXPECT_EQ(text(), u"xb") << "multi-tap again";
}

TEST_F(Predictive, AUiLanguageWithoutADatabaseGivesPlainMultitap) {
  ui_word(UI_WORD_T9_LANGUAGE) = 2;
  open();
  EXPECT_EQ(t9_state(), T9_STATE_OFF);
  EXPECT_EQ(ui_word(UI_WORD_T9_LANGUAGE), 0) << "the setting is cleared";
  press("22");
  EXPECT_EQ(text(), u"B");
}

}  // namespace

namespace {

class PredictiveOptions : public Predictive {};

TEST_F(PredictiveOptions, TheLanguageListOffersOffAndEachDatabasesLanguage) {
  open();
  run(1780);
  const DynMenuHeader* h = menu_dyn_header(39);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->count, 2) << "off, and English: the package's only database";
  EXPECT_EQ(menu_dyn_item_get(39, 1)->value, 0u);
  EXPECT_EQ(menu_dyn_item_get(39, 2)->value, 1u);
  EXPECT_EQ(menu_test::text_of(menu_dyn_item_get(39, 2)->data), "English");
  menu_test::record() = {};
  run(1781, 0);
  EXPECT_EQ(ui_word(UI_WORD_T9_LANGUAGE), 0);
  EXPECT_EQ(t9_state(), T9_STATE_OFF) << "plain input at once";
  EXPECT_EQ(menu_dyn_header(39), nullptr) << "the list goes";
  ASSERT_EQ(menu_test::record().notes.size(), 1u);
  EXPECT_EQ(menu_test::record().notes[0], "3:Predictive text off");
  run(812);  // back in the editor, its mode word as the list found it
  press("22");
  EXPECT_EQ(text(), u"B");
  run(1781, 1);
  EXPECT_EQ(t9_state(), T9_STATE_ON);
  EXPECT_EQ(menu_test::record().notes.back(), "3:Predictive text on");
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_T9_LOWER) << "a word stands before the cursor";
}

TEST_F(PredictiveOptions, TheCandidateListShowsTheWordsAndItsChoiceTakesItsPlace) {
  open();
  press("4663");
  const auto words = list_words("4663", true);
  run(1790);
  const DynMenuHeader* h = menu_dyn_header(40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string shown = menu_test::text_of(menu_dyn_item_get(40, static_cast<std::uint8_t>(k + 1))->data);
    EXPECT_EQ(shown, std::string(words[k].begin(), words[k].end())) << k;
  }
  run(1791, 2);
  EXPECT_EQ(text(), words[2]);
  EXPECT_EQ(menu_dyn_header(40), nullptr);
}

}  // namespace

namespace {

TEST_F(PredictiveOptions, AWordIsSpelledInItsOwnEditorAndOfferedFirstAfterARestart) {
  open(u"x");
  key(10);
  press("4663");
  run(1783);  // the option: spell
  EXPECT_EQ(t9_state(), T9_STATE_SPELL);
  EXPECT_EQ(text(), u"x ") << "the open word goes";
  // The application's spelling editor, with plain multi-tap input.
  std::vector<Ucs2Char> spell(40, 0);
  EditorDescriptor sd{};
  sd.max_length = 32;
  sd.window = WIN_MESSAGE_WRITE;
  sd.flags8 = EDITOR_F8_LOWER;
  editor_open(spell.data(), &sd);
  run(EDITOR_EVENT_REDRAW);
  run(812);
  press("44");
  press("6");
  key(23);  // a cursor key ends the pending character: left and back
  key(24);
  press("666");
  press("3");
  EXPECT_EQ(text_of(spell.data()), u"hmod");
  menu_test::record() = {};
  run(840);  // select: the word goes back
  const auto& r = menu_test::record();
  const auto it = std::find(r.raised.begin(), r.raised.end(), 1424);
  ASSERT_NE(it, r.raised.end());
  EXPECT_EQ(r.first_args[static_cast<std::size_t>(it - r.raised.begin())], reinterpret_cast<std::uintptr_t>(buffer.data()));
  // The application opens its text again.
  editor_open(buffer.data(), &d);
  run(EDITOR_EVENT_REDRAW);
  EXPECT_EQ(t9_state(), T9_STATE_ON);
  EXPECT_EQ(text(), u"x hmod");
  // A restart: the stored record only.
  editor_close(0);
  editor_reset();
  open(u"x");
  key(10);
  press("4663");
  EXPECT_EQ(text(), u"x hmod");
}

}  // namespace

#include "platform/pmm/pmm_fixture.h"

namespace {

// The user words through the persistent memory manager itself, across an orderly restart.
class PredictivePmm : public Predictive {
 protected:
  void SetUp() override {
    Predictive::SetUp();
    t9_storage_set(nullptr);
    dir = std::make_unique<pmm_test::TempDir>();
    boot();
  }
  void TearDown() override {
    for (OsMessage m : pmm_test::queues().writer) os_mem_free(reinterpret_cast<void*>(m));
    for (OsMessage m : pmm_test::queues().compactor) os_mem_free(reinterpret_cast<void*>(m));
    pmm_test::queues() = {};
    pmm_task_link_set(nullptr);
    Predictive::TearDown();
    dir.reset();
    const std::filesystem::path built(Z7K4_LANGUAGE_PACKAGE);
    ShellSetWorkingDirectory(built.parent_path().string());
  }
  void boot() {
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pmm_task_link_set(&pmm_test::kTestLink);
    pmm_init();
    pmm_compact_startup();
  }
  void drain() {
    for (int round = 0; round < 50 && !pmm_test::queues().writer.empty(); ++round) {
      while (!pmm_test::queues().writer.empty()) {
        OsMessage m = pmm_test::queues().writer.front();
        pmm_test::queues().writer.pop_front();
        pmm_writer_message(m);
      }
    }
  }
  std::unique_ptr<pmm_test::TempDir> dir;
};

TEST_F(PredictivePmm, ASpelledWordIsInGroup104AfterARestart) {
  open();
  const std::u16string word = u"hmod";
  ASSERT_TRUE(t9_spell_in(reinterpret_cast<const Ucs2Char*>(word.c_str()), 4));
  editor_close(0);
  // The writer task stores one write at a time: the saves that found it busy follow.
  for (int i = 0; i < 4; ++i) {
    drain();
    run(EDITOR_EVENT_REDRAW);
  }
  drain();
  ASSERT_TRUE(flash_pages_save());
  editor_reset();
  boot();
  std::array<std::uint8_t, T9_USER_RECORD_BYTES> record{};
  ASSERT_EQ(pmm_record_read(T9_USER_GROUP, T9_USER_INDEX, 0, static_cast<std::int32_t>(record.size()), record.data()),
            PMM_OK);
  EXPECT_TRUE(t9_user_words_valid(record.data()));
  EXPECT_EQ(record[4], 1) << "one user word";
  open();
  press("4663");
  EXPECT_EQ(text(), u"Hmod");
}

}  // namespace
