/*
 * Runs text entry as a small state machine over two windows: a watch window that waits for a first
 * key, and an entry window that edits the text. Static tables describe both windows and turn key,
 * timer and widget events into messages for widgets and into owner events, which arrive at
 * on_event. To change window, a handler sets the new state first and then closes the current
 * window; on_closed reads that state to pick what opens next. Results and key events go out to the
 * registered clients, and menu requests are posted to the menu server. The state lives in the
 * single static g_editor, and editor_create has to run before a window opens, because it fills in
 * the labels and the watch window's child records.
 */
#include "objui/services/editor_app.h"

#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "objui/edit/ve_widget.h"
#include "objui/layouts/layouts.h"
#include "objui/services/menu_server.h"
#include "objui/widgets/display_widgets.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/key_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/timer_widget.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

// An action list has no stored length: the action carrying kLast ends it, so exactly the final
// action of each list needs the flag. kArgs hands the triggering event's own arguments on in place
// of the fixed ones.
constexpr std::uint32_t kLast = ACT_LAST;
constexpr std::uint32_t kArgs = ACT_EVENT_ARGS;
constexpr std::uint16_t kRootToneOff = 15;
constexpr std::uint16_t kCodeEntryDone = 5, kCodeEdit = 6, kCodeSetText = 103, kCodeCleared = 48;
constexpr std::uint16_t kCodeMmi1611 = 0x8057, kCodeMmi = 0x8058;
constexpr std::uint16_t kCodeLayout = 0x1D, kEntryCreatedEvent = 10;
constexpr std::uint16_t kLeftText = 1506, kRightText = 1480;
constexpr std::uint16_t kEventWatchMmi = 115, kEventUp = 116, kEventDown = 117;
constexpr std::uint16_t kEditSetText = 101, kEditClear = 102, kEditChange = 103;
constexpr std::uint8_t kMenuOpenAt = 4, kMenuExit = 6, kMenuTitleList = 18;
constexpr std::uint16_t kMenuEntryItem = 0x0310, kMenuTitleItem = 0x030F, kMenuWatchItem = 24;
constexpr std::uint16_t kPropSoundChar = 0xC034;
constexpr std::uint32_t kWatchZoneSet = 70;

// Ids need to be unique only inside one window or panel, which is why 1 is the detector, the
// editing panel and the editor widget in turn. An action's target is looked up among the children
// of the panel whose key table holds it.
enum : std::uint8_t {
  W_DETECTOR = 1, W_SOFT = 2, W_SOUND = 3, W_TIMER = 4,  // the watch window
  W_EDIT = 1, W_LEFT = 2, W_RIGHT = 3, W_ENTRY_SOUND = 11, W_ENTRY_TIMER = 12,  // the entry window
  W_VE = 1, W_TEXT_PANEL = 3,  // inside the editing panel
};

EditorApp g_editor;

EditorApp* self_of(Object* o) { return obj_cast<EditorApp>(o); }
Object* me() { return &g_editor.app.cl.head; }

// --- the watch window ---------------------------------------------------------------------------

constexpr PanelAction owner(std::uint16_t event, std::uint32_t flags = kLast, ObjWord a1 = 0) {
  // The default flags make this a complete one-action list. When another action follows, flags
  // without kLast must be passed, as kRightDown does with 0. The a1 value arrives in on_event as
  // b.
  return {ACT_OWNER, event, flags, a1, 0, 0};
}
constexpr PanelAction to(std::uint16_t target, std::uint32_t message, std::uint32_t flags, ObjWord a1 = 0, ObjWord a2 = 0) {
  return {target, static_cast<std::uint16_t>(message), flags, a1, a2, 0};
}

constexpr PanelAction kSelect[] = {owner(EDITOR_EVENT_SELECT)};
// The detected key travels as the event's first argument and becomes first_key in on_event, to be
// replayed once the entry window is open.
constexpr PanelAction kDetected[] = {owner(EDITOR_EVENT_DETECTED, ACT_EVENT_A1), {ACT_ROOT_EVENT, kRootToneOff, kLast, 0, 0, 0}};
constexpr PanelAction kSoft[] = {owner(EDITOR_EVENT_SOFT_BUTTON)};
constexpr PanelAction kUp[] = {owner(kEventDown)};
constexpr PanelAction kDown[] = {owner(kEventUp)};
constexpr PanelAction kWatchRelease[] = {owner(EDITOR_EVENT_KEY_UP, kArgs), to(W_SOUND, SOUND_STOP, 0),
                                         {ACT_CONSUME, 0, kLast, 0, 0, 0}};
