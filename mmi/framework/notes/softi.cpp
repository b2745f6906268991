// The soft indicators' table, their screen kinds and the rotation. UI task.
#include "mmi/framework/notes/softi.h"

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"

SoftiState Softi;

namespace {

// Raised when a screen change cuts a running rotation short.
constexpr std::uint16_t kEventRedraw = 1404;
constexpr std::uint16_t kModeThreeAsTwo = 0x56;  // display modes where mode 3 counts as 2
// Row heights of the screen kinds.
constexpr std::array<std::uint8_t, SOFTI_SCREEN_KINDS> kRowHeight = {2, 1};

// The second icon stays zeroed and is not drawn, because show() stops at the icon count of 1.
constexpr SoftiRow one(std::uint8_t tag, std::uint8_t painter, std::uint8_t mask, std::uint8_t limit,
                       std::uint8_t relation = 0) {
  return {{{{tag, painter}, {0, 0}}}, 1, relation, mask, limit};
}
constexpr SoftiRow two(std::uint8_t tag0, std::uint8_t painter0, std::uint8_t tag1, std::uint8_t painter1,
                       std::uint8_t mask, std::uint8_t limit) {
  return {{{{tag0, painter0}, {tag1, painter1}}}, 2, 2, mask, limit};
}

// Keeps out the blank row 0 and any index past the arrays; the public calls check it before they
// touch Softi.
bool valid(std::uint8_t n) { return n >= SOFTI_FIRST && n <= SOFTI_LAST; }

// The stored mode is left as it is, so a change of display mode counts at the next call. With
// display mode 0x02 a stored 3 reads as 2, and indicator 3 stands in row 3 instead of 4.
std::uint8_t mode_now() {
  std::uint8_t m = Softi.mode[Softi.kind];
  if (m == 3 && (ui_word(UI_WORD_DISPLAY_MODE) & kModeThreeAsTwo) != 0) m = 2;
  return m;
}

// Mask 2 means screen kind 1 alone: 2 >> 0 & 1 is 0, 2 >> 1 & 1 is 1. Ask this before fits(),
// since SOFTI_MODE_NONE gives no usable row.
bool admitted(std::uint8_t n) {
  return Softi.mode[Softi.kind] != SOFTI_MODE_NONE && (SoftiTable[n].mask >> Softi.kind & 1) != 0;
}
// The limit is the lowest row an indicator stands in: below the rows the mode shows, it
// only takes its turn in the rotation.
bool fits(std::uint8_t n) { return SoftiTable[n].limit <= softi_row(n); }
bool rotates(std::uint8_t n) { return Softi.set[n] && admitted(n) && !fits(n); }

// Each indicator owns four instances in a row: 17 has 68 to 71, and the last, 21, ends at 87, well
// inside a byte.
std::uint8_t instance(std::uint8_t n, std::size_t i) { return static_cast<std::uint8_t>(n * SOFTI_ICONS + i); }

void show(std::uint8_t n) {
  const SoftiRow& r = SoftiTable[n];
  for (std::size_t i = 0; i < r.icons; ++i) {
    const void* c = Softi.content[n][i];
    // An icon without contents opens no window, yet the indicator still counts as shown.
    if (c == nullptr) continue;
    win_show_ex(WIN_SOFTI, instance(n, i), 0, c, 0);
    win_painter_set(WIN_SOFTI, instance(n, i), r.icon[i].painter);
    win_tag_set(WIN_SOFTI, instance(n, i), r.icon[i].tag);
    if (i > 0 && r.relation != 0) win_attach(WIN_SOFTI, instance(n, i - 1), WIN_SOFTI, instance(n, i), r.relation, 0);
  }
  Softi.shown[n] = true;
}

// Goes through all four instances whatever the row's icon count, so it can be called for an
// indicator that is not shown.
void hide(std::uint8_t n) {
  for (std::size_t i = 0; i < SOFTI_ICONS; ++i) win_show_ex(WIN_SOFTI, instance(n, i), 0, nullptr, 0);
  Softi.shown[n] = false;
}

void hide_all() {
  for (std::uint8_t n = SOFTI_FIRST; n <= SOFTI_LAST; ++n) hide(n);
}

// The set that fits; the rotating ones wait for their turn.
void show_normal() {
  for (std::uint8_t n = SOFTI_FIRST; n <= SOFTI_LAST; ++n)
    if (Softi.set[n] && admitted(n) && fits(n)) show(n);
}

// Forgets which indicator had its turn without hiding it, so callers hide it first.
void rotation_stop() {
  os_timer_stop(SOFTI_ROTATION_TIMER);
  Softi.rotation = SOFTI_ROTATION_OFF;
  Softi.rotating = 0;
}

// The next indicator that takes part in the rotation after n; 0 at the end of the cycle.
std::uint8_t next_rotating(std::uint8_t n) {
  // Starting from 0 finds the first one. 0 can mark the end because indicators begin at 1.
  for (std::uint8_t k = static_cast<std::uint8_t>(n + 1); k <= SOFTI_LAST; ++k)
    if (rotates(k)) return k;
  return 0;
}

}  // namespace

