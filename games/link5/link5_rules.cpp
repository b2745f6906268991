/*
 * Rates what a stone on a free cell would make for either side, and picks the computer's move from
 * those ratings. link5_cell_eval measures the four axes through the cell, gives each a class and
 * combines the classes into one code, where a higher code is a better cell unless the code is a
 * refused one. link5_best_move rates the marked cells for both sides and then decides whether to
 * attack or defend. Only cells marked by link5_mark_neighbours are considered, so marks must be
 * kept up as stones are placed. No state is kept here between calls.
 */
#include "games/link5/link5_rules.h"

#include "games/engine/games_hooks.h"

namespace {

// Axes are numbered 1 to 4: along x, along y and the two diagonals. Entry 0 is a zero step and
// must not be used as an axis, since a walk with it would never leave its cell.
constexpr int kDx[5] = {0, 1, 0, 1, 1};
constexpr int kDy[5] = {0, 0, 1, -1, 1};

bool inside(int x, int y) { return x >= 0 && x < LINK5_SIDE && y >= 0 && y < LINK5_SIDE; }
// Does no range check; callers test inside() first.
std::uint8_t at(const Link5Board& b, int x, int y) { return b[static_cast<std::size_t>(link5_index(x, y))]; }

// Free cells after a run and the own stone beyond them, walking (dx, dy) from (x, y) + from.
void measure_end(const Link5Board& b, int x, int y, int dx, int dy, int from, int p, int* free, int* beyond) {
  *free = 0;
  *beyond = 0;
  auto cell = [&](int k, std::uint8_t* v) {
    const int cx = x + dx * k, cy = y + dy * k;
    if (!inside(cx, cy)) return false;
    *v = at(b, cx, cy);
    return true;
  };
  std::uint8_t v = 0;
  // A free count stops at 2. After the run, a free cell and then an own stone give free 1, beyond
  // 1; two free cells and then an own stone give 2 and 2; a blocked end gives 0 and 0.
  if (!cell(from, &v) || !link5_free(v)) return;
  *free = 1;
  if (!cell(from + 1, &v)) return;
  if (v == p) {
    *beyond = 1;
    return;
  }
  if (!link5_free(v)) return;
  *free = 2;
  if (cell(from + 2, &v) && v == p) *beyond = 2;
}

// One half-line record: the solid walk along (dx, dy), the gapped walk against it.
Link5HalfLine half_line(const Link5Board& b, int x, int y, int p, int dx, int dy) {
  // The count starts at 1 for the stone being tried at (x, y), which is assumed and not read from
  // the board. A gap of 1 means an unbroken row, 2 a row with one hole.
  Link5HalfLine r{1, 1, 0, 0, 0, 0};
  int s = 0;
  while (s < 4 && inside(x + dx * (s + 1), y + dy * (s + 1)) && at(b, x + dx * (s + 1), y + dy * (s + 1)) == p) ++s;
  r.count += s;
  measure_end(b, x, y, dx, dy, s + 1, p, &r.free1, &r.beyond1);
  const int c = r.count;
  int k = 0, frees = 0, j = 1;
  // Solid and gapped walks together cover at most five cells, and a hole uses up one of them, so a
  // count of 5 is always unbroken. With own stones at +1 and -2 and a free cell at -1, c is 2, the
  // hole sets gap to 2 and the count becomes 3.
  while (j <= 5 - c && frees < 2) {
    const int cx = x - dx * j, cy = y - dy * j;
    if (!inside(cx, cy)) break;
    const std::uint8_t v = at(b, cx, cy);
    if (v == p) {
      ++k;
    } else if (link5_free(v)) {
      ++frees;
      const int nx = x - dx * (j + 1), ny = y - dy * (j + 1);
      if (frees == 1 && j + 1 <= 5 - c && inside(nx, ny) && at(b, nx, ny) == p) r.gap = 2;
    } else {
      break;
    }
    ++j;
  }
  r.count = c + k;
  // With a hole the row reaches one cell further, so its end is measured from k + 2: in that
  // example k is 1 and the measuring starts at -3.
  measure_end(b, x, y, -dx, -dy, r.gap == 1 ? k + 1 : k + 2, p, &r.free2, &r.beyond2);
  return r;
}

struct AxisRecords {
  Link5HalfLine a, b;
  bool b_used;  // the axis is classified on record B
};
AxisRecords records(const Link5Board& b, int x, int y, int p, int axis) {
  AxisRecords r{half_line(b, x, y, p, kDx[axis], kDy[axis]), half_line(b, x, y, p, -kDx[axis], -kDy[axis]), false};
  // A hole is seen only by the record whose gapped walk crosses it, so the larger count describes
  // the axis better. A tie goes to B.
  r.b_used = r.b.count >= r.a.count;
  return r;
}

// Counts the whole unbroken row without a limit, which half_line cannot do: six in a row also
// gives a count of 5 there.
int run_through(const Link5Board& b, int x, int y, int p, int axis) {
  int n = 1;
  for (int s : {1, -1})
    for (int k = 1; inside(x + s * kDx[axis] * k, y + s * kDy[axis] * k) &&
                    at(b, x + s * kDx[axis] * k, y + s * kDy[axis] * k) == p;
         ++k)
      ++n;
  return n;
}

// Turns a record into a class: 1000 for a five, 203 for a four open at both ends, 70 to 72 for
// other live fours, 40 and 41 for open threes, smaller numbers for less, and 1 for a row that
// cannot become a five. (dx, dy) points along the record's gapped walk.
int classify(const Link5Board& b, int x, int y, int p, int axis, const Link5HalfLine& r, int dx, int dy,
             std::uint8_t rule) {
  const bool pro = p == LINK5_PLAYER && rule == LINK5_RULE_PRO;
  const int c = r.count, g = r.gap, e1 = r.free1, e2 = r.free2;
  const bool beyond1 = r.beyond1 == 1 || r.beyond2 == 1, beyond2 = r.beyond1 == 2 || r.beyond2 == 2;
  if (c == 5) return 1000;
  if (c == 0 || c >= 6) return 0;
  if (c == 4) {
    if (g == 2) return e1 > 0 && e2 > 0 ? 72 : 70;
    // Under the professional rule an own stone just past a free end would turn the five into a
    // six, so that end does not count as a way to win.
    if (e1 > 0 && e2 > 0) return pro && beyond1 ? 71 : 203;
    if (e1 > 0 || e2 > 0) return pro && beyond1 ? 1 : 71;
    return 1;
  }
  if (c == 3 && g == 1) {
    // Three stones need two more cells. Ends of 0 and 1 leave only four cells in all, ends of 1
    // and 1 or 2 and 0 exactly five.
    if (e1 + e2 < 3) {
      if (e1 < 2 && e2 < 2) {
        if (e1 == 0 || e2 == 0) return 1;
        return pro && beyond1 ? 1 : 10;
      }
      return pro && beyond2 ? 1 : 10;
    }
    return pro && beyond2 ? 10 : 41;
  }
  if (c == 3 && g == 2) {
    if (e1 == 0 || e2 == 0) {
      if (e1 + e2 == 0) return 1;
      return pro && beyond1 ? 1 : 9;
    }
    if (!pro) return 40;
    if (beyond1) return 9;
    // A three that can only be completed into a forbidden four does not count.
    Link5Board copy = b;
    // The stone is tried on a copy, because rating the hole needs it in place and the caller's
    // board must not change. The loop finds the side where an own stone lies behind one free cell
    // and rates that cell. This can come back here, but each round adds a stone, so it ends.
    copy[static_cast<std::size_t>(link5_index(x, y))] = static_cast<std::uint8_t>(p);
    link5_mark_neighbours(copy, x, y);
    for (int s : {-1, 1}) {
      int k = 1;
      const int sx = s * dx, sy = s * dy;
      while (inside(x + sx * k, y + sy * k) && at(copy, x + sx * k, y + sy * k) == p) ++k;
      const int gx = x + sx * k, gy = y + sy * k;
      if (inside(gx, gy) && link5_free(at(copy, gx, gy)) && inside(gx + sx, gy + sy) && at(copy, gx + sx, gy + sy) == p)
        return link5_cell_eval(copy, gx, gy, p, rule) == LINK5_DOUBLE_FOUR_PRO ? 1 : 40;
    }
    return 40;
  }
  // Two stones or one: room for five along the axis decides.
  int room = 1;
  for (int s : {1, -1})
    for (int k = 1; inside(x + s * kDx[axis] * k, y + s * kDy[axis] * k); ++k) {
      const std::uint8_t v = at(b, x + s * kDx[axis] * k, y + s * kDy[axis] * k);
      if (v != p && !link5_free(v)) break;
      ++room;
    }
  // At x 1 with an opposing stone at x 4, only x 0 to 3 remain, so room is 4 and no five can ever
  // fit.
  if (room < 5) return 1;
  if (c == 1) return 4;
  const bool both = e1 > 0 && e2 > 0;
  if (g == 1) return both ? 8 : 6;
  return both ? 7 : 5;
}

}  // namespace

