// The path interface on the real PMM: paths, modes, reads and writes at their edges against a
// plain byte model, streams, listings and the refusals.
#include "platform/fs/pmm_file.h"

#include <gmock/gmock.h>

#include <array>
#include <climits>
#include <random>

#include "platform/fs/fs_fixture.h"
#include "platform/lib/codepage.h"

namespace fs_test {
namespace {

using ::testing::ElementsAre;
using Files = FsTest;

TEST_F(Files, PathsResolveElementByElement) {
  phone([] {
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/docs")), 0);
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/docs/sub")), 0);
    ASSERT_TRUE(write_file(u"/PMM/docs/a.txt", {1, 2, 3}));
    const FsId docs = id_of(u"/PMM/docs"), a = id_of(u"/PMM/docs/a.txt"), sub = id_of(u"/PMM/docs/sub");
    ASSERT_NE(docs, 0u);
    ASSERT_NE(a, 0u);
    ASSERT_NE(a, docs);
    const std::u16string long_name(120, u'x');
    const std::u16string long_path = u"/PMM/docs/" + long_name;
    struct Case {
      const char16_t* path;
      FsId folder, node;
      std::u16string name;
    } cases[] = {
        {u"/PMM/docs/a.txt", docs, a, u"a.txt"},
        {u"   /PMM/docs/a.txt", docs, a, u"a.txt"},          // leading blanks
        {u"/PMM/docs/a.txt\x01junk", docs, a, u"a.txt"},     // a control character ends the path
        {u"/PMM/docs/sub\x1f/a.txt", docs, sub, u"sub"},
        {u"/PMM/docs/new", docs, 0, u"new"},                  // the last element may be missing
        {u"/PMM/docs/", docs, 0, u""},
        {u"/PMM/gone/a.txt", 0, 0, u"gone"},                  // a missing middle folder
        {u"/PMM/docs/a.txt/x", 0, 0, u"a.txt"},               // a file is no middle folder
        {u"/", FS_ROOT, FS_ROOT, u""},
        {u"/RAM", FS_ROOT, FS_RAM_ROOT, u"RAM"},
        {u"/pmm", FS_ROOT, 0, u"pmm"},                        // names compare exactly
        {u"/PMM/docs/a.tx", docs, 0, u"a.tx"},
        {long_path.c_str(), docs, 0, long_name.substr(0, 100)},  // cut at 100: matches nothing
    };
    for (const Case& c : cases) {
      PmmPath at;
      pmm_path_resolve(P(c.path), &at);
      EXPECT_EQ(at.folder, c.folder) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
      EXPECT_EQ(at.node, c.node);
      if (c.folder != 0) {
        EXPECT_EQ(name_of(at.name), c.name);
      }
    }
    // Relative paths start at the current folder.
    ASSERT_EQ(pmm_chdir(P(u"/PMM")), 0);
    PmmPath at;
    pmm_path_resolve(P(u"docs/a.txt"), &at);
    EXPECT_EQ(at.node, a);
    pmm_path_resolve(P(u"  docs/sub"), &at);
    EXPECT_EQ(at.node, sub);
    ASSERT_EQ(pmm_chdir(P(u"/")), 0);
    pmm_path_resolve(P(u"RAM"), &at);
    EXPECT_EQ(at.node, FS_RAM_ROOT);
    // Longer than any name: refused where a name is made.
    EXPECT_EQ(pmm_fopen(P(long_path.c_str()), "w"), nullptr);
    EXPECT_EQ(pmm_mkdir(P(long_path.c_str())), -1);
    const std::u16string max_path = u"/PMM/docs/" + std::u16string(99, u'y');
    PmmFile* f = pmm_fopen(P(max_path.c_str()), "w");
    EXPECT_NE(f, nullptr);
    pmm_fclose(f);
  });
}

TEST_F(Files, OpenModes) {
  phone([] {
    ASSERT_TRUE(write_file(u"/PMM/m", {'h', 'e', 'l', 'l', 'o'}));
    struct Case {
      const char* mode;
      std::uint32_t size;
      const char16_t* path;
      bool opens;
      std::uint16_t kind = 0;
      std::uint32_t file_size = 0, position = 0;
      bool cache = false;
    } cases[] = {
        {"r", 0, u"/PMM/m", true, PMM_FILE_RANDOM, 5, 0, true},
        {"rb", 0, u"/PMM/m", true, PMM_FILE_RANDOM, 5, 0, true},
        {"r", 0, u"/PMM/none", false},
        {"a", 0, u"/PMM/m", true, PMM_FILE_RANDOM, 5, 5, false},
        {"a+", 0, u"/PMM/m", true, PMM_FILE_RANDOM, 5, 5, true},
        {"a", 0, u"/PMM/new_a", true, PMM_FILE_RANDOM, 0, 0, false},  // created empty
        {"r+", 0, u"/PMM/m", true, PMM_FILE_RANDOM, 5, 0, true},
        {"x", 0, u"/PMM/m", false},
        {"rx", 0, u"/PMM/m", false},
        {"", 0, u"/PMM/m", false},
        {"+", 0, u"/PMM/m", false},
        {"w", 10, u"/PMM/stream", true, PMM_FILE_STREAM, 0, 0, false},
        {"wb", 10, u"/PMM/stream2", false},  // a size needs the mode exactly "w"
        {"a", 10, u"/PMM/stream3", false},
        {"r", 0, u"/PMM", false},            // a folder is no file
        {"w", 0, u"/PMM/nofolder/x", false},
        {"w", 0, u"/newfile", false},        // the root holds drives only
        {"w", 0, u"/PMM/m", true, PMM_FILE_RANDOM, 0, 0, false},  // truncated
    };
    for (const Case& c : cases) {
      PmmFile* f = pmm_fopen_size(P(c.path), c.mode, c.size);
      EXPECT_EQ(f != nullptr, c.opens) << c.mode;
      if (!f) continue;
      EXPECT_EQ(f->kind, c.kind) << c.mode;
      EXPECT_EQ(f->size, c.file_size) << c.mode;
      EXPECT_EQ(f->position, c.position) << c.mode;
      EXPECT_EQ(f->cache != nullptr, c.cache) << c.mode;
      EXPECT_EQ(pmm_fclose(f), 0);
    }
    PmmStat st;
    EXPECT_EQ(pmm_stat(P(u"/PMM/none"), &st), -1);
    EXPECT_EQ(pmm_stat(P(u"/PMM/new_a"), &st), 0);
    EXPECT_EQ(pmm_mode_parse("rb+"), PMM_OPEN | PMM_CACHE);
    EXPECT_EQ(pmm_mode_parse("w"), PMM_OPEN | PMM_TRUNCATE | PMM_CREATE);
    EXPECT_EQ(pmm_mode_parse("ab"), PMM_OPEN | PMM_CREATE | PMM_APPEND);
  });
}

TEST_F(Files, ReadsSeeksAndTruncatesAtTheEdges) {
  phone([] {
    Bytes data = pattern(28, 1);
    ASSERT_TRUE(write_file(u"/RAM/f28", data));
    PmmFile* f = pmm_fopen(P(u"/RAM/f28"), "r");
    ASSERT_NE(f, nullptr);
    std::array<std::uint8_t, 30> out{};
    EXPECT_EQ(pmm_fread(out.data(), 3, 10, f), 9u);  // whole items only
    EXPECT_EQ(pmm_ftell(f), 27);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 27, out.begin()));
    EXPECT_EQ(pmm_fgetc(f), data[27]);
    EXPECT_EQ(pmm_fgetc(f), -1);
    EXPECT_EQ(pmm_fread(out.data(), 0, 5, f), 0u);
    pmm_fclose(f);

    ASSERT_TRUE(write_file(u"/PMM/f3", {7, 8, 9}));
    f = pmm_fopen(P(u"/PMM/f3"), "r+");
    ASSERT_NE(f, nullptr);
    struct Seek {
      std::int32_t offset;
      int whence;
      std::uint32_t before, after;
    } seeks[] = {
        {-5, 2, 2, 0},  {2, 0, 0, 2},       {100, 0, 0, 3}, {-1, 1, 3, 2},
        {1, 7, 1, 1},   {INT32_MIN, 1, 3, 0}, {INT32_MAX, 2, 0, 3}, {-2, 2, 0, 1},
    };
    for (const Seek& s : seeks) {
      f->position = s.before;
      EXPECT_EQ(pmm_fseek(f, s.offset, s.whence), 0);
      EXPECT_EQ(f->position, s.after) << s.offset << " " << s.whence;
    }
    EXPECT_EQ(pmm_ftruncate(f, -1), -1);
    f->position = 3;
    ASSERT_EQ(pmm_ftruncate(f, 6), 0);  // grows with zeros
    EXPECT_EQ(f->position, 3u);
    ASSERT_EQ(pmm_ftruncate(f, 2), 0);
    EXPECT_EQ(f->position, 2u);  // moved back to the new end
    EXPECT_EQ(f->size, 2u);
    ASSERT_EQ(pmm_ftruncate(f, 4), 0);
    pmm_fclose(f);
    EXPECT_EQ(read_file(u"/PMM/f3"), (Bytes{7, 8, 0, 0}));

    // count x item size beyond 32 bits writes nothing.
    f = pmm_fopen(P(u"/PMM/f3"), "a");
    static const std::uint8_t one = 1;
    EXPECT_EQ(pmm_fwrite(&one, 0x10000, 0x10000, f), 0u);
    EXPECT_EQ(f->size, 4u);
    EXPECT_EQ(pmm_fwrite(&one, 1, 0, f), 0u);
    pmm_fclose(f);
    EXPECT_EQ(read_file(u"/PMM/f3"), (Bytes{7, 8, 0, 0}));
    EXPECT_EQ(pmm_fseek(nullptr, 0, 0), -1);
    EXPECT_EQ(pmm_ftell(nullptr), -1);
  });
}

