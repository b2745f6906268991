#include "games/sowing/sowing_rules.h"

#include <algorithm>

int sowing_next(int pos, std::uint8_t side) {
  int p = pos + 1;
  if (p >= static_cast<int>(SOWING_PITS)) p = 0;
  if (side == SOWING_PLAYER && p == SOWING_COMPUTER_STORE) p = 0;
  if (side == SOWING_COMPUTER && p == SOWING_PLAYER_STORE) p = 7;
  return p;
}

void sowing_capture(SowingBoard& b, int pos, std::uint8_t side) {
  const auto facing = static_cast<std::size_t>(12 - pos);
  const auto at = static_cast<std::size_t>(pos);
  const auto store = static_cast<std::size_t>(sowing_store(side));
  b[store] = static_cast<std::uint8_t>(b[store] + b[at] + b[facing]);
  b[at] = 0;
  b[facing] = 0;
}

SowingEnd sowing_play(SowingBoard& b, int pit, std::uint8_t side, int* last) {
  int seeds = b[static_cast<std::size_t>(pit)];
  b[static_cast<std::size_t>(pit)] = 0;
  int pos = pit;
  while (seeds-- > 0) {
    pos = sowing_next(pos, side);
    ++b[static_cast<std::size_t>(pos)];
  }
  if (last != nullptr) *last = pos;
  if (pos == sowing_store(side)) return SowingEnd::kExtraTurn;
  if (sowing_own_pit(side, pos) && b[static_cast<std::size_t>(pos)] == 1) {
    sowing_capture(b, pos, side);
    return SowingEnd::kCapture;
  }
  return SowingEnd::kPass;
}

bool sowing_side_empty(const SowingBoard& b, std::uint8_t side) {
  const int first = sowing_first_pit(side);
  return std::all_of(b.begin() + first, b.begin() + first + 6, [](std::uint8_t v) { return v == 0; });
}

bool sowing_over(const SowingBoard& b) {
  return sowing_side_empty(b, SOWING_PLAYER) || sowing_side_empty(b, SOWING_COMPUTER);
}

void sowing_sweep(SowingBoard& b) {
  for (int i = 0; i < 6; ++i) {
    b[SOWING_PLAYER_STORE] = static_cast<std::uint8_t>(b[SOWING_PLAYER_STORE] + b[static_cast<std::size_t>(i)]);
    b[SOWING_COMPUTER_STORE] = static_cast<std::uint8_t>(b[SOWING_COMPUTER_STORE] + b[static_cast<std::size_t>(7 + i)]);
    b[static_cast<std::size_t>(i)] = 0;
    b[static_cast<std::size_t>(7 + i)] = 0;
  }
}

int sowing_seed_total(const SowingBoard& b) {
  int n = 0;
  for (std::uint8_t v : b) n += v;
  return n;
}

int sowing_evaluate(const SowingBoard& b, std::uint8_t side, bool terminal) {
  int v = b[SOWING_COMPUTER_STORE] - b[SOWING_PLAYER_STORE];
  if (terminal) {
    for (int i = 0; i < 6; ++i) v += b[static_cast<std::size_t>(7 + i)] - b[static_cast<std::size_t>(i)];
    if (v > 0) v += 50;
    else if (v < 0) v -= 50;
  }
  return side == SOWING_PLAYER ? -v : v;
}

int sowing_first_move(const SowingBoard& b, std::uint8_t side) {
  const int i = sowing_first_pit(side);
  auto at = [&](int k) { return static_cast<int>(b[static_cast<std::size_t>(k)]); };
  // A last seed into the store.
  for (int j = i + 5; j >= i; --j)
    if (at(j) == i + 6 - j) return j;
  // A capture, by the most seeds taken from the facing pit.
  int best = -1, taken = -1;
  for (int k = i; k < i + 6; ++k) {
    const int seeds = at(k);
    if (seeds > 0 && k + seeds < i + 6 && at(k + seeds) == 0 && at(12 - (k + seeds)) >= taken) {
      best = k;
      taken = at(12 - (k + seeds));
    }
  }
  if (best >= 0) return best;
  best = i;
  for (int k = i + 1; k < i + 6; ++k)
    if (at(k) > at(best)) best = k;
  return best;
}

int sowing_depth(int level, bool hint) {
  if (hint) return 5;
  level = std::clamp(level, 1, 5);
  return level == 5 ? SOWING_SEARCH_MAX_DEPTH : 2 * level - 1;
}

void sowing_search_start(SowingSearch* s, const SowingBoard& board, std::uint8_t side, int depth) {
  SowingNode& root = s->stack[0];
  root = SowingNode{};
  root.side = side;
  root.alpha = -SOWING_INFINITY;
  root.beta = SOWING_INFINITY;
  root.value = -SOWING_INFINITY;
  root.pits = board;
  root.terminal = sowing_over(board);
  s->top = 0;
  s->budget = std::clamp(depth, 0, SOWING_SEARCH_MAX_DEPTH);
  s->best = -1;
  s->done = false;
}

namespace {

void search_return(SowingSearch* s) {
  SowingNode& c = s->stack[static_cast<std::size_t>(s->top)];
  if (s->top == 0) {
    s->done = true;
    s->top = -1;
    return;
  }
  if (c.terminal || s->budget == 0) c.value = static_cast<std::int16_t>(sowing_evaluate(c.pits, c.side, c.terminal));
  SowingNode& p = s->stack[static_cast<std::size_t>(s->top - 1)];
  const int v = c.side != p.side ? -c.value : c.value;
  if (v > p.alpha) {
    p.alpha = static_cast<std::int16_t>(v);
    if (s->top == 1) s->best = c.move;
  }
  p.value = std::max(p.value, p.alpha);
  ++s->budget;
  --s->top;
}

void search_step(SowingSearch* s) {
  SowingNode& n = s->stack[static_cast<std::size_t>(s->top)];
  if (n.terminal || s->budget == 0 || n.next >= 6 || n.alpha >= n.beta) {
    search_return(s);
    return;
  }
  const int base = sowing_first_pit(n.side);
  if (n.first == 14) n.first = static_cast<std::uint8_t>(sowing_first_move(n.pits, n.side) - base);
  // The first move, then the others in pit order.
  int m = n.first;
  if (n.next > 0) {
    m = n.next - 1;
    if (m >= n.first) ++m;
  }
  ++n.next;
  const int pit = base + m;
  if (n.pits[static_cast<std::size_t>(pit)] == 0) return;
  SowingNode& c = s->stack[static_cast<std::size_t>(s->top + 1)];
  c = SowingNode{};
  c.pits = n.pits;
  c.move = static_cast<std::uint8_t>(pit);
  if (sowing_play(c.pits, pit, n.side) == SowingEnd::kExtraTurn) {
    c.side = n.side;
    c.alpha = n.alpha;
    c.beta = n.beta;
  } else {
    c.side = sowing_other(n.side);
    c.alpha = static_cast<std::int16_t>(-n.beta);
    c.beta = static_cast<std::int16_t>(-n.alpha);
  }
  c.value = -SOWING_INFINITY;
  c.terminal = sowing_over(c.pits);
  --s->budget;
  ++s->top;
}

}  // namespace

bool sowing_search_run(SowingSearch* s, int steps) {
  for (int i = 0; i < steps && !s->done && s->top >= 0; ++i) search_step(s);
  return s->done;
}
