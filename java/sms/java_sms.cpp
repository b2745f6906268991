/*
 * Carries text and binary messages between the SMS layer and Java connections. An arrival is
 * matched to a port entry, written as a numbered file in the suite's port folder and announced to
 * the waiting listener; sms_message_take later reads and deletes the files, lowest number first.
 * Sending takes two calls of sms_send_step: the first produces a question, and after
 * sms_send_answer accepts it the second hands the data to the send hook and waits for
 * sms_send_finish. The query for the service centre address shares the send state, and is held
 * back while a send or its question is pending.
 */
#include "java/sms/java_sms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "java/port/java_port.h"
#include "java/sms/java_sms_push.h"
#include "java/suite/suite_text.h"
#include "platform/fs/pmm_file.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/gsm_convert.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_send.h"
#include "port/byte_order.h"

namespace {

// The largest message file: header and a joined message's payload.
constexpr std::size_t kFileMax = 16 + 255 + 2048;
constexpr std::uint8_t kDcsGsm = 0x00, kDcsUcs2 = 0x08, kDcsData = 0xF4;

// The first g_count entries are in use and lie without gaps; sms_listener_remove moves the later
// ones down to keep it so.
std::array<SmsPortEntry, SMS_PORT_ENTRIES> g_entries{};
std::size_t g_count = 0;
// The running suite's folder. While it is empty, no port can be registered and no message taken.
std::u16string g_suite;
JavaSmsHooks g_hooks;

// The cycle is ask, pending for the question, ask off after a yes, sending during the hook,
// pending for the result. The next attempt asks again.
struct SendState {
  bool ask = true;
  bool pending = false;  // waiting for the question or the SMS server
  bool sending = false;  // inside the hand-over: the permission hook passes this one
  std::string destination;
  std::uint16_t port = 0;
} g_send;

// A query can wait without having been asked; sms_smsc_deferred_start looks for exactly that
// state.
struct SmscState {
  bool known = false;
  std::string address;
  SmsSmscContinuation waiting = nullptr;  // the query's continuation
  bool asked = false;                     // the SMS server has the query
} g_smsc;

void smsc_ask() {
  // Set before the request, because the answer may arrive inside the call and sms_smsc_set clears
  // the flag again; setting it afterwards would leave it stuck on.
  g_smsc.asked = true;
  if (g_hooks.smsc_request != nullptr) return g_hooks.smsc_request();
  // With no hook to ask, the query is answered at once with no address, so the continuation does
  // not wait for ever.
  sms_smsc_set(nullptr);
}

std::u16string u16_of(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Encodes one UTF-16 unit at a time: 0x20AC becomes E2 82 AC. The halves of a surrogate pair take
// three bytes each, and sms_utf8_decode turns them back into the same two units.
void utf8_put(std::vector<std::uint8_t>* out, char16_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
    out->push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
    out->push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// Stored payload: text as UTF-8, binary as received; false without memory.
bool payload_store(const std::uint8_t* data, std::size_t length, std::uint8_t alphabet, std::vector<std::uint8_t>* out) {
  if (alphabet == SMS_FILE_BINARY) {
    out->assign(data, data + length);
    return true;
  }
  if (alphabet == SMS_FILE_UCS2) {
    // The units arrive high byte first. The bound i + 1 < length leaves out an odd last byte
    // instead of reading past the end.
    for (std::size_t i = 0; i + 1 < length; i += 2) utf8_put(out, static_cast<char16_t>(load_be16(data + i)));
    return true;
  }
  // An empty text returns early, since a null from the conversion below counts as lack of memory.
  if (length == 0) return true;
  Ucs2Char* t = gsm_to_ucs2(data, length);
  if (t == nullptr) return false;
  for (std::size_t i = 0; t[i] != 0; ++i) utf8_put(out, static_cast<char16_t>(t[i]));
  os_mem_free(t);
  return true;
}

std::u16string file_path(const std::u16string& folder, std::uint32_t number) {
  char name[16];
  // Pads to eleven digits, 7 becoming 00000000007. file_numbers only accepts names with
  // SMS_FILE_DIGITS digits, so the two widths must agree.
  std::snprintf(name, sizeof name, "%.11u", static_cast<unsigned>(number));
  return folder + u"/" + u16_of(name);
}

// Creates the folder if nothing has that name; an existing entry that is not a folder gives false.
// It makes one level only, so parents have to be prepared first.
bool folder_ready(const std::u16string& path) {
  PmmStat st{};
  if (pmm_stat(u16_path(path), &st) == 0) return (st.attributes & PMM_ATTR_FOLDER) != 0;
  return pmm_mkdir(u16_path(path)) == 0;
}

// The numbers of the message files in a port folder, in ascending order; false when unlistable.
bool file_numbers(const std::u16string& folder, std::vector<std::uint32_t>* out) {
  const std::int32_t count = pmm_dir_count(u16_path(folder), PMM_DIR_FILES);
  if (count < 0) return false;
  if (count == 0) return true;
  PmmDir dir{};
  if (pmm_opendir(u16_path(folder), PMM_DIR_FILES, &dir) != 0) return false;
  // pmm_opendir already delivers the first name, so the name is examined before pmm_readdir moves
  // on.
  do {
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; dir.name[i] != 0; ++i) {
      if (dir.name[i] < u'0' || dir.name[i] > u'9') break;
      n = n * 10 + (dir.name[i] - u'0');
    }
    // Other files in the folder are passed over: the name must consist of digits alone, have the
    // right length and fit 32 bits. 99999999999 has eleven digits but is too large.
    if (i == SMS_FILE_DIGITS && dir.name[i] == 0 && n <= 0xFFFFFFFFu) out->push_back(static_cast<std::uint32_t>(n));
  } while (pmm_readdir(&dir) == 0);
  pmm_closedir(&dir);
  std::sort(out->begin(), out->end());
  return true;
}

bool file_write(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
  PmmFile* f = pmm_fopen(u16_path(path), "wb");
  if (f == nullptr) return false;
  const bool ok = pmm_fwrite(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size()), f) == bytes.size();
  // The close is a statement of its own so that it also happens after a short write. If either
  // step fails, the partial file is removed.
  const bool closed = pmm_fclose(f) == 0;
  if (ok && closed) return true;
  pmm_remove(u16_path(path));
  return false;
}

SmsPortEntry* entry_of(std::uint16_t port) {
  for (std::size_t i = 0; i < g_count; ++i)
    if (g_entries[i].port == port) return &g_entries[i];
  return nullptr;
}

bool gsm_fits(const std::u16string& text) {
  std::vector<Ucs2Char> t(text.begin(), text.end());
  // The conversion functions take a zero-terminated text, so the terminator is added to a copy.
  t.push_back(0);
  return ucs2_gsm_fit(t.data()) == GSM_FIT_EXACT;
}

// The GSM codes of a text that fits the alphabet (phone heap, null for an empty text).
std::size_t gsm_codes(const std::u16string& text, std::uint8_t** out) {
  std::vector<Ucs2Char> t(text.begin(), text.end());
  t.push_back(0);
  return ucs2_to_gsm(t.data(), text.size(), out);
}

}  // namespace

