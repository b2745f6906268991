#include "host/comm/packets.h"

#include <cstdlib>

#include "port/byte_order.h"

Packet make_key_packet(std::uint8_t key, bool pressed) {
  return Packet{PCKT_KEY_EVENT, key, static_cast<std::uint8_t>(pressed ? 1 : 0)};
}

Packet make_phone_message(std::uint16_t type, const std::string& t1, const std::string& t2,
                          const std::string& t3) {
  if (type == PHMSG_LCD_FRAME) {
    std::size_t n = std::strtoul(t2.c_str(), nullptr, 10);
    if (n > t1.size()) n = t1.size();
    Packet p{PCKT_LCD_FRAME};
    p.insert(p.end(), t1.begin(), t1.begin() + static_cast<std::ptrdiff_t>(n));
    return p;
  }
  Packet p(kPhoneMessageHeader);
  p[0] = PCKT_PHONE_MESSGE;
  store_le16(&p[1], type);
  store_le16(&p[3], static_cast<std::uint16_t>(t1.size()));
  store_le16(&p[5], static_cast<std::uint16_t>(t2.size()));
  store_le16(&p[7], static_cast<std::uint16_t>(t3.size()));
  for (const std::string* t : {&t1, &t2, &t3}) p.insert(p.end(), t->begin(), t->end());
  return p;
}

Packet make_wake_up() {
  Packet p(kWakeUpBytes, 0);
  p[0] = PCKT_WAKE_UP;
  return p;
}

bool parse_phone_message(const Packet& p, std::uint16_t* type, std::string* text) {
  if (p.size() < 4 || p[0] != PCKT_PHONE_MESSGE) return false;
  *type = load_le16(&p[2]);
  text->clear();
  if (p.size() > kPhoneMessageTextAt) text->assign(p.begin() + kPhoneMessageTextAt, p.end());
  return true;
}
