/*
 * Moves 14-byte profile records between three places: the Profiles array, which mirrors EEPROM,
 * the UI words in force, and the UI words being edited. A choice puts a profile number in the
 * focus word; profile_activate then copies that record into both sets of words and raises the
 * events that make other modules read them. An edit or an import goes the other way, into Profiles
 * first and then to EEPROM. Lists, notes and the indicator share one way of naming a profile, the
 * stored user name or else a built-in text. profiles_install has to run before the options list is
 * built, because it fills the submenu which that list opens.
 */
#include "mmi/apps/profiles/profiles.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/profiles/picture_store.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"
#include "port/byte_order.h"

// Columns are name text, name slot, picture and tone slot, flags. Profile 0 (0x05) is selectable,
// shows no indicator and has no user name; profiles 4 and 5 (0x21) are selectable and may be
// replaced by a received profile.
const std::array<ProfileRow, PROFILE_COUNT> ProfileTable = {{
    {1068, 0, 1, 0x05},
    {1344, 1, 2, 0x01},
    {1341, 2, 3, 0x01},
    {1343, 3, 4, 0x01},
    {1067, 4, 5, 0x21},
    {252, 5, 6, 0x21},
}};

// This array and ProfileEditWord are both indexed by ProfileByte, as are the rows of
// ProfileFactory, so a change to the record's order has to be made in all of them together. The
// settings are not in ascending order: byte 0 belongs to setting 3 and byte 3 to setting 0.
const std::array<std::uint8_t, PROFILE_RECORD_BYTES> ProfileActiveSetting = {3, 1, 2, 0, 6, 5, 4, 183, 125, 7, 8, 9, 11, 12};
const std::array<std::uint8_t, PROFILE_RECORD_BYTES> ProfileEditWord = {171, 166, 168, 169, 165, 172, 173,
                                                                        174, 116, 176, 179, 180, 177, 178};

// Columns of the factory table: one record per profile.
const std::array<ProfileRecord, PROFILE_COUNT> ProfileFactory = {{
    {9, 1, 58, 1, 4, 1, 1, 25, 0, 0, 0, 20, 0, 0},
    {6, 4, 58, 255, 255, 0, 0, 25, 0, 1, 0, 21, 0, 0},
    {6, 2, 58, 0, 255, 1, 3, 25, 0, 1, 0, 22, 0, 0},
    {10, 1, 58, 2, 4, 1, 2, 25, 0, 1, 0, 23, 0, 0},
    {8, 1, 131, 1, 4, 1, 1, 25, 0, 1, 0, 24, 0, 0},
    {8, 1, 58, 1, 4, 1, 1, 25, 0, 0, 0, 20, 0, 0},
}};

// The working copy. It holds the factory records until profiles_load replaces it, and a change
// made here lasts over a restart only after profiles_save.
std::array<ProfileRecord, PROFILE_COUNT> Profiles = ProfileFactory;