int link5_axis_class(const Link5Board& board, int x, int y, int p, int axis, std::uint8_t rule) {
  const AxisRecords r = records(board, x, y, p, axis);
  const int s = r.b_used ? -1 : 1;
  // The gapped walk of the record used runs against its solid walk.
  return classify(board, x, y, p, axis, r.b_used ? r.b : r.a, -s * kDx[axis], -s * kDy[axis], rule);
}

int link5_cell_eval(const Link5Board& board, int x, int y, int p, std::uint8_t rule) {
  const bool pro = p == LINK5_PLAYER && rule == LINK5_RULE_PRO;
  std::array<int, 5> cls{};
  bool overline = false;
  for (int axis = 1; axis <= 4; ++axis) {
    cls[axis] = link5_axis_class(board, x, y, p, axis, rule);
    if (cls[axis] != 1000) continue;
    if (!pro || run_through(board, x, y, p, axis) <= 5) return LINK5_FIVE;
    // The search goes on after an overline, because an exact five on another axis still wins.
    overline = true;
  }
  if (overline) return LINK5_OVERLINE;
  for (int axis = 1; axis <= 4; ++axis) {
    const AxisRecords r = records(board, x, y, p, axis);
    // Catches two fours on one axis, which a single class cannot show: with own stones at -3, -1,
    // 1 and 3, filling either -2 or 2 makes a five.
    if (r.a.count == 4 && r.a.gap == 2 && r.b.count == 4 && r.b.gap == 2) return pro ? LINK5_DOUBLE_FOUR_PRO : LINK5_DOUBLE_FOUR;
  }
  int f = 0, t = 0, o = 0, broken = 0, sum = 0;
  for (int axis = 1; axis <= 4; ++axis) {
    const int c = cls[axis];
    if (c == 203 || c == 72 || c == 71 || c == 70) ++f;
    if (c == 72 || c == 71 || c == 70) ++broken;
    if (c == 41 || c == 40) ++t;
    if (c == 203) ++o;
    sum += c;
  }
  if ((!pro && o > 0) || (pro && o == 1 && broken == 0)) return t == 0 ? LINK5_OPEN_FOUR : LINK5_FOUR_THREE;
  if (f >= 2) return pro ? LINK5_DOUBLE_FOUR_PRO : LINK5_DOUBLE_FOUR;
  if (f == 1 && t == 1) return LINK5_FOUR_AND_THREE;
  if (t >= 2) return pro ? LINK5_DOUBLE_THREE_PRO : LINK5_DOUBLE_THREE;
  // With no special pattern the classes are added: four dead axes give 4, four lone stones with
  // room give 16.
  return sum;
}

