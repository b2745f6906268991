/*
 * Routes downloaded content by its type code and turns it into a record the rest of the phone can
 * take over. A table gives the handler for a code; the common handler has the bytes copied into a
 * new record, or parsed as a download descriptor, then checked and, for pictures, converted.
 * Decoders, encoders and receivers are hooks in one shared services struct, and each is tested for
 * null before use. A handler owns the bytes it is given, and a record belongs to its creator until
 * it is handed over. The text helpers work on counted bytes that need no terminator.
 */
#include "java/download/content_download.h"

#include <cstring>
#include <string_view>

#include "java/ota/ota_install.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"
#include "port/byte_order.h"

// The two multipart codes have no name here, so code that walks this table must expect a null
// name.
const std::array<ContentTypeName, CONTENT_TYPE_COUNT> ContentTypeNames = {{
    {CT_MULTIPART_MIXED, nullptr},
    {CT_GIF, "image/gif"},
    {CT_WBMP, "image/vnd.wap.wbmp"},
    {CT_WAP_MULTIPART, nullptr},
    {CT_GAME_DATA, "application/x-OrvelGameData"},
    {CT_JAD, "text/vnd.sun.j2me.app-descriptor"},
    {CT_JAR, "application/java-archive"},
    {CT_JAR_X, "application/x-java-archive"},
    {CT_COD, "text/x-co-desc"},
    {CT_JAVA, "application/java"},
    {CT_RINGTONE, "audio/vnd.orv-ringingtone"},
    {CT_PICTURE_MESSAGE, "image/vnd.orv-picturemessage"},
    {CT_SAVER_3D, "image/vnd.orv-3Dscreensaver"},
    {CT_OPERATOR_LOGO, "image/vnd.orv-oplogo"},
}};

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uintptr_t kNoteError = 0;

void note_default(std::uintptr_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// Shared by all functions here and read again at each use, so a hook set or reset takes effect
// from the next call.
DownloadServices g_services{};

// The bytes go on to the hook together with the duty to free them. Without a hook they are freed
// here, since the caller has given them up.
void games_download(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length) {
  if (g_services.games_challenge_download != nullptr) {
    g_services.games_challenge_download(address, code, bytes, length);
  } else {
    os_mem_free(bytes);
  }
}

struct CodType {
  const char* name;
  std::uint16_t code;
};
// The content a descriptor may announce. Java archives and descriptors are not listed, so a
// COD-Type naming one is refused as unsupported.
constexpr std::array<CodType, 7> kCodTypes = {{
    {"audio/vnd.orv-ringingtone", CT_RINGTONE},
    {"image/vnd.orv-picturemessage", CT_PICTURE_MESSAGE},
    {"image/vnd.orv-3Dscreensaver", CT_SAVER_3D},
    {"image/vnd.orv-oplogo", CT_OPERATOR_LOGO},
    {"application/x-OrvelGameData", CT_GAME_DATA},
    {"image/gif", CT_GIF},
    {"image/vnd.wap.wbmp", CT_WBMP},
}};

// The order matters: a name's position plus one is its usage number, so OperatorLogo gives 10 and
// PicMsg 16. A name inserted in the middle would shift all those after it.
constexpr std::array<const char*, 16> kUsageNames = {
    "Render",      "Store",        "RingTone",    "MMSnotif",  "EmailNotif", "SMSnotif", "AlarmNotif", "Notification",
    "CLIenhancer", "OperatorLogo", "ScreenSaver", "Wallpaper", "Contacts",   "Calendar", "GameEngine", "PicMsg"};

struct StatusText {
  int code;
  const char* text;
};
// Servers match these byte for byte, spelling included.
constexpr std::array<StatusText, 9> kStatusTexts = {{
    {900, "900 Success"},
    {901, "901 Insufficent memory"},
    {902, "902 User Cancelled"},
    {903, "903 Loos of Service"},
    {905, "905 Attribute mismatch"},
    {906, "906 Invalid descriptor"},
    {921, "921 User Aborted"},
    {922, "922 Device Aborted"},
    {923, "923 Non-Acceptable Content"},
}};
// Used for any code without a row, such as 904.
constexpr const char* kStatusOther = "922 Device Aborted";

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value after key up to the first of delims (or the end); null without the key.
const std::uint8_t* value_of(const std::uint8_t* bytes, std::size_t length, const char* key, const char* delims,
                             std::size_t* n) {
  // For "COD-Size: 1200;x" with the delimiters ";\n\r" the result points at the 1 and n is 4.
  // Without the key n is not written, so callers look at the pointer first.
  const std::uint8_t* v = text_after_key(bytes, key, length);
  if (v == nullptr) return nullptr;
  const std::uint8_t* end = bytes + length;
  const std::uint8_t* e = v;
  while (e < end && *e != 0 && std::strchr(delims, *e) == nullptr) ++e;
  *n = static_cast<std::size_t>(e - v);
  return v;
}

Ucs2Char* ucs2_copy_local(const std::uint8_t* s, std::size_t n) {
  // One more character than the text has, for the terminator. The caller owns the copy.
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  for (std::size_t i = 0; i < n; ++i) out[i] = local_char_to_ucs2(s[i]);
  out[n] = 0;
  return out;
}

void text_attr(const std::uint8_t* bytes, std::size_t length, const char* key, const char* delims, Ucs2Char** field) {
  std::size_t n = 0;
  const std::uint8_t* v = value_of(bytes, length, key, delims, &n);
  if (v == nullptr) return;
  // A value found replaces the earlier one, while a missing key leaves the field alone. Parsing a
  // second descriptor into the same record therefore updates only what it names.
  os_mem_free(*field);
  *field = ucs2_copy_local(v, n);
}

bool ucs2_equals(const Ucs2Char* s, const char* ascii) {
  if (s == nullptr) return false;
  // The loop ends at the first difference, so a shorter s is not read past its terminator. The
  // last test refuses a longer one: "PicMsgs" is not "PicMsg".
  for (; *ascii != 0; ++s, ++ascii) {
    if (*s != static_cast<unsigned char>(*ascii)) return false;
  }
  return *s == 0;
}

std::uint8_t* heap_copy(const std::uint8_t* bytes, std::uint32_t length) {
  // Empty content still gets one byte, so a null result means only that memory ran out.
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(length == 0 ? 1 : length));
  if (out != nullptr && length != 0) std::memcpy(out, bytes, length);
  return out;
}

