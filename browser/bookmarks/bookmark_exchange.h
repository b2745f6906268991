// Single bookmarks exchanged between phones as over-the-air documents: the document written
// for a send (a WSP push PDU and its WBXML body) and read from a push, the receiver with its
// screens, and the sender that hands a document to the messaging application. MMI task only.
#pragma once

#include <cstdint>

#include "browser/bookmarks/bookmark_store.h"
#include "platform/objects/object.h"

inline constexpr char BOOKMARK_CONTENT_TYPE[] = "application/x-wap-prov.browser-bookmarks";
// Element nesting a document may use; deeper documents are refused.
inline constexpr std::uint16_t BOOKMARK_OTA_DEPTH_MAX = 64;

struct BookmarkDocument {
  std::uint8_t* bytes;  // phone heap, the holder's
  std::uint16_t length;
};

// The whole document for a send. False (nothing allocated) when a text is too long for the
// 16-bit length. Names with a character above 0xFF switch both texts to UCS-2 (big-endian).
bool bookmark_ota_encode(const Ucs2Char* url, const Ucs2Char* name, BookmarkDocument* out);
// Reads the WBXML body; on success *url and *name are new phone-heap texts (empty when the
// document has none). False on a malformed or truncated body (nothing allocated).
bool bookmark_ota_decode(const std::uint8_t* body, std::uint32_t length, Ucs2Char** url, Ucs2Char** name);

// A pushed bookmark as the push dispatcher hands it on; every block is phone heap.
struct BookmarkPush {
  std::uint8_t* body;
  std::uint8_t* headers;
  std::uint32_t body_length;
  std::uint16_t header_length;
  char* originator;  // the push's sender, null when unknown
};
BookmarkPush* bookmark_push_make(std::uint8_t* body, std::uint32_t body_length, std::uint8_t* headers,
                                 std::uint16_t header_length, const char* originator);
void bookmark_push_free(BookmarkPush* push);

// BookmarkReceiver (object 88). a = BookmarkPush (code 0), or c = the MMI's answer 1, 2, 9.
inline constexpr std::uint8_t BOOKMARK_RECEIVER_ID = 88;
inline constexpr std::uint8_t BOOKMARK_RECEIVE_UI_ID = 89;
inline constexpr std::uint32_t BOOKMARK_RX_EVENT = 0x6010;
inline constexpr std::uint32_t BOOKMARK_RX_CHOICE = 0x6036;  // a type, b kind, c value
// BOOKMARKS_RECEIVE_DONE codes, and the next state that closes the bookmarks application.
inline constexpr std::uint8_t BOOKMARK_RX_STORED = 11;
inline constexpr std::uint8_t BOOKMARK_RX_FAILED = 12;
inline constexpr std::uint8_t BOOKMARK_RX_ENDED = 13;
inline constexpr std::uint8_t BOOKMARK_RX_CLOSE = 21;
// None while one exists. The owner hears BOOKMARKS_RECEIVE_DONE and disposes it.
Object* bookmark_receiver_create(Object* owner);

// BookmarkSender (object 91): BOOKMARKS_SEND (record index) raises UI_SEND_BOOKMARK with
// (document, length, sender); the document then belongs to the messaging application.
inline constexpr std::uint8_t BOOKMARK_SENDER_ID = 91;
inline constexpr std::uint16_t UI_SEND_BOOKMARK = 5260;
Object* bookmark_sender_create();
