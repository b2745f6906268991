/*
 * Creates, copies and frees inbox items, whose three strings are separate heap blocks, and does
 * the calendar arithmetic on their dates. A copy duplicates each string, so original and copy can
 * be freed independently. Validation and comparison work on the date fields directly, while
 * conversion to and from seconds goes through a day count with years that start in March.
 */
#include "browser/inbox/inbox_item.h"

#include <cstring>

#include "platform/kernel/os_mem.h"

namespace {

Ucs2Char* copy_text(const Ucs2Char* t) {
  if (!t) return nullptr;
  const std::size_t n = ucs2_strlen(t);
  auto* c = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  std::memcpy(c, t, (n + 1) * sizeof(Ucs2Char));
  return c;
}

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in(unsigned month, unsigned year) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, which puts the leap day at the end
  // of the counted year. For 1 January 1970, y becomes 1969, era 4, yoe 369, doy 306 and doe
  // 135080, so the result is 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

InboxItem* inbox_item_new() {
  auto* i = static_cast<InboxItem*>(os_mem_alloc(sizeof(InboxItem)));
  *i = InboxItem{};
  return i;
}

void inbox_item_clear_strings(InboxItem* item) {
  os_mem_free(item->href);
  os_mem_free(item->si_id);
  os_mem_free(item->text);
  // Cleared pointers keep a later inbox_item_free from releasing the same blocks twice.
  item->href = item->si_id = item->text = nullptr;
}

void inbox_item_free(InboxItem* item) {
  if (!item) return;
  inbox_item_clear_strings(item);
  os_mem_free(item);
}

InboxItem* inbox_item_copy(const InboxItem& item) {
  InboxItem* c = inbox_item_new();
  *c = item;
  // The assignment above left c pointing at the source's strings, so all three must be replaced
  // before either item is freed.
  c->href = copy_text(item.href);
  c->si_id = copy_text(item.si_id);
  c->text = copy_text(item.text);
  return c;
}

bool inbox_date_present(const InboxDate& d) { return d.year != 0; }

bool inbox_date_valid(const InboxDate& d) {
  if (d.year > 9999 || d.month < 1 || d.month > 12) return false;
  if (d.day < 1 || d.day > days_in(d.month, d.year)) return false;
  return d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

int inbox_date_compare(const InboxDate& a, const InboxDate& b) {
  const int fa[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int fb[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i)
    if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
  return 0;
}

std::int64_t inbox_date_seconds(const InboxDate& d) {
  // A month outside 1..12 counts as January and a day of 0 as the first, so partly filled dates
  // still convert.
  const unsigned m = d.month >= 1 && d.month <= 12 ? d.month : 1;
  const unsigned day = d.day ? d.day : 1;
  return days_from_civil(d.year, m, day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
}

InboxDate inbox_date_from_seconds(std::int64_t seconds) {
  // Rounds down for negative input: -1 gives z = -1 and rest = 86399.
  std::int64_t z = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t rest = seconds - z * 86400;
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  InboxDate out{};
  out.year = static_cast<std::uint16_t>(y);
  out.month = static_cast<std::uint8_t>(m);
  out.day = static_cast<std::uint8_t>(d);
  out.hour = static_cast<std::uint8_t>(rest / 3600);
  out.minute = static_cast<std::uint8_t>(rest / 60 % 60);
  out.second = static_cast<std::uint8_t>(rest % 60);
  return out;
}
