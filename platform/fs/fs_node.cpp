#include "platform/fs/fs_node.h"

#include <cstring>

#include "port/byte_order.h"

namespace {

// memcpy that accepts the null block of an empty buffer.
void put(void* to, const void* from, std::size_t n) {
  if (n) std::memcpy(to, from, n);
}

constexpr std::uint32_t kOffStamp = 200, kOffSize = 208, kOffData = 212, kOffKind = 216, kOffParent = 220,
                        kOffReadOnly = 224, kOffProtect = 225, kOffLock = 226, kOffSpare = 227, kOffNoData = 228;
constexpr std::uint32_t kRefBytes = 8;
constexpr std::uint16_t kRefsNumber = 0;

// A phone-heap block owned here until released.
struct Blob {
  std::uint8_t* p = nullptr;
  std::uint32_t n = 0;
  Blob() = default;
  Blob(const Blob&) = delete;
  Blob& operator=(const Blob&) = delete;
  ~Blob() { safe_free(p); }
  std::uint8_t* release() {
    std::uint8_t* out = p;
    p = nullptr;
    n = 0;
    return out;
  }
  bool alloc(std::uint32_t size) {
    safe_free(p);
    p = static_cast<std::uint8_t*>(safe_alloc(size));
    n = size;
    return size == 0 || p != nullptr;
  }
};

std::uint8_t* heap_copy(const std::uint8_t* src, std::uint32_t n) {
  auto* out = static_cast<std::uint8_t*>(safe_alloc(n));
  if (out && n) put(out, src, n);
  return out;
}

const FsBackend* backend_of(FsId id) { return fs_backend(fs_id_area(id)); }
bool id_valid(FsId id) { return id <= FS_ID_MAX; }

bool blob_read(std::uint8_t area, FsBlobKind kind, std::uint16_t number, Blob* out) {
  const FsBackend* b = fs_backend(area);
  std::uint32_t size = 0;
  if (!b || !b->size(kind, number, &size)) return false;
  if (!out->alloc(size)) return false;
  return size == 0 || b->read(kind, number, out->p, 0, size);
}

// Walks the extension records; false when one is malformed.
template <typename F>
bool ext_walk(const std::uint8_t* blob, std::uint32_t n, F&& visit) {
  std::uint32_t off = FS_NODE_RECORD_BYTES;
  while (off < n) {
    if (n - off < FS_EXT_HEAD) return false;
    std::uint32_t len = load_le32(blob + off);
    if (len < FS_EXT_HEAD || len > n - off) return false;
    if (!visit(off, len, load_le32(blob + off + 4))) return true;
    off += len;
  }
  return true;
}

bool blob_valid(const Blob& blob) {
  if (blob.n < FS_NODE_RECORD_BYTES) return false;
  bool ok = true;
  bool shape = ext_walk(blob.p, blob.n, [&](std::uint32_t, std::uint32_t len, std::uint32_t key) {
    if (key == FS_EXT_CHILDREN && (len - FS_EXT_HEAD) % 4 != 0) ok = false;
    return ok;
  });
  return shape && ok;
}

// The node's whole blob, checked before use.
FsResult node_load(FsId id, Blob* blob, FsNode* node = nullptr) {
  if (!id_valid(id)) return FS_BAD_ID;
  if (!blob_read(fs_id_area(id), FS_BLOB_NODE, fs_id_number(id), blob) || !blob_valid(*blob)) return FS_NODE_MISSING;
  if (node) fs_node_decode(blob->p, node);
  return FS_OK;
}

bool ext_find(const Blob& blob, std::uint32_t key, std::uint32_t* off, std::uint32_t* len) {
  bool found = false;
  ext_walk(blob.p, blob.n, [&](std::uint32_t o, std::uint32_t l, std::uint32_t k) {
    if (k != key) return true;
    *off = o;
    *len = l;
    found = true;
    return false;
  });
  return found;
}

// The blob with the extension record of `key` replaced by data (absent: appended; length 0
// and no data: removed). False when out of memory.
bool ext_replace(const Blob& blob, std::uint32_t key, const std::uint8_t* data, std::uint32_t length, bool remove,
                 Blob* out) {
  std::uint32_t off = 0, len = 0;
  const bool had = ext_find(blob, key, &off, &len);
  const std::uint32_t head = had ? off : blob.n;
  const std::uint32_t tail = had ? blob.n - off - len : 0;
  const std::uint32_t add = remove ? 0 : FS_EXT_HEAD + length;
  if (!out->alloc(head + add + tail)) return false;
  put(out->p, blob.p, head);
  if (!remove) {
    store_le32(out->p + head, add);
    store_le32(out->p + head + 4, key);
    if (length) put(out->p + head + FS_EXT_HEAD, data, length);
  }
  if (tail) put(out->p + head + add, blob.p + off + len, tail);
  return true;
}

bool node_store(FsId id, Blob* blob) {
  const FsBackend* b = backend_of(id);
  std::uint32_t n = blob->n;
  return b && b->write(FS_BLOB_NODE, fs_id_number(id), blob->release(), n);
}

// ---- Reference list: one entry {node id, data blob} per file node with data ----

bool refs_load(std::uint8_t area, Blob* refs) {
  const FsBackend* b = fs_backend(area);
  std::uint16_t first = FS_BLOB_NONE;
  if (!b || !b->next(FS_BLOB_REFS, &first)) return false;
  if (first == FS_BLOB_NONE) return refs->alloc(0);  // no list yet
  if (!blob_read(area, FS_BLOB_REFS, kRefsNumber, refs)) return false;
  refs->n -= refs->n % kRefBytes;
  return true;
}

bool refs_store(std::uint8_t area, Blob* refs) {
  const FsBackend* b = fs_backend(area);
  std::uint32_t n = refs->n;
  if (n == 0) {
    std::uint16_t first = FS_BLOB_NONE;
    if (!b->next(FS_BLOB_REFS, &first)) return false;
    return first == FS_BLOB_NONE || b->remove(FS_BLOB_REFS, kRefsNumber);
  }
  return b->write(FS_BLOB_REFS, kRefsNumber, refs->release(), n);
}

// The list without the entries for which drop(id, blob) is true, and with (id, blob) added
// when add. Writes only when something changed.
template <typename F>
bool refs_edit(std::uint8_t area, F&& drop, bool add, FsId id, std::uint16_t blob) {
  Blob refs;
  if (!refs_load(area, &refs)) return false;
  Blob out;
  if (!out.alloc(refs.n + (add ? kRefBytes : 0))) return false;
  std::uint32_t n = 0;
  bool changed = false;
  for (std::uint32_t off = 0; off < refs.n; off += kRefBytes) {
    FsId rid = load_le32(refs.p + off);
    std::uint16_t rblob = load_le16(refs.p + off + 4);
    if (drop(rid, rblob)) {
      changed = true;
      continue;
    }
    put(out.p + n, refs.p + off, kRefBytes);
    n += kRefBytes;
  }
  if (add) {
    store_le32(out.p + n, id);
    store_le16(out.p + n + 4, blob);
    store_le16(out.p + n + 6, 0);
    n += kRefBytes;
    changed = true;
  }
  if (!changed) return true;
  out.n = n;
  return refs_store(area, &out);
}

bool refs_set(FsId id, std::uint16_t blob) {
  return refs_edit(fs_id_area(id), [&](FsId rid, std::uint16_t) { return rid == id; }, true, id, blob);
}
bool refs_clear(FsId id) {
  return refs_edit(fs_id_area(id), [&](FsId rid, std::uint16_t) { return rid == id; }, false, 0, 0);
}
// How many nodes refer to the data blob; -1 when the list cannot be read.
int refs_count(std::uint8_t area, std::uint16_t blob) {
  Blob refs;
  if (!refs_load(area, &refs)) return -1;
  int count = 0;
  for (std::uint32_t off = 0; off < refs.n; off += kRefBytes)
    if (load_le16(refs.p + off + 4) == blob) ++count;
  return count;
}

// The node's data reference follows its no-data flag.
bool refs_follow(FsId id, const FsNode& node) { return node.no_data ? refs_clear(id) : refs_set(id, node.data); }

// ---- Open nodes ----

struct OpenSlot {
  FsId id;
  std::uint16_t count;
};
std::array<OpenSlot, FS_OPEN_SLOTS> g_open{};

// ---- Recursion guard ----

struct Walk {
  std::uint32_t along = 0;  // children being handled along the current path
  bool enter(std::uint32_t children) {
    along += children;
    return along <= FS_RECURSION_LIMIT;
  }
  void leave(std::uint32_t children) { along -= children; }
};

std::uint32_t children_of(const Blob& blob, const std::uint8_t** ids) {
  std::uint32_t off = 0, len = 0;
  if (!ext_find(blob, FS_EXT_CHILDREN, &off, &len)) {
    *ids = nullptr;
    return 0;
  }
  *ids = blob.p + off + FS_EXT_HEAD;
  return (len - FS_EXT_HEAD) / 4;
}

// A list entry naming a node that belongs to another folder: left by a failure after the
// node was deleted and its number reused. Skipped until the repair drops it.
bool stale_entry(FsId id, FsId folder) {
  Blob blob;
  FsNode node;
  return node_load(id, &blob, &node) == FS_OK && node.parent != folder;
}

// Removes a node's own blobs without any check: its blob and reference, and the data blob
// when no other node refers to it. Used to undo a half-made node and by the repair.
void node_discard(FsId id, const FsNode& node) {
  const FsBackend* b = backend_of(id);
  b->remove(FS_BLOB_NODE, fs_id_number(id));
  if (!node.no_data) {
    refs_clear(id);
    if (refs_count(fs_id_area(id), node.data) == 0) b->remove(FS_BLOB_DATA, node.data);
  }
}

// A subtree made by a copy that could not be finished, gone again.
void subtree_discard(FsId id, int depth = 0) {
  Blob blob;
  FsNode node;
  if (depth > static_cast<int>(FS_RECURSION_LIMIT) || node_load(id, &blob, &node) != FS_OK) return;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  for (std::uint32_t i = 0; i < n; ++i) subtree_discard(load_le32(ids + 4 * i), depth + 1);
  node_discard(id, node);
}

bool name_valid(const Ucs2Char* name) {
  std::uint16_t len = ucs2_strlen(name);
  return len > 0 && len <= FS_NAME_MAX;
}

FsResult folder_check(FsId folder) {
  FsNode f;
  Blob blob;
  FsResult r = node_load(folder, &blob, &f);
  if (r == FS_BAD_ID) return r;
  if (r != FS_OK || !f.is_folder()) return FS_PARENT_MISSING;
  return FS_OK;
}

// True when `inner` is `outer` or lies under it.
bool is_under(FsId inner, FsId outer) {
  for (int depth = 0; depth <= static_cast<int>(FS_RECURSION_LIMIT) && inner != FS_ROOT; ++depth) {
    if (inner == outer) return true;
    FsNode n;
    if (fs_node_read(inner, &n) != FS_OK) return false;
    inner = n.parent;
  }
  return false;
}

struct DefaultFolder {
  const char* name;
  FsId id;
  FsId parent;
};
constexpr std::array<DefaultFolder, 5> kDefaultTree = {{
    {"Temp_memory", 0x00001, FS_ROOT},
    {"PMM", 0x10001, FS_ROOT},
    {"Java", 0x10002, 0x10001},
    {"MyApps", 0x10003, 0x10002},
    {"JavaGames", 0x10004, 0x10002},
}};

bool is_default_folder(FsId id) {
  for (const DefaultFolder& d : kDefaultTree)
    if (d.id == id) return true;
  return false;
}

void ascii_to_ucs2(const char* s, Ucs2Char* out) {
  while (*s) *out++ = static_cast<std::uint8_t>(*s++);
  *out = 0;
}

FsResult write_access(FsId id, bool own_handle) {
  FsResult a = fs_node_access(id);
  if (own_handle && a == FS_OPEN) {
    FsNode n;
    FsResult r = fs_node_read(id, &n);
    if (r != FS_OK) return r;
    a = n.protect ? FS_PROTECTED : n.lock ? FS_LOCKED : n.read_only ? FS_READ_ONLY : FS_OK;
  }
  return a;
}

// Rewrites the node record of a node, keeping its extension records.
FsResult node_rewrite(FsId id, const FsNode& node) {
  auto* record = static_cast<std::uint8_t*>(safe_alloc(FS_NODE_RECORD_BYTES));
  if (!record) return FS_NO_SPACE;
  fs_node_encode(node, record);
  return fs_node_blob_write(id, FS_KEY_NODE, record, FS_NODE_RECORD_BYTES);
}

FsResult write_at(FsId id, std::uint32_t position, std::uint32_t replaced, std::uint32_t given, std::uint8_t* data,
                  bool own_handle) {
  Blob in;
  in.p = data;
  in.n = given;
  FsResult a = write_access(id, own_handle);
  if (a != FS_OK) return a;
  FsNode node;
  FsResult r = fs_node_read(id, &node);
  if (r != FS_OK) return r;
  if (!node.is_file()) return FS_NOT_FILE;
  if (std::uint64_t{position} + replaced > node.size) return FS_PAST_END;
  if (replaced == 0 && given == 0) return FS_OK;
  const std::uint8_t area = fs_id_area(id);
  const FsBackend* b = fs_backend(area);
  const std::uint64_t total = std::uint64_t{node.size} - replaced + given;
  if (total > 0xFFFFFFFFu) return FS_NO_SPACE;
  if (given > replaced && !fs_space_check(node.parent, given - replaced)) return FS_NO_SPACE;
  fs_node_stamp(&node);
  if (node.no_data) {
    if (given == 0) return FS_OK;
    std::uint16_t number = 0;
    if (!b->create(FS_BLOB_DATA, &number, in.release(), given)) return FS_FAIL;
    node.no_data = 0;
    node.data = number;
    node.size = given;
    r = node_rewrite(id, node);
    if (r != FS_OK) b->remove(FS_BLOB_DATA, number);
    return r;
  }
  Blob old;
  if (!blob_read(area, FS_BLOB_DATA, node.data, &old)) return FS_FAIL;
  const auto size = static_cast<std::uint32_t>(total);
  if (size == 0) {
    const std::uint16_t number = node.data;
    const int sharers = refs_count(area, number);
    node.no_data = 1;
    node.data = 0;
    node.size = 0;
    r = node_rewrite(id, node);
    if (r == FS_OK && sharers <= 1) b->remove(FS_BLOB_DATA, number);
    return r;
  }
  Blob fresh;
  if (!fresh.alloc(size)) return FS_NO_SPACE;
  put(fresh.p, old.p, position);
  if (given) put(fresh.p + position, in.p, given);
  put(fresh.p + position + given, old.p + position + replaced, old.n - position - replaced);
  const int sharers = refs_count(area, node.data);
  if (sharers < 0) return FS_FAIL;
  node.size = size;
  // A copy shares this blob: the node gets its own. A long persistent blob is replaced the
  // same way while there is room for both, since a long record cannot be rewritten in place
  // without a moment in which a failure would lose the old bytes.
  if (sharers > 1 || (area == FS_AREA_PMM && size > FS_PMM_IN_CALL && fs_space_check(node.parent, size))) {
    const std::uint16_t old_number = node.data;
    std::uint16_t number = 0;
    if (!b->create(FS_BLOB_DATA, &number, fresh.release(), size)) return FS_FAIL;
    node.data = number;
    r = node_rewrite(id, node);
    if (r != FS_OK) {
      b->remove(FS_BLOB_DATA, number);
      return r;
    }
    if (sharers <= 1) b->remove(FS_BLOB_DATA, old_number);  // left to the repair if this fails
    return FS_OK;
  }
  if (!b->write(FS_BLOB_DATA, node.data, fresh.release(), size)) return FS_FAIL;
  // The bytes are in; the node's size and stamp are refreshed from its blob at every read.
  node_rewrite(id, node);
  return FS_OK;
}

FsResult copy_node(FsId id, FsId* new_id, const Ucs2Char* name, FsId target, Walk* walk);

FsResult copy_children(const Blob& blob, FsId from, FsId copy, Walk* walk) {
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  if (!walk->enter(n)) {
    walk->leave(n);
    return FS_NO_SPACE;
  }
  FsResult r = FS_OK;
  for (std::uint32_t i = 0; i < n && r == FS_OK; ++i) {
    FsId child_copy;
    const FsId child = load_le32(ids + 4 * i);
    if (stale_entry(child, from)) continue;
    FsResult c = copy_node(child, &child_copy, nullptr, copy, walk);
    if (c != FS_OK) r = c == FS_NO_SPACE ? FS_NO_SPACE : FS_CHILD_FAILED;
  }
  walk->leave(n);
  return r;
}

FsResult copy_node(FsId id, FsId* new_id, const Ucs2Char* name, FsId target, Walk* walk) {
  Blob blob;
  FsNode node;
  FsResult r = node_load(id, &blob, &node);
  if (r != FS_OK) return r;
  if (node.protect) return FS_PROTECTED;
  r = folder_check(target);
  if (r != FS_OK) return r;
  const std::uint8_t from = fs_id_area(id), to = fs_id_area(target);
  if (node.read_only && from != to) {
    bool allowed = false;
    for (const FsDrive& d : fs_drives())
      if (d.area == to) allowed = d.copies_of_read_only;
    if (!allowed) return FS_READ_ONLY;
  }
  if (name) {
    if (!name_valid(name)) return FS_BAD_NAME;
    fs_node_name_set(&node, name);
  }
  if (!fs_name_is_new(target, node.name.data())) return FS_BAD_NAME;
  FsNode copy = node;
  copy.parent = target;
  fs_node_stamp(&copy);
  std::uint16_t made_data = FS_BLOB_NONE;
  if (!node.no_data && from != to) {
    Blob data;
    if (!blob_read(from, FS_BLOB_DATA, node.data, &data)) return FS_FAIL;
    if (!fs_space_check(target, data.n)) return FS_NO_SPACE;
    std::uint32_t n = data.n;
    if (!fs_backend(to)->create(FS_BLOB_DATA, &made_data, data.release(), n)) return FS_FAIL;
    copy.data = made_data;
  }
  Blob fresh;
  if (!fresh.alloc(FS_NODE_RECORD_BYTES)) {
    if (made_data != FS_BLOB_NONE) fs_backend(to)->remove(FS_BLOB_DATA, made_data);
    return FS_NO_SPACE;
  }
  fs_node_encode(copy, fresh.p);
  // Extension records other than the child list travel with the node.
  ext_walk(blob.p, blob.n, [&](std::uint32_t off, std::uint32_t len, std::uint32_t key) {
    if (key == FS_EXT_CHILDREN) return true;
    Blob grown;
    if (!ext_replace(fresh, key, blob.p + off + FS_EXT_HEAD, len - FS_EXT_HEAD, false, &grown)) return false;
    std::swap(fresh.p, grown.p);
    std::swap(fresh.n, grown.n);
    return true;
  });
  const std::uint32_t length = fresh.n;
  FsId made = 0;
  r = fs_node_blob_create(to, fresh.release(), length, &made);
  if (r != FS_OK) {
    if (made_data != FS_BLOB_NONE) fs_backend(to)->remove(FS_BLOB_DATA, made_data);
    return r;
  }
  if (node.is_folder()) {
    r = copy_children(blob, id, made, walk);
    if (r != FS_OK) {
      subtree_discard(made);
      return r;
    }
  }
  r = fs_child_add(target, made);
  if (r != FS_OK) {
    subtree_discard(made);
    return FS_PARENT_MISSING;
  }
  *new_id = made;
  return FS_OK;
}

// Every node of the subtree may be deleted (access 1 or 18).
FsResult subtree_deletable(FsId id, Walk* walk) {
  FsResult a = fs_node_access(id);
  if (a != FS_OK && a != FS_READ_ONLY) return a;
  Blob blob;
  FsResult r = node_load(id, &blob);
  if (r != FS_OK) return r;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  if (!walk->enter(n)) {
    walk->leave(n);
    return FS_NO_SPACE;
  }
  for (std::uint32_t i = 0; i < n && r == FS_OK; ++i)
    if (!stale_entry(load_le32(ids + 4 * i), id)) r = subtree_deletable(load_le32(ids + 4 * i), walk);
  walk->leave(n);
  return r;
}

FsResult delete_node(FsId id, Walk* walk) {
  FsResult a = fs_node_access(id);
  if (a != FS_OK && a != FS_READ_ONLY) return a;
  Blob blob;
  FsNode node;
  FsResult r = node_load(id, &blob, &node);
  if (r != FS_OK) return r;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  if (n) {
    if (!walk->enter(n)) {
      walk->leave(n);
      return FS_NO_SPACE;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      if (stale_entry(load_le32(ids + 4 * i), id)) continue;
      FsResult c = delete_node(load_le32(ids + 4 * i), walk);
      if (c != FS_OK) {
        walk->leave(n);
        return c == FS_NO_SPACE ? FS_NO_SPACE : FS_CHILD_FAILED;
      }
    }
    walk->leave(n);
  }
  // Once the node's blob is gone the node is deleted; what a failure leaves after that (a
  // reference, a data blob, the parent's entry) is dropped by the repair.
  const FsBackend* b = backend_of(id);
  if (!b->remove(FS_BLOB_NODE, fs_id_number(id))) return FS_FAIL;
  if (!node.no_data && refs_clear(id) && refs_count(fs_id_area(id), node.data) == 0)
    b->remove(FS_BLOB_DATA, node.data);
  if (node.parent != FS_ROOT) fs_child_remove(node.parent, id);
  return FS_OK;
}

FsResult used_of(FsId id, std::uint64_t* total, Walk* walk) {
  Blob blob;
  FsNode node;
  FsResult r = node_load(id, &blob, &node);
  if (r != FS_OK) return r;
  if (!node.no_data) {
    std::uint32_t size = 0;
    if (backend_of(id)->size(FS_BLOB_DATA, node.data, &size)) *total += size;
  }
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  if (!walk->enter(n)) {
    walk->leave(n);
    return FS_NO_SPACE;
  }
  for (std::uint32_t i = 0; i < n && r == FS_OK; ++i)
    if (!stale_entry(load_le32(ids + 4 * i), id)) r = used_of(load_le32(ids + 4 * i), total, walk);
  walk->leave(n);
  return r;
}

}  // namespace

