/*
 * Drives the lock-code functions against a fake handset whose EEPROM bytes, variables and timers
 * the tests read and damage directly. Each test begins with 24680 stored through the real code
 * path, and the teardown resets the hooks because they are global and point into the fake. Time
 * moves only when a test steps it, so the five-minute lock-out is checked to the tick. Restarts
 * are played by running the start-up calls again over the same fake storage.
 */
#include "mmi/apps/security/security_code.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mmi/apps/security/security_test_fakes.h"

namespace {

class SecurityCode : public ::testing::Test {
 protected:
  void SetUp() override {
    security_fake_install(fake);
    // The UI words are global, so values left by another test would otherwise carry over.
    UiWords = {};
    ASSERT_TRUE(security_code_set("24680"));
  }
  void TearDown() override { security_reset(); }
  // A restart: nothing kept but what the EEPROM holds.
  void restart() {
    // With the timers emptied, a timer seen after a restart can only come from
    // security_lockout_resume.
    fake.timers.clear();
    security_fake_install(fake);
    security_code_validate();
    security_lockout_resume();
  }
  // Two characters per byte, so offsets double: the salt at byte 8 starts at character 16 and the
  // key at byte 24 starts at character 48.
  std::string key_record_hex() const {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < SECURITY_KEY_RECORD_BYTES; ++i) {
      std::snprintf(b, sizeof b, "%02x", fake.eeprom[SECURITY_KEY_RECORD_ADDRESS + i]);
      s += b;
    }
    return s;
  }
  SecurityFake fake;
};

TEST_F(SecurityCode, FiveWrongCodesLockTheRightOneOutUntilTheTimerRunsOutWithoutAttempts) {
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(security_code_verify("11111"));
    EXPECT_EQ(security_attempts_get(), i);
    EXPECT_EQ(fake.timers[SECURITY_TIMER], SECURITY_TIMER_TICKS);
  }
  EXPECT_FALSE(security_code_verify("24680")) << "the right code during the lock-out";
  // A try late in the five minutes starts them again.
  EXPECT_FALSE(security_fake_step(SECURITY_TIMER_TICKS - 1));
  // This refused try sets the timer back to 12500, so another 12499 ticks are still one short of
  // expiry.
  EXPECT_FALSE(security_code_verify("24680"));
  EXPECT_FALSE(security_fake_step(SECURITY_TIMER_TICKS - 1));
  EXPECT_EQ(security_attempts_get(), 5);
  EXPECT_TRUE(security_fake_step(1));
  EXPECT_EQ(security_attempts_get(), 0);
  EXPECT_TRUE(security_code_verify("24680"));
}

// Two and three wrong codes make five, enough to lock, so the last check passes only if the right
// code between them cleared the counter.
TEST_F(SecurityCode, ARightCodeAfterTwoWrongOnesClearsTheCounter) {
  EXPECT_FALSE(security_code_verify("24681"));
  EXPECT_FALSE(security_code_verify("13579"));
  EXPECT_EQ(security_attempts_get(), 2);
  EXPECT_TRUE(security_code_verify("24680"));
  EXPECT_EQ(security_attempts_get(), 0);
  // Three more wrong ones do not lock: the count began again.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(security_code_verify("00000"));
  EXPECT_TRUE(security_code_verify("24680"));
}

TEST_F(SecurityCode, EntriesOfOtherShapesAreWrongAndCount) {
  const char* cases[] = {"2468", "246800", "2468024680", "", "2468a", "24 68"};
  int n = 0;
  for (const char* c : cases) {
    // Six wrong entries in a row would reach the limit of 5, where the counter stops rising. A
    // right code after the fourth clears it, so the last two cases count 1 and 2.
    if (n == 4) {
      ASSERT_TRUE(security_code_verify("24680"));
      n = 0;
    }
    EXPECT_FALSE(security_code_verify(c)) << '"' << c << '"';
    EXPECT_EQ(security_attempts_get(), ++n) << '"' << c << '"';
  }
  EXPECT_FALSE(security_code_verify(nullptr));
}

TEST_F(SecurityCode, TheCounterAndTheLockOutSurviveARestart) {
  for (int i = 0; i < 5; ++i) security_code_verify("99999");
  restart();
  EXPECT_EQ(security_attempts_get(), 5);
  EXPECT_EQ(fake.timers[SECURITY_TIMER], SECURITY_TIMER_TICKS) << "the lock-out goes on after power-on";
  EXPECT_FALSE(security_code_verify("24680"));
  EXPECT_TRUE(security_fake_step(SECURITY_TIMER_TICKS));
  EXPECT_TRUE(security_code_verify("24680"));
  // A counter of 0 starts no timer at the next power-on.
  restart();
  // Asks with count because indexing a standard map would add the missing entry.
  EXPECT_EQ(fake.timers.count(SECURITY_TIMER), 0u);
  EXPECT_TRUE(security_code_verify("24680")) << "the stored code outlives the restart";
}

TEST_F(SecurityCode, ACodeToStoreMustBeFiveDigits) {
  for (const char* c : {"1234", "123456", "1234a", "12 45", "", "ABCDE"}) {
    EXPECT_FALSE(security_code_set(c)) << '"' << c << '"';
  }
  EXPECT_FALSE(security_code_set(nullptr));
  EXPECT_TRUE(security_code_verify("24680")) << "the old code stays";
  // Codes are compared as text, so leading zeros are digits like the others.
  ASSERT_TRUE(security_code_set("00000"));
  EXPECT_FALSE(security_code_verify("24680"));
  EXPECT_TRUE(security_code_verify("00000"));
}