// The press and the timer work as a pair: the press arms right_pending and starts the 500 count,
// kRightUp stops it, and kRightHeld fires if the count runs out first. on_event then tells a short
// press from a held one by the flag alone.
constexpr PanelAction kRightDown[] = {owner(EDITOR_EVENT_RIGHT_DOWN, 0), to(W_TIMER, TIMER_START, kLast)};
constexpr PanelAction kRightUp[] = {owner(EDITOR_EVENT_RIGHT_UP, 0), to(W_TIMER, TIMER_STOP, kLast)};
constexpr PanelAction kRightHeld[] = {owner(EDITOR_EVENT_RIGHT_HELD)};
constexpr PanelAction kWatchMmi[] = {{ACT_OWNER_ALWAYS, kEventWatchMmi, kArgs, 0, 0, 0}, {ACT_OFFER_KEY, 0, kArgs | kLast, 0, 0, 0}};

#define RELEASE(k, list) {static_cast<std::uint16_t>(PANEL_KEY_UP | (k)), PANEL_SUB_HANDSET, list}
// Presses of keys 1 to 12 are absent here because the detector reports them through KEY_REPORT;
// their releases still need entries so that clients hear of them and the sound stops.
// KEY_ENTRY_LAST on the final entry ends the table, so new entries go above it.
constexpr PanelKeyEntry kWatchKeys[] = {
    {PANEL_KEY_DOWN | 14, PANEL_SUB_HANDSET, kSelect},
    {KEY_REPORT, W_DETECTOR, kDetected},
    {SOFTBUTTON_PRESSED, W_SOFT, kSoft},
    {PANEL_KEY_DOWN | 24, PANEL_SUB_HANDSET, kDown},
    {PANEL_KEY_DOWN | 23, PANEL_SUB_HANDSET, kUp},
    RELEASE(1, kWatchRelease), RELEASE(2, kWatchRelease), RELEASE(3, kWatchRelease), RELEASE(4, kWatchRelease),
    RELEASE(5, kWatchRelease), RELEASE(6, kWatchRelease), RELEASE(7, kWatchRelease), RELEASE(8, kWatchRelease),
    RELEASE(9, kWatchRelease), RELEASE(10, kWatchRelease), RELEASE(11, kWatchRelease), RELEASE(12, kWatchRelease),
    {PANEL_KEY_DOWN | 26, PANEL_SUB_HANDSET, kRightDown},
    {PANEL_KEY_UP | 26, PANEL_SUB_HANDSET, kRightUp},
    {TIMER_EVENT_FIRST, W_TIMER, kRightHeld},
    {kCodeMmi, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kWatchMmi},
};

