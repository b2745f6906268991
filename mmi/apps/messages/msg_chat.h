// The chat: the partner's number (application 224), the nickname (225) and the chat screen
// (223) where lines go out as "nickname: text" and the partner's texts, taken out of the
// message flow by the arrival's chat reply check, join a history kept in persistent group
// 127 for the next chat with the same partner. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t CHAT_GROUP = 127;
// Record 0: the history's partner address (its first 12 bytes); record 1: the history, the
// inline mark (bytes 4, 255) and 601 characters little-endian, the last always the end.
inline constexpr std::size_t CHAT_PARTNER_RECORD = 22, CHAT_HISTORY_RECORD = 1204;
inline constexpr std::size_t CHAT_HISTORY_BYTES = 1200;  // text, without the end
inline constexpr std::size_t CHAT_HISTORY_CHARS = CHAT_HISTORY_BYTES / 2 + 1;
inline constexpr std::size_t CHAT_ADDRESS = 12;
inline constexpr std::size_t CHAT_LINE_CHARS = 160;     // the edit buffer, without the end
inline constexpr std::size_t CHAT_NICK_CHARS = 18;
inline constexpr std::uint16_t CHAT_NICK_SETTING = 1854;  // 38 bytes: 19 characters little-endian
inline constexpr std::size_t CHAT_NICK_BYTES = 38;

// History lines: '>' received, '<' sent, each ended by a line feed; form 2 is the nickname
// prefix (the text, a colon and a blank).
inline constexpr std::uint8_t CHAT_RECEIVED = 0, CHAT_SENT = 1, CHAT_PREFIX = 2;
// The line goes in front of what buffer holds; what no longer fits falls off the end, and the
// last of the size / 2 characters is always the end.
void chat_history_insert(Ucs2Char* buffer, const Ucs2Char* text, std::size_t size_bytes, std::uint8_t form);
// The 252-byte submit record of a chat line (zero-filled here).
void chat_submit_build(std::uint8_t* record, const std::uint8_t* centre, const std::uint8_t* partner,
                       std::uint8_t dcs);

struct QueryDescriptor;
struct ChatHooks {
  // The partner's number query with the phonebook's name list attached (the buffer holds
  // MSG_ADDRESS_TEXT); unset: a plain number query.
  void (*number_query_open)(std::uint8_t* number, const QueryDescriptor* query) = nullptr;
};
void chat_hooks_set(const ChatHooks& hooks);

std::uint16_t chat_number_appl(std::uint16_t code);
std::uint16_t chat_nickname_appl(std::uint16_t code);
std::uint16_t chat_appl(std::uint16_t code);

// A text from the partner while the chat screen is covered: the alert, a received line; the
// text (phone heap) is released.
void chat_reply_store(Ucs2Char* text);
// The nickname (loaded from its setting on first use).
const Ucs2Char* chat_nickname_get();
// Restoring the factory settings: the setting written as zeros.
void chat_nickname_reset();
// The partner's number as text while a chat is open, else null (the chat reply check).
const char* chat_partner_number();

// Tests.
const Ucs2Char* chat_history_text();
Ucs2Char* chat_line_text();
void chat_reset();
