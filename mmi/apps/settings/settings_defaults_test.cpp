// The settings' start-up check, the factory restore by groups (each group against a snapshot
// of the whole EEPROM image, with the places taken from the variable table), the load and
// save of the UI settings and the remote setting query.
#include "mmi/apps/settings/settings_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/settings/settings_restore.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

// Hook lambdas have no captures, so the log they write to is a function's static, cleared by SetUp
// for each test.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// Read when the validity hook is called, so a test can set it after the hooks are installed; SetUp
// puts it back to true.
bool g_code_valid = true;

// Every hook records its name; the security record's hook writes a recognisable record so
// that its place in the snapshot shows.
SettingsHooks recording_hooks() {
  SettingsHooks h;
// The field's own name becomes the logged text, so the log cannot drift from the struct. It fits
// hooks that take no argument and return nothing; the others are written out below.
#define REC(field) h.field = [] { calls().push_back(#field); }
  REC(security_record_factory);
  REC(security_record_load);
  REC(security_check_refresh);
  REC(profiles_factory_reset);
  REC(alarm_time_clear);
  REC(cell_broadcast_reset);
  REC(savers_factory_reset);
  REC(personal_tones_clear);
  REC(predictive_words_reset);
  REC(templates_reset);
  REC(chat_nickname_reset);
  REC(countdown_reset);
  REC(pb_tones_clear);
  REC(pb_phone_clear);
  REC(stopwatch_reset);
  REC(pictures_factory_restore);
  REC(browser_feature_reset);
  REC(pb_lists_clear_all);
  REC(clock_alarm_clear);
#undef REC
  h.security_record_valid = [] { return g_code_valid; };
  h.profiles_save = [] {
    calls().push_back("profiles_save");
    return true;
  };
  h.profiles_load = [] {
    calls().push_back("profiles_load");
    return true;
  };
  h.status_item_remove = [](std::uint8_t item) { calls().push_back("status_item_remove " + std::to_string(item)); };
  // Looks at all 136 bytes during the call, as the buffer is gone once the caller returns, and
  // logs whether they were zero.
  h.operator_logo_store = [](const std::uint8_t* logo) {
    bool zero = true;
    for (int i = 0; i < 136; ++i) zero = zero && logo[i] == 0;
    calls().push_back(zero ? "operator_logo_store zero" : "operator_logo_store");
  };
  h.hw_test_mode_reset = [](std::uint8_t how) { calls().push_back("hw_test_mode_reset " + std::to_string(how)); };
  h.clock_time = [] { return std::int32_t{1234}; };
  // The value depends on both arguments, so a mix-up of profile and setting shows: profile 5 with
  // setting 21 gives 71.
  h.profile_setting_get = [](std::uint8_t profile, std::uint16_t setting) {
    return static_cast<std::uint8_t>(10 * profile + setting);
  };
  return h;
}

class Settings : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    calls().clear();
    g_code_valid = true;
    settings_hooks_set(recording_hooks());
  }
  void TearDown() override {
    settings_hooks_set({});
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // A copy, not a view: snapshots taken before and after a call can be compared.
  static std::vector<std::uint8_t> image() { return {ee_image(), ee_image() + EE_IMAGE_SIZE}; }
  static void fill_image(std::uint8_t v) {
    std::vector<std::uint8_t> b(EE_IMAGE_SIZE, v);
    ASSERT_TRUE(ee_write(0, b.data(), EE_IMAGE_SIZE));
  }
  // Reads the block back from the EEPROM rather than from UiWords. Its 96 bytes are 48 words; word
  // 21 is at byte 2 * (21 - 13) = 16.
  static std::uint16_t saved_word(int n) {
    std::uint8_t b[96];
    EXPECT_TRUE(ee_var_read(b, sizeof b, UI_SETTINGS_VAR));
    return load_le16(b + 2 * (n - UI_SETTINGS_FIRST_WORD));
  }
  static std::vector<std::uint16_t> raised() {
    std::vector<std::uint16_t> codes;
    // Empties the ring, so a second call in the same test would find none of these events.
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) codes.push_back(c);
    return codes;
  }
};

TEST_F(Settings, TableHasOneRowPerSettingWithFactoryWithinLimit) {
  std::set<int> seen;
  for (const auto& row : SettingDefaults) {
    // With a setting listed twice the restore would end on the later row while the remote query
    // reads the first, so the two would disagree.
    EXPECT_TRUE(seen.insert(row.setting).second) << "setting " << int(row.setting) << " twice";
    // A factory value above its limit would be corrected to itself at every start, each time
    // counted as a change and saved again.
    EXPECT_LE(row.factory, row.limit) << "setting " << int(row.setting);
    // The lowest settings give negative words (setting 0 is word -9), so both ends of the range
    // need checking.
    EXPECT_GE(setting_word(row.setting), UI_WORD_FIRST);
    EXPECT_LE(setting_word(row.setting), UI_WORD_LAST);
  }
}

