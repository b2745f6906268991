/*
 * Runs the handset's menu as one global object driven by messages: it opens and closes the menu
 * window, moves the focus, takes digit shortcuts and serves requests from other applications.
 * Incoming work goes from on_recv into a queue, and on_queue_run passes it to on_request only
 * while the ready flag is set. on_request clears that flag; the path that finishes the work sets
 * it again, sometimes only when a window has opened or its rows are complete. To change windows,
 * the new state is stored first, then on_closed chooses the window and on_opened fills it.
 */
#include "objui/services/menu_server.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/task/ui_event.h"
#include "objui/services/dialog_screens.h"
#include "objui/widgets/key_widgets.h"
#include "objui/widgets/label_widget.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_router.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"

namespace {

// Marks the idle window in window_style. open_window tests for it before using the style as an
// index into the tree's styles, so it must stay out of their range.
constexpr std::uint8_t kIdleStyle = 255;
constexpr std::uint16_t kHoldTicks = 33;
constexpr std::uint16_t kStepTickMs = 24;
// Matches neither 0 nor 1024, the two values on which rows_complete changes the levels, so the
// levels stay as they are. on_open stores the same value when flag bits 10 and 11 hold 2, since 2
// << 10 = 2048.
constexpr std::uint16_t kNoOpenFlags = 2048;
// With this flag on_open enters the sub-menu that has the id, instead of opening its parent with
// the focus on it.
constexpr std::uint16_t kOpenIntoChild = 0x1000;
// Also serves as the second argument of MENU_DIGIT that asks on_digit to replay the held digit; in
// that state another value drops the digit.
constexpr std::uint8_t kNoHeldDigit = 255;
constexpr std::uint16_t kWindowEventKey = ComMgr_MakeKey(MESSAGE_PARSER_RESOURCE, MP_REPLY_EVENT);
constexpr ObjWord kIdlePosition = 0, kIdleTarget = 9, kMenuPosition = 1, kMenuTarget = 0;
constexpr std::uint8_t kNoteStyle = 2;
constexpr std::uint16_t kRootFeedbackEvent = 24;

// The step sequence of this toolkit: a single empty entry.
struct Step {
  // An offset within the sequence, not a delay: on_steps_arm waits for the difference between
  // neighbouring entries. A 0 in an entry after the first ends the sequence.
  std::uint16_t ms;
  // With 0 here on_timer sends nothing for the step and just moves on.
  std::uint16_t message;
  ObjWord args[3];
};
constexpr std::array<Step, 1> kSteps = {{{0, 0, {0, 0, 0}}}};

// Null until menu_server_set_tree is called. The class tests below check for that, so without a
// tree no object counts as a sub-menu.
const MenuTree* g_tree = nullptr;
// The one server. Apart from on_init and on_dispose, the handlers use it directly and ignore their
// object argument, so a second instance would share this state.
MenuServer g_server;

MenuServer* self_of(Object* o) { return obj_cast<MenuServer>(o); }
Object* me() { return &g_server.app.cl.head; }

ObjWord send(std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) { return Object_Send(me(), message, a, b, c); }
void command(std::uint16_t code, ObjWord b = 0, ObjWord c = 0) { send(PANELAPP_COMMAND, code, b, c); }
// Only sets the flag. A caller outside the loop of on_queue_run must also send MENU_QUEUE_RUN, or
// waiting requests stay in the queue until something else runs it.
void ready() { g_server.flags |= MENU_FLAG_READY; }
bool is_open() { return (g_server.flags & MENU_FLAG_OPEN) != 0; }

MenuItem* item_of(Object* o) { return obj_cast<MenuItem>(o); }
bool is_semi(const Object* o) { return g_tree && menu_is(o, g_tree->semidyn_class); }
bool is_sub(const Object* o) { return g_tree && menu_is(o, g_tree->submenu_class); }
// Items start at index 1 and end at the first null; index 0 holds the parent. The slots are walked
// in order because a position past the terminator must give null instead of reading beyond the
// array.
Object* child(Object* sub, std::uint8_t position) {
  auto* s = obj_cast<SubMenu>(sub);
  if (position == 0 || !s->items) return nullptr;
  for (std::uint8_t i = 1; i <= position; ++i)
    if (!s->items[i]) return nullptr;
  return s->items[position];
}
// Counts hidden items too. The limit of 254 keeps n + 1 within a byte, so the position passed to
// child cannot wrap to 0.
std::uint8_t child_count(Object* sub) {
  std::uint8_t n = 0;
  while (child(sub, static_cast<std::uint8_t>(n + 1)) && n < 254) ++n;
  return n;
}
// The count is read from byte 4 of the installed content; without content there are no rows.
std::uint8_t rows_installed(Object* sub) {
  const auto* s = obj_cast<SemiDynSubMenu>(sub);
  return s->content ? s->content[4] : 0;
}
// Shown rows of the current sub-menu.
std::uint8_t shown_count(Object* sub) {
  if (!sub) return 0;
  if (is_semi(sub)) return rows_installed(sub);
  std::uint8_t n = 0;
  // An item is shown when its data exists and its status is not 0. clear_rows zeroes the status,
  // so the count is meaningful only once the rows have been built.
  for (std::uint8_t i = 1; Object* o = child(sub, i); ++i)
    if (item_of(o)->d && item_of(o)->d->status) ++n;
  return n;
}
// Unlike shown_count, this includes the hidden items of an ordinary sub-menu.
std::uint8_t item_count(Object* sub) { return is_semi(sub) ? rows_installed(sub) : child_count(sub); }
// The position of the n-th shown item (1-based), 0 when none.
std::uint8_t shown_position(Object* sub, std::uint8_t n) {
  // Each installed row counts as shown, so the n-th shown row is simply position n.
  if (is_semi(sub)) return n <= rows_installed(sub) ? n : 0;
  // n is reduced only for shown items. With items 1, 3 and 4 shown and 2 hidden, n = 2 gives
  // position 3.
  for (std::uint8_t i = 1; Object* o = child(sub, i); ++i)
    if (item_of(o)->d && item_of(o)->d->status && --n == 0) return i;
  return 0;
}
// Missing data or a style outside the table falls back to style 0, so the result can be used as an
// index into the tree's styles.
std::uint8_t style_of(Object* sub) {
  const MenuItem* m = item_of(sub);
  return m->d && m->d->style < MENU_STYLES ? m->d->style : 0;
}
const PanelDescription* window_of(std::uint8_t style) {
  return g_tree && g_tree->styles ? g_tree->styles[style].window : nullptr;
}
// Slot 0 of the items is the parent. A sub-menu without items is its own parent, and being its own
// parent is how top_level recognises a root.
Object* parent_of(Object* sub) { return obj_cast<SubMenu>(sub)->items ? obj_cast<SubMenu>(sub)->items[0] : sub; }
bool top_level(Object* sub) { return parent_of(sub) == sub; }

// Nothing is posted while java_running_get() reports true.
void post_left_event() {
  if (!java_running_get()) ui_event_post(ui_event_word(MENU_MMI_EVENT_LEFT, 0));
}

// --- notification and item events -----------------------------------------------------------------

void notify_sub(Object* sub, std::uint8_t event, std::uint16_t id, std::uint8_t value) {
  if (sub) Object_Send(sub, SUBMENU_NOTIFY, event, id, value);
}
void notify_item(Object* item, std::uint8_t event, std::uint16_t id, std::uint8_t value) {
  if (item) Object_Send(item, MENUITEM_NOTIFY, event, id, value);
}
void notify_server(std::uint8_t event, std::uint16_t id, std::uint8_t value) { send(MENU_NOTIFY_SERVER, event, id, value); }

// The sub-menu holding an item with that id, depth first below sub.
Object* holder_below(Object* sub, std::uint16_t id, int depth) {
  // Bounds the recursion, so a tree that leads back to itself cannot exhaust the stack. Depths 0
  // to 16 are searched.
  if (depth > 16) return nullptr;
  // Installed rows have no ids of their own in the tree: they take the numbers that follow the
  // sub-menu's id. With own id 100 and three rows, 101 to 103 match. Without rows only the first
  // child's id is compared. The search does not go deeper here.
  if (is_semi(sub)) {
    const std::uint16_t own = item_of(sub)->id;
    const std::uint8_t rows = rows_installed(sub);
    if (rows ? (id > own && id <= own + rows) : (child(sub, 1) && item_of(child(sub, 1))->id == id)) return sub;
    return nullptr;
  }
  // This level is checked in full before any child is entered, so a direct item wins over one with
  // the same id deeper down.
  for (std::uint8_t i = 1; Object* o = child(sub, i); ++i)
    if (item_of(o)->id == id) return sub;
  for (std::uint8_t i = 1; Object* o = child(sub, i); ++i)
    if (is_sub(o))
      if (Object* h = holder_below(o, id, depth + 1)) return h;
  return nullptr;
}
// Gives a root for its own id, otherwise the sub-menu that holds the item. For a nested sub-menu's
// id the result is therefore its parent, and callers compare the returned node's id to tell the
// cases apart.
Object* find_node(std::uint16_t id) {
  for (std::size_t r = 0; g_server.roots && g_server.roots[r]; ++r)
    if (item_of(g_server.roots[r])->id == id) return g_server.roots[r];
  for (std::size_t r = 0; g_server.roots && g_server.roots[r]; ++r)
    if (Object* h = holder_below(g_server.roots[r], id, 0)) return h;
  return nullptr;
}
// Goes one step further than find_node: unless the id belongs to a root, the holder is asked for
// the item itself.
Object* find_item(std::uint16_t id) {
  Object* h = find_node(id);
  if (!h) return nullptr;
  if (item_of(h)->id == id && top_level(h)) return h;
  return word_ptr<Object>(Object_Send1(h, SUBMENU_FIND_ITEM, id));
}

// Takes a position in a, an event in b and an id in c. A position other than 0 is looked up in the
// current sub-menu; with position 0 the item is searched in the whole tree by id. If no item is
// found, the id in c is passed on and the item's own notification is skipped.
ObjWord on_item_event(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  MenuServer& s = g_server;
  Object* sub = s.current;
  Object* item = nullptr;
  if (a && sub) item = word_ptr<Object>(Object_Send1(sub, SUBMENU_ITEM_AT, a));
  else if (!a) item = find_item(static_cast<std::uint16_t>(c));
  const std::uint16_t item_id = item ? item_of(item)->id : static_cast<std::uint16_t>(c);
  const std::uint16_t sub_id = sub ? item_of(sub)->id : 0;
  // Read before anything is sent, because a receiver may change last_action through
  // MENU_SET_LAST_ACTION.
  const std::uint8_t last = s.last_action;
  const auto event = static_cast<std::uint8_t>(b);
  switch (event) {
    case 1:
      notify_sub(sub, 1, sub_id, 0);
      notify_sub(sub, 32, item_id, 0);
      notify_item(item, 32, item_id, 0);
      break;
    case 2:
      for (int k = 0; k < (item ? 2 : 1); ++k) {
        notify_sub(sub, 2, static_cast<std::uint16_t>(c), 0);
        notify_item(item, 2, static_cast<std::uint16_t>(c), 0);
        notify_server(2, sub_id, 0);
      }
      break;
    case 4:
    case 32:
      notify_sub(sub, event, item_id, 0);
      notify_item(item, event, item_id, 0);
      break;
    // These two events name the sub-menu even when the item is told, while 17 and 96 below name
    // the item. All four carry the last action as their value.
    case 16:
    case 19:
      notify_sub(sub, event, sub_id, last);
      notify_item(item, event, sub_id, last);
      notify_server(event, sub_id, last);
      break;
    case 17:
    case 96:
      notify_sub(sub, event, item_id, last);
      notify_item(item, event, item_id, last);
      notify_server(event, item_id, last);
      break;
    // A step up or down reaches the sub-menu as such, and is followed by event 32 to both sub-menu
    // and item.
    case 48:
    case 49:
      notify_sub(sub, event, item_id, 0);
      notify_sub(sub, 32, item_id, 0);
      notify_item(item, 32, item_id, 0);
      break;
    default: notify_item(item, event, item_id, 0); break;
  }
  return 0;
}
void item_event(std::uint8_t position, std::uint8_t event, std::uint16_t id = 0) { send(MENU_ITEM_EVENT, position, event, id); }

// Tells each receiver in the tree's table whose row matches. The table ends at the row whose end
// is 1, and the loop does not stop at the first match, so one event can reach several receivers.
ObjWord on_notify_server(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  for (const MenuNotification* t = g_server.notifications; t && t->end != 1; ++t) {
    // The event must be equal, but an item or value of 0 in the row matches anything. A row with
    // event 17, item 0 and value 0 thus hears event 17 from every item.
    if (t->event != a || (t->item && t->item != b) || (t->value && t->value != c)) continue;
    // The id goes high byte first: 0x0123 becomes 0x01, 0x23.
    const std::uint8_t bytes[] = {0, MENU_REQ_NOTICE, static_cast<std::uint8_t>(b >> 8), static_cast<std::uint8_t>(b & 0xFF),
                                  static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a)};
    menu_indicate(t->receiver_resource, t->receiver_id, bytes, sizeof bytes);
  }
  return 0;
}