// Lays out version, time, sender length, sender, source port, alphabet, payload length and
// payload, numbers low byte first. The fixed fields take 16 bytes, so a sender of 12 and a payload
// of 5 make 33. Sender and payload are cut to what their one-byte and two-byte lengths can
// express.
std::vector<std::uint8_t> sms_file_encode(const SmsFileMessage& m) {
  const std::size_t sender = std::min<std::size_t>(m.sender.size(), 255);
  const std::size_t payload = std::min<std::size_t>(m.payload.size(), 0xFFFF);
  std::vector<std::uint8_t> b(2 + 8 + 1 + sender + 2 + 1 + 2 + payload);
  std::uint8_t* p = b.data();
  store_le16(p, SMS_FILE_VERSION);
  store_le32(p + 2, static_cast<std::uint32_t>(static_cast<std::uint64_t>(m.time_ms)));
  store_le32(p + 6, static_cast<std::uint32_t>(static_cast<std::uint64_t>(m.time_ms) >> 32));
  p[10] = static_cast<std::uint8_t>(sender);
  std::memcpy(p + 11, m.sender.data(), sender);
  p += 11 + sender;
  store_le16(p, m.source_port);
  p[2] = m.alphabet;
  store_le16(p + 3, static_cast<std::uint16_t>(payload));
  if (payload != 0) std::memcpy(p + 5, m.payload.data(), payload);
  return b;
}

