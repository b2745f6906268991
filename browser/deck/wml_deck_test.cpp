/*
 * Checks the deck reader in two ways. Decks compiled from WML by an external tool are read back as
 * text and compared with what a Python XML parser prints for the same source, and decks built byte
 * by byte test variables, charsets, the nesting limit and refusals. Both kinds go through open(),
 * which copies the bytes into the phone heap and hands them to deck_open as a load result; the
 * deck then owns them until deck_free. The phone heap must be set up before the first case runs.
 * The last case feeds damaged decks through the same path and reads whatever still opens.
 */
#include "browser/deck/wml_deck.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "browser/deck/string_pool.h"
#include "platform/kernel/os_mem.h"

namespace {

// Sets up the phone heap once before the first test, because open() takes both the deck and its
// body from os_mem_alloc.
class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};
// Registered during static initialisation, so it is in place before the tests are run. GoogleTest
// takes ownership of the object and deletes it, so nothing here may free it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

using Bytes = std::vector<std::uint8_t>;

// Appends v as a WBXML multi-byte integer: seven bits a byte, high bit set on each byte but the
// last. Five bytes are enough for 32 bits. Charset 106 becomes 6A; 1000 is 7 * 128 + 104 and
// becomes 87 68.
void put_mb(Bytes& b, std::uint32_t v) {
  std::uint8_t tmp[5];
  const std::uint32_t n = mb_u_int32_encode(v, tmp);
  b.insert(b.end(), tmp, tmp + n);
}

// The terminating zero is copied too, since inline strings and string table entries both end with
// it.
void put_str(Bytes& b, const char* s) {
  b.insert(b.end(), s, s + std::strlen(s) + 1);
}

// A WBXML document: version, public id, charset, string table, body.
Bytes document(std::uint32_t charset, const Bytes& strtbl, const Bytes& body, std::uint8_t version = 0x03,
               std::uint32_t public_id = 0x0A) {
  Bytes b{version};
  put_mb(b, public_id);
  // A public id of 0 means that the id is a string, and its string table offset follows. Without
  // this extra 0 the charset would be read as that offset.
  if (public_id == 0) put_mb(b, 0);
  put_mb(b, charset);
  // The length counts bytes, terminators included. The table is not checked here, so a case can
  // pass one that lacks its last terminator.
  put_mb(b, static_cast<std::uint32_t>(strtbl.size()));
  b.insert(b.end(), strtbl.begin(), strtbl.end());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Bytes written as text with "\0" terminators in place.
Bytes raw(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }
// The left side is taken by value, so a long chain of + keeps extending one buffer instead of
// copying the whole prefix at each step.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes s(const char* text) {
  Bytes b;
  put_str(b, text);
  return b;
}

// Lets a unique_ptr release the deck through deck_free, so a test that leaves early on a failed
// ASSERT still gives back the deck and its reader.
struct DeckFree {
  void operator()(WmlDeck* d) const { deck_free(d); }
};
using DeckPtr = std::unique_ptr<WmlDeck, DeckFree>;

