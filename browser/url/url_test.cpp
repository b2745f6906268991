/*
 * Checks the URL functions mostly through tables of literal cases, each run in a loop that names
 * the failing input. Inputs go in through W, which widens a literal, and results come back through
 * take, which copies and frees them, with an absent result kept distinct from an empty one. A
 * global environment sets up the phone heap before any test allocates from it. One test compares
 * url_resolve with the output of a Python script, so it needs an interpreter and a writable
 * temporary directory.
 */
#include "browser/url/url.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"

namespace {

class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  // The functions under test return strings from os_mem_alloc, so the heap has to be initialised
  // before the first test runs.
  void SetUp() override { os_heap_init(); }
};
// Registration happens during static initialisation, ahead of the test run, and the framework
// takes ownership of the object. The variable exists only to trigger the call.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

// ASCII test texts in and out of the phone's UCS-2.
struct W {
  // The vector includes the terminator, so v.size() is the text length plus one; buffers further
  // down are sized from it.
  std::vector<Ucs2Char> v;
  explicit W(const char* s) {
    // Going through unsigned char stops bytes above 127 from being sign-extended into large UCS-2
    // values.
    for (; *s; ++s) v.push_back(static_cast<unsigned char>(*s));
    v.push_back(0);
  }
  // The pointer is good only while this object lives, so the tests keep each W in a local or
  // within one full expression.
  Ucs2Char* p() { return v.data(); }
};