bool sms_file_decode(const std::uint8_t* data, std::size_t size, SmsFileMessage* out) {
  // Eleven bytes reach up to and including the sender length, which the next line reads.
  if (data == nullptr || size < 11 || load_le16(data) != SMS_FILE_VERSION) return false;
  const std::size_t sender = data[10];
  if (size < 11 + sender + 5) return false;
  const std::uint8_t* p = data + 11 + sender;
  const std::size_t payload = load_le16(p + 3);
  // The subtraction cannot wrap, because the check above has shown that the fixed fields and the
  // sender fit. Nothing is written to out before this point, so a false result leaves it
  // unchanged.
  if (size - (11 + sender + 5) < payload) return false;
  out->time_ms = static_cast<std::int64_t>(load_le32(data + 2) | (static_cast<std::uint64_t>(load_le32(data + 6)) << 32));
  out->sender.assign(reinterpret_cast<const char*>(data + 11), sender);
  out->source_port = load_le16(p);
  out->alphabet = p[2];
  out->payload.assign(p + 5, p + 5 + payload);
  return true;
}

// Port 5000 gives the suite folder followed by /SMS/5000. Arrivals and reads both build the path
// here, so they meet in the same place.
std::u16string sms_port_folder(const std::u16string& suite_folder, std::uint16_t port) {
  return suite_folder + u"/SMS/" + u16_of(std::to_string(port));
}

void sms_port_folder_clear(const std::u16string& suite_folder, std::uint16_t port) {
  const std::u16string folder = sms_port_folder(suite_folder, port);
  std::vector<std::uint32_t> numbers;
  // Only files with message numbers as names are deleted; other files and the folder itself stay.
  if (!file_numbers(folder, &numbers)) return;
  for (std::uint32_t n : numbers) pmm_remove(u16_path(file_path(folder, n)));
}

void sms_java_suite_set(const std::u16string* folder) { g_suite = folder != nullptr ? *folder : std::u16string(); }

std::int32_t sms_listener_register(std::int32_t port) {
  // The range is tested on the 32-bit value, before the cast could fold an invalid port onto a
  // valid one.
  if (port < 0 || port > 0xFFFF || g_suite.empty() || g_count >= SMS_PORT_ENTRIES) return SMS_RESULT_FAILED;
  if (entry_of(static_cast<std::uint16_t>(port)) != nullptr) return SMS_RESULT_FAILED;
  SmsPortEntry& e = g_entries[g_count];
  e = SmsPortEntry{};
  e.port = static_cast<std::uint16_t>(port);
  e.folder = g_suite;
  // Messages that wait in the port's folder (a push that started the suite, an earlier run
  // that did not read them) are the new connection's to read.
  std::vector<std::uint32_t> waiting;
  if (file_numbers(sms_port_folder(g_suite, e.port), &waiting)) {
    // If more files wait than the entry can list, the lowest numbers are kept, as the list is
    // sorted.
    e.files = std::min(waiting.size(), SMS_PORT_FILES);
    std::copy_n(waiting.begin(), e.files, e.file_numbers.begin());
    e.stored = static_cast<std::uint32_t>(e.files);
  }
  // The entry counts as registered only from here, when it is completely filled in. Success is
  // reported as SMS_RESULT_READ.
  ++g_count;
  return SMS_RESULT_READ;
}

// The pointer leads into the table. Removing a connection shifts the entries, so it must not be
// kept across sms_listener_remove.
SmsPortEntry* sms_connection_find(std::uint16_t port) { return entry_of(port); }
std::size_t sms_connection_count() { return g_count; }

// Hands back the listener that was waiting, without waking it; that is left to the caller. Null
// means either no such port or nobody waiting.
void* sms_listener_remove(std::uint16_t port) {
  SmsPortEntry* e = entry_of(port);
  if (e == nullptr) return nullptr;
  void* listener = e->listener;
  const std::size_t i = static_cast<std::size_t>(e - g_entries.data());
  for (std::size_t j = i + 1; j < g_count; ++j) g_entries[j - 1] = g_entries[j];
  g_entries[--g_count] = SmsPortEntry{};
  return listener;
}