// Opens a copy of bytes in the phone heap, as a load would deliver it; null when refused.
DeckPtr open(const Bytes& bytes, std::uint16_t load_charset = LOAD_CHARSET_ABSENT) {
  // The struct comes from the phone heap, as a deck from deck_copy does, so both kinds can be
  // released by deck_free.
  auto* deck = static_cast<WmlDeck*>(os_mem_alloc(sizeof(WmlDeck)));
  *deck = WmlDeck{nullptr, DECK_NO_CARD, DECK_NO_CARD, 0, 0};
  // An empty document still asks for one byte. The body then starts out as a real block, and
  // finding it null after the open shows that the deck took it.
  auto* body = static_cast<std::uint8_t*>(os_mem_alloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(body, bytes.data(), bytes.size());
  // The length field has 16 bits, so a test document must stay below 65536 bytes. The longest
  // built here, nested(5000), has 10010.
  LoadResult result{static_cast<std::uint16_t>(bytes.size()), body, nullptr, load_charset, 0, 0x20};
  const bool ok = deck_open(deck, &result);
  EXPECT_EQ(result.body, nullptr);  // the deck took the body either way
  // Ownership is taken before the result is looked at, so a refused deck is freed as well when p
  // goes out of scope.
  DeckPtr p(deck);
  return ok ? std::move(p) : nullptr;
}

// Encodes each 16-bit unit by itself, in one to three bytes. For example 0x20AC gives E2 (top 4
// bits), 82 (middle 6) and AC (low 6). Null gives an empty string, which is why take() tests for
// null first.
std::string utf8(const Ucs2Char* t) {
  std::string out;
  for (; t && *t; ++t) {
    const Ucs2Char c = *t;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The text, or "<null>"; a plain block is freed.
std::string take(Ucs2Char* t) {
  // The marker keeps a missing text apart from an empty one, so a test can tell an absent
  // attribute from one whose value is empty.
  if (!t) return "<null>";
  std::string out = utf8(t);
  // Meant for texts made with POOL_NONE. A text that lives in a pool belongs to the pool and goes
  // with pool_free_all.
  os_mem_free(t);
  return out;
}

// Widens byte by byte without decoding UTF-8, so only ASCII text keeps its meaning. The vector
// owns the characters: it must outlive each call that is given its data().
std::vector<Ucs2Char> w(const char* text) {
  std::vector<Ucs2Char> v(text, text + std::strlen(text));
  v.push_back(0);
  return v;
}

// A variable list: head node, then the pairs.
struct Vars {
  // Holds the characters that the nodes point to. The nodes also point at each other, so a copied
  // Vars would still refer to the original's storage; build it in place and keep it alive while
  // list() is in use.
  std::vector<std::vector<Ucs2Char>> texts;
  std::vector<WmlVar> nodes;
  Vars(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    texts.reserve(pairs.size() * 2);
    // One node more than there are pairs: node 0 is the head that list() returns and carries no
    // pair. The vector gets its full size now because the links are addresses of its elements, and
    // growing it later would leave them dangling.
    nodes.resize(pairs.size() + 1);
    std::size_t i = 1;
    for (const auto& [n, v] : pairs) {
      texts.push_back(w(n));
      Ucs2Char* name = texts.back().data();
      texts.push_back(w(v));
      nodes[i] = WmlVar{name, texts.back().data(), nullptr};
      // Hooks each node to the one before, starting from the head, so the list keeps the order in
      // which the pairs were written.
      nodes[i - 1].next = &nodes[i];
      ++i;
    }
  }
  const WmlVar* list() const { return nodes.data(); }
};

// Keyed by the WmlElement codes. Text and unknown elements have no entry: describe() collects text
// separately and prints "?" for an unknown tag.
const std::map<int, std::string> kElementNames = {
    {2, "do"}, {3, "input"}, {4, "select"}, {5, "card"}, {6, "go"}, {7, "prev"}, {8, "refresh"}, {9, "noop"},
    {10, "setvar"}, {11, "onevent"}, {12, "wml"}, {13, "head"}, {14, "template"}, {16, "option"},
    {17, "optgroup"}, {18, "a"}, {19, "fieldset"}, {20, "img"}, {21, "timer"}, {22, "access"}, {23, "meta"},
    {24, "em"}, {25, "strong"}, {26, "i"}, {27, "b"}, {28, "u"}, {29, "big"}, {30, "small"}, {31, "br"},
    {32, "p"}, {33, "table"}, {34, "tr"}, {35, "td"}, {36, "postfield"}};
// Indexed directly by WmlAttr code, so the order must follow the enum: 12 is href, 43 is xml:lang.
// Slot 0 is a filler for WML_AT_NONE.
const char* const kAttrNames[] = {
    "",        "accept-charset", "align",   "alt",      "class",      "columns",         "content",
    "domain",  "emptyok",        "format",  "forua",    "height",     "href",            "hspace",
    "http-equiv", "id",          "ivalue",  "iname",    "label",      "localsrc",        "maxlength",
    "method",  "mode",           "multiple", "name",    "newcontext", "onenterbackward", "onenterforward",
    "onpick",  "ontimer",        "optional", "ordered", "path",       "scheme",          "sendreferer",
    "size",    "src",            "tabindex", "title",   "type",       "value",           "vspace",
    "width",   "xml:lang"};

// Matches the strip() in the Python script. Text made up of white space alone becomes empty, so
// the line breaks between tags in the source do not show up as texts.
std::string trim(const std::string& t) {
  const auto b = t.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

// Every element in document order as "name[attr=value;...]text|text", attributes sorted by name:
// the form the Python reference below prints for the XML.
void describe(const WmlDeck* d, std::uint16_t pos, std::string* out, int depth = 0) {
  // Stops a walk that would run away. An opened deck has at most 64 levels, so 70 is not reached
  // by a correct walk. The ASSERT leaves just this call, not the whole test.
  ASSERT_LT(depth, 70);
  const int code = deck_element_code(d, pos);
  std::map<std::string, std::string> attrs;
  // Stops at 43 because code 44 stands for the element's text, which is gathered from the child
  // nodes below.
  for (int a = 1; a <= 43; ++a) {
    Ucs2Char* v = deck_attr(d, a, pos, nullptr, POOL_NONE);
    if (v) attrs[kAttrNames[a]] = take(v);
  }
  std::string line = kElementNames.count(code) ? kElementNames.at(code) : "?";
  line += "[";
  bool first = true;
  for (const auto& [k, v] : attrs) {
    if (!first) line += ";";
    line += k + "=" + v;
    first = false;
  }
  line += "]";
  // Child elements are set aside while the texts are gathered, since all of an element's texts
  // belong on its own line and that line must come before those of its children. For
  // <p>Two<br/>lines</p> the output is "p[]Two|lines", then "br[]".
  std::vector<std::uint16_t> children;
  std::string texts;
  std::uint16_t c;
  if (deck_first_child(d, pos, &c)) {
    do {
      if (deck_element_code(d, c) == WML_EL_TEXT) {
        const std::string t = trim(take(deck_text(d, c, nullptr, POOL_NONE)));
        if (!t.empty()) texts += (texts.empty() ? "" : "|") + t;
      } else {
        children.push_back(c);
      }
    } while (deck_next_sibling(d, &c));
  }
  *out += line + texts + "\n";
  for (std::uint16_t child : children) describe(d, child, out, depth + 1);
}

// Runs a shell command and returns its standard output. Callers that want the error messages too
// add 2>&1 to the command.
std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "<popen failed>";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // pclose gives the wait status, not the plain exit code, so on Linux a tool that exits with 1
  // shows up as "<exit 256>". The tests search for "<exit" to detect a failed tool.
  const int rc = pclose(p);
  return rc == 0 ? out : "<exit " + std::to_string(rc) + ">" + out;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// A file that cannot be opened gives an empty result rather than an error, so callers have to
// check the size or let the open refuse it.
Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Prints an XML tree in the form describe() uses, and the two must change together. ElementTree
// keeps the text after a child in that child's tail, so the texts of an element are its own text
// plus the tails of its children. An anchor is printed as "a" because the deck gives both tags one
// code.
const char kReferenceScript[] = R"(import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
# Attributes of the later token additions, which the browser passes over.
SKIPPED = {'accesskey'}
def walk(e):
    texts = [t.strip() for t in [e.text] + [c.tail for c in e] if t and t.strip()]
    attrs = ';'.join(k + '=' + v for k, v in sorted(e.attrib.items()) if k not in SKIPPED)
    name = 'a' if e.tag == 'anchor' else e.tag
    sys.stdout.write(name + '[' + attrs + ']' + '|'.join(texts) + '\n')
    for c in e:
        walk(c)
walk(root)
)";

// FindsCardsTemplateHeadAndDo relies on details of this deck: card "one" comes first, there is no
// card "four", the template's do has a type but no name, and card "three" holds a do named "ok" of
// type "accept".
const char kThreeCards[] = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.3//EN" "http://www.wapforum.org/DTD/wml13.dtd">
<wml>
<head><access domain="example.com" path="/a"/><meta http-equiv="Cache-Control" content="max-age=60"/></head>
<template><do type="prev" label="Back"><prev/></do></template>
<card id="one" title="Repeated title" newcontext="true" ontimer="#two">
<timer value="50"/>
<p align="center" mode="nowrap">Repeated title &amp; more &#233; &#8364;</p>
<p><anchor title="Go">Link<go href="https://www.example.org/path?x=1" method="post"><postfield name="n" value="v w"/></go></anchor></p>
<p><a href="http://www.example.com/x.wml">Away</a> <a href="#three" title="T3">Three</a></p>
<p><img src="http://example.com/i.wbmp" alt="Img" localsrc="icon" vspace="2" hspace="3" align="middle" height="10" width="20"/></p>
<p><input name="in1" format="*M" maxlength="5" emptyok="true" type="password" value="x" size="4" tabindex="1" title="T"/></p>
<p><select name="s" multiple="true" iname="i" ivalue="1"><option value="a" onpick="#two">A</option><optgroup title="g"><option value="b">B</option></optgroup></select></p>
</card>
<card id="two" title="Repeated title"><onevent type="onenterforward"><refresh><setvar name="v" value="1"/></refresh></onevent><p>Two<br/>lines <b>bold</b> <em>em</em></p></card>
<card id="three" title="Third" onenterbackward="/back.wml" class="c"><do type="accept" name="ok" optional="false"><go href="two.wml" sendreferer="true"/></do><p>End<table columns="2"><tr><td>a</td><td>b</td></tr></table></p></card>
</wml>
)";

// Every attribute start token with a fixed value that the compiler picks, and a later token
// (accesskey) between attributes, which is passed over.
const char kAttributeDeck[] = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.3//EN" "http://www.wapforum.org/DTD/wml13.dtd">
<wml>
<head><meta http-equiv="Content-Type" content="application/vnd.wap.wmlc;charset=utf-8" forua="true"/><meta http-equiv="Expires" content="0" forua="false"/><meta name="n" scheme="s" content="c"/></head>
<card id="a" newcontext="false" onenterforward="http://www.x.org/" onenterbackward="https://www.x.net/" ordered="true">
<onevent type="ontimer"><go href="http://x.edu/" method="get" sendreferer="false" accept-charset="utf-8"/></onevent>
<onevent type="onpick"><noop/></onevent>
<onevent type="onenterbackward"><noop/></onevent>
<do type="delete"><noop/></do><do type="help"><noop/></do><do type="options"><noop/></do><do type="reset"><noop/></do><do type="vnd.x"><noop/></do><do type="unknown" optional="true"><noop/></do><do type="prev" name="p"><prev/></do>
<p align="left" mode="wrap">l</p><p align="right">r</p><p align="bottom">b</p><p align="top">t</p><p align="center" mode="nowrap">c</p>
<p><input name="i" emptyok="false" type="text" format="NNN" maxlength="3"/><select name="s" multiple="false" tabindex="2" title="Choose"><option value="x" title="tt">y</option></select></p>
<p><img src="https://www.x.com/i.wbmp" alt="a" align="top"/><img localsrc="l" alt="x" src="x.wbmp" vspace="1" hspace="2"/></p>
<p><table columns="3" align="LCR" title="tbl"><tr><td>c</td></tr></table></p>
<p><fieldset title="f"><a accesskey="1" href="https://x/" title="t">link</a></fieldset></p>
</card>
<card id="b" ordered="false" class="k"><p><timer name="t" value="10"/><setvar name="v" value="w"/></p></card>
<template ontimer="#a"/>
</wml>
)";

// Gives each test a temporary folder with the WML source, the reference script and the compiled
// deck. GoogleTest builds a new fixture for each test, so the compiler runs again every time and
// no test sees another's files.
class CompiledDeck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: the cases run as parallel processes.
    std::string tmpl = ::testing::TempDir() + "/z7k4_deckXXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable string. dir_ is set only once
    // the folder exists; TearDown runs even when SetUp fails, and an empty dir_ tells it that
    // there is nothing to remove.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    write_file(dir_ + "/deck.wml", kThreeCards);
    write_file(dir_ + "/reference.py", kReferenceScript);
    const std::string out = run(std::string(Z7K4_XML2WBXML) + " -o " + dir_ + "/deck.wmlc " + dir_ + "/deck.wml 2>&1");
    ASSERT_EQ(out.find("<exit"), std::string::npos) << out;
    bytes_ = read_file(dir_ + "/deck.wmlc");
    // Catches a compiler that reports success but leaves no usable file, since read_file would
    // return an empty result without complaint.
    ASSERT_GT(bytes_.size(), 100u);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Writes name.wml and name.wmlc side by side; the source stays there so that reference() can
  // read it afterwards. EXPECT is used because ASSERT cannot leave a function that returns a
  // value. After a failure the result is likely empty, and open() refuses an empty document.
  Bytes compile(const char* xml, const std::string& name) {
    write_file(dir_ + "/" + name + ".wml", xml);
    const std::string out =
        run(std::string(Z7K4_XML2WBXML) + " -o " + dir_ + "/" + name + ".wmlc " + dir_ + "/" + name + ".wml 2>&1");
    EXPECT_EQ(out.find("<exit"), std::string::npos) << out;
    return read_file(dir_ + "/" + name + ".wmlc");
  }
  // A script failure puts "<exit" in front of the output, so the comparison with describe() fails
  // instead of passing on partial text.
  std::string reference(const std::string& xml_path) {
    return run(std::string(Z7K4_PYTHON3) + " " + dir_ + "/reference.py " + xml_path);
  }
  std::string dir_;
  Bytes bytes_;
};

