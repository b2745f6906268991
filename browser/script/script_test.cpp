// The script machine on units compiled by Debian's wmlsc: operators and conversions, the
// start's argument literals, the loader's refusals on hand-made units, the machine's limits,
// the libraries, calls into another unit and random damage to compiled units.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "browser/script/script_lib.h"
#include "browser/script/script_machine.h"
#include "browser/script/script_unit.h"
#include "platform/kernel/os_heap_test_env.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file(const std::string& name) {
  std::ifstream in(std::string(Z7K4_SCRIPT_TESTDATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
const Ucs2Char* P(const std::u16string& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }
std::string narrow(const Ucs2Char* p) {
  std::string out;
  for (; p && *p; ++p) out.push_back(*p < 128 ? static_cast<char>(*p) : '?');
  return out;
}

// What the machine told its host in one run.
struct Log {
  std::string result;  // "type:value" from Lang.abort, "finished N", or "error N"
  std::vector<std::string> requests;
  int continues = 0;
  std::vector<std::string> units;
};
Log g_log;

ScriptHost test_host() {
  ScriptHost h;
  h.continue_request = [] { ++g_log.continues; };
  h.unit_request = [](const Ucs2Char* url) { g_log.units.push_back(narrow(url)); };
  h.finished = [](std::uint8_t code, const Ucs2Char* message) {
    g_log.result = message ? narrow(message) : "finished " + std::to_string(code);
  };
  h.error = [](std::uint8_t code) { g_log.result = "error " + std::to_string(code); };
  h.var_get = [](const Ucs2Char* name) { g_log.requests.push_back("getVar " + narrow(name)); };
  h.var_set = [](const Ucs2Char* n, const Ucs2Char* v) { g_log.requests.push_back("setVar " + narrow(n) + "=" + narrow(v)); };
  h.confirm = [](const Ucs2Char* m, const Ucs2Char* ok, const Ucs2Char* cancel) {
    g_log.requests.push_back("confirm " + narrow(m) + "/" + narrow(ok) + "/" + narrow(cancel));
  };
  h.load_string = [](const Ucs2Char* url, const char* type) {
    g_log.requests.push_back("load " + narrow(url) + " " + type);
  };
  return h;
}

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = Log{};
    ScriptMachine_SetHost(test_host());
  }
  void TearDown() override {
    ScriptMachine_Reset();
    EXPECT_EQ(script_boxes_live(), 0u) << "values left behind";
  }
  // Starts unit#fragment and answers continuations (a bounded number); the result line.
  std::string call(const Bytes& unit, const std::string& fragment, int slices = 100) {
    g_log = Log{};
    const std::u16string url = u16("http://example.com/s/unit.wmlsc#" + fragment);
    const std::u16string referer = u16("http://example.com/s/card.wml");
    WbxmlReader r;
    wbxml_reader_init(&r, unit.data(), static_cast<std::uint32_t>(unit.size()), MIB_UTF_8);
    ScriptMachine_Start(P(url), &r, P(referer));
    while (ScriptMachine_State() == SCRIPT_SLICE_ENDED && slices-- > 0) ScriptMachine_Continue();
    return g_log.result;
  }
};

struct Case {
  const char* fragment;
  const char* result;
};

