// Voice tags: the table of variable 1879 that links up to eight tags to phonebook entries, its
// clean-up when another SIM is inserted, and voice dialling. The voice engine is not part of
// this handset: its requests do nothing, so its result events never come. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::int32_t VTAG_VAR = 1879;
inline constexpr std::size_t VTAG_SLOTS = 8;
inline constexpr std::size_t VTAG_FINGERPRINT_BYTES = 8;
inline constexpr std::size_t VTAG_TABLE_BYTES = VTAG_FINGERPRINT_BYTES + 2 * VTAG_SLOTS;  // 24
inline constexpr std::uint8_t VTAG_MEMORY_PHONE = 1;
inline constexpr std::uint8_t VTAG_MEMORY_SIM = 2;
inline constexpr std::uint16_t VTAG_TEXT_NO_TAGS = 1664;
inline constexpr std::uint16_t VTAG_TEXT_NO_SERVICE = 1109;
inline constexpr std::uint16_t VTAG_TEXT_LISTEN = 1673;
inline constexpr std::uint16_t VTAG_TEXT_FAILED = 1675;

inline constexpr std::size_t VTAG_NUMBER_CHARS = 31;
inline constexpr std::size_t VTAG_NAME_CHARS = 18;
inline constexpr std::uint8_t VTAG_LIST = 38;
inline constexpr std::uint16_t VTAG_EVENT_ITEM = 6843;

using VoiceTagTable = std::array<std::uint8_t, VTAG_TABLE_BYTES>;

// The byte offset of slot k's reference (memory, then location).
constexpr std::size_t vtag_ref_at(std::size_t slot) { return VTAG_FINGERPRINT_BYTES + 2 * slot; }
bool vtag_slot_used(const VoiceTagTable& table, std::size_t slot);
bool vtag_exists(const VoiceTagTable& table, std::uint8_t memory, std::uint8_t location);
// The slot holding the entry, or VTAG_SLOTS.
std::size_t vtag_slot_find(const VoiceTagTable& table, std::uint8_t memory, std::uint8_t location);
// The first slot whose memory byte is neither 1 nor 2, or VTAG_SLOTS.
std::size_t vtag_free_slot(const VoiceTagTable& table);
void vtag_ref_clear(VoiceTagTable* table, std::size_t slot);
// Reads and writes variable 1879; an unreadable table reads as all slots free.
VoiceTagTable vtag_table_read();
bool vtag_table_write(const VoiceTagTable& table);
bool vtag_any();

// What the voice tags reach outside; unset, nothing is there.
struct VoiceTagHooks {
  // The inserted SIM's fingerprint; false when the IMSI cannot be read.
  bool (*sim_fingerprint)(std::uint8_t* out) = nullptr;
  // The voice engine's request {0, x}, or the stop request (stop true). The engine is not part
  // of this handset: unset, a request does nothing.
  void (*engine_request)(bool stop, std::uint8_t x) = nullptr;
  // A phonebook entry: the number (8-bit, VTAG_NUMBER_CHARS with the terminator) and the name
  // (UCS-2, VTAG_NAME_CHARS with the terminator); false when it cannot be read.
  bool (*entry_read)(std::uint8_t memory, std::uint8_t location, char* number, Ucs2Char* name) = nullptr;
  // The number the dial event that follows dials (the calls' dialling buffer).
  void (*dial_number_set)(const char* number) = nullptr;
};
void voice_tag_hooks_set(const VoiceTagHooks& hooks);

// Another SIM drops the SIM-memory references (and asks the engine to delete their tags).
void vtag_sim_check();

// Fills run-time list 38 (emptied first) with the tagged entries that can be read: the name,
// or the number when the name is empty; the value is the slot. The soft keys follow the mode.
void vtag_list_build(const VoiceTagTable& table, std::uint8_t mode);
// Frees the items' texts, removes them and deletes the list.
void dyn_list_release(std::uint8_t list);

// The engine's result record: byte 1 the tag number, byte 2 the status (the receiver frees it).
inline constexpr std::uint16_t VTAG_EVENT_RECOGNISED = 6839;
inline constexpr std::uint16_t VTAG_EVENT_PLAYED = 6840;
inline constexpr std::uint16_t VTAG_EVENT_AGAIN = 6836;
inline constexpr std::uint16_t VTAG_EVENT_DIAL = 1010;

// Application 188, voice dialling, and application 191, the list of tagged entries.
inline constexpr std::uint16_t APPL_VOICE_DIAL = 188;
inline constexpr std::uint16_t APPL_VOICE_TAG_ADD = 189;
inline constexpr std::uint16_t APPL_VOICE_TAG = 190;
inline constexpr std::uint16_t APPL_VOICE_TAG_LIST = 191;
std::uint16_t voice_dial_handler(std::uint16_t code);
std::uint16_t voice_tag_list_handler(std::uint16_t code);
// Applications 189, a tag for an entry, and 190, the tag of an entry (play, change, delete);
// both are started with the entry's memory and location.
std::uint16_t voice_tag_add_handler(std::uint16_t code);
std::uint16_t voice_tag_handler(std::uint16_t code);
void voice_tags_install();
