/*
 * Keeps an SMS record and the editable values decoded from it in step. load splits the record into
 * public fields; the apply_ methods write flags, time stamp and addresses back, and rebuild
 * converts between text and user data. Element changes go through recompute, which lays down the
 * header, then the text behind it; after_rebuild then reads length, header size and bytes back
 * from the record. These steps share coding, header_size and text_length, which must fit the bytes
 * before they are decoded. import_pdu checks a PDU's fields first and ends in load.
 */
#include "shell/sms/sms_message_model.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstring>

#include "platform/kernel/os_task.h"
#include "shell/sms/sms_file.h"

namespace {

constexpr std::uint8_t kSide = SMS_SIDE_RECEIVED;
constexpr std::size_t kAddressTextMax = SMS_ADDRESS_TEXT + 8;

// The number after each name says how many of the four slots are used. The field kinds also fix
// the data length, so a wrong kind here gives elements of that type a wrong size.
const std::array<UdhElementType, UDH_ELEMENT_TYPES> kTypes = {{
    {0x00, "Concatenated short message 8 bit ref", 3,
     {{{"Reference number", UDH_FIELD_OCTET}, {"Max count", UDH_FIELD_OCTET}, {"Sequence number", UDH_FIELD_OCTET}, {}}}},
    {0x01, "Special SMS message indicator", 2, {{{"Indicator", UDH_FIELD_OCTET}, {"Count", UDH_FIELD_OCTET}, {}, {}}}},
    {0x04, "Application port 8 bit", 2,
     {{{"Destination port", UDH_FIELD_OCTET}, {"Orginator port", UDH_FIELD_OCTET}, {}, {}}}},
    {0x05, "Application port 16 bit", 2,
     {{{"Destination port", UDH_FIELD_WORD}, {"Orginator port", UDH_FIELD_WORD}, {}, {}}}},
    {0x06, "SMSC Control parameters", 1, {{{"Selective status report", UDH_FIELD_HEX}, {}, {}, {}}}},
    {0x07, "UserData header source indicator", 1, {{{"Indicator", UDH_FIELD_HEX}, {}, {}, {}}}},
    {0x08, "Concatenated short message 16 bit ref", 3,
     {{{"Reference number", UDH_FIELD_WORD}, {"Max count", UDH_FIELD_OCTET}, {"Sequence number", UDH_FIELD_OCTET}, {}}}},
    {0x0A, "Text formatting (EMS)", 4,
     {{{"Position", UDH_FIELD_OCTET}, {"Length", UDH_FIELD_OCTET}, {"Mode", UDH_FIELD_HEX}, {"Color", UDH_FIELD_HEX}}}},
}};

// A word field adds 2, the other kinds 1. Identifier 0x08 gives 2 + 1 + 1 = 4; the unknown row has
// no fields and gives 0.
std::uint8_t data_length_of(const UdhElementType& t) {
  std::uint8_t n = 0;
  for (std::uint8_t f = 0; f < t.fields; ++f) n = static_cast<std::uint8_t>(n + (t.field[f].kind == UDH_FIELD_WORD ? 2 : 1));
  return n;
}

void local_now(SmsDateTime* d) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // struct tm counts years from 1900 and months from 0, hence the two offsets.
  localtime_r(&now, &t);
  *d = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Accepts lower case only: 'A' gives -1, so import_pdu lowers its input first.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

const std::array<UdhElementType, UDH_ELEMENT_TYPES>& udh_element_types() { return kTypes; }

UdhElementType udh_element_type_find(std::uint8_t iei) {
  for (const UdhElementType& t : kTypes)
    if (t.iei == iei) return t;
  return UdhElementType{UDH_UNKNOWN_TYPE, "Unknown element", 0, {}};
}

UdhElement UdhElement::of_type(std::uint8_t iei) {
  UdhElement e;
  e.set_type(iei);
  return e;
}

// id keeps the real identifier, since type.iei is 255 for an unknown one; length is then 0.
void UdhElement::set_type(std::uint8_t iei) {
  type = udh_element_type_find(iei);
  id = iei;
  length = data_length_of(type);
}

// The clock is read before load because the blank record has a zero month, which makes load leave
// date and time alone. A new model thus starts with the current time, empty 7-bit text and class
// 2.
SmsMessageModel::SmsMessageModel() {
  local_now(&date);
  time = date;
  load(working_.data());
}

// The order matters: header_size, the user data, its length and the coding must all be set before
// rebuild_from_bytes, which reads them. preserve_binary is left as it was.
void SmsMessageModel::load(const std::uint8_t* record) {
  std::memcpy(working_.data(), record, SMS_RECORD_SIZE);
  std::uint8_t* r = working_.data();
  const std::uint8_t params = r[sms_mt::MSG_PARAMS];
  user_data_header = (params & 0x40) != 0;
  no_more_messages = (params & 0x04) == 0;
  reply_path = (params & 0x80) != 0;
  status_report_request = (params & 0x20) != 0;
  validity_format = (params >> 3) & 3;
  char buffer[kAddressTextMax] = {};
  sms_sc_address_to_text(r + sms_mt::SC_ADDRESS, buffer);
  service_centre = buffer;
  sms_tp_address_to_text(r + sms_mt::ORIG_ADDRESS, buffer);
  originator = buffer;
  const std::uint8_t* stamp = r + sms_mt::SC_TIME_STAMP;
  // A zero month counts as no time stamp, and the previous date and time stay. The octets hold
  // swapped digits: 0x62 reads as 26 and gives 2026.
  if (stamp[1] != 0) {
    date = {2000 + sms_stamp_value(stamp[0]), sms_stamp_value(stamp[1]), sms_stamp_value(stamp[2]),
            sms_stamp_value(stamp[3]), sms_stamp_value(stamp[4]), sms_stamp_value(stamp[5])};
    time = date;
  }
  elements.clear();
  header_size = 0;
  if (user_data_header) {
    // The header's length octet does not count itself, hence the 1: a stored 4 means a header of 5
    // octets.
    header_size = std::size_t{sms_udh_length(kSide, r)} + 1;
    const std::uint8_t count = sms_udh_element_count(kSide, r);
    for (std::uint8_t n = 0; n < count; ++n) {
      SmsUdhElement parsed;
      // An element that cannot be read ends the list; those before it are kept.
      if (!sms_udh_element_get(kSide, r, n, &parsed)) break;
      UdhElement e;
      e.type = udh_element_type_find(parsed.id);
      e.id = parsed.id;
      // An unknown element keeps its own length and a copy of its free data. The pointer in parsed
      // is cleared because the model holds the bytes in rest; recompute points to them again when
      // it writes the element.
      if (e.type.iei == UDH_UNKNOWN_TYPE) {
        e.length = parsed.length;
        e.parsed = parsed;
        if (parsed.rest != nullptr) e.rest.assign(parsed.rest, parsed.rest + parsed.rest_length);
        e.parsed.rest = nullptr;
      } else {
        e.length = data_length_of(e.type);
        for (std::uint8_t f = 0; f < e.type.fields; ++f) e.value[f] = parsed.value[f];
      }
      elements.push_back(std::move(e));
    }
  }
  user_data_length = r[sms_mt::UDL];
  std::memcpy(user_data.data(), r + sms_mt::USER_DATA, SMS_MAX_OCTETS);
  const std::uint8_t scheme = r[sms_mt::DCS];
  // A scheme with nothing set outside 0x0C carries no class and falls back to 2, as 0x04 does;
  // 0x11 gives class 1.
  message_class = (scheme & ~0x0C) != 0 ? (scheme & 3) : 2;
  text_length = sms_text_length(kSide, r);
  // Without user data the alphabet in the coding scheme is ignored and the coding becomes 7-bit.
  if (user_data_length != 0) {
    switch (sms_dcs_alphabet(kSide, r)) {
      case SMS_ALPHABET_8BIT: coding = CODING_8BIT; break;
      case SMS_ALPHABET_UCS2:
        coding = CODING_UCS2;
        text_length /= 2;
        break;
      default: coding = CODING_7BIT; break;
    }
    rebuild_from_bytes();
  } else {
    text.clear();
    coding = CODING_7BIT;
  }
  // From here saved() holds the record as loaded; later edits go to working_ until save_copy is
  // called again.
  save_copy();
}

// On the path from bytes, user_data must reach working_ first: after_rebuild copies that area of
// the record back over user_data and would otherwise undo the edits.
void SmsMessageModel::rebuild(bool from_bytes) {
  if (from_bytes || preserve_binary) {
    // The bytes as the binary view left them are the message now.
    std::memcpy(working_.data() + sms_mt::USER_DATA, user_data.data(), SMS_MAX_OCTETS);
    rebuild_from_bytes();
  } else {
    rebuild_from_text();
  }
  after_rebuild();
}

void SmsMessageModel::rebuild_from_bytes() {
  const std::size_t header = header_size;
  text.clear();
  switch (coding) {
    case CODING_7BIT: {
      // The header is unpacked together with the text, because the text starts on a septet
      // boundary counted from the first octet. A 5-octet header takes 6 septets, so with "hi"
      // there are 8 and the text is the last two, from index 6.
      const std::size_t septets = std::min<std::size_t>(user_data_length, SMS_MAX_SEPTETS);
      std::array<std::uint8_t, SMS_MAX_SEPTETS> unpacked{};
      sms_unpack_7bit(unpacked.data(), user_data.data(), septets);
      const std::size_t n = std::min(text_length, septets);
      std::array<Ucs2Char, SMS_MAX_SEPTETS + 1> ucs2{};
      // Goes in as septets and comes back as characters: the escape pair for '{' becomes one
      // character.
      std::size_t length = n;
      sms_gsm_to_ucs2(ucs2.data(), unpacked.data() + (septets - n), &length);
      text.assign(ucs2.begin(), ucs2.begin() + static_cast<std::ptrdiff_t>(std::min(length, SMS_MAX_SEPTETS)));
      break;
    }
    case CODING_8BIT:
      for (std::size_t i = 0; i < text_length && header + i < SMS_MAX_OCTETS; ++i) text += char16_t{user_data[header + i]};
      break;
    default:
      // Both octets of a character must lie inside the user data, so the bound tests the second
      // one.
      for (std::size_t i = 0; i < text_length && header + 2 * i + 1 < SMS_MAX_OCTETS; ++i)
        text += static_cast<char16_t>((user_data[header + 2 * i] << 8) | user_data[header + 2 * i + 1]);
      break;
  }
}

// Writes the text behind the header the record already holds, which is why recompute adds the
// elements first.
void SmsMessageModel::rebuild_from_text() {
  std::uint8_t* r = working_.data();
  r[sms_mt::DCS] = dcs();
  std::vector<Ucs2Char> chars(text.begin(), text.end());
  OsIntLevelScope level;
  switch (coding) {
    case CODING_7BIT: sms_user_data_set(kSide, r, chars.data(), chars.size(), 0); break;
    case CODING_8BIT: {
      std::vector<std::uint8_t> octets(chars.begin(), chars.end());  // low byte of each
      sms_user_data_set(kSide, r, octets.data(), octets.size(), 1);
      break;
    }
    default:
      // The writer stores the phone's byte order; the tool keeps the air's.
      for (Ucs2Char& c : chars) c = static_cast<Ucs2Char>((c << 8) | (c >> 8));
      // U+0416 is handed over as 0x1604 and so lands in the record as the octets 04 16.
      sms_user_data_set(kSide, r, chars.data(), chars.size(), 3);
      break;
  }
  text_length = text.size();
}

// Takes the final length and bytes from the record, where the writer left them. The coding scheme
// is set again because the path from bytes has not written it: class 2 with 8-bit gives 2 + (1 +
// 4) * 4 = 0x16.
void SmsMessageModel::after_rebuild() {
  std::uint8_t* r = working_.data();
  user_data_length = r[sms_mt::UDL];
  header_size = (r[sms_mt::MSG_PARAMS] & SMS_TP_UDHI) != 0 ? std::size_t{sms_udh_length(kSide, r)} + 1 : 0;
  std::memcpy(user_data.data(), r + sms_mt::USER_DATA, SMS_MAX_OCTETS);
  r[sms_mt::DCS] = dcs();
}

// Clears the bits these fields own before setting them, so a flag switched off really goes. The
// lowest two bits, the message type in GSM, keep their value. Validity format 2 becomes 0x10.
void SmsMessageModel::apply_flags() {
  std::uint8_t& p = working_[sms_mt::MSG_PARAMS];
  p = static_cast<std::uint8_t>(p & ~(0x40 | 0x04 | 0x80 | 0x20 | 0x18));
  if (user_data_header) p |= 0x40;
  if (!no_more_messages) p |= 0x04;
  if (reply_path) p |= 0x80;
  if (status_report_request) p |= 0x20;
  p = static_cast<std::uint8_t>(p | ((validity_format & 3) << 3));
}

// Year, month and day come from date, the clock from time. 2026 is cut to 26 and stored as 0x62.
// The seventh octet, the time zone, is not written.
void SmsMessageModel::apply_time_stamp() {
  std::uint8_t* s = working_.data() + sms_mt::SC_TIME_STAMP;
  s[0] = sms_stamp_byte(date.year % 100);
  s[1] = sms_stamp_byte(date.month);
  s[2] = sms_stamp_byte(date.day);
  s[3] = sms_stamp_byte(time.hour);
  s[4] = sms_stamp_byte(time.minute);
  s[5] = sms_stamp_byte(time.second);
}

void SmsMessageModel::apply_addresses() {
  // Both fields are zeroed first so that no digits of a longer address stay behind a shorter one.
  std::memset(working_.data() + sms_mt::SC_ADDRESS, 0, SMS_ADDRESS_FIELD);
  std::memset(working_.data() + sms_mt::ORIG_ADDRESS, 0, SMS_ADDRESS_FIELD);
  sms_text_to_sc_address(service_centre.c_str(), working_.data() + sms_mt::SC_ADDRESS);
  gsm_address_encode(originator.c_str(), working_.data() + sms_mt::ORIG_ADDRESS);
}

// Counts one octet for the header length, then identifier, length and data of each element: one
// element with 2 data octets gives 1 + 2 + 2 = 5. With no elements the result is 0, as the length
// octet goes too.
std::size_t SmsMessageModel::header_size_with(const UdhElement* extra) const {
  std::size_t size = 1;
  std::size_t count = 0;
  for (const UdhElement& e : elements) {
    size += 2 + std::size_t{e.length};
    ++count;
  }
  if (extra != nullptr) {
    size += 2 + std::size_t{extra->length};
    ++count;
  }
  return count == 0 ? 0 : size;
}

// text_units means septets for 7-bit and octets otherwise, so callers double a UCS-2 count. A
// 7-bit header is rounded up to whole septets: 5 octets take 6, which leaves 154 of 160.
bool SmsMessageModel::fits(std::size_t header_octets, std::size_t text_units) const {
  if (coding == CODING_7BIT) return (header_octets * 8 + 6) / 7 + text_units <= SMS_MAX_SEPTETS;
  return header_octets + text_units <= SMS_MAX_OCTETS;
}

// The list and the record stay as they were unless both checks pass. A null element adds nothing
// but still checks the room and recomputes.
int SmsMessageModel::element_add(const UdhElement* element) {
  if (element != nullptr && element->id != UDH_TEXT_FORMATTING)
    for (const UdhElement& e : elements)
      if (e.id == element->id) return ELEMENT_EXISTS;
  const std::size_t units = coding == CODING_UCS2 ? 2 * text_length : text_length;
  if (!fits(header_size_with(element), units)) return ELEMENT_NO_ROOM;
  if (element != nullptr) elements.push_back(*element);
  recompute();
  return ELEMENT_ADDED;
}

// Builds the user data from the element list and text alone, whatever preserve_binary says. Flag
// and bytes are cleared together so that the first element starts a new header; with an empty list
// the flag stays clear and the text begins at the first octet.
void SmsMessageModel::recompute() {
  std::uint8_t* r = working_.data();
  r[sms_mt::MSG_PARAMS] = static_cast<std::uint8_t>(r[sms_mt::MSG_PARAMS] & ~SMS_TP_UDHI);
  std::memset(r + sms_mt::USER_DATA, 0, SMS_MAX_OCTETS);
  // The whole user data counts while the header grows (the writer reads the header only as
  // far as the length reaches); the text's rebuild sets the real length.
  r[sms_mt::DCS] = dcs();
  r[sms_mt::UDL] = coding == CODING_7BIT ? SMS_MAX_SEPTETS : SMS_MAX_OCTETS;
  for (const UdhElement& e : elements) {
    // An unknown element starts from what was read, a known one from a blank with its field
    // values.
    SmsUdhElement out = e.parsed;
    out.id = e.id;
    out.length = e.length;
    if (e.type.iei != UDH_UNKNOWN_TYPE) {
      out = SmsUdhElement{};
      out.id = e.id;
      out.length = e.length;
      for (std::size_t f = 0; f < UDH_FIELDS_MAX; ++f) out.value[f] = e.value[f];
    } else {
      // Borrowed from the list entry, which stays unchanged while this loop runs.
      out.rest = e.rest.empty() ? nullptr : e.rest.data();
      out.rest_length = static_cast<std::uint8_t>(e.rest.size());
    }
    sms_udh_element_add(kSide, r, out);
  }
  user_data_header = !elements.empty();
  header_size = user_data_header ? std::size_t{r[sms_mt::USER_DATA]} + 1 : 0;
  rebuild_from_text();
  after_rebuild();
}

void SmsMessageModel::element_remove(std::size_t index) {
  // An index past the end is ignored, without a recompute.
  if (index >= elements.size()) return;
  elements.erase(std::next(elements.begin(), static_cast<std::ptrdiff_t>(index)));
  recompute();
}

// The new data is put in place before the checks, so header_size_with counts it instead of the old
// element rather than beside it. On failure the old element is restored before the record has been
// touched.
int SmsMessageModel::element_replace(std::size_t index, const UdhElement& element) {
  if (index >= elements.size()) return ELEMENT_NO_ROOM;
  auto it = std::next(elements.begin(), static_cast<std::ptrdiff_t>(index));
  const UdhElement old = *it;
  *it = element;
  // The new data must fit as the whole header does.
  const std::size_t units = coding == CODING_UCS2 ? 2 * text_length : text_length;
  // The element being replaced is left out of the search, so it may keep its own identifier.
  bool duplicate = false;
  if (element.id != UDH_TEXT_FORMATTING)
    for (auto other = elements.begin(); other != elements.end(); ++other)
      duplicate = duplicate || (other != it && other->id == element.id);
  if (duplicate || !fits(header_size_with(nullptr), units)) {
    *it = old;
    return duplicate ? ELEMENT_EXISTS : ELEMENT_NO_ROOM;
  }
  recompute();
  return ELEMENT_ADDED;
}

// Measures a candidate against the current coding and header_size and changes nothing.
bool SmsMessageModel::text_fits(const std::u16string& candidate) const {
  switch (coding) {
    case CODING_8BIT: return header_size + candidate.size() <= SMS_MAX_OCTETS;
    case CODING_UCS2: return header_size + 2 * candidate.size() <= SMS_MAX_OCTETS;
    default: {
      const std::vector<Ucs2Char> chars(candidate.begin(), candidate.end());
      // With no output buffer the codec call serves only to count septets, where '{' takes two.
      return fits(header_size, sms_ucs2_to_gsm(nullptr, chars.data(), chars.size()));
    }
  }
}

// '+' and 'w' may stand at any position, and an empty text passes.
bool SmsMessageModel::address_check(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == 'w'; });
}

