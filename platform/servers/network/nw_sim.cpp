#include "platform/servers/network/nw_sim.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

#include "host/esim/esim_config.h"
#include "host/esim/esim_hw.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_task.h"

namespace {
struct Leg {
  std::uint8_t state = NW_LEG_FREE;
  std::uint16_t peer = 0;
};

struct Slot {
  bool in_use = false;
  std::uint8_t channel = 0;
  std::uint8_t index = 0;
  std::uint8_t mask = 0;
  char number[CALL_NUMBER_CHARS + 1] = {};
  std::array<Leg, NW_LEGS> legs{};
  std::array<std::uint8_t, NW_PARAMS> params{};
  std::uint8_t dtmf_counter = 0;
};

struct Parked {
  bool used = false;
  std::uint8_t slot = 0;
  std::uint8_t code = 0;
  std::vector<std::uint8_t> data;
  std::uint32_t remaining = 0;
};

struct SmsSlot {
  bool in_use = false;
  std::array<std::uint8_t, NW_SMS_RECORD> record{};
};

struct Network {
  std::array<Slot, NW_SUBSCRIBERS + 1> slots{};  // [0] unused
  std::array<std::uint8_t, NW_PARAMS> network_params{};
  std::array<std::uint32_t, NW_DELAY_CODES> delays{};
  std::array<Parked, NW_DELAY_SLOTS> parked{};
  std::array<SmsSlot, NW_SMS_SLOTS> sms{};
};
Network g_nw;
void (*g_observer)(const NwSent&) = nullptr;

constexpr std::uint16_t leg_id(std::size_t slot, std::size_t leg) {
  return static_cast<std::uint16_t>((leg << 8) | slot);
}
Slot* slot_of_leg(std::uint16_t id, Leg** leg) {
  const std::size_t slot = id & 0xFF;
  const std::size_t n = id >> 8;
  if (slot < 1 || slot > NW_SUBSCRIBERS || n >= NW_LEGS) return nullptr;
  *leg = &g_nw.slots[slot].legs[n];
  return &g_nw.slots[slot];
}

void transmit(std::uint8_t slot, std::uint8_t code, const std::vector<std::uint8_t>& data) {
  const Slot& s = g_nw.slots[slot];
  if (g_observer) g_observer(NwSent{slot, s.channel, s.index, code, data});
  const CallSimFrame f = call_frame_make(s.channel, s.index, CALL_KIND_FROM_NW, code, data.data(), data.size());
  call_frame_write(call_port("NW2RP"), f);
  call_frame_write(call_port("NW_MESSAGE_OUT"), f);
}

void send(std::size_t slot, std::uint8_t code, std::vector<std::uint8_t> data) {
  if (slot < 1 || slot > NW_SUBSCRIBERS) return;
  const std::uint32_t delay = code < NW_DELAY_CODES ? g_nw.delays[code] : 0;
  if (delay != 0) {
    for (Parked& p : g_nw.parked)
      if (!p.used) {
        p = Parked{true, static_cast<std::uint8_t>(slot), code, std::move(data), delay};
        return;
      }
    // NW_DELAY_SLOTS parked already: the message goes at once rather than being lost.
  }
  transmit(static_cast<std::uint8_t>(slot), code, data);
}

std::vector<std::uint8_t> word_data(std::uint16_t w) { return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)}; }
std::vector<std::uint8_t> word_byte(std::uint16_t w, std::uint8_t b) {
  return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), b};
}
void send_to_leg(std::uint16_t id, std::uint8_t code, std::vector<std::uint8_t> data) { send(id & 0xFF, code, std::move(data)); }

std::size_t slot_by_number(const char* number) {
  for (std::size_t i = 1; i <= NW_SUBSCRIBERS; ++i)
    if (g_nw.slots[i].in_use && call_number_equal(g_nw.slots[i].number, number)) return i;
  return 0;
}

int free_leg(const Slot& s) {
  for (std::size_t i = 0; i < NW_LEGS; ++i)
    if (s.legs[i].state == NW_LEG_FREE) return static_cast<int>(i);
  return -1;
}