// Consumes the string: it is freed here and must not be used afterwards. Null becomes nullopt
// while an empty string stays "", and characters of 128 or more show up as "?".
std::optional<std::string> take(Ucs2Char* s) {
  if (!s) return std::nullopt;
  std::string out;
  for (Ucs2Char* p = s; *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  os_mem_free(s);
  return out;
}

using Opt = std::optional<std::string>;
const Opt kNull = std::nullopt;

TEST(Url, SchemeIdAndScanners) {
  struct SchemeCase {
    const char* url;
    int id;
  };
  for (const auto& c : {SchemeCase{"HTTP://x", 0}, SchemeCase{"https://x", 1}, SchemeCase{"prospero://x", 10},
                        SchemeCase{"mailto:x", -2}, SchemeCase{"://x", -2}, SchemeCase{"  ://x", -2},
                        SchemeCase{"  http://x", 0}, SchemeCase{"wap://x", -1}, SchemeCase{"httpx://x", -1}}) {
    W u(c.url);
    EXPECT_EQ(url_scheme_id(u.p()), c.id) << c.url;
  }
  struct Scan {
    const char* url;
    // The lambdas capture nothing, so they convert to plain function pointers and scanners with
    // different jobs can share one table.
    Opt (*fn)(Ucs2Char*);
    Opt want;
  };
  const Scan scans[] = {
      {"http://user@host:80/a?b", [](Ucs2Char* u) { return take(url_authority(u)); }, "user@host:80"},
      {"http://host", [](Ucs2Char* u) { return take(url_path(u)); }, kNull},
      {"http://host/a/b;p?q", [](Ucs2Char* u) { return take(url_path(u)); }, "/a/b"},
      {"a/b?c", [](Ucs2Char* u) { return take(url_path(u)); }, "a/b"},
      {"  mailto:x", [](Ucs2Char* u) { return take(url_scheme(u)); }, "mailto"},
      {"x", [](Ucs2Char* u) { return take(url_scheme(u)); }, kNull},
      {"a/b", [](Ucs2Char* u) { return take(url_authority(u)); }, kNull},
      {"http://h/a;p=1?q", [](Ucs2Char* u) { return take(url_parameters(u)); }, "p=1"},
      {"http://h/a;?q", [](Ucs2Char* u) { return take(url_parameters(u)); }, kNull},
      {"http://h/a?q=1#f", [](Ucs2Char* u) { return take(url_query(u)); }, "q=1"},
      {"http://h/a?", [](Ucs2Char* u) { return take(url_query(u)); }, ""},
      {"http://h/a", [](Ucs2Char* u) { return take(url_query(u)); }, kNull},
      {"http://h/a#frag  ", [](Ucs2Char* u) { return take(url_fragment(u)); }, "frag"},
      {"http://h/a#", [](Ucs2Char* u) { return take(url_fragment(u)); }, ""},
      {"  http://h/a#f", [](Ucs2Char* u) { return take(url_strip_fragment(u)); }, "http://h/a"},
      {"http://h/a", [](Ucs2Char* u) { return take(url_strip_fragment(u)); }, "http://h/a"},
  };
  for (const auto& s : scans) {
    W u(s.url);
    EXPECT_EQ(s.fn(u.p()), s.want) << s.url;
  }
  struct PortCase {
    const char* url;
    Opt port;
    bool valid;
  };
  // A null port has two meanings, told apart by the flag: no ":" at all is valid, but a ":" with
  // nothing or with "8x" after it is not.
  for (const auto& c : {PortCase{"http://user@host:80/a?b", "80", true}, PortCase{"http://host:/a", kNull, false},
                        PortCase{"http://host:8x/a", kNull, false}, PortCase{"http://host/a", kNull, true},
                        PortCase{"a/b", kNull, true}}) {
    W u(c.url);
    // Starts as the opposite of the expected value, so the check fails if url_port ever returns
    // without writing the flag.
    bool valid = !c.valid;
    EXPECT_EQ(take(url_port(u.p(), &valid)), c.port) << c.url;
    EXPECT_EQ(valid, c.valid) << c.url;
  }
  struct BoolCase {
    const char* url;
    bool relative, scheme_prefix;
  };
  for (const auto& c : {BoolCase{"a/b:c", true, false}, BoolCase{"http://x", false, true},
                        BoolCase{"x+y.z-1://q", false, true}, BoolCase{"a b://q", false, false},
                        BoolCase{"abc", true, false}, BoolCase{"a:b", false, false}}) {
    W u(c.url);
    EXPECT_EQ(url_is_relative_path(u.p()), c.relative) << c.url;
    EXPECT_EQ(url_has_scheme_prefix(u.p()), c.scheme_prefix) << c.url;
  }
  W slashes("http://a/b/");
  // Two slashes from "//", one after "a" and one after "b".
  EXPECT_EQ(url_count_slashes(slashes.p()), 4);
}

TEST(Url, ParseFollowsTheGenericSyntax) {
  struct Case {
    const char* url;
    bool ok;
    // The defaults leave every component absent, so a rejected input needs only its text and
    // false.
    Opt scheme{}, opaque{}, authority{}, port{}, path{}, query{}, fragment{};
  };
  const Case cases[] = {
      {"a:b/c", true, "a", "b/c", kNull, kNull, kNull, kNull, kNull},
      {"a:", false},
      {"x:y#f#g", false},
      {"1seg:x", false},
      {"http://u@h:81/p/q?x=1#frag", true, "http", kNull, "u@h:81", "81", "/p/q", "x=1", "frag"},
      {"http://h:x/p", true, "http", kNull, "h:x", kNull, "/p", kNull, kNull},
      {"http://h", true, "http", kNull, "h", kNull, kNull, kNull, kNull},
      {"http://h?q", true, "http", kNull, "h", kNull, kNull, "q", kNull},
      {"/abs/p?q", true, kNull, kNull, kNull, kNull, "/abs/p", "q", kNull},
      {"rel/p#a?b", true, kNull, kNull, kNull, kNull, "rel/p", kNull, "a?b"},
      {"mailto:x?subject", true, "mailto", "x", kNull, kNull, kNull, kNull, kNull},
      {"", true},
      {"a b", false},
      {"100%", false},
      {"a%2Fb", true, kNull, kNull, kNull, kNull, "a%2Fb", kNull, kNull},
      {"http://h/<x>", false},
  };
  for (const auto& c : cases) {
    W u(c.url);
    UrlParts p;
    // An assertion rather than an expectation: the spans below mean nothing if the verdict is
    // wrong.
    ASSERT_EQ(url_parse(u.p(), &p), c.ok) << c.url;
    EXPECT_EQ(url_is_valid(u.p()), c.ok);
    if (!c.ok) {
      // A failed parse must also make the allocating wrappers return null.
      EXPECT_EQ(take(url_parts_path(u.p())), kNull);
      continue;
    }
    // Reads a span by its two ends, since it points into the middle of the input and has no
    // terminator of its own.
    const auto str = [](const UrlSpan& s) -> Opt {
      if (!s.present()) return kNull;
      std::string out;
      for (const Ucs2Char* q = s.begin; q < s.end; ++q) out += static_cast<char>(*q);
      return out;
    };
    EXPECT_EQ(str(p.scheme), c.scheme) << c.url;
    EXPECT_EQ(str(p.opaque), c.opaque) << c.url;
    EXPECT_EQ(str(p.authority), c.authority) << c.url;
    EXPECT_EQ(str(p.port), c.port) << c.url;
    EXPECT_EQ(str(p.path), c.path) << c.url;
    EXPECT_EQ(str(p.query), c.query) << c.url;
    EXPECT_EQ(str(p.fragment), c.fragment) << c.url;
    EXPECT_EQ(take(url_parts_scheme(u.p())), c.scheme);
    EXPECT_EQ(take(url_parts_authority(u.p())), c.authority);
    EXPECT_EQ(take(url_parts_query(u.p())), c.query);
    EXPECT_EQ(take(url_parts_fragment(u.p(), false)), c.fragment);
    // The "#" is prepended by the test only when a fragment is expected, because the flag has no
    // effect on an absent one.
    if (c.fragment) { EXPECT_EQ(take(url_parts_fragment(u.p(), true)), "#" + *c.fragment); }
  }
  W u("http://h:8080/");
  bool parsed = false;
  EXPECT_EQ(take(url_parts_port(u.p(), &parsed)), "8080");
  EXPECT_TRUE(parsed);
  // parsed is still true from the call above, so this also shows that a failed parse resets it.
  W bad("a:");
  EXPECT_EQ(take(url_parts_port(bad.p(), &parsed)), kNull);
  EXPECT_FALSE(parsed);
  W s("http"), a("h"), po("80"), pa("/p"), q("x"), f("y");
  // All six pieces show the order and separators that compose writes; the next line shows that
  // null pieces leave no separator behind.
  EXPECT_EQ(take(url_compose(s.p(), a.p(), po.p(), pa.p(), q.p(), f.p())), "http://h:80/p?x#y");
  EXPECT_EQ(take(url_compose(nullptr, nullptr, nullptr, pa.p(), nullptr, f.p())), "/p#y");
}

// The cases where resolution keeps RFC 2396's own rules (and leaves the reference's fragment
// alone on a same-document reference, or gives up on a climb above the root).
TEST(Url, ResolveKeepsTheRfc2396Rules) {
  struct Case {
    const char* base;
    const char* ref;
    Opt want;
  };
  // "../../../g" climbs one level more than the two directories "/b/c/" offer, so the path is
  // dropped. "?y" keeps the directory but not "d;p", and "/./g" shows that an absolute path is not
  // tidied.
  const Case cases[] = {
      {"http://a/b/c/d", "../g", "http://a/b/g"},
      {"http://a/b/c/d", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d", "/g", "http://a/g"},
      {"http://a/b/c/d", "../../../g", "http://a"},
      {"http://a/b/c/d", "#s", "http://a/b/c/d"},
      {"http://a:8080/b/c", "d", "http://a:8080/b/d"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/?y"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/./g"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d", "a b", kNull},
      {"not valid", "g", kNull},
  };
  for (const auto& c : cases) {
    W b(c.base), r(c.ref);
    EXPECT_EQ(take(url_resolve(b.p(), r.p())), c.want) << c.base << " + " << c.ref;
  }
  W b("http://a/b");
  EXPECT_EQ(take(url_resolve(b.p(), nullptr)), kNull);

  struct Merge {
    const char* base;
    const char* ref;
    Opt want;
  };
  // "../.." on "/a/b/c" first becomes "/a/b/../..", then "/a/..", then "/", so it covers both the
  // inner and the closing form of "..". "../../c" on "/a/b" climbs too far and expects null.
  for (const auto& m : {Merge{"/a/b", "c", "/a/c"}, Merge{"b", "c", "/c"}, Merge{"/a/b", "./c/./d/.", "/a/c/d/"},
                        Merge{"/a/b/c", "../..", "/"}, Merge{"/a/b", "../../c", kNull}, Merge{"/a/b", "..", "/"},
                        Merge{"/a/b", "x/../../y", "/y"}}) {
    W b2(m.base), r(m.ref);
    EXPECT_EQ(take(url_merge_paths(b2.p(), r.p())), m.want) << m.base << " + " << m.ref;
  }
}

// RFC 2396 Appendix C's normal examples, where Python's urljoin agrees with 2396.
TEST(Url, ResolveAgreesWithPythonUrllibOnRfc2396Examples) {
  const char* base = "http://a/b/c/d;p?q";
  const std::vector<std::string> refs = {"g:h",  "g",      "./g",  "g/",   "/g",   "//g",     "g?y",
                                         "g#s",  "g?y#s",  ";x",   "g;x",  "g;x?y#s", ".",  "./",
                                         "..",   "../",    "../g", "../..", "../../", "../../g"};
  std::string script = "import urllib.parse\nfor r in [";
  // The references are pasted into a Python list in single quotes, so a new one must not contain a
  // quote or a backslash.
  for (const auto& r : refs) script += "'" + r + "',";
  script += std::string("]:\n  print(urllib.parse.urljoin('") + base + "', r))\n";
  // The process id keeps test processes running at the same time from overwriting each other's
  // script.
  const std::string path = ::testing::TempDir() + "/url_resolve_oracle_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  std::fclose(f);
  // Z7K4_PYTHON3 has to be a string naming the interpreter command. The script prints one resolved
  // URL per line, in the order of refs.
  FILE* p = popen((std::string(Z7K4_PYTHON3) + " " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  std::vector<std::string> expected;
  while (std::fgets(line, sizeof line, p)) {
    // fgets keeps the line ending, which has to go before the text can be compared.
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    expected.push_back(s);
  }
  // A nonzero status means that Python failed, and its partial output must not be used as the
  // expected values.
  ASSERT_EQ(pclose(p), 0);
  std::remove(path.c_str());
  // Equal counts are required before the loop indexes both lists with the same i.
  ASSERT_EQ(expected.size(), refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    W b(base), r(refs[i].c_str());
    EXPECT_EQ(take(url_resolve(b.p(), r.p())), expected[i]) << refs[i];
  }
}

TEST(Url, DotSegmentsAndJoin) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The last two rows mark the limits: a ".." with nothing left to cancel stays in the path, and
  // neither the dot in the host nor the "/../" in the query is touched.
  for (const auto& c : {Case{"http://h/a/./b/../c", "http://h/a/c"}, Case{"http://h/a/.", "http://h/a/"},
                        Case{"http://h/a/b/..", "http://h/a/"}, Case{"http://h/../x", "http://h/../x"},
                        Case{"http://h/a/../../x", "http://h/../x"}, Case{"http://h.x/./a?q/../r", "http://h.x/a?q/../r"}}) {
    W u(c.in);
    url_remove_dot_segments(u.p());
    // Joining with empty text turns the edited buffer into a heap string for take. It also runs
    // the removal a second time, so the expected text must be one that a further pass leaves
    // alone.
    EXPECT_EQ(take(url_join(u.p(), W("").p())), c.out) << c.in;
  }
  W base("http://h"), path("/a/./b");
  EXPECT_EQ(take(url_join(base.p(), path.p())), "http://h/a/b");
}

TEST(Url, AppendRelativeAndRelativePaths) {
  struct Case {
    const char* base;
    const char* ref;
    Opt want;
  };
  for (const auto& c : {Case{"http://h/a/b.wml", "c.wml", "http://h/a/c.wml"}, Case{"http://h/a/b.wml", "../x", "http://h/x"},
                        Case{"http://h/", "../x", "http://h"}, Case{"http://h/", "/x", "http://h/x"},
                        Case{"http://h/a/b/c", "/x/y", "http://h/x/y"}, Case{"http://h/a/b", "./c?x=../y", "http://h/a/c?x=../y"},
                        Case{"  http://h/a/", "d", "http://h/a/d"}, Case{"http://h/a/b", "http://x/y", kNull},
                        Case{"h/a/b", "c", kNull}}) {
    W b(c.base), r(c.ref);
    EXPECT_EQ(take(url_append_relative(b.p(), r.p())), c.want) << c.base << " + " << c.ref;
  }
  // "/ab/x" and "/ac/y" share letters but no directory, which checks that only whole segments are
  // skipped. "x" has no "/" and so gives null.
  for (const auto& c : {Case{"/a/x.wml", "/a/b/y.wml", "b/y.wml"}, Case{"/a/b/x", "/a/c/y", "../c/y"},
                        Case{"/ab/x", "/ac/y", "../ac/y"}, Case{"/a/b/c/x", "/y", "../../../y"},
                        Case{"x", "/y", kNull}}) {
    W b(c.base), r(c.ref);
    EXPECT_EQ(take(url_relative_path(b.p(), r.p())), c.want) << c.base << " -> " << c.ref;
  }
  // A host differing only in case, or another scheme, makes the target come back unchanged.
  for (const auto& c : {Case{"http://h/a/x.wml", "http://h/a/b/y.wml?q#f", "b/y.wml?q#f"},
                        Case{"http://h/a/x.wml", "http://H/a/y.wml", "http://H/a/y.wml"},
                        Case{"http://h/a/x.wml", "https://h/a/y.wml", "https://h/a/y.wml"}}) {
    W b(c.base), r(c.ref);
    EXPECT_EQ(take(url_make_relative(b.p(), r.p())), c.want) << c.base << " -> " << c.ref;
  }
}

TEST(Url, AccessRules) {
  struct Case {
    const char* domain;
    const char* path;  // null: none
    const char* url;
    bool allowed;
  };
  // The rows come down to boundaries: "ab.c" must not match "b.c", nor "/de" match "/d", and
  // "b.c.evil" has the domain in front rather than at the end. A URL without a path passes
  // whatever path is asked for.
  const Case cases[] = {
      {"b.c", nullptr, "http://a.b.c/x", true},  {"b.c", nullptr, "http://B.C/x", true},
      {"b.c", nullptr, "http://ab.c/x", false},  {".b.c", nullptr, "http://xb.c/x", false},
      {"c", nullptr, "http://b.c/x", true},      {"b.c", "/d", "http://b.c/d", true},
      {"b.c", "/d", "http://b.c/d/e", true},     {"b.c", "/d", "http://b.c/de", false},
      {"b.c", "/d/", "http://b.c/d/e", true},    {"b.c", "d", "http://b.c/base/d/x", true},
      {"b.c", "/d", "http://b.c", true},         {"b.c", nullptr, "b.c/x", false},
      {"longer.b.c", nullptr, "http://b.c/", false},
      {"b.c", nullptr, "http://a.b.c:8080/x", true},   {"b.c", nullptr, "http://u@a.b.c/x", true},
      {"b.c", nullptr, "http://b.c.evil/x", false},
  };
  for (const auto& c : cases) {
    // The base matters for the relative "d", which resolves to "/base/d" and so admits
    // "/base/d/x".
    W d(c.domain), u(c.url), base("http://b.c/base/deck.wml");
    Ucs2Char* path = nullptr;
    if (c.path) {
      W tmp(c.path);
      // url_access_allowed frees its path, so it needs its own phone-heap copy instead of the
      // buffer inside a W. The size covers the terminator at two bytes a character.
      path = static_cast<Ucs2Char*>(os_mem_alloc(tmp.v.size() * 2));
      for (std::size_t i = 0; i < tmp.v.size(); ++i) path[i] = tmp.v[i];
    }
    EXPECT_EQ(url_access_allowed(d.p(), path, u.p(), base.p()), c.allowed) << c.domain << " " << c.url;
  }
  W u("http://b.c/");
  // With no domain access is refused before the base is looked at, so both can be null here.
  EXPECT_FALSE(url_access_allowed(nullptr, nullptr, u.p(), nullptr));
}

TEST(Url, EscapeAndUnescape) {
  const auto escape = [](std::vector<Ucs2Char> in) {
    // The buffer is exactly the promised size and filled with 0xFFFF, so a zero in the last place
    // shows that the computed length and the written length agree.
    std::vector<Ucs2Char> out(url_escaped_length(in.data()) + 1, 0xFFFF);
    url_escape(in.data(), out.data());
    EXPECT_EQ(out.back(), 0);
    std::string s;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) s += static_cast<char>(out[i]);
    return s;
  };
  EXPECT_EQ(escape({'a', ' ', 'b', 0}), "a%20b");
  EXPECT_EQ(escape({'a', '\'', 'b', 0}), "a%27b");
  EXPECT_EQ(escape({'-', '_', '.', '!', '~', '*', '(', ')', 'Z', '9', 0}), "-_.!~*()Z9");
  EXPECT_EQ(escape({0x1F, 0x7F, '/', '%', 0}), "%1F%7F%2F%25");
  // U+00E9 takes the single-byte route; the line after it expects 9 + 1 + 6 = 16 characters from
  // U+20AC, "x" and U+03A9.
  EXPECT_EQ(escape({0xE9, 0}), "%E9");
  // Above U+00FF: the UTF-8 bytes, each escaped.
  EXPECT_EQ(escape({0x20AC, 'x', 0x3A9, 0}), "%E2%82%ACx%CE%A9");

  struct Un {
    const char* in;
    const char* out;
    bool ok;
  };
  // "%e9" is a well-formed escape yet expects false, because the decoded character is 0xE9 and not
  // below 128. The stray "%" rows expect false with the text unchanged.
  for (const auto& c : {Un{"a+b%41", "a bA", true}, Un{"100%", "100%", false}, Un{"%4", "%4", false},
                        Un{"%e9", "\xE9", false}, Un{"plain", "plain", true}}) {
    W in(c.in);
    // The valid inputs that contain "%" are listed by hand, so a new row with good escapes has to
    // be added to this condition too.
    EXPECT_EQ(url_escapes_valid(in.p()), std::string(c.in).find('%') == std::string::npos || std::string(c.in) == "a+b%41" ||
                                             std::string(c.in) == "%e9");
    // in.v.size() already counts the terminator, which is the room url_unescape asks for.
    std::vector<Ucs2Char> out(in.v.size(), 0xFFFF);
    EXPECT_EQ(url_unescape(in.p(), out.data()), c.ok) << c.in;
    std::string s;
    for (Ucs2Char* p = out.data(); *p; ++p) s += static_cast<char>(*p);
    EXPECT_EQ(s, c.out);
    // The lengths are compared only for well-formed text, since otherwise url_unescape copies the
    // input instead of decoding it.
    if (url_escapes_valid(in.p())) { EXPECT_EQ(url_unescaped_length(in.p()), s.size()); }
  }
}

}  // namespace
