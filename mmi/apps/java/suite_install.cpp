/*
 * Copies a MIDlet suite from a PC file or a download into a folder of the phone's store and can
 * then ask for its start. suite_install_from_host works out the folder and names, host_file_copy
 * moves one file by way of source_read and store_write, and copy_report turns its result into a
 * message and a return code. Given a descriptor it fetches the archive as well; given an archive
 * it looks for the descriptor beside it. The interrupt level is raised around the store's writes
 * but not while a source is read. suite_netaccess_get stands apart and reads a suite's stored
 * access setting.
 */
#include "mmi/apps/java/suite_install.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "host/services/command_line.h"
#include "host/services/emulator_report.h"
#include "host/services/midlet_launch.h"
#include "host/services/shell_files.h"
#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"
#include "mmi/apps/java/java_appl.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_task.h"

namespace {

// While this is null, each download source fails like a missing file.
bool (*g_download)(const std::string& url, std::string* body) = nullptr;

// In this mode the file goes straight into the applications root under a fixed name, without a
// suite folder or an SMS folder.
bool tck_mode() { return command_line().tck_cldc || command_line().tck_midp; }

bool is_download(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// The whole source: a host file or a download. Runs without the interrupt level raised.
bool source_read(const std::string& source, std::vector<std::uint8_t>* out) {
  if (is_download(source)) {
    std::string body;
    if (g_download == nullptr || !g_download(source, &body)) return false;
    out->assign(body.begin(), body.end());
    return true;
  }
  // The length is asked for first, so an oversized file is turned away before memory is set aside
  // for it. Zero counts as failure.
  const std::uint32_t length = ShellFileAccess(source.c_str(), nullptr, 0, 0, kShellFileLength | kShellFileQuiet, nullptr);
  if (length == 0 || length > SUITE_SOURCE_MAX) return false;
  out->assign(length, 0);
  return ShellFileAccess(source.c_str(), out->data(), 0, length, kShellFileRead | kShellFileQuiet, nullptr) == 1;
}

// Writes a new file of exactly the block's size and reads it back.
long store_write(const std::u16string& phone_path, const std::vector<std::uint8_t>& bytes) {
  OsIntLevelScope level;
  // An older file of that name goes first, so the new one gets its size from this block alone.
  pmm_remove(u16_path(phone_path));
  PmmFile* f = pmm_fopen_size(u16_path(phone_path), "w", static_cast<std::uint32_t>(bytes.size()));
  if (f == nullptr) return -2;
  const std::uint32_t written = pmm_fwrite(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size()), f);
  pmm_fclose(f);
  if (written != bytes.size()) return -2;
  f = pmm_fopen(u16_path(phone_path), "rb");
  if (f == nullptr) return -1;
  // At most the first 10000 bytes are compared. For a file of 30000 bytes, 10000 read back are
  // enough though fewer than were written; for one of 4000 bytes, 3000 read back fail.
  std::vector<std::uint8_t> back(std::min<std::size_t>(bytes.size(), SUITE_READ_BACK_MAX));
  const std::uint32_t got = back.empty() ? 0 : pmm_fread(back.data(), 1, static_cast<std::uint32_t>(back.size()), f);
  pmm_fclose(f);
  if (got < written && got != SUITE_READ_BACK_MAX) return -1;
  if (!std::equal(back.begin(), back.begin() + got, bytes.begin())) return -1;
  return static_cast<long>(written);
}

// Both kinds of slash count, as the path comes from the PC.
std::string file_name_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::u16string to_u16(const std::string& s) { return utf8_to_u16(s); }

// The copy result as the user sees it; the install's result.
int copy_report(long r, const std::string& name) {
  if (r == 0 || r == -1 || r == -3) {
    EmulatorInfo("Unable to store file in the phone.\n\n(Try to delete the persistent storage)\n\nFile name: %s",
                 name.c_str());
    return -1;
  }
  if (r == -2) {
    EmulatorInfo("File \"%s\" can not be fitted into phone memory\n\nPlease delete on or more applications on the phone",
                 name.c_str());
    return -2;
  }
  return 1;
}

}  // namespace

void suite_download_set(bool (*download)(const std::string& url, std::string* body)) { g_download = download; }

long host_file_copy(const std::string& source, const std::u16string& phone_path) {
  if (source.size() > HOST_PATH_MAX) return -2;
  if (!is_download(source)) {
    // What cannot be a suite's file (a folder reads as endless) is never read into memory.
    const std::uint32_t length = ShellFileAccess(source.c_str(), nullptr, 0, 0, kShellFileLength | kShellFileQuiet, nullptr);
    if (length > SUITE_SOURCE_MAX) return -2;
  }
  std::vector<std::uint8_t> bytes;
  if (!source_read(source, &bytes) || bytes.empty()) return 0;
  return store_write(phone_path, bytes);
}