// --- showing -------------------------------------------------------------------------------------

// Each dynamic action with flag 0x80 of the sub-menu's items tells its owner whether it is shown.
void appearance_indications(Object* sub) {
  auto tell = [](MenuItem* item) {
    for (std::uint8_t j = 0; item->actions && item->actions[j]; ++j) {
      Object* a = item->actions[j];
      if (!g_tree || !menu_is(a, g_tree->dynamic_class)) continue;
      auto* act = obj_cast<StaticAction>(a);
      // An action without the flag, its data or an owner resource has nobody to tell. An item
      // without data is reported with status 0.
      if (!(act->base.flags & MENU_ACT_APPEARANCE) || !act->data || !act->data->owner_resource) continue;
      const std::uint8_t bytes[] = {0, MENU_REQ_APPEARANCE, static_cast<std::uint8_t>(item->id >> 8),
                                    static_cast<std::uint8_t>(item->id & 0xFF), act->base.key,
                                    item->d ? item->d->status : std::uint8_t{0}};
      menu_indicate(act->data->owner_resource, act->data->owner_id, bytes, sizeof bytes);
    }
  };
  for (std::uint8_t i = 1; Object* o = child(sub, i); ++i) tell(item_of(o));
}

// Takes back the shown state of the old rows before the window is cleared. The statuses are zeroed
// first so that the indications report the items as hidden. With null only the window commands are
// sent, as on_opened needs for a fresh window.
void clear_rows(Object* sub) {
  if (sub) {
    for (std::uint8_t i = 1; Object* o = child(sub, i); ++i)
      if (item_of(o)->d) item_of(o)->d->status = 0;
    appearance_indications(sub);
  }
  command(MENU_CMD_CLEAR);
  // Digit entry may still be going on when the rows change, so the window is told again to absorb
  // the keys.
  if (g_server.digit_state != MENU_DIGITS_IDLE) command(MENU_CMD_ABSORB_ON);
}

// Starts building the rows. The record lives on this stack frame and is gone after the send, which
// is why MENU_REQ_CONTINUE brings its own copy of the values for later parts.
void show(Object* sub, std::uint16_t focus) {
  const MenuShowRecord rec{sub, focus, 0, 1};
  Object_Send1(sub, SUBMENU_SHOW, obj_word(&rec));
}

// The style is recorded before the window opens because on_opened uses it to tell the idle window
// from a menu window.
void open_window(std::uint8_t style) {
  g_server.window_style = style;
  if (style == kIdleStyle) send(PANELAPP_OPEN, obj_word(menu_server_idle_screen()), kIdlePosition, kIdleTarget);
  else send(PANELAPP_OPEN, obj_word(window_of(style)), kMenuPosition, kMenuTarget);
}
// Leads to on_closed on both paths, and that handler opens the next window from the current
// sub-menu and the open flag. Both must be set before this call.
void close_window() {
  if (g_server.app.handle) {
    send(PANELAPP_CLOSE);
  } else {
    // Nothing on screen: the next window opens at once.
    send(PANELAPP_CLOSED);
  }
}

// The new current sub-menu: shown in place when the window has its style, else the window
// is closed and reopened with the new style.
void show_or_reopen(Object* sub, std::uint16_t focus) {
  MenuServer& s = g_server;
  Object* old = s.current;
  s.current = sub;
  // Kept for on_opened, which needs the focus again if the window has to be reopened.
  s.focus = focus;
  clear_rows(old);
  // A matching style is not enough: without a handle there is no window to draw in, and the close
  // path has to open one.
  if (s.window_style == style_of(sub) && s.app.handle) show(sub, focus);
  else close_window();
}

