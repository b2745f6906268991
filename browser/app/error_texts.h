// The texts of the browser's load and navigation failures: four lookups from a failure code to
// a text reference of the language package, or to a formatted inline text for a code that no
// row names. A result stays valid until the next lookup. UI task only.
#pragma once

#include <cstdint>

// {4, id high, id low} or {4, 255, UCS-2 text}.
const std::uint8_t* wae_error_text(std::uint32_t code);
const std::uint8_t* http_status_text(std::uint8_t status);
const std::uint8_t* abort_reason_text(std::uint8_t reason);
const std::uint8_t* error_ind_text(std::uint8_t cls, std::uint8_t code);

// The id of a text reference, or 0 for an inline text.
std::uint16_t text_ref_id(const std::uint8_t* ref);