void fs_node_encode(const FsNode& node, std::uint8_t* record) {
  std::memset(record, 0, FS_NODE_RECORD_BYTES);
  for (std::size_t i = 0; i < node.name.size(); ++i) store_le16(record + 2 * i, node.name[i]);
  store_le16(record + 2 * FS_NAME_MAX, 0);
  put(record + kOffStamp, node.stamp.data(), node.stamp.size());
  store_le32(record + kOffSize, node.size);
  store_le16(record + kOffData, node.data);
  store_le32(record + kOffKind, node.kind);
  store_le32(record + kOffParent, node.parent);
  record[kOffReadOnly] = node.read_only;
  record[kOffProtect] = node.protect;
  record[kOffLock] = node.lock;
  record[kOffSpare] = node.spare;
  record[kOffNoData] = node.no_data;
}

void fs_node_decode(const std::uint8_t* record, FsNode* node) {
  for (std::size_t i = 0; i < node->name.size(); ++i) node->name[i] = load_le16(record + 2 * i);
  node->name[FS_NAME_MAX] = 0;
  put(node->stamp.data(), record + kOffStamp, node->stamp.size());
  node->size = load_le32(record + kOffSize);
  node->data = load_le16(record + kOffData);
  node->kind = load_le32(record + kOffKind);
  node->parent = load_le32(record + kOffParent);
  node->read_only = record[kOffReadOnly];
  node->protect = record[kOffProtect];
  node->lock = record[kOffLock];
  node->spare = record[kOffSpare];
  node->no_data = record[kOffNoData];
}

