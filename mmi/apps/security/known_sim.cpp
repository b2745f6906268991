#include "mmi/apps/security/known_sim.h"

#include "mmi/apps/security/security_code.h"
#include "mmi/framework/task/ui_words.h"

namespace {

KnownSimHooks g_hooks;
std::uint8_t g_status = 0;
std::uint8_t g_index = 0;

// The fingerprint is the IMSI XORed with IMEI digits and a mask, so the raw IMSI of earlier
// cards is not kept. Both values are fixed for the life of stored lists.
constexpr std::size_t kImeiPosition = 4;  // IMEI characters 4..11
constexpr SimFingerprint kMask = {0x3A, 0x91, 0x5C, 0xE7, 0x08, 0x6D, 0xB2, 0x4F};
static_assert(kImeiPosition + SIM_FINGERPRINT_BYTES <= 16);

bool read(std::int32_t id, int index, std::uint8_t* b, std::size_t n) {
  return g_hooks.var_read && g_hooks.var_read(id, index, b, n);
}
void write(std::int32_t id, int index, const std::uint8_t* b, std::size_t n) {
  if (g_hooks.var_write) g_hooks.var_write(id, index, b, n);
}
std::uint8_t byte_var(std::int32_t id) {
  std::uint8_t v = 0;
  read(id, -1, &v, 1);
  return v;
}
void byte_var_set(std::int32_t id, std::uint8_t v) { write(id, -1, &v, 1); }
// Only 1 marks a list once filled: an EEPROM never written holds 0xFF.
bool list_filled() { return byte_var(KNOWN_SIM_VAR_FILLED) == 1; }

// The element holding fp, or -1.
int find(const SimFingerprint& fp) {
  for (std::size_t i = 0; i < KNOWN_SIM_ELEMENTS; ++i) {
    SimFingerprint e{};
    if (read(KNOWN_SIM_VAR_LIST, static_cast<int>(i), e.data(), e.size()) && e == fp) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void known_sim_hooks_set(const KnownSimHooks& hooks) { g_hooks = hooks; }

bool sim_fingerprint_make(SimFingerprint& out) {
  std::uint8_t imsi[9] = {};
  if (!g_hooks.imsi_read || !g_hooks.imsi_read(imsi)) return false;
  char imei[16] = {};
  if (g_hooks.imei_get) g_hooks.imei_get(imei);
  for (std::size_t i = 0; i < SIM_FINGERPRINT_BYTES; ++i)
    out[i] = static_cast<std::uint8_t>(imsi[i + 1] ^ static_cast<std::uint8_t>(imei[kImeiPosition + i]) ^ kMask[i]);
  return true;
}

std::uint8_t known_sim_status_get() {
  g_status = 0;
  SimFingerprint fp{};
  if (!sim_fingerprint_make(fp)) return 0;
  SimFingerprint last{};
  if (read(KNOWN_SIM_VAR_LAST, -1, last.data(), last.size()) && last == fp) g_status |= KNOWN_SIM_LAST;
  if (!list_filled()) {
    g_status |= KNOWN_SIM_NEVER_FILLED;
  } else {
    const int i = find(fp);
    if (i >= 0) {
      g_status |= KNOWN_SIM_LISTED;
      g_index = static_cast<std::uint8_t>(i);
    }
  }
  return g_status;
}

std::uint8_t known_sim_status() { return g_status; }
std::uint8_t known_sim_index() { return g_index; }

void known_sim_add() {
  SimFingerprint fp{};
  if (!sim_fingerprint_make(fp)) return;
  const bool filled = list_filled();
  const int found = filled ? find(fp) : -1;
  if (found >= 0) {
    g_index = static_cast<std::uint8_t>(found);
    g_status |= KNOWN_SIM_LISTED;
  } else {
    for (std::size_t i = KNOWN_SIM_ELEMENTS - 1; i > 0; --i) {
      SimFingerprint e{};
      // A list never filled holds nothing worth moving.
      if (filled) read(KNOWN_SIM_VAR_LIST, static_cast<int>(i - 1), e.data(), e.size());
      write(KNOWN_SIM_VAR_LIST, static_cast<int>(i), e.data(), e.size());
    }
    write(KNOWN_SIM_VAR_LIST, 0, fp.data(), fp.size());
    const std::uint8_t bits = filled ? byte_var(KNOWN_SIM_VAR_UNLOCKED) : std::uint8_t{0};
    byte_var_set(KNOWN_SIM_VAR_FILLED, 1);
    byte_var_set(KNOWN_SIM_VAR_UNLOCKED, static_cast<std::uint8_t>((bits << 1) & ((1u << KNOWN_SIM_ELEMENTS) - 1)));
    g_index = 0;
    g_status = KNOWN_SIM_LISTED;
  }
  known_sim_flags_touch();
}

void known_sim_flags_touch() {
  if (ui_word(UI_WORD_SECURITY_LEVEL) == SECURITY_LEVEL_LAST_SIM || (g_status & KNOWN_SIM_LISTED) == 0) return;
  std::uint8_t bits = byte_var(KNOWN_SIM_VAR_UNLOCKED);
  const auto bit = static_cast<std::uint8_t>(1u << g_index);
  bits = ui_word(UI_WORD_SIM_MEMORY_LOCK) == 1 ? static_cast<std::uint8_t>(bits & ~bit) : static_cast<std::uint8_t>(bits | bit);
  byte_var_set(KNOWN_SIM_VAR_UNLOCKED, bits);
}

std::uint8_t known_sim_index_get() {
  SimFingerprint fp{};
  if (!sim_fingerprint_make(fp)) return 1;
  const int i = list_filled() ? find(fp) : -1;
  if (i < 0) return 1;
  g_index = static_cast<std::uint8_t>(i);
  return (byte_var(KNOWN_SIM_VAR_UNLOCKED) >> i & 1) != 0 ? 0 : 1;
}

void last_sim_store() {
  SimFingerprint fp{};
  if (sim_fingerprint_make(fp)) write(KNOWN_SIM_VAR_LAST, -1, fp.data(), fp.size());
}

bool sim_memory_locked() {
  return ui_word(UI_WORD_SECURITY_LEVEL) == SECURITY_LEVEL_MEMORY && ui_word(UI_WORD_SIM_MEMORY_LOCK) == 1;
}

void known_sim_list_forget() {
  const SimFingerprint zero{};
  for (std::size_t i = 0; i < KNOWN_SIM_ELEMENTS; ++i) write(KNOWN_SIM_VAR_LIST, static_cast<int>(i), zero.data(), zero.size());
  byte_var_set(KNOWN_SIM_VAR_FILLED, 0);
  byte_var_set(KNOWN_SIM_VAR_UNLOCKED, 0);
}

void known_sim_reset() {
  g_hooks = {};
  g_status = 0;
  g_index = 0;
}
