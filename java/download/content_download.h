// Content the browser does not show itself, by its content-type code: the download table,
// the download and content-descriptor records, the content checks and the picture
// conversion, and the status texts of the content install reports. UI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// The browser's content-type codes.
inline constexpr std::uint32_t CT_MULTIPART_MIXED = 12;
inline constexpr std::uint32_t CT_GIF = 29;
inline constexpr std::uint32_t CT_WBMP = 33;
inline constexpr std::uint32_t CT_WAP_MULTIPART = 35;
inline constexpr std::uint32_t CT_GAME_DATA = 257;
inline constexpr std::uint32_t CT_JAD = 259;
inline constexpr std::uint32_t CT_JAR = 260;
inline constexpr std::uint32_t CT_JAR_X = 261;
inline constexpr std::uint32_t CT_COD = 262;
inline constexpr std::uint32_t CT_JAVA = 264;
inline constexpr std::uint32_t CT_RINGTONE = 268;
inline constexpr std::uint32_t CT_PICTURE_MESSAGE = 269;
inline constexpr std::uint32_t CT_SAVER_3D = 270;
inline constexpr std::uint32_t CT_OPERATOR_LOGO = 271;

struct ContentTypeName {
  std::uint32_t code;
  const char* media_type;  // null for the WSP well-known types without a name of ours
};
inline constexpr std::size_t CONTENT_TYPE_COUNT = 14;
extern const std::array<ContentTypeName, CONTENT_TYPE_COUNT> ContentTypeNames;

// A handler owns the bytes (phone heap) from the call on; the address stays the caller's.
using DownloadHandler = void (*)(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes,
                                 std::uint32_t length);
struct DownloadRow {
  std::uint32_t code;
  DownloadHandler handler;
};
// Walked by code until the zero row.
inline constexpr std::size_t DOWNLOAD_TABLE_ROWS = 15;
extern const std::array<DownloadRow, DOWNLOAD_TABLE_ROWS> DownloadTable;
// The table's handler for code, null when the table has none.
DownloadHandler download_handler_of(std::uint32_t code);

// Result codes of content_store and cod_parse.
inline constexpr int CONTENT_OK = 0;
inline constexpr int CONTENT_BAD_DATA = 16;
inline constexpr int CONTENT_UNSUPPORTED = 37;
inline constexpr int CONTENT_COD_INCOMPLETE = 80;

inline constexpr std::uint16_t STORE_KIND_PICTURE = 30;
inline constexpr std::uint16_t STORE_KIND_TONE = 6;
inline constexpr std::uint32_t SAVER_3D_MAX = 5120;
inline constexpr std::uint16_t NOTE_CONTENT_FAILED = 995;

// Pointers are the phone heap's, owned by the record (in-process only).
struct CodRecord {
  std::uint16_t size;
  std::uint16_t type_code;
  Ucs2Char* processing_type;
  Ucs2Char* url;
  Ucs2Char* install_notify;
  Ucs2Char* next_url;
  Ucs2Char* next_url_error;
};

inline constexpr std::size_t DOWNLOAD_SPARE_POINTERS = 7;
// How the download views offer a record (its view_flags): saving allowed, shown at once
// without the options, the options' further items (show or play, save).
inline constexpr std::uint16_t DOWNLOAD_VIEW_SAVE = 1, DOWNLOAD_VIEW_AT_ONCE = 2, DOWNLOAD_VIEW_MORE = 4;
// Downloaded content is announced and offered to show, save or discard; it never plays by
// itself.
inline constexpr std::uint16_t DOWNLOAD_VIEW_OFFERED = DOWNLOAD_VIEW_SAVE | DOWNLOAD_VIEW_MORE;

struct DownloadRecord {
  std::uint16_t store_kind;  // where the content is stored: STORE_KIND_TONE or _PICTURE
  std::uint16_t type_code;
  std::uint16_t view_flags;  // DOWNLOAD_VIEW_
  std::uint8_t* data;
  std::uint16_t length;
  std::array<void*, DOWNLOAD_SPARE_POINTERS> spare;  // set by the content applications
  CodRecord* cod;
};

// The converted picture: eight 32-bit little-endian words, then the decoder's frames.
inline constexpr std::uint32_t PICTURE_HEADER_BYTES = 32;
inline constexpr std::uint32_t PICTURE_HEADER_MARK = 8;

// What the content path uses of the browser's decoders, the picture encoders and the
// hand-over to the applications; filled at start-up, doubles in tests.
struct DownloadServices {
  // GIF: the decoded frames' size (0: not a GIF), then the decoding into out.
  std::uint32_t (*gif_size)(const std::uint8_t* data, std::size_t length);
  bool (*gif_decode)(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t capacity,
                     std::uint32_t* width, std::uint32_t* height, std::uint32_t* info, std::uint32_t* frames);
  std::uint32_t (*wbmp_size)(const std::uint8_t* data, std::size_t length);
  bool (*wbmp_decode)(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t capacity,
                      std::uint32_t* width, std::uint32_t* height);
  // Re-encode the converted picture of the record as an operator logo or a picture message.
  bool (*logo_encode)(DownloadRecord* record);
  bool (*picture_message_encode)(DownloadRecord* record);
  // The record goes to the application of its type and is theirs from then on.
  void (*content_type_event_post)(DownloadRecord* record);
  void (*games_challenge_download)(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes,
                                   std::uint32_t length);
  void (*wap_screen_release)();
  // An MMI note (event 550) of kind with the language package's text.
  void (*note)(std::uintptr_t kind, std::uint16_t text);
};
// Unset entries refuse (decoders, encoders) or do nothing (the rest; the hand-over then
// frees the record).
DownloadServices& download_services();
void download_services_reset();

void content_received(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length);
// hand_over 1 passes a stored record on; 2 keeps it with the caller.
int content_store(DownloadRecord* record, std::uint32_t code, const std::uint8_t* bytes, std::uint32_t length,
                  int hand_over);
int cod_parse(DownloadRecord* record, const std::uint8_t* bytes, std::uint32_t length);
int cod_usage_of(const Ucs2Char* processing_type);
inline constexpr int COD_USAGE_OPERATOR_LOGO = 10;
inline constexpr int COD_USAGE_PICTURE_MESSAGE = 16;
// A new copy (phone heap) and its length with the terminator.
void cod_status_text(int code, char** out, std::uint32_t* out_length);
inline constexpr int COD_NEXT_BACK = 256, COD_NEXT_LOCAL = 257, COD_NEXT_ADDRESS = 258;
int cod_next_kind(const Ucs2Char* address);
int status_class(int value);
void download_record_free(DownloadRecord** record);
DownloadRecord* download_record_new();

const std::uint8_t* text_find(const std::uint8_t* bytes, const char* key, std::size_t length);
const std::uint8_t* text_after_key(const std::uint8_t* bytes, const char* key, std::size_t length);
char* text_copy(const std::uint8_t* bytes, std::size_t n);
