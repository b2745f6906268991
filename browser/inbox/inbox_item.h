// A service indication as the push dispatcher decodes it, the inbox stores it and the inbox
// application shows it. MMI task only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

// Zero fields mean absent; a year of 0 marks the whole date absent.
struct InboxDate {
  std::uint8_t day;
  std::uint8_t month;
  std::uint16_t year;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
};

// SI action tokens; 0 means "not stored".
enum : std::uint8_t {
  SI_ACTION_NONE_STORED = 0,
  SI_ACTION_SIGNAL_NONE = 5,
  SI_ACTION_SIGNAL_LOW = 6,
  SI_ACTION_SIGNAL_MEDIUM = 7,
  SI_ACTION_SIGNAL_HIGH = 8,
  SI_ACTION_DELETE = 9,
};

inline constexpr std::uint16_t SI_HREF_MAX = 255;
inline constexpr std::uint16_t SI_TEXT_MAX = 160;
inline constexpr std::uint16_t SI_ID_MAX = 255;

// The strings are phone-heap blocks the item owns; null when absent.
struct InboxItem {
  std::uint16_t index;  // the record (or, in a list, the next one)
  std::uint8_t unread;
  std::uint8_t action;
  InboxDate expires;
  InboxDate created;
  Ucs2Char* href;
  Ucs2Char* si_id;
  Ucs2Char* text;
};

InboxItem* inbox_item_new();
// Frees the strings and the item.
void inbox_item_free(InboxItem* item);
void inbox_item_clear_strings(InboxItem* item);
InboxItem* inbox_item_copy(const InboxItem& item);

bool inbox_date_present(const InboxDate& d);
// Year at most 9999, month 1..12, day within the month (leap years counted), 23:59:59 at most.
bool inbox_date_valid(const InboxDate& d);
// <0, 0, >0 field by field from year to second.
int inbox_date_compare(const InboxDate& a, const InboxDate& b);
// Seconds since 1 January 1970 and back (dates from 1970 on).
std::int64_t inbox_date_seconds(const InboxDate& d);
InboxDate inbox_date_from_seconds(std::int64_t seconds);

// The decoder of "application/vnd.wap.sic": true when the document is well formed; *out then
// holds the indication (action 7 when it names none). Traces each step.
bool si_decode(const std::uint8_t* document, std::uint32_t length, InboxItem* out);
