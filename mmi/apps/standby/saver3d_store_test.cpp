// The 3D saver gallery in group 140: the factory items, the free slots, deletion and the
// sizes an item may have.
#include "mmi/apps/standby/saver3d_store.h"

#include <gtest/gtest.h>

#include <string>

#include "host/services/phone_heap.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

// The heap is created before the record layer and destroyed after it, because the store's blocks
// come from the heap and are handed to that layer.
class Saver3dStore : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
  }
  void TearDown() override {
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // Reads the name up to the first zero, or all 12 characters when there is none.
  static std::u16string name_of(const Saver3dHeader& h) {
    std::u16string s;
    for (std::size_t i = 0; i < SAVER3D_NAME_CHARS; ++i) {
      const char16_t c = static_cast<char16_t>(load_le16(h.data() + SAVER3D_NAME_AT + 2 * i));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  // Returns item numbers, one above the index. On an empty store the first read also writes the
  // factory gallery, so other tests call this just to set that up before changing slots.
  std::vector<int> present() {
    std::vector<int> out;
    Saver3dHeader h;
    for (int i = 0; i < SAVER3D_ITEMS; ++i)
      if (saver3d_header_read(i, &h)) out.push_back(i + 1);
    drain();
    return out;
  }
};

TEST_F(Saver3dStore, TheFactoryGalleryLeavesItemFourFree) {
  EXPECT_EQ(present(), (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(saver3d_free_slot(), 3) << "item 4 is the first free slot";
  const std::uint8_t effects[] = {4, 2, 3, 1};
  for (int n = 1; n <= 8; ++n) {
    // The slot is free, so a read would give null and fail the assertion below.
    if (n == 4) continue;
    SCOPED_TRACE(n);
    Saver3dRecord* r = saver3d_item_read(n - 1);
    ASSERT_NE(r, nullptr);
    if (n <= 3) {
      EXPECT_EQ(saver3d_kind(r->header), 0x10);
      EXPECT_EQ(name_of(r->header), u"");
      const Saver3dItem* scene = ss3d_default_item(n - 1);
      ASSERT_EQ(saver3d_size(r->header), scene->length);
      EXPECT_EQ(Bytes(r->data, r->data + scene->length), Bytes(scene->data, scene->data + scene->length));
    } else {
      EXPECT_EQ(saver3d_kind(r->header), 0x11);
      EXPECT_EQ(name_of(r->header), u"ORVEL");
      ASSERT_EQ(saver3d_size(r->header), 1);
      // Item 5 matches the first effect in the list, 4, and item 8 the last, 1.
      EXPECT_EQ(r->data[0], effects[n - 5]);
    }
    saver3d_record_free(r);
  }
  // Index 5 is item 6, the second text effect, so its single data byte is 2.
  Saver3dItem* item = saver3d_engine_item_get(5);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->length, 1);
  EXPECT_EQ(item->data[0], 2);
  EXPECT_EQ(item->name[0], 'O');
  saver3d_engine_item_free(item);
}

TEST_F(Saver3dStore, ItemEightIsNeverDeletedAndTheFactoryComesBackOnlyWithoutHeaderZero) {
  present();
  // All four numbers lie outside 1 to 7, so no record is touched.
  for (int n : {8, 9, 0, -1}) saver3d_item_delete(n);
  saver3d_item_delete(2);
  drain();
  EXPECT_EQ(present(), (std::vector<int>{1, 3, 5, 6, 7, 8})) << "header 0 still reads: no factory rewrite";
  // Deleting item 2 frees index 1, which the search meets before the still empty index 3.
  EXPECT_EQ(saver3d_free_slot(), 1);
  // Item 2, deleted above, returns along with item 1 because the rewrite covers both.
  saver3d_item_delete(1);
  drain();
  // With header 0 gone the next read writes the factory gallery again; item 4 stays free.
  EXPECT_EQ(present(), (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
}

TEST_F(Saver3dStore, AnItemOfUpTo5000BytesIsPresent) {
  present();
  struct Case {
    std::uint16_t size;
    bool written, present;
  };
  for (const Case& c : {Case{5000, true, true}, Case{1, true, true}, Case{5001, false, false}, Case{0, false, false}}) {
    SCOPED_TRACE(c.size);
    // Slot 4 is emptied for each size; otherwise the item from an accepted case would still read
    // as present after a refused one.
    saver3d_item_delete(4);
    drain();
    // One byte above the limit, so that even the 5001 case has real data behind it and only the
    // size check can refuse it.
    Bytes data(5001, 0x5A);
    Saver3dRecord r{};
    store_le16(r.header.data(), 0x10);
    store_le16(r.header.data() + SAVER3D_SIZE_AT, c.size);
    r.data = data.data();
    EXPECT_EQ(saver3d_item_write(r, 3), c.written);
    drain();
    Saver3dHeader h;
    EXPECT_EQ(saver3d_header_read(3, &h), c.present);
    Saver3dRecord* back = saver3d_item_read(3);
    EXPECT_EQ(back != nullptr, c.present);
    if (back != nullptr) {
      EXPECT_EQ(Bytes(back->data, back->data + c.size), Bytes(c.size, 0x5A));
    }
    // In the refused cases this is null, which the free function ignores.
    saver3d_record_free(back);
  }
  // A header that claims more than 5000 bytes counts as free, whatever its data record holds.
  Saver3dHeader big{};
  store_le16(big.data() + SAVER3D_SIZE_AT, 5001);
  // The header-only write checks the index but not the size, which lets the test store a size that
  // saver3d_item_write refuses.
  ASSERT_TRUE(saver3d_header_write(big, 3));
  drain();
  Saver3dHeader h;
  EXPECT_FALSE(saver3d_header_read(3, &h));
  EXPECT_EQ(saver3d_free_slot(), 3);
}

TEST_F(Saver3dStore, NoSlotIsFreeWhenTheFirstSevenArePresent) {
  present();
  Bytes data(10, 1);
  Saver3dRecord r{};
  store_le16(r.header.data(), 0x10);
  store_le16(r.header.data() + SAVER3D_SIZE_AT, 10);
  r.data = data.data();
  // Item 4 is the only gap in the factory gallery, so filling index 3 leaves indexes 0 to 6 all
  // taken.
  ASSERT_TRUE(saver3d_item_write(r, 3));
  drain();
  EXPECT_EQ(saver3d_free_slot(), -1);
  saver3d_item_delete(8);  // refused
  saver3d_item_delete(7);
  drain();
  // Index 6 is the last one searched. Index 7 would not be offered even if it were empty.
  EXPECT_EQ(saver3d_free_slot(), 6);
}

// The engine's view of records written by other hands: a header that promises more than its
// data record holds, or one cut short, gives no item rather than a read past the data.
TEST_F(Saver3dStore, TheEngineGetsNoItemFromRecordsThatDoNotHoldWhatTheyClaim) {
  present();  // the factory gallery, with item 4 (index 3) free
  // Writes a record directly, past the store's own checks, so header and data can disagree.
  auto put = [this](std::uint16_t index, const Bytes& b) {
    std::uint8_t ticket = 0;
    ASSERT_EQ(pmm_record_write(SAVER3D_GROUP, index, pmm_test::block(b), static_cast<std::uint32_t>(b.size()), &ticket),
              PMM_OK);
    drain();
  };
  auto header = [](std::uint16_t size) {
    Bytes h(SAVER3D_HEADER_BYTES, 0);
    h[0] = 0x10;
    store_le16(h.data() + SAVER3D_NAME_AT, u'Q');
    store_le16(h.data() + SAVER3D_SIZE_AT, size);
    return h;
  };
  struct Case {
    const char* what;
    int index;
    // An empty head, like a data_bytes of 0, means that the record is not written at all.
    Bytes head;
    std::size_t data_bytes;
  };
  // The cut-short header has 20 bytes where 28 are read. The last two cases put a good item in
  // slot 3 but ask for another index: record 8 exists, yet it is the data of item 1 and must not
  // be taken for a header.
  const Case cases[] = {
      {"no header", 3, {}, 4},
      {"size 0", 3, header(0), 4},
      {"size 5001", 3, header(5001), 5001},
      {"data shorter than the header says", 3, header(5), 4},
      {"no data record", 3, header(4), 0},
      {"header cut short", 3, Bytes(20, 1), 4},
      {"index 8", 8, header(4), 4},
      {"index -1", -1, header(4), 4},
  };
  const Bytes data(5001, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears both records of the slot, so a case without a header or data does not find those of
    // the case before.
    saver3d_item_delete(4);
    drain();
    if (!c.head.empty()) put(3, c.head);
    if (c.data_bytes > 0) put(3 + SAVER3D_DATA_INDEX, Bytes(data.begin(), data.begin() + static_cast<long>(c.data_bytes)));
    EXPECT_EQ(saver3d_engine_item_get(c.index), nullptr);
  }
  // The reverse mismatch is accepted: with four bytes stored and a size of 3, the item is 7, 8, 9
  // and the last byte is left out.
  put(3, header(3));
  put(3 + SAVER3D_DATA_INDEX, {7, 8, 9, 10});
  Saver3dItem* item = saver3d_engine_item_get(3);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->length, 3);
  EXPECT_EQ(Bytes(item->data, item->data + 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(item->name[0], 'Q');
  saver3d_engine_item_free(item);
  saver3d_engine_item_free(nullptr);
}

}  // namespace
