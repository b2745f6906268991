/*
 * Counts the charging units of up to four calls and turns them into SIM meter increments, limit
 * releases and cost text, next to plain helpers for durations, decimals and the SIM's price word.
 * aoc_call_start or aoc_params_apply loads a call's parameters, and aoc_step charges what has
 * fallen due and sets the unit timer, whose expiry comes back through aoc_call_resume. Units
 * gather as thousandths in Aoc; aoc_acm_flush sends the SIM just the part above Aoc.flushed. The
 * hooks must be set before timers, counter or variable 1818 work, and aoc_init needs a readable
 * SIM.
 */
#include "mmi/apps/calls/call_meters.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/ucs2.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

AocEngine Aoc;

namespace {

// Each hook is null until aoc_hooks_set runs, so every use tests its pointer first; keep that test
// in new uses.
AocHooks g_hooks;

constexpr std::uint32_t DECIMAL_SCALE_LIMIT = 429496730;  // ×10 stays within 32 bits below it
constexpr std::uint16_t TEXT_LIMIT_REACHED = 1099, TEXT_SIM_FAILED = 1309, TEXT_ACM_FULL = 1308;
constexpr std::uint8_t RELEASE_CHARGE_LIMIT = 2, RELEASE_NORMAL = 0;
constexpr std::uint16_t EV_COST_VALUE = 2205, EV_TIMER_VALUE = 2200, EV_CHARGING_STARTS = 2240,
                        EV_UNITS_WARNING = 410, EV_ALL_CALLS_END = 2605, EV_ACM_SET = 5117;
constexpr int UI_WORD_LIMIT_REACHED = 107, UI_WORD_PRICE_VALID = 132, UI_WORD_ACM_MAX_SET = 133,
              UI_WORD_LINE = 123;
constexpr std::uint8_t SOFTI_COST = 15;
constexpr std::uint8_t UNIT_THRESHOLD_ABSENT = 10;
constexpr std::uint8_t DISPLAY_TICKS_PER_FLUSH = 5;
constexpr std::uint8_t SIM_RESULT_COMMUNICATION = 105, SIM_RESULT_NO_UPDATE = 106, SIM_RESULT_INCREMENTED = 129,
                       SIM_RESULT_ACM_SET = 130, SIM_RESULT_ACM_OVERFLOW = 159;

std::uint8_t current_line() { return (ui_word(UI_WORD_LINE) & 0xFF) == 1 ? 1 : 0; }
bool charging() {
  for (const auto& c : Aoc.call)
    if (c.charging) return true;
  return false;
}
// Units counted and not yet added to the ACM; none once no call is charged (1818 then holds
// the last call's units).
std::uint32_t pending() {
  if (!charging()) return 0;
  const std::uint32_t total = aoc_units_total();
  // Gives 0 instead of an unsigned wrap when the total lies below what was flushed.
  return total > Aoc.flushed ? total - Aoc.flushed : 0;
}
std::uint32_t acm(std::uint8_t line) {
  std::uint32_t v = 0;
  return sim_info_read_acm(line, &v) == SIM_INFO_OK ? v : 0;
}
// A failed read and an unset maximum both give 0, which callers take as "no limit"; test this for
// nonzero before trusting a 0 from aoc_units_left.
std::uint32_t acm_max() {
  std::uint32_t v = 0;
  return sim_info_read_acm_max(&v) == SIM_INFO_OK ? v : 0;
}
// Written byte by byte, lowest first, so the stored form does not depend on the processor;
// flushed_load must mirror it.
void flushed_store() {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(Aoc.flushed), static_cast<std::uint8_t>(Aoc.flushed >> 8),
                       static_cast<std::uint8_t>(Aoc.flushed >> 16), static_cast<std::uint8_t>(Aoc.flushed >> 24)};
  if (g_hooks.var_write) g_hooks.var_write(VAR_AOC_FLUSHED, 0, b, sizeof b);
}
void flushed_load() {
  std::uint8_t b[4] = {};
  // A failed read leaves Aoc.flushed as it was. The top byte is widened before its shift so that
  // it cannot run into an int's sign bit.
  if (g_hooks.var_read && g_hooks.var_read(VAR_AOC_FLUSHED, 0, b, sizeof b))
    Aoc.flushed = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
// The wrap count and the reload belong together, as elapsed() adds them up. Stamps taken before a
// restart no longer compare with the new count, so restart only while no call is charged.
void counter_restart() {
  Aoc.wraps = 0;
  if (g_hooks.counter_start) g_hooks.counter_start(AOC_COUNTER_RELOAD);
}

// Keeps the value and shrinks the mantissa: 1200×10^0 becomes 12×10^2. Zero is left alone, as it
// would divide by 10 without end but for the exponent bound.
void strip_zeros(Decimal& d) {
  while (d.mantissa != 0 && d.mantissa % 10 == 0 && d.exponent < 127) {
    d.mantissa /= 10;
    ++d.exponent;
  }
}

// 10 ms counts since the counter started: its whole runs and the part of this one.
std::uint32_t elapsed() {
  const std::uint16_t left = g_hooks.counter_value ? g_hooks.counter_value() : AOC_COUNTER_RELOAD;
  // The counter runs down, so the part of the present run is reload minus value: with 1 wrap and
  // 65435 left this is 65535 + 100 = 65635 counts, or 656.35 s.
  return Aoc.wraps * AOC_COUNTER_RELOAD + (AOC_COUNTER_RELOAD - left);
}

// Keeps c.units below 4294967000 so that it fits 32 bits, and carries the rest into c.overflow.
// With 4294966000 held, adding 2000 leaves 1000 and one more overflow. The overflow count sticks
// at 255.
void add_thousandths(AocCall& c, std::uint64_t thousandths) {
  const std::uint64_t sum = c.units + thousandths;
  const std::uint64_t unit = 1000ull * AOC_OVERFLOW_UNITS;
  c.units = static_cast<std::uint32_t>(sum % unit);
  const std::uint64_t over = c.overflow + sum / unit;
  c.overflow = static_cast<std::uint8_t>(over > 255 ? 255 : over);
}

// The initial time goes first. aoc_step zeroes e7 once that time is charged, so the next call here
// moves on to the intervals.
std::uint8_t next_state(const AocCall& c) {
  if (c.e7 != 0) return AOC_INITIAL_TIME;
  if (c.e2 != 0) return AOC_INTERVALS;
  return AOC_IDLE;
}

// Thousandths of e (tenths) × e3 (hundredths).
std::uint64_t charge(std::uint16_t e, const AocCall& c) {
  // Tenths times hundredths gives thousandths: e1 = 10 (one unit) with e3 = 100 (factor 1.00)
  // gives 1000, one unit. It is 64 bits wide because aoc_step multiplies it by an interval count.
  return static_cast<std::uint64_t>(e) * c.active.e[2];
}

// Releases every charged call that costs something. AOC_LIMIT makes later steps return at once, so
// such a call gathers no more units while its release is under way.
void limit_reached() {
  for (std::uint8_t i = 0; i < Aoc.call.size(); ++i) {
    AocCall& c = Aoc.call[i];
    if (!c.charging || !aoc_params_chargeable(c.active)) continue;
    c.state = AOC_LIMIT;
    call_release(static_cast<std::uint8_t>(i + 1), RELEASE_CHARGE_LIMIT);
    if (g_hooks.unit_timer_stop) g_hooks.unit_timer_stop(i);
  }
  // aoc_sim_result also comes here when the meter itself overflows, which can happen with no
  // maximum set; the limit word and note are then left out.
  if (acm_max() != 0) {
    ui_word(UI_WORD_LIMIT_REACHED) = 2;
    call_note(TEXT_LIMIT_REACHED);
  }
}

// Sets the timer for the next moment at which aoc_step has something to charge. It measures from
// c.stamp and not from the last expiry, so late expiries do not add up to drift.
void schedule(std::uint8_t index) {
  AocCall& c = Aoc.call[index];
  const std::uint32_t moved = elapsed() - c.stamp;
  std::uint32_t counts = 0;
  if (c.state == AOC_INTERVALS && c.e2 != 0) {
    const std::uint32_t interval = c.e2 * 10u;
    // Time to the next interval boundary: with e2 = 30 (300 counts) and 650 counts gone, 250
    // remain, which is 2500 ms or 105 ticks.
    counts = interval - moved % interval;
  } else if (c.state == AOC_INITIAL_TIME) {
    const std::uint32_t initial = c.e7 * 10u;
    // An initial time already over gets the shortest wait, 1 count or one tick, instead of a
    // negative one.
    counts = initial > moved ? initial - moved : 1;
  } else {
    return;
  }
  // 10 ms counts to 24 ms ticks, rounded up so the expiry is never early.
  std::uint32_t ticks = (counts * 10u + 23u) / 24u;
  // The timer takes 16-bit ticks, so a longer wait runs in parts. e7 = 20000 (2000 s) needs 83334
  // ticks: 65535 now and 17799 in timer_rest, which aoc_call_resume starts at the next expiry.
  if (ticks > 0xFFFF) {
    c.timer_rest = ticks - 0xFFFF;
    ticks = 0xFFFF;
  } else {
    c.timer_rest = 0;
  }
  if (g_hooks.unit_timer_start) g_hooks.unit_timer_start(index, static_cast<std::uint16_t>(ticks));
}

}  // namespace