namespace {

// Texts, notes and events.
constexpr std::uint16_t kTextProfiles = 893, kTextProfileFirst = 1069, kTextActivate = 1061, kTextPersonalise = 1059,
                        kTextListFirst = 2003;
constexpr std::uint8_t kNoteActivated = 37;
constexpr std::uint16_t kEventNote = 550;
constexpr std::uint16_t kEventItemFirst = 802, kEventSelect = 560, kEventFocus = 2450;
constexpr std::uint16_t kEventActivated = 501, kEventKeypad = 424, kEvent433 = 433, kEventChannel0 = 406,
                        kEventAlert = 461;
constexpr std::uint32_t kSoftkeysSelect = 13, kSoftkeysFocus = 94;
constexpr int kWordSimState = 95, kWordEditActive1 = 135, kWordEditActive2 = 136;
constexpr std::uint8_t kGuardDefaultFocused = ui_rule_app_guard(28);
constexpr std::uint8_t kSettingsLast = 12;
// The saved UI settings: UI words 13 to 60, little-endian, in variable 1794.
constexpr std::int32_t kUiSettingsVar = 1794;
constexpr int kUiSettingsFirst = 13;
// 48 words of two bytes each. The variable is read and written as a whole.
constexpr std::size_t kUiSettingsBytes = 96;

// The module's state outside the UI words. The buffers are static because pointers to them are
// handed to menus, the indicator and events, which use them after the function that filled them
// has returned.
struct State {
  ProfileHooks hooks;
  ProfileRecord active{};  // the record last applied, for the device driver
  // Inline name references: one per profile for profile_name_ref, one for the indicator.
  std::array<std::array<Ucs2Char, PROFILE_NAME_CHARS + 2>, PROFILE_COUNT> name_refs{};
  // Separate from name_refs, so that building a list or a title never rewrites the text the
  // indicator was given.
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 2> indicator_ref{};
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 2> note_ref{};
  // The personalise menu: the tone settings screens and the rename screen of the profile in
  // focus, titled with its name.
  std::array<MenuEntry, 7> personalise_items{};
  // The options list carries this descriptor's address as an entry value, and the descriptor
  // points into personalise_items of the same object. Clearing g therefore breaks the link until
  // profiles_install runs again.
  MenuDescriptor personalise{};
};
State g;

// count is the number of arguments that go with the event, so it must be 1 when only a is used and
// 2 when b is used as well.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

// Maps a number outside the table to profile 0, so a word read from erased memory (0xFFFF) still
// gives a valid index. The words are 16 bits wide, hence the check before narrowing: 256 gives 0
// by the range test, not by truncation.
std::uint8_t clamp_profile(std::uint16_t n) { return n < PROFILE_COUNT ? static_cast<std::uint8_t>(n) : 0; }

// An inline reference (bytes 4, 255, the characters, 0) of name into ref.
void inline_ref(std::array<Ucs2Char, PROFILE_NAME_CHARS + 2>* ref, const Ucs2Char* name) {
  // Clearing the buffer also supplies the terminator. It has 12 characters: one taken by the two
  // mark bytes, up to ten for the name, and at least one left at zero.
  ref->fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(ref->data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  for (std::size_t i = 0; i < PROFILE_NAME_CHARS && name[i] != 0; ++i) (*ref)[i + 1] = name[i];
}

// Copies the name reference of n into ref (inline) or answers the text id's reference.
const std::uint8_t* name_ref_into(std::uint8_t n, std::array<Ucs2Char, PROFILE_NAME_CHARS + 2>* ref) {
  // A profile without a slot, with an empty name or with an unreadable one falls back to its
  // built-in text, and ref is then left untouched.
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> name{};
  if (!profile_user_name(n, &name)) return text_ref(ProfileTable[n].name_text);
  inline_ref(ref, name.data());
  return reinterpret_cast<const std::uint8_t*>(ref->data());
}

// Adds the profiles that have any of the need_flags bits, or all of them when need_flags is 0.
// Each item gets its own heap copy of the name, which belongs to the list once the item is added
// and is released by profile_list_free. If the add is refused the copy is freed here, since no
// item refers to it; a profile whose copy cannot be allocated is left out.
void add_profiles(std::uint8_t list, std::uint16_t event, std::uint32_t softkeys, std::uint8_t need_flags) {
  for (std::uint8_t n = 0; n < PROFILE_COUNT; ++n) {
    if (need_flags != 0 && (ProfileTable[n].flags & need_flags) == 0) continue;
    std::uint8_t* ref = profile_name_ref_copy(n);
    if (ref == nullptr) continue;
    if (!menu_dyn_item_add(list, 0, menu_dyn_entry(ref, n, event, softkeys))) os_mem_free(ref);
  }
}

}  // namespace

void profile_hooks_set(const ProfileHooks& hooks) { g.hooks = hooks; }
const ProfileHooks& profile_hooks() { return g.hooks; }

void profile_settings_save() {
  if (g.hooks.settings_save != nullptr) {
    g.hooks.settings_save();
    return;
  }
  // Until the settings module saves the UI settings, the active profile's word is written into
  // its place among them.
  std::array<std::uint8_t, kUiSettingsBytes> words{};
  // The other words have to be read first because the write below covers the whole variable.
  // Without a successful read they would be overwritten with zeros, so nothing is written then.
  if (!ee_var_read(words.data(), words.size(), kUiSettingsVar)) return;
  // With word 27 and a first word of 13 the offset is 2 * 14 = 28 bytes.
  store_le16(words.data() + 2 * (UI_WORD_PROFILE_ACTIVE - kUiSettingsFirst), ui_word(UI_WORD_PROFILE_ACTIVE));
  ee_var_write(words.data(), words.size(), kUiSettingsVar);
}

// Puts record n into force without raising any event, so modules that only react to events do not
// notice. The editing words are loaded too, which overwrites an edit not yet stored by
// profile_store_edited.
void profile_apply(std::uint8_t n) {
  if (n >= PROFILE_COUNT) return;
  for (std::size_t b = 0; b < PROFILE_RECORD_BYTES; ++b)
    ui_word(profile_setting_word(ProfileActiveSetting[b])) = Profiles[n][b];
  g.active = Profiles[n];
  profile_edit_load(n);
}

// Starts an edit: profile_store_edited later writes the same words back, but into the profile then
// in focus, so the focus must still be n at that time.
void profile_edit_load(std::uint8_t n) {
  if (n >= PROFILE_COUNT) return;
  for (std::size_t b = 0; b < PROFILE_RECORD_BYTES; ++b) ui_word(ProfileEditWord[b]) = Profiles[n][b];
}

// Stores the editing words into the profile in focus. The record must be in Profiles before
// profile_activate is called, since that copies from Profiles and would otherwise bring the old
// values back. A failed EEPROM write does not show in the result, which is 1 in every case.
int profile_store_edited() {
  const std::uint8_t n = clamp_profile(ui_word(UI_WORD_PROFILE_FOCUS));
  for (std::size_t b = 0; b < PROFILE_RECORD_BYTES; ++b)
    Profiles[n][b] = static_cast<std::uint8_t>(ui_word(ProfileEditWord[b]));
  profiles_save();
  if (n == ui_word(UI_WORD_PROFILE_ACTIVE) || ui_word(kWordEditActive1) == 1 || ui_word(kWordEditActive2) == 1)
    profile_activate(false);
  return 1;
}

// Works on the profile in focus and leaves UI_WORD_PROFILE_ACTIVE alone, so a caller that switches
// profiles sets that word itself, as profile_select does.
void profile_activate(bool show_note) {
  const std::uint8_t n = clamp_profile(ui_word(UI_WORD_PROFILE_FOCUS));
  // The handlers of these events read the words just written.
  profile_apply(n);
  raise(kEventActivated);
  raise(kEventKeypad);
  raise(kEvent433);
  raise(kEventChannel0, 1, ui_word(profile_setting_word(ProfileActiveSetting[PB_CHANNEL0])));
  raise(kEventAlert);
  // While this word is 0 the indicator keeps what it showed before.
  if (ui_word(kWordSimState) != 0) profile_indicator_show(n);
  if (show_note)
    raise(kEventNote, 2, kNoteActivated, reinterpret_cast<std::uintptr_t>(name_ref_into(n, &g.note_ref)));
}

void profile_indicator_show(std::uint8_t n) {
  if (n >= PROFILE_COUNT) return;
  // Clearing matters here: without it the name of the previous profile would stay on the display
  // after a change to profile 0.
  if (ProfileTable[n].flags & PROFILE_F_NO_INDICATOR) {
    softi_clear(PROFILE_SOFTI);
    return;
  }
  const void* const texts[SOFTI_ICONS] = {name_ref_into(n, &g.indicator_ref), nullptr, nullptr, nullptr};
  softi_set(PROFILE_SOFTI, texts);
}

// Mode 1 brings the focus back to the active profile, mode 2 activates the profile in focus, and
// other modes only read. The focus is checked against the table only in mode 1; otherwise the
// caller gets the word's low byte as it is.
std::uint8_t profile_current_sync(int mode) {
  if (mode == 1) ui_word(UI_WORD_PROFILE_FOCUS) = clamp_profile(ui_word(UI_WORD_PROFILE_ACTIVE));
  if (mode == 2) profile_activate(false);
  return static_cast<std::uint8_t>(ui_word(UI_WORD_PROFILE_FOCUS));
}

// Both words are set before the activation, which takes its profile from the focus word. A number
// out of range or a profile that is not selectable changes nothing.
void profile_select(std::uint8_t n) {
  if (n >= PROFILE_COUNT || (ProfileTable[n].flags & PROFILE_F_SELECTABLE) == 0) return;
  ui_word(UI_WORD_PROFILE_ACTIVE) = n;
  ui_word(UI_WORD_PROFILE_FOCUS) = n;
  profile_activate(false);
}

// Looks a setting up in the stored record, not in the UI words, so it works for profiles that are
// not active. Setting 7, for example, is found at byte 9, PB_SAVER_ON. Setting 10 passes the range
// check but belongs to no byte and gives 0, the same answer as for an unknown setting, so 0 alone
// does not tell the caller that a setting exists.
std::uint8_t profile_setting_get(std::uint8_t n, std::uint16_t setting) {
  if (n >= PROFILE_COUNT) return 0;
  if (setting > kSettingsLast && setting != 125 && setting != 183) return 0;
  for (std::size_t b = 0; b < PROFILE_RECORD_BYTES; ++b)
    if (ProfileActiveSetting[b] == setting) return Profiles[n][b];
  return 0;
}

const std::uint8_t* profile_active_record() { return g.active.data(); }

// The write stands before "&& ok" so that a failure on one record does not stop the remaining ones
// from being written.
bool profiles_save() {
  bool ok = true;
  for (std::uint16_t n = 0; n < PROFILE_COUNT; ++n)
    ok = ee_var_write(Profiles[n].data(), PROFILE_RECORD_BYTES, PROFILE_RECORDS_VAR, {EE_PATH_INDEX, n, 0}) && ok;
  return ok;
}

bool profiles_load() {
  // Records are gathered here and taken over only when all six are good, so a failure halfway
  // leaves Profiles as it was.
  std::array<ProfileRecord, PROFILE_COUNT> read{};
  for (std::uint16_t n = 0; n < PROFILE_COUNT; ++n) {
    if (!ee_var_read(read[n].data(), PROFILE_RECORD_BYTES, PROFILE_RECORDS_VAR, {EE_PATH_INDEX, n, 0})) return false;
    // Erased EEPROM: the profiles were never saved.
    if (std::all_of(read[n].begin(), read[n].end(), [](std::uint8_t b) { return b == 0xFF; })) return false;
  }
  Profiles = read;
  return true;
}

// Also the fallback at start-up when no records can be loaded. Profile 0 becomes active and
// focused before it is applied, and zeros written over the five name elements bring the built-in
// names back. No activation events are raised.
void profiles_factory_reset() {
  Profiles = ProfileFactory;
  profiles_save();
  ui_word(UI_WORD_PROFILE_FOCUS) = 0;
  ui_word(UI_WORD_PROFILE_ACTIVE) = 0;
  profile_apply(0);
  const std::array<std::uint8_t, PROFILE_NAME_BYTES> empty{};
  for (std::uint16_t i = 0; i < PROFILE_NAME_SLOTS; ++i)
    ee_var_write(empty.data(), empty.size(), PROFILE_NAMES_VAR, {EE_PATH_INDEX, i, 0});
  profile_indicator_show(clamp_profile(ui_word(UI_WORD_PROFILE_ACTIVE)));
}

// The buffer is cleared first and holds one character more than is ever copied, so it is
// terminated on every path, failures included.
bool profile_user_name(std::uint8_t n, std::array<Ucs2Char, PROFILE_NAME_CHARS + 1>* out) {
  out->fill(0);
  if (n >= PROFILE_COUNT || ProfileTable[n].name_slot == 0) return false;
  std::array<std::uint8_t, PROFILE_NAME_BYTES> bytes{};
  // Slots count from 1 because 0 means no name: profile 1 uses element 0 and profile 5 element 4.
  const auto element = static_cast<std::uint16_t>(ProfileTable[n].name_slot - 1);
  if (!ee_var_read(bytes.data(), bytes.size(), PROFILE_NAMES_VAR, {EE_PATH_INDEX, element, 0})) return false;
  // A full element has no terminator: the buffer's last character ends it. Erased EEPROM
  // (0xFFFF) is a name never written.
  for (std::size_t i = 0; i < PROFILE_NAME_CHARS; ++i) {
    const Ucs2Char c = load_le16(bytes.data() + 2 * i);
    if (c == 0 || c == 0xFFFF) break;
    (*out)[i] = c;
  }
  return (*out)[0] != 0;
}

// Copying ends at length, at ten characters or at a zero, whichever comes first, and the rest of
// the element stays zero. A null name is stored as an empty one, whatever the length.
bool profile_user_name_set(std::uint8_t n, const Ucs2Char* name, std::size_t length) {
  if (n >= PROFILE_COUNT || ProfileTable[n].name_slot == 0) return false;
  std::array<std::uint8_t, PROFILE_NAME_BYTES> bytes{};
  for (std::size_t i = 0; i < std::min(length, PROFILE_NAME_CHARS) && name != nullptr && name[i] != 0; ++i)
    store_le16(bytes.data() + 2 * i, name[i]);
  const auto element = static_cast<std::uint16_t>(ProfileTable[n].name_slot - 1);
  return ee_var_write(bytes.data(), bytes.size(), PROFILE_NAMES_VAR, {EE_PATH_INDEX, element, 0});
}

const std::uint8_t* profile_name_ref(std::uint8_t n) {
  if (n >= PROFILE_COUNT) return nullptr;
  return name_ref_into(n, &g.name_refs[n]);
}

std::uint8_t* profile_name_ref_copy(std::uint8_t n) {
  const std::uint8_t* ref = profile_name_ref(n);
  if (ref == nullptr) return nullptr;
  // An inline reference is copied with its whole 24-byte buffer, whose unused end is zero; a text
  // id reference takes 3 bytes.
  const std::size_t bytes = ref[1] == kTextRefInline ? sizeof(g.name_refs[0]) : 3;
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(bytes));
  if (copy != nullptr) std::memcpy(copy, ref, bytes);
  return copy;
}

