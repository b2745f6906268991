/*
 * Feeds the phone's SMS code with messages and network answers taken from files, and plays roaming
 * and cell changes. A port handler opens the file named in a port, a SmsTestFileReader walks its
 * labelled values into a zeroed heap block, and the block goes to the matching driver indication.
 * A plain text file is instead cut into as many SMS as it needs, and each is also dumped as a
 * labelled file. In repeat mode a copy of the received record is kept under a mutex and delivered
 * again after each acknowledgement, until repeat mode ends or the phone rejects it.
 */
#include "shell/sms/sms_test_files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/services/esim_trace.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/codepage.h"
#include "platform/lib/gsm_tables.h"
#include "platform/lib/sms_codec.h"
#include "platform/servers/sms/sms_send.h"
#include "shell/sms/sms_file.h"
#include "shell/sms/sms_send_sim.h"

namespace {

constexpr std::size_t kAddress = SMS_ADDRESS_FIELD, kStamp = sms_mt::TIME_STAMP;
// Upper limits in characters for the text fields; SmsTestFileReader::text cuts longer input to
// them.
constexpr std::size_t kMtUserDataText = 160, kCbText = 93, kAckText = 160, kDownloadText = 146;
// The TPDU starts at byte 17 of the record, so what is left after it is the limit for its length.
constexpr std::size_t kTpduRoom = SMS_RECORD_SIZE - 17;                 // 237
// Status and length take the first two bytes of the block.
constexpr std::size_t kResponseRoom = SIMP_DOWNLOAD_STATUS_SIZE - 2;    // 128
constexpr std::size_t kTestFileMax = 65536;  // a labelled file never needs more

// The fixed numbers and time stamp of the records made from a text file.
constexpr const char* kTextServiceCentre = "+4917000000";
constexpr const char* kTextOriginator = "+4917012345";
constexpr std::uint8_t kTextStamp[kStamp] = {0x69, 0x70, 0x62, 0x90, 0x33, 0x03, 0x28};
// One SMS holds 140 octets: 160 septets or 70 UCS-2 characters. The 6-octet header of a part takes
// 48 bits, so 7 septets, which leaves 153, or (140 - 6) / 2 = 67 characters.
constexpr std::size_t kSeptetsOne = 160, kSeptetsEach = 153, kUcs2One = 70, kUcs2Each = 67;

// Guards g_kept and g_repeat. It is not recursive, so it must be free when deliver_kept is called.
std::mutex g_mutex;
// The record for repeat mode, held by value because the delivered block itself is given away.
std::optional<std::array<std::uint8_t, SMS_RECORD_SIZE>> g_kept;
bool g_repeat = false;
bool g_roaming = false;
std::size_t g_cell = 0;
char g_file_name[SMS_TEST_FILE_NAME + 1] = {};

// Pads the label to 39 columns so that the traced values line up. format_tail must take a string
// and then a long long.
void trace_label(const char* label, const char* format_tail, long long value) {
  char line[128];
  std::snprintf(line, sizeof line, "%-39s:", label != nullptr ? label : "");
  EsimTrace(format_tail, line, value);
}

// The handset's 8-bit code page to UCS-2: the language package's table, else Latin-1.
std::vector<Ucs2Char> local_text_to_ucs2(const std::string& text) {
  // One element more than the text for the closing zero; callers take the character count as
  // size() - 1.
  std::vector<Ucs2Char> out(text.size() + 1, 0);
  if (codepage_table() != nullptr) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    const std::uint16_t n = local_to_ucs2_n(out.data(), bytes.data(), static_cast<std::uint16_t>(text.size()));
    out.resize(n + 1);
  } else {
    // The cast to an unsigned byte stops sign extension: 0xE4 must become 0x00E4, not 0xFFE4.
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  }
  out.back() = 0;
  return out;
}

// Text into the GSM alphabet, one septet per byte.
std::vector<std::uint8_t> local_text_to_gsm(const std::string& text) {
  const std::vector<Ucs2Char> ucs2 = local_text_to_ucs2(text);
  const std::size_t chars = ucs2.size() - 1;
  // The first call, without a buffer, just counts. The result can be longer than the text, because
  // some characters need an escape code and a second code.
  std::vector<std::uint8_t> gsm(sms_ucs2_to_gsm(nullptr, ucs2.data(), chars));
  if (!gsm.empty()) sms_ucs2_to_gsm(gsm.data(), ucs2.data(), chars);
  return gsm;
}

// Packs text as 7-bit user data into out (room octets); the septet count through *septets.
bool pack_text(const std::string& text, std::uint8_t* out, std::size_t room, std::size_t max_septets,
               std::uint8_t* septets) {
  const std::vector<std::uint8_t> gsm = local_text_to_gsm(text);
  // Tests the septet limit and the packed size, rounded up to whole octets: 160 septets need (1120
  // + 7) / 8 = 140. Text that is too long is refused, not cut.
  if (gsm.size() > max_septets || (7 * gsm.size() + 7) / 8 > room) {
    EsimTrace("\ntext of %zu septets does not fit its field!\n", gsm.size());
    return false;
  }
  if (!gsm.empty()) gsm7_pack(out, gsm.data(), gsm.size());
  *septets = static_cast<std::uint8_t>(gsm.size());
  return true;
}

