#include "mmi/framework/gfx/ppm.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/gfx/ppm_test_package.h"
#include "port/byte_order.h"

namespace {

namespace fs = std::filesystem;
using ppm_test::Bytes;
using ppm_test::PackageBuilder;
using ppm_test::Record;

class Ppm : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ppm_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ShellSetWorkingDirectory(dir_.string());
    ShellSetPackageName("T_package.ppm");
    reports().clear();
    ppm_report_set([](const char* t) { reports().push_back(t); });
    ShellFileSetReporters(nullptr, [](const char* t) { reports().push_back(t); });
  }
  void TearDown() override {
    ppm_report_set(nullptr);
    ShellFileSetReporters(nullptr, nullptr);
    fs::remove_all(dir_);
  }
  static std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
  }
  const std::uint8_t* write_and_load(const Bytes& b) {
    std::ofstream(dir_ / "T_package.ppm", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return ppm_load(nullptr);
  }
  fs::path dir_;
};

TEST_F(Ppm, ChunkWalkByTagAndAny) {
  PackageBuilder p;
  const std::size_t a = p.chunk(PPM_TAG_TONE, {{7, {1, 2, 3, 4}}});
  const std::size_t b = p.chunk(PPM_TAG_PLMN, {{1, {}}});
  const std::size_t c = p.chunk(PPM_TAG_PLMN, {{2, {}}});
  p.filler();
  const std::uint8_t* pkg = write_and_load(p.file);
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_NEXT, 0), pkg + a);
  EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_PLMN, 0), pkg + b);
  EXPECT_EQ(ppm_chunk_next(&pkg, pkg + b, PPM_TAG_PLMN, 0), pkg + c);
  EXPECT_EQ(ppm_chunk_next(&pkg, pkg + c, PPM_TAG_PLMN, 0), nullptr);
  EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_FONT, 0), nullptr);
  EXPECT_NE(pkg, nullptr);  // no reload without flag bit 0
  EXPECT_EQ(ppm_chunk_next(&pkg, pkg + c, PPM_TAG_NEXT, PPM_RELOAD_AT_END), nullptr);
  EXPECT_EQ(pkg, nullptr);
  // A null reference finds the package again.
  EXPECT_EQ(ppm_chunk_tag(ppm_chunk_next(&pkg, nullptr, PPM_TAG_NEXT, 0)), PPM_TAG_TONE);
  EXPECT_EQ(ppm_package_check(), 0u);
  EXPECT_TRUE(reports().empty());
}

TEST_F(Ppm, RecordWalkRoundsLengthsAndCrossesChunks) {
  PackageBuilder p;
  // A 5-byte record: the next one starts at the next 4-byte boundary.
  const std::size_t first = p.chunk(PPM_TAG_PLMN, {{9, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE}}, {5, {1, 2, 3, 4}}});
  p.chunk(PPM_TAG_TONE, {{5, {}}});
  const std::size_t second = p.chunk(PPM_TAG_PLMN, {{5, {9, 9, 9, 9}}, {6, {}}});
  p.filler();
  const std::uint8_t* pkg = write_and_load(p.file);
  ASSERT_NE(pkg, nullptr);

  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* r = ppm_chunk_find(&pkg, &chunk, PPM_TAG_PLMN, nullptr, 5, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(chunk, pkg + first);
  EXPECT_EQ(r, pkg + first + 20 + 16);
  EXPECT_EQ(r[8], 1);
  // Without flag bit 1 the walk ends with the chunk.
  EXPECT_EQ(ppm_chunk_find(&pkg, &chunk, PPM_TAG_PLMN, r, 5, 0), nullptr);
  // With it, it goes on in the next chunk of that tag, skipping the TONE chunk.
  const std::uint8_t* r2 = ppm_chunk_find(&pkg, &chunk, PPM_TAG_PLMN, r, 5, PPM_NEXT_CHUNK);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(chunk, pkg + second);
  EXPECT_EQ(r2[8], 9);
  // Any kind; then the end record of the last chunk, given again, moves on to nothing.
  const std::uint8_t* r3 = ppm_chunk_find(&pkg, &chunk, PPM_TAG_PLMN, r2, PPM_TAG_NEXT, 0);
  ASSERT_NE(r3, nullptr);
  EXPECT_EQ(ppm_record_kind(r3), 6u);
  const std::uint8_t* end_record = r3 + 8;
  EXPECT_EQ(ppm_record_kind(end_record), 0u);
  EXPECT_EQ(ppm_chunk_find(&pkg, &chunk, PPM_TAG_PLMN, end_record, PPM_TAG_NEXT, PPM_NEXT_CHUNK), nullptr);
  // The end record of the first chunk given with flag bit 1 moves to the second chunk at once.
  chunk = pkg + first;
  const std::uint8_t* first_end = pkg + first + 20 + 16 + 12;
  ASSERT_EQ(ppm_record_kind(first_end), 0u);
  EXPECT_EQ(ppm_chunk_find(&pkg, &chunk, PPM_TAG_PLMN, first_end, 5, PPM_NEXT_CHUNK), pkg + second + 20);
}

