#include "platform/pmm/page_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/services/shell_files.h"
#include "platform/pmm/pmm_report.h"

namespace {

// Every name a page file may have; the marker names nothing else.
constexpr std::array<const char*, 10> kKnownNames = {
    "eeemu_page_0", "eeemu_page_1", "pmm_page_0", "pmm_page_1", "pmm_page_2",
    "pmm_page_3",   "pmm_page_4",   "pmm_page_5", "pmm_page_6", "pmm_page_7"};

void (*g_step_hook)(int) = nullptr;
int g_step = 0;

void step() {
  if (g_step_hook) g_step_hook(g_step);
  ++g_step;
}

std::string dir() {
  std::string d = ShellWorkingDirectory();
  return d.empty() ? std::string(".") : d;
}
std::string path_of(const std::string& name) { return dir() + "/" + name; }

bool known(const std::string& name) {
  for (const char* k : kKnownNames)
    if (name == k) return true;
  return false;
}

bool sync_dir() {
  int fd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes and flushes one file under a temporary name.
bool write_temp(const std::string& name, const std::uint8_t* data, std::size_t size) {
  step();
  // Owner only: the pages hold the WTLS session caches, master secrets among them.
  int fd = ::open(path_of(name + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, data, size);
  step();
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool read_file(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

void report_failure(const char* what, const std::string& name) {
  std::string text = std::string("Saving the persistent memory failed (") + what + " " + name +
                     ": " + std::strerror(errno) + "); the previous state was kept";
  pmm_report_info(text.c_str());
}

}  // namespace

void page_files_step_hook_set(void (*hook)(int)) { g_step_hook = hook; }

void page_files_recover() {
  std::string marker;
  if (read_file(path_of(kPageFilesMarker), marker)) {
    // Committed: every listed temporary file is complete; finish the renames.
    std::size_t pos = 0;
    while (pos < marker.size()) {
      std::size_t end = marker.find('\n', pos);
      if (end == std::string::npos) end = marker.size();
      std::string name = marker.substr(pos, end - pos);
      pos = end + 1;
      if (!known(name)) continue;
      std::string tmp = path_of(name + ".tmp");
      if (::access(tmp.c_str(), F_OK) == 0) ::rename(tmp.c_str(), path_of(name).c_str());
    }
    sync_dir();
    ::unlink(path_of(kPageFilesMarker).c_str());
    sync_dir();
  }
  // Not committed (or already finished): what is left over belongs to no set.
  for (const char* k : kKnownNames) ::unlink(path_of(std::string(k) + ".tmp").c_str());
  ::unlink(path_of(std::string(kPageFilesMarker) + ".tmp").c_str());
}

bool page_file_load(const char* name, std::uint8_t* data, std::size_t size) {
  int fd = ::open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < size) {
    std::memset(data + got, 0xFF, size - got);
    std::string text = std::string("The page file ") + name + " is shorter than " +
                       std::to_string(size) + " bytes; the rest reads as erased";
    pmm_report_info(text.c_str());
  }
  return true;
}

bool page_files_save(const PageFile* files, std::size_t count) {
  g_step = 0;
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    if (!write_temp(files[i].name, files[i].data, files[i].size)) {
      report_failure("writing", files[i].name);
      page_files_recover();
      return false;
    }
    list += files[i].name;
    list += '\n';
  }
  // The commit point: the marker appears whole, by rename, after every file is on disk.
  if (!write_temp(kPageFilesMarker, reinterpret_cast<const std::uint8_t*>(list.data()), list.size()) ||
      !sync_dir()) {
    report_failure("writing", kPageFilesMarker);
    page_files_recover();
    return false;
  }
  step();
  if (::rename(path_of(std::string(kPageFilesMarker) + ".tmp").c_str(), path_of(kPageFilesMarker).c_str()) != 0) {
    report_failure("committing", kPageFilesMarker);
    page_files_recover();
    return false;
  }
  sync_dir();
  bool ok = true;
  for (std::size_t i = 0; i < count; ++i) {
    step();
    std::string name = files[i].name;
    if (::rename(path_of(name + ".tmp").c_str(), path_of(name).c_str()) != 0) ok = false;
  }
  step();
  sync_dir();
  if (!ok) {
    // Committed but a rename failed: the marker stays, so the next start finishes the job.
    report_failure("renaming into place", "the page files");
    return false;
  }
  step();
  ::unlink(path_of(kPageFilesMarker).c_str());
  sync_dir();
  return true;
}
