// The phonebook's store: names and numbers of the seven memories (phone, SIM, fixed dialling,
// the dialled, received and missed lists, own numbers), the lists' order records and the
// missed-call counters, tone bytes, speed dials and the caches that make look-ups fast.
// Phone records and lists are PMM records; the SIM memories go through the SIM server.
// Names are SIM alpha identifiers everywhere. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t PB_MEM_PHONE = 1, PB_MEM_SIM = 2, PB_MEM_FDN = 3, PB_MEM_DIALLED = 4, PB_MEM_RECEIVED = 5,
                              PB_MEM_MISSED = 6, PB_MEM_OWN = 7;
inline constexpr std::uint8_t PB_MEMORIES = 7;
inline constexpr std::uint8_t PB_MEM_ONLY = 8;  // memory + 8: a search kept to that memory

// Status codes.
inline constexpr std::uint8_t PB_OK = 1, PB_OUT_OF_RANGE = 3, PB_UNAVAILABLE = 5, PB_NONE_USED = 6, PB_ENTRY_EMPTY = 7,
                              PB_SIM_NOT_READY = 10, PB_NAME_TOO_LONG = 13, PB_LOCATION_TEXT_BAD = 28,
                              PB_ALL_UNAVAILABLE = 29, PB_ORDER_NOT_READY = 30, PB_BAD_NUMBER = 50, PB_NO_FREE = 60,
                              PB_NO_MATCH = 61, PB_SIM_FAILED_105 = 70, PB_SIM_FAILED_106 = 71, PB_SIM_TOO_LONG = 72;

inline constexpr std::size_t PB_NUMBER_MAX = 30;    // characters of a stored number
inline constexpr std::size_t PB_NUMBER_CHARS = 31;  // number buffers, with the terminator
inline constexpr std::size_t PB_NAME_FIELD = 16;    // bytes of a name as stored
inline constexpr std::size_t PB_NAME_CHARS = 17;    // name buffers (34 bytes), with the terminator
inline constexpr std::size_t PB_RECORD = 39;
inline constexpr std::uint16_t PB_PHONE_LOCATIONS = 200;
inline constexpr std::uint16_t PB_SIM_LOCATIONS = 250;  // at most
inline constexpr std::uint16_t PB_FDN_LOCATIONS = 199;  // at most
inline constexpr std::size_t PB_CACHE_LOCATIONS = 250;
inline constexpr std::uint8_t PB_LISTS = 3;
inline constexpr std::array<std::uint8_t, PB_LISTS> PB_LIST_CAPACITY = {20, 10, 10};
inline constexpr std::size_t PB_ORDER_RECORD = 40;
inline constexpr std::uint8_t PB_ORDER_FREE = 0x80;
inline constexpr std::uint8_t PB_TONE_NONE = 16;
inline constexpr std::size_t PB_TONE_BYTES = 450;
inline constexpr std::uint8_t PB_SPEED_DIALS = 8;  // keys 2 to 9
inline constexpr std::uint8_t PB_MISSED_MAX = 99, PB_MISSED_NEW_MAX = 10;
inline constexpr std::uint8_t PB_OWN_NONE = 255;
inline constexpr Ucs2Char PB_INITIAL_EMPTY = 0xFFFF;

// PMM groups and settings.
inline constexpr std::uint8_t PB_GROUP_PHONE = 26, PB_GROUP_DIALLED = 21, PB_GROUP_MISSED = 22, PB_GROUP_RECEIVED = 23,
                              PB_GROUP_ORDER = 34;
inline constexpr std::int32_t PB_SETTING_MISSED = 1839, PB_SETTING_MISSED_NEW = 1840, PB_SETTING_SPEED = 1874,
                              PB_SETTING_REFS = 1879, PB_SETTING_TONES = 1883;

// UI words the store reads and writes.
inline constexpr int PB_WORD_MISSED_NOTE = 42, PB_WORD_MISSED_COUNT = 93, PB_WORD_SIM_STATE = 100,
                     PB_WORD_FDN_STATE = 125, PB_WORD_TONE = 182;

// What the store asks of others; unset entries do nothing or accept.
struct PbStoreHooks {
  // The dialler's number check for calls put on the lists (680, 681).
  bool (*number_check)(const char* number) = nullptr;
  void (*idle_digits_clear)() = nullptr;
  // The status note of an empty list (the phonebook application's).
  void (*status_note)(std::uint8_t status) = nullptr;
};
void pb_store_hooks_set(const PbStoreHooks& hooks);

// Start-up: counters read, order records loaded (missing ones made empty and stored), the
// phone memory's caches built, the SIM sizes read.
void pb_store_start();
void pb_sim_sizes_read();
// The SIM server's key reports at its phonebook start: fills the SIM and FDN caches.
void pb_sim_key_set(std::size_t record, const std::uint16_t name[4], const char number[2]);
void pb_fdn_key_set(std::size_t record, const std::uint16_t name[4], const char number[2]);