// The detector takes the digit, star and hash keys; the others are the key table's.
constexpr KeyListEntry kDetectorKeys[] = {
    {KEY_ANY, 1, 0, 1, 1}, {13, 0, 0, 0, 0}, {14, 0, 0, 0, 0}, {15, 0, 0, 0, 0}, {16, 0, 0, 0, 0}, {17, 0, 0, 0, 0},
    {23, 0, 0, 0, 0},      {24, 0, 0, 0, 0}, {25, 0, 0, 0, 0}, {26, 0, 0, 0, 0}, {33, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
};
// The first word of a property list is its length in words, itself included: 4 here for three
// packed properties. A packed property holds its value in the same word, while a wide one takes
// the next word, so the timer list below is 3 long with a single property.
const PropWord kWatchSound[] = {4, prop_packed(PROP_SOUND_TONE, 64), prop_packed(0xC032, 0), prop_packed(kPropSoundChar, 0)};
const PropWord kWatchTimer[] = {3, prop_wide(PROP_TIMER_FIRST), 500};
const SoftButtonFont kSoftFont = {"small", "bold", 0, 5};
// Left empty here and filled by build_screens, since the soft button's record and its text are
// obtained at run time. kWatch keeps only the address, so it sees the records once they are
// written.
ScreenRecord g_watch_children[4];
// Shared by the watch window and the editing panel inside the entry window; a change to it moves
// both.
const LayoutDescriptor kWatchLayout = {nullptr, kWatchZoneSet};
const PanelDescription kWatch = {g_watch_children, kWatchKeys, &kWatchLayout};

// --- the entry window -----------------------------------------------------------------------------

#define CHAR_KEY(k, ch)                                                                                     \
  constexpr PanelAction kChar##k[] = {{ACT_ROOT_EVENT, kRootToneOff, 0, 0, 0, 0},                          \
                                      owner(EDITOR_EVENT_KEY_CHAR, 0, ch),                                   \
                                      to(W_ENTRY_SOUND, WIDGET_SET_PROPERTY, 0, kPropSoundChar, ch),         \
                                      to(W_ENTRY_SOUND, SOUND_PLAY, 0),                                      \
                                      {ACT_OFFER_KEY, 0, kArgs, 0, 0, 0},                                    \
                                      {ACT_CONSUME, 0, kLast, 0, 0, 0}};
// Keys 1 to 9 give the characters 1 to 9, and 10, 11 and 12 give 0, # and *. Within each list the
// sound widget gets its character before SOUND_PLAY, otherwise it would play with the character of
// the previous key.
CHAR_KEY(1, 0x31) CHAR_KEY(2, 0x32) CHAR_KEY(3, 0x33) CHAR_KEY(4, 0x34) CHAR_KEY(5, 0x35) CHAR_KEY(6, 0x36)
CHAR_KEY(7, 0x37) CHAR_KEY(8, 0x38) CHAR_KEY(9, 0x39) CHAR_KEY(10, 0x30) CHAR_KEY(11, 0x23) CHAR_KEY(12, 0x2A)
#undef CHAR_KEY
constexpr PanelAction kEntryRelease[] = {owner(EDITOR_EVENT_KEY_UP, kArgs), to(W_ENTRY_SOUND, SOUND_STOP, 0),
                                         {ACT_OFFER_KEY, 0, kArgs, 0, 0, 0}, {ACT_NOT_CONSUMED, 0, kLast, 0, 0, 0}};
constexpr PanelAction kOptionsDown[] = {owner(EDITOR_EVENT_OPTIONS, 0), to(W_ENTRY_TIMER, TIMER_START, kLast)};
constexpr PanelAction kOptionsUp[] = {to(W_ENTRY_TIMER, TIMER_STOP, 0), {ACT_NOT_CONSUMED, 0, kLast, 0, 0, 0}};
constexpr PanelAction kOptionsHeld[] = {owner(EDITOR_EVENT_OPTIONS_HELD)};
constexpr PanelAction kDone[] = {owner(EDITOR_EVENT_FINISHED, kArgs)};
constexpr PanelAction kEdit[] = {to(W_EDIT, kEditChange, kArgs | kLast)};
constexpr PanelAction kSetText[] = {to(W_EDIT, kEditSetText, kArgs | kLast)};
constexpr PanelAction kCleared[] = {owner(EDITOR_EVENT_CLEARED)};
// The clear command, key 15 and code 0x8057 share this list. The clearing takes two hops: this
// window passes kEditClear to the editing panel, whose own table turns it into VE_CLEAR for the
// editor widget.
constexpr PanelAction kClear[] = {to(W_EDIT, kEditClear, kArgs), {ACT_NOT_CONSUMED, 0, kLast, 0, 0, 0}};
// The window's container shows the editor screen's zone set while the window stands: the
// screen passes its layout on with code 29, and the container goes back to none at closing.
const LayoutDescriptor kNoZoneSet = {&ZoneLayout_Class, 0};
constexpr PanelAction kCreated[] = {{ACT_PARENT_EVENT, kEntryCreatedEvent, kLast, 0, 0, 0}};
const PanelAction kClosing[] = {
    {ACT_PARENT_CALL, PANEL_SET_LAYOUT, kLast, obj_word(&ZoneLayout_Class), obj_word(&kNoZoneSet), 0}};
