// The six profiles: their records and user names, the active and editing setting words they
// are copied into, activation, the profile's name as soft indicator 6, the profile lists, and
// a profile's export and import with its name, picture and ringing tone. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

struct PictureMessageRecord;
struct ProfileMessageRecord;
struct ToneHooks;

inline constexpr std::uint8_t PROFILE_COUNT = 6;
inline constexpr std::size_t PROFILE_RECORD_BYTES = 14;
inline constexpr std::size_t PROFILE_NAME_CHARS = 10;
inline constexpr std::size_t PROFILE_NAME_BYTES = 2 * PROFILE_NAME_CHARS;  // no terminator when full
inline constexpr std::size_t PROFILE_NAME_SLOTS = 5;
inline constexpr std::int32_t PROFILE_RECORDS_VAR = 1877;
inline constexpr std::int32_t PROFILE_NAMES_VAR = 1878;

inline constexpr int UI_WORD_PROFILE_ACTIVE = 27;
inline constexpr int UI_WORD_PROFILE_FOCUS = 191;
inline constexpr std::uint8_t PROFILE_SOFTI = 6;

// Profile table flags.
inline constexpr std::uint8_t PROFILE_F_SELECTABLE = 0x01;
inline constexpr std::uint8_t PROFILE_F_NO_INDICATOR = 0x04;
inline constexpr std::uint8_t PROFILE_F_REPLACEABLE = 0x20;

struct ProfileRow {
  std::uint16_t name_text;
  std::uint8_t name_slot;  // 0: no user name, else element name_slot - 1 of variable 1878
  std::uint8_t slot;       // picture and tone slot 1-6
  std::uint8_t flags;
};
extern const std::array<ProfileRow, PROFILE_COUNT> ProfileTable;

// Record bytes.
enum ProfileByte : std::uint8_t {
  PB_RING_VOLUME = 0,
  PB_ALERT = 1,
  PB_RING_TONE = 2,
  PB_KEYPAD = 3,
  PB_CHANNEL0 = 4,
  PB_VIBRA = 5,
  PB_MSG_KIND = 6,
  PB_MSG_TONE = 7,
  PB_SETTING_125 = 8,
  PB_SAVER_ON = 9,
  PB_SAVER_TIMEOUT = 10,
  PB_SAVER_KIND = 11,
  PB_SAVER_3D = 12,
  PB_SAVER_3D_ITEM = 13,
};
// Where each byte lives while active (a setting index: UI word index - 9) and while edited
// (a UI word).
extern const std::array<std::uint8_t, PROFILE_RECORD_BYTES> ProfileActiveSetting;
extern const std::array<std::uint8_t, PROFILE_RECORD_BYTES> ProfileEditWord;
constexpr int profile_setting_word(std::uint8_t setting) { return setting - 9; }

using ProfileRecord = std::array<std::uint8_t, PROFILE_RECORD_BYTES>;
extern std::array<ProfileRecord, PROFILE_COUNT> Profiles;
extern const std::array<ProfileRecord, PROFILE_COUNT> ProfileFactory;

// What the profiles reach of modules outside them; unset, nothing is called.
struct ProfileHooks {
  // Saves the UI settings words (UI word 27 among them); unset, the profiles write UI word 27
  // into its place in the saved settings (variable 1794) and read it back at start-up.
  void (*settings_save)() = nullptr;
  // Picture n (0-13) of the picture-message store, a new record the profiles free with
  // picture_message_free; unset, the saver kinds 0-13 have no picture.
  PictureMessageRecord* (*picture_message_read)(std::uint8_t n) = nullptr;
  // Seconds of the real-time clock, RTC_NONE while it is not set; unset, rtc_time_get.
  std::int32_t (*clock_seconds)() = nullptr;
};
void profile_hooks_set(const ProfileHooks& hooks);
const ProfileHooks& profile_hooks();
// Saves the UI settings through the hook (nothing when unset).
void profile_settings_save();

