#include "platform/servers/sim/sim_sim.h"

#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"
#include "platform/servers/sim/sim_image.h"

std::uint8_t sim_pin2_state = SIM_INFO_NO_PIN2;

namespace {

using namespace sim_field;

SimHooks g_hooks;
std::uint8_t g_info_count = 0;

// An answer: its trace id (0: none), MMI event and PC-link kind (0: none).
struct Answer {
  std::uint16_t trace;
  std::uint16_t event;
  std::uint8_t pc_kind;
};
constexpr Answer PIN_VERIFY{20521, 5040, 2}, PIN_CHANGE{20522, 5041, 6}, PIN_DISABLE{20523, 5042, 5},
    PIN_ENABLE{20524, 5043, 4}, UNBLOCK{20525, 5044, 0}, INIT{20526, 5045, 16}, SIM_ERROR{20527, 5047, 15},
    PIN2_VERIFY{20529, 5112, 3}, PIN2_CHANGE{20530, 5113, 7}, PIN2_UNBLOCK{20531, 5114, 0},
    INFO_INIT{20533, 5110, 0}, SCM_INIT{20532, 5111, 0}, FDN_INIT{20540, 5123, 0}, ACM_INCREMENT{20536, 5128, 0},
    ACM_SET{20534, 5117, 8}, ACM_MAX_SET_A{20535, 5118, 9}, PUCT_SET_A{20537, 5120, 10}, FDN_ON{20538, 5121, 11},
    FDN_OFF{20539, 5122, 12}, MSISDN_READ{0, 5126, 0}, MSISDN_WRITE{0, 5127, 0}, MAILBOX_READ{0, 5116, 0},
    INFO_LISTED{0, 5140, 0}, INFO_READ{0, 5141, 0}, CB_ENTRY{0, 5135, 0}, SMS_SIZE{20485, 5202, 0},
    SMS_READY{20490, 5230, 0}, SMS_WRITTEN{20487, 5226, 0}, SMS_READ{20488, 5225, 0}, SMS_STATUS_A{20489, 5227, 0},
    SMS_DELETED{20486, 5204, 0}, SMS_PARAMS_READ{20491, 5228, 0}, SMS_PARAMS_WRITTEN{20492, 5229, 0},
    REQUEST_ACK{20499, 5093, 0};
constexpr std::uint16_t kNumberListEvent = 5350, kNumberListInvalidEvent = 5351;

void post(std::uint16_t event, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(event, count, a, b, c);
}

void answer(const Answer& a, std::uint8_t result) {
  if (a.trace != 0) mcu_trace_byte(a.trace, result);
  post(a.event, 1, result);
  if (a.pc_kind != 0 && g_hooks.pc_status_note) g_hooks.pc_status_note(a.pc_kind, result);
}

// A code from the caller: at most 8 characters fit the field with its end.
bool code_fits(const char* code) { return code != nullptr && strnlen(code, CODE_FIELD) < CODE_FIELD; }
bool code_matches(std::size_t field, const char* given) {
  return given != nullptr && sim_text(field, CODE_FIELD - 1) == std::string(given, strnlen(given, CODE_FIELD));
}
void code_store(std::size_t field, const char* code) { sim_text_set(field, CODE_FIELD, code); }

// One PIN (or PIN2) attempt: the right code resets the counter and runs the success; a wrong
// one counts and is saved at once.
struct CodeKind {
  std::size_t counter, code;
  std::uint8_t limit, blocked;
};
constexpr CodeKind kPin{PIN_COUNT, PIN, SIM_PIN_TRIES, UI_SIM_BLOCKED};
constexpr CodeKind kPin2{PIN2_COUNT, PIN2, SIM_PIN_TRIES, UI_SIM_BLOCKED};
constexpr CodeKind kPuk{PUK_COUNT, PUK, SIM_PUK_TRIES, UI_SIM_PERMANENTLY_BLOCKED};
constexpr CodeKind kPuk2{PUK2_COUNT, PUK2, SIM_PUK_TRIES, UI_SIM_PERMANENTLY_BLOCKED};

template <typename Success>
void attempt(const CodeKind& kind, const char* given, const Answer& a, std::uint8_t wrong, Success success,
             const char* new_code = nullptr, void (*on_block)() = nullptr) {
  if (sim_image[kind.counter] >= kind.limit) {
    answer(a, kind.blocked);
    return;
  }
  if (new_code != nullptr && !code_fits(new_code)) {
    answer(a, UI_SIM_UPDATE_IMPOSSIBLE);
    return;
  }
  if (code_matches(kind.code, given)) {
    sim_image[kind.counter] = 0;
    answer(a, success());
    return;
  }
  ++sim_image[kind.counter];
  const bool blocked = sim_image[kind.counter] >= kind.limit;
  if (blocked && on_block) on_block();
  sim_write();
  answer(a, blocked ? kind.blocked : wrong);
}

std::uint8_t* slot(std::uint8_t location) { return sim_image.data() + SMS + (location - 1u) * SMS_SLOT; }
bool location_ok(std::uint8_t location) { return location >= 1 && location <= SMS_SLOTS; }

// Copies a text of at most width bytes into a caller buffer of capacity bytes, ended.
void copy_out(char* out, std::size_t capacity, std::size_t field, std::size_t width) {
  if (out == nullptr || capacity == 0) return;
  const std::string t = sim_text(field, std::min(width, capacity - 1));
  std::memcpy(out, t.data(), t.size());
  out[t.size()] = '\0';
}

void keys_of(std::size_t name_field, std::size_t name_length, std::size_t number_field, bool last_two,
             std::uint16_t name_key[4], char number_key[2]) {
  std::fill_n(name_key, 4, 0);
  number_key[0] = number_key[1] = 0;
  if (g_hooks.sim_alpha_decode) {
    std::uint16_t decoded[32] = {};
    const std::size_t n = g_hooks.sim_alpha_decode(sim_image.data() + name_field, name_length, decoded, 32);
    std::copy_n(decoded, std::min<std::size_t>(n, 4), name_key);
  }
  char number[ADN_NUMBER + 1] = {};
  std::memcpy(number, sim_image.data() + number_field, ADN_NUMBER);
  if (g_hooks.pb_number_normalize) g_hooks.pb_number_normalize(number);
  const std::size_t len = strnlen(number, ADN_NUMBER);
  const char* key = (last_two && len > 2) ? number + len - 2 : number;
  number_key[0] = key[0];
  number_key[1] = len > 1 ? key[1] : 0;
}

}  // namespace