void rebuild_path();

// Ends the work that show began, once the window reports MENU_CMD_FINISHED. This is where the
// ready flag comes back after a sub-menu has been opened or changed.
void rows_complete() {
  MenuServer& s = g_server;
  if (!s.current) return;
  appearance_indications(s.current);
  item_event(s.position, 1);
  s.digit_value = std::min<std::uint8_t>(s.position, item_count(s.current));
  // A digit that could not extend the previous number was held while the selected item opened. It
  // is now entered as the first digit of the new sub-menu.
  if (s.digit_state == MENU_DIGITS_HELD) send(MENU_DIGIT, 0, kNoHeldDigit);
  // Flags of 0 mean a jump, so the levels are worked out from the tree; 1024 clears them. Other
  // values keep what the level push and pop messages have recorded.
  if (s.open_flags == 0) send(MENU_LEVELS_REBUILD);
  else if (s.open_flags == 1024) s.levels.fill(0);
  s.open_flags = kNoOpenFlags;
  rebuild_path();
  ready();
  // Comes last because a queued request may change the current sub-menu, and the steps above must
  // still see the one just shown.
  send(MENU_QUEUE_RUN);
}

// --- the path text --------------------------------------------------------------------------------

void append_number(std::size_t& n, unsigned v) {
  // Digits come out lowest first and are copied back in reverse: 12 is stored as '2', '1' and
  // written as "12". The do loop makes 0 print as "0".
  char digits[8];
  int k = 0;
  do digits[k++] = static_cast<char>('0' + v % 10);
  while ((v /= 10) && k < 7);
  while (k > 0 && n + 1 < MENU_SERVER_PATH_CHARS) g_server.path[n++] = static_cast<std::uint16_t>(digits[--k]);
}
// The bound n + 1 leaves one element free, so the final zero in rebuild_path fits even when the
// text is cut off.
void append(std::size_t& n, const char* t) {
  for (; *t && n + 1 < MENU_SERVER_PATH_CHARS; ++t) g_server.path[n++] = static_cast<std::uint16_t>(*t);
}

// Writes the number text of the current place into path. With the levels 2 and 3, the fifth
// visible row focused and no digit entry, the result is "2-3-5". Without a current sub-menu, or in
// mode SUBMENU_PATH_NONE, the text is empty.
void rebuild_path() {
  MenuServer& s = g_server;
  s.path.fill(0);
  if (!s.current) return;
  const std::uint32_t flags = obj_cast<SubMenu>(s.current)->flags;
  const std::uint32_t mode = flags & SUBMENU_PATH_MASK;
  std::size_t n = 0;
  if (mode == SUBMENU_PATH_NONE) return;
  if (mode == SUBMENU_PATH_LEVELS)
    for (std::uint8_t level : s.levels)
      if (level) {
        append_number(n, level);
        append(n, "-");
      }
  // visible counts from 0, hence the + 1. During digit entry the typed number is used instead,
  // unless bit 0x40 of the state says there is none to show; bits 0x40 and 0x80 both add the dots.
  if (s.digit_state == MENU_DIGITS_IDLE) append_number(n, s.visible + 1u);
  else if (!(s.digit_state & 0x40)) append_number(n, s.digit_value);
  if (s.digit_state != MENU_DIGITS_IDLE && (s.digit_state & 0xC0)) append(n, "...");
  s.path[n] = 0;
}

// --- navigation -----------------------------------------------------------------------------------

void exit_menu() {
  MenuServer& s = g_server;
  // Nothing has to be closed, but the request that came here still has to give the ready flag
  // back.
  if (!is_open()) {
    send(MENU_STEPS_STOP);
    ready();
    return;
  }
  // A sub-menu with this flag refuses to be left by exiting; it stays on screen unchanged.
  if (s.current && (obj_cast<SubMenu>(s.current)->flags & SUBMENU_NO_EXIT)) {
    ready();
    return;
  }
  s.levels.fill(0);
  // The events must go out while the current sub-menu and position are still valid and the rows
  // not yet cleared.
  item_event(s.position, 17);
  item_event(s.position, 16);
  item_event(s.position, 19);
  clear_rows(s.current);
  // Cleared before the window is closed, because on_closed reads the flag to choose the idle
  // window. The ready flag is left alone here; on_opened sets it when the idle window is up.
  s.flags = static_cast<std::uint8_t>(s.flags & ~MENU_FLAG_OPEN);
  close_window();
  send(MENU_STEPS_STOP);
  if (s.hold_timer) ComMgr_TimerDelete(s.hold_timer);
  s.hold_timer = 0;
  s.last_action = 0;
}

// The code is in b and, for MENU_NAV_INTO, the target object in c. Moves within a sub-menu finish
// here and call ready; moves to another sub-menu leave that to rows_complete.
ObjWord on_navigate(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  MenuServer& s = g_server;
  const std::uint8_t code = b & MENU_NAV_MASK;
  send(MENU_STEPS_RESTART);
  switch (code) {
    case MENU_NAV_UP:
    case MENU_NAV_DOWN: {
      if (!s.current) {
        ready();
        return 0;
      }
      const std::uint8_t old = s.position;
      // The sub-menu decides the new position, including what happens at either end. The visible
      // index is asked for separately because hidden items make it differ from the position.
      s.position = static_cast<std::uint8_t>(Object_Send2(s.current, SUBMENU_STEP, code, old));
      s.visible = static_cast<std::uint8_t>(Object_Send1(s.current, SUBMENU_VISIBLE_INDEX, s.position));
      command(MENU_CMD_SCROLL_AT, 0, s.visible);
      command(code == MENU_NAV_UP ? MENU_CMD_UP : MENU_CMD_DOWN);
      // The step is reported against the old position, and event 17 follows only if the focus
      // really moved.
      item_event(old, code == MENU_NAV_UP ? 48 : 49);
      if (s.position != old) item_event(old, 17);
      rebuild_path();
      ready();
      return 0;
    }
    case MENU_NAV_PARENT: {
      // There is nothing above a root, so going to the parent leaves the menu.
      if (!s.current || top_level(s.current)) {
        post_left_event();
        exit_menu();
        return 0;
      }
      item_event(s.position, 16);
      item_event(s.position, 17);
      // Remembered because show_or_reopen replaces the current sub-menu; its id puts the focus in
      // the parent on the entry the user came from.
      Object* left = s.current;
      send(MENU_LEVEL_POP, 1);
      show_or_reopen(parent_of(left), item_of(left)->id);
      return 0;
    }
    case MENU_NAV_BACK: {
      if (!s.current) {
        send(MENU_STEPS_STOP);
        ready();
        return 0;
      }
      // Three outcomes: MENU_NO_FOCUS was pushed when the menu was opened from the closed state,
      // so going back closes it; 0 means an empty history and leads to the parent; another value
      // is an item to open again.
      const auto id = static_cast<std::uint16_t>(send(MENU_HISTORY_POP, 1));
      if (id == MENU_NO_FOCUS) exit_menu();
      else if (id == 0) send(MENU_NAVIGATE, 0, MENU_NAV_PARENT);
      else {
        item_event(s.position, 16);
        // on_open gives 0 when the id is not in the tree. No window work was started then, so
        // ready has to be called here.
        if (!send(MENU_OPEN, 0, id)) ready();
      }
      return 0;
    }
    case MENU_NAV_INTO: {
      Object* target = word_ptr<Object>(c);
      if (!target || !is_sub(target)) {
        ready();
        return 0;
      }
      item_event(s.position, 16);
      item_event(s.position, 17);
      // The level is pushed before current changes, as the position belongs to the sub-menu being
      // left.
      send(MENU_LEVEL_PUSH, std::min<std::uint8_t>(s.position, item_count(s.current)));
      show_or_reopen(target, 0);
      return 0;
    }
    case MENU_NAV_EXIT: exit_menu(); return 0;
    default: ready(); return 0;
  }
}

