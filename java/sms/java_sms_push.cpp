/*
 * Keeps a table of the ports that installed suites declare in their descriptors, and turns
 * messages for them into one notice at a time. The table is built from the suite folders on first
 * use and again after sms_push_reload_mark, carrying over the counts of ports that stay. An
 * arriving message gets its entry from sms_push_arrival_entry, and sms_push_arrived then decides
 * whether a notice is shown. The notice covers the whole suite, whose entries share a jar path,
 * and g_pending marks it until it is cancelled, read or started. Entry pointers and the two
 * indexes refer to positions in the table, so a rebuild can change what they mean.
 */
#include "java/sms/java_sms_push.h"

#include <array>
#include <memory>
#include <vector>

#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"
#include "platform/fs/pmm_file.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

constexpr const char* kHandlerPrefix = "Orvel-SMS-Handler-";
constexpr std::size_t kNameChars = 10;  // of the suite's name in the notice

// Only the first g_count entries are valid; a rebuild sets the count to 0 without wiping the rest.
std::array<SmsPortEntry, SMS_PORT_ENTRIES> g_push{};
std::size_t g_count = 0;
// Starts true so that the first use scans the folders.
bool g_reload = true;
int g_pending = -1;       // index into g_push
int g_last_started = -1;  // the entry a push start ran
SmsPushHooks g_hooks;
bool g_appl_open = false;

std::string latin(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

bool folder_exists(const std::u16string& path) {
  PmmStat st{};
  return pmm_stat(u16_path(path), &st) == 0 && (st.attributes & PMM_ATTR_FOLDER) != 0;
}

std::vector<std::u16string> folders_in(const std::u16string& root) {
  std::vector<std::u16string> out;
  if (!folder_exists(root)) return out;
  PmmDir dir;
  if (pmm_opendir(u16_path(root), PMM_DIR_FOLDERS, &dir) != 0) return out;
  // pmm_opendir already delivers the first entry in dir, so it is handled before the first
  // pmm_readdir; a plain while loop would skip it.
  do {
    if (dir.attributes & PMM_ATTR_FOLDER) {
      std::u16string name;
      for (std::size_t i = 0; dir.name[i] != 0; ++i) name.push_back(static_cast<char16_t>(dir.name[i]));
      out.push_back(name);
    }
  } while (pmm_readdir(&dir) == 0);
  pmm_closedir(&dir);
  return out;
}

using Descriptor = std::unique_ptr<DescriptorText, void (*)(DescriptorText*)>;
// The separate descriptor file is preferred, and the one inside the jar is the fallback. The
// holder is empty when neither can be read.
Descriptor descriptor_of(const std::u16string& name, int category) {
  DescriptorText* d = descriptor_from_file(suite_file_path(name, 0, category));
  if (d == nullptr) d = descriptor_from_jar_file(suite_file_path(name, 1, category));
  return Descriptor(d, descriptor_free);
}

// Does not rebuild, so callers needing a fresh table do that first. A port occurs at most once, as
// add_suite skips one already taken.
SmsPortEntry* find(std::uint16_t port) {
  for (std::size_t i = 0; i < g_count; ++i)
    if (g_push[i].port == port) return &g_push[i];
  return nullptr;
}

void add_suite(const std::u16string& name, int category) {
  const std::u16string folder = suite_folder_path(name, category);
  if (folder.empty()) return;
  Descriptor d = descriptor_of(name, category);
  if (!d) return;
  // Made in advance for the port folders below it; the result is ignored, as the folder may
  // already exist.
  pmm_mkdir(u16_path(folder + u"/SMS"));
  const char16_t* suite = descriptor_name(d.get());
  const std::u16string suite_name = suite ? suite : name;
  for (int n = 1;; ++n) {
    if (descriptor_attr(d.get(), (kHandlerPrefix + std::to_string(n)).c_str()) == nullptr) break;
    const long port = sms_handler_port(d.get(), n);
    // When two suites declare the same port, the one scanned first keeps it, and category 0 is
    // scanned before 1.
    if (port < 0 || port > 0xFFFF || g_count >= SMS_PORT_ENTRIES || find(static_cast<std::uint16_t>(port))) continue;
    SmsPortEntry& e = g_push[g_count++];
    // The slot may still hold an entry from before the rebuild, whose counts must not pass to this
    // suite.
    e = SmsPortEntry{};
    e.port = static_cast<std::uint16_t>(port);
    e.folder = folder;
    e.suite_name = suite_name;
    e.jar_path = suite_file_path(name, 1, category);
    const char16_t* cls = descriptor_attr_n_third(d.get(), kHandlerPrefix, n);
    e.midlet_class = cls ? latin(cls) : "";
  }
}

// Does nothing unless a reload was marked, so the accessors can call it each time without scanning
// the folders again.
void rebuild() {
  if (!g_reload) return;
  g_reload = false;
  // Counts of ports that stay are kept: a rebuild after another suite came must not forget them.
  const std::array<SmsPortEntry, SMS_PORT_ENTRIES> old = g_push;
  const std::size_t old_count = g_count;
  // Suites may come back at other positions, so the pending entry is remembered by jar path and
  // port, not by index. Port -1 matches no entry.
  const std::string pending_suite = g_pending >= 0 ? latin(g_push[g_pending].jar_path) : "";
  const int pending_port = g_pending >= 0 ? g_push[g_pending].port : -1;
  const int last_port = g_last_started >= 0 ? g_push[g_last_started].port : -1;
  g_count = 0;
  g_pending = g_last_started = -1;
  for (int category : {0, 1}) {
    const std::u16string root = suite_root_of(category);
    for (const std::u16string& name : folders_in(root)) add_suite(name, category);
  }
  // Counts return only where both port and jar path agree; a port now declared by another suite
  // starts from zero.
  for (std::size_t i = 0; i < g_count; ++i) {
    for (std::size_t j = 0; j < old_count; ++j)
      if (old[j].port == g_push[i].port && old[j].jar_path == g_push[i].jar_path) {
        g_push[i].stored = old[j].stored;
        g_push[i].lost = old[j].lost;
        g_push[i].last_sender = old[j].last_sender;
        g_push[i].file_numbers = old[j].file_numbers;
        g_push[i].files = old[j].files;
      }
    if (g_push[i].port == pending_port && latin(g_push[i].jar_path) == pending_suite) g_pending = static_cast<int>(i);
    if (g_push[i].port == last_port) g_last_started = static_cast<int>(i);
  }
}

// Gives -1 for null and for entries outside this table, such as those of the connection registry.
int index_of(const SmsPortEntry* e) {
  return e >= g_push.data() && e < g_push.data() + g_count ? static_cast<int>(e - g_push.data()) : -1;
}

// One suite may have several entries, one for each port, and the jar path is what they share.
bool same_suite(const SmsPortEntry& a, const SmsPortEntry& b) { return a.jar_path == b.jar_path; }

// Lost messages count too: 2 stored and 1 lost on one port plus 1 stored on another are announced
// as 4.
std::uint32_t suite_count(const SmsPortEntry& e) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < g_count; ++i)
    if (same_suite(g_push[i], e)) n += g_push[i].stored + g_push[i].lost;
  return n;
}

