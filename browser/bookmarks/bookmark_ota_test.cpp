// The bookmark document against Debian's libwbxml: wbxml2xml decodes what we write,
// xml2wbxml compiles the documents we read.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "browser/bookmarks/bookmark_exchange.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Bytes before the WBXML body: 5 of push head, the 40-character content type with its zero (41)
// and 2 of charset.
constexpr std::size_t kPushHeaderBytes = 48;

// Widens byte by byte, so it suits ASCII input only; tests with other characters write u""
// literals instead.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// Borrows the string's buffer, so the result is valid only while s lives and is unchanged.
const Ucs2Char* w(const std::u16string& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }
// A null text becomes "(null)", so a comparison fails with a readable message instead of reading
// through null.
std::u16string from(const Ucs2Char* t) { return t ? std::u16string(reinterpret_cast<const char16_t*>(t)) : u"(null)"; }

// The encoder hands over a phone-heap block; it is copied and freed here so that tests need not
// track it.
Bytes encode(const std::u16string& url, const std::u16string& name) {
  BookmarkDocument doc{};
  EXPECT_TRUE(bookmark_ota_encode(w(url), w(name), &doc));
  Bytes b(doc.bytes, doc.bytes + doc.length);
  os_mem_free(doc.bytes);
  return b;
}

struct Decoded {
  bool ok;
  std::u16string url, name;
};
// Every decode in these tests goes through here, so each refused body is also checked for leaving
// both outputs null. The texts are copied before they are freed.
Decoded decode(const Bytes& body) {
  Ucs2Char *url = nullptr, *name = nullptr;
  const bool ok = bookmark_ota_decode(body.data(), static_cast<std::uint32_t>(body.size()), &url, &name);
  Decoded d{ok, ok ? from(url) : u"", ok ? from(name) : u""};
  if (!ok) {
    EXPECT_EQ(url, nullptr);
    EXPECT_EQ(name, nullptr);
  }
  os_mem_free(url);
  os_mem_free(name);
  return d;
}

class BookmarkOta : public ::testing::Test {
 protected:
  // One directory per test; the cases of a test write over the same file names in turn.
  pmm_test::TempDir dir_;
  std::string run(const std::string& cmd) {
    // A failing tool is reported with its command line, but the test runs on and then compares
    // whatever output there is.
    EXPECT_EQ(std::system((cmd + " > /dev/null 2>&1").c_str()), 0) << cmd;
    return cmd;
  }
  // wbxml2xml's reading of a body, without declaration, doctype and white space between tags.
  std::string to_xml(const Bytes& body) {
    const std::string in = dir_.file("b.wbxml"), out = dir_.file("b.xml");
    // The temporary stream closes at the end of this statement, so the whole body is on disk
    // before the tool opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(body.data()), body.size());
    // The language is forced because the encoder writes public identifier 1, which in WBXML means
    // unknown, so the tool could not pick the token table from the body.
    run(std::string(Z7K4_WBXML2XML) + " -l OTA -m 0 -o " + out + " " + in);
    std::ifstream f(out);
    std::string xml((std::istreambuf_iterator<char>(f)), {});
    // Each header is cut from its opening up to and including the next '>'; one that is absent is
    // passed over.
    for (const char* open : {"<?xml", "<!DOCTYPE"})
      if (auto at = xml.find(open); at != std::string::npos) xml.erase(at, xml.find('>', at) + 1 - at);
    std::string s;
    for (char c : xml)
      if (c != '\n') s.push_back(c);
    return s;
  }
  // The document type written ahead of the body is what lets the compiler choose the token table.
  // flags reach the command line as they are, for example to select another WBXML version.
  Bytes compile(const std::string& body, const std::string& flags = "") {
    const std::string in = dir_.file("c.xml"), out = dir_.file("c.wbxml");
    std::ofstream(in) << "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE CHARACTERISTIC-LIST SYSTEM \"/DTD/characteristic_list.xml\">\n"
                      << body;
    run(std::string(Z7K4_XML2WBXML) + " " + flags + " -o " + out + " " + in);
    return dir_.read("c.wbxml");
  }
};

// The order is name, then URL, as the encoder writes them, because the decoded output is compared
// as one string. Callers escape the texts themselves.
std::string bookmark_xml(const std::string& name, const std::string& url) {
  return "<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"BOOKMARK\"><PARM NAME=\"NAME\" VALUE=\"" + name +
         "\"/><PARM NAME=\"URL\" VALUE=\"" + url + "\"/></CHARACTERISTIC></CHARACTERISTIC-LIST>";
}

