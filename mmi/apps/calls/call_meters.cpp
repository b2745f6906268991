#include "mmi/apps/calls/call_meters.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/framework/task/ui_words.h"

#include <cstdlib>
#include <cstring>

AocEngine Aoc;

namespace {

AocHooks g_hooks;

constexpr std::uint32_t DECIMAL_SCALE_LIMIT = 429496730;  // ×10 stays within 32 bits below it
constexpr std::uint16_t TEXT_LIMIT_REACHED = 1099;
constexpr std::uint8_t RELEASE_CHARGE_LIMIT = 2;

void strip_zeros(Decimal& d) {
  while (d.mantissa != 0 && d.mantissa % 10 == 0 && d.exponent < 127) {
    d.mantissa /= 10;
    ++d.exponent;
  }
}

std::uint32_t elapsed() { return g_hooks.counter_elapsed ? g_hooks.counter_elapsed() : 0; }

void add_thousandths(AocCall& c, std::uint64_t thousandths) {
  const std::uint64_t sum = c.units + thousandths;
  const std::uint64_t unit = 1000ull * AOC_OVERFLOW_UNITS;
  c.units = static_cast<std::uint32_t>(sum % unit);
  const std::uint64_t over = c.overflow + sum / unit;
  c.overflow = static_cast<std::uint8_t>(over > 255 ? 255 : over);
}

std::uint8_t next_state(const AocCall& c) {
  if (c.e7 != 0) return AOC_INITIAL_TIME;
  if (c.e2 != 0) return AOC_INTERVALS;
  return AOC_IDLE;
}

// Thousandths of e (tenths) × e3 (hundredths).
std::uint64_t charge(std::uint16_t e, const AocCall& c) {
  return static_cast<std::uint64_t>(e) * c.active.e[2];
}

void limit_reached() {
  for (std::uint8_t i = 0; i < Aoc.call.size(); ++i) {
    AocCall& c = Aoc.call[i];
    if (!c.charging || !aoc_params_chargeable(c.active)) continue;
    c.state = AOC_LIMIT;
    call_release(static_cast<std::uint8_t>(i + 1), RELEASE_CHARGE_LIMIT);
    if (g_hooks.unit_timer_stop) g_hooks.unit_timer_stop(i);
  }
  if (g_hooks.acm_max && g_hooks.acm_max() != 0) {
    ui_word(107) = 2;
    call_note(TEXT_LIMIT_REACHED);
  }
}

void schedule(std::uint8_t index) {
  AocCall& c = Aoc.call[index];
  const std::uint32_t moved = elapsed() - c.stamp;
  std::uint32_t counts = 0;
  if (c.state == AOC_INTERVALS && c.e2 != 0) {
    const std::uint32_t interval = c.e2 * 10u;
    counts = interval - moved % interval;
  } else if (c.state == AOC_INITIAL_TIME) {
    const std::uint32_t initial = c.e7 * 10u;
    counts = initial > moved ? initial - moved : 1;
  } else {
    return;
  }
  // 10 ms counts to 24 ms ticks, rounded up so the expiry is never early.
  std::uint32_t ticks = (counts * 10u + 23u) / 24u;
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
  total %= 100u * 3600u;
  return Duration{static_cast<std::uint8_t>(total / 3600), static_cast<std::uint8_t>(total / 60 % 60),
                  static_cast<std::uint8_t>(total % 60)};
}

Duration duration_sub(Duration d, Duration minus) {
  const std::int32_t a = d.hours * 3600 + d.minutes * 60 + d.seconds;
  const std::int32_t b = minus.hours * 3600 + minus.minutes * 60 + minus.seconds;
  std::int32_t t = (a - b) % (100 * 3600);
  if (t < 0) t += 100 * 3600;
  return Duration{static_cast<std::uint8_t>(t / 3600), static_cast<std::uint8_t>(t / 60 % 60),
                  static_cast<std::uint8_t>(t % 60)};
}

LifeTimer life_timer_add(LifeTimer t, std::uint32_t seconds) {
  const std::uint64_t max = LIFE_TIMER_HOURS_MAX * 3600ull + 59 * 60 + 59;
  std::uint64_t total = t.hours * 3600ull + t.minutes * 60u + t.seconds + seconds;
  if (total > max) total = max;
  return LifeTimer{static_cast<std::uint16_t>(total / 3600), static_cast<std::uint8_t>(total / 60 % 60),
                   static_cast<std::uint8_t>(total % 60)};
}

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

bool price_parse(const char* text, Decimal* price) {
  if (text == nullptr || *text == 0) return false;
  std::uint64_t m = 0;
  int exponent = 0;
  bool point = false, digits = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      digits = true;
      if (m > 0xFFFFFFFFull / 10) return false;
      m = m * 10 + static_cast<unsigned>(*p - '0');
      if (point) --exponent;
    } else {
      return false;
    }
  }
  if (!digits || m == 0) return false;
  while (m > PRICE_MANTISSA_MAX) {
    m = (m + 5) / 10;  // rounded
    ++exponent;
  }
  if (exponent < -128 || exponent > 127) return false;
  *price = Decimal{static_cast<std::uint32_t>(m), static_cast<std::int8_t>(exponent)};
  return true;
}

