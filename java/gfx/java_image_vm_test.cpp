// The image natives as a program sees them, through the machine: drawing and the exceptions,
// the heap around a refused size, and mutated PNG files through decodeImage (AddressSanitizer
// and UndefinedBehaviorSanitizer watch every decode: each must be an image or a refusal).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/shell_files.h"
#include "java/gfx/java_gfx.h"
#include "java/gfx/java_image.h"
#include "java/vm/vm.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The probe gets this count as an argument and the last test expects as many result lines. With at
// least 30 seeds, a seed serves for 50 mutants at most.
constexpr int kMutants = 1500;

// A file that can't be opened gives an empty result instead of an error.
Bytes read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void write_file(const fs::path& p, const Bytes& b) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the machine starts to read it.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Gives each test a folder of its own, where it puts the files the Java probe is to load, and
// starts a machine on it. What the probe prints is the result the tests compare.
class JavaImageVm : public ::testing::Test {
 protected:
  // Runs once for the suite, before any machine starts, so the natives are already registered when
  // the probe calls them.
  static void SetUpTestSuite() {
    gfx_test::heap_once();
    ppm_test::built_package_use();
    gfx_init();
    java_gfx_natives_register();
    java_image_natives_register();
  }
  void SetUp() override {
    // Process number and test name keep parallel runs out of each other's folders. A folder left
    // over from an earlier process with the same number is removed first.
    dir_ = fs::temp_directory_path() / ("z7k4_image_vm_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the probe with the folder's files as the suite's resources; its standard output.
  std::string run(std::vector<const char*> args, int* rc) {
    jvm::VmConfig c;
    c.system_path = {Z7K4_IMAGE_TESTDATA};
    c.class_path = {dir_.string()};
    c.heap_size = 2 * 1024 * 1024;
    c.max_slices = 50'000'000;
    // The main class goes in front of the caller's own arguments, so {"draw"} becomes ImageProbe
    // draw. The list holds bare pointers, so the strings behind them must live until the machine
    // returns.
    args.insert(args.begin(), "ImageProbe");
    testing::internal::CaptureStdout();
    *rc = jvm::vm_start(c, int(args.size()), args.data());
    return testing::internal::GetCapturedStdout();
  }
  fs::path dir_;
};

TEST_F(JavaImageVm, DrawsCopiesTurnsAndRefusesAsAProgramSeesIt) {
  int rc = -1;
  // The picture rows are ##.#, ##.. and ##.. again. Anchored by its bottom right at (9, 5), it
  // covers columns 5 to 8 and rows 2 to 4. Turned, its right column becomes the top row: #.., then
  // an empty row and two of ###, in columns 1 to 3 and rows 1 to 4.
  const std::string out = run({"draw"}, &rc);
  EXPECT_EQ(rc, jvm::kExitOk) << out;
  // The 4 x 3 picture (two black columns and a point at the top right) drawn bottom-right at
  // (9, 5) after the translation, and turned a quarter counter-clockwise at (1, 1).
  EXPECT_EQ(out,
            "mutable true, copy false 4x3\n"
            "..........\n"
            ".#........\n"
            ".....##.#.\n"
            ".###.##...\n"
            ".###.##...\n"
            "..........\n"
            "ooo\n"
            "...\n"
            "getGraphics of an immutable image: java.lang.IllegalStateException null\n"
            "255 wide: java.lang.IllegalArgumentException Illegal image size\n"
            "254 wide: nothing\n"
            "drawImage null: java.lang.NullPointerException null\n"
            "drawImage at the baseline: java.lang.IllegalArgumentException null\n"
            "blitImage anchor 0: java.lang.IllegalArgumentException null\n"
            "getPixels into too short an array: java.lang.ArrayIndexOutOfBoundsException null\n"
            "drawPixels with a huge offset: java.lang.ArrayIndexOutOfBoundsException null\n"
            "drawPixels null: java.lang.NullPointerException null\n"
            "decode past the array: java.lang.ArrayIndexOutOfBoundsException null\n"
            "decode garbage: java.lang.IllegalArgumentException Decoding failed\n"
            "a missing resource: java.lang.RuntimeException IOException\n");
}

TEST_F(JavaImageVm, AHugeHeaderIsRefusedWithoutTouchingTheHeap) {
  // The probe finds the file as a resource, since the folder is on its class path.
  fs::copy_file(fs::path(Z7K4_PNG_FIXTURES) / "bad_size_100000.png", dir_ / "big.png");
  int rc = -1;
  const std::string out = run({"big"}, &rc);
  EXPECT_EQ(rc, jvm::kExitOk) << out;
  // The free bytes must be the same before and after, so a refusal that came only after allocating
  // the image would fail here.
  EXPECT_EQ(out, "refused by size true, free bytes unchanged true\n");
}

// ---- mutated files ----

struct Chunk {
  // Length and CRC are not kept; png_of works out both again from the data.
  std::string type;
  Bytes data;
};

std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> out;
  // Starts behind the 8 signature bytes. A chunk has 12 bytes besides its data: length, type and
  // CRC. A header chunk of 13 data bytes at 8 is thus followed by one at 33.
  for (std::size_t i = 8; i + 12 <= png.size();) {
    const std::size_t n =
        std::size_t(png[i]) << 24 | std::size_t(png[i + 1]) << 16 | std::size_t(png[i + 2]) << 8 | png[i + 3];
    // A chunk that claims more than the file holds ends the walk, and the chunks found up to there
    // are returned. CRCs are not checked.
    if (i + 12 + n > png.size()) break;
    out.push_back({std::string(png.begin() + std::ptrdiff_t(i + 4), png.begin() + std::ptrdiff_t(i + 8)),
                   Bytes(png.begin() + std::ptrdiff_t(i + 8), png.begin() + std::ptrdiff_t(i + 8 + n))});
    i += 12 + n;
  }
  return out;
}

void put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}