int suite_netaccess_get(const std::u16string& suite_name) {
  // The path uses the root selected at the moment, so the same name can give another answer once
  // the root is changed.
  const std::u16string path = std::u16string(suite_root_get()) + u"/" + suite_name + u"/netaccess";
  OsIntLevelScope level;
  PmmStat st{};
  // The stat tells a suite without the setting, which is allowed, from one whose file cannot be
  // opened or is short, which asks.
  if (pmm_stat(u16_path(path), &st) != 0) return 2;
  PmmFile* f = pmm_fopen(u16_path(path), "rb");
  if (f == nullptr) return 1;
  std::uint8_t b[4] = {};
  const std::uint32_t got = pmm_fread(b, 1, 4, f);
  pmm_fclose(f);
  if (got != 4) return 1;
  // The low byte comes first: 3, 0, 0, 0 gives 3. The number is not checked against the known
  // choices, so callers must expect others.
  return static_cast<int>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                          static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

int suite_install_from_host(const std::string& host_path_in, bool start, const char* start_argument) {
  std::string host_path = host_path_in;
  if (host_path.empty()) return 0;
  // The last letter alone decides: a path ending in "d" is taken as a descriptor, any other as an
  // archive.
  const bool descriptor = host_path.back() == 'd';
  const std::string file = tck_mode() ? std::string("agent.jar") : file_name_of(host_path);
  std::u16string folder = SUITE_ROOT_APPS;
  if (!tck_mode()) {
    const std::size_t dot = file.rfind('.');
    // Only the last extension is cut off, so Worm.v2.jar goes into the folder Worm.v2.
    const std::u16string name = to_u16(dot == std::string::npos ? file : file.substr(0, dot));
    // "..jar" would make the root itself the suite's folder.
    if (!suite_name_valid(name)) {
      EmulatorInfo("Unable to create java directory in phone");
      return 0;
    }
    folder += u"/" + name;
  }
  {
    OsIntLevelScope level;
    // A failed mkdir is accepted when the folder is already there, which lets a suite be installed
    // over itself. A plain file of that name still stops the install.
    if (pmm_mkdir(u16_path(folder)) != 0) {
      PmmStat st{};
      if (pmm_stat(u16_path(folder), &st) != 0 || (st.attributes & PMM_ATTR_FOLDER) == 0) {
        EmulatorInfo("Unable to create java directory in phone");
        return 0;
      }
    }
    if (!tck_mode()) pmm_mkdir(u16_path(folder + u"/SMS"));
  }
  const std::u16string phone_path = folder + u"/" + to_u16(file);
  int result = 1;
  if (descriptor) {
    const long r = host_file_copy(host_path, phone_path);
    result = copy_report(r, file);
    if (result == 1) {
      // The archive the descriptor names goes beside it, under the descriptor's own name.
      std::vector<std::uint8_t> jad;
      std::optional<std::string> jar_host;
      if (source_read(host_path, &jad)) {
        // The archive's place comes from the descriptor's own entry, worked out relative to the
        // descriptor's path or address.
        if (auto value = jad_jar_value(std::string(jad.begin(), jad.end()))) jar_host = jad_jar_path(host_path, *value);
      }
      std::u16string jar_phone = phone_path;
      // Worm.jad gives Worm.jar in the store, whatever the archive was called at its source, so
      // that later code finds the pair by changing one letter.
      jar_phone.back() = u'r';
      if (!jar_host || host_file_copy(*jar_host, jar_phone) < 1) EmulatorInfo("Unable to start %s", host_path.c_str());
    }
  } else {
    std::vector<std::uint8_t> probe;
    const long r = host_file_copy(host_path, phone_path);
    result = copy_report(r, file);
    if (result == 1 && r > static_cast<long>(SUITE_SIZE_MAX)) {
      result = 0;
    } else if (result == 1) {
      // Only a warning: an archive from 65536 up to 102400 bytes is still installed.
      if (r > static_cast<long>(SUITE_SIZE_WARN))
        EmulatorInfo("The midlet is larger than the phone can handle max is 64k");
      std::string jad_host = host_path;
      // The descriptor is looked for under the archive's own name, with the last letter changed
      // both at the source and in the store.
      jad_host.back() = 'd';
      std::u16string jad_phone = phone_path;
      jad_phone.back() = u'd';
      const long d = host_file_copy(jad_host, jad_phone);
      if (d < 0) {
        std::vector<std::uint8_t> jar;
        std::string made;
        if (pmm_read_file(phone_path, &jar, SUITE_SIZE_MAX) && jad_from_manifest(jar.data(), jar.size(), file, &made))
          store_write(jad_phone, std::vector<std::uint8_t>(made.begin(), made.end()));
      }
    }
  }
  // The start gets the path of the file that was handed in, so after a descriptor install it names
  // the .jad and not the archive.
  if (result == 1 && start) java_vm_start_request(&phone_path, start_argument);
  return result;
}
