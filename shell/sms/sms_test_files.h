// SMS test files: a test tool writes a file name into the port SMS_FILE_NAME and raises one of
// the structure ports; the port's handler reads an SMS driver structure from a labelled text
// file, traces every value and hands the structure to the SMS driver's indication as if the
// radio had produced it. Also the plain-text file turned into SMS, the repeat mode, the
// roaming toggle and the test cells of the function keys. Phone fiber thread (as interrupts).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Structure sizes.
inline constexpr std::size_t SMS_CB_MESSAGE_SIZE = 88;
inline constexpr std::size_t SMS_RECEIVE_ACK_SIZE = 174;
inline constexpr std::size_t SMS_RECEIVE_ERROR_SIZE = 5;
inline constexpr std::size_t SIMP_DOWNLOAD_STATUS_SIZE = 130;
inline constexpr std::size_t SMS_TEXTFILE_MAX = 1598;
inline constexpr std::size_t SMS_PARAM_INDICATORS = 10;
inline constexpr std::size_t SMS_TEST_FILE_NAME = 255;
inline constexpr std::size_t SMS_TEST_CELLS = 17;
inline constexpr std::size_t SMS_CELL_RECORD = 7;

// The labelled-value reader over a file's text. Every value follows a colon; what stands
// before it is a label and skipped. Each read traces the value with the given label; a
// failure traces its reason and returns false.
class SmsTestFileReader {
 public:
  explicit SmsTestFileReader(std::string text) : text_(std::move(text)) {}
  bool decimal(const char* label, int* out);
  bool bits(const char* label, std::uint8_t* out);
  bool hex(const char* label, std::uint8_t* out, std::size_t n);
  // At most max characters (after the escapes), the rest of the line.
  bool text(const char* label, std::size_t max, std::string* out);

 private:
  bool skip_to_colon();
  std::string text_;
  std::size_t pos_ = 0;
};

// Each reads one structure from text into block (zeroed by the caller, of the structure's
// size); false when the file does not hold it whole or a length does not fit its field.
bool sms_test_read_mt(SmsTestFileReader& in, std::uint8_t* block);
bool sms_test_read_cb(SmsTestFileReader& in, std::uint8_t* block);
bool sms_test_read_send_ack(SmsTestFileReader& in, std::uint8_t* block);
bool sms_test_read_send_error(SmsTestFileReader& in, std::uint8_t* block);
bool sms_test_read_receive_ack(SmsTestFileReader& in, std::uint8_t* block);
bool sms_test_read_receive_error(SmsTestFileReader& in, std::uint8_t* block);
bool sms_test_read_download_status(SmsTestFileReader& in, std::uint8_t* block);

// The port handlers, by their names in the hardware definitions.
void ui_function_key_31(std::uintptr_t);  // SMS_CB_MESSAGE_STR
void ui_function_key_32(std::uintptr_t);  // SMS_MT_STR
void ui_function_key_51(std::uintptr_t);  // SMS_READ_TEXTFILE
void ui_function_key_33(std::uintptr_t);  // SMS_SEND_ERROR_STR
void ui_function_key_34(std::uintptr_t);  // SMS_SEND_ACK_STR
void ui_function_key_49(std::uintptr_t);  // UI_SIMP_DOWNLOAD_STATUS_STR
void test_sms_indicate_mt_ack_ddi(std::uintptr_t);
void test_sms_indicate_mt_error_ddi(std::uintptr_t);
void test_sms_pp_reserve_ddi(std::uintptr_t);
void test_sms_pp_release_ddi(std::uintptr_t);
// Binds every handler above to its rows of the configuration record (before start-up); each
// then runs on the phone fiber thread through the kernel's interrupt call.
void sms_test_files_bind();

// A plain text (8-bit code page) as SMS: one record when it fits, else concatenated parts.
// Returns the number of records delivered.
std::size_t sms_test_text_deliver(const std::string& text);

// The phone's answer to a received SMS (the call server's hooks).
void sms_test_mt_acked();
void sms_test_mt_rejected();
// Function-key operations.
void sms_test_repeat_set(bool on);
void sms_test_roaming_toggle();
void ui_function_key_38();  // select the next test cell
void ui_function_key_39();  // report the selected cell
struct SmsTestCell {
  const char* name;
  std::array<std::uint8_t, SMS_CELL_RECORD> record;
};
const std::array<SmsTestCell, SMS_TEST_CELLS>& sms_test_cells();
std::size_t sms_test_cell_index();
bool sms_test_has_kept_copy();
// Tests: the process-wide state as at start.
void sms_test_files_reset();
