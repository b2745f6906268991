// The service indication decoder against documents compiled by Debian's xml2wbxml, and against
// hand-built bodies for the forms libwbxml never writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "browser/inbox/inbox_item.h"
#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The marker keeps a null pointer apart from an empty string in comparisons. Each character is cut
// to its low byte, which is enough for the ASCII texts used here.
std::string narrow(const Ucs2Char* t) {
  if (!t) return "(null)";
  std::string s;
  for (; *t; ++t) s.push_back(static_cast<char>(*t));
  return s;
}

std::string date(const InboxDate& d) {
  char b[40];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return b;
}

// Holds plain copies, so the item's strings can be released before the test compares anything.
struct Si {
  bool ok;
  std::uint8_t action;
  std::string href, si_id, text, created, expires;
};
Si decode(const Bytes& b) {
  InboxItem it;
  const bool ok = si_decode(b.data(), static_cast<std::uint32_t>(b.size()), &it);
  Si s{ok, it.action, narrow(it.href), narrow(it.si_id), narrow(it.text), date(it.created), date(it.expires)};
  // Placed in the helper so that each malformed document in these tests also proves that no string
  // was handed out.
  if (!ok) {
    EXPECT_EQ(it.href, nullptr);
    EXPECT_EQ(it.text, nullptr);
    EXPECT_EQ(it.si_id, nullptr);
  }
  inbox_item_clear_strings(&it);
  return s;
}

constexpr const char* kNoDate = "0000-00-00 00:00:00";

// Runs the external compiler on the body with the SI document type put before it, and returns the
// bytes it wrote.
Bytes compile(const std::string& body) {
  pmm_test::TempDir dir;
  // The stream is a temporary that closes at the end of this statement, so the XML is completely
  // written before the command reads it.
  std::ofstream(dir.file("si.xml")) << "<?xml version=\"1.0\"?>\n"
                                       "<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" "
                                       "\"http://www.wapforum.org/DTD/si.dtd\">\n"
                                    << body;
  const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + dir.file("si.wbxml") + " " + dir.file("si.xml") +
                          " > /dev/null 2>&1";
  // A failed run is reported with the XML that caused it, and the test goes on with whatever the
  // output file holds.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << body;
  return dir.read("si.wbxml");
}

TEST(SiDecode, DocumentsCompiledByLibwbxmlDecode) {
  struct Case {
    std::string xml;
    // Values come in the order of Si: ok, action, href, si-id, text, created, expires. Absent
    // strings are written "(null)" and absent dates as kNoDate.
    Si want;
  };
  const Case cases[] = {
      {"<si><indication href=\"http://www.xyz.com/ppaid/123/abc.wml\" si-id=\"123@xyz.com\" action=\"signal-high\" "
       "created=\"2002-12-24T10:20:30Z\" si-expires=\"2002-12-31T00:00:00Z\">You have 4 new emails</indication></si>",
       {true, SI_ACTION_SIGNAL_HIGH, "http://www.xyz.com/ppaid/123/abc.wml", "123@xyz.com", "You have 4 new emails",
        "2002-12-24 10:20:30", "2002-12-31 00:00:00"}},
      // No action: signal-medium; info items are read and dropped.
      {"<si><indication href=\"http://a.example/x\" si-id=\"id1\">Hi</indication>"
       "<info><item class=\"c1\">data</item></info></si>",
       {true, SI_ACTION_SIGNAL_MEDIUM, "http://a.example/x", "id1", "Hi", kNoDate, kNoDate}},
      {"<si><indication action=\"delete\" si-id=\"gone\"/></si>",
       {true, SI_ACTION_DELETE, "(null)", "gone", "(null)", kNoDate, kNoDate}},
      {"<si><indication href=\"https://www.bank.org/\" action=\"signal-low\">Pay</indication></si>",
       {true, SI_ACTION_SIGNAL_LOW, "https://www.bank.org/", "(null)", "Pay", kNoDate, kNoDate}},
      {"<si><indication href=\"http://h/\" action=\"signal-none\" created=\"2002-12-24T00:00:00Z\">"
       "</indication></si>",
       {true, SI_ACTION_SIGNAL_NONE, "http://h/", "(null)", "(null)", "2002-12-24 00:00:00", kNoDate}},
  };
  for (const Case& c : cases) {
    const Si s = decode(compile(c.xml));
    EXPECT_EQ(s.ok, c.want.ok) << c.xml;
    EXPECT_EQ(s.action, c.want.action) << c.xml;
    EXPECT_EQ(s.href, c.want.href) << c.xml;
    EXPECT_EQ(s.si_id, c.want.si_id) << c.xml;
    EXPECT_EQ(s.text, c.want.text) << c.xml;
    EXPECT_EQ(s.created, c.want.created) << c.xml;
    EXPECT_EQ(s.expires, c.want.expires) << c.xml;
  }
}

