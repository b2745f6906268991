/*
 * Holds the SIM codes while they are typed and sent, and turns code strings from the idle screen
 * into SIM requests. A query or a split string fills the three shared buffers, and a raised event
 * carries their addresses onward. sim_request_masked passes the request to the next target and
 * then wipes the buffers if it came from them. The rest chooses the notes for SIM results and
 * status values, and reads single settings out of a packed four-byte record.
 */
#include "mmi/apps/security/sim_codes.h"

#include <cstring>

#include "host/services/esim_trace.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/apps/security/security_code.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"

// Requests point into these buffers, so they must stay filled until the request is forwarded. The
// old buffer also takes a PIN to verify and the PUKs.
SimCodeBuffer code_buffer_old{};
SimCodeBuffer code_buffer_new{};
SimCodeBuffer code_buffer_verify{};

namespace {

constexpr std::uint8_t kQueryWindow = 70;
constexpr std::uint16_t kQueryEnded = 840;  // the OK key in a code query

struct StepRow {
  std::uint16_t step;
  SimCodeBuffer* buffer;
  std::uint16_t prompt;
  std::uint8_t softkeys_start;  // with CODE_QUERY_START
  std::uint8_t softkeys;
};
constexpr std::size_t kSteps = 10;
// One row for each query: where the digits go, the prompt text, and the softkeys with and without
// CODE_QUERY_START.
const std::array<StepRow, kSteps> kStepTable = {{
    {STEP_PIN, &code_buffer_old, 1170, 19, 74},
    {STEP_OLD_PIN, &code_buffer_old, 1124, 74, 74},
    {STEP_NEW_PIN, &code_buffer_new, 1081, 19, 74},
    {STEP_VERIFY_PIN, &code_buffer_verify, 1642, 19, 74},
    {STEP_PUK, &code_buffer_old, 1629, 75, 74},
    {STEP_PIN2, &code_buffer_old, 1171, 74, 74},
    {STEP_OLD_PIN2, &code_buffer_old, 1125, 74, 74},
    {STEP_NEW_PIN2, &code_buffer_new, 1082, 74, 74},
    {STEP_VERIFY_PIN2, &code_buffer_verify, 1643, 74, 74},
    {STEP_PUK2, &code_buffer_old, 1176, 74, 74},
}};

QueryDescriptor g_query{};
// The step opened last. It keeps its value after the query has closed.
std::uint16_t g_step = 0;
std::array<std::uint8_t, 4> g_features{};
SimRequestFn g_next = nullptr;

const StepRow* step_row(std::uint16_t step) {
  for (const StepRow& r : kStepTable)
    if (r.step == step) return &r;
  return nullptr;
}

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
std::uintptr_t ptr(SimCodeBuffer& b) { return reinterpret_cast<std::uintptr_t>(b.data()); }

// Copies at most max characters of [from, to) into buffer; false when more are there.
bool take(SimCodeBuffer& buffer, const char* from, const char* to, std::size_t max) {
  // Wiped before the length test, so a refused text leaves nothing of the previous code.
  code_wipe(buffer.data(), buffer.size());
  const auto n = static_cast<std::size_t>(to - from);
  if (n > max || n > SIM_CODE_MAX) return false;
  std::memcpy(buffer.data(), from, n);
  return true;
}

// The idle digits held a code string: nothing of it stays.
void idle_digits_wipe() {
  code_wipe(idle_digits.data(), idle_digits.size());
  idle_digits_clear();
}

}  // namespace