// False means that neither a connection nor a push entry takes the port. Once one does, the result
// is true, even when the message could not be stored.
bool sms_java_arrival(std::uint16_t port, const std::uint8_t* payload, std::size_t length, const char* sender,
                      const char* /*centre*/, std::uint16_t source_port, std::uint8_t alphabet) {
  SmsPortEntry* e = entry_of(port);
  bool push = false;
  // An open connection goes first; the push entries are asked only when there is none.
  if (e == nullptr) e = sms_push_arrival_entry(port, &push);
  if (e == nullptr) return false;
  std::string from = sender != nullptr ? sender : "";
  if (from.size() > SMS_SENDER_CHARS) from.resize(SMS_SENDER_CHARS);
  // last_sender holds a name only while the counted messages share one sender: A, A keeps A, and
  // A, B empties it.
  if (e->stored == 0)
    e->last_sender = from;
  else if (e->last_sender != from)
    e->last_sender.clear();

  const std::u16string sms = e->folder + u"/SMS";
  const std::u16string folder = sms_port_folder(e->folder, port);
  std::vector<std::uint32_t> numbers;
  // The SMS folder has to exist before the port folder inside it can be made.
  if (!folder_ready(sms) || !folder_ready(folder) || !file_numbers(folder, &numbers)) return true;
  // A full folder drops the new message and keeps the old ones. The loss is counted, and a push
  // entry is still notified.
  if (numbers.size() >= SMS_PORT_FILES) {
    ++e->lost;
    if (push) sms_push_arrived(e);
    return true;
  }
  SmsFileMessage m;
  m.time_ms = 0;
  m.sender = from;
  m.source_port = source_port;
  // Any alphabet value other than the two text ones is stored as binary, bytes unchanged.
  m.alphabet = alphabet == SMS_FILE_GSM || alphabet == SMS_FILE_UCS2 ? alphabet : SMS_FILE_BINARY;
  if (!payload_store(payload, payload != nullptr ? length : 0, m.alphabet, &m.payload)) return true;
  m.time_ms = java_clock_epoch_ms();
  // One above the highest number, so ascending order is arrival order and gaps are not refilled:
  // with files 3, 4 and 7 the next is 8.
  const std::uint32_t number = numbers.empty() ? 0 : numbers.back() + 1;
  if (!file_write(file_path(folder, number), sms_file_encode(m))) return true;
  if (e->files < SMS_PORT_FILES) e->file_numbers[e->files++] = number;
  ++e->stored;
  if (push) sms_push_arrived(e);
  if (e->listener != nullptr && g_hooks.listener_wake != nullptr) {
    void* l = e->listener;
    // Cleared before the wake, so a listener is woken once per wait and one installed during the
    // wake is not wiped out.
    e->listener = nullptr;
    g_hooks.listener_wake(l, SMS_RESULT_OK);
  }
  return true;
}

// Works through the folder itself, not the entry's list, so it needs a suite folder but no
// registered port.
bool sms_message_take(std::uint16_t port, SmsFileMessage* out) {
  if (g_suite.empty()) return false;
  const std::u16string folder = sms_port_folder(g_suite, port);
  std::vector<std::uint32_t> numbers;
  if (!file_numbers(folder, &numbers)) return false;
  for (std::uint32_t n : numbers) {
    const std::u16string path = file_path(folder, n);
    std::vector<std::uint8_t> bytes;
    const bool read = pmm_read_file(path, &bytes, kFileMax);
    // Deleted whether or not it could be read, so a damaged file cannot block the messages behind
    // it; the loop then tries the next number.
    pmm_remove(u16_path(path));
    if (SmsPortEntry* e = entry_of(port)) {
      // Takes the number out of the entry's list and closes the gap, to keep the list in step with
      // the folder.
      auto* end = e->file_numbers.begin() + e->files;
      auto* it = std::find(e->file_numbers.begin(), end, n);
      if (it != end) {
        std::copy(it + 1, end, it);
        --e->files;
      }
    }
    if (read && sms_file_decode(bytes.data(), bytes.size(), out)) return true;
  }
  return false;
}

std::u16string sms_utf8_decode(const std::uint8_t* d, std::size_t n) {
  std::u16string out;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = d[i];
    // The lead byte tells how many bytes follow. Stray continuation bytes and leads of four-byte
    // sequences fall into the last case, 3, which is refused below.
    const std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    std::uint32_t v = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : (c & 0x0Fu);
    // extra < n - i means that the whole sequence lies inside the input, so the loop cannot read
    // past the end.
    bool ok = extra < 3 && extra < n - i;
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      ok = (d[i + k] & 0xC0) == 0x80;
      v = (v << 6) | (d[i + k] & 0x3Fu);
    }
    if (!ok) {
      // Only one byte is skipped after an error, so decoding picks up at the next valid lead. The
      // cut-off sequence E2 82 gives two replacement characters.
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<char16_t>(v));
    i += extra + 1;
  }
  return out;
}

