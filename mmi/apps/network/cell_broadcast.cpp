/*
 * Collects cell broadcast pages into messages and turns them into text, and keeps the tables
 * behind topics, languages and subscription requests. A page entering cb_page_receive is either
 * handed to the SIM, dropped, or copied into a page of the shared pool that its message slot has
 * reserved. A slot goes from free to receiving to complete, and cb_message_text moves it on to
 * read, after which it may be discarded for newer messages. Everything lives in the global Cb, and
 * the outside world is reached through hooks, which may be unset. cb_request_build must have
 * recorded the identifiers before pages of new messages are accepted.
 */
#include "mmi/apps/network/cell_broadcast.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "port/byte_order.h"

CbState Cb;

namespace {

// The hooks are tested before being called, so the code also runs with none set.
CbHooks g_hooks;

constexpr std::uint16_t kIndexTitleText = 586;
constexpr std::size_t kSeptetsPerPage = 93;
constexpr std::size_t kUcs2PerPage = 41;
constexpr std::size_t kUcs2LanguagePerPage = 40;
constexpr std::uint8_t kSchemeUcs2Language = 0x11;

// The code is what goes into the request; the position in the table is the bit number in the
// language choice.
struct Language {
  std::uint16_t text;
  std::uint8_t code;
};
constexpr std::array<Language, CB_LANGUAGES> kLanguages = {{{589, 0},
                                                            {16, 9},
                                                            {10, 10},
                                                            {17, 6},
                                                            {0, 7},
                                                            {9, 5},
                                                            {1, 0},
                                                            {2, 1},
                                                            {5, 3},
                                                            {7, 2},
                                                            {3, 4},
                                                            {11, 8},
                                                            {6, 11},
                                                            {18, 12}}};

void raise(std::uint16_t code, std::uintptr_t arg) {
  if (g_hooks.event) g_hooks.event(code, arg);
}

// Without the hook it is 0 both when a message is stamped and when the idle text compares, so
// messages still match.
std::uint16_t serving_cell() { return g_hooks.serving_cell ? g_hooks.serving_cell() : 0; }

// Pages count from 1: page 1 is bit 0, page 3 is 100. Page 0 must not get here, as the shift would
// be negative.
std::uint16_t page_bit(unsigned number) { return static_cast<std::uint16_t>(1u << (number - 1)); }

std::uint8_t free_slot() {
  for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i)
    if (Cb.slot[i].state == CB_FREE) return i;
  return CB_NO_PAGE;
}

// Gives up what the user has already seen; messages that are complete but unread, or still
// arriving, are kept.
void drop_read_messages() {
  for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i)
    if (Cb.slot[i].state == CB_READ) cb_slot_free(i);
}

std::uint8_t next_arrival() {
  std::uint8_t highest = 0;
  for (const CbSlot& s : Cb.slot)
    if (s.state == CB_COMPLETE) highest = std::max(highest, s.arrival);
  return static_cast<std::uint8_t>(highest + 1);
}

// Appends a page's characters, trailing carriage returns dropped; returns the new length.
std::size_t page_text(const CbSlot& s, const std::uint8_t* content, Ucs2Char* out, std::size_t at) {
  // Decoded into a buffer of its own first, so that the padding can be cut before the text is
  // limited to CB_TEXT_CHARS. Output past that limit is dropped.
  std::array<Ucs2Char, kSeptetsPerPage + 1> chars{};
  std::size_t n = 0;
  if (s.scheme == kSchemeUcs2Language) {
    // The first two bytes are the language, not text, which leaves 40 characters of the 41 a page
    // can hold.
    for (std::size_t k = 0; k < kUcs2LanguagePerPage; ++k) chars[n++] = load_be16(content + 2 + 2 * k);
  } else if ((s.scheme & 0xEC) == 0x48) {
    for (std::size_t k = 0; k < kUcs2PerPage; ++k) chars[n++] = load_be16(content + 2 * k);
  } else {
    std::array<std::uint8_t, kSeptetsPerPage> septets{};
    sms_unpack_7bit(septets.data(), content, kSeptetsPerPage);
    std::size_t length = kSeptetsPerPage;
    n = sms_gsm_to_ucs2(chars.data(), septets.data(), &length);
  }
  while (n > 0 && chars[n - 1] == '\r') --n;
  for (std::size_t k = 0; k < n && at < CB_TEXT_CHARS; ++k) out[at++] = chars[k];
  return at;
}

}  // namespace

void cb_hooks_set(const CbHooks& hooks) { g_hooks = hooks; }
const CbHooks& cb_hooks() { return g_hooks; }