// The sender the suite's messages share, else empty.
std::string suite_sender(const SmsPortEntry& e) {
  std::string sender;
  bool first = true;
  for (std::size_t i = 0; i < g_count; ++i) {
    const SmsPortEntry& x = g_push[i];
    // Ports without messages are passed over, as their empty sender would otherwise look like a
    // second one.
    if (!same_suite(x, e) || x.stored + x.lost == 0) continue;
    if (first) sender = x.last_sender;
    else if (sender != x.last_sender) return "";
    first = false;
  }
  return sender;
}

// Clears only the bookkeeping; the message files stay in the port folder.
void clear_counts(SmsPortEntry& e) {
  e.stored = e.lost = 0;
  e.files = 0;
  e.last_sender.clear();
}

void notice_clear() {
  if (g_hooks.notice_clear != nullptr) g_hooks.notice_clear();
}

}  // namespace

void sms_push_hooks_set(const SmsPushHooks& hooks) { g_hooks = hooks; }

void sms_push_reload_mark() { g_reload = true; }

std::size_t sms_push_count() {
  rebuild();
  return g_count;
}
// The pointer leads into the table, so it should not be kept across a later reload.
SmsPortEntry* sms_push_at(std::size_t i) {
  rebuild();
  return i < g_count ? &g_push[i] : nullptr;
}

// Either output may be null, and both are left untouched when the port has no entry.
bool sms_push_owner(long port, std::u16string* jar_path, std::u16string* suite_name) {
  rebuild();
  if (port < 0 || port > 0xFFFF) return false;
  const SmsPortEntry* e = find(static_cast<std::uint16_t>(port));
  if (e == nullptr) return false;
  if (jar_path != nullptr) *jar_path = e->jar_path;
  if (suite_name != nullptr) *suite_name = e->suite_name;
  return true;
}

SmsPortEntry* sms_push_arrival_entry(std::uint16_t port, bool* push) {
  rebuild();
  *push = false;
  // Looked at before the general search so that a suite already started from its notice gets
  // further messages without a new one.
  if (g_last_started >= 0 && g_push[g_last_started].port == port) return &g_push[g_last_started];
  SmsPortEntry* e = find(port);
  *push = e != nullptr;
  return e;
}

