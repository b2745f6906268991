// The lists, reader, arrival and flash screens, and the templates, on the real SMS server.
#include <map>

#include "mmi/apps/messages/msg_app_fixture.h"
#include "mmi/apps/messages/msg_arrival.h"
#include "mmi/apps/messages/msg_editor.h"
#include "mmi/apps/messages/msg_lists.h"
#include "mmi/apps/messages/msg_reader.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_templates.h"

namespace {

using msg_test::MsgApp;
using msg_test::submitted;
using msg_test::text;
using msg_test::u16;

// A reference packer: septets after `fill` zero bits, least significant bit first.
std::vector<std::uint8_t> pack(const std::string& septets, unsigned fill = 0) {
  // The size rounds up to whole octets: one fill bit and three septets make 22 bits, so (1 + 21 +
  // 7) / 8 gives 3. The buffer starts at zero because the loop below only sets bits and never
  // clears one.
  std::vector<std::uint8_t> out((fill + septets.size() * 7 + 7) / 8, 0);
  unsigned bit = fill;
  for (unsigned char s : septets)
    for (int b = 0; b < 7; ++b, ++bit)
      if (s >> b & 1) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  return out;
}

// A received record: 7-bit text (letters and digits are the same in GSM), optionally a part.
std::vector<std::uint8_t> received(const std::string& t, const char* sender = "+4912345678", std::uint8_t total = 0,
                                   std::uint8_t sequence = 0, std::uint8_t dcs = 0, std::uint8_t reference = 9) {
  // Field positions in the record, as filled below: service centre address from 3, first octet 15,
  // coding scheme 17, user data length 18, sender 19, time stamp 31, user data 38. The text has to
  // fit in what is left from octet 38 on, as the final copy takes the whole of it.
  std::vector<std::uint8_t> r(SMS_RECORD_SIZE, 0);
  sms_text_to_sc_address("+7090512", r.data() + 3);
  r[15] = 0x04;
  r[17] = dcs;
  gsm_address_encode(sender, r.data() + 19);
  // Stamp digits are stored with the low decimal digit in the high half of the octet, so 0x70
  // reads as 07. Records built here share one stamp, so time can't tell them apart.
  const std::uint8_t stamp[7] = {0x62, 0x70, 0x62, 0x90, 0x33, 0x03, 0};
  std::memcpy(r.data() + 31, stamp, 7);
  std::vector<std::uint8_t> ud;
  unsigned udl = 0;
  if (total != 0) {
    // The header is six octets: its own length 5, element 0 of length 3, then reference, total and
    // sequence. The flag in the first octet has to go with it, or the header would be read as
    // text.
    r[15] |= SMS_TP_UDHI;
    ud = {5, 0, 3, reference, total, sequence};
  }
  // These two bits pick 8-bit data, so 0x04, 0x14 and 0xF4 come here while 0x00 and 0x10 are
  // packed as septets. The length then counts octets, header included.
  if ((dcs & 0x0C) == 0x04) {
    ud.insert(ud.end(), t.begin(), t.end());
    udl = static_cast<unsigned>(ud.size());
  } else {
    // Six header octets are 48 bits, and one fill bit brings the text to bit 49, the start of the
    // eighth septet. The header therefore counts as 7 septets in the length: a part "AAA" gets 7 +
    // 3 = 10.
    const auto p = pack(t, total != 0 ? 1 : 0);
    std::vector<std::uint8_t> merged(ud.size() + p.size(), 0);
    std::copy(ud.begin(), ud.end(), merged.begin());
    for (std::size_t i = 0; i < p.size(); ++i) merged[ud.size() + i] |= p[i];
    ud = merged;
    udl = (total != 0 ? 7 : 0) + static_cast<unsigned>(t.size());
  }
  r[18] = static_cast<std::uint8_t>(udl);
  std::memcpy(r.data() + 38, ud.data(), ud.size());
  return r;
}

// The texts of the open list's entries.
std::vector<std::u16string> list_texts(std::uint8_t menu) {
  // Entries are numbered from 1, and the first missing one ends the walk, so an empty list gives
  // an empty vector.
  std::vector<std::u16string> out;
  for (std::uint8_t n = 1;; ++n) {
    const DynMenuItem* i = menu_dyn_item_get(menu, n);
    if (i == nullptr) break;
    out.push_back(u16(static_cast<const Ucs2Char*>(text_resolve(i->data, LANG_FALLBACK, true))));
  }
  return out;
}

std::u16string softnote_text(std::uint8_t type) {
  const auto* ref = static_cast<const std::uint8_t*>(Softnotes.slot[type].data);
  if (ref == nullptr) return u"";
  return u16(static_cast<const Ucs2Char*>(text_resolve(ref, LANG_FALLBACK, true)));
}

// The fixture puts its own phone book, record store and alert tone behind the hooks of the message
// code. The state they use lives in function statics, so the lambdas need no captures, but it also
// outlives a test; SetUp therefore has to clear it.
class MsgScreens : public MsgApp {
 protected:
  void SetUp() override {
    MsgApp::SetUp();
    static const Ucs2Char kAnn[] = {'A', 'n', 'n', 0};
    MsgNameHooks names;
    names.pb_name_by_number = [](const char* n) { return std::strcmp(n, "+4911111") == 0 ? kAnn : nullptr; };
    msg_name_hooks_set(names);
    MsgHooks h;
    h.group_read = [](std::uint8_t g, std::uint16_t i, std::uint8_t* out, std::size_t n) {
      // Group and index make one key, so group 2, index 5 is 205; indexes from 100 up would run
      // into the next group. A record that is absent or shorter than the length asked for is
      // reported as a failed read.
      auto it = records().find(g * 100 + i);
      if (it == records().end() || it->second.size() < n) return false;
      std::memcpy(out, it->second.data(), n);
      return true;
    };
    h.group_write = [](std::uint8_t g, std::uint16_t i, const std::uint8_t* in, std::size_t n) {
      records()[g * 100 + i].assign(in, in + n);
      return true;
    };
    h.alert_tone = [] { ++alerts(); };
    msg_hooks_set(h);
    records().clear();
    alerts() = 0;
  }
  static std::map<int, std::vector<std::uint8_t>>& records() {
    static std::map<int, std::vector<std::uint8_t>> r;
    return r;
  }
  static int& alerts() {
    static int n = 0;
    return n;
  }
  // A failed ASSERT in this helper returns from the helper alone; the calling test runs on.
  void open_inbox() {
    event(APPL_START, APPL_MSG_INBOX);
    ASSERT_EQ(appl_current(), APPL_MSG_INBOX);
  }
  // Reads location's message through the reader as the list would open it.
  void read_item(std::uint8_t position) { event(3140, position); }
};

TEST_F(MsgScreens, InboxListsUnreadFirstAndAReportByItsText) {
  deliver(received("first", "+4911111"));
  deliver(received("second", "5552222"));
  deliver(received("third", "5553333"));
  // The first one is read.
  open_inbox();
  read_item(1);
  EXPECT_EQ(appl_current(), APPL_MSG_READER);
  EXPECT_EQ(u16(msg_reader_text()).substr(0, 5), u"first");
  event(APPL_LEAVE_REQ);
  event(APPL_START, APPL_MSG_OUTBOX);
  event(APPL_START, APPL_MSG_INBOX);
  EXPECT_EQ(list_texts(MSG_MENU_LIST), (std::vector<std::u16string>{u"5552222", u"5553333", u"Ann"}));
  const DynMenuItem* first = menu_dyn_item_get(MSG_MENU_LIST, 1);
  const DynMenuItem* last = menu_dyn_item_get(MSG_MENU_LIST, 3);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(first->icon, ICON_UNREAD);
  EXPECT_EQ(last->icon, ICON_READ);
}

// At MMI start the server stores nothing until the SIM's message store has been scanned; the
// SIM's being ready opens it, and the SIM's start goes on to the others.
TEST_F(MsgScreens, TheMessageStoreOpensWhenTheSimIsReady) {
  // Starting the client again takes the server back to the time before its scan. The pump shows
  // that waiting isn't enough: the capacity stays 0 until the router call.
  sms_client_init();
  pump();
  EXPECT_FALSE(sms_client_ready());
  EXPECT_EQ(sms_capacity(), 0);
  EXPECT_FALSE(messages_router_call("sim_ready_setup", 0, 0, 0));
  pump();
  EXPECT_TRUE(sms_client_ready());
  EXPECT_EQ(sms_capacity(), sim_field::SMS_SLOTS);
  const std::uint8_t before = used_slots();
  deliver(received("stored now"));
  EXPECT_EQ(used_slots(), before + 1);
  EXPECT_EQ(softnote_text(SOFTNOTE_SMS_RECEIVED), text(1395));
}

TEST_F(MsgScreens, ArrivalSetsTheSoftNoteWithTheUnreadCount) {
  deliver(received("one"));
  EXPECT_EQ(softnote_text(SOFTNOTE_SMS_RECEIVED), text(1395));
  deliver(received("two"));
  deliver(received("three"));
  EXPECT_EQ(softnote_text(SOFTNOTE_SMS_RECEIVED), u"3 messages received");
  EXPECT_EQ(alerts(), 3);
  EXPECT_EQ(StatusArea.slots.size() > 0, true);
}

TEST_F(MsgScreens, ThreePartsOutOfOrderJoinAndAMissingPartIsMarked) {
  deliver(received("CCC", "5551234", 3, 3));
  EXPECT_EQ(softnote_text(SOFTNOTE_SMS_RECEIVED), u"") << "an incomplete message is not announced";
  deliver(received("AAA", "5551234", 3, 1));
  deliver(received("BBB", "5551234", 3, 2));
  EXPECT_EQ(softnote_text(SOFTNOTE_SMS_RECEIVED), text(1395));
  open_inbox();
  EXPECT_EQ(msg_list_count(), 1u) << "one item for the message";
  read_item(1);
  // The heading "Part 1 of 3" is 11 characters and the form feed the twelfth, so the text begins
  // at index 12 and the 16 characters compared end with the first B. The parts follow each other
  // with nothing in between.
  EXPECT_EQ(u16(msg_reader_text()).substr(0, 16), u"Part 1 of 3\fAAAB");
  EXPECT_EQ(u16(msg_reader_text()).find(u"AAABBBCCC"), 12u);
  event(APPL_LEAVE_REQ);
  // Two parts of another message: the middle one missing.
  deliver(received("XXX", "5559999", 3, 1, 0, 4));
  deliver(received("ZZZ", "5559999", 3, 3, 0, 4));
  MessageRecord r;
  SmsReassembly parts;
  const auto& index = sms_index_table_get();
  std::vector<std::uint8_t*> slots;
  for (std::uint8_t l = 1; l <= 30; ++l) {
    // Index entry l - 1 belongs to location l. An entry with a clear low bit is free, and
    // SMS_NO_CONCAT at octet 35 marks a message that isn't part of a set; both are passed over.
    if ((index[l - 1][0] & 1) == 0 || index[l - 1][35] == SMS_NO_CONCAT) continue;
    char number[SMS_ADDRESS_TEXT];
    sms_tp_address_to_text(index[l - 1].data() + 16, number);
    if (std::strcmp(number, "5559999") != 0) continue;
    // The reassembly works on heap copies of the slots, with the location written into octet 3.
    // They are freed at the end of the test, after the body text has been built from them.
    auto* s = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SLOT_RECORD));
    std::memcpy(s, slot(l), SMS_SLOT_RECORD);
    s[3] = l;
    sms_concat_part_add(parts, s);
    slots.push_back(s);
  }
  msg_record_from_parts(r, parts);
  std::array<Ucs2Char, MSG_BODY_CHARS + 1> body{};
  msg_body_text(body.data(), r, MSG_FORM_DISPLAY);
  EXPECT_EQ(u16(body.data()), u"XXX\f" + text(1422) + u"\fZZZ");
  for (auto* s : slots) os_mem_free(s);
}

