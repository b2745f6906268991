/*
 * Installs a Java suite delivered over the air, either from a descriptor whose archive is fetched
 * afterwards or from an archive that arrives on its own. One pending install lives in g:
 * ota_jad_received fills it, the user's answers come in through ota_install_confirmed,
 * ota_update_confirmed and ota_continue, and space_check then fetches the archive or stores the
 * one already held. ota_jar_received matches an archive to the request, checks it against the
 * descriptor, stores it and posts a status. A descriptor from the address given to
 * ota_update_url_set skips the install and memory questions and reports through the update-end
 * event.
 */
#include "java/ota/ota_install.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/services/esim_trace.h"
#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_folder.h"
#include "java/suite/suite_text.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uintptr_t kNoteError = 0, kNoteStoreFailed = 36;
constexpr int kBrowserAddress = 10;
// WSP: Content-Type (field 0x11, short form) with the well-known type 3, text/plain.
constexpr std::array<std::uint8_t, 2> kNotifyHeaders = {0x91, 0x83};

constexpr int kJadInvalid = -3, kJadConflicts = -4;
constexpr int kStoreFailed = -1, kStoreOtherSuite = -2;

struct Pending {
  std::vector<std::uint8_t> jad;  // with its terminator
  // Length without the terminator; this count, not jad.size(), goes to the parsers, the space sums
  // and the stored file.
  std::size_t jad_length = 0;
  std::u16string jad_url;
  // Owned here: ota_reset frees it, and whoever replaces it must free the old block first.
  std::uint8_t* jar = nullptr;  // phone heap
  std::uint32_t jar_length = 0;
  // Set only once a descriptor has passed every check; until then the confirm and continue entry
  // points do nothing.
  bool have_record = false;
  SuiteRecord record{};
  bool update = false;  // the descriptor came for ota_update_url
  // Kept from the first fetch until ota_reset; its jar_address is a separate heap block with the
  // same lifetime.
  OtaJarRequest* request = nullptr;
};

Pending g;
// Cleared by ota_reset, so the address has to be set again for each update check.
std::u16string g_update_url;
// Outlives ota_reset, because the reply to a posted status can arrive after the install has ended.
std::u16string g_notify_url;
OtaServices g_services{};

std::u16string u16(const Ucs2Char* s) {
  std::u16string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}
template <std::size_t N>
std::u16string u16(const std::array<char16_t, N>& a) {
  // With no terminator in the array, find returns its end, so a completely filled field is read
  // without running past it.
  return std::u16string(a.data(), std::find(a.begin(), a.end(), u'\0'));
}
std::string ascii(const std::u16string& s) { return u16_to_utf8(s); }

// The caller owns the returned block; null means the allocation failed.
Ucs2Char* heap_u16(const std::u16string& s) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((s.size() + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i];
  out[s.size()] = 0;
  return out;
}

void note(std::uintptr_t kind, std::uint16_t text) {
  if (g_services.note != nullptr) {
    g_services.note(kind, text);
  } else {
    ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
  }
}
// Does nothing when no event hook is set, unlike note, which falls back to a UI event.
void event(std::uint16_t code, std::uintptr_t a, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  if (g_services.event != nullptr) g_services.event(code, a, b, c);
}
// A failure's note, or for an update the end of the update with it.
void fail(std::uint16_t text, bool update) {
  if (update) {
    event(OTA_EVENT_UPDATE_END, 0, text);
  } else {
    note(kNoteError, text);
  }
}

int category() { return g.record.is_game == 1 ? 1 : 0; }
std::u16string name() { return u16(g.record.name); }

// The unsigned cast also refuses negative sizes: -1 becomes 4294967295, which is above the limit.
bool jar_too_large(std::int32_t size) { return static_cast<std::uint32_t>(size) > OTA_JAR_MAX; }

std::uint32_t free_space() {
  if (g_services.free_space != nullptr) return g_services.free_space();
  return pmm_path_free_space(u16_path(u"/PMM"));
}

// An empty path or a missing file counts as 0, so sums over files that may not exist need no test
// of their own.
long file_size(const std::u16string& path) {
  PmmStat st{};
  if (path.empty() || pmm_stat(u16_path(path), &st) != 0) return 0;
  return static_cast<long>(st.size);
}

