/*
 * Drives the string entry points with hooks that write each outgoing action as a text line into a
 * log, then compares the whole log. Because the lines are compared as a sequence, the tests pin
 * the order of actions as well as their content. The fixture installs the hooks anew for each test
 * and removes them afterwards.
 */
#include "mmi/apps/ss/ss_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd.h"
#include "platform/kernel/os_mem.h"

namespace {

struct Log {
  std::vector<std::string> lines;
  bool call_control_allows = true;
  std::uint8_t dial_flags = 0;
};
// The hooks are lambdas without captures, so they reach the running test's log through this
// pointer.
Log* g_log;

std::string hex(const std::uint8_t* b, std::size_t n) {
  std::string s;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", b[i]);
    s += two;
  }
  return s;
}

class SsParseTest : public ::testing::Test {
 protected:
  // Requests posted by ss_request_forward are allocated from this heap, so it must be ready before
  // the first test.
  static void SetUpTestSuite() { os_heap_init(); }
  void SetUp() override {
    g_log = &log;
    SsRequestHooks h;
    h.note_show = [](std::uint8_t kind, std::uint16_t text, std::uint16_t) {
      g_log->lines.push_back("note " + std::to_string(kind) + " " + std::to_string(text));
    };
    h.simtk_terminal_response = [](const std::uint8_t* r, std::size_t, const std::uint8_t*, std::size_t, std::uint8_t) {
      // Byte 0 of the terminal response is the general result, which is all these tests compare.
      g_log->lines.push_back("simtk " + std::to_string(r[0]));
    };
    h.request_post = [](std::uint8_t requester, SsRequest* r) {
      g_log->lines.push_back("post " + std::to_string(requester) + " " + ss_request_to_string(*r));
      // The post hook owns the request it receives, so the stub has to free it.
      ss_request_free(r);
    };
    ss_request_hooks_set(h);
    SsParseHooks p;
    p.call_control_request = [](std::uint8_t kind, std::uint8_t source, const std::string& text, const SsRequest& r) {
      g_log->lines.push_back("cc " + std::to_string(kind) + " " + std::to_string(source) + " " + text + " " +
                             std::to_string(r.operation) + "/" + std::to_string(r.code));
      return g_log->call_control_allows;
    };
    p.dial_flags = [] { return g_log->dial_flags; };
    p.dial_flags_set = [](std::uint8_t f) {
      // Stored before logging, so a later parse in the same test would read back the reduced
      // flags.
      g_log->dial_flags = f;
      g_log->lines.push_back("flags " + std::to_string(f));
    };
    p.app_start = [](std::uint16_t app, std::uintptr_t arg) {
      g_log->lines.push_back("app " + std::to_string(app) + " " + std::to_string(arg));
    };
    ss_parse_hooks_set(p);
    UssdHooks u;
    u.request_post = [](UssdRequestRecord* r) {
      g_log->lines.push_back("ussd " + std::to_string(r->kind) + " " + std::to_string(r->coding) + " " +
                             hex(r->data.data(), r->length));
      ussd_record_free(r);
    };
    ussd_hooks_set(u);
  }
  void TearDown() override {
    // The log dies with the fixture, so no hook may stay installed that still writes through
    // g_log.
    ss_request_hooks_set({});
    ss_parse_hooks_set({});
    ussd_hooks_set({});
  }
  Log log;
};

// The USSD bytes are 7-bit characters packed low bits first. In "*100#", 0x2A takes the low bit of
// 0x31 as its top bit and gives aa; the five characters fill 35 bits, hence five bytes.
TEST_F(SsParseTest, TypedStringsGoToCallControlOrOutAsUssd) {
  struct Row {
    const char* text;
    bool allowed;
    std::uint8_t dial_flags;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"**21*0123456789#", true, 0, {"cc 4 1 **21*0123456789# 3/21", "app 79 1"}},
      {"*#43#", false, 0, {"cc 4 1 *#43# 5/43", "note 0 329"}},
      // the packed "*100#" of an unknown string
      {"*100#", true, 0, {"ussd 2 15 aa180c3602", "app 79 1"}},
      {"*#002#", true, 0, {"ussd 2 15 aa110c261b01", "app 79 1"}},
      {"*21*p1#", true, 0, {"note 3 944"}},
      // with dial flags the request skips call control; only bit 1 stays
      {"*#21#", true, 3, {"flags 2", "post 1 *#21#", "app 79 1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The fixture's log is shared by the rows, so lines of the previous row must go first.
    log.lines.clear();
    log.call_control_allows = row.allowed;
    log.dial_flags = row.dial_flags;
    ss_typed_string_handle(row.text);
    EXPECT_EQ(log.lines, row.lines);
  }
}

// The first two strings do not decode as requests, so the password flag turns the USSD fallback
// into note 1160 and application 79 is not started. The third decodes and reaches call control as
// operation 1, code 33.
TEST_F(SsParseTest, BuiltPasswordStringsNeverFallBackToUssd) {
  const struct {
    const char* text;
    bool password;
    std::vector<std::string> lines;
  } rows[] = {
      {"*33*123#", true, {"note 0 1160"}},
      {"**03*330*1111*222*222#", true, {"note 0 1160"}},
      {"*33*1234#", true, {"cc 4 0 *33*1234# 1/33", "app 79 0"}},
      // a built string without a password keeps the fallback
      {"*#12#", false, {"ussd 2 15 aa514c3602", "app 79 0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    log.lines.clear();
    ss_built_string_handle(row.text, row.password);
    EXPECT_EQ(log.lines, row.lines);
  }
}

TEST_F(SsParseTest, SimToolkitStrings) {
  // Only the first string reaches call control; the second fails to decode before that, so this
  // refusal does not affect it.
  log.call_control_allows = false;
  EXPECT_EQ(ss_string_parse("*#21#", SS_SOURCE_SIMTK), 0);  // refused by call control
  EXPECT_EQ(ss_string_parse("*100#", SS_SOURCE_SIMTK), 1);  // not a service: answered 48
  const std::vector<std::string> expect = {"cc 3 3 *#21# 5/21", "simtk 22", "simtk 48"};
  EXPECT_EQ(log.lines, expect);
}

}  // namespace