// Random reads, writes, seeks and truncations through one cached handle, each checked against
// a plain byte vector. Each step is one command of the task, so that the PMM's own tasks can
// reclaim the replaced records in between, as they would between the events of an application.
TEST_F(Files, CachedHandleAgreesWithAByteModel) {
  for (const char16_t* path : {u"/PMM/model", u"/RAM/model"}) {
    static Bytes model;
    static PmmFile* f;
    static std::uint32_t pos;
    model = pattern(12000, 3);
    pos = 0;
    phone([path] {
      ASSERT_TRUE(write_file(path, model));
      f = pmm_fopen(P(path), "r+");
    });
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(42);
    const std::uint32_t sizes[] = {1, 7, 2559, 2560, 2561, 5119, 5120, 5121, 9000};
    for (int step = 0; step < 150 && !HasFatalFailure(); ++step) {
      const unsigned op = rng() % 10, a = rng(), b = rng();
      phone([=] {
        if (op < 5) {
          std::uint32_t n = sizes[a % std::size(sizes)];
          Bytes out(n);
          std::uint32_t got = pmm_fread(out.data(), 1, n, f);
          std::uint32_t expect = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(model.size()) - pos);
          ASSERT_EQ(got, expect) << step;
          ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin() + pos)) << step;
          pos += got;
        } else if (op < 8) {
          std::uint32_t n = 1 + a % 300;
          Bytes in = pattern(n, static_cast<unsigned>(step));
          ASSERT_EQ(pmm_fwrite(in.data(), 1, n, f), n) << step;
          if (pos + n > model.size()) model.resize(pos + n);
          std::copy(in.begin(), in.end(), model.begin() + pos);
          pos += n;
        } else if (op == 8) {
          std::int32_t to = static_cast<std::int32_t>(a % (model.size() + 10));
          ASSERT_EQ(pmm_fseek(f, to, 0), 0);
          pos = std::min<std::uint32_t>(static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(model.size()));
        } else {
          std::uint32_t to = static_cast<std::uint32_t>(model.size()) - 100 + b % 200;
          ASSERT_EQ(pmm_ftruncate(f, static_cast<std::int32_t>(to)), 0);
          model.resize(to, 0);
          pos = std::min(pos, to);
        }
        ASSERT_EQ(f->position, pos) << step;
        ASSERT_EQ(f->size, model.size()) << step;
      });
    }
    phone([path] {
      pmm_fclose(f);
      EXPECT_EQ(read_file(path), model);
    });
  }
}

