/*
 * Finds the address of a content service and turns the entry of certain applications into browser
 * requests. A stored record decides the address; the table of defaults answers only when the
 * record's size cannot be had. service_urls_install ties the application numbers of two tables to
 * two handlers, which act on APPL_ENTER and hand other codes back. One handler raises a start
 * event for the launcher with a heap copy of the address, the other posts a two-byte message to
 * the browser's interface, for some shortcuts after a session start event.
 */
#include "mmi/apps/download/service_urls.h"

#include <cstring>
#include <vector>

#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kSessionAppl = 138;
constexpr std::uintptr_t kSessionBrowserMode = 8;
constexpr std::uintptr_t kLaunchAddress = 10;

// The operator's endpoints are settings; these stand in under a domain that never resolves.
std::array<std::u16string, MCD_SERVICE_COUNT> placeholders() {
  std::array<std::u16string, MCD_SERVICE_COUNT> a;
  // The entry number becomes a single character, '0' + n, so entry 6 ends in "service6"; this
  // holds only while there are at most ten services.
  for (std::size_t n = 0; n < MCD_SERVICE_COUNT; ++n)
    a[n] = u"http://content.example.invalid/service" + std::u16string(1, static_cast<char16_t>(u'0' + n));
  return a;
}
std::array<std::u16string, MCD_SERVICE_COUNT> g_defaults = placeholders();

struct EntryRow {
  std::uint16_t application;
  std::uint8_t entry;
};
// No application leads to entry 4; its address is reached only by asking mcd_service_url_get for
// it directly.
constexpr std::array<EntryRow, 6> kEntries = {{{40, 0}, {46, 1}, {44, 2}, {39, 3}, {43, 5}, {42, 6}}};

struct ShortcutRow {
  std::uint16_t application;
  std::uint8_t message;
  bool starts_session;
};
constexpr std::array<ShortcutRow, 8> kShortcuts = {{{227, 5, true},
                                                    {228, 8, false},
                                                    {229, 6, true},
                                                    {230, 7, false},
                                                    {231, 4, true},
                                                    {232, 3, true},
                                                    {233, 1, true},
                                                    {234, 2, true}}};

// Null stands for both an empty text and a failed allocation. The extra unit is the terminator:
// three characters take 8 bytes.
std::uint16_t* copy_of(const std::u16string& s) {
  if (s.empty()) return nullptr;
  auto* out = static_cast<std::uint16_t*>(os_mem_alloc((s.size() + 1) * sizeof(std::uint16_t)));
  if (!out) return nullptr;
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i];
  out[s.size()] = 0;
  return out;
}

// The event's first argument names the application; an event without arguments falls back to the
// UI word.
std::uint16_t application_entered() {
  return UiEventArgs.count >= 1 ? static_cast<std::uint16_t>(UiEventArgs.arg[0]) : ui_word(UI_WORD_APPLICATION);
}

}  // namespace

void mcd_service_default_set(std::size_t n, const std::u16string& address) {
  // Defaults are cut to the same 255 units as records, and an index out of range is ignored.
  if (n < MCD_SERVICE_COUNT) g_defaults[n] = address.substr(0, MCD_SERVICE_MAX_CHARS);
}
// An index out of range gives entry 0 here, whereas mcd_service_url_get answers null. The
// reference shows later changes to the table.
const std::u16string& mcd_service_default(std::size_t n) { return g_defaults[n < MCD_SERVICE_COUNT ? n : 0]; }

std::uint16_t* mcd_service_url_get(std::size_t n) {
  if (n >= MCD_SERVICE_COUNT) return nullptr;
  std::uint32_t size = 0;
  const auto index = static_cast<std::uint16_t>(n);
  // Only this failure leads to the default. A record that is too short or cannot be read gives
  // null, so it hides the default.
  if (pmm_record_size(MCD_SERVICE_GROUP, index, &size) != PMM_OK) return copy_of(g_defaults[n]);
  if (size < MCD_SERVICE_MIN_RECORD) return nullptr;
  // The record holds UCS-2 text, least significant byte first, ended by its size or a zero.
  const std::uint32_t bytes = size < 2 * MCD_SERVICE_MAX_CHARS ? size : 2 * MCD_SERVICE_MAX_CHARS;
  std::vector<std::uint8_t> data(bytes);
  if (pmm_record_read(MCD_SERVICE_GROUP, index, 0, static_cast<std::int32_t>(bytes), data.data()) != PMM_OK)
    return nullptr;
  std::u16string text;
  // Testing i + 1 drops an odd last byte: the 3 bytes 'a', 0, 0 give one pass and the text "a".
  for (std::uint32_t i = 0; i + 1 < bytes; i += 2) {
    const std::uint16_t c = load_le16(&data[i]);
    if (c == 0) break;
    text.push_back(static_cast<char16_t>(c));
  }
  // A record that begins with a zero unit leaves the text empty, which copy_of turns into null.
  return copy_of(text);
}

int mcd_service_entry_of(std::uint16_t application) {
  for (const EntryRow& r : kEntries)
    if (r.application == application) return r.entry;
  return -1;
}

int services_shortcut_message(std::uint16_t application, bool* starts_session) {
  for (const ShortcutRow& r : kShortcuts)
    if (r.application == application) {
      // Written only on a match, so the caller sets its flag beforehand.
      if (starts_session) *starts_session = r.starts_session;
      return r.message;
    }
  return -1;
}

std::uint16_t mcd_service_appl(std::uint16_t code) {
  if (code != APPL_ENTER) return code;
  const int entry = mcd_service_entry_of(application_entered());
  std::uint16_t* url = entry >= 0 ? mcd_service_url_get(static_cast<std::size_t>(entry)) : nullptr;
  // The event carries the pointer itself, so a successful raise passes ownership on and only a
  // refused one frees the copy here. Without an address nothing is raised.
  if (url && !ui_event_raise(ui_event_word(APPL_START, 3), APPL_BROWSER_LAUNCHER, kLaunchAddress,
                             reinterpret_cast<std::uintptr_t>(url)))
    os_mem_free(url);
  return UI_EVENT_NONE;
}

std::uint16_t services_shortcut_appl(std::uint16_t code) {
  if (code != APPL_ENTER) return code;
  bool starts = false;
  const int message = services_shortcut_message(application_entered(), &starts);
  if (message < 0) return APPL_LEAVE_OK;
  if (starts) ui_event_raise(ui_event_word(APPL_START, 2), kSessionAppl, kSessionBrowserMode);
  // If no message can be allocated the shortcut is dropped, yet the application still leaves
  // normally.
  if (std::uint8_t* p = ComMgr_AllocMessage(2)) {
    p[0] = 0;
    p[1] = static_cast<std::uint8_t>(message);
    ComMgr_PostToResource(BROWSER_UI_RESOURCE, nullptr, p);
  }
  return APPL_LEAVE_OK;
}

void service_urls_install() {
  for (const EntryRow& r : kEntries) appl_handler_set(r.application, mcd_service_appl);
  for (const ShortcutRow& r : kShortcuts) appl_handler_set(r.application, services_shortcut_appl);
}

void service_urls_reset() { g_defaults = placeholders(); }
