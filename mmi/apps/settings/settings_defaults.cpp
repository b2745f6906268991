/*
 * Keeps the settings' UI words within their limits, puts factory values back group by group, and
 * moves the words between memory and the EEPROM. The table SettingDefaults feeds the start-up
 * check, the UI restore and the remote query alike, so a changed row acts on all three. Work
 * outside this module goes mostly through g_hooks, where an unset hook is skipped, and through
 * raised events. The routers come in by name at settings_router_call. A changed word lasts only
 * once it is written: settings_validate saves when it has corrected something, and restore_ui
 * writes the block itself.
 */
#include "mmi/apps/settings/settings_defaults.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "mmi/apps/settings/ftd.h"
#include "mmi/apps/settings/language_auto.h"
#include "mmi/apps/settings/menu_availability.h"
#include "mmi/apps/settings/menu_values.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "port/byte_order.h"

namespace {

// An R row gets its factory value back in any restore of the UI group; a full restore takes the
// rows without R too. A C row is compared with its limit at start-up; rows without C may hold any
// value.
constexpr std::uint8_t R = SETTING_F_RESTORE;
constexpr std::uint8_t C = SETTING_F_CHECK;

SettingsHooks g_hooks;

constexpr std::uint16_t kEvSettingsChanged = 1950;
constexpr std::uint16_t kEvLanguageChanged = 930;
constexpr std::uint16_t kEvPhonebookChanged = 2264;
constexpr std::uint16_t kEvClockChanged = 1724;
constexpr std::uint16_t kEvSecurityChanged = 2103;
// The row loop of a mode 2 restore does not reach words 55, 50 and 52: settings 64 and 61 have no
// row, and the row of setting 59 lacks R. restore_ui therefore clears them by name.
constexpr int kWordAutoKeyguard = 55;
constexpr int kWordAlarmOn = 50;
constexpr int kWordAlarmShown = 52;
constexpr int kWordLanguage = 21;
constexpr std::uint8_t kStatusAlarm = 24;
constexpr std::uint8_t kProfileAll = 255;
constexpr std::size_t kOperatorLogoBytes = 136;
constexpr std::array<std::uint8_t, SETTINGS_RECORD_BYTES> kSettingsRecordFactory = {1, 1, 0, 0, 0, 0, 0, 0};

// The argument count is packed into the event word beside the code, so a caller with an argument
// passes 1 as well as the value.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0) { ui_event_raise(ui_event_word(code, count), a); }

// Calls a hook if it is set and drops its result. Where the answer matters, as with
// security_record_valid, profiles_save or clock_time, the caller tests the pointer itself and
// picks the value for an unset hook.
template <typename F, typename... A>
void call(F f, A... a) {
  if (f != nullptr) f(a...);
}

// Fills count bytes (the whole element when 0) of element index of variable id with value.
// Writes go through the EEPROM directly so that a part of an element can be set.
void var_fill(std::int32_t id, std::uint8_t value, std::size_t count = 0, std::int16_t index = 0) {
  std::uint16_t offset = 0, size = 0;
  // The path selects one element by index; a variable filled as a whole uses the default index 0.
  const std::uint16_t path[] = {EE_PATH_INDEX, static_cast<std::uint16_t>(index), 0};
  // A variable that does not resolve is passed over without a report, and the rest of the group
  // still runs.
  if (ee_var_resolve(&offset, &size, id, EeVarPath(path, 3)) == 0) return;
  // Capped at the element's size, so too large a count cannot run into the variable stored behind
  // it.
  const std::size_t n = count == 0 ? size : std::min<std::size_t>(count, size);
  std::array<std::uint8_t, 128> bytes{};
  bytes.fill(value);
  // Written in pieces of at most 128 bytes: an element of 300 goes out as 128, 128 and 44.
  for (std::size_t done = 0; done < n;) {
    const std::size_t step = std::min(n - done, bytes.size());
    ee_write(static_cast<std::uint16_t>(offset + done), bytes.data(), static_cast<std::uint16_t>(step));
    done += step;
  }
}

// Stores the value low byte first whatever the host's order: 10 becomes the bytes 10, 0.
void var_word(std::int32_t id, std::uint16_t value) {
  std::uint8_t b[2];
  store_le16(b, value);
  ee_var_write(b, sizeof b, id);
}

// Gives nullptr for a setting without a row, such as 21; callers must allow for that.
const SettingDefault* default_of(std::uint8_t setting) {
  for (const auto& row : SettingDefaults)
    if (row.setting == setting) return &row;
  return nullptr;
}

// The 1795 record as the EEPROM holds it (its variable may be shorter than the record).
void settings_record_write() {
  const EeVarDef* def = ee_var_find(SETTINGS_RECORD_VAR);
  if (def == nullptr) return;
  // The shorter of the two sizes is used, so neither the variable nor the 8-byte record is
  // overrun.
  ee_var_write(SettingsRecord.data(), std::min<std::size_t>(def->size, SettingsRecord.size()), SETTINGS_RECORD_VAR);
}

void ui_words_write() {
  // 48 words of two bytes, 96 in all, low byte first. Word 13 lies at offset 0 and word 21 at 16;
  // ui_settings_load must use the same layout.
  std::array<std::uint8_t, 2 * (UI_SETTINGS_LAST_WORD - UI_SETTINGS_FIRST_WORD + 1)> bytes{};
  for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n)
    store_le16(bytes.data() + 2 * (n - UI_SETTINGS_FIRST_WORD), ui_word(n));
  ee_var_write(bytes.data(), bytes.size(), UI_SETTINGS_VAR);
}

