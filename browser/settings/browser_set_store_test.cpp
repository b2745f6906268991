/*
 * Runs the connection-set store, and the queries layered over it, on the PMM that PmmFixture
 * provides. SetUp() writes the factory sets first, so a test body starts with five filled sets and
 * set 0 active. The bodies then change records through the store's writers, or damage them with
 * raw record calls, and check the outcome as typed records, as texts followed through their ids
 * and as stored bytes. The text helpers free the heap strings that the readers hand out, so a body
 * compares plain C++ strings.
 */
#include "browser/settings/browser_set_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "browser/settings/browser_set_query.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// Builds the string without a null check because the reader answers a string to free even on an
// error. That lets a test ask for a missing id and look at both the empty text and the result in
// r.
std::u16string wide_text(std::uint16_t id, PmmResult* r = nullptr) {
  Ucs2Char* t = nullptr;
  const PmmResult rr = browser_set_text_read(&t, id);
  if (r) *r = rr;
  std::u16string s(reinterpret_cast<const char16_t*>(t));
  os_mem_free(t);
  return s;
}

// A failed read is reported with EXPECT, not ASSERT, because a fatal assertion can only be used in
// a function that returns void. The string is still built and freed afterwards.
std::string narrow_text(std::uint16_t id) {
  char* t = nullptr;
  EXPECT_EQ(browser_set_text_read_narrow(&t, id), PMM_OK);
  std::string s(t);
  os_mem_free(t);
  return s;
}

// Turns a null answer into "(none)", so a test can tell an unreadable page from a stored empty
// one, which gives "". The cast to char keeps only the low byte, enough for the ASCII pages used
// here.
std::string home_page() {
  Ucs2Char* t = browser_settings::browser_set_home_page_get();
  if (!t) return "(none)";
  std::string s;
  for (const Ucs2Char* p = t; *p; ++p) s.push_back(static_cast<char>(*p));
  os_mem_free(t);
  return s;
}

// The base set-up comes first, since browser_set_ensure() needs a PMM to write to. A fatal failure
// in SetUp() makes GoogleTest skip the test body, so no body runs on half-written sets.
class BrowserSetStore : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    ASSERT_EQ(browser_set_ensure(), PMM_OK);
    drain();
  }
  // Takes the set by its number, so the answer does not depend on which set is active. The name is
  // found through name_id, as the set record holds no characters itself.
  std::string set_name(std::uint8_t set) {
    ConnectionSetRecord r;
    EXPECT_EQ(browser_set_read(&r, set), PMM_OK);
    return narrow_text(r.name_id);
  }
  // Replaces the whole index record, so the changed flag becomes 1 together with the new active
  // set.
  void activate(std::uint8_t set) { ASSERT_EQ(browser_set_index_write({1, set}), PMM_OK); }
  // Rewrites the text under its existing id. The set record needs no write, because its
  // home_page_id stays the same.
  void set_home(std::uint8_t set, const char* text) {
    ConnectionSetRecord r;
    ASSERT_EQ(browser_set_read(&r, set), PMM_OK);
    ASSERT_EQ(browser_set_text_write_const(text, r.home_page_id, BROWSER_SET_HOME_MAX), PMM_OK);
  }
};

