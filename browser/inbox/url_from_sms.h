// URLFromSMS (object 98): URLs found in ordinary short messages become bookmarks. The MMI's
// broadcasts ask it to add one, to list the bookmarks and to update one; each answer is a UI
// event. MMI task only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::uint8_t URL_FROM_SMS_ID = 98;
// Broadcasts: a = UrlFromSmsRecord (add), nothing (list), a = index, b = record (update).
inline constexpr std::uint16_t URLSMS_ADD = 6868;
inline constexpr std::uint16_t URLSMS_LIST = 6869;
inline constexpr std::uint16_t URLSMS_UPDATE = 6873;
// Answers (UI events): (0, result), (0, count, list), (0, result).
inline constexpr std::uint16_t URLSMS_ADDED = 6866;
inline constexpr std::uint16_t URLSMS_LISTED = 6870;
inline constexpr std::uint16_t URLSMS_UPDATED = 6871;

// Phone heap, taken over by the receiver with both texts.
struct UrlFromSmsRecord {
  Ucs2Char* url;
  Ucs2Char* title;
};
// One row of the list; the array ends with {null, 0} and owns the labels.
struct UrlFromSmsEntry {
  Ucs2Char* label;
  std::uint16_t index;
};
void url_from_sms_list_free(UrlFromSmsEntry* list);

int url_from_sms_create(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