// The record's data replaced by the converted picture; 16 when no decoder takes it.
int picture_convert(DownloadRecord* r) {
  const DownloadServices& s = g_services;
  std::uint32_t width = 0, height = 0, info = 0, frames = 1;
  // A size of 0 means the decoder does not take the data, and then WBMP is tried. The record's
  // type code plays no part, so a WBMP that was sent as a GIF is still converted.
  std::uint32_t size = s.gif_size != nullptr ? s.gif_size(r->data, r->length) : 0;
  bool gif = size != 0;
  if (!gif) size = s.wbmp_size != nullptr ? s.wbmp_size(r->data, r->length) : 0;
  // The record's length is 16-bit: a picture that would not fit it is refused, not cut.
  if (size == 0 || size > 0xFFFFu - PICTURE_HEADER_BYTES) return CONTENT_BAD_DATA;
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(size + PICTURE_HEADER_BYTES));
  if (out == nullptr) return CONTENT_BAD_DATA;
  std::memset(out, 0, size + PICTURE_HEADER_BYTES);
  // The frames are decoded straight into their final place behind the header. The header follows
  // afterwards, because width, height and frame count are known only then.
  std::uint8_t* frames_at = out + PICTURE_HEADER_BYTES;
  const bool ok = gif ? s.gif_decode != nullptr &&
                            s.gif_decode(r->data, r->length, frames_at, size, &width, &height, &info, &frames)
                      : s.wbmp_decode != nullptr && s.wbmp_decode(r->data, r->length, frames_at, size, &width, &height);
  if (!ok) {
    os_mem_free(out);
    return CONTENT_BAD_DATA;
  }
  if (!gif) {
    info = 0;
    frames = 1;
  }
  const std::array<std::uint32_t, 8> header = {PICTURE_HEADER_MARK, 0, 0, width, height, info, frames, size};
  // Eight words of four bytes, 32 in all, stored little-endian whatever the machine's own byte
  // order.
  for (std::size_t i = 0; i < header.size(); ++i) store_le32(out + 4 * i, header[i]);
  // The old data is the decoder's input, so it is freed only after decoding has succeeded. On
  // every failure above the record keeps its original data.
  os_mem_free(r->data);
  r->data = out;
  r->length = static_cast<std::uint16_t>(size + PICTURE_HEADER_BYTES);
  return CONTENT_OK;
}

