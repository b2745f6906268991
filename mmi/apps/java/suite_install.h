// Installing a MIDlet suite the shell hands over from the PC: the descriptor or archive and
// what belongs to it are copied into the phone's file store, then the suite may be started.
// UI task.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::size_t HOST_PATH_MAX = 260;
inline constexpr std::uint32_t SUITE_SIZE_WARN = 65535;
inline constexpr std::uint32_t SUITE_SIZE_MAX = 102400;
inline constexpr std::uint32_t SUITE_READ_BACK_MAX = 10000;
// The largest source a copy reads; a larger one cannot be fitted into the phone.
inline constexpr std::uint32_t SUITE_SOURCE_MAX = 4 * SUITE_SIZE_MAX;

// 1 installed; 0, -1, -2 or -3 on failure (reported).
int suite_install_from_host(const std::string& host_path, bool start, const char* start_argument);
// Bytes written; 0 for an empty or missing source, -1 when the read-back does not match, -2
// when the source path is too long or the phone file cannot be written.
long host_file_copy(const std::string& source, const std::u16string& phone_path);
// 1 ask, 2 allowed, 3 refused (2 when absent; 1 when present but short or unreadable).
int suite_netaccess_get(const std::u16string& suite_name);

// Downloads for "http://" and "https://" sources; null answers "missing".
void suite_download_set(bool (*download)(const std::string& url, std::string* body));
