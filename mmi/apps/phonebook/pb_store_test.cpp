// The store against a model: entries, lists with their order records and counters, the
// caches, and what survives a restart; then the refusals and the SIM-bound cases.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <random>

#include "mmi/apps/phonebook/pb_fixture.h"
#include "mmi/apps/phonebook/pb_install.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/framework/task/appl_manager.h"
#include "platform/pmm/ee_var.h"
#include "platform/servers/sim/sim_info.h"

namespace {

using sim_field::ADN;
using sim_field::ADN_RECORD;

struct Model {
  std::map<std::pair<int, int>, std::pair<std::string, std::u16string>> entries;  // used locations of 1 and 2
  std::array<std::deque<std::string>, 3> lists;                                   // most recent first
  int missed = 0, missed_new = 0;
};

class PbStore : public PbFixture {
 protected:
  void expect_model(const Model& m, const char* when) {
    SCOPED_TRACE(when);
    for (std::uint8_t mem : {PB_MEM_PHONE, PB_MEM_SIM}) {
      std::uint16_t used = 0;
      for (std::uint16_t l = 1; l <= pb_last_location(mem); ++l) {
        const auto it = m.entries.find({mem, l});
        const Entry e = read(mem, l);
        if (it == m.entries.end()) {
          ASSERT_EQ(e.status, PB_ENTRY_EMPTY) << int(mem) << "/" << l;
          ASSERT_EQ(pb_location_state(mem, l), PB_ENTRY_EMPTY);
          continue;
        }
        ++used;
        ASSERT_EQ(e.status, PB_OK) << int(mem) << "/" << l;
        ASSERT_EQ(e.number, it->second.first);
        ASSERT_EQ(e.name, it->second.second);
        ASSERT_EQ(pb_location_state(mem, l), PB_OK);
        // The initials: the name's first four characters after its blanks.
        std::u16string initials =
            it->second.second.substr(it->second.second.find_first_not_of(u' ') == std::u16string::npos
                                         ? it->second.second.size()
                                         : it->second.second.find_first_not_of(u' '),
                                     4);
        initials.resize(4, 0);
        ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pb_cache_initials(mem, l)), 4), initials);
      }
      ASSERT_EQ(pb_count_used(mem), used);
    }
    for (std::uint8_t i = 0; i < 3; ++i) {
      const std::uint8_t list = PB_MEM_DIALLED + i;
      const auto& want = m.lists[i];
      ASSERT_EQ(pb_list_count(list), want.size()) << int(list);
      ASSERT_EQ(pb_list_full(list), want.size() == PB_LIST_CAPACITY[i]);
      for (std::size_t p = 0; p < want.size(); ++p) {
        const std::uint8_t slot = pb_list_slot_at(list, static_cast<std::uint8_t>(p));
        ASSERT_LT(slot, PB_LIST_CAPACITY[i]);
        ASSERT_EQ(read(list, slot).number, want[p]) << int(list) << " position " << p;
      }
      // The order record as stored says the same.
      const auto rec = pmm_test::PmmFixture::read(PB_GROUP_ORDER, i);
      ASSERT_EQ(rec.size(), PB_ORDER_RECORD);
      ASSERT_EQ(rec[0], want.size());
      for (std::size_t p = 0; p < want.size(); ++p)
        ASSERT_EQ(rec[1 + p], pb_list_slot_at(list, static_cast<std::uint8_t>(p)));
    }
    ASSERT_EQ(pb_missed_count(), m.missed);
    ASSERT_EQ(ui_word(PB_WORD_MISSED_COUNT), m.missed);
    ASSERT_EQ(pb_missed_new_count(), m.missed_new);
  }
};

void model_list_add(Model& m, int i, const std::string& number) {
  auto& l = m.lists[static_cast<std::size_t>(i)];
  const auto it = std::find(l.begin(), l.end(), number);
  const bool is_new = it == l.end();
  if (!is_new) l.erase(it);
  l.push_front(number);
  if (l.size() > PB_LIST_CAPACITY[static_cast<std::size_t>(i)]) l.pop_back();
  if (i == 2) {
    if (is_new) m.missed_new = std::min(m.missed_new + 1, 10);
    m.missed = std::min(m.missed + 1, 99);
  }
}