bool digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}
int number_at(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// The digits after "999", left to right; what is not a command is skipped.
void apply_commands(std::string_view cmd, std::array<std::uint8_t, NW_PARAMS>& target) {
  std::size_t i = 0;
  while (i < cmd.size()) {
    const std::string_view rest = cmd.substr(i);
    if (rest.starts_with("122")) {
      if (!digits(cmd, i + 3, 4)) return;
      const int code = number_at(cmd, i + 3, 2);
      const int tenths = number_at(cmd, i + 5, 2);
      if (code < static_cast<int>(NW_DELAY_CODES)) g_nw.delays[code] = static_cast<std::uint32_t>(tenths) * 100;
      i += 7;
    } else if (rest.starts_with("251")) {
      if (!digits(cmd, i + 3, 1)) return;
      target[7] = static_cast<std::uint8_t>(cmd[i + 3] - '0');
      i += 4;
    } else if (rest.starts_with("11") && rest.size() >= 3 && std::string_view("1239").find(rest[2]) != std::string_view::npos) {
      target[0] = static_cast<std::uint8_t>(rest[2] - '0');
      i += 3;
    } else if (rest.size() >= 2 && rest[0] == '2' && rest[1] >= '1' && rest[1] <= '4') {
      if (!digits(cmd, i + 2, 1)) return;
      target[static_cast<std::size_t>(rest[1] - '0')] = static_cast<std::uint8_t>(cmd[i + 2] - '0');
      i += 3;
    } else {
      ++i;
    }
  }
}

void refuse(std::size_t caller) { send(caller, 7, {0, 0}); }

void setup(const std::uint8_t* d, std::size_t n) {
  if (n < 3) return;
  const std::size_t caller = d[0];
  if (caller < 1 || caller > NW_SUBSCRIBERS || !g_nw.slots[caller].in_use) return;
  Slot& from = g_nw.slots[caller];
  const int from_leg = free_leg(from);
  if (from_leg < 0) return refuse(caller);
  char called[CALL_NUMBER_CHARS + 1];
  call_number_copy(called, d + 3, n - 3);
  const std::string_view number(called);
  if (number.starts_with("999")) {
    apply_commands(number.substr(3), g_nw.network_params);
    return refuse(caller);
  }
  const std::size_t cut = number.find("999");
  std::string_view commands;
  if (cut != std::string_view::npos) {
    commands = std::string_view(called + cut + 3);
    called[cut] = '\0';
  }
  const std::size_t callee = slot_by_number(called);
  if (callee && !commands.empty()) apply_commands(commands, g_nw.slots[callee].params);
  if (!callee) return refuse(caller);
  Slot& to = g_nw.slots[callee];
  const int to_leg = free_leg(to);
  const bool busy = std::any_of(to.legs.begin(), to.legs.end(), [](const Leg& l) {
    return l.state == NW_LEG_ALERTING || l.state == NW_LEG_ORIGINATING;
  });
  if (to_leg < 0 || busy || (to.mask & d[1]) == 0) return refuse(caller);
  const std::uint16_t caller_id = leg_id(caller, static_cast<std::size_t>(from_leg));
  const std::uint16_t callee_id = leg_id(callee, static_cast<std::size_t>(to_leg));
  from.legs[from_leg] = Leg{NW_LEG_ORIGINATING, callee_id};
  to.legs[to_leg] = Leg{NW_LEG_OFFERED, caller_id};
  send(caller, 4, word_data(caller_id));
  std::vector<std::uint8_t> incoming(42, 0);
  incoming[0] = static_cast<std::uint8_t>(callee_id);
  incoming[1] = static_cast<std::uint8_t>(callee_id >> 8);
  incoming[2] = d[1];
  incoming[3] = d[2];
  incoming[4] = static_cast<std::uint8_t>(to_leg + 1);
  std::memcpy(incoming.data() + 8, from.number, strnlen(from.number, CALL_NUMBER_CHARS));
  send(callee, 8, std::move(incoming));
}

void sms(const std::uint8_t* d, std::size_t n) {
  if (n < 4) return;
  const std::uint8_t kind = d[0];
  const std::uint8_t* record = d + 4;
  const std::size_t length = std::min(n - 4, NW_SMS_RECORD);
  if (kind == 0) {
    std::array<std::uint8_t, NW_SMS_RECORD> r{};
    std::memcpy(r.data(), record, length);
    char dest[CALL_NUMBER_CHARS + 1];
    call_number_copy(dest, r.data() + NW_SMS_DEST_OFFSET, NW_SMS_RECORD - NW_SMS_DEST_OFFSET);
    const std::size_t to = slot_by_number(dest);
    auto free_slot = std::find_if(g_nw.sms.begin(), g_nw.sms.end(), [](const SmsSlot& s) { return !s.in_use; });
    if (free_slot == g_nw.sms.end()) {
      // The store is full: the receiver learns of it by an empty record marked 3.
      std::vector<std::uint8_t> full(NW_SMS_RECORD, 0);
      full[0] = 3;
      if (to) send(to, 19, std::move(full));
      return;
    }
    free_slot->in_use = true;
    free_slot->record = r;
    if (to) {
      std::vector<std::uint8_t> out(r.begin(), r.end());
      out[0] = 2;
      out[1] = out[2] = out[3] = 0;
      send(to, 19, std::move(out));
    }
  } else if (kind == 2) {
    if (length < 148) return;
    for (SmsSlot& s : g_nw.sms)
      if (s.in_use && s.record[4] == record[4] && s.record[7] == record[7] &&
          std::memcmp(s.record.data() + 8, record + 8, 140) == 0) {
        s.in_use = false;
        return;
      }
  }
}

void handle(const EsimMessage& m) {
  const std::uint8_t* d = m.data;
  const std::size_t n = m.length;
  const std::uint16_t id = n >= 2 ? call_le16(d) : 0;
  Leg* leg = nullptr;
  switch (m.code) {
    case 0: {
      if (n < 3) return;
      char number[CALL_NUMBER_CHARS + 1];
      call_number_copy(number, n > 3 ? d + 3 : nullptr, n > 3 ? n - 3 : 0);
      std::size_t slot = slot_by_number(number);
      for (std::size_t i = 1; !slot && i <= NW_SUBSCRIBERS; ++i)
        if (!g_nw.slots[i].in_use) slot = i;
      if (!slot) return;
      Slot& s = g_nw.slots[slot];
      s.in_use = true;
      s.channel = d[0];
      s.index = d[1];
      s.mask = d[2];
      std::memcpy(s.number, number, sizeof number);
      s.legs = {};
      send(slot, 3, {static_cast<std::uint8_t>(slot)});
      return;
    }
    case 1:
      setup(d, n);
      return;
    case 2: {
      if (!slot_of_leg(id, &leg)) return;
      if (leg->state == NW_LEG_OFFERED) {
        leg->state = NW_LEG_ALERTING;
        Leg* peer = nullptr;
        if (slot_of_leg(leg->peer, &peer)) peer->state = NW_LEG_FAR_ALERTING;
        send_to_leg(leg->peer, 5, word_data(leg->peer));
      } else if (leg->state == NW_LEG_RELEASED_OFFERED) {
        send_to_leg(id, 11, word_data(id));
        leg->state = NW_LEG_RELEASED_BY_PEER;
      }
      return;
    }
    case 3: {
      if (!slot_of_leg(id, &leg) || leg->state != NW_LEG_ALERTING) return;
      Leg* peer = nullptr;
      Slot* peer_slot = slot_of_leg(leg->peer, &peer);
      if (!peer_slot) return;
      const std::uint8_t type = n >= 3 ? d[2] : 0;
      leg->state = peer->state = type == 2 ? NW_LEG_CONNECTED_SECOND : NW_LEG_CONNECTED;
      g_nw.slots[id & 0xFF].dtmf_counter = 0;
      peer_slot->dtmf_counter = 0;
      send_to_leg(leg->peer, 6, word_byte(leg->peer, type));
      send_to_leg(id, 9, word_byte(id, type));
      return;
    }
    case 4: {
      if (!slot_of_leg(id, &leg) || leg->peer == 0) return;
      const std::uint16_t peer_id = leg->peer;
      Leg* peer = nullptr;
      if (!slot_of_leg(peer_id, &peer)) return;
      send_to_leg(id, 10, word_data(id));
      leg->state = NW_LEG_FREE;
      if (peer->state == NW_LEG_OFFERED) {
        peer->state = NW_LEG_RELEASED_OFFERED;
      } else {
        send_to_leg(peer_id, 11, word_data(peer_id));
        peer->state = NW_LEG_RELEASED_BY_PEER;
      }
      leg->peer = peer->peer = 0;
      return;
    }
    case 5: {
      if (!slot_of_leg(id, &leg) || leg->state != NW_LEG_RELEASED_BY_PEER) return;
      leg->state = NW_LEG_FREE;
      std::vector<std::uint8_t> out(14, 0);
      out[0] = static_cast<std::uint8_t>(id);
      out[1] = static_cast<std::uint8_t>(id >> 8);
      send_to_leg(id, 12, std::move(out));
      return;
    }
    case 6: case 7: {
      const bool hold = m.code == 6;
      if (!slot_of_leg(id, &leg) || leg->state != (hold ? NW_LEG_CONNECTED : NW_LEG_CONNECTED_SECOND)) return;
      leg->state = hold ? NW_LEG_CONNECTED_SECOND : NW_LEG_CONNECTED;
      send_to_leg(id, hold ? 13 : 14, word_data(id));
      send_to_leg(leg->peer, hold ? 15 : 16, word_data(leg->peer));
      return;
    }
    case 8: case 10: {
      if (!slot_of_leg(id, &leg)) return;
      Leg* peer = nullptr;
      Slot* peer_slot = slot_of_leg(leg->peer, &peer);
      if (!peer_slot) return;
      std::uint8_t state = 1;
      if (++peer_slot->dtmf_counter == peer_slot->params[7]) {
        state = 2;
        peer_slot->dtmf_counter = 0;
      }
      send_to_leg(id, 17, word_byte(id, state));
      return;
    }
    case 11:
      sms(d, n);
      return;
    default:
      return;
  }
}
}  // namespace

