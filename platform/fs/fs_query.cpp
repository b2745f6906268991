#include "platform/fs/fs_query.h"

#include <cstring>

#include "port/byte_order.h"

namespace {

// A phone-heap array of ids that grows.
struct IdList {
  FsId* ids = nullptr;
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  IdList() = default;
  IdList(const IdList&) = delete;
  IdList& operator=(const IdList&) = delete;
  ~IdList() { safe_free(ids); }
  bool push(FsId id) {
    if (count == capacity) {
      std::uint32_t grown = capacity ? capacity * 2 : 16;
      auto* more = static_cast<FsId*>(safe_alloc(grown * sizeof(FsId)));
      if (!more) return false;
      if (count) std::memcpy(more, ids, count * sizeof(FsId));
      safe_free(ids);
      ids = more;
      capacity = grown;
    }
    ids[count++] = id;
    return true;
  }
  bool has(FsId id) const {
    for (std::uint32_t i = 0; i < count; ++i)
      if (ids[i] == id) return true;
    return false;
  }
  FsId* release() {
    FsId* out = ids;
    ids = nullptr;
    count = capacity = 0;
    return out;
  }
};

int order(std::uint64_t node_value, std::uint64_t argument) {
  return node_value > argument ? FS_CMP_GREATER : node_value == argument ? FS_CMP_EQUAL : FS_CMP_SMALLER;
}

// Time stamps compare as 0: the store has no clock.
std::uint64_t stamp_value(const void*) { return 0; }

constexpr std::uint32_t kExtStampOffset = 28;
constexpr std::uint32_t kExtBytes = 36;

int ext_pred(FsId id, std::uint8_t predicate, const void* argument) {
  std::uint8_t* ext = nullptr;
  std::uint32_t len = 0;
  if (fs_node_get(id, FS_EXT_LISTING, &ext, &len) != FS_OK) return FS_CMP_UNREADABLE;
  int answer = FS_CMP_UNREADABLE;
  if (len >= kExtBytes) {
    if (predicate <= 13)
      answer = order(ext[predicate - FS_PRED_EXT_BYTE0], *static_cast<const std::uint8_t*>(argument));
    else if (predicate <= 17)
      answer = order(load_le16(ext + 6 + 2 * (predicate - FS_PRED_EXT_WORD6)),
                     *static_cast<const std::uint16_t*>(argument));
    else
      answer = order(stamp_value(ext + kExtStampOffset), stamp_value(argument));
  }
  safe_free(ext);
  return answer;
}

bool keeps(int answer, std::uint8_t comparison) {
  switch (comparison) {
    case FS_EQ:
      return answer == FS_CMP_EQUAL;
    case FS_NE:
      return answer != FS_CMP_EQUAL;
    case FS_LT:
      return answer == FS_CMP_SMALLER;
    case FS_GT:
      return answer == FS_CMP_GREATER;
    default:
      return false;
  }
}

FsResult tree_ids(FsId folder, IdList* out, std::uint32_t* along) {
  FsId* children = nullptr;
  std::uint32_t n = 0;
  FsResult r = fs_children_get(folder, &children, &n);
  if (r != FS_OK) return r;
  *along += n;
  if (*along > FS_RECURSION_LIMIT) r = FS_NO_SPACE;
  for (std::uint32_t i = 0; i < n && r == FS_OK; ++i)
    if (!out->push(children[i])) r = FS_NO_SPACE;
  for (std::uint32_t i = 0; i < n && r == FS_OK; ++i) {
    FsNode child;
    if (fs_node_read(children[i], &child) == FS_OK && child.is_folder()) r = tree_ids(children[i], out, along);
  }
  *along -= n;
  safe_free(children);
  return r;
}

// The ids of `all` that every term of [first, last) keeps.
bool alternative(const IdList& all, const FsFilterTerm* first, const FsFilterTerm* last, IdList* out) {
  for (std::uint32_t i = 0; i < all.count; ++i) {
    bool kept = true;
    for (const FsFilterTerm* t = first; t != last && kept; ++t)
      kept = t->predicate <= FS_PRED_EXT_STAMP && keeps(fs_pred(all.ids[i], t->predicate, t->argument), t->comparison);
    if (kept && !out->push(all.ids[i])) return false;
  }
  return true;
}

bool filter(const IdList& all, std::uint32_t term_count, const FsFilterTerm* terms, IdList* out) {
  for (std::uint32_t i = 0; i < term_count; ++i)
    if (terms[i].combine != FS_AND && terms[i].combine != FS_OR) return true;  // yields nothing
  std::uint32_t begin = 0;
  while (begin < term_count) {
    std::uint32_t end = begin + 1;
    while (end < term_count && terms[end].combine != FS_OR) ++end;
    IdList part;
    if (!alternative(all, terms + begin, terms + end, &part)) return false;
    for (std::uint32_t i = 0; i < part.count; ++i)
      if (!out->has(part.ids[i]) && !out->push(part.ids[i])) return false;
    begin = end;
  }
  return true;
}

int compare_key(std::uint8_t key, FsId a, FsId b, FsComparator caller) {
  if (key == FS_SORT_CALLER) return caller(a, b);
  FsNode x, y;
  if (fs_node_read(a, &x) != FS_OK || fs_node_read(b, &y) != FS_OK) return FS_CMP_UNREADABLE;
  switch (key / 2) {
    case 0: {
      int c = fs_name_compare(x.name.data(), y.name.data());
      return c > 0 ? FS_CMP_GREATER : c == 0 ? FS_CMP_EQUAL : FS_CMP_SMALLER;
    }
    case 1:
      return order(x.size, y.size);
    case 2:
      return order(x.kind, y.kind);
    case 3:
      return order(x.kind >> 16, y.kind >> 16);
    default:
      return order(stamp_value(x.stamp.data()), stamp_value(y.stamp.data()));
  }
}

// Exchange sort over adjacent pairs until a pass exchanges nothing; a node that cannot be read
// ends the sort after the pass.
void sort_run(FsId* ids, std::uint32_t n, std::uint8_t key, FsComparator caller) {
  const bool descending = key % 2 == 0 && key != FS_SORT_CALLER;
  for (bool exchanged = true, stop = false; exchanged && !stop;) {
    exchanged = false;
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      FsNode a, b;
      if (fs_node_read(ids[i], &a) != FS_OK || fs_node_read(ids[i + 1], &b) != FS_OK) {
        stop = true;
        continue;
      }
      bool swap = false;
      if (a.is_folder() != b.is_folder()) {
        swap = b.is_folder();
      } else {
        int c = compare_key(key, ids[i], ids[i + 1], caller);
        if (c == FS_CMP_UNREADABLE) {
          stop = true;
          continue;
        }
        if (c != FS_CMP_EQUAL) {
          swap = descending ? c == FS_CMP_SMALLER : c == FS_CMP_GREATER;
          if (key == FS_SORT_CALLER) swap = c == FS_CMP_GREATER;
        } else {
          swap = fs_name_compare(a.name.data(), b.name.data()) < 0;
        }
      }
      if (swap) {
        std::swap(ids[i], ids[i + 1]);
        exchanged = true;
      }
    }
  }
}

}  // namespace

