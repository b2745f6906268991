// The operator shown in idle: the stored logo when it belongs to the network, else a name
// from the SIM, the network, the language package's network table or, at last, the network
// code in digits. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

// Where a name came from.
enum OperatorNameKind : std::uint8_t {
  OPERATOR_NAME_CODE = 0,   // the country code (or MCC digits) and the MNC digits
  OPERATOR_NAME_8BIT = 1,   // the package's 8-bit name
  OPERATOR_NAME_SHORT = 2,  // the package's short UCS-2 name
  OPERATOR_NAME_SIM = 3,
  OPERATOR_NAME_NETWORK = 4,
};

inline constexpr std::size_t OPERATOR_SIM_NAME_CHARS = 12;
inline constexpr std::size_t OPERATOR_NAME_MAX_CHARS = 24;
inline constexpr std::uint8_t OPERATOR_SHORT_NAME_MODES = 0x56;  // display-mode bits that take the short name

// The record kind of the package's network table, in chunks tagged "PLMN".
inline constexpr std::uint32_t OPERATOR_TABLE_KIND = 0x434E5452;  // "CNTR"

// What the name search reads of other modules; unset: no network names, display mode 0.
struct OperatorNameHooks {
  // The network server's name for the PLMN into out (UCS-2, at most max characters and
  // the end); false when it has none.
  bool (*network_name)(const std::uint8_t plmn[3], Ucs2Char* out, std::size_t max) = nullptr;
  std::uint8_t (*display_mode)() = nullptr;
};
void operator_name_hooks_set(const OperatorNameHooks& hooks);

// One "CNTR" record's data (after the record head): the name for plmn into out (at least
// OPERATOR_NAME_MAX_CHARS + 1 characters). Returns false when the record is for another
// country or is malformed; with an entry for the MNC the kind is 1 or 2, else 0 and out
// holds the country code.
bool operator_table_record_name(const std::uint8_t* data, std::size_t length, const std::uint8_t plmn[3],
                                std::uint8_t display_mode, Ucs2Char* out, std::uint8_t* kind);

// A new UCS-2 text from the phone heap (the caller frees it); null only when the heap refuses.
Ucs2Char* operator_name_get(const std::uint8_t plmn[3], std::uint8_t* kind);
