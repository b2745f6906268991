/*
 * Runs the picture editor as a set of application handlers that answer event codes and share one
 * global state, g: the bitmap, its place on the screen, the cursor and the pen. pe_editor_appl is
 * the base screen; it starts tools and choosers by raising kEventStart, and they return through
 * APPL_RESUME, where g.state tells what the answer belongs to. The shape, fill, small-picture and
 * text tools work on the same bitmap and cursor, and draw() repaints the screen from them. Bitmaps
 * chosen elsewhere arrive through pe_editor_handover, which passes ownership. pictures_install has
 * to register the handlers before the application numbers raised here reach them.
 */
#include "mmi/apps/pictures/pe_editor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/phonebook/pb_lookup.h"
#include "mmi/apps/phonebook/pb_store.h"
#include "mmi/apps/pictures/pe_screens.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/apps/pictures/picture_viewer.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_font.h"
#include "mmi/framework/gfx/gfx_text.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

namespace {

// A note carries its kind and its text; a start carries the application number first and then two
// values meant for that application.
constexpr std::uint16_t kEventNote = 550, kEventStart = 1504;
constexpr std::uint8_t kNoteDone = 3, kNoteError = 7;
constexpr std::uint32_t kSelectBack = 74;
constexpr std::uint16_t kStatusModeTyping = 2;  // the editors' status layout: input mode, counter
// The frame one pixel outside the picture: dots of alternating bytes.
constexpr std::array<std::uint8_t, 8> kDotted = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
// The cursor: a corner whose inner pixel is the pointed one.
constexpr std::array<std::array<int, 2>, 3> kCursor = {{{0, 0}, {1, 0}, {0, 1}}};

// Owns picture and handover. The area holds a pointer to the same bitmap as picture, so the two
// have to change together, as picture_set does.
struct Editor {
  MonoBitmap* picture = nullptr;
  PeArea area{};
  // Held one pixel left of and above the pointed pixel. Code that needs the pixel adds 1 to both
  // coordinates, so a cursor at x0 - 1, y0 - 1 points at the picture's top left pixel.
  PeCursor cursor{};
  std::uint8_t pen = PE_PEN_BLACK;
  bool pen_down = false;
  // Tells resumed() how to read the answer of a screen the editor started, so it is set before
  // that screen is raised.
  std::uint8_t state = PE_STATE_NEW;
  std::uint8_t index = PE_INDEX_NEW;
  std::uint8_t size_class = PE_CLASS_PICTURE;
  std::uint16_t source = 0;
  // The tool in use and where it started.
  std::uint16_t tool = 0;
  // The cursor as it was when a shape tool was entered: the fixed end of the shape, while g.cursor
  // moves the other end.
  PeCursor tool_start{};
  bool options_open = false;
  MonoBitmap* handover = nullptr;  // a chooser's bitmap not yet taken
};
Editor g;
// Set by the options' "Text" for the text tool it starts: the text is asked for in a query.
bool g_text_by_query = false;

// Passes ownership to the caller. Clearing the field means a second take gets null and that a
// later reset does not free a bitmap now in use.
MonoBitmap* handover_take() {
  MonoBitmap* b = g.handover;
  g.handover = nullptr;
  return b;
}

// The event word packs the code with the number of arguments in use; the arguments beyond that
// count stay 0. Pointers travel as integers, so what they point to has to outlive this call.
void raise(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// Returns 0 for an application without a status image; status_show then clears the tool item
// instead of setting it.
std::uint16_t tool_image(std::uint16_t tool) {
  switch (tool) {
    case APPL_PE_TEXT_TOOL: return PE_IMAGE_TEXT;
    case APPL_PE_LINE: return PE_IMAGE_LINE;
    case APPL_PE_RECTANGLE: return PE_IMAGE_RECTANGLE;
    case APPL_PE_CIRCLE: return PE_IMAGE_CIRCLE;
    case APPL_PE_FILL: return PE_IMAGE_FILL;
    case APPL_PE_SMALL_TOOL: return PE_IMAGE_SMALL;
    default: return 0;
  }
}

// The status line's layout before the editor took it, given back when another screen of its
// own (a chooser, the gallery) or the screen the editor returns to takes the area.
struct StatusKept {
  // True while mode holds the layout to give back; it keeps a second status_show from saving the
  // editor's own layout over it.
  bool shown = false;
  std::uint16_t mode = 0;
};
StatusKept g_status;

// Runs on every draw(), so it saves the foreign layout just the first time and afterwards only
// refreshes the pen and tool items. Without the check the second call would save PE_STATUS_MODE,
// and status_hide could not bring the former layout back.
void status_show() {
  if (!g_status.shown) {
    g_status.mode = ui_word(UI_WORD_STATUS_LAYOUT);
    g_status.shown = true;
  }
  status_mode_set(PE_STATUS_MODE);
  status_item_set(PE_STATUS_PEN_STATE, g.pen_down ? PE_IMAGE_PEN_DOWN : PE_IMAGE_PEN_UP);
  // The image is found by adding the pen value, so the pen images have to be numbered in the order
  // of the pens.
  status_item_set(PE_STATUS_PEN_TYPE, PE_IMAGE_PEN_BLACK + g.pen);
  if (const std::uint16_t image = tool_image(g.tool); image != 0)
    status_item_set(PE_STATUS_TOOL, image);
  else
    status_item_clear(PE_STATUS_TOOL);
}

// Does nothing unless status_show took the line, so callers may repeat it. Resetting g_status
// makes the next status_show save the layout afresh.
void status_hide() {
  if (!g_status.shown) return;
  for (std::uint8_t kind : {PE_STATUS_PEN_STATE, PE_STATUS_PEN_TYPE, PE_STATUS_TOOL}) status_item_clear(kind);
  status_mode_set(g_status.mode);
  g_status = StatusKept{};
}

// Repaints everything from g, which also wipes any tool preview, as previews live on the screen
// and not in the bitmap. It takes the status line again through status_show, so a caller that
// wants the line released has to call status_hide afterwards.
void draw() {
  if (g.picture == nullptr) return;
  GfxBitmap* screen = gfx_screen_get();
  if (screen == nullptr) return;
  scr_clear();
  BoxPlacement frame{};
  frame.frame_pattern = kDotted.data();
  frame.thickness = 1;
  // One pixel beyond the picture on each side: a 72 x 28 picture at (12, 16) gets a 74 x 30 frame
  // at (11, 15).
  frame.x = static_cast<std::uint8_t>(g.area.x0 - 1);
  frame.y = static_cast<std::uint8_t>(g.area.y0 - 1);
  frame.width = static_cast<std::uint8_t>(g.picture->width + 2);
  frame.height = static_cast<std::uint8_t>(g.picture->height + 2);
  frame.op = GFX_OP_SET;
  scr_box_draw(&frame);
  for (int y = 0; y < g.picture->height; ++y)
    for (int x = 0; x < g.picture->width; ++x)
      if (mono_bitmap_pixel(g.picture, x, y)) gfx_pixel_put(screen, g.area.x0 + x, g.area.y0 + y, GFX_OP_SET);
  // XOR keeps the corner visible on black and on white. With the cursor at (47, 29) it turns (47,
  // 29), (48, 29) and (47, 30), and leaves the pointed pixel (48, 30) alone.
  for (const auto& c : kCursor) gfx_pixel_put(screen, g.cursor.cx + c[0], g.cursor.cy + c[1], GFX_OP_XOR);
  // The pointed pixel shows as it is in the picture.
  const int px = g.cursor.cx + 1, py = g.cursor.cy + 1;
  if (pe_pixel_get(px, py, g.area) == 1) gfx_pixel_put(screen, px, py, GFX_OP_SET);
  pe_screen_keep();
  status_show();
}

// Takes ownership of the new bitmap and frees the old one, so it must not be given the current
// picture, and anything still needed from the old one has to be copied first. For a 72 x 28
// picture at (12, 16) the cursor becomes (12 + 36 - 1, 16 + 14 - 1) = (47, 29), pointing at column
// 36, row 14.
void picture_set(MonoBitmap* picture) {
  mono_bitmap_free(g.picture);
  g.picture = picture;
  g.area = pe_area_place(picture);
  // The cursor starts on the picture's middle.
  if (picture != nullptr) g.cursor = {g.area.x0 + picture->width / 2 - 1, g.area.y0 + picture->height / 2 - 1};
}

void pen_draw() { pe_pixel_set(g.cursor.cx + 1, g.cursor.cy + 1, g.area, g.pen); }

// Begins a session on the bitmap already in g: the undo copies of an earlier one are dropped and
// the pen is black and up. The cursor is left where it is, which matters when a kept picture is
// taken up again.
void start_editing() {
  pe_undo_reset();
  g.pen = PE_PEN_BLACK;
  g.pen_down = false;
  g.state = PE_STATE_EDITING;
  draw();
}

// Index -1 asks for an empty bitmap of the current size class; PE_INDEX_NEW marks it as having no
// place in the store yet.
void open_new() {
  MonoBitmap* p = nullptr;
  pe_picture_load(-1, g.size_class, &p);
  picture_set(p);
  g.index = PE_INDEX_NEW;
}

// On failure the current picture, index and size class stay untouched, and the caller decides what
// to do. On success the size class follows the bitmap that was loaded.
bool open_stored(std::uint8_t index) {
  MonoBitmap* p = nullptr;
  if (!pe_picture_load(index, g.size_class, &p)) return false;
  picture_set(p);
  g.index = index;
  g.size_class = pe_size_class(p);
  return true;
}

void options_close();

void undo_query_close();
void small_tool_free();

// Order matters: options_close may call draw(), which keeps the screen and takes the status line
// again, so pe_screen_drop and status_hide come after it. The picture itself is not freed, which
// lets the start menu return to it with PE_INDEX_KEEP.
void cleanup() {
  undo_query_close();
  options_close();
  pe_screen_drop();
  status_hide();
  pe_undo_reset();
  g.pen_down = false;
  g.state = PE_STATE_NEW;
  g.tool = 0;
}

// Takes one of three ways: a small picture goes to the cell chooser, a picture goes straight into
// a free slot, and with no slot free the gallery asks which one to overwrite. The first and the
// last finish later in resumed(), under PE_STATE_SAVING.
void save() {
  if (g.picture == nullptr) return;
  if (pe_size_class(g.picture) == PE_CLASS_SMALL) {
    g.state = PE_STATE_SAVING;
    status_hide();
    // The chooser gets only a pointer; the bitmap stays the editor's and has to live until the
    // chooser returns.
    raise(kEventStart, 3, APPL_PE_CELL_CHOOSER, 0, reinterpret_cast<std::uintptr_t>(g.picture));
    return;
  }
  const std::uint8_t slot = pe_free_slot(PE_CLASS_PICTURE);
  if (slot == PE_NO_FREE_SLOT) {
    // The gallery of 0-13 chooses the picture to overwrite.
    g.state = PE_STATE_SAVING;
    pe_screen_hide();
    status_hide();
    note(kNoteError, TEXT_PE_FULL);
    raise(kEventStart, 3, APPL_PE_GALLERY, 0, PICTURE_STORE_COUNT - 1);
    return;
  }
  if (pe_picture_save(slot, g.picture)) {
    g.index = slot;
    note(kNoteDone, TEXT_PE_SAVED);
  }
}

// The undo copy is pushed before the tool runs, as the tools change the bitmap without pushing one
// of their own; resumed() pops it when the tool does not end as done. The area and cursor are
// passed by address, which holds because g is static.
void tool_start(std::uint16_t application) {
  pe_undo_push(g.area);
  g.state = PE_STATE_TOOL;
  g.tool = application;
  raise(kEventStart, 3, application, reinterpret_cast<std::uintptr_t>(&g.area),
        reinterpret_cast<std::uintptr_t>(&g.cursor));
}

// Draws from the pixel pointed at on entry to the one pointed at now. The mode decides whether the
// shape goes into the bitmap or is only previewed, so preview and result share the same
// coordinates.
void shape(std::uint8_t mode) {
  const int x0 = g.tool_start.cx + 1, y0 = g.tool_start.cy + 1, x1 = g.cursor.cx + 1, y1 = g.cursor.cy + 1;
  switch (g.tool) {
    case APPL_PE_LINE: pe_line(x0, y0, x1, y1, g.area, g.pen, mode); break;
    case APPL_PE_RECTANGLE: pe_rectangle(x0, y0, x1, y1, g.area, g.pen, mode); break;
    case APPL_PE_CIRCLE: pe_circle(x0, y0, x1, y1, g.area, g.pen, mode); break;
    default: break;
  }
}

// Wraps after the third pen, so the pen values have to be 0, 1 and 2; status_show depends on the
// same numbering.
void pen_cycle() { g.pen = static_cast<std::uint8_t>((g.pen + 1) % 3); }

struct OptionItem {
  std::uint16_t text, event;
};
// The options list and its pen-type and tools sub-lists.
void options_open(std::uint16_t which) {
  // The main list and both sub-lists use the same list number, so the former one is deleted first.
  // Building afresh also lets the entries follow the pen and the undo copies.
  menu_dyn_delete(PE_OPTIONS_LIST);
  if (!menu_dyn_create(PE_OPTIONS_LIST, 64, 0, 0, nullptr)) return;
  // The longest list has 11 entries, Undo included. Nothing checks n, so the array has to grow if
  // a list passes 14.
  std::array<OptionItem, 14> items{};
  std::size_t n = 0;
  if (which == EV_PE_PEN_TYPE) {
    items[n++] = {270, EV_PE_PEN_BLACK};
    items[n++] = {272, EV_PE_PEN_WHITE};
    items[n++] = {271, EV_PE_PEN_DOTTED};
  } else if (which == EV_PE_TOOLS) {
    items[n++] = {282, EV_PE_LINE};
    items[n++] = {283, EV_PE_RECTANGLE};
    items[n++] = {280, EV_PE_CIRCLE};
    items[n++] = {TEXT_PE_TEXT_TOOL, EV_PE_TEXT_TOOL};
    items[n++] = {TEXT_PE_SMALL_TOOL, EV_PE_SMALL_TOOL};
  } else {
    items[n++] = g.pen_down ? OptionItem{288, EV_PE_PEN_UP} : OptionItem{287, EV_PE_PEN_DOWN};
    items[n++] = {269, EV_PE_PEN_TYPE};
    items[n++] = {279, EV_PE_TOOLS};
    items[n++] = {278, EV_PE_FILL};
    items[n++] = {TEXT_PE_TEXT_OPTION, EV_PE_TEXT_ASK};
    items[n++] = {285, EV_PE_INVERT};
    items[n++] = {286, EV_PE_MIRROR};
    items[n++] = {TEXT_PE_NEW, EV_PE_NEW};
    items[n++] = {291, EV_PE_SAVE};
    items[n++] = {277, EV_PE_EXIT};
    // Offered only when there is a copy to go back to.
    if (pe_undo_count() != 0) items[n++] = {292, EV_PE_UNDO_ASK};
  }
  for (std::size_t i = 0; i < n; ++i) {
    DynMenuItem item{};
    item.data = text_ref(items[i].text);
    item.icon = MENU_NO_ICON;
    item.event = items[i].event;
    // Select and Back: the editor's Options beneath would only open the list again.
    item.softkeys = kSelectBack;
    menu_dyn_item_add(PE_OPTIONS_LIST, 0, item);
  }
  pe_screen_hide();
  menu_dyn_open(PE_OPTIONS_LIST, 1);
  g.options_open = true;
}

// The flag makes repeated calls harmless: cleanup and every choice from the list may come here
// whether or not the list is open.
void options_close() {
  if (!g.options_open) return;
  menu_hide();
  menu_dyn_delete(PE_OPTIONS_LIST);
  g.options_open = false;
  draw();
}

// Asks the region screen for a cut of the size g.size_class stands for, so size_change sets that
// class first. The cut comes back by handover and is taken up in resumed().
void region_select() {
  if (g.picture == nullptr) return;
  g.state = PE_STATE_REGION;
  status_hide();
  const bool small = g.size_class == PE_CLASS_SMALL;
  raise(kEventStart, 3, APPL_PE_REGION, small ? PE_SMALL_WIDTH : PE_PICTURE_WIDTH,
        small ? PE_SMALL_HEIGHT : PE_PICTURE_HEIGHT);
}

// The new size: a 72 x 28 picture going small is cut by a region selection; otherwise the
// new empty picture keeps what of the old one lies inside it on the screen.
void size_change(std::uint8_t size_class) {
  const bool from_picture = g.picture != nullptr && g.picture->width == PE_PICTURE_WIDTH &&
                            g.picture->height == PE_PICTURE_HEIGHT;
  // Any value other than PE_CLASS_SMALL counts as the full picture size.
  g.size_class = size_class == PE_CLASS_SMALL ? PE_CLASS_SMALL : PE_CLASS_PICTURE;
  if (from_picture && g.size_class == PE_CLASS_SMALL) return region_select();
  MonoBitmap* p = nullptr;
  if (!pe_picture_load(-1, g.size_class, &p)) return;
  const PeArea old = g.area;
  const PeArea fresh = pe_area_place(p);
  // Pixels are copied by screen position. An 18 x 14 picture sits at (39, 23) and a 72 x 28 one at
  // (12, 16), so the small one lands at column 27, row 7 of the new bitmap. This has to come
  // before picture_set, which frees the bitmap that old points to.
  pe_region_paste(fresh, old);
  picture_set(p);
  g.index = PE_INDEX_NEW;
  pe_undo_reset();
}

// A finished save: a small picture's sheet is saved by its chooser; a picture goes where the
// gallery chose.
void save_done(std::uintptr_t index) {
  if (pe_size_class(g.picture) == PE_CLASS_SMALL) {
    note(kNoteDone, TEXT_PE_SAVED);
    return;
  }
  // Compared at full width before the cast to eight bits; otherwise an index of 256 would pass as
  // slot 0.
  if (index >= PE_NO_FREE_SLOT || !pe_picture_save(static_cast<std::uint8_t>(index), g.picture)) {
    note(kNoteError, TEXT_PE_FULL);
    return;
  }
  g.index = static_cast<std::uint8_t>(index);
  note(kNoteDone, TEXT_PE_SAVED);
}

// What a screen the editor started gives back, by the state it was started in: the gallery
// puts its choice in the first argument slot, the size choice in the second; true when the
// editor has nothing to show and closes.
bool resumed(bool done, std::uintptr_t first, std::uintptr_t answer) {
  // The state is copied and reset before the switch, not after it: size_change may start a region
  // selection and set PE_STATE_REGION, which a later reset would wipe out.
  const std::uint8_t state = g.state;
  g.state = PE_STATE_EDITING;
  switch (state) {
    case PE_STATE_TEMPLATE: {
      // The editor was entered with no bitmap of its own choice yet, so without a chosen cell
      // there is nothing to edit and it closes.
      MonoBitmap* cell = done ? handover_take() : nullptr;
      if (cell == nullptr) {
        cleanup();
        return true;
      }
      picture_set(cell);
      g.index = PE_INDEX_NEW;
      g.size_class = PE_CLASS_SMALL;
      start_editing();
      return false;
    }
    case PE_STATE_SAVING:
      if (done) save_done(first);
      return false;
    case PE_STATE_SIZE:
      if (done) size_change(static_cast<std::uint8_t>(answer));
      return false;
    case PE_STATE_REGION:
      // A cut replaces the picture, and the undo copies of the former one go with it. Without a
      // cut the picture stays and the size class is brought back in line with it.
      if (MonoBitmap* cut = done ? handover_take() : nullptr) {
        picture_set(cut);
        g.index = PE_INDEX_NEW;
        g.size_class = pe_size_class(cut);
        pe_undo_reset();
      } else if (g.size_class != pe_size_class(g.picture)) {
        g.size_class = pe_size_class(g.picture);  // the size change was backed out of
      }
      return false;
    case PE_STATE_TOOL:
      // A tool backed out of by the stack gives its undo copy back.
      if (!done) pe_undo_pop(g.area);
      return false;
    default:
      return false;
  }
}

// Undo asks first.
QueryDescriptor g_undo_query{};
std::array<std::uint8_t, 1> g_undo_buffer{};
// Lets APPL_BACK tell the question from the picture, and keeps undo_query_close from closing a
// query that something else opened.
bool g_undo_asking = false;
// Only opens the question; the copy is popped when the accepted query raises EV_PE_UNDO.
void undo_ask() {
  g_undo_query = {};
  g_undo_query.window = WIN_CONFIRMATION_QUERY;
  // The softkeys' Select (840) ends the query, which then raises EV_PE_UNDO.
  g_undo_query.accept_event = 840;
  g_undo_query.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  g_undo_query.flags8 = QUERY_F8_VIEW_PROMPT;
  g_undo_query.softkeys_empty = 74;
  g_undo_query.prompt = text_ref(TEXT_PE_UNDO_ASK);
  g_undo_query.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_undo_buffer.fill(0);
  query_open_ex(g_undo_buffer.data(), &g_undo_query, EV_PE_UNDO);
  g_undo_asking = true;
}
// The query may already have ended by itself, so it is closed only if still open; the flag is
// cleared in either case.
void undo_query_close() {
  if (g_undo_asking && query_is_open()) query_close();
  g_undo_asking = false;
}

}  // namespace

// Takes ownership: the caller must not free the bitmap afterwards. One left untaken from an
// earlier choice is freed here, so only the latest waits.
void pe_editor_handover(MonoBitmap* picture) {
  mono_bitmap_free(g.handover);
  g.handover = picture;
}

std::uint8_t pe_editor_size_class() { return g.size_class; }

// A snapshot of the values, but its picture pointers still refer to the editor's bitmap and end
// with it at the next picture_set or reset.
PeEditorView pe_editor_view() { return {g.picture, g.area, g.cursor, g.pen, g.pen_down, g.state, g.index}; }

// Affects the next picture loaded; the bitmap being edited keeps its size.
void pe_editor_size_class_set(std::uint8_t size_class) {
  g.size_class = size_class == PE_CLASS_SMALL ? PE_CLASS_SMALL : PE_CLASS_PICTURE;
}

// The bitmaps are freed before g is overwritten, since their only owning pointers would be lost
// with it. The kept status layout is forgotten here, not set back as status_hide would do.
void pe_editor_reset() {
  small_tool_free();
  undo_query_close();
  mono_bitmap_free(g.picture);
  mono_bitmap_free(g.handover);
  g = Editor{};
  g_status = StatusKept{};
  pe_undo_reset();
}

// The editor's event handler. It returns APPL_HANDLED for what it used, the code itself for what
// others should see, and a close or leave code when the editor ends.
std::uint16_t pe_editor_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  if (!g.options_open) code = pe_key_as_char(code);
  // A choice from the options list closes it; the list's own keys stay the list's.
  const bool chosen = code >= 3411 && code <= 3446 && code != EV_PE_PEN_TYPE && code != EV_PE_TOOLS && code != 3414 &&
                      code != 3413;
  // The list is closed before the switch, because the chosen action may draw the picture or start
  // another screen, and options_close would otherwise paint over it.
  if (g.options_open && chosen) options_close();
  switch (code) {
    case EV_PE_OPTIONS:
    case EV_PE_PEN_TYPE:
    case EV_PE_TOOLS:
      options_open(code);
      return APPL_HANDLED;
    case EV_PE_OPTIONS_CLOSE:
      options_close();
      draw();
      return APPL_HANDLED;
    case EV_PE_FILL: tool_start(APPL_PE_FILL); return APPL_HANDLED;
    case APPL_ENTER: {
      // On entry the second argument names the application that came here and the third is a store
      // index or a start menu choice.
      g.source = static_cast<std::uint16_t>(arg[1]);
      const auto second = static_cast<std::uint8_t>(arg[2]);
      bool opened = false;
      // An index from PICTURE_FIRST_TEMPLATE up names a sheet, not a single picture. No bitmap is
      // opened yet; resumed() sets the chosen one under PE_STATE_TEMPLATE.
      if (g.source == APPL_PICTURE_OPTIONS && second >= PICTURE_FIRST_TEMPLATE && second < PICTURE_STORE_COUNT) {
        // A sheet of small pictures: the small-picture chooser picks one first.
        g.state = PE_STATE_TEMPLATE;
        status_hide();
        raise(kEventStart, 3, APPL_PE_SMALL_CHOOSER, 0, second);
        return APPL_HANDLED;
      }
      if (g.source == APPL_PICTURE_OPTIONS || (g.source == APPL_PE_START_MENU && second < PE_INDEX_KEEP)) {
        opened = open_stored(second);
      } else if (g.source == APPL_PE_START_MENU && second == PE_INDEX_KEEP) {
        // Takes up the bitmap that cleanup left in g; with none there, a new one is opened below.
        opened = g.picture != nullptr;
      } else if (g.source == APPL_PE_SMALL_CHOOSER && g.handover != nullptr) {
        picture_set(handover_take());
        g.index = PE_INDEX_NEW;
        g.size_class = PE_CLASS_SMALL;
        opened = true;
      }
      // The common way out for a picture that fails to load and for a source not listed above: an
      // empty picture.
      if (!opened) open_new();
      start_editing();
      return APPL_HANDLED;
    }
    case EV_PE_KEY: {
      const char key = static_cast<char>(arg[0]);
      if (key == '#') {
        pen_cycle();
      } else if (key == '5') {
        // Every toggle gets its own undo copy, while a stroke drawn with the pen down shares the
        // one pushed when the pen went down.
        pe_undo_push(g.area);
        pe_pixel_toggle(g.cursor.cx + 1, g.cursor.cy + 1, g.area);
      } else if (pe_cursor_move(g.cursor, key, g.area) && g.pen_down) {
        // Reached only if the cursor really moved, so a key pressed against the edge of the area
        // draws nothing.
        pen_draw();
      }
      draw();
      return APPL_HANDLED;
    }
    case EV_PE_KEY_CODE:
      if (g.options_open) return code;
      if (arg[0] == PE_KEY_PEN_UP) {
        g.pen_down = false;
        status_show();
        return APPL_HANDLED;
      }
      if (arg[0] == PE_KEY_PEN_DOWN) {
        g.pen_down = true;
        // Pushed before the first dot, so that undo takes away the whole stroke, that dot
        // included.
        pe_undo_push(g.area);
        pen_draw();
        draw();
        return APPL_HANDLED;
      }
      return code;
    case EV_PE_PEN_BLACK:
    case EV_PE_PEN_WHITE:
    case EV_PE_PEN_DOTTED:
      g.pen = code == EV_PE_PEN_BLACK ? PE_PEN_BLACK : code == EV_PE_PEN_WHITE ? PE_PEN_WHITE : PE_PEN_DOTTED;
      status_show();
      return APPL_HANDLED;
    case EV_PE_PEN_UP:
      g.pen_down = false;
      status_show();
      return APPL_HANDLED;
    case EV_PE_PEN_DOWN:
      g.pen_down = true;
      pe_undo_push(g.area);
      pen_draw();
      draw();
      return APPL_HANDLED;
    case EV_PE_LINE: tool_start(APPL_PE_LINE); return APPL_HANDLED;
    case EV_PE_RECTANGLE: tool_start(APPL_PE_RECTANGLE); return APPL_HANDLED;
    case EV_PE_CIRCLE: tool_start(APPL_PE_CIRCLE); return APPL_HANDLED;
    case EV_PE_SMALL_TOOL: tool_start(APPL_PE_SMALL_TOOL); return APPL_HANDLED;
    case EV_PE_TEXT_TOOL: tool_start(APPL_PE_TEXT_TOOL); return APPL_HANDLED;
    case EV_PE_TEXT_ASK:
      // Has to be set before the tool starts. The text tool reads and clears it on entry, so a
      // later start from the tools list gets the text editor again.
      g_text_by_query = true;
      tool_start(APPL_PE_TEXT_TOOL);
      return APPL_HANDLED;
    case EV_PE_UNDO_ASK:
      undo_ask();
      return APPL_HANDLED;
    case EV_PE_UNDO:
      undo_query_close();
      pe_undo_pop(g.area);
      draw();
      return APPL_HANDLED;
    case EV_PE_MIRROR:
    case EV_PE_INVERT:
    case EV_PE_CLEAR:
      // One copy serves whichever of the three changes follows; it has to be taken before the
      // bitmap is altered.
      pe_undo_push(g.area);
      if (code == EV_PE_MIRROR) pe_mirror(g.area);
      if (code == EV_PE_INVERT) pe_invert(g.area);
      if (code == EV_PE_CLEAR && g.picture != nullptr)
        std::memset(g.picture->data, 0, mono_bitmap_bytes(g.picture->width, g.picture->height));
      draw();
      return APPL_HANDLED;
    case EV_PE_SAVE: save(); return APPL_HANDLED;
    case EV_PE_REDRAW:
    case EV_PE_REDRAW_2:
      g.state = PE_STATE_EDITING;
      draw();
      return APPL_HANDLED;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_EXIT) {
        cleanup();
        return APPL_CLOSE_BACKSTEP;
      }
      // Cleared before the draw below, so that the status line drops the tool's image.
      g.tool = 0;
      if (resumed(arg[0] == APPL_RESUME_DONE, arg[1], arg[2])) return APPL_CLOSE_BACKSTEP;
      draw();
      return APPL_HANDLED;
    case EV_PE_REGION:
      region_select();
      return APPL_HANDLED;
    case EV_PE_NEW:
      pe_screen_hide();
      status_hide();
      g.state = PE_STATE_SIZE;
      raise(kEventStart, 3, APPL_PE_SIZE, 0, pe_size_class(g.picture));
      return APPL_HANDLED;
    case EV_PE_OPEN_INDEX:
      // The undo copies belong to the former picture and are dropped only when another one was
      // really opened.
      if (open_stored(static_cast<std::uint8_t>(arg[1]))) pe_undo_reset();
      draw();
      return APPL_HANDLED;
    case APPL_BACK:
      if (g_undo_asking) {
        // Back from the question goes back to the picture, not out of the editor.
        undo_query_close();
        draw();
        return APPL_HANDLED;
      }
      cleanup();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
    case EV_PE_EXIT:
      cleanup();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// Serves the line, rectangle and circle tools alike; the first argument on entry tells which. Each
// key repaints the picture, which removes the last preview, and then draws the shape to the new
// cursor position. The bitmap changes only on EV_PE_TOOL_DRAW.
std::uint16_t pe_tool_appl(std::uint16_t code) {
  code = pe_key_as_char(code);
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      if (g.picture == nullptr) return APPL_CLOSE_DONE;
      g.tool = static_cast<std::uint16_t>(arg[0]);
      g.tool_start = g.cursor;
      draw();
      shape(PE_MODE_PREVIEW);
      // draw() kept the screen before the preview was on it, so it is kept again with the preview.
      pe_screen_keep();
      return APPL_HANDLED;
    case EV_PE_KEY: {
      const char key = static_cast<char>(arg[0]);
      // Takes the same way as the draw event, so the key and the event cannot come to differ.
      if (key == '5') return pe_tool_appl(EV_PE_TOOL_DRAW);
      if (key == '#') pen_cycle();
      pe_cursor_move(g.cursor, key, g.area);
      draw();
      shape(PE_MODE_PREVIEW);
      pe_screen_keep();
      return APPL_HANDLED;
    }
    case EV_PE_TOOL_DRAW:
      shape(PE_MODE_PICTURE);
      draw();
      return APPL_CLOSE_DONE;
    case APPL_BACK:
      // Nothing drawn; the undo copy pushed for the tool stays.
      draw();
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// Fills from the pixel the editor's cursor points at; the cursor does not move here, and keys
// other than "5" are swallowed.
std::uint16_t pe_fill_appl(std::uint16_t code) {
  code = pe_key_as_char(code);
  switch (code) {
    case APPL_ENTER:
      if (g.picture == nullptr) return APPL_CLOSE_DONE;
      draw();
      return APPL_HANDLED;
    case EV_PE_KEY:
      if (static_cast<char>(UiEventArgs.arg[0]) != '5') return APPL_HANDLED;
      [[fallthrough]];
    case EV_PE_FILL_HERE: {
      const int x = g.cursor.cx + 1, y = g.cursor.cy + 1;
      // The dotted pen has no single colour to flood with, so it fills by pattern. The other pens
      // flood the joined region, and change nothing where the pixel already has the pen's colour.
      if (g.pen == PE_PEN_DOTTED)
        pe_pattern_fill(x, y, g.area);
      else
        pe_flood_fill(x, y, g.area, g.pen);
      draw();
      return APPL_CLOSE_DONE;
    }
    case APPL_BACK:
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

namespace {

// The small-picture tool: the chosen small picture in a frame that the keys move inside the
// area; "5" pastes it.
struct SmallTool {
  // Owned by the tool. The field at points to the same bitmap, so small_tool_free clears both
  // together.
  MonoBitmap* stamp = nullptr;
  PeArea at{};  // the stamp and its screen place
  // False while the chooser is up, when keys and the draw event have no stamp to act on.
  bool placing = false;
};
SmallTool g_small;

void small_tool_free() {
  mono_bitmap_free(g_small.stamp);
  g_small = SmallTool{};
}

// The stamp is put on the screen only, so the next draw() removes it and moving needs no erase
// step.
void small_tool_draw() {
  draw();
  if (g_small.stamp == nullptr) return;
  // The preview: the stamp's black pixels inverted over the picture, and its frame.
  GfxBitmap* screen = gfx_screen_get();
  for (int y = 0; screen != nullptr && y < g_small.stamp->height; ++y)
    for (int x = 0; x < g_small.stamp->width; ++x)
      if (mono_bitmap_pixel(g_small.stamp, x, y)) gfx_pixel_put(screen, g_small.at.x0 + x, g_small.at.y0 + y, GFX_OP_XOR);
  BoxPlacement frame{};
  frame.frame_pattern = kDotted.data();
  frame.thickness = 1;
  frame.x = static_cast<std::uint8_t>(g_small.at.x0 - 1);
  frame.y = static_cast<std::uint8_t>(g_small.at.y0 - 1);
  frame.width = static_cast<std::uint8_t>(g_small.stamp->width + 2);
  frame.height = static_cast<std::uint8_t>(g_small.stamp->height + 2);
  frame.op = GFX_OP_XOR;
  scr_box_draw(&frame);
  pe_screen_keep();
}

// The frame's top left stays where the whole stamp fits the area (a stamp larger than the
// picture keeps to its top left).
void small_tool_place(int x, int y) {
  // The lower bound is applied last, so it wins when the stamp is larger than the picture. An 18 x
  // 14 stamp on a 72 x 28 picture at (12, 16) keeps x within 12 to 66 and y within 16 to 30;
  // asking for x = 70 gives 66.
  const int w = g_small.stamp->width, h = g_small.stamp->height;
  x = std::max(g.area.x0, std::min(x, g.area.x0 + g.picture->width - w));
  y = std::max(g.area.y0, std::min(y, g.area.y0 + g.picture->height - h));
  g_small.at.x0 = x;
  g_small.at.y0 = y;
}

}  // namespace

std::uint16_t pe_small_tool_appl(std::uint16_t code) {
  code = pe_key_as_char(code);
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      small_tool_free();
      if (g.picture == nullptr) return APPL_CLOSE_DONE;
      // The small picture first: the chooser opens on the first sheet.
      raise(kEventStart, 3, APPL_PE_SMALL_CHOOSER, 0, PICTURE_FIRST_TEMPLATE);
      return APPL_HANDLED;
    case APPL_RESUME:
      // A resume while a stamp is being placed is ignored, since taking another would overwrite
      // the owning pointer.
      if (g_small.placing) return APPL_HANDLED;
      g_small.stamp = arg[0] == APPL_RESUME_DONE ? handover_take() : nullptr;
      if (g_small.stamp == nullptr) {
        draw();
        return APPL_CLOSE_DONE;  // none chosen: nothing drawn
      }
      g_small.at.picture = g_small.stamp;
      g_small.placing = true;
      small_tool_place(g.cursor.cx + 1, g.cursor.cy + 1);
      small_tool_draw();
      return APPL_HANDLED;
    case EV_PE_KEY: {
      if (!g_small.placing) return APPL_HANDLED;
      const char key = static_cast<char>(arg[0]);
      if (key == '5') return pe_small_tool_appl(EV_PE_TOOL_DRAW);
      // Treats the stamp's top left as the pointed pixel, hence the 1 taken off and added back.
      // pe_cursor_move keeps that one pixel on the area, and small_tool_place then makes sure the
      // whole stamp fits.
      PeCursor c{g_small.at.x0 - 1, g_small.at.y0 - 1};
      if (pe_cursor_move(c, key, g.area)) small_tool_place(c.cx + 1, c.cy + 1);
      small_tool_draw();
      return APPL_HANDLED;
    }
    case EV_PE_TOOL_DRAW:
      if (!g_small.placing) return APPL_HANDLED;
      // Read from the stamp before it is freed. The paste writes the stamp's white pixels too,
      // though the preview shows only its black ones.
      pe_region_paste(g.area, g_small.at);
      small_tool_free();
      draw();
      return APPL_CLOSE_DONE;
    case APPL_BACK:
      small_tool_free();
      draw();
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      small_tool_free();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

namespace {

// The text tool: a text typed in the editor, drawn in font "small" (else "plain") in a box
// that the keys move inside the area; "5" stamps what the screen shows into the picture.
constexpr std::size_t kTextToolChars = 40;
// Goes through two phases: typing, in the editor or the query, and then placing, when the box
// below is valid. Back during placing returns to typing.
struct TextTool {
  std::array<Ucs2Char, kTextToolChars + 1> text{};
  EditorDescriptor d{};
  // The options' "Text" asks in a query instead, in letters.
  bool by_query = false;
  bool asking = false;
  // The value of UI_WORD_LETTERS to give back once the query is closed; meaningful only while
  // asking is true.
  std::uint16_t letters_before = 0;
  QueryDescriptor q{};
  // The query fills single bytes, which text_tool_take_typed widens into text; the editor writes
  // into text directly.
  std::array<std::uint8_t, kTextToolChars + 1> typed{};
  const FontRecord* font = nullptr;
  int x = 0, y = 0, width = 0, height = 0, ascent = 0;  // the box, screen positions
  bool placing = false;
};
TextTool g_text;

// Ends whichever of the two ways of typing is in use. The letters word is restored even if the
// query has already closed itself, as its change belongs to the tool and not to the query.
void text_tool_close_editor() {
  if (editor_is_open()) editor_close(0);
  if (!g_text.asking) return;
  if (query_is_open()) query_close();
  ui_word(UI_WORD_LETTERS) = g_text.letters_before;
  g_text.asking = false;
}

void text_tool_ask() {
  pe_screen_hide();
  g_text.placing = false;
  g_text.q = {};
  g_text.q.max_length = kTextToolChars;
  g_text.q.window = WIN_CONFIRMATION_QUERY;
  g_text.q.accept_event = 840;
  g_text.q.flags7 = QUERY_F7_CLOSE_WINDOW;
  g_text.q.flags8 = QUERY_F8_VIEW_PROMPT;
  g_text.q.prompt = text_ref(TEXT_PE_TEXT_PROMPT);
  g_text.q.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g_text.q.softkeys_empty = 115;   // -, Back
  g_text.q.softkeys_filled = 73;   // Select, Clear
  // Saved only when no question is pending; asking twice would otherwise save the 1 set below as
  // the former value.
  if (!g_text.asking) g_text.letters_before = ui_word(UI_WORD_LETTERS);
  ui_word(UI_WORD_LETTERS) = 1;
  g_text.asking = true;
  // The typing indicator shows in the editors' layout.
  status_mode_set(kStatusModeTyping);
  query_open_ex(g_text.typed.data(), &g_text.q, EV_PE_TEXT_TYPED);
}

// What the query holds, as the text to place.
void text_tool_take_typed() {
  // The last byte is forced to 0 so that the copy ends inside the buffer, even with all 40
  // characters in use.
  g_text.typed.back() = 0;
  ucs2_strcpy_local(g_text.text.data(), g_text.typed.data());
}

void text_tool_edit() {
  pe_screen_hide();
  g_text.placing = false;
  g_text.d = {};
  g_text.d.max_length = kTextToolChars;
  g_text.d.window = WIN_MESSAGE_READ;
  g_text.d.softkeys_empty = 115;
  editor_open_ex(g_text.text.data(), &g_text.d, EV_PE_TEXT_TYPED);
}

void text_tool_measure() {
  // A result of 1 for "small" leads to the second search. If no font is found at all, the loop
  // below does not run and the box stays empty.
  if (scr_font_find("small", "plain", &g_text.font) == 1) scr_font_find("plain", "", &g_text.font);
  g_text.width = g_text.height = g_text.ascent = 0;
  int below = 0;
  for (std::size_t i = 0; g_text.font != nullptr && g_text.text[i] != 0; ++i) {
    GlyphInfo glyph{};
    scr_glyph_find(g_text.font, &glyph, g_text.text[i]);
    // The extra advance goes between characters, not after the last: two glyphs 5 wide with an
    // extra advance of 1 make 5 + 1 + 5 = 11.
    g_text.width += glyph.width + (g_text.text[i + 1] != 0 ? glyph.extra_advance : 0);
    g_text.ascent = std::max<int>(g_text.ascent, glyph.ascent);
    below = std::max<int>(below, glyph.height - glyph.ascent);
  }
  // The greatest part above the baseline plus the greatest part below it, which may come from
  // different glyphs. One of height 7 and ascent 7 beside one of height 7 and ascent 5 needs 7 + 2
  // = 9 rows.
  g_text.height = g_text.ascent + below;
}

// The box's top left, kept where the box fits the area (a box larger than the picture keeps
// to the area's top left).
void text_tool_place(int x, int y) {
  g_text.x = std::max(g.area.x0, std::min(x, g.area.x0 + g.picture->width - g_text.width));
  g_text.y = std::max(g.area.y0, std::min(y, g.area.y0 + g.picture->height - g_text.height));
}

void text_tool_text_draw() {
  TextPlacement t{};
  t.font = g_text.font;
  t.text = g_text.text.data();
  t.x = static_cast<std::uint8_t>(g_text.x);
  // The text is placed by its baseline, which lies the ascent below the top of the box.
  t.y = static_cast<std::uint8_t>(g_text.y + g_text.ascent);
  t.max_chars = static_cast<std::uint8_t>(kTextToolChars);
  t.mode = 1;
  t.flags = GFX_TEXT_OR;
  scr_text_draw(&t);
}

void text_tool_draw() {
  draw();
  text_tool_text_draw();
  pe_screen_keep();
}

// The screen as the picture will be: the picture and the text, without cursor or frame.
void text_tool_stamp() {
  GfxBitmap* screen = gfx_screen_get();
  if (screen == nullptr) return;
  // The stamp takes over whatever the screen shows in the area, so the cursor has to be gone
  // before the picture and text are drawn again.
  scr_clear();
  for (int y = 0; y < g.picture->height; ++y)
    for (int x = 0; x < g.picture->width; ++x)
      if (mono_bitmap_pixel(g.picture, x, y)) gfx_pixel_put(screen, g.area.x0 + x, g.area.y0 + y, GFX_OP_SET);
  text_tool_text_draw();
  pe_text_stamp(g.area);
}

}  // namespace

std::uint16_t pe_text_tool_appl(std::uint16_t code) {
  code = pe_key_as_char(code);
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g_text = TextTool{};
      g_text.by_query = g_text_by_query;
      g_text_by_query = false;
      if (g.picture == nullptr) return APPL_CLOSE_DONE;
      if (g_text.by_query)
        text_tool_ask();
      else
        text_tool_edit();
      return APPL_HANDLED;
    case EV_PE_TEXT_TYPED:
      if (g_text.placing) return APPL_HANDLED;
      // Has to come before the close, which clears asking. With the editor in use there is nothing
      // to copy, as it wrote into text itself.
      if (g_text.asking) text_tool_take_typed();
      text_tool_close_editor();
      if (g_text.text[0] == 0) {
        draw();
        return APPL_CLOSE_DONE;
      }
      text_tool_measure();
      g_text.placing = true;
      // From the bottom left of the area, where the keys move it up and to the right.
      text_tool_place(g.area.x0, g.area.y0 + g.picture->height - g_text.height);
      text_tool_draw();
      return APPL_HANDLED;
    case EV_PE_KEY: {
      // While the text is still being typed, keys are passed on instead of moving the box.
      if (!g_text.placing) return code;
      const char key = static_cast<char>(arg[0]);
      if (key == '5') return pe_text_tool_appl(EV_PE_TEXT_STAMP);
      int dx = 0, dy = 0;
      switch (key) {
        case '1': dx = -1; dy = -1; break;
        case '2': dy = -1; break;
        case '3': dx = 1; dy = -1; break;
        case '6': dx = 1; break;
        case '9': dx = 1; dy = 1; break;
        default: return APPL_HANDLED;
      }
      text_tool_place(g_text.x + dx, g_text.y + dy);
      text_tool_draw();
      return APPL_HANDLED;
    }
    case EV_PE_TEXT_STAMP:
      if (!g_text.placing) return APPL_HANDLED;
      text_tool_stamp();
      g_text = TextTool{};
      draw();
      return APPL_CLOSE_DONE;
    case APPL_BACK:
      if (g_text.placing) {
        // Back to the text.
        if (g_text.by_query)
          text_tool_ask();
        else
          text_tool_edit();
        return APPL_HANDLED;
      }
      text_tool_close_editor();
      draw();
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      // Closed before g_text is reset, because closing needs the asking flag and the saved letters
      // value in it.
      text_tool_close_editor();
      g_text = TextTool{};
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

const Ucs2Char* pe_text_tool_text() { return g_text.text.data(); }
// Fills all four values in any case, but they describe a box on the screen only when it returns
// true.
bool pe_text_tool_box(int* x, int* y, int* width, int* height) {
  *x = g_text.x;
  *y = g_text.y;
  *width = g_text.width;
  *height = g_text.height;
  return g_text.placing;
}

namespace {

// The phonebook's name of a sender as the store's labels and the details take it: a new block
// on the phone heap, or null when no single name is stored for the number.
Ucs2Char* picture_name_by_number(const char* number) {
  std::array<Ucs2Char, PB_NAME_CHARS> name{};
  // Anything but exactly one match gives null, as does an empty name, so an ambiguous number is
  // shown without a name.
  if (pb_name_by_number(number, name.data()) != 1 || name[0] == 0) return nullptr;
  const std::size_t n = ucs2_strlen(name.data());
  // Room for the closing 0 as well; the copy below includes it. The caller owns the block.
  auto* copy = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name.data(), (n + 1) * sizeof(Ucs2Char));
  return copy;
}

}  // namespace

void pictures_install() {
  // The present hooks are read, one is replaced and the set written back, so hooks installed
  // elsewhere survive.
  PicturesHooks hooks = pictures_hooks();
  hooks.pb_name_by_number = picture_name_by_number;
  pictures_hooks_set(hooks);
  appl_handler_set(APPL_PICTURE_TEMPLATE_SLOT, picture_template_slot_appl);
  appl_handler_set(APPL_PICTURE_SLOT_8, picture_slot8_appl);
  appl_handler_set(APPL_PE_FILL, pe_fill_appl);
  appl_handler_set(APPL_PE_SMALL_TOOL, pe_small_tool_appl);
  appl_handler_set(APPL_PE_TEXT_TOOL, pe_text_tool_appl);
  appl_handler_set(APPL_PE_EDITOR, pe_editor_appl);
  for (std::uint16_t n : {APPL_PE_LINE, APPL_PE_RECTANGLE, APPL_PE_CIRCLE}) appl_handler_set(n, pe_tool_appl);
  appl_handler_set(APPL_PE_START_MENU, pe_start_menu_appl);
  appl_handler_set(APPL_PE_SIZE, pe_size_appl);
  appl_handler_set(APPL_PE_SMALL_CHOOSER, pe_small_chooser_appl);
  appl_handler_set(APPL_PE_CELL_CHOOSER, pe_cell_chooser_appl);
  appl_handler_set(APPL_PE_REGION, pe_region_appl);
  appl_handler_set(APPL_PE_OPEN, pe_open_appl);
  appl_handler_set(APPL_PICTURE_LIST, picture_list_appl);
  // Every number from APPL_PICTURE_VIEW to APPL_PICTURE_STORED gets the viewer, so an application
  // numbered in between would get it too.
  for (std::uint16_t n = APPL_PICTURE_VIEW; n <= APPL_PICTURE_STORED; ++n) appl_handler_set(n, picture_viewer_appl);
  appl_handler_set(APPL_PICTURE_OPTIONS_MENU, picture_options_appl);
  appl_handler_set(APPL_PICTURE_TEXT_EDIT, picture_text_edit_appl);
  appl_handler_set(APPL_PICTURE_DETAILS, picture_details_appl);
  appl_handler_set(APPL_PICTURE_OTA_VIEW, picture_ota_view_appl);
  appl_handler_set(APPL_PICTURE_CHOOSE, picture_choose_appl);
}