void fs_node_name_set(FsNode* node, const Ucs2Char* name) {
  node->name.fill(0);
  for (std::size_t i = 0; i < FS_NAME_MAX && name[i]; ++i) node->name[i] = name[i];
}

void fs_node_stamp(FsNode* node) {
  // The phone has no clock source for the store: every node carries 1900-01-01 01:01:01.
  store_le16(node->stamp.data(), 1900);
  for (std::size_t i = 2; i < 7; ++i) node->stamp[i] = 1;
  node->stamp[7] = 0;
}

const std::array<FsDrive, FS_DRIVES>& fs_drives() {
  static constexpr std::array<FsDrive, FS_DRIVES> kDrives = {{
      {"PMM", FS_PMM_ROOT, FS_AREA_PMM, true},
      {"RAM", FS_RAM_ROOT, FS_AREA_RAM, true},
  }};
  return kDrives;
}

int fs_name_compare(const Ucs2Char* a, const Ucs2Char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

bool fs_open_add(FsId id) {
  OpenSlot* free_slot = nullptr;
  for (OpenSlot& s : g_open) {
    if (s.count && s.id == id) {
      ++s.count;
      return true;
    }
    if (!s.count && !free_slot) free_slot = &s;
  }
  if (!free_slot) return false;
  *free_slot = {id, 1};
  return true;
}

void fs_open_remove(FsId id) {
  for (OpenSlot& s : g_open)
    if (s.count && s.id == id) {
      --s.count;
      return;
    }
}

bool fs_node_is_open(FsId id) {
  for (const OpenSlot& s : g_open)
    if (s.count && s.id == id) return true;
  return false;
}

FsResult fs_node_access(FsId id) {
  FsNode n;
  FsResult r = fs_node_read(id, &n);
  if (r != FS_OK) return r;
  if (fs_node_is_open(id)) return FS_OPEN;
  if (n.protect) return FS_PROTECTED;
  if (n.lock) return FS_LOCKED;
  if (n.read_only) return FS_READ_ONLY;
  return FS_OK;
}

FsResult fs_node_read(FsId id, FsNode* node) {
  Blob blob;
  FsResult r = node_load(id, &blob, node);
  if (r != FS_OK) return r;
  std::uint32_t size = 0;
  if (!node->no_data && backend_of(id)->size(FS_BLOB_DATA, node->data, &size)) node->size = size;
  return FS_OK;
}

FsResult fs_node_get(FsId id, std::uint32_t key, std::uint8_t** record, std::uint32_t* length) {
  Blob blob;
  FsNode node;
  FsResult r = node_load(id, &blob, &node);
  if (r != FS_OK) return r;
  if (key == FS_KEY_BLOB) {
    *length = blob.n;
    *record = blob.release();
    return FS_OK;
  }
  if (key == FS_KEY_NODE) {
    if (fs_node_read(id, &node) != FS_OK) return FS_NODE_MISSING;
    auto* out = static_cast<std::uint8_t*>(safe_alloc(FS_NODE_RECORD_BYTES));
    if (!out) return FS_NO_SPACE;
    fs_node_encode(node, out);
    *record = out;
    *length = FS_NODE_RECORD_BYTES;
    return FS_OK;
  }
  std::uint32_t off = 0, len = 0;
  if (!ext_find(blob, key, &off, &len)) return FS_NO_EXTENSION;
  *length = len - FS_EXT_HEAD;
  *record = heap_copy(blob.p + off + FS_EXT_HEAD, *length);
  return *length == 0 || *record ? FS_OK : FS_NO_SPACE;
}

FsResult fs_node_blob_write(FsId id, std::uint32_t key, std::uint8_t* record, std::uint32_t length) {
  Blob given;
  given.p = record;
  given.n = length;
  Blob blob;
  FsResult r = node_load(id, &blob);
  if (r != FS_OK) return r;
  Blob out;
  if (key == FS_KEY_BLOB) {
    if (length < FS_NODE_RECORD_BYTES) return FS_FAIL;
    std::swap(out.p, given.p);
    std::swap(out.n, given.n);
  } else if (key == FS_KEY_NODE) {
    if (length < FS_NODE_RECORD_BYTES || !out.alloc(blob.n)) return FS_FAIL;
    put(out.p, given.p, FS_NODE_RECORD_BYTES);
    put(out.p + FS_NODE_RECORD_BYTES, blob.p + FS_NODE_RECORD_BYTES, blob.n - FS_NODE_RECORD_BYTES);
  } else if (!ext_replace(blob, key, given.p, length, length == 0, &out)) {
    return FS_NO_SPACE;
  }
  if (!blob_valid(out)) return FS_FAIL;
  FsNode before, node;
  fs_node_decode(blob.p, &before);
  fs_node_decode(out.p, &node);
  // A reference is added before the node names its blob and removed after it no longer does:
  // a failure between the two leaves a reference too many, which the repair drops, and never
  // a node whose data nobody counts.
  if (!node.no_data && !refs_set(id, node.data)) return FS_FAIL;
  if (!node_store(id, &out)) {
    if (!node.no_data) refs_follow(id, before);
    return FS_FAIL;
  }
  if (node.no_data) refs_clear(id);
  return FS_OK;
}

FsResult fs_node_blob_create(std::uint8_t area, std::uint8_t* blob, std::uint32_t length, FsId* id) {
  const FsBackend* b = fs_backend(area);
  if (!b || length < FS_NODE_RECORD_BYTES) {
    safe_free(blob);
    return FS_FAIL;
  }
  FsNode node;
  fs_node_decode(blob, &node);
  std::uint16_t number = 0;
  if (!b->create(FS_BLOB_NODE, &number, blob, length)) return FS_FAIL;
  const FsId made = fs_id_make(area, number);
  if (!node.no_data && !refs_set(made, node.data)) {
    b->remove(FS_BLOB_NODE, number);
    return FS_FAIL;
  }
  *id = made;
  return FS_OK;
}

FsResult fs_child_add(FsId folder, FsId child) {
  Blob blob;
  FsResult r = node_load(folder, &blob);
  if (r != FS_OK) return r == FS_NODE_MISSING ? FS_PARENT_MISSING : r;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  Blob list;
  if (!list.alloc(4 * (n + 1))) return FS_NO_SPACE;
  if (n) put(list.p, ids, 4 * n);
  store_le32(list.p + 4 * n, child);
  Blob out;
  if (!ext_replace(blob, FS_EXT_CHILDREN, list.p, list.n, false, &out)) return FS_NO_SPACE;
  return node_store(folder, &out) ? FS_OK : FS_FAIL;
}

FsResult fs_child_remove(FsId folder, FsId child) {
  Blob blob;
  FsResult r = node_load(folder, &blob);
  if (r != FS_OK) return r == FS_NODE_MISSING ? FS_PARENT_MISSING : r;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  Blob list;
  if (!list.alloc(4 * n)) return FS_NO_SPACE;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (load_le32(ids + 4 * i) != child) put(list.p + 4 * kept++, ids + 4 * i, 4);
  if (kept == n) return FS_OK;
  Blob out;
  if (!ext_replace(blob, FS_EXT_CHILDREN, list.p, 4 * kept, false, &out)) return FS_NO_SPACE;
  return node_store(folder, &out) ? FS_OK : FS_FAIL;
}

FsResult fs_children_get(FsId folder, FsId** ids, std::uint32_t* count) {
  Blob blob;
  FsResult r = node_load(folder, &blob);
  if (r != FS_OK) return r == FS_NODE_MISSING ? FS_PARENT_MISSING : r;
  const std::uint8_t* raw;
  std::uint32_t n = children_of(blob, &raw);
  auto* out = static_cast<FsId*>(safe_alloc(n * sizeof(FsId)));
  if (n && !out) return FS_NO_SPACE;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!stale_entry(load_le32(raw + 4 * i), folder)) out[kept++] = load_le32(raw + 4 * i);
  *ids = out;
  *count = kept;
  return FS_OK;
}

