// The 3D saver's gallery items read from persistent group 140: header and data records, the
// sizes a header may give, and records shorter than they claim.
#include "mmi/apps/saver_gallery.h"

#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

class SaverGallery : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
  }
  void TearDown() override {
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  void put(std::uint16_t index, const Bytes& b) {
    std::uint8_t ticket = 0;
    ASSERT_EQ(pmm_record_write(SAVER_GALLERY_GROUP, index, pmm_test::block(b), static_cast<std::uint32_t>(b.size()), &ticket), PMM_OK);
    drain();
  }
  static Bytes header(std::uint16_t size, char16_t first) {
    Bytes h(SAVER_GALLERY_HEADER_BYTES, 0);
    h[0] = 0x11;
    store_le16(h.data() + 2, first);
    store_le16(h.data() + SAVER_GALLERY_SIZE_OFFSET, size);
    return h;
  }
};

TEST_F(SaverGallery, ItemsComeWithTheirNameAndData) {
  put(2, header(3, u'Q'));
  put(10, {7, 8, 9, 10});
  Saver3dItem* item = saver_gallery_item_get(2);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->length, 3);
  EXPECT_EQ(Bytes(item->data, item->data + 3), (Bytes{7, 8, 9}));
  EXPECT_EQ(load_le16(item->name.data()), u'Q');
  saver_gallery_item_free(item);
  saver_gallery_item_free(nullptr);
}

TEST_F(SaverGallery, MissingOrBadItemsGiveNone) {
  const Bytes data(5001, 1);
  struct Case {
    const char* what;
    int index;
    Bytes head;
    std::size_t data_bytes;
  };
  const Case cases[] = {
      {"no header", 1, {}, 4},
      {"size 0", 1, header(0, u'A'), 4},
      {"size 5001", 1, header(5001, u'A'), 5001},
      {"data shorter than the header says", 1, header(5, u'A'), 4},
      {"no data record", 1, header(4, u'A'), 0},
      {"header cut short", 1, Bytes(20, 1), 4},
      {"index 8", 8, header(4, u'A'), 4},
      {"index -1", -1, header(4, u'A'), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t ticket = 0;
    pmm_group_clear(SAVER_GALLERY_GROUP, &ticket);
    drain();
    const std::uint16_t at = c.index >= 0 && c.index < 8 ? static_cast<std::uint16_t>(c.index) : 1;
    if (!c.head.empty()) put(at, c.head);
    if (c.data_bytes > 0) put(static_cast<std::uint16_t>(at + SAVER_GALLERY_DATA_INDEX), Bytes(data.begin(), data.begin() + static_cast<long>(c.data_bytes)));
    EXPECT_EQ(saver_gallery_item_get(c.index), nullptr);
  }
  // 5000 bytes is still an item.
  put(1, header(5000, u'A'));
  put(9, Bytes(5000, 2));
  Saver3dItem* item = saver_gallery_item_get(1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->length, 5000);
  saver_gallery_item_free(item);
}

}  // namespace