// Bodies built by hand: header version 1, public id 5, charset 4 (or as given), no string table.
Bytes si(const Bytes& indication, const Bytes& header = {0x01, 0x05, 0x04, 0x00}) {
  Bytes b = header;
  // 0x45 opens si with content and the last 0x01 closes it. An indication without content needs
  // just the END of its attributes, so a body that adds a second 0x01 closes si itself. The byte
  // appended here then trails the document, and the decoder stops before it.
  b.push_back(0x45);
  b.insert(b.end(), indication.begin(), indication.end());
  b.push_back(0x01);
  return b;
}
// Builds the inline form: the token 0x03, the characters, and a zero that ends them.
Bytes str(const std::string& s) {
  Bytes b{0x03};
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(SiDecode, HandBuiltFormsAndTheirLimits) {
  const std::string h255(255 - 7, 'h'), h256(256 - 7, 'h');
  struct Case {
    const char* what;
    Bytes body;
    bool ok;
    // Compared only when the document is expected to decode, so refused cases leave them empty.
    std::string href, text, created;
  };
  // In the multi-byte case 0x81 0x05 is one number, 1 * 128 + 5 = 133, so the table starts at
  // offset 5 and a fixed header size would miss it. In the next case index 1 points into the
  // middle of "xy" and yields "y". Index 3 is then refused because that table has three bytes.
  const Case cases[] = {
      {"href of token 0x0D, a string and .com/", si(cat({{0x86, 0x0D}, str("abc"), {0x85, 0x01, 0x01}})), true,
       "http://www.abc.com/", "(null)", kNoDate},
      {"OPAQUE date of four bytes", si(cat({{0x86, 0x0A, 0xC3, 0x04, 0x20, 0x02, 0x12, 0x24, 0x01, 0x01}})), true,
       "(null)", "(null)", "2002-12-24 00:00:00"},
      {"a second indication is ignored",
       si(cat({{0xC6, 0x0C}, str("one/"), {0x01}, str("first"), {0x01, 0xC6, 0x0C}, str("two/"), {0x01}, str("second"),
               {0x01}})),
       true, "http://one/", "first", kNoDate},
      {"href of 255 characters", si(cat({{0x86, 0x0C}, str(h255), {0x01, 0x01}})), true, "http://" + h255, "(null)",
       kNoDate},
      {"href of 256 characters", si(cat({{0x86, 0x0C}, str(h256), {0x01, 0x01}})), false, "", "", ""},
      {"text of 200 cut to 160", si(cat({{0x46}, str(std::string(200, 't')), {0x01}})), true, "(null)",
       std::string(160, 't'), kNoDate},
      {"date of eight bytes", si(cat({{0x86, 0x0A, 0xC3, 0x08, 0x20, 0x02, 0x12, 0x24, 0, 0, 0, 0, 0x01, 0x01}})),
       false, "", "", ""},
      {"date without OPAQUE", si(cat({{0x86, 0x0A}, str("2002"), {0x01, 0x01}})), false, "", "", ""},
      {"unknown attribute", si(cat({{0x86, 0x30, 0x01, 0x01}})), false, "", "", ""},
      {"unknown child of si", si(cat({{0x49, 0x01}})), false, "", "", ""},
      {"not an si element", Bytes{0x01, 0x05, 0x04, 0x00, 0x46, 0x01}, false, "", "", ""},
      // The string table sits after a two-byte public id: it starts where the header ends.
      {"table string after a multi-byte public id",
       cat({{0x01, 0x81, 0x05, 0x6A, 0x04, 'a', 'b', 'c', 0x00, 0x45, 0x86, 0x0C, 0x83, 0x00, 0x01, 0x01, 0x01}}), true,
       "http://abc", "(null)", kNoDate},
      {"table string after public id 0 and its index",
       cat({{0x01, 0x00, 0x02, 0x6A, 0x03, 'x', 'y', 0x00, 0x45, 0x46, 0x83, 0x01, 0x01, 0x01}}), true, "(null)", "y",
       kNoDate},
      {"table index past the table",
       cat({{0x01, 0x05, 0x6A, 0x03, 'x', 'y', 0x00, 0x45, 0x46, 0x83, 0x03, 0x01, 0x01}}), false, "", "", ""},
      {"table longer than the document", cat({{0x01, 0x05, 0x6A, 0x40, 0x45, 0x01}}), false, "", "", ""},
  };
  for (const Case& c : cases) {
    const Si s = decode(c.body);
    EXPECT_EQ(s.ok, c.ok) << c.what;
    // A refused document has no fields to compare, and an unexpected refusal has already been
    // reported above.
    if (!c.ok || !s.ok) continue;
    EXPECT_EQ(s.href, c.href) << c.what;
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_EQ(s.created, c.created) << c.what;
  }
}

TEST(SiDecode, EveryCutOfADocumentIsMalformed) {
  const Bytes doc = compile(
      "<si><indication href=\"http://www.xyz.com/a\" si-id=\"1\" created=\"2002-12-24T10:20:30Z\">T</indication>"
      "<info><item class=\"c\">d</item></info></si>");
  // The whole document must pass first; otherwise the cuts could fail for some reason other than
  // the missing bytes.
  ASSERT_TRUE(decode(doc).ok);
  // Runs from no bytes at all to all but the last one, which is the END of si. Each cut must be
  // refused, and the helper checks that none leaves a string behind.
  for (std::size_t n = 0; n < doc.size(); ++n) EXPECT_FALSE(decode(Bytes(doc.begin(), doc.begin() + n)).ok) << n;
}

TEST(InboxDates, ValidityAndSecondsRoundTrip) {
  struct Case {
    InboxDate d;
    bool valid;
  };
  // Dates are written day, month, year. 2000 is a leap year because 400 divides it, while 1900 is
  // not, as 100 divides it and 400 does not.
  const Case cases[] = {
      {{29, 2, 2004, 0, 0, 0}, true},   {{29, 2, 2003, 0, 0, 0}, false}, {{29, 2, 2000, 0, 0, 0}, true},
      {{29, 2, 1900, 0, 0, 0}, false},  {{31, 4, 2002, 0, 0, 0}, false}, {{1, 13, 2002, 0, 0, 0}, false},
      {{1, 1, 2002, 24, 0, 0}, false},  {{1, 1, 2002, 23, 59, 59}, true}, {{1, 1, 10000, 0, 0, 0}, false},
      {{0, 1, 2002, 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(inbox_date_valid(c.d), c.valid) << date(c.d);
  // The values include the leap day 2000-02-29 at midnight and 2099-12-31 at 23:59:59, the last
  // second before 2100.
  for (std::int64_t s : {std::int64_t{0}, std::int64_t{951782400}, std::int64_t{1040725230}, std::int64_t{4102444799}}) {
    const InboxDate d = inbox_date_from_seconds(s);
    EXPECT_TRUE(inbox_date_valid(d)) << s;
    EXPECT_EQ(inbox_date_seconds(d), s);
  }
  // The round trip would still pass if both directions were shifted alike, so one value is pinned
  // to a date: 12045 days after 1970-01-01 and 37230 seconds, which is 10:20:30.
  EXPECT_EQ(date(inbox_date_from_seconds(1040725230)), "2002-12-24 10:20:30");
}

// The step trace names what each token was and how the document ended.
TEST(SiDecode, TheTraceFollowsTheDocument) {
  // The switch and the filter are shared by the whole process, so both are put back at the end.
  // The checks between are EXPECTs, which let the test run on to that point after a mismatch.
  esim_switches().trace_ring = true;
  // Empties the ring before each document, so the joined lines belong to that document alone.
  auto traced = [](const Bytes& doc) {
    trace_ring_reset();
    trace_filter_set({"ALL"});
    decode(doc);
    std::string all;
    for (const std::string& line : trace_ring_snapshot()) all += line;
    return all;
  };
  // The created token 0x0A comes straight after the .com/ part, so it both ends the href and
  // starts the next attribute. The second indication has attributes only and must be traced as a
  // duplicate.
  const std::string ok = traced(si(cat({{0xC6, 0x0D}, str("abc"), {0x85, 0x0A, 0xC3, 0x04, 0x20, 0x02, 0x12, 0x24, 0x01},
                                        str("T"), {0x01, 0x86, 0x0B}, str("x"), {0x01}})));
  for (const char* want : {"WAP SI content format", "0x1 WBXML version number (older than 1.2)",
                           "0x45 SI element with content", "INDICATION element with attributes and content",
                           "HREF attribute starting with http://www.", "Inline string follows", "OPAQUE data follows",
                           "24.12.2002 00:00:00", "END (of INDICATION element attributes)",
                           "Previous INDICATION element was duplicate", "END (of SI element)", "Content was ok"})
    EXPECT_NE(ok.find(want), std::string::npos) << want << "\n" << ok;
  // 7 characters of prefix and 250 letters make 257, over the limit of 255.
  const std::string bad = traced(si(cat({{0x86, 0x0C}, str(std::string(250, 'h')), {0x01}})));
  for (const char* want : {"HREF attributes was too long", "Content was malformed"})
    EXPECT_NE(bad.find(want), std::string::npos) << want << "\n" << bad;
  EXPECT_EQ(bad.find("Content was ok"), std::string::npos);
  trace_filter_set({});
  esim_switches().trace_ring = false;
}

}  // namespace
