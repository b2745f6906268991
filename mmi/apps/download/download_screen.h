// The download screen (application 51): fetches the object a content descriptor names through
// the browser's protocol loader, stores it, reports the install status to the descriptor's
// notify address with a POST and hands the stored content to its view. UI task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "java/download/content_download.h"

inline constexpr std::uint16_t APPL_DOWNLOAD_SCREEN_ID = 51;
inline constexpr std::uint16_t MCD_EVENT_STEP = 6121;
inline constexpr std::uint16_t MCD_EVENT_RIGHT_KEY = 6134;
inline constexpr std::uint16_t MCD_EVENT_DONE = 6100;
enum McdStep : std::uintptr_t {
  MCD_STEP_FETCH = 1,
  MCD_STEP_REPORT = 3,
  MCD_STEP_REPORT_FAILURE = 4,
  MCD_STEP_END = 5,
  MCD_STEP_ANSWER = 6,
  MCD_STEP_END_PENDING = 7,
};
enum McdAnswer : std::uintptr_t { MCD_ANSWER_DATA = 1, MCD_ANSWER_ERROR = 2, MCD_ANSWER_DONE = 3 };
inline constexpr int MCD_STATUS_SUCCESS = 900, MCD_STATUS_FAILED = 923;
inline constexpr std::uint16_t MCD_TEXT_DOWNLOADING = 1006, MCD_TEXT_FAILED = 994;

// A loader answer (the second argument of step 6 with answer 1); the data block is the
// record's.
struct McdLoaderAnswer {
  std::uint16_t status;  // WSP-coded HTTP status
  std::uint16_t content_type;
  std::uint8_t* data;
  std::uint16_t length;
};

// The status report's request: the WSP Content-Type text/plain and the status text.
// Null when memory ran out. The caller frees it (post_data_free).
struct HttpRequest;
HttpRequest* mcd_status_request(int status);

struct McdScreenView {
  DownloadRecord* record;
  std::uintptr_t last_step;
  bool report_pending;
  bool busy;
  std::string posted;  // "posted = NN"
};
McdScreenView mcd_screen_view();

std::uint16_t mcd_download_appl(std::uint16_t code);
void download_screen_install();
void download_screen_reset();