TEST_F(PbStore, RandomSequencesKeepCachesOrdersAndCountsEqualToTheModel) {
  std::mt19937 rng(69);
  const std::u16string names[] = {
      u"Anna", u"  Bob", u"\u0418\u0432\u0430\u043D", u"Zo\u00EB", u"\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2",
      u"A{b}", u""};
  Model m;
  for (int step = 0; step < 1200; ++step) {
    const unsigned op = rng() % 10;
    if (op < 4) {
      const std::uint8_t mem = rng() % 3 == 0 ? PB_MEM_SIM : PB_MEM_PHONE;
      const std::uint16_t loc = static_cast<std::uint16_t>(1 + rng() % (mem == PB_MEM_SIM ? 50 : 200));
      const bool erase = rng() % 3 == 0;
      const std::string number = erase ? "" : (rng() % 2 ? "+44" : "0") + std::to_string(rng() % 100000);
      const std::u16string name = erase ? u"" : names[rng() % std::size(names)];
      ASSERT_EQ(pb_entry_write(mem, loc, number.c_str(), u(name)), PB_OK);
      if (erase)
        m.entries.erase({mem, loc});
      else
        m.entries[{mem, loc}] = {number, name};
    } else if (op < 9) {
      const int i = static_cast<int>(rng() % 3);
      const std::string number = std::to_string(5550000 + rng() % 30);
      if (i == 0) pb_dialled_add(number.c_str(), nullptr);
      if (i == 1) pb_received_add(number.c_str(), nullptr);
      if (i == 2) pb_missed_add(number.c_str(), nullptr);
      model_list_add(m, i, number);
    } else {
      pb_missed_seen();
      m.missed = m.missed_new = 0;
    }
    if (step % 100 == 0) expect_model(m, "running");
    if (HasFatalFailure()) return;
  }
  expect_model(m, "at the end");
  // Everything stays over a restart: the phone's records in the PMM, the SIM's in its image.
  restart_all();
  expect_model(m, "after the restart");
}

TEST_F(PbStore, ListsKeepOneEntryPerNumberAndDropTheOldest) {
  pb_dialled_add("123", nullptr);
  pb_dialled_add("456", nullptr);
  pb_dialled_add("123", nullptr);
  ASSERT_EQ(pb_list_count(PB_MEM_DIALLED), 2);
  EXPECT_EQ(read(PB_MEM_DIALLED, pb_list_slot_at(PB_MEM_DIALLED, 0)).number, "123");
  for (int i = 0; i < 20; ++i) pb_dialled_add(std::to_string(1000 + i).c_str(), nullptr);
  EXPECT_EQ(pb_list_count(PB_MEM_DIALLED), 20);
  EXPECT_TRUE(pb_list_full(PB_MEM_DIALLED));
  EXPECT_EQ(read(PB_MEM_DIALLED, pb_list_slot_at(PB_MEM_DIALLED, 19)).number, "1000");
  // A call without a number is listed under the text for it, once.
  pb_received_add("", nullptr);
  pb_received_add("", nullptr);
  EXPECT_EQ(pb_list_count(PB_MEM_RECEIVED), 1);
  // The call time is in bytes 32-35.
  const auto rec = pmm_test::PmmFixture::read(PB_GROUP_DIALLED, pb_list_slot_at(PB_MEM_DIALLED, 0));
  ASSERT_EQ(rec.size(), PB_RECORD);
  EXPECT_EQ(
      static_cast<std::int32_t>(rec[32] | rec[33] << 8 | rec[34] << 16 | static_cast<std::uint32_t>(rec[35]) << 24),
      pb_list_last_time(PB_MEM_DIALLED));
  // Removing the newest moves the rest up.
  pb_list_remove(PB_MEM_DIALLED, pb_list_slot_at(PB_MEM_DIALLED, 0));
  EXPECT_EQ(pb_list_count(PB_MEM_DIALLED), 19);
  EXPECT_FALSE(pb_list_full(PB_MEM_DIALLED));
  EXPECT_EQ(read(PB_MEM_DIALLED, pb_list_slot_at(PB_MEM_DIALLED, 0)).number, "1018");
}