void restore_ui(std::uint8_t mode) {
  // In full mode the saved words are zeroed before the rows are applied, so a word without a row
  // ends at 0 and not at its old value.
  if (mode == RESTORE_MODE_FULL)
    for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n) ui_word(n) = 0;
  // In mode 2 setting 46 returns to 6 while setting 30, without R, keeps the user's choice; in
  // mode 1 setting 30 becomes 50 as well. Rows also reach words outside 13-60, such as word -9 for
  // setting 0.
  for (const auto& row : SettingDefaults)
    if (mode == RESTORE_MODE_FULL || (row.flags & SETTING_F_RESTORE) != 0) ui_word(setting_word(row.setting)) = row.factory;
  ui_word(kWordAutoKeyguard) = 0;
  raise(kEvSettingsChanged);
  var_word(KEYGUARD_DELAY_VAR, KEYGUARD_FACTORY_SECONDS);
  call(g_hooks.alarm_time_clear);
  ui_word(kWordAlarmOn) = 0;
  ui_word(kWordAlarmShown) = 0;
  raise(kEvSettingsChanged);
  call(g_hooks.status_item_remove, kStatusAlarm);
  call(g_hooks.security_check_refresh);
  // Has to follow the row loop and the clearing of words 55, 50 and 52, or the EEPROM would keep
  // their old values and the next load would bring them back.
  ui_words_write();
  SettingsRecord = kSettingsRecordFactory;
  settings_record_write();
  // Word 21 already holds its factory value here, so the event carries 50. In mode 2 the language
  // has not changed and nothing is raised.
  if (mode == RESTORE_MODE_FULL) raise(kEvLanguageChanged, 1, ui_word(kWordLanguage));
  raise(kEvPhonebookChanged, 1, 1);
  call(g_hooks.cell_broadcast_reset);
  // The rate is kept as text: the character '1' and 17 zero bytes, which also wipe any longer rate
  // stored before.
  std::array<std::uint8_t, 18> rate{};
  rate[0] = '1';
  ee_var_write(rate.data(), rate.size(), CURRENCY_RATE_VAR);
  call(g_hooks.profiles_factory_reset);
  call(g_hooks.savers_factory_reset);
  call(g_hooks.personal_tones_clear);
  raise(kEvClockChanged, 1, static_cast<std::uintptr_t>(g_hooks.clock_time != nullptr ? g_hooks.clock_time() : 0));
  call(g_hooks.predictive_words_reset);
  call(g_hooks.templates_reset);
  call(g_hooks.chat_nickname_reset);
  call(g_hooks.countdown_reset);
}

void restore_phonebook() {
  call(g_hooks.pb_tones_clear);
  call(g_hooks.pb_phone_clear);
  raise(kEvPhonebookChanged, 1, 1);
  // Count 0 means the whole element, for elements 0 to 7.
  for (std::int16_t i = 0; i < 8; ++i) var_fill(1874, 0, 0, i);
  call(g_hooks.stopwatch_reset);
}