TEST_F(Ppm, IdentificationTexts) {
  PackageBuilder with(PPM_MAGIC, true);
  with.filler();
  ASSERT_NE(write_and_load(with.file), nullptr);
  ASSERT_NE(ppm_package_id(0), nullptr);
  EXPECT_STREQ(ppm_package_id(0), "test");
  EXPECT_STREQ(ppm_package_info(0), "v1");
  EXPECT_EQ(ppm_package_id(1), nullptr);
  EXPECT_EQ(ppm_package_info(1), nullptr);

  PackageBuilder without(PPM_MAGIC_ALT, false);
  without.filler();
  ASSERT_NE(write_and_load(without.file), nullptr);
  EXPECT_EQ(ppm_package_id(0), nullptr);
  EXPECT_EQ(ppm_package_info(0), nullptr);
}

TEST_F(Ppm, CheckReportsTheFirstBadChunkAndABadFiller) {
  {
    PackageBuilder p;
    p.chunk(PPM_TAG_TONE, {{1, {1, 2, 3, 4}}});
    p.chunk(PPM_TAG_FONT, {{1, {5, 6, 7, 8}}}, true);
    p.chunk(PPM_TAG_PLMN, {{1, {}}}, true);
    p.filler();
    ASSERT_NE(write_and_load(p.file), nullptr);
    EXPECT_EQ(ppm_package_check(), PPM_TAG_FONT);
  }
  {
    PackageBuilder p;
    p.chunk(PPM_TAG_TONE, {{1, {}}});
    p.filler("DUMFILF");
    ASSERT_NE(write_and_load(p.file), nullptr);
    EXPECT_EQ(ppm_package_check(), 0xFFFFFFFFu);
  }
}

TEST_F(Ppm, CheckIsReadOnly) {
  PackageBuilder p;
  const std::size_t a = p.chunk(PPM_TAG_CIIT, {{1, {}}});
  p.filler();
  const std::uint8_t* pkg = write_and_load(p.file);
  ASSERT_NE(pkg, nullptr);
  const std::uint8_t* chunk = ppm_chunk_next(&pkg, nullptr, PPM_TAG_CIIT, 0);
  ASSERT_EQ(chunk, pkg + a);
  // With the file gone, a check that read it again would clear the area under `chunk`.
  fs::remove(dir_ / "T_package.ppm");
  EXPECT_EQ(ppm_package_check(), 0u);
  EXPECT_EQ(ppm_chunk_tag(chunk), PPM_TAG_CIIT);
  EXPECT_TRUE(reports().empty());
}

TEST_F(Ppm, MissingFileAndWrongMagic) {
  fs::remove(dir_ / "T_package.ppm");
  EXPECT_EQ(ppm_load(nullptr), nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], "Language package T_package.ppm does not exists");
  const std::uint8_t* pkg = nullptr;
  EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_NEXT, 0), nullptr);
  EXPECT_EQ(ppm_package_check(), 0xFFFFFFFFu);

  PackageBuilder p(0x12345678);
  p.chunk(PPM_TAG_TEXT, {{1, {}}});
  p.filler();
  EXPECT_EQ(write_and_load(p.file), nullptr);
  pkg = nullptr;
  EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_NEXT, 0), nullptr);
  EXPECT_EQ(ppm_package_id(0), nullptr);
}

// A language table of the common language: 36 one-byte texts in groups of `group`.
Bytes text_table(std::uint8_t group, std::uint16_t bad_offset = 0) {
  Bytes d = {0, 0, 0, 0, 0, group, 0, 0};
  const int n = 36;
  const int offsets = group ? (n - 1) / group : 0;
  for (int g = 1; g <= offsets; ++g) {
    const std::uint16_t at = bad_offset ? bad_offset : static_cast<std::uint16_t>(g * group);
    d.push_back(static_cast<std::uint8_t>(at));
    d.push_back(static_cast<std::uint8_t>(at >> 8));
  }
  for (int k = 0; k < n; ++k) d.push_back(1);
  for (int k = 0; k < n; ++k) d.push_back(static_cast<std::uint8_t>('a' + k % 26));
  return d;
}

