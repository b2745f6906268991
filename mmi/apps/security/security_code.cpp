/*
 * Checks a typed five-digit code against a salted key in EEPROM, counts wrong tries, and decides
 * at SIM start whether the code must be asked. Storage, timer and events are reached through one
 * shared hook table, so it has to be set before anything else here is of use. Storing derives a
 * key, writes the record and then the form marker; checking reads both back and derives again with
 * the stored salt and count. The attempt counter is a stored variable, so a lock-out outlasts a
 * restart once security_lockout_resume starts the timer again.
 */
#include "mmi/apps/security/security_code.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

#include "mmi/apps/security/known_sim.h"
#include "mmi/framework/task/ui_words.h"
#include "port/byte_order.h"

namespace {

SecurityHooks g_hooks;
char g_default_code[SECURITY_CODE_LENGTH + 1] = "60718";
// security_reset copies the whole of g_default_code's size from this literal, so the two must have
// the same length.
static_assert(sizeof SECURITY_DEFAULT_CODE == SECURITY_CODE_LENGTH + 1);

constexpr std::array<std::uint8_t, 4> kRecordMagic = {'Z', '7', 'S', 'C'};

bool var_read(std::int32_t id, std::uint8_t* b, std::size_t n) { return g_hooks.var_read && g_hooks.var_read(id, b, n); }
bool var_write(std::int32_t id, const std::uint8_t* b, std::size_t n) {
  return g_hooks.var_write && g_hooks.var_write(id, b, n);
}
void timer_restart() {
  if (g_hooks.timer_start) g_hooks.timer_start(SECURITY_TIMER, SECURITY_TIMER_TICKS);
}
// An installed hook that fails is final: the system generator is not tried in its place, and
// code_store then writes nothing.
bool random_bytes(std::uint8_t* out, std::size_t n) {
  if (g_hooks.random_bytes) return g_hooks.random_bytes(out, n);
  return RAND_bytes(out, static_cast<int>(n)) == 1;
}

// The bounded length check comes first, so at most six characters of an overlong entry are looked
// at: "246800" measures 6 and is refused.
bool is_code_text(const char* code) {
  return code != nullptr && strnlen(code, SECURITY_CODE_LENGTH + 1) == SECURITY_CODE_LENGTH && text_all_digits(code);
}

// Reads exactly five characters of code whatever follows them, so callers must have checked the
// length; key must have room for 32 bytes.
bool derive(const char* code, const std::uint8_t* salt, std::uint32_t iterations, std::uint8_t* key) {
  return PKCS5_PBKDF2_HMAC(code, static_cast<int>(SECURITY_CODE_LENGTH), salt, static_cast<int>(SECURITY_SALT_BYTES),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(SECURITY_KEY_BYTES), key) == 1;
}

struct KeyRecord {
  std::uint32_t iterations = 0;
  std::array<std::uint8_t, SECURITY_SALT_BYTES> salt{};
  std::array<std::uint8_t, SECURITY_KEY_BYTES> key{};
};

// The record when the marker in 1801 and the record's own magic say it is in the salted form.
bool record_load(KeyRecord& r) {
  std::array<std::uint8_t, 4> marker{};
  if (!var_read(SECURITY_VAR_FORM, marker.data(), marker.size()) || marker != SECURITY_FORM_MARKER) return false;
  // Layout of the 56 bytes: magic at 0, count at 4, salt at 8, key at 24.
  std::array<std::uint8_t, SECURITY_KEY_RECORD_BYTES> raw{};
  if (!g_hooks.ee_read || !g_hooks.ee_read(SECURITY_KEY_RECORD_ADDRESS, raw.data(), raw.size())) return false;
  if (std::memcmp(raw.data(), kRecordMagic.data(), kRecordMagic.size()) != 0) return false;
  r.iterations = load_le32(raw.data() + 4);
  // A count outside these bounds is a damaged record, not a choice worth honouring.
  if (r.iterations < 1000 || r.iterations > 10 * SECURITY_KDF_ITERATIONS) return false;
  std::memcpy(r.salt.data(), raw.data() + 8, SECURITY_SALT_BYTES);
  std::memcpy(r.key.data(), raw.data() + 8 + SECURITY_SALT_BYTES, SECURITY_KEY_BYTES);
  return true;
}

bool code_matches(const char* code) {
  KeyRecord r;
  if (!record_load(r)) return false;
  std::array<std::uint8_t, SECURITY_KEY_BYTES> key{};
  // The comparison takes the same time wherever the first differing byte lies, unlike memcmp.
  const bool ok = derive(code, r.salt.data(), r.iterations, key.data()) &&
                  CRYPTO_memcmp(key.data(), r.key.data(), key.size()) == 0;
  code_wipe(key.data(), key.size());
  return ok;
}

// Stores the salted form of a code already checked to be 5 digits.
bool code_store(const char* code) {
  std::array<std::uint8_t, SECURITY_KEY_RECORD_BYTES> raw{};
  std::memcpy(raw.data(), kRecordMagic.data(), kRecordMagic.size());
  store_le32(raw.data() + 4, SECURITY_KDF_ITERATIONS);
  std::uint8_t* salt = raw.data() + 8;
  // The order matters: the marker goes last, so a first store that fails earlier leaves no marker
  // and record_load keeps refusing the record.
  bool ok = random_bytes(salt, SECURITY_SALT_BYTES) &&
            derive(code, salt, SECURITY_KDF_ITERATIONS, raw.data() + 8 + SECURITY_SALT_BYTES) && g_hooks.ee_write &&
            g_hooks.ee_write(SECURITY_KEY_RECORD_ADDRESS, raw.data(), raw.size()) &&
            var_write(SECURITY_VAR_FORM, SECURITY_FORM_MARKER.data(), SECURITY_FORM_MARKER.size());
  code_wipe(raw.data(), raw.size());
  return ok;
}

std::uint8_t attempts_read() {
  std::uint8_t n = 0;
  if (!var_read(SECURITY_VAR_ATTEMPTS, &n, 1)) return 0;
  // Beyond 5 is an EEPROM never written (0xFF): no attempts yet.
  return n > SECURITY_ATTEMPTS_MAX ? 0 : n;
}
void attempts_write(std::uint8_t n) { var_write(SECURITY_VAR_ATTEMPTS, &n, 1); }

}  // namespace