Duration duration_add(Duration d, std::uint32_t seconds) {
  std::uint32_t total = (d.hours % 100u) * 3600u + d.minutes * 60u + d.seconds + seconds;
  // Wraps at 100 hours: 99:59:59 plus 2 seconds is 00:00:01.
  total %= 100u * 3600u;
  return Duration{static_cast<std::uint8_t>(total / 3600), static_cast<std::uint8_t>(total / 60 % 60),
                  static_cast<std::uint8_t>(total % 60)};
}

Duration duration_sub(Duration d, Duration minus) {
  const std::int32_t a = d.hours * 3600 + d.minutes * 60 + d.seconds;
  const std::int32_t b = minus.hours * 3600 + minus.minutes * 60 + minus.seconds;
  std::int32_t t = (a - b) % (100 * 3600);
  // The remainder keeps the sign of a - b, so a negative one is moved up by 100 hours: 00:00:10
  // minus 00:00:20 is 99:59:50.
  if (t < 0) t += 100 * 3600;
  return Duration{static_cast<std::uint8_t>(t / 3600), static_cast<std::uint8_t>(t / 60 % 60),
                  static_cast<std::uint8_t>(t % 60)};
}

LifeTimer life_timer_add(LifeTimer t, std::uint32_t seconds) {
  const std::uint64_t max = LIFE_TIMER_HOURS_MAX * 3600ull + 59 * 60 + 59;
  // Summed in 64 bits so that a large seconds value cannot wrap round and slip past the maximum.
  std::uint64_t total = t.hours * 3600ull + t.minutes * 60u + t.seconds + seconds;
  if (total > max) total = max;
  return LifeTimer{static_cast<std::uint16_t>(total / 3600), static_cast<std::uint8_t>(total / 60 % 60),
                   static_cast<std::uint8_t>(total % 60)};
}