TEST_F(MsgScreens, DataMessagesOfferNoReplyChatOrEdit) {
  deliver(received("\x01\x02 call 5551234", "5554444", 0, 0, 0x04));
  open_inbox();
  read_item(1);
  std::array<std::uint16_t, 12> events{};
  const std::size_t n = options_menu_events(events.data(), events.size());
  const std::vector<std::uint16_t> got(events.begin(), events.begin() + n);
  // The order counts as well as the set. Compared with the plain message below, 3123, 3060, 3127
  // and 3153 are missing; 3123 is the event that opens the reply editor.
  EXPECT_EQ(got, (std::vector<std::uint16_t>{3124, 3125, 6865, 6864, 3121}));
  event(APPL_LEAVE_REQ);
  deliver(received("plain"));
  open_inbox();
  read_item(1);
  const std::size_t m = options_menu_events(events.data(), events.size());
  EXPECT_EQ(std::vector<std::uint16_t>(events.begin(), events.begin() + m),
            (std::vector<std::uint16_t>{3123, 3125, 3060, 3127, 3124, 6865, 6864, 3121, 3153}));
}

TEST_F(MsgScreens, DeleteAsksInTheMessagesOwnWords) {
  deliver(received("bye"));
  open_inbox();
  read_item(1);
  event(3125);
  ASSERT_TRUE(query_is_open());
  EXPECT_EQ(u16(static_cast<const Ucs2Char*>(text_resolve(query_descriptor_get()->prompt, LANG_FALLBACK, true))),
            u"Delete message?");
}