void nw_reset() {
  g_nw = Network{};
  g_nw.delays[3] = 2000;
  g_nw.delays[7] = 1300;
  g_nw.delays[8] = 1300;
}

void nw_dispatch(EsimMessage* m) {
  if (!m) return;
  handle(*m);
  esim_message_free(m);
}

void nw_advance(std::uint32_t elapsed_ms) {
  for (Parked& p : g_nw.parked) {
    if (!p.used) continue;
    if (p.remaining > elapsed_ms) {
      p.remaining -= elapsed_ms;
      continue;
    }
    Parked due = std::move(p);
    p = Parked{};
    transmit(due.slot, due.code, due.data);
  }
}

std::uint32_t nw_next_due_ms() {
  std::uint32_t next = NW_PASS_MS;
  for (const Parked& p : g_nw.parked)
    if (p.used) next = std::min(next, p.remaining);
  return next;
}

void nw_observer_set(void (*observer)(const NwSent&)) { g_observer = observer; }

NwSlotView nw_slot_view(std::size_t slot) {
  NwSlotView v{};
  if (slot < 1 || slot > NW_SUBSCRIBERS) return v;
  const Slot& s = g_nw.slots[slot];
  v.in_use = s.in_use;
  std::memcpy(v.number, s.number, sizeof v.number);
  for (std::size_t i = 0; i < NW_LEGS; ++i) {
    v.leg_state[i] = s.legs[i].state;
    v.leg_peer[i] = s.legs[i].peer;
  }
  std::copy(s.params.begin(), s.params.end(), v.params);
  return v;
}

