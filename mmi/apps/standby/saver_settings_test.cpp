// The screen-saver settings of the edited profile: each list's entries and where it opens,
// and every choice written into the profile and read back after a power-up.
#include "mmi/apps/standby/saver_settings.h"

#include "mmi/apps/standby/picture_gallery.h"
#include "mmi/apps/standby/saver3d_apps.h"
#include "mmi/apps/standby/standby_test_env.h"
#include "mmi/framework/win/win_defs.h"

namespace {

using standby_test::Event;

// The hook is a plain function pointer, so its lambda can capture nothing: the answer it gives has
// to live at namespace scope. Set it before APPL_ENTER, which builds the list from it.
std::uint8_t g_feature = '0';

class SaverSettings : public standby_test::StandbyFixture {
 protected:
  void SetUp() override {
    StandbyFixture::SetUp();
    g_feature = '0';
    SaverSettingsHooks hooks;
    hooks.phone_feature_33 = [] { return g_feature; };
    saver_settings_hooks_set(hooks);
    saver3d_apps_install();
    saver_settings_install();
    // Profile 3 is edited.
    ui_word(UI_WORD_PROFILE_FOCUS) = 3;
    // stored_profile() takes its index from the focus word, so that word and the profile loaded
    // here must name the same profile, or the tests would read back another one.
    profile_edit_load(3);
  }
  void TearDown() override {
    // The base TearDown destroys the phone heap, so the screens are asked to leave while it still
    // exists.
    for (Handler h : {saver_settings_handler, saver_timeout_handler, saver_picture_handler, saver_3d_list_handler})
      send(h, APPL_LEAVE_REQ);
    saver_settings_hooks_set({});
    StandbyFixture::TearDown();
  }
  using Handler = std::uint16_t (*)(std::uint16_t);
};

TEST_F(SaverSettings, TheSettingsListOffersThePictureChoiceOnlyWithTheFeature) {
  struct Case {
    std::uint8_t feature;
    std::uint16_t saver_on;
    std::vector<std::uint16_t> events;
    int highlight;
  };
  // Both '0' and ' ' withhold 6880; '1' adds it as the fifth entry. Highlights count from 1: with
  // the saver on the list opens at 6551, with it off at 6552.
  const Case cases[] = {
      {'0', 1, {6551, 6552, 6548, 6111}, 1},
      {' ', 0, {6551, 6552, 6548, 6111}, 2},
      {'1', 0, {6551, 6552, 6548, 6111, 6880}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    g_feature = c.feature;
    ui_word(UI_WORD_SAVER_ON) = c.saver_on;
    ASSERT_EQ(send(saver_settings_handler, APPL_ENTER), APPL_HANDLED);
    EXPECT_EQ(list_events(SAVER_SETTINGS_LIST), c.events);
    EXPECT_EQ(highlight_of(SAVER_SETTINGS_LIST), c.highlight);
    EXPECT_EQ(send(saver_settings_handler, APPL_QUERY), APPL_HANDLED);
    const WinInstance* w = win_find_any(WIN_MENU_CURRENT_TEXT);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->content, text_ref(c.saver_on != 0 ? 349 : 1284));
    send(saver_settings_handler, APPL_LEAVE_REQ);
  }
  // The entries start the other screens.
  struct Start {
    std::uint16_t event, application;
  };
  g_feature = '1';
  send(saver_settings_handler, APPL_ENTER);
  for (const Start s : {Start{6548, 193}, Start{6111, 42}, Start{6880, 194}}) {
    // Empties the ring first, so that find(), which returns the first match, can't pick up a start
    // raised by the entry before.
    events();
    send(saver_settings_handler, s.event);
    EXPECT_EQ(find(events(), APPL_START).a, s.application) << s.event;
  }
}

TEST_F(SaverSettings, OnAndOffAreWrittenIntoTheProfile) {
  for (const std::uint16_t on : {0, 1}) {
    SCOPED_TRACE(on);
    // The word starts at the opposite of the choice, so the handler has to change it for the
    // stored value to match.
    ui_word(UI_WORD_SAVER_ON) = on == 0 ? 1 : 0;
    send(saver_settings_handler, APPL_ENTER);
    EXPECT_EQ(send(saver_settings_handler, on != 0 ? 6551 : 6552), APPL_CLOSE_DONE);
    EXPECT_EQ(menu_dyn_header(SAVER_SETTINGS_LIST), nullptr);
    EXPECT_EQ(stored_profile()[PB_SAVER_ON], on);
    // Holds for the permanent copy because stored_profile(), just above, has cleared Profiles and
    // loaded it again; keep this check after that call.
    EXPECT_EQ(Profiles[2], ProfileFactory[2]) << "other profiles are untouched";
  }
}

TEST_F(SaverSettings, TheTimeOutListOpensAtTheCurrentOneAndStoresTheChoice) {
  ui_word(UI_WORD_SAVER_TIMEOUT) = 4;
  const std::uint16_t vibra = ui_word(172);
  ASSERT_EQ(send(saver_timeout_handler, APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(list_texts(SAVER_TIMEOUT_LIST), (std::vector<std::u16string>{u"5 seconds", u"20 seconds", u"60 seconds",
                                                                         u"120 seconds", u"300 seconds", u"600 seconds"}));
  EXPECT_EQ(list_values(SAVER_TIMEOUT_LIST), (std::vector<std::uintptr_t>{0, 1, 2, 3, 4, 5}));
  // The word holds an index from 0 and the highlight counts from 1: index 4, "300 seconds", is the
  // fifth entry.
  EXPECT_EQ(highlight_of(SAVER_TIMEOUT_LIST), 5);
  events();
  // The entry's value comes as the first argument: 2 stands for "60 seconds" and is what the
  // profile must hold below.
  EXPECT_EQ(send(saver_timeout_handler, 6549, 2), UI_EVENT_NONE);
  const auto e = events();
  EXPECT_EQ(find(e, 550).a, 37u);
  EXPECT_EQ(find(e, 550).b, reinterpret_cast<std::uintptr_t>(text_ref(340)));
  // find() gives code 0 when nothing matches. The choice only raises APPL_BACK; nothing dispatches
  // the ring here, so the test hands that event to the handler itself.
  EXPECT_NE(find(e, APPL_BACK).code, 0);
  EXPECT_EQ(send(saver_timeout_handler, APPL_BACK), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(ui_word(172), vibra) << "the vibrating alert's word is not the time-out";
  const ProfileRecord p = stored_profile();
  EXPECT_EQ(p[PB_SAVER_TIMEOUT], 2);
  EXPECT_EQ(p[PB_VIBRA], ProfileFactory[3][PB_VIBRA]);
}

TEST_F(SaverSettings, APictureChosenInTheGalleryBecomesTheProfilesSaver) {
  // The 3D saver was chosen before: the picture takes its place.
  ui_word(UI_WORD_SAVER_3D) = 2;
  ui_word(UI_WORD_SAVER_ON) = 0;
  ui_word(UI_WORD_SAVER_KIND) = 21;
  g_feature = '1';
  ASSERT_EQ(send(saver_picture_handler, APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(list_events(SAVER_PICTURE_LIST), (std::vector<std::uint16_t>{6550, 6881}));
  // The 3D word is 2, not SAVER_3D_OFF (1), so the list opens at its second entry, 6881.
  EXPECT_EQ(highlight_of(SAVER_PICTURE_LIST), 2);
  events();
  send(saver_picture_handler, 6550);
  const Event start = find(events(), APPL_START);
  EXPECT_EQ(start.a, APPL_GALLERY_SAVER);
  EXPECT_EQ(start.b, 21u) << "the gallery opens at the current picture";
  // The gallery closes with kind 25 after the reason.
  EXPECT_EQ(send(saver_picture_handler, APPL_RESUME, APPL_RESUME_DONE, 25), APPL_HANDLED);
  const auto e = events();
  EXPECT_EQ(find(e, 550).a, 37u);
  EXPECT_EQ(find(e, 550).b, reinterpret_cast<std::uintptr_t>(text_ref(740)));
  // One choice changes three fields: the kind from 21 to 25, the saver from off to on, and the 3D
  // choice from 2 to SAVER_3D_OFF.
  ProfileRecord p = stored_profile();
  EXPECT_EQ(p[PB_SAVER_KIND], 25);
  EXPECT_EQ(p[PB_SAVER_ON], 1);
  EXPECT_EQ(p[PB_SAVER_3D], SAVER_3D_OFF);

  // Back from the gallery, left without a choice or with no saver kind, changes nothing; a
  // choice through the settings list's own resume is taken.
  profile_edit_load(3);
  send(saver_settings_handler, APPL_ENTER);
  // Kind 7 is a valid one, as the last step shows; here the backstep reason alone must keep it
  // out.
  send(saver_settings_handler, APPL_RESUME, APPL_RESUME_BACKSTEP, 7);
  send(saver_settings_handler, APPL_RESUME, APPL_RESUME_DONE, static_cast<std::uintptr_t>(GALLERY_BUILTIN_ONLY));
  send(saver_settings_handler, APPL_RESUME, APPL_RESUME_DONE, 10);  // no saver kind
  EXPECT_EQ(stored_profile()[PB_SAVER_KIND], 25);
  // stored_profile() has refilled Profiles, so the edited words are loaded afresh before the next
  // choice.
  profile_edit_load(3);
  send(saver_settings_handler, APPL_RESUME, APPL_RESUME_DONE, 7);
  EXPECT_EQ(stored_profile()[PB_SAVER_KIND], 7);
}

TEST_F(SaverSettings, TheGalleryListOpensAtTheCurrent3dSaverAndReopensAfterItsOptions) {
  ui_word(UI_WORD_SAVER_3D_ITEM) = 6;
  ASSERT_EQ(send(saver_3d_list_handler, APPL_ENTER), APPL_HANDLED);
  EXPECT_EQ(list_values(SAVER3D_LIST), (std::vector<std::uintptr_t>{1, 2, 3, 5, 6, 7, 8}));
  // The values have a gap at 4, so an item's number is not its place: item 6 is the fifth entry.
  EXPECT_EQ(highlight_of(SAVER3D_LIST), 5);
  events();
  send(saver_3d_list_handler, 6882, 2);
  const Event start = find(events(), APPL_START);
  EXPECT_EQ(start.a, APPL_SAVER3D_OPTIONS);
  EXPECT_EQ(start.b, 2u);
  // The options deleted item 2 and went back: the list is made again without it.
  saver3d_item_delete(2);
  // The resume's second argument names the item to open at. Without item 2, item 3 moves up to the
  // second place; the current saver, 6, would be the fourth, so a highlight of 2 shows that the
  // argument decides.
  EXPECT_EQ(send(saver_3d_list_handler, APPL_RESUME, APPL_RESUME_BACKSTEP, 3), APPL_HANDLED);
  EXPECT_EQ(list_values(SAVER3D_LIST), (std::vector<std::uintptr_t>{1, 3, 5, 6, 7, 8}));
  EXPECT_EQ(highlight_of(SAVER3D_LIST), 2);
}

}  // namespace