// Modes 0 and 1 share PROFILE_LIST, while modes 2 and 3 each have a list of their own. The old
// list is released first, so an unknown mode frees PROFILE_LIST and builds nothing.
void profile_menu_build(int mode) {
  std::uint8_t list = PROFILE_LIST;
  if (mode == 2) list = PROFILE_LIST_MODE2;
  if (mode == 3) list = PROFILE_LIST_MODE3;
  profile_list_free(list);
  switch (mode) {
    case 0:
      if (!menu_dyn_create(list, 88, 1, 1, text_ref(kTextProfiles))) return;
      // This entry carries the value 0, as profile 0 does below; only the different event tells
      // the two apart.
      menu_dyn_item_add(list, 0, menu_dyn_entry(text_ref(kTextProfileFirst), 0, kEventItemFirst));
      add_profiles(list, kEventSelect, kSoftkeysSelect, 0);
      break;
    case 1:
      if (!menu_dyn_create(list, 64, 10, 200, text_ref(kTextProfiles))) return;
      add_profiles(list, kEventFocus, kSoftkeysFocus, 0);
      break;
    case 2:
    case 3:
      if (!menu_dyn_create(list, 192, 10, mode == 2 ? 46 : 47, text_ref(kTextProfiles))) return;
      // Profiles carry 0 to 5, so the value 6 cannot be mistaken for one of them.
      menu_dyn_item_add(list, 0, menu_dyn_entry(text_ref(kTextListFirst), 6, MENU_EVENT_NONE));
      add_profiles(list, kEventFocus, 0, 0);
      break;
    default:
      break;
  }
}

