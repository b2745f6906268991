// The chat on the real SMS server, SIM simulation and chat reply check: partner and nickname
// entry, lines sent as "nickname: text", the partner's texts taken out of the message flow, and
// the history kept for the same partner.
#include "mmi/apps/messages/msg_chat.h"

#include <map>

#include "mmi/apps/messages/msg_app_fixture.h"
#include "mmi/apps/messages/msg_sender.h"

namespace {

using msg_test::MsgApp;
using msg_test::seen;
using msg_test::submitted;
using msg_test::u16;

// A reference packer: septets after `fill` zero bits, least significant bit first.
std::vector<std::uint8_t> pack(const std::string& septets) {
  std::vector<std::uint8_t> out((septets.size() * 7 + 7) / 8, 0);
  unsigned bit = 0;
  for (unsigned char s : septets)
    for (int b = 0; b < 7; ++b, ++bit)
      if (s >> b & 1) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  return out;
}

// A received 7-bit text (letters, digits, blanks are the same in GSM).
std::vector<std::uint8_t> received(const std::string& t, const char* sender) {
  std::vector<std::uint8_t> r(SMS_RECORD_SIZE, 0);
  sms_text_to_sc_address("+7090512", r.data() + 3);
  r[15] = 0x04;
  gsm_address_encode(sender, r.data() + 19);
  const std::uint8_t stamp[7] = {0x62, 0x70, 0x62, 0x90, 0x33, 0x03, 0};
  std::memcpy(r.data() + 31, stamp, 7);
  const auto ud = pack(t);
  r[18] = static_cast<std::uint8_t>(t.size());
  std::memcpy(r.data() + 38, ud.data(), ud.size());
  return r;
}

void put(Ucs2Char* buffer, const std::u16string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) buffer[i] = s[i];
  buffer[s.size()] = 0;
}

class Chat : public MsgApp {
 protected:
  void SetUp() override {
    MsgApp::SetUp();
    store().clear();
    settings().clear();
    MsgHooks h;
    h.group_read = [](std::uint8_t g, std::uint16_t i, std::uint8_t* out, std::size_t n) {
      auto it = store().find(g * 100 + i);
      if (it == store().end() || it->second.size() != n) return false;
      std::memcpy(out, it->second.data(), n);
      return true;
    };
    h.group_write = [](std::uint8_t g, std::uint16_t i, const std::uint8_t* in, std::size_t n) {
      store()[g * 100 + i].assign(in, in + n);
      return true;
    };
    h.setting_read = [](std::uint16_t id, std::uint8_t* out, std::size_t n) {
      auto it = settings().find(id);
      if (it == settings().end() || it->second.size() != n) return false;
      std::memcpy(out, it->second.data(), n);
      return true;
    };
    h.setting_write = [](std::uint16_t id, const std::uint8_t* in, std::size_t n) {
      settings()[id].assign(in, in + n);
      return true;
    };
    msg_hooks_set(h);
  }
  static std::map<int, std::vector<std::uint8_t>>& store() {
    static std::map<int, std::vector<std::uint8_t>> s;
    return s;
  }
  static std::map<int, std::vector<std::uint8_t>>& settings() {
    static std::map<int, std::vector<std::uint8_t>> s;
    return s;
  }
  // Number entry, nickname entry, chat screen, as the user goes through them.
  void open_chat(const char* number, const std::u16string& nick) {
    event(APPL_START, APPL_CHAT_NUMBER);
    ASSERT_EQ(appl_current(), APPL_CHAT_NUMBER);
    type(number);
    ASSERT_EQ(appl_current(), APPL_CHAT_NICK);
    ASSERT_TRUE(editor_is_open());
    put(editor_text_get(), nick);
    event(EDITOR_EVENT_COMPLETE, 1);
    ASSERT_EQ(appl_current(), APPL_CHAT_SCREEN);
  }
  // The line typed and sent; the centre asked when the SIM's set has none.
  void send_line(const std::u16string& line) {
    put(chat_line_text(), line);
    event(3054);
    ASSERT_EQ(appl_current(), APPL_MSG_SENDER);
    if (msg_sender_state() == 6) type("+7090512");
  }
  static std::u16string history() { return u16(chat_history_text()); }
  static std::vector<std::uint16_t> option_events() {
    std::vector<std::uint16_t> out;
    for (std::uint8_t n = 1;; ++n) {
      const DynMenuItem* i = menu_dyn_item_get(35, n);
      if (i == nullptr) return out;
      out.push_back(i->event);
    }
  }
};

