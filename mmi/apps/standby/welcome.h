// The welcome note, the SIM's welcome text and the start-up logo: their storage, the note's
// editor (application 112), the greeting at power-up (application 257) and the PC link's read
// and write requests (events 1872 and 1873). UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/lib/ucs2.h"

inline constexpr std::int32_t WELCOME_NOTE_VAR = 1859;   // byte 0 the coded length, 36 coded bytes
inline constexpr std::int32_t SIM_WELCOME_VAR = 1860;    // 8-bit text, zero-terminated
inline constexpr std::size_t WELCOME_VAR_BYTES = 37;
inline constexpr std::size_t WELCOME_NOTE_CHARS = 36;
inline constexpr std::size_t WELCOME_NOTE_CODED_MAX = 36;
using WelcomeNote = std::array<Ucs2Char, WELCOME_NOTE_CHARS + 1>;

inline constexpr std::uint8_t STARTUP_LOGO_GROUP = 141;
inline constexpr std::size_t STARTUP_LOGO_BYTES = 768;   // 96 x 64 in pages of 8 rows
inline constexpr std::size_t STARTUP_LOGO_BUFFER = 864;  // what the logo's readers are given
inline constexpr std::uint8_t STARTUP_LOGO_WIDTH = 96, STARTUP_LOGO_HEIGHT = 64;
inline constexpr std::uint16_t STARTUP_LOGO_IMAGE = 334;

inline constexpr std::uint16_t APPL_WELCOME_EDIT = 112;
inline constexpr std::uint16_t APPL_GREETING = 257;
// Raised with 257 when the greeting ends: the idle screen takes over.
inline constexpr std::uint16_t EV_GREETING_DONE = 1416;
// Ticks of timer 50 per greeting item.
inline constexpr std::uint16_t GREETING_ITEM_TICKS = 208;
// The longest the greeting waits for the SIM's start (about 10 s): a SIM that never answers
// must not leave the screen blank.
inline constexpr std::uint16_t GREETING_SIM_WAIT_TICKS = 417;

struct WelcomeHooks {
  // The SIM's welcome text (the SIM server's sim_info_read_welcome_message); unset, none.
  void (*sim_welcome_message)(char out[21]) = nullptr;
  // The greeting shows its items only once the SIM-start check has ended (1416 with 256, after
  // the PIN request when the PIN is on), waiting at most GREETING_SIM_WAIT_TICKS; pushed aside
  // by the PIN request before it showed anything, it comes again when the check ends on the
  // idle screen. Unset, the items show at once.
  bool wait_for_sim_check = false;
};
void welcome_hooks_set(const WelcomeHooks& hooks);

// The stored note into out; an empty or unreadable variable gives an empty text.
void welcome_note_read(WelcomeNote* out);
// Codes the text in the SIM alpha coding; a text that does not fit 36 bytes is stored as no
// note and false is returned.
bool welcome_note_write(const Ucs2Char* text);
// The logo into buffer (at least 768 bytes); on the first start group 141 is filled from
// built-in image 334. True when any pixel is set.
bool startup_logo_load(std::uint8_t* buffer);
// The SIM's welcome text when it has one, else the stored copy; size bytes cleared first.
void sim_welcome_read(char* buffer, std::size_t size);
// Writes the copy (at most 36 characters; a longer text is refused).
bool sim_welcome_write(const char* text);

// Shows greeting item kind 1 to 4 (note, greeting note, logo, SIM text); any other kind
// closes the items. True when something was shown.
bool welcome_item_show(int kind);

// The PC link's read reply: every buffer is the reply's own (welcome_reply_free).
struct WelcomeReadReply {
  std::uint8_t note_present;
  std::uint8_t sim_text_present;
  Ucs2Char* note;
  char* sim_text;
  std::uint8_t logo_height, logo_width;
  std::uint8_t* logo;  // STARTUP_LOGO_BUFFER bytes, null when the logo is blank
};
WelcomeReadReply* welcome_settings_read();
void welcome_reply_free(WelcomeReadReply* reply);

// The PC link's write request; the request and its buffers become the writer's (phone heap).
struct WelcomeWriteRequest {
  std::uint8_t write_note;
  Ucs2Char* note;
  std::uint8_t write_sim_text;
  char* sim_text;
  std::uint8_t write_logo;
  std::uint8_t* logo;
  std::size_t logo_length;  // a logo shorter than 768 bytes is refused
};
inline constexpr std::uint8_t WELCOME_WRITE_DONE = 1, WELCOME_WRITE_NOTHING = 125;
std::uint8_t welcome_settings_write(WelcomeWriteRequest* request);

// The routers' "welcome_event" (1872 and 1873 with the record in the first argument).
void welcome_event(std::uint16_t code);

std::uint16_t welcome_edit_handler(std::uint16_t code);
// The editor's buffer (tests type into it).
WelcomeNote* welcome_edit_text();
std::uint16_t greeting_handler(std::uint16_t code);

void welcome_reset();
// The editor (application 112); the greeting (application 257) has its own, so the start-up
// runs with or without it.
void welcome_install();
void greeting_install();