// The chunks written back with good CRCs (zlib's), so that a change reaches past the check.
Bytes png_of(const std::vector<Chunk>& chunks) {
  Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
  for (const Chunk& c : chunks) {
    put32(out, std::uint32_t(c.data.size()));
    // The CRC covers the type and the data but not the length, so those two are joined first.
    Bytes body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
  }
  return out;
}

// In a PNG the IDAT chunks together carry one zlib stream, cut at arbitrary places, so they have
// to be joined before unpacking.
Bytes idat_of(const std::vector<Chunk>& chunks) {
  Bytes all;
  for (const Chunk& c : chunks)
    if (c.type == "IDAT") all.insert(all.end(), c.data.begin(), c.data.end());
  return all;
}

// The chunks with their image data replaced by one IDAT (or several of split bytes).
std::vector<Chunk> with_idat(const std::vector<Chunk>& chunks, const Bytes& z, std::size_t split) {
  std::vector<Chunk> out;
  bool done = false;
  for (const Chunk& c : chunks) {
    if (c.type != "IDAT") {
      out.push_back(c);
      continue;
    }
    if (done) continue;
    done = true;
    // The new data stands where the first IDAT was, and later ones are dropped. The split must be
    // at least 1 or this loop would not advance. Empty data leaves the file without any IDAT.
    for (std::size_t i = 0; i < z.size(); i += split)
      out.push_back(
          {"IDAT", Bytes(z.begin() + std::ptrdiff_t(i), z.begin() + std::ptrdiff_t(std::min(z.size(), i + split)))});
  }
  return out;
}

Bytes inflate_all(const Bytes& z) {
  // Room for 1 MiB unpacked. Data that is larger or doesn't unpack gives an empty result, which
  // mutate takes as a sign to leave the image data alone.
  Bytes out(1 << 20);
  uLongf n = uLongf(out.size());
  if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK) return {};
  out.resize(n);
  return out;
}

Bytes deflate_all(const Bytes& raw) {
  // compressBound is the worst case for this length, so compress does not run out of room.
  Bytes out(compressBound(uLong(raw.size())));
  uLongf n = uLongf(out.size());
  compress(out.data(), &n, raw.data(), uLong(raw.size()));
  out.resize(n);
  return out;
}