TEST_F(PbStore, MissedCountStopsAtNinetyNine) {
  for (int i = 0; i < 105; ++i)
    pb_store_request(680, reinterpret_cast<std::uintptr_t>(std::to_string(7000 + i).c_str()), 0);
  EXPECT_EQ(pb_missed_count(), 99);
  EXPECT_EQ(pb_missed_new_count(), 10);
  restart_all();
  EXPECT_EQ(ui_word(PB_WORD_MISSED_COUNT), 99);
  EXPECT_EQ(ui_word(PB_WORD_MISSED_NOTE), 2);
  // Numbers with '-' are no calls to list.
  pb_store_request(680, reinterpret_cast<std::uintptr_t>("12-34"), 0);
  EXPECT_EQ(pb_list_count(PB_MEM_MISSED), 10);
  pb_store_request(684, 0, 0);
  EXPECT_EQ(pb_missed_count(), 0);
  EXPECT_EQ(pb_list_count(PB_MEM_MISSED), 0);
}

TEST_F(PbStore, WritesRefusedByMemoryRules) {
  ui_word(PB_WORD_FDN_STATE) = 2;
  const struct {
    std::uint8_t memory;
    std::uint16_t location;
    const char* number;
    std::u16string name;
    std::uint8_t status;
  } cases[] = {
      {PB_MEM_FDN, 1, "12w3", u"F", PB_BAD_NUMBER},
      {PB_MEM_FDN, 1, "12?3", u"F", PB_OK},
      {PB_MEM_PHONE, 0, "1", u"x", PB_OUT_OF_RANGE},
      {PB_MEM_PHONE, 201, "1", u"x", PB_OUT_OF_RANGE},
      {PB_MEM_SIM, 51, "1", u"x", PB_OUT_OF_RANGE},                    // the SIM reports 50
      {PB_MEM_PHONE, 1, "1", u"ABCDEFGHIJKLMNOPQ", PB_NAME_TOO_LONG},  // never past 16 bytes
      {PB_MEM_PHONE, 2, "1", u"ABCDEFGHIJKLMNOP", PB_OK},
      {PB_MEM_PHONE, 3, "1", u"\u0418\u03B1\u0418\u03B1\u0418\u03B1\u0418\u03B1", PB_NAME_TOO_LONG},
      {PB_MEM_PHONE, 4, "1234567890123456789012345678901", u"x", PB_BAD_NUMBER},
      {PB_MEM_SIM, 1, "1234567890123456789012", u"x", PB_SIM_TOO_LONG},  // the SIM's field holds 21
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(pb_entry_write(c.memory, c.location, c.number, u(c.name)), c.status);
    if (c.status != PB_OK && c.location >= 1 && c.location <= 50) {
      EXPECT_EQ(read(c.memory, c.location).status, PB_ENTRY_EMPTY);
    }
  }
  // A SIM whose names hold 14 bytes takes 14 and no more.
  sim_image[sim_field::ADN_INFO + 1] = 14;
  pb_sim_sizes_read();
  EXPECT_EQ(pb_entry_write(PB_MEM_SIM, 5, "1", u(u"ABCDEFGHIJKLMNO")), PB_NAME_TOO_LONG);
  EXPECT_EQ(pb_entry_write(PB_MEM_SIM, 5, "1", u(u"ABCDEFGHIJKLMN")), PB_OK);
  // Not ready: no request at all.
  ui_word(PB_WORD_SIM_STATE) = 1;
  EXPECT_EQ(pb_entry_write(PB_MEM_SIM, 6, "1", u(u"x")), PB_SIM_NOT_READY);
  EXPECT_EQ(read(PB_MEM_SIM, 5).status, PB_SIM_NOT_READY);
  ui_word(PB_WORD_SIM_STATE) = 2;
  EXPECT_EQ(read(PB_MEM_SIM, 6).status, PB_ENTRY_EMPTY);
}

