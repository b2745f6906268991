// The settings document a set is sent as, decoded by Debian's wbxml2xml (libwbxml's OTA
// Settings tables), and the sender's answers to the settings application.
#include "browser/settings/setting_sender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <string>
#include <vector>

#include "browser/settings/browser_sett.h"
#include "browser/settings/browser_set_store.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

std::vector<ObjWord> g_done;                 // BROWSERSETT_SEND_DONE results
std::vector<std::vector<std::uint8_t>> g_sent;  // documents the transport took
bool g_accept = true;

ObjWord settings(Object*, std::uint32_t id, ObjWord a, ObjWord, ObjWord) {
  if (id == BROWSERSETT_SEND_DONE) {
    g_done.push_back(a);
    if (Object* s = ComMgr_ObjectById(SETTINGSENDER_ID)) Object_Send0(s, OBJ_DISPOSE);
  }
  return 0;
}
constexpr MessageMapEntry kSettingsMap[] = {{OBJ_CATCH_ALL, settings}, {0, nullptr}};
const ClassDescriptor Settings_Double = {&Settings_Double, &Object_Class, kSettingsMap, 1, sizeof(Object),
                                         "SettingsDouble"};

class SettingSenderTest : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    g_done.clear();
    g_sent.clear();
    g_accept = true;
    ASSERT_EQ(browser_set_ensure(), PMM_OK);
    ComMgr_Init(&reg_);
    settings_.cls = &Settings_Double;
    ASSERT_EQ(ComMgr_RegisterObject(&settings_, BROWSERSETT_OBJECT_ID, 0), 0);
    setting_sender_transport_set([](const std::uint8_t* d, std::uint16_t n) {
      g_sent.emplace_back(d, d + n);
      return g_accept;
    });
  }
  void TearDown() override {
    setting_sender_transport_set(nullptr);
    ComMgr_Exit();
    PmmFixture::TearDown();
  }
  // Writes set s with a profile of the given bearer as its current one.
  void write_set(std::uint8_t s, std::uint8_t mode, std::uint8_t security, const char* name, std::uint8_t bearer,
                 std::uint8_t speed = 0) {
    ConnectionSetDefaults d;
    d.session_mode = mode;
    d.security = security;
    d.home_page = "http://127.0.0.1/start.wml";
    d.name = name;
    ConnectionProfileDefaults& p = d.profile[mode];
    p.bearer_type = bearer;
    p.ip = "127.0.0.5";
    p.dial = "+441234";
    p.user = "anna";
    p.password = "never-sent";
    p.authentication = 1;
    p.call_type = 1;
    p.speed = speed;
    p.ussd_type = 1;
    p.ussd_ip = "127.0.0.6";
    p.ussd_number = "+449999";
    p.ussd_code = "*141#";
    ASSERT_EQ(browser_set_write_set(s, d), PMM_OK);
  }
  std::vector<std::uint8_t> encode(std::uint8_t set) {
    SettingsDocument doc{};
    if (!settings_ota_encode(set, &doc)) return {};
    std::vector<std::uint8_t> v(doc.bytes, doc.bytes + doc.length);
    os_mem_free(doc.bytes);
    return v;
  }
  // The WBXML body as libwbxml reads it, without its declaration and white space.
  std::string decode(const std::vector<std::uint8_t>& doc) {
    const std::string in = dir_.file("doc.wbxml"), out = dir_.file("doc.xml");
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(doc.data() + SETTINGS_OTA_HEADER_BYTES),
               static_cast<std::streamsize>(doc.size() - SETTINGS_OTA_HEADER_BYTES));
    const std::string cmd = std::string(Z7K4_WBXML2XML) + " -l OTA -m 0 -o " + out + " " + in + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out);
    std::string xml((std::istreambuf_iterator<char>(f)), {});
    // Without the declaration and the document type, and without white space between tags.
    for (const char* open : {"<?xml", "<!DOCTYPE"})
      if (auto at = xml.find(open); at != std::string::npos) xml.erase(at, xml.find('>', at) + 1 - at);
    std::string body;
    for (std::size_t i = 0; i < xml.size(); ++i) {
      if (std::isspace(static_cast<unsigned char>(xml[i])) && (body.empty() || body.back() == '>')) {
        std::size_t j = i;
        while (j < xml.size() && std::isspace(static_cast<unsigned char>(xml[j]))) ++j;
        if (j == xml.size() || xml[j] == '<') {
          i = j - 1;
          continue;
        }
      }
      body.push_back(xml[i]);
    }
    return body;
  }
  ComMgrRegistry reg_{64, 0, nullptr};
  Object settings_{};
};