// Trailing zeros are stripped first so that more products fit 32 bits: 5000 × 30 is worked as
// 5×10^3 × 3×10^1 = 15×10^4. The loop at the end then brings it back to 150000×10^0. On false, out
// is untouched.
bool decimal_multiply(Decimal a, Decimal b, Decimal* out) {
  strip_zeros(a);
  strip_zeros(b);
  const std::uint64_t p = static_cast<std::uint64_t>(a.mantissa) * b.mantissa;
  const int e = a.exponent + b.exponent;
  if (p > 0xFFFFFFFFull || e < -128 || e > 127) return false;
  Decimal r{static_cast<std::uint32_t>(p), static_cast<std::int8_t>(e)};
  while (r.mantissa != 0 && r.mantissa < DECIMAL_SCALE_LIMIT && r.exponent > 0) {
    r.mantissa *= 10;
    --r.exponent;
  }
  *out = r;
  return true;
}

bool decimal_divide(Decimal a, Decimal b, Decimal* out) {
  if (b.mantissa == 0) return false;
  // Scales the dividend up first to gain digits, as the division cuts off: 1 / 3 becomes
  // 10000000×10^-7 / 3 = 3333333×10^-7.
  while (a.exponent >= -6 && a.mantissa < DECIMAL_SCALE_LIMIT && a.mantissa != 0) {
    a.mantissa *= 10;
    --a.exponent;
  }
  const int e = a.exponent - b.exponent;
  if (e < -128 || e > 127) return false;
  Decimal r{a.mantissa / b.mantissa, static_cast<std::int8_t>(e)};
  strip_zeros(r);
  *out = r;
  return true;
}

// "12.50" gives 1250 and -2; a second point fails like any other wrong character, while "5."
// passes.
bool decimal_digits_parse(const char* text, std::uint64_t* mantissa, int* exponent) {
  std::uint64_t m = 0;
  int e = 0;
  bool point = false, digits = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      digits = true;
      // Tested before the multiplication, so the mantissa can reach 4294967299, just beyond 32
      // bits; hence the 64-bit result.
      if (m > 0xFFFFFFFFull / 10) return false;
      m = m * 10 + static_cast<unsigned>(*p - '0');
      if (point) --e;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  *mantissa = m;
  *exponent = e;
  return true;
}

