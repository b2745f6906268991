// The text editor's predictive input: starts the predictive text kit (port/t9_kit.h) on the
// language's word database from the package's 'LDB\0' chunk, hands it the keys, copies its
// text back into the editor, offers its candidates and keeps the user's own words in
// persistent group 104 record 0. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/input/text_editor.h"
#include "platform/lib/ucs2.h"

// Predictive states.
inline constexpr std::uint8_t T9_STATE_ON = 1;
inline constexpr std::uint8_t T9_STATE_OFF = 2;
inline constexpr std::uint8_t T9_STATE_RESUME = 5;  // a spelled word went in: the editor opens again
inline constexpr std::uint8_t T9_STATE_SPELL = 6;
inline constexpr std::uint8_t T9_STATE_LIST = 8;
// The case of the predictive text.
inline constexpr std::uint8_t T9_CASE_SENTENCE = 1, T9_CASE_LOWER = 2, T9_CASE_UPPER = 3;
// The predictive modes of the editor.
inline constexpr std::uint8_t EDITOR_MODE_T9_SENTENCE = 32;
inline constexpr std::uint8_t EDITOR_MODE_T9_LOWER = 33;

inline constexpr int UI_WORD_T9_LANGUAGE = 30;  // the predictive language, 0 off
inline constexpr std::uint8_t T9_USER_GROUP = 104;
inline constexpr std::uint16_t T9_USER_INDEX = 0;
inline constexpr std::uint16_t T9_CASE_TIMER = 115;
inline constexpr std::uint16_t T9_CASE_TICKS = 16;
inline constexpr std::uint16_t T9_CASE_TIMER_EVENT = 1460;

// Texts of the options and their notes.
inline constexpr std::uint16_t T9_TEXT_DICTIONARY = 1630;
inline constexpr std::uint16_t T9_TEXT_OFF = 1631;
inline constexpr std::uint16_t T9_TEXT_MATCHES = 1632;
inline constexpr std::uint16_t T9_TEXT_SPELL = 1633;
inline constexpr std::uint16_t T9_TEXT_SYMBOL = 1634;
inline constexpr std::uint16_t T9_TEXT_ON_NOTE = 1635;
inline constexpr std::uint16_t T9_TEXT_OFF_NOTE = 1636;

// Candidate list entries: the inline mark, the word (at most 32 characters), a value.
inline constexpr std::size_t T9_LIST_MAX = 20;
inline constexpr std::size_t T9_ENTRY_CHARS = 33;
struct T9CandidateEntry {
  Ucs2Char mark;  // 0xFF04
  std::array<Ucs2Char, T9_ENTRY_CHARS> word;
  std::uint32_t value;
};

struct T9LanguageRow {
  std::uint8_t ui_language;
  std::uint16_t kit_id;  // with the variant bits
};
inline constexpr std::size_t T9_LANGUAGES = 31;
extern const std::array<T9LanguageRow, T9_LANGUAGES> T9LanguageTable;

// The package's database record of a UI language; null without one.
const std::uint8_t* t9_database_record(std::uint16_t ui_language);

// Editor open: 0 predictive input is on, 2 plain input, 3 nothing to do (already on).
std::uint8_t t9_start(EditorDescriptor* descriptor, const Ucs2Char* text, std::uint16_t cursor);
void t9_stop();
std::uint8_t t9_state();
bool t9_is_on();
// The kit's language id with its variant bits, also while a word is spelled in; 0 without a kit.
std::uint16_t t9_kit_language();
inline constexpr std::uint16_t T9_KIT_HEBREW = 13, T9_KIT_ARABIC = 1;
// Whether the kit takes this key (multi-tap then leaves it alone).
bool t9_takes_key(std::uint8_t key);
// Before the editor's own handling: the event, or 220 when the kit took it.
std::uint16_t t9_event_filter(std::uint16_t code);
// Keys 2-9, 10 (the blank), 12 (the next candidate), 18 (clear), 23-26 (cursor).
void t9_key(std::uint8_t key);
// The editor's "?" (63) and "@" (64) requests: the predictive mode after them.
std::uint8_t t9_case_set(std::uint8_t request);
// The case key's next mode from a predictive or a plain mode.
std::uint8_t t9_case_key(std::uint8_t mode);

// Text exchange with the editor.
void t9_text_set(const Ucs2Char* text, std::uint16_t cursor);
bool t9_char(Ucs2Char c);          // a character typed (closes the word); false when full
bool t9_replace_last(Ucs2Char c);  // the character before the cursor
void t9_cursor(std::uint16_t position);
void t9_text_copy_back();
std::uint16_t t9_text_export(Ucs2Char* out, std::uint16_t room);

// The word being built: its start and length (0 when none).
std::uint16_t t9_word_start();
std::uint16_t t9_word_length();
std::uint16_t t9_candidate_count();
// Up to 20 candidates of the word being built, its number of them.
std::size_t t9_candidates_build();
const std::array<T9CandidateEntry, T9_LIST_MAX>& t9_candidates();

// The options: the editor's entries added to the application's options list (run-time list
// `list`), and their events (lists 39 and 40); the event, a replacement or 220.
void editor_options_add(std::uint8_t list);
std::uint16_t t9_options_event(std::uint16_t code);
// Candidate k of the word being built is shown.
void t9_candidate_choose(std::size_t k);

// The editor opens while a word is spelled in (plain input), or again after it (the kit's
// text with the word comes back); answers whether the open is one of these.
bool t9_editor_opens(Ucs2Char* text, const EditorDescriptor* descriptor);
// The editor closes: the kit stops unless a word is being spelled in.
void t9_editor_closes();

// A new word spelled in: the open word goes, the word takes its place and joins the user
// words (saved at once); false when it does not fit or has a character no key carries.
bool t9_spell_in(const Ucs2Char* word, std::uint16_t n);

// Where the user words live: group 104 record 0 by default; tests put a store of their own.
struct T9Storage {
  bool (*read)(std::uint8_t* record, std::size_t n);
  bool (*write)(const std::uint8_t* record, std::size_t n);  // false: not taken, try again later
};
void t9_storage_set(const T9Storage* storage);  // null: the persistent memory manager
// A save the store could not take yet, again (each UI event).
void t9_save_retry();
// The user words as last loaded or saved (tests).
const std::uint8_t* t9_user_words();

void t9_reset();
