/*
 * Shows a list of pictures one at a time and hands an area of a chosen one to the phone, all
 * driven by a state machine. The message handlers turn panel, window and dialog messages into
 * events for run_event, which asks next_state for the target, runs leave for the old state and
 * then enter for the new one. Screens open and close by messages that are confirmed later, so
 * enter sends the request and leave does the work that had to wait for the answer. The viewer owns
 * the entry list from the open request until closing ends. One static object holds this state, so
 * there is one viewing at a time.
 */
#include "browser/image/picture_viewer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "browser/image/picture_viewer_screens.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/widgets/bitmap_widget.h"
#include "objui/widgets/label_widget.h"
#include "platform/lib/text_id.h"
#include "objui/widgets/picture.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"

namespace {

ObjWord ref(std::uint16_t id) { return obj_word(text_ref(id)); }

// Machine events.
enum : std::uint8_t {
  // pv_dialog casts the selected value of the option list straight to an event, so these numbers
  // can't be changed without matching the PICVIEW_OPTION_ values.
  EV_UP_AT_TOP = 0,
  EV_DOWN_AT_BOTTOM = 1,
  EV_LIST_CLOSED = 2,
  EV_OPEN = 3,
  EV_OPENED = 4,
  EV_RIGHT_KEY = 5,
  EV_END_KEY = 6,
  EV_LEFT_KEY = 7,
  EV_LIST_CANCELLED = 8,
  EV_CLOSED = 9,
  EV_AREA_TAKE = 10,
  EV_AREA_CANCEL = 11,
  EV_SAVE = 12,
  EV_AREA_TAKEN = 13,
  EV_NONE = 0xFF,
};

// Window commands and events of the two screens.
constexpr ObjWord CMD_SET_PICTURE = 107;
constexpr ObjWord CMD_SET_LABEL = 108;
constexpr ObjWord CMD_AREA_FRAME = 109;
constexpr ObjWord CMD_LEFT_LABEL = 112;
constexpr std::uint16_t TEXT_VIEW_LABEL = 431;
constexpr std::uint16_t TEXT_AREA_LABEL = 429;
constexpr std::uint16_t TEXT_OPTIONS_LEFT = 1516;
constexpr std::uint16_t TEXT_OPTIONS_RIGHT = 1476;
constexpr std::uint16_t TEXT_OPTIONS_TITLE = 430;
constexpr std::uint16_t TEXT_PREVIOUS = 435;
constexpr std::uint16_t TEXT_NEXT = 432;
constexpr std::uint16_t TEXT_SAVE = 436;
constexpr std::uint16_t OPTIONS_FLAGS = 16;
// One slot for each of previous, next and save; build_options allocates one more for the end
// entry.
constexpr std::size_t kMaxOptions = 3;

constexpr std::uint16_t PROP_FOCUSABLE = 0xC013;

PictureViewerScreens g_screens;
bool post_area(std::uint8_t* copy) {
  return ui_event_post(ui_event_word(PICVIEW_AREA_EVENT, 1), reinterpret_cast<std::uintptr_t>(copy)) != 0;
}
// Receives a heap copy of the area. Returning true means the receiver now owns the copy; on false
// take_area frees it.
bool (*g_hand_over)(std::uint8_t*) = post_area;
// Stands in for a screen that was not set, so PANELAPP_OPEN always gets a valid description.
const PanelDescription kNoScreen = {nullptr, nullptr, nullptr};

PictureViewer* self_of(Object* o) { return obj_cast<PictureViewer>(o); }
std::uint16_t language() { return ui_word(UI_WORD_LANGUAGE); }
bool short_area_language() {
  const std::uint16_t l = language();
  return l == 22 || l == 23 || l == 33 || l == 34 || l == 41;
}
// Depends on the language at the moment of the call, so the frame, the size test and the copied
// area all ask here instead of using the constants.
std::uint16_t area_height() { return short_area_language() ? PICVIEW_AREA_HEIGHT_SHORT : PICVIEW_AREA_HEIGHT; }

void send_command(Object* self, ObjWord command, ObjWord a = 0, ObjWord b = 0) {
  Object_Send(self, PANELAPP_COMMAND, command, a, b);
}

// The label above the picture: a label widget of kind 2 with one text.
struct LabelScreen {
  std::array<PropWord, 3> props;
  ScreenRecord record;
};
// Kept outside send_label because the command carries pointers to both the record and the
// properties, and these stay valid after the function returns. The next label overwrites them.
LabelScreen g_label;

void send_label(Object* self, std::uint16_t text) {
  // The first word of a property list is its length in words, itself included: 3 here and 5 in
  // build_display.
  g_label.props = {3, prop_wide(PROP_TEXT), obj_word(text_ref(text))};
  g_label.record = {1, &LabelWidget_Class.base, 2, g_label.props.data(), nullptr, 0};
  send_command(self, CMD_SET_LABEL, obj_word(&g_label.record), obj_word(g_label.props.data()));
}

// Needs a non-null entry list and an index below count. pv_open checks both before a viewing
// starts, and next_state keeps the index in range.
const PictureEntry& current(const PictureViewer* v) { return v->entries[v->index]; }

// The three blocks belong together, since display_props holds the address of display. Clearing the
// pointers keeps a later call from freeing the same blocks twice.
void free_display(PictureViewer* v) {
  os_mem_free(v->display);
  os_mem_free(v->position);
  os_mem_free(v->display_props);
  v->display = nullptr;
  v->position = nullptr;
  v->display_props = nullptr;
}

void free_area_frame(PictureViewer* v) {
  os_mem_free(v->area_frame);
  v->area_frame = nullptr;
}

// Makes a private copy of the current picture for the window. Each axis is padded separately: a
// side shorter than the display grows to the display size with the picture centred, while a longer
// side keeps its own length.
void build_display(PictureViewer* v) {
  free_display(v);
  std::uint8_t* p = current(v).picture;
  const std::uint16_t w = std::max(picture_width(p), PICVIEW_DISPLAY_WIDTH);
  const std::uint16_t h = std::max(picture_height(p), PICVIEW_DISPLAY_HEIGHT);
  v->display = picture_copy_centred(p, w, h);
  if (v->display) store_le32(v->display, 8);
  v->display_props = static_cast<PropWord*>(os_mem_alloc(5 * sizeof(PropWord)));
  const bool mirrored = language() == 16 || language() == 25;
  v->display_props[0] = 5;
  v->display_props[1] = prop_wide(PROP_IMAGE_RECORD);
  v->display_props[2] = obj_word(v->display);
  v->display_props[3] = prop_packed(PROP_PLACE_X, mirrored ? 2 : 1);
  v->display_props[4] = prop_packed(PROP_FOCUSABLE, 1);
  // The window gets this rectangle along with the picture, and take_area later adds its x and y to
  // those of the frame. It starts at the top left corner for each new display copy.
  v->position = static_cast<PictureRect*>(os_mem_alloc(sizeof(PictureRect)));
  *v->position = {0, 0, 0, 0};
}

// One side being too large is enough. It is the picture's own size that counts, not that of the
// padded display copy.
bool larger_than_area(const PictureViewer* v) {
  const std::uint8_t* p = current(v).picture;
  return picture_width(p) > PICVIEW_AREA_WIDTH || picture_height(p) > area_height();
}

void build_options(Object* self) {
  PictureViewer* v = self_of(self);
  // The extra slot is for the all-zero entry that ends the list.
  auto* items = static_cast<DialogListItem*>(os_mem_alloc((kMaxOptions + 1) * sizeof(DialogListItem)));
  std::size_t n = 0;
  // Only choices that can act are listed. For index 0 of 2 pictures, with the current one savable,
  // the list is next, save and the end entry.
  if (v->index > 0) items[n++] = {ref(TEXT_PREVIOUS), PICVIEW_OPTION_PREVIOUS, 0};
  if (v->index + 1 < v->count) items[n++] = {ref(TEXT_NEXT), PICVIEW_OPTION_NEXT, 0};
  if (current(v).savable) items[n++] = {ref(TEXT_SAVE), PICVIEW_OPTION_SAVE, 0};
  items[n] = {0, 0, 0};
  // Must stay alive while the dialog is up, since pv_dialog reads the selection back from it. It
  // is freed when the options state is left.
  v->options = static_cast<DialogListRequest*>(os_mem_alloc(sizeof(DialogListRequest)));
  *v->options = {ref(TEXT_OPTIONS_LEFT), ref(TEXT_OPTIONS_RIGHT), ref(TEXT_OPTIONS_TITLE), items, 1, OPTIONS_FLAGS};
  if (Object* d = ComMgr_ObjectById(DIALOG_OBJECT_ID)) Object_Send(d, DIALOG_LIST, obj_word(self), obj_word(v->options), 0);
}

void free_options(PictureViewer* v) {
  if (!v->options) return;
  // The request holds its items as const, but build_options allocated them, so they are freed here
  // before the request that points to them.
  os_mem_free(const_cast<DialogListItem*>(v->options->items));
  os_mem_free(v->options);
  v->options = nullptr;
}

// The area at the frame (or the display copy's centre), every frame, handed to the phone.
void take_area(PictureViewer* v) {
  const std::uint16_t h = area_height();
  int sx = 12, sy = short_area_language() ? 9 : 8;
  // A frame exists only after the area screen was opened. A picture that fits the area is taken
  // straight from the options and keeps the fixed start above. With position x = 5 and frame x =
  // 3, sx becomes 8.
  if (v->area_frame && v->position) {
    sx = v->position->x + v->area_frame->x;
    sy = v->position->y + v->area_frame->y;
  }
  const std::uint16_t frames = picture_frame_count(v->display);
  os_mem_free(v->area);
  v->area = static_cast<std::uint8_t*>(os_mem_alloc(PICTURE_HEADER_SIZE + picture_frames_size(PICVIEW_AREA_WIDTH, h, frames)));
  picture_init(v->area, PICVIEW_AREA_WIDTH, h, frames, picture_word20(v->display));
  store_le32(v->area, 8);
  // Outside the display copy the area stays white.
  if (picture_copy_rect(v->display, sx, sy, PICVIEW_AREA_WIDTH, h, v->area, 0, 0))
    for (std::uint16_t f = 0; f < frames; ++f)
      std::memcpy(picture_frame_header(v->area, f), picture_frame_header(v->display, f), PICTURE_FRAME_HEADER_SIZE);
  // The receiver gets its own block because v->area stays with the viewer and is freed on leaving
  // the taking state.
  const std::uint32_t size = picture_total_size(v->area);
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(size));
  std::memcpy(copy, v->area, size);
  // Keeps the low 16 bits of these header words, in the copy only: 0x00012345 becomes 0x2345.
  for (std::size_t off : {std::size_t{0}, std::size_t{12}, std::size_t{16}, std::size_t{20}, std::size_t{24}, std::size_t{28}})
    store_le32(copy + off, load_le32(copy + off) & 0xFFFF);
  if (!g_hand_over(copy)) os_mem_free(copy);  // nobody received it
}

