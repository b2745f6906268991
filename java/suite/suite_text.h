// Text helpers of the suite modules: UTF-8 and UCS-2 both ways, and whole files of the phone's
// file store. Any phone task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Malformed sequences become U+FFFD; characters beyond U+FFFF too (UCS-2 has no room).
std::u16string utf8_to_u16(const std::string& s);
std::string u16_to_utf8(const std::u16string& s);
// Low bytes only: the 8-bit paths of the host.
std::u16string latin1_to_u16(const std::string& s);

// Reads a whole file of the store; false when it is missing, unreadable or larger than max.
bool pmm_read_file(const std::u16string& path, std::vector<std::uint8_t>* out, std::size_t max);
bool pmm_file_exists(const std::u16string& path);
const std::uint16_t* u16_path(const std::u16string& s);