TEST_F(Ppm, DamagedContentIsSkippedAndDamagedLengthsEndTheChain) {
  struct Case {
    const char* what;
    std::vector<Record> bad;
    bool chain_goes_on;
  } cases[] = {
      {"group size 0", {{51, text_table(0)}}, true},
      {"group offset past the texts", {{51, text_table(16, 1000)}}, true},
      {"record longer than its chunk", {{51, text_table(16), 4000}}, false},
      {"record length below its head", {{51, text_table(16), 4}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports().clear();
    PackageBuilder p;
    const std::size_t good = p.chunk(PPM_TAG_TEXT, {{51, text_table(16)}});
    p.chunk(PPM_TAG_TEXT, c.bad);
    p.chunk(PPM_TAG_FONT, {{1, {}}});
    p.filler();
    const std::uint8_t* pkg = write_and_load(p.file);
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(reports().size(), 1u);
    const std::uint8_t* first = ppm_chunk_next(&pkg, nullptr, PPM_TAG_TEXT, 0);
    EXPECT_EQ(first, pkg + good);
    EXPECT_EQ(ppm_chunk_next(&pkg, first, PPM_TAG_TEXT, 0), nullptr);
    EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_FONT, 0) != nullptr, c.chain_goes_on);
  }
  // A chunk whose length runs past the file.
  reports().clear();
  PackageBuilder p;
  p.chunk(PPM_TAG_TONE, {{1, {}}});
  const std::size_t bad = p.chunk(PPM_TAG_FONT, {{1, {}}});
  store_le32(&p.file[bad + 4], 100000);
  const std::uint8_t* pkg = write_and_load(p.file);
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(reports().size(), 1u);
  EXPECT_NE(ppm_chunk_next(&pkg, nullptr, PPM_TAG_TONE, 0), nullptr);
  EXPECT_EQ(ppm_chunk_next(&pkg, nullptr, PPM_TAG_FONT, 0), nullptr);
  EXPECT_EQ(ppm_package_check(), PPM_TAG_FONT);
}

// Text k of a language table read straight from the record (8-bit storage).
std::string text_of(const std::uint8_t* rec, int n, int k) {
  const int group = rec[13];
  const std::uint8_t* lengths = rec + 16 + 2 * ((n - 1) / group);
  const std::uint8_t* data = lengths + n;
  std::size_t at = k / group == 0 ? 0 : load_le16(rec + 16 + 2 * (k / group - 1));
  for (int j = (k / group) * group; j < k; ++j) at += lengths[j];
  return std::string(reinterpret_cast<const char*>(data + at), lengths[k]);
}

TEST_F(Ppm, TheBuildsPackageReadsBack) {
  ppm_test::built_package_use();
  const std::uint8_t* pkg = ppm_load(nullptr);
  ASSERT_NE(pkg, nullptr);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(ppm_package_check(), 0u);
  ASSERT_NE(ppm_package_id(0), nullptr);

  // One TEXT chunk per language; text 0 is the language's name, except in the common language,
  // whose texts 0-18 are the language names in their own words (its text 0 is Danish's).
  std::vector<std::pair<std::uint32_t, std::string>> names;
  for (const std::uint8_t* c = ppm_chunk_next(&pkg, nullptr, PPM_TAG_TEXT, 0); c;
       c = ppm_chunk_next(&pkg, c, PPM_TAG_TEXT, 0)) {
    const std::uint8_t* rec = c + 20;
    const std::uint32_t language = ppm_record_kind(rec);
    names.push_back({language, text_of(rec, language == 51 ? 36 : 1966, 0)});
  }
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {{51, "Dansk"}, {1, "English"}};
  EXPECT_EQ(names, expected);

  // The code page: 256 entries 8 bytes into the first LPCS record's data; Windows-1252.
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* cp = ppm_chunk_find(&pkg, &chunk, PPM_TAG_LPCS, nullptr, PPM_TAG_NEXT, 0);
  ASSERT_NE(cp, nullptr);
  const std::uint8_t* table = cp + 16;
  EXPECT_EQ(load_le16(table + 2 * 'A'), 'A');
  EXPECT_EQ(load_le16(table + 2 * 0x80), 0x20AC);
  EXPECT_EQ(load_le16(table + 2 * 0xE9), 0xE9);
  chunk = nullptr;
  EXPECT_NE(ppm_chunk_find(&pkg, &chunk, PPM_TAG_FONT, nullptr, 1, 0), nullptr);
}

}  // namespace