TEST_F(MsgScreens, ReplyTypedAndSentGoesToTheSender) {
  deliver(received("ping", "+4912345678"));
  open_inbox();
  read_item(1);
  event(3123);
  ASSERT_EQ(appl_current(), APPL_MSG_EDITOR);
  static const Ucs2Char kPong[] = {'p', 'o', 'n', 'g', 0};
  msg_editor_text_set(kPong);
  event(3121);
  ASSERT_EQ(appl_current(), APPL_MSG_SENDER);
  // State 5 is the number query and 6 the centre query; the sender skips the latter when it
  // already knows the centre, hence the condition. The number is copied into a string first
  // because msg_sender_number points into the very buffer the query edits.
  if (msg_sender_state() == 5) type(std::string(msg_sender_number()).c_str());
  if (msg_sender_state() == 6) type("+7090512");
  ASSERT_EQ(submitted.size(), 1u);
  char number[SMS_ADDRESS_TEXT] = {};
  sms_tp_address_to_text(submitted[0].data() + SUBMIT_DA, number);
  EXPECT_STREQ(number, "+4912345678");
  EXPECT_EQ(submitted[0][SUBMIT_UDL], 4);
  network_accepts();
  EXPECT_EQ(appl_current(), APPL_MSG_READER) << "the editor closes after a sending";
}