// Every text slot of every record names a text record of its own, and the factory sets are
// as shipped: names, session modes, data calls with PAP, analogue, automatic speed, option 1,
// and no login.
TEST_F(BrowserSetStore, AFirstStartWritesTheFiveFactorySetsWithATextForEverySlot) {
  struct Expect {
    const char* name;
    std::uint8_t mode;
  };
  const Expect expect[BROWSER_SET_COUNT] = {{"Java DWL", 1}, {"Set 2", 0}, {"Set 3", 0}, {"Set 4", 0}, {"Set 5", 0}};
  // Starts at 9, which no set has, so a call that leaves the variable alone cannot pass for an
  // answer of 0.
  std::uint8_t active = 9;
  ASSERT_EQ(browser_set_active_get(&active), PMM_OK);
  EXPECT_EQ(active, 0);
  BrowserSetIndex index;
  ASSERT_EQ(browser_set_index_read(&index), PMM_OK);
  EXPECT_EQ(index.changed, 0);

  std::set<std::uint16_t> ids;
  // Checks two things about an id: its text can be read, and no earlier slot had it. insert()
  // reports false in second when the id is in the collection already, which means that two slots
  // share one record and editing one would change the other.
  auto own = [&](std::uint16_t id, const std::string& what) {
    PmmResult r;
    wide_text(id, &r);
    EXPECT_EQ(r, PMM_OK) << what << " names text " << id << ", which cannot be read";
    EXPECT_TRUE(ids.insert(id).second) << what << " shares text " << id;
  };
  for (std::uint8_t s = 0; s < BROWSER_SET_COUNT; ++s) {
    const std::string at = "set " + std::to_string(s);
    ConnectionSetRecord r;
    ASSERT_EQ(browser_set_read(&r, s), PMM_OK) << at;
    EXPECT_EQ(set_name(s), expect[s].name) << at;
    EXPECT_EQ(r.session_mode, expect[s].mode) << at;
    EXPECT_EQ(r.defined, 1) << at;
    EXPECT_EQ(r.security, 0) << at;
    // rfind with position 0 can only match at the start, so the result 0 means "begins with".
    EXPECT_EQ(narrow_text(r.home_page_id).rfind("http://", 0), 0u) << at;
    own(r.home_page_id, at + " home page");
    own(r.name_id, at + " name");
    for (std::uint8_t p = 0; p < BROWSER_SET_PROFILES; ++p) {
      const std::string pat = at + " profile " + std::to_string(p);
      BearerRecord b;
      ASSERT_EQ(browser_set_bearer_read(&b, s, p), PMM_OK) << pat;
      EXPECT_EQ(b.fresh, 0) << pat;
      EXPECT_EQ(b.bearer_type, BROWSER_BEARER_CSD) << pat;
      CsdSettings c;
      ASSERT_EQ(browser_set_csd_read(&c, s, p), PMM_OK) << pat;
      EXPECT_EQ(c.authentication, 0) << pat;
      EXPECT_EQ(c.call_type, 0) << pat;
      EXPECT_EQ(c.speed, 0) << pat;
      EXPECT_EQ(c.option, 1) << pat;
      EXPECT_EQ(narrow_text(c.ip_id).rfind("127.", 0), 0u) << pat << ": the gateway is on loopback";
      EXPECT_FALSE(narrow_text(c.dial_id).empty()) << pat;
      EXPECT_EQ(narrow_text(c.user_id), "") << pat;
      EXPECT_EQ(narrow_text(c.password_id), "") << pat << ": no password ships";
      for (std::uint16_t id : {c.ip_id, c.dial_id, c.user_id, c.password_id}) own(id, pat + " data call");
      Kind0Settings k;
      ASSERT_EQ(browser_set_kind0_read(&k, s, p), PMM_OK) << pat;
      own(k.first_id, pat + " kind 0");
      own(k.second_id, pat + " kind 0");
      UssdSettings u;
      ASSERT_EQ(browser_set_ussd_read(&u, s, p), PMM_OK) << pat;
      EXPECT_EQ(u.number_type, 0) << pat;
      for (std::uint16_t id : {u.number_id, u.ip_id, u.code_id}) own(id, pat + " USSD");
    }
  }
  // Records 2, 5, ... (kind 2) hold no text; all 100 texts of group 10 are in use.
  std::uint16_t count = 0;
  // A set has 2 texts of its own, and each of its 2 profiles has 4 for the data call, 2 for kind 0
  // and 3 for USSD. That makes 2 + 2 * 9 = 20 a set and 100 for five. Equality with ids.size()
  // also shows that no record exists without a slot naming it.
  ASSERT_EQ(pmm_record_count(BROWSER_SET_GROUP_TEXTS, &count), PMM_OK);
  EXPECT_EQ(count, ids.size());
  EXPECT_EQ(count, 100);
  // Every record carries the type byte 3 in front of its data.
  for (std::uint8_t g = BROWSER_SET_GROUP_INDEX; g <= BROWSER_SET_GROUP_TEXTS; ++g)
    for (const auto& [n, bytes] : group_contents(g)) {
      // Has to be fatal, because the next check reads bytes[0], which an empty record does not
      // have.
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(bytes[0], BROWSER_SET_RECORD_TYPE) << "group " << int(g) << " record " << n;
    }
}

