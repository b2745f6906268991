// The predictive text kit: keeps its own copy of the text being edited and proposes the
// words of the key sequence typed, from the user's own words and a language's word database
// (tools/worddb writes the format; the kit reads it only through the caller's read callback).
// One request entry: the caller fills a request record and hands it with its context.
//
// The word being built is a key sequence (keys 2 to 9). Its candidates are the user words
// with that sequence, most recent first, then the database's words in its own order, each in
// the case the caller set (sentence: a capital first letter; lower: as stored; upper: all
// capitals). A sequence no word has is shown as the start of the first longer word it
// begins, else by the keys' first letters; such a key answers T9_STATUS_UNKNOWN, and the
// caller has the word spelled in: its characters go in as code 4 and code 3/21 adds it to
// the user words. Nothing is ever written past the context's maximum.
//
// Caller's thread only (the UI task).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Requests (code, parameter).
inline constexpr std::uint16_t T9_REQ_START = 1;
inline constexpr std::uint16_t T9_REQ_STOP = 2;
inline constexpr std::uint16_t T9_REQ_ACTION = 3;
inline constexpr std::uint16_t T9_REQ_CHAR = 4;      // parameter 2-9 a key, 32 and above a character
inline constexpr std::uint16_t T9_REQ_SETTING = 5;
inline constexpr std::uint16_t T9_REQ_CLEAR = 7;     // parameter 22: empty the text
inline constexpr std::uint16_t T9_REQ_CURSOR = 11;   // parameter a T9_CURSOR_* kind, position in `value`
inline constexpr std::uint16_t T9_REQ_LANGUAGE = 16;

inline constexpr std::uint16_t T9_ACTION_NEXT = 17;        // the next candidate (wrapping)
inline constexpr std::uint16_t T9_ACTION_ACCEPT = 19;      // the word, then a blank
inline constexpr std::uint16_t T9_ACTION_DELETE = 20;      // the word's last key, else the character before the cursor
inline constexpr std::uint16_t T9_ACTION_SPELL_KEEP = 21;  // the word spelled in before the cursor becomes a user word
inline constexpr std::uint16_t T9_ACTION_SPELL_DROP = 22;

inline constexpr std::uint16_t T9_SET_UPPER = 6;
inline constexpr std::uint16_t T9_SET_SENTENCE = 9;
inline constexpr std::uint16_t T9_SET_LOWER = 10;
inline constexpr std::uint16_t T9_SET_WORD_END = 14;
inline constexpr std::uint16_t T9_SET_WORD_END_BLANK = 16;

inline constexpr std::uint16_t T9_CURSOR_TO = 0;
inline constexpr std::uint16_t T9_CURSOR_LEFT = 1;
inline constexpr std::uint16_t T9_CURSOR_RIGHT = 2;

inline constexpr std::uint16_t T9_STATUS_DONE = 0;
inline constexpr std::uint16_t T9_STATUS_UNKNOWN = 6;  // no (other) word for the sequence
inline constexpr std::uint16_t T9_STATUS_REFUSED = 7;  // no room, nothing to do, or a bad request

inline constexpr std::size_t T9_WORD_MAX = 32;        // the longest word, in characters
inline constexpr std::size_t T9_CANDIDATES_MAX = 64;  // candidates the kit steps through
inline constexpr std::size_t T9_WORK_BYTES = 480;

// The user-word record: 16-bit size (0 or above 2000 read as 2000), 16-bit bytes used, 16-bit
// word count, 16-bit format mark (never 0, 15 or 0xFFFF), 4 bytes zero, then the words, newest
// first, each a length byte and its UCS-2 characters (little-endian).
inline constexpr std::size_t T9_USER_RECORD_BYTES = 2012;
inline constexpr std::size_t T9_USER_AREA_MAX = 2000;
inline constexpr std::size_t T9_USER_HEAD = 12;
inline constexpr std::uint16_t T9_USER_MARK = 0x5739;

struct T9Context;
struct T9Request;
// Copies `length` bytes of the database from `offset` into `buffer`; answers the bytes copied
// (0 for a null buffer or past the end).
using T9DatabaseRead = std::uint32_t (*)(T9Context* context, std::uint32_t offset, void* buffer, std::uint32_t length);
// A question to the caller (request 11: may the word take an apostrophe); answers 0 or 1.
using T9RequestCallback = std::uint16_t (*)(T9Context* context, T9Request* request);

struct T9Request {
  std::uint16_t code;
  std::uint16_t parameter;
  std::uint8_t byte;       // copied from the context for code 16
  std::uint32_t value;     // a flag or a position
  std::uint16_t* text;     // the context's text, for code 16
};

struct T9Context {
  std::uint16_t* text;    // maximum + 1 characters
  std::uint16_t* second;  // maximum + 1 characters: the word being built
  std::uint16_t maximum;
  std::uint16_t length;
  std::uint16_t cursor;
  std::uint16_t candidates;  // of the word being built
  std::uint16_t language;    // the kit's language id, with its variant bits
  std::uint16_t fifteen;     // 15 while started
  std::uint8_t* user_words;  // T9_USER_RECORD_BYTES
  alignas(8) std::array<std::uint8_t, T9_WORK_BYTES> work;
  T9DatabaseRead database_read;
  T9RequestCallback request;
};

std::uint16_t t9_request(T9Request* request, T9Context* context);

// The word being built: its start in the text and its length (0 when none is open).
struct T9Word {
  std::uint16_t start;
  std::uint16_t length;
  std::uint16_t candidate;  // the one shown
};
T9Word t9_word(const T9Context* context);
// Candidate k of the word being built, as shown, into out (T9_WORD_MAX + 1); its length, 0
// when there is none.
std::size_t t9_candidate(T9Context* context, std::size_t k, std::uint16_t* out);

// Whether a user-word record holds the kit's format soundly: the mark, bytes used within the
// area and every word inside them.
bool t9_user_words_valid(const std::uint8_t* record);
// A fresh record: all zero, size 2000, the mark.
void t9_user_words_format(std::uint8_t* record);
