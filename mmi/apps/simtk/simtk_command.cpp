/*
 * Parses a proactive command from the SIM into a SimtkCommand and builds the bytes of the answer.
 * simtk_command_decode checks the outer record, takes the command details, then walks the tagged
 * objects, handing each to a small helper that copies it, and last checks that the command type
 * has the objects it needs. How far it gets decides the result: dropped means there are no details
 * to answer with, while inconsistent leaves number, type and qualifier filled in.
 * simtk_response_encode copies those three into its reply, so it needs the command as decoded.
 */
#include "mmi/apps/simtk/simtk_command.h"

#include <cstring>

namespace {

constexpr std::uint8_t PROACTIVE_TAG = 0xD0;
// Comprehension tags (the comprehension-required bit 7 masked off).
constexpr std::uint8_t TAG_DETAILS = 0x01, TAG_DEVICES = 0x02, TAG_RESULT = 0x03, TAG_DURATION = 0x04,
                       TAG_ALPHA = 0x05, TAG_ADDRESS = 0x06, TAG_SUBADDRESS = 0x08, TAG_SS = 0x09, TAG_USSD = 0x0A,
                       TAG_TPDU = 0x0B, TAG_TEXT = 0x0D, TAG_TONE = 0x0E, TAG_ITEM = 0x0F, TAG_ITEM_ID = 0x10,
                       TAG_RESPONSE_LENGTH = 0x11, TAG_DEFAULT_TEXT = 0x17, TAG_DTMF = 0x2C;

// A BER length at bytes[*at] within n: one byte below 0x80, or 0x81 and one byte.
bool length_read(const std::uint8_t* bytes, std::size_t n, std::size_t* at, std::size_t* length) {
  // The position moves past each byte read, so on success it stands at the first value byte. It
  // may have moved on failure too, and the callers then give up on the record.
  if (*at >= n) return false;
  std::uint8_t b = bytes[(*at)++];
  if (b == 0x81) {
    if (*at >= n) return false;
    b = bytes[(*at)++];
    if (b < 0x80) return false;  // the long form only for 128 and above
  } else if (b > 0x80) {
    return false;
  } else if (b == 0x80) {
    return false;
  }
  *length = b;
  return true;
}

bool field_take(SimtkField* f, const std::uint8_t* v, std::size_t len) {
  // Tested before anything is stored, so an oversized object leaves the field as it was.
  if (len > f->bytes.size()) return false;
  f->present = true;
  f->length = static_cast<std::uint8_t>(len);
  std::memcpy(f->bytes.data(), v, len);
  return true;
}

// A text object: coding scheme then data; an empty object is a null text.
bool text_take(SimtkText* t, const std::uint8_t* v, std::size_t len) {
  t->present = true;
  // Nothing follows the length here, so there is no coding scheme to read. Returning also keeps
  // len - 1 below from wrapping.
  if (len == 0) return true;
  if (len - 1 > t->bytes.size()) return false;
  t->dcs = v[0];
  t->length = static_cast<std::uint8_t>(len - 1);
  std::memcpy(t->bytes.data(), v + 1, len - 1);
  return true;
}

bool number_take(SimtkNumber* a, const std::uint8_t* v, std::size_t len) {
  // The first byte is the type of number and is required. An object of just that byte is accepted
  // as a number with no digits.
  if (len == 0 || len - 1 > a->bcd.size()) return false;
  a->present = true;
  a->ton = v[0];
  a->length = static_cast<std::uint8_t>(len - 1);
  std::memcpy(a->bcd.data(), v + 1, len - 1);
  return true;
}

bool item_take(SimtkCommand* c, const std::uint8_t* v, std::size_t len, bool* beyond) {
  // An empty item object is the SIM's "remove the menu": it adds no item.
  if (len == 0) return true;
  // Items past the table's end are left out, not treated as an error, so decoding carries on and
  // the caller learns of it through the final result.
  if (c->item_count >= c->items.size()) {
    *beyond = true;
    return true;
  }
  SimtkItem& item = c->items[c->item_count++];
  item.id = v[0];
  item.length = static_cast<std::uint8_t>(len - 1);
  std::memcpy(item.text.data(), v + 1, len - 1);
  return true;
}

}  // namespace