// Compares the reader with two independent views of one deck: the WML source and the XML that
// wbxml2xml makes from the compiled bytes. Both go through the same script, so attribute order and
// the white space around texts make no difference.
TEST_F(CompiledDeck, ReadsWhatTheSourceSays) {
  DeckPtr d = open(bytes_);
  ASSERT_TRUE(d);
  std::string ours;
  describe(d.get(), d->body_start, &ours);
  EXPECT_EQ(ours, reference(dir_ + "/deck.wml"));

  // The same bytes decoded by wbxml2xml agree.
  const std::string back = run(std::string(Z7K4_WBXML2XML) + " -o " + dir_ + "/back.xml " + dir_ + "/deck.wmlc 2>&1");
  ASSERT_EQ(back.find("<exit"), std::string::npos) << back;
  EXPECT_EQ(ours, reference(dir_ + "/back.xml"));
}

// The accesskey in this deck has no WmlAttr code, so describe() cannot print it, and the script
// drops it as well. What is really checked is that the attributes after it are still read
// correctly.
TEST_F(CompiledDeck, AttributeTokensReadAsTheirSource) {
  const Bytes bytes = compile(kAttributeDeck, "attrs");
  DeckPtr d = open(bytes);
  ASSERT_TRUE(d);
  std::string ours;
  describe(d.get(), d->body_start, &ours);
  EXPECT_EQ(ours, reference(dir_ + "/attrs.wml"));
}

