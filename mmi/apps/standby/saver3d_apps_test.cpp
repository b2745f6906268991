// The 3D gallery's screens over the real gallery store: the lists, an item's options with
// setting, deleting, renaming and the text effect, and the saving of a downloaded scene.
#include "mmi/apps/standby/saver3d_apps.h"

#include <cstring>

#include "mmi/apps/standby/standby_test_env.h"
#include "mmi/framework/input/query_editor.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {

using standby_test::Event;

// The low bit marks an effect. The bit they share permits renaming: the kind 0x00 record further
// down gets no rename entry.
constexpr std::uint16_t kScene = 0x10, kEffect = 0x11;

// The tests take the place of the event loop. They call a handler directly through send, look at
// what it raised with events(), and send the next step themselves.
class Saver3dApps : public standby_test::StandbyFixture {
 protected:
  void SetUp() override {
    StandbyFixture::SetUp();
    saver3d_apps_install();
  }
  void TearDown() override {
    // Leave requests make both handlers give back their titles, lists and records while the
    // fixture's environment still exists. Tests that entered just one application pass through
    // here too, as the other state is then empty.
    send(saver3d_options_handler, APPL_LEAVE_REQ);
    send(saver3d_save_handler, APPL_LEAVE_REQ);
    query_close();
    StandbyFixture::TearDown();
  }
  // A new download record: a scene of the factory's with a name and kind.
  static Saver3dRecord* download(std::uint16_t kind, const char16_t* name, std::uint16_t size = 0) {
    const Saver3dItem* scene = ss3d_default_item(2);
    if (size == 0) size = scene->length;
    // The caller owns the new record and frees it, unless it hands it to the save handler, which
    // then does so. The name is copied without a length check and must fit the header's name
    // field.
    auto* r = static_cast<Saver3dRecord*>(os_mem_alloc(sizeof(Saver3dRecord)));
    r->header = {};
    store_le16(r->header.data(), kind);
    for (std::size_t i = 0; name != nullptr && name[i] != 0; ++i) store_le16(r->header.data() + SAVER3D_NAME_AT + 2 * i, name[i]);
    store_le16(r->header.data() + SAVER3D_SIZE_AT, size);
    r->data = static_cast<std::uint8_t*>(os_mem_alloc(size));
    std::memset(r->data, 0, size);
    // A size below the scene's length cuts the data, and one above it leaves zeros behind the
    // scene: 1 makes an effect's single byte, 5001 a record too large to store.
    std::memcpy(r->data, scene->data, std::min<std::size_t>(size, scene->length));
    return r;
  }
  static std::u16string stored_name(int n) {
    Saver3dHeader h;
    // A missing item gives a text of its own, so it can be told from an item with an empty name.
    if (!saver3d_header_read(n - 1, &h)) return u"(none)";
    std::u16string s;
    for (std::size_t i = 0; i < SAVER3D_NAME_CHARS; ++i) {
      const char16_t c = static_cast<char16_t>(load_le16(h.data() + SAVER3D_NAME_AT + 2 * i));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  // Returns item numbers, not store indexes, so index 3 appears as 4.
  std::vector<int> present() {
    std::vector<int> out;
    Saver3dHeader h;
    for (int i = 0; i < SAVER3D_ITEMS; ++i)
      if (saver3d_header_read(i, &h)) out.push_back(i + 1);
    return out;
  }
  // The text id of the first note raised (0 for none, 0xFFFF for a text that is no id).
  static std::uint16_t note_text(const std::vector<Event>& e, std::uint8_t* kind = nullptr) {
    const Event n = find(e, 550);
    if (kind != nullptr) *kind = static_cast<std::uint8_t>(n.a);
    if (n.code == 0) return 0;
    // The note carries a pointer to the text's reference, so the id is found by comparing that
    // pointer with the reference of each id in turn.
    for (std::uint16_t id = 0; id <= TEXT_ID_MAX; ++id)
      if (reinterpret_cast<const std::uint8_t*>(n.b) == text_ref(id)) return id;
    return 0xFFFF;
  }
};

TEST_F(Saver3dApps, TheGalleryListShowsThePresentItemsOpenedAtTheGivenOne) {
  struct Case {
    int item, mode;
    std::vector<std::uintptr_t> values;
    // A place in the list, not an item number.
    int highlight;
  };
  // Item 4 is missing from the factory gallery, which puts item 6 at place 5. In the scenes mode
  // the first three items remain.
  const Case cases[] = {
      {6, SAVER3D_LIST_ALL, {1, 2, 3, 5, 6, 7, 8}, 5},
      {4, SAVER3D_LIST_ALL, {1, 2, 3, 5, 6, 7, 8}, 1},   // a missing item opens at the first
      {0, SAVER3D_LIST_ALL, {1, 2, 3, 5, 6, 7, 8}, 1},
      {3, SAVER3D_LIST_SCENES, {1, 2, 3}, 3},
      {7, SAVER3D_LIST_SCENES, {1, 2, 3}, 1},            // an effect is no scene
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(saver3d_list_build(SAVER3D_LIST, c.item, c.mode));
    EXPECT_EQ(list_values(SAVER3D_LIST), c.values);
    EXPECT_EQ(highlight_of(SAVER3D_LIST), c.highlight);
    const DynMenuItem* first = menu_dyn_item_get(SAVER3D_LIST, 1);
    EXPECT_EQ(first->event, c.mode == SAVER3D_LIST_ALL ? 6882 : 6892);
    EXPECT_EQ(first->icon, 96);
    // The list is taken off the screen before it is deleted with its titles, so each case starts
    // without one.
    menu_hide();
    menu_dyn_delete_free(SAVER3D_LIST, 1);
  }
  ASSERT_TRUE(saver3d_list_build(SAVER3D_LIST, 0, SAVER3D_LIST_ALL));
  EXPECT_EQ(list_texts(SAVER3D_LIST), (std::vector<std::u16string>{u"3D saver 1", u"3D saver 2", u"3D saver 3", u"ORVEL",
                                                                    u"ORVEL", u"ORVEL", u"ORVEL"}));
  // Row 4 is item 5, as item 4 is missing, and has icon 92 + 5 - 5 = 92. Row 7 is item 8 with 92 +
  // 8 - 5 = 95.
  EXPECT_EQ(menu_dyn_item_get(SAVER3D_LIST, 4)->icon, 92);
  EXPECT_EQ(menu_dyn_item_get(SAVER3D_LIST, 7)->icon, 95);
  menu_hide();
  menu_dyn_delete_free(SAVER3D_LIST, 1);

  // Without scenes the replacement list is not made at all (item 1 cannot go: the factory
  // gallery comes back without it).
  Saver3dRecord* effect = download(kEffect, u"Fx", 1);
  effect->data[0] = 1;
  // Indexes 0 to 2 are items 1 to 3, the gallery's scenes. They are overwritten by an effect, so
  // the slots stay in use while no scene is left.
  for (int index = 0; index < 3; ++index) ASSERT_TRUE(saver3d_item_write(*effect, index));
  saver3d_record_free(effect);
  EXPECT_FALSE(saver3d_list_build(SAVER3D_LIST, 1, SAVER3D_LIST_SCENES));
  // The list is created before its rows are counted, so this checks that the empty one was deleted
  // again.
  EXPECT_EQ(menu_dyn_header(SAVER3D_LIST), nullptr);
}

TEST_F(Saver3dApps, AnItemsOptionsAreWhatItsKindAllows) {
  // Slot 4 gets a scene that may not be renamed; its name starts with the inline marker.
  Saver3dRecord* r = download(0x00, u"\xFF04" u"Cube");
  // Index 3 is item 4, the free slot.
  ASSERT_TRUE(saver3d_item_write(*r, 3));
  saver3d_record_free(r);
  struct Case {
    int n;
    std::vector<std::uint16_t> events;
    std::u16string title;
  };
  const Case cases[] = {
      {1, {6883, 6884, 6885, 6886}, u"3D saver 1"},
      {4, {6883, 6884, 6885}, u"Cube"},
      {5, {6883, 6884, 6886, 6894}, u"ORVEL"},
      {8, {6883, 6884, 6886, 6894}, u"ORVEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_EQ(send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, c.n), APPL_HANDLED);
    EXPECT_EQ(list_events(SAVER3D_OPTIONS_LIST), c.events);
    EXPECT_EQ(highlight_of(SAVER3D_OPTIONS_LIST), 1);
    // Entry 0 is the list's heading, which is the item's title. For item 4 the marker in front of
    // "Cube" must not show.
    EXPECT_EQ(text_of(menu_dyn_item_get(SAVER3D_OPTIONS_LIST, 0)->data), c.title);
    EXPECT_EQ(send(saver3d_options_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
    EXPECT_EQ(UiEventArgs.arg[1], static_cast<std::uintptr_t>(c.n)) << "the gallery reopens at the item";
    EXPECT_EQ(menu_dyn_header(SAVER3D_OPTIONS_LIST), nullptr);
  }
  // An item that is gone has no options.
  EXPECT_EQ(send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, 9), APPL_CLOSE_BACKSTEP);
}

TEST_F(Saver3dApps, SetAsScreenSaverIsKeptInTheProfileAcrossAPowerUp) {
  // The edited profile has to be loaded first, because the set event writes the words of that
  // profile and then stores it.
  ui_word(UI_WORD_PROFILE_FOCUS) = 2;
  profile_edit_load(2);
  send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, 6);
  // Takes out what the entry raised, so the next call to events() returns the set event's own.
  events();
  EXPECT_EQ(send(saver3d_options_handler, 6883), UI_EVENT_NONE);
  const auto e = events();
  std::uint8_t kind = 0;
  EXPECT_EQ(note_text(e, &kind), 740);
  EXPECT_EQ(kind, 3);
  EXPECT_NE(find(e, APPL_BACK).code, 0);
  // The handler merely raised APPL_BACK, so the test delivers it.
  send(saver3d_options_handler, APPL_BACK);
  const ProfileRecord p = stored_profile();
  EXPECT_EQ(p[PB_SAVER_ON], 1);
  EXPECT_EQ(p[PB_SAVER_3D], 2);
  EXPECT_EQ(p[PB_SAVER_3D_ITEM], 6);
}

TEST_F(Saver3dApps, DeletingAskesFirstAndEffectsAreNeverDeleted) {
  send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, 2);
  send(saver3d_options_handler, 6885);
  EXPECT_TRUE(query_is_open());
  // Back from the question keeps the item.
  EXPECT_EQ(send(saver3d_options_handler, QUERY_EVENT_CLOSED), APPL_HANDLED);
  EXPECT_EQ(present(), (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
  send(saver3d_options_handler, 6885);
  events();
  EXPECT_EQ(send(saver3d_options_handler, QUERY_EVENT_COMPLETE), UI_EVENT_NONE);
  const auto e = events();
  EXPECT_EQ(note_text(e), 336);
  EXPECT_NE(find(e, APPL_BACK).code, 0);
  send(saver3d_options_handler, APPL_BACK);
  drain();
  EXPECT_EQ(present(), (std::vector<int>{1, 3, 5, 6, 7, 8}));

  // The delete event of an effect item does nothing.
  send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, 8);
  // The menu has no delete row for item 8, so the event is sent directly to reach the handler's
  // own check.
  EXPECT_EQ(send(saver3d_options_handler, 6885), UI_EVENT_NONE);
  EXPECT_FALSE(query_is_open());
  send(saver3d_options_handler, APPL_LEAVE_REQ);
  // The store is asked directly here, without the handler's check, and keeps the effect as well.
  saver3d_item_delete(8);
  EXPECT_EQ(present(), (std::vector<int>{1, 3, 5, 6, 7, 8}));
}

TEST_F(Saver3dApps, ARenameKeepsNamesOfTwoCharactersOrMore) {
  struct Case {
    std::u16string typed, stored;
  };
  // The lengths lie around both limits: 1 is below the minimum of 2, and "Tenletters" has exactly
  // the 10 characters the editor accepts.
  const Case cases[] = {
      {u"Sky", u"Sky"},
      {u"A", u"ORVEL"},  // too short: the old name stays
      {u"", u"ORVEL"},
      {u"Tenletters", u"Tenletters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    // Back to the factory name first.
    Saver3dHeader h;
    ASSERT_TRUE(saver3d_header_read(6, &h));
    // The zeros behind the five letters remove the name the case before may have left.
    for (std::size_t i = 0; i < SAVER3D_NAME_CHARS; ++i) store_le16(h.data() + SAVER3D_NAME_AT + 2 * i, i < 5 ? u"ORVEL"[i] : 0);
    ASSERT_TRUE(saver3d_header_write(h, 6));
    send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, 7);
    send(saver3d_options_handler, 6886);
    ASSERT_TRUE(editor_is_open());
    Ucs2Char* text = editor_text_get();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"ORVEL") << "the editor starts on the name";
    EXPECT_EQ(editor_descriptor_get()->max_length, 10);
    // Types by writing into the editor's own buffer. The loop runs one step past the text to set
    // the end character, without which "A" would read as "ARVEL".
    for (std::size_t i = 0; i <= c.typed.size(); ++i) text[i] = i < c.typed.size() ? c.typed[i] : 0;
    events();
    EXPECT_EQ(send(saver3d_options_handler, QUERY_EVENT_COMPLETE), APPL_HANDLED);
    EXPECT_EQ(note_text(events()), 740);
    EXPECT_EQ(stored_name(7), c.stored);
    Saver3dRecord* r = saver3d_item_read(6);
    ASSERT_NE(r, nullptr);
    // A rename writes the header alone, so the effect number in the data must still be item 7's
    // own.
    EXPECT_EQ(r->data[0], 3) << "the effect stays";
    saver3d_record_free(r);
    send(saver3d_options_handler, APPL_LEAVE_REQ);
  }
}

TEST_F(Saver3dApps, ATextEffectIsChosenFromItsListAndTheOptionsReopenAtTheEffectEntry) {
  send(saver3d_options_handler, APPL_ENTER, APPL_SAVER3D_OPTIONS, 6);
  send(saver3d_options_handler, 6894);
  EXPECT_EQ(list_texts(SAVER3D_EFFECT_LIST), (std::vector<std::u16string>{u"Effect 1", u"Effect 2", u"Effect 3", u"Effect 4"}));
  EXPECT_EQ(highlight_of(SAVER3D_EFFECT_LIST), 2) << "item 6 plays effect 2";
  events();
  // The chosen row's value comes as the first argument, here effect 4.
  send(saver3d_options_handler, 6895, 4);
  EXPECT_EQ(note_text(events()), 740);
  EXPECT_EQ(menu_dyn_header(SAVER3D_EFFECT_LIST), nullptr);
  // The effects entry is the fourth of an effect item's options, as there is no delete entry.
  EXPECT_EQ(highlight_of(SAVER3D_OPTIONS_LIST), 4);
  drain();
  restart();
  Saver3dRecord* r = saver3d_item_read(5);
  ASSERT_NE(r, nullptr);
  // Read again after the restart, so the effect must have reached the store; index 5 is item 6.
  EXPECT_EQ(r->data[0], 4);
  EXPECT_EQ(stored_name(6), u"ORVEL");
  saver3d_record_free(r);
  // Back from the effects changes nothing.
  send(saver3d_options_handler, 6894);
  send(saver3d_options_handler, 6896);
  EXPECT_EQ(menu_dyn_header(SAVER3D_EFFECT_LIST), nullptr);
  EXPECT_EQ(highlight_of(SAVER3D_OPTIONS_LIST), 4);
}

TEST_F(Saver3dApps, ADownloadGoesIntoTheFirstFreeSlot) {
  struct Case {
    bool set_as;
    std::uint16_t note;
  };
  for (const Case c : {Case{false, 337}, Case{true, 338}}) {
    SCOPED_TRACE(c.set_as);
    // Empties slot 4 again for the second case, as the first has stored its download there.
    saver3d_item_delete(4);
    // Starts from values that differ from those a set download writes, so an unwanted change would
    // show in the plain case.
    ui_word(UI_WORD_SAVER_ON) = 0;
    ui_word(UI_WORD_SAVER_3D) = 1;
    ui_word(UI_WORD_SAVER_3D_ITEM) = 1;
    // The record's address is the first argument after the application's number. The handler owns
    // the record from here, and the test does not free it.
    send(saver3d_save_handler, APPL_ENTER, APPL_SAVER3D_SAVE, reinterpret_cast<std::uintptr_t>(download(kScene, u"Drop")), c.set_as);
    const auto e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].code, 6891);
    EXPECT_EQ(e[0].a, 3u) << "item 4 is the factory gallery's free slot";
    EXPECT_EQ(send(saver3d_save_handler, 6891, 3), APPL_CLOSE_DONE);
    EXPECT_EQ(note_text(events()), c.note);
    EXPECT_EQ(stored_name(4), u"Drop");
    EXPECT_EQ(ui_word(UI_WORD_SAVER_ON), c.set_as ? 1 : 0);
    EXPECT_EQ(ui_word(UI_WORD_SAVER_3D), c.set_as ? 2 : 1);
    EXPECT_EQ(ui_word(UI_WORD_SAVER_3D_ITEM), c.set_as ? 4 : 1);
  }
  // Left by the second case, the one that set the download as saver.
  EXPECT_EQ(stored_profile()[PB_SAVER_3D_ITEM], 4);
}