// Builds the activate and personalise entries for the profile in focus. Nothing here is a heap
// copy: the titles use the profile's buffer in name_refs, so the list is deleted directly and not
// through profile_list_free.
void profile_options_build() {
  menu_dyn_delete(PROFILE_OPTIONS_LIST);
  const std::uint8_t n = clamp_profile(ui_word(UI_WORD_PROFILE_FOCUS));
  if (!menu_dyn_create(PROFILE_OPTIONS_LIST, 64, 0, 0, profile_name_ref(n))) return;
  menu_dyn_item_add(PROFILE_OPTIONS_LIST, 0, menu_dyn_entry(text_ref(kTextActivate), n, kEventSelect));
  g.personalise_items[0].text = profile_name_ref(n);
  menu_dyn_item_add(PROFILE_OPTIONS_LIST, 0,
                    menu_dyn_entry(text_ref(kTextPersonalise),
                                   reinterpret_cast<std::uintptr_t>(&g.personalise), MENU_EVENT_SUBMENU));
}

// Releases the name copies made by add_profiles and then the list. A list that does not exist is
// ignored, which lets the builders call this before every build. Items are numbered from 1.
void profile_list_free(std::uint8_t list) {
  DynMenuHeader* h = menu_dyn_header(list);
  if (h == nullptr) return;
  // The first item of the lists with a leading entry holds a package text.
  const bool leading = list != PROFILE_LIST || h->count > PROFILE_COUNT;
  for (std::uint8_t n = leading ? 2 : 1; n <= h->count; ++n) {
    DynMenuItem* it = menu_dyn_item_get(list, n);
    if (it == nullptr || it->data == nullptr) continue;
    os_mem_free(const_cast<std::uint8_t*>(it->data));
    // Cleared so that the item does not point at freed memory when the list is deleted.
    it->data = nullptr;
  }
  menu_dyn_delete(list);
}

