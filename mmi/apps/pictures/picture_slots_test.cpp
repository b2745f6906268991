// The picture slots: saving into the first free or a chosen slot, the full store's chooser,
// and the PC link's block reads and writes of groups 128 and 129, hostile requests included.
#include "mmi/apps/pictures/picture_slots.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

// One recorded reply of either kind. With data set, blocks and bytes count; otherwise only status
// does.
struct Answer {
  bool data;
  std::uint8_t status;
  std::uint8_t blocks;
  Bytes bytes;
};
// A function-local static, because the hooks are plain function pointers and their lambdas can
// capture nothing from the fixture.
std::vector<Answer>& answers() {
  static std::vector<Answer> a;
  return a;
}

// Gives each test a fresh phone heap, an empty event ring and reset block counters, and records
// the PC answers through the hooks instead of sending them to the ddi.
class Slots : public pmm_test::PmmFixture {
 protected:
  // The heap comes first because the store fixture and the replies allocate from it; TearDown
  // takes things down in the opposite order.
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiEventRing = {};
    picture_slot_reset();
    answers().clear();
    PictureSlotHooks hooks;
    hooks.data_reply = [](PictureSlotDataReply* r) {
      // The bytes are copied before the release. The hook owns both the reply and its data, so
      // both are freed here, the data first, as its pointer lives in the reply.
      answers().push_back({true, 0, r->blocks, Bytes(r->data, r->data + r->length)});
      if (r->data != nullptr) os_mem_free(r->data);
      os_mem_free(r);
    };
    hooks.status_reply = [](PictureSlotStatusReply* r) {
      answers().push_back({false, r->status, 0, {}});
      os_mem_free(r);
    };
    picture_slot_hooks_set(hooks);
  }
  void TearDown() override {
    // The hooks and the event ring outlive a test, so the hooks are unset and leftover events read
    // away before the heap goes.
    picture_slot_hooks_set({});
    events();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // Empties the ring. Each entry holds the event code at index 0 and its arguments 0 to 2 at
  // indexes 1 to 3, so e[2] is the second argument.
  std::vector<std::array<std::uintptr_t, 4>> events() {
    std::vector<std::array<std::uintptr_t, 4>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
    return out;
  }
  // A note's second argument points to a text reference, whose id stands high byte first in bytes
  // 1 and 2.
  static std::uint16_t note_text(const std::array<std::uintptr_t, 4>& e) {
    return load_be16(reinterpret_cast<const std::uint8_t*>(e[2]) + 1);
  }
  // Bytes that depend on position and seed, so a block stored at the wrong place or taken from
  // another picture shows up. Seeds 1 and 2 differ at each position.
  static Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
  }
  void fill_slot(std::uint8_t n) {
    const Bytes rows(9 * 4, 0xF0);
    ASSERT_TRUE(picture_store_write_rows(1, n, rows.data(), 8, 36));
  }
  // Passes a new heap copy each time, since picture_slot_save takes its picture over even when it
  // refuses. The fixed value 30 becomes the first byte of the stored record.
  bool save(const Bytes& picture, int slot) {
    return picture_slot_save(static_cast<std::uint8_t*>(pmm_test::block(picture)), picture.size(), slot, 30);
  }
  // Builds a request the way the PC sends it: 850 bytes become length high 3 and low 82, as 3 *
  // 256 + 82 = 850. Empty data becomes a null pointer, which is the delete request.
  void write(std::uint8_t group, std::uint8_t slot, std::uint8_t blocks, std::uint8_t block, const Bytes& data) {
    const PictureSlotRequest q{slot, blocks, block, static_cast<std::uint8_t>(data.size() >> 8),
                               static_cast<std::uint8_t>(data.size())};
    auto* d = data.empty() ? nullptr : static_cast<std::uint8_t*>(pmm_test::block(data));
    if (group == PICTURE_STORE_GROUP_USER)
      picture_slot_write_block(q, d);
    else
      picture_slot_write_block_saver(q, d);
  }
  // Returns the answers since the last call and forgets them. A data reply would show as 0, so it
  // cannot pass for a status.
  std::vector<std::uint8_t> statuses() {
    std::vector<std::uint8_t> s;
    for (const Answer& a : answers()) s.push_back(a.data ? 0 : a.status);
    answers().clear();
    return s;
  }
};