void sim_hooks_set(const SimHooks& hooks) { g_hooks = hooks; }

void sim_pin_verify_start(const char* pin) {
  attempt(kPin, pin, PIN_VERIFY, UI_SIM_WRONG_OLD_PIN, [] { return std::uint8_t{UI_SIM_PIN_VERIFY_OK}; });
}
void sim_pin_change_start(const char* old_pin, const char* new_pin) {
  attempt(kPin, old_pin, PIN_CHANGE, UI_SIM_WRONG_OLD_PIN, [new_pin] {
    code_store(PIN, new_pin);
    return std::uint8_t{UI_SIM_PIN_CHANGE_OK};
  }, new_pin);
}
void sim_pin_disable_start(const char* pin) {
  attempt(kPin, pin, PIN_DISABLE, UI_SIM_WRONG_OLD_PIN, [] {
    sim_image[PIN_REQUEST] = 0;
    return std::uint8_t{UI_SIM_PIN_DISABLE_OK};
  });
}
void sim_pin_enable_start(const char* pin) {
  attempt(kPin, pin, PIN_ENABLE, UI_SIM_WRONG_OLD_PIN, [] {
    sim_image[PIN_REQUEST] = 1;
    return std::uint8_t{UI_SIM_PIN_ENABLE_OK};
  });
}
void sim_unblock_start(const char* puk, const char* new_pin) {
  attempt(kPuk, puk, UNBLOCK, UI_SIM_WRONG_UNBLOCKING_KEY, [new_pin] {
    code_store(PIN, new_pin);
    sim_image[PIN_COUNT] = 0;
    return std::uint8_t{UI_SIM_UNBLOCKING_OK};
  }, new_pin);
}
void sim_pin2_verify_start(const char* pin2) {
  attempt(kPin2, pin2, PIN2_VERIFY, UI_SIM_WRONG_OLD_PIN, [] { return std::uint8_t{UI_SIM_PIN_VERIFY_OK}; },
          nullptr, [] { sim_pin2_state = SIM_INFO_PIN2_BLOCKED; });
}
void sim_pin2_change_start(const char* old_pin2, const char* new_pin2) {
  attempt(kPin2, old_pin2, PIN2_CHANGE, UI_SIM_WRONG_OLD_PIN, [new_pin2] {
    code_store(PIN2, new_pin2);
    return std::uint8_t{UI_SIM_PIN_CHANGE_OK};
  }, new_pin2, [] { sim_pin2_state = SIM_INFO_PIN2_BLOCKED; });
}
void sim_pin2_unblock_start(const char* puk2, const char* new_pin2) {
  attempt(kPuk2, puk2, PIN2_UNBLOCK, UI_SIM_WRONG_UNBLOCKING_KEY, [new_pin2] {
    code_store(PIN2, new_pin2);
    sim_image[PIN2_COUNT] = 0;
    sim_pin2_state = SIM_INFO_PIN2_VERIFY_OK;
    return std::uint8_t{UI_SIM_UNBLOCKING_OK};
  }, new_pin2);
}
void sim_reject() {}

