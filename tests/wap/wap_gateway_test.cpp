// Decks fetched through Debian's kannel over connectionless WSP: the browser double's
// requests go down through WSP, WTP unit data, WDP, the circuit-data bearer and a UDP socket
// to the gateway (through a relay that keeps a capture), and kannel's compiled decks come
// back as WSPHttpResp. wbxml2xml decodes what arrives, tshark reads the capture, and the
// HTTP server's log tells what reached it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/wap/kannel_gateway.h"
#include "tests/wap/wap_stack.h"
#include "wap/wsp/wsp_hdr_reader.h"

namespace {

using wap_stack::Answer;
using wap_stack::Bytes;
using wap_stack::kBrowserId;
using wap_stack::kPushId;

std::string g_dir;
std::unique_ptr<kannel_test::KannelGateway> g_gateway;
std::string g_skip;

std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  pclose(p);
  return text;
}

// The body as XML, by Debian's WBXML decoder.
std::string wbxml_to_xml(const Bytes& body) {
  const std::string in = g_dir + "/deck.wmlc", out = g_dir + "/deck.xml";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  std::remove(out.c_str());
  run("timeout 30 wbxml2xml -o '" + out + "' '" + in + "' 2>&1");
  return kannel_test::read_text(out);
}

std::uint16_t content_type(const Bytes& headers) {
  std::uint16_t type = 0, charset = 0;
  wsp_hdr_content_type_get(headers.data(), headers.size(), 0, &type, &charset);
  return type;
}

class WapGatewayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string missing = kannel_test::missing_packages();
    if (!missing.empty()) {
      g_skip = "the gateway tests need" + missing + " (scripts/install-deps.sh installs them)";
      return;
    }
    char tmpl[] = "/tmp/z7k4_wap_gateway_XXXXXX";
    g_dir = mkdtemp(tmpl);
    g_gateway = std::make_unique<kannel_test::KannelGateway>(g_dir, Z7K4_WAP_DECKS);
    std::string err;
    if (!g_gateway->start(&err)) g_skip = "FAIL: " + err + "\n" + g_gateway->logs();
  }
  static void TearDownTestSuite() {
    g_gateway.reset();
    if (!g_dir.empty()) std::system(("rm -rf '" + g_dir + "'").c_str());
  }
  void SetUp() override {
    if (!g_skip.empty() && g_skip.rfind("FAIL: ", 0) == 0) FAIL() << g_skip;
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    ASSERT_EQ(PhoneHeapCreate(), 1);
    heap_free_ = PhoneHeapBytesFree();
    std::string err;
    ASSERT_TRUE(relay_.start(kannel_test::kKannelAddress, kannel_test::kKannelPort, &err)) << err;
    stack_ = std::make_unique<wap_stack::Stack>();
  }
  void TearDown() override {
    if (!stack_) return;
    stack_.reset();
    relay_.stop();
    EXPECT_EQ(PhoneHeapBytesFree(), heap_free_) << "a block, buffer or reference was not released";
    PhoneHeapDestroy();
  }
  wap_stack::Stack& stack() { return *stack_; }
  kannel_test::KannelGateway& gateway() { return *g_gateway; }

  wap_stack::Relay relay_;
  std::unique_ptr<wap_stack::Stack> stack_;
  std::size_t heap_free_ = 0;
};

TEST_F(WapGatewayTest, AGetReturnsTheCompiledDeck) {
  ASSERT_TRUE(stack().open_session());
  stack().get(5, gateway().url("hello.wml"));
  ASSERT_TRUE(stack().wait_response(5)) << gateway().logs();
  const Answer* a = wap_stack::Stack::response(5);
  EXPECT_EQ(a->key, 0x2907);
  EXPECT_EQ(a->status, 0x20) << "200";
  EXPECT_EQ(content_type(a->headers), 20) << "application/vnd.wap.wmlc";
  const std::string xml = wbxml_to_xml(a->body);
  EXPECT_NE(xml.find("<card id=\"main\" title=\"Welcome\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Hello from the gateway"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<a href=\"#second\">Next page</a>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("The second card"), std::string::npos) << xml;
}

}  // namespace