void sim_code_note(std::uint8_t kind, std::uint16_t text) {
  raise(EV_NOTE_SHOW, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

bool code_query_open(std::uint16_t step, std::uint8_t flags) {
  const StepRow* r = step_row(step);
  // An unknown step changes nothing: no signal, no wipe, and the query before it stays as it was.
  if (r == nullptr) return false;
  if ((flags & CODE_QUERY_ERROR) != 0) raise(EV_ERROR_SIGNAL);
  code_wipe(r->buffer->data(), r->buffer->size());
  g_query = {};
  g_query.max_length = SIM_CODE_MAX;
  g_query.window = kQueryWindow;
  g_query.accept_event = kQueryEnded;
  g_query.flags7 = QUERY_F7_MASKED | QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;  // no stars left behind
  g_query.flags8 = QUERY_F8_DIGITS_ONLY;
  g_query.prompt = text_ref(r->prompt);
  g_query.softkeys_empty = (flags & CODE_QUERY_START) != 0 ? r->softkeys_start : r->softkeys;
  g_step = step;
  // The step number doubles as the completion event, so the application can tell from the event
  // which code was entered.
  query_open_ex(r->buffer->data(), &g_query, step);
  return true;
}

SimCodeBuffer* code_query_buffer(std::uint16_t step) {
  const StepRow* r = step_row(step);
  return r != nullptr ? r->buffer : nullptr;
}
std::uint16_t code_query_step() { return g_step; }

void code_buffers_wipe() {
  code_wipe(code_buffer_old.data(), code_buffer_old.size());
  code_wipe(code_buffer_new.data(), code_buffer_new.size());
  code_wipe(code_buffer_verify.data(), code_buffer_verify.size());
}

std::uint8_t code_string_split(const char* text, std::size_t first_min, std::size_t first_max) {
  // The text must not lie in one of the three buffers, as they are wiped before it is read.
  code_buffers_wipe();
  const char* end = text + std::strlen(text);
  const char* star1 = std::strchr(text, '*');
  // A missing star counts as the end of the text, which leaves the fields after it empty.
  // "1111*2222*2222" has its stars at 4 and 9 and gives three fields of four digits; "1111" alone
  // gives an empty second field.
  if (star1 == nullptr) star1 = end;
  const char* second = star1 < end ? star1 + 1 : end;
  const char* star2 = std::strchr(second, '*');
  if (star2 == nullptr) star2 = end;
  const char* third = star2 < end ? star2 + 1 : end;
  const std::size_t first_n = static_cast<std::size_t>(star1 - text);
  const std::size_t second_n = static_cast<std::size_t>(star2 - second);
  if (!take(code_buffer_old, text, star1, first_max) || !take(code_buffer_new, second, star2, SIM_CODE_MAX) ||
      !take(code_buffer_verify, third, end, SIM_CODE_MAX)) {
    code_buffers_wipe();
    return 2;
  }
  // Tested before the comparison, so a wrong length is reported ahead of differing codes. The
  // third field needs no minimum of its own, because it has to equal the second.
  if (first_n < first_min || second_n < SIM_PIN_MIN) {
    code_buffers_wipe();
    return 2;
  }
  if (code_buffer_new != code_buffer_verify) {
    code_buffers_wipe();
    return 1;
  }
  return 0;
}

void code_string_handle(const char* text) {
  if (text == nullptr) return;
  std::size_t digits = 0, stars = 0, others = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') ++digits;
    else if (*p == '*') ++stars;
    else ++others;
  }
  // Digits alone are taken as a PIN to verify. With no other characters, text + digits is the end
  // of the string.
  if (others == 0 && stars == 0) {
    if (digits >= SIM_PIN_MIN && digits <= SIM_CODE_MAX) {
      take(code_buffer_old, text, text + digits, SIM_CODE_MAX);
      raise(EV_PIN_VERIFY, 1, ptr(code_buffer_old));
    } else {
      raise(EV_ERROR_SIGNAL);
    }
    return;
  }
  // Three stars belong to the prefix and two separate the codes, as in "**04*1111*2222*2222".
  if (others != 0 || stars != 5) {
    raise(EV_ERROR_SIGNAL);
    return;
  }
  struct Prefix {
    const char* text;
    std::size_t min, max;
    std::uint16_t event;
  };
  // The closing star is part of the prefix, so "**05*" does not match a string that starts with
  // "**052*". The PUK rows have equal limits, which allows one length only.
  constexpr Prefix kPrefixes[] = {
      {"**05*", SIM_PUK_LENGTH, SIM_PUK_LENGTH, EV_PIN_UNBLOCK},
      {"**04*", SIM_PIN_MIN, SIM_CODE_MAX, EV_PIN_CHANGE},
      {"**052*", SIM_PUK_LENGTH, SIM_PUK_LENGTH, EV_PIN2_UNBLOCK},
      {"**042*", SIM_PIN_MIN, SIM_CODE_MAX, EV_PIN2_CHANGE},
  };
  for (const Prefix& p : kPrefixes) {
    const std::size_t n = std::strlen(p.text);
    if (std::strncmp(text, p.text, n) != 0) continue;
    switch (code_string_split(text + n, p.min, p.max)) {
      case 0:
        // The buffers stay filled here because the event points to them. In the two error cases
        // the split has wiped them already, and the idle digits go as well.
        raise(p.event, 2, ptr(code_buffer_old), ptr(code_buffer_new));
        return;
      case 1:
        sim_code_note(NOTE_KIND_ERROR, TEXT_CODES_DIFFER);
        idle_digits_wipe();
        return;
      default:
        sim_code_note(NOTE_KIND_ERROR, TEXT_CODE_WRONG_LENGTH);
        idle_digits_wipe();
        return;
    }
  }
  raise(EV_ERROR_SIGNAL);
}

std::uint8_t sim_result_note_kind(std::uint8_t result) {
  struct Row {
    std::uint8_t result, kind;
  };
  constexpr Row kRows[] = {
      {0, 3},    {1, 1},    {100, 1},  {108, 1},  {109, 1},  {111, 1},  {130, 1},  {132, 1},  {133, 1},
      {134, 1},  {138, 1},  {139, 1},  {101, 4},  {102, 5},  {103, 6},  {104, 13}, {105, 7},  {106, 8},
      {107, 10}, {110, 9},  {114, 11}, {115, 12}, {116, 14}, {117, 15}, {128, 18}, {143, 16}, {144, 17},
  };
  for (const Row& r : kRows)
    if (r.result == result) return r.kind;
  // A result without a row is its own kind: 143 becomes 16, but 120 stays 120.
  return result;
}

// Returns the text shown, or 0 when the value has no note.
std::uint16_t sim_status_note_a(std::uint8_t value) {
  std::uint16_t text = 0;
  switch (value) {
    case 1: text = 1314; break;
    case 2: case 3: case 12: text = 1317; break;
    case 4: text = 1318; break;
    case 5: text = 1316; break;
    default: break;
  }
  if (text != 0) sim_code_note(NOTE_KIND_INFO, text);
  return text;
}

// The values are numbered differently from those of sim_status_note_a: text 1318 belongs to 11
// here and to 4 there.
std::uint16_t sim_status_note_b(std::uint8_t value) {
  std::uint16_t text = 0;
  switch (value) {
    case 3: text = 1317; break;
    case 6: text = 1315; break;
    case 7: text = 1319; break;
    case 11: text = 1318; break;
    default: break;
  }
  if (text != 0) sim_code_note(NOTE_KIND_INFO, text);
  return text;
}

// Unpacks one field of the record. With 0x40 in the second byte, key 19 gives 1 while keys 17 and
// 23 give 0. Unknown keys read as 0.
std::uint8_t ui_feature_get(unsigned key) {
  switch (key) {
    case 17: return g_features[1] >> 5 & 1;
    case 18: return g_features[0];
    case 19: return g_features[1] >> 6 & 1;
    case 20: return g_features[3] & 0x1F;
    case 23: return g_features[1] & 1;
    case 31: return g_features[2] >> 7 & 1;
    default: return 0;
  }
}

void ui_feature_record_copy(const std::uint8_t record[4]) { std::memcpy(g_features.data(), record, 4); }

// Takes over the record: it is freed after the copy, so the caller must not use it again. It must
// come from the os_mem allocator and hold at least four bytes.
void ui_feature_record_set(std::uint8_t* record) {
  if (record == nullptr) return;
  ui_feature_record_copy(record);
  os_mem_free(record);
}

void sim_request_forward_set(SimRequestFn next) { g_next = next; }

bool code_buffer_owned(const void* p) {
  for (const SimCodeBuffer* b : {&code_buffer_old, &code_buffer_new, &code_buffer_verify})
    if (p == b->data()) return true;
  return false;
}

void sim_request_masked(std::size_t request, std::uintptr_t a, std::uintptr_t b) {
  // The request's kind only: the digits never reach the trace.
  EsimTrace("SIM security request %u: ****\n", static_cast<unsigned>(EV_PIN_VERIFY + request));
  // Forwarding comes before the wipe, because the target reads the codes through these pointers. A
  // remote request points to its own copies, which are wiped when its answer arrives.
  if (g_next != nullptr) g_next(request, a, b);
  // The SIM has taken the codes (it answers at once): none stays in our buffers.
  if (code_buffer_owned(reinterpret_cast<const void*>(a)) || code_buffer_owned(reinterpret_cast<const void*>(b)))
    code_buffers_wipe();
}

void sim_codes_reset() {
  code_buffers_wipe();
  g_query = {};
  g_step = 0;
  g_features = {};
  g_next = nullptr;
}