TEST(ChatHistory, InsertTable) {
  struct Case {
    std::u16string before;
    std::u16string text;
    std::uint8_t form;
    std::size_t room;  // characters, the end among them
    std::u16string after;
  };
  const Case cases[] = {
      {u"", u"hi", CHAT_RECEIVED, 20, u">hi\n"},
      {u">hi\n", u"Bob: yo", CHAT_SENT, 20, u"<Bob: yo\n>hi\n"},
      {u"hello", u"Bob", CHAT_PREFIX, 20, u"Bob: hello"},
      // Full: the oldest text falls off the end, the end character stays.
      {u">abc\n>def\n", u"xyz", CHAT_RECEIVED, 12, u">xyz\n>abc\n>"},
      {u">abc\n", u"0123456789", CHAT_SENT, 8, u"<012345"},
      {u"", u"", CHAT_RECEIVED, 1, u""},
  };
  for (const Case& c : cases) {
    std::vector<Ucs2Char> buffer(c.room, 0x7777);
    put(buffer.data(), c.before.substr(0, c.room - 1));
    const std::vector<Ucs2Char> text(c.text.begin(), c.text.end() + 1);
    chat_history_insert(buffer.data(), text.data(), c.room * sizeof(Ucs2Char), c.form);
    EXPECT_EQ(u16(buffer.data()), c.after) << "inserting " << c.text.size() << " characters into room " << c.room;
    EXPECT_EQ(buffer[c.room - 1], 0);
  }
  // The history's own bound: 600 characters and the end, however many lines arrive.
  std::vector<Ucs2Char> h(CHAT_HISTORY_CHARS + 1, 0);
  h[CHAT_HISTORY_CHARS] = 0x7777;
  const std::u16string line(100, u'x');
  const std::vector<Ucs2Char> t(line.begin(), line.end() + 1);
  for (int i = 0; i < 9; ++i) chat_history_insert(h.data(), t.data(), CHAT_HISTORY_CHARS * sizeof(Ucs2Char), CHAT_SENT);
  EXPECT_EQ(u16(h.data()).size(), CHAT_HISTORY_BYTES / 2);
  EXPECT_EQ(h[CHAT_HISTORY_CHARS], 0x7777) << "nothing written past the history";
}

TEST_F(Chat, PartnerTextJoinsTheHistoryAndIsNotStored) {
  open_chat("+4912345678", u"Bob");
  EXPECT_STREQ(chat_partner_number(), "+4912345678");
  const std::uint8_t before = used_slots();
  deliver(received("hi there", "+4912345678"));
  EXPECT_EQ(used_slots(), before) << "a chat reply is not stored";
  EXPECT_EQ(history(), u">hi there\n");
  EXPECT_TRUE(seen_event(400)) << "the chat alert";
  EXPECT_TRUE(editor_is_open()) << "the history viewer";
  EXPECT_EQ(editor_descriptor_get()->window, WIN_CHAT_HISTORY);
  // Another number's text takes the usual road.
  deliver(received("not for chat", "+4999999999"));
  EXPECT_EQ(used_slots(), before + 1);
  EXPECT_EQ(history(), u">hi there\n");
  event(APPL_LEAVE_REQ);
  EXPECT_EQ(chat_partner_number(), nullptr);
  deliver(received("after the chat", "+4912345678"));
  EXPECT_EQ(used_slots(), before + 2) << "with no chat open the partner's texts are stored";
}

TEST_F(Chat, LineGoesOutWithTheNicknamePrefixAndJoinsTheHistory) {
  struct Case {
    std::u16string nick, line;
    std::uint8_t dcs;
    std::vector<std::uint8_t> ud;
  };
  const Case cases[] = {
      {u"Bob", u"hello", 0x00, pack("Bob: hello")},
      // A nickname outside the GSM alphabet makes the whole line UCS-2 (the submit record keeps
      // its characters low byte first; tests/sms/sms_records.py swaps them for the air).
      {u"\u0416", u"ok", 0x08, {0x16, 0x04, ':', 0x00, ' ', 0x00, 'o', 0x00, 'k', 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    submitted.clear();
    open_chat("+4912345678", c.nick);
    send_line(c.line);
    ASSERT_EQ(submitted.size(), 1u);
    const auto& r = submitted[0];
    char number[SMS_ADDRESS_TEXT] = {};
    sms_tp_address_to_text(r.data() + SUBMIT_DA, number);
    EXPECT_STREQ(number, "+4912345678");
    EXPECT_EQ(r[SUBMIT_DCS], c.dcs);
    const std::size_t octets = c.dcs == 0 ? (r[SUBMIT_UDL] * 7u + 7u) / 8u : r[SUBMIT_UDL];
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + SUBMIT_UD, r.begin() + SUBMIT_UD + octets), c.ud);
    network_accepts();
    ASSERT_EQ(appl_current(), APPL_CHAT_SCREEN);
    const std::u16string sent = u"<" + c.nick + u": " + c.line + u"\n";
    EXPECT_EQ(history().substr(0, sent.size()), sent);
    EXPECT_EQ(u16(chat_line_text()), u"") << "the line is emptied once sent";
    event(APPL_LEAVE_REQ);
  }
  // The nickname is kept in its setting: 38 bytes, little-endian characters.
  const std::vector<std::uint8_t> want = [] {
    std::vector<std::uint8_t> v(CHAT_NICK_BYTES, 0);
    v[0] = 0x16, v[1] = 0x04;
    return v;
  }();
  EXPECT_EQ(settings()[CHAT_NICK_SETTING], want);
}

