/*
 * Drives HttpAuth through a recording owner that plays both the loader and the dialog. Questions
 * and results are kept in the order they arrive, and an answer is written straight into the buffer
 * its question points to before dialog_result is called. Expected headers are spelled out as bytes
 * and compared whole, so a lost, doubled or reordered header fails. Reply bytes live just for the
 * challenge call, so a challenge that waits must hold its own copies.
 */
#include "browser/loader/http_auth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/os_mem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Headers written out by hand: a challenge and Basic credentials as WSP codes them.
Bytes challenge_reply(std::uint8_t field, const std::string& realm, bool basic = true) {
  // With field 0xAD and realm "r" the result is 83 AD 03 80 72 00: content type, field, value
  // length, scheme, zero-ended realm. WSP gives length bytes of 31 and above another meaning, so a
  // value must stay within 30 bytes.
  Bytes v;
  if (basic) {
    v.push_back(0x80);
  } else {
    // A scheme other than Basic goes as zero-ended text in place of the one-byte code.
    const std::string scheme = "Digest";
    v.insert(v.end(), scheme.begin(), scheme.end());
    v.push_back(0);
  }
  v.insert(v.end(), realm.begin(), realm.end());
  v.push_back(0);
  Bytes h{0x83, field, static_cast<std::uint8_t>(v.size())};  // text/plain first
  h.insert(h.end(), v.begin(), v.end());
  return h;
}
// "bob" and "pw" make a value of 8 bytes (scheme code, 3 + zero, 2 + zero), so the header is
// field, 8 and those bytes. The 30-byte limit holds here too.
Bytes basic(std::uint8_t field, const std::string& user, const std::string& password) {
  Bytes v{0x80};
  v.insert(v.end(), user.begin(), user.end());
  v.push_back(0);
  v.insert(v.end(), password.begin(), password.end());
  v.push_back(0);
  Bytes h{field, static_cast<std::uint8_t>(v.size())};
  h.insert(h.end(), v.begin(), v.end());
  return h;
}
const Bytes kAccept{0x80, 0x94};

// block tells a null block from one without headers, since both leave headers empty.
struct Result {
  Bytes headers;
  int code;
  const void* key;
  bool block;
};

class Owner : public HttpAuthOwner {
 public:
  void auth_result(WspHdrBlock* block, int code, const void* key) override {
    // The bytes are copied out before the block is released below, so a test can compare them
    // later.
    results.push_back({block ? Bytes(block->buffer, block->buffer + block->used) : Bytes{}, code, key, block != nullptr});
    wsp_hdr_block_free(block, true, true);
  }
  // The copy shares the question's buffer pointer, so reading questions[i].buffer later shows what
  // the buffer holds then.
  void auth_ask(const AuthQuestion& q) override { questions.push_back(q); }
  // The user types into the current question and confirms.
  void type(HttpAuth& auth, const std::string& text, std::uint8_t result = 0) {
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_FALSE(questions.empty());
    Ucs2Char* b = questions.back().buffer;
    // Running one step past the text writes the closing zero, so text may have at most 49
    // characters.
    for (std::size_t i = 0; i <= text.size(); ++i) b[i] = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    // The next question may be pushed before this returns; b stays valid because it points at the
    // answer buffer, not into questions.
    auth.dialog_result(result);
  }
  std::vector<Result> results;
  std::vector<AuthQuestion> questions;
};

class AuthTest : public ::testing::Test {
 protected:
  // A request block holding the given headers.
  WspHdrBlock request(const Bytes& headers) {
    WspHdrBlock b{};
    EXPECT_EQ(wsp_hdr_block_new(&b, 1), WSP_HDR_OK);
    // A source block that borrows the vector's bytes; it owns nothing and is not freed.
    WspHdrBlock from{const_cast<std::uint8_t*>(headers.data()), static_cast<std::uint32_t>(headers.size()),
                     static_cast<std::uint32_t>(headers.size()), 0, WSP_HDR_NONE, 1};
    EXPECT_EQ(wsp_hdr_copy(&from, &b), WSP_HDR_OK);
    blocks_.push_back(b);
    return b;
  }
  int challenge(const std::string& url, const void* key, const Bytes& req = kAccept, const std::string& realm = "r",
                std::uint8_t field = WSP_HDR_WWW_AUTHENTICATE) {
    // reply_plain is 0 below because challenge_reply puts a content type first.
    Bytes reply = challenge_reply(field, realm);
    return auth_.challenge(request(req), reply.data(), static_cast<std::uint32_t>(reply.size()), 0, url.c_str(), key);
  }
  // Once the password is in, the credentials are stored for the server and directory of url.
  void login(const std::string& url, const std::string& user, const std::string& password) {
    ASSERT_EQ(challenge(url, &kKey), AUTH_TAKEN);
    owner_.type(auth_, user);
    owner_.type(auth_, password);
  }
  // The answer code is dropped: when no credentials match, the result simply equals req.
  Bytes added(const std::string& url, const Bytes& req = kAccept) {
    WspHdrBlock b = request(req);
    auth_.add_credentials(url.c_str(), &b);
    Bytes out(b.buffer, b.buffer + b.used);
    return out;
  }
  void TearDown() override {
    // The last argument is false because the structs are elements of the vector, not heap objects
    // of their own.
    for (WspHdrBlock& b : blocks_) wsp_hdr_block_free(&b, true, false);
  }
  static Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Their addresses serve as the keys; the values play no part.
  static constexpr int kKey = 1, kKey2 = 2;
  Owner owner_;
  // Declared after owner_, so it is destroyed first, while the owner it points to still exists.
  HttpAuth auth_{&owner_};
  std::vector<WspHdrBlock> blocks_;
};