void security_hooks_set(const SecurityHooks& hooks) { g_hooks = hooks; }

bool security_default_code_set(const char* code) {
  if (!is_code_text(code)) return false;
  // Six bytes are copied; the check above has shown that the sixth is the terminator.
  std::memcpy(g_default_code, code, SECURITY_CODE_LENGTH + 1);
  return true;
}

bool text_all_digits(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

void code_wipe(void* buffer, std::size_t n) {
  // Unlike a plain memset, this is not dropped by the optimizer when the buffer is about to go out
  // of scope.
  if (buffer != nullptr) OPENSSL_cleanse(buffer, n);
}

bool security_code_verify(const char* code) {
  std::uint8_t attempts = attempts_read();
  if (attempts >= SECURITY_ATTEMPTS_MAX) {
    // Locked out: every code is refused and each try starts the five minutes again.
    timer_restart();
    return false;
  }
  // No master code: a 10-character entry is as wrong as any other length.
  const bool right = is_code_text(code) && code_matches(code);
  if (right) {
    // A counter already at 0 is left alone, which spares a storage write on each accepted code.
    if (attempts != 0) attempts_write(0);
    return true;
  }
  timer_restart();
  // The counter is at most 4 here, so it stops at 5; that fifth wrong code starts the timer and
  // later calls return before any key is derived.
  attempts_write(++attempts);
  return false;
}

bool security_code_set(const char* code) { return is_code_text(code) && code_store(code); }

bool security_code_form_check() {
  KeyRecord r;
  return record_load(r);
}

void security_code_validate() {
  if (!security_code_form_check()) security_code_factory_reset();
}

void security_code_factory_reset() {
  char code[SECURITY_CODE_LENGTH + 1] = {};
  // The result can be ignored: even on false the buffer holds the default code, so code_store gets
  // five digits either way.
  factory_lock_code_read(code);
  code_store(code);
  code_wipe(code, sizeof code);
  // As the factory restore does: a record made again gets the level's check word with it, so
  // a first start does not take itself for a changed handset.
  security_check_word_store();
}

bool factory_lock_code_read(char out[SECURITY_CODE_LENGTH + 1]) {
  std::uint8_t packed[3] = {0xFF, 0xFF, 0xFF};
  const bool read = g_hooks.ee_read && g_hooks.ee_read(SECURITY_FACTORY_CODE_ADDRESS, packed, sizeof packed);
  bool decimal = read;
  for (std::size_t i = 0; i < SECURITY_CODE_LENGTH && decimal; ++i) {
    // High half first: 0x12 0x34 0x5F gives 1, 2, 3, 4, 5, and the final F is never looked at.
    const std::uint8_t nibble = (i % 2 == 0) ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F;
    if (nibble > 9) decimal = false;
    out[i] = static_cast<char>('0' + nibble);
  }
  // Replaces all five characters, since the loop may have left some digits, and one that is no
  // digit, before it stopped.
  if (!decimal) std::memcpy(out, g_default_code, SECURITY_CODE_LENGTH);
  out[SECURITY_CODE_LENGTH] = '\0';
  code_wipe(packed, sizeof packed);
  return decimal;
}

void security_attempts_clear() { attempts_write(0); }
std::uint8_t security_attempts_get() { return attempts_read(); }

void security_lockout_resume() {
  // The time already served is not stored, so any count from 1 to 5 gets the full period again.
  if (attempts_read() != 0) timer_restart();
}

std::uint16_t security_check_word_make() {
  char imei[16] = {};
  if (g_hooks.imei_get) g_hooks.imei_get(imei);
  unsigned sum = ui_word(UI_WORD_SECURITY_LEVEL);
  // Unused bytes are zero and add nothing. Level 17 with fifteen '0' characters (48 each) gives 17
  // + 720 = 737. The level is part of the sum, so the word must be stored again after a level
  // change or security_sim_check asks for the code.
  for (char c : imei) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void security_check_word_store() {
  std::uint8_t b[2];
  store_le16(b, security_check_word_make());
  var_write(SECURITY_VAR_CHECK_WORD, b, sizeof b);
}

bool security_sim_check() {
  std::uint8_t b[2] = {};
  // An unreadable or differing check word asks for the code before the level or the SIM's status
  // is considered.
  if (!var_read(SECURITY_VAR_CHECK_WORD, b, sizeof b) || load_le16(b) != security_check_word_make()) return true;
  const std::uint8_t status = known_sim_status_get();
  const bool last = (status & KNOWN_SIM_LAST) != 0;
  const bool listed = (status & KNOWN_SIM_LISTED) != 0;
  auto lock = [](std::uintptr_t v) {
    if (g_hooks.event_raise) g_hooks.event_raise(SECURITY_MEMORY_LOCK_EVENT, v);
  };
  auto clear_lists = [] {
    if (g_hooks.call_lists_clear) g_hooks.call_lists_clear();
  };
  switch (ui_word(UI_WORD_SECURITY_LEVEL)) {
    case SECURITY_LEVEL_LAST_SIM:
      // This level never asks for the code: the last SIM passes silently, another one raises the
      // lock event, and the call lists survive only if that SIM is listed.
      if (last) return false;
      lock(1);
      if (!listed) clear_lists();
      return false;
    case SECURITY_LEVEL_MEMORY:
      if (listed) {
        // A listed SIM passes its own index as the lock state; an unlisted one passes 1.
        lock(known_sim_index_get());
        return false;
      }
      lock(1);
      if (!last) clear_lists();
      return false;
    case SECURITY_LEVEL_NEW_SIM:
      if (listed) {
        lock(known_sim_index_get());
        return false;
      }
      lock(1);
      // With a list never filled there is nothing to compare with, so the SIM is handed to
      // known_sim_add and no code is asked; otherwise an unlisted SIM has to be confirmed by the
      // code.
      if ((status & KNOWN_SIM_NEVER_FILLED) != 0) {
        known_sim_add();
        return false;
      }
      return true;
    default:
      return false;
  }
}

void security_reset() {
  g_hooks = {};
  std::memcpy(g_default_code, SECURITY_DEFAULT_CODE, sizeof g_default_code);
}
