// Runs the SMS codecs (and the sending) on commands read from standard input, one per line, and
// writes one line of hexadecimal results per command, for the python3-gammu cross-checks.
//
//   pack SEPTETS             packed octets
//   gsm2ucs GSM              UCS-2, most significant byte first
//   ucs2gsm UCS2             GSM codes
//   tpaddr TEXT | scaddr TEXT            the address field's bytes written
//   tptext FIELD | sctext FIELD          the address as text
//   udh RECORD               "count; id len v0,v1,..; ...; text N" of a received record
//   build DCS HEADER TEXT    a received record's user data: the header's elements added one by
//                            one ("-" for none), then TEXT (UCS-2) written by its alphabet
#include <array>
#include <deque>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/sms_codec.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"
#include "platform/servers/sms/sms_send.h"
#include "platform/servers/sms/sms_server.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes unhex(const std::string& h) {
  Bytes b;
  if (h == "-") return b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return b;
}
std::string tohex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s.empty() ? "-" : s;
}
std::vector<Ucs2Char> ucs2_of(const Bytes& be) {
  std::vector<Ucs2Char> u;
  for (std::size_t i = 0; i + 1 < be.size(); i += 2) u.push_back(static_cast<Ucs2Char>((be[i] << 8) | be[i + 1]));
  return u;
}