CbSimRanges cb_sim_ranges(const std::int16_t raw[CB_SIM_RANGE_WORDS]) {
  CbSimRanges r;
  // The first word is the number of ranges, then come pairs of first and last. It is limited to
  // what the result can hold, and a negative count gives none.
  const std::size_t count = raw[0] > 0 ? std::min<std::size_t>(static_cast<std::size_t>(raw[0]), CB_SIM_RANGES) : 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::int16_t first = raw[1 + 2 * k], last = raw[2 + 2 * k];
    // Unusable pairs are skipped without leaving a gap. From {2, 100, 102, 5, 3} the range 100 to
    // 102 is kept, while 5 to 3 is dropped, and count is 1.
    if (first < 0 || last < first) continue;
    r.first[r.count] = static_cast<std::uint16_t>(first);
    r.last[r.count] = static_cast<std::uint16_t>(last);
    ++r.count;
  }
  return r;
}

bool cb_sim_ranges_hold(const CbSimRanges& r, std::uint16_t identifier) {
  for (std::size_t k = 0; k < r.count; ++k)
    if (identifier >= r.first[k] && identifier <= r.last[k]) return true;
  return false;
}

// Writes the ranges out as single identifiers, stopping at room; overlapping ranges give an
// identifier twice. The range 100 to 102 gives 100, 101, 102.
std::size_t cb_sim_ranges_list(const CbSimRanges& r, std::uint16_t* out, std::size_t room) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < r.count; ++k)
    for (std::uint32_t id = r.first[k]; id <= r.last[k] && n < room; ++id) out[n++] = static_cast<std::uint16_t>(id);
  return n;
}

void cb_reset() { Cb = CbState{}; }

// Returns the pages to the pool before the slot is cleared, because page_slot is the sole record
// of which ones it held. Entries that name no page are passed over.
void cb_slot_free(std::uint8_t i) {
  if (i >= CB_MESSAGE_SLOTS) return;
  CbSlot& s = Cb.slot[i];
  for (std::uint8_t p : s.page_slot)
    if (p < CB_PAGE_SLOTS) Cb.page[p].reserved = false;
  s = CbSlot{};
}

void cb_messages_drop() {
  for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i) cb_slot_free(i);
  Cb.queued = 0;
  Cb.new_message = false;
}

std::size_t cb_free_pages() {
  std::size_t n = 0;
  for (const CbPageSlot& p : Cb.page) n += p.reserved ? 0 : 1;
  return n;
}

