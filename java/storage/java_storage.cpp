/*
 * File access for the Java record stores: the natives take paths and handles from the Java stack,
 * check them against the current suite's folder and work on the phone's file system. A result is
 * pushed back, while most failures raise an IOException. Open files live in a fixed table shared
 * by the stream natives, and one directory listing is shared by the two search calls. Successful
 * writes, truncations and renames also copy the whole file to the host. java_storage_suite_set
 * comes first, since without a suite the path checks refuse everything.
 */
#include "java/storage/java_storage.h"

#include <array>
#include <cstdio>
#include <vector>

#include "host/services/shell_files.h"
#include "java/suite/suite_text.h"
#include "java/vm/native_api.h"
#include "platform/fs/pmm_file.h"

namespace {

using jvm::Ref;

constexpr const char* kIo = "java/io/IOException";
// The largest stored file mirrored to the host; record stores are far smaller.
constexpr std::size_t kHostCopyMax = 1024 * 1024;

// The suite folder has no slash at its end, while g_root is that folder plus "/RMS/". Both are
// empty when no suite is set, and they change only together.
std::u16string g_folder;
std::u16string g_root;

// A null file marks a free slot. The path is kept because the host copy and the free-space check
// need it after the open.
struct Stream {
  PmmFile* file = nullptr;
  bool writable = false;
  std::u16string path;
};
std::array<Stream, JAVA_STORAGE_HANDLES> g_streams{};

void (*g_wait)(std::uint32_t ms) = nullptr;
// After the first try come up to 40 more with 24 ms between them, so a caller waits about 960 ms
// at most, plus the time of the tries themselves.
constexpr int kCompactionRetries = 40;
constexpr std::uint32_t kCompactionWaitMs = 24;

// Valid only while g_listing_open is true; close_listing is the one place that closes it.
PmmDir g_listing{};
bool g_listing_open = false;

// A null or empty Java string becomes an empty path, which the folder checks then refuse.
std::u16string java_string(Ref s) {
  const std::int32_t n = s ? jvm::native_string_length(s) : 0;
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  jvm::native_string_chars(s, reinterpret_cast<std::uint16_t*>(out.data()), n);
  return out;
}

Ref string_of(const std::u16string& s) {
  return jvm::native_string_from_utf16(reinterpret_cast<const std::uint16_t*>(s.data()), s.size());
}

// The root without its last slash, as java_path_inside expects a folder and looks for the slash
// itself.
std::u16string root_folder() { return g_root.empty() ? g_root : g_root.substr(0, g_root.size() - 1); }

// Files are created, changed, renamed and deleted only below the RMS folder. Reading and the
// existence check use the wider inside_suite, so a suite can also read the other files of its own
// folder.
bool inside_root(const std::u16string& path) { return !g_root.empty() && java_path_inside(root_folder(), path); }
bool inside_suite(const std::u16string& path) { return !g_folder.empty() && java_path_inside(g_folder, path); }

// Makes the RMS folder on the first write. If the name exists but is not a folder, the answer is
// false and nothing is created.
bool root_ready() {
  if (g_root.empty()) return false;
  const std::u16string root = root_folder();
  PmmStat st{};
  if (pmm_stat(u16_path(root), &st) == 0) return (st.attributes & PMM_ATTR_FOLDER) != 0;
  return pmm_mkdir(u16_path(root)) == 0;
}

// The whole stored file, so a developer never sees only the last write's bytes.
void host_copy(const std::u16string& path) {
  const std::string host = java_storage_host_path(g_folder, path);
  std::vector<std::uint8_t> bytes;
  // The copy is a convenience: with no host name or an unreadable file it is skipped, and the
  // phone's write still counts as done.
  if (host.empty() || !pmm_read_file(path, &bytes, kHostCopyMax)) return;
  ShellFileAccess(host.c_str(), bytes.data(), 0, static_cast<std::uint32_t>(bytes.size()),
                  kShellFileCreate | kShellFileWrite | kShellFileRelative | kShellFileQuiet, nullptr);
}

// Handles run from 1 to JAVA_STORAGE_HANDLES, so handle 1 is slot 0. Zero, negative, too large and
// closed handles all give null, and each caller turns that into its own exception.
Stream* stream_of(std::int32_t h) {
  if (h <= 0 || static_cast<std::size_t>(h) > JAVA_STORAGE_HANDLES) return nullptr;
  Stream& s = g_streams[static_cast<std::size_t>(h) - 1];
  return s.file ? &s : nullptr;
}

// On false the exception is already raised, so the caller must return at once without raising
// another. A path of exactly JAVA_STORAGE_PATH_MAX units is too long.
bool name_fits(const std::u16string& path) {
  if (path.size() < JAVA_STORAGE_PATH_MAX) return true;
  jvm::native_raise(kIo, "filename too long");
  return false;
}

// ---- com/sun/midp/io/j2me/storage/RandomAccessStream ----
void RAS_open() {
  // Arguments come off the stack last to first, here the mode and then the path. The other natives
  // follow the same order.
  const std::int32_t mode = jvm::native_pop_int();
  const std::u16string path = java_string(jvm::native_pop_ref());
  if (!name_fits(path)) return;
  const bool reading = mode == 1;
  if (path.empty() || (reading ? !inside_suite(path) : !inside_root(path))) return jvm::native_raise(kIo, "open failed");
  if (!reading && !root_ready()) return jvm::native_raise(kIo, "directory creation failed");
  for (std::size_t i = 0; i < JAVA_STORAGE_HANDLES; ++i) {
    if (g_streams[i].file != nullptr) continue;
    // Mode 2 starts an empty file. Other writing modes keep an existing file and create a missing
    // one. This runs only once a free slot is found, so a full table cannot empty a file it then
    // fails to open.
    const char* how = reading ? "rb" : mode == 2 ? "wb" : pmm_file_exists(path) ? "r+b" : "w+b";
    PmmFile* f = pmm_fopen(u16_path(path), how);
    if (f == nullptr) return jvm::native_raise(kIo, "open failed");
    g_streams[i] = Stream{f, !reading, path};
    return jvm::native_push_int(static_cast<std::int32_t>(i + 1));
  }
  jvm::native_raise(kIo, "open failed");
}

void RAS_close() {
  const std::int32_t h = jvm::native_pop_int();
  Stream* s = stream_of(h);
  if (s == nullptr) return jvm::native_raise(kIo, "not open");
  pmm_fclose(s->file);
  *s = Stream{};
}

// Pushes the number of bytes read, which may be less than asked, or -1 at the end of the file as
// Java streams expect. A length of 0 gives 0 even at the end.
void RAS_read() {
  const std::int32_t length = jvm::native_pop_int();
  const std::int32_t offset = jvm::native_pop_int();
  Ref buffer = jvm::native_pop_ref();
  Stream* s = stream_of(jvm::native_pop_int());
  if (s == nullptr) return jvm::native_raise(kIo, "fread failed");
  std::uint8_t* data = jvm::native_array_range(buffer, offset, length);
  if (data == nullptr) return;
  if (length == 0) return jvm::native_push_int(0);
  // The end is tested before the read, so a read that then brings no bytes can be reported as an
  // error.
  if (s->file->position >= s->file->size) return jvm::native_push_int(-1);
  const std::uint32_t got = pmm_fread(data, 1, static_cast<std::uint32_t>(length), s->file);
  if (got == 0) return jvm::native_raise(kIo, "fread failed");
  jvm::native_push_int(static_cast<std::int32_t>(got));
}

void RAS_write() {
  const std::int32_t length = jvm::native_pop_int();
  const std::int32_t offset = jvm::native_pop_int();
  Ref buffer = jvm::native_pop_ref();
  Stream* s = stream_of(jvm::native_pop_int());
  if (s == nullptr || !s->writable) return jvm::native_raise(kIo, "fwrite failed");
  const std::uint8_t* data = jvm::native_array_range(buffer, offset, length);
  if (data == nullptr || length == 0) return;
  const std::uint32_t put = pmm_fwrite(data, 1, static_cast<std::uint32_t>(length), s->file);
  if (put != static_cast<std::uint32_t>(length)) {
    // A partly done write, or less free space than the request, means a full drive; anything else
    // is a plain write error.
    const bool full = put > 0 || pmm_path_free_space(u16_path(s->path)) < static_cast<std::uint32_t>(length);
    // The bytes that did fit stay in the phone's file, so the host copy has to show them too.
    if (put > 0) host_copy(s->path);
    return jvm::native_raise(kIo, full ? "storage full" : "fwrite failed");
  }
  host_copy(s->path);
}

void RAS_position() {
  const std::int32_t position = jvm::native_pop_int();
  Stream* s = stream_of(jvm::native_pop_int());
  if (s == nullptr || position < 0 || pmm_fseek(s->file, position, SEEK_SET) != 0)
    return jvm::native_raise(kIo, "seek failed");
}

void RAS_sizeOf() {
  Stream* s = stream_of(jvm::native_pop_int());
  if (s == nullptr) return jvm::native_raise(kIo, "fstat failed");
  jvm::native_push_int(static_cast<std::int32_t>(s->file->size));
}

void RAS_truncateStream() {
  const std::int32_t size = jvm::native_pop_int();
  Stream* s = stream_of(jvm::native_pop_int());
  if (s == nullptr || !s->writable || pmm_ftruncate(s->file, size) != 0) return jvm::native_raise(kIo, "truncate failed");
  host_copy(s->path);
}

// ---- MemRandomAccessStream ----
void Mem_memWriteAll() {
  const std::int32_t length = jvm::native_pop_int();
  const std::int32_t offset = jvm::native_pop_int();
  Ref buffer = jvm::native_pop_ref();
  const std::u16string path = java_string(jvm::native_pop_ref());
  if (!name_fits(path)) return;
  const std::uint8_t* data = jvm::native_array_range(buffer, offset, length);
  if (data == nullptr) return;
  if (!inside_root(path)) return jvm::native_raise(kIo, "open failed");
  if (!root_ready()) return jvm::native_raise(kIo, "directory creation failed");
  // A stream file needs a size; an empty image is an ordinary empty file.
  PmmFile* f = nullptr;
  // Ends on success, without a wait function, after the last retry, or when the free space is
  // really too small, as waiting cannot help then.
  for (int attempt = 0;; ++attempt) {
    f = length > 0 ? pmm_fopen_size(u16_path(path), "w", static_cast<std::uint32_t>(length)) : pmm_fopen(u16_path(path), "wb");
    // The drive has room, but its pages may wait for the compaction task, which runs only
    // while this task waits.
    if (f != nullptr || g_wait == nullptr || attempt == kCompactionRetries ||
        pmm_path_free_space(u16_path(path)) < static_cast<std::uint32_t>(length))
      break;
    g_wait(kCompactionWaitMs);
  }
  if (f == nullptr) {
    // An empty image needs no space of its own, so its failure is reported as an open error.
    const bool full = length > 0 && pmm_path_free_space(u16_path(path)) < static_cast<std::uint32_t>(length);
    return jvm::native_raise(kIo, full ? "storage full" : "open failed");
  }
  const std::uint32_t put = length > 0 ? pmm_fwrite(data, 1, static_cast<std::uint32_t>(length), f) : 0;
  // The file is closed even after a short write, since it has to be closed before the removal
  // below. A failed close counts as a failed write.
  const bool closed = pmm_fclose(f) == 0;
  if (put != static_cast<std::uint32_t>(length) || !closed) {
    pmm_remove(u16_path(path));  // never leave a part-written image behind
    return jvm::native_raise(kIo, "storage full");
  }
  host_copy(path);
}

// ---- File ----
void File_initStorageRoot() { jvm::native_push_ref(g_root.empty() ? 0 : string_of(g_root)); }

// Answers false instead of raising, also for a path that is too long or lies outside the suite. A
// folder counts as existing, since only the stat has to succeed.
void File_storageExists() {
  const std::u16string path = java_string(jvm::native_pop_ref());
  PmmStat st{};
  jvm::native_push_int(path.size() < JAVA_STORAGE_PATH_MAX && inside_suite(path) && pmm_stat(u16_path(path), &st) == 0);
}

void File_renameStorage() {
  const std::u16string to = java_string(jvm::native_pop_ref());
  const std::u16string from = java_string(jvm::native_pop_ref());
  if (!name_fits(from) || !name_fits(to)) return;
  if (!inside_root(from) || !inside_root(to)) return jvm::native_raise(kIo, "rename failed!");
  // The source is checked before the target is removed, so a wrong source name does not cost the
  // target file.
  if (!pmm_file_exists(from)) return jvm::native_raise(kIo, "The file to be renamed does not exist.");
  PmmStat st{};
  if (pmm_stat(u16_path(to), &st) == 0 && pmm_remove(u16_path(to)) != 0) return jvm::native_raise(kIo, "remove failed");
  if (pmm_rename(u16_path(from), u16_path(to)) != 0) return jvm::native_raise(kIo, "rename failed!");
  host_copy(to);
}

void File_deleteStorage() {
  const std::u16string path = java_string(jvm::native_pop_ref());
  if (!name_fits(path)) return;
  if (!inside_root(path) || pmm_remove(u16_path(path)) != 0) return jvm::native_raise(kIo, "remove failed");
}

void File_availableStorage() {
  // Java's int is signed; clearing the top bit keeps a large free space from turning negative.
  jvm::native_push_int(g_folder.empty() ? 0 : static_cast<std::int32_t>(pmm_path_free_space(u16_path(g_folder)) & 0x7FFFFFFF));
}

void close_listing() {
  if (!g_listing_open) return;
  pmm_closedir(&g_listing);
  g_listing_open = false;
}

// The next file of the open listing whose full path starts with the prefix.
void next_match(const std::u16string& prefix) {
  // The listing always holds the entry to look at next. Its name is therefore copied before
  // pmm_readdir moves on, and when no entry follows, the listing is closed even if this one
  // matches. The next call then finds it closed and answers null.
  while (g_listing_open && g_listing.cursor < g_listing.count) {
    std::u16string full = g_root;
    for (const Ucs2Char* c = g_listing.name; *c; ++c) full.push_back(static_cast<char16_t>(*c));
    const bool more = pmm_readdir(&g_listing) == 0;
    // The prefix is compared with the full path, root included, so a bare file name as prefix
    // finds nothing.
    if (full.size() < JAVA_STORAGE_PATH_MAX && full.compare(0, prefix.size(), prefix) == 0 && full.size() >= prefix.size()) {
      if (!more) close_listing();
      return jvm::native_push_ref(string_of(full));
    }
    if (!more) close_listing();
  }
  close_listing();
  jvm::native_push_ref(0);
}

void File_getFirstFileThatStartsWith() {
  const std::u16string prefix = java_string(jvm::native_pop_ref());
  // A new search drops the one before it, so two searches cannot run side by side.
  close_listing();
  if (g_root.empty() || pmm_opendir(u16_path(root_folder()), PMM_DIR_FILES, &g_listing) != 0) return jvm::native_push_ref(0);
  g_listing_open = true;
  next_match(prefix);
}

void File_getNextFileThatStartsWith() {
  // The prefix is not remembered from the first call. Java passes it again, and the search goes on
  // from where the listing stands.
  const std::u16string prefix = java_string(jvm::native_pop_ref());
  if (!g_listing_open) return jvm::native_push_ref(0);
  next_match(prefix);
}

// Each signature must match what its function pops and pushes: "(I[BII)I" means that length,
// offset, buffer and handle come off in that order and one int goes back.
const jvm::NativeEntry kNatives[] = {
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "open", "(Ljava/lang/String;I)I", RAS_open},
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "close", "(I)V", RAS_close},
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "read", "(I[BII)I", RAS_read},
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "write", "(I[BII)V", RAS_write},
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "position", "(II)V", RAS_position},
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "sizeOf", "(I)I", RAS_sizeOf},
    {"com/sun/midp/io/j2me/storage/RandomAccessStream", "truncateStream", "(II)V", RAS_truncateStream},
    {"com/sun/midp/io/j2me/storage/MemRandomAccessStream", "memWriteAll", "(Ljava/lang/String;[BII)V", Mem_memWriteAll},
    {"com/sun/midp/io/j2me/storage/File", "initStorageRoot", "()Ljava/lang/String;", File_initStorageRoot},
    {"com/sun/midp/io/j2me/storage/File", "storageExists", "(Ljava/lang/String;)Z", File_storageExists},
    {"com/sun/midp/io/j2me/storage/File", "renameStorage", "(Ljava/lang/String;Ljava/lang/String;)V", File_renameStorage},
    {"com/sun/midp/io/j2me/storage/File", "deleteStorage", "(Ljava/lang/String;)V", File_deleteStorage},
    {"com/sun/midp/io/j2me/storage/File", "availableStorage", "()I", File_availableStorage},
    {"com/sun/midp/io/j2me/storage/File", "getFirstFileThatStartsWith", "(Ljava/lang/String;)Ljava/lang/String;",
     File_getFirstFileThatStartsWith},
    {"com/sun/midp/io/j2me/storage/File", "getNextFileThatStartsWith", "(Ljava/lang/String;)Ljava/lang/String;",
     File_getNextFileThatStartsWith},
};

}  // namespace

