#include "platform/servers/sms/sms_send.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/gsm_tables.h"
#include "platform/lib/sms_codec.h"
#include "platform/servers/sms/sms_server.h"

namespace {

void (*g_shell_sms_send)(const std::uint8_t*) = nullptr;
std::uint8_t g_concat_reference = 0;

// Submit-record positions.
constexpr std::size_t kType = 0, kFirstOctet = 13, kReference = 14, kPid = 15, kDcs = 16, kUdl = 17, kVp = 30,
                      kUserData = 37;
constexpr std::uint8_t kStatusReportRequest = 0x20;

bool octet_alphabet(std::uint8_t dcs) {
  return (dcs & 0xFC) == 0xF4 || (dcs & 0xEC) == 0x08 || (dcs & 0xF0) == 0xE0;
}

// Part sizes: one part without and with ports, each part of a long text without and with.
struct Sizes {
  std::size_t single, single_ports, each, each_ports;
};
constexpr Sizes kOctetSizes{140, 133, 134, 128};
constexpr Sizes kSeptetSizes{160, 152, 153, 146};

bool has_ports(const SmsSendRequest* r) {
  if (r == nullptr || (r->kind != 5 && r->kind != 6 && r->kind != 8) || r->text == nullptr) return false;
  return static_cast<const SmsPortBlock*>(r->text)->ports == 1;
}
bool port_kind(const SmsSendRequest* r) { return r != nullptr && (r->kind == 5 || r->kind == 6 || r->kind == 8); }
const void* request_text(const SmsSendRequest* r) {
  if (r == nullptr) return nullptr;
  return port_kind(r) ? (r->text != nullptr ? static_cast<const SmsPortBlock*>(r->text)->text : nullptr) : r->text;
}

void request_release(SmsSendRequest* r) {
  if (r == nullptr) return;
  if (port_kind(r) && r->text != nullptr) os_mem_free(static_cast<SmsPortBlock*>(r->text)->text);
  os_mem_free(r->text);
  os_mem_free(r);
}

// The handset's 8-bit text as GSM codes (a new block; the caller releases it).
std::uint8_t* local_to_gsm(const std::uint8_t* text, std::size_t length, std::size_t* out_length) {
  auto* ucs2 = static_cast<Ucs2Char*>(os_mem_alloc((length + 1) * sizeof(Ucs2Char)));
  if (ucs2 == nullptr) return nullptr;
  const std::uint16_t chars = local_to_ucs2_n(ucs2, text, static_cast<std::uint16_t>(length));
  std::uint8_t* gsm = nullptr;
  *out_length = sms_ucs2_text_to_gsm(ucs2, chars, &gsm);
  os_mem_free(ucs2);
  return gsm;
}

}  // namespace

void sms_send_hooks_set(void (*shell_sms_send)(const std::uint8_t*)) { g_shell_sms_send = shell_sms_send; }
void sms_send_reset() {
  g_shell_sms_send = nullptr;
  g_concat_reference = 0;
}
std::uint8_t sms_concat_reference() { return g_concat_reference; }
std::uint8_t sms_concat_reference_next() { return ++g_concat_reference; }

SmsCut sms_text_cut(const std::uint8_t* text, std::size_t length, std::uint8_t dcs, bool ports) {
  SmsCut cut;
  const Sizes& s = octet_alphabet(dcs) ? kOctetSizes : kSeptetSizes;
  const bool septets = !octet_alphabet(dcs);
  if (length <= (ports ? s.single_ports : s.single)) {
    cut.parts = 1;
    cut.length[0] = length;
    return cut;
  }
  const std::size_t size = ports ? s.each_ports : s.each;
  std::size_t pos = 0;
  while (pos < length && cut.parts < SMS_MAX_PARTS) {
    std::size_t take = std::min(size, length - pos);
    // An escape and its character stay together in the next part.
    if (septets && take < length - pos) {
      std::size_t k = 0;
      for (std::size_t step = 1; k < take; k += step) {
        step = text[pos + k] == GSM_ESCAPE ? 2 : 1;
        if (k + step > take) break;
      }
      take = k;
    }
    cut.start[cut.parts] = pos;
    cut.length[cut.parts] = take;
    ++cut.parts;
    pos += take;
  }
  cut.dropped = length - pos;
  return cut;
}