TEST_F(PbStore, ErasingAnEntryClearsItsSpeedDialToneAndReference) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 7, "555", u(u"Anna")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 8, "556", u(u"Bert")), PB_OK);
  ASSERT_TRUE(pb_speed_dial_set(5, PB_MEM_PHONE, 7));
  ASSERT_TRUE(pb_speed_dial_set(6, PB_MEM_PHONE, 8));
  pb_tone_write(PB_MEM_PHONE, 7, 20);
  std::uint8_t refs[24] = {};
  refs[8] = PB_MEM_PHONE;
  refs[9] = 7;
  ASSERT_TRUE(ee_var_write(refs, sizeof refs, PB_SETTING_REFS));
  pb_tone_read(PB_MEM_PHONE, 7);
  EXPECT_EQ(ui_word(PB_WORD_TONE), 20);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 7, "", nullptr), PB_OK);
  std::uint8_t m = 9, l = 9;
  ASSERT_TRUE(pb_speed_dial_get(5, &m, &l));
  EXPECT_EQ(m, 0);
  EXPECT_EQ(l, 0);
  ASSERT_TRUE(pb_speed_dial_get(6, &m, &l));
  EXPECT_EQ(l, 8);  // another entry's key stays
  pb_tone_read(PB_MEM_PHONE, 7);
  EXPECT_EQ(ui_word(PB_WORD_TONE), PB_TONE_NONE);
  ASSERT_TRUE(ee_var_read(refs, sizeof refs, PB_SETTING_REFS));
  EXPECT_EQ(refs[8], 0);
  EXPECT_EQ(refs[9], 0);
}

TEST_F(PbStore, LocationsFreeAndStepWrap) {
  std::uint16_t loc = 0;
  ASSERT_EQ(pb_free_location_first(PB_MEM_PHONE, &loc), PB_OK);
  EXPECT_EQ(loc, 1);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 1, "1", u(u"a")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 200, "2", u(u"b")), PB_OK);
  ASSERT_EQ(pb_free_location_first(PB_MEM_PHONE, &loc), PB_OK);
  EXPECT_EQ(loc, 2);
  loc = 1;
  ASSERT_EQ(pb_free_location_step(2, PB_MEM_PHONE, &loc), PB_OK);
  EXPECT_EQ(loc, 199);  // backwards past 1 wraps to 200, which is used
  char number[PB_NUMBER_CHARS];
  Ucs2Char name[PB_NAME_CHARS];
  loc = 1;
  ASSERT_EQ(pb_location_step(1, PB_MEM_PHONE, &loc, number, name), PB_OK);
  EXPECT_EQ(loc, 200);
  ASSERT_EQ(pb_location_step(1, PB_MEM_PHONE, &loc, number, name), PB_OK);
  EXPECT_EQ(loc, 1);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 200, "", nullptr), PB_OK);
  ASSERT_EQ(pb_location_step(2, PB_MEM_PHONE, &loc, number, name), PB_OK);
  EXPECT_EQ(loc, 1);  // a lone entry is found again from itself
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 1, "", nullptr), PB_OK);
  EXPECT_EQ(pb_location_step(1, PB_MEM_PHONE, &loc, number, name), PB_NONE_USED);
  ui_word(40) = 2;
  EXPECT_EQ(pb_location_step(1, PB_MEM_SIM, &loc, number, name), PB_ALL_UNAVAILABLE);
  ui_word(40) = 0;
  for (std::uint16_t l = 1; l <= 50; ++l) ASSERT_EQ(pb_entry_write(PB_MEM_SIM, l, "9", u(u"s")), PB_OK);
  EXPECT_EQ(pb_free_location_first(PB_MEM_SIM, &loc), PB_NO_FREE);
  EXPECT_EQ(pb_count_empty(PB_MEM_SIM), 0);
}