std::string parm(const std::string& name, const std::string& value) {
  return "<PARM NAME=\"" + name + "\" VALUE=\"" + value + "\"/>";
}
std::string csd(const std::string& speed, const std::string& port) {
  return parm("BEARER", "GSM/CSD") + parm("PROXY", "127.0.0.5") + parm("CSD_DIALSTRING", "+441234") +
         parm("PPP_AUTHNAME", "anna") + parm("PPP_AUTHTYPE", "CHAP") + parm("CSD_CALLSPEED", speed) +
         parm("CSD_CALLTYPE", "ISDN") + (port.empty() ? "" : parm("PORT", port));
}
std::string ussd(const std::string& port) {
  return parm("BEARER", "GSM/USSD") + parm("PROXY_TYPE", "IPV4") + parm("PROXY", "127.0.0.6") +
         parm("USSD_SERVICE_CODE", "*141#") + (port.empty() ? "" : parm("PORT", port));
}
std::string document(const std::string& first, const std::string& second, const std::string& name) {
  return "<CHARACTERISTIC-LIST><CHARACTERISTIC TYPE=\"ADDRESS\">" + first +
         "</CHARACTERISTIC><CHARACTERISTIC TYPE=\"ADDRESS\">" + second +
         "</CHARACTERISTIC><CHARACTERISTIC TYPE=\"URL\" VALUE=\"http://127.0.0.1/start.wml\"/>"
         "<CHARACTERISTIC TYPE=\"NAME\">" +
         parm("NAME", name) + "</CHARACTERISTIC></CHARACTERISTIC-LIST>";
}

TEST_F(SettingSenderTest, TheDocumentCarriesTheCurrentBearerFirstWithThePort) {
  struct Case {
    const char* what;
    std::uint8_t mode, security, bearer, speed;
    const char* name;
    std::string xml;
  };
  const Case cases[] = {
      {"data call, connectionless", 0, 0, BROWSER_BEARER_CSD, 0, "Office",
       document(csd("AUTO", "9200"), ussd(""), "Office")},
      {"data call, connection-oriented, secure", 1, 1, BROWSER_BEARER_CSD, 2, "Office",
       document(csd("14400", "9203"), ussd(""), "Office")},
      {"USSD, connectionless, secure", 0, 1, BROWSER_BEARER_USSD, 0, "Office",
       document(ussd("9202"), csd("AUTO", ""), "Office")},
      {"a name beyond 8 bits", 1, 0, BROWSER_BEARER_CSD, 0, "Caf\xE2\x82\xAC",
       document(csd("AUTO", "9201"), ussd(""), "Setting3")},
      {"an empty name", 1, 0, BROWSER_BEARER_CSD, 0, "", document(csd("AUTO", "9201"), ussd(""), "Setting3")},
  };
  for (const Case& c : cases) {
    write_set(2, c.mode, c.security, c.name, c.bearer, c.speed);
    if (std::string(c.name) == "Caf\xE2\x82\xAC") {
      // The narrow writer cannot store a wide character: put the euro sign in directly.
      ConnectionSetRecord rec;
      ASSERT_EQ(browser_set_read(&rec, 2), PMM_OK);
      const Ucs2Char wide[] = {'C', 'a', 'f', 0x20AC, 0};
      ASSERT_EQ(browser_set_text_write(wide, rec.name_id, BROWSER_SET_NAME_MAX), PMM_OK);
    }
    const std::vector<std::uint8_t> doc = encode(2);
    ASSERT_GT(doc.size(), SETTINGS_OTA_HEADER_BYTES) << c.what;
    // The WSP push in front: transaction 1, push, 44 header bytes, the content type, UTF-8.
    const std::string type = "application/x-wap-prov.browser-settings";
    std::vector<std::uint8_t> head = {0x01, 0x06, 0x2C, 0x1F, 0x2A};
    head.insert(head.end(), type.begin(), type.end());
    head.insert(head.end(), {0x00, 0x81, 0xEA});
    EXPECT_EQ(std::vector<std::uint8_t>(doc.begin(), doc.begin() + SETTINGS_OTA_HEADER_BYTES), head) << c.what;
    EXPECT_EQ(decode(doc), c.xml) << c.what;
    const std::string bytes(doc.begin(), doc.end());
    EXPECT_EQ(bytes.find("never-sent"), std::string::npos) << c.what << ": the password is not sent";
  }
}

TEST_F(SettingSenderTest, TheSenderAnswersTheSettingsApplication) {
  struct Case {
    const char* what;
    std::uint8_t bearer;
    bool accept;
    std::size_t sent;
    ObjWord done;
  };
  const Case cases[] = {
      {"sent", BROWSER_BEARER_CSD, true, 1, 0},
      {"refused by the transport", BROWSER_BEARER_CSD, false, 1, 1},
      {"bearer type 0", 0, true, 0, 1},
      {"bearer type 2", 2, true, 0, 1},
  };
  for (const Case& c : cases) {
    write_set(1, 0, 0, "Set", c.bearer);
    g_sent.clear();
    g_done.clear();
    g_accept = c.accept;
    SettingSender* s = setting_sender_create();
    ASSERT_NE(s, nullptr) << c.what << ": the last sender was disposed";
    EXPECT_EQ(setting_sender_create(), nullptr) << "one sender at a time";
    Object_Send1(&s->app.cl.head, SETTINGSENDER_SEND_SET, 1);
    EXPECT_EQ(g_sent.size(), c.sent) << c.what;
    EXPECT_EQ(g_done, std::vector<ObjWord>{c.done}) << c.what;
    EXPECT_EQ(ComMgr_ObjectById(SETTINGSENDER_ID), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace pmm_test