// Kinds are 0 for the descriptor, 1 for the archive and 2 for the bookmark holding the
// descriptor's address, the three files store_suite writes.
long installed_files_size() {
  long total = 0;
  for (int kind = 0; kind < 3; ++kind) total += file_size(suite_file_path(name(), kind, category()));
  return total;
}

// Positive when the offered version is newer, 0 when equal, negative when the installed one is
// newer.
int installed_vs_offered() {
  const std::string installed = ascii(suite_version_installed(name(), category()));
  const std::string offered = ascii(u16(g.record.version));
  EsimTrace("Installed version is: %s", installed.c_str());
  EsimTrace("Downloaded version is: %s", offered.c_str());
  return version_compare(offered.c_str(), -1, installed.c_str(), -1);
}

// Posts status to the pending install-notify address (copied: the reset frees the record).
void report(const char* status) {
  // A suite without a notify address yields an empty string here, and ota_notify returns on that
  // without posting.
  Ucs2Char* address = heap_u16(u16(g.record.install_notify));
  ota_notify(address, status);
  os_mem_free(address);
}

// Hands the record's archive address to the open_url hook. The address kept in g.request is what
// ota_jar_received later compares with, so it must stay in place until the archive arrives.
void fetch_jar() {
  if (g.request == nullptr) {
    g.request = static_cast<OtaJarRequest*>(os_mem_alloc(sizeof(OtaJarRequest)));
    if (g.request == nullptr) return;
    *g.request = OtaJarRequest{};
  }
  const std::u16string n = name();
  std::vector<Ucs2Char> suite_name(n.begin(), n.end());
  suite_name.push_back(0);
  const std::uint8_t* title = text_format(text_ref(OTA_TEXT_JAR_TITLE), {suite_name.data()});
  g.request->title.fill(0);
  if (title != nullptr) {
    // The characters start two bytes into the block that text_format returns.
    const auto* t = reinterpret_cast<const Ucs2Char*>(title + 2);
    for (std::size_t i = 0; i < OTA_JAR_TITLE_CHARS && t[i] != 0; ++i) g.request->title[i] = t[i];
  }
  // ota_continue can lead here again with the same request, so the address of the earlier attempt
  // is released before it is replaced.
  os_mem_free(g.request->jar_address);
  g.request->jar_address = heap_u16(u16(g.record.jar_url));
  if (g.request->jar_address == nullptr) return;
  if (g_services.open_url != nullptr) g_services.open_url(g.request->jar_address, g.request);
}

std::unique_ptr<DescriptorText, void (*)(DescriptorText*)> manifest_of(const std::uint8_t* jar, std::uint32_t length) {
  return {descriptor_from_jar(jar, length), descriptor_free};
}

// The held archive's own manifest must name both a configuration and a profile, and both must be
// supported; an unreadable manifest or a missing value fails.
bool configuration_check() {
  auto m = manifest_of(g.jar, g.jar_length);
  if (!m) return false;
  // A value lasts until the next look-up.
  const char16_t* c = descriptor_configuration(m.get());
  if (c == nullptr) return false;
  const std::u16string configuration = c;
  const char16_t* profile = descriptor_profile(m.get());
  return profile != nullptr && ota_configuration_supported(configuration, profile);
}

// The installed suite in the folder (its descriptor, else its archive's manifest) must be
// this one in full: names sharing their first 35 characters are other suites.
bool folder_holds_other_suite() {
  const std::u16string jad_path = suite_file_path(name(), 0, category());
  const std::u16string jar_path = suite_file_path(name(), 1, category());
  DescriptorText* installed = nullptr;
  if (pmm_file_exists(jad_path)) {
    installed = descriptor_from_file(jad_path);
  } else if (pmm_file_exists(jar_path)) {
    installed = descriptor_from_jar_file(jar_path);
  } else {
    return false;
  }
  std::unique_ptr<DescriptorText, void (*)(DescriptorText*)> old(installed, descriptor_free);
  std::unique_ptr<DescriptorText, void (*)(DescriptorText*)> now(descriptor_from_jad(g.jad.data(), g.jad_length),
                                                                 descriptor_free);
  // If either descriptor can't be read, the folder counts as another suite's, so it is not
  // overwritten on a guess.
  if (!old || !now) return true;
  // A missing attribute compares as empty text: two suites that both lack a vendor agree on it,
  // while one with and one without differ.
  auto attr = [](const char16_t* s) { return s == nullptr ? std::u16string() : std::u16string(s); };
  const std::u16string old_name = attr(descriptor_name(old.get())), old_vendor = attr(descriptor_vendor(old.get()));
  return old_name != attr(descriptor_name(now.get())) || old_vendor != attr(descriptor_vendor(now.get()));
}