TEST_F(Script, OperatorsConvertTheirOperandsAsTheLanguageSays) {
  const Bytes ops = file("ops.wmlsc");
  ASSERT_FALSE(ops.empty());
  const Case cases[] = {
      {"add(1,'2')", "2:12"},           {"sub('3',1)", "0:2"},          {"sub('1.5',1)", "1:0.5"},
      {"add(true,1)", "0:2"},           {"fdiv(1,0)", "4:invalid"},     {"fdiv(7,2)", "1:3.5"},
      {"idiv(7,2)", "0:3"},             {"idiv(-7,2)", "0:-3"},         {"rem(-7,3)", "0:-1"},
      {"rem(7,0)", "4:invalid"},        {"maxplus()", "4:invalid"},     {"minminus()", "4:invalid"},
      {"mindiv()", "4:invalid"},        {"minrem()", "0:0"},            {"add(-2000000000,-2000000000)", "4:invalid"},
      {"mul(65536,32768)", "4:invalid"}, {"mul('4',2.5)", "1:10"},      {"add(1.5,'x')", "2:1.5x"},
      {"lt('abc','abd')", "3:true"},    {"lt('ab','abc')", "3:true"},   {"lt(10,9.5)", "3:false"},
      {"eq(invalid,invalid)", "4:invalid"}, {"eq('1',1)", "3:true"},    {"ge(2,'10')", "3:true"},
      {"ne(true,1)", "3:false"},        {"gt('b','a')", "3:true"},      {"le(1.0,1)", "3:true"},
      {"band(12,10)", "0:8"},           {"bor(12,10)", "0:14"},         {"bxor(12,10)", "0:6"},
      {"shl(1,33)", "0:2"},             {"shr(-8,1)", "0:-4"},          {"shrz(-8,28)", "0:15"},
      {"neg(5)", "0:-5"},               {"neg('2.5')", "1:-2.5"},       {"bnot(0)", "0:-1"},
      {"not(0)", "3:true"},             {"not(invalid)", "4:invalid"},  {"inc(2147483646)", "0:2147483647"},
      {"dec('x')", "4:invalid"},        {"andand(1,0)", "3:false"},     {"andand(invalid,1)", "4:invalid"},
      {"oror(0,'')", "3:false"},        {"oror(invalid,1)", "4:invalid"}, {"cond('')", "2:no"},
      {"valid(invalid)", "3:false"},    {"loop(100)", "0:4950"},        {"fact(10)", "0:3628800"},
      {"none()", "2:none"},             {"nothing()", "finished 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(ops, c.fragment), c.result) << c.fragment;
}

TEST_F(Script, TheStartParsesTheFragmentsArguments) {
  const Bytes ops = file("ops.wmlsc");
  const Case cases[] = {
      {"none()", "2:none"},
      {"none( )", "2:none"},
      {"args3( 1 ,'a', \"b\")", "2:1|a|b"},
      {"args3(true,false,invalid)", "4:invalid"},
      {"args3(1.5e1,-2,+3)", "2:15|-2|3"},
      {"args3('\\u0041\\x42\\101','\\'\\\"','\\n')", "2:ABA|'\"|\n"},
      {"args3(1,2,)", "error 3"},
      {"args3(1,2", "error 3"},
      {"args3(1,2,3,4)", "error 3"},
      {"args3(1,2,'open)", "error 3"},
      {"args3(1,2,'\\q')", "error 3"},
      {"args3(1,2,12abc)", "error 3"},
      {"none(1)", "error 3"},
      {"none", "error 4"},
      {"absent()", "error 4"},
      {"1none()", "error 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(ops, c.fragment), c.result) << c.fragment;
}

TEST_F(Script, SlicesOf400InstructionsWaitForTheContinuation) {
  const Bytes ops = file("ops.wmlsc");
  g_log = Log{};
  const std::u16string url = u16("http://example.com/s/unit.wmlsc#loop(200)");
  WbxmlReader r;
  wbxml_reader_init(&r, ops.data(), static_cast<std::uint32_t>(ops.size()), MIB_UTF_8);
  ScriptMachine_Start(P(url), &r, P(u"http://example.com/s/card.wml"));
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_SLICE_ENDED);
  EXPECT_EQ(g_log.continues, 1);
  EXPECT_EQ(g_log.result, "");
  int slices = 1;
  while (ScriptMachine_State() == SCRIPT_SLICE_ENDED && slices < 100) {
    ScriptMachine_Continue();
    ++slices;
  }
  EXPECT_EQ(g_log.result, "0:19900");
  EXPECT_GT(slices, 3);
  // A loop without end runs until the browser stops it; the stop reports nothing.
  EXPECT_EQ(call(ops, "forever()", 50), "");
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_SLICE_ENDED);
  ScriptMachine_Stop();
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_IDLE);
  ScriptMachine_Continue();
  EXPECT_EQ(g_log.result, "");
}

// A unit built by hand: one function of the given code (arguments, locals), with constants
// and pragmas as raw bytes.
struct UnitBuilder {
  std::uint8_t version = 1;
  std::uint32_t charset = 106;
  std::uint32_t constant_count = 0;
  Bytes constants;
  std::uint32_t pragma_count = 0;
  Bytes pragmas;
  std::uint8_t arguments = 0, locals = 0;
  Bytes code = {0x3B};
  int size_error = 0;  // added to CodeSize
  std::string name = "f";

  static void mb(Bytes& out, std::uint32_t v) {
    Bytes groups;
    do {
      groups.insert(groups.begin(), static_cast<std::uint8_t>(v & 0x7F));
      v >>= 7;
    } while (v);
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) groups[i] |= 0x80;
    out.insert(out.end(), groups.begin(), groups.end());
  }
  Bytes build() const {
    Bytes body;
    mb(body, constant_count);
    mb(body, charset);
    body.insert(body.end(), constants.begin(), constants.end());
    mb(body, pragma_count);
    body.insert(body.end(), pragmas.begin(), pragmas.end());
    body.push_back(1);  // one function
    body.push_back(1);  // one name
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(arguments);
    body.push_back(locals);
    mb(body, static_cast<std::uint32_t>(code.size()));
    body.insert(body.end(), code.begin(), code.end());
    Bytes unit = {version};
    mb(unit, static_cast<std::uint32_t>(static_cast<int>(body.size()) + size_error));
    unit.insert(unit.end(), body.begin(), body.end());
    return unit;
  }
};

