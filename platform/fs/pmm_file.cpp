#include "platform/fs/pmm_file.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/fs_query.h"
#include "platform/lib/codepage.h"

namespace {

constexpr Ucs2Char kSlash = '/';
constexpr Ucs2Char kBlank = ' ';
constexpr Ucs2Char kFirstPrintable = 32;
// An element longer than the longest name is kept at this length, so that it matches nothing.
constexpr std::uint16_t kElementCut = FS_NAME_MAX + 1;

FsId g_cwd = FS_ROOT;

bool element_end(Ucs2Char c) { return c == kSlash || c < kFirstPrintable; }

bool ascii_equal(const Ucs2Char* u, const char* a) {
  for (; *a; ++u, ++a)
    if (*u != static_cast<std::uint8_t>(*a)) return false;
  return *u == 0;
}

// The child of folder with that name (a folder unless any kind is allowed); 0 when none.
FsId child_named(FsId folder, const Ucs2Char* name, bool folders_only) {
  if (folder == FS_ROOT) {
    for (const FsDrive& d : fs_drives())
      if (ascii_equal(name, d.name)) return d.root;
    return 0;
  }
  const std::uint32_t kind = FS_KIND_FOLDER;
  const FsFilterTerm terms[] = {{FS_AND, FS_PRED_NAME, FS_EQ, name}, {FS_AND, FS_PRED_KIND, FS_EQ, &kind}};
  std::uint32_t count = 0;
  FsId* ids = nullptr;
  FsId found = 0;
  if (fs_folder_query(folder, false, folders_only ? 2 : 1, terms, FS_SORT_NONE, nullptr, &count, &ids) == FS_OK &&
      count > 0)
    found = ids[0];
  safe_free(ids);
  return found;
}

bool name_ok(const Ucs2Char* name) { return ucs2_strlen(name) <= FS_NAME_MAX; }

bool is_folder(FsId id) {
  if (id == FS_ROOT) return true;
  FsNode n;
  return id != 0 && fs_node_read(id, &n) == FS_OK && n.is_folder();
}

bool is_file(FsId id, FsNode* node) { return id != 0 && id != FS_ROOT && fs_node_read(id, node) == FS_OK && node->is_file(); }

bool under(FsId inner, FsId outer) {
  for (int depth = 0; depth <= static_cast<int>(FS_RECURSION_LIMIT) && inner != FS_ROOT && inner != 0; ++depth) {
    if (inner == outer) return true;
    FsNode n;
    if (fs_node_read(inner, &n) != FS_OK) return false;
    inner = n.parent;
  }
  return false;
}

void stat_fill(FsId id, const FsNode& n, PmmStat* out) {
  std::uint32_t a = PMM_ATTR_ALWAYS;
  if (n.is_folder()) a |= PMM_ATTR_FOLDER;
  if (n.is_file()) a |= PMM_ATTR_FILE;
  if (!n.lock) a |= PMM_ATTR_UNLOCKED;
  if (n.protect) a |= PMM_ATTR_PROTECTED;
  if (n.read_only) a |= PMM_ATTR_READ_ONLY;
  *out = PmmStat{id, a, n.size, 0};
}

constexpr std::uint32_t kRootAttributes = PMM_ATTR_FOLDER | PMM_ATTR_ALWAYS | PMM_ATTR_PROTECTED;

PmmFile* handle_free(PmmFile* f) {
  if (f) safe_free(f->cache);
  safe_free(f);
  return nullptr;
}

bool random_access(const PmmFile* f) { return f && f->kind == PMM_FILE_RANDOM; }

// The handle's file is still the node it opened.
bool handle_live(const PmmFile* f) {
  FsNode n;
  return fs_node_read(f->node, &n) == FS_OK && n.is_file() && fs_node_is_open(f->node);
}

bool dir_entry_matches(const PmmDir* dir, FsId id, FsNode* node) {
  if (fs_node_read(id, node) != FS_OK) return false;
  return ((dir->flags & PMM_DIR_FILES) && node->is_file()) || ((dir->flags & PMM_DIR_FOLDERS) && node->is_folder());
}

// Loads the first matching entry from the cursor on.
int dir_load(PmmDir* dir) {
  if (dir->kind == PMM_DIR_DRIVES) {
    if (dir->cursor >= FS_DRIVES) return -1;
    const char* name = fs_drives()[dir->cursor].name;
    std::size_t i = 0;
    for (; name[i]; ++i) dir->name[i] = static_cast<std::uint8_t>(name[i]);
    dir->name[i] = 0;
    dir->attributes = kRootAttributes;
    dir->size = 0;
    return 0;
  }
  for (; dir->cursor < dir->count; ++dir->cursor) {
    FsNode n;
    if (!dir_entry_matches(dir, dir->ids[dir->cursor], &n)) continue;
    PmmStat st;
    stat_fill(dir->ids[dir->cursor], n, &st);
    dir->attributes = st.attributes;
    dir->size = st.size;
    ucs2_strcpy(dir->name, n.name.data());
    return 0;
  }
  return -1;
}

// Path conversions into a new phone-heap string; null on failure.
Ucs2Char* from_local(const char* path) {
  if (!path) return nullptr;
  std::size_t n = std::strlen(path);
  if (n >= 0xFFFF || !codepage_table()) return nullptr;
  auto* out = static_cast<Ucs2Char*>(safe_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out) ucs2_strcpy_local(out, reinterpret_cast<const std::uint8_t*>(path));
  return out;
}

Ucs2Char* from_utf8(const char* path) {
  if (!path) return nullptr;
  std::size_t n = std::strlen(path);
  if (n >= 0xFFFF) return nullptr;
  auto* out = static_cast<Ucs2Char*>(safe_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out) utf8_to_ucs2(out, reinterpret_cast<const std::uint8_t*>(path), static_cast<std::uint16_t>(n));
  return out;
}

template <typename F>
auto with_path(Ucs2Char* path, F&& f) {
  auto r = f(static_cast<const Ucs2Char*>(path));
  safe_free(path);
  return r;
}

}  // namespace