// Reads an address in one of two forms, chosen by the flag before it: 0 means a number as text to
// be encoded, another value means the finished bytes in hex.
bool address(SmsTestFileReader& in, const char* label, std::uint8_t* field, bool service_centre) {
  int flag = 0;
  if (!in.decimal("address flag", &flag)) return false;
  if (flag != 0) return in.hex(label, field, kAddress);
  std::string text;
  if (!in.text(label, kAddress, &text)) return false;
  // For a blank line the search finds nothing and the erase empties the text.
  text.erase(0, text.find_first_not_of(" \t"));  // the label's space before the number
  if (service_centre)
    sms_text_to_sc_address(text.c_str(), field);
  else
    gsm_address_encode(text.c_str(), field);
  return true;
}

// Keeps the low eight bits of the number: 300 is stored as 44 and -1 as 255.
bool byte_value(SmsTestFileReader& in, const char* label, std::uint8_t* out) {
  int v = 0;
  if (!in.decimal(label, &v)) return false;
  *out = static_cast<std::uint8_t>(v);
  return true;
}

// A length read as a decimal that must fit a field of room bytes.
bool length_value(SmsTestFileReader& in, const char* label, std::size_t room, std::size_t* out) {
  int v = 0;
  if (!in.decimal(label, &v)) return false;
  // Refuses the length before it is used, because the caller then reads that many bytes straight
  // into the field.
  if (v < 0 || static_cast<std::size_t>(v) > room) {
    EsimTrace("\n%s %d does not fit its field of %zu bytes!\n", label, v, room);
    return false;
  }
  *out = static_cast<std::size_t>(v);
  return true;
}

// Bit 7 of an indicator says that another follows. Reading stops at the first one without it, so
// the file holds eight bit lines for each indicator in use and the rest stay 0.
bool param_indicators(SmsTestFileReader& in, std::uint8_t* first) {
  for (std::size_t i = 0; i < SMS_PARAM_INDICATORS; ++i) {
    if (!in.bits("param_indicator", first + i)) return false;
    if ((first[i] & 0x80) == 0) return true;
  }
  return true;
}

// Null for a cause without a name here; error_structure then traces it as unknown but still
// accepts the file.
const char* cause_name(int cause) {
  switch (cause) {
    case 22: return "SMS_MT_ERR_MEMORY_CAPACITY_EXC";
    case 81: return "SMS_MT_ERR_INVALID_MSG_REF_VALUE";
    case 95: return "SMS_MT_ERR_INCORRECT_MSG";
    case 96: return "SMS_MT_ERR_INVALID_MAND_INFO";
    case 97: return "SMS_MT_ERR_INVALID_MSG_TYPE";
    case 98: return "SMS_MT_ERR_MSG_NOT_COMP_WITH_ST";
    case 99: return "SMS_MT_ERR_INVALID_INFO_ELEMENT";
    case 111: return "SMS_MT_ERR_PROTOCOL_ERROR";
    default: return nullptr;
  }
}

// The cause part of the two error structures: {cause_type, ...} at block.
bool error_structure(SmsTestFileReader& in, std::uint8_t* block, const char* present_label, bool name_causes) {
  int type = 0;
  if (!in.decimal("cause_type", &type)) return false;
  block[0] = static_cast<std::uint8_t>(type);
  // Type 0 has one more value, and the last three bytes stay 0 from the cleared block. Type 1
  // fills all five bytes.
  if (type == 0) return byte_value(in, "mcu_cause", block + 1);
  if (type != 1) {
    EsimTrace("---UNKNOWN CAUSE TYPE\n");
    return false;
  }
  if (!byte_value(in, "rp_cause", block + 1)) return false;
  if (name_causes) {
    if (const char* name = cause_name(block[1]))
      EsimTrace("%s\n", name);
    else
      EsimTrace("---UNKNOWN CAUSE!\n");
  }
  // The && chain reads the values in file order and stops at the first that fails.
  return byte_value(in, present_label, block + 2) && in.bits("msg_params", block + 3) &&
         in.hex("failure_cause", block + 4, 1);
}

