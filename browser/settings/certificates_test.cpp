// The certificate manager against the real WTLS layer object and its certificate store in
// persistent memory, with only the dialog service caught by a double; and the security
// details texts over records packed by the WSP layer's own packer. The certificates are
// written by the WTLS tests' independent writer with keys and signatures from the openssl
// tool; fingerprints come from openssl, dates from date(1), texts from data/texts/en.txt.
#include "browser/settings/certificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "browser/settings/browser_sett.h"
#include "browser/settings/security_details.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/lib/text_test_english.h"
#include "platform/lib/text_test_package.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/pmm/pmm_record.h"
#include "wap/primitives/wsp_primitives.h"
#include "wap/wtls/wtls_cert_store.h"
#include "wap/wtls/wtls_cert_test_support.h"
#include "wap/wtls/wtls_server.h"

namespace pmm_test {
namespace {

// --- texts: the English package built from data/texts/en.txt ---------------------------------

std::string en(int id) { return text_test::english(id); }

// Built on the first call and kept for the rest of the run; later calls return the same object.
text_test::Package& package() {
  static text_test::Package p = [] {
    // Ids up to 2006: the extended table (1971 texts, padded to 1972), 8-bit texts.
    text_test::TextRecordLayout english_record{1, TEXT_FLAG_EXTENDED, 64, 1972, {}, 1};
    // The language record indexes its texts from zero, so the ids are shifted down by
    // TEXT_COMMON_IDS. Smaller ids have to be skipped: the subtraction would go negative and the
    // cast would wrap it to a high index.
    for (const auto& [id, text] : text_test::english()) {
      if (id < TEXT_COMMON_IDS) continue;
      english_record.texts[static_cast<std::uint16_t>(id - TEXT_COMMON_IDS)] = text_test::bytes(text);
    }
    // The common record is given no texts, only its id count.
    text_test::TextRecordLayout common{LANG_COMMON, 0, 64, TEXT_COMMON_IDS, {}, 1};
    text_test::Package pkg;
    pkg.records = {text_test::text_record(english_record), text_test::text_record(common)};
    pkg.codepage = text_test::codepage_record();
    return pkg;
  }();
  return p;
}

// A null pointer gives an empty string, and a character outside ASCII becomes '?', so comparisons
// stay within plain ASCII.
std::string narrow(const Ucs2Char* t) {
  std::string s;
  for (; t && *t; ++t) s.push_back(*t < 0x80 ? static_cast<char>(*t) : '?');
  return s;
}
// A text reference as the dialog would read it: "#id" for a language text, else the text.
std::string text_of(ObjWord w) {
  const auto* r = word_ptr<const std::uint8_t>(w);
  if (!r) return "";
  // The second byte tells the two forms apart: 255 means inline text, otherwise it is the high
  // byte of a text id. Bytes 7 and 20 after the first give 7 * 256 + 20 = 1812, returned as
  // "#1812".
  if (r[1] != kTextRefInline) return "#" + std::to_string(r[1] << 8 | r[2]);
  std::string s;
  // The characters start at byte 2 of a byte array, so each is copied out instead of read through
  // a cast pointer that might be misaligned. Only a zero character ends the loop, so an inline
  // reference must be terminated.
  for (std::size_t i = 2;; i += 2) {
    Ucs2Char c;
    std::memcpy(&c, r + i, sizeof c);
    if (!c) break;
    s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return s;
}
// The same form text_of() gives a language text, so a test can check which id was used without
// depending on the wording.
std::string id(int n) { return "#" + std::to_string(n); }

// "Month DD YYYY" by date(1), in UTC as the certificates give their times.
std::string date_of(std::uint32_t t) {
  // The command's output ends in a line break, which is stripped because the date also gets
  // compared in the middle of longer texts.
  std::string out = wtls_test::run("date -u -d @" + std::to_string(t) + " '+%B %d %Y'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// --- the dialog double ------------------------------------------------------------------------

struct Asked {
  // Only the pointer to the request is kept, not a copy. The helpers therefore read the manager's
  // own record as it is at the time of the check, and choose() can write into it.
  std::uint32_t message = 0;
  const void* record = nullptr;
};
Asked g_asked;
int g_asks = 0;
// Notes the request and returns at once without answering. The test plays the user later through
// answer() or choose(), so each screen stays open until then.
ObjWord dialog(Object*, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  g_asked = {id, word_ptr<void>(b)};
  ++g_asks;
  return 0;
}
constexpr MessageMapEntry kDialogMap[] = {{OBJ_CATCH_ALL, dialog}, {0, nullptr}};
const ClassDescriptor Dialog_Double = {&Dialog_Double, &Object_Class, kDialogMap, 1, sizeof(Object), "DialogDouble"};

std::vector<ObjWord> g_settings_opened;  // BROWSERSETT_OPEN's argument, each time
// Only the open request is recorded; any other message is accepted and dropped.
ObjWord settings(Object*, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  if (id == BROWSERSETT_OPEN) g_settings_opened.push_back(a);
  return 0;
}
constexpr MessageMapEntry kSettingsMap[] = {{OBJ_CATCH_ALL, settings}, {0, nullptr}};
const ClassDescriptor Settings_Double = {&Settings_Double, &Object_Class, kSettingsMap, 1, sizeof(Object),
                                         "SettingsDouble"};

// --- certificates -----------------------------------------------------------------------------

struct Fixture {
  // Times are seconds since 1970 in UTC. The character set applies to the subject: with 4 the
  // tests expect the name itself, with 106 they expect text 1754 in its place.
  std::string subject;
  std::uint16_t charset;
  std::uint32_t from, until;
  std::string issuer = "";  // empty: self-issued
};
// Every certificate uses the same key in both key arguments of issue(), even when the issuer's
// name differs from the subject's. Only the subject's character set is overridden; the issuer
// keeps what text() gave it.
Bytes make_certificate(const Fixture& f) {
  const wtls_test::Key& key = wtls_test::Ca::get().key("ca");
  wtls_test::Spec spec;
  spec.issuer = wtls_test::text(f.issuer.empty() ? f.subject : f.issuer);
  spec.subject = wtls_test::text(f.subject);
  spec.subject.charset = f.charset;
  spec.not_before = f.from;
  spec.not_after = f.until;
  return wtls_test::issue(spec, key, key);
}
// The manager shows the hash in capitals, so the tool's hex digits are raised to match. The cast
// to unsigned char is needed because toupper() is undefined for negative values.
std::string fingerprint(const Bytes& b) {
  std::string h = wtls_test::Ca::get().sha1_hex(b);
  for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

// Runs the real manager and WTLS server with doubles in place of the dialog and settings objects.
// A test sends a message, looks at the request the dialog double caught, and answers it to reach
// the next screen. The text package is installed once per suite, while objects, counters and
// registry are set up anew for each test.
class CertificatesTest : public PmmFixture {
 protected:
  static void SetUpTestSuite() {
    text_test::install(package());
    text_language_set(LANG_FALLBACK);
  }
  static void TearDownTestSuite() {
    // The text hooks are global, so they are taken down here, or they would stay in force for
    // suites that run afterwards.
    text_hooks_set({});
    text_chunk_cache_clear();
  }
  void SetUp() override {
    PmmFixture::SetUp();
    text_chunk_cache_clear();
    g_asked = {};
    g_asks = 0;
    g_settings_opened.clear();
    // The registry has to exist before anything registers. The doubles and the WTLS server come
    // before the manager, so whatever it sends while starting finds its receivers; deliver() then
    // empties the queue before the test body runs.
    ComMgr_Init(&reg_);
    dialog_.cls = &Dialog_Double;
    settings_.cls = &Settings_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&dialog_, DIALOG_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&settings_, BROWSERSETT_OBJECT_ID, 0), 0);
    ASSERT_EQ(WTLSServer_Initialize(0, WTLS_SERVER_OBJECT_ID, WTLS_SERVER_RESOURCE), 0);
    ASSERT_EQ(certificates_create(0, 0, 0), 0);
    deliver();
  }
  // A test may end with a list or a message still open. One Back must bring the manager from there
  // to state 0, which makes each test check the way out as well.
  void TearDown() override {
    // Ended: the manager leaves and frees what it holds.
    if (c()->state != 0 && c()->state != 17) answer(DLG_RESULT_BACK);
    EXPECT_EQ(c()->state, 0);
    // Messages still queued are delivered while their receivers are registered; only then are the
    // WTLS server reset and the registry closed.
    deliver();
    WTLSServer_Reset();
    wtls_certstore_trust_hook_set(nullptr);
    ComMgr_Exit();
    drain();
    PmmFixture::TearDown();
  }
  // Limited to 100 rounds, so objects that keep sending each other messages end in a failed check
  // rather than a test that hangs.
  static void deliver() {
    for (int i = 0; i < 100 && ComMgr_DeliverLocalMessages() > 0; ++i) {
    }
  }
  Certificates* c() { return certificates(); }
  Object* o() { return &c()->app.cl.head; }
  // Returns only after queued messages and pending storage work have been run, so a check right
  // after it sees the settled result.
  void send(std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord cw = 0) {
    Object_Send(o(), message, a, b, cw);
    deliver();
    drain();
  }
  // Hands back the pointer of the request being answered. It is read before the send starts, so a
  // new request caught during the send does not replace it.
  void answer(ObjWord result) { send(DLG_RESULT, 0, result, obj_word(g_asked.record)); }
  // The answer itself carries no index: the choice goes into the request's own selected field,
  // counted from 0, and the left key confirms it. A failed assertion leaves only this helper, not
  // the calling test.
  void choose(std::uint16_t value) {
    ASSERT_EQ(g_asked.message, DIALOG_LIST);
    const_cast<DialogListRequest*>(static_cast<const DialogListRequest*>(g_asked.record))->selected = value;
    answer(DLG_RESULT_LEFT);
  }
  // Puts a certificate into the store directly, past the manager, to prepare a starting state.
  void store(const Bytes& cert) {
    std::uint8_t fail[2] = {};
    ASSERT_EQ(wtls_cert_store_request(cert.data(), static_cast<std::uint16_t>(cert.size()), fail),
              WTLS_CERT_STORE_OK_RESP);
    drain();
  }
  // Counts the records in the certificate group of persistent memory, which checks the store
  // independently of what the manager lists.
  std::uint16_t stored() {
    std::uint16_t n = 0;
    EXPECT_EQ(pmm_record_count(WTLS_CERT_GROUP, &n), PMM_OK);
    return n;
  }
  // A page's certificate handed over as the browser does: the bytes are the manager's.
  void deliver_certificate(const Bytes& cert) {
    // The copy must come from the phone heap because the manager takes it over. It is not freed
    // here; the test's own vector stays untouched for later comparison.
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc(cert.size()));
    std::memcpy(data, cert.data(), cert.size());
    send(CERTS_SHOW_SESSION, 0, obj_word(data), cert.size());
  }
  // Lists and messages are recognised by their title, notes and questions by their text, so a step
  // table needs only one string per screen. With no known request caught the result is "?".
  std::string title() {
    switch (g_asked.message) {
      case DIALOG_LIST: return text_of(static_cast<const DialogListRequest*>(g_asked.record)->title);
      case DIALOG_MESSAGE: return text_of(static_cast<const DialogMessageRequest*>(g_asked.record)->title);
      case DIALOG_NOTE: return text_of(static_cast<const DialogNoteRequest*>(g_asked.record)->text);
      case DIALOG_QUESTION: return text_of(static_cast<const DialogQuestionRequest*>(g_asked.record)->text);
      default: return "?";
    }
  }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    if (g_asked.message != DIALOG_LIST) return out;
    // The items end at the first one without a text, so the array needs that closing item after
    // the real entries.
    for (const DialogListItem* i = static_cast<const DialogListRequest*>(g_asked.record)->items; i && i->text; ++i)
      out.push_back(text_of(i->text));
    return out;
  }
  std::string message_text() {
    if (g_asked.message != DIALOG_MESSAGE) return "?";
    return text_of(static_cast<const DialogMessageRequest*>(g_asked.record)->text);
  }
  // A delivered certificate's details name its issuer as well.
  std::string details_of(const Fixture& f, const Bytes& cert, const std::string& issuer = "") {
    // The message is composed text, so the expected value uses the English wording rather than
    // ids. Without an issuer argument that line is left out, as for stored certificates. The
    // fingerprint comes last, with no line break after it.
    return en(1745) + " " + (f.charset == 4 ? f.subject : en(1754)) + "\n" +
           (issuer.empty() ? "" : en(1732) + " " + issuer + "\n") + en(1756) + " " + date_of(f.from) + "\n" +
           en(1757) + " " + date_of(f.until) + "\n" + en(1730) + " " + fingerprint(cert);
  }

  ComMgrRegistry reg_{64, 0, nullptr};
  // The registry refers to these doubles while a test runs, so they live in the fixture, which
  // outlasts the registry's exit in TearDown().
  Object dialog_{};
  Object settings_{};
};

// The end time is above 2147483647, so handling it as a signed 32-bit number would show a wrong
// date.
const Fixture kAlpha{"Alpha Root CA", 4, 946684800u, 2524607999u};   // 2000-01-01 .. 2049-12-31
const Fixture kBeta{"Beta Trust", 4, 1234567890u, 1900000000u};
const Fixture kForeign{"Gamma", 106, 1000000000u, 2000000000u};  // a UTF-8 name
// The issuer differs from the subject, so the details can be checked for showing both names, each
// on its own line.
const Fixture kDelivered{"Delta Services CA", 4, 1300000000u, 2100000000u, "Alpha Root CA"};

TEST_F(CertificatesTest, TheListShowsTheStoredNamesAndAnEmptyStoreSaysSo) {
  send(CERTS_SHOW_LIST);
  ASSERT_EQ(g_asked.message, DIALOG_LIST);
  EXPECT_EQ(title(), id(1812));
  // An empty store still yields one item, a text saying so, rather than a list without entries.
  EXPECT_EQ(entries(), (std::vector<std::string>{id(1821)}));
  answer(DLG_RESULT_RIGHT);  // back: to the settings' security entry
  EXPECT_EQ(c()->state, 0);
  EXPECT_EQ(g_settings_opened, (std::vector<ObjWord>{2}));

  // The list keeps the order of storing. The foreign name goes in the middle, so its replacement
  // text is checked between two readable names.
  for (const Fixture* f : {&kAlpha, &kForeign, &kBeta}) store(make_certificate(*f));
  send(CERTS_SHOW_LIST);
  EXPECT_EQ(title(), id(1812));
  EXPECT_EQ(entries(), (std::vector<std::string>{kAlpha.subject, en(1754), kBeta.subject}));
  const auto* r = static_cast<const DialogListRequest*>(g_asked.record);
  EXPECT_EQ(text_of(r->left), id(1506));
  EXPECT_EQ(text_of(r->right), id(1476));
}

TEST_F(CertificatesTest, DetailsComeFromTheStoreWithFingerprintAndDates) {
  const Bytes alpha = make_certificate(kAlpha), beta = make_certificate(kBeta), foreign = make_certificate(kForeign);
  for (const Bytes* b : {&alpha, &beta, &foreign}) store(*b);
  struct Case {
    std::uint16_t position;
    const Fixture* f;
    const Bytes* bytes;
  };
  // Positions follow the order of storing. Each round leaves through Back to state 0, so the next
  // one starts from a fresh list.
  for (const Case& k : {Case{0, &kAlpha, &alpha}, Case{1, &kBeta, &beta}, Case{2, &kForeign, &foreign}}) {
    SCOPED_TRACE(k.f->subject);
    send(CERTS_SHOW_LIST);
    choose(k.position);
    EXPECT_EQ(entries(), (std::vector<std::string>{id(1845), id(1833)}));
    choose(0);  // details
    ASSERT_EQ(g_asked.message, DIALOG_MESSAGE);
    EXPECT_EQ(title(), id(1812));
    EXPECT_EQ(message_text(), details_of(*k.f, *k.bytes));
    answer(DLG_RESULT_RIGHT);  // back to the list, where it was
    ASSERT_EQ(g_asked.message, DIALOG_LIST);
    // Going back from the details reopens the list with the same entry selected, not at the top.
    EXPECT_EQ(static_cast<const DialogListRequest*>(g_asked.record)->selected, k.position);
    answer(DLG_RESULT_BACK);
    EXPECT_EQ(c()->state, 0);
  }
  EXPECT_EQ(stored(), 3u);
}

TEST_F(CertificatesTest, DeleteRemovesTheChosenCertificateOnlyWhenConfirmed) {
  for (const Fixture* f : {&kAlpha, &kBeta}) store(make_certificate(*f));
  send(CERTS_SHOW_LIST);
  // The first choice picks the certificate at position 1, Beta. The second answers the options
  // list, where position 1 is delete.
  choose(1);
  choose(1);  // delete
  ASSERT_EQ(g_asked.message, DIALOG_QUESTION);
  EXPECT_EQ(title(), id(1727));
  answer(DLG_RESULT_RIGHT);  // no: back to the list, nothing gone
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(stored(), 2u);
  // The refusal led back to the list, so the whole path is walked again to reach the question.
  choose(1);
  choose(1);
  answer(DLG_RESULT_LEFT);  // yes
  ASSERT_EQ(g_asked.message, DIALOG_NOTE);
  EXPECT_EQ(title(), id(1728));
  EXPECT_EQ(stored(), 1u);
  answer(DLG_RESULT_ENDED);  // the note ended: the list afresh
  EXPECT_EQ(entries(), (std::vector<std::string>{kAlpha.subject}));
  choose(0);
  choose(1);
  answer(DLG_RESULT_LEFT);
  answer(DLG_RESULT_ENDED);
  // Deleting the last certificate brings back the single placeholder entry, just as for a store
  // that was never filled.
  EXPECT_EQ(entries(), (std::vector<std::string>{id(1821)}));
  EXPECT_EQ(stored(), 0u);
}

// A page's CA certificate: shown first, kept only on the user's word.
TEST_F(CertificatesTest, ADeliveredCertificateIsStoredOnlyWhenTheUserSavesIt) {
  const Bytes delivered = make_certificate(kDelivered);
  enum Kind { kEvent, kAnswer, kChoose };
  // One user action and the screen expected after it. A message of 0xFFFF means no dialog is
  // expected: the manager returns to state 7 with its notification up.
  struct Step {
    Kind kind;
    ObjWord value;
    std::uint32_t message;  // the screen it brings up; 0: the manager is idle again
    std::string text;       // its title or text
  };
  const std::string details = id(1812);
  const Step view = {kEvent, CERTS_EV_VIEW, DIALOG_MESSAGE, details};
  const Step options = {kAnswer, DLG_RESULT_LEFT, DIALOG_LIST, id(1812)};
  const Step done = {kAnswer, DLG_RESULT_ENDED, 0, ""};
  struct Case {
    const char* what;
    bool stored_before;
    std::vector<Step> steps;
    std::uint16_t stored_after;
  };
  // Each row is a complete visit ending in state 0. In the refused replacement, view opens the
  // details, left the options, item 0 asks question 1726, right returns to the details and Back
  // ends it; the store still holds one certificate. An accepted replacement also ends at one, so
  // the old record is replaced, not joined by a second.
  const Case cases[] = {
      {"saved", false, {view, options, {kChoose, 0, DIALOG_NOTE, id(1749)}, done}, 1},
      {"already stored: replaced after the question", true,
       {view, options, {kChoose, 0, DIALOG_QUESTION, id(1726)}, {kAnswer, DLG_RESULT_LEFT, DIALOG_NOTE, id(1725)}, done},
       1},
      {"already stored: replacing refused", true,
       {view, options, {kChoose, 0, DIALOG_QUESTION, id(1726)}, {kAnswer, DLG_RESULT_RIGHT, DIALOG_MESSAGE, details},
        {kAnswer, DLG_RESULT_BACK, 0, ""}},
       1},
      {"deleted from the options", false,
       {view, options, {kChoose, 1, DIALOG_QUESTION, id(1727)}, {kAnswer, DLG_RESULT_LEFT, DIALOG_NOTE, id(1728)}, done},
       0},
      {"discarded from the notification", false,
       {{kEvent, CERTS_EV_ASK, DIALOG_QUESTION, id(1723)}, {kAnswer, DLG_RESULT_LEFT, DIALOG_NOTE, id(1724)}, done}, 0},
      {"back from the details, then the notification closed", false,
       {view, {kAnswer, DLG_RESULT_RIGHT, 0xFFFF, ""}, {kEvent, CERTS_EV_CLOSE, 0, ""}}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The fixture is set up once for the whole table, so the store is emptied by hand or a
    // certificate saved in one case would count in the next.
    pmm_group_clear(WTLS_CERT_GROUP, nullptr);
    drain();
    if (k.stored_before) store(delivered);
    deliver_certificate(delivered);
    EXPECT_EQ(c()->state, 7) << "waits on its notification";
    EXPECT_EQ(c()->notified, 1);
    for (std::size_t i = 0; i < k.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& st = k.steps[i];
      // Taken before the action, so the check below can tell that it brought up exactly one
      // screen, neither none nor two in a row.
      const int asks = g_asks;
      if (st.kind == kEvent) send(PANELAPP_EVENT, st.value);
      else if (st.kind == kChoose) choose(static_cast<std::uint16_t>(st.value));
      else answer(st.value);
      if (st.message == 0) {
        EXPECT_EQ(c()->state, 0);
      } else if (st.message == 0xFFFF) {
        EXPECT_EQ(c()->state, 7) << "the notification again";
        EXPECT_EQ(c()->notified, 1);
      } else {
        EXPECT_EQ(g_asks, asks + 1) << "one screen asked for";
        ASSERT_EQ(g_asked.message, st.message);
        EXPECT_EQ(title(), st.text);
      }
      if (st.message == DIALOG_MESSAGE) {
        // Checked every time the details appear, so returning to them after a refusal must show
        // the same text again.
        EXPECT_EQ(message_text(), details_of(kDelivered, delivered, kDelivered.issuer));
        EXPECT_EQ(text_of(static_cast<const DialogMessageRequest*>(g_asked.record)->left), id(1506));
      }
    }
    EXPECT_EQ(c()->state, 0);
    // However the visit ended, the manager must no longer hold the delivered bytes or a
    // notification.
    EXPECT_EQ(c()->session_data, nullptr);
    EXPECT_EQ(c()->notified, 0);
    EXPECT_EQ(stored(), k.stored_after);
  }
}

// A full store: the user makes room from the list, comes back to the certificate and saves it.
TEST_F(CertificatesTest, AFullStoreOffersTheListToMakeRoom) {
  std::vector<std::string> names;
  // Fills the store until it refuses. store() would not do here, since it treats a refusal as a
  // failure. The bound of 30 ends the loop if no refusal comes, and the assertion after it then
  // fails.
  for (int i = 0; i < 30; ++i) {
    const Fixture f{"Filler " + std::to_string(i), 4, 1000u, 2000000000u};
    const Bytes cert = make_certificate(f);
    std::uint8_t fail[2] = {};
    if (wtls_cert_store_request(cert.data(), static_cast<std::uint16_t>(cert.size()), fail) != WTLS_CERT_STORE_OK_RESP)
      break;
    drain();
    names.push_back(f.subject);
  }
  ASSERT_LT(names.size(), 30u) << "the store never filled";
  const std::uint16_t full = stored();
  const Bytes delivered = make_certificate(kDelivered);
  deliver_certificate(delivered);
  send(PANELAPP_EVENT, CERTS_EV_VIEW);
  answer(DLG_RESULT_LEFT);
  choose(0);  // save: the store refuses
  ASSERT_EQ(g_asked.message, DIALOG_QUESTION);
  EXPECT_EQ(title(), id(1729));
  EXPECT_EQ(stored(), full);
  answer(DLG_RESULT_LEFT);  // yes: the list
  // The delivered certificate stays held while the user works in the list, which shows only the
  // stored ones.
  EXPECT_EQ(entries(), names);
  choose(0);
  choose(1);
  answer(DLG_RESULT_LEFT);  // delete the first
  EXPECT_EQ(title(), id(1728));
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(entries(), std::vector<std::string>(names.begin() + 1, names.end()));
  // Back from this list leads to the waiting certificate's details, not to the settings as when
  // the list was opened on its own.
  answer(DLG_RESULT_RIGHT);  // back: to the delivered certificate
  ASSERT_EQ(g_asked.message, DIALOG_MESSAGE);
  EXPECT_EQ(message_text(), details_of(kDelivered, delivered, kDelivered.issuer));
  answer(DLG_RESULT_LEFT);
  choose(0);
  EXPECT_EQ(title(), id(1749));
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(c()->state, 0);
  // One certificate was deleted and one saved, so the count is the same as when the store was
  // full.
  EXPECT_EQ(stored(), full);
  send(CERTS_SHOW_LIST);
  const auto listed = entries();
  // Only presence is checked, so the test does not depend on which place in the store the new
  // certificate takes.
  EXPECT_NE(std::find(listed.begin(), listed.end(), kDelivered.subject), listed.end());
}

// A certificate the WTLS layer cannot read is reported, and nothing is kept.
TEST_F(CertificatesTest, AnUnreadableDeliveredCertificateIsReported) {
  deliver_certificate({1, 2, 3});
  // Opening the notification brings a note in place of the details. When the note ends, so does
  // the visit, with no options offered.
  send(PANELAPP_EVENT, CERTS_EV_VIEW);
  ASSERT_EQ(g_asked.message, DIALOG_NOTE);
  EXPECT_EQ(title(), id(1755));
  EXPECT_EQ(static_cast<const DialogNoteRequest*>(g_asked.record)->style, 0);
  answer(DLG_RESULT_ENDED);
  EXPECT_EQ(c()->state, 0);
  EXPECT_EQ(stored(), 0u);
}

// --- security details -------------------------------------------------------------------------

struct Session {
  std::uint16_t key_bits = 1024;
  std::uint32_t from = 946684800u, until = 2524607999u;
  std::uint16_t charset = 4;
  std::uint8_t algorithm = 3;
  std::uint8_t reason = 2;
  // The subject holds more than a host name: the question for reason 1 is expected to show only
  // the part before the semicolon, while the details show all of it.
  std::string subject = "wap.example.test;OU=Gateway", issuer = "Alpha Root CA",
              print = "0123456789ABCDEF0123456789ABCDEF01234567";
};
// The record as the HTTP adapter keeps it: the WSP layer's message from byte 0.
std::vector<std::uint8_t> record_of(const Session& s) {
  WSPUserAckCons a{};
  a.v4 = s.key_bits;
  a.w6 = s.from;
  a.w10 = s.until;
  a.v14 = s.charset;
  a.v16 = 4;
  a.b18 = s.algorithm;
  a.b19 = s.reason;
  // Each string goes in with a one-byte length and no terminator, so a test string must stay
  // within 255 characters and fit its field.
  a.l1 = static_cast<std::uint8_t>(s.subject.size());
  std::memcpy(a.s1, s.subject.data(), a.l1);
  a.l2 = static_cast<std::uint8_t>(s.issuer.size());
  std::memcpy(a.s2, s.issuer.data(), a.l2);
  a.l3 = static_cast<std::uint8_t>(s.print.size());
  std::memcpy(a.s3, s.print.data(), a.l3);
  a.last = 1;
  std::uint8_t* p = WSPUserAckCons::PACK(WSP_USER_ACK_CONS, &a);
  // The packed message is copied and then released with the message call that matches it. The copy
  // is brought to the fixed record length, with zeros after the packed bytes.
  std::vector<std::uint8_t> r(p, p + ComMgr_MessageSize(p));
  ComMgr_FreeMessage(p);
  r.resize(DETAILS_RECORD_BYTES, 0);
  return r;
}

class SecurityDetailsTest : public CertificatesTest {
 protected:
  void TearDown() override {
    // The record is global to the details code, so it is cleared before the base fixture shuts
    // down, and no test leaves one for the next.
    details_set(nullptr, 0);
    CertificatesTest::TearDown();
  }
  // The text functions hand over a phone heap buffer that the caller must free; copying it first
  // keeps each check to one expression.
  static std::string take(Ucs2Char* t) {
    std::string s = narrow(t);
    os_mem_free(t);
    return s;
  }
};

TEST_F(SecurityDetailsTest, QuestionAndDetailsByReason) {
  struct Case {
    std::uint8_t reason;
    int question, heading;
  };
  // A question of -1 marks the one reason whose question is put together from text 1722 and the
  // server's name. Reason 9 lies outside the known values and is expected to give the same texts
  // as 4.
  const Case cases[] = {{0, 1885, 1816}, {1, -1, 1752}, {2, 1751, 1910}, {3, 1750, 1909},
                        {4, 1754, 1884}, {5, 1721, 1883}, {6, 1720, 1882}, {9, 1754, 1884}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int{k.reason});
    Session s;
    s.reason = k.reason;
    const auto r = record_of(s);
    details_set(r.data(), r.size());
    EXPECT_EQ(details_reason(), k.reason);
    const std::string question = k.question < 0 ? en(1722) + " wap.example.test" : en(k.question);
    EXPECT_EQ(take(details_question_text()), question);
    const std::string session_lines = en(1748) + " 1024 " + en(1807) + "\n" + en(1746) + " " + en(1779) + "\n" +
                                      en(1731) + " \n";
    std::string want = en(k.heading) + "\n";
    // Reason 0 has no certificate block: the session lines follow the heading directly, although
    // the record still carries names and dates.
    if (k.reason != 0) {
      want += en(1753) + "\n" + en(1745) + " " + s.subject + "\n" + en(1732) + " " + s.issuer + "\n" + en(1756) + " " +
              date_of(s.from) + "\n" + en(1757) + " " + date_of(s.until) + "\n" + en(1730) + " " + s.print + "\n";
    }
    want += session_lines;
    EXPECT_EQ(take(details_text()), want);
  }
  // With no record set, the details shrink to a single text and the reason reads as 0.
  details_set(nullptr, 0);
  EXPECT_EQ(take(details_text()), en(1823));
  EXPECT_EQ(details_reason(), 0);
}

TEST_F(SecurityDetailsTest, KeySizeAlgorithmAndCharacterSetTexts) {
  struct Case {
    std::uint16_t bits;
    std::uint8_t algorithm;
    std::uint16_t charset;
    std::string key, cipher, names;
  };
  const Session base;
  const std::string names = en(1745) + " " + base.subject + "\n" + en(1732) + " " + base.issuer + "\n";
  const std::string foreign = en(1745) + " " + en(1754) + "\n" + en(1732) + " " + en(1754) + "\n";
  // The sizes sit on both sides of each limit: 1024 gets text 1807, 1023 and 768 get 1809, 767 and
  // below get 1808. Algorithms 0 and 7 leave the cipher empty after its label. Character set 106
  // replaces both names, not just the subject.
  const Case cases[] = {
      {1024, 1, 4, "1024 " + en(1807), en(1778), names},
      {1023, 2, 4, "1023 " + en(1809), en(1780), names},
      {768, 3, 4, "768 " + en(1809), en(1779), names},
      {767, 0, 4, "767 " + en(1808), "", names},
      {512, 7, 106, "512 " + en(1808), "", foreign},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bits);
    Session s;
    s.key_bits = k.bits;
    s.algorithm = k.algorithm;
    s.charset = k.charset;
    const auto r = record_of(s);
    details_set(r.data(), r.size());
    const std::string text = take(details_text());
    // The line breaks on both sides make the whole line match, so a wrong or extra word after the
    // key size is not overlooked.
    EXPECT_NE(text.find("\n" + en(1748) + " " + k.key + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + en(1746) + " " + k.cipher + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(en(1753) + "\n" + k.names), std::string::npos) << text;
  }
}

TEST_F(SecurityDetailsTest, DateTextsMatchDate) {
  // Leap days, the ends of the WTLS time range and of the years.
  for (std::uint32_t t : {0u, 951782400u, 1709164800u, 2147483647u, 4102444799u, 4294967295u}) {
    // The values are 1 January 1970, 29 February 2000, 29 February 2024, 19 January 2038, 31
    // December 2099 and 7 February 2106. The last two need all 32 bits, so signed arithmetic would
    // fail on them.
    std::array<Ucs2Char, CERT_DATE_CHARS> out{};
    cert_date_text(t, out.data());
    EXPECT_EQ(narrow(out.data()), date_of(t)) << t;
  }
}

}  // namespace
}  // namespace pmm_test