TEST_F(Chat, TheNicknameComesFromItsSettingAndTheFactoryResetEmptiesIt) {
  std::vector<std::uint8_t> stored(CHAT_NICK_BYTES, 0);
  stored[0] = 'A', stored[2] = 'l', stored[4] = 'i';
  settings()[CHAT_NICK_SETTING] = stored;
  EXPECT_EQ(u16(chat_nickname_get()), u"Ali");
  chat_nickname_reset();
  EXPECT_EQ(settings()[CHAT_NICK_SETTING], std::vector<std::uint8_t>(CHAT_NICK_BYTES, 0));
  EXPECT_EQ(u16(chat_nickname_get()), u"");
  // A never-written setting (erased EEPROM) is an empty nickname too.
  chat_reset();
  settings()[CHAT_NICK_SETTING] = std::vector<std::uint8_t>(CHAT_NICK_BYTES, 0xFF);
  EXPECT_EQ(u16(chat_nickname_get()), u"");
}

TEST_F(Chat, AFailedSendLeavesTheLineWithoutThePrefix) {
  open_chat("+4912345678", u"Bob");
  send_line(u"again");
  ASSERT_EQ(submitted.size(), 1u);
  network_refuses({1, 21, 0, 0, 0});
  ASSERT_EQ(appl_current(), APPL_CHAT_SCREEN);
  EXPECT_EQ(u16(chat_line_text()), u"again");
  EXPECT_EQ(history(), u"");
  ASSERT_TRUE(editor_is_open());
  EXPECT_EQ(editor_descriptor_get()->window, WIN_CHAT_WRITE);
  // Sent the second time, the prefix is there once.
  send_line(u16(chat_line_text()));
  network_accepts();
  EXPECT_EQ(history(), u"<Bob: again\n");
}

TEST_F(Chat, WithoutTheParametersTheSenderAsksForTheCentre) {
  open_chat("+4912345678", u"Bob");
  // A parameter set without a centre, as before the SIM's answer.
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(SMS_PARAMS_RECORD));
  std::memset(p, 0, SMS_PARAMS_RECORD);
  p[0] = 1, p[1] = 0xFF;
  event(EV_SMS_PARAMS, reinterpret_cast<std::uintptr_t>(p));
  put(chat_line_text(), u"hi");
  event(3054);
  ASSERT_EQ(appl_current(), APPL_MSG_SENDER);
  EXPECT_EQ(msg_sender_state(), 6) << "the centre is asked";
  event(QUERY_EVENT_CLOSED);  // the user goes back: nothing is sent
  ASSERT_EQ(appl_current(), APPL_CHAT_SCREEN);
  EXPECT_TRUE(submitted.empty());
  EXPECT_EQ(u16(chat_line_text()), u"hi");
  EXPECT_EQ(history(), u"");
  event(3054);
  ASSERT_EQ(msg_sender_state(), 6);
  type("+7090512");
  ASSERT_EQ(submitted.size(), 1u);
  char centre[SMS_ADDRESS_TEXT] = {};
  sms_sc_address_to_text(submitted[0].data() + SUBMIT_SC, centre);
  EXPECT_STREQ(centre, "+7090512");
}