std::uint8_t sim_init_status_read() {
  std::uint8_t r;
  const char* name;
  if (sim_image[PIN_FUNCTIONS] != 1) {
    r = UI_SIM_PIN_DISABLED, name = "UI_SIM_PIN_DISABLED\n";
  } else if (sim_image[PUK_COUNT] >= SIM_PUK_TRIES) {
    r = UI_SIM_REJECTED, name = "UI_SIM_REJECTED\n";
  } else if (sim_image[PIN_COUNT] >= SIM_PIN_TRIES) {
    r = UI_SIM_BLOCKED, name = "UI_SIM_BLOCKED\n";
  } else if (sim_image[PIN_REQUEST] != 0) {
    r = UI_SIM_PIN_VERIFY_REQUIRED, name = "UI_SIM_PIN_VERIFY_REQUIRED\n";
  } else {
    r = UI_SIM_INIT_OK, name = "UI_SIM_INIT_OK\n";
  }
  EsimTrace("%s", name);
  return r;
}

std::uint8_t sim_adn_write(const SimAdnRecord& r) {
  if (r.index >= ADN_RECORDS) return sim_result::PB_NOT_AVAILABLE;
  const std::size_t len = strnlen(r.number, sizeof r.number);
  if (len > ADN_NUMBER || (len == ADN_NUMBER && r.number[0] != '+')) return sim_result::NUMBER_TOO_LONG;
  const std::size_t rec = ADN + r.index * ADN_RECORD;
  std::memcpy(sim_image.data() + rec, r.name, ADN_NAME);
  sim_text_set(rec + ADN_NAME, ADN_NUMBER, std::string(r.number, len).c_str());
  return sim_result::RECORD_WRITTEN;
}

std::uint8_t sim_adn_read(SimAdnRecord& r, bool with_number) {
  if (r.index >= ADN_RECORDS) return sim_result::PB_NOT_AVAILABLE;
  const std::size_t rec = ADN + r.index * ADN_RECORD;
  if (with_number) {
    std::memcpy(r.number, sim_image.data() + rec + ADN_NAME, ADN_NUMBER);
    r.number[ADN_NUMBER] = '\0';
  }
  for (std::size_t i = 0; i < ADN_NAME; ++i) r.name[i] = sim_image[rec + i] == 0 ? 0xFF : sim_image[rec + i];
  return sim_result::PB_RECORD_READ;
}