TEST_F(BookmarkOta, EightBitDocumentsHaveTheirLengthAndDecodeWithLibwbxml) {
  struct Case {
    std::string url, name;
  };
  // Covers ordinary texts, two empty ones (69 bytes in all), characters XML must escape, and long
  // ones: 255 + 50 characters give 69 + 305 = 374 bytes.
  const Case cases[] = {{"http://a.b/", "Name"}, {"", ""}, {"http://h.example/path?q=1&r=2", "A & B"},
                        {std::string(255, 'u'), std::string(50, 'n')}};
  for (const Case& c : cases) {
    const Bytes doc = encode(u16(c.url), u16(c.name));
    EXPECT_EQ(doc.size(), 69 + c.url.size() + c.name.size()) << c.name;
    // Stops the test before the fixed offsets below could run past a short document.
    ASSERT_GE(doc.size(), kPushHeaderBytes + 3);
    // Reading as a C string also proves the terminating zero, which sits at offset 45; the charset
    // bytes follow at 46 and the body at 48.
    const std::string type(reinterpret_cast<const char*>(doc.data() + 5));
    EXPECT_EQ(type, BOOKMARK_CONTENT_TYPE);
    EXPECT_EQ(Bytes(doc.begin(), doc.begin() + 5), (Bytes{0x01, 0x06, 0x2D, 0x1F, 0x2B}));
    EXPECT_EQ(Bytes(doc.begin() + 46, doc.begin() + 51), (Bytes{0x81, 0xEA, 0x00, 0x01, 0x00}));
    const Bytes body(doc.begin() + kPushHeaderBytes, doc.end());
    // The tool prints '&' as "&amp;", so the expected texts are escaped in copies. Stepping 5
    // characters on passes the inserted text, whose own '&' would otherwise be replaced again
    // without end.
    std::string name = c.name, url = c.url;
    for (std::string* s : {&name, &url})
      for (std::size_t at = 0; (at = s->find('&', at)) != std::string::npos; at += 5) s->replace(at, 1, "&amp;");
    EXPECT_EQ(to_xml(body), bookmark_xml(name, url));
    const Decoded d = decode(body);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.url, u16(c.url));
    EXPECT_EQ(d.name, u16(c.name));
  }
}

// A name character above 0xFF switches both texts to big-endian UCS-2 and the header to
// WBXML 1.1 with charset 1000; the URL alone never does.
TEST_F(BookmarkOta, AWideNameSwitchesBothTextsToBigEndianUcs2) {
  const std::u16string name = u"N\u0416", url = u"http://x/";
  const Bytes doc = encode(url, name);
  EXPECT_EQ(doc.size(), 73 + 2 * (name.size() + url.size()));
  const Bytes body(doc.begin() + kPushHeaderBytes, doc.end());
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 5), (Bytes{0x01, 0x01, 0x87, 0x68, 0x00}));
  // The name starts at 13, after 5 header bytes and 8 opening tokens. Its 4 bytes and 2-byte zero
  // end at 19, and 5 more tokens put the URL at 24.
  EXPECT_EQ(Bytes(body.begin() + 13, body.begin() + 19), (Bytes{0x00, 'N', 0x04, 0x16, 0x00, 0x00}));
  EXPECT_EQ(Bytes(body.begin() + 24, body.begin() + 26), (Bytes{0x00, 'h'}));
  const Decoded d = decode(body);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.name, name);
  EXPECT_EQ(d.url, url);

  // The wide character is now in the URL only, so the 8-bit form stays: 10 URL and 5 name
  // characters at one byte each make 84 bytes.
  const Bytes narrow = encode(u"http://x/\u0416", u"plain");
  EXPECT_EQ(narrow.size(), 69 + 10 + 5u);
}