bool price_parse(const char* text, Decimal* price) {
  if (text == nullptr) return false;
  std::uint64_t m = 0;
  int exponent = 0;
  if (!decimal_digits_parse(text, &m, &exponent) || m == 0) return false;
  // Rounds once per dropped digit: "45.678" goes 45678×10^-3, 4568×10^-2, 457×10^-1. The exponent
  // may still lie outside what the SIM's word takes, as with "0.00001"; price_normalize checks
  // that.
  while (m > PRICE_MANTISSA_MAX) {
    m = (m + 5) / 10;  // rounded
    ++exponent;
  }
  if (exponent < -128 || exponent > 127) return false;
  *price = Decimal{static_cast<std::uint32_t>(m), static_cast<std::int8_t>(exponent)};
  return true;
}

// e3 multiplies every charge, so 0 there makes the call free. Otherwise e4 alone is enough, or e1
// together with a time to charge it for, e2 or e7.
bool aoc_params_chargeable(const AocParams& p) {
  const auto& e = p.e;
  return e[2] != 0 && ((e[0] != 0 && (e[1] != 0 || e[6] != 0)) || e[3] != 0);
}

void aoc_hooks_set(const AocHooks& hooks) { g_hooks = hooks; }

// Resets the engine's memory only: the hooks, the stored variable 1818 and running unit timers
// stay as they are.
void aoc_reset() { Aoc = AocEngine{}; }

void aoc_call_start(std::uint8_t slot, const AocParams& params) {
  if (slot < 1 || slot > Aoc.call.size() || !aoc_line_supported(current_line())) return;
  // The first charged call opens a new count shared by all that join it. This must come before
  // aoc_params_apply, which marks the call charged and takes its stamp from the restarted counter.
  if (!charging()) {
    for (auto& c : Aoc.call) c = AocCall{};
    Aoc.flushed = 0;
    flushed_store();
    counter_restart();
    if (ui_word(UI_WORD_LIMIT_REACHED) != 2) Aoc.warning = 0;
    call_raise(EV_CHARGING_STARTS);
  }
  aoc_params_apply(slot, params);
}

void aoc_params_apply(std::uint8_t slot, const AocParams& in) {
  if (slot < 1 || slot > Aoc.call.size()) return;
  const std::uint8_t index = static_cast<std::uint8_t>(slot - 1);
  AocCall& c = Aoc.call[index];
  // Only the parameters the network marked present; e4 and e7 are 0 otherwise.
  AocParams p;
  p.flags = in.flags;
  for (std::size_t i = 0; i < 7; ++i) p.e[i] = (in.flags & (1u << i)) ? in.e[i] : 0;
  // With the limit already reached, a call that would cost something is released before any
  // parameters are taken over.
  if (ui_word(UI_WORD_LIMIT_REACHED) == 2 && ui_word(120) != 2 && aoc_params_chargeable(p)) {
    c.charging = true;
    call_release(slot, RELEASE_CHARGE_LIMIT);
    call_note(TEXT_LIMIT_REACHED);
    return;
  }
  // New parameters during a charged call wait in c.next while the old timer runs on. Their e4 is
  // charged at once through AOC_INITIAL_UNITS; AOC_NEW_PARAMS then makes the next step switch
  // over.
  if (c.charging && aoc_params_chargeable(p)) {
    c.next = p;
    c.e4 = p.e[3];
    c.state = AOC_INITIAL_UNITS;
    aoc_step(index);
    c.state = AOC_NEW_PARAMS;
    return;
  }
  c.active = p;
  c.e2 = p.e[1];
  c.e4 = p.e[3];
  c.e7 = p.e[6];
  c.charging = true;
  c.state = AOC_STARTING;
  aoc_step(index);
}