bool write_file(const std::u16string& path, const std::uint8_t* bytes, std::size_t n) {
  PmmFile* f = pmm_fopen(u16_path(path), "wb");
  if (f == nullptr) return false;
  const bool written = n == 0 || pmm_fwrite(bytes, 1, static_cast<std::uint32_t>(n), f) == n;
  // The close comes first in the expression so that it runs after a short write too; a failing
  // close also makes the whole write fail.
  return pmm_fclose(f) == 0 && written;
}

bool make_folders(const std::u16string& folder) {
  // Creates each level in turn: for "/a/b" it handles "/a" at 2 and "/a/b" at 4. Starting at 1
  // keeps the leading slash from giving an empty part. An existing folder is passed over, an
  // existing file of that name fails.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != u'/') continue;
    const std::u16string part = folder.substr(0, at);
    PmmStat st{};
    if (pmm_stat(u16_path(part), &st) == 0) {
      if ((st.attributes & PMM_ATTR_FOLDER) == 0) return false;
      continue;
    }
    if (pmm_mkdir(u16_path(part)) != 0) return false;
  }
  return true;
}

// Writes the pending suite into its folder. Kind 1 replaces the three suite files and leaves
// anything else in the folder, such as record stores; kind 2 removes an existing folder first.
// Returns 0, kStoreFailed or kStoreOtherSuite.
int store_suite(std::uint8_t kind) {
  const int cat = category();
  const std::u16string folder = suite_folder_path(name(), cat);
  if (folder.empty()) return kStoreFailed;
  int result = 0;
  {
    OsIntLevelScope level;
    PmmStat st{};
    const bool exists = pmm_stat(u16_path(folder), &st) == 0;
    // This test has to precede every removal below, so that a different suite with the same folder
    // name keeps its files.
    if (exists && folder_holds_other_suite()) result = kStoreOtherSuite;
    if (result == 0 && kind == 2 && exists) {
      if (suite_folder_remove(name(), suite_root_of(cat)) != 0) result = kStoreFailed;
    }
    if (result == 0 && !make_folders(folder)) result = kStoreFailed;
    if (result == 0) {
      const std::u16string jad = suite_file_path(name(), 0, cat), jar = suite_file_path(name(), 1, cat),
                           bookmark = suite_file_path(name(), 2, cat);
      // Old files go before the new ones are written, so nothing of the previous version can
      // remain beside them.
      for (const auto& p : {jad, jar, bookmark}) pmm_remove(u16_path(p));
      // Descriptor and archive count only as a pair: if one fails, both are removed again.
      if (!write_file(jad, g.jad.data(), g.jad_length) || !write_file(jar, g.jar, g.jar_length)) {
        pmm_remove(u16_path(jad));
        pmm_remove(u16_path(jar));
        pmm_rmdir(u16_path(folder));  // only when nothing else (record stores) is left in it
        result = kStoreFailed;
      } else {
        std::vector<std::uint8_t> address;
        // Each character is stored low byte first, so "h" becomes 0x68 0x00. This is why the space
        // sums count two bytes per address character.
        for (char16_t c : g.jad_url) {
          address.push_back(static_cast<std::uint8_t>(c));
          address.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        write_file(bookmark, address.data(), address.size());
      }
    }
    pmm_chdir(u16_path(std::u16string(u"/")));
  }
  if (result != 0) return result;
  // Runs after the interrupt-level scope has closed, and only when the suite was stored.
  if (g_services.push_reload != nullptr) g_services.push_reload();
  return 0;
}

// Kind 4 of event 1997: the suite's name and its category, for the offer to start it.
void offer_start() {
  // Name and category are taken before ota_reset, which clears the record they come from.
  const std::u16string n = name();
  const int cat = category();
  ota_reset();
  // Static because the event carries its address, which must stay valid after this function
  // returns.
  static int s_category = 0;
  s_category = cat;
  event(OTA_EVENT_QUESTION, OTA_ASK_START, reinterpret_cast<std::uintptr_t>(heap_u16(n)),
        reinterpret_cast<std::uintptr_t>(&s_category));
}

// Finishes an install whose archive is already in g.jar. Failures are shown as notes only; no
// status is posted on this path.
void install_from_jar_here() {
  if (!configuration_check()) {
    note(kNoteError, OTA_NOTE_UNSUPPORTED);
    ota_reset();
    return;
  }
  if (store_suite(g.record.install_kind == 2 ? 2 : 1) != 0) {
    note(kNoteStoreFailed, OTA_NOTE_NOT_STORED);
    ota_reset();
    return;
  }
  offer_start();
}

// Works out the room the install needs, then asks about memory or goes on. Example: archive
// 100000, descriptor 500 and a 40-character address give 100580; 60000 bytes of installed files
// lower it to 40580; data_size 2048 brings it to 42628.
void space_check() {
  if (!g.have_record) return;
  long needed = 0;
  if (g.record.from_jar) {
    needed = static_cast<long>(g.jad_length) + static_cast<long>(g.jar_length);
  } else {
    // The archive is about to be fetched, so one still held is dropped and the descriptor's stated
    // size is used in its place.
    os_mem_free(g.jar);
    g.jar = nullptr;
    g.jar_length = 0;
    needed = static_cast<long>(static_cast<std::uint32_t>(g.record.jar_size)) + static_cast<long>(g.jad_length);
  }
  needed += 2 * static_cast<long>(g.jad_url.size());
  // On a reinstall the old files make room for the new ones. The floor of 0 keeps a large old
  // version from hiding the data space added next.
  if (g.record.install_kind != 0) needed = std::max(0L, needed - installed_files_size());
  needed += std::max<long>(0, g.record.data_size);
  const long free = static_cast<long>(free_space());
  if (free < needed) {
    // The event carries the shortfall: 42628 needed with 40000 free reports 2628. The pending
    // install is kept, so ota_continue can repeat the check.
    event(OTA_EVENT_QUESTION, OTA_ASK_MEMORY, static_cast<std::uintptr_t>(needed - free));
    return;
  }
  if (!g.record.from_jar) {
    fetch_jar();
  } else {
    install_from_jar_here();
  }
}

// The update's counterpart to space_check: it ends the update instead of asking, credits the size
// of the whole installed folder and leaves data_size out.
void update_store() {
  long needed = 2 * static_cast<long>(g.jad_url.size()) + static_cast<long>(g.jad_length) +
                (g.jar != nullptr ? static_cast<long>(g.jar_length)
                                  : static_cast<long>(static_cast<std::uint32_t>(g.record.jar_size)));
  const long installed = folder_size(suite_folder_path(name(), category()));
  if (installed > 0) needed -= installed;
  if (static_cast<long>(free_space()) < needed) {
    if (!g.record.from_jar) report(OTA_STATUS_NO_MEMORY);
    event(OTA_EVENT_UPDATE_END, 0, OTA_NOTE_NO_UPDATE_MEMORY);
    ota_reset();
    return;
  }
  if (!g.record.from_jar) {
    fetch_jar();
    return;
  }
  if (!configuration_check()) {
    event(OTA_EVENT_UPDATE_END, 0, OTA_NOTE_UNSUPPORTED);
    ota_reset();
    return;
  }
  const int stored = store_suite(1);
  event(OTA_EVENT_UPDATE_END, 0, stored == 0 ? 0 : OTA_NOTE_NOT_STORED);
  ota_reset();
}

void update_check() {
  if (jar_too_large(g.record.jar_size)) {
    event(OTA_EVENT_UPDATE_END, 0, OTA_NOTE_TOO_LARGE);
    ota_reset();
    return;
  }
  // An equal version is not an update; only a strictly newer one is stored.
  if (installed_vs_offered() > 0) {
    update_store();
  } else {
    event(OTA_EVENT_UPDATE_END, 0, OTA_NOTE_NO_NEWER);
    ota_reset();
  }
}

template <std::size_t N>
bool set_field(std::array<char16_t, N>& field, const std::u16string& value) {
  // One place is reserved for the terminator. A value that is too long is refused and leaves the
  // field as it was, since a shortened address would point elsewhere.
  if (value.size() > N - 1) return false;
  field.fill(0);
  std::copy(value.begin(), value.end(), field.begin());
  return true;
}

bool is_http(const std::u16string& scheme) {
  std::string s;
  for (char16_t c : scheme) s.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c));
  return s == "http" || s == "https";
}