TEST_F(AuthTest, AsksUserThenPasswordAndResends) {
  ASSERT_EQ(challenge("http://h/a/x.wml", &kKey), AUTH_TAKEN);
  ASSERT_EQ(owner_.questions.size(), 1u);
  EXPECT_EQ(owner_.questions[0].prompt, AUTH_PROMPT_USER);
  EXPECT_EQ(owner_.questions[0].input_mode, AUTH_INPUT_USER);
  EXPECT_EQ(owner_.questions[0].limit, 49);
  owner_.type(auth_, "bob");
  ASSERT_EQ(owner_.questions.size(), 2u);
  EXPECT_EQ(owner_.questions[1].prompt, AUTH_PROMPT_PASSWORD);
  EXPECT_EQ(owner_.questions[1].input_mode, AUTH_INPUT_PASSWORD);
  owner_.type(auth_, "pw");
  ASSERT_EQ(owner_.results.size(), 1u);
  EXPECT_EQ(owner_.results[0].code, 0);
  EXPECT_EQ(owner_.results[0].key, &kKey);
  // A 0xAD challenge is answered with field 0x87, placed after the headers the request already
  // had.
  EXPECT_EQ(owner_.results[0].headers, plus(kAccept, basic(0x87, "bob", "pw")));
  EXPECT_EQ(auth_.state(), 0);

  // Refused again with those credentials: they go, and the question starts from the old name.
  ASSERT_EQ(challenge("http://h/a/x.wml", &kKey, plus(kAccept, basic(0x87, "bob", "pw"))), AUTH_TAKEN);
  ASSERT_EQ(owner_.questions.size(), 3u);
  EXPECT_EQ(owner_.questions[2].buffer[0], 'b');
  EXPECT_EQ(added("http://h/a/y.wml"), kAccept) << "the refused credentials were dropped";
  owner_.type(auth_, "bob");
  owner_.type(auth_, "pw2");
  EXPECT_EQ(owner_.results.back().headers, plus(kAccept, basic(0x87, "bob", "pw2"))) << "the old header is replaced";
}

TEST_F(AuthTest, ChallengesWithoutBasic) {
  // Neither 0xA0 nor 0xAD occurs here, which must be told apart from a challenge with another
  // scheme.
  Bytes none{0x83, 0x92, 0x01, 0x00};
  EXPECT_EQ(auth_.challenge(request(kAccept), none.data(), 4, 0, "http://h/", &kKey), AUTH_NO_CHALLENGE);
  Bytes digest = challenge_reply(WSP_HDR_WWW_AUTHENTICATE, "r", false);
  EXPECT_EQ(auth_.challenge(request(kAccept), digest.data(), static_cast<std::uint32_t>(digest.size()), 0,
                            "http://h/", &kKey),
            AUTH_NOT_BASIC);
  // A Digest header first, then a Basic one: the Basic realm is taken.
  const Bytes second = challenge_reply(WSP_HDR_WWW_AUTHENTICATE, "b");
  // begin() + 1 drops the second reply's content type, which belongs just at the start of a block.
  const Bytes both = plus(digest, Bytes(second.begin() + 1, second.end()));
  EXPECT_EQ(auth_.challenge(request(kAccept), both.data(), static_cast<std::uint32_t>(both.size()), 0, "http://h/",
                            &kKey),
            AUTH_TAKEN);
  // One question after three calls: the two refused challenges asked nothing and reported by
  // return value alone.
  EXPECT_EQ(owner_.questions.size(), 1u);
  EXPECT_TRUE(owner_.results.empty());
}