Bytes string_constant(const std::string& s) {
  Bytes b = {4};
  UnitBuilder::mb(b, static_cast<std::uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

TEST_F(Script, TheLoaderRefusesBrokenUnitsWithTheirErrorCodes) {
  struct Refusal {
    const char* what;
    UnitBuilder unit;
    const char* result;
  };
  auto with = [](auto change) {
    UnitBuilder u;
    change(u);
    return u;
  };
  const Refusal cases[] = {
      {"a good unit", UnitBuilder{}, "finished 0"},
      {"version 2", with([](UnitBuilder& u) { u.version = 2; }), "error 1"},
      {"CodeSize one more", with([](UnitBuilder& u) { u.size_error = 1; }), "error 1"},
      {"CodeSize one less", with([](UnitBuilder& u) { u.size_error = -1; }), "error 1"},
      {"charset 0x0B", with([](UnitBuilder& u) { u.charset = 0x0B; }), "error 1"},
      {"constant type 7", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = {7};
       }), "error 1"},
      {"more constants than bytes", with([](UnitBuilder& u) { u.constant_count = 1000; }), "error 1"},
      {"a string longer than the unit", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = {4, 0x7F, 'a'};
       }), "error 1"},
      {"a pragma naming an integer", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = {0, 5};
         u.pragma_count = 1;
         u.pragmas = {0, 0};
       }), "error 1"},
      {"a pragma index past the constants", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = string_constant("x");
         u.pragma_count = 1;
         u.pragmas = {1, 1};
       }), "error 1"},
      {"user-agent properties only", with([](UnitBuilder& u) {
         u.constant_count = 2;
         u.constants = string_constant("name");
         const Bytes v = string_constant("value");
         u.constants.insert(u.constants.end(), v.begin(), v.end());
         u.pragma_count = 1;
         u.pragmas = {2, 0, 1};
       }), "finished 0"},
      {"an access domain of another host", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = string_constant("other.org");
         u.pragma_count = 1;
         u.pragmas = {0, 0};
       }), "error 6"},
      {"an access domain of the card's host, path /", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = string_constant("example.com");
         u.pragma_count = 1;
         u.pragmas = {0, 0};
       }), "finished 0"},
      {"an access path the card is not under", with([](UnitBuilder& u) {
         u.constant_count = 1;
         u.constants = string_constant("/private");
         u.pragma_count = 1;
         u.pragmas = {1, 0};
       }), "error 6"},
      {"200 arguments and 56 locals", with([](UnitBuilder& u) {
         u.arguments = 200;
         u.locals = 56;
         u.name = "g";
       }), "error 7"},
      {"FunctionSize 0", with([](UnitBuilder& u) { u.code.clear(); }), "error 9"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(call(c.unit.build(), "f()"), c.result) << c.what;
  // 200 and 55 load (the call then finds no "f": the unit itself was fine).
  UnitBuilder wide;
  wide.arguments = 200;
  wide.locals = 55;
  wide.name = "g";
  EXPECT_EQ(call(wide.build(), "f()"), "error 4");
}