void link5_mark_neighbours(Link5Board& board, int x, int y) {
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy) {
      const int cx = x + dx, cy = y + dy;
      if ((dx == 0 && dy == 0) || !inside(cx, cy)) continue;
      std::uint8_t& v = board[static_cast<std::size_t>(link5_index(cx, cy))];
      if (!link5_free(v)) continue;
      int d = 0;
      while ((d + 1) * (d + 1) <= dx * dx + dy * dy) ++d;
      const std::uint8_t mark = d == 1 ? LINK5_NEAR : LINK5_FAR;
      // Keeping the lower mark makes the result independent of the order in which stones are
      // marked.
      if (v == LINK5_NEAR || v == LINK5_FAR)
        v = v < mark ? v : mark;
      else
        v = mark;
    }
}

// Both ends are included. b must not be below a, since b = a - 1 would make the divisor zero.
int link5_random(int a, int b) {
  if (b - a >= 32767) return a;
  return a + static_cast<int>(random_int() % static_cast<std::uint32_t>(b - a + 1));
}

namespace {

struct Ranked {
  int best = 4;
  int count = 0;
  std::array<int, LINK5_MAX_CANDIDATES> cells{};
  void offer(int code, int cell) {
    // These codes are larger than the ones that should win, so without this test they would become
    // the best.
    if (code >= 1002 && code <= 1004) return;
    if (code > best) {
      best = code;
      count = 0;
    }
    if (code != best) return;
    if (count < LINK5_MAX_CANDIDATES)
      cells[static_cast<std::size_t>(count++)] = cell;
    else
      cells[LINK5_MAX_CANDIDATES - 1] = cell;
  }
};

// Scans the candidates for player q: the cell of a five at once, else the best ones.
int scan(const Link5Board& b, int q, std::uint8_t rule, Ranked* r) {
  for (int x = 0; x < LINK5_SIDE; ++x)
    for (int y = 0; y < LINK5_SIDE; ++y) {
      const std::uint8_t v = at(b, x, y);
      if (v != LINK5_NEAR && v != LINK5_FAR) continue;
      const int code = link5_cell_eval(b, x, y, q, rule);
      if (code == LINK5_FIVE) return link5_index(x, y);
      // 16 is the sum for a cell with nothing of q's on any axis, so a far cell has to offer more
      // than that.
      if (v == LINK5_FAR && code <= 16) continue;
      r->offer(code, link5_index(x, y));
    }
  return -1;
}

bool strong(int c) { return c == 203 || c == 404 || c == 405; }
bool fours(int c) { return c == 201 || c == 202; }

}  // namespace