// Charges what is due in the call's state, then checks the limit, then flushes or marks a flush,
// then sets the next timer. Elapsed time decides what is due, so an extra step in between, as from
// aoc_call_clear, charges nothing twice.
void aoc_step(std::uint8_t index) {
  if (index >= Aoc.call.size()) return;
  AocCall& c = Aoc.call[index];
  std::uint64_t units = 0;
  const std::uint32_t now = elapsed();
  switch (c.state) {
    case AOC_STARTING:
      c.stamp = now;
      c.intervals = 0;
      c.state = next_state(c);
      if (c.e4 != 0) {
        units = charge(c.e4, c);
        c.e4 = 0;
      }
      break;
    case AOC_INITIAL_UNITS:
      if (c.e4 != 0) {
        units = charge(c.e4, c);
        c.e4 = 0;
      }
      break;
    case AOC_INITIAL_TIME: {
      const std::uint32_t initial = (c.e7 != 0 ? c.e7 : c.e2) * 10u;
      if (now - c.stamp >= initial) {
        units = charge(c.active.e[0], c);
        c.e7 = 0;
        c.stamp += initial;  // intervals count from the end of the initial time
        c.intervals = 0;
        c.state = next_state(c);
      }
      break;
    }
    case AOC_INTERVALS: {
      if (c.e2 == 0) break;
      // Counts whole intervals since the stamp, so a late step catches up: with e2 = 30 and 950
      // counts gone, done is 3, and with 1 already charged two more are added.
      const std::uint32_t done = (now - c.stamp) / (c.e2 * 10u);
      if (done > c.intervals) {
        units = static_cast<std::uint64_t>(done - c.intervals) * charge(c.active.e[0], c);
        c.intervals = done;
      }
      break;
    }
    // The new set's times run from now, and one e1 is charged at the switch. e4 is not taken over
    // here because it was charged when the parameters arrived.
    case AOC_NEW_PARAMS:
      c.stamp = now;
      c.intervals = 0;
      c.active = c.next;
      c.e2 = c.active.e[1];
      c.e7 = c.active.e[6];
      units = charge(c.active.e[0], c);
      c.state = next_state(c);
      break;
    default: return;
  }
  if (units != 0) {
    add_thousandths(c, units);
    // The limit is tested before the flush, as aoc_units_left already includes pending units. On
    // reaching it, no timer is set, and the new units wait for a later flush, such as the one in
    // aoc_call_clear.
    if (acm_max() != 0 && aoc_units_left() == 0) {
      limit_reached();
      return;
    }
    // The display tick lets one step flush at once; others wait for its fifth tick.
    if (Aoc.flush_armed) {
      Aoc.flush_armed = false;
      aoc_acm_flush();
    } else {
      Aoc.flush_due = true;
    }
  }
  // After AOC_INITIAL_UNITS the old set's timer is still running and must not be replaced.
  if (c.state != AOC_INITIAL_UNITS) schedule(index);
}

void aoc_call_resume(std::uint8_t index) {
  if (index >= Aoc.call.size()) return;
  AocCall& c = Aoc.call[index];
  // Only a part of a long wait has passed: start the next part and charge nothing yet.
  if (c.timer_rest != 0) {
    const std::uint32_t ticks = c.timer_rest > 0xFFFF ? 0xFFFF : c.timer_rest;
    c.timer_rest -= ticks;
    if (g_hooks.unit_timer_start) g_hooks.unit_timer_start(index, static_cast<std::uint16_t>(ticks));
    return;
  }
  aoc_step(index);
}

void aoc_call_clear(std::uint8_t slot) {
  if (slot < 1 || slot > Aoc.call.size()) return;
  const std::uint8_t index = static_cast<std::uint8_t>(slot - 1);
  if (Aoc.call[index].charging) {
    aoc_step(index);  // units of intervals completed up to now
    aoc_acm_flush();
  }
  // Stopped after the step, because the step may have just started this timer again.
  if (g_hooks.unit_timer_stop) g_hooks.unit_timer_stop(index);
  Aoc.call[index] = AocCall{};
}

// Adds the calls' thousandths before rounding up, so two calls with 400 each make 1 unit and not
// 2. The sum sticks at the 32-bit maximum.
std::uint32_t aoc_units_total() {
  std::uint64_t thousandths = 0, overflow = 0;
  for (const auto& c : Aoc.call) {
    thousandths += c.units;
    overflow += c.overflow;
  }
  const std::uint64_t total = (thousandths + 999) / 1000 + overflow * AOC_OVERFLOW_UNITS;
  return static_cast<std::uint32_t>(total > 0xFFFFFFFFull ? 0xFFFFFFFFull : total);
}

// Sends the difference only: with a total of 12 and 9 flushed, the ACM goes up by 3. The new mark
// is stored at once, without waiting for the SIM's answer.
void aoc_acm_flush() {
  const std::uint32_t total = aoc_units_total();
  if (total > Aoc.flushed) sim_acm_increment(0, total - Aoc.flushed);
  Aoc.flushed = total;
  Aoc.flush_due = false;
  flushed_store();
  if (!aoc_line_supported(0) && !aoc_line_supported(1) && ui_word(83) == 2) call_raise(1941);
}