// The test file named in the port SMS_FILE_NAME, read whole (at most limit bytes); nothing
// when it cannot be opened.
std::optional<std::string> open_test_file(std::size_t limit) {
  // The newest name the tool wrote; without a new one the last name stands.
  char* name = g_file_name;
  const std::size_t index = hw_port_index("SMS_FILE_NAME");
  // Empties the port so that the last name written wins. The limit of 64 ends the loop even if the
  // port keeps delivering, and an index outside the port list skips it.
  for (int n = 0; index < hw_port_count() && n < 64; ++n) {
    char next[SMS_TEST_FILE_NAME + 1] = {};
    // Goes in as the room in next and comes back as the number of bytes read.
    std::uint16_t length = SMS_TEST_FILE_NAME;
    if (HWInput(static_cast<EsimHandle>(index + 1), &length, next) != ESIM_OK || length == 0) break;
    next[std::min<std::size_t>(length, SMS_TEST_FILE_NAME)] = 0;
    std::memcpy(name, next, sizeof next);
  }
  // Tries the name as it stands first, then inside the folder given by the environment variable
  // SMS_TEST_FILES.
  std::FILE* f = name[0] != 0 ? std::fopen(name, "rb") : nullptr;
  if (f == nullptr && name[0] != 0) {
    if (const char* dir = std::getenv("SMS_TEST_FILES"); dir != nullptr && *dir != 0) {
      std::string path = dir;
      if (path.back() != '/') path += '/';
      path += name;
      f = std::fopen(path.c_str(), "rb");
    }
  }
  if (f == nullptr) {
    EsimTrace("Sorry, no such file!\n");
    return std::nullopt;
  }
  EsimTrace("File opened successfully.\n");
  std::string text(limit, '\0');
  // Shrinks the text to what was read. A longer file is cut at limit, and an empty file gives an
  // empty text, which is not the same as no file.
  text.resize(std::fread(text.data(), 1, limit, f));
  std::fclose(f);
  return text;
}

using Reader = bool (*)(SmsTestFileReader&, std::uint8_t*);

// Reads one structure from the named file into a new block; null when not read.
std::uint8_t* read_structure(const char* name, std::size_t size, Reader read) {
  const std::optional<std::string> text = open_test_file(kTestFileMax);
  if (!text) return nullptr;
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (block == nullptr) return nullptr;
  // The readers skip fields that a file does not set, such as unused indicators, and rely on
  // finding zeros there.
  std::memset(block, 0, size);
  EsimTrace("\n%s:\n", name);
  SmsTestFileReader in(*text);
  if (!read(in, block)) {
    EsimTrace("\nFile not read.\n");
    // A half-filled block is freed here; a complete one belongs to the caller, who passes it on to
    // the driver.
    os_mem_free(block);
    return nullptr;
  }
  return block;
}

// Makes a fresh heap block for one delivery, since the block is given away and the source must
// stay intact. Null when the heap has no room.
std::uint8_t* copy_block(const std::uint8_t* bytes, std::size_t size) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (block != nullptr) std::memcpy(block, bytes, size);
  return block;
}

// A kept copy delivered again; false when none is kept.
bool deliver_kept() {
  std::array<std::uint8_t, SMS_RECORD_SIZE> copy;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_kept) return false;
    // Copies under the lock and delivers after releasing it, so that an acknowledgement arriving
    // meanwhile can take the mutex in sms_test_mt_acked.
    copy = *g_kept;
  }
  if (std::uint8_t* block = copy_block(copy.data(), copy.size())) sms_indicate_mt_ddi(block);
  // True even if no block could be allocated: a copy is kept, so the caller must not read the file
  // instead.
  return true;
}

// The record of one text part (or the whole text: total 0) in a new block.
std::uint8_t* text_record(const std::uint8_t* text, std::size_t units, bool ucs2, std::uint8_t total,
                          std::uint8_t sequence) {
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(SMS_RECORD_SIZE));
  if (r == nullptr) return nullptr;
  std::memset(r, 0, SMS_RECORD_SIZE);
  // The part number doubles as the location, from which text_record_dump makes the file name.
  r[sms_mt::LOCATION] = sequence;
  sms_text_to_sc_address(kTextServiceCentre, r + sms_mt::SC_ADDRESS);
  // Bit 0x40 marks user data that begins with a header, which just the parts of a longer text
  // have.
  r[sms_mt::MSG_PARAMS] = total >= 2 ? 0x51 : 0x11;
  r[sms_mt::DCS] = ucs2 ? 0x08 : 0x00;
  gsm_address_encode(kTextOriginator, r + sms_mt::ORIG_ADDRESS);
  std::memcpy(r + sms_mt::SC_TIME_STAMP, kTextStamp, kStamp);
  // The user data is built in a larger buffer and at most SMS_MAX_OCTETS of it are copied into the
  // record.
  std::array<std::uint8_t, SMS_BUILD_BUFFER> ud{};
  std::size_t octets = 0;
  r[sms_mt::UDL] = sms_user_data_build(ud.data(), text, units, r[sms_mt::DCS], total >= 2 ? total : 1, sequence,
                                       nullptr, &octets);
  std::memcpy(r + sms_mt::USER_DATA, ud.data(), std::min(octets, SMS_MAX_OCTETS));
  return r;
}

