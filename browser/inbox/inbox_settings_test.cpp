// The inbox switch over the store in persistent memory, with the dialog service and the
// settings application caught by doubles.
#include "browser/inbox/inbox_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/app/menu_if.h"
#include "browser/inbox/inbox_store.h"
#include "browser/settings/browser_sett.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// Holds the address of the request, not a copy. It points into the settings object, so a test can
// write the user's selection into it as the dialog service would.
struct Asked {
  std::uint32_t what;
  const void* record;
};
std::vector<Asked> g_asked;
// Message ids received by the settings application and the menu together; the id alone tells which
// of them was addressed.
std::vector<std::uint32_t> g_others;

// The text id sits in bytes 1 and 2 of the reference, high byte first: 07 48 gives 1864. A null
// reference gives "-".
std::string id_of(ObjWord ref) {
  const auto* r = word_ptr<const std::uint8_t>(ref);
  return r ? std::to_string(r[1] << 8 | r[2]) : "-";
}

ObjWord dialog(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  g_asked.push_back({id, word_ptr<void>(b)});
  return 0;
}
ObjWord other(Object*, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  g_others.push_back(id);
  return 0;
}
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
constexpr MessageMapEntry kOtherMap[] = {{OBJ_CATCH_ALL, other}, {0, nullptr}};
const ClassDescriptor Dialog_Double = {&Dialog_Double, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogD"};
const ClassDescriptor Other_Double = {&Other_Double, &Object_Class, kOtherMap, 1, sizeof(Object), "OtherD"};

class InboxSettingsTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_asked.clear();
    g_others.clear();
    // The reset stores the flag as on, which is why the first overview is expected to show text
    // 1878.
    ASSERT_EQ(inbox_store_reset(), INBOX_OK);
    drain();
    ComMgr_Init(&reg_);
    dialog_.cls = &Dialog_Double;
    // Both objects share one double, since only the message id matters to the tests.
    sett_.cls = menu_.cls = &Other_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&sett_, BROWSERSETT_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&menu_, MENUIF_OBJECT_ID, 0), 0);
    ASSERT_EQ(inbox_settings_create(0, 0, 0), 0);
  }
  void TearDown() override {
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  Object* o() { return &inbox_settings()->app.cl.head; }
  // Plays the dialog service by sending back a result with the latest request. At least one dialog
  // must have been asked for, as the list of requests may not be empty here.
  void answer(std::uint8_t result) {
    Object_Send(o(), DLG_RESULT, 0, result, obj_word(g_asked.back().record));
    drain();
  }
  std::uint8_t on() {
    // 9 is never stored, so it would reveal a read that filled in nothing.
    std::uint8_t v = 9;
    EXPECT_EQ(inbox_enabled_get(&v), INBOX_OK);
    return v;
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object dialog_{}, sett_{}, menu_{};
};

TEST_F(InboxSettingsTest, SwitchingOffAndOnShowsTheStateAndItsNote) {
  Object_Send0(o(), INBOXSETTINGS_OPEN);
  ASSERT_EQ(g_asked.back().what, DIALOG_TWO_COLUMN_LIST);
  const auto* overview = static_cast<const DialogTwoColumnRequest*>(g_asked.back().record);
  EXPECT_EQ(id_of(overview->title), "1864");
  EXPECT_EQ(id_of(overview->items[0].right), "1878");
  struct Step {
    std::uint16_t option;
    std::uint8_t stored;
    const char* note;
    const char* line;
  };
  for (const Step& s : {Step{1, 0, "1854", "1877"}, Step{0, 1, "1855", "1878"}}) {
    answer(DLG_RESULT_LEFT);
    ASSERT_EQ(g_asked.back().what, DIALOG_LIST);
    auto* choice = const_cast<DialogListRequest*>(static_cast<const DialogListRequest*>(g_asked.back().record));
    // The highlight is checked before the test changes it. Choosing row 1 means the inbox was on
    // until now, so row 0 has to be marked.
    EXPECT_EQ(choice->selected, s.option == 1 ? 0 : 1) << "the current state is highlighted";
    choice->selected = s.option;
    answer(DLG_RESULT_LEFT);
    EXPECT_EQ(on(), s.stored);
    ASSERT_EQ(g_asked.back().what, DIALOG_NOTE);
    EXPECT_EQ(id_of(static_cast<const DialogNoteRequest*>(g_asked.back().record)->text), s.note);
    // The note closes by itself and leads back to the overview, whose line must already show the
    // new state.
    answer(DLG_RESULT_ENDED);
    EXPECT_EQ(id_of(static_cast<const DialogTwoColumnRequest*>(g_asked.back().record)->items[0].right), s.line);
  }
  answer(DLG_RESULT_RIGHT);
  // Comparing the whole list also proves that the menu was not told to close on this way out.
  EXPECT_EQ(g_others, (std::vector<std::uint32_t>{BROWSERSETT_OPEN}));
  // The object can be opened again after it was left, and starts at the overview.
  Object_Send0(o(), INBOXSETTINGS_OPEN);
  answer(DLG_RESULT_BACK);
  EXPECT_EQ(g_others.back(), MENUIF_CLOSE_MENU);
}

}  // namespace
}  // namespace pmm_test