TEST_F(SecurityCode, TheRecordIsASaltedPbkdf2KeyThatPythonRecomputes) {
  // This is the record made in SetUp, from the same code that is stored again below.
  const std::string first = key_record_hex();
  ASSERT_TRUE(security_code_set("24680"));
  const std::string second = key_record_hex();
  EXPECT_NE(first.substr(16, 32), second.substr(16, 32)) << "the same code stored twice gets a new salt";
  EXPECT_NE(first.substr(48), second.substr(48));
  // Nothing in the EEPROM holds the digits: not as text, not packed two to a byte.
  std::string image(reinterpret_cast<const char*>(fake.eeprom.data()), fake.eeprom.size());
  // The variables are kept apart from the EEPROM bytes in the fake, so they are appended for the
  // search to cover both.
  for (const auto& [key, bytes] : fake.vars) image.append(bytes.begin(), bytes.end());
  EXPECT_EQ(image.find("24680"), std::string::npos);
  // The length is given because the pattern ends in a zero byte, which would otherwise be taken as
  // the terminator.
  EXPECT_EQ(image.find("\x24\x68\x00", 0, 3), std::string::npos);
  EXPECT_EQ(image.find("\x05\x24\x68", 0, 3), std::string::npos);
  // Python's hashlib, from the salt and count in the record, gives the stored key.
  const std::string cmd = std::string(Z7K4_DEBIAN_PYTHON) +
                          " -c \"import hashlib,sys; r=bytes.fromhex(sys.argv[1]); "
                          "n=int.from_bytes(r[4:8],'little'); "
                          "print(r[:4]==b'Z7SC', n, hashlib.pbkdf2_hmac('sha256', b'24680', r[8:24], n)==r[24:56])\" " +
                          second;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[64] = {};
  ASSERT_NE(std::fgets(out, sizeof out, p), nullptr);
  pclose(p);
  // The three printed values are the magic check, the iteration count and the key comparison.
  EXPECT_EQ(std::string(out), "True " + std::to_string(SECURITY_KDF_ITERATIONS) + " True\n");
}

TEST_F(SecurityCode, AnUnusableRecordIsMadeAgainFromTheFactoryCode) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 3> factory;
    const char* setting;  // the default-code setting, or null
    const char* expected;
    bool decimal;
  };
  // In the third case the fourth half-byte is A, so the default replaces the whole code and the
  // digits 1, 2, 3 are not kept.
  const Case cases[] = {
      {"empty EEPROM", {0xFF, 0xFF, 0xFF}, nullptr, "60718", false},
      {"factory digits", {0x12, 0x34, 0x5F}, nullptr, "12345", true},
      {"a letter among the five", {0x12, 0x3A, 0x50}, nullptr, "60718", false},
      {"empty EEPROM, the setting's code", {0xFF, 0xFF, 0xFF}, "13579", "13579", false},
      {"factory digits win over the setting", {0x98, 0x76, 0x54}, "13579", "98765", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    security_fake_install(fake);
    if (c.setting) {
      ASSERT_TRUE(security_default_code_set(c.setting));
    }
    std::copy(c.factory.begin(), c.factory.end(), fake.eeprom.begin() + SECURITY_FACTORY_CODE_ADDRESS);
    char code[6] = {};
    EXPECT_EQ(factory_lock_code_read(code), c.decimal);
    EXPECT_STREQ(code, c.expected);
    // The old form of the record (IMEI-scrambled digits in 1801) counts as unusable too.
    const std::uint8_t old_form[4] = {0x05 ^ '3', 0x24 ^ '5', 0x68 ^ '0', 0x00 ^ '1'};
    // The key record in EEPROM is still intact from the previous store; replacing the marker alone
    // must be enough to make it unusable.
    fake.vars[{SECURITY_VAR_FORM, -1}].assign(old_form, old_form + 4);
    EXPECT_FALSE(security_code_form_check());
    security_code_validate();
    EXPECT_TRUE(security_code_form_check());
    EXPECT_TRUE(security_code_verify(c.expected));
  }
  EXPECT_FALSE(security_default_code_set("1234"));
  EXPECT_FALSE(security_default_code_set("12a45"));
}

TEST_F(SecurityCode, ARecordWhoseKeyWasDamagedRefusesEveryCode) {
  // Byte 40 lies within the key (bytes 24 to 55), whose content record_load does not judge. The
  // record therefore still loads, and the code is refused only when the derived key is compared.
  fake.eeprom[SECURITY_KEY_RECORD_ADDRESS + 40] ^= 1;
  EXPECT_FALSE(security_code_verify("24680"));
  // A damaged magic makes the record unusable, and the start-up makes it again.
  fake.eeprom[SECURITY_KEY_RECORD_ADDRESS] = 0;
  restart();
  // The code is now the default, not 24680: the old one cannot be recovered from the record, so
  // validation stores the factory result.
  EXPECT_TRUE(security_code_verify("60718"));
}

}  // namespace
