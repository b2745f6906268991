// The push dispatcher and the settings decoder; settings documents compiled by xml2wbxml.
#include "browser/inbox/push_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "browser/bookmarks/bookmark_exchange.h"
#include "browser/bookmarks/bookmarks_app.h"
#include "browser/inbox/inbox_server.h"
#include "browser/inbox/inbox_store.h"
#include "browser/loader/loader_server.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/conn_layer.h"
#include "wap/primitives/wsp_primitives.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

// The closing zero is part of the encoded type; without it the type would count as unterminated
// and match nothing.
Bytes text_type(const std::string& t) {
  Bytes b(t.begin(), t.end());
  b.push_back(0);
  return b;
}

// Appends two parameter bytes behind the type's zero. The comparison ends at that zero, so they
// must not change the result.
Bytes with_charset(Bytes b) {
  b.insert(b.end(), {0x81, 0xEA});
  return b;
}

// Covers the three header forms and their edges: a type one letter too long, a text without its
// zero, a length that points past the end, and no headers at all.
TEST(PushContentKind, TextWellKnownAndLengthForms) {
  struct Case {
    const char* what;
    Bytes headers;
    PushKind kind;
  };
  // 0x1F (31) says that the length follows as an integer, and 0x18 is 24: the 23 characters of the
  // type plus its zero.
  Bytes long_form{0x1F, 0x18};
  for (char c : std::string("application/vnd.wap.sic")) long_form.push_back(static_cast<std::uint8_t>(c));
  long_form.push_back(0);
  const Case cases[] = {
      {"well-known SI", {0xAE}, PushKind::si},
      {"SI text", text_type("application/vnd.wap.sic"), PushKind::si},
      {"SI text with a parameter after", with_charset(text_type("application/vnd.wap.sic")), PushKind::si},
      {"short length, well-known", {0x03, 0xAE, 0x81, 0xEA}, PushKind::si},
      {"uintvar length, text", long_form, PushKind::si},
      {"bookmarks", text_type("application/x-wap-prov.browser-bookmarks"), PushKind::bookmarks},
      {"settings", text_type("application/x-wap-prov.browser-settings"), PushKind::settings},
      {"text/plain well-known", {0x83}, PushKind::none},
      {"text/plain", text_type("text/plain"), PushKind::none},
      {"a longer type beginning like SI", text_type("application/vnd.wap.sicx"), PushKind::none},
      {"unterminated", Bytes{'a', 'p', 'p'}, PushKind::none},
      {"length past the headers", {0x1F, 0x40, 0xAE}, PushKind::none},
      {"no headers", {}, PushKind::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(push_content_kind(c.headers.data(), static_cast<std::uint16_t>(c.headers.size())), c.kind) << c.what;
}


// Makes a null string visible in comparisons, so that a missing value and an empty one do not look
// alike.
std::string narrow_or(const char* s) { return s ? s : "(null)"; }

// Writes the document to a temporary directory, runs the compiler on it and returns the binary
// form. The output stream is a temporary, closed at the end of its statement, so the XML is
// complete on disk before the command starts. The result is read before dir goes out of scope.
Bytes compile_settings(const std::string& body) {
  TempDir dir;
  std::ofstream(dir.file("s.xml")) << "<?xml version=\"1.0\"?>\n"
                                      "<!DOCTYPE CHARACTERISTIC-LIST SYSTEM \"/DTD/characteristic_list.xml\">\n"
                                   << body;
  const std::string cmd = std::string(Z7K4_XML2WBXML) + " -o " + dir.file("s.wbxml") + " " + dir.file("s.xml") +
                          " > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << body;
  return dir.read("s.wbxml");
}

// The value goes into the attribute unescaped, so callers must not pass quotes, ampersands or
// angle brackets.
std::string parm(const std::string& name, const std::string& value) {
  return "<PARM NAME=\"" + name + "\" VALUE=\"" + value + "\"/>";
}

// Four characteristics go in and three come out: BOOKMARK is not a type the decoder records, so it
// is skipped with its parameter and takes up no record.
TEST(PushSettingsDecode, ASettingsDocumentYieldsItsCharacteristics) {
  const std::string xml =
      "<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"ADDRESS\">" + parm("BEARER", "GSM/CSD") +
      parm("PROXY", "10.0.0.1") + parm("PORT", "9203") + parm("CSD_DIALSTRING", "+4412345") +
      parm("PPP_AUTHTYPE", "PAP") + parm("PPP_AUTHNAME", "user") + parm("PPP_AUTHSECRET", "pw") +
      parm("CSD_CALLTYPE", "ANALOGUE") + parm("CSD_CALLSPEED", "9600") +
      "</CHARACTERISTIC><CHARACTERISTIC TYPE=\"URL\" VALUE=\"http://home/\"/>"
      "<CHARACTERISTIC TYPE=\"NAME\">" + parm("NAME", "My Set") + "</CHARACTERISTIC>"
      "<CHARACTERISTIC TYPE=\"BOOKMARK\">" + parm("NAME", "not a setting") + "</CHARACTERISTIC>"
      "</CHARACTERISTIC-LIST>";
  const Bytes doc = compile_settings(xml);
  ReceivedSettings* r = push_settings_decode(doc.data(), static_cast<std::uint32_t>(doc.size()), "+441111");
  ASSERT_NE(r, nullptr);
  // Must stop the test on failure, because the records up to index 2 are read below.
  ASSERT_EQ(r->count, 3);
  const ReceivedCharacteristic& a = r->items[0];
  EXPECT_EQ(a.type, RECEIVED_ADDRESS);
  // This bearer token is stored as it came; only 0x41 is translated.
  EXPECT_EQ(a.bearer, 0x45);
  EXPECT_EQ(narrow_or(a.proxy), "10.0.0.1");
  EXPECT_EQ(a.port, 9203);
  EXPECT_EQ(narrow_or(a.dial), "+4412345");
  EXPECT_EQ(a.auth_type, 0x70);
  EXPECT_EQ(narrow_or(a.auth_name), "user");
  EXPECT_EQ(narrow_or(a.auth_secret), "pw");
  EXPECT_EQ(a.call_type, 0x72);
  EXPECT_EQ(a.call_speed, 0x6B);
  // No parameter named this field, so it must still be null and not an empty string.
  EXPECT_EQ(narrow_or(a.smsc), "(null)");
  EXPECT_EQ(r->items[1].type, RECEIVED_URL);
  // The address came from the element's own VALUE attribute, whereas the name below came from a
  // PARM; both arrive in text.
  EXPECT_EQ(narrow_or(r->items[1].text), "http://home/");
  EXPECT_EQ(r->items[2].type, RECEIVED_NAME);
  EXPECT_EQ(narrow_or(r->items[2].text), "My Set");
  EXPECT_EQ(narrow_or(r->originator), "+441111");
  received_settings_free(r);
}

// Documents built by hand, to reach encodings that a compiler would not produce, such as a
// truncated document or a parameter with content.
TEST(PushSettingsDecode, PortsBearersAndBrokenDocuments) {
  struct Case {
    const char* what;
    Bytes body;
    bool ok;
    std::uint16_t port;
    std::uint8_t bearer;
  };
  auto address = [](Bytes parms) {
    // Version 0, public id 1 and an empty string table, then 0x45, the list with content, and
    // 0xC6, a characteristic with attributes (0x80) and content (0x40) on tag 6. The type 0x06 is
    // an address and 0x01 ends its attributes.
    Bytes b{0x00, 0x01, 0x00, 0x45, 0xC6, 0x06, 0x01};
    b.insert(b.end(), parms.begin(), parms.end());
    // The two END bytes close the characteristic and then the list.
    b.insert(b.end(), {0x01, 0x01});
    return b;
  };
  // In the first row 0x87 is a parameter with attributes only, 0x14 names the port, 0x63 is its
  // value and 0x01 ends the list: 9200 + (0x63 - 0x60) = 9203. A string for the bearer leaves it
  // at 0 without failing the document. The last row is well formed but records nothing, which also
  // gives null.
  const Case cases[] = {
      {"port token 0x63", address({0x87, 0x14, 0x63, 0x01}), true, 9203, 0},
      {"port token 0x60", address({0x87, 0x14, 0x60, 0x01}), true, 9200, 0},
      {"port as a decimal string", address({0x87, 0x14, 0x11, 0x03, '8', '0', '8', '0', 0, 0x01}), true, 8080, 0},
      {"SMS bearer stored as 0x46", address({0x87, 0x12, 0x41, 0x01}), true, 0, 0x46},
      {"bearer string ignored", address({0x87, 0x12, 0x11, 0x03, 'x', 0, 0x01}), true, 0, 0},
      {"truncated", Bytes{0x00, 0x01, 0x00, 0x45, 0xC6, 0x06}, false, 0, 0},
      {"parm with content", address({0xC7, 0x14, 0x63, 0x01, 0x01}), false, 0, 0},
      {"nothing recorded", Bytes{0x00, 0x01, 0x00, 0x45, 0x01}, false, 0, 0},
  };
  for (const Case& c : cases) {
    ReceivedSettings* r = push_settings_decode(c.body.data(), static_cast<std::uint32_t>(c.body.size()), nullptr);
    EXPECT_EQ(r != nullptr, c.ok) << c.what;
    // A refused document gives no block, so there is nothing to compare or free.
    if (!r) continue;
    EXPECT_EQ(r->items[0].port, c.port) << c.what;
    EXPECT_EQ(r->items[0].bearer, c.bearer) << c.what;
    received_settings_free(r);
  }
  Bytes deep{0x00, 0x01, 0x00, 0x45};
  // 0x48 is an unknown element, tag 8, with content, so each byte opens one more level. The
  // decoder must refuse at its limit of 64 and not recurse 100000 deep.
  deep.insert(deep.end(), 100000, 0x48);
  EXPECT_EQ(push_settings_decode(deep.data(), static_cast<std::uint32_t>(deep.size()), nullptr), nullptr);
}

// --- dispatch -------------------------------------------------------------------------------

struct Caught {
  std::uint32_t message;
  std::string detail;
};
// Shared by both doubles, whose handlers are plain functions. SetUp empties it, and a test that
// loops over cases has to clear it itself.
std::vector<Caught> g_caught;

// Takes over the block as the receiver must, notes originator and count, for example "+4422:1",
// and frees it.
ObjWord settings_double(Object*, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  if (id == BROWSERSETT_RECEIVED) {
    auto* r = word_ptr<ReceivedSettings>(a);
    g_caught.push_back({id, narrow_or(r->originator) + ":" + std::to_string(r->count)});
    received_settings_free(r);
  }
  return 0;
}
// The loader server's relay request: {body length, header length}; the blocks are freed.
ObjWord loader_double(Object*, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  if (id == LOADERSRV_SEND) {
    auto* m = word_ptr<std::uint8_t>(a);
    std::uint16_t body = 0, headers = 0;
    // The lengths sit in a plain byte block, so they are copied out and not read through a 16-bit
    // pointer, which could be misaligned.
    std::memcpy(&body, m + LOADER_RELAY_BODY_LENGTH, 2);
    std::memcpy(&headers, m + LOADER_RELAY_HEADER_LENGTH, 2);
    EXPECT_EQ(m[1], LOADER_MSG_RELAY);
    const char* from = word_ptr<const char>(loader_msg_word(m, LOADER_RELAY_ORIGINATOR));
    // The sender goes into a string of its own before the relay message is freed. With no sender
    // nothing is added, not even the colon.
    const std::string sender = from ? std::string(":") + from : "";
    g_caught.push_back({id, std::to_string(body) + ":" + std::to_string(headers) + sender});
    loader_relay_free(m);
  }
  return 0;
}
// The doubles catch every message sent to them, so each handler checks the id before it touches
// the argument.
constexpr MessageMapEntry kSettingsMap[] = {{OBJ_CATCH_ALL, settings_double}, {0, nullptr}};
constexpr MessageMapEntry kLoaderMap[] = {{OBJ_CATCH_ALL, loader_double}, {0, nullptr}};
const ClassDescriptor Settings_Double = {&Settings_Double, &Object_Class, kSettingsMap, 1, sizeof(Object), "SettD"};
const ClassDescriptor Loader_Double = {&Loader_Double, &Object_Class, kLoaderMap, 1, sizeof(Object), "LoadD"};

// Runs the real PushApp and the real inbox store against doubles for the settings object and the
// loader server. The doubles are registered under the ids that the code looks up, so messages
// reach them by the normal route.
class PushDispatch : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_caught.clear();
    ASSERT_EQ(inbox_store_init(), INBOX_OK);
    drain();
    ComMgr_Init(&reg_);
    settings_.cls = &Settings_Double;
    loader_.cls = &Loader_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&settings_, BROWSERSETT_OBJECT_ID, 0), 0);
    ASSERT_EQ(ComMgr_RegisterObject(&loader_, LOADER_SERVER_ID, 0), 0);
    // Passing 0 as the object id registers PushApp under its standard id, which the dispatcher
    // needs to send itself the decode message.
    ASSERT_EQ(push_app_create(0, 0, 0), 0);
  }
  void TearDown() override {
    // The object manager is shut down before the base fixture takes its own environment away.
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  // Copies headers and body into blocks of their own, because push_dispatch takes them over, and
  // then drains the queue. Settings need this: they pass through a decode message before the
  // receiver sees them.
  void dispatch(const Bytes& headers, const Bytes& body, const char* from = nullptr) {
    push_dispatch(static_cast<std::uint8_t*>(block(headers)), static_cast<std::uint16_t>(headers.size()),
                  static_cast<std::uint8_t*>(block(body)), static_cast<std::uint32_t>(body.size()), from);
    drain();
  }
  std::uint16_t stored() {
    std::uint16_t n = 0;
    EXPECT_EQ(inbox_count(&n), INBOX_OK);
    return n;
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object settings_{}, loader_{};
};

// Follows one push of each kind to its receiver, then shows that other types leave both the inbox
// and the doubles alone.
TEST_F(PushDispatch, EachTypeReachesItsReceiverAndOthersChangeNothing) {
  const Bytes si{0x01, 0x05, 0x04, 0x00, 0x45, 0xC6, 0x11, 0x03, 's', '1', 0x00, 0x0A, 0xC3, 0x04, 0x20,
                 0x02, 0x12, 0x24, 0x01, 0x03, 'h',  'i',  0x00, 0x01, 0x01};
  dispatch({0xAE}, si);
  dispatch(text_type("application/vnd.wap.sic"), si);  // the same again is not stored twice
  EXPECT_EQ(stored(), 1);

  const Bytes settings = compile_settings("<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"URL\" "
                                          "VALUE=\"http://home/\"/></CHARACTERISTIC-LIST>");
  // The parameter bytes behind the type must not keep it from being recognised as settings.
  dispatch(with_charset(text_type(PUSH_TYPE_SETTINGS)), settings, "+4422");
  ASSERT_EQ(g_caught.size(), 1u);
  EXPECT_EQ(g_caught[0].message, BROWSERSETT_RECEIVED);
  EXPECT_EQ(g_caught[0].detail, "+4422:1");

  // A bookmark document goes to the loader server, which relays it to the bookmarks
  // application: the body and the header block with their lengths.
  dispatch(text_type(PUSH_TYPE_BOOKMARKS), {0x00, 0x01, 0x00}, "+4433");
  ASSERT_EQ(g_caught.size(), 2u);
  EXPECT_EQ(g_caught[1].message, LOADERSRV_SEND);
  // The body is 3 bytes long; the header length includes the type's closing zero.
  EXPECT_EQ(g_caught[1].detail, "3:" + std::to_string(text_type(PUSH_TYPE_BOOKMARKS).size()) + ":+4433")
      << "the relay carries the sender";

  // text/plain, unknown and missing types are freed unread, settings-looking or not.
  for (const Bytes& h : {Bytes{0x83}, text_type("text/plain"), Bytes{}}) {
    dispatch(h, settings);
    dispatch(h, si);
  }
  EXPECT_EQ(g_caught.size(), 2u);
  // Still the single item from the start of the test.
  EXPECT_EQ(stored(), 1);
}

// The push's originator travels in the WSP layer's primitive to the receivers that show it:
// the settings' receiver and, through the loader server's relay, the bookmarks application.
TEST_F(PushDispatch, TheOriginatorOfAWspPushIndReachesTheSettingsAndTheBookmarkRelay) {
  const Bytes settings = compile_settings("<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"URL\" "
                                          "VALUE=\"http://home/\"/></CHARACTERISTIC-LIST>");
  // The bookmark rows leave caught null because their expected text depends on the header length
  // and is put together in the loop.
  const struct {
    Bytes headers, body;
    const char* originator;
    const char* caught;
  } kCases[] = {
      {with_charset(text_type(PUSH_TYPE_SETTINGS)), settings, "+441234567890", "+441234567890:1"},
      {with_charset(text_type(PUSH_TYPE_SETTINGS)), settings, nullptr, "(null):1"},
      {text_type(PUSH_TYPE_BOOKMARKS), {0x00, 0x01, 0x00}, "10.1.2.3", nullptr},
      {text_type(PUSH_TYPE_BOOKMARKS), {0x00, 0x01, 0x00}, nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    // Each round expects exactly one message, so the previous round's entry has to go first.
    g_caught.clear();
    WSPPushInd r{};
    r.headers = static_cast<std::uint8_t*>(block(c.headers));
    r.header_length = static_cast<std::uint16_t>(c.headers.size());
    r.body = static_cast<std::uint8_t*>(block(c.body));
    r.body_length = static_cast<std::uint32_t>(c.body.size());
    if (c.originator)
      r.originator = static_cast<char*>(block(Bytes(c.originator, c.originator + std::strlen(c.originator) + 1)));
    std::uint8_t* m = WSPPushInd::PACK(WSP_PUSH_IND, &r);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(r.originator, nullptr) << "the primitive took the text";
    Object_Send(ComMgr_ObjectById(PUSHAPP_OBJECT_ID), CL_RECV_MESSAGE, 0, obj_word(m), PUSHAPP_PUSH_KEY);
    drain();
    ASSERT_EQ(g_caught.size(), 1u) << (c.originator ? c.originator : "none");
    if (c.caught) {
      EXPECT_EQ(g_caught[0].detail, c.caught);
    } else {
      const std::string relay = "3:" + std::to_string(c.headers.size());
      // Without an originator the relay text must end after the two lengths, which shows that the
      // null came through as null.
      EXPECT_EQ(g_caught[0].detail, c.originator ? relay + ":" + c.originator : relay);
    }
  }
}

// The WSP layer's primitive: PushApp takes its blocks over and frees the primitive.
TEST_F(PushDispatch, AWspPushIndReachesTheInboxThroughPushApp) {
  const Bytes si{0x01, 0x05, 0x04, 0x00, 0x45, 0x46, 0x03, 'p', 0x00, 0x01, 0x01};
  // The foreign key comes first, while the inbox is still empty: it must leave the count at 0, and
  // only the push key then raises it to 1. In the other order the first item would still be there.
  for (std::uint16_t key : {std::uint16_t{0x2915}, PUSHAPP_PUSH_KEY}) {
    WSPPushInd r{};
    r.headers = static_cast<std::uint8_t*>(block({0xAE}));
    r.header_length = 1;
    r.body = static_cast<std::uint8_t*>(block(si));
    r.body_length = static_cast<std::uint32_t>(si.size());
    std::uint8_t* m = WSPPushInd::PACK(WSP_PUSH_IND, &r);
    ASSERT_NE(m, nullptr);
    if (key != PUSHAPP_PUSH_KEY) {
      // Another key: only the message is freed, its blocks are not ours to read.
      WSPPushInd again{};
      ASSERT_TRUE(WSPPushInd::UNPACK(m, &again));
      WSPPushInd::FREE(&again);
    }
    // m belongs to PushApp from here on; it frees the message whichever key came with it.
    Object_Send(ComMgr_ObjectById(PUSHAPP_OBJECT_ID), CL_RECV_MESSAGE, 0, obj_word(m), key);
    drain();
    EXPECT_EQ(stored(), key == PUSHAPP_PUSH_KEY ? 1 : 0) << key;
  }
}

}  // namespace
}  // namespace pmm_test
