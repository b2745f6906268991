// Cell broadcast: the user's topics and languages, the subscription handed to the SMS server,
// and the assembly of received GSM 03.41 pages into messages (five message slots sharing a
// pool of fifteen pages). UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/apps/network/cb_idle.h"

inline constexpr std::size_t CB_PAGE_BYTES = 88;          // serial, identifier, scheme, page parameter, content
inline constexpr std::size_t CB_CONTENT_BYTES = 82;
inline constexpr std::size_t CB_PAGE_HEAD_BYTES = CB_PAGE_BYTES - CB_CONTENT_BYTES;
inline constexpr std::size_t CB_MESSAGE_SLOTS = 5;
inline constexpr std::size_t CB_PAGE_SLOTS = 15;
inline constexpr std::size_t CB_PAGES_MAX = 15;           // page numbers 1-15
inline constexpr std::uint8_t CB_NO_PAGE = 99;
inline constexpr std::size_t CB_TEXT_BUFFER_BYTES = 2818; // the reader's buffer
inline constexpr std::size_t CB_TEXT_CHARS = CB_TEXT_BUFFER_BYTES / 2 - 1;
inline constexpr std::size_t CB_IDLE_PAD = 30;
inline constexpr std::size_t CB_TOPICS = 5;
inline constexpr std::size_t CB_TOPIC_NAME_CHARS = 10;
inline constexpr std::size_t CB_TOPIC_NUMBER_CHARS = 3;
inline constexpr std::size_t CB_LANGUAGES = 14;
inline constexpr std::size_t CB_LANGUAGES_KEPT = 4;
inline constexpr std::size_t CB_REQUEST_BYTES = 103;
inline constexpr std::size_t CB_REQUEST_IDS = 48;
inline constexpr std::size_t CB_REQUEST_LANGUAGES = 4;

// Events.
inline constexpr std::uint16_t CB_EV_COMPLETE = 3165;
inline constexpr std::uint16_t CB_EV_NEXT = 3186;
inline constexpr std::uint16_t CB_EV_CELL_INFO = 3166;
inline constexpr std::uint16_t CB_EV_PAGE = 3167;
inline constexpr std::uint16_t CB_IDLE_FETCH = 6041;
inline constexpr std::uint16_t CB_SOFTNOTE = 30;

enum CbSlotState : std::uint8_t { CB_FREE = 0, CB_READ = 1, CB_RECEIVING = 2, CB_COMPLETE = 3 };
enum CbDisplayState : std::uint8_t { CB_SHOW_NONE = 0, CB_SHOW_KEY_WAIT = 1, CB_SHOW_DUE = 2, CB_SHOW_DONE = 3 };

constexpr std::array<std::uint8_t, CB_PAGES_MAX> cb_no_pages() {
  std::array<std::uint8_t, CB_PAGES_MAX> a{};
  for (auto& p : a) p = CB_NO_PAGE;
  return a;
}

struct CbSlot {
  std::uint16_t expected = 0;  // bit p: page p + 1
  std::uint16_t received = 0;
  std::uint16_t serial = 0;
  std::uint16_t identifier = 0;
  std::uint8_t scheme = 0;
  std::uint8_t state = CB_FREE;
  std::uint8_t arrival = 0;
  std::uint8_t total = 0;
  std::uint8_t reserved = 0;
  std::uint16_t cell = 0;
  std::uint8_t display = CB_SHOW_NONE;
  std::array<std::uint8_t, CB_PAGES_MAX> page_param{};
  std::array<std::uint8_t, CB_PAGES_MAX> page_slot = cb_no_pages();
};

struct CbPageSlot {
  bool reserved = false;
  std::array<std::uint8_t, CB_CONTENT_BYTES> content{};
};

struct CbTopic {
  std::array<char, CB_TOPIC_NAME_CHARS + 1> name{};
  std::array<char, CB_TOPIC_NUMBER_CHARS + 1> number{};
};