// Finds how many messages the payload will take, for the question in sms_send_step. Text is
// counted in GSM codes when all of it fits that alphabet and in UCS-2 otherwise, the same choice
// the send makes.
std::int32_t sms_parts_count(const std::uint8_t* payload, std::size_t length, std::int32_t type) {
  if (length > 0xFFFF) length = 0xFFFF;
  if (type != SMS_TYPE_TEXT) return sms_part_count(payload, static_cast<std::uint16_t>(length), kDcsData, true);
  const std::u16string text = sms_utf8_decode(payload, length);
  // An empty text still goes out as one message.
  if (text.empty()) return 1;
  if (gsm_fits(text)) {
    std::uint8_t* codes = nullptr;
    const std::size_t n = gsm_codes(text, &codes);
    const std::int32_t parts = sms_part_count(codes, static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF)), kDcsGsm, false);
    if (codes != nullptr) os_mem_free(codes);
    return parts;
  }
  std::vector<std::uint8_t> be;
  for (char16_t c : text) {
    be.push_back(static_cast<std::uint8_t>(c >> 8));
    be.push_back(static_cast<std::uint8_t>(c));
  }
  // The cap is 0xFFFE and not 0xFFFF so that the byte count stays even and no character is halved.
  return sms_part_count(be.data(), static_cast<std::uint16_t>(std::min<std::size_t>(be.size(), 0xFFFE)), kDcsUcs2, false);
}

void java_sms_hooks_set(const JavaSmsHooks& hooks) { g_hooks = hooks; }
const JavaSmsHooks& java_sms_hooks() { return g_hooks; }

// The first call returns with wait set and the question in ask. After a yes the caller repeats the
// call with the same arguments, and this time the message is handed over. Wait is also set then,
// until the result comes.
std::int32_t sms_send_step(const char* destination, std::int32_t source_port, std::int32_t destination_port,
                           std::int32_t type, const std::uint8_t* payload, std::size_t length, bool* wait,
                           SmsSendAsk* ask) {
  *wait = false;
  // One question or send at a time; a second call in between is refused and changes nothing.
  if (g_send.pending) return SMS_RESULT_REFUSED;
  const std::string to = destination != nullptr ? destination : "";
  if (g_send.ask) {
    const std::int32_t parts = sms_parts_count(payload, length, type);
    // The phonebook's names come later: the number stands for the recipient.
    if (parts <= 1)
      text_format(text_ref(SMS_TEXT_ASK_ONE), {to.c_str()});
    else
      text_format(text_ref(SMS_TEXT_ASK_MANY), {parts, to.c_str()});
    std::u16string q;
    for (const Ucs2Char* t = text_format_result(); t != nullptr && *t != 0; ++t)
      q.push_back(static_cast<char16_t>(*t));
    // If no question text could be formatted, the recipient's number alone is shown.
    if (q.empty()) q = u16_of(to);
    if (ask != nullptr) ask->text = q;
    g_send.pending = true;
    *wait = true;
    return SMS_RESULT_OK;
  }
  // A yes is good for one attempt. It is used up before the checks below, so a busy or failed
  // attempt leads to a new question.
  g_send.ask = true;
  // A send does not start while an address query waits, just as sms_smsc_get holds its query back
  // while a send is pending.
  if (g_smsc.waiting != nullptr) return SMS_RESULT_BUSY;
  // A negative port counts as none given and becomes 0; one above 0xFFFF fails.
  if (source_port < 0) source_port = 0;
  if (destination_port < 0) destination_port = 0;
  if (source_port > 0xFFFF || destination_port > 0xFFFF) return SMS_RESULT_FAILED;
  if (g_hooks.send == nullptr) return SMS_RESULT_FAILED;
  std::vector<std::uint8_t> data;
  std::uint8_t alphabet = SMS_FILE_BINARY;
  if (type == SMS_TYPE_TEXT) {
    const std::u16string text = sms_utf8_decode(payload, length);
    if (gsm_fits(text)) {
      alphabet = SMS_FILE_GSM;
      std::uint8_t* codes = nullptr;
      const std::size_t n = gsm_codes(text, &codes);
      if (codes != nullptr) {
        data.assign(codes, codes + n);
        os_mem_free(codes);
      }
    } else {
      alphabet = SMS_FILE_UCS2;
      for (char16_t c : text) {
        const Ucs2Char u = c;
        data.insert(data.end(), reinterpret_cast<const std::uint8_t*>(&u), reinterpret_cast<const std::uint8_t*>(&u) + 2);
      }
    }
  } else if (payload != nullptr) {
    data.assign(payload, payload + length);
  }
  // The hook takes a 16-bit length, so longer data must stop here and not be cut by the cast.
  if (data.size() > 0xFFFF) return SMS_RESULT_FAILED;
  // Stored before the hook runs, because sms_java_send_permitted compares against these two during
  // the call.
  g_send.destination = to;
  g_send.port = static_cast<std::uint16_t>(destination_port);
  g_send.sending = true;
  const bool ok = g_hooks.send(to.c_str(), data.data(), static_cast<std::uint16_t>(data.size()),
                               static_cast<std::uint16_t>(destination_port), static_cast<std::uint16_t>(source_port),
                               alphabet);
  // Ends the permission as soon as the hook returns, whatever the result.
  g_send.sending = false;
  if (!ok) return SMS_RESULT_FAILED;
  g_send.pending = true;
  *wait = true;
  return SMS_RESULT_OK;
}