TEST_F(CompiledDeck, FindsCardsTemplateHeadAndDo) {
  DeckPtr d = open(bytes_);
  ASSERT_TRUE(d);
  std::uint16_t pos;
  // Opening a deck selects no card. There is a current card only after a call to deck_find_card,
  // and a null id picks the first one.
  EXPECT_FALSE(deck_current_card(d.get(), &pos));
  ASSERT_TRUE(deck_find_card(d.get(), nullptr));
  EXPECT_EQ(take(deck_card_id(d.get(), nullptr, POOL_NONE)), "one");
  EXPECT_EQ(take(deck_card_title(d.get(), nullptr, POOL_NONE)), "Repeated title");
  const auto three = w("three");
  ASSERT_TRUE(deck_find_card(d.get(), three.data()));
  EXPECT_EQ(take(deck_card_title(d.get(), nullptr, POOL_NONE)), "Third");
  ASSERT_TRUE(deck_current_card(d.get(), &pos));
  const auto ok = w("ok"), accept = w("accept"), prev = w("prev");
  EXPECT_TRUE(deck_find_do(d.get(), pos, nullptr, WML_AT_NAME, ok.data()));
  EXPECT_TRUE(deck_find_do(d.get(), pos, nullptr, WML_AT_TYPE, accept.data()));
  // The template does hold a do of type "prev", but the search stays inside the element it is
  // given, here card "three".
  EXPECT_FALSE(deck_find_do(d.get(), pos, nullptr, WML_AT_TYPE, prev.data()));
  const auto missing = w("four");
  // A failed lookup still moves the current card. It was "three" before this call, and reading
  // "one" next shows that the first card has been selected.
  EXPECT_FALSE(deck_find_card(d.get(), missing.data()));
  EXPECT_EQ(take(deck_card_id(d.get(), nullptr, POOL_NONE)), "one");  // the first card stays current

  std::uint16_t tmpl, head;
  ASSERT_TRUE(deck_find_template(d.get(), &tmpl));
  EXPECT_EQ(deck_element_code(d.get(), tmpl), WML_EL_TEMPLATE);
  // The template's do has no name: it is found by its type.
  EXPECT_TRUE(deck_find_do(d.get(), tmpl, nullptr, WML_AT_NAME, prev.data()));
  ASSERT_TRUE(deck_find_head(d.get(), &head));
  EXPECT_EQ(deck_element_code(d.get(), head), WML_EL_HEAD);

  // Texts land in the caller's pool and go with it.
  const std::int32_t pool = pool_create();
  EXPECT_NE(deck_card_id(d.get(), nullptr, pool), nullptr);
  EXPECT_NE(deck_card_title(d.get(), nullptr, pool), nullptr);
  // One block for each text: the id and the title.
  EXPECT_EQ(pool_block_count(pool), 2u);
  pool_free_all(pool);

  // A snapshot reads the same and outlives the original.
  WmlDeck* copy = deck_copy(d.get());
  ASSERT_NE(copy, nullptr);
  // The original goes first, so the copy has to read from its own data; a shared buffer would be a
  // use after free in the walk below.
  d.reset();
  std::string text;
  describe(copy, copy->body_start, &text);
  EXPECT_EQ(text, reference(dir_ + "/deck.wml"));
  deck_free(copy);
}