// A descriptor passes at once, as it carries no content to check. The rest must have data and a
// type. Pictures are converted first, and the encoders below then work on the converted data.
int content_check(DownloadRecord* r) {
  if (r->type_code == CT_COD) return CONTENT_OK;
  if (r->data == nullptr || r->length == 0) return CONTENT_BAD_DATA;
  if (r->type_code == 0) return CONTENT_UNSUPPORTED;
  const bool picture = r->type_code == CT_GIF || r->type_code == CT_WBMP;
  if (picture) {
    if (const int e = picture_convert(r); e != CONTENT_OK) return e;
  }
  if (r->type_code == CT_SAVER_3D && r->length > SAVER_3D_MAX) return CONTENT_BAD_DATA;
  // The record has a descriptor only if one was parsed into it earlier. Its processing type can
  // turn a plain picture into an operator logo or a picture message, and the type code changes
  // only after the encoder succeeds.
  if (picture && r->cod != nullptr) {
    const int usage = cod_usage_of(r->cod->processing_type);
    if (usage == COD_USAGE_OPERATOR_LOGO) {
      if (g_services.logo_encode == nullptr || !g_services.logo_encode(r)) return CONTENT_BAD_DATA;
      r->type_code = CT_OPERATOR_LOGO;
    } else if (usage == COD_USAGE_PICTURE_MESSAGE) {
      if (g_services.picture_message_encode == nullptr || !g_services.picture_message_encode(r)) return CONTENT_BAD_DATA;
      r->type_code = CT_PICTURE_MESSAGE;
    }
  }
  return CONTENT_OK;
}

}  // namespace

// The row with code 0 ends the table for the search, so new rows go above it.
const std::array<DownloadRow, DOWNLOAD_TABLE_ROWS> DownloadTable = {{
    {CT_GAME_DATA, games_download},
    {CT_WAP_MULTIPART, content_received},
    {CT_MULTIPART_MIXED, content_received},
    {CT_GIF, content_received},
    {CT_WBMP, content_received},
    {CT_RINGTONE, content_received},
    {CT_PICTURE_MESSAGE, content_received},
    {CT_SAVER_3D, content_received},
    {CT_OPERATOR_LOGO, content_received},
    {CT_COD, content_received},
    {CT_JAD, ota_jad_received},
    {CT_JAR, ota_jar_received},
    {CT_JAR_X, ota_jar_received},
    {CT_JAVA, ota_jar_received},
    {0, nullptr},
}};

// Null means that no handler takes the code. Code 0 also gives null, as the search stops at the
// end row before comparing.
DownloadHandler download_handler_of(std::uint32_t code) {
  for (const DownloadRow& row : DownloadTable) {
    if (row.code == 0) break;
    if (row.code == code) return row.handler;
  }
  return nullptr;
}

DownloadServices& download_services() { return g_services; }
void download_services_reset() { g_services = DownloadServices{}; }

DownloadRecord* download_record_new() {
  auto* r = static_cast<DownloadRecord*>(os_mem_alloc(sizeof(DownloadRecord)));
  // The allocated bytes are overwritten with a default record at once, since download_record_free
  // follows every pointer in it.
  if (r != nullptr) *r = DownloadRecord{};
  return r;
}

// Frees everything the record owns and clears the caller's pointer, so a second call on the same
// pointer does nothing.
void download_record_free(DownloadRecord** record) {
  if (record == nullptr || *record == nullptr) return;
  DownloadRecord* r = *record;
  os_mem_free(r->data);
  for (void* p : r->spare) os_mem_free(p);
  if (CodRecord* c = r->cod) {
    // The strings go before the struct that holds their pointers.
    for (Ucs2Char* p : {c->processing_type, c->url, c->install_notify, c->next_url, c->next_url_error}) os_mem_free(p);
    os_mem_free(c);
  }
  os_mem_free(r);
  *record = nullptr;
}

