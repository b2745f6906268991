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

// The attributes the installers and the menus read.
const char16_t* descriptor_name(DescriptorText* d);
const char16_t* descriptor_version(DescriptorText* d);
const char16_t* descriptor_vendor(DescriptorText* d);
const char16_t* descriptor_description(DescriptorText* d);
const char16_t* descriptor_info_url(DescriptorText* d);
const char16_t* descriptor_profile(DescriptorText* d);
const char16_t* descriptor_configuration(DescriptorText* d);
const char16_t* descriptor_delete_confirm(DescriptorText* d);
const char16_t* descriptor_install_notify(DescriptorText* d);
long descriptor_jar_size(DescriptorText* d);

// The line named prefix + decimal n (exactly: "MIDlet-1" never answers for "MIDlet-10"); its
// text up to the first comma, trimmed (null without a comma); its text after the second
// comma, trimmed (null with fewer than two commas).
const char16_t* descriptor_attr_n(DescriptorText* d, const char* prefix, int n);
const char16_t* descriptor_attr_n_first(DescriptorText* d, const char* prefix, int n);
const char16_t* descriptor_attr_n_third(DescriptorText* d, const char* prefix, int n);
// The port of "Orvel-SMS-Handler-" n when its first field is "sms://:" or
// "com.orvel.sms://:" and a number; -1 otherwise.
long sms_handler_port(DescriptorText* d, int n);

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
// A suite's folder name (its first 35 characters) can name a folder of its own: not empty,
// "." or "..", without '/', '\' or a control character.
bool suite_name_valid(const std::u16string& name);
// Empty for a name that is not valid.
std::u16string suite_folder_path(const std::u16string& name, int category);
// kind 0 ".jad", 1 ".jar", 2 "bookmark"; anything else, or a name that is not valid, an
// empty string.
std::u16string suite_file_path(const std::u16string& name, int kind, int category);
// current root + "/" + name + "/" + name + suffix; the length of the folder part, or -1 (and
// an empty out) for a name that is not valid.
long suite_path_in_root(const std::u16string& name, std::u16string* out, const char* suffix);
// The "MIDlet-Version" of the installed JAD of that name (15 characters at most), else
// "0.0.0".
std::u16string suite_version_installed(const std::u16string& name, int category);
