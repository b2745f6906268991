// What the result screen (application 79) tells the user: the note of a short result, of a
// long result by its kind and status, the confirmation of a plain acknowledgement, and the
// list-entry texts of the basic services. UI task only.
#pragma once

#include <cstdint>

#include "mmi/apps/ss/ss_request.h"

struct SsNote {
  std::uint8_t kind = 0;
  std::uint16_t text = 0;  // 0: no note
  bool close = false;      // the screen closes without a note
};

// The confirmation after a plain acknowledgement; text 0 for none.
SsNote ss_request_note(std::uint16_t code, std::uint8_t operation);
// The note of a short result (event 3033); `call_word` is UI word 77.
SsNote ss_short_result_note(const SsResult& result, std::uint16_t call_word);
// The note of a long result that is not a list (kinds 0, 1, 4, 5 and unknown ones).
SsNote ss_long_result_note(const SsLongResult& result);
// The text id of a basic service (text 1112 and others; 0 for an unlisted code, shown as "?").
std::uint16_t ss_service_text_id(std::uint8_t basic_service);
// The frame text a list entry is formatted into: 499 with flag bit 0 set, else 515.
inline std::uint16_t ss_service_frame_text(std::uint8_t flag) { return (flag & 1) ? 499 : 515; }