// Runs while v->state still holds the old state, and before enter. For the opening and closing
// states this is the moment the panel has confirmed, so windows can be filled or their memory
// released here.
void leave(Object* self, std::uint8_t state) {
  PictureViewer* v = self_of(self);
  switch (state) {
    case PICVIEW_IDLE:
      // Ownership of the entry list moves from the request to the viewer; only the request record
      // itself is freed.
      if (v->opening) {
        v->index = v->opening->index;
        v->count = v->opening->count;
        v->entries = v->opening->entries;
        os_mem_free(v->opening);
        v->opening = nullptr;
      }
      break;
    case PICVIEW_OPENING:
      // The open confirmation is the only way out of this state, so the screen exists by the time
      // the picture and label commands are sent.
      build_display(v);
      send_command(self, CMD_SET_PICTURE, obj_word(v->display_props), obj_word(v->position));
      send_label(self, TEXT_VIEW_LABEL);
      // A single picture that can't be saved would give an empty option list, so the left label is
      // cleared. pv_event ignores the left key under the same condition, and the two tests must
      // agree.
      if (v->count == 1 && !current(v).savable) send_command(self, CMD_LEFT_LABEL, 0, 0);
      break;
    case PICVIEW_OPTIONS:
      free_options(v);
      break;
    case PICVIEW_CLOSING:
      // The viewing is over once the panel has closed, and everything it held goes before enter
      // tells the requester.
      os_mem_free(v->entries);
      v->entries = nullptr;
      os_mem_free(v->area);
      v->area = nullptr;
      free_area_frame(v);
      free_display(v);
      v->index = v->count = 0;
      break;
    case PICVIEW_CHANGING:
      // The entries stay and the index has already been stepped, so the opening state that follows
      // builds the copy of the new picture.
      free_display(v);
      break;
    case PICVIEW_CLOSING_TAKEN:
      free_area_frame(v);
      free_display(v);
      break;
    case PICVIEW_OPENING_AREA:
      // Uses the display copy and position of the picture screen again, since closing towards the
      // area screen frees neither.
      send_command(self, CMD_SET_PICTURE, obj_word(v->display_props), obj_word(v->position));
      send_label(self, TEXT_AREA_LABEL);
      free_area_frame(v);
      // Starts at the top left with the full area size. The window receives the pointer, so the
      // block must live until the area has been taken or the viewing closes.
      v->area_frame = static_cast<PictureRect*>(os_mem_alloc(sizeof(PictureRect)));
      *v->area_frame = {0, 0, PICVIEW_AREA_WIDTH, area_height()};
      send_command(self, CMD_AREA_FRAME, obj_word(v->area_frame));
      break;
    case PICVIEW_TAKING:
      os_mem_free(v->area);
      v->area = nullptr;
      break;
    default:
      break;
  }
}