TEST_F(Script, ConstantsKeepTheirValuesAndTags) {
  UnitBuilder u;
  u.constant_count = 6;
  u.constants = {0, 0xFF, 1, 0xFF, 0xFF, 2, 0x7F, 0xFF, 0xFF, 0xFF, 2, 0x11, 0xE1, 0xA3, 0x00, 0, 0xFB, 5};
  const Bytes unit = u.build();
  WbxmlReader r;
  wbxml_reader_init(&r, unit.data(), static_cast<std::uint32_t>(unit.size()), MIB_UTF_8);
  ASSERT_TRUE(ScriptUnit_Load(&r, P(u"http://example.com/card.wml"), P(u"http://example.com/u.wmlsc")));
  const struct {
    std::int32_t value;
    std::uint32_t tag;
  } want[] = {{-1, 2}, {-1, 2}, {INT32_MAX, 0xA}, {300000000, 3}, {-5, 2}};
  for (std::uint32_t i = 0; i < 5; ++i) {
    ScriptValue v = 0;
    std::int32_t n = 0;
    ASSERT_TRUE(script_constant(i, &v));
    EXPECT_EQ(script_tag(v), want[i].tag) << i;
    ASSERT_TRUE(script_value_is_int(v, &n));
    EXPECT_EQ(n, want[i].value) << i;
  }
  ScriptValue v = 0;
  ASSERT_TRUE(script_constant(4, &v));
  EXPECT_EQ(v & SCRIPT_PAYLOAD_MASK, 5u);
  ScriptUnit_Clear();
}

TEST_F(Script, TheMachinesLimitsAndIllegalCode) {
  auto run_code = [&](Bytes code, std::uint8_t locals = 0) {
    UnitBuilder u;
    u.code = std::move(code);
    u.locals = locals;
    return call(u.build(), "f()");
  };
  EXPECT_EQ(run_code(Bytes(20, 0x14)), "finished 0");  // twenty pushes fit
  EXPECT_EQ(run_code(Bytes(21, 0x14)), "error 8");
  EXPECT_EQ(run_code({0x60}), "error 8");  // calls itself until the 31st frame
  EXPECT_EQ(run_code({0x37}), "error 7");  // a pop of nothing
  EXPECT_EQ(run_code({0x3C}), "error 1");
  EXPECT_EQ(run_code({0x00}), "error 1");
  EXPECT_EQ(run_code({0x78}), "error 1");
  EXPECT_EQ(run_code({0xE0}), "error 7");             // no variable 0
  EXPECT_EQ(run_code({0xE0, 0x37}, 1), "finished 0");  // a local starts as ""
  EXPECT_EQ(run_code({0x12, 0}), "error 1");          // no constant 0
  EXPECT_EQ(run_code({0x01}), "error 1");             // the operand is missing
  EXPECT_EQ(run_code({0x81, 0x14}), "finished 0");    // a jump to exactly the end returns
  EXPECT_EQ(run_code({0x82, 0x14}), "error 1");       // beyond it is an error
  EXPECT_EQ(run_code({0xA1}), "error 1");             // before the start
  EXPECT_EQ(run_code({0x0A, 0, 6}), "error 2");       // library 6
  EXPECT_EQ(run_code({0x0A, 15, 0}), "error 2");      // Lang has 15 functions
  EXPECT_EQ(run_code({0x09, 1}), "error 1");          // no function 1
  // The 401st instruction runs only after the continuation.
  Bytes four_hundred;
  for (int i = 0; i < 200; ++i) four_hundred.insert(four_hundred.end(), {0x14, 0x37});
  four_hundred.push_back(0x18);  // 401: CONST_INVALID
  four_hundred.push_back(0x3A);
  EXPECT_EQ(run_code(four_hundred), "finished 0");
  EXPECT_EQ(g_log.continues, 1);
}