struct CbState {
  std::array<CbSlot, CB_MESSAGE_SLOTS> slot{};
  std::array<CbPageSlot, CB_PAGE_SLOTS> page{};
  std::array<std::uint8_t, CB_MESSAGE_SLOTS> display_queue{};
  std::uint8_t queued = 0;
  std::uint8_t last_slot = 0xFF;  // the slot of the last page received
  std::uint8_t subscription = 0;  // 0 none, 1 index, 2 topics
  bool new_message = false;
  std::uint16_t mode = 0;         // 0 off, 1 topics, 3 index only
  std::array<CbTopic, CB_TOPICS> topics{};
  std::uint8_t topic_bits = 0;
  std::uint16_t language_bits = 1;
  // The identifiers of the subscription last handed to the SMS server.
  std::array<std::uint16_t, CB_REQUEST_IDS> subscribed{};
  std::uint8_t subscribed_count = 0;
};
extern CbState Cb;

// The SIM's cell-broadcast message-identifier ranges, read as the SIM gives them: a count,
// then {first, last} pairs; -1 is no range.
inline constexpr std::size_t CB_SIM_RANGE_WORDS = 5;
inline constexpr std::size_t CB_SIM_RANGES = (CB_SIM_RANGE_WORDS - 1) / 2;
struct CbSimRanges {
  std::uint8_t count = 0;
  std::array<std::uint16_t, CB_SIM_RANGES> first{}, last{};
};
// A range whose bounds are negative or reversed is left out, and the count never passes
// the words read.
CbSimRanges cb_sim_ranges(const std::int16_t raw[CB_SIM_RANGE_WORDS]);
bool cb_sim_ranges_hold(const CbSimRanges& ranges, std::uint16_t identifier);
// The identifiers of the ranges in order, at most room of them; returns how many.
std::size_t cb_sim_ranges_list(const CbSimRanges& ranges, std::uint16_t* out, std::size_t room);

// What cell broadcast reads and tells of other modules; unset: no event, cell 0, no SIM lists,
// the identifier's number as the title.
struct CbHooks {
  void (*event)(std::uint16_t code, std::uintptr_t arg) = nullptr;
  std::uint16_t (*serving_cell)() = nullptr;
  // A page of one of the SIM's identifiers (sim_ranges below) goes to the SIM: the caller's.
  void (*sim_download_page)(const std::uint8_t* page) = nullptr;
  // Soft note 30 cleared when a complete message gives way.
  void (*softnote_clear)(std::uint8_t type) = nullptr;
  // A UI text by id (the index message's title, text 586); null: none.
  const Ucs2Char* (*text)(std::uint16_t id) = nullptr;
  // The SIM's message-identifier ranges when its service table offers the download by cell
  // broadcast; false: none.
  bool (*sim_ranges)(CbSimRanges* out) = nullptr;
};
const CbHooks& cb_hooks();
void cb_hooks_set(const CbHooks& hooks);
void cb_reset();

// A received page (88 bytes, the caller's). Returns the slot that took it, or CB_NO_PAGE.
std::uint8_t cb_page_receive(const std::uint8_t* page);
// The text of a slot's received pages, with the topic's name as title when asked, into out
// (at most CB_TEXT_CHARS characters and the end); a complete message becomes read. Returns
// the characters written.
std::size_t cb_message_text(std::uint8_t slot, bool title, Ucs2Char* out);
// Every message dropped, their pages freed.
void cb_messages_drop();
void cb_slot_free(std::uint8_t slot);
std::size_t cb_free_pages();

// The language bits as the list leaves them: none set means all; all clears the others;
// otherwise the first four set stay.
std::uint16_t cb_language_bits_settle(std::uint16_t bits);
// The language codes (GSM 03.38) of the bits, at most four; none when bit 0 (all) is set.
std::size_t cb_language_codes(std::uint16_t bits, std::uint8_t out[CB_REQUEST_LANGUAGES]);

// A subscription request of CB_REQUEST_BYTES for the identifiers and languages; identifiers
// beyond 48 and languages beyond 4 are left out. Also remembered as the current subscription.
void cb_request_build(const std::uint16_t* ids, std::size_t n, const std::uint8_t* languages, std::size_t m,
                      std::uint8_t out[CB_REQUEST_BYTES]);
bool cb_identifier_subscribed(std::uint16_t identifier);

// Cell information (identifier 50): the text cleaned of control characters, in two parts.
bool cb_char_is_control(Ucs2Char c);
// The 22 characters of a cell-information page, cleaned; returns the characters written.
std::size_t cb_cell_info_text(const std::uint8_t* page, Ucs2Char out[23]);
