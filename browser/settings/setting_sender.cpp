#include "browser/settings/setting_sender.h"

#include <array>
#include <cstring>
#include <string>

#include "browser/settings/browser_sett.h"
#include "browser/settings/browser_set_store.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"

namespace {

constexpr char kContentType[] = "application/x-wap-prov.browser-settings";
static_assert(sizeof kContentType == 40, "the header's content-type value holds 40 bytes");

// Tokens of the browser-settings (OTA) code page.
enum : std::uint8_t {
  END = 0x01,
  STR_I = 0x03,
  CHARACTERISTIC_LIST = 0x45,
  CHARACTERISTIC_AC = 0xC6,
  CHARACTERISTIC_A = 0x86,
  PARM_A = 0x87,
  TYPE_ADDRESS = 0x06,
  TYPE_URL = 0x07,
  TYPE_NAME = 0x08,
  NAME_BEARER = 0x12,
  NAME_PROXY = 0x13,
  NAME_PORT = 0x14,
  NAME_NAME = 0x15,
  NAME_PROXY_TYPE = 0x16,
  NAME_USSD_CODE = 0x1B,
  NAME_DIALSTRING = 0x21,
  NAME_AUTHTYPE = 0x22,
  NAME_AUTHNAME = 0x23,
  NAME_CALLTYPE = 0x28,
  NAME_CALLSPEED = 0x29,
  VALUE = 0x11,
  GSM_CSD = 0x45,
  GSM_USSD = 0x47,
  PORT_9200 = 0x60,
  PAP = 0x70,
  ANALOGUE = 0x72,
  MSISDN = 0x76,
  IPV4 = 0x77,
};

constexpr std::array<std::uint8_t, 7> kSpeedTokens = {0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x74};

struct Texts {
  std::string home, name, ip, dial, user, ussd_address, ussd_code;
};

std::string narrow(std::uint16_t id, bool* ok) {
  char* t = nullptr;
  if (browser_set_text_read_narrow(&t, id) != PMM_OK) *ok = false;
  std::string s(t);
  os_mem_free(t);
  return s;
}

void text(std::string& d, const std::string& t) {
  d.push_back(static_cast<char>(STR_I));
  d += t;
  d.push_back('\0');
}

void parm_text(std::string& d, std::uint8_t name, const std::string& t) {
  d += {static_cast<char>(END), static_cast<char>(PARM_A), static_cast<char>(name), static_cast<char>(VALUE)};
  text(d, t);
}

void parm_token(std::string& d, std::uint8_t name, std::uint8_t value) {
  d += {static_cast<char>(END), static_cast<char>(PARM_A), static_cast<char>(name), static_cast<char>(value)};
}

void csd_block(std::string& d, const CsdSettings& c, const Texts& t) {
  parm_token(d, NAME_BEARER, GSM_CSD);
  parm_text(d, NAME_PROXY, t.ip);
  parm_text(d, NAME_DIALSTRING, t.dial);
  parm_text(d, NAME_AUTHNAME, t.user);
  parm_token(d, NAME_AUTHTYPE, static_cast<std::uint8_t>(PAP + c.authentication));
  parm_token(d, NAME_CALLSPEED, c.speed == 0 || c.speed >= kSpeedTokens.size() ? kSpeedTokens[c.speed == 0 ? 0 : 1]
                                                                               : kSpeedTokens[c.speed]);
  parm_token(d, NAME_CALLTYPE, static_cast<std::uint8_t>(ANALOGUE + c.call_type));
}

void ussd_block(std::string& d, const UssdSettings& u, const Texts& t) {
  parm_token(d, NAME_BEARER, GSM_USSD);
  parm_token(d, NAME_PROXY_TYPE, u.number_type == 1 ? IPV4 : MSISDN);
  parm_text(d, NAME_PROXY, t.ussd_address);
  parm_text(d, NAME_USSD_CODE, t.ussd_code);
}

// The set's name as the document carries it: 8-bit characters, or "SettingN" when it is empty
// or holds a character beyond 8 bits. The document says UTF-8, so 0x80..0xFF go as two bytes.
std::string document_name(std::uint16_t id, std::uint8_t set, bool* ok) {
  Ucs2Char* w = nullptr;
  if (browser_set_text_read(&w, id) != PMM_OK) *ok = false;
  std::string s;
  bool fits = w[0] != 0;
  for (const Ucs2Char* p = w; *p && fits; ++p) {
    if (*p > 0xFF) fits = false;
    else if (*p < 0x80) s.push_back(static_cast<char>(*p));
    else s += {static_cast<char>(0xC0 | *p >> 6), static_cast<char>(0x80 | (*p & 0x3F))};
  }
  os_mem_free(w);
  return fits ? s : "Setting" + std::to_string(set + 1);
}

SettingSender g_sender;
bool g_exists = false;
bool (*g_transport)(const std::uint8_t*, std::uint16_t) = nullptr;

SettingSender* self_of(Object* o) { return reinterpret_cast<SettingSender*>(o); }

void to_settings(std::uint8_t result) {
  if (Object* s = ComMgr_ObjectById(BROWSERSETT_OBJECT_ID)) Object_Send1(s, BROWSERSETT_SEND_DONE, result);
}

void run(SettingSender* s) {
  if (s->state == 0) {
    SettingsDocument doc{};
    if (settings_ota_encode(s->set, &doc)) {
      *s->document = doc;
      s->state = 1;
      if (g_transport) {
        const bool sent = g_transport(doc.bytes, doc.length);
        os_mem_free(doc.bytes);
        s->document->bytes = nullptr;
        Object_Send1(&s->app.cl.head, SETTINGSENDER_RESULT, sent ? 0 : 1);
        return;
      }
      // Now the messaging application owns the document.
      s->document->bytes = nullptr;
      if (!ui_event_raise(ui_event_word(UI_SEND_SETTINGS, 3), reinterpret_cast<std::uintptr_t>(doc.bytes), doc.length,
                          reinterpret_cast<std::uintptr_t>(&s->app.cl.head))) {
        os_mem_free(doc.bytes);
        Object_Send1(&s->app.cl.head, SETTINGSENDER_RESULT, 1);
      }
      return;
    }
    s->state = 4;
  }
  to_settings(s->state == 4 ? 1 : s->answer);
}

ObjWord on_send(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  SettingSender* s = self_of(o);
  s->state = 0;
  s->set = static_cast<std::uint8_t>(a);
  run(s);
  return 0;
}

ObjWord on_result(Object* o, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  SettingSender* s = self_of(o);
  if (s->state != 1) return 0;
  static constexpr std::uint8_t kNext[] = {3, 2, 6, 5};
  if (a < 4) {
    s->answer = static_cast<std::uint8_t>(a);
    s->state = kNext[a];
  } else {
    s->answer = 3;
  }
  run(s);
  return 0;
}

ObjWord on_dispose(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  SettingSender* s = self_of(o);
  if (s->document) os_mem_free(s->document->bytes);
  os_mem_free(s->document);
  s->document = nullptr;
  ComMgr_UnregisterObject(o);
  g_exists = false;
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {SETTINGSENDER_SEND_SET, on_send}, {SETTINGSENDER_RESULT, on_result}, {OBJ_DISPOSE, on_dispose}, {0, nullptr}};

}  // namespace