TEST_F(Settings, ValidateReplacesWordsAboveTheirLimits) {
  struct Case {
    int setting;
    std::uint16_t stored;
    std::uint16_t expected;
  };
  // Limit-0 words, words at and above their limits, the unsigned compare, and unchecked rows.
  const Case cases[] = {
      {7, 1, 0},      {8, 5, 0},       {9, 0xFFFF, 0}, {10, 1, 0},     {11, 1, 0},   {12, 2, 0},
      {3, 11, 8},     {3, 10, 10},     {1, 7, 1},      {0, 3, 1},      {30, 51, 50}, {30, 39, 39},
      {50, 49, 1},    {53, 58, 17},    {6, 0x8000, 4}, {183, 26, 0},   {41, 200, 200},
      {63, 99, 99},   {32, 5, 5},      {55, 3, 3},     {83, 9, 9},     {39, 1, 1},
  };
  for (const Case& c : cases) {
    // All words at 0 are within every limit, so the word set next is the only one that can be
    // corrected.
    UiWords = {};
    ui_word(setting_word(c.setting)) = c.stored;
    settings_validate();
    EXPECT_EQ(ui_word(setting_word(c.setting)), c.expected) << "setting " << c.setting << " stored " << c.stored;
  }
}

TEST_F(Settings, ValidateSavesOnlyWhenSomethingChanged) {
  // 45 is below the limit of 50, so the image must stay byte for byte the same and profiles_save
  // must not run.
  ui_word(21) = 45;  // setting 30, within its limit
  const auto before = image();
  EXPECT_FALSE(settings_validate());
  EXPECT_EQ(image(), before);
  EXPECT_TRUE(calls().empty());

  ui_word(13) = 2;  // setting 22, limit 1
  EXPECT_TRUE(settings_validate());
  EXPECT_EQ(saved_word(13), 0);
  // A save writes the whole block: the untouched word 21 is stored along with the corrected word
  // 13.
  EXPECT_EQ(saved_word(21), 45);
  EXPECT_EQ(calls(), std::vector<std::string>{"profiles_save"});
}

TEST_F(Settings, ValidateRecreatesADamagedSecurityCode) {
  g_code_valid = false;
  EXPECT_TRUE(settings_validate());
  // The words are all in range here, so the damaged code alone must cause the save, and the record
  // must be re-created before it.
  EXPECT_EQ(calls(), (std::vector<std::string>{"security_record_factory", "profiles_save"}));
}

// What one group may change: count bytes (0: all) of an element of a variable, and the value
// they must hold afterwards.
struct Place {
  std::int32_t id;
  std::int16_t element;
  std::size_t count;
  std::uint8_t value;
};

// The result runs parallel to places, entry by entry; the group test uses one index for both.
std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges_of(const std::vector<Place>& places) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
  for (const Place& p : places) {
    std::uint16_t offset = 0, size = 0;
    const std::uint16_t path[] = {EE_PATH_INDEX, static_cast<std::uint16_t>(p.element), 0};
    // An unknown variable would leave a size of 0 and a range that checks nothing, so it has to
    // fail here.
    EXPECT_NE(ee_var_resolve(&offset, &size, p.id, EeVarPath(path, 3)), 0u) << p.id;
    out.emplace_back(offset, static_cast<std::uint16_t>(p.count == 0 ? size : p.count));
  }
  return out;
}

// One Place for each of the first n elements, every one covered over its full length.
std::vector<Place> elements(std::int32_t id, int n, std::uint8_t value) {
  std::vector<Place> out;
  for (int i = 0; i < n; ++i) out.push_back({id, static_cast<std::int16_t>(i), 0, value});
  return out;
}

