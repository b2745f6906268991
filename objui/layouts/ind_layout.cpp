/*
 * Lays out one row of children in two rounds of painting. The first round paints them in the whole
 * row to learn width and side; the row is then cleared, children that clash or do not fit lose
 * their kept flag, and the second round paints the rest into the space still free. The steps
 * depend on this order: the sums need the measured widths, and the final painting needs the final
 * kept flags. All working data is local to one call; only the answer rectangle is static.
 */
#include "objui/layouts/ind_layout.h"

#include <algorithm>
#include <array>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/layouts/layouts.h"
#include "objui/panels/panel.h"
#include "objui/text/outdev.h"
#include "objui/widgets/core_widget.h"
#include "platform/kernel/os_trace.h"

namespace {

enum Group : std::uint8_t { kLeft, kRight, kCentre };

struct Child {
  Object* widget;
  std::uint8_t group;
  std::uint8_t order, drop;
  std::uint8_t width;
  bool kept;
};

// An absent property counts as 0, so a child that sets none of the row's properties has order 0,
// drop level 0 and no separator.
ObjWord value(Object* w, std::uint16_t id) {
  const ObjWord v = widget_property(w, id);
  return v == PROP_ABSENT ? 0 : v;
}

ByteRect paint(Object* w, const ByteRect& r) {
  const auto* got = word_ptr<const ByteRect>(Object_Send(w, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
  return got ? *got : kEmptyRect;
}

struct Sums {
  int left = 0, right = 0, centre = 0;
  bool has_centre = false;
};
// Adds kept children only, so calling it again after a drop gives the new totals. has_centre is
// tracked apart from the width because a centre child of width 0 still makes overflow() limit each
// side to half the row.
template <std::size_t N>
Sums sums(const std::array<Child, N>& kids, int n) {
  Sums s;
  for (int i = 0; i < n; ++i) {
    const Child& c = kids[i];
    if (!c.kept) continue;
    if (c.group == kLeft) s.left += c.width;
    if (c.group == kRight) s.right += c.width;
    if (c.group == kCentre) {
      s.centre += c.width;
      s.has_centre = true;
    }
  }
  return s;
}

// Which sides overflow a row of width w.
void overflow(const Sums& s, int w, bool* left, bool* right) {
  *left = *right = false;
  // Without a centre the two sides share the row, so 70 + 30 in 96 overflows both. With a centre
  // of 30, each side may reach 96/2 - 30/2 = 33: a left sum of 40 overflows, a right sum of 30
  // does not.
  if ((!s.has_centre && s.left + s.right > w) || s.centre > w) {
    *left = *right = true;
  } else if (s.has_centre) {
    *right = w - w / 2 - s.centre / 2 < s.right;
    *left = w / 2 - s.centre / 2 < s.left;
  }
}

void line(int x0, int x1, int y) {
  ByteRect r{static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x1 - x0), 1};
  if (outdev_instance) Object_Send(&outdev_instance->head, OUTDEV_DRAW_LINE, 0, 0, obj_word(&r));
}

ObjWord ind_do(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  // Static because its address is returned; the next call overwrites it. It holds the whole row
  // given, not the part painted.
  static ByteRect answer;
  const auto* rp = word_ptr<const ByteRect>(a);
  const auto* set = word_ptr<const PanelChildren>(c);
  answer = rp ? *rp : kEmptyRect;
  if (!rp || !set) return obj_word(&answer);
  const ByteRect R = *rp;
  std::array<Child, IND_LAYOUT_CHILDREN> kids{};
  int n = 0;
  int separator_row = 0, separator_min = 0;
  if (set->count > IND_LAYOUT_CHILDREN)
    tarvix_printf("\nIndLayout: %u children, only IND_LAYOUT_CHILDREN (%u) placed\n", unsigned{set->count},
                  unsigned{IND_LAYOUT_CHILDREN});
  // 1. Measure: each child painted once where it wants to be.
  for (int k = 0; k < set->count && n < IND_LAYOUT_CHILDREN; ++k) {
    Object* w = set->children[k];
    Child& ch = kids[n++];
    ch = {w, kLeft, static_cast<std::uint8_t>(value(w, PROP_IND_ORDER)), static_cast<std::uint8_t>(value(w, PROP_IND_DROP)),
          0, true};
    const bool centre = value(w, PROP_ALIGN) == 3;
    // A centre child with PROP_IND_NO_WIDTH is not painted in this round and keeps width 0, so it
    // adds nothing to the sums.
    if (!(centre && value(w, PROP_IND_NO_WIDTH))) {
      const ByteRect got = paint(w, R);
      ch.width = got.w;
      // The side is read off the painted position, not the alignment: a box that starts at the
      // row's left edge is left, whatever its width.
      if (!centre) ch.group = got.x == R.x ? kLeft : kRight;
    }
    if (centre) ch.group = kCentre;
    // The first child with a non-zero separator row supplies both values for the whole row; later
    // ones are ignored.
    if (separator_row == 0 && value(w, PROP_IND_SEPARATOR_ROW) != 0) {
      separator_row = static_cast<int>(value(w, PROP_IND_SEPARATOR_ROW));
      separator_min = static_cast<int>(value(w, PROP_IND_SEPARATOR_MIN));
    }
  }
  // 2. Of two children with the same order and drop level, the higher id stays.
  scr_guard_rect_fill(R.x, R.y, R.w, R.h, GFX_OP_CLEAR);
  // This runs even when everything would fit, and the group is not compared, so a left child and a
  // right one can clash too.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && kids[i].kept && kids[j].kept && kids[i].order == kids[j].order && kids[i].drop == kids[j].drop &&
          as_widget(kids[i].widget)->id < as_widget(kids[j].widget)->id)
        kids[i].kept = false;
  // 3. Drop levels, highest first, while a side overflows; level 0 always stays.
  int level = 0;
  for (int i = 0; i < n; ++i) level = std::max<int>(level, kids[i].drop);
  // The sums are taken afresh at each level, so dropping stops as soon as the rest fits. Lefts of
  // 40 and 30 with a right of 30 make 100 > 96; without the level-2 left it is 70, and level 1 is
  // left alone.
  for (; level > 0; --level) {
    bool left = false, right = false;
    overflow(sums(kids, n), R.w, &left, &right);
    if (!left && !right) break;
    for (int i = 0; i < n; ++i) {
      Child& ch = kids[i];
      if (!ch.kept || ch.drop != level) continue;
      // A centre child of this level goes whichever side overflows, since both sides are measured
      // against it.
      if (ch.group == kCentre || (ch.group == kLeft && left) || (ch.group == kRight && right)) ch.kept = false;
    }
  }
  // 4. Paint by draw order: the left group from the left edge, the right group from the right,
  // the centre between the wider of the two; a centre child without width last.
  const Sums s = sums(kids, n);
  const int m = std::max(s.left, s.right);
  // Left 30 and right 15 in a row of 96 give m = 30 and a middle of 36 from x 30, so the centre
  // stays symmetric in the row. Without the test, 2 * m > R.w would wrap the byte to a large
  // width.
  const ByteRect middle = 2 * m < R.w ? ByteRect{static_cast<std::uint8_t>(R.x + m), R.y, static_cast<std::uint8_t>(R.w - 2 * m), R.h}
                                      : ByteRect{static_cast<std::uint8_t>(R.x + m), R.y, 0, R.h};
  std::array<int, IND_LAYOUT_CHILDREN> order{};
  for (int i = 0; i < n; ++i) order[i] = i;
  // Children of equal order keep their array order, as the sort is stable.
  std::stable_sort(order.begin(), order.begin() + n, [&](int x, int y) {
    const bool xl = kids[x].group == kCentre && kids[x].width == 0, yl = kids[y].group == kCentre && kids[y].width == 0;
    if (xl != yl) return yl;
    return kids[x].order < kids[y].order;
  });
  const bool rtl = ui_word(UI_WORD_LANGUAGE) == 16 || ui_word(UI_WORD_LANGUAGE) == 25;
  ByteRect free = R;
  int left_end = R.x, right_start = R.x + R.w, centre_x0 = -1, centre_x1 = -1;
  for (int k = 0; k < n; ++k) {
    Child& ch = kids[order[k]];
    if (!ch.kept) continue;
    if (ch.group == kCentre) {
      const ObjWord il = value(ch.widget, PROP_INSET_LEFT), ir = value(ch.widget, PROP_INSET_RIGHT);
      if (rtl && il != ir) {
        Object_Send2(ch.widget, WIDGET_SET_PROPERTY, PROP_INSET_LEFT, ir);
        Object_Send2(ch.widget, WIDGET_SET_PROPERTY, PROP_INSET_RIGHT, il);
      }
      const ByteRect got = paint(ch.widget, middle);
      if (rtl && il != ir) {
        Object_Send2(ch.widget, WIDGET_SET_PROPERTY, PROP_INSET_LEFT, il);
        Object_Send2(ch.widget, WIDGET_SET_PROPERTY, PROP_INSET_RIGHT, ir);
      }
      if (got.w > 0) {
        centre_x0 = centre_x0 < 0 ? got.x : std::min<int>(centre_x0, got.x);
        centre_x1 = std::max<int>(centre_x1, got.x + got.w);
      }
      continue;
    }
    const ByteRect got = paint(ch.widget, free);
    // Clamped to the free width, so that the subtraction below cannot wrap under 0.
    const int w = std::min<int>(got.w, free.w);
    if (ch.group == kLeft) {
      free.x = static_cast<std::uint8_t>(free.x + w);
      left_end = free.x;
    } else {
      // Taken before free.w shrinks, because it needs the old right end.
      right_start = free.x + free.w - w;
    }
    free.w = static_cast<std::uint8_t>(free.w - w);
  }
  // 5. Separator lines in the gaps that are long enough.
  if (separator_row != 0) {
    const int y = R.y + separator_row;
    auto gap = [&](int x0, int x1) {
      // The lower limit of 1 rejects empty and negative gaps even when no minimum is set.
      if (x1 - x0 >= std::max(1, separator_min)) line(x0, x1, y);
    };
    if (centre_x0 >= 0) {
      gap(left_end, centre_x0);
      gap(centre_x1, right_start);
    } else {
      gap(left_end, right_start);
    }
  }
  return obj_word(&answer);
}

constexpr MessageMapEntry kMap[] = {{LAYOUT_DO, ind_do}, {0, nullptr}};

}  // namespace

const ClassDescriptor IndLayout_Class = {&IndLayout_Class, &CoreLayout_Class, kMap, 1, sizeof(Object), "IndLayout"};