namespace {

FsResult node_create(FsId* id, FsId folder, const FsNode& given, std::uint32_t size, std::uint8_t* data,
                     const char* base) {
  Blob in;
  in.p = data;
  in.n = data ? size : 0;
  if (is_default_folder(folder) && folder_check(folder) != FS_OK) fs_default_tree();
  FsResult r = folder_check(folder);
  if (r != FS_OK) return r;
  if (!fs_space_check(folder, size)) return FS_NO_SPACE;
  FsNode node = given;
  node.parent = folder;
  if (node.name[0] == 0) {
    Ucs2Char name[FS_NAME_MAX + 1];
    if (!fs_default_name(folder, base, name)) return FS_BAD_NAME;
    fs_node_name_set(&node, name);
  } else if (ucs2_strlen(given.name.data()) > FS_NAME_MAX || !fs_name_is_new(folder, node.name.data())) {
    return FS_BAD_NAME;
  }
  fs_node_stamp(&node);
  const std::uint8_t area = fs_id_area(folder);
  const FsBackend* b = fs_backend(area);
  node.no_data = 1;
  node.data = 0;
  node.size = 0;
  if (node.is_file() && size != 0) {
    std::uint16_t number = 0;
    bool ok = in.p ? b->create(FS_BLOB_DATA, &number, in.release(), size) : b->create_empty(FS_BLOB_DATA, &number, size);
    if (!ok) return FS_FAIL;
    node.no_data = 0;
    node.data = number;
    node.size = size;
  }
  auto* record = static_cast<std::uint8_t*>(safe_alloc(FS_NODE_RECORD_BYTES));
  if (!record) {
    if (!node.no_data) b->remove(FS_BLOB_DATA, node.data);
    return FS_NO_SPACE;
  }
  fs_node_encode(node, record);
  FsId made = 0;
  r = fs_node_blob_create(area, record, FS_NODE_RECORD_BYTES, &made);
  if (r != FS_OK) {
    if (!node.no_data) b->remove(FS_BLOB_DATA, node.data);
    return r;
  }
  if (fs_child_add(folder, made) != FS_OK) {
    node_discard(made, node);
    return FS_PARENT_MISSING;
  }
  *id = made;
  return FS_OK;
}

}  // namespace