// The scheme of an absolute address (empty when it has none).
std::u16string scheme_of(const std::u16string& a) {
  // A scheme starts with a letter and ends at the first colon. "a/b:c" has none because the slash
  // comes first, and ":x" has none because nothing precedes the colon.
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t c = a[i];
    if (c == u':') return i == 0 ? std::u16string() : a.substr(0, i);
    const bool alpha = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    if (!alpha && !(i > 0 && other)) return {};
  }
  return {};
}

// Resolves "." and ".." as RFC 3986 describes, moving segments from in to out. For "/a/b/../c",
// out grows to "/a/b", the ".." cuts it back to "/a", and the result is "/a/c".
std::u16string remove_dot_segments(std::u16string in) {
  std::u16string out;
  while (!in.empty()) {
    if (in.starts_with(u"../")) {
      in.erase(0, 3);
    } else if (in.starts_with(u"./")) {
      in.erase(0, 2);
    } else if (in.starts_with(u"/./")) {
      in.erase(0, 2);
    } else if (in == u"/.") {
      in = u"/";
    } else if (in.starts_with(u"/../") || in == u"/..") {
      in = in.size() == 3 ? std::u16string(u"/") : in.substr(3);
      // Drops the last segment already moved. At the root there is none to drop, so "/../x"
      // becomes "/x".
      const std::size_t last = out.rfind(u'/');
      out.erase(last == std::u16string::npos ? 0 : last);
    } else if (in == u"." || in == u"..") {
      in.clear();
    } else {
      // The search skips a leading slash, so at least one character moves on each pass and the
      // loop ends.
      const std::size_t next = in.find(u'/', in[0] == u'/' ? 1 : 0);
      out += in.substr(0, next);
      in.erase(0, next == std::u16string::npos ? in.size() : next);
    }
  }
  return out;
}

}  // namespace