constexpr PanelAction kTakeLayout[] = {{ACT_PARENT_CALL, PANEL_SET_LAYOUT, ACT_EVENT_A1 | ACT_EVENT_A2 | kLast, 0, 0, 0}};
constexpr PanelAction kLeftOff[] = {to(W_LEFT, WIDGET_SET_PROPERTY, 0, PROP_TEXT, 0), to(W_LEFT, WIDGET_INVALIDATE, kLast, 1)};
// Not const, unlike its counterpart above, because build_screens writes the label into a2 of the
// first action. Both lists set the property before invalidating, so that the redraw uses the new
// text.
PanelAction g_left_on[] = {to(W_LEFT, WIDGET_SET_PROPERTY, 0, PROP_TEXT, 0), to(W_LEFT, WIDGET_INVALIDATE, kLast, 1)};

#define DOWN(k) {static_cast<std::uint16_t>(PANEL_KEY_DOWN | (k)), PANEL_SUB_HANDSET, kChar##k}
// The DOWN entries serve real presses and also the replayed first key from on_opened, so the first
// character takes the same path as later ones.
const PanelKeyEntry kEntryKeys[] = {
    DOWN(1), DOWN(2), DOWN(3), DOWN(4), DOWN(5), DOWN(6), DOWN(7), DOWN(8), DOWN(9), DOWN(10), DOWN(11), DOWN(12),
    RELEASE(1, kEntryRelease), RELEASE(2, kEntryRelease), RELEASE(3, kEntryRelease), RELEASE(4, kEntryRelease),
    RELEASE(5, kEntryRelease), RELEASE(6, kEntryRelease), RELEASE(7, kEntryRelease), RELEASE(8, kEntryRelease),
    RELEASE(9, kEntryRelease), RELEASE(10, kEntryRelease), RELEASE(11, kEntryRelease), RELEASE(12, kEntryRelease),
    {PANEL_KEY_DOWN | 25, PANEL_SUB_HANDSET, kOptionsDown},
    {PANEL_KEY_UP | 25, PANEL_SUB_HANDSET, kOptionsUp},
    {TIMER_EVENT_FIRST, W_ENTRY_TIMER, kOptionsHeld},
    {kCodeEntryDone, PANEL_SUB_HANDSET, kDone},
    {kCodeEdit, PANEL_SUB_HANDSET, kEdit},
    {kCodeSetText, PANEL_SUB_HANDSET, kSetText},
    {kCodeCleared, PANEL_SUB_HANDSET, kCleared},
    {PANEL_EVENT_CREATED, PANEL_SUB_HANDSET, kCreated},
    {PANEL_EVENT_DISPOSING, PANEL_SUB_HANDSET, kClosing},
    {kCodeLayout, PANEL_SUB_HANDSET, kTakeLayout},
    {EDITOR_CMD_CLEAR, PANEL_SUB_COMMAND, kClear},
    {PANEL_KEY_DOWN | 15, PANEL_SUB_HANDSET, kClear},
    {kCodeMmi1611, PANEL_SUB_HANDSET, kClear},
    {EDITOR_CMD_LEFT_OFF, PANEL_SUB_COMMAND, kLeftOff},
    {EDITOR_CMD_LEFT_ON, PANEL_SUB_COMMAND | KEY_ENTRY_LAST, g_left_on},
};
#undef DOWN
#undef RELEASE