// Opens the place of the id in b, steered by the flag bits in a. It returns 0 without changing
// anything if the id is unknown, and the caller must then call ready. Otherwise rows_complete does
// so after the rows are built.
ObjWord on_open(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  MenuServer& s = g_server;
  const auto f = static_cast<std::uint16_t>(a);
  const auto id = static_cast<std::uint16_t>(b);
  Object* node = find_node(id);
  if (!node) return 0;
  std::uint16_t focus = id;
  // find_node returned the sub-menu with this very id, so the focus goes to its default item. In
  // other cases the focus is the item asked for.
  if (id == item_of(node)->id) focus = item_of(node)->d ? item_of(node)->d->default_item : 0;
  if (f & kOpenIntoChild) {
    Object* c = word_ptr<Object>(Object_Send1(node, SUBMENU_FIND_ITEM, id));
    // The class is compared exactly, so an object of another class is not entered and only gets
    // the focus in its parent.
    if (c && g_tree && object_class(c) == g_tree->submenu_class) {
      node = c;
      focus = item_of(c)->d ? item_of(c)->d->default_item : 0;
    }
  }
  // Read before current is replaced. MENU_NO_FOCUS records that the menu was closed, and once in
  // the history it makes MENU_NAV_BACK close it again.
  const std::uint16_t was = is_open() ? static_cast<std::uint16_t>(send(MENU_CURRENT_ITEM)) : MENU_NO_FOCUS;
  if (f & 0x40) send(MENU_HISTORY_PUSH, was);
  // Makes the item being left the default of its sub-menu, so that a later open returns to it.
  if ((f & 0x01) && was != MENU_NO_FOCUS && s.current && item_of(s.current)->d) item_of(s.current)->d->default_item = was;
  // Bits 8 and 9 choose the digit entry: 1 starts it, 2 ends it, other values leave it alone.
  // Flags 0x0140 give 1 here and also push the history through bit 0x40.
  const std::uint16_t digits = (f >> 8) & 3;
  if (digits == 2) send(MENU_DIGITS_RESET, 0, 0);
  else if (digits == 1) {
    s.digit_state = MENU_DIGITS_FIRST;
    command(MENU_CMD_ABSORB_ON);
  }
  // Pushes the old position as a level; it has to run before the new sub-menu takes over.
  if (((f >> 10) & 3) == 2) send(MENU_LEVEL_PUSH, s.position);
  // From the closed state the idle window is on screen, so the sub-menu and the open flag are
  // stored first and closing that window brings up the menu's.
  if (!is_open()) {
    s.current = node;
    s.focus = focus;
    s.flags |= MENU_FLAG_OPEN;
    close_window();
    notify_server(3, item_of(node)->id, 0);
  } else {
    show_or_reopen(node, focus);
  }
  // Stored for rows_complete, which decides from these two bits what happens to the levels.
  s.open_flags = f & 0xC00;
  send(MENU_STEPS_RESTART);
  // Position 0 makes on_item_event find the item by its id, since the new rows may not exist yet.
  item_event(0, 2, focus);
  return MENU_STATUS_DONE;
}

// --- digits ---------------------------------------------------------------------------------------

void focus_digit(std::uint8_t d) {
  MenuServer& s = g_server;
  // d counts shown rows, whereas positions include hidden ones. If item 2 is hidden, digit 3 leads
  // to position 4 and visible index 2.
  const std::uint8_t pos = shown_position(s.current, d);
  const auto visible = static_cast<std::uint8_t>(d - 1);
  command(MENU_CMD_FOCUS_AT, visible);
  command(MENU_CMD_FOCUS, 0, visible);
  send(MENU_SET_POSITION, pos, visible);
  rebuild_path();
  item_event(pos, 4);
  item_event(pos, 32);
  ready();
}

// Builds a number from up to two digits. Each digit moves the focus at once, and a digit that
// cannot belong to the number selects the focused item and is held for the sub-menu that opens.
ObjWord on_digit(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  MenuServer& s = g_server;
  send(MENU_STEPS_PAUSE);
  send(MENU_STEPS_RESTART);
  // Without digit entry a digit key leaves the menu.
  if (s.digit_state == MENU_DIGITS_IDLE) {
    post_left_event();
    exit_menu();
    return 0;
  }
  const std::uint8_t n = shown_count(s.current);
  std::uint8_t d;
  // Only the replay from rows_complete passes kNoHeldDigit. Another digit arriving meanwhile
  // discards the held one and is itself dropped.
  if (s.digit_state == MENU_DIGITS_HELD) {
    d = s.held_digit;
    s.held_digit = kNoHeldDigit;
    s.digit_state = MENU_DIGITS_FIRST;
    if (b != kNoHeldDigit) {
      ready();
      return 0;
    }
  } else {
    d = static_cast<std::uint8_t>(send(MENU_DIGIT_VALUE, a));
    if (d == 255) {
      send(MENU_DIGITS_RESET, 1, 1);
      return 0;
    }
  }
  switch (s.digit_state) {
    case MENU_DIGITS_FIRST:
    case MENU_DIGITS_SOFT_KEY:
      // A first digit beyond the shown rows, or a leading 0, shows the note and closes the menu.
      if (d > n || d == 0) {
        send(MENU_DIGITS_RESET, 1, 1);
        return 0;
      }
      s.digit_value = d;
      // Records whether a second digit could still fit. With 25 rows, 2 may go on to 20 to 25 and
      // gives MENU_DIGITS_ONE_MORE, while 3 gives MENU_DIGITS_ONE because 30 is too large.
      s.digit_state = n >= 10 * d ? MENU_DIGITS_ONE_MORE : MENU_DIGITS_ONE;
      focus_digit(d);
      return 0;
    case MENU_DIGITS_ONE:
    case MENU_DIGITS_ONE_MORE:
      // With 25 rows, 2 then 4 focuses row 24. 2 then 7 would be 27, so the code falls through:
      // item 2 is selected and 7 is held. The sum is computed as int, so nothing is cut off before
      // the comparison.
      if (n >= d + 10 * s.digit_value) {
        s.digit_value = static_cast<std::uint8_t>(d + 10 * s.digit_value);
        s.digit_state = MENU_DIGITS_TWO;
        focus_digit(s.digit_value);
        return 0;
      }
      [[fallthrough]];
    case MENU_DIGITS_TWO: {
      // The state and the digit are stored before the selection is sent, since a sub-menu it opens
      // needs them in rows_complete.
      s.digit_state = MENU_DIGITS_HELD;
      s.held_digit = d;
      const MenuSelectRecord r{s.position, 0, 0, 1};
      if (s.current) Object_Send1(s.current, SUBMENU_SELECT, obj_word(&r));
      // The selection need not open a window, so this message makes sure that ready is set and the
      // queue goes on.
      menu_post_self({0, MENU_REQ_DONE});
      return 0;
    }
    default: ready(); return 0;
  }
}

// Turns a key value into its digit: 1 to 9 stay, 10 is the 0 key, and 255 reports a key that is no
// digit.
ObjWord on_digit_value(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  if (a >= 1 && a <= 9) return a;
  return a == 10 ? 0 : 255;
}

// Ends digit entry if there is one. Independently of that, a = 1 shows the invalid-choice note and
// b = 1 closes the menu.
ObjWord on_digits_reset(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  MenuServer& s = g_server;
  if (s.digit_state != MENU_DIGITS_IDLE) {
    s.digit_state = MENU_DIGITS_IDLE;
    command(MENU_CMD_ABSORB_OFF);
    rebuild_path();
  }
  if (a == 1) {
    // The note service takes a note screen and its property list: the dialog's note of this
    // style, showing the text.
    static PropWord note[3] = {3, prop_wide(PROP_TEXT), 0};
    // The array is static, so the pointer sent below stays valid after this call; the text is
    // filled in again on each use.
    note[2] = obj_word(text_ref(MENU_INVALID_NOTE_TEXT));
    send(PANELAPP_NOTE_ADD, obj_word(dialog_note_screen(kNoteStyle)), obj_word(note));
  }
  if (b == 1) exit_menu();
  return 0;
}

// Returns 1 when there was nothing to cancel, so the caller can handle the key in another way.
// Otherwise a held digit is dropped and entry starts again at the first digit.
ObjWord on_digits_cancel(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  if (s.digit_state == MENU_DIGITS_IDLE || (s.digit_state & 7) == 0) return 1;
  s.held_digit = kNoHeldDigit;
  s.digit_state = MENU_DIGITS_FIRST;
  // The last field tells the sub-menu where the selection came from: 4 here, 1 for a digit and 0
  // for on_select.
  const MenuSelectRecord r{s.position, 0, 0, 4};
  if (s.current) Object_Send1(s.current, SUBMENU_SELECT, obj_word(&r));
  return 0;
}