// Picks one of eight kinds of damage. Some keep the CRCs good so that the change gets past that
// check into the decoder behind it; others leave them wrong, to test the check itself. All choices
// come from the generator passed in, so the same sequence of calls gives the same damage.
Bytes mutate(const Bytes& good, std::mt19937& rng) {
  // Gives 0 to n - 1, and 0 for an empty range, which avoids a division by zero.
  auto pick = [&](std::size_t n) { return n ? std::size_t(rng() % n) : 0; };
  std::vector<Chunk> chunks = chunks_of(good);
  // Includes both sides of the largest image side, 254 and 255, and values around the sign bit of
  // a 32-bit number.
  static const std::uint32_t kEdges[] = {0, 1, 2, 3, 4, 7, 8, 13, 254, 255, 256, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  switch (rng() % 8) {
    case 0: {  // bits flipped, CRCs left as they are
      Bytes b = good;
      // The same bit may be hit twice, which restores it, so a few mutants can equal their seed.
      for (int i = 0, n = 1 + int(pick(4)); i < n; ++i) b[pick(b.size())] ^= std::uint8_t(1u << pick(8));
      return b;
    }
    case 1: {  // bits flipped inside a chunk, its CRC made good
      Chunk& c = chunks[pick(chunks.size())];
      if (!c.data.empty())
        for (int i = 0, n = 1 + int(pick(3)); i < n; ++i) c.data[pick(c.data.size())] ^= std::uint8_t(1u << pick(8));
      return png_of(chunks);
    }
    case 2: {  // a header field at an edge
      Chunk& h = chunks[0];
      if (h.data.size() < 13) return png_of(chunks);
      // Fields 0 and 1 are width and height, four bytes each. The other five are single bytes:
      // field 2 is the bit depth at byte 8, and 3 to 6 are colour type, compression, filter and
      // interlace at bytes 9 to 12. Among the depths, 3 is one that PNG doesn't have.
      const std::size_t field = pick(7);
      const std::uint32_t v = kEdges[pick(std::size(kEdges))];
      if (field < 2)
        for (int k = 0; k < 4; ++k) h.data[field * 4 + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
      else
        h.data[6 + field] = std::uint8_t(field == 2 ? std::array<int, 6>{1, 2, 4, 8, 16, 3}[pick(6)] : pick(8));
      return png_of(chunks);
    }
    case 3: {  // the unpacked data changed (filter types, samples, length), recompressed
      Bytes raw = inflate_all(idat_of(chunks));
      if (raw.empty()) return png_of(chunks);
      switch (rng() % 4) {
        case 0:
          // Values 0 to 6, where PNG defines filter types 0 to 4, so a hit at the start of a row
          // may give a valid or an unknown filter.
          raw[pick(raw.size())] = std::uint8_t(pick(7));
          break;
        case 1:
          raw.resize(pick(raw.size()));
          break;
        case 2:
          raw.insert(raw.end(), pick(40), std::uint8_t(rng()));
          break;
        default:
          for (int i = 0; i < 8; ++i) raw[pick(raw.size())] = std::uint8_t(rng());
      }
      // Pieces of 1 to 64 bytes also make the decoder carry its stream across many chunk borders.
      return png_of(with_idat(chunks, deflate_all(raw), 1 + pick(64)));
    }
    case 4: {  // the compressed stream changed, CRCs good
      Bytes z = idat_of(chunks);
      if (z.empty()) return png_of(chunks);
      for (int i = 0, n = 1 + int(pick(3)); i < n; ++i) z[pick(z.size())] = std::uint8_t(rng());
      if (rng() % 3 == 0) z.resize(pick(z.size()));
      // The stream may have been cut to nothing just before; the added 1 keeps the split above
      // zero even then.
      return png_of(with_idat(chunks, z, 1 + pick(z.size())));
    }
    case 5: {  // chunks dropped, doubled or moved
      const std::size_t i = pick(chunks.size()), j = pick(chunks.size());
      switch (rng() % 3) {
        case 0:
          chunks.erase(chunks.begin() + std::ptrdiff_t(i));
          break;
        case 1:
          chunks.insert(chunks.begin() + std::ptrdiff_t(j), chunks[i]);
          break;
        default:
          std::swap(chunks[i], chunks[j]);
      }
      return png_of(chunks);
    }
    case 6: {  // a chunk's length field at an edge
      Bytes b = good;
      std::size_t at = 8;
      // Steps over k chunks by the lengths in the file itself. Only the length field found there
      // is overwritten; data and CRC stay.
      for (std::size_t k = pick(chunks.size()); k > 0 && at + 12 <= b.size(); --k)
        at += 12 + (std::size_t(b[at]) << 24 | std::size_t(b[at + 1]) << 16 | std::size_t(b[at + 2]) << 8 | b[at + 3]);
      if (at + 4 > b.size()) return b;
      const std::uint32_t v = kEdges[pick(std::size(kEdges))];
      for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
      return b;
    }
    default: {  // cut short
      Bytes b = good;
      b.resize(pick(b.size()));
      return b;
    }
  }
}

TEST_F(JavaImageVm, MutatedFilesAreImagesOrRefusalsNeverAnythingElse) {
  std::vector<Bytes> seeds;
  // Fixtures whose names begin with bad_ are left out, so that a refusal comes from the mutation
  // and not from the seed.
  for (const auto& e : fs::directory_iterator(Z7K4_PNG_FIXTURES))
    if (e.path().extension() == ".png" && e.path().stem().string().rfind("bad_", 0) != 0)
      seeds.push_back(read_file(e.path()));
  ASSERT_GE(seeds.size(), 30u);
  // A fixed start value makes the random sequence the same in each run.
  std::mt19937 rng(2029);
  for (int i = 0; i < kMutants; ++i)
    write_file(dir_ / ("m" + std::to_string(i) + ".png"), mutate(seeds[std::size_t(i) % seeds.size()], rng));
  int rc = -1;
  // Kept in a variable because run receives only the pointer, which must stay valid while the
  // machine works.
  const std::string n = std::to_string(kMutants);
  const std::string out = run({"decode", n.c_str()}, &rc);
  EXPECT_EQ(rc, jvm::kExitOk);
  std::istringstream lines(out);
  int ok = 0, refused = 0, other = 0;
  for (std::string line; std::getline(lines, line);) {
    // One line is expected per file. Anything else counts as other, and only the first five such
    // lines are printed, which keeps a broken run readable.
    if (line.rfind("ok ", 0) == 0)
      ++ok;
    else if (line == "refused")
      ++refused;
    else if (++other <= 5)
      ADD_FAILURE() << line;
  }
  // Also notices a run that ended early: files without a line would make the sum fall short.
  EXPECT_EQ(ok + refused, kMutants);
  EXPECT_EQ(other, 0);
  // The mutations reach both ends: some files still decode, many are refused.
  EXPECT_GT(ok, kMutants / 20);
  // More than 375 of the 1500 must be refused and more than 75 decoded; otherwise the mutations
  // would be too mild or too coarse to exercise both outcomes.
  EXPECT_GT(refused, kMutants / 4);
}

}  // namespace
