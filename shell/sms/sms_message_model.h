// The SMS tool's message: one received-side record of the deliver kind and the values the
// tool's pages show (addresses as text, flags, time stamp, coding, class, text, header
// elements), converted both ways through the GSM codecs; also the import of an SMS-SUBMIT
// PDU typed in as hexadecimal. UCS-2 text is kept most significant byte first, as in SMS
// files. UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/lib/sms_codec.h"

inline constexpr std::size_t UDH_ELEMENT_TYPES = 8;
inline constexpr std::size_t UDH_FIELDS_MAX = 4;
inline constexpr std::uint8_t UDH_UNKNOWN_TYPE = 255;
inline constexpr std::uint8_t UDH_TEXT_FORMATTING = 0x0A;  // the one element that may repeat

// A field's kind: one octet shown as decimal, two octets shown as decimal, one octet in hex.
enum UdhFieldKind : std::uint8_t { UDH_FIELD_OCTET = 1, UDH_FIELD_WORD = 2, UDH_FIELD_HEX = 5 };
struct UdhField {
  const char* label;
  std::uint8_t kind;
};
struct UdhElementType {
  std::uint8_t iei;
  const char* name;
  std::uint8_t fields;
  std::array<UdhField, UDH_FIELDS_MAX> field;
};
const std::array<UdhElementType, UDH_ELEMENT_TYPES>& udh_element_types();
// The row of an identifier; an unknown one gives a row with the identifier 255 and no fields.
UdhElementType udh_element_type_find(std::uint8_t iei);

struct UdhElement {
  UdhElementType type{};
  std::uint8_t id = 0;      // the element's identifier (kept for unknown types)
  std::uint8_t length = 0;  // data octets: the fields' sizes, or an unknown element's own
  std::array<std::uint16_t, UDH_FIELDS_MAX> value{};
  SmsUdhElement parsed{};             // an unknown element as read, written back unchanged
  std::vector<std::uint8_t> rest;     // its free data
  // A new element of a known type, fields 0.
  static UdhElement of_type(std::uint8_t iei);
  void set_type(std::uint8_t iei);  // the field values already entered stay
};

struct SmsDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class SmsMessageModel {
 public:
  enum Coding : std::uint8_t { CODING_7BIT = 0, CODING_8BIT = 1, CODING_UCS2 = 2 };
  static constexpr int ELEMENT_ADDED = 1, ELEMENT_EXISTS = -1, ELEMENT_NO_ROOM = -2;

  SmsMessageModel();

  void load(const std::uint8_t* record);
  void apply_flags();
  void apply_time_stamp();
  void apply_addresses();
  void save_copy() { saved_ = working_; }
  // Text to user data, or (from_bytes, or preserve binary set) user data to text.
  void rebuild(bool from_bytes);
  int element_add(const UdhElement* element);
  // Unlink the element at index, or give it new data; both recompute. Replace returns the
  // add's result and leaves the old data when it fails.
  void element_remove(std::size_t index);
  int element_replace(std::size_t index, const UdhElement& element);
  bool import_pdu(const std::string& hex);
  bool text_fits(const std::u16string& text) const;
  static bool address_check(const std::string& text);

  // What the pages show and edit.
  std::array<std::uint8_t, SMS_MAX_OCTETS> user_data{};  // the record's user data (the hex editor's bytes)
  bool preserve_binary = false;
  bool no_more_messages = true;
  std::string originator;
  bool reply_path = false;
  std::string service_centre;
  SmsDateTime date, time;
  bool status_report_request = false;
  bool user_data_header = false;
  std::uint8_t validity_format = 0;
  std::size_t header_size = 0;
  std::uint8_t user_data_length = 0;
  std::size_t text_length = 0;
  std::uint8_t coding = CODING_7BIT;
  std::uint8_t message_class = 2;
  std::u16string text;
  std::list<UdhElement> elements;

  const std::array<std::uint8_t, SMS_RECORD_SIZE>& working() const { return working_; }
  const std::array<std::uint8_t, SMS_RECORD_SIZE>& saved() const { return saved_; }

 private:
  void rebuild_from_bytes();
  void rebuild_from_text();
  void after_rebuild();
  std::uint8_t dcs() const { return static_cast<std::uint8_t>(message_class + (coding + 4) * 4); }
  std::size_t header_size_with(const UdhElement* extra) const;
  bool fits(std::size_t header_octets, std::size_t text_units) const;
  void recompute();

  std::array<std::uint8_t, SMS_RECORD_SIZE> working_{};
  std::array<std::uint8_t, SMS_RECORD_SIZE> saved_{};
};
