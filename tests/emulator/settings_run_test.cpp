// The service screens no menu entry reaches, in the whole emulator: Z7K4_APPL_START starts
// the screen at the first idle entry and the rest runs by keys. Voice dialling on a handset
// without voice tags shows its note and closes; the field test display chosen in its number
// query shows its line in idle, the last digit changing each second; restoring the factory
// settings behind the security code brings a changed ringing tone back. Frames composed by
// tools/images/settings_run_frames.py (the welcome note's by welcome_frames.py).
#include "tests/emulator/settled_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/pmm/pmm_record.h"
#include "platform/pmm/pmm_store.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t KEY_0 = 10, KEY_3 = 3, KEY_SELECT = 25;

class StartedScreen : public settled_screen::SettledScreen {
 protected:
  virtual const char* application() const = 0;
  void SetUp() override {
    emu_.set_env("Z7K4_APPL_START", application());
    SettledScreen::SetUp();
  }
};

class VoiceDialRun : public StartedScreen {
  const char* application() const override { return "188"; }
};

TEST_F(VoiceDialRun, WithoutVoiceTagsShowsItsNoteAndCloses) {
  EXPECT_TRUE(frame_becomes("note_no_voice_tags"));
  EXPECT_TRUE(frame_becomes("first_screen")) << "the note's time-out leaves the idle screen";
}

class FieldTestRun : public StartedScreen {
  const char* application() const override { return "63"; }
};

TEST_F(FieldTestRun, DisplayThreeShowsItsLineInIdleWithTheDigitChangingEachSecond) {
  // The number query opens once the idle screen is entered: its softkeys tell it.
  ASSERT_TRUE(softkeys_become("softkeys_select_back"));
  ASSERT_TRUE(tap(KEY_3, "01_3"));
  ASSERT_TRUE(tap(KEY_SELECT, "02_ok"));
  // The query's window goes with the query: nothing of it stays over the line. The digit runs
  // 0 to 9 at a second each: 1 and then 2 come within two rounds.
  EXPECT_TRUE(frame_becomes("idle_field_test_3_1"));
  EXPECT_TRUE(frame_becomes("idle_field_test_3_2"));
}

}  // namespace

// Restore factory settings (application 16) behind the security code: the ringing tone of the
// active profile and its other settings come back; the welcome note (another restore group)
// stays, and so does the phone phonebook's entry. The changed tone, the note and the entry are
// written into the EEPROM and the persistent memory between a first run and the next
// power-up; the restored values are read back from them after the run.
constexpr std::int32_t kProfilesVariable = 1877, kWelcomeNoteVariable = 1859;
constexpr std::size_t kProfileBytes = 14, kRingingTone = 2, kNoteBytes = 37;
constexpr std::uint8_t kFactoryTone = 58, kOtherTone = 131;
constexpr char kCode[] = "38150";

// The phone phonebook's location 1 (record 0 of its store group): 12345, packed two digits a
// byte after the count, and "Anna" as a SIM alpha identifier filled with 0xFF.
constexpr std::uint8_t kPhonebookGroup = 26;
const std::vector<std::uint8_t> kPhonebookEntry = [] {
  std::vector<std::uint8_t> r(39, 0);
  r[0] = 5;
  r[1] = 0x12;
  r[2] = 0x34;
  r[3] = 0x50;
  std::fill(r.begin() + 16, r.begin() + 32, 0xFF);
  std::memcpy(r.data() + 16, "Anna", 4);
  return r;
}();

::testing::AssertionResult eeprom_open(const std::filesystem::path& dir) {
  ShellSetWorkingDirectory(dir.string());
  flash_reset_for_test();
  if (!dev_flash_init()) return ::testing::AssertionFailure() << "no page files in " << dir;
  ee_init();
  pmm_task_link_set(&pmm_test::kTestLink);
  pmm_init();
  return ::testing::AssertionSuccess();
}

// What the store's writer task does with the queued writes, until none is left.
void pmm_writes_finish() {
  for (int round = 0; round < 50 && !pmm_test::queues().writer.empty(); ++round) {
    while (!pmm_test::queues().writer.empty()) {
      const OsMessage m = pmm_test::queues().writer.front();
      pmm_test::queues().writer.pop_front();
      pmm_writer_message(m);
    }
    while (!pmm_test::queues().compactor.empty()) {
      os_mem_free(reinterpret_cast<void*>(pmm_test::queues().compactor.front()));
      pmm_test::queues().compactor.pop_front();
    }
    pmm_compact_requested();
    flash_erase_pending();
  }
}