// With no notice pending, one is shown with the tone. For the pending suite it is withdrawn and
// shown again with the new total, unless application 255 is open. A message for another suite only
// stays in its counts, where sms_push_notice_next finds it later.
void sms_push_arrived(SmsPortEntry* e) {
  if (g_pending < 0) return sms_push_notice_show(e, true);
  if (same_suite(g_push[g_pending], *e) && !g_appl_open) {
    notice_clear();
    sms_push_notice_show(e, true);
  }
}

SmsPortEntry* sms_push_pending() { return g_pending >= 0 ? &g_push[g_pending] : nullptr; }

void sms_push_notice_show(SmsPortEntry* e, bool tone) {
  const int i = index_of(e);
  if (i < 0) return;
  // Set even when no notice hook is present, so the choice functions work on this entry in any
  // case.
  g_pending = i;
  const std::uint32_t count = suite_count(*e);
  std::string name = latin(e->suite_name);
  // "Battleships" with its 11 characters is shown as "Battleship".
  if (name.size() > kNameChars) name.resize(kNameChars);
  const std::string sender = suite_sender(*e);
  const std::uint8_t* text =
      count == 1 ? text_format(text_ref(SMS_TEXT_PUSH_ONE), {static_cast<int>(count), name.c_str(), sender.c_str()})
                 : text_format(text_ref(SMS_TEXT_PUSH_MANY), {static_cast<int>(count), name.c_str(), sender.c_str()});
  if (tone && g_hooks.alert_tone != nullptr) g_hooks.alert_tone();
  // The receiver owns the text, so it is given a copy of its own.
  if (g_hooks.notice != nullptr) g_hooks.notice(text_ref_copy(text));
}

// The handled suite's counts are cleared on all its ports before the search, or the same suite
// would be found again. The next notice comes in table order and without the tone, as its message
// arrived earlier.
void sms_push_notice_next() {
  if (g_pending >= 0) {
    for (std::size_t i = 0; i < g_count; ++i)
      if (same_suite(g_push[i], g_push[g_pending])) clear_counts(g_push[i]);
  }
  g_pending = -1;
  for (std::size_t i = 0; i < g_count; ++i)
    if (g_push[i].stored + g_push[i].lost > 0) return sms_push_notice_show(&g_push[i], false);
}

// Keeps the pending entry and its counts, unlike sms_push_notice_next.
void sms_push_notice_again() {
  if (g_pending < 0) return;
  notice_clear();
  sms_push_notice_show(&g_push[g_pending], false);
}

void sms_push_counts_clear(std::uint16_t port) {
  SmsPortEntry* e = find(port);
  if (e == nullptr) return;
  clear_counts(*e);
  // When the port read is the pending one, the notice goes, and moving on also clears the counts
  // of the suite's other ports.
  if (index_of(e) == g_pending) {
    notice_clear();
    sms_push_notice_next();
  }
}

bool sms_push_lost_check() {
  if (g_pending < 0) return false;
  bool lost = false;
  // Told once: the next choice goes on (else a start could never run again).
  for (std::size_t i = 0; i < g_count; ++i)
    if (same_suite(g_push[i], g_push[g_pending]) && g_push[i].lost > 0) {
      lost = true;
      g_push[i].lost = 0;
    }
  return lost;
}

// Gives up the announcement but not the messages: the counts are cleared and the files remain.
void sms_push_notice_cancel() {
  notice_clear();
  sms_push_notice_next();
}

std::uint32_t sms_push_pending_count() { return g_pending >= 0 ? suite_count(g_push[g_pending]) : 0; }

// The entry stays pending with its counts at zero, so a caller that wants to name the number
// deleted must read sms_push_pending_count beforehand.
void sms_push_pending_delete() {
  if (g_pending < 0) return;
  for (std::size_t i = 0; i < g_count; ++i)
    if (same_suite(g_push[i], g_push[g_pending])) {
      sms_port_folder_clear(g_push[i].folder, g_push[i].port);
      clear_counts(g_push[i]);
    }
}

void sms_push_started(SmsPortEntry* e) {
  const int i = index_of(e);
  if (i < 0) return;
  for (std::size_t k = 0; k < g_count; ++k)
    if (same_suite(g_push[k], *e)) clear_counts(g_push[k]);
  // From here on sms_push_arrival_entry treats this port like an open connection.
  g_last_started = i;
  if (g_pending == i) g_pending = -1;
}

// The hooks and the application's open flag are kept; the table is scanned afresh at its next use.
void sms_push_reset() {
  g_push = {};
  g_count = 0;
  g_reload = true;
  g_pending = g_last_started = -1;
}

void sms_push_appl_open_set(bool open) { g_appl_open = open; }