SimtkDecode simtk_command_decode(const std::uint8_t* bytes, std::size_t n, SimtkCommand* out) {
  *out = SimtkCommand{};
  // The 3 covers the outer tag and a length of up to two bytes.
  if (bytes == nullptr || n < 2 || n > SIMTK_COMMAND_BYTES + 3 || bytes[0] != PROACTIVE_TAG) return SimtkDecode::dropped;
  std::size_t at = 1, body = 0;
  if (!length_read(bytes, n, &at, &body)) return SimtkDecode::dropped;
  // The command details come first; without them nothing can be answered.
  const std::size_t end = at + body;
  // Five bytes are needed: tag, length 3, then number, type and qualifier. Bytes after the stated
  // body are ignored, but a body reaching past n is not accepted.
  if (end > n || at + 5 > end || (bytes[at] & 0x7F) != TAG_DETAILS || bytes[at + 1] != 3) {
    // A truncated record whose details are still whole is answerable.
    if (at + 5 <= n && (bytes[at] & 0x7F) == TAG_DETAILS && bytes[at + 1] == 3) {
      out->number = bytes[at + 2];
      out->type = bytes[at + 3];
      out->qualifier = bytes[at + 4];
      return SimtkDecode::inconsistent;
    }
    return SimtkDecode::dropped;
  }
  out->number = bytes[at + 2];
  out->type = bytes[at + 3];
  out->qualifier = bytes[at + 4];
  at += 5;
  bool beyond = false;
  while (at < end) {
    // The top bit is the comprehension flag, so 0x81 and 0x01 are the same object here.
    const std::uint8_t tag = bytes[at++] & 0x7F;
    std::size_t len = 0;
    // Passing end instead of n keeps an object's length bytes inside the body. As at never exceeds
    // end, the subtraction cannot wrap.
    if (!length_read(bytes, end, &at, &len) || len > end - at) return SimtkDecode::inconsistent;
    const std::uint8_t* v = bytes + at;
    // Moving on before the switch means a tag with no case is skipped whole.
    at += len;
    bool ok = true;
    switch (tag) {
      case TAG_DEVICES:
        // The first of the two bytes, the source device, is checked for presence but not kept.
        ok = len == 2;
        if (ok) out->destination = v[1];
        break;
      case TAG_DURATION:
        ok = len == 2;
        if (ok) {
          out->duration_present = true;
          out->duration_unit = v[0];
          out->duration_value = v[1];
        }
        break;
      case TAG_ALPHA:
        // A second alpha identifier (the call set-up phase) is not shown here.
        if (!out->alpha.present) ok = field_take(&out->alpha, v, len);
        break;
      case TAG_ADDRESS: ok = number_take(&out->address, v, len); break;
      case TAG_SUBADDRESS: ok = field_take(&out->subaddress, v, len); break;
      case TAG_SS: ok = number_take(&out->ss, v, len); break;
      case TAG_DTMF:
        ok = len <= out->dtmf.bcd.size();
        if (ok) {
          out->dtmf.present = true;
          out->dtmf.length = static_cast<std::uint8_t>(len);
          std::memcpy(out->dtmf.bcd.data(), v, len);
        }
        break;
      // text_take would accept an empty object as a null text, so the length is tested here first.
      case TAG_USSD: ok = len > 0 && text_take(&out->ussd, v, len); break;
      // The copy is made before the check, so the bytes are in out even when the TPDU proves
      // inconsistent.
      case TAG_TPDU: ok = field_take(&out->tpdu, v, len) && simtk_tpdu_consistent(v, len); break;
      case TAG_TEXT: ok = text_take(&out->text, v, len); break;
      case TAG_DEFAULT_TEXT: ok = text_take(&out->default_text, v, len); break;
      case TAG_TONE:
        ok = len == 1;
        if (ok) {
          out->tone_present = true;
          out->tone = v[0];
        }
        break;
      case TAG_ITEM: ok = item_take(out, v, len, &beyond); break;
      case TAG_ITEM_ID:
        ok = len == 1;
        if (ok) {
          out->item_id_present = true;
          out->default_item = v[0];
        }
        break;
      case TAG_RESPONSE_LENGTH:
        ok = len == 2;
        if (ok) {
          out->response_length_present = true;
          out->min_length = v[0];
          out->max_length = v[1];
        }
        break;
      // Details belong only at the front and a result only in an answer, so either one here makes
      // the record inconsistent.
      case TAG_DETAILS: case TAG_RESULT: ok = false; break;
      default: break;  // icons, capability parameters and the like are not used
    }
    // The first bad object ends the walk; out keeps the details and whatever was taken before it.
    if (!ok) return SimtkDecode::inconsistent;
  }
  // The objects each command cannot do without.
  switch (out->type) {
    // Presence is what counts, so an empty text object passes and an absent one does not.
    case SIMTK_DISPLAY_TEXT: case SIMTK_GET_INKEY:
      if (!out->text.present) return SimtkDecode::inconsistent;
      break;
    case SIMTK_GET_INPUT:
      if (!out->text.present || !out->response_length_present) return SimtkDecode::inconsistent;
      break;
    case SIMTK_SELECT_ITEM:
      // Empty item objects add nothing, so a selection made only of those is refused as well.
      if (out->item_count == 0 && !beyond) return SimtkDecode::inconsistent;
      break;
    case SIMTK_SETUP_CALL:
      if (!out->address.present) return SimtkDecode::inconsistent;
      break;
    case SIMTK_SEND_SS:
      if (!out->ss.present) return SimtkDecode::inconsistent;
      break;
    case SIMTK_SEND_USSD:
      if (!out->ussd.present) return SimtkDecode::inconsistent;
      break;
    case SIMTK_SEND_SMS:
      if (!out->tpdu.present) return SimtkDecode::inconsistent;
      break;
    case SIMTK_SEND_DTMF:
      if (!out->dtmf.present) return SimtkDecode::inconsistent;
      break;
    // Types not listed need nothing beyond their details.
    default: break;
  }
  // Reached only once every other check has passed, so beyond means a sound command with some
  // items left out.
  return beyond ? SimtkDecode::beyond : SimtkDecode::ok;
}