// A yes turns the question off for the next sms_send_step; a no leaves it on. Either way the wait
// is over, and an address query held back by it can start.
std::int32_t sms_send_answer(int accepted) {
  g_send.pending = false;
  g_send.ask = accepted == 0;
  sms_smsc_deferred_start();
  return accepted != 0 ? SMS_RESULT_OK : SMS_RESULT_REFUSED;
}

bool sms_ask_flag() { return g_send.ask; }

// True only during the send hook's call, and only for the very destination and port being handed
// over.
bool sms_java_send_permitted(const char* destination, std::uint16_t port) {
  return g_send.sending && destination != nullptr && g_send.destination == destination && g_send.port == port;
}

// Tells whether anything was pending, so a result that comes without a send can be recognised.
bool sms_send_finish() {
  const bool was = g_send.pending;
  g_send.pending = false;
  sms_smsc_deferred_start();
  return was;
}

// False means that another query already waits; only one continuation is held. The continuation
// may run before this returns, at once if the address is known.
bool sms_smsc_get(SmsSmscContinuation continuation) {
  if (g_smsc.known) {
    continuation(&g_smsc.address);
    return true;
  }
  if (g_smsc.waiting != nullptr) return false;
  g_smsc.waiting = continuation;
  // During a pending send the query is only noted, and sms_smsc_deferred_start asks later.
  if (!g_send.pending) smsc_ask();
  return true;
}

void sms_smsc_set(const char* address) {
  // Null and an empty address both mean unknown: the continuation gets null, and a later
  // sms_smsc_get asks again.
  g_smsc.address = address != nullptr ? address : "";
  g_smsc.known = !g_smsc.address.empty();
  const SmsSmscContinuation c = g_smsc.waiting;
  // The wait is cleared before the continuation runs, so the continuation may itself start a new
  // query.
  g_smsc.waiting = nullptr;
  g_smsc.asked = false;
  if (c != nullptr) c(g_smsc.known ? &g_smsc.address : nullptr);
}

bool sms_smsc_waiting() { return g_smsc.waiting != nullptr; }

const std::string* sms_smsc_address() { return g_smsc.known ? &g_smsc.address : nullptr; }

void sms_smsc_deferred_start() {
  // Does nothing unless a query waits, has not been asked and no send is pending, so it can be
  // called after any step that ends a send.
  if (g_smsc.waiting != nullptr && !g_smsc.asked && !g_send.pending) smsc_ask();
}

// Returns sending and the address query to their starting state, then closes each connection. A
// continuation still waiting is dropped without a call; hooks and suite folder stay set.
void sms_java_reset(void (*wake)(void* listener, std::int32_t result)) {
  g_send = SendState{};
  g_smsc = SmscState{};
  while (g_count > 0) {
    // Removing the first entry moves the others down, so index 0 is right until the table is
    // empty. The port is already gone when its listener wakes.
    void* l = sms_listener_remove(g_entries[0].port);
    if (l != nullptr && wake != nullptr) wake(l, SMS_RESULT_OK);
  }
}