const std::array<SoftiRow, SOFTI_LAST + 1> SoftiTable = {{
    {},
    one(91, 6, 1, 1),
    one(92, 0, 1, 1),
    one(85, 0, 1, 3),
    one(85, 0, 1, 3),
    one(85, 0, 1, 3),
    one(86, 0, 1, 2),
    one(87, 0, 1, 2),
    one(93, 0, 2, 0),
    one(94, 0, 2, 0, 2),
    one(95, 0, 2, 0),
    one(96, 0, 2, 0),
    two(100, 5, 97, 0, 2, 0),
    two(100, 5, 98, 0, 2, 0),
    two(100, 5, 99, 0, 2, 0),
    one(88, 0, 3, 3),
    one(101, 0, 1, 3),
    two(89, 5, 90, 0, 1, 2),
    one(92, 0, 1, 1),
    one(118, 0, 3, 3),
    one(88, 0, 3, 3),
    one(125, 5, 1, 3),
}};

std::uint8_t softi_row(std::uint8_t n) {
  if (!valid(n)) return 0;
  unsigned row = 1 + mode_now();
  // Rows of the lower screen kinds count only for indicators that also appear there. On kind 1
  // with mode 0, indicator 15 (mask 3) stands in row 1 + 0 + 2 = 3, indicator 8 (mask 2) in row 1.
  for (std::uint8_t k = 0; k < Softi.kind; ++k)
    if (SoftiTable[n].mask >> k & 1) row += kRowHeight[k];
  return static_cast<std::uint8_t>(row);
}

void softi_set(std::uint8_t n, const void* const texts[SOFTI_ICONS]) {
  if (!valid(n)) return;
  // Only the pointers are kept, so the texts must outlive the indicator. A null array empties all
  // four but still marks the indicator as set.
  for (std::size_t i = 0; i < SOFTI_ICONS; ++i) Softi.content[n][i] = texts != nullptr ? texts[i] : nullptr;
  Softi.set[n] = true;
  // Hidden first, or an icon whose new contents are null would keep its old picture.
  hide(n);
  // An indicator that does not fit is redrawn at once if the rotation is showing it now; otherwise
  // it waits for its turn.
  const bool turn = Softi.rotation == SOFTI_ROTATING && Softi.rotating == n;
  if (admitted(n) && (fits(n) || turn)) show(n);
}

void softi_clear(std::uint8_t n) {
  if (!valid(n)) return;
  // A running rotation goes on: the next step moves on from this number.
  hide(n);
  Softi.content[n] = {};
  Softi.set[n] = false;
}

void softi_screen_set(std::uint8_t kind) {
  if (kind >= SOFTI_SCREEN_KINDS) return;
  hide_all();
  // Has to come before rotation_stop(), which resets the state tested here.
  if (Softi.rotation == SOFTI_ROTATING) ui_event_raise(ui_event_word(kEventRedraw, 0));
  rotation_stop();
  Softi.kind = kind;
  show_normal();
}

void softi_mode_set(std::uint8_t kind, std::uint8_t mode) {
  if (kind >= SOFTI_SCREEN_KINDS) return;
  Softi.mode[kind] = mode;
  // The mode of the other screen kind is just stored and takes effect when softi_screen_set
  // selects it.
  if (kind != Softi.kind) return;
  hide_all();
  rotation_stop();
  show_normal();
}

void softi_rotation(std::uint8_t command) {
  if (command == SOFTI_ROTATION_STOP) {
    // Hidden before rotation_stop() sets rotating to 0 and the number is lost.
    if (Softi.rotating != 0) hide(Softi.rotating);
    rotation_stop();
    show_normal();
    return;
  }
  if (command != SOFTI_ROTATION_START || Softi.rotation == SOFTI_ROTATING) return;
  const std::uint8_t first = next_rotating(0);
  // Everything set already fits or is not admitted, so the state stays off and no timer runs.
  if (first == 0) return;
  Softi.rotation = SOFTI_ROTATING;
  Softi.rotating = first;
  show(first);
  os_timer_start(SOFTI_ROTATION_TIMER, SOFTI_ROTATION_TICKS);
}

void softi_rotation_step() {
  // An expiry that arrives after the rotation was stopped must not start it again.
  if (Softi.rotation != SOFTI_ROTATING) return;
  hide(Softi.rotating);
  const std::uint8_t next = next_rotating(Softi.rotating);
  // One start gives one cycle. With 3 and 6 waiting, the steps go from 3 to 6 and then to off;
  // another round needs a new start command.
  if (next == 0) {
    rotation_stop();
    show_normal();
    return;
  }
  Softi.rotating = next;
  show(next);
  os_timer_start(SOFTI_ROTATION_TIMER, SOFTI_ROTATION_TICKS);
}

// The contents stay: the applications set them once and the screens come and go.
void softi_reset() {
  hide_all();
  rotation_stop();
  Softi.mode = {};
  Softi.kind = 0;
}

std::uint16_t softi_rotation_state() { return Softi.rotation; }