TEST_F(Slots, SaveTakesTheFirstFreeSlotThenTheChooserWhenAllAreUsed) {
  fill_slot(0);
  fill_slot(1);
  const Bytes picture = pattern(300, 1);
  ASSERT_TRUE(save(picture, -1));
  drain();
  Bytes expected = {30, 0, 0, 0};
  expected.insert(expected.end(), picture.begin(), picture.end());
  // Slots 0 and 1 are filled, so the search must stop at 2.
  EXPECT_EQ(read(PICTURE_STORE_GROUP_USER, 2), expected);
  auto ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0][0], 550u);
  EXPECT_EQ(ev[0][1], NOTE_KIND_SAVED);
  EXPECT_EQ(note_text(ev[0]), TEXT_SLOT_SAVED);

  // Starts at 2, writing over the picture just saved, so that all six slots hold a picture.
  for (std::uint8_t n = 2; n < 6; ++n) fill_slot(n);
  // Full: twice the note and the chooser, nothing stored.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(save(pattern(100, 2), -1));
    ev = events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0][1], NOTE_KIND_ERROR);
    EXPECT_EQ(note_text(ev[0]), TEXT_SLOTS_FULL);
    EXPECT_EQ(ev[1][0], 1504u);
    EXPECT_EQ(ev[1][1], APPL_PICTURE_SLOT_CHOOSE);
    // The chooser's argument is -1 widened to a pointer-sized value; the cast to int brings the -1
    // back.
    EXPECT_EQ(static_cast<int>(ev[1][2]), -1);
  }
  // The chooser answers slot 2 as 22: record 2 is replaced.
  ASSERT_TRUE(save(pattern(100, 3), 22));
  drain();
  expected = {30, 0, 0, 0};
  const Bytes p3 = pattern(100, 3);
  expected.insert(expected.end(), p3.begin(), p3.end());
  EXPECT_EQ(read(PICTURE_STORE_GROUP_USER, 2), expected);
  ev = events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(note_text(ev[0]), TEXT_SLOT_REPLACED);
  // Larger than any slot record: refused.
  EXPECT_FALSE(save(pattern(PICTURE_SLOT_RECORD_MAX, 4), 23));
}

// Covers both groups with an exact multiple of the block size, a short last block, a block past
// the end, an absent record and a slot outside the store.
TEST_F(Slots, PcReadsRecordsInBlocksOf850) {
  for (std::uint8_t group : {PICTURE_STORE_GROUP_USER, PICTURE_STORE_GROUP_SAVER}) {
    SCOPED_TRACE(int(group));
    // 1,700 bytes fill exactly 2 blocks, so asking for block 2 must be refused and not answered
    // with an empty block. The 900 bytes of the second record leave 50 for block 1.
    const Bytes rec = pattern(1700, group);
    std::uint8_t ticket = 0;
    ASSERT_EQ(pmm_record_write(group, 3, pmm_test::block(rec), 1700, &ticket), PMM_OK);
    const Bytes small = pattern(900, 9);
    ASSERT_EQ(pmm_record_write(group, 4, pmm_test::block(small), 900, &ticket), PMM_OK);
    drain();
    auto read_block = group == PICTURE_STORE_GROUP_USER ? picture_slot_read_block : picture_slot_read_block_saver;
    read_block(3, 0);
    read_block(3, 1);
    read_block(3, 2);
    read_block(4, 1);
    read_block(5, 0);  // missing
    read_block(6, 0);  // no such slot
    ASSERT_EQ(answers().size(), 6u);
    EXPECT_TRUE(answers()[0].data);
    EXPECT_EQ(answers()[0].blocks, 2);
    EXPECT_EQ(answers()[0].bytes, Bytes(rec.begin(), rec.begin() + 850));
    EXPECT_EQ(answers()[1].bytes, Bytes(rec.begin() + 850, rec.end()));
    EXPECT_FALSE(answers()[2].data);
    EXPECT_EQ(answers()[2].status, PICTURE_SLOT_REFUSED);
    EXPECT_EQ(answers()[3].blocks, 2);
    EXPECT_EQ(answers()[3].bytes, Bytes(small.begin() + 850, small.end()));
    EXPECT_TRUE(answers()[4].data);
    // An absent record and a slot out of range differ on purpose: the first is a data reply of one
    // empty block, the second a refusal.
    EXPECT_EQ(answers()[4].blocks, 1);
    EXPECT_TRUE(answers()[4].bytes.empty());
    EXPECT_EQ(answers()[5].status, PICTURE_SLOT_REFUSED);
    answers().clear();
  }
}