const ClassDescriptor SettingSender_Class = {&SettingSender_Class, &PanelApp_Class, kMap,
                                             static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(SettingSender),
                                             "SettingSender"};

void setting_sender_transport_set(bool (*send)(const std::uint8_t*, std::uint16_t)) { g_transport = send; }

SettingSender* setting_sender_create() {
  if (g_exists) return nullptr;
  g_sender = SettingSender{};
  g_sender.app.cl.head.cls = &PanelApp_Class;
  Object_Send1(&g_sender.app.cl.head, PANELAPP_CONSTRUCT, obj_word(&g_sender));
  g_sender.app.cl.head.cls = &SettingSender_Class;
  g_sender.document = static_cast<SettingsDocument*>(os_mem_alloc(sizeof(SettingsDocument)));
  *g_sender.document = {};
  if (ComMgr_RegisterObject(&g_sender.app.cl.head, SETTINGSENDER_ID, 0) != 0) {
    os_mem_free(g_sender.document);
    return nullptr;
  }
  g_exists = true;
  return &g_sender;
}

bool settings_ota_encode(std::uint8_t set, SettingsDocument* out) {
  ConnectionSetRecord rec;
  BearerRecord bearer;
  CsdSettings csd;
  UssdSettings ussd;
  if (browser_set_read(&rec, set) != PMM_OK) return false;
  const std::uint8_t profile = rec.session_mode ? 1 : 0;
  if (browser_set_bearer_read(&bearer, set, profile) != PMM_OK || browser_set_csd_read(&csd, set, profile) != PMM_OK ||
      browser_set_ussd_read(&ussd, set, profile) != PMM_OK)
    return false;
  if (bearer.bearer_type != BROWSER_BEARER_CSD && bearer.bearer_type != BROWSER_BEARER_USSD) return false;
  if (csd.authentication > 1 || csd.call_type > 1 || rec.session_mode > 1 || rec.security > 1) return false;
  bool ok = true;
  Texts t;
  t.home = narrow(rec.home_page_id, &ok);
  t.name = document_name(rec.name_id, set, &ok);
  t.ip = narrow(csd.ip_id, &ok);
  t.dial = narrow(csd.dial_id, &ok);
  t.user = narrow(csd.user_id, &ok);
  t.ussd_address = narrow(ussd.number_type == 1 ? ussd.ip_id : ussd.number_id, &ok);
  t.ussd_code = narrow(ussd.code_id, &ok);
  if (!ok) return false;

  std::string d = {0x01, 0x06, 0x2C, 0x1F, 0x2A};
  d.append(kContentType, sizeof kContentType);
  d += {static_cast<char>(0x81), static_cast<char>(0xEA), 0x00, 0x01, 0x00, static_cast<char>(CHARACTERISTIC_LIST),
        static_cast<char>(CHARACTERISTIC_AC), static_cast<char>(TYPE_ADDRESS)};
  const bool csd_first = bearer.bearer_type == BROWSER_BEARER_CSD;
  if (csd_first) csd_block(d, csd, t);
  else ussd_block(d, ussd, t);
  parm_token(d, NAME_PORT, static_cast<std::uint8_t>(PORT_9200 + rec.session_mode + 2 * rec.security));
  d += {static_cast<char>(END), static_cast<char>(END), static_cast<char>(CHARACTERISTIC_AC),
        static_cast<char>(TYPE_ADDRESS)};
  if (csd_first) ussd_block(d, ussd, t);
  else csd_block(d, csd, t);
  d += {static_cast<char>(END), static_cast<char>(END), static_cast<char>(CHARACTERISTIC_A),
        static_cast<char>(TYPE_URL), static_cast<char>(VALUE)};
  text(d, t.home);
  d += {static_cast<char>(END), static_cast<char>(CHARACTERISTIC_AC), static_cast<char>(TYPE_NAME),
        static_cast<char>(END), static_cast<char>(PARM_A), static_cast<char>(NAME_NAME), static_cast<char>(VALUE)};
  text(d, t.name);
  d += {static_cast<char>(END), static_cast<char>(END), static_cast<char>(END)};
  if (d.size() > 0xFFFF) return false;
  out->length = static_cast<std::uint16_t>(d.size());
  out->bytes = static_cast<std::uint8_t*>(os_mem_alloc(d.size()));
  std::memcpy(out->bytes, d.data(), d.size());
  return true;
}