// Reads everything an opened deck offers; under the sanitizers any stray read shows.
void walk_everything(WmlDeck* d, std::uint16_t pos, const WmlVar* vars, int depth) {
  // A fixed stop in case damaged data should send the walk deeper than an opened deck can go.
  if (depth > 70) return;
  const int code = deck_element_code(d, pos);
  // Goes over the full range, from WML_AT_NONE to the text pseudo code 44, wider than describe()
  // does, so the edge codes are tried on each element too.
  for (int a = 0; a <= 44; ++a) os_mem_free(deck_attr(d, a, pos, vars, POOL_NONE));
  os_mem_free(deck_text(d, pos, vars, POOL_NONE));
  if (code == WML_EL_GO) {
    os_mem_free(deck_postfields(d, vars, pos, POOL_NONE));
    deck_has_postfield(d, pos);
    deck_method_is_post(d, vars, pos);
  }
  const auto ok = w("ok");
  deck_find_do(d, pos, vars, WML_AT_NAME, ok.data());
  std::uint16_t c;
  if (!deck_first_child(d, pos, &c)) return;
  // Caps the siblings at one level, so a deck_next_sibling that failed to move forward would end
  // the loop instead of hanging the test.
  int guard = 0;
  do walk_everything(d, c, vars, depth + 1);
  while (deck_next_sibling(d, &c) && ++guard < 10000);
}

// The hand-built deck with variables, literal tags and postfields (UTF-8).
Bytes variable_deck() {
  // Each entry takes its length plus one: "v" fills 0 and 1, "anchor" 2 to 8, "blink" 9 to 14,
  // "title" 15 to 20. The body refers to these offsets, so a changed entry shifts the ones after
  // it.
  const Bytes strtbl = s("v") + s("anchor") + s("blink") + s("title");  // offsets 0, 2, 9, 15
  // In a tag byte, 0x80 says that attributes follow, 0x40 that content follows, and the low six
  // bits name the tag: E7 is card (27) with both. Each of the two parts has its own END (01), so a
  // card with attributes and content needs two. A literal tag such as C4 is followed by its table
  // offset, here 2 for "anchor". The entity 02 81 69 is 1 * 128 + 105 = 233, an e with an acute
  // accent.
  const Bytes body =
      raw({0x7F}) +                                               // wml, content
      raw({0xE7, 0x55, 0x03}) + s("c1") + raw({0x01}) +           // card id="c1"
      raw({0x60, 0x03}) + s("a=") + raw({0x40}) + s("v") +        // p: a=$(v:e)
      raw({0x03}) + s(";b=") + raw({0x42}) + s("v") +             // ;b=$(v:n)... unchanged
      raw({0x03}) + s(";c=") + raw({0x41}) + s("w") +             // ;c=$(w:u)
      raw({0x03}) + s(";d=") + raw({0x80, 0x00}) +                // ;d=$(v:e) by table
      raw({0x03}) + s(";e=") + raw({0x42}) + s("missing") +       // absent: nothing
      raw({0x02, 0x81, 0x69, 0x01}) +                             // &#233; end p
      raw({0xC4, 0x02, 0x4A, 0x03}) + s("x") +                    // <anchor href="x"
      raw({0x84, 0x0F, 0x03}) + s("T") + raw({0x01}) +            //  title="T">
      raw({0x03}) + s("L") + raw({0x01}) +                        // L</anchor>
      raw({0x44, 0x09, 0x03}) + s("inner") + raw({0x01}) +        // <blink>inner</blink>
      raw({0xEB, 0x4B, 0x03}) + s("h/x") + raw({0x1C, 0x01}) +    // <go href="http://h/x" method="post">
      raw({0xA1, 0x21, 0x42}) + s("k") + raw({0x4D, 0x42}) + s("v") + raw({0x01}) +
      raw({0xA1, 0x21, 0x03}) + s("z") + raw({0x4D, 0x03}) + s("\xC3\xA9 &") + raw({0x01}) +
      raw({0x01}) +                                               // </go>
      raw({0x01}) +                                               // </card>
      raw({0xE7, 0x55, 0x03}) + s("c2") + raw({0x36, 0x42}) + s("v") + raw({0x01}) +  // card c2 title=$(v)
      raw({0x60, 0xA8, 0x38, 0x21, 0x03}) + s("ok") + raw({0x01}) +                  // <p><do type=accept name=ok/>
      raw({0xA8, 0x3A, 0x01}) +                                                      // <do type=help/>
      raw({0xC3, 0x02, 0xAA, 0xBB}) +                                                // opaque data
      raw({0x03}) + s("x") + raw({0x01, 0x01}) +                                     // x</p></card>
      raw({0x01});                                                                   // </wml>
  return document(106, strtbl, body);
}