// --- small handlers ---------------------------------------------------------------------------------

ObjWord on_select(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  MenuServer& s = g_server;
  // Set before the selection is sent, so that an action which opens something can take the flag
  // over from here.
  ready();
  const MenuSelectRecord r{s.position, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), 0};
  if (s.current) Object_Send1(s.current, SUBMENU_SELECT, obj_word(&r));
  return 0;
}
// Stores the position in the item list and the visible row together; they differ as soon as an
// item is hidden, so both have to come from the caller.
ObjWord on_set_position(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  g_server.position = static_cast<std::uint8_t>(a);
  g_server.visible = static_cast<std::uint8_t>(b);
  command(MENU_CMD_SCROLL_AT, 0, b);
  return 0;
}
// Takes a entries off the history, or all with 255, and returns the last one removed. The first 0
// marks the top: with 5, 9 stored, removing one gives 9 and removing two gives 5. An empty history
// gives 0, which on_navigate relies on.
ObjWord on_history_pop(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto& h = g_server.history;
  std::uint16_t last = 0;
  for (ObjWord k = 0; k < a || a == 255; ++k) {
    auto top = std::find(h.begin(), h.end(), 0);
    if (top == h.begin()) break;
    --top;
    last = *top;
    *top = 0;
  }
  return last;
}
ObjWord on_history_push(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto& h = g_server.history;
  auto top = std::find(h.begin(), h.end(), 0);
  // A full history ignores the new entry and keeps the older ones.
  if (top == h.end()) return 0;
  // The same item twice in a row would make one step back appear to do nothing.
  if (top != h.begin() && *(top - 1) == a) return 0;
  *top = static_cast<std::uint16_t>(a);
  return 0;
}
// Uses the first 0 as the free slot, so pushing 0 has no effect. When all levels are in use the
// new one is dropped.
ObjWord on_level_push(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto& l = g_server.levels;
  auto slot = std::find(l.begin(), l.end(), 0);
  if (slot != l.end()) *slot = static_cast<std::uint8_t>(a);
  return 0;
}
// Works like on_history_pop, with 255 removing all levels.
ObjWord on_level_pop(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  auto& l = g_server.levels;
  std::uint8_t last = 0;
  for (ObjWord k = 0; k < a || a == 255; ++k) {
    auto top = std::find(l.begin(), l.end(), 0);
    if (top == l.begin()) break;
    --top;
    last = *top;
    *top = 0;
  }
  return last;
}
// Finds the levels from the tree when the user did not walk there step by step. It climbs from the
// current sub-menu and notes its position in each parent.
ObjWord on_levels_rebuild(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  s.levels.fill(0);
  s.path.fill(0);
  std::array<std::uint8_t, MENU_SERVER_LEVELS> up{};
  std::size_t n = 0;
  for (Object* sub = s.current; sub && !top_level(sub) && n < MENU_SERVER_LEVELS; sub = parent_of(sub)) {
    Object* parent = parent_of(sub);
    for (std::uint8_t i = 1; Object* o = child(parent, i); ++i)
      if (o == sub) up[n++] = i;
  }
  // The climb gives the deepest level first, so the order is turned round. Position 3 inside
  // position 2 of a root is collected as 3, 2 and stored as 2, 3.
  for (std::size_t k = 0; k < n; ++k) s.levels[k] = up[n - 1 - k];
  return 0;
}
ObjWord on_current_item(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  if (!s.current) return 0;
  return Object_Send1(s.current, SUBMENU_ITEM_ID, s.position);
}
// The item is in a and its sub-menu in b. With b the change is made only if find_node returns the
// sub-menu of that id itself and it contains the item; an item of 0 skips the second test.
ObjWord on_set_default(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  MenuServer& s = g_server;
  if (b) {
    Object* sub = find_node(static_cast<std::uint16_t>(b));
    if (sub && item_of(sub)->id == b && (a == 0 || Object_Send1(sub, SUBMENU_FIND_ITEM, a)))
      Object_Send1(sub, SUBMENU_SET_DEFAULT, a);
  } else if (a) {
    // Without a sub-menu id, the one that holds the item is used.
    if (Object* sub = find_node(static_cast<std::uint16_t>(a))) Object_Send1(sub, SUBMENU_SET_DEFAULT, a);
  } else if (is_open() && s.current) {
    Object_Send1(s.current, SUBMENU_SET_DEFAULT, 0);
  }
  return 0;
}
// The second argument holds the action's flags. Bit 0 of the first keeps digit entry alive, so a
// held digit can go on into the next sub-menu.
ObjWord on_after_action(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  // Read once at the start, because both uses below must mean the item that was focused when the
  // action ran.
  const auto focused = static_cast<std::uint16_t>(send(MENU_CURRENT_ITEM));
  if (b & MENU_ACT_PUSH_HISTORY) send(MENU_HISTORY_PUSH, focused);
  if ((b & MENU_ACT_MAKE_DEFAULT) && g_server.current) Object_Send1(g_server.current, SUBMENU_SET_DEFAULT, focused);
  if (!(a & 1)) send(MENU_DIGITS_RESET, 0, 0);
  return 0;
}
ObjWord on_set_last_action(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  g_server.last_action = static_cast<std::uint8_t>(a);
  return 0;
}

// The step sequence (one empty entry: created and stopped at once).
ObjWord on_steps_create(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  s.step_index = 0;
  // An existing timer is kept, so creating twice does not leak one. The result 0 tells
  // on_steps_restart that no timer could be had.
  if (!s.step_timer) s.step_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 0, me());
  return s.step_timer ? 1 : 0;
}
ObjWord on_steps_stop(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  if (s.step_timer) ComMgr_TimerDelete(s.step_timer);
  s.step_timer = 0;
  return 0;
}
ObjWord on_steps_arm(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  const std::size_t i = s.step_index;
  // With the single entry in kSteps this is true at index 0 already, so each restart ends by
  // deleting the timer.
  if (i + 1 >= kSteps.size() || kSteps[i + 1].ms == 0) {
    send(MENU_STEPS_STOP);
    return 0;
  }
  const unsigned ms = i == 0 ? 0u : unsigned(kSteps[i + 1].ms - kSteps[i].ms);
  // The wait is at least one tick: 48 ms give 2 ticks and 10 ms would round down to 0 but give 1.
  const auto ticks = static_cast<std::uint16_t>(std::max(1u, ms / kStepTickMs));
  if (!ComMgr_TimerStart(s.step_timer, ticks)) s.digit_state = MENU_DIGITS_IDLE;
  return 0;
}
ObjWord on_steps_pause(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (g_server.step_timer) ComMgr_TimerStop(g_server.step_timer);
  return 0;
}
// Called for each navigation, open and digit. If no timer can be created, digit entry is given up
// as well.
ObjWord on_steps_restart(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  if (s.step_timer) send(MENU_STEPS_PAUSE);
  else if (!send(MENU_STEPS_CREATE)) {
    s.digit_state = MENU_DIGITS_IDLE;
    return 0;
  }
  s.step_index = 0;
  send(MENU_STEPS_ARM);
  return 0;
}

// Serves both timers. The handle is tested for 0 first because 0 means "no timer" in both fields
// and must not match.
ObjWord on_timer(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  if (a && a == s.step_timer) {
    const Step& st = kSteps[s.step_index];
    if (st.message) send(st.message, st.args[0], st.args[1], st.args[2]);
    ++s.step_index;
    send(MENU_STEPS_ARM);
  } else if (a && a == s.hold_timer) {
    // Deleted and zeroed before the menu is left, because exit_menu deletes the hold timer if the
    // field is still set.
    ComMgr_TimerDelete(s.hold_timer);
    s.hold_timer = 0;
    command(MENU_CMD_ROOT_EVENT);
    objui_window_input(me(), static_cast<std::uint16_t>(PANEL_INPUT_EVENT), 0, kRootFeedbackEvent, 0, 0);
    send(MENU_NAVIGATE, 0, MENU_NAV_EXIT);
  }
  return 0;
}

// --- the queue and the requests ----------------------------------------------------------------------