void sim_scm_init() {
  // The size record may claim more records than the image holds: never walk past them.
  const std::size_t count = std::min<std::size_t>(sim_image[ADN_INFO], ADN_RECORDS);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = ADN + i * ADN_RECORD;
    const bool number_empty = sim_image[rec + ADN_NAME] == 0;
    for (std::size_t k = 0; k < ADN_NAME; ++k)
      if (sim_image[rec + k] == 0) sim_image[rec + k] = 0xFF;
    std::uint16_t name_key[4];
    char number_key[2];
    keys_of(rec, ADN_NAME, rec + ADN_NAME, true, name_key, number_key);
    if (name_key[0] == 0 && number_empty) name_key[0] = 0xFFFF;
    if (g_hooks.pb_sim_key_set) g_hooks.pb_sim_key_set(i, name_key, number_key);
  }
  sim_image_settled();  // the empty names' marks alone are no change worth a save
}

std::uint8_t sim_fdn_write(const SimFdnRecord& r) {
  if (r.index >= FDN_RECORDS) return sim_result::FDN_WRITTEN;  // no refusal exists: ignored
  const std::size_t rec = FDN + r.index * FDN_RECORD;
  std::memcpy(sim_image.data() + rec, r.name, ADN_NAME);
  sim_text_set(rec + FDN_NAME, ADN_NUMBER, std::string(r.number, strnlen(r.number, ADN_NUMBER)).c_str());
  sim_image[rec + 16] = 0;
  sim_image[rec + 43] = 0;
  return sim_result::FDN_WRITTEN;
}

std::uint8_t sim_fdn_read(SimFdnRecord& r, bool with_number) {
  if (r.index >= FDN_RECORDS) return sim_result::FDN_RECORD_READ;
  const std::size_t rec = FDN + r.index * FDN_RECORD;
  if (with_number) {
    std::memcpy(r.number, sim_image.data() + rec + FDN_NAME, sizeof r.number);
    r.number[ADN_NUMBER] = '\0';
    r.number[sizeof r.number - 1] = '\0';
  }
  const std::string name = sim_text(rec, ADN_NAME);
  std::fill(std::begin(r.name), std::end(r.name), 0);
  std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
  return sim_result::FDN_RECORD_READ;
}

void sim_fdn_init() {
  const std::size_t count = std::min<std::size_t>(sim_image[FDN_INFO], FDN_RECORDS);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = FDN + i * FDN_RECORD;
    std::uint16_t name_key[4];
    char number_key[2];
    keys_of(rec, FDN_NAME, rec + FDN_NAME, false, name_key, number_key);
    if (sim_image[rec] == 0 && sim_image[rec + FDN_NAME] == 0) name_key[0] = 0x00FF;
    if (g_hooks.pb_fdn_key_set) g_hooks.pb_fdn_key_set(i, name_key, number_key);
  }
}

bool sim_option_state_read(std::uint8_t* state) {
  if (state) *state = 0;
  return true;
}
void sim_option_on_start() { answer(FDN_ON, sim_result::FDN_ON); }
void sim_option_off_start() { answer(FDN_OFF, sim_result::FDN_OFF); }

void sim_msisdn_read(SimTextPair& r) {
  if (r.index < MSISDN_RECORDS) {
    copy_out(r.name, sizeof r.name, MSISDN + r.index * MSISDN_RECORD, 30);
    copy_out(r.number, sizeof r.number, MSISDN + r.index * MSISDN_RECORD + 30, 30);
  }
  answer(MSISDN_READ, sim_result::MSISDN_READ);
}
void sim_msisdn_write(const SimTextPair& r) {
  if (r.index < MSISDN_RECORDS) {
    sim_text_set(MSISDN + r.index * MSISDN_RECORD, 30, std::string(r.name, strnlen(r.name, 30)).c_str());
    sim_text_set(MSISDN + r.index * MSISDN_RECORD + 30, 30, std::string(r.number, strnlen(r.number, 30)).c_str());
  }
  answer(MSISDN_WRITE, sim_result::MSISDN_WRITTEN);
}
void sim_mailbox_number_write(const SimTextPair& r) {
  if (r.index >= MAILBOX_RECORDS) return;
  sim_text_set(MAILBOX + r.index * MAILBOX_RECORD + 2, 26, std::string(r.number, strnlen(r.number, 26)).c_str());
  sim_text_set(MAILBOX + r.index * MAILBOX_RECORD + 28, 10, std::string(r.name, strnlen(r.name, 10)).c_str());
}
void sim_mailbox_number_read(SimTextPair& r) {
  if (r.index < MAILBOX_RECORDS) {
    copy_out(r.number, sizeof r.number, MAILBOX + r.index * MAILBOX_RECORD + 2, 26);
    copy_out(r.name, sizeof r.name, MAILBOX + r.index * MAILBOX_RECORD + 28, 10);
  }
  answer(MAILBOX_READ, sim_result::MAILBOX_READ);
}

