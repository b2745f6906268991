// The storage natives of the MIDlet record stores: files of the running suite's "RMS" folder in
// the phone's file store, opened, read, written, listed, renamed and deleted by the Java
// classes, each write mirrored to a host copy under the working folder's "RDS". Java task only
// (the machine's fiber).
#pragma once

#include <cstdint>
#include <string>

// Paths from Java are refused from this length on.
inline constexpr std::size_t JAVA_STORAGE_PATH_MAX = 256;
inline constexpr std::size_t JAVA_STORAGE_HANDLES = 8;

// The running suite's folder (null or empty when none); the storage root follows it.
void java_storage_suite_set(const std::u16string* folder);
// The folder + "/RMS/", empty without a suite.
const std::u16string& java_storage_root();

// A path strictly inside the folder, without a ".." part.
bool java_path_inside(const std::u16string& folder, const std::u16string& path);

// The host copy's path of a stored file: "RDS\<suite>\<name after the last '#'>", empty
// when the name has no '#' part.
std::string java_storage_host_path(const std::u16string& folder, const std::u16string& path);

// How the natives let the file store's own tasks run for a while (the Java task's wait);
// without it a write the store cannot place at once fails.
void java_storage_wait_set(void (*wait)(std::uint32_t ms));

// Closes every stream and the listing left open (end of a run).
void java_storage_close_all();

void java_storage_natives_register();