ObjWord on_queue_add(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  // The node takes over the payload and the reference to the sender; on_queue_run or on_dispose
  // gives them up.
  auto* node = static_cast<MenuQueueNode*>(os_mem_alloc(sizeof(MenuQueueNode)));
  if (!node) return 0;
  *node = {static_cast<std::uint16_t>(a), word_ptr<Object>(b), word_ptr<std::uint8_t>(c), nullptr};
  // Appending at the tail keeps the requests in the order of their arrival.
  MenuQueueNode** tail = &g_server.queue;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return 0;
}
// The ready flag is tested again on each round, since every request clears it. A request that
// waits for a window stops the loop, and on_opened or rows_complete starts it again.
ObjWord on_queue_run(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  while ((s.flags & MENU_FLAG_READY) && s.queue) {
    MenuQueueNode* node = s.queue;
    // Unlinked before it is handled, because handling can run the queue again and must not meet
    // the same node twice.
    s.queue = node->next;
    send(MENU_REQUEST, obj_word(node->payload), obj_word(node->sender), node->key);
    // The reference is released only now, as the request may have sent its reply to this object.
    // The payload is not freed here; on_request deals with it.
    if (node->sender) Object_Send0(node->sender, CL_RELEASE_REF);
    os_mem_free(node);
  }
  return 0;
}

// Ids travel high byte first: bytes 0x01, 0x2C make 300.
std::uint16_t id_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[2] << 8 | p[3]); }

// Answers with the request's first byte and id, followed by the status, high byte first. Without a
// sender or memory no reply is sent.
void reply(Object* sender, const std::uint8_t* p, std::uint16_t status) {
  if (!sender) return;
  std::uint8_t* m = ComMgr_AllocMessage(6);
  if (!m) return;
  m[0] = p[0];
  m[1] = MENU_REQ_REPLY;
  m[2] = p[2];
  m[3] = p[3];
  m[4] = static_cast<std::uint8_t>(status >> 8);
  m[5] = static_cast<std::uint8_t>(status & 0xFF);
  Object_Send(sender, CL_SEND_RESP, obj_word(me()), obj_word(m), 0);
}

// The bytes each request needs before it is read.
std::uint16_t needed(std::uint8_t code) {
  switch (code) {
    case MENU_REQ_SET_ACTION: return 13;
    case MENU_REQ_SET_MODE: return 5;
    case MENU_REQ_INSTALL: return MENU_INSTALL_HEADER;
    case MENU_REQ_SET_DEFAULT: return 6;
    case MENU_REQ_SET_TITLE_ID:
    case MENU_REQ_SET_TITLE_LIST: return 8;
    case MENU_REQ_OPEN_FLAGS: return 6;
    case MENU_REQ_HISTORY_POP: return 3;
    default: return 4;
  }
}

// Request 3: a value of the actions with that key that have an entry in the item's map.
void set_action(MenuItem* item, const std::uint8_t* p) {
  const std::uint8_t key = p[4], field = p[12];
  // Copied byte by byte because p + 8 need not be aligned. The value is in the machine's own byte
  // order, unlike the ids.
  std::uint32_t value = 0;
  std::memcpy(&value, p + 8, 4);
  bool changed = false;
  for (std::uint8_t j = 0; item->actions && item->actions[j]; ++j) {
    Object* a = item->actions[j];
    if (!g_tree || !menu_is(a, g_tree->static_class)) continue;
    auto* act = obj_cast<StaticAction>(a);
    if (act->base.key != key || !act->data) continue;
    MenuActionData* d = act->data;
    switch (field) {
      case 1:
      case 2:
      case 3:
        // A text reference given by value is kept beside the data and pointed at.
        if (field == 1 && p[8] == kTextRefMark) {
          std::memcpy(d->text_ref, p + 8, 4);
          d->values[0] = obj_word(d->text_ref);
        } else {
          d->values[field - 1] = value;
        }
        break;
      case 4: break;  // the content class is the tree's own
      // Fields 5 and 6 change the owner, which only dynamic actions use here; for static ones they
      // are ignored.
      case 5: if (menu_is(a, g_tree->dynamic_class)) d->owner_id = p[8]; break;
      case 6: if (menu_is(a, g_tree->dynamic_class)) d->owner_resource = p[8]; break;
      default: break;
    }
    // Set for each action that has the key and data, even if the field had no effect on it.
    changed = true;
  }
  if (changed) Object_Send(&item->head, MENUITEM_NOTIFY, 112, item->id, key);
}

// Carries out one request and settles three things at the end: the reply, the message memory and
// the ready flag. Requests cannot overlap, because the flag stays clear until then.
void client_request(std::uint8_t* p, Object* sender) {
  MenuServer& s = g_server;
  const std::uint16_t size = ComMgr_MessageSize(p);
  const std::uint8_t code = static_cast<std::uint8_t>(p[1] & 0x7F);
  const bool wants_reply = (p[1] & MENU_REQ_WANTS_REPLY) != 0;
  // Checked before the id or other fields are read. The reply uses a copy with id 0, because a
  // short message may not hold an id.
  if (size < needed(code)) {
    if (wants_reply && size >= 2) {
      const std::uint8_t copy[4] = {p[0], p[1], 0, 0};
      reply(sender, copy, MENU_STATUS_DONE | MENU_STATUS_NO_ITEM);
    }
    ComMgr_FreeMessage(p);
    ready();
    return;
  }
  const std::uint16_t id = id_at(p);
  std::uint16_t status = MENU_STATUS_DONE;
  // Set when the message itself must outlive this call.
  bool keep = false;
  // Set when the work started here ends elsewhere, so ready must not be called at the bottom; the
  // handler or rows_complete does it.
  bool busy = false;
  switch (code) {
    case MENU_REQ_SET_ACTION: {
      Object* item = find_item(id);
      if (!item) {
        status |= MENU_STATUS_NO_ITEM;
        break;
      }
      set_action(item_of(item), p);
      if (is_open() && item_of(item)->d && item_of(item)->d->status && s.current) {
        // The item is on screen: its rows are rebuilt with the new values.
        clear_rows(s.current);
        show(s.current, item_of(item)->id);
        busy = true;
      }
      break;
    }
    case MENU_REQ_OPEN_AT:
    case MENU_REQ_OPEN_FLAGS: {
      const std::uint16_t f = code == MENU_REQ_OPEN_FLAGS ? static_cast<std::uint16_t>(p[4] << 8 | p[5]) : 0;
      // Tested here so that MENU_OPEN below cannot fail: a failed open would leave busy set with
      // nobody to call ready.
      if (!find_node(id)) {
        status |= MENU_STATUS_NO_ITEM;
        break;
      }
      send(MENU_OPEN, f, id);
      busy = true;
      break;
    }
    case MENU_REQ_SET_MODE: {
      Object* item = find_item(id);
      if (!item || !item_of(item)->d) {
        status |= MENU_STATUS_NO_ITEM;
        break;
      }
      item_of(item)->d->mode = p[4];
      Object_Send(item, MENUITEM_NOTIFY, 113, id, p[4]);
      break;
    }
    case MENU_REQ_EXIT:
      send(MENU_NAVIGATE, 0, MENU_NAV_EXIT);
      busy = true;
      break;
    case MENU_REQ_BACK:
      send(MENU_NAVIGATE, 0, MENU_NAV_BACK);
      busy = true;
      break;
    case MENU_REQ_INSTALL: {
      Object* node = find_node(id);
      // find_node gives the parent for a nested sub-menu, so the node itself has to be fetched
      // from it.
      if (node && item_of(node)->id != id) node = word_ptr<Object>(Object_Send1(node, SUBMENU_FIND_ITEM, id));
      if (!node || !is_semi(node)) {
        status |= MENU_STATUS_INSTALL_NO_NODE;
        break;
      }
      const auto answer = static_cast<std::uint16_t>(Object_Send2(node, SUBMENU_INSTALL, 0, obj_word(p)));
      status |= answer;
      // Installed content is read later, for instance by rows_installed, so a successful install
      // leaves the message allocated.
      keep = answer == MENU_INSTALL_DONE;
      break;
    }
    case MENU_REQ_UNINSTALL: {
      Object* node = find_node(id);
      if (node && item_of(node)->id != id) node = word_ptr<Object>(Object_Send1(node, SUBMENU_FIND_ITEM, id));
      if (!node) {
        status |= MENU_STATUS_UNINSTALL_NO_NODE;
        break;
      }
      status |= is_sub(node) ? static_cast<std::uint16_t>(Object_Send0(node, SUBMENU_UNINSTALL)) : MENU_UNINSTALL_NOT_SEMI;
      break;
    }
    case MENU_REQ_HISTORY_POP: send(MENU_HISTORY_POP, p[2]); break;
    case MENU_REQ_SET_DEFAULT: send(MENU_SET_DEFAULT, id, static_cast<std::uint16_t>(p[4] << 8 | p[5])); break;
    case MENU_REQ_SET_TITLE_ID:
    case MENU_REQ_SET_TITLE_LIST: {
      std::uint32_t v = 0;
      std::memcpy(&v, p + 4, 4);
      Object* node = find_node(id);
      if (!node) {
        status |= MENU_STATUS_NO_ITEM;
        break;
      }
      ObjWord value = v;
      // A list is passed as a pointer. Where ObjWord is wider than four bytes and the message is
      // long enough, the whole word is read; with 8 bytes that needs a size of at least 12.
      if (code == MENU_REQ_SET_TITLE_LIST && size >= 4 + sizeof(ObjWord)) std::memcpy(&value, p + 4, sizeof(ObjWord));
      Object_Send1(node, code == MENU_REQ_SET_TITLE_ID ? SUBMENU_SET_TITLE_ID : SUBMENU_SET_TITLE_LIST, value);
      break;
    }
    case MENU_REQ_QUERY_FOCUS: {
      std::uint8_t* m = ComMgr_AllocMessage(4);
      if (m && sender) {
        const auto focused = static_cast<std::uint16_t>(send(MENU_CURRENT_ITEM));
        m[0] = p[0];
        m[1] = MENU_REQ_FOCUS_ANSWER;
        m[2] = static_cast<std::uint8_t>(focused >> 8);
        m[3] = static_cast<std::uint8_t>(focused & 0xFF);
        Object_Send(sender, CL_SEND_RESP, obj_word(me()), obj_word(m), 0);
      } else if (m) {
        ComMgr_FreeMessage(m);
      }
      break;
    }
    default: break;
  }
  // The reply copies bytes out of p and so has to come before the free.
  if (wants_reply) reply(sender, p, status);
  if (!keep) ComMgr_FreeMessage(p);
  if (!busy) ready();
}

