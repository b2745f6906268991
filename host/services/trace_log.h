// The log file under "LogsAndTraces": trace lines and received packets, written only while
// the log switch is on. Any thread; the log mutex serialises the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kLogDirectoryName = "LogsAndTraces";
constexpr const char* kLogFileName = "trace.log";

// Clears the log names, builds the directory name under the working directory and switches
// the log off (start-up, once).
void log_init(const std::string& working_directory);
// Switches the log on (creating the directory, starting a fresh file) or off.
bool log_enable(bool on);
bool log_enabled();
std::string log_directory();
std::string log_file_path();

void log_write(const char* line);
void log_data(const char* text, const std::uint8_t* bytes, std::size_t length);