void sim_info_numbers_init() {
  g_info_count = INFO_RECORDS;
  answer(INFO_LISTED, sim_result::INFO_LISTED);
}

void sim_info_number_read(SimInfoNumber& r) {
  const std::uint8_t level = g_hooks.pb_info_level ? g_hooks.pb_info_level() : 0;
  if (r.entry < 1 || r.entry > INFO_RECORDS || sim_image[INFO + (r.entry - 1u) * INFO_RECORD] == 0xFF ||
      level > g_info_count) {
    answer(INFO_READ, sim_result::INFO_ABSENT);
    return;
  }
  const std::size_t rec = INFO + (r.entry - 1u) * INFO_RECORD;
  const std::string number = sim_text(rec + 33, 30);
  if (r.number != nullptr) {
    if (number.size() > r.number_capacity) {
      if (r.number_capacity > 0) r.number[0] = '\0';
      r.number_length = 0;
    } else if (sim_image[rec + 31] == 0xFF) {
      if (r.number_capacity > 0) r.number[0] = static_cast<char>(0xFF);
      r.number_length = r.number_capacity > 0 ? 1 : 0;
    } else {
      std::memcpy(r.number, number.data(), number.size());
      if (number.size() < r.number_capacity) r.number[number.size()] = '\0';
      r.number_length = static_cast<std::uint8_t>(number.size());
    }
  }
  // The name is cut to the capacity, and its length says what was copied.
  const std::string name = sim_text(rec + 1, 30);
  const std::size_t n = std::min<std::size_t>(name.size(), r.name_capacity);
  if (r.name != nullptr) std::memcpy(r.name, name.data(), n);
  r.name_length = static_cast<std::uint8_t>(n);
  answer(INFO_READ, sim_result::INFO_READ);
}

void sim_cb_entry_read(SimCbEntry& r) {
  if (r.entry < CB_ENTRIES) {
    const std::size_t e = CB + r.entry * 4u;
    if (sim_image[e + 2] != 0 && sim_image[e + 3] != 0) {
      r.params[0] = sim_image[e + 2];
      r.params[1] = sim_image[e + 3];
      answer(CB_ENTRY, sim_result::CB_READ);
      return;
    }
  }
  answer(CB_ENTRY, sim_result::CB_EMPTY);
}

void sim_number_list_read(std::uint8_t index) {
  if (index > 1) {
    post(kNumberListInvalidEvent, 1, sim_result::LIST_INDEX_INVALID);
    return;
  }
  auto* e = static_cast<SimNumberListEntry*>(os_mem_alloc(sizeof(SimNumberListEntry)));
  if (e == nullptr) return;
  std::memset(e, 0, sizeof *e);
  e->index = index;
  if (index == 0) {
    std::memcpy(e->name, "Number 0", 8);
    e->bcd_length = 11;
    std::fill_n(e->bcd, 10, 0x11);
    e->bcd[10] = 0xF9;
  } else {
    e->bcd_length = 4;
    const std::uint8_t bcd[4] = {0x00, 0x21, 0x21, 0x33};
    std::memcpy(e->bcd, bcd, 4);
  }
  post(kNumberListEvent, 1, reinterpret_cast<std::uintptr_t>(e));  // now the receiver frees it
}

void sim_request_ack() { answer(REQUEST_ACK, 0); }