std::uint8_t sms_part_count(const void* text, std::uint16_t length, std::uint8_t dcs, bool ports) {
  if (length == 0 && text != nullptr) {
    if ((dcs & 0xEC) == 0x08 || (dcs & 0xF0) == 0xE0)
      length = static_cast<std::uint16_t>(2 * ucs2_strlen(static_cast<const Ucs2Char*>(text)));
    else if ((dcs & 0xFC) != 0xF4)
      length = static_cast<std::uint16_t>(std::strlen(static_cast<const char*>(text)));
  }
  if (length == 0) return 1;
  return sms_text_cut(static_cast<const std::uint8_t*>(text), length, dcs, ports).parts;
}

std::uint8_t sms_user_data_build(std::uint8_t* buffer, const std::uint8_t* text, std::size_t length, std::uint8_t dcs,
                                 std::uint8_t total, std::uint8_t sequence, const SmsSendRequest* request,
                                 std::size_t* octets) {
  std::array<std::uint8_t, 12> header{};
  std::size_t h = 0;
  if (has_ports(request) || total >= 2) {
    h = 1;
    if (has_ports(request)) {
      const auto* block = static_cast<const SmsPortBlock*>(request->text);
      for (std::uint8_t b : {std::uint8_t{5}, std::uint8_t{4}, high_byte(block->destination_port),
                             low_byte(block->destination_port), high_byte(block->source_port),
                             low_byte(block->source_port)})
        header[h++] = b;
    }
    if (total >= 2)
      for (std::uint8_t b : {std::uint8_t{0}, std::uint8_t{3}, sms_concat_reference(), total, sequence}) header[h++] = b;
    header[0] = static_cast<std::uint8_t>(h - 1);
  }
  if (octet_alphabet(dcs)) {
    length = std::min(length, SMS_MAX_OCTETS - h);
    std::memcpy(buffer, header.data(), h);
    if (length != 0) std::memcpy(buffer + h, text, length);
    *octets = h + length;
    return static_cast<std::uint8_t>(h + length);
  }
  const std::size_t header_septets = (8 * h + 6) / 7;
  length = std::min(length, SMS_MAX_SEPTETS - header_septets);
  std::array<std::uint8_t, SMS_MAX_SEPTETS> septets{};
  std::memcpy(septets.data(), header.data(), h);
  if (length != 0) std::memcpy(septets.data() + header_septets, text, length);
  *octets = gsm7_pack(buffer, septets.data(), header_septets + length);
  // The real header octets over the packed ones: the fill bits behind them stay zero.
  std::memcpy(buffer, header.data(), h);
  return static_cast<std::uint8_t>(header_septets + length);
}