OtaServices& ota_services() { return g_services; }
void ota_services_reset() { g_services = OtaServices{}; }

// Ends the pending install and frees all it owns. Pointers are cleared as well, so a repeated call
// is harmless. The update address goes too, while the notify address and the service hooks stay.
void ota_reset() {
  g.jad.clear();
  g.jad_length = 0;
  g.jad_url.clear();
  os_mem_free(g.jar);
  g.jar = nullptr;
  g.jar_length = 0;
  g.have_record = false;
  g.record = SuiteRecord{};
  g.update = false;
  g_update_url.clear();
  if (g.request != nullptr) {
    // The address must be freed before the request that holds the pointer to it.
    os_mem_free(g.request->jar_address);
    os_mem_free(g.request);
    g.request = nullptr;
  }
}

void ota_update_url_set(const std::u16string& address) { g_update_url = address; }
// The pointer refers to the live record, whose contents are cleared by the next ota_reset.
const SuiteRecord* ota_record_get() { return g.have_record ? &g.record : nullptr; }

// Takes ownership of bytes and frees them whatever the outcome. A code other than OTA_CONTENT_JAD
// means the text was built from the archive already waiting in g.jar.
void ota_jad_received(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length) {
  const std::u16string url = u16(address);
  // Compared before ota_reset below, which clears the update address.
  const bool update = !g_update_url.empty() && url == g_update_url;
  std::uint8_t* kept_jar = code == OTA_CONTENT_JAD ? nullptr : g.jar;
  const std::uint32_t kept_length = g.jar_length;
  // The archive is detached so that ota_reset does not free it, then put back afterwards.
  if (kept_jar != nullptr) g.jar = nullptr;
  ota_reset();
  g.jar = kept_jar;
  g.jar_length = kept_jar != nullptr ? kept_length : 0;

  int result = 0;
  SuiteRecord record{};
  std::u16string conflicts;
  if (bytes == nullptr || length > OTA_JAD_MAX) {
    result = kJadInvalid;
  } else {
    g.jad.assign(bytes, bytes + length);
    g.jad.push_back(0);
    g.jad_length = length;
    result = suite_descriptor_parse(utf8_to_u16(std::string(bytes, bytes + length)), SUITE_MODE_JAD, &record);
    // An address that does not fit its field would fetch or notify another one.
    if (!set_field(record.jad_url, url)) result = kJadInvalid;
    record.from_jar = code == OTA_CONTENT_JAD ? 0 : 1;
  }
  os_mem_free(bytes);
  if (result == SUITE_PARSE_OK) {
    std::unique_ptr<DescriptorText, void (*)(DescriptorText*)> d(descriptor_from_jad(g.jad.data(), g.jad_length),
                                                                 descriptor_free);
    // The folder is the suite's name: one that cannot name a folder never writes anywhere.
    const char16_t* full_name = d ? descriptor_name(d.get()) : nullptr;
    // The name is cut to SUITE_NAME_CHARS before the test, so a long name is judged by its leading
    // part only.
    if (full_name == nullptr || !suite_name_valid(std::u16string(full_name).substr(0, SUITE_NAME_CHARS))) {
      result = kJadInvalid;
    } else {
      const std::u16string jar_path = suite_file_path(u16(record.name), 1, record.is_game == 1 ? 1 : 0);
      // A return of 0 means conflicts were found and their names are in the text; the suite is
      // then not accepted.
      if (sms_port_conflicts(jar_path, std::string(g.jad.begin(), g.jad.begin() + g.jad_length), &conflicts) == 0)
        result = kJadConflicts;
    }
  }
  if (result == SUITE_PARSE_OK) {
    std::u16string jar_url = u16(record.jar_url), notify = u16(record.install_notify);
    // Relative addresses are resolved against the descriptor's own address. The archive address
    // must resolve, whereas an empty notify address is allowed.
    if (!url_resolve(url, &jar_url) || !set_field(record.jar_url, jar_url)) result = kJadInvalid;
    if (!notify.empty() && (!url_resolve(url, &notify) || !set_field(record.install_notify, notify)))
      result = kJadInvalid;
  }
  if (result != SUITE_PARSE_OK) {
    // Clears the descriptor text and any kept archive; the conflict names survive because they are
    // held in a local.
    ota_reset();
    if (result == kJadConflicts) {
      event(OTA_EVENT_QUESTION, OTA_ASK_SMS_CONFLICTS, reinterpret_cast<std::uintptr_t>(heap_u16(conflicts)));
    } else {
      fail(result == SUITE_PARSE_INCOMPLETE ? OTA_NOTE_MISMATCH : OTA_NOTE_INVALID, update);
    }
    return;
  }
  // The record becomes visible only here, after all checks, so have_record never stands for a
  // refused descriptor.
  g.jad_url = url;
  g.record = record;
  g.have_record = true;
  g.update = update;
  if (update) {
    EsimTrace("JAD-download for update check");
    update_check();
  } else {
    event(OTA_EVENT_QUESTION, OTA_ASK_INSTALL);
  }
}