std::uint32_t aoc_units_left() {
  const std::uint32_t max = acm_max();
  const std::uint64_t used = static_cast<std::uint64_t>(acm(0)) + pending();
  return used >= max ? 0 : static_cast<std::uint32_t>(max - used);
}

std::uint32_t aoc_units_get(std::uint8_t line, std::uint8_t kind) {
  switch (kind) {
    case AOC_UNITS_LAST: {
      const std::uint64_t u = static_cast<std::uint64_t>(line == 0 ? Aoc.flushed : 0) + (line == 0 ? pending() : 0);
      return static_cast<std::uint32_t>(u > ACM_MAX_VALUE ? ACM_MAX_VALUE : u);
    }
    case AOC_UNITS_ACM: {
      const std::uint64_t u = static_cast<std::uint64_t>(acm(line)) + (line == 0 ? pending() : 0);
      return static_cast<std::uint32_t>(u > 0xFFFFFFFFull ? 0xFFFFFFFFull : u);
    }
    case AOC_UNITS_LEFT: return aoc_units_left();
    default: return 0;
  }
}

// Must run at every run-out of the counter, or elapsed() falls back by 65535 counts (655.35 s) and
// the time differences in aoc_step go wrong.
void aoc_counter_wrap() {
  ++Aoc.wraps;
  if (g_hooks.counter_start) g_hooks.counter_start(AOC_COUNTER_RELOAD);
}

// Either source is enough: a failed profile read or a clear bit there falls back to the service
// table.
bool aoc_line_supported(std::uint8_t line) {
  std::uint16_t profile[10] = {};
  if (sim_info_read_line_profile(line, profile) && (profile[0] & 1) != 0) return true;
  std::uint8_t table[8] = {};
  return sim_info_read_serv_table(table) == SIM_INFO_OK && (table[1] & 0x02) != 0;
}

void aoc_init() {
  // Without a last_sim hook the SIM counts as a different one, so the stored units and the limit
  // word are dropped.
  if (g_hooks.last_sim == nullptr || !g_hooks.last_sim()) {
    Aoc.flushed = 0;
    flushed_store();
    ui_word(UI_WORD_LIMIT_REACHED) = 0;
  } else {
    flushed_load();
  }
  for (auto& c : Aoc.call) c = AocCall{};
  Aoc.flush_due = Aoc.flush_armed = false;
  std::uint32_t max = 0;
  ui_word(UI_WORD_ACM_MAX_SET) = sim_info_read_acm_max(&max) == SIM_INFO_OK && max != 0 ? 1 : 0;
  // Comes after the calls are cleared, so nothing is pending and the ACM alone decides. A SIM
  // already at its maximum blocks chargeable calls from the start.
  if (ui_word(UI_WORD_ACM_MAX_SET) == 1 && aoc_units_left() == 0) ui_word(UI_WORD_LIMIT_REACHED) = 2;
  Decimal price;
  char currency[4];
  ui_word(UI_WORD_PRICE_VALID) = price_read(&price, currency) ? 1 : 0;
  call_raise(EV_COST_VALUE);
  call_raise(EV_TIMER_VALUE);
}

void aoc_sim_result(std::uint8_t code) {
  switch (code) {
    case SIM_RESULT_COMMUNICATION:
      call_note(TEXT_SIM_FAILED, 0);
      call_raise(EV_ALL_CALLS_END);
      break;
    case SIM_RESULT_NO_UPDATE:
      // Counted calls the SIM cannot charge.
      for (std::uint8_t i = 0; i < Aoc.call.size(); ++i)
        if (Aoc.call[i].state != AOC_IDLE && !Aoc.call[i].charging) call_release(static_cast<std::uint8_t>(i + 1), RELEASE_NORMAL);
      break;
    case SIM_RESULT_ACM_OVERFLOW: {
      limit_reached();
      // The meter is filled up to what its three bytes hold.
      const std::uint32_t now = acm(0);
      // An ACM at 16777000 gets an increment of 215, which brings it to exactly 16777215.
      if (now < ACM_MAX_VALUE) sim_acm_increment(0, ACM_MAX_VALUE - now);
      call_note(TEXT_ACM_FULL, 0);
      break;
    }
    case SIM_RESULT_INCREMENTED: call_raise(EV_COST_VALUE); break;
    default: break;
  }
  // Checked after every result, whatever the code, since the meter may have reached its maximum
  // without a step noticing.
  if (acm_max() != 0 && aoc_units_left() == 0) ui_word(UI_WORD_LIMIT_REACHED) = 2;
}