// Null clears the suite. Streams should be closed before a change, because host_copy takes the
// suite name from g_folder at the time of the write, not at the open.
void java_storage_suite_set(const std::u16string* folder) {
  g_folder = folder ? *folder : std::u16string();
  g_root = g_folder.empty() ? std::u16string() : g_folder + u"/RMS/";
}

const std::u16string& java_storage_root() { return g_root; }

// The slash after the folder is compared as well, so "x/abc/f" is not inside "x/ab", and at least
// one character must follow it. Two dots in a row are refused anywhere, even within a file name.
bool java_path_inside(const std::u16string& folder, const std::u16string& path) {
  if (folder.empty() || path.find(u"..") != std::u16string::npos) return false;
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == u'/';
}

// Builds the name from the last part of the folder and the part of the path after its last '#', or
// after its last slash when there is none. Folder "d/s1" with path "d/s1/RMS/x#r.db" gives
// "RDS\s1\r.db". An empty part gives an empty result, which host_copy skips.
std::string java_storage_host_path(const std::u16string& folder, const std::u16string& path) {
  const std::size_t slash = folder.find_last_of(u'/');
  const std::u16string suite = slash == std::u16string::npos ? folder : folder.substr(slash + 1);
  std::size_t cut = path.find_last_of(u'#');
  if (cut == std::u16string::npos) cut = path.find_last_of(u'/');
  const std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
  if (suite.empty() || name.empty()) return {};
  return "RDS\\" + u16_to_utf8(suite) + "\\" + u16_to_utf8(name);
}

void java_storage_wait_set(void (*wait)(std::uint32_t ms)) { g_wait = wait; }

// Frees every slot and the listing without raising anything, so it can run outside a native call.
// Handles that Java still holds are refused from then on, until a new open reuses their slot.
void java_storage_close_all() {
  for (Stream& s : g_streams)
    if (s.file != nullptr) {
      pmm_fclose(s.file);
      s = Stream{};
    }
  close_listing();
}

// The count comes from the table itself, so a new row is registered without a second change.
void java_storage_natives_register() { jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]); }