TEST_F(Files, AFailedWriteLeavesCacheSizeAndPositionAsTheyWere) {
  phone([] {
    const Bytes small = pattern(100, 8);
    ASSERT_TRUE(write_file(u"/PMM/small", small));
    // Fill the drive's quota so that the next growth is refused.
    const std::uint32_t room = fs_area_free(FS_AREA_PMM);
    PmmFile* filler = pmm_fopen_size(P(u"/PMM/filler"), "w", room);
    ASSERT_NE(filler, nullptr);
    const Bytes fill(room, 0x5A);
    ASSERT_EQ(pmm_fwrite(fill.data(), 1, room, filler), room);
    pmm_fclose(filler);
    ASSERT_EQ(fs_area_free(FS_AREA_PMM), 0u);
    PmmFile* f = pmm_fopen(P(u"/PMM/small"), "r+");
    ASSERT_NE(f, nullptr);
    Bytes out(10);
    ASSERT_EQ(pmm_fread(out.data(), 1, 10, f), 10u);  // the cache now holds the file
    ASSERT_EQ(f->cache_length, 100u);
    const Bytes cached(f->cache, f->cache + f->cache_length);
    Bytes grow(5000, 0xAB);
    EXPECT_EQ(pmm_fwrite(grow.data(), 1, static_cast<std::uint32_t>(grow.size()), f), 0u);
    EXPECT_EQ(f->position, 10u);
    EXPECT_EQ(f->size, 100u);
    EXPECT_EQ(Bytes(f->cache, f->cache + f->cache_length), cached);
    ASSERT_EQ(pmm_fread(out.data(), 1, 10, f), 10u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), small.begin() + 10));
    // A write within the size still goes through and reaches the cache.
    static const std::uint8_t two[2] = {1, 2};
    ASSERT_EQ(pmm_fseek(f, 0, 0), 0);
    ASSERT_EQ(pmm_fwrite(two, 1, 2, f), 2u);
    ASSERT_EQ(pmm_fseek(f, 0, 0), 0);
    EXPECT_EQ(pmm_fgetc(f), 1);
    pmm_fclose(f);
    Bytes now = small;
    now[0] = 1;
    now[1] = 2;
    EXPECT_EQ(read_file(u"/PMM/small"), now);
  });
}