// Zeroes the group's variables except 1847, whose bytes become 255, and 1852, whose bytes become
// 1. var_fill repeats the value in every byte, so it does not store a number wider than one byte.
void restore_messages() {
  for (std::int32_t id : {1826, 1827, 1828}) var_fill(id, 0);
  var_fill(1847, 255);
  for (std::int32_t id : {1842, 1845, 1846, 1848, 1850, 1849}) var_fill(id, 0);
  var_fill(1852, 1);
  for (std::int32_t id : {1851, 1843, 1862, 1863}) var_fill(id, 0);
}

void restore_texts() {
  var_fill(1860, 0);
  var_fill(1859, 0);
  var_fill(1838, 0);
  for (std::int16_t i = 0; i < 8; ++i) var_fill(1861, 0, 0, i);
}

void restore_call_meters() {
  // These four variables have two elements apiece, and both are cleared.
  for (std::int32_t id : {1820, 1823, 1821, 1822}) {
    var_fill(id, 0, 0, 0);
    var_fill(id, 0, 0, 1);
  }
  var_fill(1818, 0);
  var_fill(1855, 0);
}

void restore_security() {
  call(g_hooks.security_record_factory);
  raise(kEvSecurityChanged);
  for (std::int16_t i = 0; i < 5; ++i) var_fill(1797, 0, 0, i);
  for (std::int32_t id : {1798, 1800, 1857}) var_fill(id, 0);
  // Clears the first four bytes; the rest of variable 1867 keeps its content.
  var_fill(1867, 0, 4);
  // The buffer is on the stack, so the hook must take the 136 zero bytes before it returns.
  if (g_hooks.operator_logo_store != nullptr) {
    std::array<std::uint8_t, kOperatorLogoBytes> logo{};
    g_hooks.operator_logo_store(logo.data());
  }
}

void restore_alarm() {
  var_fill(1873, 255);
  var_fill(1870, 0);
  call(g_hooks.clock_alarm_clear);
  var_fill(1871, 0);
}

}  // namespace

// {setting, factory, flags, limit}. Setting 69 (UI word 60) holds the SIM toolkit's commands
// behind a note while set: a handset fresh from the factory keeps it clear.
const std::array<SettingDefault, SETTING_DEFAULTS> SettingDefaults = {{
    {82, 0, R | C, 1},  {0, 1, C, 2},       {203, 0, C, 1},     {1, 1, C, 6},       {3, 8, C, 10},
    {4, 1, C, 4},       {183, 0, C, 25},    {125, 0, R | C, 1}, {5, 0, C, 3},       {6, 4, C, 4},
    {10, 0, C, 0},      {204, 0, C, 1},     {41, 0, 0, 3},      {7, 0, C, 0},       {11, 0, C, 0},
    {12, 0, C, 0},      {8, 0, C, 0},       {9, 0, C, 0},       {36, 0, C, 5},      {44, 0, R | C, 1},
    {46, 6, R | C, 6},  {47, 6, R | C, 6},  {67, 0, R | C, 3},  {50, 1, C, 48},     {30, 50, C, 50},
    {32, 0, R, 1},      {33, 0, R, 1},      {40, 0, R | C, 2},  {55, 0, R, 0},      {38, 0, R | C, 1},
    {51, 0, C, 2},      {25, 0, R | C, 1},  {26, 0, R | C, 1},  {22, 0, R | C, 1},  {52, 0, R | C, 1},
    {27, 0, R | C, 2},  {56, 0, R | C, 2},  {57, 0, R | C, 2},  {23, 1, R | C, 1},  {29, 2, R | C, 2},
    {48, 0, R | C, 1},  {49, 0, R | C, 2},  {53, 17, C, 57},    {205, 0, R | C, 1}, {24, 0, R | C, 1},
    {63, 30, R, 30},    {83, 0, 0, 1},      {28, 0, R | C, 1},  {54, 0, R | C, 1},  {39, 0, R, 0},
    {69, 0, R | C, 1},  {42, 0, R | C, 1},  {43, 0, R | C, 1},  {58, 0, C, 1},      {35, 0, R | C, 1},
    {34, 0, R | C, 1},  {59, 0, C, 4},      {62, 0, C, 3},      {45, 0, R | C, 2},
}};