FsResult fs_file_create(FsId* id, FsId folder, const FsNode& node, std::uint32_t size, std::uint8_t* data) {
  FsNode file = node;
  file.kind = (node.kind & 0xFFFF0000u) | FS_KIND_FILE;
  return node_create(id, folder, file, size, data, "file");
}

FsResult fs_folder_create(FsId* id, FsId folder, const FsNode& node) {
  FsNode f = node;
  f.kind = (node.kind & 0xFFFF0000u) | FS_KIND_FOLDER;
  return node_create(id, folder, f, 0, nullptr, "folder");
}

FsResult fs_file_write_at(FsId id, std::uint32_t position, std::uint32_t replaced, std::uint32_t given,
                          std::uint8_t* data) {
  return write_at(id, position, replaced, given, data, false);
}

FsResult fs_file_write_at_open(FsId id, std::uint32_t position, std::uint32_t replaced, std::uint32_t given,
                               std::uint8_t* data) {
  return write_at(id, position, replaced, given, data, true);
}

FsResult fs_file_append(FsId id, std::uint32_t length, std::uint8_t* data) {
  Blob in;
  in.p = data;
  in.n = length;
  FsNode node;
  FsResult r = fs_node_read(id, &node);
  if (r != FS_OK) return r;
  if (!node.is_file() || node.no_data) return FS_NOT_FILE;
  return backend_of(id)->append(FS_BLOB_DATA, node.data, in.release(), length) ? FS_OK : FS_FAIL;
}

