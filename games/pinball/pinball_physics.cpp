/*
 * Moves the ball by one step and works out what it hits. pinball_physics_step proposes a next
 * position from speed and gravity, or from the ramp's path while the ball is on the rail. The
 * element and flipper tests then check the path from the old to the proposed position and collect
 * hits in a list, which must start out cleared. pinball_hits_resolve works out an outcome for each
 * hit, picks one, and leaves the new speed and position in the play. The code here does not write
 * p.x and p.y; the step's results are in nx, ny, moved_x and moved_y.
 */
#include "games/pinball/pinball_physics.h"

#include <algorithm>
#include <cstdlib>

#include "games/engine/games_hooks.h"
#include "games/pinball/pinball_math.h"

namespace {

using i64 = std::int64_t;

struct Pt {
  i64 x, y;
};

i64 iabs(i64 v) { return v < 0 ? -v : v; }
std::int32_t i32(i64 v) { return static_cast<std::int32_t>(v); }

// A segment in 1/16 pixel, y upward.
Pt p1(const PinballSegment& s) { return {16 * i64{s.x1}, -16 * i64{s.y1}}; }
Pt p2(const PinballSegment& s) { return {16 * i64{s.x2}, -16 * i64{s.y2}}; }

// Positions name the ball's upper left corner in 1/16 pixel. The centre is 2.5 pixels right and
// down, hence +40 and, with y upward, -40.
Pt centre(const PinballPlay& p) { return {i64{p.x} + 40, i64{p.y} - 40}; }
Pt next_centre(const PinballPlay& p) { return {i64{p.nx} + 40, i64{p.ny} - 40}; }

// Slopes are in 1/64. A vertical line gives 0 just like a level one, so callers must tell the two
// apart first.
i64 slope(Pt a, Pt b) { return b.x == a.x ? 0 : (b.y - a.y) * 64 / (b.x - a.x); }
i64 intercept(Pt a, Pt b) { return a.y - a.x * slope(a, b) / 64; }
// Capped by the square root at 8192, which is 512 pixels.
i64 dist(Pt a, Pt b) { return pinball_isqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// The result is in 1/64 of the incoming speed: a bounce of 32 turns a fall of 40 into a rise of
// 20.
std::uint8_t bounce_of(const PinballElement& e) {
  if (e.type == PB_WALLS || e.type == PB_RAMP) return PINBALL_WALL_BOUNCE;
  return pinball_type(e.type).bounce;
}

void draw(PinballPlay& p, std::size_t i) {
  if (p.events.element_draw) p.events.element_draw(p, i);
}
void tone(PinballPlay& p, std::uint32_t t) {
  if (p.events.tone) p.events.tone(t);
}

// A full list counts the hit as dropped and answers false, so the caller does not take it for a
// hit. Position and speed are filled in later.
bool add_hit(PinballHitList* h, std::size_t element, std::uint32_t segment, bool moving, std::uint32_t frame) {
  if (h->count >= PINBALL_HITS_MAX) {
    ++h->dropped;
    return false;
  }
  const std::size_t k = h->count++;
  h->element[k] = static_cast<std::uint8_t>(element);
  h->segment[k] = static_cast<std::uint8_t>(segment);
  h->moving[k] = moving ? 1 : 0;
  h->frame[k] = static_cast<std::uint8_t>(frame);
  return true;
}

// Crossing point of the path with the segment's line.
Pt cross_point(const PinballPlay& p, const PinballSegment& s) {
  const Pt c0 = centre(p), c1 = next_centre(p), a = p1(s), b = p2(s);
  const i64 v = slope(a, b);
  Pt r = c0;
  // A vertical path has no slope, so its x is kept and put into the segment's line equation.
  if (c0.x == c1.x) {
    r.x = c0.x;
    r.y = intercept(a, b) + v * r.x / 64;
    return r;
  }
  const i64 A = slope(c0, c1);
  // Parallel lines have no crossing point; the ball's present centre is the answer.
  if (v == A) return r;
  // Both lines are written as y = y0 + slope * (x - x0) / 64 and set equal, then solved for x. The
  // segment's y0 is -16 * s.y1.
  r.x = ((16 * i64{s.y1} + c0.y) * 64 + v * a.x - A * c0.x) / (v - A);
  const i64 num = 16 * -i64{s.y1} * 64 + v * r.x - v * a.x;
  r.y = num / 64;
  // The division drops a remainder, so the point is moved one unit toward the side the segment
  // faces: up for flag 4, down for flag 8.
  if (num % 64 != 0) {
    if (s.flags & 4) r.y += 1;
    else if (s.flags & 8) r.y -= 1;
  }
  return r;
}

// The sloped bounce; answers the hit position and velocity.
void bounce_slope(const PinballPlay& p, const PinballSegment& s, i64 k, Pt* pos, i64* ovx, i64* ovy) {
  Pt a = p1(s), b = p2(s);
  if (b.y < a.y) std::swap(a, b);
  const i64 dy = b.y - a.y, dx = a.x - b.x;
  // The factor 16 under the root makes L four times the length, so dx * 512 / L is 128 * dx /
  // length, the scale pinball_arccos reads.
  const i64 L = pinball_isqrt((dx * dx + dy * dy) * 16);
  const i64 g = L == 0 ? 0 : dx * 512 / L;
  const i64 h = pinball_arccos(i32(g));
  const i64 alpha = dy > 0 ? h : 360 - h;
  const i64 l = pinball_cos(i32(alpha)), m = pinball_sin(i32(alpha));
  const i64 vx = p.vx, vy = p.vy;
  // Cosine and sine each carry a factor of 128 and the bounce one of 64, so the divisor is 128 *
  // 128 * 64 = 1048576.
  i64 nvx = ((64 * l * l - k * m * m) * vx + (k + 64) * m * l * vy) / 1048576;
  i64 nvy = ((k + 64) * m * l * vx + (64 * m * m - k * l * l) * vy) / 1048576;
  Pt cp = cross_point(p, s);
  const Pt c0 = centre(p);
  if (cp.x == c0.x && cp.y == c0.y) {
    // Resting on the segment: slide along it toward its lower end.
    const Pt P = a, Q = b;
    const i64 t = pinball_isqrt(vx * vx + vy * vy);
    const i64 pq = dist(P, Q);
    // t is the distance covered in one step. If it fits before the lower end, the ball slides by
    // that much; otherwise it is put at the end and pushed off by 6 toward the side the segment
    // faces.
    if (pq >= t + dist(Q, c0) && pq != 0) {
      cp.x += t * (P.x - Q.x) / pq;
      cp.y += t * (P.y - Q.y) / pq;
    } else {
      cp = P;
      if (s.flags & 4) nvy += 6;
      else if (s.flags & 8) nvy -= 6;
    }
  }
  *pos = cp;
  *ovx = nvx;
  *ovy = nvy;
}

// Flippers are the first flipper_count elements, so one index serves both the element and its
// state.
bool flipper_raising(const PinballPlay& p, std::size_t i) {
  return i < p.flipper_count && i < p.flipper_state.size() && p.flipper_state[i] == PINBALL_FLIPPER_RAISING;
}

// Adds a raising flipper's push to a hit that is already resolved. Segment 0, the striking face,
// pushes according to where it was hit; the other segments push by the flipper's length alone.
void flipper_impulse(const PinballPlay& p, std::size_t hit, PinballHitList* h, const PinballSegment& s,
                     std::uint32_t segment, std::uint32_t frame) {
  const PinballElement& e = p.elements[h->element[hit]];
  i64 hx = h->pos[hit][0], hy = h->pos[hit][1];
  i64 ix = 0, iy = 0;
  if (segment == 0) {
    Pt a = p1(s), b = p2(s);
    if (b.x < a.x) std::swap(a, b);
    const i64 dx = b.x - a.x, dy = b.y - a.y, w = dx * dx + dy * dy;
    if (dy != 0) {
      // q is the squared share of the face's length between its left end and the hit, in
      // hundredths, so its root is in tenths. Halfway gives q = 25 and root 5; with dy = 96 that
      // is 5 * 96 * 20 / 150 = 64.
      const i64 q = w == 0 ? 0 : ((hx - a.x) * (hx - a.x) + (hy - a.y) * (hy - a.y)) * 100 / w;
      if (q != 0) {
        i64 F = iabs(pinball_isqrt(q) * dy * 20) / 150;
        // The push (F, -dx * F / dy) is at right angles to the face. The sign is picked so that it
        // points up for flag 4 and down for flag 8, whichever way the face slopes.
        const bool negate = slope(a, b) < 0 ? (s.flags & 8) != 0 : (s.flags & 4) != 0;
        if (negate) F = -F;
        ix = F;
        iy = -dx * F / dy;
      } else {
        iy = -i64{p.vy};
      }
    } else {
      iy = -(hx - a.x) * 20;
    }
    // The flipper moves on while the ball is handled, so the ball is put one unit above the face
    // of the next frame. The last frame has no successor and is used itself.
    const std::uint32_t next = std::min<std::uint32_t>(frame + 1, PINBALL_FLIPPER_FRAMES - 1);
    const PinballSegment top = pinball_segment_get(p, e, 0, true, next);
    const Pt ta = p1(top), tb = p2(top);
    if (ta.x != tb.x) hy = intercept(ta, tb) + slope(ta, tb) * hx / 64 + 1;
  } else {
    const PinballSegment top = pinball_segment_get(p, e, 0, true, frame);
    const i64 I = dist(p1(top), p2(top));
    const i64 A = dist(p1(s), p2(s));
    if (A != 0) {  // zero-length segments are refused when a table is built
      const i64 dx = p2(s).x - p1(s).x, dy = p2(s).y - p1(s).y;
      const bool bit2 = (s.flags & 4) != 0;
      // (J, H) is the segment's vector turned by a right angle; dividing by A leaves its
      // direction. The strength is I * 20 * 66 / 1000, about 1.3 times the length of the flipper's
      // face.
      const i64 J = bit2 ? -dy : dy, H = bit2 ? dx : -dx;
      ix = I * J * 20 / A * 66 / 1000;
      iy = I * H * 20 / A * 66 / 1000;
    }
  }
  h->pos[hit][1] = i32(hy);
  h->vel[hit][0] = i32(h->vel[hit][0] + ix);
  h->vel[hit][1] = i32(h->vel[hit][1] + iy);
}

// Tells whether another element of the group is still lit. A negative type looks at lights; the
// element being handled is left out.
bool group_lit(const PinballPlay& p, std::size_t except, std::uint8_t group, int type) {
  for (std::size_t i = 0; i < p.elements.size(); ++i) {
    const PinballElement& o = p.elements[i];
    if (i != except && o.group == group && o.lit && (type < 0 ? o.type == PB_LIGHT : o.type == type)) return true;
  }
  return false;
}

// Just marks the group; nothing is lit here. A group number out of range is ignored.
void relight(PinballPlay& p, std::uint8_t group) {
  if (group < PINBALL_GROUPS) p.relight_pending[group] = 1;
}

// Tests the segments of element i; answers the last segment hit or PINBALL_NO_SEGMENT.
std::uint32_t segments_test(PinballPlay& p, std::size_t i, PinballHitList* h, bool moving, std::uint32_t frame) {
  const PinballElement& e = p.elements[i];
  std::uint32_t last = PINBALL_NO_SEGMENT;
  const std::uint32_t n = pinball_segment_count(p, e);
  for (std::uint32_t k = 0; k < n; ++k) {
    if (!pinball_segment_cross(p, pinball_segment_get(p, e, k, moving, frame))) continue;
    // Unlit elements let the ball through, so a drop target that was hit is no longer in the way.
    // Stand-up targets stay solid.
    if (!(e.lit || e.type == PB_STANDUP)) continue;
    // A saucer takes the ball in one direction of travel: moving right for side 0, moving left
    // otherwise.
    if (e.type == PB_SAUCER && !(e.side == 0 ? p.vx > 0 : p.vx < 0)) continue;
    if (add_hit(h, i, k, moving, frame)) last = k;
  }
  return last;
}

// Lights have no segments to hit: the caller's box test is enough, they score at once and never
// count as a hit. Drop and stand-up targets go out as soon as a hit is recorded, even if
// pinball_hits_resolve later picks another one. When the last lit one of its kind in the group
// goes out, the group is marked for relighting.
bool element_hit(PinballPlay& p, std::size_t i, PinballHitList* h, bool moving, std::uint32_t frame) {
  PinballElement& e = p.elements[i];
  std::uint32_t seg = PINBALL_NO_SEGMENT;
  if (e.type != PB_LIGHT) seg = segments_test(p, i, h, moving, frame);
  if (e.type == PB_LIGHT) {
    if (e.lit) {
      e.lit = 0;
      draw(p, i);
      if (p.events.score) p.events.score(p, i);
      if (!group_lit(p, i, e.group, -1)) relight(p, e.group);
    }
  } else if ((e.type == PB_DROP || e.type == PB_STANDUP) && seg != PINBALL_NO_SEGMENT) {
    e.lit = 0;
    draw(p, i);
    if (!group_lit(p, i, e.group, e.type)) relight(p, e.group);
  }
  return seg != PINBALL_NO_SEGMENT;
}

// Catches a ball that a raising flipper passed over between frames f - 1 and f, which the segment
// tests of both frames missed. Frame 0 has no earlier frame to sweep from.
void flipper_sweep(PinballPlay& p, std::size_t j, std::uint32_t f, PinballHitList* h) {
  if (f == 0 || h->count >= PINBALL_HITS_MAX) return;
  const PinballElement& e = p.elements[j];
  const PinballSegment s0 = pinball_segment_get(p, e, 0, true, f - 1), s1 = pinball_segment_get(p, e, 0, true, f);
  const Pt a0 = p1(s0), b0 = p2(s0), a1 = p1(s1), b1 = p2(s1), c = next_centre(p);
  // F and M give the ball's side of the new and the old face, X its side of the line joining the
  // two positions of the face's second end. Together with the limit at a0.x they enclose the area
  // the flipper swept.
  const i64 F = pinball_cross(b1.x, b1.y, c.x, c.y, a1.x, a1.y, b1.x, b1.y);
  const i64 M = pinball_cross(b0.x, b0.y, c.x, c.y, a0.x, a0.y, b0.x, b0.y);
  const i64 X = pinball_cross(b1.x, b1.y, c.x, c.y, b0.x, b0.y, b1.x, b1.y);
  const std::size_t k = h->count;
  h->vel[k] = {p.vx, p.vy};
  // g is the distance from the face's first end and sets the push, 20 * g / 15: at 60 units it is
  // 80.
  const i64 g = pinball_isqrt((c.x - a1.x) * (c.x - a1.x) + (c.y - a1.y) * (c.y - a1.y));
  const i64 theta = g == 0 ? 0 : 90 - pinball_arccos(i32((i64{p.y} - 40 - a1.y) * 128 / g));
  const i64 phi = 2 * theta;
  const i64 sp = pinball_sin(i32(phi)), cp = pinball_cos(i32(phi)), st = pinball_sin(i32(theta)),
            ct = pinball_cos(i32(theta));
  const i64 vx = p.vx, vy = p.vy;
  bool strike = false;
  i64 nvx = 0, nvy = 0;
  if (e.side == 2) {
    if (F <= 0 && M >= 0 && X >= 0 && c.x <= a0.x && F != M) {
      strike = true;
      nvx = (sp * vy + cp * vx - 20 * g * st / 15) / 128;
      nvy = (sp * vy - cp * vy + 20 * g * ct / 15) / 128;
    }
  } else if (F >= 0 && M <= 0 && X <= 0 && c.x >= a0.x && F != M) {
    strike = true;
    nvx = (cp * vx - sp * vy + 20 * g * st / 15) / 128;
    nvy = (-sp * vy - cp * vy + 20 * g * ct / 15) / 128;
  }
  if (!strike) return;
  add_hit(h, j, 0, true, f);
  // swept makes resolve_one keep this speed and position, and struck turns off the flipper's push
  // for the whole list, so it is not added twice.
  h->swept[k] = 1;
  h->vel[k] = {i32(nvx), i32(nvy)};
  h->pos[k] = {i32(c.x), i32(intercept(a1, b1) + slope(a1, b1) * c.x / 64 + 1)};
  h->struck = 1;
}

// Resolves hit k into its slot; answers false when it hides the ball for a teleport.
void resolve_one(PinballPlay& p, PinballHitList* h, std::size_t k) {
  // This runs for each hit before one is picked, so changes made here to the play, such as rail,
  // captured or the kickback count, do not depend on the choice.
  const std::size_t ei = h->element[k];
  PinballElement& e = p.elements[ei];
  const std::uint32_t si = h->segment[k];
  // The frame recorded with the hit is used, as a flipper's segments differ from frame to frame.
  const PinballSegment s = pinball_segment_get(p, e, si, h->moving[k] != 0, h->frame[k]);
  const Pt c0 = centre(p), c1 = next_centre(p), a = p1(s), b = p2(s);
  const i64 vx = p.vx, vy = p.vy;
  Pt pos = c0;
  i64 nvx = vx, nvy = vy;
  const i64 k_bounce = bounce_of(e);
  if (h->swept[k]) {
    // The sweep set its position and velocity.
  } else if (e.type == PB_RAMP && p.def->ramp != nullptr && si == p.def->ramp->entry_segment) {
    pos = cross_point(p, s);
    // From the next step on the ball follows the ramp's path from its first point instead of
    // moving freely.
    p.rail = 1;
    p.rail_pos = 0;
    tone(p, 4013);
  } else if (e.type == PB_HOLE) {
    // Holds the ball 7 pixels right of and below the element's corner. It gets a random speed for
    // its release; an even nvx turns both parts around, so (45, 10) stays and (44, 10) becomes
    // (-44, -10).
    pos = {(i64{e.x} + 7) * 16, -16 * i64{e.y} - 112};
    nvx = random_int() % 90;
    nvy = random_int() % 90;
    if (nvx % 2 == 0) {
      nvx = -nvx;
      nvy = -nvy;
    }
    p.captured = 1;
    p.capture_ms = 0;
  } else if (e.type == PB_KICKER && si == 1) {
    i64 bx = 0, by = 0;
    bounce_slope(p, s, k_bounce, &pos, &bx, &by);
    if (vy < PINBALL_SPEED_MAX) {
      // Speeds the bounce up by 100/64 but limits the larger part to about 128 and keeps the
      // direction. For (100, 40) the first result is 156, so t becomes 128 percent and the ball
      // leaves with (128, 51).
      i64 ex = bx * 100 / 64, fy = by * 100 / 64;
      if (iabs(ex) > 128 || iabs(fy) > 128) {
        const i64 o = iabs(ex) > iabs(fy) ? bx : by;
        const i64 r = 128 - iabs(o);
        const i64 t = r * 100 / iabs(o) + 100;
        ex = bx * t / 100;
        fy = by * t / 100;
      }
      nvx = ex;
      nvy = fy;
    } else {
      nvx = nvy = 0;
    }
    if (p.events.vibrate) p.events.vibrate(true);
  } else if (e.type == PB_SAUCER) {
    // Looks for the other saucers of the same group, as many as the list holds. Without a partner
    // the speed stays as it is and the ball is not captured.
    std::array<std::size_t, PINBALL_SAUCER_CANDIDATES> cand{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.elements.size() && n < cand.size(); ++i)
      if (i != ei && p.elements[i].type == PB_SAUCER && p.elements[i].group == e.group) cand[n++] = i;
    if (n == 0) {
      pos = {p.x, p.y};
    } else {
      // One partner is drawn at random. The ball leaves to the right at side 0 and to the left
      // otherwise, with its sideways speed kept in size and its vertical speed unchanged.
      const PinballElement& t = p.elements[cand[random_int() % n]];
      if (t.side == 0) {
        pos = {(i64{t.x} + 5) * 16, -80 - 16 * i64{t.y}};
        nvx = iabs(vx);
      } else {
        pos = {16 * i64{t.x}, -80 - 16 * i64{t.y}};
        nvx = -iabs(vx);
      }
      if (p.events.ball_hide) p.events.ball_hide(p);
      p.captured = 1;
      p.capture_ms = 0;
    }
  } else if (e.type == PB_GATE) {
    pos = {(i64{e.x} + 1) * 16, -16 * i64{e.y}};
    nvx = 0;
    // The gate stops sideways movement and lets the ball fall at no more than 45.
    if (vy < -44) nvy = -45;
  } else if (e.type == PB_KICKBACK) {
    pos = {i64{p.x} + 40, p.y};
    // A lit kickback shoots the ball up at full speed and uses up one of the play's kickbacks. At
    // 0 it goes out, and segments_test then ignores it.
    if (e.lit) {
      nvy = PINBALL_SPEED_MAX;
      e.fired = 1;
      draw(p, ei);
      if (p.kickbacks > 0) --p.kickbacks;
      if (p.kickbacks == 0) e.lit = 0;
    }
  } else if (a.y == b.y) {
    const i64 yl = a.y;
    i64 xl;
    // Level segment: finds x where the path meets its height. A vertical path keeps its x, and a
    // ball already at that height moves on by its sideways speed; otherwise the path's line
    // equation is solved for x.
    if (c0.x == c1.x) xl = c0.x;
    else if (c0.y == yl) xl = i64{p.x} + 40 + vx;
    else if (c0.y == c1.y) xl = i64{p.x} + 40;
    else xl = slope(c0, c1) == 0 ? c0.x : (yl - intercept(c0, c1)) * 64 / slope(c0, c1);
    pos = {xl, yl};
    nvy = -(k_bounce * vy) / 64;
  } else if (a.x == b.x) {
    pos.x = a.x;
    // Upright segment: the path's line gives the height at the segment's x. Just the sideways
    // speed is turned around.
    pos.y = c0.x == c1.x ? c1.y : intercept(c0, c1) + slope(c0, c1) * pos.x / 64;
    nvx = -(k_bounce * vx) / 64;
  } else {
    bounce_slope(p, s, k_bounce, &pos, &nvx, &nvy);
  }
  if (!h->swept[k]) {
    h->pos[k] = {i32(pos.x), i32(pos.y)};
    h->vel[k] = {i32(nvx), i32(nvy)};
  }
  if (flipper_raising(p, ei) && !h->struck) flipper_impulse(p, k, h, s, si, h->frame[k]);
}

}  // namespace

std::int32_t pinball_clamp_speed(std::int32_t v) { return std::clamp(v, -PINBALL_SPEED_MAX, PINBALL_SPEED_MAX); }

std::uint32_t pinball_segment_count(const PinballPlay& p, const PinballElement& e) {
  // n points in a row make n - 1 segments. The empty case is answered first because size() - 1
  // would wrap around.
  if (e.type == PB_WALLS) return p.def->walls.empty() ? 0 : static_cast<std::uint32_t>(p.def->walls.size() - 1);
  if (e.type == PB_RAMP)
    return p.def->ramp == nullptr || p.def->ramp->collision.empty()
               ? 0
               : static_cast<std::uint32_t>(p.def->ramp->collision.size() - 1);
  return pinball_type(e.type).segments;
}

PinballSegment pinball_segment_get(const PinballPlay& p, const PinballElement& e, std::uint32_t i, bool moving,
                                   std::uint32_t frame) {
  PinballSegment s{};
  // An index past the end gives an all-zero segment instead of reading beyond the polygon.
  if (i >= pinball_segment_count(p, e)) return s;
  const PinballPoint* poly = nullptr;
  bool mirror = true;
  int w = 0, h = 0;
  if (e.type == PB_WALLS) {
    poly = p.def->walls.data();
    // Walls and ramps are not mirrored whatever their side says; other shapes are stored once and
    // turned by the side bits.
    mirror = false;
  } else if (e.type == PB_RAMP) {
    poly = p.def->ramp->collision.data();
    mirror = false;
  } else {
    const PinballElementType& t = pinball_type(e.type);
    poly = t.polygon;
    w = t.width;
    h = t.height;
    if (e.type == PB_FLIPPER) {
      // A moving flipper is tested at the frame asked for, a resting one at the frame it is in.
      poly = pinball_flipper_polygon(moving ? frame : e.frame);
      w = h = 14;
    } else if (e.type == PB_SAUCER && e.side == 2) {
      poly = pinball_saucer_polygon_side2();
      w = 8;
    }
  }
  std::int32_t x1 = poly[i].x, y1 = poly[i].y, x2 = poly[i + 1].x, y2 = poly[i + 1].y;
  std::uint8_t f = poly[i].flags & 15;
  // Bit 2 mirrors left to right, so flags 1 and 2 swap as well, or the segment would be hit from
  // the wrong side. With w = 14, x = 3 becomes 10 and flags 5 become 6. Bit 1 does the same for
  // top and bottom with flags 4 and 8.
  if (mirror && (e.side & 2)) {
    x1 = (w - 1) - x1;
    x2 = (w - 1) - x2;
    f = static_cast<std::uint8_t>((f & 12) | ((f & 1) << 1) | ((f & 2) >> 1));
  }
  if (mirror && (e.side & 1)) {
    y1 = (h - 1) - y1;
    y2 = (h - 1) - y2;
    f = static_cast<std::uint8_t>((f & 3) | ((f & 4) << 1) | ((f & 8) >> 1));
  }
  s = {x1 + e.x, y1 + e.y, x2 + e.x, y2 + e.y, f};
  return s;
}

bool pinball_box_overlap(const PinballPlay& p, const PinballElement& e) {
  // A cheap test before the segments are checked, using the proposed position in whole pixels. The
  // ball's box has 3 pixels added on each side: at nx = 160 it spans columns 7 to 18.
  const std::int32_t gx = p.nx >> 4, gy = -(p.ny >> 4);
  const std::int32_t bl = gx - 3, br = gx + 8, bt = gy - 3, bb = gy + 8;
  auto meets = [&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return l <= br && bl <= r && t <= bb && bt <= b;
  };
  if (e.type == PB_LIGHT) return meets(e.x, e.y, e.x + 4, e.y + 4);
  if (e.type == PB_WALLS || e.type == PB_RAMP) {
    // Walls and ramps are checked segment by segment, as one box around them would cover much of
    // the table.
    const std::uint32_t n = pinball_segment_count(p, e);
    for (std::uint32_t i = 0; i < n; ++i) {
      const PinballSegment s = pinball_segment_get(p, e, i, false, 0);
      if (meets(std::min(s.x1, s.x2) - 3, std::min(s.y1, s.y2) - 3, std::max(s.x1, s.x2) + 3,
                std::max(s.y1, s.y2) + 3))
        return true;
    }
    return false;
  }
  const PinballElementType& t = pinball_type(e.type);
  return meets(e.x - 3, e.y - 3, e.x + t.width + 3, e.y + t.height + 3);
}

bool pinball_segment_cross(const PinballPlay& p, const PinballSegment& s) {
  const Pt c0 = centre(p), c1 = next_centre(p), a = p1(s), b = p2(s);
  if (c0.x == c1.x && c0.y == c1.y) return false;
  if (std::max(c0.x, c1.x) < std::min(a.x, b.x) || std::max(a.x, b.x) < std::min(c0.x, c1.x) ||
      std::max(c0.y, c1.y) < std::min(a.y, b.y) || std::max(a.y, b.y) < std::min(c0.y, c1.y))
    return false;
  i64 u = 0, v = 0;
  pinball_cross_pair(c0.x, c0.y, c1.x, c1.y, a.x, a.y, b.x, b.y, &u, &v);
  // Both ends of the path strictly on one side means no crossing. A value of 0, an end on the
  // line, still counts. The second test does the same with the roles swapped.
  if ((u > 0 && v > 0) || (u < 0 && v < 0)) return false;
  pinball_cross_pair(a.x, a.y, b.x, b.y, c0.x, c0.y, c1.x, c1.y, &u, &v);
  if ((u > 0 && v > 0) || (u < 0 && v < 0)) return false;
  const std::uint8_t f = s.flags;
  if (a.y == b.y) {
    // Segments are hit from one side. Flag 4 takes a ball coming from above; on upright ones flag
    // 1 takes a ball coming from the left.
    if (f & 4) return c0.y >= a.y && a.y >= c1.y;
    return c0.y <= a.y && a.y <= c1.y;
  }
  if (a.x == b.x) {
    if (f & 1) return c0.x <= a.x && a.x <= c1.x;
    return c0.x >= a.x && a.x >= c1.x;
  }
  Pt first = a, second = b;
  // The upper end goes first, so a positive value means left of the segment however it was stored.
  // Flag 1 then takes left to right and flag 2 right to left, and a sloped segment also needs flag
  // 4 or 8 to be hit at all.
  if (second.y > first.y) std::swap(first, second);
  i64 ca = 0, cb = 0;
  pinball_cross_pair(c0.x, c0.y, c1.x, c1.y, first.x, first.y, second.x, second.y, &ca, &cb);
  const bool b23 = (f & 4) || (f & 8);
  return (cb <= 0 && ca >= 0 && (f & 1) && b23) || (ca <= 0 && cb >= 0 && (f & 2) && b23);
}

void pinball_physics_step(PinballPlay& p) {
  if (!p.rail || p.def == nullptr || p.def->ramp == nullptr) {
    p.rail = 0;
    p.vx = pinball_clamp_speed(p.vx);
    // Gravity is taken off before the move, so it already counts in this step.
    p.vy = pinball_clamp_speed(p.vy - PINBALL_GRAVITY);
    p.nx = p.x + p.vx;
    p.ny = p.y + p.vy;
    return;
  }
  const PinballRamp& r = *p.def->ramp;
  // On the rail vy is the speed along the path and rail_pos an index into its points: the ball
  // slows down before the crest and speeds up from there. Adding 8 before the shift rounds to the
  // nearest point, so 20 moves one point and 24 moves two.
  const i64 d = i64{p.vy} + (p.rail_pos < r.crest ? -i64{r.deceleration} : i64{r.acceleration});
  const i64 pos = p.rail_pos + ((d + 8) >> 4);
  const i64 count = static_cast<i64>(r.path.size());
  if (pos >= 0 && pos < count) {
    p.rail_pos = static_cast<std::int16_t>(pos);
    const PinballPathPoint& q = r.path[static_cast<std::size_t>(pos)];
    p.nx = (r.origin_x + q.x) * 16 - 16;
    p.ny = -(q.y + r.origin_y) * 16;
    p.vx = pinball_clamp_speed(p.vx);
    p.vy = pinball_clamp_speed(i32(d));
  } else if (pos < 0) {
    p.rail = 0;
    p.rail_pos = 0;
    // The ball rolled back out of the entry: it goes on in the direction from the path's second
    // point to its first, so a path needs at least two points.
    const i64 bx = (i64{r.path[0].x} - r.path[1].x) * 16;
    p.nx = i32(p.x + bx);
    p.ny = i32(d - 16 * (i64{r.origin_y} + r.path[0].y));
    p.vx = pinball_clamp_speed(i32(bx));
    p.vy = pinball_clamp_speed(i32(d));
  } else {
    p.rail = 0;
    p.rail_pos = 0;
    const PinballPathPoint& last = r.path.back();
    const PinballPathPoint& prev = r.path[r.path.size() - 2];
    p.nx = (r.origin_x + last.x) * 16 - 16;
    p.ny = -(last.y + r.origin_y) * 16;
    p.vx = pinball_clamp_speed((last.x - prev.x) * 16);
    // Past the end the last two points give the direction. Path y grows downward, so a path that
    // ends going down turns the speed along it into a fall.
    p.vy = pinball_clamp_speed(prev.y < last.y ? i32(-d) : prev.y == last.y ? 0 : i32(d));
  }
}

bool pinball_elements_test(PinballPlay& p, PinballHitList* h) {
  for (std::size_t i = p.flipper_count; i < p.elements.size(); ++i)
    if (pinball_box_overlap(p, p.elements[i])) element_hit(p, i, h, false, 0);
  for (std::size_t i = 0; i < p.elements.size(); ++i)
    if (p.elements[i].type == PB_KICKBACK && p.elements[i].fired) {
      // fired is set while hits are resolved, so it lasts until the next pass through here, and
      // the kickback is then drawn again.
      p.elements[i].fired = 0;
      draw(p, i);
    }
  return true;
}

bool pinball_flippers_test(PinballPlay& p, PinballHitList* h) {
  bool found = false;
  for (std::size_t j = 0; j < p.flipper_count && j < p.elements.size(); ++j) {
    PinballElement& e = p.elements[j];
    if (!pinball_box_overlap(p, e)) continue;
    const std::uint8_t state = j < p.flipper_state.size() ? p.flipper_state[j] : PINBALL_FLIPPER_REST;
    const std::uint32_t f = e.frame;
    if (state == PINBALL_FLIPPER_RAISING) {
      // Tries the previous frame, then the present one, then the area between them. Frame 0 is
      // left out because f - 1 would wrap around. Once one moving flipper has a hit, the next
      // moving one is not tested.
      if (!found && f > 0) {
        found = element_hit(p, j, h, true, f - 1);
        if (!found) found = element_hit(p, j, h, true, f);
        if (!found) flipper_sweep(p, j, f, h);
      }
    } else if (state == PINBALL_FLIPPER_LOWERING) {
      if (!found) {
        // A lowering flipper comes from the higher frame, so that one is tried first, held to the
        // last valid frame.
        found = element_hit(p, j, h, true, f + 1 >= PINBALL_FLIPPER_FRAMES ? PINBALL_FLIPPER_FRAMES - 1 : f + 1);
        if (!found) found = element_hit(p, j, h, true, f);
      }
    } else {
      found = element_hit(p, j, h, false, f);
    }
  }
  return true;
}

void pinball_hits_resolve(PinballPlay& p, PinballHitList* h) {
  const std::size_t n = std::min<std::size_t>(h->count, PINBALL_HITS_MAX);
  if (n == 0) return;
  // The choice below compares positions, so every hit must be resolved first.
  for (std::size_t k = 0; k < n; ++k) resolve_one(p, h, k);
  std::size_t best = 0;
  if (n > 1) {
    bool at_once = false;
    // Gates, kickbacks and the ramp's entry win over everything else, the first in the list if
    // there are several.
    for (std::size_t k = 0; k < n && !at_once; ++k) {
      const PinballElement& e = p.elements[h->element[k]];
      if (e.type == PB_GATE || e.type == PB_KICKBACK ||
          (e.type == PB_RAMP && p.def->ramp != nullptr && h->segment[k] == p.def->ramp->entry_segment)) {
        best = k;
        at_once = true;
      }
    }
    if (!at_once) {
      const Pt c1 = next_centre(p);
      i64 min = 100000000;
      for (std::size_t k = 0; k < n; ++k) {
        const PinballElement& e = p.elements[h->element[k]];
        const i64 dx = h->pos[k][0] - c1.x, dy = h->pos[k][1] - c1.y;
        // Otherwise the hit nearest to the proposed position wins. Saucers count as distance 0,
        // and on a tie the earlier hit stays.
        const i64 d = e.type == PB_SAUCER ? 0 : dx * dx + dy * dy;
        if (d < min) {
          min = d;
          best = k;
        }
      }
    }
  }
  const std::size_t ei = h->element[best];
  i64 vx = h->vel[best][0], vy = h->vel[best][1];
  const i64 hx = h->pos[best][0], hy = h->pos[best][1];
  if (flipper_raising(p, ei)) {
    tone(p, 4014);
  } else {
    // Scales the speed down to length 128 and keeps its direction: (160, 120) has length 200 and
    // becomes (102, 76). A part that comes out as 0 is set to 1. A raising flipper skips this and
    // the random change.
    if (iabs(vx) > 128 || iabs(vy) > 128) {
      const i64 len = pinball_isqrt(vx * vx + vy * vy);
      if (len != 0) {
        vx = vx * 128 / len;
        vy = vy * 128 / len;
        if (vx == 0) vx = 1;
        if (vy == 0) vy = 1;
      }
    }
    if (pinball_isqrt(vx * vx + vy * vy) >= 63) {
      const PinballElement& e = p.elements[ei];
      const PinballSegment s = pinball_segment_get(p, e, h->segment[best], h->moving[best] != 0, h->frame[best]);
      const i64 jx = random_int() & 3, jy = random_int() & 3;
      // Above a speed of about 63 a random 0 to 3 is added to each part, away from the segment's
      // middle. (x1 + x2) * 8 is that middle in 1/16 pixel.
      vx += hx < (i64{s.x1} + s.x2) * 8 ? -jx : jx;
      vy += hy < (i64{s.y1} + s.y2) * -8 ? -jy : jy;
    }
  }
  // Called before the speed is stored, so a change the callback made to vx or vy would be
  // overwritten.
  if (p.events.score) p.events.score(p, ei);
  p.vx = pinball_clamp_speed(i32(vx));
  p.vy = pinball_clamp_speed(i32(vy));
  // Hit positions are centres; this undoes the offset that centre() adds.
  p.moved_x = i32(hx - 40);
  p.moved_y = i32(hy + 40);
  p.moved = true;
}