// Offers only profiles 4 and 5. It takes the place of whatever mode 0 or 1 built, as all three use
// PROFILE_LIST.
void profile_replaceable_list_build() {
  profile_list_free(PROFILE_LIST);
  if (!menu_dyn_create(PROFILE_LIST, 232, 5, 0, text_ref(kTextProfiles))) return;
  add_profiles(PROFILE_LIST, kEventSelect, 0, PROFILE_F_REPLACEABLE);
}

// The name is read from the store for n, but picture and tone come from the editing words, so the
// parts belong together only while those words hold profile n. A part that is absent or finds no
// memory stays null and the record is still returned; null is returned only for a bad n or when
// the record itself cannot be allocated.
ProfileExport* profile_export_prepare(std::uint8_t n) {
  if (n >= PROFILE_COUNT) return nullptr;
  auto* r = static_cast<ProfileExport*>(os_mem_alloc(sizeof(ProfileExport)));
  if (r == nullptr) return nullptr;
  *r = ProfileExport{};
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> name{};
  if (profile_user_name(n, &name)) {
    r->name = static_cast<Ucs2Char*>(os_mem_alloc(sizeof name));
    if (r->name != nullptr) std::memcpy(r->name, name.data(), sizeof name);
  }
  r->picture = saver_picture_export(static_cast<std::uint8_t>(ui_word(ProfileEditWord[PB_SAVER_KIND])), &r->picture_length);
  const std::uint16_t tone = ui_word(ProfileEditWord[PB_RING_TONE]);
  // Only a tone from the personal slots has a tune to send; for other tone values the export has
  // none.
  if (tone >= PERSONAL_TONE_VALUE_FIRST && tone < PERSONAL_TONE_VALUE_FIRST + PERSONAL_TONE_SLOTS) {
    std::uint8_t* rec = personal_tone_read(static_cast<std::uint8_t>(tone - PERSONAL_TONE_VALUE_FIRST));
    const std::size_t length = rec != nullptr ? load_le16(rec + PERSONAL_TONE_LENGTH_AT) : 0;
    if (length != 0 && length <= PERSONAL_TONE_TUNE_MAX) {
      r->tone = static_cast<std::uint8_t*>(os_mem_alloc(length));
      if (r->tone != nullptr) {
        std::memcpy(r->tone, rec + PERSONAL_TONE_TUNE_AT, length);
        r->tone_length = length;
      }
    }
    // The record read is a heap copy of its own, so it is freed whether or not the tune was taken
    // from it.
    if (rec != nullptr) os_mem_free(rec);
  }
  return r;
}

