// The simulated SIM's memory: one 13,832-byte image that every SIM operation reads and
// writes in place, kept between runs in "sim_init.sd" in the working directory. Numbers in
// the image are little-endian; texts end with a zero byte inside their field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t SIM_IMAGE_SIZE = 13832;
using SimImage = std::array<std::uint8_t, SIM_IMAGE_SIZE>;

// Field offsets and record shapes.
namespace sim_field {
inline constexpr std::size_t ADN = 0x0000, ADN_RECORDS = 50, ADN_RECORD = 37, ADN_NAME = 16, ADN_NUMBER = 21;
inline constexpr std::size_t FDN = 0x073A, FDN_RECORDS = 20, FDN_RECORD = 54, FDN_NAME = 22, FDN_NUMBER = 32;
inline constexpr std::size_t INFO = 0x0B72, INFO_RECORDS = 20, INFO_RECORD = 63;
inline constexpr std::size_t CB = 0x105E, CB_ENTRIES = 32;
inline constexpr std::size_t RESERVED_10DE = 0x10DE;
inline constexpr std::size_t SMS_PARAMS = 0x10E0;  // PID, DCS, VP, destination (12), centre (12), alpha (16)
inline constexpr std::size_t MSISDN = 0x110C, MSISDN_RECORDS = 2, MSISDN_RECORD = 60;
inline constexpr std::size_t SMS = 0x1184, SMS_SLOTS = 30, SMS_SLOT = 255;
inline constexpr std::size_t PIN_COUNT = 0x2F66, PIN = 0x2F67, PIN2_COUNT = 0x2F70, PIN2 = 0x2F71;
inline constexpr std::size_t PUK_COUNT = 0x2F7A, PUK = 0x2F7B, PUK2_COUNT = 0x2F84, PUK2 = 0x2F85;
inline constexpr std::size_t CODE_FIELD = 9;  // a code of at most 8 characters and its end
inline constexpr std::size_t PIN_REQUEST = 0x2F8E, PIN_FUNCTIONS = 0x2F8F;
inline constexpr std::size_t CURRENCY = 0x2F90, PUCT = 0x2F94, ACM1 = 0x2F98, ACM2 = 0x2F9C, ACM_MAX = 0x2FA0;
inline constexpr std::size_t METER_VALUE = 0x2FA4, METER_MODE = 0x2FA6;
inline constexpr std::size_t LINE1_PROFILE = 0x2FA8, LINE2_PROFILE = 0x2FBC, LINE_SERVICES = 0x2FD0;
inline constexpr std::size_t SMS_STATUS = 0x2FD4;
inline constexpr std::size_t ZONE_TEXTS = 0x2FF6;  // three 30-byte texts
inline constexpr std::size_t MAILBOX = 0x306E, MAILBOX_RECORDS = 4, MAILBOX_RECORD = 38;
inline constexpr std::size_t RESERVED_3106 = 0x3106;
inline constexpr std::size_t SIZES = 0x3114, SIZES_LENGTH = 17;
inline constexpr std::size_t OPERATOR = 0x3125, OPERATOR_LENGTH = 25;
inline constexpr std::size_t UNIT_THRESHOLD = 0x313E, RESERVED_313F = 0x313F;
inline constexpr std::size_t WELCOME = 0x3143, WELCOME_LENGTH = 20;
inline constexpr std::size_t RESERVED_3157 = 0x3157;
inline constexpr std::size_t LINE_LOCK = 0x3194, CF_FLAGS = 0x3196, LINE_SELECT = 0x3198;
inline constexpr std::size_t IMSI = 0x319A, IMSI_COUNT = 10, IMSI_RECORD = 9;
inline constexpr std::size_t HPLMN = 0x31F4, PLMN_LIST = 0x31F7, PLMN_LIST_LENGTH = 252;
inline constexpr std::size_t RESERVED_32F3 = 0x32F3, RESERVED_32F3_LENGTH = 519;
inline constexpr std::size_t LANGUAGES = 0x34FA, RESERVED_34FC = 0x34FC, RESERVED_34FC_LENGTH = 206;
inline constexpr std::size_t ADN_INFO = 0x35CA, FDN_INFO = 0x35CE;
inline constexpr std::size_t ECC = 0x35D2, ECC_CODES = 5, ECC_CODE = 7;
inline constexpr std::size_t SPN = 0x35F5, SPN_LENGTH = 18;
}  // namespace sim_field

// The working image: all zero until the first sim_read. Phone fiber thread.
extern SimImage sim_image;

// The secret codes a new "sim_init.sd" is made with (the shell's settings). Start-up.
struct SimCodes {
  std::string pin = "0958";
  std::string pin2 = "0958";
  std::string puk = "90817263";
  std::string puk2 = "90817263";
};
void sim_default_codes_set(const SimCodes& codes);
// The built-in image with the codes set above.
SimImage sim_default_image();

// Where "sim_init.sd" lives (the emulator's working directory); until it is set, as in
// tests of other layers, the SIM lives in memory only. Start-up.
void sim_file_dir_set(const std::string& dir);
// Loads the image from "sim_init.sd", making the file from the
// default image when there is none. A file this process has read or written and that has
// not changed since is not read again, so changes not yet saved stay.
void sim_read();
// Saves the working image whole (a temporary file renamed over the old one); a failure
// leaves the old file as it was and is reported.
void sim_write();
// The exit's save: writes the working image only when it differs from what the file holds
// (or from the start's own tidying of it, sim_image_settled), so a run that changed nothing
// leaves the file as it was.
void sim_write_changed();
void sim_image_settled();

// Tests: the working image zeroed, the file and its state forgotten, the default codes restored.
void sim_image_reset();
// The file's full path.
std::string sim_file_path();

// Little-endian fields of the working image.
std::uint16_t sim_u16(std::size_t offset);
std::uint32_t sim_u32(std::size_t offset);
void sim_u16_set(std::size_t offset, std::uint16_t v);
void sim_u32_set(std::size_t offset, std::uint32_t v);
// Copies a text into a field of `width` bytes: at most width bytes of it, the rest zeroed.
void sim_text_set(std::size_t offset, std::size_t width, const char* text);
// The text of a field: up to its first zero byte or its width.
std::string sim_text(std::size_t offset, std::size_t width);
