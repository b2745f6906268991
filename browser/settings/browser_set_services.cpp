/*
 * Gives the host's browser manager a set of plain functions over the connection-set store,
 * installed in its services table by the one public function at the end. Reads go from an entry to
 * the store and come back as raw bytes or short texts, with numbers turned into decimal digits. A
 * whole-set write goes the other way, from text fields through digit parsing into one call on the
 * store. The entries hold an OsIntLevelScope around their store calls, while the text helper
 * relies on its caller's. Failure comes back as false, null or -1, not as a store code.
 */
#include "browser/settings/browser_set_services.h"

#include <cstring>
#include <string>

#include "browser/settings/browser_set_store.h"
#include "host/services/browser_settings_record.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"

namespace {

// The store hands back a block even when the read fails, so the free is unconditional. A text that
// can't be read counts as empty, and the caller isn't told.
std::string text_of(std::uint16_t id) {
  char* t = nullptr;
  const PmmResult r = browser_set_text_read_narrow(&t, id);
  std::string s = r == PMM_OK ? t : "";
  os_mem_free(t);
  return s;
}

std::string digit(std::uint8_t v) { return std::to_string(v); }

// A field of the record as a byte: "1" and the like; anything else is 0.
std::uint8_t byte_of(const std::string& text, std::uint8_t limit) {
  // With a limit of 1, "1" gives 1, while "7", "x", "11" and the empty text all give 0.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return 0;
  const auto v = static_cast<std::uint8_t>(text[0] - '0');
  return v <= limit ? v : 0;
}

// Set numbers are unsigned bytes, so -1 can't be mistaken for one.
int active_get() {
  OsIntLevelScope level;
  std::uint8_t set = 0;
  return browser_set_active_get(&set) == PMM_OK ? set : -1;
}

bool record_read(std::uint8_t set, std::uint8_t record[kBrowserSetRecordBytes]) {
  OsIntLevelScope level;
  std::uint8_t profile = 0;
  // The raw read below doesn't check the set number, so the active-set alias must become a real,
  // valid number first.
  if (browser_set_resolve(&set, &profile) != PMM_OK) return false;
  return browser_set_rec_read(BROWSER_SET_GROUP_SETS, set, 0, kBrowserSetRecordBytes, record) == PMM_OK;
}

// An empty text is still a block, holding just its terminator; null means the read failed. The
// block passes to the caller.
char* text_read_narrow(std::uint16_t id) {
  OsIntLevelScope level;
  char* t = nullptr;
  if (browser_set_text_read_narrow(&t, id) == PMM_OK) return t;
  os_mem_free(t);
  return nullptr;
}

// The active set's value of one settings-record field, from its current profile.
bool field_read(std::uint8_t set, std::uint8_t field, void* out, std::size_t size) {
  if (field >= kSettingsFields || size == 0) return false;
  OsIntLevelScope level;
  ConnectionSetRecord rec;
  BearerRecord bearer;
  CsdSettings csd;
  // The profile follows the set's own session mode, so the bearer and the data-call fields come
  // from the same profile.
  if (browser_set_get(&rec, set) != PMM_OK || browser_set_bearer_read(&bearer, set, BROWSER_SET_PROFILE_MODE) != PMM_OK ||
      browser_set_csd_read(&csd, set, BROWSER_SET_PROFILE_MODE) != PMM_OK)
    return false;
  std::string v;
  switch (field) {
    case kSettingsHomePage: v = text_of(rec.home_page_id); break;
    case kSettingsName: v = text_of(rec.name_id); break;
    case kSettingsSessionMode: v = digit(rec.session_mode); break;
    case kSettingsSecurity: v = digit(rec.security); break;
    case kSettingsDataBearer: v = digit(bearer.bearer_type); break;
    case kSettingsDialUpNumber: v = text_of(csd.dial_id); break;
    case kSettingsIpAddress: v = text_of(csd.ip_id); break;
    case kSettingsAuthenticationType: v = digit(csd.authentication); break;
    case kSettingsDataCallType: v = digit(csd.call_type); break;
    case kSettingsUserName: v = text_of(csd.user_id); break;
    case kSettingsPassword: v = text_of(csd.password_id); break;
    default: return false;
  }
  // A value longer than the buffer is cut so that the terminator fits: with a size of 4, "Office"
  // is returned as "Off".
  const std::size_t n = std::min(v.size(), size - 1);
  std::memcpy(out, v.data(), n);
  static_cast<char*>(out)[n] = 0;
  return true;
}

// A whole set from a remote tool: its one bearer goes into both profiles, as settings that
// arrive over the air do.
bool set_write(const std::uint8_t* record, std::size_t size) {
  // The size is checked before the set number in byte 0 is read. The store's whole-set write
  // doesn't resolve the active-set alias, so a real number is needed here.
  if (size < kSettingsRecordBytes || record[0] >= kBrowserSets) return false;
  // The defaults below only point into these strings, so they must live until the store has
  // written the set.
  SettingsTexts t;
  for (std::size_t k = 0; k < kSettingsFields; ++k) t[k] = settings_field_get(record, k);
  ConnectionSetDefaults d;
  d.session_mode = byte_of(t[kSettingsSessionMode], 1);
  d.defined = 1;
  d.home_page = t[kSettingsHomePage].c_str();
  d.name = t[kSettingsName].c_str();
  d.security = byte_of(t[kSettingsSecurity], 1);
  for (ConnectionProfileDefaults& p : d.profile) {
    p.bearer_type = byte_of(t[kSettingsDataBearer], BROWSER_BEARER_USSD);
    p.dial = t[kSettingsDialUpNumber].c_str();
    p.ip = t[kSettingsIpAddress].c_str();
    p.authentication = byte_of(t[kSettingsAuthenticationType], 1);
    p.call_type = byte_of(t[kSettingsDataCallType], 1);
    p.user = t[kSettingsUserName].c_str();
    p.password = t[kSettingsPassword].c_str();
  }
  OsIntLevelScope level;
  return browser_set_write_set(record[0], d) == PMM_OK;
}

bool index_read(std::uint8_t* out, std::size_t size) {
  if (size < BROWSER_SET_INDEX_BYTES) return false;
  OsIntLevelScope level;
  BrowserSetIndex index;
  if (browser_set_index_read(&index) != PMM_OK) return false;
  out[0] = index.changed;
  out[1] = index.active;
  return true;
}

bool index_write(const std::uint8_t* in, std::size_t size) {
  // An index naming no set is refused here, since readers of the active set would then get an
  // error.
  if (size < BROWSER_SET_INDEX_BYTES || in[1] >= kBrowserSets) return false;
  OsIntLevelScope level;
  return browser_set_index_write({in[0], in[1]}) == PMM_OK;
}

}  // namespace

void browser_set_services_fill(BrowserServices& services) {
  services.set_active_get = active_get;
  services.set_record_read = record_read;
  services.set_text_read_narrow = text_read_narrow;
  // Cleared rather than left alone, so an entry from an earlier fill does not survive.
  services.set_read = nullptr;
  services.set_field_read = field_read;
  services.set_write = set_write;
  services.set_index_read = index_read;
  services.set_index_write = index_write;
}
