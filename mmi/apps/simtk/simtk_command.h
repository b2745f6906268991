// Proactive commands of the SIM application toolkit as the SIM sends them (GSM 11.14 BER-TLV)
// turned into command records, and the terminal responses going back. Every length is read
// against its record; nothing is read past it. Any thread; no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Command types (the command-details type byte).
inline constexpr std::uint8_t SIMTK_SETUP_CALL = 0x10;
inline constexpr std::uint8_t SIMTK_SEND_SS = 0x11;
inline constexpr std::uint8_t SIMTK_SEND_USSD = 0x12;
inline constexpr std::uint8_t SIMTK_SEND_SMS = 0x13;
inline constexpr std::uint8_t SIMTK_SEND_DTMF = 0x14;
inline constexpr std::uint8_t SIMTK_PLAY_TONE = 0x20;
inline constexpr std::uint8_t SIMTK_DISPLAY_TEXT = 0x21;
inline constexpr std::uint8_t SIMTK_GET_INKEY = 0x22;
inline constexpr std::uint8_t SIMTK_GET_INPUT = 0x23;
inline constexpr std::uint8_t SIMTK_SELECT_ITEM = 0x24;
inline constexpr std::uint8_t SIMTK_SETUP_MENU = 0x25;

// General results of a terminal response.
inline constexpr std::uint8_t SIMTK_OK = 0x00;
inline constexpr std::uint8_t SIMTK_SESSION_ENDED = 0x10;
inline constexpr std::uint8_t SIMTK_BACKWARD = 0x11;
inline constexpr std::uint8_t SIMTK_NO_RESPONSE = 0x12;
inline constexpr std::uint8_t SIMTK_HELP = 0x13;
inline constexpr std::uint8_t SIMTK_BUSY = 0x20;           // additional: 1 screen busy, 2 on call, 4 no service
inline constexpr std::uint8_t SIMTK_NETWORK_BUSY = 0x21;
inline constexpr std::uint8_t SIMTK_USER_REJECTED = 0x22;
inline constexpr std::uint8_t SIMTK_CONTROL_REFUSED = 0x25;
inline constexpr std::uint8_t SIMTK_BEYOND_CAPABILITY = 0x30;
inline constexpr std::uint8_t SIMTK_TYPE_UNKNOWN = 0x31;
inline constexpr std::uint8_t SIMTK_INCONSISTENT = 0x32;  // lengths or fields that do not fit
inline constexpr std::uint8_t SIMTK_SS_ERROR = 0x34;
inline constexpr std::uint8_t SIMTK_SMS_ERROR = 0x35;
inline constexpr std::uint8_t SIMTK_USSD_ERROR = 0x37;
inline constexpr std::uint8_t SIMTK_CONTROL_INTERACTION = 0x39;

// A proactive command is at most 255 bytes in its BER-TLV (one length byte, or 0x81 and one).
inline constexpr std::size_t SIMTK_COMMAND_BYTES = 255;
// One data object's value never passes the command.
inline constexpr std::size_t SIMTK_FIELD_BYTES = SIMTK_COMMAND_BYTES;
// The items a SET UP MENU or SELECT ITEM may offer: more than the lists take is beyond the
// handset (answered 0x30).
inline constexpr std::size_t SIMTK_ITEMS_MAX = 32;
// Packed digits of an address, an SS string or a DTMF string (the dialling number's form).
inline constexpr std::size_t SIMTK_BCD_BYTES = 120;

struct SimtkField {
  bool present = false;
  std::uint8_t length = 0;
  std::array<std::uint8_t, SIMTK_FIELD_BYTES> bytes{};
};
// A text string, a default text or a USSD string: its coding scheme and its data.
struct SimtkText {
  bool present = false;
  std::uint8_t dcs = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, SIMTK_FIELD_BYTES> bytes{};
};
// An address, an SS string or a DTMF string: type of number and packed digits.
struct SimtkNumber {
  bool present = false;
  std::uint8_t ton = 0;
  std::uint8_t length = 0;  // bytes of digits
  std::array<std::uint8_t, SIMTK_BCD_BYTES> bcd{};
};
struct SimtkItem {
  std::uint8_t id = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, SIMTK_FIELD_BYTES> text{};
};

// The command record: made by the decoder, owned by whoever runs the command (one at a time).
struct SimtkCommand {
  std::uint8_t number = 0;     // command number, echoed in the response
  std::uint8_t type = 0;
  std::uint8_t qualifier = 0;
  std::uint8_t destination = 0;  // device identity the command is for
  SimtkField alpha;              // alpha identifier (SIM alpha coding)
  SimtkText text;                // text string: the text or the prompt
  SimtkText default_text;
  SimtkText ussd;
  std::uint8_t min_length = 0, max_length = 0;
  bool response_length_present = false;
  bool tone_present = false;
  std::uint8_t tone = 0;
  bool duration_present = false;
  std::uint8_t duration_unit = 0, duration_value = 0;
  SimtkNumber address;  // dialling number or service centre
  SimtkNumber ss;
  SimtkNumber dtmf;
  SimtkField subaddress;
  SimtkField tpdu;
  bool item_id_present = false;
  std::uint8_t default_item = 0;
  std::uint8_t item_count = 0;
  std::array<SimtkItem, SIMTK_ITEMS_MAX> items{};
};

enum class SimtkDecode : std::uint8_t {
  ok,
  inconsistent,  // the header is whole, a field is not: answer 0x32
  beyond,        // more items than the handset shows: answer 0x30
  dropped,       // no command details can be read: no answer is possible
};

// Reads a proactive command (tag 0xD0) of n bytes into *out (which starts cleared).
SimtkDecode simtk_command_decode(const std::uint8_t* bytes, std::size_t n, SimtkCommand* out);

// SEND SMS: whether a TPDU's fields fit its length (validity-period form, destination length,
// user-data length for SMS-SUBMIT; destination and command data for SMS-COMMAND).
bool simtk_tpdu_consistent(const std::uint8_t* tpdu, std::size_t n);

// What a terminal response carries besides the command's details.
struct SimtkResponse {
  std::uint8_t result = 0;
  std::uint8_t additional_length = 0;  // 0 or 1 here, or the network's error bytes
  std::array<std::uint8_t, 4> additional{};
  bool item_present = false;
  std::uint8_t item = 0;
  bool text_present = false;
  std::uint8_t text_dcs = 0;
  std::uint8_t text_length = 0;
  std::array<std::uint8_t, SIMTK_FIELD_BYTES> text{};
};
// Writes the TERMINAL RESPONSE of command (details, device identities, result, then the item
// identifier or text string where given) into out; returns its length, 0 when it does not
// fit capacity.
std::size_t simtk_response_encode(const SimtkCommand& command, const SimtkResponse& response, std::uint8_t* out,
                                  std::size_t capacity);
