/*
 * Checks the mapping from results to notes with tables of literal rows, without hooks or a
 * fixture. Each long row builds a result through long_result, each short row fills an SsResult,
 * and the returned SsNote is compared field by field. The service texts and frame texts are
 * checked by direct calls. Nothing is carried from one row to the next, so rows can be added or
 * reordered freely.
 */
#include "mmi/apps/ss/ss_notes.h"

#include <gtest/gtest.h>

namespace {

// Status and count default to 0, so acknowledgement rows name only code, operation and kind. Count
// matters to the status-with-value rows: code 31 with status 4 gives text 628 for count 1 and 629
// for count 2.
SsLongResult long_result(std::uint16_t code, std::uint8_t operation, std::uint8_t kind, std::uint8_t status = 0,
                         std::uint8_t count = 0) {
  SsLongResult r;
  r.code = code;
  r.operation = operation;
  r.kind = kind;
  r.status = status;
  r.count = count;
  return r;
}

// An expected {0, 0} leaves close false, meaning no note and a screen that stays, while {0, 0,
// true} demands that the screen closes. The last row uses kind 9 to pin the note for an unknown
// kind.
TEST(SsNotes, LongResultNotes) {
  const struct {
    SsLongResult result;
    SsNote note;
  } rows[] = {
      // call waiting status
      {long_result(43, SS_INTERROGATE, SS_LONG_STATUS, 5), {3, 572}},
      {long_result(43, SS_INTERROGATE, SS_LONG_STATUS, 4), {3, 575}},
      {long_result(43, SS_INTERROGATE, SS_LONG_STATUS, 1), {3, 1112}},
      // a provided status for a code outside the table closes the screen
      {long_result(330, SS_INTERROGATE, SS_LONG_STATUS, 4), {0, 0, true}},
      {long_result(21, SS_INTERROGATE, SS_LONG_STATUS, 7), {3, 725}},
      {long_result(61, SS_INTERROGATE, SS_LONG_STATUS, 6), {3, 730}},
      {long_result(67, SS_INTERROGATE, SS_LONG_STATUS, 5), {3, 1112}},
      {long_result(33, SS_INTERROGATE, SS_LONG_STATUS, 5), {3, 485}},
      {long_result(331, SS_INTERROGATE, SS_LONG_STATUS, 4), {3, 1112}},
      {long_result(30, SS_INTERROGATE, SS_LONG_STATUS, 4), {3, 625}},
      {long_result(31, SS_INTERROGATE, SS_LONG_STATUS, 0), {3, 629}},
      {long_result(76, SS_INTERROGATE, SS_LONG_STATUS, 0), {3, 637}},
      {long_result(77, SS_INTERROGATE, SS_LONG_STATUS, 4), {3, 638}},
      // plain acknowledgements confirm by group and operation
      {long_result(21, SS_REGISTER, SS_LONG_ACK), {3, 734}},
      {long_result(2, SS_ERASE, SS_LONG_ACK), {3, 728}},
      {long_result(62, SS_ACTIVATE, SS_LONG_ACK), {3, 724}},
      {long_result(4, SS_DEACTIVATE, SS_LONG_ACK), {3, 729}},
      {long_result(33, SS_ACTIVATE, SS_LONG_ACK), {3, 484}},
      {long_result(353, SS_DEACTIVATE, SS_LONG_ACK), {3, 486}},
      {long_result(43, SS_ACTIVATE, SS_LONG_ACK), {3, 571}},
      {long_result(43, SS_DEACTIVATE, SS_LONG_ACK), {3, 573}},
      {long_result(43, SS_REGISTER, SS_LONG_ACK), {0, 0}},
      {long_result(330, SS_REGISTER_PASSWORD, SS_LONG_ACK), {37, 1159}},
      {long_result(30, SS_ACTIVATE, SS_LONG_ACK), {0, 0}},
      {long_result(21, SS_INTERROGATE, SS_LONG_ACK), {0, 0}},
      {long_result(31, SS_INTERROGATE, SS_LONG_STATUS_VALUE, 4, 1), {3, 628}},
      {long_result(31, SS_INTERROGATE, SS_LONG_STATUS_VALUE, 4, 2), {3, 629}},
      {long_result(31, SS_INTERROGATE, SS_LONG_DATA), {37, 1159}},
      {long_result(31, SS_INTERROGATE, 9), {3, 1549}},
  };
  for (const auto& row : rows) {
    // The label holds neither kind nor count, so the two status 4 rows of code 31 print the same
    // one.
    SCOPED_TRACE(std::to_string(row.result.code) + " op " + std::to_string(row.result.operation) + " status " +
                 std::to_string(row.result.status));
    const SsNote n = ss_long_result_note(row.result);
    EXPECT_EQ(n.kind, row.note.kind);
    EXPECT_EQ(n.text, row.note.text);
    EXPECT_EQ(n.close, row.note.close);
  }
}

// The two error rows differ only in their value, 38 against 12, and so pin that the value selects
// between texts 1160 and 1116.
TEST(SsNotes, ShortResultNotes) {
  const struct {
    std::uint8_t code, value;
    std::uint16_t call_word;
    std::uint8_t kind;
    std::uint16_t text;
  } rows[] = {
      {SS_RESULT_VALUE, 0, 0, 0, 1160},   {SS_RESULT_ERROR, 38, 0, 0, 1160}, {SS_RESULT_ERROR, 12, 0, 0, 1116},
      {SS_RESULT_BUSY, 0, 0, 0, 1116},    {SS_RESULT_TIMEOUT, 0, 0, 0, 1116}, {SS_RESULT_5069, 0, 0, 13, 1229},
      {SS_RESULT_5066, 0, 1, 0, 1116},    {SS_RESULT_5068, 0, 0, 0, 1109},   {SS_RESULT_USSD_ENDED, 0, 0, 0, 1109},
  };
  for (const auto& row : rows) {
    SsResult r;
    r.code = row.code;
    r.value[0] = row.value;
    const SsNote n = ss_short_result_note(r, row.call_word);
    // The cast makes a failure print the code as a number, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(n.kind, row.kind) << int(row.code);
    EXPECT_EQ(n.text, row.text) << int(row.code);
  }
}

TEST(SsNotes, ServiceTexts) {
  EXPECT_EQ(ss_service_text_id(0), 500);
  EXPECT_EQ(ss_service_text_id(11), 502);
  EXPECT_EQ(ss_service_text_id(89), 514);
  EXPECT_EQ(ss_service_text_id(254), 1112);
  EXPECT_EQ(ss_service_text_id(17), 0);  // shown as "?"
  EXPECT_EQ(ss_service_frame_text(1), 499);
  // Flag 4 has bit 0 clear, so other set bits must not select text 499.
  EXPECT_EQ(ss_service_frame_text(4), 515);
}

}  // namespace