bool simtk_tpdu_consistent(const std::uint8_t* t, std::size_t n) {
  // Walks the TPDU field by field with at as the position, testing it against n before each read.
  // The last length has to account for exactly the bytes that remain, so both short and trailing
  // data fail.
  if (n < 2) return false;
  const std::uint8_t first = t[0];
  std::size_t at = 2;  // first octet, message reference
  auto address = [&]() {
    // Digit count, type of number, then the digits two to a byte.
    if (at + 2 > n) return false;
    const std::size_t digits = t[at];
    if (digits > 20) return false;
    // Two digits share a byte and an odd count rounds up: 11 digits take 6 bytes, so at moves on
    // by 8.
    at += 2 + (digits + 1) / 2;
    return at <= n;
  };
  if ((first & 0x03) == 0x01) {  // SMS-SUBMIT
    if (!address() || at + 2 > n) return false;
    const std::uint8_t dcs = t[at + 1];
    at += 2;  // protocol identifier, coding scheme
    // Bits 3-4 tell the form of the validity period: absent, one byte, or seven bytes.
    switch ((first >> 3) & 0x03) {
      case 0: break;
      case 2: at += 1; break;
      default: at += 7; break;  // enhanced and absolute forms
    }
    // The skip above was not checked, so this guards the read of the user data length.
    if (at + 1 > n) return false;
    const std::size_t udl = t[at++];
    // 7-bit user data counts septets; the general and class groups without 8-bit or UCS2 bits.
    bool septets = false;
    if ((dcs & 0xC0) == 0) septets = (dcs & 0x2C) == 0;  // compressed data counts octets
    else if ((dcs & 0xF0) == 0xF0) septets = (dcs & 0x04) == 0;
    else if ((dcs & 0xF0) == 0xC0 || (dcs & 0xF0) == 0xD0) septets = true;
    // 160 septets pack into 140 octets, which is why both limits below describe the same space.
    const std::size_t octets = septets ? (udl * 7 + 7) / 8 : udl;
    if (septets ? udl > 160 : udl > 140) return false;
    return octets == n - at;
  }
  if ((first & 0x03) == 0x02) {  // SMS-COMMAND: PID, command type, message number, address
    at += 3;
    if (at > n || !address() || at + 1 > n) return false;
    const std::size_t cdl = t[at++];
    return cdl == n - at;
  }
  return false;
}

std::size_t simtk_response_encode(const SimtkCommand& c, const SimtkResponse& r, std::uint8_t* out,
                                  std::size_t capacity) {
  // put goes on counting past capacity but stops storing. One test at the end then catches an
  // overflow anywhere.
  std::size_t at = 0;
  auto put = [&](std::uint8_t b) {
    if (at < capacity) out[at] = b;
    ++at;
  };
  auto length_put = [&](std::size_t len) {
    // Mirrors length_read: 127 is sent as 7F and 128 as 81 80.
    if (len >= 0x80) put(0x81);
    put(static_cast<std::uint8_t>(len));
  };
  // Tags are sent with the comprehension bit set: 0x81 is TAG_DETAILS, 0x82 TAG_DEVICES, and
  // further down 0x83, 0x90 and 0x8D are the result, item and text tags.
  const std::uint8_t details[] = {0x81, 0x03, c.number, c.type, c.qualifier, 0x82, 0x02, 0x82, 0x81};
  for (auto b : details) put(b);
  // Clamped so that a length larger than the array cannot cause a read past it.
  const std::size_t additional = r.additional_length < r.additional.size() ? r.additional_length : r.additional.size();
  put(0x83);
  put(static_cast<std::uint8_t>(1 + additional));
  put(r.result);
  for (std::size_t i = 0; i < additional; ++i) put(r.additional[i]);
  if (r.item_present) {
    put(0x90);
    put(0x01);
    put(r.item);
  }
  if (r.text_present) {
    put(0x8D);
    // The one added is the coding scheme byte, so a present but empty text is sent as an object of
    // length 1.
    length_put(std::size_t{r.text_length} + 1);
    put(r.text_dcs);
    for (std::size_t i = 0; i < r.text_length; ++i) put(r.text[i]);
  }
  // On 0 the buffer may already hold the start of the answer, which must not be sent.
  return at <= capacity ? at : 0;
}