// A second refusal for the realm waits for the first question and is then answered unasked.
TEST_F(AuthTest, SecondChallengeWaits) {
  ASSERT_EQ(challenge("http://h/a/1.wml", &kKey), AUTH_TAKEN);
  ASSERT_EQ(challenge("http://h/a/2.wml", &kKey2), AUTH_TAKEN);
  EXPECT_EQ(auth_.queued(), 1u);
  EXPECT_EQ(owner_.questions.size(), 1u);
  owner_.type(auth_, "u");
  owner_.type(auth_, "p");
  ASSERT_EQ(owner_.results.size(), 2u);
  EXPECT_EQ(owner_.results[0].key, &kKey);
  EXPECT_EQ(owner_.results[1].key, &kKey2);
  EXPECT_EQ(owner_.results[1].headers, plus(kAccept, basic(0x87, "u", "p")));
  EXPECT_EQ(owner_.questions.size(), 2u) << "no third question";
  EXPECT_EQ(auth_.queued(), 0u);
}

TEST_F(AuthTest, CancellingEndsTheRealm) {
  // An empty name confirmed with result 0 still counts as cancelling; in the other rows the typed
  // "x" must be ignored.
  struct Case {
    const char* what;
    std::string user;
    std::uint8_t result;
  } cases[] = {{"empty user", "", 0}, {"cancelled", "x", DLG_CANCELLED}, {"aborted", "x", DLG_ABORTED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.results.clear();
    ASSERT_EQ(challenge("http://h/1", &kKey), AUTH_TAKEN);
    ASSERT_EQ(challenge("http://h/2", &kKey2), AUTH_TAKEN);
    owner_.type(auth_, c.user, c.result);
    // Both loads end although the user saw a single question.
    ASSERT_EQ(owner_.results.size(), 2u);
    for (const Result& r : owner_.results) EXPECT_EQ(r.code, AUTH_CANCELLED);
    EXPECT_EQ(auth_.queued(), 0u);
    EXPECT_EQ(auth_.state(), 0);
  }
}

// Credentials go with later requests of the same server whose path lies under theirs.
TEST_F(AuthTest, AddsStoredCredentialsByServerAndPath) {
  // The credentials cover /a/b/, the directory of the page: /a/b/c/y.wml gets them, /a/z.wml does
  // not. Host case is ignored, and port 80 equals no port for http.
  login("http://h/a/b/x.wml", "u", "p");
  const Bytes with = plus(kAccept, basic(0x87, "u", "p"));
  struct Case {
    const char* url;
    bool sent;
  } cases[] = {
      {"http://h/a/b/c/y.wml", true}, {"http://h/a/b/y.wml", true},   {"http://H/a/b/y.wml", true},
      {"http://h/a/z.wml", false},    {"http://h:8080/a/b/y.wml", false}, {"https://h/a/b/y.wml", false},
      {"http://g/a/b/y.wml", false},  {"http://h:80/a/b/y.wml", true},
  };
  for (const Case& c : cases) EXPECT_EQ(added(c.url), c.sent ? with : kAccept) << c.url;
  EXPECT_EQ(added("http://h/a/b/y.wml", with), with) << "never twice";

  // The same realm on another server is asked anew, not answered with these.
  owner_.results.clear();
  ASSERT_EQ(challenge("http://g/a/b/x.wml", &kKey2), AUTH_TAKEN);
  EXPECT_TRUE(owner_.results.empty());
  EXPECT_EQ(auth_.state(), 1);
  // The empty name ends the question opened for the other server.
  owner_.type(auth_, "", 0);

  auth_.forget();
  EXPECT_EQ(added("http://h/a/b/c/y.wml"), kAccept);
}

TEST_F(AuthTest, ProxyCredentials) {
  ASSERT_EQ(challenge("http://h/a/x.wml", &kKey, kAccept, "proxy", WSP_HDR_PROXY_AUTHENTICATE), AUTH_TAKEN);
  owner_.type(auth_, "pu");
  owner_.type(auth_, "pp");
  ASSERT_EQ(owner_.results.size(), 1u);
  EXPECT_EQ(owner_.results[0].headers, plus(kAccept, basic(0xA1, "pu", "pp")));
  WspHdrBlock b = request(kAccept);
  // /other/ lies outside /a/, yet the credentials are added: for a proxy the server counts, not
  // the path.
  EXPECT_EQ(auth_.add_credentials("http://h/other/y.wml", &b), 0);
  EXPECT_EQ(Bytes(b.buffer, b.buffer + b.used), plus(kAccept, basic(0xA1, "pu", "pp")));
  WspHdrBlock c = request(kAccept);
  EXPECT_EQ(auth_.add_credentials("http://elsewhere/y.wml", &c), AUTH_NO_PROXY);
}

}  // namespace