TEST_F(PbStore, HostileRecordsReadAsWhatFitsTheirFields) {
  // A phone record claiming 255 digits and a name of a long 0x81 count.
  pmm_test::Bytes rec(PB_RECORD, 0x11);
  rec[0] = 0xFF;
  rec[16] = 0x81;
  rec[17] = 0xF0;
  rec[18] = 0x08;
  std::uint8_t ticket = 0;
  ASSERT_EQ(pmm_record_write(PB_GROUP_PHONE, 9, pmm_test::block(rec), PB_RECORD, &ticket), PMM_OK);
  const Entry e = read(PB_MEM_PHONE, 10);
  EXPECT_EQ(e.number, "");
  EXPECT_EQ(e.name.size(), 13u);  // what the 16-byte field holds after its header
  // A damaged order record is replaced by an empty one, stored.
  pmm_test::Bytes order(PB_ORDER_RECORD, 0x05);
  order[0] = 200;
  ASSERT_EQ(pmm_record_write(PB_GROUP_ORDER, 1, pmm_test::block(order), PB_ORDER_RECORD, &ticket), PMM_OK);
  restart_all();
  EXPECT_EQ(pb_list_count(PB_MEM_RECEIVED), 0);
  pb_received_add("42", nullptr);
  EXPECT_EQ(read(PB_MEM_RECEIVED, pb_list_slot_at(PB_MEM_RECEIVED, 0)).number, "42");
}

TEST_F(PbStore, SimNameTypeMarkIsStrippedOnlyFromAFullField) {
  const struct {
    pmm_test::Bytes field;
    std::u16string name;
  } cases[] = {
      {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', ' ', ' ', 0x01}, u"ABCDEFGHIJKLM"},
      {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 0x40}, u"ABCDEFGHIJKLMNO"},
      {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}, u"ABCDEFGHIJKLMNOP"},
      {{'A', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, u"A\u00A3"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::copy(cases[i].field.begin(), cases[i].field.end(),
              sim_image.begin() + static_cast<std::ptrdiff_t>(ADN + i * ADN_RECORD));
    sim_image[ADN + i * ADN_RECORD + 16] = '1';
  }
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(read(PB_MEM_SIM, static_cast<std::uint16_t>(i + 1)).name, cases[i].name) << i;
}

}  // namespace

namespace {

class PbSampleSim : public PbFixture {
 protected:
  void SetUp() override {
    empty_sim_ = false;
    PbFixture::SetUp();
  }
};

TEST_F(PbSampleSim, SimEntriesComeBackFromTheSimFileAfterARestart) {
  EXPECT_EQ(read(PB_MEM_SIM, 1).name, u"Alice Archer");
  EXPECT_EQ(read(PB_MEM_SIM, 1).number, "+442079460100");
  EXPECT_EQ(pb_count_used(PB_MEM_SIM), 46);
  sim_file_dir_set(dir_.path());
  ASSERT_EQ(pb_entry_write(PB_MEM_SIM, 47, "0123", u(u"\u0418\u0432\u0430\u043D")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "0456", u(u"Anna")), PB_OK);
  sim_write();
  sim_image_reset();
  sim_file_dir_set(dir_.path());
  sim_read();
  restart_all();
  EXPECT_EQ(read(PB_MEM_SIM, 47).name, u"\u0418\u0432\u0430\u043D");
  EXPECT_EQ(read(PB_MEM_SIM, 47).number, "0123");
  EXPECT_EQ(read(PB_MEM_PHONE, 3).name, u"Anna");
  EXPECT_EQ(pb_count_used(PB_MEM_SIM), 47);
  EXPECT_EQ(pb_count_used(PB_MEM_PHONE), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pb_cache_initials(PB_MEM_SIM, 47)), 4),
            u"\u0418\u0432\u0430\u043D");
}

}  // namespace

namespace {

TEST_F(PbStore, CallsWithoutANumberAreListedUnderTheLanguagesText) {
  pb_missed_add("", nullptr);
  const Entry e = read(PB_MEM_MISSED, pb_list_slot_at(PB_MEM_MISSED, 0));
  EXPECT_EQ(e.number, "");
  EXPECT_EQ(e.name, u"Unknown");  // text 1553 of English in data/texts/en.txt
}

}  // namespace

