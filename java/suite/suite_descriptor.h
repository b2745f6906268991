// MIDlet suite descriptors: attribute look-ups in a JAD or a JAR's manifest, the manifest's
// text, a descriptor made from a manifest, and the folders suites live in. UI task and Java
// task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr std::size_t DESCRIPTOR_VALUE_CHARS = 512;
inline constexpr std::size_t DESCRIPTOR_FILE_MAX = 2048;   // a JAD file read by descriptor_from_file
inline constexpr std::size_t DESCRIPTOR_TEXT_MAX = 32766;  // the largest text that can be decoded
inline constexpr std::size_t SUITE_NAME_CHARS = 35;
inline constexpr std::size_t SUITE_JAR_MAX = 102400;

inline constexpr const char16_t* SUITE_ROOT_APPS = u"/PMM/Java/MyApps";
inline constexpr const char16_t* SUITE_ROOT_GAMES = u"/PMM/Java/JavaGames";

// A descriptor held for look-ups; a value is valid until the next look-up on it.
struct DescriptorText {
  std::u16string text;
  std::u16string value;
};

DescriptorText* descriptor_from_jad(const std::uint8_t* bytes, std::size_t length);
DescriptorText* descriptor_from_jar(const std::uint8_t* bytes, std::size_t length);
// A ".jad" file of the store (2048 bytes at most) or, for any other name, a JAR's manifest.
DescriptorText* descriptor_from_file(const std::u16string& path);
DescriptorText* descriptor_from_jar_file(const std::u16string& path);
void descriptor_free(DescriptorText* d);

// The value of the first line whose name (the text before its first ':') equals name,
// trimmed; null when absent.
const char16_t* descriptor_attr(DescriptorText* d, const char* name);
// Its decimal value, 0 when absent.
long descriptor_attr_int(DescriptorText* d, const char* name);

// The manifest decoded from UTF-8 with its continuation lines joined; false without one.
bool jar_manifest_text(const std::uint8_t* jar, std::size_t length, std::u16string* out);
// A JAD in UTF-8 made from the manifest, with "MIDlet-Jar-URL" and "MIDlet-Jar-Size" added;
// false without a manifest.
bool jad_from_manifest(const std::uint8_t* jar, std::size_t length, const std::string& jar_address, std::string* out);

// Suite folders: category 1 the games, anything else the applications.
void suite_root_select(int category);
const char16_t* suite_root_get();
int suite_category_get();
const char16_t* suite_root_of(int category);
std::u16string suite_folder_path(const std::u16string& name, int category);
// kind 0 ".jad", 1 ".jar", 2 "bookmark"; anything else an empty string.
std::u16string suite_file_path(const std::u16string& name, int kind, int category);