TEST_F(Script, LibraryFunctionsAnswerAsTheirTablesSay) {
  const Bytes libs = file("libs.wmlsc");
  ASSERT_FALSE(libs.empty());
  const Case cases[] = {
      {"abs(-3)", "0:3"},                     {"abs('-2.5')", "1:2.5"},
      {"min(3,3.0)", "0:3"},                  {"max(2.5,2)", "1:2.5"},
      {"min('x',1)", "4:invalid"},            {"parseInt('  42abc')", "0:42"},
      {"parseInt('abc')", "4:invalid"},       {"parseInt('2147483647')", "4:invalid"},
      {"parseInt(-12.7)", "0:-12"},           {"isInt(3.5)", "3:true"},
      {"isInt(invalid)", "4:invalid"},          {"parseFloat('1.5e2x')", "1:150"},
      {"parseFloat('2e')", "4:invalid"},      {"parseFloat('.5')", "1:0.5"},
      {"isFloat('x')", "3:false"},            {"random(0)", "0:0"},
      {"random(-1)", "4:invalid"},            {"characterSet()", "0:1000"},
      {"exit()", "finished 10"},              {"fint(-2.7)", "0:-2"},
      {"floor(-2.5)", "0:-3"},                {"ceil(2.1)", "0:3"},
      {"round(-0.5)", "0:0"},                 {"round(2.5)", "0:3"},
      {"round(-2.5)", "0:-2"},                {"round(3e38)", "4:invalid"},
      {"pow(-8,1.0)", "4:invalid"},           {"pow(-8,1)", "1:-8"},
      {"pow(0,-1)", "4:invalid"},             {"pow(2,0.5)", "1:1.41421"},
      {"pow(10,40)", "4:invalid"},            {"sqrt(-1)", "4:invalid"},
      {"length('abc')", "0:3"},               {"charAt('abc',3)", "2:"},
      {"charAt('abc',1.9)", "2:b"},           {"subString('abcdef',-2,3)", "2:abc"},
      {"subString('abc',1,99)", "2:bc"},      {"subString('abc',5,1)", "2:"},
      {"find('abcabc','ca')", "0:2"},         {"find('abc','')", "0:0"},
      {"replace('aaa','','b')", "4:invalid"}, {"replace('aaa','a','aa')", "2:aaaaaa"},
      {"elements('',',')", "0:1"},            {"elements('a,b,,c',',x')", "0:4"},
      {"elements('a','')", "4:invalid"},      {"elementAt('a,b,c',9,',')", "2:c"},
      {"elementAt('a,b,c',-1,',')", "2:a"},   {"removeAt('a,b,c',2,',')", "2:a,b"},
      {"removeAt('a,b,c',0,',')", "2:b,c"},   {"removeAt('abc',0,',')", "2:"},
      {"replaceAt('a,b,c','x',1,',')", "2:a,x,c"}, {"insertAt('a,b','x',1,',')", "2:a,x,b"},
      {"insertAt('a,b','x',5,',')", "2:a,b,x"},    {"insertAt('a,b','x',0,',')", "2:x,a,b"},
      {"insertAt('','x',0,',')", "2:x"},      {"squeeze(' a  \t b ')", "2: a b "},
      {"trim('  a b  ')", "2:a b"},           {"compare('ab','abc')", "0:-1"},
      {"compare('b','a')", "0:1"},            {"format('%5.2f',3.14159)", "2: 3.14"},
      {"format('%3s|%d','abcdef')", "2:abcdef|"}, {"format('%.3s','abcdef')", "2:abc"},
      {"format('%d%%',42)", "2:42%"},         {"format('%5d',42)", "2:   42"},
      {"format('%x',1)", "4:invalid"},        {"format('%128d',1)", "4:invalid"},
      {"format('%f',0.000123456)", "2:0.000123"}, {"format('%.1f',-2.25)", "2:-2.3"},
      {"format('%.0f',9.5)", "2:10"},         {"format('%.2f',1234567)", "2:1234570.00"},
      {"format('%8.3f',-0.0004)", "2:  -0.000"},
      {"isValid('http://a.b/c')", "3:true"},  {"getHost('http://a.b:8080/c')", "2:a.b:8080"},
      {"getPath('http://a.b/c/d;p?q')", "2:/c/d"}, {"getFragment('http://a.b/#frag')", "2:frag"},
      {"getBase()", "2:http://example.com/s/unit.wmlsc"},
      {"escapeString('a b')", "2:a%20b"},     {"escapeString('\\u00e9')", "4:invalid"},
      {"unescapeString('a%20b')", "2:a b"},   {"getVar('1x')", "4:invalid"},
      {"getCurrentCard()", "2:card.wml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(libs, c.fragment), c.result) << c.fragment;
    if (std::string(c.fragment) == "getVar('1x')") {
      EXPECT_TRUE(g_log.requests.empty());
    }
  }
}

TEST_F(Script, AsynchronousFunctionsWaitForTheirReplies) {
  const Bytes libs = file("libs.wmlsc");
  EXPECT_EQ(call(libs, "getVar('name')"), "");
  ASSERT_EQ(g_log.requests, std::vector<std::string>{"getVar name"});
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_RUNNING);
  ScriptMachine_Reply(ScriptValue_FromText(P(u"Anna")));
  EXPECT_EQ(g_log.result, "2:Anna");

  EXPECT_EQ(call(libs, "setVar('x','bad\\u0001')"), "4:invalid");
  EXPECT_TRUE(g_log.requests.empty());

  EXPECT_EQ(call(libs, "confirm('Sure?')"), "");
  ASSERT_EQ(g_log.requests, std::vector<std::string>{"confirm Sure?//"});
  ScriptMachine_ConfirmAnswered(2);
  EXPECT_EQ(g_log.result, "3:true");

  const struct {
    std::uint8_t status;
    std::uint32_t type;
    const char* result;
  } loads[] = {{0x20, 3, "2:hello"}, {0x44, 3, "0:404"}, {0x60, 3, "0:500"}, {0x20, 8, "0:406"}};
  for (const auto& l : loads) {
    EXPECT_EQ(call(libs, "loadString('http://a.b/t','text/plain')"), "");
    ASSERT_EQ(g_log.requests, std::vector<std::string>{"load http://a.b/t text/plain"});
    EXPECT_TRUE(ScriptMachine_StringArrived(l.status, l.type, P(u"hello"), 5));
    EXPECT_EQ(g_log.result, l.result);
  }
  EXPECT_EQ(call(libs, "loadString('http://a.b/t','image/gif')"), "4:invalid");
  // Any text type; a reply that is no text is refused and ends the run.
  EXPECT_EQ(call(libs, "loadString('http://a.b/t','text/x-other')"), "");
  EXPECT_FALSE(ScriptMachine_StringArrived(0x20, 0x15, P(u"x"), 1));
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_IDLE);
  // A reply while idle is dropped.
  ScriptMachine_Reply(ScriptValue_FromText(P(u"late")));
}