void ota_install_confirmed() {
  if (!g.have_record) return;
  if (jar_too_large(g.record.jar_size)) {
    note(kNoteError, OTA_NOTE_TOO_LARGE);
    ota_reset();
    return;
  }
  const std::u16string jar = suite_file_path(name(), 1, category());
  EsimTrace("Test if JAR file exists: %s", ascii(jar).c_str());
  // An installed archive at this path turns the install into a question, and ota_update_confirmed
  // carries on from there.
  if (pmm_file_exists(jar)) {
    EsimTrace("File EXISTS!");
    event(OTA_EVENT_QUESTION, OTA_ASK_UPDATE);
    return;
  }
  space_check();
}

void ota_update_confirmed() {
  if (!g.have_record) return;
  // The same or a newer version gives kind 1, an older one kind 2: offering 1.1 over 1.2 makes
  // store_suite remove the old folder first.
  g.record.install_kind = installed_vs_offered() >= 0 ? 1 : 2;
  space_check();
}

void ota_continue() { space_check(); }

// Takes ownership of bytes. A requested archive completes the pending install; an unrequested one
// starts an install of its own from its manifest.
void ota_jar_received(const Ucs2Char* address, std::uint32_t code, std::uint8_t* bytes, std::uint32_t length) {
  // The browser hands back its own copy of the address: the text is what identifies it.
  const bool requested = g.request != nullptr && g.request->jar_address != nullptr && g.have_record &&
                         address != nullptr && u16(address) == u16(g.request->jar_address);
  const bool update = requested && g.update;
  if (bytes == nullptr || length > OTA_JAR_MAX) {
    os_mem_free(bytes);
    fail(OTA_NOTE_TOO_LARGE, update);
    // An oversized archive that nobody asked for leaves the pending install alone.
    if (requested) ota_reset();
    return;
  }
  if (!requested) {
    std::string jad;
    if (!jad_from_manifest(bytes, length, ascii(u16(address)), &jad)) {
      os_mem_free(bytes);
      note(kNoteError, OTA_NOTE_MISMATCH);
      return;
    }
    ota_reset();
    g.jar = bytes;
    g.jar_length = length;
    // ota_jad_received frees the text it is given, so the built descriptor has to be in a phone
    // heap block and not in the string.
    auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(jad.size() + 1));
    if (copy == nullptr) {
      ota_reset();
      return;
    }
    std::memcpy(copy, jad.data(), jad.size());
    ota_jad_received(address, code, copy, static_cast<std::uint32_t>(jad.size()));
    return;
  }
  os_mem_free(g.jar);
  g.jar = bytes;
  g.jar_length = length;
  // Shared ending for a refused archive. The status must be posted before ota_reset, because the
  // notify address is part of the record.
  auto end = [&](const char* status, std::uint16_t text) {
    report(status);
    if (update) {
      event(OTA_EVENT_UPDATE_END, 0, text);
    } else {
      note(kNoteError, text);
    }
    ota_reset();
  };
  // The size has to equal the descriptor's exactly; shorter and longer archives are both refused.
  if (length != static_cast<std::uint32_t>(g.record.jar_size)) return end(OTA_STATUS_SIZE_MISMATCH, OTA_NOTE_MISMATCH);
  SuiteRecord built{};
  if (suite_record_build(g.jad.data(), g.jad_length, g.jar, g.jar_length, &built) != 0)
    return end(OTA_STATUS_ATTRIBUTE_MISMATCH, OTA_NOTE_MISMATCH);
  EsimTrace("Succeeded in reading manifest - check support for configuration and profile");
  if (!configuration_check()) return end(OTA_STATUS_ATTRIBUTE_MISMATCH, OTA_NOTE_UNSUPPORTED);
  // An update uses kind 1, so whatever else the suite's folder holds is kept.
  const int stored = store_suite(update ? 1 : (g.record.install_kind == 2 ? 2 : 1));
  // The folder belongs to a suite with another full name or vendor, so this is reported as an
  // attribute mismatch and not as lack of memory.
  if (stored == kStoreOtherSuite) return end(OTA_STATUS_ATTRIBUTE_MISMATCH, OTA_NOTE_NOT_STORED);
  if (stored != 0) {
    report(OTA_STATUS_NO_MEMORY);
    if (update) {
      event(OTA_EVENT_UPDATE_END, 0, 0);
    } else {
      note(kNoteError, OTA_NOTE_NOT_STORED);
    }
    ota_reset();
    return;
  }
  report(OTA_STATUS_SUCCESS);
  if (update) {
    event(OTA_EVENT_UPDATE_END, 0, 0);
    ota_reset();
  } else {
    offer_start();
  }
}