TEST_F(Files, AFileLargerThanThePhoneHeapIsRefused) {
  phone([] {
    // The RAM drive's budget is larger than the phone heap: the heap gives out first.
    const std::uint32_t size = 900000;
    ASSERT_LT(PhoneHeapLargestFree(), size);
    ASSERT_GE(pmm_path_free_space(P(u"/RAM")), size);
    PmmFile* f = pmm_fopen(P(u"/RAM/huge"), "w");
    ASSERT_NE(f, nullptr);
    const Bytes big(size, 1);
    EXPECT_EQ(pmm_fwrite(big.data(), 1, size, f), 0u);
    EXPECT_EQ(f->size, 0u);
    const Bytes some = pattern(1000, 1);
    EXPECT_EQ(pmm_fwrite(some.data(), 1, 1000, f), 1000u);
    pmm_fclose(f);
    EXPECT_EQ(read_file(u"/RAM/huge"), some);
    EXPECT_EQ(pmm_fopen_size(P(u"/RAM/huge2"), "w", size), nullptr);
  });
  std::lock_guard<std::mutex> lock(os_test::harness().mutex);
  EXPECT_TRUE(os_test::harness().heap_errors.empty()) << "the heap reported a failure";
}

TEST_F(Files, StreamsFillTheirReservedRecord) {
  phone([] {
    for (const char16_t* path : {u"/PMM/s", u"/RAM/s"}) {
      PmmFile* s = pmm_fopen_size(P(path), "w", 1000);
      ASSERT_NE(s, nullptr);
      Bytes a = pattern(400, 1), b = pattern(600, 2);
      EXPECT_EQ(pmm_fwrite(a.data(), 1, 400, s), 400u);
      EXPECT_EQ(pmm_fseek(s, 0, 0), -1);
      EXPECT_EQ(pmm_ftell(s), -1);
      EXPECT_EQ(pmm_fread(a.data(), 1, 1, s), 0u);
      EXPECT_EQ(pmm_fwrite(b.data(), 100, 6, s), 6u);
      EXPECT_EQ(pmm_fwrite(b.data(), 1, 1, s), 0u);  // the record is full
      EXPECT_EQ(s->size, 1000u);
      EXPECT_EQ(pmm_fclose(s), 0);
      a.insert(a.end(), b.begin(), b.end());
      EXPECT_EQ(read_file(path), a);
    }
    // A stream closed early keeps what was written.
    PmmFile* s = pmm_fopen_size(P(u"/PMM/short"), "w", 5000);
    ASSERT_NE(s, nullptr);
    Bytes c = pattern(300, 3);
    EXPECT_EQ(pmm_fwrite(c.data(), 1, 300, s), 300u);
    EXPECT_EQ(pmm_fclose(s), 0);
    EXPECT_EQ(read_file(u"/PMM/short"), c);
  });
  restart();
  phone([] {
    EXPECT_EQ(read_file(u"/PMM/s").size(), 1000u);
    EXPECT_EQ(read_file(u"/PMM/short"), pattern(300, 3));
    PmmStat st;
    EXPECT_EQ(pmm_stat(P(u"/RAM/s"), &st), -1);  // the RAM drive starts empty
  });
}

