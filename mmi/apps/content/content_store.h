// Received content kept until the user looks at it: a table of ten decoded records with
// their senders and time stamps, the soft note of each kind, and the notification record's
// texts. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

enum ContentMessageKind : std::uint8_t {
  CONTENT_RINGING_TONE = 1,
  CONTENT_BUSINESS_CARD = 2,
  CONTENT_OPERATOR_LOGO = 3,
  CONTENT_CALENDAR_NOTE = 5,
  CONTENT_PICTURE_MESSAGE = 9,
  CONTENT_NOTIFICATION = 10,
  CONTENT_PROFILE = 11,
  CONTENT_BOOKMARK = 12,
  CONTENT_SETTINGS = 13,
};

inline constexpr std::size_t CONTENT_SLOTS = 10;
inline constexpr std::size_t CONTENT_SENDER_BYTES = 12;  // digit-counted address
inline constexpr std::size_t CONTENT_STAMP_BYTES = 7;    // service-centre time stamp
// The ringing-tone record of a received tone: {16-bit 0, 16-bit length, the OTA tone}.
inline constexpr std::size_t CONTENT_TONE_DATA = 300;
inline constexpr std::size_t CONTENT_TONE_RECORD = CONTENT_TONE_DATA + 4;

struct ContentSlot {
  std::uint8_t kind = 0;  // 0 free
  std::array<std::uint8_t, CONTENT_SENDER_BYTES> sender{};
  std::array<std::uint8_t, CONTENT_STAMP_BYTES> stamp{};
  void* record = nullptr;
};
struct ContentStoreState {
  std::array<ContentSlot, CONTENT_SLOTS> slot{};
  // The last notification record's texts (fields 1-4 and 6-8) and whether one came.
  std::array<std::array<char, 11>, 9> notification{};
  bool notification_received = false;
};
extern ContentStoreState ContentStore;

// Soft note types of the kinds, and the delete confirmations.
inline constexpr std::uint8_t SOFTNOTE_PICTURE_RECEIVED = 26, SOFTNOTE_PICTURE_DELETE = 27,
                              SOFTNOTE_PROFILE_RECEIVED = 28, SOFTNOTE_TONE_RECEIVED = 31,
                              SOFTNOTE_CARD_RECEIVED = 32, SOFTNOTE_LOGO_RECEIVED = 33,
                              SOFTNOTE_CALENDAR_RECEIVED = 34, SOFTNOTE_TONE_DELETE = 37,
                              SOFTNOTE_CARD_DELETE = 38, SOFTNOTE_LOGO_DELETE = 39,
                              SOFTNOTE_CALENDAR_DELETE = 40, SOFTNOTE_BOOKMARK_RECEIVED = 18,
                              SOFTNOTE_SETTINGS_RECEIVED = 22;

// Takes the record over (it is released when it cannot be kept). sender and stamp may be null.
void content_message_received(std::uint8_t kind, const std::uint8_t* sender, const std::uint8_t* stamp, void* record);
void content_message_store(std::uint8_t kind, const std::uint8_t* sender, const std::uint8_t* stamp, void* record,
                           bool alert, bool announce);
// The record of the lowest slot of the kind (the slot is freed) with its sender and stamp
// copied out (either may be null); null when there is none.
void* content_message_take(std::uint8_t kind, std::uint8_t* sender, std::uint8_t* stamp);
std::uint8_t content_message_count(std::uint8_t kind);
// A viewer's item put back quietly (no alert, no announcement): behind the other items of
// its kind when `behind`, so that the next look takes the next one; released when full.
void content_message_put_back(std::uint8_t kind, const std::uint8_t* sender, const std::uint8_t* stamp, void* record,
                              bool behind);
// The kind's soft note set again with its text and count (nothing for a kind without one).
void content_announce(std::uint8_t kind);
// The soft note type that announces the kind; 0 for none.
std::uint8_t content_soft_note_of(std::uint8_t kind);
// Releases a record of the kind with its parts.
void content_record_free(std::uint8_t kind, void* record);

// The event router's calls for the soft notes of received content.
void content_soft_note_chosen(std::uint8_t type);
void content_soft_note_dropped(std::uint8_t type);

// The details of a sender and time stamp (0xFF bytes: unknown) as UCS-2 in buffer (room for
// CONTENT_DETAILS_CHARS); a form feed first when asked. The length in characters.
inline constexpr std::size_t CONTENT_DETAILS_CHARS = 120;
std::size_t content_details_text(Ucs2Char* buffer, const std::uint8_t* sender, const std::uint8_t* stamp,
                                 bool leading_separator);

// What the store reaches of modules built elsewhere; unset: no names, a plain time.
inline constexpr std::size_t CONTENT_TIME_CHARS = 48;
struct ContentStoreHooks {
  // A new UCS-2 name (the caller frees it) of the number, or null.
  Ucs2Char* (*pb_name_by_number)(const char* number) = nullptr;
  // The time of a time stamp as the message lists show it, into text (CONTENT_TIME_CHARS).
  void (*msg_time_text)(const std::uint8_t* stamp, Ucs2Char* text) = nullptr;
};
void content_store_hooks_set(const ContentStoreHooks& hooks);

// A soft note's end (event 1522: type, reason) reaching the two calls above; in front of the
// routers from the first stored item on.
std::uint16_t content_soft_note_cleared(std::uint16_t code);
void content_store_install();

// Every slot released, the hooks unset (tests and power-off).
void content_store_reset();
