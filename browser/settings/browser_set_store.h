// The browser's five connection sets in persistent memory: the records of PMM groups 6 to
// 10, the accessors over them, the rules that turn set 255 into the active set and profile
// 255 into a set's current session mode, the factory sets and the settings lock.
//
// Every record is stored behind one type byte (3) that readers skip and writers add.
// Numbers are little-endian. A text id is a record number of group 10.
//
// Every call answers a PMM result byte (0 = success). Phone tasks (fiber thread); the host's
// browser manager calls them from its packet thread, where the PMM's semaphore serialises
// them against the tasks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"
#include "platform/pmm/pmm_groups.h"

inline constexpr std::uint8_t BROWSER_SET_GROUP_INDEX = 6;
inline constexpr std::uint8_t BROWSER_SET_GROUP_SETS = 7;
inline constexpr std::uint8_t BROWSER_SET_GROUP_BEARERS = 8;
inline constexpr std::uint8_t BROWSER_SET_GROUP_FIELDS = 9;
inline constexpr std::uint8_t BROWSER_SET_GROUP_TEXTS = 10;
inline constexpr std::uint8_t BROWSER_SET_RECORD_TYPE = 3;

inline constexpr std::uint8_t BROWSER_SET_COUNT = 5;
inline constexpr std::uint8_t BROWSER_SET_PROFILES = 2;
inline constexpr std::uint8_t BROWSER_SET_ACTIVE = 255;       // a set number: the active set
inline constexpr std::uint8_t BROWSER_SET_PROFILE_MODE = 255;  // a profile: the set's session mode
// Parameter records: three kinds per profile in 0..29, USSD in 30..39; kind 4 is never made.
inline constexpr std::uint16_t BROWSER_SET_FIELD_RECORDS = 40;
inline constexpr std::uint8_t BROWSER_SET_KIND_0 = 0;
inline constexpr std::uint8_t BROWSER_SET_KIND_CSD = 1;
inline constexpr std::uint8_t BROWSER_SET_KIND_2 = 2;
inline constexpr std::uint8_t BROWSER_SET_KIND_USSD = 3;
inline constexpr std::size_t BROWSER_SET_FIELD_MAX_BYTES = 12;

inline constexpr std::uint8_t BROWSER_BEARER_CSD = 1;
inline constexpr std::uint8_t BROWSER_BEARER_USSD = 3;

// Character limits of the texts.
inline constexpr std::uint16_t BROWSER_SET_HOME_MAX = 100;
inline constexpr std::uint16_t BROWSER_SET_NAME_MAX = 20;
inline constexpr std::uint16_t BROWSER_SET_KIND0_FIRST_MAX = 20;
inline constexpr std::uint16_t BROWSER_SET_KIND0_SECOND_MAX = 21;
inline constexpr std::uint16_t BROWSER_SET_IP_MAX = 20;
inline constexpr std::uint16_t BROWSER_SET_DIAL_MAX = 21;
inline constexpr std::uint16_t BROWSER_SET_USER_MAX = 32;
inline constexpr std::uint16_t BROWSER_SET_PASSWORD_MAX = 20;
inline constexpr std::uint16_t BROWSER_SET_USSD_NUMBER_MAX = 21;
inline constexpr std::uint16_t BROWSER_SET_USSD_IP_MAX = 20;
inline constexpr std::uint16_t BROWSER_SET_USSD_CODE_MAX = 10;

// Group 6, record 0.
struct BrowserSetIndex {
  std::uint8_t changed = 0;
  std::uint8_t active = 0;
};
inline constexpr std::size_t BROWSER_SET_INDEX_BYTES = 2;

// Group 7, record = set.
struct ConnectionSetRecord {
  std::uint8_t session_mode = 0;  // 0 connectionless, 1 connection-oriented
  std::uint8_t defined = 0;
  std::uint16_t home_page_id = 0;
  std::uint16_t name_id = 0;
  std::uint8_t security = 0;  // 1 WTLS
};
inline constexpr std::size_t BROWSER_SET_RECORD_BYTES = 8;

// Group 8, record = 2 * set + profile.
struct BearerRecord {
  std::uint8_t fresh = 0;  // 1 once the WSP layer has opened a session with the profile
  std::uint8_t bearer_type = 0;
};
inline constexpr std::size_t BROWSER_SET_BEARER_BYTES = 2;

// Group 9, kind 0.
struct Kind0Settings {
  std::uint16_t first_id = 0;   // at most 20 characters
  std::uint16_t second_id = 0;  // at most 21 characters
};

// Group 9, kind 1: the GSM data call.
struct CsdSettings {
  std::uint8_t authentication = 0;  // 0 PAP, 1 CHAP
  std::uint8_t call_type = 0;       // 0 analogue, 1 ISDN
  std::uint8_t speed = 0;           // 0 automatic
  std::uint8_t option = 1;
  std::uint16_t ip_id = 0;
  std::uint16_t dial_id = 0;
  std::uint16_t user_id = 0;
  std::uint16_t password_id = 0;
};

// Group 9, kind 3: USSD.
struct UssdSettings {
  std::uint8_t number_type = 0;  // 0 phone number, 1 IPv4 address
  std::uint16_t number_id = 0;
  std::uint16_t ip_id = 0;
  std::uint16_t code_id = 0;
};

