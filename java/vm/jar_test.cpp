#include "java/vm/jar.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "java/vm/jar_testutil.h"

#include <cstring>
#include <string>

namespace jvm {
namespace {

using testutil::Entry;
using testutil::deflate_raw;
using testutil::make_zip;

std::string text(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; i++) s += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

TEST(Jar, ReadsStoredAndDeflatedEntries) {
  std::vector<Entry> es = {{"a.txt", "stored text", false}, {"dir/b.bin", text(10000), true},
                           {"empty", "", false}, {"empty.z", "", true}};
  Jar jar;
  std::vector<uint8_t> zip = make_zip(es);
  ASSERT_TRUE(jar.open_memory(zip.data(), zip.size()));
  for (const Entry& e : es) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(jar.read(e.name, &out)) << e.name;
    EXPECT_EQ(std::string(out.begin(), out.end()), e.data) << e.name;
  }
  uint32_t len = 0;
  uint8_t* block = jar.read_block("dir/b.bin", &len);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(len, 10000u);
  EXPECT_EQ(std::memcmp(block + Jar::kSpare, es[1].data.data(), len), 0);
  delete[] block;
  std::vector<uint8_t> out;
  EXPECT_FALSE(jar.read("missing", &out));
  EXPECT_TRUE(jar.contains("a.txt"));
}

TEST(Jar, DamagedArchivesFailCleanly) {
  std::vector<uint8_t> zip = make_zip({{"x", text(3000), true}, {"y", "plain", false}});
  // Every truncation and every single-byte change either reads or fails: never more.
  for (std::size_t cut = 0; cut < zip.size(); cut += 7) {
    Jar j;
    if (j.open_memory(zip.data(), cut)) {
      std::vector<uint8_t> out;
      j.read("x", &out);
    }
  }
  for (std::size_t i = 0; i < zip.size(); i++) {
    std::vector<uint8_t> d = zip;
    d[i] ^= 0x5A;
    Jar j;
    if (j.open_memory(d.data(), d.size())) {
      std::vector<uint8_t> out;
      if (j.read("x", &out)) {
        EXPECT_LE(out.size(), Jar::kMaxEntry);
      }
      j.read("y", &out);
    }
  }
  Jar none;
  EXPECT_FALSE(none.open_memory(reinterpret_cast<const uint8_t*>("PK"), 2));
  EXPECT_FALSE(none.open_path("/nonexistent/file.jar"));
}

struct Src {
  const uint8_t* p;
  uint32_t left;
  int chunk;
};
int pull(void* ctx, uint8_t* buf, int n) {
  auto* s = static_cast<Src*>(ctx);
  int k = std::min({n, s->chunk, static_cast<int>(s->left)});
  std::memcpy(buf, s->p, static_cast<std::size_t>(k));
  s->p += k;
  s->left -= static_cast<uint32_t>(k);
  return k;
}

TEST(Inflate, NeedsTheExactOutputSize) {
  std::string plain = text(5000);
  std::vector<uint8_t> packed = deflate_raw(plain);
  struct Case {
    uint32_t out_size;
    int chunk;
    bool ok;
  } cases[] = {{5000, 1, true}, {5000, 100, true}, {5000, 1 << 20, true},
               {4999, 64, false}, {5001, 64, false}, {0, 64, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.out_size + 1);
    Src src{packed.data(), static_cast<uint32_t>(packed.size()), c.chunk};
    bool ok = vm_inflate(pull, &src, static_cast<uint32_t>(packed.size()), out.data(), c.out_size);
    EXPECT_EQ(ok, c.ok) << c.out_size << " " << c.chunk;
    if (ok) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + c.out_size), plain);
    }
  }
  // Input that ends early.
  std::vector<uint8_t> out(5000);
  Src src{packed.data(), static_cast<uint32_t>(packed.size() / 2), 64};
  EXPECT_FALSE(vm_inflate(pull, &src, static_cast<uint32_t>(packed.size()), out.data(), 5000));
}

}  // namespace
}  // namespace jvm