std::uint8_t pmm_mode_parse(const char* mode) {
  if (!mode) return PMM_MODE_INVALID;
  std::uint8_t flags = 0;
  for (const char* c = mode; *c; ++c) {
    switch (*c) {
      case 'r':
        flags = PMM_OPEN | PMM_CACHE;
        break;
      case 'w':
        flags = PMM_OPEN | PMM_TRUNCATE | PMM_CREATE;
        break;
      case 'a':
        flags = PMM_OPEN | PMM_CREATE | PMM_APPEND;
        break;
      case '+':
        flags |= PMM_CACHE;
        break;
      case 'b':
        break;
      default:
        return PMM_MODE_INVALID;
    }
  }
  return (flags & PMM_OPEN) ? flags : PMM_MODE_INVALID;
}

void pmm_path_resolve(const Ucs2Char* path, PmmPath* out) {
  *out = PmmPath{0, 0, {0}};
  if (!path) return;
  const Ucs2Char* p = path;
  while (*p == kBlank) ++p;
  FsId cur = g_cwd;
  if (*p == kSlash) {
    cur = FS_ROOT;
    ++p;
  }
  if (*p < kFirstPrintable) {  // "/" itself, or the current folder
    FsNode n;
    out->node = cur;
    out->folder = cur == FS_ROOT ? FS_ROOT : fs_node_read(cur, &n) == FS_OK ? n.parent : 0;
    if (cur != FS_ROOT && out->folder == 0) out->node = 0;
    return;
  }
  for (;;) {
    std::uint16_t len = 0;
    for (; !element_end(*p); ++p)
      if (len < kElementCut) out->name[len++] = *p;
    out->name[len] = 0;
    const bool last = *p != kSlash;  // a character below 32 ends the path
    if (!last) ++p;
    FsId match = child_named(cur, out->name, !last);
    if (last) {
      out->folder = cur;
      out->node = match;
      return;
    }
    if (match == 0) {
      out->folder = 0;
      out->node = 0;
      return;
    }
    cur = match;
  }
}

PmmFile* pmm_fopen(const Ucs2Char* path, const char* mode) { return pmm_fopen_size(path, mode, 0); }