void profile_export_free(ProfileExport* r) {
  if (r == nullptr) return;
  if (r->name != nullptr) os_mem_free(r->name);
  if (r->picture != nullptr) os_mem_free(r->picture);
  if (r->tone != nullptr) os_mem_free(r->tone);
  os_mem_free(r);
}

// Writes the character '0' and then up to three fields, each a tag byte, a big-endian 16-bit
// length and the data. A two-letter name alone gives 1 + 3 + 4 = 8 bytes. When a field does not
// fit the result is 0, though out may already hold the fields before it.
std::size_t profile_export_encode(const ProfileExport* r, std::uint8_t* out) {
  if (r == nullptr || out == nullptr) return 0;
  std::size_t at = 0;
  out[at++] = '0';
  auto put = [&](std::uint8_t tag, std::size_t length) -> std::uint8_t* {
    // Tested before anything is written, so neither the header nor the data can pass the end of
    // out. After a ten-character name 24 bytes are used, which leaves 816 for the other fields
    // with their headers.
    if (length > 0xFFFF || at + 3 + length > PROFILE_EXPORT_MAX) return nullptr;
    out[at] = tag;
    store_be16(out + at + 1, static_cast<std::uint16_t>(length));
    std::uint8_t* data = out + at + 3;
    at += 3 + length;
    return data;
  };
  if (r->name != nullptr) {
    const std::size_t chars = ucs2_strlen(r->name);
    std::uint8_t* d = put(4, 2 * chars);
    if (d == nullptr) return 0;
    for (std::size_t i = 0; i < chars; ++i) store_be16(d + 2 * i, r->name[i]);
  }
  if (r->picture != nullptr) {
    std::uint8_t* d = put(6, r->picture_length);
    if (d == nullptr) return 0;
    std::memcpy(d, r->picture, r->picture_length);
  }
  if (r->tone != nullptr) {
    std::uint8_t* d = put(3, r->tone_length);
    if (d == nullptr) return 0;
    std::memcpy(d, r->tone, r->tone_length);
  }
  return at;
}

