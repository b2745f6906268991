#include "mmi/apps/security/known_sim.h"

#include <gtest/gtest.h>

#include "mmi/apps/security/security_test_fakes.h"

namespace {

class KnownSim : public ::testing::Test {
 protected:
  void SetUp() override {
    security_fake_install(fake);
    UiWords = {};
  }
  void TearDown() override {
    security_reset();
    known_sim_reset();
  }
  // Inserts SIM n: its IMSI differs from the others' in its last digits.
  void insert(std::uint8_t n) {
    fake.imsi[8] = n;
    fake.imsi[7] = static_cast<std::uint8_t>(0x10 + n);
  }
  void level(std::uint16_t l) {
    ui_word(UI_WORD_SECURITY_LEVEL) = l;
    security_check_word_store();
  }
  std::uint8_t unlocked_bits() { return fake.vars[{KNOWN_SIM_VAR_UNLOCKED, -1}].at(0); }
  SecurityFake fake;
};

TEST_F(KnownSim, AtLevel57TheFirstSimIsAddedWithoutACodeAndASecondOneAsksForIt) {
  level(SECURITY_LEVEL_NEW_SIM);
  insert(1);
  EXPECT_FALSE(security_sim_check());
  EXPECT_EQ(known_sim_status(), KNOWN_SIM_LISTED);
  last_sim_store();
  insert(2);
  EXPECT_TRUE(security_sim_check());
  // The right code given, the prompt adds it; from then on it is known and unlocked.
  known_sim_add();
  fake.raised.clear();
  EXPECT_FALSE(security_sim_check());
  ASSERT_EQ(fake.raised.size(), 1u);
  EXPECT_EQ(fake.raised[0], std::make_pair(SECURITY_MEMORY_LOCK_EVENT, std::uintptr_t{0}));
  // A changed IMEI no longer matches the level's check word: the code is asked.
  fake.imei[3] = '9';
  EXPECT_TRUE(security_sim_check());
}

TEST_F(KnownSim, LevelsSeventeenAndThirtySixLockTheSimMemoryOfOtherSims) {
  struct Case {
    const char* name;
    std::uint16_t level;
    std::uint8_t sim;  // 1 the last SIM and listed, 2 listed only, 3 unknown
    bool lock_raised;
    bool lists_cleared;
  };
  const Case cases[] = {
      {"17, the last SIM", SECURITY_LEVEL_LAST_SIM, 1, false, false},
      {"17, a listed SIM", SECURITY_LEVEL_LAST_SIM, 2, true, false},
      {"17, an unknown SIM", SECURITY_LEVEL_LAST_SIM, 3, true, true},
      {"36, a listed SIM", SECURITY_LEVEL_MEMORY, 2, true, false},
      {"36, an unknown SIM", SECURITY_LEVEL_MEMORY, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.vars.clear();
    UiWords = {};
    level(SECURITY_LEVEL_NEW_SIM);
    insert(2);
    known_sim_add();
    insert(1);
    known_sim_add();
    last_sim_store();
    level(c.level);
    insert(c.sim);
    fake.raised.clear();
    fake.call_lists_cleared = 0;
    EXPECT_FALSE(security_sim_check());
    EXPECT_EQ(!fake.raised.empty(), c.lock_raised);
    EXPECT_EQ(fake.call_lists_cleared != 0, c.lists_cleared);
  }
}

TEST_F(KnownSim, ASixthSimPushesOutTheOldestAndTheUnlockBitsMoveWithTheirSims) {
  level(SECURITY_LEVEL_NEW_SIM);
  for (std::uint8_t n = 1; n <= 5; ++n) {
    insert(n);
    // SIMs 2 and 4 were added while the SIM memory was locked.
    ui_word(UI_WORD_SIM_MEMORY_LOCK) = (n == 2 || n == 4) ? 1 : 0;
    known_sim_add();
  }
  // Newest first: 5 4 3 2 1, unlocked 5, 3 and 1.
  EXPECT_EQ(unlocked_bits(), 0b10101);
  insert(6);
  ui_word(UI_WORD_SIM_MEMORY_LOCK) = 0;
  known_sim_add();
  EXPECT_EQ(unlocked_bits(), 0b01011) << "6 5 4 3 2: 6, 5 and 3 unlocked";
  insert(1);
  EXPECT_EQ(known_sim_status_get() & KNOWN_SIM_LISTED, 0) << "the oldest has gone";
  const std::uint8_t expected_locked[] = {0, 1, 0, 1, 0, 0};  // SIMs 1..6: 2 and 4 locked
  for (std::uint8_t n = 2; n <= 6; ++n) {
    insert(n);
    EXPECT_EQ(known_sim_status_get() & KNOWN_SIM_LISTED, KNOWN_SIM_LISTED) << "SIM " << int(n);
    EXPECT_EQ(known_sim_index_get(), expected_locked[n - 1]) << "SIM " << int(n);
    EXPECT_EQ(known_sim_index(), 6 - n);
  }
  // Adding a SIM already listed moves nothing.
  insert(4);
  known_sim_add();
  EXPECT_EQ(known_sim_index(), 2);
  EXPECT_EQ(unlocked_bits(), 0b01111) << "SIM 4 unlocked in place";
}

TEST_F(KnownSim, WithoutAnImsiNothingIsKnownOrWritten) {
  fake.imsi_readable = false;
  EXPECT_EQ(known_sim_status_get(), 0);
  known_sim_add();
  last_sim_store();
  EXPECT_EQ(fake.vars.count({KNOWN_SIM_VAR_LIST, 0}), 0u);
  EXPECT_EQ(fake.vars.count({KNOWN_SIM_VAR_LAST, -1}), 0u);
  EXPECT_EQ(known_sim_index_get(), 1);
}

TEST_F(KnownSim, TheFingerprintKeepsNoImsiDigitsInTheClearAndTheMemoryLockNeedsLevel36) {
  SimFingerprint fp{};
  ASSERT_TRUE(sim_fingerprint_make(fp));
  for (std::size_t i = 0; i < fp.size(); ++i) EXPECT_NE(fp[i], fake.imsi[i + 1]) << i;
  ui_word(UI_WORD_SIM_MEMORY_LOCK) = 1;
  for (std::uint16_t l : {SECURITY_LEVEL_LAST_SIM, SECURITY_LEVEL_NEW_SIM, std::uint16_t{0}}) {
    ui_word(UI_WORD_SECURITY_LEVEL) = l;
    EXPECT_FALSE(sim_memory_locked()) << l;
  }
  ui_word(UI_WORD_SECURITY_LEVEL) = SECURITY_LEVEL_MEMORY;
  EXPECT_TRUE(sim_memory_locked());
}

}  // namespace

namespace {

TEST(KnownSimFirstStart, AnEmptyEepromGetsItsCheckWordWithTheCodeSoTheFirstSimStartAsksNothing) {
  SecurityFake fake;
  security_fake_install(fake);
  UiWords = {};
  EXPECT_TRUE(security_sim_check()) << "no check word yet";
  security_code_validate();
  EXPECT_FALSE(security_sim_check());
  // A record that is whole keeps the stored word: a changed level is noticed.
  ui_word(UI_WORD_SECURITY_LEVEL) = SECURITY_LEVEL_NEW_SIM;
  security_code_validate();
  EXPECT_TRUE(security_sim_check());
  security_reset();
  known_sim_reset();
}

}  // namespace