// The record as a labelled SMS_MT_STR test file "smsN.sms" in the current folder (which reads
// back as the same record); never over an SMS file of that name.
void text_record_dump(const std::uint8_t* r) {
  char name[16];
  // One character follows "sms", counted up from '0': part 3 is written to sms3.sms and a single
  // SMS to sms0.sms.
  std::snprintf(name, sizeof name, "sms%c.sms", static_cast<char>('0' + r[sms_mt::LOCATION]));
  if (sms_file_is_sms(name)) {
    EsimTrace("File not written to disk\n");
    return;
  }
  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr) {
    EsimTrace("File not written to disk\n");
    return;
  }
  auto hex = [f](const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::fprintf(f, "%02X ", p[i]);
    std::fprintf(f, "\n");
  };
  auto bits = [f](const char* field, std::uint8_t v) {
    // Lowest bit first, the order in which SmsTestFileReader::bits puts the byte together again.
    for (int b = 0; b < 8; ++b) std::fprintf(f, "%s bit %d : %d\n", field, b, (v >> b) & 1);
  };
  // The reader looks for the next colon and ignores the words before it. So the labels are free,
  // but there must be exactly one colon for each value and the order must be that of
  // sms_test_read_mt.
  std::fprintf(f, "1. MEMORY TYPE : %d\n1. LOCATION : %d\n1. PDU TYPE : %d\n", r[0], r[1], r[2]);
  // Flag 1 makes address() read the field back as hex, which keeps its bytes exactly.
  std::fprintf(f, "2. SC ADDRESS GIVEN AS BYTES : 1\n2. SC ADDRESS : ");
  hex(r + sms_mt::SC_ADDRESS, kAddress);
  bits("3. MSG PARAMS", r[sms_mt::MSG_PARAMS]);
  bits("4. PROTOCOL ID", r[sms_mt::PROTOCOL_ID]);
  bits("5. DATA CODING SCHEME", r[sms_mt::DCS]);
  std::fprintf(f, "6. ORIG ADDRESS GIVEN AS BYTES : 1\n6. ORIG ADDRESS : ");
  hex(r + sms_mt::ORIG_ADDRESS, kAddress);
  std::fprintf(f, "6. SC TIME STAMP : ");
  hex(r + sms_mt::SC_TIME_STAMP, kStamp);
  std::fprintf(f, "7. USER DATA GIVEN AS BYTES : 1\n");
  // As many bytes as the length says, so that the file reads back as this very record.
  const std::size_t bytes = std::min<std::size_t>(r[sms_mt::UDL], sms_mt::USER_DATA_FIELD);
  std::fprintf(f, "7. USER DATA LENGTH : %d\n8. USER DATA : ", static_cast<int>(r[sms_mt::UDL]));
  for (std::size_t i = 0; i < bytes; ++i) std::fprintf(f, "%02X", r[sms_mt::USER_DATA + i]);
  std::fprintf(f, "\n");
  // Buffered output may fail as late as the close, so its result decides which message is traced.
  const bool ok = std::fclose(f) == 0;
  if (ok)
    EsimTrace("%s written to disk with frq size %d\n", name, r[sms_mt::UDL]);
  else
    EsimTrace("File not written to disk\n");
}

// Part boundaries: at most `each` units a part, an escape pair never cut.
std::vector<std::size_t> cut_parts(const std::vector<std::uint8_t>& gsm, std::size_t units, bool ucs2) {
  // Holds the start of each part, in septets or in UCS-2 characters, not bytes. A part ends where
  // the next one starts.
  std::vector<std::size_t> starts;
  const std::size_t each = ucs2 ? kUcs2Each : kSeptetsEach;
  for (std::size_t pos = 0; pos < units;) {
    starts.push_back(pos);
    std::size_t end = std::min(units, pos + each);
    if (!ucs2 && end < units) {
      // Walk the pairs from pos: one that straddles the end moves to the next part.
      std::size_t i = pos;
      while (i < end) i += gsm[i] == GSM_ESCAPE ? 2 : 1;
      // With an escape at position 152 the walk steps from 152 to 154, past the end at 153. The
      // end moves back to 152, and the pair opens the next part.
      if (i > end) --end;
    }
    pos = end;
  }
  return starts;
}

// Makes a plain function for esim_config_bind out of a handler. The handler is a template
// argument, so nothing has to be captured, and it runs through os_interrupt_call instead of being
// called directly.
template <EsimFunction F>
void on_fiber(std::uintptr_t arg) {
  os_interrupt_call(F, arg);
}

// ui_function_key_38 steps through the cells in this order, and index 0 is the one selected at the
// start.
const std::array<SmsTestCell, SMS_TEST_CELLS> kCells = {{
    {"A (home network)", {0x62, 0xF2, 0x10, 0x10, 0x01, 0x00, 0x01}},
    {"B", {0x62, 0xF2, 0x10, 0x10, 0x01, 0x00, 0x02}},
    {"C", {0x62, 0xF2, 0x10, 0x10, 0x01, 0x00, 0x03}},
    {"D (next location area)", {0x62, 0xF2, 0x10, 0x10, 0x02, 0x00, 0x01}},
    {"E", {0x62, 0xF2, 0x10, 0x10, 0x02, 0x00, 0x02}},
    {"F", {0x62, 0xF2, 0x10, 0x10, 0x02, 0x00, 0x03}},
    {"G", {0x62, 0xF2, 0x10, 0x10, 0x03, 0x00, 0x01}},
    {"H", {0x62, 0xF2, 0x10, 0x10, 0x03, 0x00, 0x02}},
    {"I (second home operator)", {0x62, 0xF2, 0x20, 0x20, 0x01, 0x00, 0x01}},
    {"J", {0x62, 0xF2, 0x20, 0x20, 0x01, 0x00, 0x02}},
    {"K", {0x62, 0xF2, 0x20, 0x20, 0x02, 0x00, 0x01}},
    {"L (foreign network)", {0x32, 0xF4, 0x10, 0x30, 0x01, 0x00, 0x01}},
    {"M", {0x32, 0xF4, 0x10, 0x30, 0x01, 0x00, 0x02}},
    {"N", {0x32, 0xF4, 0x10, 0x30, 0x02, 0x00, 0x01}},
    {"O (second foreign network)", {0x02, 0xF8, 0x10, 0x40, 0x01, 0x00, 0x01}},
    {"P", {0x02, 0xF8, 0x10, 0x40, 0x01, 0x00, 0x02}},
    {"Q (largest cell identity)", {0x02, 0xF8, 0x10, 0xFF, 0xFE, 0xFF, 0xFF}},
}};

}  // namespace