PmmFile* pmm_fopen_size(const Ucs2Char* path, const char* mode, std::uint32_t size) {
  if (size != 0 && (!mode || std::strcmp(mode, "w") != 0)) return nullptr;
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.folder == 0 || at.folder == FS_ROOT) return nullptr;
  const std::uint8_t flags = pmm_mode_parse(mode);
  if (flags == PMM_MODE_INVALID || !name_ok(at.name)) return nullptr;
  FsId id = at.node;
  FsNode node;
  if (id != 0 && !is_file(id, &node)) return nullptr;  // a folder is not opened as a file
  if ((flags & PMM_TRUNCATE) && id != 0) {
    if (fs_node_delete(id) != FS_OK) return nullptr;
    id = 0;
  }
  if ((flags & PMM_CREATE) && id == 0) {
    FsNode fresh;
    fs_node_name_set(&fresh, at.name);
    fresh.kind = FS_KIND_FILE;
    if (fs_file_create(&id, at.folder, fresh, size, nullptr) != FS_OK) return nullptr;
  }
  if (id == 0 || !is_file(id, &node)) return nullptr;
  auto* f = static_cast<PmmFile*>(safe_alloc(sizeof(PmmFile)));
  if (!f) return nullptr;
  *f = PmmFile{size != 0 ? PMM_FILE_STREAM : PMM_FILE_RANDOM, 0, size != 0 ? 0 : node.size, id, nullptr, 0, 0};
  if (flags & PMM_APPEND) f->position = f->size;
  if ((flags & PMM_CACHE) && !(f->cache = static_cast<std::uint8_t*>(safe_alloc(PMM_CACHE_BYTES))))
    return handle_free(f);
  if (!fs_open_add(id)) return handle_free(f);
  return f;
}

std::uint32_t pmm_fwrite(const void* data, std::uint32_t item_size, std::uint32_t count, PmmFile* file) {
  const std::uint64_t total = std::uint64_t{item_size} * count;
  if (!file || !data || total == 0 || total > 0xFFFFFFFFu) return 0;
  auto* copy = static_cast<std::uint8_t*>(safe_alloc(static_cast<std::size_t>(total)));
  if (!copy) return 0;
  std::memcpy(copy, data, static_cast<std::size_t>(total));
  return pmm_fwrite_raw(copy, item_size, count, file);
}

std::uint32_t pmm_fwrite_raw(void* data, std::uint32_t item_size, std::uint32_t count, PmmFile* file) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  const std::uint64_t total64 = std::uint64_t{item_size} * count;
  if (!file || total64 == 0 || total64 > 0xFFFFFFFFu || std::uint64_t{file->position} + total64 > 0xFFFFFFFFu ||
      !handle_live(file)) {
    safe_free(bytes);
    return 0;
  }
  const auto length = static_cast<std::uint32_t>(total64);
  if (file->kind == PMM_FILE_STREAM) {
    if (fs_file_append(file->node, length, bytes) != FS_OK) return 0;
    file->size += length;
    file->position += length;
    return count;
  }
  // The cached bytes this write covers, applied only once the write succeeded.
  std::uint32_t from = 0, to = 0;
  std::uint8_t* patch = nullptr;
  if (file->cache) {
    from = std::max(file->position, file->cache_start);
    to = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{file->position} + length,
                                                            std::uint64_t{file->cache_start} + file->cache_length));
    if (from < to) {
      patch = static_cast<std::uint8_t*>(safe_alloc(to - from));
      if (!patch) {
        safe_free(bytes);
        return 0;
      }
      std::memcpy(patch, bytes + (from - file->position), to - from);
    }
  }
  const std::uint32_t replaced = std::min(file->size - file->position, length);
  if (fs_file_write_at_open(file->node, file->position, replaced, length, bytes) != FS_OK) {
    safe_free(patch);
    return 0;
  }
  if (patch) {
    std::memcpy(file->cache + (from - file->cache_start), patch, to - from);
    safe_free(patch);
  }
  file->size = std::max(file->size, file->position + length);
  file->position += length;
  return count;
}

std::uint32_t pmm_fread(void* destination, std::uint32_t item_size, std::uint32_t count, PmmFile* file) {
  if (!random_access(file) || !destination || item_size == 0 || !handle_live(file)) return 0;
  std::uint64_t want = std::min<std::uint64_t>(std::uint64_t{item_size} * count, file->size - file->position);
  const auto n = static_cast<std::uint32_t>(want - want % item_size);
  auto* out = static_cast<std::uint8_t*>(destination);
  std::uint32_t done = 0;
  const std::uint32_t pos = file->position;
  if (file->cache && pos >= file->cache_start && pos < file->cache_start + file->cache_length) {
    done = std::min(n, file->cache_start + file->cache_length - pos);
    std::memcpy(out, file->cache + (pos - file->cache_start), done);
  }
  const std::uint32_t rest = n - done;
  if (rest > 0) {
    const std::uint32_t at = pos + done;
    if (file->cache && rest < PMM_CACHE_REFILL_BELOW) {
      const std::uint32_t fill = std::min(PMM_CACHE_BYTES, file->size - at);
      if (fs_file_read_at(file->node, at, fill, file->cache) != FS_OK) {
        file->cache_length = 0;
        return 0;
      }
      file->cache_start = at;
      file->cache_length = fill;
      std::memcpy(out + done, file->cache, rest);
    } else if (fs_file_read_at(file->node, at, rest, out + done) != FS_OK) {
      return 0;
    }
  }
  file->position += n;
  return n / item_size;
}