// Each part is stored on its own: one that fails makes the result false, but the others are still
// tried and those already stored stay. A record byte changes only after its tune or picture has
// been written, so the profile never points at data that was refused. No activation events are
// raised.
bool profile_import(std::uint8_t n, const ProfileReceived& in) {
  if (n >= PROFILE_COUNT) return false;
  const std::uint8_t slot = ProfileTable[n].slot;
  if (slot == 0) return false;
  const bool active = n == ui_word(UI_WORD_PROFILE_ACTIVE);
  bool ok = true;
  if (in.tone != nullptr && in.tone_length != 0) {
    // A tune longer than the slot is refused whole: a cut tune would not play.
    const auto tone_slot = static_cast<std::uint8_t>(slot - 1);
    if (personal_tone_write(tone_slot, in.tone, in.tone_length, PERSONAL_TONE_FLAGS_NEW)) {
      // Tone values follow the slots: profile 4 has slot 5, so its tune goes to tone slot 4 and
      // gets the value 22.
      const auto value = static_cast<std::uint8_t>(slot + 17);
      Profiles[n][PB_RING_TONE] = value;
      if (active) {
        ui_word(profile_setting_word(ProfileActiveSetting[PB_RING_TONE])) = value;
        ui_word(ProfileEditWord[PB_RING_TONE]) = value;
      }
    } else {
      ok = false;
    }
  }
  if (in.picture != nullptr && in.width != 0 && in.height != 0) {
    const auto index = static_cast<std::uint8_t>(slot - 1);
    // The picture goes to two stores and the record changes only if both accept it. If the second
    // refuses, the first already holds the new picture.
    if (picture_store_write_rows(1, index, in.picture, in.width, in.height) &&
        picture_store_write_rows(2, index, in.picture, in.width, in.height)) {
      // For profile 4, with slot 5, the picture index is 4 and the saver kind 24.
      const auto kind = static_cast<std::uint8_t>(slot + 19);
      Profiles[n][PB_SAVER_ON] = 1;
      Profiles[n][PB_SAVER_KIND] = kind;
      if (active) {
        ui_word(profile_setting_word(ProfileActiveSetting[PB_SAVER_ON])) = 1;
        ui_word(ProfileEditWord[PB_SAVER_ON]) = 1;
        ui_word(profile_setting_word(ProfileActiveSetting[PB_SAVER_KIND])) = kind;
        ui_word(ProfileEditWord[PB_SAVER_KIND]) = kind;
      }
    } else {
      ok = false;
    }
  }
  // A name sent to profile 0 makes the result false, since that profile has no name slot.
  if (in.name != nullptr) ok = profile_user_name_set(n, in.name, ucs2_strlen(in.name)) && ok;
  // profile_apply is not called here, so the copy for the device driver has to be renewed by hand
  // along with the words above.
  if (active) g.active = Profiles[n];
  ok = profiles_save() && ok;
  profile_indicator_show(clamp_profile(ui_word(UI_WORD_PROFILE_FOCUS)));
  return ok;
}

// Only points into the message, so the message must stay valid until the import returns. A tone
// with another mark or a length above PROFILE_TONE_DATA is left out without making the result
// false.
bool profile_import_message(std::uint8_t n, const ProfileMessageRecord* message) {
  if (message == nullptr) return false;
  ProfileReceived in;
  in.name = message->name;
  if (const PictureMessageBitmap* b = message->screen_saver; b != nullptr && b->pixels != nullptr) {
    in.picture = b->pixels;
    in.width = b->width;
    in.height = b->height;
  }
  // The reader's tone record: {16-bit mark, 16-bit length, the OTA tune}.
  if (message->tone != nullptr && load_le16(message->tone) == PROFILE_TONE_MARK) {
    const std::size_t length = load_le16(message->tone + 2);
    if (length <= PROFILE_TONE_DATA) {
      in.tone = message->tone + 4;
      in.tone_length = length;
    }
  }
  return profile_import(n, in);
}

namespace {

std::uint8_t active_byte(ProfileByte b) {
  return static_cast<std::uint8_t>(ui_word(profile_setting_word(ProfileActiveSetting[b])));
}

}  // namespace