void sim_acm_increment(std::uint8_t line, std::uint32_t units) {
  EsimTrace("SIM_ACM_INCREMENT: %ld\n", static_cast<long>(units));
  if (g_hooks.call_timers_print) g_hooks.call_timers_print();
  const std::size_t field = line == 0 ? ACM1 : ACM2;
  const std::uint64_t sum = std::uint64_t{sim_u32(field)} + units;
  if (sum > SIM_ACM_LIMIT) {
    answer(ACM_INCREMENT, sim_result::ACM_OVERFLOW);
    return;
  }
  sim_u32_set(field, static_cast<std::uint32_t>(sum));
  answer(ACM_INCREMENT, sim_result::ACM_INCREMENTED);
}
void sim_acm_write(std::uint8_t line, const std::uint32_t* value) {
  if (value != nullptr) {
    if (line != 1) sim_u32_set(ACM1, *value);
    if (line != 0) sim_u32_set(ACM2, *value);
  }
  answer(ACM_SET, sim_result::ACM_SET);
}
void sim_acm_max_write(const std::uint32_t* value) {
  if (value != nullptr) sim_u32_set(ACM_MAX, *value);
  answer(ACM_MAX_SET_A, sim_result::ACM_MAX_SET);
}
void sim_puct_write(const std::uint32_t* words) {
  if (words != nullptr) {
    sim_u32_set(CURRENCY, words[0]);
    sim_u32_set(PUCT, words[1]);
  }
  answer(PUCT_SET_A, sim_result::PUCT_SET);
}

void sim_sms_write(const std::uint8_t* record) {
  std::uint8_t location = record[3];
  if (location == 0) {
    for (std::uint8_t l = 1; l <= SMS_SLOTS && location == 0; ++l)
      if ((slot(l)[0] & 1) == 0) location = l;
    if (location == 0) {
      mcu_trace_byte(SMS_WRITTEN.trace, sim_result::SMS_FULL);
      post(SMS_WRITTEN.event, 3, sim_result::SMS_FULL, SMS_SLOTS + 1, 0);
      return;
    }
  } else if (!location_ok(location)) {
    // Location 31 would land on the PIN fields.
    mcu_trace_byte(SMS_WRITTEN.trace, sim_result::SMS_LOCATION_INVALID);
    post(SMS_WRITTEN.event, 3, sim_result::SMS_LOCATION_INVALID, location, 0);
    return;
  }
  std::memcpy(slot(location), record, SIM_SMS_RECORD);
  // A slot chosen here names itself, so that reading it back gives its own location.
  slot(location)[3] = location;
  mcu_trace_byte(SMS_WRITTEN.trace, sim_result::RECORD_WRITTEN);
  post(SMS_WRITTEN.event, 3, sim_result::RECORD_WRITTEN, location, 0);
}

void sim_sms_read(std::uint8_t location) {
  if (!location_ok(location)) {
    mcu_trace_byte(SMS_READ.trace, sim_result::SMS_LOCATION_INVALID);
    post(SMS_READ.event, 2, sim_result::SMS_LOCATION_INVALID, location);
    return;
  }
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(SIM_SMS_RECORD));
  if (record == nullptr) return;
  std::memset(record, 0x01, SIM_SMS_RECORD);
  if (slot(location)[0] & 1)
    std::memcpy(record, slot(location), SIM_SMS_RECORD);
  else
    record[0] = 0;
  mcu_trace_byte(SMS_READ.trace, sim_result::SMS_READ);
  post(SMS_READ.event, 2, sim_result::SMS_READ, reinterpret_cast<std::uintptr_t>(record));  // receiver frees it
}

void sim_sms_delete(std::uint8_t location) {
  if (!location_ok(location)) {
    answer(SMS_DELETED, sim_result::SMS_LOCATION_INVALID);
    return;
  }
  slot(location)[0] &= static_cast<std::uint8_t>(~1u);
  answer(SMS_DELETED, sim_result::SMS_DELETED);
}