// The editing panel: the editor widget takes the text, its changes and the clearing.
constexpr PanelAction kVeSet[] = {to(W_VE, VE_SET_TEXT, ACT_EVENT_A1 | kLast)};
constexpr PanelAction kVeClear[] = {to(W_VE, VE_CLEAR, kLast)};
constexpr PanelKeyEntry kEditKeys[] = {
    {kEditSetText, PANEL_SUB_HANDSET, kVeSet},
    {kEditChange, PANEL_SUB_HANDSET, kVeSet},
    {kEditClear, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kVeClear},
};
// EDITOR_TEXT_CHARS also limits the editor widget below and the copies in on_set_text and
// on_event; these have to stay in step or text would be cut on its way between them.
const PropWord kEditProps[] = {4, prop_packed(0xC035, 1), prop_packed(0xC036, EDITOR_TEXT_CHARS), prop_packed(0xC039, 0)};
const PropWord kNoProps[] = {1};
const ScreenRecord kTextPanelChildren[] = {{1, &TextWidget_Class.base, 12 | SCREEN_RECORD_LAST, kNoProps, nullptr, 0}};
const PanelDescription kTextPanel = {kTextPanelChildren, nullptr, nullptr};
const ScreenRecord kEditChildren[] = {
    {W_VE, &VEWidget_Class.base, 0, kNoProps, nullptr, EDITOR_TEXT_CHARS},  // the length limit
    {W_TEXT_PANEL, &Panel_Class.base, SCREEN_RECORD_LAST, kNoProps, &kTextPanel, 0}};
const PanelDescription kEditPanel = {kEditChildren, kEditKeys, &kWatchLayout};
const PropWord kEntrySound[] = {4, prop_packed(PROP_SOUND_TONE, 64), prop_packed(0xC032, 0), prop_packed(kPropSoundChar, 0)};
const PropWord kEntryTimer[] = {3, prop_wide(PROP_TIMER_FIRST), 800};
// Word 2 is the value slot of the wide text property. build_screens fills it, so its index depends
// on this layout.
PropWord g_left_props[3] = {3, prop_wide(PROP_TEXT), 0};
PropWord g_right_props[3] = {3, prop_wide(PROP_TEXT), 0};
const ScreenRecord kEntryChildren[] = {
    {W_EDIT, &Panel_Class.base, 0, kEditProps, &kEditPanel, 0},
    {W_ENTRY_SOUND, &SoundWidget_Class.base, 0, kEntrySound, nullptr, 0},
    {W_LEFT, &ButtonWidget_Class.base, 13, g_left_props, nullptr, 0},
    {W_RIGHT, &ButtonWidget_Class.base, 14, g_right_props, nullptr, 0},
    {W_ENTRY_TIMER, &TimerWidget_Class.base, SCREEN_RECORD_LAST, kEntryTimer, nullptr, 0}};
const PanelDescription kEntry = {kEntryChildren, kEntryKeys, nullptr};

// --- the application ----------------------------------------------------------------------------

std::size_t text_length(const EditorApp& e) {
  // Falls back to the size of the whole array when no zero is found, so the search stays inside
  // the buffer.
  return static_cast<std::size_t>(std::find(e.text.begin(), e.text.end(), 0) - e.text.begin());
}

// Clients are called in the order they were added, and their return values are ignored.
void to_clients(EditorApp& e, std::uint32_t message, ObjWord a, ObjWord b) {
  for (std::uint8_t i = 0; i < e.client_count; ++i)
    if (e.clients[i]) Object_Send(e.clients[i], message, a, b, 0);
}

// Builds one menu message: the head bytes, followed by the pointer itself if one is given, not by
// what it points to. The pointed-to data must therefore outlive the call, as the text in the
// static g_editor does. If no message can be allocated, the request is dropped without a report.
void post_menu(std::initializer_list<std::uint8_t> head, const void* pointer = nullptr) {
  const std::size_t size = head.size() + (pointer ? sizeof(ObjWord) : 0);
  std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(size));
  if (!m) return;
  std::memcpy(m, head.begin(), head.size());
  if (pointer) {
    const ObjWord w = obj_word(pointer);
    // Copied bytewise because the word starts right after the head, at an offset that need not
    // suit its alignment.
    std::memcpy(m + head.size(), &w, sizeof w);
  }
  ComMgr_PostToResource(MENU_SERVER_RESOURCE, me(), m);
}

void open_window(EditorApp& e, ObjWord target) {
  // The target is kept in 8 bits, so target numbers must stay below 256. Any target other than
  // EDITOR_WATCH_TARGET opens the entry screen.
  e.window = static_cast<std::uint8_t>(target);
  Object_Send(me(), PANELAPP_OPEN, obj_word(target == EDITOR_WATCH_TARGET ? &kWatch : &kEntry), 0, target);
}
// With no window handle there is nothing to close, so PANELAPP_CLOSED is sent directly. Either way
// on_closed makes the transition, which is why callers must set e.state beforehand.
void close_window(EditorApp& e) {
  if (e.app.handle) Object_Send0(me(), PANELAPP_CLOSE);
  else Object_Send0(me(), PANELAPP_CLOSED);
}