TEST(WmlDeck, SubstitutesAndEscapesVariables) {
  DeckPtr d = open(variable_deck());
  ASSERT_TRUE(d);
  // The values show the three modes apart. Escaping turns "a b" into "a%20b", no conversion leaves
  // it alone, and unescaping turns "%41+b" into "A b", since %41 is A and + is a space.
  const Vars vars{{"v", "a b"}, {"w", "%41+b"}, {"k", "key"}, {"empty", ""}};
  ASSERT_TRUE(deck_find_card(d.get(), nullptr));
  std::uint16_t p, node;
  ASSERT_TRUE(deck_first_child(d.get(), d->current_card, &p));
  EXPECT_EQ(deck_element_code(d.get(), p), WML_EL_P);
  ASSERT_TRUE(deck_first_child(d.get(), p, &node));
  EXPECT_EQ(deck_element_code(d.get(), node), WML_EL_TEXT);
  EXPECT_EQ(take(deck_text(d.get(), node, vars.list(), POOL_NONE)), "a=a%20b;b=a b;c=A b;d=a%20b;e=\xC3\xA9");
  // Without a variable list each reference yields nothing, while the literal text and the entity
  // around it stay.
  EXPECT_EQ(take(deck_text(d.get(), node, nullptr, POOL_NONE)), "a=;b=;c=;d=;e=\xC3\xA9");
  EXPECT_FALSE(deck_next_sibling(d.get(), &node));  // one run of text tokens is one node

  // A literal "anchor" is an a; LITERAL_A ends the href and starts the literal title.
  std::uint16_t anchor = p;
  // deck_next_sibling moves the position it is given, so each step works on a copy and the earlier
  // element can still be asked about.
  ASSERT_TRUE(deck_next_sibling(d.get(), &anchor));
  EXPECT_EQ(deck_element_code(d.get(), anchor), WML_EL_A);
  EXPECT_EQ(take(deck_attr(d.get(), WML_AT_HREF, anchor, nullptr, POOL_NONE)), "x");
  EXPECT_EQ(take(deck_attr(d.get(), WML_AT_TITLE, anchor, nullptr, POOL_NONE)), "T");
  // A literal tag outside the table is unknown, and its content is still walked.
  std::uint16_t blink = anchor;
  ASSERT_TRUE(deck_next_sibling(d.get(), &blink));
  EXPECT_EQ(deck_element_code(d.get(), blink), WML_EL_UNKNOWN);
  ASSERT_TRUE(deck_first_child(d.get(), blink, &node));
  EXPECT_EQ(take(deck_text(d.get(), node, nullptr, POOL_NONE)), "inner");

  std::uint16_t go = blink;
  ASSERT_TRUE(deck_next_sibling(d.get(), &go));
  EXPECT_EQ(deck_element_code(d.get(), go), WML_EL_GO);
  EXPECT_EQ(take(deck_attr(d.get(), WML_AT_HREF, go, nullptr, POOL_NONE)), "http://h/x");
  EXPECT_TRUE(deck_method_is_post(d.get(), nullptr, go));
  EXPECT_TRUE(deck_has_postfield(d.get(), go));
  // Names and values are filled in first and escaped afterwards: $(v) has no conversion of its
  // own, yet its space comes out as %20. Escaping works on the UTF-8 bytes, so the accented e
  // gives %C3%A9, and a literal & becomes %26 and cannot be taken for a separator.
  EXPECT_EQ(take(deck_postfields(d.get(), vars.list(), go, POOL_NONE)), "key=a%20b&z=%C3%A9%20%26");
  EXPECT_FALSE(deck_has_postfield(d.get(), anchor));
  // An element without postfields gives null, not an empty text.
  EXPECT_EQ(deck_postfields(d.get(), nullptr, anchor, POOL_NONE), nullptr);
  EXPECT_FALSE(deck_method_is_post(d.get(), nullptr, anchor));
  // The go is the last child of the first card. The walk must stop at that card's END and not run
  // on into card "c2".
  EXPECT_FALSE(deck_next_sibling(d.get(), &go));

  // The second card's title is a variable; opaque data inside its paragraph is passed over.
  const auto c2 = w("c2");
  ASSERT_TRUE(deck_find_card(d.get(), c2.data()));
  EXPECT_EQ(take(deck_card_title(d.get(), vars.list(), POOL_NONE)), "a b");
  const auto ok = w("ok"), help = w("help"), accept = w("accept");
  // The do sits inside a paragraph, so the search has to go below the card's direct children.
  EXPECT_TRUE(deck_find_do(d.get(), d->current_card, nullptr, WML_AT_NAME, ok.data()));
  EXPECT_TRUE(deck_find_do(d.get(), d->current_card, nullptr, WML_AT_NAME, help.data()));
  // The type stands in for the name only when there is no name. The help do has none and is found
  // by its type; the accept do is named "ok", so looking for "accept" by name finds nothing.
  EXPECT_FALSE(deck_find_do(d.get(), d->current_card, nullptr, WML_AT_NAME, accept.data()));
  ASSERT_TRUE(deck_first_child(d.get(), d->current_card, &p));
  ASSERT_TRUE(deck_first_child(d.get(), p, &node));
  // The paragraph's children are the two do elements and then the text. Two steps reach the text,
  // so the opaque bytes between them do not count as a node of their own.
  ASSERT_TRUE(deck_next_sibling(d.get(), &node));
  ASSERT_TRUE(deck_next_sibling(d.get(), &node));
  EXPECT_EQ(take(deck_text(d.get(), node, nullptr, POOL_NONE)), "x");

  EXPECT_EQ(take(deck_strtbl_string(d.get(), 2, POOL_NONE)), "anchor");
  EXPECT_EQ(take(deck_strtbl_string(d.get(), 21, POOL_NONE)), "<null>");
}