// Returns the cell for side a without placing a stone, or -1 when neither side has a cell rated
// above 4. The code is a's own rating of the cell, even when it was chosen to block. Cells are
// split by / and % LINK5_SIDE, so link5_index must number them column by column.
int link5_best_move(const Link5Board& board, int a, int level, std::uint8_t rule, int* code) {
  const int other = a == LINK5_PLAYER ? LINK5_COMPUTER : LINK5_PLAYER;
  Ranked attack, defence;
  if (const int cell = scan(board, a, rule, &attack); cell >= 0) {
    *code = LINK5_FIVE;
    return cell;
  }
  if (const int cell = scan(board, other, rule, &defence); cell >= 0) {
    *code = link5_cell_eval(board, cell / LINK5_SIDE, cell % LINK5_SIDE, a, rule);
    return cell;
  }
  const bool has_attack = attack.best > 4, has_defence = defence.best > 4;
  if (!has_attack && !has_defence) {
    *code = 1;
    return -1;
  }
  const int A = attack.best, D = defence.best;
  // Each tier asks about a's own chance before the opponent's, since a moves first. Level 1
  // overlooks a strong threat in one draw of six and a lesser one in one of two.
  bool defend;
  if (strong(A))
    defend = false;
  else if (strong(D))
    defend = !(level == 1 && link5_random(0, 5) == 3);
  else if (fours(A))
    defend = false;
  else if (fours(D))
    defend = !(level == 1 && link5_random(0, 1) == 1);
  else if (A == 200)
    defend = false;
  else if (D == 200)
    defend = !(level == 1 && link5_random(0, 1) == 1);
  else if (level == 2)
    defend = !has_attack;
  else if (level == 3)
    defend = A < D || !has_attack;
  else
    defend = !has_attack || link5_random(0, 1) == 0;
  if (defend && !has_defence) defend = false;
  // If level 1 overlooks a threat but has no attack of its own, it defends after all, so the list
  // drawn from is not empty.
  if (!defend && !has_attack) defend = true;
  const Ranked& list = defend ? defence : attack;
  int cell = list.cells[static_cast<std::size_t>(link5_random(0, list.count - 1))];
  if (level == 3) {
    Ranked mine;
    // Level 3 breaks ties among the chosen cells by what they are worth to a, so a blocking move
    // also builds its own rows where it can.
    for (int i = 0; i < list.count; ++i) {
      const int c = list.cells[static_cast<std::size_t>(i)];
      mine.offer(link5_cell_eval(board, c / LINK5_SIDE, c % LINK5_SIDE, a, rule), c);
    }
    if (mine.count > 0) cell = mine.cells[static_cast<std::size_t>(link5_random(0, mine.count - 1))];
  }
  *code = link5_cell_eval(board, cell / LINK5_SIDE, cell % LINK5_SIDE, a, rule);
  return cell;
}