// The base class initialises first, so the values set here are the ones that stand.
ObjWord on_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&EditorApp_Class, self, id, a, b, c);
  EditorApp& e = *self_of(self);
  e.clients.fill(nullptr);
  e.text.fill(0);
  e.first_key = 0;
  e.state = EDITOR_IDLE;
  e.client_count = 0;
  e.started = 0;
  e.right_pending = 0;
  e.window = 0;
  return obj_word(self);
}

// Only phase 1 matters. If text is already stored, no watch window is opened; the left button is
// switched on instead, which on_opened had switched off while started was 0.
ObjWord on_phase(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  if (a != 1) return 0;
  e.state = EDITOR_WAITING;
  e.first_key = 0;
  e.started = 1;
  if (e.text[0]) Object_Send1(self, PANELAPP_COMMAND, EDITOR_CMD_LEFT_ON);
  else open_window(e, EDITOR_WATCH_TARGET);
  return 0;
}

// Returns 1 when the client was taken and 0 when the table is full. Duplicates are not filtered:
// an object added twice gets each message twice.
ObjWord on_add(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  if (e.client_count >= EDITOR_CLIENTS) {
    EsimTrace("EditorApp: client refused, all %zu taken\n", EDITOR_CLIENTS);
    return 0;
  }
  e.clients[e.client_count++] = word_ptr<Object>(a);
  return 1;
}

// Closes the gaps while keeping the order, and drops every entry of the object. Removing A from A,
// B, A leaves B with a count of 1, and slots 1 and 2 become null. An unknown object changes
// nothing.
ObjWord on_remove(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  std::uint8_t kept = 0;
  for (std::uint8_t i = 0; i < e.client_count; ++i)
    if (e.clients[i] != word_ptr<Object>(a)) e.clients[kept++] = e.clients[i];
  for (std::uint8_t i = kept; i < e.client_count; ++i) e.clients[i] = nullptr;
  e.client_count = kept;
  return 0;
}

// Text beyond EDITOR_TEXT_CHARS is cut, and a null pointer leaves the text empty. The source must
// not be e.text itself, which is zeroed before the copy. What follows depends on the state:
// waiting swaps the watch window for the entry window, entry updates the open window, and idle
// merely stores the text for a later start.
ObjWord on_set_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  EditorApp& e = *self_of(self);
  if (a != 0) return 0;
  const auto* t = word_ptr<const std::uint16_t>(b);
  e.text.fill(0);
  for (std::size_t i = 0; t && i < EDITOR_TEXT_CHARS && t[i]; ++i) e.text[i] = t[i];
  if (e.state == EDITOR_WAITING) {
    e.state = EDITOR_ENTRY;
    e.first_key = 0;
    close_window(e);
  } else if (e.state == EDITOR_ENTRY) {
    Object_Send2(self, PANELAPP_COMMAND, EDITOR_CMD_TEXT, obj_word(e.text.data()));
  }
  return 0;
}

// c is the room in the output buffer including the terminator, and the result is the number of
// characters without it. With c = 4 and six characters stored, three are copied, out[3] is set to
// 0 and 3 is returned. The c == 0 test also keeps c - 1 from wrapping round.
ObjWord on_get_text(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  const EditorApp& e = *self_of(self);
  auto* out = word_ptr<std::uint16_t>(b);
  if (a != 0 || !out || c == 0) return 0;
  const std::size_t n = std::min<std::size_t>(text_length(e), c - 1);
  std::copy_n(e.text.begin(), n, out);
  out[n] = 0;
  return n;
}

// Empties the text but leaves the state and the window as they are and tells no client, unlike
// EDITOR_EVENT_CLEARED.
ObjWord on_clear(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  if (a != 0) return 0;
  e.text.fill(0);
  if (e.state == EDITOR_ENTRY) Object_Send1(self, PANELAPP_COMMAND, EDITOR_CMD_CLEAR);
  return 0;
}