// ---- the reader ----

bool SmsTestFileReader::skip_to_colon() {
  const std::size_t colon = text_.find(':', pos_);
  if (colon == std::string::npos) {
    // Moves to the end of the text, so later reads fail too instead of finding an old value again.
    pos_ = text_.size();
    return false;
  }
  pos_ = colon + 1;
  return true;
}

// Reads the number after the next colon. White space before it may include line breaks, so the
// value can stand on the line below its label.
bool SmsTestFileReader::decimal(const char* label, int* out) {
  const char* eof = "\nUnexpected end of file while reading decimal number!\n";
  if (!skip_to_colon()) {
    EsimTrace("%s", eof);
    return false;
  }
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  bool negative = false;
  if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) negative = text_[pos_++] == '-';
  long long value = 0;
  std::size_t digits = 0;
  for (; pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])); ++pos_, ++digits)
    value = std::min<long long>(value * 10 + (text_[pos_] - '0'), INT_MAX);
  // A colon with no digit after it counts as a failed read, with the same message as the end of
  // the file.
  if (digits == 0) {
    EsimTrace("%s", eof);
    return false;
  }
  *out = static_cast<int>(negative ? -value : value);
  // bits() passes no label, so its eight single values are not traced one by one.
  if (label != nullptr) trace_label(label, "%s%lld\n", *out);
  return true;
}

// Takes eight numbers, bit 0 first, and sets a bit for a value above 0: 1 0 0 0 1 0 0 0 gives
// 0x11.
bool SmsTestFileReader::bits(const char* label, std::uint8_t* out) {
  std::uint8_t value = 0;
  for (int b = 0; b < 8; ++b) {
    int v = 0;
    if (!decimal(nullptr, &v)) return false;
    if (v > 0) value = static_cast<std::uint8_t>(value | (1u << b));
  }
  *out = value;
  trace_label(label, "%s%lld\n", value);
  return true;
}

// Reads exactly n bytes of one or two digits each, with or without spaces: "4 91" and "0491" both
// give 04 91. Digits beyond n are passed over by the next search for a colon.
bool SmsTestFileReader::hex(const char* label, std::uint8_t* out, std::size_t n) {
  if (!skip_to_colon()) {
    EsimTrace("\nUnexpected end of file when reading hex_string!\n");
    return false;
  }
  std::string shown;
  for (std::size_t i = 0; i < n; ++i) {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    unsigned value = 0;
    std::size_t digits = 0;
    for (; digits < 2 && pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_])); ++digits, ++pos_) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // Fewer bytes than asked for fail the read, though those already read are in out.
    if (digits == 0) {
      EsimTrace("\nhex_string too short!\n");
      return false;
    }
    out[i] = static_cast<std::uint8_t>(value);
    char b[4];
    std::snprintf(b, sizeof b, " %02X", out[i]);
    shown += b;
  }
  char line[64];
  std::snprintf(line, sizeof line, "%-39s:", label);
  EsimTrace("%s%s\n", line, shown.c_str());
  return true;
}

// Takes the rest of the line after the colon, including the space that usually follows it, and
// resolves backslash escapes. This lets a one-line field hold line breaks.
bool SmsTestFileReader::text(const char* label, std::size_t max, std::string* out) {
  if (!skip_to_colon()) {
    EsimTrace("\nUnexpected end of file when reading text string!\n");
    return false;
  }
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string::npos) end = text_.size();
  std::string line = text_.substr(pos_, end - pos_);
  pos_ = end;
  // Files with CR LF line ends would otherwise leave the CR in the text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string value;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      value += line[i];
      continue;
    }
    const char e = line[++i];
    switch (e) {
      case '\\': value += '\\'; break;
      case 'a': value += '\a'; break;
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      case 'v': value += '\v'; break;
      // An unknown escape stays as written, with its backslash.
      default: value += '\\'; value += e; break;
    }
  }
  // Cut after the escapes are resolved, so \n counts as one character.
  if (value.size() > max) value.resize(max);
  *out = value;
  char head[64];
  std::snprintf(head, sizeof head, "%-39s:", label);
  EsimTrace("%s%s\n", head, value.c_str());
  return true;
}