// Works on local copies until the final load, so a rejected PDU leaves the model unchanged. White
// space may stand anywhere, even between the two digits of an octet.
bool SmsMessageModel::import_pdu(const std::string& hex) {
  std::string digits;
  for (char c : hex) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (digits.empty() || digits.size() % 2 != 0) return false;
  std::vector<std::uint8_t> pdu;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    pdu.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  // Every field must end inside the PDU.
  std::size_t at = 0;
  // Returns the next n octets and moves on, or null without moving. at cannot pass the end, so the
  // subtraction does not wrap. Zero octets give a valid pointer, which lets an empty message
  // through.
  auto take = [&](std::size_t n) -> const std::uint8_t* {
    if (pdu.size() - at < n) return nullptr;
    const std::uint8_t* p = pdu.data() + at;
    at += n;
    return p;
  };
  const std::uint8_t* head = take(2);
  if (head == nullptr || (head[0] & 3) != 1) return false;  // SMS-SUBMIT only
  const std::uint8_t first_octet = head[0];
  const std::uint8_t* da = take(2);
  // The first octet counts digits, not octets: 7 digits take 4 octets. The limit also bounds the
  // copy into the address field below.
  if (da == nullptr || da[0] > SMS_ADDRESS_DIGITS) return false;
  const std::size_t da_octets = (std::size_t{da[0]} + 1) / 2;
  const std::uint8_t* da_digits = take(da_octets);
  const std::uint8_t* pid_dcs = da_digits != nullptr ? take(2) : nullptr;
  if (pid_dcs == nullptr) return false;
  const std::uint8_t vp_format = (first_octet >> 3) & 3;
  // Format 2 is the relative period with one octet; the other two formats take seven. The period
  // is skipped, not stored.
  if (vp_format != 0 && take(vp_format == 2 ? 1 : 7) == nullptr) return false;
  const std::uint8_t* udl = take(1);
  if (udl == nullptr) return false;
  const bool septets = sms_alphabet_of_dcs(pid_dcs[1]) == SMS_ALPHABET_GSM;
  if (*udl > (septets ? SMS_MAX_SEPTETS : SMS_MAX_OCTETS)) return false;
  // Septets are rounded up to whole octets: 5 take (35 + 7) / 8 = 5, and 160 take 140.
  const std::size_t ud_octets = septets ? (std::size_t{*udl} * 7 + 7) / 8 : *udl;
  const std::uint8_t* ud = take(ud_octets);
  if (ud == nullptr) return false;

  // The service-centre field stays zero because the PDU is read without that part.
  std::array<std::uint8_t, SMS_RECORD_SIZE> r{};
  r[sms_mt::MSG_PARAMS] = first_octet;
  r[sms_mt::PROTOCOL_ID] = pid_dcs[0];
  r[sms_mt::DCS] = pid_dcs[1];
  r[sms_mt::UDL] = *udl;
  // The destination goes into the originator field, the one address a received record has besides
  // the service centre.
  r[sms_mt::ORIG_ADDRESS] = da[0];
  r[sms_mt::ORIG_ADDRESS + 1] = da[1];
  std::memcpy(r.data() + sms_mt::ORIG_ADDRESS + 2, da_digits, da_octets);
  std::memcpy(r.data() + sms_mt::USER_DATA, ud, std::min(ud_octets, SMS_MAX_OCTETS));
  // A SUBMIT carries no time stamp, so the time of the import is used.
  SmsDateTime now;
  local_now(&now);
  const int stamp[6] = {now.year % 100, now.month, now.day, now.hour, now.minute, now.second};
  for (int i = 0; i < 6; ++i) r[sms_mt::SC_TIME_STAMP + i] = sms_stamp_byte(stamp[i]);
  load(r.data());
  return true;
}