TEST(WmlDeck, AttributePrefixesAndValueTokens) {
  const Bytes body = raw({0x7F, 0xE7, 0x55, 0x03}) + s("c") + raw({0x01}) +
                     raw({0xDC, 0x4B, 0x03}) + s("example") + raw({0x85, 0x03}) + s("x") +  // href=http://example.com/x
                     raw({0x06, 0x9C, 0xC0, 0x01, 0x01}) +                                 // align=bottom, empty tokens
                     raw({0x01, 0x01});
  DeckPtr d = open(document(106, {}, body));
  ASSERT_TRUE(d);
  ASSERT_TRUE(deck_find_card(d.get(), nullptr));
  std::uint16_t p;
  ASSERT_TRUE(deck_first_child(d.get(), d->current_card, &p));
  EXPECT_EQ(take(deck_attr(d.get(), WML_AT_HREF, p, nullptr, POOL_NONE)), "http://example.com/x");
  EXPECT_EQ(take(deck_attr(d.get(), WML_AT_ALIGN, p, nullptr, POOL_NONE)), "bottom");
  // The card around this element has an id, but attributes are read from the element alone, so the
  // answer is null.
  EXPECT_EQ(take(deck_attr(d.get(), WML_AT_ID, p, nullptr, POOL_NONE)), "<null>");
}