std::uint16_t pb_last_location(std::uint8_t memory);
std::uint16_t pb_first_location(std::uint8_t memory);
bool pb_location_invalid(std::uint8_t memory, std::uint16_t location);
std::uint8_t pb_memory_available(std::uint8_t memory);
std::uint8_t pb_sim_name_length();  // the SIM phonebook's name field (16 when not reported)
std::uint8_t pb_fdn_name_length();
std::uint8_t pb_own_number_name_length();

// Buffers: number PB_NUMBER_CHARS characters, name PB_NAME_CHARS.
std::uint8_t pb_entry_read(std::uint8_t memory, std::uint16_t location, char* number, Ucs2Char* name);
std::uint8_t pb_memory_read(std::uint8_t memory, std::uint16_t location, char* number, Ucs2Char* name);
std::uint8_t pb_entry_write(std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name);
std::uint8_t pb_entry_store(std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name);
std::uint8_t pb_memory_write(std::uint8_t memory, std::uint16_t location, const char* number,
                             const std::uint8_t name_field[PB_NAME_FIELD]);
// A SIM name field's type mark dropped when the name fills the whole field.
void pb_sim_name_type_strip(std::uint8_t* field, std::size_t length);

std::uint8_t pb_location_state(std::uint8_t memory, std::uint16_t location);
std::uint8_t pb_free_location_first(std::uint8_t memory, std::uint16_t* location);
std::uint8_t pb_free_location_step(std::uint8_t direction, std::uint8_t memory, std::uint16_t* location);
std::uint16_t pb_location_next(std::uint8_t memory, std::uint16_t location);
std::uint16_t pb_location_prev(std::uint8_t memory, std::uint16_t location);
std::uint8_t pb_location_step(std::uint8_t direction, std::uint8_t memory, std::uint16_t* location, char* number,
                              Ucs2Char* name);
std::uint16_t pb_count_used(std::uint8_t memory);
std::uint16_t pb_count_empty(std::uint8_t memory);
bool pb_memory_has_entries(std::uint8_t memory);

// Own numbers (memory 7) by index.
std::uint8_t pb_own_number_read(std::uint8_t index, char* number, Ucs2Char* name);
std::uint8_t pb_own_number_write(std::uint8_t index, const char* number, const Ucs2Char* name);
void pb_own_numbers_count(std::uint8_t* empty, std::uint8_t* used);
std::uint8_t pb_own_number_free();
std::uint8_t pb_own_number_next(std::uint8_t from);
std::uint8_t pb_own_number_prev(std::uint8_t from);

// Lists 4, 5, 6.
void pb_dialled_add(const char* number, const Ucs2Char* name);
void pb_received_add(const char* number, const Ucs2Char* name);
void pb_missed_add(const char* number, const Ucs2Char* name);
std::uint8_t pb_list_find(std::uint8_t list, const char* number, const Ucs2Char* name, std::uint8_t* position);
void pb_list_remove(std::uint8_t list, std::uint8_t slot);
void pb_list_clear(std::uint8_t memory);
void pb_lists_clear_all();
std::uint8_t pb_list_oldest_slot(std::uint8_t list);
std::uint8_t pb_list_position(std::uint8_t list);
std::uint8_t pb_list_count(std::uint8_t list);
std::int32_t pb_list_last_time(std::uint8_t list);
bool pb_list_full(std::uint8_t list);
// The slot at a position of the order (most recent first); 0xFF past the used part.
std::uint8_t pb_list_slot_at(std::uint8_t list, std::uint8_t position);
void pb_list_open(std::uint8_t list, std::uint8_t view);
void pb_missed_seen();
void pb_missed_count_increment();
void pb_missed_count_save();
void pb_missed_new_increment();
void pb_missed_count_reset();
std::uint8_t pb_missed_count();
std::uint8_t pb_missed_new_count();

// Tones, speed dials.
void pb_tone_read(std::uint8_t memory, std::uint16_t location);
void pb_tone_write(std::uint8_t memory, std::uint16_t location, std::uint8_t value);
void pb_tones_clear(std::uint8_t kind);
void pb_speed_dials_unlink(std::uint8_t memory, std::uint16_t location);
// Key 2..9: {memory, location}; {0, 0} unset.
bool pb_speed_dial_get(std::uint8_t key, std::uint8_t* memory, std::uint8_t* location);
bool pb_speed_dial_set(std::uint8_t key, std::uint8_t memory, std::uint8_t location);

// Caches (memories 1-3; location from 1).
void pb_cache_build(std::uint8_t memory);
void pb_cache_update(std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name);
const Ucs2Char* pb_cache_initials(std::uint8_t memory, std::uint16_t location);  // 4 characters
const char* pb_cache_digits(std::uint8_t memory, std::uint16_t location);        // 2 characters
// Memories 1 and 2: the 4-character sort key in the code page, zero-ended, filled on first use.
const std::uint8_t* pb_sort_key(std::uint8_t memory, std::uint16_t location);
void pb_sort_keys_clear();

// The store's events from the routers: 670, 671, 680-684 with their arguments.
void pb_store_request(std::uint16_t code, std::uintptr_t a, std::uintptr_t b);
// Tests: every state forgotten (hooks too).
void pb_store_reset();