TEST_F(Settings, EachRestoreGroupWritesExactlyItsVariables) {
  struct Group {
    std::uint16_t groups;
    std::vector<Place> places;
    std::vector<std::string> calls;
  };
  std::vector<Place> texts = {{1860, 0, 0, 0}, {1859, 0, 0, 0}, {1838, 0, 0, 0}};
  for (const Place& p : elements(1861, 8, 0)) texts.push_back(p);
  std::vector<Place> meters = {{1818, 0, 0, 0}, {1855, 0, 0, 0}};
  for (std::int32_t id : {1820, 1823, 1821, 1822})
    for (const Place& p : elements(id, 2, 0)) meters.push_back(p);
  // Of variable 1867 just the first four bytes may change; the check of the remaining image
  // catches a fill of the whole element.
  std::vector<Place> security = {{1798, 0, 0, 0}, {1800, 0, 0, 0}, {1857, 0, 0, 0}, {1867, 0, 4, 0}};
  for (const Place& p : elements(1797, 5, 0)) security.push_back(p);
  const std::vector<Group> groups = {
      {RESTORE_PHONEBOOK, elements(1874, 8, 0), {"pb_tones_clear", "pb_phone_clear", "stopwatch_reset"}},
      {RESTORE_PICTURES, {}, {"pictures_factory_restore", "browser_feature_reset", "savers_factory_reset"}},
      {RESTORE_MESSAGES,
       {{1826, 0, 0, 0}, {1827, 0, 0, 0}, {1828, 0, 0, 0}, {1847, 0, 0, 255}, {1842, 0, 0, 0}, {1845, 0, 0, 0},
        {1846, 0, 0, 0}, {1848, 0, 0, 0}, {1850, 0, 0, 0}, {1849, 0, 0, 0}, {1852, 0, 0, 1}, {1851, 0, 0, 0},
        {1843, 0, 0, 0}, {1862, 0, 0, 0}, {1863, 0, 0, 0}},
       {}},
      {RESTORE_TEXTS, texts, {}},
      {RESTORE_CALL_LISTS, {}, {"pb_lists_clear_all"}},
      {RESTORE_CALL_METERS, meters, {}},
      {RESTORE_SECURITY, security, {"security_record_factory", "operator_logo_store zero"}},
      {RESTORE_ALARM, {{1873, 0, 0, 255}, {1870, 0, 0, 0}, {1871, 0, 0, 0}}, {"clock_alarm_clear"}},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE("group " + std::to_string(g.groups));
    // 0xA5 differs from 0, 1 and 255, the values the groups write, so both a missed byte and a
    // stray one show.
    fill_image(0xA5);
    // No group in this list touches the UI words; the odd pattern makes any write to them visible
    // in the comparison below.
    for (auto& w : UiWords) w = 0x7777;
    const auto words = UiWords;
    calls().clear();
    const auto before = image();
    // Mode 2 keeps hw_test_mode_reset out of the log, so the expected calls are those of the group
    // alone.
    settings_factory_restore(RESTORE_MODE_SETTINGS, g.groups);
    const auto after = image();
    std::vector<bool> allowed(EE_IMAGE_SIZE, false);
    const auto ranges = ranges_of(g.places);
    // First the expected places: each byte is marked as allowed to change and must hold the
    // group's value. The loop after it takes the bytes left unmarked, which must equal the
    // snapshot.
    for (std::size_t i = 0; i < ranges.size(); ++i)
      for (std::uint16_t b = 0; b < ranges[i].second; ++b) {
        allowed[ranges[i].first + b] = true;
        EXPECT_EQ(after[ranges[i].first + b], g.places[i].value) << "variable " << g.places[i].id << " byte " << b;
      }
    for (std::size_t b = 0; b < EE_IMAGE_SIZE; ++b)
      if (!allowed[b]) { EXPECT_EQ(after[b], before[b]) << "EEPROM byte " << b << " changed"; }
    EXPECT_EQ(UiWords, words);
    // Compared as a whole, so the order of the hooks and the absence of further calls are checked
    // too.
    EXPECT_EQ(calls(), g.calls);
  }
}