class FactoryRestoreRun : public StartedScreen {
 protected:
  const char* application() const override { return ""; }
  std::string settings() const override { return std::string("SecurityDefaultCode=") + kCode + "\n"; }
  ::testing::AssertionResult stop() {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    while (peer_.receive(0ms)) {
    }
    return ::testing::AssertionSuccess();
  }
  void SetUp() override {
    PhoneHeapCreate();
    StartedScreen::SetUp();
  }
  void TearDown() override {
    StartedScreen::TearDown();
    pmm_task_link_set(nullptr);
    PhoneHeapDestroy();
  }
  std::array<std::uint8_t, kProfileBytes> general_{};
  std::array<std::uint8_t, kNoteBytes> note_{};
  std::vector<std::uint8_t> entry_;
  ::testing::AssertionResult read_back() {
    if (auto opened = eeprom_open(emu_.dir()); !opened) return opened;
    if (!ee_var_read(general_.data(), general_.size(), kProfilesVariable, {EE_PATH_INDEX, 0, 0}) ||
        !ee_var_read(note_.data(), note_.size(), kWelcomeNoteVariable))
      return ::testing::AssertionFailure() << "the settings cannot be read back";
    entry_.assign(kPhonebookEntry.size(), 0);
    if (pmm_record_read(kPhonebookGroup, 0, 0, static_cast<std::int32_t>(entry_.size()), entry_.data()) != PMM_OK)
      entry_.clear();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(FactoryRestoreRun, BringsTheRingingToneBackAndKeepsTheWelcomeNoteAndThePhonebook) {
  ASSERT_TRUE(frame_becomes("first_screen"));
  ASSERT_TRUE(stop());
  ASSERT_TRUE(read_back());
  ASSERT_EQ(general_[kRingingTone], kFactoryTone);
  general_[kRingingTone] = kOtherTone;
  note_.fill(0);
  note_[0] = 5;
  std::memcpy(note_.data() + 1, "Hello", 5);  // these letters keep their codes in the SIM's alphabet
  ASSERT_TRUE(ee_var_write(general_.data(), general_.size(), kProfilesVariable, {EE_PATH_INDEX, 0, 0}));
  ASSERT_TRUE(ee_var_write(note_.data(), note_.size(), kWelcomeNoteVariable));
  void* entry = os_mem_alloc(kPhonebookEntry.size());
  std::memcpy(entry, kPhonebookEntry.data(), kPhonebookEntry.size());
  std::uint8_t ticket = 0;
  ASSERT_EQ(pmm_record_write(kPhonebookGroup, 0, entry, static_cast<std::uint32_t>(kPhonebookEntry.size()), &ticket),
            PMM_OK);
  pmm_writes_finish();
  flash_lock_final();
  ASSERT_TRUE(flash_pages_save());

  emu_.set_env("Z7K4_APPL_START", "16");
  ASSERT_TRUE(emu_.start(args_));
  ASSERT_TRUE(frame_becomes("welcome_note_hello")) << "the changed note greets the power-up";
  // The security code's query follows the greeting at the first idle entry.
  ASSERT_TRUE(softkeys_become("softkeys_select_back"));
  for (const char* p = kCode; *p != '\0'; ++p)
    ASSERT_TRUE(tap(*p == '0' ? KEY_0 : static_cast<std::uint8_t>(*p - '0'), std::string(1, *p)));
  ASSERT_TRUE(tap(KEY_SELECT, "ok"));
  EXPECT_TRUE(shows("note_restored"));
  settle(3000ms);
  ASSERT_TRUE(stop());
  ASSERT_TRUE(read_back());
  EXPECT_EQ(general_[kRingingTone], kFactoryTone) << "the active profile's ringing tone";
  EXPECT_EQ(note_[0], 5) << "the welcome note is not among the restored settings";
  EXPECT_EQ(entry_, kPhonebookEntry) << "the phonebook's entry stays";
  emu_.set_env("Z7K4_APPL_START", "");
  ASSERT_TRUE(emu_.start(args_));
  EXPECT_TRUE(frame_becomes("welcome_note_hello")) << "the kept note greets the next power-up";
}