// Returns the slot the page went into, or CB_NO_PAGE when it was not kept here. The page must hold
// its head and CB_CONTENT_BYTES of content.
std::uint8_t cb_page_receive(const std::uint8_t* page) {
  if (page == nullptr) return CB_NO_PAGE;
  const std::uint16_t serial = load_be16(page), identifier = load_be16(page + 2);
  const std::uint8_t scheme = page[4], parameter = page[5];
  CbSimRanges sim;
  // Comes before the subscription check: pages in the SIM's ranges are for the SIM and do not turn
  // up as messages.
  if (g_hooks.sim_ranges && g_hooks.sim_ranges(&sim) && cb_sim_ranges_hold(sim, identifier)) {
    if (g_hooks.sim_download_page) g_hooks.sim_download_page(page);
    return CB_NO_PAGE;
  }
  // These coding schemes carry 8-bit data, which has no text to show.
  if ((scheme & 0xEC) == 0x44 || (scheme & 0xFC) == 0xF4) return CB_NO_PAGE;
  // The parameter holds the page number above and the total below: 0x23 is page 2 of 3. A zero in
  // either half makes it a single page.
  unsigned number = parameter >> 4, total = parameter & 0x0F;
  if (number == 0 || total == 0) number = total = 1;
  if (number > total) return CB_NO_PAGE;

  std::uint8_t i = CB_NO_PAGE;
  // One slot per identifier. A message already held goes on without the subscription check, which
  // applies to starting a new one.
  for (std::uint8_t k = 0; k < CB_MESSAGE_SLOTS; ++k)
    if (Cb.slot[k].state != CB_FREE && Cb.slot[k].identifier == identifier) i = k;
  if (i == CB_NO_PAGE) {
    if (!cb_identifier_subscribed(identifier)) return CB_NO_PAGE;
    if ((i = free_slot()) == CB_NO_PAGE) {
      drop_read_messages();
      if ((i = free_slot()) == CB_NO_PAGE) return CB_NO_PAGE;
    }
  }
  CbSlot* s = &Cb.slot[i];
  // This page was left out when the pool was short, and has no place in page_slot.
  if (s->state == CB_RECEIVING && s->total == total && number > s->reserved) return CB_NO_PAGE;
  // A different total, a message already finished or a page received before means a new message
  // under the same identifier, so the slot starts over. A freshly found free slot comes through
  // here as well.
  if (s->total != total || s->state != CB_RECEIVING || (s->received & page_bit(number)) != 0) {
    if (s->state == CB_COMPLETE && g_hooks.softnote_clear) g_hooks.softnote_clear(CB_SOFTNOTE);
    // Freed before counting, so the old message's own pages are available to the new one. Read
    // messages go only if that is still too few.
    cb_slot_free(i);
    if (cb_free_pages() < total) drop_read_messages();
    const std::size_t free = cb_free_pages();
    // A message may be taken in part. With a total of 5 and 3 pages free, reserved is 3 and
    // expected is 111, so it completes after pages 1 to 3.
    const std::size_t pages = std::min<std::size_t>(total, free);
    if (pages == 0 || number > pages) return CB_NO_PAGE;
    s->serial = serial;
    s->identifier = identifier;
    s->scheme = scheme;
    s->total = static_cast<std::uint8_t>(total);
    s->reserved = static_cast<std::uint8_t>(pages);
    s->expected = static_cast<std::uint16_t>((1u << pages) - 1);
    s->received = 0;
    s->arrival = next_arrival();
    s->cell = serving_cell();
    s->display = CB_SHOW_DUE;
    s->state = CB_RECEIVING;
    std::size_t p = 0;
    for (std::uint8_t k = 0; k < CB_PAGE_SLOTS && p < pages; ++k) {
      if (Cb.page[k].reserved) continue;
      Cb.page[k].reserved = true;
      s->page_slot[p++] = k;
    }
  }
  const std::uint8_t pool = s->page_slot[number - 1];
  std::memcpy(Cb.page[pool].content.data(), page + CB_PAGE_HEAD_BYTES, CB_CONTENT_BYTES);
  s->page_param[number - 1] = parameter;
  s->received |= page_bit(number);
  Cb.last_slot = i;
  if (s->received == s->expected) {
    // The state is set before the event, so that whoever handles it finds a complete message.
    s->state = CB_COMPLETE;
    raise(CB_EV_COMPLETE, i);
  }
  return i;
}

// Joins the received pages in page order, whatever order they came in, and returns the length. out
// needs room for CB_TEXT_CHARS + 1 units. It has a side effect: a complete message becomes read,
// while one still arriving can be composed without changing state.
std::size_t cb_message_text(std::uint8_t i, bool title, Ucs2Char* out) {
  out[0] = 0;
  if (i >= CB_MESSAGE_SLOTS || Cb.slot[i].state == CB_FREE) return 0;
  CbSlot& s = Cb.slot[i];
  std::size_t at = 0;
  if (title) {
    Ucs2Char name[CB_TOPIC_NAME_CHARS + 1] = {};
    // Identifier 0 is the index and takes its title from the text hook; others take the name of
    // the first topic with that number. Without a match the title line is just the colon.
    const Ucs2Char* index = s.identifier == 0 && g_hooks.text ? g_hooks.text(kIndexTitleText) : nullptr;
    std::size_t n = 0;
    if (index != nullptr) {
      for (; n < CB_TOPIC_NAME_CHARS && index[n] != 0; ++n) name[n] = index[n];
    } else {
      for (const CbTopic& t : Cb.topics)
        if (t.name[0] != 0 && std::atoi(t.number.data()) == s.identifier) {
          for (; n < CB_TOPIC_NAME_CHARS && t.name[n] != 0; ++n) name[n] = static_cast<std::uint8_t>(t.name[n]);
          break;
        }
    }
    for (std::size_t k = 0; k < n; ++k) out[at++] = name[k];
    out[at++] = ':';
    out[at++] = '\n';
  }
  for (unsigned p = 0; p < CB_PAGES_MAX; ++p)
    if ((s.received & page_bit(p + 1)) != 0 && s.page_slot[p] < CB_PAGE_SLOTS)
      at = page_text(s, Cb.page[s.page_slot[p]].content.data(), out, at);
  out[at] = 0;
  if (s.state == CB_COMPLETE) s.state = CB_READ;
  return at;
}

