// Host file access for the phone software, and the names it needs from the shell: the
// working directory (where state files and the language package live) and the package name.
// Runs on the phone fiber thread; callers serialise their own files.
#pragma once

#include <cstdint>
#include <string>

enum ShellFileFlags : std::uint32_t {
  kShellFileCreate = 0x01,    // create (emptied when it exists); with kShellFileRelative the folders too
  kShellFileRead = 0x02,      // read `length` bytes into the buffer
  kShellFileWrite = 0x04,     // write `length` bytes from the buffer
  kShellFileLength = 0x80,    // return the file's length only
  kShellFileRelative = 0x100, // the path is under the working directory
  kShellFileQuiet = 0x4000,   // report no error
  kShellFileFatal = 0x8000,   // report errors as fatal, not as notes
};

// 1 on success, the file's length with kShellFileLength, 0 on failure (reported unless quiet,
// with `message` when given). Paths may use "\" or "/"; a relative path that is absolute or
// climbs out of the working directory with ".." is refused as not found.
std::uint32_t ShellFileAccess(const char* path, void* buffer, std::uint32_t offset, std::uint32_t length,
                              std::uint32_t flags, const char* message);

// Where reports go; the shell points these at its error and note boxes. Until then they
// print to standard error.
void ShellFileSetReporters(void (*error)(const char* text), void (*info)(const char* text));

void ShellSetWorkingDirectory(const std::string& dir);
std::string ShellWorkingDirectory();

// The language package file name (the "CurrentPackage" setting), at most 251 characters.
constexpr std::size_t kShellPackageNameBytes = 252;
void ShellSetPackageName(const std::string& name);
// Clears out (252 bytes), copies the name into it and returns it.
char* ShellPackageName(char* out);
