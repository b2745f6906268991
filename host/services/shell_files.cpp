#include "host/services/shell_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

std::mutex g_names_mutex;
std::string g_working_dir;
std::string g_package_name;
void (*g_error)(const char*) = nullptr;
void (*g_info)(const char*) = nullptr;

std::string with_slashes(const char* path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// A relative path from phone code (a MIDlet's record store name ends up here) must stay
// under the working directory.
bool stays_inside(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  return true;
}

void report(std::uint32_t flags, const std::string& text) {
  if (flags & kShellFileQuiet) return;
  auto hook = (flags & kShellFileFatal) ? g_error : g_info;
  if (hook)
    hook(text.c_str());
  else
    std::fprintf(stderr, "Emulator %s: %s\n", (flags & kShellFileFatal) ? "error" : "info", text.c_str());
}

std::string describe(const char* pattern, const std::string& path, int err) {
  char head[1200];
  std::snprintf(head, sizeof head, pattern, path.c_str());
  return std::string(head) + "\n\nFilesystem error message:\n" + std::strerror(err);
}

}  // namespace

void ShellFileSetReporters(void (*error)(const char*), void (*info)(const char*)) {
  g_error = error;
  g_info = info;
}

void ShellSetWorkingDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  g_working_dir = dir;
}

std::string ShellWorkingDirectory() {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  if (!g_working_dir.empty()) return g_working_dir;
  std::error_code ec;
  return fs::current_path(ec).string();
}

void ShellSetPackageName(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  g_package_name = name.substr(0, kShellPackageNameBytes - 1);
}

char* ShellPackageName(char* out) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  std::memset(out, 0, kShellPackageNameBytes);
  std::memcpy(out, g_package_name.data(), g_package_name.size());
  return out;
}

std::uint32_t ShellFileAccess(const char* path, void* buffer, std::uint32_t offset, std::uint32_t length,
                              std::uint32_t flags, const char* message) {
  std::string given = with_slashes(path ? path : "");
  fs::path file(given);
  auto fail = [&](const char* pattern, int err) -> std::uint32_t {
    report(flags, message ? std::string(message) : describe(pattern, given, err));
    return 0;
  };

  if (flags & kShellFileRelative) {
    if (!stays_inside(file)) return fail("File %s not found", ENOENT);
    file = fs::path(ShellWorkingDirectory()) / file;
    if ((flags & kShellFileCreate) && file.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(file.parent_path(), ec);
    }
  }

  const char* mode = (flags & kShellFileCreate) ? "w+b" : (flags & kShellFileWrite) ? "r+b" : "rb";
  std::FILE* f = std::fopen(file.c_str(), mode);
  if (!f) return fail("File %s not found", errno);

  std::uint32_t result = 1;
  if (flags & kShellFileLength) {
    if (std::fseek(f, 0, SEEK_END) != 0) {
      std::fclose(f);
      return fail("File error raised in %s", errno);
    }
    long size = std::ftell(f);
    result = size < 0 ? 0 : static_cast<std::uint32_t>(size);
    std::fclose(f);
    return result;
  }
  if (offset != 0 && (std::fseek(f, offset, SEEK_SET) != 0 || std::ftell(f) != static_cast<long>(offset))) {
    std::fclose(f);
    return fail("File %s not valid", EINVAL);
  }
  if (flags & kShellFileRead) {
    std::size_t got = std::fread(buffer, 1, length, f);
    bool longer = false;
    if (got < length) {
      // Fewer bytes than asked is fine only at the file's end.
      long here = std::ftell(f);
      std::fseek(f, 0, SEEK_END);
      longer = std::ftell(f) > here;
    }
    if (got == 0 || longer) {
      std::fclose(f);
      return fail("File %s not valid", EIO);
    }
  } else if (flags & kShellFileWrite) {
    if (std::fwrite(buffer, 1, length, f) != length || std::fflush(f) != 0) {
      int err = errno;
      std::fclose(f);
      return fail("File error raised in %s", err);
    }
  }
  if (std::fclose(f) != 0 && (flags & kShellFileWrite)) return fail("File error raised in %s", errno);
  return result;
}