namespace {

// Soft indicator 15's text, as an inline reference.
std::array<std::uint8_t, 2 * 32> g_cost_text{};

std::uint8_t unit_threshold() {
  std::uint8_t t = 0;
  return sim_info_read_unit_threshold(&t) == SIM_INFO_OK ? t : UNIT_THRESHOLD_ABSENT;
}

}  // namespace

void aoc_cost_display_update() {
  const std::uint8_t line = current_line();
  std::uint32_t probe = 0;
  // The indicator goes only when the line has no charge advice or when neither the maximum nor the
  // ACM can be read; one readable meter is enough.
  if (!aoc_line_supported(line) ||
      (sim_info_read_acm_max(&probe) != SIM_INFO_OK && sim_info_read_acm(line, &probe) != SIM_INFO_OK)) {
    softi_clear(SOFTI_COST);
    return;
  }
  // With a maximum set the display counts down the units left; otherwise it shows the line's ACM.
  const bool limited = ui_word(UI_WORD_ACM_MAX_SET) == 1 && acm_max() != 0;
  const std::uint32_t left = aoc_units_left();
  std::string text = aoc_cost_text(limited ? left : aoc_units_get(line, AOC_UNITS_ACM));
  if (limited && left <= unit_threshold()) {
    text = "\x01" + text + "\x01";  // shown highlighted
    // Warns once on reaching the threshold and once more at 0. With a threshold of 10, 10 left
    // warns, 4 left is silent and 0 warns again; a drop straight to 0 warns once.
    if (Aoc.warning == 0) {
      Aoc.warning = left == 0 ? 2 : 1;
      call_raise(EV_UNITS_WARNING);
    } else if (Aoc.warning == 1 && left == 0) {
      Aoc.warning = 2;
      call_raise(EV_UNITS_WARNING);
    }
  }
  const void* texts[SOFTI_ICONS] = {text_inline_write_latin1(g_cost_text.data(), g_cost_text.size(), text.c_str()),
                                    nullptr, nullptr, nullptr};
  softi_set(SOFTI_COST, texts);
}

// Throttles the SIM writes: on the fifth tick waiting units are flushed, or, with none waiting,
// the next charge may go out at once. Charges in between only set flush_due.
void aoc_display_tick() {
  aoc_cost_display_update();
  if (++Aoc.display_ticks < DISPLAY_TICKS_PER_FLUSH) return;
  Aoc.display_ticks = 0;
  if (Aoc.flush_due)
    aoc_acm_flush();
  else
    Aoc.flush_armed = true;
}

void aoc_acm_reset(std::uint8_t line) {
  // Timers are stopped before the calls are blanked, since the charging flag tells which may be
  // running. The flush flags go too, so no old mark triggers a flush after the reset.
  for (auto& c : Aoc.call) {
    if (c.charging && g_hooks.unit_timer_stop) g_hooks.unit_timer_stop(static_cast<std::uint8_t>(&c - Aoc.call.data()));
    c = AocCall{};
  }
  Aoc.flushed = 0;
  Aoc.flush_due = Aoc.flush_armed = false;
  flushed_store();
  if (!aoc_line_supported(line)) {
    call_raise(EV_ACM_SET, 1, SIM_RESULT_ACM_SET);
    return;
  }
  const std::uint32_t zero = 0;
  sim_acm_write(line, &zero);
}

void aoc_last_call_clear() {
  if (charging()) return;  // the calls' units count on from it
  Aoc.flushed = 0;
  flushed_store();
}

// 1234×10^-2 is 0x4D2 with size 2 and a negative sign, giving 0x4D52. Mantissa bits above 12 and
// exponent bits above 3 are cut off, so bring the price into range with price_normalize first.
std::uint32_t price_word(Decimal price) {
  const std::uint32_t m = price.mantissa & 0xFFF;
  const int e = price.exponent;
  const std::uint32_t size = static_cast<std::uint32_t>(e < 0 ? -e : e) & 0x7;
  return (m >> 4) << 8 | size << 5 | (e < 0 ? 1u : 0u) << 4 | (m & 0xF);
}