// The cases fit two formulas. Kinds 0 to 2 lie at 3 * (2 * set + profile) + kind, so set 2,
// profile 1, kind 1 is 3 * 5 + 1 = 16. Kind 3 lies at 30 + 2 * set + profile, so set 4, profile 1
// is 39.
TEST_F(BrowserSetStore, ParameterRecordsAreNumberedAndSizedByKind) {
  struct Case {
    std::uint8_t set, profile, kind;
    std::uint16_t record;
    std::uint8_t size;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 4},   {0, 0, 1, 1, 12},  {0, 0, 2, 2, 1},   {0, 1, 0, 3, 4},  {4, 1, 2, 29, 1},
      {0, 0, 3, 30, 8},  {0, 1, 3, 31, 8},  {4, 1, 3, 39, 8},  {2, 1, 1, 16, 12}, {0, 0, 4, 40, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browser_set_field_index(c.set, c.profile, c.kind), c.record) << int(c.set) << "/" << int(c.profile);
    EXPECT_EQ(browser_set_field_kind(c.record), c.kind) << c.record;
    EXPECT_EQ(browser_set_field_size(c.kind), c.size);
    // Record 40 has a number and a size but is not stored, so only the lower ones are looked up.
    // The stored length is one more than the size because of the type byte.
    if (c.record < BROWSER_SET_FIELD_RECORDS) {
      EXPECT_EQ(read(BROWSER_SET_GROUP_FIELDS, c.record).size(), c.size + 1u) << c.record;
    }
  }
  // For 7, which is no kind, the expected size is the argument itself, not an error.
  EXPECT_EQ(browser_set_field_size(7), 7);
  std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
  EXPECT_NE(browser_set_field_read_at(b, 40), PMM_OK) << "kind 4 records are never made";
}

TEST_F(BrowserSetStore, SetAndProfile255FollowTheIndexAndTheSessionMode) {
  // Tell the two profiles of set 3 apart by their fresh flags.
  ASSERT_EQ(browser_set_bearer_write({0, 1}, 3, 0), PMM_OK);
  // The checks below tell the profiles apart by bearer type: 1 means that profile 0 was picked, 3
  // means profile 1.
  ASSERT_EQ(browser_set_bearer_write({1, 3}, 3, 1), PMM_OK);
  // Sets are numbered from 0 in the calls and from 1 in their names, so set 3 here is the "Set 4"
  // of the message below.
  activate(3);
  BearerRecord b;
  ASSERT_EQ(browser_set_bearer_read(&b, BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE), PMM_OK);
  EXPECT_EQ(b.bearer_type, 1) << "set 4 starts connectionless: profile 0";
  ConnectionSetRecord r;
  // Reads the record, changes one field and puts it back, so the text ids and the other flags
  // survive. Both calls use 255 and so reach set 3 through the index.
  ASSERT_EQ(browser_set_get(&r, BROWSER_SET_ACTIVE), PMM_OK);
  r.session_mode = 1;
  ASSERT_EQ(browser_set_put(r, BROWSER_SET_ACTIVE), PMM_OK);
  ASSERT_EQ(browser_set_bearer_read(&b, BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE), PMM_OK);
  EXPECT_EQ(b.bearer_type, 3) << "connection-oriented now: profile 1";
  EXPECT_EQ(browser_settings::browser_set_current_bearer_get(), 3);
  EXPECT_EQ(browser_settings::browser_set_session_mode_get(), 1);

  // Set numbers beyond the five and a damaged index are refused, never read past.
  EXPECT_EQ(browser_set_read(&r, 5), PMM_ERR_INDEX);
  EXPECT_EQ(browser_set_bearer_read(&b, 7, 0), PMM_ERR_INDEX);
  // Profile 2 must be refused by its own range. By the record formula it would give 2 * 1 + 2 = 4,
  // which exists but belongs to set 2.
  EXPECT_EQ(browser_set_bearer_read(&b, 1, 2), PMM_ERR_INDEX);
  // Uses the raw writer to store an active set of 9, a number beyond the five. The temporary array
  // lives until the end of the full expression, so its data() is valid during the call.
  ASSERT_EQ(browser_set_rec_write(BROWSER_SET_GROUP_INDEX, 0, std::array<std::uint8_t, 2>{0, 9}.data(), 2), PMM_OK);
  EXPECT_EQ(browser_set_get(&r, BROWSER_SET_ACTIVE), PMM_ERR_INDEX);
}