// Ignored unless idle, so it cannot disturb a window in use. A key of 0 means there is none to
// replay, and on_opened then sends the stored text instead.
ObjWord on_start(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  if (e.state != EDITOR_IDLE) return 0;
  e.state = EDITOR_ENTRY;
  e.first_key = static_cast<std::uint16_t>(a);
  open_window(e, EDITOR_ENTRY_TARGET);
  return 0;
}

// A nonzero b is a message whose ownership passes to this handler; the sender must not touch it
// afterwards.
ObjWord on_release(Object* self, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  EditorApp& e = *self_of(self);
  post_menu({0, kMenuExit});
  if (b) ComMgr_FreeMessage(word_ptr<std::uint8_t>(b));
  e.text.fill(0);
  return 0;
}

// The watch window needs nothing further once open, so only the entry state continues.
ObjWord on_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  if (e.state != EDITOR_ENTRY) return 0;
  if (e.first_key) {
    // The key that opened the entry is replayed into it as a press.
    e.replay_key = {0, 0, e.first_key, 0};
    // For first_key 5 the code is PANEL_KEY_DOWN + 5, which matches DOWN(5) in kEntryKeys and runs
    // kChar5. The event and its key record are members, not locals, because the request carries
    // their addresses.
    e.replay = {static_cast<std::uint16_t>(PANEL_KEY_DOWN + e.first_key), PANEL_SUB_HANDSET, obj_word(&e.replay_key), 0,
                KEY_ACTION_PRESS};
    objui_window_request(self, 0, static_cast<std::uint16_t>(PANEL_INPUT_EVENT), e.app.handle, obj_word(&e.replay), 0, 0);
  } else {
    Object_Send2(self, PANELAPP_COMMAND, EDITOR_CMD_TEXT, obj_word(e.text.data()));
  }
  if (!e.started) Object_Send1(self, PANELAPP_COMMAND, EDITOR_CMD_LEFT_OFF);
  return 0;
}

// The handle is cleared before the next window opens, so a close_window call in between takes the
// direct path. The state chosen before closing decides what comes next; when idle, no window
// follows.
ObjWord on_closed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  EditorApp& e = *self_of(self);
  e.app.handle = 0;
  if (e.state == EDITOR_WAITING) open_window(e, EDITOR_WATCH_TARGET);
  else if (e.state == EDITOR_ENTRY) open_window(e, EDITOR_ENTRY_TARGET);
  else e.window = 0;
  return 0;
}