FsResult fs_file_read_at(FsId id, std::uint32_t position, std::uint32_t length, std::uint8_t* destination) {
  FsNode node;
  FsResult r = fs_node_read(id, &node);
  if (r != FS_OK) return r;
  if (!node.is_file()) return FS_NOT_FILE;
  if (node.no_data || std::uint64_t{position} + length > node.size) return FS_PAST_END;
  if (length == 0) return FS_OK;
  return backend_of(id)->read(FS_BLOB_DATA, node.data, destination, position, length) ? FS_OK : FS_FAIL;
}

FsResult fs_node_rename(FsId id, const Ucs2Char* name) {
  FsResult a = fs_node_access(id);
  if (a != FS_OK) return a;
  FsNode node;
  FsResult r = fs_node_read(id, &node);
  if (r != FS_OK) return r;
  if (!name_valid(name)) return FS_BAD_NAME;
  if (node.parent != FS_ROOT && !fs_name_is_new(node.parent, name)) return FS_BAD_NAME;
  fs_node_name_set(&node, name);
  fs_node_stamp(&node);
  return node_rewrite(id, node);
}

FsResult fs_node_move(FsId id, FsId* new_id, FsId target) {
  FsNode node;
  FsResult r = fs_node_read(id, &node);
  if (r != FS_OK) return r;
  if (node.protect) return FS_PROTECTED;
  if (node.lock) return FS_LOCKED;
  r = folder_check(target);
  if (r != FS_OK) return r;
  if (fs_id_area(id) == fs_id_area(target)) {
    if (is_under(target, id)) return FS_PARENT_MISSING;
    if (node.parent == target) {
      *new_id = id;
      return FS_OK;
    }
    if (!fs_name_is_new(target, node.name.data())) return FS_BAD_NAME;
    r = fs_child_add(target, id);
    if (r != FS_OK) return r;
    const FsId old_parent = node.parent;
    node.parent = target;
    r = node_rewrite(id, node);
    if (r != FS_OK) {
      fs_child_remove(target, id);
      return r;
    }
    // A failure here leaves a stale entry in the old folder, which the repair drops.
    if (old_parent != FS_ROOT) fs_child_remove(old_parent, id);
    *new_id = id;
    return FS_OK;
  }
  // Between drives: a copy, then the original goes. Everything must be deletable first, and a
  // copy whose original cannot be deleted goes again, so a node never sits in both drives.
  Walk check;
  r = subtree_deletable(id, &check);
  if (r != FS_OK) return r;
  Walk walk;
  FsId copy = 0;
  r = copy_node(id, &copy, nullptr, target, &walk);
  if (r != FS_OK) return r;
  Walk del;
  r = delete_node(id, &del);
  if (r != FS_OK) {
    Walk undo;
    delete_node(copy, &undo);
    return r;
  }
  *new_id = copy;
  return FS_OK;
}