TEST_F(Files, ListingsAndCounts) {
  phone([] {
    PmmStat st;
    ASSERT_EQ(pmm_stat(P(u"/"), &st), 0);
    EXPECT_EQ(st.attributes, 19u);
    EXPECT_EQ(st.node, FS_ROOT);
    ASSERT_EQ(pmm_stat(P(u"/PMM/Java"), &st), 0);
    EXPECT_EQ(st.attributes, PMM_ATTR_FOLDER | PMM_ATTR_ALWAYS | PMM_ATTR_UNLOCKED | PMM_ATTR_PROTECTED);
    EXPECT_EQ(names(u"/", PMM_DIR_FOLDERS), (std::vector<std::u16string>{u"PMM", u"RAM"}));
    PmmDir dir;
    EXPECT_EQ(pmm_opendir(P(u"/"), PMM_DIR_FILES, &dir), -1);
    EXPECT_EQ(pmm_opendir(P(u"/PMM/Java/MyApps"), 3, &dir), -1);  // empty
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d")), 0);
    ASSERT_TRUE(write_file(u"/PMM/d/b", {1, 2}));
    ASSERT_TRUE(write_file(u"/PMM/d/a", {1}));
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d/z")), 0);
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d/")), 0);  // an empty name: "folder1"
    EXPECT_EQ(names(u"/PMM/d"), (std::vector<std::u16string>{u"folder1", u"z", u"a", u"b"}));
    EXPECT_EQ(names(u"/PMM/d", PMM_DIR_FILES), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(names(u"/PMM/d", PMM_DIR_FOLDERS | PMM_DIR_FILES | PMM_DIR_BY_TIME),
              (std::vector<std::u16string>{u"z", u"folder1", u"b", u"a"}));
    ASSERT_EQ(pmm_opendir(P(u"/PMM/d"), PMM_DIR_FILES, &dir), 0);
    EXPECT_EQ(dir.attributes, PMM_ATTR_FILE | PMM_ATTR_ALWAYS | PMM_ATTR_UNLOCKED);
    EXPECT_EQ(dir.size, 1u);
    pmm_closedir(&dir);
    EXPECT_EQ(pmm_dir_count(P(u"/PMM/d"), PMM_DIR_FILES), 2);
    EXPECT_EQ(pmm_dir_count(P(u"/PMM/d"), PMM_DIR_FOLDERS), 2);
    EXPECT_EQ(pmm_dir_count(P(u"/PMM/d"), 3), 4);
    EXPECT_EQ(pmm_dir_count(P(u"/"), PMM_DIR_FOLDERS), 2);
    EXPECT_EQ(pmm_dir_count(P(u"/"), PMM_DIR_FILES), 0);
    EXPECT_EQ(pmm_dir_count(P(u"/PMM/d/a"), 3), -1);
    EXPECT_EQ(pmm_path_used(P(u"/PMM/d")), 3u);
    EXPECT_EQ(pmm_path_free_space(P(u"/RAM")), FS_RAM_BUDGET);
    EXPECT_EQ(pmm_path_free_space(P(u"/RAM/x")), FS_RAM_BUDGET);
    EXPECT_EQ(pmm_path_free_space(P(u"/RAMX")), 0u);
    EXPECT_EQ(pmm_path_free_space(P(u"RAM")), 0u);
    EXPECT_GT(pmm_path_free_space(P(u"/PMM")), 0u);
    EXPECT_LE(pmm_path_free_space(P(u"/PMM")), FS_PMM_QUOTA);
  });
}

TEST_F(Files, RefusalsAnswerMinusOne) {
  phone([] {
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d")), 0);
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d/in")), 0);
    ASSERT_TRUE(write_file(u"/PMM/d/f", {1, 2, 3}));
    ASSERT_TRUE(write_file(u"/PMM/d/g", {4}));
    PmmFile* open = pmm_fopen(P(u"/PMM/d/g"), "r");
    ASSERT_NE(open, nullptr);
    struct Case {
      const char* what;
      int result;
    } cases[] = {
        {"mkdir of an existing name", pmm_mkdir(P(u"/PMM/d/f"))},
        {"mkdir in a missing folder", pmm_mkdir(P(u"/PMM/x/y"))},
        {"mkdir at the root", pmm_mkdir(P(u"/NEW"))},
        {"remove of a folder", pmm_remove(P(u"/PMM/d/in"))},
        {"remove of a protected folder", pmm_remove(P(u"/PMM/Java"))},
        {"remove of an open file", pmm_remove(P(u"/PMM/d/g"))},
        {"rmdir of a file", pmm_rmdir(P(u"/PMM/d/f"))},
        {"rmdir of a protected folder", pmm_rmdir(P(u"/PMM/Java/MyApps"))},
        {"rmdir of a drive", pmm_rmdir(P(u"/PMM"))},
        {"rmdir of the root", pmm_rmdir(P(u"/"))},
        {"rename of a folder", pmm_rename(P(u"/PMM/d/in"), P(u"/PMM/d/in2"))},
        {"rename to its own name", pmm_rename(P(u"/PMM/d/f"), P(u"/PMM/d/f"))},
        {"rename onto another file", pmm_rename(P(u"/PMM/d/f"), P(u"/PMM/d/g"))},
        {"rename into a missing folder", pmm_rename(P(u"/PMM/d/f"), P(u"/PMM/q/f"))},
        {"rename of an open file", pmm_rename(P(u"/PMM/d/g"), P(u"/PMM/d/h"))},
        {"chdir to a file", pmm_chdir(P(u"/PMM/d/f"))},
        {"chdir to a missing folder", pmm_chdir(P(u"/PMM/none"))},
        {"truncating open of an open file", pmm_fopen(P(u"/PMM/d/g"), "w") ? 0 : -1},
        {"rmdir of a folder holding an open file", pmm_rmdir(P(u"/PMM/d"))},  // last: deletes what it can
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_EQ(read_file(u"/PMM/d/g"), Bytes{4});
    pmm_fclose(open);
    EXPECT_EQ(pmm_remove(P(u"/PMM/d/g")), 0);
  });
}

TEST_F(Files, RenameMovesAndTheCurrentFolderFollowsRmdir) {
  phone([] {
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d")), 0);
    ASSERT_EQ(pmm_mkdir(P(u"/PMM/d/in")), 0);
    ASSERT_TRUE(write_file(u"/PMM/d/f", {1, 2, 3}));
    ASSERT_EQ(pmm_rename(P(u"/PMM/d/f"), P(u"/PMM/d/in/f2")), 0);
    EXPECT_EQ(read_file(u"/PMM/d/in/f2"), (Bytes{1, 2, 3}));
    ASSERT_EQ(pmm_rename(P(u"/PMM/d/in/f2"), P(u"/RAM/f3")), 0);  // into the other drive
    EXPECT_EQ(read_file(u"/RAM/f3"), (Bytes{1, 2, 3}));
    PmmStat st;
    EXPECT_EQ(pmm_stat(P(u"/PMM/d/in/f2"), &st), -1);
    EXPECT_EQ(fs_id_area(id_of(u"/RAM/f3")), FS_AREA_RAM);

    ASSERT_EQ(pmm_chdir(P(u"/PMM/d/in")), 0);
    ASSERT_EQ(pmm_mkdir(P(u"here")), 0);
    EXPECT_NE(id_of(u"/PMM/d/in/here"), 0u);
    ASSERT_EQ(pmm_rmdir(P(u"/PMM/d")), 0);
    EXPECT_EQ(pmm_current_folder(), FS_ROOT);
    EXPECT_EQ(pmm_stat(P(u"/PMM/d"), &st), -1);
  });
}

TEST_F(Files, EightBitAndUtf8Paths) {
  std::array<std::uint8_t, 512> latin1{};
  for (int i = 0; i < 256; ++i) {
    latin1[2 * i] = static_cast<std::uint8_t>(i);
    latin1[2 * i + 1] = 0;
  }
  codepage_table_set(latin1.data());
  phone([] {
    ASSERT_TRUE(write_file(u"/PMM/\u00e9t\u00e9", {5, 6}));
    PmmStat st;
    ASSERT_EQ(pmm_stat8("/PMM/\xe9t\xe9", &st), 0);
    EXPECT_EQ(st.size, 2u);
    ASSERT_EQ(pmm_stat_utf8("/PMM/\xc3\xa9t\xc3\xa9", &st), 0);
    EXPECT_EQ(st.node, id_of(u"/PMM/\u00e9t\u00e9"));
    PmmFile* f = pmm_fopen_utf8("/PMM/\xc3\xa9t\xc3\xa9", "a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->position, 2u);
    pmm_fclose(f);
    f = pmm_fopen_size8("/RAM/\xe9", "w", 4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, PMM_FILE_STREAM);
    pmm_fclose(f);
    f = pmm_fopen8("/RAM/\xe9", "r");
    EXPECT_NE(f, nullptr);
    pmm_fclose(f);
    EXPECT_EQ(pmm_free_space("/RAM"), FS_RAM_BUDGET);
  });
  codepage_table_set(nullptr);
}

}  // namespace
}  // namespace fs_test