// Declared early because enter calls it for the taking state.
void run_event(Object* self, std::uint8_t event);

void enter(Object* self, std::uint8_t state) {
  PictureViewer* v = self_of(self);
  switch (state) {
    case PICVIEW_IDLE:
      if (Object* r = v->requester) {
        // Cleared before the message goes out. The state is already idle, so the requester may
        // open a new viewing from inside this call, and clearing afterwards would wipe the new
        // requester.
        v->requester = nullptr;
        Object_Send0(r, PICVIEW_DONE);
      }
      break;
    case PICVIEW_OPENING:
      Object_Send(self, PANELAPP_OPEN, obj_word(g_screens.picture ? g_screens.picture : &kNoScreen), 1, 0);
      break;
    case PICVIEW_OPENING_AREA:
      Object_Send(self, PANELAPP_OPEN, obj_word(g_screens.area ? g_screens.area : &kNoScreen), 1, 0);
      break;
    case PICVIEW_OPTIONS:
      build_options(self);
      break;
    case PICVIEW_CLOSING:
    case PICVIEW_CHANGING:
    case PICVIEW_CLOSING_TAKEN:
    case PICVIEW_CLOSING_TO_AREA:
      // These states send the same close request. They differ in where the close confirmation
      // leads and in what leave frees at that point.
      Object_Send0(self, PANELAPP_CLOSE);
      break;
    case PICVIEW_TAKING:
      take_area(v);
      // Taking waits for no outside message, so it raises its own event. This nested run works
      // because run_event has stored the new state before calling enter.
      run_event(self, EV_AREA_TAKEN);
      break;
    default:
      break;
  }
}

