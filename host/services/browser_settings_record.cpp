#include "host/services/browser_settings_record.h"

#include <cstring>

std::string settings_field_get(const std::uint8_t* record, std::size_t field) {
  const char* at = reinterpret_cast<const char*>(record + settings_field_offset(field));
  return std::string(at, strnlen(at, kSettingsFieldMaxChars));
}

std::array<std::uint8_t, kSettingsRecordBytes> settings_record_make(std::uint8_t set, const SettingsTexts& texts) {
  std::array<std::uint8_t, kSettingsRecordBytes> r{};
  r[0] = set;
  for (std::size_t k = 0; k < kSettingsFields; ++k) {
    const std::size_t n = std::min(texts[k].size(), kSettingsFieldMaxChars);
    std::memcpy(&r[settings_field_offset(k)], texts[k].data(), n);
  }
  return r;
}