void ota_notify(const Ucs2Char* address, const char* status) {
  if (address == nullptr || *address == 0 || status == nullptr) return;
  // The record is on the stack and points at the caller's status text, so an http_post hook must
  // copy whatever it needs after returning.
  const OtaPostRecord post{kNotifyHeaders.data(), static_cast<std::uint32_t>(kNotifyHeaders.size()),
                           reinterpret_cast<const std::uint8_t*>(status),
                           static_cast<std::uint32_t>(std::strlen(status)), OTA_POST_METHOD};
  if (g_services.http_post != nullptr) g_services.http_post(address, &post);
  // Remembered so that ota_is_notify_reply can recognise the answer; a later post replaces it.
  g_notify_url = u16(address);
}

bool ota_is_notify_reply(const Ucs2Char* address) { return !g_notify_url.empty() && u16(address) == g_notify_url; }
void ota_notify_forget() { g_notify_url.clear(); }

void ota_open_page(const Ucs2Char* address) {
  const std::string url = ascii(u16(address));
  auto* block = static_cast<char*>(os_mem_alloc(url.size() + 1));
  if (block == nullptr) return;
  // The copied size includes the terminator.
  std::memcpy(block, url.c_str(), url.size() + 1);
  router_call("browser_launch", static_cast<std::uintptr_t>(kBrowserAddress), reinterpret_cast<std::uintptr_t>(block));
}

