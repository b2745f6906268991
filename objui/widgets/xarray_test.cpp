/*
 * Compares the array with a vector that remembers where each element was when it was appended. One
 * test appends random batches over several layouts, then checks addresses, contents, chunk count
 * and the cursor walk; the other covers a chunk border, an array in the owner's storage, deletion
 * and refused layouts. The fixture compares free heap bytes before and after, so a test must
 * release the arrays it makes or TearDown fails.
 */
#include "objui/widgets/xarray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/gfx/gfx_test_reference.h"

namespace {

class XarrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfx_test::heap_once(); }
  void SetUp() override { free_ = PhoneHeapBytesFree(); }
  void TearDown() override { EXPECT_EQ(PhoneHeapBytesFree(), free_); }
  static std::uint8_t* get(Object* x, ObjWord i) { return word_ptr<std::uint8_t>(Object_Send1(x, XARRAY_GET, i)); }
  static std::uint8_t* next(Object* x) { return word_ptr<std::uint8_t>(Object_Send0(x, XARRAY_GET_NEXT)); }
  // Follows the link at the start of each chunk to the null, the same chain that x_dispose frees.
  static int chunks(Object* x) {
    int n = 0;
    for (std::uint8_t* c = obj_cast<Xarray>(x)->first; c; std::memcpy(&c, c, sizeof c)) ++n;
    return n;
  }
  std::size_t free_ = 0;
};

TEST_F(XarrayTest, AppendsFillChunksAndIndexesAndTheCursorAgreeWithAVector) {
  // The 5-byte elements should get strides 5, 6 and 8 at alignments 0, 2 and 4. With one element
  // per chunk, every append opens new chunks.
  struct Case {
    XarrayLayout layout;
    std::uint16_t stride;
  } cases[] = {
      {{8, 7, 0, 0}, 8}, {{8, 9, 3, 0}, 8}, {{5, 1, 0, 0}, 5}, {{5, 4, 0, 2}, 6}, {{5, 3, 2, 4}, 8}, {{1, 255, 0, 4}, 4},
  };
  // The fixed seed gives the same batches on every run.
  std::mt19937 random(43);
  for (const Case& c : cases) {
    Object* x = xarray_new(nullptr, &c.layout);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(obj_cast<Xarray>(x)->stride, c.stride);
    std::vector<std::uint8_t*> model;  // where each element was when it was made
    // A failed ASSERT in here leaves only the lambda, not the test.
    auto append = [&](unsigned n) {
      const std::size_t before = model.size();
      Object_Send1(x, XARRAY_APPEND, n);
      for (std::size_t i = before; i < before + n; ++i) {
        std::uint8_t* e = get(x, i);
        ASSERT_NE(e, nullptr);
        std::memset(e, static_cast<int>(i * 7 + 1), c.layout.element_size);
        model.push_back(e);
      }
    };
    // Appending 0 must change nothing, even before the first chunk exists.
    append(0);
    // The initial_count elements exist as soon as the array is made, so they are filled and
    // recorded without an append.
    for (std::size_t i = 0; i < c.layout.initial_count; ++i) {
      std::uint8_t* e = get(x, i);
      std::memset(e, static_cast<int>(i * 7 + 1), c.layout.element_size);
      model.push_back(e);
    }
    for (int step = 0; step < 12; ++step) append(random() % 20);
    ASSERT_EQ(obj_cast<Xarray>(x)->count, model.size());
    // Rounded up: 20 elements in chunks of 7 need 3 chunks.
    EXPECT_EQ(chunks(x), static_cast<int>((model.size() + c.layout.per_chunk - 1) / c.layout.per_chunk));
    // Elements never moved, and each kept what was written into it.
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(get(x, i), model[i]) << i;
      // The last byte is the one the next element would overwrite if the stride were too small.
      EXPECT_EQ(model[i][c.layout.element_size - 1], static_cast<std::uint8_t>(i * 7 + 1)) << i;
    }
    // The cursor walks exactly count elements across chunk borders.
    std::vector<std::uint8_t*> walked;
    for (std::uint8_t* e = get(x, 0); e; e = next(x)) walked.push_back(e);
    EXPECT_EQ(walked, model);
    EXPECT_EQ(get(x, model.size()), nullptr);
    // The failed get has put cursor_index at count, so the step after it finds nothing either.
    EXPECT_EQ(next(x), nullptr);
    Object_Send0(x, OBJ_DISPOSE);
  }
}

TEST_F(XarrayTest, TheEighthOfSevenOpensTheSecondChunkAndEmptyArraysHoldNothing) {
  static constexpr XarrayLayout kSeven = {8, 7, 0, 0};
  Xarray embedded{};
  Object* x = xarray_new(&embedded, &kSeven);
  EXPECT_EQ(get(x, 0), nullptr);
  EXPECT_EQ(chunks(x), 0);
  for (int i = 0; i < 8; ++i) Object_Send1(x, XARRAY_APPEND, 1);
  EXPECT_EQ(chunks(x), 2);
  std::uint8_t* second = nullptr;
  std::memcpy(&second, embedded.first, sizeof second);
  // Index 7 with 7 per chunk is slot 0 of chunk 1, right after the link.
  EXPECT_EQ(get(x, 7), second + XARRAY_LINK_BYTES);
  EXPECT_EQ(embedded.chunk_bytes, 7 * 8 + XARRAY_LINK_BYTES);
  // Emptied by its dispose; the storage stays the owner's.
  Object_Send0(x, OBJ_DISPOSE);
  EXPECT_EQ(embedded.first, nullptr);
  // A heap array released by OBJ_DELETE as well is released once.
  Object* y = xarray_new(nullptr, &kSeven);
  Object_Send1(y, XARRAY_APPEND, 3);
  Object_Delete(y);
  // Layouts the array cannot serve are refused.
  for (XarrayLayout bad : {XarrayLayout{8, 7, 0, 3}, XarrayLayout{0, 7, 0, 0}, XarrayLayout{8, 0, 0, 0},
                           XarrayLayout{4000, 20, 0, 0}})
    EXPECT_EQ(xarray_new(nullptr, &bad), nullptr);
}

}  // namespace