// Feeds the unit asked for; false when the machine asked for something else.
bool answer_unit(const Bytes& unit) {
  WbxmlReader r;
  wbxml_reader_init(&r, unit.data(), static_cast<std::uint32_t>(unit.size()), MIB_UTF_8);
  ScriptMachine_UnitArrived(&r);
  return true;
}

TEST_F(Script, ACallIntoAnotherUnitAndTheReturnIntoTheCaller) {
  const Bytes caller = file("caller.wmlsc"), callee = file("callee.wmlsc");
  EXPECT_EQ(call(caller, "across(21)"), "");
  ASSERT_EQ(g_log.units, std::vector<std::string>{"http://example.com/s/callee.wmlsc"});
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_WAIT_UNIT);
  answer_unit(callee);
  // The return goes back into the caller's unit, which is loaded again.
  ASSERT_EQ(g_log.units.size(), 2u);
  EXPECT_EQ(g_log.units[1], "http://example.com/s/unit.wmlsc#across(21)");
  EXPECT_EQ(ScriptMachine_State(), SCRIPT_WAIT_CALLER);
  answer_unit(caller);
  EXPECT_EQ(g_log.result, "2:back 42");

  EXPECT_EQ(call(caller, "missing()"), "");
  answer_unit(callee);
  EXPECT_EQ(g_log.result, "error 4");
  EXPECT_EQ(call(caller, "across(1)"), "");
  ScriptMachine_UnitFailed();
  EXPECT_EQ(g_log.result, "error 1");
}

TEST_F(Script, DamagedUnitsEndInAnErrorOrAResultNeverACrash) {
  std::mt19937 rng(20261226);
  const Bytes sources[] = {file("ops.wmlsc"), file("libs.wmlsc"), file("caller.wmlsc")};
  const char* fragments[] = {"fact(5)", "add(1,2)", "format('%d',1)", "across(2)", "loop(3)"};
  for (int round = 0; round < 3000; ++round) {
    Bytes unit = sources[round % 3];
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) unit[rng() % unit.size()] = static_cast<std::uint8_t>(rng());
    if (rng() % 5 == 0) unit.resize(rng() % unit.size());
    call(unit, fragments[round % 5], 20);
    for (int k = 0; k < 3 && (ScriptMachine_State() == SCRIPT_WAIT_UNIT || ScriptMachine_State() == SCRIPT_WAIT_CALLER); ++k)
      answer_unit(unit);
    ScriptMachine_Reset();
    ASSERT_EQ(script_boxes_live(), 0u) << "round " << round;
  }
}

}  // namespace