TEST_F(BookmarkOta, DocumentsCompiledByLibwbxmlDecode) {
  struct Case {
    std::string xml, flags;
    bool ok;
    std::u16string url, name;
  };
  // The first two cases hold the same texts under different compiler settings, so the header is
  // read in more than one form. In the third, two UTF-8 bytes must come back as the single
  // character U+00E9, which needs the document's charset to be honoured.
  const Case cases[] = {
      {bookmark_xml("Home", "http://h.example/"), "", true, u"http://h.example/", u"Home"},
      {bookmark_xml("Home", "http://h.example/"), "-v 1.1 -n", true, u"http://h.example/", u"Home"},
      {bookmark_xml("Caf\xC3\xA9", "http://c/"), "", true, u"http://c/", u"Caf\u00E9"},
      // Values outside a bookmark characteristic do not count.
      {"<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"ADDRESS\"><PARM NAME=\"NAME\" VALUE=\"x\"/>"
       "<PARM NAME=\"URL\" VALUE=\"http://x/\"/></CHARACTERISTIC></CHARACTERISTIC-LIST>",
       "", true, u"", u""},
      // The first of each value counts.
      {"<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"BOOKMARK\"><PARM NAME=\"URL\" VALUE=\"http://1/\"/>"
       "<PARM NAME=\"NAME\" VALUE=\"one\"/></CHARACTERISTIC><CHARACTERISTIC TYPE=\"BOOKMARK\">"
       "<PARM NAME=\"NAME\" VALUE=\"two\"/><PARM NAME=\"URL\" VALUE=\"http://2/\"/></CHARACTERISTIC>"
       "</CHARACTERISTIC-LIST>",
       "", true, u"http://1/", u"one"},
      {"<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"BOOKMARK\"><PARM NAME=\"URL\" VALUE=\"http://only/\"/>"
       "</CHARACTERISTIC></CHARACTERISTIC-LIST>",
       "", true, u"http://only/", u""},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(compile(c.xml, c.flags));
    EXPECT_EQ(d.ok, c.ok) << c.xml;
    EXPECT_EQ(d.url, c.url) << c.xml;
    EXPECT_EQ(d.name, c.name) << c.xml;
  }
}

// Every cut of a document fails as a whole; nothing is handed back half read.
TEST_F(BookmarkOta, TruncatedAndMalformedBodiesFail) {
  const Bytes doc = encode(u"http://a.b/", u"Name");
  const Bytes body(doc.begin() + kPushHeaderBytes, doc.end());
  // Even a cut of just the last byte must fail: the list is then still open, and running out of
  // bytes is accepted only at the top level, after at least one element.
  for (std::size_t n = 0; n < body.size(); ++n) EXPECT_FALSE(decode(Bytes(body.begin(), body.begin() + n)).ok) << n;
  EXPECT_TRUE(decode(body).ok);
  struct Case {
    const char* what;
    Bytes body;
  };
  // In a tag byte 0x80 announces attributes and 0x40 content, so 0xC5 is a list (0x05) with both
  // and 0x46 a characteristic (0x06) with content only. The last body claims a 9-byte string table
  // with 2 bytes left.
  const Case cases[] = {
      {"list with attributes", {0x00, 0x01, 0x00, 0xC5, 0x01, 0x01}},
      {"characteristic without attributes", {0x00, 0x01, 0x00, 0x45, 0x46, 0x01, 0x01}},
      {"parm with content", {0x00, 0x01, 0x00, 0x45, 0xC6, 0x7F, 0x01, 0xC7, 0x15, 0x11, 0x03, 'a', 0, 0x01, 0x01}},
      {"name without value", {0x00, 0x01, 0x00, 0x45, 0xC6, 0x7F, 0x01, 0x87, 0x15, 0x03, 'a', 0, 0x01, 0x01, 0x01}},
      {"string table past the end", {0x00, 0x01, 0x09, 0x45, 0x01}},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode(c.body).ok) << c.what;
}

// Unknown elements nest up to the depth limit; deeper ones are refused without a crash.
TEST_F(BookmarkOta, NestingIsBoundedByTheDepthLimit) {
  // Builds one list holding depth unknown elements inside each other, all properly closed, so that
  // nesting alone can be the reason for a refusal.
  auto nested = [](std::size_t depth) {
    Bytes b{0x00, 0x01, 0x00, 0x45};
    for (std::size_t i = 0; i < depth; ++i) b.push_back(0x48);  // an unknown element with content
    for (std::size_t i = 0; i < depth; ++i) b.push_back(0x01);
    b.push_back(0x01);
    return b;
  };
  EXPECT_TRUE(decode(nested(10)).ok);
  // The list's content is depth 1, so the 63rd unknown element already reaches the limit of 64.
  // The huge case shows that recursion stops there instead of growing with the input.
  EXPECT_FALSE(decode(nested(BOOKMARK_OTA_DEPTH_MAX)).ok);
  EXPECT_FALSE(decode(nested(100000)).ok);
}

}  // namespace