TEST_F(Chat, HistoryComesBackOnlyForTheSamePartner) {
  open_chat("+4912345678", u"Bob");
  deliver(received("first", "+4912345678"));
  event(APPL_LEAVE_REQ);
  // The records as they leave the process: the partner's address, then the marked text.
  ASSERT_EQ(store()[CHAT_GROUP * 100 + 0].size(), CHAT_PARTNER_RECORD);
  std::array<std::uint8_t, CHAT_ADDRESS> address{};
  gsm_address_encode("+4912345678", address.data());
  EXPECT_TRUE(std::equal(address.begin(), address.end(), store()[CHAT_GROUP * 100].begin()));
  const auto& h = store()[CHAT_GROUP * 100 + 1];
  ASSERT_EQ(h.size(), CHAT_HISTORY_RECORD);
  EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.begin() + 16),
            (std::vector<std::uint8_t>{4, 255, '>', 0, 'f', 0, 'i', 0, 'r', 0, 's', 0, 't', 0, 10, 0}));
  EXPECT_EQ(h[16], 0);

  open_chat("+4912345678", u"Bob");
  EXPECT_EQ(history(), u">first\n");
  event(APPL_LEAVE_REQ);
  open_chat("+4955555555", u"Bob");
  EXPECT_EQ(history(), u"") << "another partner starts empty";
  event(APPL_LEAVE_REQ);
  open_chat("+4912345678", u"Bob");
  EXPECT_EQ(history(), u"") << "the other partner's chat overwrote it";
}

TEST_F(Chat, OptionsOfferTheHistoryOnlyWhenThereIsOne) {
  open_chat("+4912345678", u"Bob");
  event(EDITOR_EVENT_COMPLETE);
  // 1780: the text editor's own entry (the dictionaries) after the short texts.
  EXPECT_EQ(option_events(), (std::vector<std::uint16_t>{3054, 6574, 6410, 1780, 3059, 3056, 3057}));
  event(904);
  deliver(received("hi", "+4912345678"));
  event(3052);  // the viewer ends: back to the editor
  ASSERT_EQ(editor_descriptor_get()->window, WIN_CHAT_WRITE);
  event(EDITOR_EVENT_COMPLETE);
  EXPECT_EQ(option_events(), (std::vector<std::uint16_t>{3054, 6574, 6410, 1780, 3058, 3059, 3056, 3057}));
}

TEST_F(Chat, AReplyWhileTheChatIsCoveredStillReachesTheHistory) {
  open_chat("+4912345678", u"Bob");
  event(EDITOR_EVENT_COMPLETE);
  event(6574);  // pick a template: the list covers the chat
  ASSERT_EQ(appl_current(), APPL_TEMPLATE_LIST);
  seen.clear();
  deliver(received("while away", "+4912345678"));
  EXPECT_EQ(appl_current(), APPL_TEMPLATE_LIST);
  EXPECT_EQ(history(), u">while away\n");
  EXPECT_TRUE(seen_event(400));
}

// Too long: a warning, and the line cut to leave room for a nickname of 18 characters (the
// editor, which keeps room for the prefix itself, agrees with the line afterwards).
TEST_F(Chat, ATooLongLineIsCutToLeaveRoomForTheNickname) {
  open_chat("+4912345678", u"Bob");
  ASSERT_TRUE(editor_is_open());
  ASSERT_EQ(editor_text_get(), chat_line_text()) << "the editor works on the chat's line";
  const std::u16string line(155, u'c');
  put(chat_line_text(), line);
  event(1796);
  EXPECT_TRUE(note_up(NOTE_WARNING, 413));
  const std::u16string now = u16(chat_line_text());
  EXPECT_LE(now.size(), CHAT_LINE_CHARS - CHAT_NICK_CHARS);
  EXPECT_GE(now.size(), 100u);
  EXPECT_EQ(now, line.substr(0, now.size()));
  ASSERT_TRUE(editor_is_open());
  EXPECT_EQ(editor_length_get(), now.size());
}

TEST_F(Chat, ChatFromTheReaderTakesTheSenderAsPartner) {
  deliver(received("ping", "+4977777777"));
  event(APPL_START, APPL_MSG_INBOX);
  event(3140, 1);
  ASSERT_EQ(appl_current(), APPL_MSG_READER);
  event(3060);
  ASSERT_EQ(appl_current(), APPL_CHAT_NICK);
  event(EDITOR_EVENT_COMPLETE);
  ASSERT_EQ(appl_current(), APPL_CHAT_SCREEN);
  EXPECT_STREQ(chat_partner_number(), "+4977777777");
}

// The power-up round hands 1506 to every application: the chat empties its line and passes
// the event on, so that the round goes on to the next application.
TEST_F(Chat, ThePowerUpStepEmptiesTheLineAndIsPassedOn) {
  Ucs2Char* line = chat_line_text();
  line[0] = 'h', line[1] = 'i', line[2] = 0;
  EXPECT_EQ(chat_appl(1506), 1506);
  EXPECT_EQ(u16(chat_line_text()), u"");
}

}  // namespace