// One profile of the constant record a set is (re)written from. Null texts are empty.
struct ConnectionProfileDefaults {
  std::uint8_t fresh = 0;
  std::uint8_t bearer_type = BROWSER_BEARER_CSD;
  const char* kind0_first = nullptr;
  const char* kind0_second = nullptr;
  std::uint8_t authentication = 0, call_type = 0, speed = 0, option = 1;
  const char* ip = nullptr;
  const char* dial = nullptr;
  const char* user = nullptr;
  const char* password = nullptr;
  std::uint8_t ussd_type = 0;
  const char* ussd_number = nullptr;
  const char* ussd_ip = nullptr;
  const char* ussd_code = nullptr;
};
struct ConnectionSetDefaults {
  std::uint8_t session_mode = 1;
  std::uint8_t defined = 1;
  const char* home_page = nullptr;
  const char* name = nullptr;
  ConnectionProfileDefaults profile[BROWSER_SET_PROFILES];
  std::uint8_t security = 0;
};

// The factory sets, written in order at the first start; set 0 becomes active.
const ConnectionSetDefaults& browser_set_factory(std::uint8_t set);

// Raw records: `length` bytes from `offset`, both counted after the type byte.
PmmResult browser_set_rec_read(std::uint8_t group, std::uint16_t record, std::uint32_t offset, std::uint32_t length,
                               std::uint8_t* out);
// Adds the type byte; the data stays the caller's.
PmmResult browser_set_rec_write(std::uint8_t group, std::uint16_t record, const std::uint8_t* data, std::uint32_t length);
PmmResult browser_set_rec_add(std::uint8_t group, const std::uint8_t* data, std::uint32_t length, std::uint16_t* record);

PmmResult browser_set_index_read(BrowserSetIndex* out);
PmmResult browser_set_index_write(const BrowserSetIndex& index);
PmmResult browser_set_active_get(std::uint8_t* set);
// By number (0..4).
PmmResult browser_set_read(ConnectionSetRecord* out, std::uint8_t set);
PmmResult browser_set_write(const ConnectionSetRecord& record, std::uint8_t set);
// The same with set 255 = the active set.
PmmResult browser_set_get(ConnectionSetRecord* out, std::uint8_t set);
PmmResult browser_set_put(const ConnectionSetRecord& record, std::uint8_t set);
PmmResult browser_set_session_mode_of(std::uint8_t set, std::uint8_t* mode);
PmmResult browser_set_security_of(std::uint8_t set, std::uint8_t* security);

PmmResult browser_set_bearer_read_at(BearerRecord* out, std::uint16_t record);
PmmResult browser_set_bearer_write_at(const BearerRecord& record, std::uint16_t n);
// With set 255 and profile 255.
PmmResult browser_set_bearer_read(BearerRecord* out, std::uint8_t set, std::uint8_t profile);
PmmResult browser_set_bearer_write(const BearerRecord& record, std::uint8_t set, std::uint8_t profile);
PmmResult browser_set_bearer_type_get(std::uint8_t set, std::uint8_t profile, std::uint8_t* type);
// Resolves set 255 and profile 255 into numbers.
PmmResult browser_set_resolve(std::uint8_t* set, std::uint8_t* profile);

std::uint16_t browser_set_field_index(std::uint8_t set, std::uint8_t profile, std::uint8_t kind);
std::uint8_t browser_set_field_kind(std::uint16_t record);
std::uint8_t browser_set_field_size(std::uint8_t kind);
// Parameter records as bytes (the size of their kind, at most 12).
PmmResult browser_set_field_read_at(std::uint8_t out[BROWSER_SET_FIELD_MAX_BYTES], std::uint16_t record);
PmmResult browser_set_field_write_at(const std::uint8_t* data, std::uint16_t record);
PmmResult browser_set_field_read(std::uint8_t out[BROWSER_SET_FIELD_MAX_BYTES], std::uint8_t set, std::uint8_t profile,
                                 std::uint8_t kind);
PmmResult browser_set_field_write(const std::uint8_t* data, std::uint8_t set, std::uint8_t profile, std::uint8_t kind);
// Typed views of the parameter records.
PmmResult browser_set_csd_read(CsdSettings* out, std::uint8_t set, std::uint8_t profile);
PmmResult browser_set_csd_write(const CsdSettings& csd, std::uint8_t set, std::uint8_t profile);
PmmResult browser_set_ussd_read(UssdSettings* out, std::uint8_t set, std::uint8_t profile);
PmmResult browser_set_kind0_read(Kind0Settings* out, std::uint8_t set, std::uint8_t profile);

// Texts. Readers answer a new phone-heap string in *out on every path (empty on an error);
// the caller frees it.
PmmResult browser_set_text_read(Ucs2Char** out, std::uint16_t id);
// 8-bit: the copy ends at the first character of 128 or more.
PmmResult browser_set_text_read_narrow(char** out, std::uint16_t id);
// At most max characters of the text are stored; the text stays the caller's.
PmmResult browser_set_text_write(const Ucs2Char* text, std::uint16_t id, std::uint16_t max);
PmmResult browser_set_text_add(const Ucs2Char* text, std::uint16_t* id, std::uint16_t max);
// Takes over the phone-heap string and frees it.
PmmResult browser_set_text_write_narrow(char* text, std::uint16_t id, std::uint16_t max);
// Copies (null = empty); the text stays the caller's.
PmmResult browser_set_text_write_const(const char* text, std::uint16_t id, std::uint16_t max);

// At start-up: writes the factory sets when group 10 holds no record, then frees the lock.
PmmResult browser_set_ensure();
// Clears group 10 and writes every record and the factory sets anew (new text ids).
PmmResult browser_set_restore_defaults();
// One set from a defaults record, into its existing text records.
PmmResult browser_set_write_set(std::uint8_t set, const ConnectionSetDefaults& defaults);

// The one settings lock: 1 when it was free and is now held, 0 when it is held already.
std::uint8_t browser_set_lock();
void browser_set_unlock();
