#include "mmi/apps/network/line_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

using menu_test::record;

TEST(LineSettingsChecks, GroupIndex) {
  struct Case {
    const char* text;
    bool taken;
    std::uint16_t value;
  };
  const Case cases[] = {
      {"32767", true, 32767}, {"32768", false, 0}, {"0", true, 0},      {"00042", true, 42},
      {"99999", false, 0},    {"", false, 0},      {"123456", false, 0}, {"12a", false, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t v = 0xFFFF;
    EXPECT_EQ(cug_index_accept(c.text, &v), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(LineSettingsChecks, MailboxNumbers) {
  LineSettingsHooks h;
  h.emergency_number = [](const char* t) { return std::strcmp(t, "112") == 0 || std::strcmp(t, "999") == 0; };
  line_settings_hooks_set(h);
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"", true},          {"+441234567", true}, {"*121#", true},     {"0123p45", true},
      {"112", false},      {"999", false},       {"1+2", false},      {"p12", false},
      {"12a", false},      {"#", false},
      {"123456789012345678901234567890", true},
      {"1234567890123456789012345678901", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mailbox_entry_accept(c.text), c.taken) << c.text;
  line_settings_hooks_set({});
}

class GroupIndexTest : public menu_test::Bench {
 protected:
  static void TearDownTestSuite() {
    menu_test::Bench::TearDownTestSuite();
    WinMan = {};
  }
  void SetUp() override {
    menu_test::Bench::SetUp();
    dir_ = std::make_unique<pmm_test::TempDir>();
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    line_settings_install();
  }
  void TearDown() override {
    menu_test::Bench::TearDown();
    dir_.reset();
  }
  static std::string stored() {
    char field[6] = {};
    EXPECT_TRUE(ee_var_read(field, sizeof field, CUG_VAR_INDEX));
    return std::string(field, strnlen(field, sizeof field));
  }
  static void enter(const char* digits) {
    ASSERT_TRUE(query_is_open());
    std::uint8_t* text = query_text_get();
    std::memset(text, 0, CUG_INDEX_DIGITS + 1);
    std::memcpy(text, digits, std::strlen(digits));
    run(CUG_EV_DONE);
  }
  std::unique_ptr<pmm_test::TempDir> dir_;
};

TEST_F(GroupIndexTest, StoresIndexesBelow32768) {
  run(APPL_START, APPL_CUG_INDEX);
  enter("32767");
  EXPECT_EQ(stored(), "32767");
  EXPECT_TRUE(record().notes.empty());
  run(APPL_START, APPL_CUG_INDEX);
  ASSERT_TRUE(query_is_open());
  EXPECT_STREQ(reinterpret_cast<const char*>(query_text_get()), "32767");  // the stored index to edit
  enter("32768");
  ASSERT_EQ(record().notes.size(), 1u);
  EXPECT_EQ(record().notes[0], "0:Invalid group");
  EXPECT_EQ(stored(), "32767");
  EXPECT_TRUE(query_is_open());  // asked again
}

TEST_F(GroupIndexTest, TheLineConfirmationRaisesItsEventOnlyWhenAccepted) {
  run(APPL_START, APPL_LINE_CONFIRM);
  ASSERT_TRUE(query_is_open());
  run(QUERY_EVENT_COMPLETE);
  const auto& raised = record().raised;
  EXPECT_EQ(std::count(raised.begin(), raised.end(), LINE_EV_CONFIRMED), 1);
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_LINE_CONFIRM) << "closed";
  record().raised.clear();
  run(APPL_START, APPL_LINE_CONFIRM);
  ASSERT_TRUE(query_is_open());
  run(APPL_LEAVE_REQ);
  EXPECT_EQ(std::count(record().raised.begin(), record().raised.end(), LINE_EV_CONFIRMED), 0);
}

}  // namespace