// The next state for an event, or 0xFF when the state does not list it; steps the index.
std::uint8_t next_state(PictureViewer* v, std::uint8_t event) {
  switch (v->state) {
    case PICVIEW_IDLE:
      return event == EV_OPEN ? PICVIEW_OPENING : 0xFF;
    case PICVIEW_OPENING:
      return event == EV_OPENED ? PICVIEW_SHOWN : 0xFF;
    case PICVIEW_SHOWN:
    case PICVIEW_OPTIONS:
      // The index changes here, as a side effect, so next_state must be called just once per
      // event. At the first or last picture the test fails and the event ends up ignored.
      if (event == EV_UP_AT_TOP && v->index > 0) {
        --v->index;
        return PICVIEW_CHANGING;
      }
      if (event == EV_DOWN_AT_BOTTOM && v->index + 1 < v->count) {
        ++v->index;
        return PICVIEW_CHANGING;
      }
      if (v->state == PICVIEW_SHOWN) {
        if (event == EV_RIGHT_KEY || event == EV_END_KEY) return PICVIEW_CLOSING;
        if (event == EV_LEFT_KEY) return PICVIEW_OPTIONS;
        return 0xFF;
      }
      if (event == EV_LIST_CLOSED) return PICVIEW_CLOSING;
      if (event == EV_LIST_CANCELLED) return PICVIEW_SHOWN;
      // A picture larger than the area goes through the second screen, where the user places the
      // frame; a smaller one is taken at once.
      if (event == EV_SAVE) return larger_than_area(v) ? PICVIEW_CLOSING_TO_AREA : PICVIEW_TAKING;
      return 0xFF;
    case PICVIEW_CLOSING:
      return event == EV_CLOSED ? PICVIEW_IDLE : 0xFF;
    case PICVIEW_CHANGING:
    case PICVIEW_CLOSING_TAKEN:
      return event == EV_CLOSED ? PICVIEW_OPENING : 0xFF;
    case PICVIEW_OPENING_AREA:
      return event == EV_OPENED ? PICVIEW_AREA_SHOWN : 0xFF;
    case PICVIEW_AREA_SHOWN:
      // After taking, the viewer goes back to the picture screen with the same index; cancelling
      // ends the whole viewing.
      if (event == EV_AREA_TAKE) return PICVIEW_TAKING;
      return event == EV_AREA_CANCEL ? PICVIEW_CLOSING : 0xFF;
    case PICVIEW_TAKING:
      return event == EV_AREA_TAKEN ? PICVIEW_CLOSING_TAKEN : 0xFF;
    case PICVIEW_CLOSING_TO_AREA:
      return event == EV_CLOSED ? PICVIEW_OPENING_AREA : 0xFF;
    default:
      return 0xFF;
  }
}