// The store is asked to hand the record over, so after success it is no longer touched here. On
// failure it is still ours and is freed after the user has been told. The bytes are freed on both
// paths, because the record holds its own copy of them.
void content_received(const Ucs2Char* /*address*/, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length) {
  DownloadRecord* r = download_record_new();
  const int result = r == nullptr ? CONTENT_BAD_DATA : content_store(r, code, bytes, length, 1);
  if (result != CONTENT_OK) {
    if (g_services.wap_screen_release != nullptr) g_services.wap_screen_release();
    (g_services.note != nullptr ? g_services.note : note_default)(kNoteError, NOTE_CONTENT_FAILED);
    download_record_free(&r);
  }
  os_mem_free(bytes);
}

// Fills the record and checks it. After an error the record stays with the caller, perhaps partly
// filled. After success with hand_over 1 it has been given away or freed, so the caller's pointer
// must not be used again; with another value the caller keeps it.
int content_store(DownloadRecord* r, std::uint32_t code, const std::uint8_t* bytes, std::uint32_t length,
                  int hand_over) {
  if (r == nullptr) return CONTENT_BAD_DATA;
  switch (code) {
    case CT_GIF:
    case CT_WBMP:
    case CT_GAME_DATA:
    case CT_PICTURE_MESSAGE:
    case CT_SAVER_3D:
    case CT_OPERATOR_LOGO:
    case CT_RINGTONE:
      // The record's length is 16-bit: larger content is refused, not cut.
      if (length > 0xFFFFu) return CONTENT_BAD_DATA;
      os_mem_free(r->data);
      // The data may be null here, for null bytes or for lack of memory. The check below refuses
      // both as bad data.
      r->data = bytes == nullptr ? nullptr : heap_copy(bytes, length);
      r->length = static_cast<std::uint16_t>(length);
      r->store_kind = code == CT_RINGTONE ? STORE_KIND_TONE : STORE_KIND_PICTURE;
      r->view_flags = DOWNLOAD_VIEW_OFFERED;
      r->type_code = static_cast<std::uint16_t>(code);
      break;
    case CT_COD:
      if (const int e = cod_parse(r, bytes, length); e != CONTENT_OK) return e;
      r->type_code = CT_COD;
      break;
    default:
      return CONTENT_UNSUPPORTED;
  }
  if (const int e = content_check(r); e != CONTENT_OK) return e;
  if (hand_over == 1) {
    if (g_services.content_type_event_post != nullptr) {
      g_services.content_type_event_post(r);
    } else {
      download_record_free(&r);
    }
  }
  return CONTENT_OK;
}

// Adds the descriptor's fields to the record and creates the descriptor part on first use. That
// part stays in the record even when parsing fails, and goes with it in download_record_free.
int cod_parse(DownloadRecord* r, const std::uint8_t* bytes, std::uint32_t length) {
  if (r == nullptr) return CONTENT_COD_INCOMPLETE;
  if (r->cod == nullptr) {
    r->cod = static_cast<CodRecord*>(os_mem_alloc(sizeof(CodRecord)));
    if (r->cod == nullptr) return CONTENT_COD_INCOMPLETE;
    *r->cod = CodRecord{};
  }
  CodRecord* c = r->cod;
  if (bytes == nullptr) length = 0;
  text_attr(bytes, length, "COD-URL:", "\n\r", &c->url);
  std::size_t n = 0;
  if (const std::uint8_t* v = value_of(bytes, length, "COD-Size:", ";\n\r", &n)) {
    std::uint32_t size = 0;
    std::size_t i = 0;
    // Reading stops at the first character that is no digit, so "12ab" gives 12. It also stops
    // once the size passes 0xFFFF, so the largest product is 65535 * 10 + 9, well within 32 bits.
    // "70000" ends as 70000 and is stored as 0.
    for (; i < n && v[i] >= '0' && v[i] <= '9' && size <= 0xFFFFu; ++i) size = size * 10 + (v[i] - '0');
    c->size = size <= 0xFFFFu ? static_cast<std::uint16_t>(size) : 0;  // too large to hold: no size
  }
  if (const std::uint8_t* v = value_of(bytes, length, "COD-Type:", ";\n\r", &n)) {
    const std::string_view name(reinterpret_cast<const char*>(v), n);
    c->type_code = 0;
    for (const CodType& t : kCodTypes) {
      // Only an exact match counts, upper and lower case included. Parameters after a semicolon
      // were already cut off by the delimiters.
      if (name == t.name) c->type_code = t.code;
    }
    // An unknown type ends the parse before the attributes below are read. A descriptor with no
    // COD-Type line at all is not refused here.
    if (c->type_code == 0) return CONTENT_UNSUPPORTED;
  }
  text_attr(bytes, length, "COD-Install-Notify:", "\n\r", &c->install_notify);
  text_attr(bytes, length, "COD-Next-URL:", "\n\r", &c->next_url);
  text_attr(bytes, length, "COD-Next-URLatError:", "\n\r", &c->next_url_error);
  text_attr(bytes, length, "COD-Processing-Type:", ";\n\r", &c->processing_type);
  // Address, size and notify address are required, the rest is optional. A size of 0 counts as
  // missing, which covers the one that was too large to hold.
  return c->url != nullptr && c->size != 0 && c->install_notify != nullptr ? CONTENT_OK : CONTENT_COD_INCOMPLETE;
}