int pmm_fgetc(PmmFile* file) {
  std::uint8_t c = 0;
  return pmm_fread(&c, 1, 1, file) == 1 ? c : -1;
}

int pmm_fseek(PmmFile* file, std::int32_t offset, int whence) {
  if (!random_access(file)) return -1;
  std::int64_t base;
  switch (whence) {
    case 0:
      base = 0;
      break;
    case 1:
      base = file->position;
      break;
    case 2:
      base = file->size;
      break;
    default:
      return 0;
  }
  const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, file->size);
  file->position = static_cast<std::uint32_t>(target);
  return 0;
}

std::int32_t pmm_ftell(PmmFile* file) {
  if (!random_access(file)) return -1;
  return static_cast<std::int32_t>(std::min<std::uint32_t>(file->position, 0x7FFFFFFF));
}

int pmm_ftruncate(PmmFile* file, std::int32_t size) {
  if (!random_access(file) || size < 0 || !handle_live(file)) return -1;
  const auto want = static_cast<std::uint32_t>(size);
  if (want > file->size) {
    const std::uint32_t grow = want - file->size;
    auto* zeros = static_cast<std::uint8_t*>(safe_alloc(grow));
    if (!zeros) return -1;
    std::memset(zeros, 0, grow);
    if (fs_file_write_at_open(file->node, file->size, 0, grow, zeros) != FS_OK) return -1;
  } else if (want < file->size) {
    if (fs_file_write_at_open(file->node, want, file->size - want, 0, nullptr) != FS_OK) return -1;
    if (file->cache_start >= want)
      file->cache_length = 0;
    else
      file->cache_length = std::min(file->cache_length, want - file->cache_start);
  }
  file->size = want;
  file->position = std::min(file->position, want);
  return 0;
}

int pmm_fclose(PmmFile* file) {
  if (!file) return -1;
  int r = 0;
  if (file->kind == PMM_FILE_STREAM && fs_file_append(file->node, 0, nullptr) != FS_OK) r = -1;
  fs_open_remove(file->node);
  handle_free(file);
  return r;
}

int pmm_stat(const Ucs2Char* path, PmmStat* out) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.node == 0) return -1;
  return pmm_stat_node(at.node, out);
}

int pmm_stat_node(FsId node, PmmStat* out) {
  if (node == FS_ROOT) {
    *out = PmmStat{FS_ROOT, kRootAttributes, 0, 0};
    return 0;
  }
  FsNode n;
  if (fs_node_read(node, &n) != FS_OK) return -1;
  stat_fill(node, n, out);
  return 0;
}

int pmm_opendir(const Ucs2Char* path, std::uint32_t flags, PmmDir* dir) {
  *dir = PmmDir{};
  dir->flags = flags;
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.node == FS_ROOT) {
    if (!(flags & PMM_DIR_FOLDERS)) return -1;
    dir->kind = PMM_DIR_DRIVES;
    dir->count = FS_DRIVES;
    return dir_load(dir);
  }
  if (!is_folder(at.node)) return -1;
  dir->kind = PMM_DIR_FOLDER;
  const std::uint8_t key = (flags & PMM_DIR_BY_TIME) ? FS_SORT_TIME_DOWN : FS_SORT_NAME_UP;
  if (fs_folder_list(at.node, key, nullptr, &dir->count, &dir->ids) != FS_OK) return -1;
  if (dir_load(dir) != 0) {
    pmm_closedir(dir);
    return -1;
  }
  return 0;
}

int pmm_readdir(PmmDir* dir) {
  if (!dir) return -1;
  ++dir->cursor;
  return dir_load(dir);
}

void pmm_closedir(PmmDir* dir) {
  if (!dir) return;
  safe_free(dir->ids);
  dir->ids = nullptr;
  dir->count = 0;
}

std::int32_t pmm_dir_count(const Ucs2Char* path, std::uint32_t flags) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.node == FS_ROOT) return (flags & PMM_DIR_FOLDERS) ? static_cast<std::int32_t>(FS_DRIVES) : 0;
  if (!is_folder(at.node)) return -1;
  std::int32_t total = 0;
  for (auto [flag, kind] : {std::pair{PMM_DIR_FILES, FS_KIND_FILE}, std::pair{PMM_DIR_FOLDERS, FS_KIND_FOLDER}}) {
    if (!(flags & flag)) continue;
    std::int32_t n = fs_folder_count(at.node, false, kind);
    if (n < 0) return -1;
    total += n;
  }
  return total;
}