// Acts on an event of the menu's window, with r.args as the arguments of the matching handler.
// Each branch either calls ready or passes on to a handler that takes care of it.
void window_event(const MpReply& r) {
  MenuServer& s = g_server;
  const ObjWord a1 = r.args[0], a2 = r.args[1], a3 = r.args[2];
  switch (r.value) {
    case MENU_EVENT_SELECT:
      s.last_action = 0;
      // A second argument of 2 starts the hold timer. Unless MENU_EVENT_RELEASE or leaving the
      // menu stops it first, on_timer closes the menu. An already running timer is not started
      // again.
      if (a2 == 2 && !s.hold_timer) {
        s.hold_timer = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 0, me());
        if (s.hold_timer) ComMgr_TimerStart(s.hold_timer, kHoldTicks);
      }
      send(MENU_SELECT, a1, a2, a3);
      return;
    case MENU_EVENT_NAVIGATE:
      s.last_action = 0;
      // After a typed number the first up or down only ends digit entry and does not move the
      // focus. In the other states entry is reset and the move is made.
      if ((a2 == MENU_NAV_UP || a2 == MENU_NAV_DOWN) &&
          (s.digit_state == MENU_DIGITS_ONE || s.digit_state == MENU_DIGITS_TWO)) {
        s.digit_state = MENU_DIGITS_IDLE;
        ready();
        return;
      }
      if (a2 == MENU_NAV_UP || a2 == MENU_NAV_DOWN) send(MENU_DIGITS_RESET, 0, 0);
      send(MENU_NAVIGATE, a1, a2, a3);
      return;
    case MENU_EVENT_DIGIT:
      s.last_action = 0;
      send(MENU_DIGIT, a1, a2, a3);
      return;
    case MENU_EVENT_OPEN:
    case MENU_EVENT_OPEN_2:
      s.last_action = 0;
      if (!send(MENU_OPEN, a1, a2, a3)) ready();
      return;
    case MENU_EVENT_SELECT_KEY:
      ready();
      send(MENU_DIGITS_RESET, 0, 0);
      return;
    case MENU_EVENT_RELEASE:
      if (s.hold_timer) ComMgr_TimerDelete(s.hold_timer);
      s.hold_timer = 0;
      ready();
      return;
    case MENU_EVENT_HASH:
      // Leaves the menu only outside digit entry; during entry the key is ignored.
      if (s.digit_state == MENU_DIGITS_IDLE) {
        post_left_event();
        send(MENU_NAVIGATE, 0, MENU_NAV_EXIT);
        return;
      }
      [[fallthrough]];
    default:
      s.last_action = 0;
      ready();
      return;
  }
}

// Clears the ready flag first, so that nothing else is taken from the queue until this piece of
// work sets it again. The key separates window events from client requests.
ObjWord on_request(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  g_server.flags = static_cast<std::uint8_t>(g_server.flags & ~MENU_FLAG_READY);
  auto* p = word_ptr<std::uint8_t>(a);
  if (static_cast<std::uint16_t>(c) == kWindowEventKey) {
    MpReply r{};
    const bool sized = MessageParser_ReadReply(p, &r);
    // The fields have been read into r by now, so the message can go before the event is handled.
    ComMgr_FreeMessage(p);
    if (sized) window_event(r);
    else ready();
    return 0;
  }
  client_request(p, word_ptr<Object>(b));
  return 0;
}

// 196 and 200 are left out; on_recv hands them, like other values, to the superclass.
bool queued_window_event(std::uint16_t e) { return (e >= 191 && e <= 195) || (e >= 197 && e <= 199) || e == 201; }

// The high byte of the key is the resource and the low byte the code. Selected window events and
// client requests are queued; two internal codes are handled at once, since they move on work for
// which the queue is waiting.
ObjWord on_recv(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  const auto key = static_cast<std::uint16_t>(c);
  auto* p = word_ptr<std::uint8_t>(b);
  // A queued request may be handled much later, so a counted reference keeps the sender alive
  // until then.
  auto keep_sender = [&] { return a ? word_ptr<Object>(Object_Send0(word_ptr<Object>(a), CL_GET_REF)) : nullptr; };
  if ((key >> 8) != MENU_SERVER_RESOURCE) {
    MpReply r{};
    // The key is compared first, so the payload is only read as a window reply when it is one.
    if (key == kWindowEventKey && MessageParser_ReadReply(p, &r) && queued_window_event(r.value)) {
      send(MENU_QUEUE_ADD, key, obj_word(keep_sender()), b);
      send(MENU_QUEUE_RUN);
      return 0;
    }
    return Object_SendSuper(&MenuServer_Class, self, id, a, b, c);
  }
  const std::uint8_t code = key & 0xFF;
  if (code == MENU_REQ_CONTINUE) {
    constexpr std::size_t W = sizeof(ObjWord);
    // Bytes 2 and 3 hold the focus, then comes a full ObjWord and two more bytes: 14 in all with
    // an 8-byte word. The word may be unaligned, hence the copy.
    if (p && ComMgr_MessageSize(p) >= 6 + W) {
      ObjWord w = 0;
      std::memcpy(&w, p + 4, W);
      const MenuShowRecord rec{word_ptr<Object>(w), static_cast<std::uint16_t>(p[2] << 8 | p[3]), p[4 + W], p[5 + W]};
      // Rows of a sub-menu that is no longer current are not built.
      if (rec.submenu && rec.submenu == g_server.current) Object_Send1(rec.submenu, SUBMENU_SHOW, obj_word(&rec));
    }
    ComMgr_FreeMessage(p);
    return 0;
  }
  if (code == MENU_REQ_DONE) {
    ComMgr_FreeMessage(p);
    ready();
    send(MENU_QUEUE_RUN);
    return 0;
  }
  // Two bytes are the least client_request reads before it checks the length for the code.
  if (!p || ComMgr_MessageSize(p) < 2) {
    ComMgr_FreeMessage(p);
    return 0;
  }
  send(MENU_QUEUE_ADD, key, obj_word(keep_sender()), b);
  send(MENU_QUEUE_RUN);
  return 0;
}

// --- the window's replies ---------------------------------------------------------------------------

ObjWord on_phase(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Only phase 0 starts the server: the idle window is opened, and the posted message lets
  // requests that came earlier run.
  if (a != 0) return 0;
  MenuServer& s = g_server;
  s.flags = MENU_FLAG_READY;
  open_window(kIdleStyle);
  menu_post_self({0, MENU_REQ_DONE});
  return 0;
}