void sim_sms_status_set(std::uint8_t location, std::uint8_t status) {
  if (!location_ok(location)) return;
  std::uint8_t* s = slot(location);
  const std::uint8_t type = s[1];
  status &= 7;
  bool ok = false;
  if (status == 1 || status == 3) {
    ok = type == 0 || type == 1 || type == 4;
  } else if (status == 5) {
    if (type == 0) {
      // A delivered message rebuilt as a sent one.
      std::uint8_t old[SIM_SMS_RECORD];
      std::memcpy(old, s, SIM_SMS_RECORD);
      std::memset(s + 1, 0, SIM_SMS_RECORD - 1);
      s[1] = 2;
      s[16] = old[16];
      s[19] = old[18];
      s[20] = old[19];
      std::memcpy(s + 40, old + 39, 140);
      ok = true;
    } else if (type == 4) {
      std::uint8_t old[SIM_SMS_RECORD];
      std::memcpy(old, s, SIM_SMS_RECORD);
      std::memset(s + 1, 0, 18);
      s[1] = 5;
      s[16] = old[16];
      s[17] = 0;
      s[18] = old[17];
      std::memcpy(s + 19, old + 18, 236);
      ok = true;
    } else {
      ok = type == 2 || type == 3 || type == 5;
    }
  }
  if (!ok) {
    mcu_trace_byte(SMS_STATUS_A.trace, UI_SIM_UPDATE_IMPOSSIBLE);
    post(SMS_STATUS_A.event, 2, UI_SIM_UPDATE_IMPOSSIBLE, location);
    return;
  }
  s[0] = status;
  mcu_trace_byte(SMS_STATUS_A.trace, sim_result::SMS_STATUS_SET);
  post(SMS_STATUS_A.event, 2, sim_result::SMS_STATUS_SET, location);
}

void sim_sms_init() {
  answer(SMS_SIZE, SMS_SLOTS);
  answer(SMS_READY, sim_result::SMS_READY);
}

void sim_sms_params_read(std::uint8_t* r) {
  r[1] = 0xE0;
  std::memcpy(r + 2, sim_image.data() + SMS_PARAMS, 3);
  std::memcpy(r + 5, sim_image.data() + SMS_PARAMS + 3, 12);
  std::memcpy(r + 17, sim_image.data() + SMS_PARAMS + 15, 12);
  std::memcpy(r + 29, sim_image.data() + SMS_PARAMS + 27, 16);
  answer(SMS_PARAMS_READ, sim_result::SMS_PARAMS_READ);
}

void sim_sms_params_write(const std::uint8_t* r) {
  const std::uint8_t absent = r[1];
  if (!(absent & 0x01)) std::memcpy(sim_image.data() + SMS_PARAMS + 3, r + 5, 12);
  if (!(absent & 0x02)) std::memcpy(sim_image.data() + SMS_PARAMS + 15, r + 17, 12);
  if (!(absent & 0x04)) sim_image[SMS_PARAMS] = r[2];
  if (!(absent & 0x08)) sim_image[SMS_PARAMS + 1] = r[3];
  if (!(absent & 0x10)) sim_image[SMS_PARAMS + 2] = r[4];
  answer(SMS_PARAMS_WRITTEN, sim_result::SMS_PARAMS_WRITTEN);
}

void ui_sim_init_status(std::uint8_t result) { answer(INIT, result); }
void ui_sim_scm_init_status(std::uint8_t result) { answer(SCM_INIT, result); }
void ui_sim_fdn_init_status(std::uint8_t result) { answer(FDN_INIT, result); }
void ui_sim_info_init_status(std::uint8_t result) { answer(INFO_INIT, result); }
void ui_sim_removed_indication() { post(5046, 0); }
void ui_sim_error(std::uint8_t result) { answer(SIM_ERROR, result); }
void ui_second_sim_removed() {
  mcu_trace(20481);
  post(5082, 0);
  if (g_hooks.pc_status_note) g_hooks.pc_status_note(13, 14);
}

void sim_sim_reset() {
  sim_pin2_state = SIM_INFO_NO_PIN2;
  g_info_count = 0;
  g_hooks = {};
}