void run_event(Object* self, std::uint8_t event) {
  PictureViewer* v = self_of(self);
  if (event == EV_NONE) return;
  const std::uint8_t old = v->state;
  const std::uint8_t next = next_state(v, event);
  // An event the state doesn't list changes nothing, so late or repeated messages are dropped
  // here.
  if (next == 0xFF) return;
  // The order matters: leave needs the old state's data, and enter may start another event that
  // must see the new state. Stepping down from index 0 of 3 sets index 1 and asks for a close;
  // EV_CLOSED frees the old copy and reopens; EV_OPENED builds entry 1 and ends in the shown
  // state.
  leave(self, old);
  v->state = next;
  enter(self, next);
}

ObjWord pv_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // The parent class sets itself up first, then the viewer's own fields are cleared. The idle
  // state is what lets pv_open accept a request.
  Object_SendSuper(&PictureViewer_Class, self, id, a, b, c);
  PictureViewer* v = self_of(self);
  v->requester = nullptr;
  v->entries = nullptr;
  v->index = v->count = 0;
  v->display = v->area = nullptr;
  v->display_props = nullptr;
  v->options = nullptr;
  v->area_frame = v->position = nullptr;
  v->state = PICVIEW_IDLE;
  v->opening = nullptr;
  return obj_word(self);
}

