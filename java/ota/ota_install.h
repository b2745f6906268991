// Over-the-air installation: a downloaded descriptor (or archive) is checked, the user asked,
// the archive fetched and checked against the descriptor and the device, the suite stored
// and the outcome posted to the suite's install-notify address. One installation at a time.
// UI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "java/suite/suite_record.h"
#include "platform/lib/ucs2.h"

inline constexpr std::size_t OTA_JAD_MAX = 2047;
inline constexpr std::uint32_t OTA_JAR_MAX = 61440;
inline constexpr std::size_t OTA_SMS_CONFLICTS_MAX = 10;
inline constexpr std::uint32_t OTA_CONTENT_JAD = 259;

// Servers match these byte for byte.
inline constexpr const char* OTA_STATUS_SUCCESS = "900 Success";
inline constexpr const char* OTA_STATUS_NO_MEMORY = "901 Insufficient Memory";
inline constexpr const char* OTA_STATUS_CANCELLED = "902 User Cancelled";
inline constexpr const char* OTA_STATUS_SIZE_MISMATCH = "904 JAR size mismatch";
inline constexpr const char* OTA_STATUS_ATTRIBUTE_MISMATCH = "905 Attribute Mismatch";

// Note texts.
inline constexpr std::uint16_t OTA_NOTE_NOT_STORED = 182, OTA_NOTE_UNSUPPORTED = 183, OTA_NOTE_NO_UPDATE_MEMORY = 184,
                               OTA_NOTE_TOO_LARGE = 185, OTA_NOTE_INVALID = 186, OTA_NOTE_MISMATCH = 187,
                               OTA_NOTE_NO_NEWER = 213, OTA_TEXT_JAR_TITLE = 217;

// Events to the browser session.
inline constexpr std::uint16_t OTA_EVENT_QUESTION = 1997, OTA_EVENT_UPDATE_END = 1996;
inline constexpr std::uintptr_t OTA_ASK_INSTALL = 0, OTA_ASK_UPDATE = 1, OTA_ASK_MEMORY = 2, OTA_ASK_START = 4,
                                OTA_ASK_SMS_CONFLICTS = 5;

inline constexpr std::size_t OTA_JAR_TITLE_CHARS = 75;
// Goes with the archive fetch. The browser takes a copy of the address over, so the archive
// is recognised by its address's text when it comes back.
struct OtaJarRequest {
  std::array<Ucs2Char, OTA_JAR_TITLE_CHARS + 1> title;
  Ucs2Char* jar_address;  // zero-terminated, owned here
};

inline constexpr std::uint8_t OTA_POST_METHOD = 8;
struct OtaPostRecord {
  const std::uint8_t* headers;
  std::uint32_t headers_length;
  const std::uint8_t* body;
  std::uint32_t body_length;
  std::uint8_t method;
};

// What the installer uses of the browser, the browser session and the SMS push registry;
// filled at start-up, doubles in tests. Unset entries do nothing (sms_push_owner: no owner;
// free_space: the store's free space of "/PMM").
struct OtaServices {
  // BROWSER_OPEN_URL: fetch address (lent for the call: the browser gets a copy); the archive
  // comes back through ota_jar_received with an address of the same text.
  void (*open_url)(const Ucs2Char* address, OtaJarRequest* request);
  // BROWSER_HTTP_POST; the record and its bytes are only lent for the call.
  void (*http_post)(const Ucs2Char* address, const OtaPostRecord* post);
  // Events 1997 and 1996 with their arguments.
  void (*event)(std::uint16_t code, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
  void (*note)(std::uintptr_t kind, std::uint16_t text);
  // The suite ".jar" path and name that registered port; false when none did.
  bool (*sms_push_owner)(long port, std::u16string* owner_jar, std::u16string* owner_name);
  void (*push_reload)();
  std::uint32_t (*free_space)();
};
OtaServices& ota_services();
void ota_services_reset();

// Both own the bytes (phone heap) from the call on; the address stays the caller's.
void ota_jad_received(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length);
void ota_jar_received(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length);
void ota_install_confirmed();
void ota_update_confirmed();
void ota_continue();
void ota_notify(const Ucs2Char* address, const char* status);
bool ota_is_notify_reply(const Ucs2Char* address);
void ota_notify_forget();
const SuiteRecord* ota_record_get();
void ota_reset();
// The address an update of the suite options fetches; its descriptor is an update check.
void ota_update_url_set(const std::u16string& address);
void ota_open_page(const Ucs2Char* address);

// 1 no conflict; 0 with the other suites' names, each followed by "\n".
int sms_port_conflicts(const std::u16string& suite_jar_path, const std::string& descriptor, std::u16string* out);
// Resolves address against base (the descriptor's own address); false for a scheme other
// than "http:" and "https:" or a base that is not an absolute http(s) address.
bool url_resolve(const std::u16string& base, std::u16string* address);
// base up to (without) its last '/'; false without one.
bool url_base(const std::u16string& address, std::u16string* out);
// The manifest's configuration and profile: "CLDC-" and "MIDP-" versions up to 1.0.
bool ota_configuration_supported(const std::u16string& configuration, const std::u16string& profile);