TEST_F(Saver3dApps, AFullGalleryReplacesAChosenSceneAfterAsking) {
  Saver3dRecord* effect = download(kEffect, u"Mine", 1);
  effect->data[0] = 2;
  // Fills the free slot with an effect. The gallery is then full, and item 4 must not be among the
  // scenes offered for replacement.
  ASSERT_TRUE(saver3d_item_write(*effect, 3));
  saver3d_record_free(effect);
  send(saver3d_save_handler, APPL_ENTER, APPL_SAVER3D_SAVE, reinterpret_cast<std::uintptr_t>(download(kScene, u"New")), 0);
  const auto e = events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].code, 6893);
  send(saver3d_save_handler, 6893);
  EXPECT_TRUE(query_is_open());
  send(saver3d_save_handler, QUERY_EVENT_COMPLETE);
  EXPECT_EQ(list_values(SAVER3D_LIST), (std::vector<std::uintptr_t>{1, 2, 3})) << "only the scenes may give way";
  events();
  send(saver3d_save_handler, 6892, 2);
  const auto chosen = events();
  EXPECT_EQ(note_text(chosen), 336);
  const Event into = find(chosen, 6891);
  ASSERT_EQ(into.code, 6891);
  // The chosen item 2 becomes index 1 for the store.
  EXPECT_EQ(into.a, 1u);
  EXPECT_EQ(menu_dyn_header(SAVER3D_LIST), nullptr);
  EXPECT_EQ(send(saver3d_save_handler, 6891, 1), APPL_CLOSE_DONE);
  EXPECT_EQ(stored_name(2), u"New");
  EXPECT_EQ(present(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  // Saying no keeps the gallery as it is.
  send(saver3d_save_handler, APPL_ENTER, APPL_SAVER3D_SAVE, reinterpret_cast<std::uintptr_t>(download(kScene, u"Other")), 0);
  events();
  send(saver3d_save_handler, 6893);
  // Declining also frees the download, which the handler has owned since the entry.
  EXPECT_EQ(send(saver3d_save_handler, QUERY_EVENT_CLOSED), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(stored_name(2), u"New");
}

TEST_F(Saver3dApps, ADownloadTheStoreRefusesShowsTheFailure) {
  // A scene above 5000 bytes is never stored.
  send(saver3d_save_handler, APPL_ENTER, APPL_SAVER3D_SAVE, reinterpret_cast<std::uintptr_t>(download(kScene, u"Huge", 5001)), 1);
  const auto e = events();
  ASSERT_EQ(e.size(), 1u);
  // The entry has already found a free slot, as the size does not matter until the write. The
  // refusal therefore shows here, and the application closes as it does after a success.
  EXPECT_EQ(send(saver3d_save_handler, 6891, e[0].a), APPL_CLOSE_DONE);
  std::uint8_t kind = 0;
  EXPECT_EQ(note_text(events(), &kind), 341);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(present(), (std::vector<int>{1, 2, 3, 5, 6, 7, 8}));
  // The download asked to be set as saver, but the words change after a successful write and must
  // be untouched.
  EXPECT_NE(ui_word(UI_WORD_SAVER_3D), 2) << "nothing was set";
}

}  // namespace