// An unreadable active set: the PMM error comes back from the accessors, the queries answer
// "nothing" and no buffer is left behind.
TEST_F(BrowserSetStore, AnUnreadableIndexGivesTheErrorAndTheQueriesTheirDefaults) {
  // Without record 0 of the index group the number 255 cannot be resolved, while the set records
  // themselves are still there.
  ASSERT_EQ(pmm_record_delete(BROWSER_SET_GROUP_INDEX, 0, nullptr), PMM_OK);
  drain();
  ConnectionSetRecord r;
  EXPECT_EQ(browser_set_get(&r, BROWSER_SET_ACTIVE), PMM_ERR_ABSENT);
  std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
  EXPECT_EQ(browser_set_field_read(b, BROWSER_SET_ACTIVE, 0, BROWSER_SET_KIND_CSD), PMM_ERR_ABSENT);
  EXPECT_EQ(browser_settings::browser_set_session_mode_get(), 0);
  EXPECT_FALSE(browser_settings::browser_set_secure_get());
  EXPECT_EQ(browser_settings::browser_set_current_bearer_get(), 0xFF);
  EXPECT_EQ(home_page(), "(none)");
  // Both start at 9, so the zeros checked below must have been written by the failing call.
  std::uint8_t read = 9, first = 9;
  EXPECT_EQ(browser_settings::browser_set_first_use(1, &read, &first), PMM_ERR_ABSENT);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(first, 0);
  WspBearerSettings w{};
  EXPECT_EQ(browser_settings::browser_set_bearer_address_fill(&w, 0), PMM_ERR_ABSENT);
  // A missing text reads as an error with an empty text to free.
  PmmResult rr;
  EXPECT_EQ(wide_text(200, &rr), u"");
  EXPECT_NE(rr, PMM_OK);
}

