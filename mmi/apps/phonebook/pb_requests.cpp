#include "mmi/apps/phonebook/pb_requests.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/phonebook/pb_store.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/date_time.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

constexpr std::uint8_t kMailbox = 0xF7, kMailboxRecord = 0xF8, kNothing = 0xFE, kBad = 0;
constexpr std::uint8_t kSimMsisdnWritten = 135, kSimFailed105 = 105, kSimFailed106 = 106, kSimListBad = 179,
                       kSimMsisdnRead = 145;
constexpr std::uint16_t kEventEditAgain = 3402, kEventSaved = 3404, kEventBack = 1512, kTextWriteFailed = 1310;

struct Pending {
  PbRequestHooks hooks;
  std::uint8_t requester = 0;
  char* number = nullptr;    // PB_NUMBER_CHARS, phone heap
  Ucs2Char* name = nullptr;  // PB_NAME_CHARS, phone heap
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
};
Pending& p() {
  static Pending s;
  return s;
}

void buffers_release() {
  if (p().number != nullptr) os_mem_free(p().number);
  if (p().name != nullptr) os_mem_free(p().name);
  p().number = nullptr;
  p().name = nullptr;
}

bool buffers_take() {
  buffers_release();
  p().number = static_cast<char*>(os_mem_alloc(PB_NUMBER_CHARS));
  p().name = static_cast<Ucs2Char*>(os_mem_alloc(PB_NAME_CHARS * sizeof(Ucs2Char)));
  if (p().number == nullptr || p().name == nullptr) {
    buffers_release();
    return false;
  }
  p().number[0] = 0;
  p().name[0] = 0;
  return true;
}

void reply(std::uint8_t code, const void* block = nullptr) {
  if (p().hooks.pc_reply != nullptr) p().hooks.pc_reply(code, block);
}

void end(bool release) {
  p().requester = 0;
  if (release) buffers_release();
}

// The memory a request's code names; kBad for none, kNothing for the codes taken but unused.
std::uint8_t memory_of(std::uint8_t code, bool pc) {
  switch (code) {
    case 0:
      return ui_word(14) != 0 ? PB_MEM_SIM : PB_MEM_PHONE;
    case 1:
      return PB_MEM_PHONE;
    case 2:
      return PB_MEM_SIM;
    case 5:
      return PB_MEM_FDN;
    case 6:
      return PB_MEM_OWN;
    case 7:
      return kMailbox;
    case 8:
      return pc ? kBad : kMailboxRecord;
    case 10:
    case 14:
      return pc ? kNothing : kBad;
    case 11:
      return PB_MEM_DIALLED;
    case 12:
      return PB_MEM_RECEIVED;
    case 13:
      return PB_MEM_MISSED;
    default:
      return kBad;
  }
}

std::uint8_t reply_of(std::uint8_t status) {
  switch (status) {
    case PB_OK:
      return PB_REPLY_DONE;
    case PB_OUT_OF_RANGE:
      return PB_REPLY_OUT_OF_RANGE;
    case PB_UNAVAILABLE:
    case PB_ENTRY_EMPTY:
      return PB_REPLY_EMPTY;
    case PB_SIM_NOT_READY:
      return PB_REPLY_SIM_NOT_READY;
    case 12:
    case PB_LOCATION_TEXT_BAD:
    case PB_BAD_NUMBER:
      return PB_REPLY_BAD_REQUEST;
    case PB_NAME_TOO_LONG:
      return PB_REPLY_FDN_NAME_TOO_LONG;
    case PB_NO_FREE:
      return PB_REPLY_FULL;
    case PB_SIM_FAILED_105:
      return PB_REPLY_SIM_REFUSED;
    case PB_SIM_FAILED_106:
      return PB_REPLY_SIM_REFUSED_2;
    case PB_SIM_TOO_LONG:
      return PB_REPLY_TOO_LONG;
    default:
      return PB_REPLY_FAILED;
  }
}

void read_reply_send(bool list) {
  PbReadReply* r = static_cast<PbReadReply*>(os_mem_alloc(sizeof(PbReadReply)));
  if (r == nullptr) {
    reply(PB_REPLY_FAILED);
    return;
  }
  *r = {p().number, p().name, 0, static_cast<std::uint8_t>(list ? 1 : 0), {}};
  if (list) {
    DateTime d{2050, 1, 1, 0, 0, 0};
    datetime_add_seconds(&d, pb_list_last_time(p().memory));
    r->date_time[0] = static_cast<std::uint8_t>(d.year & 0xFF);
    r->date_time[1] = static_cast<std::uint8_t>(d.year >> 8);
    r->date_time[2] = d.month;
    r->date_time[3] = d.day;
    r->date_time[4] = d.hour;
    r->date_time[5] = d.minute;
    r->date_time[6] = d.second;
  }
  reply(PB_REPLY_DONE, r);
  os_mem_free(r);
}