ObjWord on_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  EditorApp& e = *self_of(self);
  switch (a) {
    // A nonzero b means the text changed but entry goes on; 0 ends it, with the text left empty.
    // The text is stored before the clients are told, so one that asks for it on EDITOR_RESULT
    // gets the new content. After the end, the watch window returns only if the application has
    // been started.
    case EDITOR_EVENT_FINISHED: {
      e.text.fill(0);
      const auto* t = word_ptr<const std::uint16_t>(c);
      if (b) for (std::size_t i = 0; t && i < EDITOR_TEXT_CHARS && t[i]; ++i) e.text[i] = t[i];
      to_clients(e, EDITOR_RESULT, 0, b);
      if (b) break;
      e.state = e.started ? EDITOR_WAITING : EDITOR_IDLE;
      e.first_key = 0;
      close_window(e);
      break;
    }
    case EDITOR_EVENT_KEY_CHAR:
    case EDITOR_EVENT_KEY_UP: to_clients(e, PANELAPP_EVENT, a, b); break;
    case EDITOR_EVENT_SELECT: to_clients(e, PANELAPP_EVENT, a, 0); break;
    // Closing the watch window leads through on_closed to the entry window, and on_opened then
    // replays the key saved here.
    case EDITOR_EVENT_DETECTED:
      e.state = EDITOR_ENTRY;
      e.first_key = static_cast<std::uint16_t>(b);
      close_window(e);
      break;
    // kCleared passes no event arguments, so b is 0 and clients receive the same result as at the
    // end of an entry.
    case EDITOR_EVENT_CLEARED:
      e.text.fill(0);
      to_clients(e, EDITOR_RESULT, 0, b);
      e.state = EDITOR_WAITING;
      e.first_key = 0;
      close_window(e);
      break;
    case EDITOR_EVENT_OPTIONS:
      // The title is posted before the open request. Item numbers go high byte first: 0x030F
      // becomes 3 and 0x0F, followed by the address of the text.
      post_menu({0, kMenuTitleList, kMenuTitleItem >> 8, kMenuTitleItem & 0xFF}, e.text.data());
      post_menu({0, kMenuOpenAt, kMenuEntryItem >> 8, kMenuEntryItem & 0xFF});
      break;
    case EDITOR_EVENT_RIGHT_DOWN: e.right_pending = 1; break;
    case EDITOR_EVENT_RIGHT_UP:
      // After a long press EDITOR_EVENT_RIGHT_HELD has already cleared the flag, so this release
      // opens no menu.
      if (!e.right_pending) break;
      [[fallthrough]];
    case EDITOR_EVENT_SOFT_BUTTON:
      // Cleared on the soft button path too, so a right key release that follows does not post the
      // menu a second time.
      e.right_pending = 0;
      post_menu({0, kMenuOpenAt, 0, kMenuWatchItem});
      break;
    case EDITOR_EVENT_RIGHT_HELD: e.right_pending = 0; break;
    default: break;
  }
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, on_init},           {CL_PHASE_CHANGE, on_phase},  {EDITOR_ADD_CLIENT, on_add},
    {EDITOR_REMOVE_CLIENT, on_remove}, {EDITOR_SET_TEXT, on_set_text}, {EDITOR_GET_TEXT, on_get_text},
    {EDITOR_CLEAR, on_clear},      {EDITOR_START, on_start},     {EDITOR_RELEASE, on_release},
    {PANELAPP_OPENED, on_opened},  {PANELAPP_EVENT, on_event},   {PANELAPP_CLOSED, on_closed},
    {0, nullptr},
};

// Must run before either window opens. Repeating it is harmless, as it writes the same slots
// again.
void build_screens() {
  g_left_props[2] = obj_word(text_ref(kLeftText));
  g_right_props[2] = obj_word(text_ref(kRightText));
  g_left_on[0].a2 = obj_word(text_ref(kLeftText));
  // The detector's record carries a key list where other widgets have property words, hence the
  // cast; kDetectorKeys ends with a zero entry and has no leading length.
  g_watch_children[0] = {W_DETECTOR, &KeyDetectorWidget_Class.base, 0, reinterpret_cast<const PropWord*>(kDetectorKeys),
                         nullptr, 0};
  g_watch_children[1] = softbutton_record(W_SOFT, 14, text_ref(kRightText), 26, &kSoftFont);
  g_watch_children[2] = {W_SOUND, &SoundWidget_Class.base, 0, kWatchSound, nullptr, 0};
  g_watch_children[3] = {W_TIMER, &TimerWidget_Class.base, SCREEN_RECORD_LAST, kWatchTimer, nullptr, 0};
}

}  // namespace

// The count leaves out the terminating {0, nullptr} entry: 13 entries give 12.
const ClassDescriptor EditorApp_Class = {&EditorApp_Class, &PanelApp_Class, kMap,
                                         static_cast<std::uint16_t>(std::size(kMap) - 1), sizeof(EditorApp), "EditorApp"};

EditorApp* editor_instance() { return &g_editor; }
// The child records behind this description are empty until editor_create has run.
const PanelDescription* editor_watch_screen() { return &kWatch; }
const PanelDescription* editor_entry_screen() { return &kEntry; }

// An object_id of 0 selects EDITOR_OBJECT_ID, and the result is that of the registration. Calling
// it again resets the one instance, including its client list and text.
int editor_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  build_screens();
  g_editor = EditorApp{};
  // Resetting the object has wiped its class pointer, and OBJ_INIT can be dispatched only once
  // that is set again.
  g_editor.app.cl.head.cls = &EditorApp_Class;
  Object_Send(&g_editor.app.cl.head, OBJ_INIT, obj_word(&g_editor), 0, 0);
  return ComMgr_RegisterObject(&g_editor.app.cl.head, object_id ? object_id : EDITOR_OBJECT_ID, resource);
}