struct Posted {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
std::deque<Posted> g_posted;
bool g_server = false;

void post(std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (g_server) {
    g_posted.push_back({code, a, b, c});
  } else if (code == 5218) {
    os_mem_free(reinterpret_cast<void*>(b));  // the server's side of a submit
  }
}

// The UI task's routers for the events the server and the power-down need.
void pump() {
  static const std::pair<std::uint16_t, const char*> kNames[] = {
      {5202, "sms_index_reset"}, {5204, "sms_delete_result"}, {5219, "sms_mt_receive"},
      {5225, "sms_read_result"}, {5226, "sms_store_result"},   {5227, "sms_status_set_result"},
      {5230, "sms_scan_start"},  {5231, "sms_mt_ack"},         {5232, "sms_mt_reject"},
  };
  for (int n = 0; !g_posted.empty() && n < 100000; ++n) {
    const Posted e = g_posted.front();
    g_posted.pop_front();
    if (e.code == 1842) sim_write();  // the MMI saves the SIM at power-down
    for (const auto& [code, name] : kNames)
      if (code == e.code) sms_server_call(name, e.a, e.b, e.c);
  }
}

std::string run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, a, b, c;
  in >> cmd >> a >> b >> c;
  if (cmd == "pack") {
    const Bytes s = unhex(a);
    Bytes out(s.size() + 1);
    return tohex(out.data(), gsm7_pack(out.data(), s.data(), s.size()));
  }
  if (cmd == "gsm2ucs") {
    const Bytes g = unhex(a);
    std::vector<Ucs2Char> u(g.size() + 1);
    std::size_t n = g.size();
    sms_gsm_to_ucs2(u.data(), g.data(), &n);
    Bytes be;
    for (std::size_t i = 0; i < n; ++i) be.insert(be.end(), {static_cast<std::uint8_t>(u[i] >> 8), static_cast<std::uint8_t>(u[i])});
    return tohex(be.data(), be.size());
  }
  if (cmd == "ucs2gsm") {
    const auto u = ucs2_of(unhex(a));
    Bytes g(2 * u.size() + 1);
    return tohex(g.data(), sms_ucs2_to_gsm(g.data(), u.data(), u.size()));
  }
  if (cmd == "tpaddr" || cmd == "scaddr") {
    std::array<std::uint8_t, SMS_ADDRESS_FIELD> f{};
    const std::string text = a == "-" ? "" : a;
    const std::size_t n = cmd == "tpaddr" ? gsm_address_encode(text.c_str(), f.data())
                                          : sms_text_to_sc_address(text.c_str(), f.data());
    return tohex(f.data(), n);
  }
  if (cmd == "tptext" || cmd == "sctext") {
    Bytes f = unhex(a);
    f.resize(SMS_ADDRESS_FIELD);
    char text[SMS_ADDRESS_TEXT];
    (cmd == "tptext" ? sms_tp_address_to_text : sms_sc_address_to_text)(f.data(), text);
    return text[0] ? text : "-";
  }
  if (cmd == "udh") {
    Bytes r = unhex(a);
    r.resize(SMS_RECORD_SIZE);
    std::ostringstream o;
    const int n = sms_udh_element_count(0, r.data());
    o << n;
    for (int i = 0; i < n; ++i) {
      SmsUdhElement e;
      sms_udh_element_get(0, r.data(), static_cast<std::uint8_t>(i), &e);
      o << "; " << int(e.id) << " " << int(e.length) << " ";
      for (std::size_t k = 0; k < SMS_UDH_VALUES; ++k) o << (k ? "," : "") << e.value[k];
    }
    o << "; text " << int(sms_text_length(0, r.data()));
    return o.str();
  }
  if (cmd == "build") {
    std::array<std::uint8_t, SMS_RECORD_SIZE> r{};
    const std::uint8_t dcs = static_cast<std::uint8_t>(std::stoul(a, nullptr, 16));
    r[15] = 0x04;
    r[17] = dcs;
    const Bytes header = unhex(b);
    if (!header.empty()) {
      // The elements, read from a scratch record, are written again one by one.
      std::array<std::uint8_t, SMS_RECORD_SIZE> scratch{};
      scratch[15] = SMS_TP_UDHI;
      scratch[17] = 0x04;
      scratch[18] = static_cast<std::uint8_t>(header.size());
      std::memcpy(scratch.data() + 38, header.data(), header.size());
      for (std::uint8_t i = 0; i < sms_udh_element_count(0, scratch.data()); ++i) {
        SmsUdhElement e;
        sms_udh_element_get(0, scratch.data(), i, &e);
        sms_udh_element_add(0, r.data(), e);
      }
    }
    const auto u = ucs2_of(unhex(c));
    const std::uint8_t alphabet = sms_alphabet_of_dcs(dcs);
    if (alphabet == SMS_ALPHABET_GSM) {
      sms_user_data_set(0, r.data(), u.data(), u.size(), 0);
    } else if (alphabet == SMS_ALPHABET_UCS2) {
      sms_user_data_set(0, r.data(), u.data(), u.size(), 3);
    } else {
      Bytes raw;
      for (Ucs2Char x : u) raw.push_back(static_cast<std::uint8_t>(x));
      sms_user_data_set(0, r.data(), raw.data(), raw.size(), 1);
    }
    return tohex(r.data(), r.size());
  }
  if (cmd == "sim") {
    g_server = true;
    sim_file_dir_set(a);
    sim_read();
    SmsServerHooks h;
    h.ui_event_raise = [](std::uint16_t code, unsigned, std::uintptr_t x, std::uintptr_t y, std::uintptr_t) {
      if (code == 3130 || code == 3158 || code == 3101) os_mem_free(reinterpret_cast<void*>(x));
      if (code == 3101) os_mem_free(reinterpret_cast<void*>(y));
    };
    sms_server_hooks_set(h);
    sms_client_init();
    sim_sms_init();
    pump();
    return sms_client_ready() ? "ready" : "busy";
  }
  if (cmd == "mt") {
    const Bytes r = unhex(a);
    auto* record = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
    std::memset(record, 0, SMS_RECORD_SIZE);
    std::memcpy(record, r.data(), std::min(r.size(), SMS_RECORD_SIZE));
    sms_indicate_mt_ddi(record);
    pump();
    return std::to_string(sms_index_flag_count());
  }
  if (cmd == "powerdown") {
    ui_power_down_indication();
    pump();
    return "saved";
  }
  if (cmd == "send") {
    std::string coding_text, kind_text, ports_text, fo_text, text_hex;
    std::istringstream args(line);
    args >> cmd >> coding_text >> kind_text >> ports_text >> fo_text >> text_hex;
    static std::vector<std::string> sent;
    sent.clear();
    sms_send_hooks_set([](const std::uint8_t* r) { sent.push_back(tohex(r, SMS_SUBMIT_RECORD_SIZE)); });
    auto* tmpl = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SUBMIT_RECORD_SIZE));
    std::memset(tmpl, 0, SMS_SUBMIT_RECORD_SIZE);
    tmpl[0] = 2;
    sms_text_to_sc_address("+7090512", tmpl + 1);
    tmpl[13] = static_cast<std::uint8_t>(std::stoul(fo_text, nullptr, 16));
    gsm_address_encode("+4912345", tmpl + 18);
    const Bytes text = unhex(text_hex);
    SmsSendRequest* request = nullptr;
    if (!text.empty()) {
      request = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
      auto* t = static_cast<std::uint8_t*>(os_mem_alloc(text.size()));
      std::memcpy(t, text.data(), text.size());
      *request = {static_cast<std::uint16_t>(text.size()), t, static_cast<std::uint8_t>(std::stoul(kind_text)),
                  static_cast<std::uint8_t>(std::stoul(coding_text))};
      if (ports_text != "-") {
        auto* block = static_cast<SmsPortBlock*>(os_mem_alloc(sizeof(SmsPortBlock)));
        unsigned dst = 0, src = 0, flag = 0;
        std::sscanf(ports_text.c_str(), "%u,%u,%u", &dst, &src, &flag);
        *block = {t, static_cast<std::uint16_t>(dst), static_cast<std::uint16_t>(src), static_cast<std::uint8_t>(flag)};
        request->text = block;
      }
    } else {
      // The template's own user data: "hi" packed.
      tmpl[17] = 2;
      tmpl[37] = 0xE8;
      tmpl[38] = 0x34;
    }
    sms_send_message(request, tmpl);
    std::string out;
    for (const std::string& r : sent) out += (out.empty() ? "" : " ") + r;
    return out.empty() ? "-" : out;
  }
  return "?";
}

}  // namespace

int main() {
  if (PhoneHeapCreate() != 1) return 2;
  DdiHooks ddi;
  ddi.ui_event_post = post;
  ddi_hooks_set(ddi);
  SimHooks sim;
  sim.ui_event_post = post;
  sim_hooks_set(sim);
  // The code page: ISO 8859-1, which agrees with the package's on the texts used here.
  static std::array<std::uint8_t, 512> latin1{};
  for (unsigned b = 0; b < 256; ++b) latin1[2 * b] = static_cast<std::uint8_t>(b);
  codepage_table_set(latin1.data());
  for (std::string line; std::getline(std::cin, line);) std::cout << run(line) << "\n";
  return 0;
}
