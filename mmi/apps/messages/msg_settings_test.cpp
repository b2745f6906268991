// The SMS settings, delivery reports and the outbox's unsent messages, on the real server.
#include "mmi/apps/messages/msg_app_fixture.h"
#include "mmi/apps/messages/msg_editor.h"
#include "mmi/apps/messages/msg_lists.h"
#include "mmi/apps/messages/msg_reader.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_settings.h"

namespace {

using msg_test::MsgApp;
using msg_test::submitted;
using msg_test::text;
using msg_test::u16;

std::vector<std::u16string> list_texts(std::uint8_t menu) {
  std::vector<std::u16string> out;
  for (std::uint8_t n = 1;; ++n) {
    const DynMenuItem* i = menu_dyn_item_get(menu, n);
    if (i == nullptr) break;
    out.push_back(u16(static_cast<const Ucs2Char*>(text_resolve(i->data, LANG_FALLBACK, true))));
  }
  return out;
}

const std::uint8_t* params() { return sim_image.data() + sim_field::SMS_PARAMS; }

TEST_F(MsgApp, ValidityOneWeekWritesOnlyThatField) {
  std::vector<std::uint8_t> before(params(), params() + 43);
  event(APPL_START, APPL_MSG_PARAM_SET, 1);
  ASSERT_EQ(appl_current(), APPL_MSG_PARAM_SET);
  EXPECT_EQ(list_texts(MSG_MENU_SET).size(), 4u);
  event(3145);
  EXPECT_EQ(list_texts(MSG_MENU_CHOICE).size(), 6u);
  event(3136, 0xAD);
  std::vector<std::uint8_t> after(params(), params() + 43);
  EXPECT_EQ(after[2], 0xAD);
  after[2] = before[2];
  EXPECT_EQ(after, before) << "nothing else is written";
}

// The value texts the set's list shows: (entry event, the words of its value).
std::vector<std::pair<std::uint16_t, std::u16string>> shown_values() {
  std::vector<std::pair<std::uint16_t, std::u16string>> out;
  for (std::uint8_t n = 1;; ++n) {
    const DynMenuItem* i = menu_dyn_item_get(MSG_MENU_SET, n);
    if (i == nullptr) return out;
    if ((i->flags & MENU_ITEM_SHOW_VALUE) == 0) continue;
    EXPECT_TRUE(option_value_show(i->event, i->value));
    const WinInstance* w = win_lookup(WIN_MENU_CURRENT_TEXT, 0);
    const auto* ref = w != nullptr ? static_cast<const std::uint8_t*>(w->content) : nullptr;
    out.emplace_back(i->event, ref != nullptr ? u16(static_cast<const Ucs2Char*>(text_resolve(ref, LANG_FALLBACK, true)))
                                              : u"");
  }
}

TEST_F(MsgApp, TheSettingsListsShowTheirCurrentValues) {
  using Shown = std::vector<std::pair<std::uint16_t, std::u16string>>;
  event(APPL_START, APPL_MSG_PARAM_SET, 1);
  ASSERT_EQ(appl_current(), APPL_MSG_PARAM_SET);
  event(3145);
  event(3136, 0xAD);
  EXPECT_EQ(shown_values(), (Shown{{3144, u"Text"}, {3145, u"1 week"}}));
  event(3144);
  event(3133, 0x22);
  EXPECT_EQ(shown_values(), (Shown{{3144, u"Fax"}, {3145, u"1 week"}}));
  event(APPL_LEAVE_REQ);

  event(APPL_START, APPL_MSG_PARAM_SET, 0);
  ASSERT_EQ(appl_current(), APPL_MSG_PARAM_SET);
  EXPECT_EQ(shown_values(), (Shown{{3150, u"Off"}, {3149, u"No"}}));
  event(3150);
  event(3135, 1);
  EXPECT_EQ(shown_values(), (Shown{{3150, u"On"}, {3149, u"No"}}));
  EXPECT_FALSE(option_value_show(1707, 9268)) << "another module's entry";
}

TEST_F(MsgApp, ValidityPeriodsReadAsTheirDurations) {
  // The words, not the ids: an id that means something else elsewhere reads wrong here.
  const std::pair<std::uint8_t, std::u16string> periods[] = {{0x0B, u"1 hour"}, {0x47, u"6 hours"}, {0xA7, u"1 day"},
                                                             {0xA9, u"3 days"}, {0xAD, u"1 week"}, {0xFF, u"Maximum"}};
  for (const auto& [code, words] : periods) EXPECT_EQ(msg_test::text(msg_validity_text(code)), words) << int(code);
}

TEST_F(MsgApp, ASetWithoutANameListsByItsNumberAndTheCommonSettingsLast) {
  event(APPL_START, APPL_MSG_PARAM_SETS);
  ASSERT_EQ(appl_current(), APPL_MSG_PARAM_SETS);
  EXPECT_EQ(list_texts(MSG_MENU_SETS), (std::vector<std::u16string>{u"Set 1", text(1365)}));
}

TEST_F(MsgApp, SendingOptionsWithOneSetGoStraightToTheDestinationType) {
  event(APPL_START, APPL_MSG_EDITOR);
  static const Ucs2Char kHi[] = {'h', 'i', 0};
  msg_editor_text_set(kHi);
  event(3151);
  EXPECT_EQ(appl_current(), APPL_MSG_SENDER) << "no list of sets to choose from";
  EXPECT_EQ(list_texts(19).size(), 2u) << "number or alphanumeric destination";
  event(3146, 1);
  type("5551234");
  ASSERT_EQ(submitted.size(), 1u);
  network_accepts();
}

TEST_F(MsgApp, CentreTypedIntoTheSetIsKeptAsText) {
  event(APPL_START, APPL_MSG_PARAM_SET, 1);
  event(3147);
  type("12x");
  EXPECT_TRUE(note_up(NOTE_ERROR, 944));
  type("+491700000");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(params() + 15)), "+491700000");
  EXPECT_TRUE(note_up(NOTE_INFO, 1432));
}