namespace {

// The routers reach the store by name with the arguments their events carry.
TEST_F(PbStore, RouterCallsReachTheStore) {
  const char* number = "0555";
  EXPECT_TRUE(phonebook_router_call("pb_store_request", 682, reinterpret_cast<std::uintptr_t>(number), 0));
  EXPECT_EQ(pb_list_count(PB_MEM_DIALLED), 1);
  ui_word(92) = 2;  // while this word is 2 dialled numbers are not listed
  EXPECT_TRUE(phonebook_router_call("pb_store_request", 682, reinterpret_cast<std::uintptr_t>("0666"), 0));
  EXPECT_EQ(pb_list_count(PB_MEM_DIALLED), 1);
  UiEventRing = {};
  EXPECT_TRUE(phonebook_router_call("pb_list_open", PB_MEM_DIALLED, 10, 0));
  ASSERT_EQ(ui_event_ring_next(), APPL_START);
  EXPECT_EQ(UiEventArgs.arg[0], 110u);
  EXPECT_EQ(UiEventArgs.arg[1], PB_MEM_DIALLED);
  EXPECT_EQ(UiEventArgs.arg[2], 10u);
  EXPECT_FALSE(phonebook_router_call("sms_submit", 0, 0, 0));
}

}  // namespace

namespace {
// An orderly exit and the next start: the store started again finds the phone entry by name.
TEST_F(PbStore, APhoneEntryOutlivesARestartOfTheStore) {
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 2, "5551234", u(u"Anna")), PB_OK);
  ASSERT_NO_FATAL_FAILURE(restart());
  pb_store_reset();
  pb_store_start();
  const Entry e = read(PB_MEM_PHONE, 2);
  EXPECT_EQ(e.status, PB_OK);
  EXPECT_EQ(e.name, u"Anna");
  EXPECT_EQ(e.number, "5551234");
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  EXPECT_EQ(pb_name_search(u(u"A"), &memory, &location, 1, number, name), PB_OK);
  EXPECT_EQ(memory, PB_MEM_PHONE);
  EXPECT_EQ(location, 2);
}
}  // namespace

namespace {

// The phone memory's reservation holds few records: emptied locations are not kept as
// records, or a factory clear of the 200 locations would take the space every group shares.
TEST_F(PbStore, AClearedPhoneMemoryKeepsOnlyRecordsWithReservedBytes) {
  const auto used = [] {
    std::uint32_t bytes = 0;
    EXPECT_EQ(pmm_record_used(PB_GROUP_PHONE, &bytes), PMM_OK);
    return bytes;
  };
  pb_list_clear(PB_MEM_PHONE);
  drain();
  EXPECT_EQ(used(), 0u) << "a fresh memory cleared";
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "555", u(u"Anna")), PB_OK);
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 200, "556", u(u"Bert")), PB_OK);
  // Location 9 carries reserved bytes a write keeps.
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 9, "557", u(u"Cleo")), PB_OK);
  drain();
  pmm_test::Bytes rec = pmm_test::PmmFixture::read(PB_GROUP_PHONE, 8);
  ASSERT_EQ(rec.size(), PB_RECORD);
  rec[36] = 0x5A;
  std::uint8_t ticket = 0;
  ASSERT_EQ(pmm_record_write(PB_GROUP_PHONE, 8, pmm_test::block(rec), PB_RECORD, &ticket), PMM_OK);
  pb_list_clear(PB_MEM_PHONE);
  drain();
  for (std::uint16_t l = 1; l <= PB_PHONE_LOCATIONS; ++l) ASSERT_EQ(read(PB_MEM_PHONE, l).status, PB_ENTRY_EMPTY) << l;
  EXPECT_EQ(pb_count_used(PB_MEM_PHONE), 0);
  EXPECT_EQ(used(), PB_RECORD + 12u) << "only location 9's record stays";
  const pmm_test::Bytes kept = pmm_test::PmmFixture::read(PB_GROUP_PHONE, 8);
  ASSERT_EQ(kept.size(), PB_RECORD);
  EXPECT_EQ(kept[36], 0x5A);
  EXPECT_EQ(kept[0], 0) << "its number emptied";
  // An entry written again into a location without a record starts from a zeroed one.
  ASSERT_EQ(pb_entry_write(PB_MEM_PHONE, 3, "558", u(u"Dora")), PB_OK);
  EXPECT_EQ(read(PB_MEM_PHONE, 3).number, "558");
  const std::uint32_t limit = pmm_group_configs()[pmm_group_row(PB_GROUP_PHONE)].reservation;
  EXPECT_LE(used(), limit);
}

}  // namespace