TEST_F(MsgScreens, DeletingTheReadFolderKeepsUnreadAndSent) {
  deliver(received("read me"));
  deliver(received("keep unread"));
  open_inbox();
  read_item(2);  // the oldest is read now
  event(APPL_LEAVE_REQ);
  static const Ucs2Char kDraft[] = {'d', 'r', 'a', 'f', 't', 0};
  sms_send_text(kDraft, 0);
  pump();
  const std::uint8_t before = used_slots();
  ASSERT_EQ(before, 3);
  event(APPL_START, APPL_MSG_FOLDER_DELETE);
  // The argument 2 picks the folder, and the completed query then confirms the deletion; one of
  // the three used locations becomes free.
  event(3090, 2);
  event(QUERY_EVENT_COMPLETE);
  EXPECT_EQ(used_slots(), 2);
  EXPECT_TRUE(note_up(NOTE_DONE, 1396));
  int unread = 0, unsent = 0;
  for (std::uint8_t l = 1; l <= 30; ++l) {
    if ((slot(l)[0] & 1) == 0) continue;
    unread += slot(l)[0] == 3;
    unsent += slot(l)[0] == 7;
  }
  EXPECT_EQ(unread, 1);
  EXPECT_EQ(unsent, 1);
}

TEST_F(MsgScreens, FlashMessageShowsAtOnceAndIsStoredOnlyWhenSaved) {
  const std::uint8_t before = used_slots();
  deliver(received("flash!", "5550000", 0, 0, 0x10));
  EXPECT_EQ(used_slots(), before) << "a class-0 message is not stored";
  ASSERT_NE(msg_flash_record(), nullptr);
  EXPECT_EQ(softnote_text(SOFTNOTE_SMS_CLASS0), u"flash!");
  event(APPL_START, APPL_MSG_FLASH);
  ASSERT_EQ(appl_current(), APPL_MSG_FLASH);
  event(3126);
  EXPECT_EQ(used_slots(), before + 1);
  EXPECT_TRUE(note_up(NOTE_INFO, 1446));
  EXPECT_EQ(msg_flash_record(), nullptr);
  // 8-bit data shows text 1469 in its note.
  for (std::uint8_t dcs : {0xF4, 0x14}) {
    // 0xF4 and 0x14 both mean 8-bit data of class 0, written in two different coding groups, so
    // the note must not depend on one exact octet.
    deliver(received("\x01\x02", "5550000", 0, 0, dcs));
    EXPECT_EQ(softnote_text(SOFTNOTE_SMS_CLASS0), text(1469)) << int(dcs);
  }
  EXPECT_EQ(used_slots(), before + 1);
}