// The functions read the UI words at each call, so they follow a change of profile and need to be
// set only once.
void profile_tone_hooks_fill(ToneHooks* hooks) {
  // The keypad tone level drives channel 1 (255 off), as event 424 sets it later.
  hooks->ringing_volume = [] { return active_byte(PB_KEYPAD); };
  hooks->keypad_tone = [] { return active_byte(PB_CHANNEL0); };
  // Event 433 gives channels 2 and 3 the ringing volume; the tone task starts them with it.
  hooks->warning_volume = [] { return active_byte(PB_RING_VOLUME); };
  hooks->profile_vibra = [] { return active_byte(PB_VIBRA); };
  hooks->profile_vibra_allowed = [] { return active_byte(PB_VIBRA) != 0; };
}

std::uint16_t profile_guard_default_focused() { return ui_word(UI_WORD_PROFILE_FOCUS) == 0 ? 1 : 0; }

bool profile_saver_on() { return ui_word(profile_setting_word(ProfileActiveSetting[PB_SAVER_ON])) != 0; }
std::uint8_t profile_saver_timeout() {
  // A value above 5 is answered as 0.
  const std::uint16_t t = ui_word(profile_setting_word(ProfileActiveSetting[PB_SAVER_TIMEOUT]));
  return static_cast<std::uint8_t>(t <= 5 ? t : 0);
}

// Names are compared as text, and false tells the router to look elsewhere. Only the first
// argument is used.
bool profiles_router_call(const char* name, std::uintptr_t a, std::uintptr_t, std::uintptr_t) {
  auto is = [name](const char* s) { return std::strcmp(name, s) == 0; };
  if (is("profile_current_apply")) {
    // Start-up: the records (the factory set when there are none), then the profile the
    // settings name.
    if (g.hooks.settings_save == nullptr) {
      std::array<std::uint8_t, kUiSettingsBytes> words{};
      if (ee_var_read(words.data(), words.size(), kUiSettingsVar))
        ui_word(UI_WORD_PROFILE_ACTIVE) = load_le16(words.data() + 2 * (UI_WORD_PROFILE_ACTIVE - kUiSettingsFirst));
    }
    // The order matters: a failed load resets the active word to 0, overriding the one just read
    // from the settings, and only then is the focus taken from it and applied.
    if (!profiles_load()) profiles_factory_reset();
    profile_apply(profile_current_sync(1));
    profile_indicator_show(clamp_profile(ui_word(UI_WORD_PROFILE_ACTIVE)));
  } else if (is("profile_current_sync")) {
    profile_current_sync(static_cast<int>(a));
  } else if (is("profile_select")) {
    profile_select(static_cast<std::uint8_t>(a));
  } else if (is("profile_activate")) {
    // 563, 564 and 568: the active profile in focus and activated.
    ui_word(UI_WORD_PROFILE_FOCUS) = clamp_profile(ui_word(UI_WORD_PROFILE_ACTIVE));
    profile_activate(false);
    if (a == 563 || a == 564) profile_menu_build(2);
    if (a == 568) profile_menu_build(3);
  } else if (is("profile_indicator_show")) {
    // This also moves the focus back to the active profile, so a profile picked but not activated
    // is lost.
    profile_current_sync(1);
    profile_indicator_show(clamp_profile(ui_word(UI_WORD_PROFILE_ACTIVE)));
  } else {
    return false;
  }
  return true;
}

// The hooks are cleared along with the buffers and have to be set again. UI words and EEPROM are
// not touched.
void profiles_reset() {
  Profiles = ProfileFactory;
  g = State{};
  profiles_install();
}

void profiles_install() {
  // Pairs of a text id and the value its entry carries with MENU_EVENT_START.
  constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 6> kPersonalise = {{
      {906, 13}, {1239, 12}, {905, 98}, {916, 173}, {880, 11}, {1978, 135},
  }};
  // Entry 0 is the title, which profile_options_build replaces with the profile's name. It is not
  // counted in the descriptor: seven entries are filled, but the count given is 6.
  g.personalise_items[0] = {text_ref(kTextPersonalise), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  for (std::size_t i = 0; i < kPersonalise.size(); ++i)
    g.personalise_items[i + 1] = {text_ref(kPersonalise[i].first), kPersonalise[i].second, MENU_NO_ICON,
                                  MENU_EVENT_START, 0, 0, MENU_NO_ANIMATION};
  g.personalise = {g.personalise_items.data(), static_cast<std::uint8_t>(kPersonalise.size()), MENU_A_LIST_VIEW, 0, 0,
                   nullptr};
  ui_rule_guard_set(kGuardDefaultFocused, profile_guard_default_focused);
}