TEST(WmlDeck, HeaderChecksAndCharsets) {
  // Puts the text straight into a card with the id "c". The text must bring its own terminator.
  // The id is written in single bytes, so this does not work for UCS-2.
  const auto body_with = [](const Bytes& text) {
    return raw({0x7F, 0xE7, 0x55, 0x03}) + s("c") + raw({0x01, 0x03}) + text + raw({0x01, 0x01});
  };
  const Bytes utf8_text = s("\xC3\xA9");
  // Under UCS-2 the strings and their terminators take two bytes a character, high byte first,
  // while the tokens remain single bytes. 20 AC is the euro sign.
  const Bytes ucs2_body = raw({0x7F, 0xE7, 0x55, 0x03, 0x00, 'c', 0x00, 0x00, 0x01, 0x03, 0x20, 0xAC, 0x00, 0x00, 0x01, 0x01});
  struct Case {
    const char* what;
    Bytes doc;
    std::uint16_t load_charset;
    const char* text;  // null: refused
  };
  // Most rows break one rule. Read as charset 4, the bytes C3 A9 are two characters, hence four
  // bytes of UTF-8. F0 9F 98 80 is a character beyond 16 bits. The table "v" has two bytes, so
  // offset 2 is just past it. The opaque block claims 16 bytes with 3 left, and the oversized
  // string table claims 127 with 4 left. Opaque data is refused in an attribute value, though
  // variable_deck() shows it accepted in content.
  const Case cases[] = {
      {"charset 0 without a load charset is UTF-8", document(0, {}, body_with(utf8_text)), LOAD_CHARSET_ABSENT, "\xC3\xA9"},
      {"charset 0 takes the load's charset", document(0, {}, body_with(utf8_text)), 4, "\xC3\x83\xC2\xA9"},
      {"charset 0 with an unknown load charset", document(0, {}, body_with(utf8_text)), 254, nullptr},
      {"US-ASCII is refused", document(3, {}, body_with(s("a"))), LOAD_CHARSET_ABSENT, nullptr},
      {"ISO-8859-1", document(4, {}, body_with(s("\xE9"))), LOAD_CHARSET_ABSENT, "\xC3\xA9"},
      {"UCS-2", document(1000, {}, ucs2_body), LOAD_CHARSET_ABSENT, "\xE2\x82\xAC"},
      {"any version and public id", document(106, {}, body_with(s("a")), 0x77, 0), LOAD_CHARSET_ABSENT, "a"},
      {"bad UTF-8 in a text", document(106, {}, body_with(s("\xF0\x9F\x98\x80"))), LOAD_CHARSET_ABSENT, nullptr},
      {"SWITCH_PAGE in content", document(106, {}, raw({0x7F, 0x00, 0x01, 0x60, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"SWITCH_PAGE in attributes", document(106, {}, raw({0x7F, 0xE7, 0x00, 0x01, 0x55, 0x01, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"OPAQUE in an attribute value", document(106, {}, raw({0x7F, 0xE7, 0x55, 0xC3, 0x01, 0x41, 0x01, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"OPAQUE longer than the buffer", document(106, {}, raw({0x7F, 0x60, 0xC3, 0x10, 0x41, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"EXT_T outside the table", document(106, s("v"), raw({0x7F, 0x60, 0x80, 0x02, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"string table not terminated", document(106, raw({'v'}), raw({0x7F, 0x60, 0x83, 0x00, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"inline string not terminated", document(106, {}, raw({0x7F, 0x60, 0x03, 'a', 'b'})), LOAD_CHARSET_ABSENT, nullptr},
      {"root without content", document(106, {}, raw({0x3F})), LOAD_CHARSET_ABSENT, nullptr},
      {"root with empty content", document(106, {}, raw({0x7F, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"missing END", document(106, {}, raw({0x7F, 0x60, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"EXT_0 in content", document(106, {}, raw({0x7F, 0xC0, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"a value token where an attribute should start", document(106, {}, raw({0x7F, 0xE0, 0x85, 0x01, 0x01, 0x01})), LOAD_CHARSET_ABSENT, nullptr},
      {"string table longer than the document", Bytes{0x03, 0x0A, 0x6A, 0x7F, 0x7F, 0x60, 0x01, 0x01}, LOAD_CHARSET_ABSENT, nullptr},
      {"empty", Bytes{}, LOAD_CHARSET_ABSENT, nullptr},
  };
  for (const auto& c : cases) {
    DeckPtr d = open(c.doc, c.load_charset);
    if (!c.text) {
      // A row that must be refused ends here, because there is no deck to read. The label tells
      // which row failed.
      EXPECT_FALSE(d) << c.what;
      continue;
    }
    ASSERT_TRUE(d) << c.what;
    ASSERT_TRUE(deck_find_card(d.get(), nullptr)) << c.what;
    EXPECT_EQ(take(deck_card_id(d.get(), nullptr, POOL_NONE)), "c") << c.what;
    std::uint16_t node;
    ASSERT_TRUE(deck_first_child(d.get(), d->current_card, &node)) << c.what;
    EXPECT_EQ(take(deck_text(d.get(), node, nullptr, POOL_NONE)), c.text) << c.what;
  }
}

// Builds depth elements inside one another, the root included, with a text in the innermost.
// nested(2) gives 7F 60 03 "deep" 01 01, with one END for each level.
Bytes nested(int depth) {
  Bytes body;
  for (int i = 0; i < depth; ++i) body.push_back(i == 0 ? 0x7F : 0x60);
  body.push_back(0x03);
  put_str(body, "deep");
  body.insert(body.end(), static_cast<std::size_t>(depth), 0x01);
  return document(106, {}, body);
}

// Tries both sides of DECK_MAX_DEPTH. The text inside the 64th element does not count as a level,
// so nested(64) opens.
TEST(WmlDeck, NestingDeeperThan64IsRefused) {
  EXPECT_TRUE(open(nested(64)));
  EXPECT_FALSE(open(nested(65)));
  EXPECT_FALSE(open(nested(200)));
  EXPECT_FALSE(open(nested(5000)));
}

// Truncations, random changes and deep nesting of real decks: each opens or is refused, and
// an opened one is walked through without a stray read (the sanitizers watch).
TEST_F(CompiledDeck, MutatedDecksOpenOrAreRefusedCleanly) {
  // The values are awkward on purpose: variable_deck() unescapes w, so "%zz" meets the decoder as
  // a malformed escape, and k is a postfield name outside ASCII.
  const Vars vars{{"v", "a b"}, {"w", "%zz"}, {"k", "\xE9"}};
  const std::vector<Bytes> seeds = {bytes_, compile(kAttributeDeck, "attrs"), variable_deck(), nested(64)};
  // A fixed seed makes the changes repeat from run to run for the same input decks, so a failure
  // can be reproduced.
  std::mt19937 rng(0x5EED);
  int opened = 0, refused = 0;
  const auto attempt = [&](const Bytes& b) {
    DeckPtr d = open(b);
    if (!d) {
      ++refused;
      return;
    }
    ++opened;
    walk_everything(d.get(), d->body_start, vars.list(), 0);
    deck_find_card(d.get(), nullptr);
    std::uint16_t pos;
    deck_find_template(d.get(), &pos);
    deck_find_head(d.get(), &pos);
  };
  for (const Bytes& seed : seeds) {
    // Tries each proper prefix of the deck, from no bytes at all to all but the last one, so the
    // data ends once at every possible place.
    for (std::size_t n = 0; n < seed.size(); ++n) attempt(Bytes(seed.begin(), seed.begin() + n));
    for (int i = 0; i < 1500; ++i) {
      Bytes b = seed;
      const int changes = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < changes; ++k) {
        const std::size_t at = rng() % b.size();
        // Overwrites, removes or inserts one byte. The last two also shift what follows, so
        // lengths and table offsets no longer fit the data they describe.
        switch (rng() % 3) {
          case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
          case 1: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
          default: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
        }
        // Removal can empty the buffer, and the next round would then divide by a size of zero.
        if (b.empty()) b.push_back(0);
      }
      attempt(b);
    }
  }
  // Both counts must be above zero: if no deck opened, the walk would never have run, and if none
  // was refused, the validation would not have been put to the test.
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