// The icon follows the server's own storage summaries: its start-up scan, each arrival, a read
// and a delete.
TEST_F(MsgScreens, TheMessageIconFollowsTheServersSummary) {
  enum Icon { kGone, kSteady, kBlinking };
  const auto icon = [] {
    for (const auto& s : StatusArea.slots)
      if (s.kind == STATUS_ITEM_MESSAGE) return s.flag != 0 ? kBlinking : kSteady;
    return kGone;
  };
  ASSERT_EQ(sms_capacity(), 30);
  EXPECT_EQ(icon(), kGone) << "an empty store after the start-up scan";
  deliver(received("one"));
  EXPECT_EQ(icon(), kSteady) << "one unread message";
  open_inbox();
  read_item(1);
  EXPECT_EQ(icon(), kGone) << "the only message read";
  event(APPL_LEAVE_REQ);
  event(APPL_LEAVE_REQ);
  for (int n = 2; n <= 30; ++n) deliver(received("m" + std::to_string(n)));
  ASSERT_EQ(used_slots(), 30);
  EXPECT_EQ(icon(), kBlinking) << "every location in use";
  open_inbox();
  read_item(1);
  event(3125);
  ASSERT_TRUE(query_is_open());
  event(QUERY_EVENT_COMPLETE);
  ASSERT_EQ(used_slots(), 29);
  EXPECT_EQ(icon(), kSteady) << "one location free, messages unread";
}

// The summary's layout on its own: {hint, 0, locations, 0, 0, used, unread}.
TEST_F(MsgScreens, TheMessageIconReadsTheSummarysLocationsUsedAndUnread) {
  struct Case {
    std::uint8_t summary[7];
    bool shown;
    std::uint8_t blinking;
  };
  // The icon blinks when used equals locations, stays steady when something is unread and there is
  // room, and is absent otherwise. With no locations at all, 0 used of 0 must not count as full.
  const Case cases[] = {
      {{1, 0, 30, 0, 0, 0, 0}, false, 0},     // the hint of 1 is no capacity
      {{1, 0, 30, 0, 0, 30, 0}, true, 1},     // full with nothing unread still blinks
      {{1, 0, 30, 0, 0, 29, 2}, true, 0},     // room left, unread
      {{10, 0, 30, 0, 0, 10, 0}, false, 0},   // a hint equal to the used count is no capacity either
      {{1, 0, 0, 0, 0, 0, 0}, false, 0},      // no store (the failed scan's empty summary)
  };
  for (const Case& c : cases) {
    // Each case starts from an empty status area, or an icon left by the case before would pass
    // for this one's.
    status_reset();
    msg_memory_status_show(c.summary);
    bool shown = false;
    std::uint8_t flag = 0;
    for (const auto& s : StatusArea.slots)
      if (s.kind == STATUS_ITEM_MESSAGE) shown = true, flag = s.flag;
    EXPECT_EQ(shown, c.shown) << int(c.summary[0]) << "/" << int(c.summary[2]) << "/" << int(c.summary[5]);
    if (shown) {
      EXPECT_EQ(flag, c.blinking) << int(c.summary[2]) << "/" << int(c.summary[5]);
    }
  }
}

TEST_F(MsgScreens, TemplatesFactoryTextsErasePcWrite) {
  Ucs2Char* t = template_text_get(3);
  EXPECT_EQ(u16(t), text(1453));
  os_mem_free(t);
  static const Ucs2Char kMine[] = {'m', 'i', 'n', 'e', 0};
  ASSERT_TRUE(template_text_set(3, {const_cast<Ucs2Char*>(kMine), 3}));
  t = template_text_get(3);
  EXPECT_EQ(u16(t), u"mine");
  os_mem_free(t);
  // Erasing a template brings its factory text back instead of leaving it empty.
  template_erase(3);
  t = template_text_get(3);
  EXPECT_EQ(u16(t), text(1453));
  os_mem_free(t);
  EXPECT_EQ(template_text_get(8), nullptr);
  EXPECT_FALSE(template_text_set(8, {const_cast<Ucs2Char*>(kMine), 8}));
  // A PC write of 200 bytes stores 140.
  auto* e = static_cast<PcTextEntry*>(os_mem_alloc(sizeof(PcTextEntry)));
  auto* bytes = static_cast<std::uint8_t*>(os_mem_alloc(200));
  // The text is 100 letters of two octets each, high octet first, so the even positions are 0.
  for (int i = 0; i < 200; ++i) bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 'a' + (i / 2) % 26);
  *e = {bytes, 1, 200};
  template_pc_write(0, e);
  const auto& r = records()[TEMPLATE_GROUP * 100 + 0];
  ASSERT_EQ(r.size(), TEMPLATE_RECORD);
  // The record begins with its length in octets, high octet first. 140 octets are 70 characters,
  // which the reading below confirms.
  EXPECT_EQ(r[0] << 8 | r[1], 140);
  t = template_text_get(0);
  EXPECT_EQ(u16(t).size(), 70u);
  os_mem_free(t);
  // Short texts: their own factory texts and a 14-byte cut.
  t = short_text_get(0);
  EXPECT_EQ(u16(t), text(375));
  os_mem_free(t);
}

}  // namespace