// ---- the structures ----

bool sms_test_read_mt(SmsTestFileReader& in, std::uint8_t* r) {
  if (!byte_value(in, "memory_type", r + 0) || !byte_value(in, "location", r + 1) ||
      !byte_value(in, "pdu_type", r + 2) || !address(in, "sc_address", r + sms_mt::SC_ADDRESS, true))
    return false;
  // The common head is read by now; the PDU type decides how the rest of the record is laid out
  // and which lines the file must have.
  switch (r[sms_mt::PDU_TYPE]) {
    case 0: {
      if (!in.bits("msg_params", r + 15) || !in.bits("protocol_id", r + 16) || !in.bits("data_coding_scheme", r + 17) ||
          !address(in, "orig_address", r + sms_mt::ORIG_ADDRESS, false) ||
          !in.hex("sc_time_stamp", r + sms_mt::SC_TIME_STAMP, kStamp))
        return false;
      int data_flag = 0;
      if (!in.decimal("data flag", &data_flag)) return false;
      // Flag 0 means readable text, which is packed as 7-bit data whatever coding scheme the file
      // gave. Otherwise a length and raw bytes follow.
      if (data_flag == 0) {
        std::string text;
        return in.text("user_data", kMtUserDataText, &text) &&
               pack_text(text, r + sms_mt::USER_DATA, SMS_MAX_OCTETS, SMS_MAX_SEPTETS, r + sms_mt::UDL);
      }
      std::size_t length = 0;
      if (!length_value(in, "user_data_length", sms_mt::USER_DATA_FIELD, &length)) return false;
      r[sms_mt::UDL] = static_cast<std::uint8_t>(std::min<std::size_t>(length, 255));
      // With length 0 no data line is expected, so a file may end right after the length.
      return length == 0 || in.hex("user_data", r + sms_mt::USER_DATA, length);
    }
    case 1:
      // The recipient address at 174 takes 12 bytes and the first time stamp 7, which gives the
      // offsets 186 and 193.
      return in.bits("msg_params", r + 15) && byte_value(in, "message_reference", r + 16) &&
             in.bits("status", r + 17) && address(in, "recip_address", r + 174, false) &&
             in.hex("sc_time_stamp", r + 186, kStamp) && in.hex("discharge_time", r + 193, kStamp);
    case 4: {
      std::size_t length = 0;
      if (!in.bits("msg_params", r + 15) || !length_value(in, "tpdu_length", kTpduRoom, &length)) return false;
      r[16] = static_cast<std::uint8_t>(length);
      return length == 0 || in.hex("tpdu", r + 17, length);
    }
    default:
      EsimTrace("\npdu_type %d is not known!\n", r[sms_mt::PDU_TYPE]);
      return false;
  }
}

// The packed page follows a head of six bytes. The block has no place for a length, so the septet
// count is dropped.
bool sms_test_read_cb(SmsTestFileReader& in, std::uint8_t* b) {
  std::uint8_t septets = 0;
  std::string text;
  return in.hex("serial_number_msb", b + 0, 1) && in.hex("serial_number_lsb", b + 1, 1) &&
         in.hex("message_id_msb", b + 2, 1) && in.hex("message_id_lsb", b + 3, 1) &&
         in.bits("data_coding_scheme", b + 4) && byte_value(in, "page", b + 5) &&
         in.text("content_of_msg", kCbText, &text) &&
         pack_text(text, b + 6, SMS_CB_MESSAGE_SIZE - 6, kCbText, &septets);
}

// The text comes last in the file, but its septet count belongs at byte 5, before the indicators,
// so pack_text fills that in at the end.
bool sms_test_read_send_ack(SmsTestFileReader& in, std::uint8_t* b) {
  std::string text;
  return byte_value(in, "message_reference", b + 0) && byte_value(in, "submit_report_present", b + 1) &&
         in.bits("msg_params", b + 2) && in.bits("protocol_id", b + 3) && in.bits("data_coding_scheme", b + 4) &&
         param_indicators(in, b + 6) && in.hex("sc_time_stamp", b + 16, kStamp) &&
         in.text("user_data", kAckText, &text) &&
         pack_text(text, b + 23, SMS_MAX_OCTETS, SMS_MAX_SEPTETS, b + 5);
}

bool sms_test_read_send_error(SmsTestFileReader& in, std::uint8_t* b) {
  return error_structure(in, b, "gsm_cause.submit_report_present", false);
}

// Has neither a message reference nor a time stamp, unlike the acknowledgement of a sent SMS, so
// its length is at byte 4 and its text starts at 15.
bool sms_test_read_receive_ack(SmsTestFileReader& in, std::uint8_t* b) {
  std::string text;
  return byte_value(in, "deliver_report_present", b + 0) && in.bits("msg_params", b + 1) &&
         in.bits("protocol_id", b + 2) && in.bits("data_coding_scheme", b + 3) && param_indicators(in, b + 5) &&
         in.text("user_data", kAckText, &text) && pack_text(text, b + 15, SMS_MAX_OCTETS, SMS_MAX_SEPTETS, b + 4);
}

