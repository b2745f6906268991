// The SIM's codes as the user types them: the code buffers, the code strings typed in idle
// ("**04*", "**042*", "**05*", "**052*"), the code queries, the SIM result note kinds and
// status notes, and the phone feature record. UI task only.
//
// The buffers are wiped as soon as the SIM has taken a request, when its answer comes, when a
// query is left and when an emergency number is dialled; no code is ever traced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SIM_CODE_MAX = 8;
using SimCodeBuffer = std::array<std::uint8_t, SIM_CODE_MAX + 1>;
extern SimCodeBuffer code_buffer_old;     // PIN, PIN2, PUK or PUK2
extern SimCodeBuffer code_buffer_new;     // the new PIN or PIN2
extern SimCodeBuffer code_buffer_verify;  // the new code typed again

inline constexpr std::size_t SIM_PIN_MIN = 4;
inline constexpr std::size_t SIM_PUK_LENGTH = 8;

// Events.
inline constexpr std::uint16_t EV_ERROR_SIGNAL = 410;
inline constexpr std::uint16_t EV_NOTE_SHOW = 550;
inline constexpr std::uint16_t EV_CODE_STRING = 2900;
inline constexpr std::uint16_t EV_PIN_VERIFY = 5500, EV_PIN_CHANGE = 5501, EV_PIN_OFF = 5502, EV_PIN_ON = 5503,
                               EV_PIN_UNBLOCK = 5504, EV_SIM_REJECT = 5505, EV_PIN2_VERIFY = 5506,
                               EV_PIN2_CHANGE = 5507, EV_PIN2_UNBLOCK = 5508;
inline constexpr std::uint16_t EV_ANSWER_PIN_VERIFY = 5040, EV_ANSWER_PIN_CHANGE = 5041, EV_ANSWER_PIN_OFF = 5042,
                               EV_ANSWER_PIN_ON = 5043, EV_ANSWER_UNBLOCK = 5044, EV_ANSWER_SIM_INIT = 5045,
                               EV_ANSWER_PIN2_VERIFY = 5112, EV_ANSWER_PIN2_CHANGE = 5113,
                               EV_ANSWER_PIN2_UNBLOCK = 5114;
// Code query steps: each is the event its query posts when ended.
inline constexpr std::uint16_t STEP_PIN = 2901, STEP_OLD_PIN = 2902, STEP_NEW_PIN = 2903, STEP_VERIFY_PIN = 2904,
                               STEP_PUK = 2905, STEP_PIN2 = 2909, STEP_OLD_PIN2 = 2910, STEP_NEW_PIN2 = 2911,
                               STEP_VERIFY_PIN2 = 2912, STEP_PUK2 = 2913;
inline constexpr std::uint16_t STEP_LEFT = 2908;  // a code query left without a code

// Texts.
inline constexpr std::uint16_t TEXT_CODE_WRONG_LENGTH = 633, TEXT_CODES_DIFFER = 634;
inline constexpr std::uint8_t NOTE_KIND_ERROR = 0, NOTE_KIND_INFO = 3;

// Flags of code_query_open.
inline constexpr std::uint8_t CODE_QUERY_ERROR = 1 << 0;  // the error signal first
inline constexpr std::uint8_t CODE_QUERY_START = 1 << 1;  // the PIN request's softkeys

// Shows a note of the kind with a text by id.
void sim_code_note(std::uint8_t kind, std::uint16_t text);
// Opens the one code query for a step: its buffer, prompt and softkeys from the step table,
// digits only, shown as '*'. False for an unknown step.
bool code_query_open(std::uint16_t step, std::uint8_t flags);
// The buffer a step's query fills (null for an unknown step).
SimCodeBuffer* code_query_buffer(std::uint16_t step);
std::uint16_t code_query_step();
// Zero-fills the three buffers.
void code_buffers_wipe();

// 0 codes fit, 1 the new codes differ, 2 a code has a wrong length. The three codes go to the
// old, new and verify buffers.
std::uint8_t code_string_split(const char* text, std::size_t first_min, std::size_t first_max);
// A typed code string: raises its SIM request, a note, or the error signal.
void code_string_handle(const char* text);

std::uint8_t sim_result_note_kind(std::uint8_t result);
// The status notes of events 5190 and 5191: the text shown (note kind 3), 0 for none.
std::uint16_t sim_status_note_a(std::uint8_t value);
std::uint16_t sim_status_note_b(std::uint8_t value);

std::uint8_t ui_feature_get(unsigned key);
// Copies the 4 bytes and releases the block with os_mem_free (a null block is ignored).
void ui_feature_record_set(std::uint8_t* record);
void ui_feature_record_copy(const std::uint8_t record[4]);

// The router's SIM requests with the digits masked in the trace and the buffers wiped after
// the SIM took them; next is the request call it stands in front of.
using SimRequestFn = void (*)(std::size_t request, std::uintptr_t a, std::uintptr_t b);
void sim_request_forward_set(SimRequestFn next);
void sim_request_masked(std::size_t request, std::uintptr_t a, std::uintptr_t b);
// True when p points into one of the module's code buffers.
bool code_buffer_owned(const void* p);

void sim_codes_reset();