bool aoc_params_chargeable(const AocParams& p) {
  const auto& e = p.e;
  return e[2] != 0 && ((e[0] != 0 && (e[1] != 0 || e[6] != 0)) || e[3] != 0);
}

void aoc_hooks_set(const AocHooks& hooks) { g_hooks = hooks; }

void aoc_reset() { Aoc = AocEngine{}; }

void aoc_call_start(std::uint8_t slot, const AocParams& params) {
  if (slot < 1 || slot > Aoc.call.size()) return;
  bool any = false;
  for (const auto& c : Aoc.call) any = any || c.charging;
  if (!any) {
    for (auto& c : Aoc.call) c = AocCall{};
    Aoc.flushed = 0;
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
  if (ui_word(107) == 2 && ui_word(120) != 2 && aoc_params_chargeable(p)) {
    c.charging = true;
    call_release(slot, RELEASE_CHARGE_LIMIT);
    call_note(TEXT_LIMIT_REACHED);
    return;
  }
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
      const std::uint32_t done = (now - c.stamp) / (c.e2 * 10u);
      if (done > c.intervals) {
        units = static_cast<std::uint64_t>(done - c.intervals) * charge(c.active.e[0], c);
        c.intervals = done;
      }
      break;
    }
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
    Aoc.flush_due = true;
    if (g_hooks.acm_max && g_hooks.acm_max() != 0 && aoc_units_left() == 0) {
      limit_reached();
      return;
    }
  }
  if (c.state != AOC_INITIAL_UNITS) schedule(index);
}

void aoc_call_resume(std::uint8_t index) {
  if (index >= Aoc.call.size()) return;
  AocCall& c = Aoc.call[index];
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
  if (g_hooks.unit_timer_stop) g_hooks.unit_timer_stop(index);
  Aoc.call[index] = AocCall{};
}

std::uint32_t aoc_units_total() {
  std::uint64_t thousandths = 0, overflow = 0;
  for (const auto& c : Aoc.call) {
    thousandths += c.units;
    overflow += c.overflow;
  }
  const std::uint64_t total = (thousandths + 999) / 1000 + overflow * AOC_OVERFLOW_UNITS;
  return static_cast<std::uint32_t>(total > 0xFFFFFFFFull ? 0xFFFFFFFFull : total);
}

void aoc_acm_flush() {
  const std::uint32_t total = aoc_units_total();
  if (total > Aoc.flushed && g_hooks.acm_increment) g_hooks.acm_increment(total - Aoc.flushed);
  Aoc.flushed = total;
  Aoc.flush_due = false;
}

std::uint32_t aoc_units_left() {
  const std::uint32_t max = g_hooks.acm_max ? g_hooks.acm_max() : 0;
  const std::uint64_t used = static_cast<std::uint64_t>(g_hooks.acm ? g_hooks.acm() : 0) + aoc_units_total() - Aoc.flushed;
  return used >= max ? 0 : static_cast<std::uint32_t>(max - used);
}
