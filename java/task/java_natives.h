// The system natives of the Java task: the command state and exit of com/sun/midp/Main,
// properties, the uncaught-exception report, the suite's resources and JAR entries, the
// current MIDlet's name and console output. Java task only (the machine's fiber).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Implementation properties (Configuration) and system properties; null when absent.
const char* java_impl_property(const char* key);
const char* java_system_property(const char* key);

// The name of the current MIDlet: at most 30 bytes of UTF-8, cut on a character boundary.
inline constexpr std::size_t JAVA_MIDLET_NAME_BYTES = 30;
void java_midlet_name_store(const std::u16string& name);
const std::string& java_midlet_name();
int java_midlet_name_chars();

// A path the running suite may read: inside its folder, without "..".
bool java_suite_path_allowed(const std::u16string& path);
