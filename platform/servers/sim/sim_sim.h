// The SIM simulation: security codes, records, call meters, SMS slots and parameters,
// answered at once from the working image inside the calling task. Most operations answer
// with an MMI event carrying a one-byte result. Phone fiber thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes.
enum SimResult : std::uint8_t {
  UI_SIM_INIT_NOT_OK = 0,
  UI_SIM_INIT_OK = 1,
  UI_SIM_PIN_VERIFY_OK = 100,
  UI_SIM_WRONG_OLD_PIN = 101,
  UI_SIM_PIN_DISABLED = 102,
  UI_SIM_BLOCKED = 103,
  UI_SIM_PERMANENTLY_BLOCKED = 104,
  UI_SIM_COMMUNICATION_ERROR = 105,
  UI_SIM_UPDATE_IMPOSSIBLE = 106,
  UI_SIM_NO_SECRET_CODE_IN_SIM = 107,
  UI_SIM_PIN_CHANGE_OK = 108,
  UI_SIM_PIN_DISABLE_OK = 109,
  UI_SIM_PIN_DISABLING_NOT_ALLOWED = 110,
  UI_SIM_PIN_ENABLE_OK = 111,
  UI_SIM_UNBLOCKING_OK = 112,
  UI_SIM_WRONG_UNBLOCKING_KEY = 113,
  UI_SIM_PIN_VERIFY_REQUIRED = 114,
  UI_SIM_PIN_REQUIRED = 115,
  UI_SIM_DISCONNECTED = 116,
  UI_SIM_REJECTED = 117,
  UI_SIM_INFO_INIT_OK = 124,
};
namespace sim_result {
inline constexpr std::uint8_t PB_READY = 119, PB_NOT_AVAILABLE = 121, RECORD_WRITTEN = 122, SMS_DELETED = 123,
                              SMS_READY = 125, PB_RECORD_READ = 127, ACM_INCREMENTED = 129, ACM_SET = 130,
                              ACM_MAX_SET = 132, PUCT_SET = 133, MSISDN_WRITTEN = 135, FDN_WRITTEN = 137,
                              FDN_ON = 138, FDN_OFF = 139, SMS_PARAMS_WRITTEN = 140, SMS_PARAMS_READ = 141,
                              MSISDN_READ = 145, SMS_LOCATION_INVALID = 147, SMS_READ = 149, SMS_FULL = 150,
                              SMS_STATUS_SET = 151, MAILBOX_READ = 153, FDN_READY = 157, ACM_OVERFLOW = 159,
                              INFO_LISTED = 168, INFO_READ = 170, INFO_ABSENT = 171, NUMBER_TOO_LONG = 173,
                              CB_EMPTY = 175, CB_READ = 176, FDN_RECORD_READ = 178, LIST_INDEX_INVALID = 179;
}

// PIN2 state (outside the image; 0 at every start).
enum SimPin2State : std::uint8_t {
  SIM_INFO_NO_PIN2 = 0,
  SIM_INFO_PIN2_VERIFY_REQUIRED = 1,
  SIM_INFO_PIN2_VERIFY_OK = 2,
  SIM_INFO_PIN2_BLOCKED = 3,
  SIM_INFO_PIN2_PERM_BLOCKED = 4,
};
extern std::uint8_t sim_pin2_state;

inline constexpr std::uint8_t SIM_PIN_TRIES = 3;
inline constexpr std::uint8_t SIM_PUK_TRIES = 10;
inline constexpr std::uint32_t SIM_ACM_LIMIT = 0xFFFFFF;  // a SIM call meter has three bytes

// What the simulation reaches outside the platform; filled in at start-up. Unset entries do
// nothing (no answers, no phonebook index).
struct SimHooks {
  // Posts an MMI event with count arguments to the UI task.
  void (*ui_event_post)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) =
      nullptr;
  // The PC test link's status note (kind, result).
  void (*pc_status_note)(std::uint8_t kind, std::uint8_t result) = nullptr;
  // The phonebook's SIM and fixed-dialling indexes: a record's name key (4 UCS-2 characters)
  // and number key (2 characters).
  void (*pb_sim_key_set)(std::size_t record, const std::uint16_t name[4], const char number[2]) = nullptr;
  void (*pb_fdn_key_set)(std::size_t record, const std::uint16_t name[4], const char number[2]) = nullptr;
  // The phonebook's SIM alpha decoder (to UCS-2, at most out_chars) and number normaliser.
  std::size_t (*sim_alpha_decode)(const std::uint8_t* field, std::size_t length, std::uint16_t* out,
                                  std::size_t out_chars) = nullptr;
  bool (*pb_number_normalize)(char* number) = nullptr;
  // The phonebook's current information-number level.
  std::uint8_t (*pb_info_level)() = nullptr;
  // The calls' elapsed-time lines, written with each meter increment.
  void (*call_timers_print)() = nullptr;
};
void sim_hooks_set(const SimHooks& hooks);

