#include "mmi/apps/phonebook/pb_recall.h"

#include <array>
#include <cstring>

#include "mmi/apps/location_recall.h"
#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "platform/lib/ucs2.h"

namespace {

// The entry last read for the recall: its memory and location label, the label also as an
// inline text reference for a note.
std::uint8_t g_memory = 0;
std::array<char, 4> g_label{};
std::array<std::uint8_t, 2 + 2 * 4> g_label_ref{};

const void* label_ref() {
  g_label_ref.fill(0);
  g_label_ref[0] = 4;
  g_label_ref[1] = 0xFF;
  for (std::size_t i = 0; i < 3 && g_label[i] != 0; ++i) g_label_ref[2 + 2 * i] = static_cast<std::uint8_t>(g_label[i]);
  return g_label_ref.data();
}

std::uint8_t entry_into(std::uint8_t status, std::uint8_t memory, const char* number, const Ucs2Char* name,
                        PbLocationRecord* record) {
  g_memory = memory;
  std::strncpy(reinterpret_cast<char*>(record->number.data()), number, record->number.size() - 1);
  ucs2_strncpy(record->name.data(), name, static_cast<std::uint16_t>(record->name.size() - 1));
  record->memory = memory;
  record->flag = 0;
  return status;
}

std::uint8_t recall_entry_read(std::uint8_t memory, std::uint16_t location, PbLocationRecord* record) {
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  std::uint8_t status = pb_entry_read(memory, location, number, name);
  // A SIM name cut to fit is still the entry.
  if (status == PB_SIM_TOO_LONG) status = PB_OK;
  pb_location_label(memory, location, g_label.data());
  return entry_into(status, memory, number, name, record);
}

std::uint8_t recall_location_read(PbLocationRecord* record) {
  // The digits come with the "#" that ended them.
  char digits[PB_NUMBER_CHARS] = {};
  const char* typed = reinterpret_cast<const char*>(record->digits);
  for (std::size_t i = 0; typed != nullptr && i + 1 < sizeof digits && typed[i] >= '0' && typed[i] <= '9'; ++i)
    digits[i] = typed[i];
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
  const std::uint8_t status = pb_typed_location_read(digits, &memory, &location, number, name);
  if (location != 0) pb_location_label(memory, location, g_label.data());
  return entry_into(status, memory, number, name, record);
}

bool recall_speed_dial(std::uint8_t key, std::uint8_t* memory, std::uint16_t* location) {
  g_memory = 0;
  std::uint8_t l = 0;
  if (!pb_speed_dial_get(key, memory, &l) || *memory == 0) return false;
  *location = l;
  return true;
}

void recall_status_note(std::uint8_t status, PbLocationRecord* record) {
  record->number[0] = 0;
  pb_status_note(0, status, g_memory);
}

}  // namespace

std::uint8_t pb_typed_location_read(const char* digits, std::uint8_t* memory, std::uint16_t* location,
                                    char number[PB_NUMBER_CHARS], Ucs2Char name[PB_NAME_CHARS]) {
  number[0] = 0;
  name[0] = 0;
  // Memory 10: the SIM's locations, whichever memory the phonebook shows.
  if (pb_location_code_parse(digits, PB_MEM_ONLY + PB_MEM_SIM, memory, location) != PB_OK || *location == 0) {
    *location = 0;
    return PB_OUT_OF_RANGE;
  }
  const std::uint8_t status = pb_entry_read(*memory, *location, number, name);
  return status == PB_SIM_TOO_LONG ? PB_OK : status;
}

std::uint16_t pb_post_dial_location(const char* text, char* number, std::size_t capacity) {
  constexpr std::uint16_t kUnreadable = 743, kEmpty = 1107, kNoNumber = 1257, kBadLocation = 1253;
  number[0] = 0;
  char found[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  if (text[0] >= '2' && text[0] <= '9' && text[1] == 0) {
    std::uint8_t memory = 0, location = 0;
    if (!pb_speed_dial_get(static_cast<std::uint8_t>(text[0] - '0'), &memory, &location) || memory == 0)
      return kUnreadable;
    const std::uint8_t status = pb_entry_read(memory, location, found, name);
    if (status == PB_ENTRY_EMPTY) return kEmpty;
    if (status != PB_OK && status != PB_SIM_TOO_LONG) return kUnreadable;
    if (found[0] == 0) return kNoNumber;
  } else {
    // '#', '*', another '+' or more than three characters name no location.
    std::uint8_t memory = 0;
    std::uint16_t location = 0;
    if (pb_typed_location_read(text, &memory, &location, found, name) != PB_OK || found[0] == 0) return kBadLocation;
  }
  if (std::strlen(found) >= capacity) return kBadLocation;
  std::strcpy(number, found);
  return 0;
}

namespace {

// The digits of a location typed to be dialled, without its final "#"; false when the text
// cannot be one.
bool dial_location_digits(const char* text, char digits[4]) {
  const std::size_t n = text != nullptr ? strnlen(text, 5) : 0;
  const std::size_t count = n > 0 && text[n - 1] == '#' ? n - 1 : n;
  if (count == 0 || count > 3) return false;
  std::memcpy(digits, text, count);
  digits[count] = 0;
  return true;
}

}  // namespace

std::uint8_t pb_dial_location_parse(const char* text) {
  char digits[4] = {};
  if (!dial_location_digits(text, digits)) return PB_LOCATION_TEXT_BAD;
  if (digits[0] >= '2' && digits[0] <= '9' && digits[1] == 0) return PB_OK;
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
  if (pb_location_code_parse(digits, PB_MEM_ONLY + PB_MEM_SIM, &memory, &location) != PB_OK || location == 0 ||
      pb_location_invalid(memory, location))
    return PB_LOCATION_TEXT_BAD;
  return PB_OK;
}

bool pb_dial_location_number(const char* text, char* number, std::size_t capacity) {
  number[0] = 0;
  char digits[4] = {};
  return dial_location_digits(text, digits) && pb_post_dial_location(digits, number, capacity) == 0;
}

void pb_location_recall_wire() {
  g_memory = 0;
  g_label.fill(0);
  LocationRecallHooks hooks;
  hooks.pb_location_read = recall_location_read;
  hooks.speed_dial_get = recall_speed_dial;
  hooks.pb_entry_read = recall_entry_read;
  hooks.location_label = label_ref;
  hooks.pb_status_note = recall_status_note;
  location_recall_hooks_set(hooks);
}