bool price_from_word(std::uint32_t word, Decimal* price) {
  const std::uint32_t m = ((word >> 8) & 0xFF) << 4 | (word & 0xF);
  const int size = static_cast<int>((word >> 5) & 0x7);
  const int e = (word & 0x10) ? -size : size;
  // The size field can hold up to 7, so exponents beyond ±3 are rejected here along with a zero
  // mantissa.
  if (m == 0 || m > PRICE_MANTISSA_MAX || e < PRICE_EXPONENT_MIN || e > PRICE_EXPONENT_MAX) return false;
  *price = Decimal{m, static_cast<std::int8_t>(e)};
  return true;
}

// 5000×10^-5 becomes 50×10^-3, and 12×10^5 becomes 1200×10^3. Works on a copy, so a price that
// cannot be brought into range stays unchanged.
bool price_normalize(Decimal* price) {
  Decimal p = *price;
  while (p.exponent < PRICE_EXPONENT_MIN && p.mantissa % 10 == 0 && p.mantissa != 0) {
    p.mantissa /= 10;
    ++p.exponent;
  }
  while (p.exponent > PRICE_EXPONENT_MAX && p.mantissa * 10 <= PRICE_MANTISSA_MAX) {
    p.mantissa *= 10;
    --p.exponent;
  }
  if (p.mantissa == 0 || p.mantissa > PRICE_MANTISSA_MAX || p.exponent < PRICE_EXPONENT_MIN ||
      p.exponent > PRICE_EXPONENT_MAX)
    return false;
  *price = p;
  return true;
}

// The currency is filled before the price is checked, so it can be set even when the result is
// false; a failed SIM read leaves both outputs untouched.
bool price_read(Decimal* price, char currency[4]) {
  std::uint32_t cur = 0, word = 0;
  if (sim_info_read_puct(&cur, &word) != SIM_INFO_OK) return false;
  // The currency's three characters lie in the word's bytes in the SIM's order.
  for (int i = 0; i < 3; ++i) {
    const char c = static_cast<char>((cur >> (8 * i)) & 0xFF);
    currency[i] = c;
  }
  currency[3] = 0;
  return price_from_word(word, price);
}

bool aoc_pin2_needed(bool* needed) {
  std::uint16_t value = 0;
  std::uint8_t mode = 0;
  if (sim_info_read_meter_mode(&value, &mode) != SIM_INFO_OK) return false;
  *needed = (value & 0xFF) == 2 || (value >> 8) == 2;
  return true;
}

std::string decimal_text(Decimal d, unsigned decimals) {
  // To exponent -decimals: multiplied up, or divided down (the digits beyond cut off).
  std::uint64_t v = d.mantissa;
  for (int e = d.exponent; e > -static_cast<int>(decimals); --e) {
    // An empty string means the number does not fit 64 bits; aoc_cost_text then shows plain units.
    if (v > 0xFFFFFFFFFFFFFFFFull / 10) return "";
    v *= 10;
  }
  for (int e = d.exponent; e < -static_cast<int>(decimals); ++e) v /= 10;
  std::string digits = std::to_string(v);
  if (decimals == 0) return digits;
  // Pads so that a digit stands before the point: 5×10^-2 with two decimals goes from "5" to "005"
  // to "0.05".
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  digits.insert(digits.size() - decimals, 1, '.');
  return digits;
}

std::string aoc_cost_text(std::uint32_t units) {
  Decimal price, cost;
  char currency[4];
  if (ui_word(UI_WORD_PRICE_VALID) == 1 && price_read(&price, currency) &&
      decimal_multiply(Decimal{units, 0}, price, &cost)) {
    // Takes its decimals from the price, so amounts line up with it: at 25×10^-2 a unit, 4 units
    // show 1.00 and 125 show 31.25.
    const std::string amount = decimal_text(cost, price.exponent < 0 ? static_cast<unsigned>(-price.exponent) : 0);
    if (!amount.empty()) return std::string(currency) + " " + amount;
  }
  return std::to_string(units);
}

bool aoc_menu_cost_text(std::uint8_t kind, char* out, std::size_t capacity) {
  if (capacity == 0 || kind > 1) return false;
  const std::string text = aoc_cost_text(aoc_units_get(current_line(), kind == 0 ? AOC_UNITS_LAST : AOC_UNITS_ACM));
  // A text longer than the buffer is cut but still terminated, and the result stays true.
  std::snprintf(out, capacity, "%s", text.c_str());
  return true;
}