TEST_F(Settings, RestoreOfTheUiSettingsKeepsRowsWithoutTheRestoreFlag) {
  fill_image(0xA5);
  for (auto& w : UiWords) w = 0x7777;
  const auto words = UiWords;
  const auto before = image();
  settings_factory_restore(RESTORE_MODE_SETTINGS, RESTORE_UI);
  // These three are cleared by name in restore_ui and not through a flagged row, so they are
  // entered by hand.
  std::set<int> restored = {55, 50, 52};  // automatic keyguard and the alarm
  for (const auto& row : SettingDefaults) {
    const int n = setting_word(row.setting);
    if (row.flags & SETTING_F_RESTORE) {
      restored.insert(n);
      EXPECT_EQ(ui_word(n), row.factory) << "setting " << int(row.setting);
    }
  }
  // Every other word must still hold 0x7777. UI_WORD_FIRST is negative, hence the shift when
  // indexing the copied array.
  for (int n = UI_WORD_FIRST; n <= UI_WORD_LAST; ++n)
    if (restored.count(n) == 0) { EXPECT_EQ(ui_word(n), words[n - UI_WORD_FIRST]) << "UI word " << n; }
  EXPECT_EQ(ui_word(55), 0);
  EXPECT_EQ(ui_word(50), 0);
  // The words went to variable 1794, the keyguard delay and the rate with them.
  for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n) EXPECT_EQ(saved_word(n), ui_word(n)) << n;
  std::uint8_t delay[2];
  ASSERT_TRUE(ee_var_read(delay, 2, KEYGUARD_DELAY_VAR));
  EXPECT_EQ(load_le16(delay), 10);
  std::uint8_t rate[18];
  ASSERT_TRUE(ee_var_read(rate, sizeof rate, CURRENCY_RATE_VAR));
  EXPECT_EQ(rate[0], '1');
  EXPECT_EQ(rate[1], 0);
  // Nothing else of the image moved but those variables and the 1795 record.
  std::vector<bool> allowed(EE_IMAGE_SIZE, false);
  // The variables are allowed over their whole length; their contents are checked above, except
  // for the 1795 record.
  for (std::int32_t id : {UI_SETTINGS_VAR, SETTINGS_RECORD_VAR, KEYGUARD_DELAY_VAR, CURRENCY_RATE_VAR}) {
    const EeVarDef* def = ee_var_find(id);
    for (int b = 0; b < def->size; ++b) allowed[def->offset + b] = true;
  }
  const auto after = image();
  for (std::size_t b = 0; b < EE_IMAGE_SIZE; ++b)
    if (!allowed[b]) { EXPECT_EQ(after[b], before[b]) << "EEPROM byte " << b; }
  // The order in which restore_ui calls its hooks. security_record_factory is absent because the
  // security code belongs to another group, and hw_test_mode_reset because this is mode 2.
  const std::vector<std::string> expected = {
      "alarm_time_clear", "status_item_remove 24", "security_check_refresh", "cell_broadcast_reset",
      "profiles_factory_reset", "savers_factory_reset", "personal_tones_clear", "predictive_words_reset",
      "templates_reset", "chat_nickname_reset", "countdown_reset"};
  EXPECT_EQ(calls(), expected);
  const auto codes = raised();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 930), 0);  // the language stays in mode 2
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1724), 1);
}

TEST_F(Settings, FullRestoreClearsTheSavedWordsAndResetsTheHardwareLast) {
  for (auto& w : UiWords) w = 0x7777;
  settings_factory_restore(RESTORE_MODE_FULL, RESTORE_UI);
  for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n) {
    // A word without a row must come out as 0, since a full restore clears the block before it
    // applies the rows.
    std::uint16_t expected = 0;
    for (const auto& row : SettingDefaults)
      if (setting_word(row.setting) == n) expected = row.factory;
    EXPECT_EQ(ui_word(n), expected) << "UI word " << n;
  }
  // Word -9 lies outside the cleared block 13-60, so the 1 can come only from the row loop, which
  // in full mode ignores the missing flag.
  EXPECT_EQ(ui_word(setting_word(0)), 1);  // a profile word without the restore flag
  EXPECT_EQ(calls().back(), "hw_test_mode_reset 1");
  const auto codes = raised();
  // Once, unlike in mode 2, because the language word itself went back to its factory value.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 930), 1);
}

TEST_F(Settings, LoadTakesBackWhatSaveWroteAndIgnoresANeverWrittenRecord) {
  settings_restore_ui();  // a fresh EEPROM: the words stay clear
  for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_WORD_LAST; ++n) EXPECT_EQ(ui_word(n), 0) << n;
  // A different value for each word, 39 to 180, so a shifted offset would show; none is 0xFFFF,
  // which would load as 0.
  for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n) ui_word(n) = static_cast<std::uint16_t>(n * 3);
  ui_word(100) = 9;
  ASSERT_TRUE(ui_settings_save());
  UiWords = {};
  // Set again because the line above cleared it: the 0 expected after the load then shows that the
  // restore clears word 100, which lies outside the saved block.
  ui_word(100) = 9;
  calls().clear();
  settings_restore_ui();
  for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n) EXPECT_EQ(ui_word(n), n * 3) << n;
  EXPECT_EQ(ui_word(100), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"security_record_load", "profiles_load"}));
  // Only a neighbouring variable written into the erased place: the other words stay clear.
  fill_image(0xFF);
  const std::uint8_t word13[2] = {3, 0};
  // The variable's first two bytes are word 13, low byte first. The other 47 words stay 0xFFFF and
  // must load as 0 instead of 65535.
  ASSERT_TRUE(ee_write(ee_var_find(UI_SETTINGS_VAR)->offset, word13, 2));
  UiWords = {};
  settings_restore_ui();
  EXPECT_EQ(ui_word(13), 3);
  for (int n = 14; n <= UI_SETTINGS_LAST_WORD; ++n) EXPECT_EQ(ui_word(n), 0) << n;
}