Ucs2Char* cb_idle_text_next() {
  static std::array<Ucs2Char, CB_TEXT_CHARS + 1> text;
  std::size_t length = 0;
  bool found = false;
  const std::uint16_t cell = serving_cell();
  for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i) {
    const CbSlot& s = Cb.slot[i];
    // The two top bits of the serial number must be zero, which is the scope for immediate display
    // in one cell. The cell must still be the one the message arrived in.
    if ((s.state != CB_READ && s.state != CB_COMPLETE) || (s.serial >> 14) != 0 || s.cell != cell) continue;
    // Each match overwrites the one before, so the last slot supplies the text, yet the earlier
    // ones have become read as well.
    length = cb_message_text(i, false, text.data());
    found = true;
  }
  if (!found) return nullptr;
  // The block has room for the text, the blanks and a closing zero. When the heap is full the
  // answer is null, though the messages are already read.
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((length + CB_IDLE_PAD + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), length * sizeof(Ucs2Char));
  for (std::size_t k = 0; k < CB_IDLE_PAD; ++k) out[length + k] = ' ';
  out[length + CB_IDLE_PAD] = 0;
  return out;
}

// Bit 0 stands alone: it wins over other bits and is the answer when nothing is chosen. Otherwise
// the lowest CB_LANGUAGES_KEPT bits stay. So 0 gives 1, and 0111 gives 1.
std::uint16_t cb_language_bits_settle(std::uint16_t bits) {
  bits &= static_cast<std::uint16_t>((1u << CB_LANGUAGES) - 1);
  if (bits == 0 || (bits & 1) != 0) return 1;
  std::uint16_t kept = 0;
  std::size_t n = 0;
  for (unsigned b = 1; b < CB_LANGUAGES && n < CB_LANGUAGES_KEPT; ++b)
    if (bits & (1u << b)) {
      kept |= static_cast<std::uint16_t>(1u << b);
      ++n;
    }
  return kept;
}

std::size_t cb_language_codes(std::uint16_t bits, std::uint8_t out[CB_REQUEST_LANGUAGES]) {
  // Bit 0 means no language list at all, so its table code is not sent.
  if (bits & 1) return 0;
  std::size_t n = 0;
  for (unsigned b = 1; b < CB_LANGUAGES && n < CB_REQUEST_LANGUAGES; ++b)
    if (bits & (1u << b)) out[n++] = kLanguages[b].code;
  return n;
}

// Lays out the request: the two counts, the high bytes of the identifiers, their low bytes, then
// the languages, each block at a fixed place with unused entries zero. Identifier 0x0123 as the
// first puts 0x01 at 3 and 0x23 at 3 + CB_REQUEST_IDS. It also records the identifiers in Cb,
// replacing the previous ones, and cb_page_receive accepts new messages by that record.
void cb_request_build(const std::uint16_t* ids, std::size_t n, const std::uint8_t* languages, std::size_t m,
                      std::uint8_t out[CB_REQUEST_BYTES]) {
  std::memset(out, 0, CB_REQUEST_BYTES);
  n = std::min(n, CB_REQUEST_IDS);
  m = std::min(m, CB_REQUEST_LANGUAGES);
  out[0] = static_cast<std::uint8_t>(n);
  out[2] = static_cast<std::uint8_t>(m);
  for (std::size_t k = 0; k < n; ++k) {
    out[3 + k] = static_cast<std::uint8_t>((ids[k] >> 8) & 0x7F);
    out[3 + CB_REQUEST_IDS + k] = static_cast<std::uint8_t>(ids[k]);
    Cb.subscribed[k] = ids[k];
  }
  Cb.subscribed_count = static_cast<std::uint8_t>(n);
  for (std::size_t k = 0; k < m; ++k) out[3 + 2 * CB_REQUEST_IDS + k] = languages[k];
}

bool cb_identifier_subscribed(std::uint16_t identifier) {
  for (std::size_t k = 0; k < Cb.subscribed_count; ++k)
    if (Cb.subscribed[k] == identifier) return true;
  return false;
}

bool cb_char_is_control(Ucs2Char c) { return c < 18 || c == ' '; }

// Takes the first 22 characters of the page and leaves out blanks and control characters, also
// within the text: "AB 12" becomes "AB12". The page must include its head, and out has one unit
// for the closing zero.
std::size_t cb_cell_info_text(const std::uint8_t* page, Ucs2Char out[23]) {
  constexpr std::size_t kChars = 22;
  std::array<std::uint8_t, kChars> septets{};
  sms_unpack_7bit(septets.data(), page + CB_PAGE_HEAD_BYTES, kChars);
  std::array<Ucs2Char, kChars + 1> chars{};
  std::size_t length = kChars;
  const std::size_t n = sms_gsm_to_ucs2(chars.data(), septets.data(), &length);
  std::size_t at = 0;
  for (std::size_t k = 0; k < n && k < kChars; ++k)
    if (!cb_char_is_control(chars[k])) out[at++] = chars[k];
  out[at] = 0;
  return at;
}