void sms_send_message(SmsSendRequest* request, std::uint8_t* template_record) {
  if (template_record == nullptr) {
    request_release(request);
    return;
  }
  const bool with_text = request != nullptr && request->length != 0 && request_text(request) != nullptr;
  const bool ports = has_ports(request);
  std::uint8_t dcs = template_record[kDcs];
  if (dcs == 0 && request != nullptr) {
    static constexpr std::uint8_t kPlain[4] = {0x00, 0x00, 0x08, 0xF4}, kClass1[4] = {0x11, 0x11, 0x19, 0xF5};
    const std::uint8_t coding = std::min<std::uint8_t>(request->coding, 3);
    dcs = port_kind(request) && static_cast<const SmsPortBlock*>(request->text) != nullptr &&
                  static_cast<const SmsPortBlock*>(request->text)->ports != 0
              ? kClass1[coding]
              : kPlain[coding];
  }
  const std::uint8_t* text = nullptr;
  std::size_t length = 0;
  std::uint8_t* converted = nullptr;
  if (with_text) {
    text = static_cast<const std::uint8_t*>(request_text(request));
    length = request->length;
    if (request->coding <= SMS_CODING_GSM_LOCAL) {
      converted = local_to_gsm(text, length, &length);
      text = converted;
    }
  }
  const SmsCut cut = with_text ? sms_text_cut(text, length, dcs, ports) : SmsCut{1, {0}, {0}, 0};
  if (cut.dropped != 0) EsimTrace("sms_send_message: %u characters past seven parts dropped\n", unsigned(cut.dropped));
  if (cut.parts >= 2) sms_concat_reference_next();
  for (std::uint8_t part = 0; part < cut.parts; ++part) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SUBMIT_RECORD_SIZE));
    if (r == nullptr) break;
    std::memcpy(r, template_record, SMS_SUBMIT_RECORD_SIZE);
    r[kType] = 2;
    r[kReference] = 0;
    if (r[kFirstOctet] == 0) r[kFirstOctet] = 0x11;
    if (r[kVp] == 0) r[kVp] = 167;
    r[kDcs] = dcs;
    if (with_text) {
      std::array<std::uint8_t, SMS_BUILD_BUFFER> ud{};
      std::size_t octets = 0;
      r[kUdl] = sms_user_data_build(ud.data(), text + cut.start[part], cut.length[part], dcs, cut.parts,
                                    static_cast<std::uint8_t>(part + 1), request, &octets);
      std::memset(r + kUserData, 0, SMS_SUBMIT_RECORD_SIZE - kUserData);
      std::memcpy(r + kUserData, ud.data(), octets);
    }
    if (cut.parts >= 2 || ports) r[kFirstOctet] |= SMS_TP_UDHI;
    if (part + 1 < cut.parts) r[kFirstOctet] &= static_cast<std::uint8_t>(~kStatusReportRequest);
    if (g_shell_sms_send != nullptr) g_shell_sms_send(r);
    sms_send_ddi(SMS_REQUESTER_MESSAGES, 0, r);  // the server owns the record now
  }
  os_mem_free(converted);
  os_mem_free(template_record);
  request_release(request);
}

// ---- the alphabet check and text submission ----

std::uint16_t gsm_char_lookup(Ucs2Char c) {
  int low = -1, high = static_cast<int>(GSM_SORTED_ENTRIES);
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    if (GsmSorted[middle].ucs2 >= c)
      high = middle;
    else
      low = middle;
  }
  if (high >= static_cast<int>(GSM_SORTED_ENTRIES) || GsmSorted[high].ucs2 != c) return GSM_LOOKUP_ABSENT;
  return static_cast<std::uint16_t>(GsmSorted[high].code | ((high / 64) << 8));
}

bool ucs2_is_gsm(const Ucs2Char* text) {
  for (; text != nullptr && *text != 0; ++text)
    if ((gsm_char_lookup(*text) & 0xFF) == GSM_LOOKUP_ABSENT) return false;
  return true;
}

void sms_send_text(const Ucs2Char* text, std::uint8_t dcs) {
  if (!sms_client_ready()) {
    sms_event_raise(3102, 1, 0);
    return;
  }
  const std::size_t chars = text != nullptr ? ucs2_strlen(text) : 0;
  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  if ((dcs & 0xEC) == 0x08) {
    length = 2 * chars;
    bytes = static_cast<std::uint8_t*>(os_mem_alloc(length + 1));
    if (bytes == nullptr) return;
    std::memcpy(bytes, text, length);  // host order, as records inside the phone hold it
  } else {
    length = sms_ucs2_text_to_gsm(text, chars, &bytes);
  }
  const SmsCut cut = sms_text_cut(bytes, length, dcs, false);
  if (cut.parts >= 2) sms_concat_reference_next();
  for (std::uint8_t part = 0; part < cut.parts; ++part) {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SLOT_RECORD));
    if (r == nullptr) break;
    std::memset(r, 0, SMS_SLOT_RECORD);
    r[0] = 7;
    r[1] = 2;
    sms_text_to_sc_address("0", r + 4);
    r[16] = cut.parts >= 2 ? 0x41 : 0x01;
    r[19] = dcs;
    gsm_address_encode("", r + 21);
    std::array<std::uint8_t, SMS_BUILD_BUFFER> ud{};
    std::size_t octets = 0;
    r[20] = sms_user_data_build(ud.data(), bytes == nullptr ? nullptr : bytes + cut.start[part], cut.length[part], dcs,
                                cut.parts, static_cast<std::uint8_t>(part + 1), nullptr, &octets);
    std::memcpy(r + 40, ud.data(), octets);
    sms_request_5211_ddi(SMS_REQUESTER_MESSAGES, r);
  }
  os_mem_free(bytes);
}