// Starts with the factory bytes, so the record is usable before the first load; a restore of the
// UI group puts the same bytes back.
std::array<std::uint8_t, SETTINGS_RECORD_BYTES> SettingsRecord = kSettingsRecordFactory;

// The whole struct is copied: a hook missing from the new set is unset afterwards, and passing {}
// drops them all.
void settings_hooks_set(const SettingsHooks& hooks) { g_hooks = hooks; }
const SettingsHooks& settings_hooks() { return g_hooks; }

bool settings_validate() {
  bool changed = false;
  for (const auto& row : SettingDefaults) {
    if ((row.flags & SETTING_F_CHECK) == 0) continue;
    std::uint16_t& word = ui_word(setting_word(row.setting));
    // The limit itself is allowed and the compare is unsigned. Setting 3 (limit 10, factory 8)
    // keeps 10 but turns 11 into 8, and 0xFFFF counts as too large, not as -1. With limit 0 any
    // non-zero word is replaced.
    if (word > row.limit) {
      word = row.factory;
      changed = true;
    }
  }
  if (g_hooks.security_record_valid != nullptr && !g_hooks.security_record_valid()) {
    call(g_hooks.security_record_factory);
    changed = true;
  }
  // One save after both checks; a start with sound settings writes nothing to the EEPROM.
  if (changed) ui_settings_save();
  return changed;
}

// The groups are bits and may be combined: 0x21 restores the UI settings and then clears the call
// lists. Mode matters to restore_ui and to the last step alone. With both the UI and the picture
// bits set, savers_factory_reset is called twice.
void settings_factory_restore(std::uint8_t mode, std::uint16_t groups) {
  if (groups & RESTORE_UI) restore_ui(mode);
  if (groups & RESTORE_PHONEBOOK) restore_phonebook();
  if (groups & RESTORE_PICTURES) {
    call(g_hooks.pictures_factory_restore);
    call(g_hooks.browser_feature_reset);
    call(g_hooks.savers_factory_reset);
  }
  if (groups & RESTORE_MESSAGES) restore_messages();
  if (groups & RESTORE_TEXTS) restore_texts();
  if (groups & RESTORE_CALL_LISTS) call(g_hooks.pb_lists_clear_all);
  if (groups & RESTORE_CALL_METERS) restore_call_meters();
  if (groups & RESTORE_SECURITY) restore_security();
  if (groups & RESTORE_ALARM) restore_alarm();
  // Runs after the chosen groups, and in mode 1 even when groups is 0.
  if (mode == RESTORE_MODE_FULL) call(g_hooks.hw_test_mode_reset, std::uint8_t{1});
}

void ui_settings_load() {
  std::array<std::uint8_t, 2 * (UI_SETTINGS_LAST_WORD - UI_SETTINGS_FIRST_WORD + 1)> bytes{};
  // Erased words (a fresh EEPROM, or one where only the variables that share this place were
  // written) stay clear: no settings word holds 0xFFFF.
  if (ee_var_read(bytes.data(), bytes.size(), UI_SETTINGS_VAR))
    for (int n = UI_SETTINGS_FIRST_WORD; n <= UI_SETTINGS_LAST_WORD; ++n) {
      const std::uint16_t v = load_le16(bytes.data() + 2 * (n - UI_SETTINGS_FIRST_WORD));
      ui_word(n) = v == 0xFFFF ? 0 : v;
    }
  // The security record and the profiles are loaded even if the read of the words failed.
  call(g_hooks.security_record_load);
  const EeVarDef* def = ee_var_find(SETTINGS_RECORD_VAR);
  if (def != nullptr) ee_var_read(SettingsRecord.data(), SettingsRecord.size(), SETTINGS_RECORD_VAR);
  call(g_hooks.profiles_load);
}

bool ui_settings_save() {
  ui_words_write();
  settings_record_write();
  // The result is that of the profiles, and true when no hook is set.
  return g_hooks.profiles_save == nullptr || g_hooks.profiles_save();
}

std::uint16_t phone_mode_normal_guard() {
  return g_hooks.phone_mode_normal == nullptr || g_hooks.phone_mode_normal() ? 1 : 0;
}

