// The suite record built from a JAD and a JAR's manifest, dotted version numbers and the
// decimal writer of the suite texts. UI task and Java task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t SUITE_LINE_CHARS = 512;
inline constexpr std::size_t SUITE_LINES_MAX = 65535;
inline constexpr int SUITE_MIDLETS_MAX = 15;
// A "MIDlet-Data-Size" value text longer than this gives 0.
inline constexpr std::size_t SUITE_DATA_SIZE_DIGITS = 6;

// Each array holds its limit in characters and a terminator; the rest stays zero.
struct SuiteRecord {
  std::array<char16_t, 36> name;
  std::array<char16_t, 16> version;
  std::array<char16_t, 42> vendor;
  std::int32_t jar_size;
  std::int32_t data_size;
  std::array<char16_t, 255> jar_url;
  std::array<char16_t, 16> profile;
  std::array<char16_t, 16> configuration;
  std::array<char16_t, 255> jad_url;
  std::array<char16_t, 255> install_notify;
  std::uint8_t midlet_count;
  std::uint8_t from_jar;
  std::uint8_t install_kind;
  std::int32_t is_game;
};
inline constexpr std::size_t SUITE_NAME_COPY = 35, SUITE_VERSION_COPY = 15, SUITE_VENDOR_COPY = 40,
                             SUITE_URL_COPY = 254, SUITE_PROFILE_COPY = 15;

inline constexpr int SUITE_MODE_JAD = 0;
inline constexpr int SUITE_MODE_MANIFEST = 1;
inline constexpr int SUITE_PARSE_OK = 0;
inline constexpr int SUITE_PARSE_INCOMPLETE = -1;
inline constexpr int SUITE_PARSE_SYNTAX = -2;

// text is zero-terminated UCS-2 (or ends at its size); record is zero-filled first.
int suite_descriptor_parse(const std::u16string& text, int mode, SuiteRecord* record);
// The record of a suite from its JAD, its JAR or both (either may be null); 0 or -1.
int suite_record_build(const std::uint8_t* jad, std::size_t jad_length, const std::uint8_t* jar,
                       std::size_t jar_length, SuiteRecord* record);

// 8-bit version texts; length -1 reads up to the terminator.
int version_valid(const char* text, long length);
int version_parse(const char* text, long length, int* major, int* minor, int* micro);
int version_compare(const char* a, long length_a, const char* b, long length_b);

// '-' first for negatives, then the digits and a terminator; out holds 12 characters.
void int_to_decimal(std::int32_t value, char16_t* out);