// Takes the requester in a and the request record in b. The record and its entry list belong to
// the viewer from here on, also when the request is turned down.
ObjWord pv_open(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  PictureViewer* v = self_of(self);
  auto* rec = word_ptr<PictureViewOpen>(b);
  // One viewing at a time; an empty list has nothing to show.
  if (v->state != PICVIEW_IDLE || !rec || rec->count == 0 || !rec->entries || rec->index >= rec->count) {
    // While another viewing runs, the request is freed without a PICVIEW_DONE. An unusable list on
    // an idle viewer is answered with it at once.
    if (rec && v->state != PICVIEW_IDLE) {
      os_mem_free(rec->entries);
      os_mem_free(rec);
    } else if (rec) {
      os_mem_free(rec->entries);
      os_mem_free(rec);
      if (Object* r = word_ptr<Object>(a)) Object_Send0(r, PICVIEW_DONE);
    }
    return 0;
  }
  v->requester = word_ptr<Object>(a);
  // Only parked here; leave copies the fields into the viewer when the idle state ends, before the
  // screen is opened.
  v->opening = rec;
  run_event(self, EV_OPEN);
  return 0;
}

ObjWord pv_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  run_event(self, EV_OPENED);
  return 0;
}
ObjWord pv_closed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  run_event(self, EV_CLOSED);
  return 0;
}

// Translates the window's event numbers into machine events. Numbers not listed stay EV_NONE,
// which run_event ignores.
ObjWord pv_event(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PictureViewer* v = self_of(self);
  std::uint8_t event = EV_NONE;
  switch (a) {
    case 102:
      // The entries test comes before current(), which would otherwise read through a null list.
      if (!(v->count == 1 && v->entries && !current(v).savable)) event = EV_LEFT_KEY;
      break;
    case 103: event = EV_RIGHT_KEY; break;
    case 104: event = EV_AREA_TAKE; break;
    case 105: event = EV_AREA_CANCEL; break;
    case 106: event = EV_END_KEY; break;
    case 110: event = EV_UP_AT_TOP; break;
    case 111: event = EV_DOWN_AT_BOTTOM; break;
    default: break;
  }
  run_event(self, event);
  return 0;
}

ObjWord pv_dialog(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  PictureViewer* v = self_of(self);
  std::uint8_t event = EV_UP_AT_TOP;
  if (a == DLG_ANSWER_LIST) {
    // The selection is copied out before run_event, because leaving the options state frees the
    // request it is read from.
    if (b == 2 && v->options) event = static_cast<std::uint8_t>(v->options->selected);
    else if (b == 3) event = EV_LIST_CANCELLED;
    else if (b == 6) event = EV_LIST_CLOSED;
  }
  run_event(self, event);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, pv_init},          {PICVIEW_OPEN, pv_open},        {PANELAPP_OPENED, pv_opened},
    {PANELAPP_EVENT, pv_event},   {PANELAPP_CLOSED, pv_closed},   {DLG_RESULT, pv_dialog},
    {0, nullptr},
};

PictureViewer g_viewer;

}  // namespace

const ClassDescriptor PictureViewer_Class = {&PictureViewer_Class, &PanelApp_Class, kMap, 3, sizeof(PictureViewer),
                                             "PictureViewer"};

// Copies the structure, not the panel descriptions it points to, so those must outlive the
// viewer's use of them.
void picture_viewer_set_screens(const PictureViewerScreens& screens) { g_screens = screens; }
// Passing null restores the default, which posts the copy as a UI event.
void picture_viewer_set_hand_over(bool (*hand_over)(std::uint8_t* copy)) { g_hand_over = hand_over ? hand_over : post_area; }
PictureViewer* picture_viewer() { return &g_viewer; }

int picture_viewer_create(std::uint8_t, std::uint8_t, std::uint8_t) {
  // Wipes the object without freeing anything it held. The class pointer has to be set after this
  // and before OBJ_INIT, since the message is dispatched through it.
  std::memset(&g_viewer, 0, sizeof g_viewer);
  g_viewer.app.cl.head.cls = &PictureViewer_Class;
  Object_Send0(&g_viewer.app.cl.head, OBJ_INIT);
  // Screens set before creation are kept; the built-in ones are used only when no picture screen
  // was given.
  if (!g_screens.picture) picture_viewer_set_screens(picture_viewer_screens());
  return ComMgr_RegisterObject(&g_viewer.app.cl.head, PICVIEW_OBJECT_ID, 0);
}