std::uint32_t nw_delay_ms(std::size_t code) { return code < NW_DELAY_CODES ? g_nw.delays[code] : 0; }

std::size_t nw_sms_stored() {
  return static_cast<std::size_t>(std::count_if(g_nw.sms.begin(), g_nw.sms.end(), [](const SmsSlot& s) { return s.in_use; }));
}

void nw_task(std::uintptr_t) {
  TaskIntVectorEnable(static_cast<std::uint32_t>(call_port("NW_MESSAGE_IN")));
  nw_reset();
  const EsimHandle box = call_mailbox("NWMailbox");
  std::uint32_t last = 0;
  OSQueryCurrentTime(&last);
  for (;;) {
    std::uintptr_t message = 0;
    const EsimStatus s =
        OSMboxRead(box, std::max<std::uint32_t>(1, nw_next_due_ms()), &message, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (s == ESIM_OK)
      nw_dispatch(reinterpret_cast<EsimMessage*>(message));
    else if (s != ESIM_TIMEOUT)
      OSTaskSleep(500);
    std::uint32_t now = 0;
    OSQueryCurrentTime(&now);
    nw_advance(now - last);
    last = now;
  }
}

void nw_message_interrupt(std::uintptr_t) {
  const EsimHandle box = call_mailbox("NWMailbox");
  call_frames_drain(call_port("NW_MESSAGE_IN"), [&](const CallSimFrame& f) {
    esim_message_post(box, esim_message_new(f.index, f.kind, f.code, f.data.data(), f.length));
  });
}

void nw_bind() {
  esim_config_bind("nw_task", nw_task);
  esim_config_bind("nw_message_interrupt", nw_message_interrupt);
}