TEST_F(MsgApp, NetworkReportListsAsDeliveryReport) {
  std::vector<std::uint8_t> r(SMS_RECORD_SIZE, 0);
  r[2] = 1;
  sms_text_to_sc_address("+7090512", r.data() + 3);
  r[15] = 0x06;
  r[16] = 7;     // the message reference
  r[17] = 0x00;  // delivered
  gsm_address_encode("5551234", r.data() + 174);
  deliver(r);
  event(APPL_START, APPL_MSG_INBOX);
  EXPECT_EQ(list_texts(MSG_MENU_LIST), (std::vector<std::u16string>{text(1429)}));
  event(3140, 1);
  EXPECT_EQ(u16(msg_reader_text()).substr(0, 19), u"Delivered to 555123");
}

TEST_F(MsgApp, AnUnsentMessageSentUnchangedBecomesSentInPlace) {
  static const Ucs2Char kDraft[] = {'d', 'r', 'a', 'f', 't', 0};
  sms_send_text(kDraft, 0);
  pump();
  std::uint8_t location = 0;
  for (std::uint8_t l = 1; l <= 30 && location == 0; ++l)
    if (slot(l)[0] == MSG_STATUS_UNSENT) location = l;
  ASSERT_NE(location, 0);
  event(APPL_START, APPL_MSG_OUTBOX);
  event(3140, 1);
  ASSERT_EQ(appl_current(), APPL_MSG_READER);
  event(3127);
  ASSERT_EQ(appl_current(), APPL_MSG_EDITOR);
  EXPECT_EQ(u16(msg_editor_text()), u"draft");
  event(3121);
  type("5551234");
  ASSERT_EQ(submitted.size(), 1u);
  network_accepts();
  EXPECT_EQ(slot(location)[0], MSG_STATUS_SENT);
}

}  // namespace

namespace {

std::vector<std::uint16_t> option_events(std::uint8_t menu) {
  std::vector<std::uint16_t> out;
  for (std::uint8_t n = 1;; ++n) {
    const DynMenuItem* i = menu_dyn_item_get(menu, n);
    if (i == nullptr) break;
    out.push_back(i->event);
  }
  return out;
}

TEST_F(MsgApp, AFullTextOffersNeitherTemplatesNorShortTexts) {
  event(APPL_START, APPL_MSG_EDITOR);
  ASSERT_EQ(appl_current(), APPL_MSG_EDITOR);
  std::vector<Ucs2Char> full(460, 'a');
  full[459] = 0;
  msg_editor_text_set(full.data());
  event(2450);
  EXPECT_EQ(option_events(MSG_MENU_EDITOR_OPTIONS), (std::vector<std::uint16_t>{3121, 3191, 3151, 3126, 3125}));
  full[458] = 0;
  msg_editor_text_set(full.data());
  event(2450);
  EXPECT_EQ(option_events(MSG_MENU_EDITOR_OPTIONS),
            (std::vector<std::uint16_t>{3121, 3191, 6574, 6410, 3151, 3126, 3125}));
}

// The text editor's too-long report: a warning, the text cut after 201 characters and the
// cursor there.
TEST_F(MsgApp, ATooLongTextIsCutWithAWarning) {
  event(APPL_START, APPL_MSG_EDITOR);
  ASSERT_EQ(appl_current(), APPL_MSG_EDITOR);
  std::vector<Ucs2Char> text(301, 'b');
  text[300] = 0;
  msg_editor_text_set(text.data());
  event(1796);
  EXPECT_TRUE(note_up(NOTE_WARNING, 413));
  EXPECT_EQ(u16(msg_editor_text()), std::u16string(201, u'b'));
  ASSERT_TRUE(editor_is_open());
  EXPECT_EQ(editor_cursor_get(), 201);
  EXPECT_EQ(editor_length_get(), 201);
}

TEST_F(MsgApp, PickingATemplateInsertsItsFactoryTextAtTheCursor) {
  MsgHooks h;  // no stored records: every entry shows its factory text
  msg_hooks_set(h);
  event(APPL_START, APPL_MSG_EDITOR);
  static const Ucs2Char kStart[] = {'>', ' ', 0};
  msg_editor_text_set(kStart);
  event(2450);
  event(6574);
  ASSERT_EQ(appl_current(), APPL_TEMPLATE_LIST);
  event(6561, 3);
  EXPECT_EQ(appl_current(), APPL_MSG_EDITOR);
  EXPECT_EQ(u16(msg_editor_text()), u"> " + text(1453));
}

}  // namespace