void mailbox_read() {
  SimTextPair r{};
  sim_mailbox_number_read(r);
  r.number[sizeof r.number - 1] = 0;
  r.name[sizeof r.name - 1] = 0;
  std::strncpy(p().number, r.number, PB_NUMBER_CHARS - 1);
  p().number[PB_NUMBER_CHARS - 1] = 0;
  std::uint8_t local[PB_NAME_CHARS] = {};
  std::memcpy(local, r.name, std::min(std::strlen(r.name), PB_NAME_CHARS - 1));
  for (std::size_t i = 0; i < PB_NAME_CHARS; ++i) p().name[i] = local[i];
}

void record_release(PbWriteRecord* record) {
  if (record == nullptr) return;
  if (record->number != nullptr) os_mem_free(record->number);
  if (record->name != nullptr) os_mem_free(record->name);
  os_mem_free(record);
}

// The PC's texts are taken only when they fit the phonebook's buffers.
bool texts_fit(const PbWriteRecord* record) {
  if (record->number != nullptr && strnlen(record->number, PB_NUMBER_CHARS) > PB_NUMBER_MAX) return false;
  if (record->name != nullptr) {
    std::size_t n = 0;
    while (n < PB_NAME_CHARS && record->name[n] != 0) ++n;
    if (n > PB_NAME_FIELD) return false;
  }
  return true;
}

std::uint8_t pin2_reply() {
  std::uint8_t state = 0;
  sim_info_pin2_status(&state);
  if (state == SIM_INFO_PIN2_VERIFY_OK) return PB_REPLY_DONE;
  if (state == SIM_INFO_PIN2_BLOCKED) return PB_REPLY_PIN2_BLOCKED;
  if (state == SIM_INFO_PIN2_VERIFY_REQUIRED) return PB_REPLY_PIN2_NEEDED;
  return PB_REPLY_SIM_REFUSED_2;
}

std::uint8_t write_entry(std::uint8_t requester, std::uint8_t memory, std::uint16_t location, const char* number,
                         const Ucs2Char* name) {
  if (memory == kMailbox) {
    SimTextPair r{};
    r.index = 0;
    std::strncpy(r.number, number != nullptr ? number : "", sizeof r.number - 1);
    const std::size_t n = name != nullptr ? ucs2_strlen(name) : 0;
    for (std::size_t i = 0; i < n && i < sizeof r.name - 1; ++i)
      r.name[i] = static_cast<char>(name[i] < 0x100 ? name[i] : '?');
    sim_mailbox_number_write(r);
    return PB_REPLY_DONE;
  }
  if (memory == PB_MEM_FDN) {
    if (requester == PB_REQUESTER_PC) {
      const std::uint8_t pin2 = pin2_reply();
      if (pin2 != PB_REPLY_DONE) return pin2;
    }
    if (name != nullptr && name[0] != 0 && !sim_alpha_fits(pb_fdn_name_length(), name, nullptr, nullptr))
      return PB_REPLY_FDN_NAME_TOO_LONG;
  }
  if (memory == PB_MEM_OWN) return reply_of(pb_own_number_write(static_cast<std::uint8_t>(location), number, name));
  return reply_of(pb_entry_write(memory, location, number, name));
}

}  // namespace

void pb_request_hooks_set(const PbRequestHooks& hooks) { p().hooks = hooks; }

void pb_requests_reset() {
  buffers_release();
  p() = Pending{};
}

std::uint8_t pb_request_pending() { return p().requester; }
const char* pb_request_number() { return p().number; }
const Ucs2Char* pb_request_name() { return p().name; }

void pb_read_request(std::uint8_t requester, std::uint8_t memory_code, std::uint8_t location) {
  const bool pc = requester == PB_REQUESTER_PC;
  if (p().requester != 0) {
    if (pc) reply(PB_REPLY_BUSY);
    return;
  }
  if (ui_word(PB_WORD_LINK_LOCKED) == 1 && requester != PB_REQUESTER_PHONE) {
    if (pc) reply(PB_REPLY_EMPTY);
    return;
  }
  const std::uint8_t memory = memory_of(memory_code, pc);
  if (memory == kBad) {
    if (pc) reply(PB_REPLY_BAD_REQUEST);
    return;
  }
  if (memory == kNothing) return;
  if (!buffers_take()) {
    if (pc) reply(PB_REPLY_FAILED);
    return;
  }
  p().requester = requester;
  p().memory = memory;
  p().location = location;
  std::uint8_t status = PB_OK;
  if (memory == kMailbox || memory == kMailboxRecord) {
    mailbox_read();
  } else {
    status = pb_entry_read(memory, location, p().number, p().name);
  }
  if (!pc) {
    end(false);  // the result stays in the shared buffers
    return;
  }
  // Own numbers come with the SIM server's answer event: the reply waits for it.
  if (memory == PB_MEM_OWN && status == PB_OK) return;
  if (status == PB_OK)
    read_reply_send(memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED);
  else
    reply(reply_of(status));
  end(true);
}