bool sms_test_read_receive_error(SmsTestFileReader& in, std::uint8_t* b) {
  return error_structure(in, b, "deliver_report_present", true);
}

bool sms_test_read_download_status(SmsTestFileReader& in, std::uint8_t* b) {
  int data_flag = 0;
  if (!byte_value(in, "status", b + 0) || !in.decimal("data flag", &data_flag)) return false;
  if (data_flag == 0) {
    std::string text;
    // 146 septets pack into (1022 + 7) / 8 = 128 octets, just the room there is. Byte 1 counts
    // septets for text and bytes for hex data.
    return in.text("response_data", kDownloadText, &text) &&
           pack_text(text, b + 2, kResponseRoom, kDownloadText, b + 1);
  }
  std::size_t length = 0;
  if (!length_value(in, "response_data_length", kResponseRoom, &length)) return false;
  b[1] = static_cast<std::uint8_t>(length);
  return length == 0 || in.hex("response_data", b + 2, length);
}

// ---- the port handlers ----

void ui_function_key_31(std::uintptr_t) {
  if (auto* b = read_structure("SMS_CB_MESSAGE_STR", SMS_CB_MESSAGE_SIZE, sms_test_read_cb)) sms_indicate_cb_ddi(b);
}

void ui_function_key_32(std::uintptr_t) {
  // A kept copy goes first, and then the file is not opened at all.
  if (deliver_kept()) return;
  std::uint8_t* r = read_structure("SMS_MT_STR", SMS_RECORD_SIZE, sms_test_read_mt);
  if (r == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The copy has to be made before the indication below, which takes the block away.
    if (g_repeat) {
      g_kept.emplace();
      std::memcpy(g_kept->data(), r, SMS_RECORD_SIZE);
    }
  }
  sms_indicate_mt_ddi(r);
}

void ui_function_key_51(std::uintptr_t) {
  if (deliver_kept()) return;
  const std::optional<std::string> file = open_test_file(SMS_TEXTFILE_MAX);
  if (!file) return;
  // The text ends at the first zero byte, if there is one. SMS made from a text file are not kept
  // for repeat mode.
  sms_test_text_deliver(file->substr(0, file->find('\0')));
}

void ui_function_key_33(std::uintptr_t) {
  if (auto* b = read_structure("SMS_SEND_ERROR_STR", SMS_SEND_ERROR_SIZE, sms_test_read_send_error))
    sms_indicate_mo_error_ddi(b);
}

void ui_function_key_34(std::uintptr_t) {
  if (auto* b = read_structure("SMS_SEND_ACK_STR", SMS_SEND_ACK_SIZE, sms_test_read_send_ack))
    sms_indicate_mo_ack_ddi(b);
}

void ui_function_key_49(std::uintptr_t) {
  if (auto* b = read_structure("UI_SIMP_DOWNLOAD_STATUS_STR", SIMP_DOWNLOAD_STATUS_SIZE, sms_test_read_download_status))
    ui_simp_download_status(b);
}

void test_sms_indicate_mt_ack_ddi(std::uintptr_t) {
  if (auto* b = read_structure("SMS_RECEIVE_ACK_STR", SMS_RECEIVE_ACK_SIZE, sms_test_read_receive_ack))
    sms_indicate_mt_ack_ddi(b);
}

void test_sms_indicate_mt_error_ddi(std::uintptr_t) {
  if (auto* b = read_structure("SMS_RECEIVE_ERROR_STR", SMS_RECEIVE_ERROR_SIZE, sms_test_read_receive_error))
    sms_indicate_mt_error_ddi(b);
}

namespace {
// Reads the port with HWCheck; a port that does not exist gives 0.
std::uint8_t port_byte(const char* name) {
  const std::size_t index = hw_port_index(name);
  std::uint8_t value = 0;
  std::uint16_t length = 1;
  if (index < hw_port_count()) HWCheck(static_cast<EsimHandle>(index + 1), &length, &value);
  return value;
}
}  // namespace

void test_sms_pp_reserve_ddi(std::uintptr_t) {
  sms_pp_reserve_ddi(SMS_REQUESTER_SILENT, port_byte("SMS_PDU_TYPE"), port_byte("SMS_ROUTING_MODE"));
}

// Reads the PDU type from the port again, so the port must still hold the value used for the
// reservation if the two are to match.
void test_sms_pp_release_ddi(std::uintptr_t) { sms_pp_release_ddi(SMS_REQUESTER_SILENT, port_byte("SMS_PDU_TYPE")); }