FsResult fs_node_copy(FsId id, FsId* new_id, const Ucs2Char* name, FsId target) {
  Walk walk;
  return copy_node(id, new_id, name, target, &walk);
}

FsResult fs_node_delete(FsId id) {
  Walk walk;
  return delete_node(id, &walk);
}

FsResult fs_node_used(FsId id, std::uint32_t* bytes) {
  Walk walk;
  std::uint64_t total = 0;
  FsResult r = used_of(id, &total, &walk);
  if (r == FS_OK) *bytes = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
  return r;
}

bool fs_name_is_new(FsId folder, const Ucs2Char* name) {
  Blob blob;
  if (node_load(folder, &blob) != FS_OK) return true;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(blob, &ids);
  for (std::uint32_t i = 0; i < n; ++i) {
    FsNode child;
    Blob cb;
    if (node_load(load_le32(ids + 4 * i), &cb, &child) == FS_OK && child.parent == folder &&
        fs_name_compare(child.name.data(), name) == 0)
      return false;
  }
  return true;
}

bool fs_default_name(FsId folder, const char* base, Ucs2Char* out) {
  const std::size_t base_len = std::strlen(base);
  for (std::uint32_t n = 1; n <= 65534; ++n) {
    char digits[8];
    std::size_t d = 0;
    for (std::uint32_t v = n; v; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
    if (base_len + d > FS_NAME_MAX) return false;
    std::size_t k = 0;
    for (; k < base_len; ++k) out[k] = static_cast<std::uint8_t>(base[k]);
    while (d) out[k++] = static_cast<Ucs2Char>(digits[--d]);
    out[k] = 0;
    if (fs_name_is_new(folder, out)) return true;
  }
  return false;
}

std::uint32_t fs_area_free(std::uint8_t area) {
  const FsBackend* b = fs_backend(area);
  std::uint32_t bytes = 0;
  return b && b->free_space(&bytes) ? bytes : 0;
}

bool fs_space_check(FsId target, std::uint32_t bytes) {
  // No folder of the default tree carries a quota, so the area's free space decides.
  return id_valid(target) && fs_area_free(fs_id_area(target)) >= bytes;
}

namespace {

template <typename F>
void for_each_node(std::uint8_t area, F&& visit) {
  const FsBackend* b = fs_backend(area);
  std::uint16_t number = FS_BLOB_NONE;
  while (b->next(FS_BLOB_NODE, &number) && number != FS_BLOB_NONE) visit(fs_id_make(area, number));
}

bool parent_lists(FsId id, const FsNode& node) {
  if (node.parent == FS_ROOT) {
    for (const FsDrive& d : fs_drives())
      if (d.root == id) return true;
    return false;
  }
  if (!id_valid(node.parent) || fs_id_area(node.parent) != fs_id_area(id)) return false;
  Blob pb;
  FsNode parent;
  if (node_load(node.parent, &pb, &parent) != FS_OK || !parent.is_folder()) return false;
  const std::uint8_t* ids;
  std::uint32_t n = children_of(pb, &ids);
  for (std::uint32_t i = 0; i < n; ++i)
    if (load_le32(ids + 4 * i) == id) return true;
  return false;
}

void repair_area(std::uint8_t area) {
  const FsBackend* b = fs_backend(area);
  // Child lists keep only live nodes of this folder, each once.
  for_each_node(area, [&](FsId id) {
    Blob blob;
    FsNode node;
    if (node_load(id, &blob, &node) != FS_OK) {
      b->remove(FS_BLOB_NODE, fs_id_number(id));  // a blob that is no node
      return;
    }
    const std::uint8_t* ids;
    std::uint32_t n = children_of(blob, &ids);
    if (n == 0) return;
    Blob list;
    if (!list.alloc(4 * n)) return;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      FsId child = load_le32(ids + 4 * i);
      FsNode c;
      bool dup = false;
      for (std::uint32_t k = 0; k < kept; ++k) dup = dup || load_le32(list.p + 4 * k) == child;
      if (dup || fs_id_area(child) != area || fs_node_read(child, &c) != FS_OK || c.parent != id) continue;
      store_le32(list.p + 4 * kept++, child);
    }
    if (kept == n) return;
    Blob out;
    if (ext_replace(blob, FS_EXT_CHILDREN, list.p, 4 * kept, false, &out)) node_store(id, &out);
  });
  // Nodes that their parent does not list go, with everything under them: each pass removes
  // one more level, until a pass finds nothing.
  for (bool removed = true; removed;) {
    removed = false;
    for_each_node(area, [&](FsId id) {
      FsNode node;
      if (fs_node_read(id, &node) != FS_OK || parent_lists(id, node)) return;
      if (b->remove(FS_BLOB_NODE, fs_id_number(id))) removed = true;
    });
  }
  // References: only live file nodes that own the blob, each once; a live file whose
  // reference went missing gets it back, so its data survive the next step.
  Blob refs;
  if (!refs_load(area, &refs)) return;
  Blob out;
  if (!out.alloc(refs.n + kRefBytes * 64)) return;
  std::uint32_t n = 0, cap = refs.n + kRefBytes * 64;
  bool complete = true;  // out of memory: the list and the data blobs stay as they are
  auto have = [&](FsId id) {
    for (std::uint32_t off = 0; off < n; off += kRefBytes)
      if (load_le32(out.p + off) == id) return true;
    return false;
  };
  auto push = [&](FsId id, std::uint16_t blob) {
    if (n + kRefBytes > cap) {
      Blob bigger;
      if (!bigger.alloc(cap * 2)) {
        complete = false;
        return;
      }
      put(bigger.p, out.p, n);
      std::swap(out.p, bigger.p);
      cap *= 2;
    }
    store_le32(out.p + n, id);
    store_le16(out.p + n + 4, blob);
    store_le16(out.p + n + 6, 0);
    n += kRefBytes;
  };
  for (std::uint32_t off = 0; off < refs.n; off += kRefBytes) {
    FsId id = load_le32(refs.p + off);
    std::uint16_t blob = load_le16(refs.p + off + 4);
    Blob nb;
    FsNode node;
    std::uint32_t size = 0;
    if (have(id) || node_load(id, &nb, &node) != FS_OK || fs_id_area(id) != area || node.no_data ||
        node.data != blob || !b->size(FS_BLOB_DATA, blob, &size))
      continue;
    push(id, blob);
  }
  for_each_node(area, [&](FsId id) {
    Blob nb;
    FsNode node;
    std::uint32_t size = 0;
    if (have(id) || node_load(id, &nb, &node) != FS_OK || node.no_data || !b->size(FS_BLOB_DATA, node.data, &size))
      return;
    push(id, node.data);
  });
  if (!complete) return;
  if (n != refs.n || (n && std::memcmp(out.p, refs.p, n) != 0)) {
    out.n = n;
    if (!refs_store(area, &out)) return;
    if (!refs_load(area, &refs)) return;
  }
  // Data blobs that no reference names.
  std::uint16_t number = FS_BLOB_NONE;
  while (b->next(FS_BLOB_DATA, &number) && number != FS_BLOB_NONE) {
    bool named = false;
    for (std::uint32_t off = 0; off < refs.n && !named; off += kRefBytes) named = load_le16(refs.p + off + 4) == number;
    if (!named) b->remove(FS_BLOB_DATA, number);
  }
}

}  // namespace