void profile_apply(std::uint8_t n);
void profile_edit_load(std::uint8_t n);
int profile_store_edited();
void profile_activate(bool show_note);
void profile_indicator_show(std::uint8_t n);
std::uint8_t profile_current_sync(int mode);
void profile_select(std::uint8_t n);
std::uint8_t profile_setting_get(std::uint8_t n, std::uint16_t setting);
// The active profile's record (the device driver's profile_active_record).
const std::uint8_t* profile_active_record();

bool profiles_save();
bool profiles_load();
void profiles_factory_reset();

// The user name of profile n into a terminated buffer; false (empty buffer) when the profile
// has no name slot or the stored name is empty.
bool profile_user_name(std::uint8_t n, std::array<Ucs2Char, PROFILE_NAME_CHARS + 1>* out);
// Stores a user name (cut to 10 characters; an empty one brings the built-in name back).
bool profile_user_name_set(std::uint8_t n, const Ucs2Char* name, std::size_t length);
// The profile's name as a text reference: an inline copy of the user name, else its text id.
// The inline form lives in a buffer of the profile's own until its next call for n.
const std::uint8_t* profile_name_ref(std::uint8_t n);
// A phone-heap copy of the name reference (inline user name or text id), for list items.
std::uint8_t* profile_name_ref_copy(std::uint8_t n);

// Run-time lists.
inline constexpr std::uint8_t PROFILE_LIST = 12;
inline constexpr std::uint8_t PROFILE_OPTIONS_LIST = 13;
inline constexpr std::uint8_t PROFILE_LIST_MODE2 = 45;
inline constexpr std::uint8_t PROFILE_LIST_MODE3 = 46;
void profile_menu_build(int mode);
void profile_options_build();
void profile_list_free(std::uint8_t list);
void profile_replaceable_list_build();

// Export: the record of the profile in focus and its message.
struct ProfileExport {
  Ucs2Char* name = nullptr;            // terminated, or null
  std::uint8_t* picture = nullptr;     // an OTA bitmap {flags 0, width, height, depth 1, pixels}, or null
  std::size_t picture_length = 0;
  std::uint8_t* tone = nullptr;        // the OTA tune, or null
  std::size_t tone_length = 0;
};
inline constexpr std::size_t PROFILE_EXPORT_MAX = 840;
// A new record (phone heap; free it with profile_export_free), null when the heap refuses.
ProfileExport* profile_export_prepare(std::uint8_t n);
void profile_export_free(ProfileExport* record);
// The message into out (PROFILE_EXPORT_MAX bytes); its length, 0 when it would not fit.
std::size_t profile_export_encode(const ProfileExport* record, std::uint8_t* out);

// A received profile (the reader's record; everything stays the caller's).
struct ProfileReceived {
  const Ucs2Char* name = nullptr;  // terminated, or null
  // The screen saver: row-major, one bit per pixel, most significant first, rows unpadded.
  const std::uint8_t* picture = nullptr;
  std::uint16_t width = 0, height = 0;
  const std::uint8_t* tone = nullptr;  // the OTA tune, or null
  std::size_t tone_length = 0;
};
// Stores it into profile n; false when n has no slot or a part could not be stored.
bool profile_import(std::uint8_t n, const ProfileReceived& received);
// The same for a profile message as the content readers decode it (the record stays the
// caller's).
bool profile_import_message(std::uint8_t n, const ProfileMessageRecord* message);

// Points the tone player's profile settings at the active profile's words: the keypad channel
// (channel 1) level, the tone channel 0 switch, the warning channels' volume (the ringing
// volume) and the vibrating alert. Start-up, before the tone task runs.
void profile_tone_hooks_fill(ToneHooks* hooks);

// The rule engine's guard 28: 1 while profile 0 is in focus.
std::uint16_t profile_guard_default_focused();

// The routers' calls by name; false for a name not the profiles'.
bool profiles_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);

// The idle screen's saver settings of the active profile.
bool profile_saver_on();
std::uint8_t profile_saver_timeout();

// Power-on state (tests); start-up: records, guard.
void profiles_reset();
void profiles_install();