// Security codes; each posts its answer.
void sim_pin_verify_start(const char* pin);
void sim_pin_change_start(const char* old_pin, const char* new_pin);
void sim_pin_disable_start(const char* pin);
void sim_pin_enable_start(const char* pin);
void sim_unblock_start(const char* puk, const char* new_pin);
void sim_pin2_verify_start(const char* pin2);
void sim_pin2_change_start(const char* old_pin2, const char* new_pin2);
void sim_pin2_unblock_start(const char* puk2, const char* new_pin2);
void sim_reject();
// The start-up result (no answer; the caller passes it to ui_sim_init_status).
std::uint8_t sim_init_status_read();

// Records. Buffers are the caller's; the sizes are the fields' (name 16, number 22 or 30).
struct SimAdnRecord {
  std::uint16_t index;
  std::uint8_t name[16];
  char number[22];
};
std::uint8_t sim_adn_write(const SimAdnRecord& r);
std::uint8_t sim_adn_read(SimAdnRecord& r, bool with_number = true);
void sim_scm_init();
struct SimFdnRecord {
  std::uint16_t index;
  std::uint8_t name[16];
  char number[30];
};
std::uint8_t sim_fdn_write(const SimFdnRecord& r);
std::uint8_t sim_fdn_read(SimFdnRecord& r, bool with_number = true);
void sim_fdn_init();
bool sim_option_state_read(std::uint8_t* state);
void sim_option_on_start();
void sim_option_off_start();
struct SimTextPair {
  std::uint16_t index;
  char name[31];
  char number[31];
};
void sim_msisdn_read(SimTextPair& r);
void sim_msisdn_write(const SimTextPair& r);
void sim_mailbox_number_write(const SimTextPair& r);
void sim_mailbox_number_read(SimTextPair& r);
void sim_info_numbers_init();
struct SimInfoNumber {
  std::uint16_t entry;  // from 1
  std::uint8_t name_capacity;
  std::uint8_t name_length;
  char* name;
  std::uint8_t number_capacity;
  std::uint8_t number_length;
  char* number;
};
void sim_info_number_read(SimInfoNumber& r);
struct SimCbEntry {
  std::uint16_t entry;
  std::uint8_t params[2];
};
void sim_cb_entry_read(SimCbEntry& r);
// The entry handed over with event 5350 (the receiver releases it with os_mem_free).
struct SimNumberListEntry {
  std::uint8_t index;
  char name[12];
  std::uint8_t bcd_length;
  std::uint8_t bcd[11];
};
void sim_number_list_read(std::uint8_t index);
void sim_request_ack();

// Call meters.
void sim_acm_increment(std::uint8_t line, std::uint32_t units);
void sim_acm_write(std::uint8_t line, const std::uint32_t* value);
void sim_acm_max_write(const std::uint32_t* value);
void sim_puct_write(const std::uint32_t* words);

// SMS slots (locations 1-30) and parameters; records are the 255-byte slot form.
inline constexpr std::size_t SIM_SMS_RECORD = 255;
void sim_sms_write(const std::uint8_t* record);
void sim_sms_read(std::uint8_t location);
void sim_sms_delete(std::uint8_t location);
void sim_sms_status_set(std::uint8_t location, std::uint8_t status);
void sim_sms_init();
inline constexpr std::size_t SIM_SMS_PARAMS_RECORD = 46;
void sim_sms_params_read(std::uint8_t* record);
void sim_sms_params_write(const std::uint8_t* record);

// Answers the simulation actions send.
void ui_sim_init_status(std::uint8_t result);
void ui_sim_scm_init_status(std::uint8_t result);
void ui_sim_fdn_init_status(std::uint8_t result);
void ui_sim_info_init_status(std::uint8_t result);
void ui_sim_removed_indication();
void ui_sim_error(std::uint8_t result);
void ui_second_sim_removed();

// Tests: the PIN2 state, the count and the hooks back to their start.
void sim_sim_reset();
