// Folder listings: every sort key against a reference ordering written here, filter
// alternatives and their union, the predicates on nodes without the listing record, and the
// subtree walk.
#include "platform/fs/fs_query.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <tuple>

#include "platform/fs/fs_fixture.h"

namespace fs_test {
namespace {

using Listing = FsTest;

struct Entry {
  std::u16string name;
  std::uint32_t kind;
  std::uint32_t size;
};

// A folder of files and folders with sizes and sub-kinds that differ from their name order.
const std::vector<Entry> kEntries = {
    {u"m", FS_KIND_FILE, 30},        {u"B", FS_KIND_FILE, 10},       {u"a", 0x00030001, 10},
    {u"zz", 0x00010001, 5},          {u"q", FS_KIND_FOLDER, 0},      {u"C", 0x00020002, 0},
    {u"a\u00e9", FS_KIND_FILE, 99}, {u"aa", 0x00030001, 30},
};

FsId make_folder(const std::vector<Entry>& entries) {
  FsNode dir;
  fs_node_name_set(&dir, P(u"list"));
  dir.kind = FS_KIND_FOLDER;
  FsId folder = 0;
  EXPECT_EQ(fs_folder_create(&folder, FS_PMM_ROOT, dir), FS_OK);
  for (const Entry& e : entries) {
    FsNode n;
    fs_node_name_set(&n, P(e.name.c_str()));
    n.kind = e.kind;
    FsId id;
    if ((e.kind & 0xFFFF) == FS_KIND_FOLDER) {
      EXPECT_EQ(fs_folder_create(&id, folder, n), FS_OK);
    } else {
      auto* data = e.size ? static_cast<std::uint8_t*>(safe_alloc(e.size)) : nullptr;
      if (data) std::fill(data, data + e.size, 1);
      EXPECT_EQ(fs_file_create(&id, folder, n, e.size, data), FS_OK);
    }
  }
  return folder;
}

std::vector<std::u16string> names_of(const FsId* ids, std::uint32_t count) {
  std::vector<std::u16string> out;
  for (std::uint32_t i = 0; i < count; ++i) {
    FsNode n;
    EXPECT_EQ(fs_node_read(ids[i], &n), FS_OK);
    out.push_back(name_of(n.name.data()));
  }
  return out;
}

// The order the handset lists in: folders first, then the key, then names from greater to
// smaller (names compare as unsigned 16-bit units).
std::vector<std::u16string> reference(std::vector<Entry> e, int key) {
  auto value = [key](const Entry& x) -> std::uint64_t {
    switch (key / 2) {
      case 1: return x.size;
      case 2: return x.kind;
      case 3: return x.kind >> 16;
      default: return 0;  // time stamps all compare equal
    }
  };
  std::sort(e.begin(), e.end(), [&](const Entry& x, const Entry& y) {
    const bool fx = (x.kind & 0xFFFF) == FS_KIND_FOLDER, fy = (y.kind & 0xFFFF) == FS_KIND_FOLDER;
    if (fx != fy) return fx;
    if (key <= 1 && x.name != y.name) return key == 0 ? x.name > y.name : x.name < y.name;
    if (key > 1 && value(x) != value(y)) return key % 2 == 0 ? value(x) > value(y) : value(x) < value(y);
    return x.name > y.name;
  });
  std::vector<std::u16string> out;
  for (const Entry& x : e) out.push_back(x.name);
  return out;
}

TEST_F(Listing, EverySortKeyMatchesTheReferenceOrder) {
  phone([] {
    const FsId folder = make_folder(kEntries);
    for (int key = 0; key <= 9; ++key) {
      std::uint32_t count = 0;
      FsId* ids = nullptr;
      ASSERT_EQ(fs_folder_list(folder, static_cast<std::uint8_t>(key), nullptr, &count, &ids), FS_OK);
      EXPECT_EQ(names_of(ids, count), reference(kEntries, key)) << "key " << key;
      safe_free(ids);
    }
    // The caller's comparator: sizes, smaller first, through the same exchange rules.
    std::uint32_t count = 0;
    FsId* ids = nullptr;
    ASSERT_EQ(fs_folder_list(folder, FS_SORT_CALLER,
                             [](FsId a, FsId b) {
                               FsNode x, y;
                               fs_node_read(a, &x);
                               fs_node_read(b, &y);
                               return x.size > y.size ? FS_CMP_GREATER : x.size == y.size ? FS_CMP_EQUAL : FS_CMP_SMALLER;
                             },
                             &count, &ids),
              FS_OK);
    EXPECT_EQ(names_of(ids, count), reference(kEntries, 3));
    safe_free(ids);
    // Key 11 keeps the list order; 12 and a missing comparator fail.
    ASSERT_EQ(fs_folder_list(folder, FS_SORT_NONE, nullptr, &count, &ids), FS_OK);
    std::vector<std::u16string> created;
    for (const Entry& e : kEntries) created.push_back(e.name);
    EXPECT_EQ(names_of(ids, count), created);
    safe_free(ids);
    EXPECT_EQ(fs_folder_list(folder, 12, nullptr, &count, &ids), FS_FAIL);
    EXPECT_EQ(fs_folder_list(folder, FS_SORT_CALLER, nullptr, &count, &ids), FS_FAIL);
    EXPECT_EQ(fs_folder_list(0x20000, 1, nullptr, &count, &ids), FS_BAD_ID);
    EXPECT_EQ(fs_folder_list(0x10099, 1, nullptr, &count, &ids), FS_PARENT_MISSING);
  });
}

TEST_F(Listing, FilterAlternativesAreUnited) {
  phone([] {
    const FsId folder = make_folder(kEntries);
    const std::uint32_t folder_kind = FS_KIND_FOLDER, sub3 = 0x00030000, ten = 10;
    const std::uint8_t zero = 0, one = 1;
    const std::uint16_t word = 0;
    using Terms = std::vector<FsFilterTerm>;
    struct Case {
      const char* what;
      Terms terms;
      std::vector<std::u16string> want;  // sorted by name, up
    } cases[] = {
        {"name a, or plain folders", {{FS_AND, FS_PRED_NAME, FS_EQ, u"a"}, {FS_OR, FS_PRED_KIND, FS_EQ, &folder_kind}},
         {u"q", u"a"}},
        {"overlapping alternatives, each once",
         {{FS_AND, FS_PRED_SIZE, FS_EQ, &ten}, {FS_OR, FS_PRED_NAME, FS_EQ, u"a"}}, {u"B", u"a"}},
        {"and within an alternative", {{FS_AND, FS_PRED_SIZE, FS_GT, &ten}, {FS_AND, FS_PRED_NAME, FS_LT, u"b"}},
         {u"aa", u"a\u00e9"}},
        {"sub-kind only when the low half is 0", {{FS_AND, FS_PRED_KIND, FS_EQ, &sub3}}, {u"a", u"aa"}},
        {"protected differs: all", {{FS_AND, FS_PRED_PROTECTED, FS_NE, &one}},
         {u"C", u"q", u"B", u"a", u"aa", u"a\u00e9", u"m", u"zz"}},
        {"protected equal 0: all", {{FS_AND, FS_PRED_PROTECTED, FS_EQ, &zero}},
         {u"C", u"q", u"B", u"a", u"aa", u"a\u00e9", u"m", u"zz"}},
        {"a flag is never smaller", {{FS_AND, FS_PRED_LOCK, FS_LT, &one}}, {}},
        {"listing record absent: only not-equal keeps",
         {{FS_AND, 10, FS_NE, &zero}}, {u"C", u"q", u"B", u"a", u"aa", u"a\u00e9", u"m", u"zz"}},
        {"listing record absent: equal keeps nothing", {{FS_AND, 10, FS_EQ, &zero}}, {}},
        {"listing word absent", {{FS_AND, 15, FS_GT, &word}}, {}},
        {"predicate 19 keeps nothing", {{FS_AND, 19, FS_NE, &zero}}, {}},
        {"a bad combine yields nothing", {{FS_AND, FS_PRED_SIZE, FS_EQ, &ten}, {2, FS_PRED_SIZE, FS_EQ, &ten}}, {}},
        {"no terms, nothing", {}, {}},
    };
    for (const Case& c : cases) {
      std::uint32_t count = 0;
      FsId* ids = nullptr;
      ASSERT_EQ(fs_folder_query(folder, false, static_cast<std::uint32_t>(c.terms.size()), c.terms.data(),
                                FS_SORT_NAME_UP, nullptr, &count, &ids),
                FS_OK)
          << c.what;
      EXPECT_EQ(names_of(ids, count), c.want) << c.what;
      safe_free(ids);
    }
    EXPECT_EQ(fs_folder_count(folder, false, FS_KIND_FILE), 3);  // files with a sub-kind are other kinds
    EXPECT_EQ(fs_folder_count(folder, false, FS_KIND_FOLDER), 1);
  });
}

TEST_F(Listing, SubtreesListChildrenBeforeGrandchildrenAndStopAtTheLimit) {
  phone([] {
    FsNode n;
    n.kind = FS_KIND_FOLDER;
    FsId top, a, b, a1, b1, f;
    fs_node_name_set(&n, P(u"top"));
    ASSERT_EQ(fs_folder_create(&top, FS_PMM_ROOT, n), FS_OK);
    fs_node_name_set(&n, P(u"a"));
    ASSERT_EQ(fs_folder_create(&a, top, n), FS_OK);
    fs_node_name_set(&n, P(u"b"));
    ASSERT_EQ(fs_folder_create(&b, top, n), FS_OK);
    fs_node_name_set(&n, P(u"a1"));
    ASSERT_EQ(fs_folder_create(&a1, a, n), FS_OK);
    fs_node_name_set(&n, P(u"b1"));
    ASSERT_EQ(fs_folder_create(&b1, b, n), FS_OK);
    FsNode file;
    file.kind = FS_KIND_FILE;
    fs_node_name_set(&file, P(u"f"));
    ASSERT_EQ(fs_file_create(&f, a1, file, 0, nullptr), FS_OK);
    const std::uint32_t any = 0;  // sub-kind 0: every plain file and folder
    const FsFilterTerm all{FS_AND, FS_PRED_KIND, FS_EQ, &any};
    std::uint32_t count = 0;
    FsId* ids = nullptr;
    ASSERT_EQ(fs_folder_query(top, true, 1, &all, FS_SORT_NONE, nullptr, &count, &ids), FS_OK);
    EXPECT_EQ(std::vector<FsId>(ids, ids + count), (std::vector<FsId>{a, b, a1, f, b1}));
    safe_free(ids);
    EXPECT_EQ(fs_folder_count(top, true, FS_KIND_FOLDER), 4);
    std::uint32_t used = 9;
    EXPECT_EQ(fs_node_used(top, &used), FS_OK);
    EXPECT_EQ(used, 0u);

    // More than 100 children along the path: the walk, the used size and the delete give up.
    FsId wide;
    fs_node_name_set(&n, P(u"wide"));
    ASSERT_EQ(fs_folder_create(&wide, FS_RAM_ROOT, n), FS_OK);
    for (int i = 0; i < 101; ++i) {
      FsId id;
      fs_node_name_set(&file, P(u""));
      ASSERT_EQ(fs_file_create(&id, wide, file, 0, nullptr), FS_OK) << i;
    }
    EXPECT_EQ(fs_folder_query(wide, true, 1, &all, FS_SORT_NONE, nullptr, &count, &ids), FS_NO_SPACE);
    EXPECT_EQ(fs_folder_query(wide, false, 1, &all, FS_SORT_NONE, nullptr, &count, &ids), FS_OK);
    EXPECT_EQ(count, 101u);
    safe_free(ids);
    EXPECT_EQ(fs_node_used(wide, &used), FS_NO_SPACE);
    EXPECT_EQ(fs_node_delete(wide), FS_NO_SPACE);
  });
}

}  // namespace
}  // namespace fs_test