bool setting_query_answer(std::uint8_t profile, std::uint8_t setting,
                          std::array<std::uint8_t, SETTING_QUERY_REPLY_BYTES>* reply) {
  // The reply for setting 30 carries a position in this list, not the stored number, so reordering
  // it changes what the remote side reads.
  static constexpr std::array<std::uint8_t, 43> kList30 = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 11, 13, 12, 14, 15, 50, 28, 21, 31, 24, 16,
      17, 18, 19, 42, 20, 22, 23, 25, 26, 27, 29, 30, 32, 33, 41, 34, 35, 36, 37, 38, 40};
  static constexpr std::array<std::uint8_t, 2> kList01 = {0, 1};
  std::uint8_t value = 0;
  if (profile < 6 && setting <= 47) {
    // Settings 22 to 47 asked with a profile number are still answered, with value 0, since they
    // do not belong to a profile.
    if (setting <= 21 && g_hooks.profile_setting_get != nullptr) value = g_hooks.profile_setting_get(profile, setting);
  } else if (profile == kProfileAll && setting >= 22 && setting <= 47) {
    const std::uint16_t current = ui_word(setting_word(setting));
    value = static_cast<std::uint8_t>(current);
    const std::uint8_t* list = nullptr;
    std::size_t n = 0;
    if (setting == 30) {
      list = kList30.data();
      n = kList30.size();
    } else if (setting == 23 || setting == 24) {
      list = kList01.data();
      n = kList01.size();
    }
    // A stored 39 is found at position 10 and 50 at position 16. A number not in the list, such as
    // 44, goes out as it is; for settings without a list n is 0 and the word's low byte stays.
    for (std::size_t i = 0; i < n; ++i)
      if (list[i] == current) {
        value = static_cast<std::uint8_t>(i);
        break;
      }
  } else {
    return false;
  }
  // A setting without a row reports factory 0 and limit 0. The table's factory values and limits
  // all fit the reply's single bytes.
  const SettingDefault* row = default_of(setting);
  *reply = {profile, setting, value, static_cast<std::uint8_t>(row != nullptr ? row->factory : 0), 0,
            static_cast<std::uint8_t>(row != nullptr ? row->limit : 0)};
  return true;
}

void setting_query_request(std::uint8_t profile, std::uint8_t setting) {
  std::array<std::uint8_t, SETTING_QUERY_REPLY_BYTES> reply{};
  // The answer is built on the stack first, so a refused request allocates nothing.
  if (!setting_query_answer(profile, setting, &reply)) return;
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(reply.size()));
  // Without memory the request goes unanswered; nothing is queued or tried again.
  if (block == nullptr) return;
  std::memcpy(block, reply.data(), reply.size());
  if (g_hooks.pc_link_reply != nullptr)
    g_hooks.pc_link_reply(block, reply.size());  // the link takes the block
  else
    os_mem_free(block);
}

// True tells the router that the call is dealt with. The arguments arrive as machine words and are
// narrowed here to what each function takes.
bool settings_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
  if (std::strcmp(name, "settings_validate") == 0) {
    settings_validate();
    return true;
  }
  if (std::strcmp(name, "settings_factory_restore") == 0) {
    settings_factory_restore(static_cast<std::uint8_t>(a), static_cast<std::uint16_t>(b));
    return true;
  }
  if (std::strcmp(name, "volume_note_show") == 0) {
    volume_note_show();
    return true;
  }
  if (std::strcmp(name, "menu_availability_update") == 0) {
    menu_availability_update();
    return true;
  }
  if (std::strcmp(name, "sim_ready_setup") == 0) {
    field_test_sim_start();
    return false;  // the SIM's start is everyone's
  }
  if (std::strcmp(name, "field_test_event") == 0) {
    field_test_event(static_cast<std::uint16_t>(a));
    return true;
  }
  if (std::strcmp(name, "language_choice") == 0) {
    // Event 930: automatic, or the language chosen.
    if (a == LANGUAGE_AUTOMATIC)
      language_auto_select();
    else if (a > 0 && a < LANGUAGE_NUMBERS && a != LANGUAGE_COMMON)
      ui_word(UI_WORD_LANGUAGE) = static_cast<std::uint16_t>(a);
    // Also true for a number that was refused, such as 0: the call counts as answered and the
    // language word keeps its value.
    return true;
  }
  if (std::strcmp(name, "setting_query_request") == 0) {
    setting_query_request(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
    return true;
  }
  return false;
}