void pb_read_request_end(std::uint8_t sim_result) {
  if (p().requester == 0) return;
  if (p().requester == PB_REQUESTER_PC && sim_result == kSimMsisdnRead) read_reply_send(false);
  end(true);
}

void pb_write_request(std::uint8_t requester, PbWriteRecord* record) {
  const bool pc = requester == PB_REQUESTER_PC;
  if (record == nullptr) return;
  std::uint8_t code = PB_REPLY_DONE;
  bool answer = pc;
  if (p().requester != 0) {
    code = PB_REPLY_BUSY;  // the pending request keeps its buffers
  } else if (ui_word(PB_WORD_LINK_LOCKED) == 1 && pc) {
    code = PB_REPLY_EMPTY;
  } else {
    const std::uint8_t memory = memory_of(record->memory_code, pc);
    const bool writable = memory == PB_MEM_PHONE || memory == PB_MEM_SIM || memory == PB_MEM_FDN ||
                          memory == PB_MEM_OWN || memory == kMailbox;
    if (memory == kNothing) {
      answer = false;
    } else if (!writable || !texts_fit(record)) {
      code = PB_REPLY_BAD_REQUEST;
    } else {
      code = write_entry(requester, memory, record->location, record->number, record->name);
      // An own number is written when the SIM server's answer comes.
      if (memory == PB_MEM_OWN && code == PB_REPLY_DONE) {
        p().requester = requester;
        answer = false;
      }
    }
  }
  if (answer) reply(code);
  record_release(record);
}

void pb_write_request_end(std::uint8_t sim_result) {
  const std::uint8_t requester = p().requester;
  if (requester == PB_REQUESTER_PC) {
    reply(sim_result == kSimFailed105       ? PB_REPLY_SIM_REFUSED
          : sim_result == kSimFailed106     ? PB_REPLY_SIM_REFUSED_2
          : sim_result == kSimMsisdnWritten ? PB_REPLY_DONE
          : sim_result == kSimListBad       ? PB_REPLY_OUT_OF_RANGE
                                            : PB_REPLY_FAILED);
  } else if (requester != 0) {
    if (sim_result == kSimFailed105) {
      ui_event_raise(ui_event_word(kEventEditAgain, 0));
    } else if (sim_result == kSimMsisdnWritten) {
      ui_event_raise(ui_event_word(kEventSaved, 0));
    } else {
      if (p().hooks.note != nullptr) p().hooks.note(kTextWriteFailed);
      ui_event_raise(ui_event_word(kEventBack, 0));
    }
  }
  end(true);
}

void pb_request_clear() { end(false); }
void pb_request_free() { end(true); }
void pb_request_abort() {
  if (ui_word(181) != 1) end(true);
}

void pb_memory_status_request(std::uint8_t requester, std::uint8_t memory_code) {
  const bool pc = requester == PB_REQUESTER_PC;
  std::uint8_t memory = kBad;
  switch (memory_code) {
    case 0:
      memory = ui_word(14) != 0 ? PB_MEM_SIM : PB_MEM_PHONE;
      break;
    case 1:
      memory = PB_MEM_PHONE;
      break;
    case 2:
      memory = PB_MEM_SIM;
      break;
    case 5:
      memory = PB_MEM_FDN;
      break;
    case 6:
      memory = PB_MEM_OWN;
      break;
    default:
      break;
  }
  if (memory == kBad) {
    if (pc) reply(PB_REPLY_BAD_REQUEST);
    return;
  }
  if (pc && memory != PB_MEM_PHONE && ui_word(PB_WORD_SIM_STATE) != 2) return;
  PbStatusReply r{};
  if (memory == PB_MEM_OWN) {
    std::uint8_t empty = 0, used = 0;
    pb_own_numbers_count(&empty, &used);
    r = {empty, used};
  } else {
    r = {pb_count_empty(memory), pb_count_used(memory)};
  }
  if (pc) reply(PB_REPLY_DONE, &r);
}

void pb_speed_dial_request(std::uint8_t key) {
  std::uint8_t memory = 0, location = 0;
  if (!pb_speed_dial_get(key, &memory, &location)) {
    reply(PB_REPLY_DONE);
    return;
  }
  const PbSpeedReply r{location, static_cast<std::uint8_t>(memory == PB_MEM_PHONE ? 2 : 3)};
  reply(PB_REPLY_DONE, &r);
}

void pb_speed_dial_set_request(std::uint8_t key, std::uint8_t location, std::uint8_t memory) {
  if (memory != PB_MEM_PHONE && memory != PB_MEM_SIM) {
    reply(PB_REPLY_BAD_REQUEST);
    return;
  }
  if (key < 2 || key > 9 || pb_location_state(memory, location) != PB_OK) {
    reply(PB_REPLY_BAD_REQUEST);
    return;
  }
  reply(pb_speed_dial_set(key, memory, location) ? PB_REPLY_DONE : PB_REPLY_FAILED);
}