// Lists the owners of SMS ports this descriptor asks for. Returns 0 when there are conflicts and 1
// when there are none, which is also the answer for an unreadable descriptor or an unset hook.
int sms_port_conflicts(const std::u16string& suite_jar_path, const std::string& descriptor, std::u16string* out) {
  out->clear();
  std::unique_ptr<DescriptorText, void (*)(DescriptorText*)> d(
      descriptor_from_jad(reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size()), descriptor_free);
  if (!d || g_services.sms_push_owner == nullptr) return 1;
  std::vector<std::u16string> names;
  for (int n = 1;; ++n) {
    const long port = sms_handler_port(d.get(), n);
    if (port < 0) break;
    std::u16string owner, owner_name;
    // A port held by this same suite is no conflict, so reinstalling it does not collide with
    // itself.
    if (!g_services.sms_push_owner(port, &owner, &owner_name) || owner == suite_jar_path) continue;
    // Each owner is named once: ports held by Chat, Chat and Mail give "Chat" and "Mail", each
    // followed by a line break.
    if (std::find(names.begin(), names.end(), owner_name) != names.end()) continue;
    if (names.size() == OTA_SMS_CONFLICTS_MAX) break;
    names.push_back(owner_name);
    *out += owner_name + u"\n";
  }
  return names.empty() ? 1 : 0;
}

bool url_base(const std::u16string& address, std::u16string* out) {
  const std::size_t last = address.rfind(u'/');
  if (last == std::u16string::npos) return false;
  *out = address.substr(0, last);
  return true;
}

bool url_resolve(const std::u16string& base, std::u16string* address) {
  // An alias of the output, so address may only be assigned once ref is no longer needed.
  const std::u16string& ref = *address;
  const std::u16string ref_scheme = scheme_of(ref);
  // An absolute address stays as it is and is accepted only for http or https.
  if (!ref_scheme.empty()) return is_http(ref_scheme);
  const std::u16string base_scheme = scheme_of(base);
  if (!is_http(base_scheme) || base.compare(base_scheme.size(), 3, u"://") != 0) return false;
  const std::size_t authority_at = base_scheme.size() + 3;
  // min turns "not found" into the end of the text, so a base without a path gives an empty path.
  const std::size_t path_at = std::min(base.find_first_of(u"/?#", authority_at), base.size());
  const std::u16string prefix = base.substr(0, path_at);  // scheme and authority
  const std::size_t base_tail = std::min(base.find_first_of(u"?#", path_at), base.size());
  const std::u16string base_path = base.substr(path_at, base_tail - path_at);
  if (ref.starts_with(u"//")) {
    *address = base_scheme + u":" + ref;
    return true;
  }
  const std::size_t ref_tail_at = std::min(ref.find_first_of(u"?#"), ref.size());
  const std::u16string ref_path = ref.substr(0, ref_tail_at), ref_tail = ref.substr(ref_tail_at);
  std::u16string path;
  if (ref_path.empty()) {
    path = base_path;
    if (ref_tail.empty() || ref_tail[0] == u'#') {
      const std::size_t q = base.find(u'?', path_at);
      const std::size_t hash = base.find(u'#', path_at);
      // A question mark after the hash belongs to the fragment and is no query. The base's query
      // is inherited only when the reference has neither path nor query.
      if (q != std::u16string::npos && q < hash && (ref_tail.empty() || ref_tail[0] == u'#'))
        path += base.substr(q, (hash == std::u16string::npos ? base.size() : hash) - q);
    }
  } else if (ref_path[0] == u'/') {
    path = remove_dot_segments(ref_path);
  } else {
    const std::size_t last = base_path.rfind(u'/');
    const std::u16string dir = last == std::u16string::npos ? std::u16string(u"/") : base_path.substr(0, last + 1);
    path = remove_dot_segments(dir + ref_path);
  }
  *address = prefix + path + ref_tail;
  return true;
}

bool ota_configuration_supported(const std::u16string& configuration, const std::u16string& profile) {
  auto check = [](const std::u16string& value, const char16_t* prefix) {
    if (value.empty() || value.size() > SUITE_PROFILE_COPY || !value.starts_with(prefix)) return false;
    // Both prefixes are five characters long, so the version follows at 5. Versions up to 1.0
    // pass: "CLDC-1.0" is accepted, while "CLDC-1.1" and "MIDP-2.0" are refused.
    const std::string version = ascii(value.substr(5));
    return version_valid(version.c_str(), -1) != 0 && version_compare(version.c_str(), -1, "1.0", -1) <= 0;
  };
  return check(configuration, u"CLDC-") && check(profile, u"MIDP-");
}