int fs_pred(FsId id, std::uint8_t predicate, const void* argument) {
  if (predicate >= FS_PRED_EXT_BYTE0) return predicate <= FS_PRED_EXT_STAMP ? ext_pred(id, predicate, argument) : 0;
  FsNode n;
  if (fs_node_read(id, &n) != FS_OK) return FS_CMP_UNREADABLE;
  auto flag = [&](std::uint8_t value) {
    return value == *static_cast<const std::uint8_t*>(argument) ? FS_CMP_EQUAL : FS_CMP_UNREADABLE;
  };
  switch (predicate) {
    case FS_PRED_NAME: {
      int c = fs_name_compare(n.name.data(), static_cast<const Ucs2Char*>(argument));
      return c > 0 ? FS_CMP_GREATER : c == 0 ? FS_CMP_EQUAL : FS_CMP_SMALLER;
    }
    case FS_PRED_KIND: {
      std::uint32_t want = *static_cast<const std::uint32_t*>(argument);
      return (want & 0xFFFF) == 0 ? order(n.kind >> 16, want >> 16) : order(n.kind, want);
    }
    case FS_PRED_SIZE:
      return order(n.size, *static_cast<const std::uint32_t*>(argument));
    case FS_PRED_STAMP:
      return order(stamp_value(n.stamp.data()), stamp_value(argument));
    case FS_PRED_READ_ONLY:
      return flag(n.read_only);
    case FS_PRED_PROTECTED:
      return flag(n.protect);
    case FS_PRED_LOCK:
      return flag(n.lock);
    default:
      return flag(n.spare);
  }
}

namespace {

FsResult query(FsId folder, bool subtree, bool filtered, std::uint32_t term_count, const FsFilterTerm* terms,
               std::uint8_t sort_key, FsComparator comparator, std::uint32_t* count, FsId** ids) {
  *count = 0;
  *ids = nullptr;
  if (sort_key > FS_SORT_NONE || (sort_key == FS_SORT_CALLER && !comparator)) return FS_FAIL;
  if (folder > FS_ID_MAX) return FS_BAD_ID;
  IdList all;
  if (subtree) {
    std::uint32_t along = 0;
    FsResult r = tree_ids(folder, &all, &along);
    if (r != FS_OK) return r;
  } else {
    FsId* children = nullptr;
    std::uint32_t n = 0;
    FsResult r = fs_children_get(folder, &children, &n);
    if (r != FS_OK) return r;
    all.ids = children;
    all.count = all.capacity = n;
  }
  IdList result;
  if (!filtered) {
    std::swap(result.ids, all.ids);
    std::swap(result.count, all.count);
    std::swap(result.capacity, all.capacity);
  } else if (!filter(all, term_count, terms, &result)) {
    return FS_NO_SPACE;
  }
  if (result.count > 1 && sort_key != FS_SORT_NONE) sort_run(result.ids, result.count, sort_key, comparator);
  *count = result.count;
  *ids = result.release();
  return FS_OK;
}

}  // namespace

FsResult fs_folder_query(FsId folder, bool subtree, std::uint32_t term_count, const FsFilterTerm* terms,
                         std::uint8_t sort_key, FsComparator comparator, std::uint32_t* count, FsId** ids) {
  return query(folder, subtree, true, term_count, terms, sort_key, comparator, count, ids);
}

FsResult fs_folder_list(FsId folder, std::uint8_t sort_key, FsComparator comparator, std::uint32_t* count,
                        FsId** ids) {
  return query(folder, false, false, 0, nullptr, sort_key, comparator, count, ids);
}

std::int32_t fs_folder_count(FsId folder, bool subtree, std::uint32_t kind) {
  const FsFilterTerm term{FS_AND, FS_PRED_KIND, FS_EQ, &kind};
  std::uint32_t count = 0;
  FsId* ids = nullptr;
  FsResult r = fs_folder_query(folder, subtree, 1, &term, FS_SORT_NONE, nullptr, &count, &ids);
  safe_free(ids);
  return r == FS_OK ? static_cast<std::int32_t>(count) : -1;
}