void fs_repair() {
  for (std::uint8_t area = 0; area < FS_AREAS; ++area) repair_area(area);
}

void fs_default_tree() {
  for (const DefaultFolder& d : kDefaultTree) {
    FsNode existing;
    if (fs_node_read(d.id, &existing) == FS_OK) continue;
    FsNode node;
    Ucs2Char name[FS_NAME_MAX + 1];
    ascii_to_ucs2(d.name, name);
    fs_node_name_set(&node, name);
    fs_node_stamp(&node);
    node.kind = FS_KIND_FOLDER;
    node.parent = d.parent;
    node.protect = 1;
    node.no_data = 1;
    if (d.parent != FS_ROOT && (folder_check(d.parent) != FS_OK || !fs_name_is_new(d.parent, name))) continue;
    auto* record = static_cast<std::uint8_t*>(safe_alloc(FS_NODE_RECORD_BYTES));
    if (!record) return;
    fs_node_encode(node, record);
    if (!backend_of(d.id)->write(FS_BLOB_NODE, fs_id_number(d.id), record, FS_NODE_RECORD_BYTES)) continue;
    if (d.parent != FS_ROOT && fs_child_add(d.parent, d.id) != FS_OK)
      backend_of(d.id)->remove(FS_BLOB_NODE, fs_id_number(d.id));
  }
}

void fs_power_on() {
  fs_ram_reset();
  g_open = {};
}