TEST_F(Settings, OutsideTheNormalModeOnlyTheTransientWordsAreCleared) {
  SettingsHooks h = recording_hooks();
  // The recording hooks leave this one unset, which counts as normal, so the test must supply its
  // own.
  h.phone_mode_normal = [] { return false; };
  settings_hooks_set(h);
  ui_word(60) = 5;
  ui_word(63) = 5;
  settings_restore_ui();
  // Word 60 is the last of the saved block and keeps its 5 although the EEPROM holds nothing for
  // it; word 63 lies beyond the block and is cleared.
  EXPECT_EQ(ui_word(60), 5);
  EXPECT_EQ(ui_word(63), 0);
  EXPECT_EQ(phone_mode_normal_guard(), 0);
}

TEST_F(Settings, SettingQueryAnswersOnlyTheAcceptedRanges) {
  struct Case {
    std::uint8_t profile, setting;
    int word_value;  // -1: leave
    bool answered;
    std::uint8_t value, factory, limit;
  };
  // The rows sit on the edges of the accepted ranges: profiles 5 and 6, and settings 21 and 48.
  // Setting 21 has no row in the table, so its factory value and limit read 0.
  const Case cases[] = {
      {0, 3, -1, true, 3, 8, 10},      // the profile's byte
      {5, 21, -1, true, 71, 0, 0},     // the last profile setting
      {2, 40, -1, true, 0, 0, 2},      // a profile with a setting beyond 21: no byte
      {6, 3, -1, false, 0, 0, 0},      // no profile 6
      {0, 48, -1, false, 0, 0, 0},
      {255, 21, -1, false, 0, 0, 0},   // the profile settings need a profile
      {255, 48, -1, false, 0, 0, 0},
      {255, 30, 39, true, 10, 50, 50}, // the position in setting 30's list
      {255, 30, 50, true, 16, 50, 50},
      {255, 30, 44, true, 44, 50, 50}, // not listed: the value itself
      {255, 23, 1, true, 1, 1, 1},
      {255, 40, 2, true, 2, 0, 2},
  };
  for (const Case& c : cases) {
    UiWords = {};
    // The profile cases leave the word at 0, as their value comes from the hook or stays 0.
    if (c.word_value >= 0) ui_word(setting_word(c.setting)) = static_cast<std::uint16_t>(c.word_value);
    std::array<std::uint8_t, SETTING_QUERY_REPLY_BYTES> reply{};
    const bool answered = setting_query_answer(c.profile, c.setting, &reply);
    EXPECT_EQ(answered, c.answered) << int(c.profile) << "/" << int(c.setting);
    // A refused request has no reply to compare.
    if (!answered) continue;
    const std::array<std::uint8_t, SETTING_QUERY_REPLY_BYTES> expected = {c.profile, c.setting, c.value,
                                                                           c.factory, 0, c.limit};
    EXPECT_EQ(reply, expected) << int(c.profile) << "/" << int(c.setting);
  }
}

}  // namespace

namespace {

TEST_F(Settings, RouterCallsReachTheRestoreAndTheLanguageChoice) {
  // The call-list group makes one hook call and no EEPROM write. The single logged call also shows
  // that the mode arrived as 2: a full restore would add hw_test_mode_reset.
  EXPECT_TRUE(settings_router_call("settings_factory_restore", RESTORE_MODE_SETTINGS, RESTORE_CALL_LISTS, 0));
  EXPECT_EQ(calls(), std::vector<std::string>{"pb_lists_clear_all"});
  struct Case {
    std::uintptr_t choice;
    std::uint16_t language;
  };
  // No package is loaded here: automatic finds no language and takes the fallback.
  const Case cases[] = {{7, 7}, {50, 1}, {51, 1}, {0, 1}, {56, 1}, {3, 3}};
  // A start value that no case expects, so the first choice has to change the word.
  ui_word(41) = 9;
  for (const Case& c : cases) {
    EXPECT_TRUE(settings_router_call("language_choice", c.choice, 0, 0));
    EXPECT_EQ(ui_word(41), c.language) << c.choice;
  }
  // An unknown name must give false, which leaves the call to others.
  EXPECT_FALSE(settings_router_call("tone_play", 0, 0, 0));
}

}  // namespace