int cod_usage_of(const Ucs2Char* processing_type) {
  for (std::size_t i = 0; i < kUsageNames.size(); ++i) {
    if (ucs2_equals(processing_type, kUsageNames[i])) return static_cast<int>(i + 1);
  }
  // Usage numbers start at 1, so 0 is free to mean a null or unknown name.
  return 0;
}

void cod_status_text(int code, char** out, std::uint32_t* out_length) {
  const char* text = kStatusOther;
  for (const StatusText& s : kStatusTexts) {
    if (s.code == code) text = s.text;
  }
  // The length includes the terminator: "900 Success" has 11 characters and reports 12. The caller
  // frees the copy, and gets null with length 0 when memory runs out.
  const std::size_t n = std::strlen(text) + 1;
  *out = static_cast<char*>(os_mem_alloc(n));
  if (*out == nullptr) {
    *out_length = 0;
    return;
  }
  std::memcpy(*out, text, n);
  *out_length = static_cast<std::uint32_t>(n);
}

// Only the exact lower-case words are special. "Back" counts as an address, and a null or empty
// text gives 0.
int cod_next_kind(const Ucs2Char* address) {
  if (address == nullptr || *address == 0) return 0;
  if (ucs2_equals(address, "back")) return COD_NEXT_BACK;
  if (ucs2_equals(address, "local")) return COD_NEXT_LOCAL;
  return COD_NEXT_ADDRESS;
}

// Values next to the ranges fall into class 1, for example 31, 48 and 66.
int status_class(int value) {
  if (value >= 32 && value <= 47) return 0;
  if (value == 65 || value == 71) return 2;
  return 1;
}

const std::uint8_t* text_find(const std::uint8_t* bytes, const char* key, std::size_t length) {
  const std::size_t k = std::strlen(key);
  if (bytes == nullptr || k == 0 || k > length) return nullptr;
  // The last start tried is length - k, so the comparison stays inside the bytes: with length 10
  // and a key of 4 that is 6. The key is found anywhere, not just at the start of a line, and the
  // first match wins.
  for (std::size_t i = 0; i + k <= length; ++i) {
    if (std::memcmp(bytes + i, key, k) == 0) return bytes + i;
  }
  return nullptr;
}

const std::uint8_t* text_after_key(const std::uint8_t* bytes, const char* key, std::size_t length) {
  const std::uint8_t* at = text_find(bytes, key, length);
  if (at == nullptr) return nullptr;
  const std::uint8_t* end = bytes + length;
  at += std::strlen(key);
  while (at < end && is_blank(*at)) ++at;
  // The result can equal the end of the bytes when nothing but blanks follows the key, so the
  // caller must check the bound before reading from it.
  return at;
}

char* text_copy(const std::uint8_t* bytes, std::size_t n) {
  // An empty text gives null, the same answer as for lack of memory, so callers cannot tell the
  // two apart.
  if (n == 0 || bytes == nullptr) return nullptr;
  auto* out = static_cast<char*>(os_mem_alloc(n + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, bytes, n);
  out[n] = 0;
  return out;
}