TEST_F(BrowserSetStore, TextsAreCutToTheirLimitAndNarrowedAtTheFirstWideCharacter) {
  ConnectionSetRecord r;
  ASSERT_EQ(browser_set_read(&r, 2), PMM_OK);
  struct Case {
    std::u16string text;
    std::u16string stored;
    std::string narrow;
  };
  // The first text has 25 characters and loses five, the second has exactly 20 and loses none. In
  // the fourth, the accented letter is 0xE9, or 233, so the narrow copy stops after "caf" while
  // the stored text stays whole.
  const Case cases[] = {
      {u"abcdefghijklmnopqrstuvwxy", u"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {u"exactly twenty chars", u"exactly twenty chars", "exactly twenty chars"},
      {u"", u"", ""},
      {u"caf\u00E9 set", u"caf\u00E9 set", "caf"},
      {u"\u20AC", u"\u20AC", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(browser_set_text_write(reinterpret_cast<const Ucs2Char*>(c.text.c_str()), r.name_id,
                                     BROWSER_SET_NAME_MAX),
              PMM_OK);
    EXPECT_EQ(wide_text(r.name_id), c.stored);
    EXPECT_EQ(narrow_text(r.name_id), c.narrow);
    // Two bytes a character plus the type byte: the eight characters of the fourth case take 17
    // bytes, and an empty text still takes 1.
    EXPECT_EQ(read(BROWSER_SET_GROUP_TEXTS, r.name_id).size(), 1 + 2 * c.stored.size()) << "no terminator is stored";
  }
  // The narrow writer takes its block over; the constant one copies (null is empty).
  char* owned = static_cast<char*>(os_mem_alloc(6));
  std::memcpy(owned, "Owned", 6);
  ASSERT_EQ(browser_set_text_write_narrow(owned, r.name_id, BROWSER_SET_NAME_MAX), PMM_OK);
  EXPECT_EQ(narrow_text(r.name_id), "Owned");
  ASSERT_EQ(browser_set_text_write_const(nullptr, r.name_id, BROWSER_SET_NAME_MAX), PMM_OK);
  EXPECT_EQ(narrow_text(r.name_id), "");
}

TEST_F(BrowserSetStore, WritingASetKeepsItsTextIdsAndRestoringBringsTheFactoryBack) {
  ConnectionSetRecord before;
  ASSERT_EQ(browser_set_read(&before, 1), PMM_OK);
  CsdSettings csd_before;
  ASSERT_EQ(browser_set_csd_read(&csd_before, 1, 1), PMM_OK);
  // Fields left out here keep their defaults, so their null texts are stored as empty ones.
  ConnectionSetDefaults d;
  d.session_mode = 1;
  d.security = 1;
  d.home_page = "http://127.0.0.1/office";
  d.name = "Office";
  d.profile[1].bearer_type = BROWSER_BEARER_USSD;
  d.profile[1].ussd_type = 1;
  d.profile[1].ussd_code = "*100#";
  d.profile[1].ussd_ip = "127.0.0.9";
  // Profile 1 is a USSD profile in this record, yet its data-call password is checked below. The
  // parameters are thus written for a kind that the bearer type does not select.
  d.profile[1].password = "secret";
  ASSERT_EQ(browser_set_write_set(1, d), PMM_OK);
  ConnectionSetRecord after;
  ASSERT_EQ(browser_set_read(&after, 1), PMM_OK);
  EXPECT_EQ(after.home_page_id, before.home_page_id);
  EXPECT_EQ(after.name_id, before.name_id);
  EXPECT_EQ(after.security, 1);
  CsdSettings csd_after;
  ASSERT_EQ(browser_set_csd_read(&csd_after, 1, 1), PMM_OK);
  EXPECT_EQ(csd_after.password_id, csd_before.password_id);
  EXPECT_EQ(narrow_text(csd_after.password_id), "secret");
  EXPECT_EQ(set_name(1), "Office");
  std::uint16_t count = 0;
  ASSERT_EQ(pmm_record_count(BROWSER_SET_GROUP_TEXTS, &count), PMM_OK);
  EXPECT_EQ(count, 100) << "no text record was added";

  ASSERT_EQ(browser_set_restore_defaults(), PMM_OK);
  drain();
  EXPECT_EQ(set_name(1), "Set 2");
  // Read again because restoring makes new text records, so the ids taken before it no longer
  // count.
  ASSERT_EQ(browser_set_csd_read(&csd_after, 1, 1), PMM_OK);
  EXPECT_EQ(narrow_text(csd_after.password_id), "");
  ASSERT_EQ(pmm_record_count(BROWSER_SET_GROUP_TEXTS, &count), PMM_OK);
  EXPECT_EQ(count, 100) << "group 10 was cleared before its texts were made again";
}

TEST_F(BrowserSetStore, TheLockIsHeldOnceAndEnsureFreesIt) {
  EXPECT_EQ(browser_set_lock(), 1);
  EXPECT_EQ(browser_set_lock(), 0);
  browser_set_unlock();
  EXPECT_EQ(browser_set_lock(), 1);
  // Called while the lock is held. The next browser_set_lock() can only answer 1 if this call
  // freed it.
  ASSERT_EQ(browser_set_ensure(), PMM_OK);
  EXPECT_EQ(browser_set_lock(), 1);
  browser_set_unlock();
}

// A renamed set made active is still there, and still active, after an orderly restart:
// the second start finds group 10 filled and writes no defaults over it.
TEST_F(BrowserSetStore, ARenamedActiveSetOutlivesARestart) {
  ConnectionSetRecord r;
  ASSERT_EQ(browser_set_read(&r, 2), PMM_OK);
  ASSERT_EQ(browser_set_text_write_const("Office", r.name_id, BROWSER_SET_NAME_MAX), PMM_OK);
  activate(2);
  // The order is that of a real start: the restart first, then browser_set_ensure(), which has to
  // leave the stored records alone.
  restart();
  ASSERT_EQ(browser_set_ensure(), PMM_OK);
  drain();
  std::uint8_t active = 0;
  ASSERT_EQ(browser_set_active_get(&active), PMM_OK);
  EXPECT_EQ(active, 2);
  EXPECT_EQ(set_name(2), "Office");
  EXPECT_EQ(set_name(0), "Java DWL");
}

TEST_F(BrowserSetStore, TheHomePageGetsAnHttpSchemeWhenItNamesNone) {
  struct Case {
    const char* stored;
    std::string expect;
  };
  // A page of the full 100 characters shows that the limit applies to the stored text only: with
  // the scheme in front, the answer has 107.
  const std::string hundred(100, 'a');
  const Case cases[] = {
      {"", ""},
      {"wap.example", "http://wap.example"},
      {"http://127.0.0.1/x", "http://127.0.0.1/x"},
      {"https://secure/", "https://secure/"},
      {"ftp://files/", "ftp://files/"},
      {hundred.c_str(), "http://" + hundred},
  };
  // An empty page stays empty, and a page with another scheme such as ftp is left as it is.
  for (const Case& c : cases) {
    set_home(0, c.stored);
    EXPECT_EQ(home_page(), c.expect) << c.stored;
  }
  // The active set's page, not set 0's.
  set_home(4, "set5.example/");
  activate(4);
  EXPECT_EQ(home_page(), "http://set5.example/");
}

TEST_F(BrowserSetStore, AProfileIsUsedForTheFirstTimeOnce) {
  for (std::uint8_t profile_flag : {0, 1}) {
    std::uint8_t read = 0, first = 0;
    ASSERT_EQ(browser_settings::browser_set_first_use(profile_flag, &read, &first), PMM_OK);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(first, 1) << "profile " << int(profile_flag);
    // The first call has marked the profile as used, so the same question now gets 0. The read
    // flag stays 1, as it only says that the record could be read.
    ASSERT_EQ(browser_settings::browser_set_first_use(profile_flag, &read, &first), PMM_OK);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(first, 0) << "profile " << int(profile_flag) << " a second time";
  }
  // A flag other than 1 is profile 0, which is used already.
  std::uint8_t read = 0, first = 9;
  ASSERT_EQ(browser_settings::browser_set_first_use(7, &read, &first), PMM_OK);
  EXPECT_EQ(first, 0);
  BearerRecord b;
  ASSERT_EQ(browser_set_bearer_read(&b, 0, 1), PMM_OK);
  EXPECT_EQ(b.fresh, 1);
  EXPECT_EQ(b.bearer_type, BROWSER_BEARER_CSD) << "marking the profile keeps its bearer";
}

// What the WAP stack is handed for each bearer type of the active set's profile.
TEST_F(BrowserSetStore, TheBearerAddressFollowsTheProfilesBearerType) {
  // The fields after the profile are the values expected in the stack's record. Its call_type is 1
  // for both data calls; the analogue or ISDN choice shows in line_kind.
  struct Case {
    const char* what;
    ConnectionProfileDefaults profile;
    std::uint8_t address_format;
    std::string service_number, address, user, password;
    std::uint8_t call_type, line_kind, speed;
  };
  ConnectionProfileDefaults kind0;
  kind0.bearer_type = 0;
  kind0.kind0_first = "first";
  kind0.kind0_second = "second";
  // Speed 2 and option 7 differ on purpose: the analogue call must hand over the speed and the
  // ISDN call the option, so a mix-up shows.
  ConnectionProfileDefaults csd_analogue;
  csd_analogue.ip = "127.0.0.5";
  csd_analogue.dial = "+441111";
  csd_analogue.user = "anna";
  csd_analogue.password = "pw";
  csd_analogue.authentication = 1;
  csd_analogue.speed = 2;
  csd_analogue.option = 7;
  ConnectionProfileDefaults csd_isdn = csd_analogue;
  csd_isdn.call_type = 1;
  ConnectionProfileDefaults builtin;
  builtin.bearer_type = 2;
  ConnectionProfileDefaults ussd_phone;
  ussd_phone.bearer_type = BROWSER_BEARER_USSD;
  ussd_phone.ussd_code = "*100#";
  ussd_phone.ussd_number = "+442222";
  ussd_phone.ussd_ip = "127.0.0.7";
  ConnectionProfileDefaults ussd_ip = ussd_phone;
  ussd_ip.ussd_type = 1;
  const Case cases[] = {
      {"kind 0", kind0, 0, "second", "first", "", "", 0, 0, 0},
      {"analogue data call", csd_analogue, 1, "+441111", "127.0.0.5", "anna", "pw", 1, 0, 2},
      {"ISDN data call", csd_isdn, 1, "+441111", "127.0.0.5", "anna", "pw", 1, 1, 7},
      {"built-in", builtin, 255, browser_settings::kBuiltInServiceCentre, browser_settings::kBuiltInServiceNumber,
       "", "", 0, 0, 0},
      {"USSD by number", ussd_phone, 0, "*100#", "+442222", "", "", 0, 0, 0},
      {"USSD by address", ussd_ip, 1, "*100#", "127.0.0.7", "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ConnectionSetDefaults d;
    // The set itself is connectionless, yet the fill below is asked for mode 1 and must use
    // profile 1. The argument picks the profile, not the mode stored in the set.
    d.session_mode = 0;
    d.profile[0] = ConnectionProfileDefaults{};
    d.profile[1] = c.profile;
    ASSERT_EQ(browser_set_write_set(0, d), PMM_OK);
    WspBearerSettings w{};
    ASSERT_EQ(browser_settings::browser_set_bearer_address_fill(&w, 1), PMM_OK) << c.what;
    EXPECT_EQ(w.type, c.profile.bearer_type) << c.what;
    EXPECT_EQ(w.address_format, c.address_format) << c.what;
    EXPECT_STREQ(w.service_number, c.service_number.c_str()) << c.what;
    EXPECT_STREQ(w.address, c.address.c_str()) << c.what;
    EXPECT_STREQ(w.user_name, c.user.c_str()) << c.what;
    EXPECT_STREQ(w.password, c.password.c_str()) << c.what;
    EXPECT_EQ(w.call_type, c.call_type) << c.what;
    EXPECT_EQ(w.line_kind, c.line_kind) << c.what;
    EXPECT_EQ(w.speed, c.speed) << c.what;
    // Session mode 0 takes profile 0, still the default data call.
    ASSERT_EQ(browser_settings::browser_set_bearer_address_fill(&w, 0), PMM_OK) << c.what;
    EXPECT_EQ(w.type, BROWSER_BEARER_CSD) << c.what;
  }
  // An unknown type keeps what the stack's record held.
  ASSERT_EQ(browser_set_bearer_write({0, 9}, 0, 1), PMM_OK);
  WspBearerSettings w{};
  // Filled in beforehand, because an untouched field can only be recognised by something that was
  // there before the call.
  std::snprintf(w.address, sizeof w.address, "kept");
  ASSERT_EQ(browser_settings::browser_set_bearer_address_fill(&w, 1), PMM_OK);
  EXPECT_EQ(w.type, 9);
  EXPECT_STREQ(w.address, "kept");
}

}  // namespace
}  // namespace pmm_test
