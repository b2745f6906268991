/*
 * Chooses the note kind and text number for the outcome of a supplementary service request, by
 * lookup alone and without state. Short results map directly from their code, while long results
 * are split by kind first, and an acknowledgement goes on to the same choice as the request's own
 * note. A default SsNote comes back where no text fits the case.
 */
#include "mmi/apps/ss/ss_notes.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {
bool among(std::uint16_t v, std::initializer_list<std::uint16_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}
// The forwarding and barring groups share no code, and 43 is in neither, so at most one of the
// tests in ss_request_note is true.
bool forwarding(std::uint16_t c) { return among(c, {2, 4, 21, 61, 62, 67}); }
bool barring(std::uint16_t c) { return among(c, {33, 35, 330, 331, 332, 333, 351, 353}); }

struct ServiceText {
  std::uint8_t code;
  std::uint16_t text;
};
constexpr std::size_t SS_SERVICE_TEXTS = 16;
constexpr std::array<ServiceText, SS_SERVICE_TEXTS> kServiceTexts = {{
    {0, 500}, {10, 501}, {11, 502}, {12, 503}, {13, 504}, {16, 505}, {19, 506}, {20, 507},
    {21, 508}, {22, 509}, {24, 510}, {25, 511}, {26, 512}, {27, 513}, {89, 514}, {254, 1112},
}};
}  // namespace

std::uint16_t ss_service_text_id(std::uint8_t bs) {
  for (const ServiceText& t : kServiceTexts)
    if (t.code == bs) return t.text;
  // 0 is free to mean "not found", because no entry has it as its text. Service code 0 itself is
  // in the table with text 500.
  return 0;
}

SsNote ss_request_note(std::uint16_t code, std::uint8_t op) {
  const bool f = forwarding(code), b = barring(code), w = code == 43;
  // Tested before the groups, so the answer does not depend on the code the password belongs to.
  if (op == SS_REGISTER_PASSWORD) return {37, 1159};
  if (!f && !b && !w) return {};
  switch (op) {
    // Activation with code 21 gives 724, with 33 gives 484 and with 43 gives 571.
    case SS_ACTIVATE: return {3, static_cast<std::uint16_t>(f ? 724 : b ? 484 : 571)};
    case SS_DEACTIVATE: return {3, static_cast<std::uint16_t>(f ? 729 : b ? 486 : 573)};
    // Registration and erasure have a text only for forwarding. For the other groups the note
    // stays empty.
    case SS_REGISTER: return f ? SsNote{3, 734} : SsNote{};
    case SS_ERASE: return f ? SsNote{3, 728} : SsNote{};
    default: return {3, 1549};
  }
}

SsNote ss_short_result_note(const SsResult& r, std::uint16_t call_word) {
  switch (r.code) {
    case SS_RESULT_VALUE: return {0, 1160};
    // An error with first value 37, 38 or 43 gets the same text as SS_RESULT_VALUE.
    case SS_RESULT_ERROR: return {0, static_cast<std::uint16_t>(among(r.value[0], {37, 38, 43}) ? 1160 : 1116)};
    case SS_RESULT_5064:
    case SS_RESULT_5065:
    case SS_RESULT_BUSY:
    case SS_RESULT_UNSUPPORTED:
    case SS_RESULT_TIMEOUT: return {0, 1116};
    case SS_RESULT_5069: return {13, 1229};
    default: return {0, static_cast<std::uint16_t>(call_word != 0 ? 1116 : 1109)};
  }
}

SsNote ss_long_result_note(const SsLongResult& r) {
  switch (r.kind) {
    case SS_LONG_ACK:
      // The range test relies on the operations from SS_ACTIVATE to SS_ERASE having consecutive
      // values.
      if ((r.operation >= SS_ACTIVATE && r.operation <= SS_ERASE) || r.operation == SS_REGISTER_PASSWORD)
        return ss_request_note(r.code, r.operation);
      return {};
    case SS_LONG_STATUS: {
      const bool active = r.status & SS_STATUS_ACTIVE, registered = r.status & SS_STATUS_REGISTERED;
      // Checked first, because the other status bits are not looked at for a service that is not
      // provided.
      if (!(r.status & SS_STATUS_PROVIDED)) {
        switch (r.code) {
          case 30: return {3, 626};
          case 31: return {3, 629};
          case 76: return {3, 637};
          case 77: return {3, 639};
          default: return {3, 1112};
        }
      }
      if (forwarding(r.code))
        return {3, static_cast<std::uint16_t>(registered ? (active ? 725 : 730) : 1112)};
      switch (r.code) {
        case 30: return {3, 625};
        case 31: return {3, 628};
        case 33: case 35: case 331: case 332: case 351: return {3, static_cast<std::uint16_t>(active ? 485 : 1112)};
        case 43: return {3, static_cast<std::uint16_t>(active ? 572 : 575)};
        case 76: return {3, 635};
        case 77: return {3, 638};
        // No text is chosen for the codes not listed, such as 330, and the third member is set to
        // tell this apart from an empty note.
        default: return {0, 0, true};
      }
    }
    case SS_LONG_STATUS_VALUE:
      // Text 628 needs the provided bit and a count other than 2. Either condition failing gives
      // 629.
      return {3, static_cast<std::uint16_t>((r.status & SS_STATUS_PROVIDED) && r.count != 2 ? 628 : 629)};
    case SS_LONG_DATA: return {37, 1159};
    default: return {3, 1549};
  }
}
