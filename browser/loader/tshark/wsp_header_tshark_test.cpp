// The header fixture the reader's tests use, as a connectionless WSP Reply to port 9200,
// through Wireshark's dissector: it must decode to what the reader reads from the same bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "browser/loader/wsp_header_block.h"
#include "browser/loader/wsp_header_fixture.h"
#include "tests/wap/tshark_dissect.h"

namespace {

// The fixture is wrapped in a PDU and dissected to text, then the reader takes the same header
// bytes. The lines expected in that text are built from the reader's own values, so a disagreement
// on any compared header fails the test.
TEST(WspHeaderTshark, TheFixtureDecodesAsTheReaderReadsIt) {
  char dir_template[] = "/tmp/z7k4_hdr_tsharkXXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;

  const auto headers = wsp_fixture::reply_headers();
  ASSERT_LT(headers.size(), 128u);  // one uintvar byte
  // Transaction id, PDU type, status and header length come before the headers. A length of 128 or
  // more would need a second length byte, which this layout has no room for.
  std::vector<std::uint8_t> pdu = {0x01, 0x04, 0x20, static_cast<std::uint8_t>(headers.size())};
  pdu.insert(pdu.end(), headers.begin(), headers.end());
  for (char c : std::string("hello")) pdu.push_back(static_cast<std::uint8_t>(c));
  const std::string text = tshark_test::dissect(dir, {pdu}, 9200, "-V 2>&1");
  // The text is already in memory, so the directory can go before the assertions below, which may
  // leave the test early.
  std::system(("rm -rf '" + dir + "'").c_str());

  WspHeaderBlock b;
  wsp_hdr_reader_init(&b, headers.data(), static_cast<std::uint32_t>(headers.size()), 0);
  ASSERT_EQ(wsp_hdr_find(&b, 0x92, 0), WSP_FIND_INTEGER);
  // The value calls take just the block and read the header found last, so each value is fetched
  // before the next find.
  const std::time_t date = wsp_hdr_int_value(&b);
  char when[64];
  std::strftime(when, sizeof when, "%b %e, %Y %H:%M:%S", std::gmtime(&date));

  ASSERT_EQ(wsp_hdr_find(&b, 0x88, 0), WSP_FIND_INTEGER);
  const std::string max_age = "Cache-Control: max-age=" + std::to_string(wsp_hdr_max_age(&b)) + " seconds";
  ASSERT_EQ(wsp_hdr_find(&b, 0x8D, 0), WSP_FIND_INTEGER);
  const std::string length = "Content-Length: " + std::to_string(wsp_hdr_int_value(&b));
  ASSERT_EQ(wsp_hdr_find(&b, 0x9C, 0), WSP_FIND_TEXT);
  const std::string location = std::string("Location: ") + wsp_hdr_text_value(&b);
  ASSERT_EQ(wsp_hdr_find(&b, 0xAD, 0), WSP_FIND_TEXT);
  const std::string realm = std::string("Authentication Realm: ") + wsp_hdr_text_value(&b);
  ASSERT_EQ(wsp_hdr_find_name(&b, "X-WAP.TOD", 0), WSP_FIND_INTEGER);
  // Both headers must carry the same moment, since the one formatted string serves for Date and
  // X-Wap-Tod below.
  ASSERT_EQ(wsp_hdr_int_value(&b), static_cast<std::uint32_t>(date));
  ASSERT_EQ(wsp_hdr_find_name(&b, "X-Test", 0), WSP_FIND_TEXT);
  const std::string app = std::string("X-Test: ") + wsp_hdr_text_value(&b);
  ASSERT_EQ(wsp_hdr_find(&b, 0x85, 0), WSP_FIND_INTEGER);
  const std::string age = "Age: " + std::to_string(wsp_hdr_int_value(&b)) + " seconds";
  ASSERT_EQ(wsp_hdr_find(&b, 0x91, 0), WSP_FIND_INTEGER);
  ASSERT_EQ(wsp_hdr_int_value(&b), 0x14u);
  // Parameters belong to the header found last, so this must follow the find of 0x91.
  ASSERT_EQ(wsp_hdr_param_find(&b, 0x81), WSP_PARAM_FOUND);
  ASSERT_EQ(wsp_hdr_param_int(&b), 106u);

  for (const std::string& want :
       {std::string("Content-Type: application/vnd.wap.wmlc; charset=UTF-8"), std::string("Date: ") + when,
        std::string("X-Wap-Tod: ") + when, max_age, length, location, realm, app, age}) {
    EXPECT_NE(text.find(want), std::string::npos) << "missing \"" << want << "\" in:\n" << text;
  }
}

}  // namespace