TEST_F(Slots, PcWritesInOrderAndRefusesEverythingElse) {
  const Bytes a = pattern(850, 1), b = pattern(850, 2), c = pattern(120, 3);
  Bytes whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  whole.insert(whole.end(), c.begin(), c.end());
  for (std::uint8_t group : {PICTURE_STORE_GROUP_USER, PICTURE_STORE_GROUP_SAVER}) {
    SCOPED_TRACE(int(group));
    // Block 1 before block 0: refused, nothing stored; then the whole record in order.
    write(group, 1, 3, 1, b);
    EXPECT_EQ(statuses(), (std::vector<std::uint8_t>{PICTURE_SLOT_REFUSED}));
    drain();
    // The early block was turned away before any record was opened, so the group must still be
    // empty.
    EXPECT_TRUE(group_contents(group).empty());
    write(group, 1, 3, 0, a);
    write(group, 1, 3, 1, b);
    write(group, 1, 3, 2, c);
    EXPECT_EQ(statuses(), (std::vector<std::uint8_t>(3, PICTURE_SLOT_DONE)));
    drain();
    EXPECT_EQ(read(group, 1), whole);
  }

  // Each row breaks one check: slot 6 lies past the last slot 5, 851 is one byte over a block, 6
  // blocks announce 5,100 bytes, and 0 blocks leave no valid index.
  struct Bad {
    const char* name;
    std::uint8_t slot, blocks;
    std::size_t length;
  };
  // Each a first block; nothing may be stored.
  for (const Bad& bad : {Bad{"slot 6", 6, 1, 10}, Bad{"block longer than 850", 2, 2, 851},
                         Bad{"more blocks than the largest record", 2, 6, 850}, Bad{"no blocks", 2, 0, 10}}) {
    SCOPED_TRACE(bad.name);
    write(PICTURE_STORE_GROUP_USER, bad.slot, bad.blocks, 0, pattern(bad.length, 5));
    EXPECT_EQ(statuses(), (std::vector<std::uint8_t>{PICTURE_SLOT_REFUSED}));
    drain();
    // The one record left is the three-block record written to slot 1 above.
    EXPECT_EQ(group_contents(PICTURE_STORE_GROUP_USER).size(), 1u);
  }

  // A transfer broken off in the middle leaves no half record; the next one starts at 0.
  write(PICTURE_STORE_GROUP_USER, 4, 3, 0, a);
  write(PICTURE_STORE_GROUP_USER, 4, 3, 2, c);
  write(PICTURE_STORE_GROUP_USER, 4, 3, 1, b);
  // Block 2 comes while 1 is expected, which ends the transfer. The counter is back at 0 then, so
  // the following block 1 is refused as well.
  EXPECT_EQ(statuses(), (std::vector<std::uint8_t>{PICTURE_SLOT_DONE, PICTURE_SLOT_REFUSED, PICTURE_SLOT_REFUSED}));
  drain();
  EXPECT_TRUE(read(PICTURE_STORE_GROUP_USER, 4).empty());
  // With a block count of 1 the first block is also the last, so a single request opens and
  // completes the record.
  write(PICTURE_STORE_GROUP_USER, 4, 1, 0, c);
  EXPECT_EQ(statuses(), (std::vector<std::uint8_t>{PICTURE_SLOT_DONE}));
  drain();
  EXPECT_EQ(read(PICTURE_STORE_GROUP_USER, 4), c);

  // Without data: group 128 deletes, group 129 only answers.
  write(PICTURE_STORE_GROUP_USER, 1, 0, 0, {});
  write(PICTURE_STORE_GROUP_SAVER, 1, 0, 0, {});
  EXPECT_EQ(statuses(), (std::vector<std::uint8_t>(2, PICTURE_SLOT_DONE)));
  drain();
  EXPECT_TRUE(read(PICTURE_STORE_GROUP_USER, 1).empty());
  EXPECT_EQ(read(PICTURE_STORE_GROUP_SAVER, 1), whole);
}

}  // namespace