ObjWord on_opened(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  // Being back at the idle window ends a menu session, so digit entry and history start afresh and
  // waiting requests may run. For a menu window the ready flag waits until the rows are complete.
  if (s.window_style == kIdleStyle) {
    s.digit_state = MENU_DIGITS_IDLE;
    s.history.fill(0);
    ready();
    send(MENU_QUEUE_RUN);
  } else if (s.current) {
    clear_rows(nullptr);
    show(s.current, s.focus);
  }
  return 0;
}

ObjWord on_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  switch (a) {
    // Clears the open flag together with ready, so queued requests wait until the flag is set
    // again.
    case 1: s.flags = 0; break;
    case MENU_EVENT_SOFT_KEY:
      if (!is_open()) {
        s.digit_state = MENU_DIGITS_SOFT_KEY;
        if (g_server.roots && g_server.roots[0]) send(MENU_OPEN, 0, item_of(g_server.roots[0])->id);
        // Set a second time because on_open restarts the steps, and a failed timer there puts the
        // state back to idle.
        s.digit_state = MENU_DIGITS_SOFT_KEY;
      }
      break;
    case MENU_CMD_FINISHED: rows_complete(); break;
    default: break;
  }
  return 0;
}

ObjWord on_closed(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  MenuServer& s = g_server;
  // Zeroed before the next window is opened, since a handle of 0 is how the other methods see that
  // nothing is on screen.
  s.app.handle = 0;
  if (!is_open()) open_window(kIdleStyle);
  else if (s.current) open_window(style_of(s.current));
  return 0;
}

// Puts every field in its starting state before the superclass gets the message. The roots are
// copied here, so a tree set later is not picked up by the running server.
ObjWord on_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  MenuServer& s = *self_of(self);
  s.current = nullptr;
  s.queue = nullptr;
  s.path.fill(0);
  s.levels.fill(0);
  s.history.fill(0);
  s.step_timer = s.hold_timer = 0;
  s.step_index = 0;
  s.digit_state = MENU_DIGITS_IDLE;
  s.digit_value = 0;
  s.flags = 0;
  s.focus = 0;
  s.position = s.visible = 0;
  s.held_digit = kNoHeldDigit;
  s.last_action = 0;
  s.open_flags = kNoOpenFlags;
  s.window_style = kIdleStyle;
  // Runs before the roots and notifications are read, so it can still fill them in.
  if (g_tree && g_tree->start_up) g_tree->start_up();
  s.roots = g_tree ? g_tree->roots : nullptr;
  s.notifications = g_tree ? g_tree->notifications : nullptr;
  return Object_SendSuper(&MenuServer_Class, self, id, a, b, c);
}

// These requests never reached on_request, so their payloads and sender references are released
// here. The superclass comes last, when nothing of this class is left to free.
ObjWord on_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  MenuServer& s = *self_of(self);
  while (MenuQueueNode* n = s.queue) {
    s.queue = n->next;
    if (n->sender) Object_Send0(n->sender, CL_RELEASE_REF);
    ComMgr_FreeMessage(n->payload);
    os_mem_free(n);
  }
  if (s.step_timer) ComMgr_TimerDelete(s.step_timer);
  if (s.hold_timer) ComMgr_TimerDelete(s.hold_timer);
  s.step_timer = s.hold_timer = 0;
  return Object_SendSuper(&MenuServer_Class, self, id, a, b, c);
}

// A handler is reached only through its entry here. The closing null entry is not included in the
// count given to the class descriptor.
constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, on_init},
    {OBJ_DISPOSE, on_dispose},
    {CL_RECV_MESSAGE, on_recv},
    {CL_PHASE_CHANGE, on_phase},
    {PANELAPP_OPENED, on_opened},
    {PANELAPP_EVENT, on_event},
    {PANELAPP_CLOSED, on_closed},
    {TIMER_EXPIRED, on_timer},
    {MENU_NOTIFY_SERVER, on_notify_server},
    {MENU_ITEM_EVENT, on_item_event},
    {MENU_NAVIGATE, on_navigate},
    {MENU_SELECT, on_select},
    {MENU_OPEN, on_open},
    {MENU_DIGIT, on_digit},
    {MENU_SET_POSITION, on_set_position},
    {MENU_HISTORY_POP, on_history_pop},
    {MENU_HISTORY_PUSH, on_history_push},
    {MENU_STEPS_CREATE, on_steps_create},
    {MENU_STEPS_STOP, on_steps_stop},
    {MENU_STEPS_ARM, on_steps_arm},
    {MENU_STEPS_PAUSE, on_steps_pause},
    {MENU_STEPS_RESTART, on_steps_restart},
    {MENU_DIGIT_VALUE, on_digit_value},
    {MENU_DIGITS_RESET, on_digits_reset},
    {MENU_NOP, Object_Nop},
    {MENU_DIGITS_CANCEL, on_digits_cancel},
    {MENU_LEVEL_PUSH, on_level_push},
    {MENU_LEVEL_POP, on_level_pop},
    {MENU_LEVELS_REBUILD, on_levels_rebuild},
    {MENU_CURRENT_ITEM, on_current_item},
    {MENU_QUEUE_RUN, on_queue_run},
    {MENU_QUEUE_ADD, on_queue_add},
    {MENU_REQUEST, on_request},
    {MENU_SET_DEFAULT, on_set_default},
    {MENU_AFTER_ACTION, on_after_action},
    {MENU_SET_LAST_ACTION, on_set_last_action},
    {0, nullptr},
};

// The idle window: the soft key that opens the menu. It is bound to no key and shows no text:
// the handset's idle screen owns the idle keys and the soft-key labels, so a key reaches one
// owner only; the menu opens through the requests of resource 24.
ScreenRecord g_idle_children[1];
// Holds only the address of the children, so menu_server_create must fill the array before the
// window is opened.
const PanelDescription kIdleScreen = {g_idle_children, nullptr, nullptr};

}  // namespace

const ClassDescriptor MenuServer_Class = {&MenuServer_Class, &PanelApp_Class, kMap,
                                          static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(MenuServer),
                                          "MenuServer"};

// Call this before menu_server_create; on_init reads the start-up function, roots and
// notifications from the tree.
void menu_server_set_tree(const MenuTree* tree) { g_tree = tree; }
const MenuTree* menu_server_tree() { return g_tree; }
MenuServer* menu_server() { return &g_server; }
// Null until menu_server_create has set the class, so a caller can tell whether the server exists.
Object* menu_server_object() { return g_server.app.cl.head.cls ? &g_server.app.cl.head : nullptr; }
const PanelDescription* menu_server_idle_screen() { return &kIdleScreen; }

// Resets the global server and registers it; 0 as object id or resource selects the default. The
// result is that of the registration.
int menu_server_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_idle_children[0] = softbutton_record(1, 13 | SCREEN_RECORD_LAST, nullptr, 0, nullptr);
  g_server = MenuServer{};
  // The class must be set before the first message, since it leads to the message map.
  g_server.app.cl.head.cls = &MenuServer_Class;
  Object_Send(&g_server.app.cl.head, OBJ_INIT, obj_word(&g_server), 0, 0);
  return ComMgr_RegisterObject(&g_server.app.cl.head, object_id ? object_id : MENU_SERVER_OBJECT_ID,
                               resource ? resource : MENU_SERVER_RESOURCE);
}

// Sends a copy of the bytes to another object, so callers may pass arrays from their own stack.
// Resource 0 means that there is no receiver.
void menu_indicate(std::uint8_t resource, std::uint8_t object_id, const std::uint8_t* bytes, std::uint16_t size) {
  if (!resource) return;
  std::uint8_t* m = ComMgr_AllocMessage(size);
  if (!m) return;
  std::memcpy(m, bytes, size);
  CLProxy proxy = cl_proxy(&CLProxyMenu_Class, resource, object_id, 0, com_own_device());
  Object_Send(&proxy.head, CL_SEND_RESP, obj_word(me()), obj_word(m), 0);
}

// The message comes back through on_recv. With MENU_REQ_DONE as the second byte it sets ready and
// runs the queue; if no memory is available, nothing is sent.
void menu_post_self(std::initializer_list<std::uint8_t> bytes) {
  auto* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
  if (!m) return;
  std::memcpy(m, bytes.begin(), bytes.size());
  Object_Send(me(), CL_SEND_REQ, obj_word(me()), obj_word(m), 0);
}