// Ties the names used in the configuration to their handlers. The two cell functions take no
// argument and are not bound here.
void sms_test_files_bind() {
  esim_config_bind("ui_function_key_31", on_fiber<ui_function_key_31>);
  esim_config_bind("ui_function_key_32", on_fiber<ui_function_key_32>);
  esim_config_bind("ui_function_key_51", on_fiber<ui_function_key_51>);
  esim_config_bind("ui_function_key_33", on_fiber<ui_function_key_33>);
  esim_config_bind("ui_function_key_34", on_fiber<ui_function_key_34>);
  esim_config_bind("ui_function_key_49", on_fiber<ui_function_key_49>);
  esim_config_bind("test_sms_indicate_mt_ack_ddi", on_fiber<test_sms_indicate_mt_ack_ddi>);
  esim_config_bind("test_sms_indicate_mt_error_ddi", on_fiber<test_sms_indicate_mt_error_ddi>);
  esim_config_bind("test_sms_pp_reserve_ddi", on_fiber<test_sms_pp_reserve_ddi>);
  esim_config_bind("test_sms_pp_release_ddi", on_fiber<test_sms_pp_release_ddi>);
}

// ---- text files ----

std::size_t sms_test_text_deliver(const std::string& text) {
  const std::vector<Ucs2Char> ucs2 = local_text_to_ucs2(text);
  const std::size_t chars = ucs2.size() - 1;
  // A single character outside the GSM alphabet turns the whole text into UCS-2, which lowers the
  // limit for one SMS from 160 to 70.
  const bool gsm7 = ucs2_is_gsm(ucs2.data());
  std::vector<std::uint8_t> units;  // GSM codes, or UCS-2 in the phone's byte order
  if (gsm7) {
    units = local_text_to_gsm(text);
  } else {
    for (std::size_t i = 0; i < chars; ++i) {
      units.push_back(static_cast<std::uint8_t>(ucs2[i]));
      units.push_back(static_cast<std::uint8_t>(ucs2[i] >> 8));
    }
  }
  // units holds bytes, so for UCS-2 the characters are counted, two bytes each.
  const std::size_t count = gsm7 ? units.size() : chars;
  // An empty text also comes this way and is delivered as one SMS without user data.
  if (count <= (gsm7 ? kSeptetsOne : kUcs2One)) {
    std::uint8_t* r = text_record(units.data(), units.size(), !gsm7, 0, 0);
    if (r == nullptr) return 0;
    text_record_dump(r);
    sms_indicate_mt_ddi(r);
    return 1;
  }
  const std::vector<std::size_t> starts = cut_parts(units, count, !gsm7);
  // The part count has to fit one byte of the header, so text beyond 255 parts is left out.
  const std::size_t parts = std::min<std::size_t>(starts.size(), 255);
  std::size_t delivered = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    // 300 GSM codes without escapes give the parts 0 to 153 and 153 to 300; the last part ends at
    // count.
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : count;
    const std::size_t width = gsm7 ? 1 : 2;
    std::uint8_t* r = text_record(units.data() + starts[k] * width, (end - starts[k]) * width, !gsm7,
                                  static_cast<std::uint8_t>(parts), static_cast<std::uint8_t>(k + 1));
    if (r == nullptr) break;
    // Dumped first, because the block must not be touched after the indication.
    text_record_dump(r);
    sms_indicate_mt_ddi(r);
    ++delivered;
  }
  // Moves on after the last part, so that the parts of one text are built under the same reference
  // and the next text gets another.
  sms_concat_reference_next();
  return delivered;
}

// ---- repeat mode, roaming and cells ----

void sms_test_mt_acked() {
  bool again;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    again = g_repeat && g_kept.has_value();
    // Once repeat mode is off, the next acknowledgement drops the copy and the series ends.
    if (!g_repeat) g_kept.reset();
  }
  // Called with the mutex released, since deliver_kept locks it itself.
  if (again) deliver_kept();
}

// Ends the series even while repeat mode is on; the next key press reads the file again.
void sms_test_mt_rejected() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_kept.reset();
}

// Switching off leaves the kept copy in place until the next acknowledgement or rejection.
void sms_test_repeat_set(bool on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_repeat = on;
}

void sms_test_roaming_toggle() {
  g_roaming = !g_roaming;
  if (g_roaming)
    ui_nw_roaming_on_indication();
  else
    ui_nw_roaming_off_indication();
}

void ui_function_key_38() {
  // Just selects, and goes from the last cell back to the first; the phone hears of it when
  // ui_function_key_39 runs.
  g_cell = (g_cell + 1) % SMS_TEST_CELLS;
  EsimTrace("\nSelected cell: %s", kCells[g_cell].name);
}

void ui_function_key_39() {
  EsimTrace("Cell changed. \n");
  // The indication gets its own copy because kCells is constant; without memory no change is
  // reported.
  if (std::uint8_t* record = copy_block(kCells[g_cell].record.data(), SMS_CELL_RECORD))
    ui_nw_cell_changed_indication(record);
}

const std::array<SmsTestCell, SMS_TEST_CELLS>& sms_test_cells() { return kCells; }
std::size_t sms_test_cell_index() { return g_cell; }
bool sms_test_has_kept_copy() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_kept.has_value();
}

// Restores the state at start, including the file name, so that an old name is not opened again.
void sms_test_files_reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_kept.reset();
  g_repeat = false;
  g_roaming = false;
  g_cell = 0;
  g_file_name[0] = 0;
}