int pmm_mkdir(const Ucs2Char* path) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.folder == 0 || at.folder == FS_ROOT || at.node != 0 || !name_ok(at.name)) return -1;
  FsNode folder;
  fs_node_name_set(&folder, at.name);
  folder.kind = FS_KIND_FOLDER;
  FsId id;
  return fs_folder_create(&id, at.folder, folder) == FS_OK ? 0 : -1;
}

int pmm_remove(const Ucs2Char* path) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  FsNode n;
  if (!is_file(at.node, &n)) return -1;
  return fs_node_delete(at.node) == FS_OK ? 0 : -1;
}

int pmm_rmdir(const Ucs2Char* path) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.node == FS_ROOT || !is_folder(at.node)) return -1;
  const bool holds_cwd = under(g_cwd, at.node);
  if (fs_node_delete(at.node) != FS_OK) return -1;
  if (holds_cwd) g_cwd = FS_ROOT;
  return 0;
}

int pmm_chdir(const Ucs2Char* path) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (!is_folder(at.node)) return -1;
  g_cwd = at.node;
  return 0;
}

int pmm_rename(const Ucs2Char* old_path, const Ucs2Char* new_path) {
  PmmPath from, to;
  pmm_path_resolve(old_path, &from);
  pmm_path_resolve(new_path, &to);
  FsNode n;
  if (!is_file(from.node, &n)) return -1;
  if (to.folder == 0 || to.folder == FS_ROOT || to.node != 0 || to.name[0] == 0 || !name_ok(to.name)) return -1;
  FsId id = from.node;
  const FsId home = n.parent;
  if (to.folder != home && fs_node_move(id, &id, to.folder) != FS_OK) return -1;
  if (fs_name_compare(n.name.data(), to.name) == 0 || fs_node_rename(id, to.name) == FS_OK) return 0;
  if (to.folder != home) fs_node_move(id, &id, home);
  return -1;
}

std::uint32_t pmm_path_free_space(const Ucs2Char* path) {
  if (!path || path[0] != kSlash) return 0;
  for (const FsDrive& d : fs_drives()) {
    const std::size_t len = std::strlen(d.name);
    bool same = true;
    for (std::size_t i = 0; i < len && same; ++i) same = path[1 + i] == static_cast<std::uint8_t>(d.name[i]);
    if (same && (path[1 + len] == kSlash || path[1 + len] == 0)) return fs_area_free(d.area);
  }
  return 0;
}

std::uint32_t pmm_path_used(const Ucs2Char* path) {
  PmmPath at;
  pmm_path_resolve(path, &at);
  if (at.node == 0) return 0;
  std::uint32_t bytes = 0;
  if (at.node == FS_ROOT) {
    std::uint64_t total = 0;
    for (const FsDrive& d : fs_drives())
      if (fs_node_used(d.root, &bytes) == FS_OK) total += bytes;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
  }
  return fs_node_used(at.node, &bytes) == FS_OK ? bytes : 0;
}

int pmm_stat8(const char* path, PmmStat* out) {
  return with_path(from_local(path), [&](const Ucs2Char* p) { return p ? pmm_stat(p, out) : -1; });
}
PmmFile* pmm_fopen8(const char* path, const char* mode) { return pmm_fopen_size8(path, mode, 0); }
PmmFile* pmm_fopen_size8(const char* path, const char* mode, std::uint32_t size) {
  return with_path(from_local(path),
                   [&](const Ucs2Char* p) { return p ? pmm_fopen_size(p, mode, size) : static_cast<PmmFile*>(nullptr); });
}
std::uint32_t pmm_free_space(const char* path) {
  return with_path(from_local(path), [&](const Ucs2Char* p) { return p ? pmm_path_free_space(p) : 0u; });
}
PmmFile* pmm_fopen_utf8(const char* path, const char* mode) {
  return with_path(from_utf8(path), [&](const Ucs2Char* p) { return p ? pmm_fopen(p, mode) : static_cast<PmmFile*>(nullptr); });
}
int pmm_stat_utf8(const char* path, PmmStat* out) {
  return with_path(from_utf8(path), [&](const Ucs2Char* p) { return p ? pmm_stat(p, out) : -1; });
}

void pmm_file_system_start() {
  fs_repair();
  fs_default_tree();
}

void pmm_file_system_reset() {
  fs_power_on();
  g_cwd = FS_ROOT;
}

FsId pmm_current_folder() { return g_cwd; }
