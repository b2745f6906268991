// Nodes on the real PMM: result codes of the refusals, default names, data shared between
// copies, the stored byte layout, the repair of bad blobs and what survives a restart.
#include "platform/fs/fs_node.h"

#include <gmock/gmock.h>

#include "platform/fs/fs_fixture.h"
#include "port/byte_order.h"

namespace fs_test {
namespace {

using Nodes = FsTest;

FsNode named(const char16_t* name, std::uint32_t kind = FS_KIND_FILE) {
  FsNode n;
  fs_node_name_set(&n, P(name));
  n.kind = kind;
  return n;
}

std::uint8_t* heap_bytes(const Bytes& b) {
  auto* p = static_cast<std::uint8_t*>(safe_alloc(b.size()));
  std::copy(b.begin(), b.end(), p);
  return p;
}

Bytes read_all(FsId id) {
  FsNode n;
  if (fs_node_read(id, &n) != FS_OK) return {};
  Bytes out(n.size);
  if (n.size && fs_file_read_at(id, 0, n.size, out.data()) != FS_OK) return {};
  return out;
}

// Sets a flag byte of a node through its record.
void set_flags(FsId id, std::uint8_t read_only, std::uint8_t lock) {
  FsNode n;
  ASSERT_EQ(fs_node_read(id, &n), FS_OK);
  n.read_only = read_only;
  n.lock = lock;
  auto* rec = static_cast<std::uint8_t*>(safe_alloc(FS_NODE_RECORD_BYTES));
  fs_node_encode(n, rec);
  ASSERT_EQ(fs_node_blob_write(id, FS_KEY_NODE, rec, FS_NODE_RECORD_BYTES), FS_OK);
}

std::map<FsId, std::uint16_t> refs(std::uint8_t area) {
  std::map<FsId, std::uint16_t> out;
  const FsBackend* b = fs_backend(area);
  std::uint32_t size = 0;
  if (!b->size(FS_BLOB_REFS, 0, &size)) return out;
  Bytes raw(size);
  EXPECT_TRUE(b->read(FS_BLOB_REFS, 0, raw.data(), 0, size));
  for (std::size_t off = 0; off + 8 <= raw.size(); off += 8) out[load_le32(&raw[off])] = load_le16(&raw[off + 4]);
  return out;
}

std::size_t data_blobs(std::uint8_t area) {
  std::size_t n = 0;
  std::uint16_t number = FS_BLOB_NONE;
  while (fs_backend(area)->next(FS_BLOB_DATA, &number) && number != FS_BLOB_NONE) ++n;
  return n;
}

// Every record of the drive's three groups.
std::map<std::pair<std::uint8_t, std::uint16_t>, Bytes> store_records() {
  std::map<std::pair<std::uint8_t, std::uint16_t>, Bytes> out;
  for (std::uint8_t g : {FS_PMM_GROUP_NODES, FS_PMM_GROUP_DATA, FS_PMM_GROUP_REFS}) {
    std::uint16_t i = PMM_NO_INDEX;
    while (pmm_record_next(g, &i) == PMM_OK && i != PMM_NO_INDEX) {
      std::uint32_t size = 0;
      EXPECT_EQ(pmm_record_size(g, i, &size), PMM_OK);
      Bytes b(size);
      EXPECT_EQ(pmm_record_read(g, i, 0, PMM_TO_END, b.data()), PMM_OK);
      out[{g, i}] = b;
    }
  }
  return out;
}

TEST_F(Nodes, RefusalsAnswerTheirCodes) {
  phone([] {
    FsId dir, file, ro, locked, open, sub, other;
    ASSERT_EQ(fs_folder_create(&dir, FS_PMM_ROOT, named(u"dir", FS_KIND_FOLDER)), FS_OK);
    ASSERT_EQ(fs_folder_create(&sub, dir, named(u"sub", FS_KIND_FOLDER)), FS_OK);
    ASSERT_EQ(fs_file_create(&file, dir, named(u"f"), 3, heap_bytes({1, 2, 3})), FS_OK);
    ASSERT_EQ(fs_file_create(&ro, dir, named(u"ro"), 1, heap_bytes({1})), FS_OK);
    ASSERT_EQ(fs_file_create(&locked, dir, named(u"locked"), 1, heap_bytes({1})), FS_OK);
    ASSERT_EQ(fs_file_create(&open, dir, named(u"open"), 1, heap_bytes({1})), FS_OK);
    ASSERT_EQ(fs_file_create(&other, FS_RAM_ROOT, named(u"other"), 0, nullptr), FS_OK);
    set_flags(ro, 1, 0);
    set_flags(locked, 0, 1);
    ASSERT_TRUE(fs_open_add(open));
    FsId out;
    const FsNode dup = named(u"f");
    std::uint8_t buf[8];
    struct Case {
      const char* what;
      FsResult got, want;
    } cases[] = {
        {"delete protected", fs_node_delete(0x10003), FS_PROTECTED},
        {"delete drive", fs_node_delete(FS_PMM_ROOT), FS_PROTECTED},
        {"delete locked", fs_node_delete(locked), FS_LOCKED},
        {"delete open", fs_node_delete(open), FS_OPEN},
        {"write read-only", fs_file_write_at(ro, 0, 0, 1, heap_bytes({9})), FS_READ_ONLY},
        {"write locked", fs_file_write_at(locked, 0, 0, 1, heap_bytes({9})), FS_LOCKED},
        {"write open", fs_file_write_at(open, 0, 0, 1, heap_bytes({9})), FS_OPEN},
        {"write protected", fs_file_write_at(0x10002, 0, 0, 1, heap_bytes({9})), FS_PROTECTED},
        {"write a folder", fs_file_write_at(sub, 0, 0, 1, heap_bytes({9})), FS_NOT_FILE},
        {"write past the end", fs_file_write_at(file, 2, 2, 1, heap_bytes({9})), FS_PAST_END},
        {"rename open", fs_node_rename(open, P(u"x")), FS_OPEN},
        {"rename read-only", fs_node_rename(ro, P(u"x")), FS_READ_ONLY},
        {"rename to a taken name", fs_node_rename(file, P(u"ro")), FS_BAD_NAME},
        {"rename to empty", fs_node_rename(file, P(u"")), FS_BAD_NAME},
        {"create a taken name", fs_file_create(&out, dir, dup, 0, nullptr), FS_BAD_NAME},
        {"create in a file", fs_file_create(&out, file, named(u"n"), 0, nullptr), FS_PARENT_MISSING},
        {"create in a missing folder", fs_file_create(&out, 0x10099, named(u"n"), 0, nullptr), FS_PARENT_MISSING},
        {"create with a bad id", fs_file_create(&out, 0x20001, named(u"n"), 0, nullptr), FS_BAD_ID},
        {"move into itself", fs_node_move(dir, &out, dir), FS_PARENT_MISSING},
        {"move into own child", fs_node_move(dir, &out, sub), FS_PARENT_MISSING},
        {"move protected", fs_node_move(0x10004, &out, dir), FS_PROTECTED},
        {"move locked", fs_node_move(locked, &out, sub), FS_LOCKED},
        {"move open across drives", fs_node_move(open, &out, FS_RAM_ROOT), FS_OPEN},
        {"copy protected", fs_node_copy(0x10002, &out, nullptr, dir), FS_PROTECTED},
        {"copy onto a taken name", fs_node_copy(file, &out, nullptr, dir), FS_BAD_NAME},
        {"read past the end", fs_file_read_at(file, 1, 3, buf), FS_PAST_END},
        {"read a file without data", fs_file_read_at(other, 0, 0, buf), FS_PAST_END},
        {"read a missing node", fs_file_read_at(0x10099, 0, 1, buf), FS_NODE_MISSING},
        {"read a bad id", fs_file_read_at(FS_ROOT, 0, 1, buf), FS_BAD_ID},
        {"extension absent", fs_node_get(file, FS_EXT_LISTING, nullptr, nullptr), FS_NO_EXTENSION},
        {"create beyond the quota", fs_file_create(&out, dir, named(u"big"), FS_PMM_QUOTA, nullptr), FS_NO_SPACE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // The open file went nowhere: no copy stayed in the other drive.
    EXPECT_TRUE(fs_name_is_new(FS_RAM_ROOT, P(u"open")));
    EXPECT_EQ(read_all(file), (Bytes{1, 2, 3}));
    EXPECT_EQ(fs_node_delete(ro), FS_OK);  // read-only files may be deleted
    fs_open_remove(open);
    EXPECT_EQ(fs_node_delete(open), FS_OK);
    FsId inside;
    ASSERT_EQ(fs_file_create(&inside, 0x10003, named(u"suite.jar"), 2, heap_bytes({1, 2})), FS_OK);
    EXPECT_EQ(fs_node_delete(inside), FS_OK);
  });
}

TEST_F(Nodes, EmptyNamesGetTheFirstFreeNumber) {
  phone([] {
    FsId a, b, c, f;
    ASSERT_EQ(fs_file_create(&a, FS_PMM_ROOT, named(u""), 0, nullptr), FS_OK);
    ASSERT_EQ(fs_file_create(&b, FS_PMM_ROOT, named(u""), 0, nullptr), FS_OK);
    ASSERT_EQ(fs_folder_create(&f, FS_PMM_ROOT, named(u"", FS_KIND_FOLDER)), FS_OK);
    FsNode n;
    ASSERT_EQ(fs_node_read(a, &n), FS_OK);
    EXPECT_EQ(name_of(n.name.data()), u"file1");
    ASSERT_EQ(fs_node_read(b, &n), FS_OK);
    EXPECT_EQ(name_of(n.name.data()), u"file2");
    ASSERT_EQ(fs_node_read(f, &n), FS_OK);
    EXPECT_EQ(name_of(n.name.data()), u"folder1");
    ASSERT_EQ(fs_node_delete(a), FS_OK);
    ASSERT_EQ(fs_file_create(&c, FS_PMM_ROOT, named(u""), 0, nullptr), FS_OK);
    ASSERT_EQ(fs_node_read(c, &n), FS_OK);
    EXPECT_EQ(name_of(n.name.data()), u"file1");
  });
}

TEST_F(Nodes, CopiesShareTheirDataUntilWritten) {
  phone([] {
    const Bytes bytes = pattern(2000, 5);
    FsId orig, copy, ram_copy;
    ASSERT_EQ(fs_file_create(&orig, FS_PMM_ROOT, named(u"orig"), 2000, heap_bytes(bytes)), FS_OK);
    const std::size_t blobs = data_blobs(FS_AREA_PMM);
    ASSERT_EQ(fs_node_copy(orig, &copy, P(u"copy"), FS_PMM_ROOT), FS_OK);
    FsNode o, c;
    ASSERT_EQ(fs_node_read(orig, &o), FS_OK);
    ASSERT_EQ(fs_node_read(copy, &c), FS_OK);
    EXPECT_EQ(c.data, o.data);  // shared
    EXPECT_EQ(data_blobs(FS_AREA_PMM), blobs);
    EXPECT_EQ(refs(FS_AREA_PMM), (std::map<FsId, std::uint16_t>{{orig, o.data}, {copy, o.data}}));
    // Into the other drive the data are copied.
    ASSERT_EQ(fs_node_copy(orig, &ram_copy, nullptr, FS_RAM_ROOT), FS_OK);
    EXPECT_EQ(read_all(ram_copy), bytes);

    // Writing the copy gives it its own blob; the original keeps its bytes.
    ASSERT_EQ(fs_file_write_at(copy, 10, 2, 3, heap_bytes({7, 7, 7})), FS_OK);
    ASSERT_EQ(fs_node_read(copy, &c), FS_OK);
    EXPECT_NE(c.data, o.data);
    EXPECT_EQ(read_all(orig), bytes);
    Bytes changed = bytes;
    changed.erase(changed.begin() + 10, changed.begin() + 12);
    changed.insert(changed.begin() + 10, {7, 7, 7});
    EXPECT_EQ(read_all(copy), changed);
    EXPECT_EQ(data_blobs(FS_AREA_PMM), blobs + 1);

    // Deleting one of two sharers keeps the blob for the other.
    FsId second;
    ASSERT_EQ(fs_node_copy(orig, &second, P(u"second"), FS_PMM_ROOT), FS_OK);
    ASSERT_EQ(fs_node_delete(orig), FS_OK);
    EXPECT_EQ(read_all(second), bytes);
    ASSERT_EQ(fs_node_delete(second), FS_OK);
    ASSERT_EQ(fs_node_delete(copy), FS_OK);
    EXPECT_EQ(data_blobs(FS_AREA_PMM), 0u);
    EXPECT_TRUE(refs(FS_AREA_PMM).empty());
    // Nothing left over for the repair.
    const auto before = store_records();
    fs_repair();
    EXPECT_EQ(store_records(), before);
    EXPECT_EQ(data_blobs(FS_AREA_PMM), 0u);
  });
}

TEST_F(Nodes, MovesTakeTheWholeSubtree) {
  phone([] {
    FsId dir, sub, f1, f2, target;
    ASSERT_EQ(fs_folder_create(&dir, FS_PMM_ROOT, named(u"dir", FS_KIND_FOLDER)), FS_OK);
    ASSERT_EQ(fs_folder_create(&sub, dir, named(u"sub", FS_KIND_FOLDER)), FS_OK);
    ASSERT_EQ(fs_file_create(&f1, dir, named(u"f1"), 900, heap_bytes(pattern(900, 1))), FS_OK);
    ASSERT_EQ(fs_file_create(&f2, sub, named(u"f2"), 20, heap_bytes(pattern(20, 2))), FS_OK);
    ASSERT_EQ(fs_folder_create(&target, FS_PMM_ROOT, named(u"target", FS_KIND_FOLDER)), FS_OK);
    // Within the drive the ids stay.
    FsId moved;
    ASSERT_EQ(fs_node_move(dir, &moved, target), FS_OK);
    EXPECT_EQ(moved, dir);
    EXPECT_EQ(read_file(u"/PMM/target/dir/sub/f2"), pattern(20, 2));
    EXPECT_EQ(id_of(u"/PMM/dir"), 0u);
    // Into the other drive: copied with everything under it, then the original goes.
    ASSERT_EQ(fs_node_move(dir, &moved, FS_RAM_ROOT), FS_OK);
    EXPECT_EQ(fs_id_area(moved), FS_AREA_RAM);
    EXPECT_EQ(read_file(u"/RAM/dir/f1"), pattern(900, 1));
    EXPECT_EQ(read_file(u"/RAM/dir/sub/f2"), pattern(20, 2));
    FsNode n;
    EXPECT_EQ(fs_node_read(dir, &n), FS_NODE_MISSING);
    EXPECT_EQ(fs_node_read(f1, &n), FS_NODE_MISSING);
    EXPECT_EQ(data_blobs(FS_AREA_PMM), 0u);
    // A name taken in the target refuses the move.
    FsId again;
    ASSERT_EQ(fs_folder_create(&again, target, named(u"dir", FS_KIND_FOLDER)), FS_OK);
    EXPECT_EQ(fs_node_move(moved, &again, target), FS_BAD_NAME);
    EXPECT_EQ(read_file(u"/RAM/dir/f1"), pattern(900, 1));
  });
}

// A folder whose child list and a reference list longer than a record the PMM writes within
// the call: both are rewritten at every file, and everything is there after a restart.
TEST_F(Nodes, ManyFilesInOneFolder) {
  static constexpr int kFiles = 200;
  phone([] { ASSERT_EQ(pmm_mkdir(P(u"/PMM/many")), 0); });
  for (int batch = 0; batch < kFiles / 10 && !HasFatalFailure(); ++batch)
    phone([batch] {
      for (int i = batch * 10; i < batch * 10 + 10; ++i) {
        const std::u16string path = u"/PMM/many/f" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                                    std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        ASSERT_TRUE(write_file(path.c_str(), pattern(3, static_cast<unsigned>(i)))) << i;
      }
    });
  restart();
  phone([] {
    EXPECT_EQ(pmm_dir_count(P(u"/PMM/many"), PMM_DIR_FILES), kFiles);
    EXPECT_EQ(refs(FS_AREA_PMM).size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(read_file(u"/PMM/many/fHr"), pattern(3, 7 * 26 + 17));
    const std::vector<std::u16string> listed = names(u"/PMM/many", PMM_DIR_FILES);
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(pmm_path_used(P(u"/PMM/many/fHr")), 3u);
    EXPECT_EQ(pmm_path_used(P(u"/PMM/many")), 0u);  // more children than a recursive walk takes
  });
}

TEST_F(Nodes, NodeBlobsAreStoredCompacted) {
  phone([] {
    FsId id;
    ASSERT_EQ(fs_file_create(&id, 0x10003, named(u"Ab"), 3, heap_bytes({1, 2, 3})), FS_OK);
    FsNode n;
    ASSERT_EQ(fs_node_read(id, &n), FS_OK);
    // Written out by hand: name length, name, then the record from byte 200.
    Bytes want = {2, 0, 'A', 0, 'b', 0,  0x6c, 0x07, 1, 1, 1, 1, 1, 0,  3, 0, 0, 0,
                  static_cast<std::uint8_t>(n.data), static_cast<std::uint8_t>(n.data >> 8), 0, 0,
                  1, 0, 0, 0,  3, 0, 1, 0,  0, 0, 0, 0, 0,  0, 0, 0};
    std::uint32_t size = 0;
    ASSERT_EQ(pmm_record_size(FS_PMM_GROUP_NODES, fs_id_number(id), &size), PMM_OK);
    Bytes got(size);
    ASSERT_EQ(pmm_record_read(FS_PMM_GROUP_NODES, fs_id_number(id), 0, PMM_TO_END, got.data()), PMM_OK);
    EXPECT_EQ(got, want);
    // The node reads back expanded, and its size as if expanded.
    std::uint8_t* rec = nullptr;
    std::uint32_t len = 0;
    ASSERT_EQ(fs_node_get(id, FS_KEY_BLOB, &rec, &len), FS_OK);
    EXPECT_EQ(len, FS_NODE_RECORD_BYTES);
    EXPECT_EQ(load_le16(rec), 'A');
    EXPECT_EQ(load_le16(rec + 4), 0);
    EXPECT_EQ(load_le32(rec + 220), 0x10003u);
    safe_free(rec);
    // The reference list: {node id, blob, 0}.
    Bytes list(8);
    ASSERT_EQ(pmm_record_read(FS_PMM_GROUP_REFS, 0, 0, PMM_TO_END, list.data()), PMM_OK);
    EXPECT_EQ(list, (Bytes{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 1, 0,
                           static_cast<std::uint8_t>(n.data), static_cast<std::uint8_t>(n.data >> 8), 0, 0}));
  });
}

TEST_F(Nodes, BadBlobsReadAsMissingAndTheRepairRemovesThem) {
  phone([] {
    FsId dir;
    ASSERT_EQ(fs_folder_create(&dir, FS_PMM_ROOT, named(u"dir", FS_KIND_FOLDER)), FS_OK);
    struct Case {
      const char* what;
      Bytes stored;
    } cases[] = {
        {"name longer than 99", [] { Bytes b(2 + 200 + 32); b[0] = 100; return b; }()},
        {"name beyond the record", [] { Bytes b(2 + 10 + 32); b[0] = 20; return b; }()},
        {"too short", Bytes(20)},
        {"extension shorter than its head", [] { Bytes b(2 + 32 + 8); b[34] = 4; return b; }()},
        {"extension beyond the blob", [] { Bytes b(2 + 32 + 8); b[34] = 40; return b; }()},
        {"child list of part ids", [] { Bytes b(2 + 32 + 10); b[34] = 10; b[38] = 3; return b; }()},
    };
    for (const Case& c : cases) {
      std::uint16_t index = 0;
      auto* p = static_cast<std::uint8_t*>(safe_alloc(c.stored.size()));
      std::copy(c.stored.begin(), c.stored.end(), p);
      ASSERT_EQ(pmm_record_add(FS_PMM_GROUP_NODES, p, static_cast<std::uint32_t>(c.stored.size()), &index, nullptr),
                PMM_OK);
      const FsId bad = fs_id_make(FS_AREA_PMM, index);
      ASSERT_EQ(fs_child_add(dir, bad), FS_OK);
      FsNode n;
      EXPECT_EQ(fs_node_read(bad, &n), FS_NODE_MISSING) << c.what;
      EXPECT_EQ(fs_node_delete(bad), FS_NODE_MISSING) << c.what;
      fs_repair();
      std::uint32_t size = 0;
      EXPECT_EQ(pmm_record_size(FS_PMM_GROUP_NODES, index, &size), PMM_ERR_ABSENT) << c.what;
      FsId* ids = nullptr;
      std::uint32_t count = 9;
      ASSERT_EQ(fs_children_get(dir, &ids, &count), FS_OK);
      EXPECT_EQ(count, 0u) << c.what;
      safe_free(ids);
    }
  });
}

TEST_F(Nodes, TheRepairRemovesOrphansAndDanglingData) {
  phone([] {
    FsId dir, inner, keep;
    ASSERT_EQ(fs_folder_create(&dir, FS_PMM_ROOT, named(u"dir", FS_KIND_FOLDER)), FS_OK);
    ASSERT_EQ(fs_file_create(&inner, dir, named(u"inner"), 4, heap_bytes({1, 2, 3, 4})), FS_OK);
    ASSERT_EQ(fs_file_create(&keep, FS_PMM_ROOT, named(u"keep"), 2, heap_bytes({5, 6})), FS_OK);
    // The folder is unlinked from its parent: it and its file become orphans.
    ASSERT_EQ(fs_child_remove(FS_PMM_ROOT, dir), FS_OK);
    // A data blob that nobody names.
    std::uint16_t stray;
    ASSERT_TRUE(fs_backend(FS_AREA_PMM)->create(FS_BLOB_DATA, &stray, heap_bytes({9}), 1));
    fs_repair();
    FsNode n;
    EXPECT_EQ(fs_node_read(dir, &n), FS_NODE_MISSING);
    EXPECT_EQ(fs_node_read(inner, &n), FS_NODE_MISSING);
    EXPECT_EQ(read_all(keep), (Bytes{5, 6}));
    EXPECT_EQ(data_blobs(FS_AREA_PMM), 1u);
    ASSERT_EQ(fs_node_read(keep, &n), FS_OK);
    EXPECT_EQ(refs(FS_AREA_PMM), (std::map<FsId, std::uint16_t>{{keep, n.data}}));
  });
}

TEST_F(Nodes, TheQuotaOfThePmmDrive) {
  phone([] {
    const std::uint32_t big = 150000;
    FsId a, b, c;
    ASSERT_EQ(fs_file_create(&a, FS_PMM_ROOT, named(u"a"), big, heap_bytes(pattern(big, 1))), FS_OK);
    std::uint32_t used = 0;
    ASSERT_EQ(pmm_record_used(FS_PMM_GROUP_DATA, &used), PMM_OK);
    const std::uint32_t room = FS_PMM_QUOTA - used;
    EXPECT_EQ(fs_area_free(FS_AREA_PMM), room);
    EXPECT_EQ(fs_file_create(&b, FS_PMM_ROOT, named(u"b"), room + 1, heap_bytes(pattern(room + 1, 2))), FS_NO_SPACE);
    ASSERT_EQ(fs_file_create(&c, FS_PMM_ROOT, named(u"c"), room, heap_bytes(pattern(room, 3))), FS_OK);
    EXPECT_EQ(fs_area_free(FS_AREA_PMM), 0u);
    EXPECT_EQ(fs_file_write_at(a, big, 0, 1, heap_bytes({1})), FS_NO_SPACE);
    EXPECT_EQ(read_all(a), pattern(big, 1));
  });
}

TEST_F(Nodes, TheRamDriveStartsEmptyAndThePmmDriveStays) {
  phone([] {
    FsId r, p;
    ASSERT_EQ(fs_file_create(&r, FS_RAM_ROOT, named(u"r"), 2, heap_bytes({1, 2})), FS_OK);
    ASSERT_EQ(fs_file_create(&p, 0x10004, named(u"game"), 3000, heap_bytes(pattern(3000, 4))), FS_OK);
  });
  restart();
  phone([] {
    FsId* ids = nullptr;
    std::uint32_t count = 9;
    ASSERT_EQ(fs_children_get(FS_RAM_ROOT, &ids, &count), FS_OK);
    EXPECT_EQ(count, 0u);
    safe_free(ids);
    FsNode n;
    ASSERT_EQ(fs_node_read(FS_RAM_ROOT, &n), FS_OK);
    EXPECT_EQ(name_of(n.name.data()), u"Temp_memory");
    EXPECT_EQ(read_file(u"/PMM/Java/JavaGames/game"), pattern(3000, 4));
    // The default folders once each, with their ids and the protected flag.
    for (auto [id, name] : {std::pair{FS_PMM_ROOT, u"PMM"}, std::pair{0x10002u, u"Java"}, std::pair{0x10003u, u"MyApps"},
                            std::pair{0x10004u, u"JavaGames"}}) {
      ASSERT_EQ(fs_node_read(id, &n), FS_OK);
      EXPECT_EQ(name_of(n.name.data()), name);
      EXPECT_EQ(n.protect, 1);
      EXPECT_TRUE(n.is_folder());
    }
    ASSERT_EQ(fs_children_get(0x10002, &ids, &count), FS_OK);
    EXPECT_EQ(std::vector<FsId>(ids, ids + count), (std::vector<FsId>{0x10003, 0x10004}));
    safe_free(ids);
  });
}

}  // namespace
}  // namespace fs_test
