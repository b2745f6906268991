/*
 * Turns a card's flat list of element records into commands for a panel window, one widget at a
 * time. Records are gathered between the begin and end messages. Once the window reports that it
 * is open, pass 1 creates the widgets and pass 2 sends their texts, pictures and table rows. A
 * step sends one command and returns, and the window's answering event resumes the walk at
 * e->next. State, pass, style stack and the structures whose addresses travel with commands all
 * live in the PanelEncoder object. A redraw repeats pass 2 alone, while a new card or the row view
 * closes and reopens the window.
 */
#include "browser/render/panel_encoder.h"

#include <cstddef>
#include <cstring>

#include "browser/deck/wml_deck.h"
#include "browser/deck/wml_format.h"
#include "browser/image/image_decoders.h"
#include "browser/image/picture_viewer.h"
#include "browser/loader/load_result.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/picture.h"
#include "objui/widgets/xarray.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"

// The select list reads the head of each record and asks the renderer through these.
static_assert(offsetof(PanelRecord, code) == offsetof(SelectElement, code));
static_assert(offsetof(PanelRecord, flag) == offsetof(SelectElement, selected));
static_assert(PANELENC_GET_ATTR == SELECTLIST_ASK_ATTR && PANELENC_OPTION_HAS_ONPICK == SELECTLIST_ASK_ONPICK);

namespace {

constexpr XarrayLayout kRecordLayout = {sizeof(PanelRecord), 9, 0, 0};
// Goes into the event field of each request that widget_request builds.
constexpr std::uint16_t WINDOW_EVENT = 203;
constexpr std::uint16_t TEXT_RIGHT_SOFTKEY = 1476;
constexpr std::uint16_t TEXT_PICTURE_ENTRY = 437;
constexpr std::uint16_t TEXT_PICTURES_ENTRY = 438;
constexpr std::uint16_t TEXT_SELECT_LINK = 1839;
constexpr std::uint16_t TEXT_SELECT_INPUT = 1831;
constexpr std::uint16_t TEXT_SELECT_SELECT = 433;
constexpr std::uint16_t TEXT_SELECT_TABLE = 434;
constexpr std::uint16_t TEXT_FORMAT_NOTE = 1930;
// The exit question: its left ("Yes") and right ("No") labels and its text.
constexpr std::uint16_t TEXT_EXIT_YES = 1535;
constexpr std::uint16_t TEXT_EXIT_NO = 1503;
constexpr std::uint16_t TEXT_EXIT_QUESTION = 1810;
// The dialog names its kind in the first argument of its answer, and on_dialog branches on these.
constexpr std::uint16_t DLG_KIND_NOTE = 0;
constexpr std::uint16_t DLG_KIND_QUESTION = 1;
constexpr std::uint16_t DLG_KIND_ENTRY = 2;
constexpr std::uint16_t PROP_ALIGN = 0xC006;
constexpr std::uint16_t PROP_FOCUSABLE = 0xC013;
constexpr std::uint16_t PROP_NOWRAP = 0xC011;
constexpr std::uint16_t PROP_IMAGE = 0x3011;
constexpr std::uint16_t PROP_PLACE = 0xC024;
constexpr std::uint16_t OPTION_NOWRAP_OFF = 1;  // BROWSER_GET_OPTION queries
constexpr std::uint16_t OPTION_IMAGES = 3;

// Shared by all PanelEncoder objects. A class left null here is replaced by the label class in
// cls_or_label.
PanelEncoderScreens g_screens;
// Held by pointer and not copied, so the hooks must stay alive while they are set. Null selects
// the window from g_screens and the plain layout command.
const PanelEncoderDisplayHooks* g_display = nullptr;
PanelEncoderInputCheck g_input_check = nullptr;
// Opened when neither the hooks nor the screens give a window, so PANELAPP_OPEN gets a description
// in every case.
const PanelDescription kNoWindow = {nullptr, nullptr, nullptr};

PanelEncoder* self_of(Object* o) { return obj_cast<PanelEncoder>(o); }

Object* ui_object(std::uint8_t id) { return ComMgr_ObjectById(id); }
// A message to an object that is not registered is dropped and answers 0, so a missing wait note,
// for example, counts as not shown.
ObjWord to(std::uint8_t id, std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) {
  Object* o = ui_object(id);
  return o ? Object_Send(o, message, a, b, c) : 0;
}
ObjWord browser(PanelEncoder* e, std::uint32_t message, ObjWord a = 0, ObjWord b = 0, ObjWord c = 0) {
  return e->browser ? Object_Send(e->browser, message, a, b, c) : 0;
}
// The command is sent to the object itself. kMap has no entry for it, so the PanelApp base class
// takes it to the window's key table.
void command(Object* self, ObjWord cmd, ObjWord a = 0, ObjWord b = 0) { Object_Send(self, PANELAPP_COMMAND, cmd, a, b); }
// Called before control passes to a dialog, a list or another card. The timer runs again on
// BROWSER_TIMER_RESUME, sent by card_shown, on_dialog and on_viewer_done.
void pause(Object* self) {
  command(self, PENC_CMD_PAUSE);
  browser(self_of(self), BROWSER_TIMER_PAUSE);
}

// Answers 0 once the records are freed, so loops over the records simply do not run.
std::uint16_t count(PanelEncoder* e) { return e->records ? obj_cast<Xarray>(e->records)->count : 0; }
// The index is 32 bits wide so that 0 - 1 becomes a huge value and yields null instead of wrapping
// to a valid record. Callers also probe one past the last record and get null.
PanelRecord* at(PanelEncoder* e, std::uint32_t i) {
  if (!e->records || i >= count(e)) return nullptr;
  return word_ptr<PanelRecord>(Object_Send1(e->records, XARRAY_GET, i));
}


// An attribute of a record (owned by the caller), or null.
Ucs2Char* attr(PanelEncoder* e, std::uint16_t key, int code) {
  return word_ptr<Ucs2Char>(browser(e, BROWSER_GET_ITEM_ATTR, key, static_cast<ObjWord>(code)));
}
// Exact, case-sensitive match; a missing attribute is never equal. The check after the loop
// rejects prefixes: "pass" against "password" leaves the loop at i = 4 with ascii[4] = 'w', which
// gives false.
bool attr_is(PanelEncoder* e, std::uint16_t key, int code, const char* ascii) {
  Ucs2Char* v = attr(e, key, code);
  bool same = v != nullptr;
  std::size_t i = 0;
  for (; same && v[i]; ++i) same = ascii[i] && v[i] == static_cast<unsigned char>(ascii[i]);
  same = same && ascii[i] == 0;
  os_mem_free(v);
  return same;
}

// The record's text, fetched once.
const Ucs2Char* record_text(PanelEncoder* e, std::uint16_t i) {
  PanelRecord* r = at(e, i);
  if (!r) return nullptr;
  // The record owns the fetched string until free_records, so callers must not free it.
  // entry_answer replaces it when the user enters a new value.
  if (!r->text) r->text = attr(e, i, WML_AT_TEXT_CONTENT);
  return r->text;
}

// Inline text references {4, 255, UCS-2 ... 0} on the heap.
std::uint8_t* inline_ref(const Ucs2Char* s) {
  // Null counts as empty text. The block is 2 bytes of head plus 2 per character and 2 for the
  // terminator, so "ab" takes 8 bytes. The caller owns it.
  const std::uint16_t n = s ? ucs2_strlen(s) : 0;
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(2u + (n + 1u) * 2u));
  p[0] = 4;
  p[1] = 255;
  for (std::uint16_t i = 0; i < n; ++i) store_le16(p + 2 + 2 * i, s[i]);
  store_le16(p + 2 + 2 * n, 0);
  return p;
}

// Takes over and frees a, and just reads b. The result is never null: two null arguments give an
// empty string, which lets callers start with a null text and keep appending.
Ucs2Char* concat(Ucs2Char* a, const Ucs2Char* b) {
  const std::uint16_t na = a ? ucs2_strlen(a) : 0, nb = b ? ucs2_strlen(b) : 0;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((na + nb + 1u) * sizeof(Ucs2Char)));
  if (na) std::memcpy(out, a, na * sizeof(Ucs2Char));
  if (nb) std::memcpy(out + na, b, nb * sizeof(Ucs2Char));
  out[na + nb] = 0;
  os_mem_free(a);
  return out;
}

// --- records --------------------------------------------------------------------------------

bool makes_widget(std::uint8_t code) {
  // A table row is numbered although no widget is created for it: its cells carry the number as
  // their id, and select finds the row by it. End records are decided in append.
  switch (code) {
    case WML_EL_TEXT: case WML_EL_DO: case WML_EL_INPUT: case WML_EL_SELECT: case WML_EL_IMG: case WML_EL_BR:
    case WML_EL_TABLE: case WML_EL_TR:
      return true;
    default:
      return false;
  }
}

// Adds one record and keeps the style stack in step with the elements. The record's flag has a
// meaning for each code: selected for an option, picture decoded for an image, and an image's own
// alt line for a text.
std::uint16_t append(PanelEncoder* e, std::uint8_t code) {
  Object_Send1(e->records, XARRAY_APPEND, 1);
  const auto index = static_cast<std::uint16_t>(count(e) - 1);
  PanelRecord* r = at(e, index);
  *r = PanelRecord{code, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
  bool numbered = makes_widget(code);
  // An end record does not say what it ends, so the popped element is kept in closes for the later
  // passes. The end of an anchor is numbered because an empty anchor gets its widget there, and
  // the end of a cell because the row view draws a line there. In other cases the number goes
  // unused.
  if (code == PANELENC_END_RECORD) {
    r->closes = style_pop(e->style);
    numbered = r->closes == WML_EL_A || r->closes == WML_EL_TD;
  } else if (render_is_container(code)) {
    style_push(e->style, code);
  }
  // Numbers start at 1, which leaves 0 for records without one. The byte-sized copy stops at 255:
  // the 300th gets number 300 but widget 255, so lookups go by number.
  if (numbered) {
    ++e->widget_count;
    r->number = e->widget_count;
    r->widget = static_cast<std::uint8_t>(e->widget_count > 255 ? 255 : e->widget_count);
  }
  // on_get_texts sizes its array by this count.
  if (code == WML_EL_TEXT) ++e->text_records;
  return index;
}

// The three pointers are owned by the record, whatever its code, so all are released before the
// array. Clearing e->records makes count answer 0 from then on.
void free_records(PanelEncoder* e) {
  if (!e->records) return;
  for (std::uint16_t i = 0; i < count(e); ++i) {
    PanelRecord* r = at(e, i);
    os_mem_free(r->text);
    os_mem_free(r->data);
    os_mem_free(r->shown);
  }
  Object_Send0(e->records, OBJ_DISPOSE);
  e->records = nullptr;
}

// --- building -------------------------------------------------------------------------------

const ClassDescriptor* cls_or_label(const ClassDescriptor* c) {
  // Falls back twice: to the label class of the screens, then to the toolkit's own, so a widget
  // record never carries a null class.
  if (c) return c;
  return g_screens.label ? g_screens.label : &LabelWidget_Class.base;
}

// The merged text of a text record and the text and formatting records after it; sets *end to
// the first record not merged.
Ucs2Char* merged_text(PanelEncoder* e, std::uint16_t first, std::uint16_t* end) {
  // Returns a new string that the caller owns, or null when no text was joined. *end is always
  // past first, even if nothing was merged, so a pass that continues from it cannot stand still.
  Ucs2Char* text = nullptr;
  std::uint16_t i = first;
  int depth = 0;
  for (; i < count(e); ++i) {
    PanelRecord* r = at(e, i);
    if (r->code == WML_EL_TEXT) {
      // A normal text is cached through record_text. A flagged one has no content of its own and
      // takes the alt text of the image record just before it.
      const Ucs2Char* t = r->flag ? nullptr : record_text(e, i);
      if (r->flag) {
        // The text line of an image: its alt text ends the merged text.
        if (!r->text) r->text = attr(e, static_cast<std::uint16_t>(i - 1), WML_AT_ALT);
        t = r->text;
      }
      // A leading space is dropped while nothing has been collected: " a" and " b" give "a b". The
      // local pointer moves, and the record's string stays as it is.
      if (t && t[0] == u' ' && (!text || !text[0])) ++t;
      text = concat(text, t);
      if (r->flag) {
        ++i;
        break;
      }
    } else if (render_is_formatting(r->code)) {
      // Formatting opened after the first text is merged through, and depth tells its end from
      // that of formatting opened earlier. Text, open, text, close, text becomes one string, but a
      // close met at depth 0 ends the merge.
      ++depth;
    } else if (r->code == PANELENC_END_RECORD && depth > 0 && render_is_formatting(r->closes)) {
      --depth;
    } else {
      break;
    }
    // An image's line stands alone.
    if (i + 1u < count(e) && at(e, i + 1u)->flag && at(e, i + 1u)->code == WML_EL_TEXT) {
      ++i;
      break;
    }
  }
  *end = i > first ? i : static_cast<std::uint16_t>(first + 1);
  return text;
}

// Walks the style stack over record i as a pass goes by it.
void walk_style(PanelEncoder* e, PanelRecord* r, std::uint16_t i) {
  // Both passes run this over the same records, so alignment and wrapping come out equal in each.
  // The end of a paragraph restores the defaults for whatever follows it.
  if (r->code == PANELENC_END_RECORD) {
    const std::uint8_t closed = style_pop(e->style);
    if (closed == WML_EL_P) e->align = ALIGN_INITIAL, e->wrap = 1;
  } else if (render_is_container(r->code)) {
    style_push(e->style, r->code);
    if (r->code == WML_EL_P) {
      Ucs2Char* a = attr(e, i, WML_AT_ALIGN);
      e->align = render_paragraph_align(a);
      os_mem_free(a);
      Ucs2Char* m = attr(e, i, WML_AT_MODE);
      // A mode starting with 'n' turns wrapping off. A missing mode or another first letter leaves
      // it on.
      e->wrap = !(m && m[0] == u'n');
      os_mem_free(m);
    }
  }
}

// Adds the element to the options list under its record number, which on_list_result turns back
// into a record index.
void add_do(Object* self, std::uint16_t i) {
  PanelEncoder* e = self_of(self);
  PanelRecord* r = at(e, i);
  const std::uint8_t* label = nullptr;
  Ucs2Char* text = attr(e, i, WML_AT_LABEL);
  if (text && text[0]) {
    // The list gets the pointer and not a copy made here, so the reference stays in r->data until
    // the records are freed. Without a label text the type chooses a stock one.
    os_mem_free(r->data);
    r->data = inline_ref(text);
    label = r->data;
  } else {
    Ucs2Char* type = attr(e, i, WML_AT_TYPE);
    label = text_ref(render_do_label(type));
    os_mem_free(type);
  }
  os_mem_free(text);
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_ADD, obj_word(label), r->number, 1);
}

// The shown text of an input or select (owned by the caller).
Ucs2Char* input_text(PanelEncoder* e, std::uint16_t i) {
  const PanelRecord* r = at(e, i);
  if (r->code == WML_EL_SELECT) {
    // Selected options are joined with a comma and a space, so "Red" and "Blue" read "Red, Blue".
    // The walk ends at the end record that closes the select, so options inside inner groups are
    // found too.
    Ucs2Char* joined = nullptr;
    const Ucs2Char sep[] = {u',', u' ', 0};
    for (std::uint16_t k = static_cast<std::uint16_t>(i + 1); k < count(e); ++k) {
      const PanelRecord* o = at(e, k);
      if (o->code == PANELENC_END_RECORD && o->closes == WML_EL_SELECT) break;
      if (o->code != WML_EL_OPTION || !o->flag) continue;
      Ucs2Char* t = attr(e, k, WML_AT_TEXT_CONTENT);
      // An option without text is shown by its title.
      if (!t || !t[0]) {
        os_mem_free(t);
        t = attr(e, k, WML_AT_TITLE);
      }
      if (joined) joined = concat(joined, sep);
      joined = concat(joined, t);
      os_mem_free(t);
    }
    Ucs2Char* shown = render_input_display(joined, false);
    os_mem_free(joined);
    return shown;
  }
  // The value is asked from the browser each time, so a redraw picks up changes made since the
  // last pass.
  Ucs2Char* value = word_ptr<Ucs2Char>(browser(e, BROWSER_GET_INPUT_VALUE, i));
  Ucs2Char* shown = render_input_display(value, attr_is(e, i, WML_AT_TYPE, "password"));
  os_mem_free(value);
  return shown;
}

void widget_request(Object* self, std::uint16_t number, std::uint32_t message, ObjWord a, ObjWord b = 0, ObjWord c = 0) {
  PanelEncoder* e = self_of(self);
  // The address of e->request travels with the command, so it is a member and not a local. The
  // next request overwrites it, which is why a step sends one and then waits for the window's
  // answer.
  e->request = {message, WINDOW_EVENT, a, b, c};
  command(self, PENC_CMD_SET_WIDGET, number, obj_word(&e->request));
}

void set_widget(Object* self, std::uint16_t number, std::size_t words) {
  PanelEncoder* e = self_of(self);
  // The first word is the length of the block including itself: one property in one word makes 2,
  // and text_props fills words 1 to 5 and passes 6.
  e->props[0] = static_cast<PropWord>(words);
  widget_request(self, number, WIDGET_SET_PROPERTIES, obj_word(e->props));
}

// The record closing the container at i (count() when the list ends first).
std::uint16_t matching_end(PanelEncoder* e, std::uint16_t i) {
  // The container at i raises depth to 1 itself. With one inner container the depth runs 1, 2, 1,
  // 0 and the second end record is returned, not the first.
  int depth = 0;
  for (std::uint16_t k = i; k < count(e); ++k) {
    const PanelRecord* r = at(e, k);
    if (r->code == PANELENC_END_RECORD) {
      if (--depth <= 0) return k;
    } else if (render_is_container(r->code)) {
      ++depth;
    }
  }
  return count(e);
}

// --- tables ---------------------------------------------------------------------------------

void read_table(PanelEncoder* e, std::uint16_t i) {
  Ucs2Char* cols = attr(e, i, WML_AT_COLUMNS);
  const int n = cols ? ucs2_atoi(cols) : 0;
  os_mem_free(cols);
  // A missing or unreadable count and anything below 1 become 1, and 300 becomes 255, so
  // row_record always has a last cell to look at.
  e->columns = static_cast<std::uint8_t>(n < 1 ? 1 : (n > 255 ? 255 : n));
  Ucs2Char* align = attr(e, i, WML_AT_ALIGN);
  const std::uint16_t given = align ? ucs2_strlen(align) : 0;
  for (std::size_t c = 0; c < sizeof e->column_align; ++c)
    e->column_align[c] = static_cast<std::uint8_t>(render_column_align(c < given ? align[c] : 0));
  os_mem_free(align);
  // Rows are counted ahead because the table widget is told its size before its first row.
  e->rows = 0;
  for (std::uint16_t k = static_cast<std::uint16_t>(i + 1); k < matching_end(e, i); ++k)
    if (at(e, k)->code == WML_EL_TR) ++e->rows;
  // The rows are sent to this widget number when the walk reaches them, and clearing size_sent
  // makes the first row of pass 1 send the size.
  e->table_number = at(e, i)->number;
  e->size_sent = 0;
}

std::uint32_t column_align(const PanelEncoder* e, std::size_t c) {
  // A column past the table's count gets the initial alignment. One inside the count but beyond
  // the stored array is aligned left.
  if (c >= e->columns) return ALIGN_INITIAL;
  return c < sizeof e->column_align ? e->column_align[c] : std::uint32_t{ALIGN_LEFT};
}

// The content of the td at i: its first text (merged as for a label), or a loaded picture
// ahead of any text.
void fill_cell(PanelEncoder* e, std::uint16_t td, TableCell* cell) {
  const std::uint16_t end = matching_end(e, td);
  for (std::uint16_t k = static_cast<std::uint16_t>(td + 1); k < end; ++k) {
    PanelRecord* r = at(e, k);
    if (r->code == WML_EL_TEXT && !r->flag) {
      std::uint16_t stop = k;
      // The widget does not own a cell's text: the td's record keeps it, and the one before,
      // which the widget shows until this row's replacement reaches it.
      PanelRecord* cell_record = at(e, td);
      // Two generations are kept. The first pass leaves text A in text; the next moves A to shown
      // and stores B; the one after that frees A. Freeing A any earlier would pull it from under
      // the widget.
      os_mem_free(cell_record->shown);
      cell_record->shown = reinterpret_cast<std::uint8_t*>(cell_record->text);
      cell_record->text = merged_text(e, k, &stop);
      cell->content = cell_record->text;
      // The cell is a link if an anchor opened before the text closes after it. An anchor that
      // ended before the text does not count.
      bool link = false;
      for (std::uint16_t j = static_cast<std::uint16_t>(td + 1); j < k; ++j)
        link |= at(e, j)->code == WML_EL_A && matching_end(e, j) > k;
      cell->kind = link ? TABLE_CELL_LINK : TABLE_CELL_TEXT;
      return;
    }
    // An image without a decoded picture is passed over, and so is its alt line, since flagged
    // texts are skipped above. The scan then goes on to later content of the cell.
    if (r->code == WML_EL_IMG && r->flag && r->data) {
      const std::uint8_t* p = r->data;
      const std::uint16_t w = picture_width(p), h = picture_height(p);
      // A byte covers eight rows of one column, so a picture 20 wide and 10 high needs 2 * 20 = 40
      // bytes. They are copied from the first frame, past the picture header and the frame header.
      const std::size_t bytes = static_cast<std::size_t>((h + 7) / 8) * w;
      auto* block = static_cast<std::uint8_t*>(os_mem_alloc(sizeof(TableCellImage) + (bytes ? bytes : 1)));
      std::uint8_t* bits = block + sizeof(TableCellImage);
      std::memcpy(bits, p + PANELENC_PICTURE_HEADER + IMAGE_FRAME_HEADER_BYTES, bytes);
      // Descriptor and bits share one block, so they are released together.
      auto* image = reinterpret_cast<TableCellImage*>(block);
      image->width = static_cast<std::uint8_t>(w);
      image->height = static_cast<std::uint8_t>(h);
      image->bits = bits;
      cell->content = image;
      cell->kind = TABLE_CELL_IMAGE;
      return;
    }
  }
  cell->kind = TABLE_CELL_EMPTY;
}

// Builds the cells of one row on the heap. Nothing here frees them: the record goes to the table
// widget with the request.
TableCellRecord* row_record(PanelEncoder* e, std::uint16_t tr) {
  auto* rec = static_cast<TableCellRecord*>(os_mem_alloc(sizeof(TableCellRecord)));
  rec->count = e->columns;
  rec->cells = static_cast<TableCell*>(os_mem_alloc(e->columns * sizeof(TableCell)));
  const std::uint16_t id = at(e, tr)->number;
  // Cells start out empty, so a row with fewer cells than columns is complete. The row's number is
  // the id that TABLEWIDGET_REPLACE_CELLS names later.
  for (std::size_t c = 0; c < e->columns; ++c) rec->cells[c] = {nullptr, id, TABLE_CELL_EMPTY, 0, column_align(e, c)};
  const std::uint16_t end = matching_end(e, tr);
  std::size_t column = 0;
  for (std::uint16_t k = static_cast<std::uint16_t>(tr + 1); k < end; ++k) {
    if (at(e, k)->code != WML_EL_TD) continue;
    TableCell* cell = nullptr;
    if (column < e->columns) {
      cell = &rec->cells[column++];
    } else if (rec->cells[e->columns - 1].kind == TABLE_CELL_EMPTY) {
      // A td beyond the columns fills the last cell when that is still empty.
      cell = &rec->cells[e->columns - 1];
    }
    if (cell) fill_cell(e, k, cell);
    // Jumps to the cell's end record so that nothing nested inside is taken for another cell of
    // this row.
    k = matching_end(e, k);
  }
  return rec;
}

// The widget keeps the text reference: the record owns it until the next pass replaces it.
enum Nowrap { NOWRAP_NEVER, NOWRAP_BY_PARAGRAPH, NOWRAP_ALWAYS };
// Sends text and layout of a label-like widget as one property block. The text is copied into a
// new reference, so the caller still owns and frees its string.
void text_props(Object* self, PanelRecord* r, Ucs2Char* text, bool focusable, Nowrap rule) {
  PanelEncoder* e = self_of(self);
  const std::uint16_t number = r->number;
  const Ucs2Char blank[] = {u' ', 0};
  // Empty or missing text is sent as a single space.
  std::uint8_t* ref = inline_ref(text && text[0] ? text : blank);
  os_mem_free(r->shown);
  r->shown = ref;
  // By paragraph, wrapping goes off when the paragraph asked for it and the browser's option
  // answers 0. Inputs and selects are kept on one line whatever the paragraph says.
  const bool nowrap = rule == NOWRAP_ALWAYS ||
                      (rule == NOWRAP_BY_PARAGRAPH && !e->wrap && !browser(e, BROWSER_GET_OPTION, OPTION_NOWRAP_OFF));
  e->props[1] = prop_wide(PROP_TEXT);
  e->props[2] = obj_word(ref);
  e->props[3] = prop_packed(PROP_ALIGN, e->align);
  e->props[4] = prop_packed(PROP_FOCUSABLE, focusable ? 1 : 0);
  e->props[5] = prop_packed(PROP_NOWRAP, nowrap ? 1 : 0);
  set_widget(self, number, 6);
}

void card_shown(Object* self);
void build_next(Object* self);

// One step of a pass from e->next; false when the pass has nothing left.
bool build_step(Object* self) {
  PanelEncoder* e = self_of(self);
  // The row view covers one row: start_pass begins just after the row record, and the walk stops
  // at the row's end record, which is not visited.
  const std::uint16_t limit = e->mode == 1 ? e->row_end : count(e);
  // A case returns true after sending a command the window will answer, as that answer brings the
  // next step. A case that sends nothing must continue: returning there would stall the pass, with
  // no event to resume it.
  while (e->next < limit) {
    const std::uint16_t i = e->next;
    PanelRecord* r = at(e, i);
    const bool in_anchor = style_inside(e->style, WML_EL_A);
    switch (r->code) {
      case WML_EL_TEXT: {
        std::uint16_t end = i;
        Ucs2Char* text = merged_text(e, i, &end);
        // Formatting records merged into the text still open and close their styles.
        for (std::uint16_t k = i; k < end; ++k) walk_style(e, at(e, k), k);
        // The merged records are consumed here and get no widgets of their own.
        e->next = end;
        if (in_anchor) e->anchor_content = 1;
        if (e->pass == 1) {
          os_mem_free(text);
          // Pass 1 passes just the number and the class; the text follows in pass 2. Merging in
          // both passes keeps the two walks at the same records.
          e->widget = {r->number, cls_or_label(in_anchor ? g_screens.anchor : nullptr), 0, nullptr, nullptr, 0};
          command(self, PENC_CMD_CREATE, obj_word(&e->widget));
        } else {
          // Once the picture itself is shown, its alt line no longer takes the focus.
          const bool loaded_line = r->flag && i > 0 && at(e, i - 1u)->flag;
          text_props(self, r, text, !loaded_line, NOWRAP_BY_PARAGRAPH);
          os_mem_free(text);
        }
        return true;
      }
      case WML_EL_DO:
        e->next = static_cast<std::uint16_t>(i + 1);
        // Entries are added in the first pass of the card view alone. Repeating this in pass 2, on
        // a redraw or in the row view would list them twice.
        if (e->pass == 1 && e->mode == 0) add_do(self, i);
        continue;
      case WML_EL_INPUT:
      case WML_EL_SELECT:
        // A select's options show in its own text, so its content makes no widgets.
        e->next = static_cast<std::uint16_t>(r->code == WML_EL_SELECT ? matching_end(e, i) + 1 : i + 1);
        if (e->pass == 1) {
          e->widget = {r->number, cls_or_label(g_screens.input), 0, g_screens.input_properties, nullptr, 0};
          command(self, PENC_CMD_CREATE, obj_word(&e->widget));
        } else {
          Ucs2Char* shown = input_text(e, i);
          text_props(self, r, shown, true, NOWRAP_ALWAYS);
          os_mem_free(shown);
        }
        return true;
      case WML_EL_A:
        walk_style(e, r, i);
        // Whether the anchor needs a widget of its own is not known until its end record, so its
        // index is remembered and the content mark cleared.
        e->open_anchor = i;
        e->anchor_content = 0;
        e->next = static_cast<std::uint16_t>(i + 1);
        continue;
      case WML_EL_IMG:
        e->next = static_cast<std::uint16_t>(i + 1);
        if (in_anchor) e->anchor_content = 1;
        if (e->pass == 1) {
          e->widget = {r->number, cls_or_label(in_anchor ? g_screens.bitmap_anchor : g_screens.bitmap), 0, nullptr, nullptr, 0};
          command(self, PENC_CMD_CREATE, obj_word(&e->widget));
        } else {
          e->props[1] = prop_wide(PROP_IMAGE);
          // Until the picture is decoded the widget gets a null image and takes no focus. The
          // redraw in on_image brings the picture.
          e->props[2] = obj_word(r->flag ? r->data : nullptr);
          e->props[3] = prop_packed(PROP_PLACE, render_bitmap_place(e->align, ui_language_is_16_or_25()));
          e->props[4] = prop_packed(PROP_FOCUSABLE, r->flag ? 1 : 0);
          if (PanelRecord* line = at(e, i + 1u)) line->kind = r->flag ? 3 : 1;
          set_widget(self, r->number, 5);
        }
        return true;
      case WML_EL_TABLE:
        walk_style(e, r, i);
        e->next = static_cast<std::uint16_t>(i + 1);
        // Read in both passes, since the row records depend on the column count, the alignments
        // and the widget number it stores.
        read_table(e, i);
        if (e->pass == 1) {
          e->widget = {r->number, cls_or_label(g_screens.table), 0, nullptr, nullptr, 0};
          command(self, PENC_CMD_CREATE, obj_word(&e->widget));
        } else {
          widget_request(self, r->number, WIDGET_SET_PROPERTY, PROP_ALIGN, e->align);
        }
        return true;
      case WML_EL_TR:
        // e->next is left alone here, so the following step meets this row again with size_sent
        // set. A table of two rows takes four steps in pass 1: create, size, first row, second
        // row.
        if (e->pass == 1 && !e->size_sent) {
          // The size first; the same row is visited again for its cells.
          e->size_sent = 1;
          auto* size = static_cast<TableSizeRecord*>(os_mem_alloc(sizeof(TableSizeRecord)));
          *size = {e->rows, e->columns};
          widget_request(self, e->table_number, TABLEWIDGET_SET_SIZE, obj_word(size));
          return true;
        }
        // Skips the whole row, so in the card view the contents of cells never become widgets.
        e->next = static_cast<std::uint16_t>(matching_end(e, i) + 1);
        if (e->pass == 1) {
          widget_request(self, e->table_number, TABLEWIDGET_INSERT_CELLS, obj_word(row_record(e, i)),
                         static_cast<ObjWord>(-1), 0xFF);
        } else {
          // Pass 2 replaces the existing row, found by the number its cells were given as id,
          // instead of inserting it again.
          widget_request(self, e->table_number, TABLEWIDGET_REPLACE_CELLS, r->number, obj_word(row_record(e, i)));
        }
        return true;
      case WML_EL_BR:
        e->next = static_cast<std::uint16_t>(i + 1);
        if (e->pass == 1) {
          e->widget = {r->number, cls_or_label(nullptr), 0, nullptr, nullptr, 0};
          command(self, PENC_CMD_CREATE, obj_word(&e->widget));
        } else {
          // A line break is a label holding one space that cannot take the focus.
          text_props(self, r, nullptr, false, NOWRAP_NEVER);
        }
        return true;
      case WML_EL_TD:
        walk_style(e, r, i);
        e->next = static_cast<std::uint16_t>(i + 1);
        // In the row view each cell takes its column's alignment.
        if (e->mode == 1) e->align = static_cast<std::uint16_t>(column_align(e, e->row_column++));
        continue;
      case PANELENC_END_RECORD: {
        walk_style(e, r, i);
        e->next = static_cast<std::uint16_t>(i + 1);
        // In the row view a line widget follows each cell. Pass 2 has no properties for it and
        // sends a block of just the length word, which still brings the answer that moves the walk
        // on.
        if (r->closes == WML_EL_TD && e->mode == 1) {
          if (e->pass == 1) {
            e->widget = {r->number, cls_or_label(g_screens.line), 0, nullptr, nullptr, 0};
            command(self, PENC_CMD_CREATE, obj_word(&e->widget));
          } else {
            set_widget(self, r->number, 1);
          }
          return true;
        }
        // An anchor with text or a picture is already represented by those widgets. An empty one
        // gets a widget here, showing its title or, failing that, its address, so that it can
        // still be selected.
        if (r->closes == WML_EL_A && e->open_anchor >= 0) {
          const auto anchor = static_cast<std::uint16_t>(e->open_anchor);
          const bool empty = !e->anchor_content;
          e->open_anchor = -1;
          if (!empty) continue;
          if (e->pass == 1) {
            e->widget = {r->number, cls_or_label(g_screens.anchor), 0, nullptr, nullptr, 0};
            command(self, PENC_CMD_CREATE, obj_word(&e->widget));
          } else {
            Ucs2Char* t = attr(e, anchor, WML_AT_TITLE);
            if (!t || !t[0]) {
              os_mem_free(t);
              t = attr(e, anchor, WML_AT_HREF);
            }
            text_props(self, r, t, true, NOWRAP_BY_PARAGRAPH);
            os_mem_free(t);
          }
          return true;
        }
        continue;
      }
      default:
        walk_style(e, r, i);
        e->next = static_cast<std::uint16_t>(i + 1);
        continue;
    }
  }
  return false;
}

// Resets everything the walk changes, so both passes meet the same records under the same styles
// and pass 2 addresses the widgets pass 1 made.
void start_pass(Object* self, std::uint8_t pass) {
  PanelEncoder* e = self_of(self);
  e->pass = pass;
  e->next = 0;
  e->align = ALIGN_INITIAL;
  e->wrap = 1;
  e->open_anchor = -1;
  style_clear(e->style);
  // The walk starts inside the row and never meets the table record, so the columns and their
  // alignment are read here.
  if (e->mode == 1) {
    read_table(e, e->row_table);
    e->next = static_cast<std::uint16_t>(e->row_tr + 1);
    e->row_column = 0;
  }
}

void build_next(Object* self) {
  PanelEncoder* e = self_of(self);
  // An answer that arrives after the card was shown, or while the window is to be closed, is
  // ignored.
  if (e->state != PENC_BUILDING) return;
  if (build_step(self)) return;
  // The end of pass 1 sends nothing and so brings no event; pass 2 has to begin in the same call.
  // A card without widgets runs through both passes here and is shown at once.
  if (e->pass == 1) {
    start_pass(self, 2);
    if (build_step(self)) return;
  }
  if (e->pass == 2) {
    e->pass = 0;
    command(self, PENC_CMD_DONE);
    card_shown(self);
  }
}

// The window's layout: with the card title, or without one in some languages.
void layout(Object* self) {
  PanelEncoder* e = self_of(self);
  if (g_display && g_display->window_layout) g_display->window_layout(self, e->title);
  else command(self, PENC_CMD_LAYOUT, ui_language_without_title() ? 0 : obj_word(e->title));
}

// The window record a card opens with.
const PanelDescription* card_window() {
  // When hooks are set their window is used, even a null one, and g_screens is not consulted.
  const PanelDescription* w = g_display ? g_display->card_window : g_screens.card_window;
  return w ? w : &kNoWindow;
}

void row_view_start(Object* self) {
  layout(self);
  // The same setting focus makes when no widget is focused. focus turns it on again once a widget
  // takes the focus.
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 0, 1, 0);
  command(self, PENC_CMD_RIGHT_LABEL, TEXT_RIGHT_SOFTKEY);
  start_pass(self, 1);
  build_next(self);
}

void card_start(Object* self) {
  PanelEncoder* e = self_of(self);
  layout(self);
  // The cast through a signed word keeps an answer of -1 negative, and back relies on that to tell
  // that there is no such item.
  e->prev_do = static_cast<std::int32_t>(static_cast<std::intptr_t>(browser(e, BROWSER_GET_PREV_DO)));
  command(self, PENC_CMD_RIGHT_LABEL, TEXT_RIGHT_SOFTKEY);
  start_pass(self, 1);
  // A card with too many widgets is shown as one widget of the fallback class. card_shown leaves
  // the building state, so build_next ignores an answer to this create that comes later.
  if (e->too_many) {
    e->pass = 0;
    e->widget = {1, cls_or_label(g_screens.fallback), 0, nullptr, nullptr, 0};
    command(self, PENC_CMD_CREATE, obj_word(&e->widget));
    command(self, PENC_CMD_DONE);
    card_shown(self);
    return;
  }
  build_next(self);
}

// The next image to load after the pending index, or -1.
std::int32_t next_image(PanelEncoder* e) {
  // Starts at pending_image, one past the image tried last, so an image that failed is not asked
  // for again in the same scan.
  for (std::uint32_t i = static_cast<std::uint32_t>(e->pending_image); i < count(e); ++i) {
    const PanelRecord* r = at(e, i);
    if (r->code == WML_EL_IMG && !r->flag) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void card_shown(Object* self) {
  PanelEncoder* e = self_of(self);
  e->state = PENC_SHOWN;
  // Set by back on leaving the row view: the focus goes back to the row the user came from.
  if (e->return_row && e->mode == 0) {
    command(self, PENC_CMD_SHOWN_AT, e->return_row);
    e->return_row = 0;
  } else {
    command(self, PENC_CMD_SHOWN);
  }
  // Ends the hold that on_begin or redraw placed on the browser's requests.
  browser(e, BROWSER_RESUME_REQUESTS);
  if (e->too_many) return;
  // One image is loaded per showing. With images at records 3 and 8, pending_image goes 0, 4, 9:
  // each arrival redraws the card, which leads back here for the next. When none is left it
  // becomes -1 and the card timer starts to run.
  if (e->pending_image != -1 && browser(e, BROWSER_GET_OPTION, OPTION_IMAGES)) {
    const std::int32_t img = next_image(e);
    if (img >= 0) {
      e->pending_image = img + 1;
      browser(e, BROWSER_LOAD_IMAGE, static_cast<ObjWord>(img));
      return;
    }
  }
  e->pending_image = -1;
  browser(e, BROWSER_TIMER_RESUME);
}

void redraw(Object* self) {
  PanelEncoder* e = self_of(self);
  if (e->too_many) return;
  // From the shown state pass 2 runs again over the existing widgets, so the window stays open and
  // just their contents change. A closed card has no widgets to update.
  if (e->state == PENC_CLOSED || e->state == PENC_SHOWN) {
    if (e->state == PENC_CLOSED) return;
    e->state = PENC_BUILDING;
    browser(e, BROWSER_HOLD_REQUESTS);
    start_pass(self, 2);
    build_next(self);
  } else if (e->state == PENC_BUILDING || e->state == PENC_REBUILDING) {
    e->rebuild = 1;
  }
}

// A decoded picture behind a 32-byte header, or null when the data is neither a GIF nor a
// WBMP the display takes.
std::uint8_t* decode_picture(const std::uint8_t* data, std::size_t length) {
  const std::uint32_t gif = gif_size(data, length);
  // A size of 0 or above the limit skips the GIF decoder. So does the data of a GIF that fails to
  // decode, after its buffer is freed: both go on to the WBMP attempt.
  if (gif >= 1 && gif <= GIF_MAX_DECODED_BYTES) {
    auto* p = static_cast<std::uint8_t*>(os_mem_alloc(PANELENC_PICTURE_HEADER + gif));
    GifInfo info{};
    info.output = p + PANELENC_PICTURE_HEADER;
    info.capacity = gif;
    if (gif_decode(data, length, &info)) {
      std::memset(p, 0, PANELENC_PICTURE_HEADER);
      // The header is written in little-endian words: width at 12, height at 16, frame count at
      // 24, frame size at 28. The frames start right after it, and words not set here stay zero.
      store_le32(p, 8);
      store_le32(p + 12, info.width);
      store_le32(p + 16, info.height);
      store_le32(p + 20, 0);
      store_le32(p + 24, info.frame_count);
      store_le32(p + 28, info.frame_size);
      return p;
    }
    os_mem_free(p);
  }
  const std::uint32_t wbmp = wbmp_size(data, length);
  if (wbmp >= 1 && wbmp <= WBMP_MAX_DECODED_BYTES) {
    auto* p = static_cast<std::uint8_t*>(os_mem_alloc(PANELENC_PICTURE_HEADER + wbmp));
    std::uint16_t w = 0, h = 0;
    if (wbmp_decode(p + PANELENC_PICTURE_HEADER, wbmp, data, length, &w, &h)) {
      std::memset(p, 0, PANELENC_PICTURE_HEADER);
      store_le32(p, 8);
      store_le32(p + 12, w);
      store_le32(p + 16, h);
      // A WBMP is stored as a single frame that fills the whole data, so readers of the header
      // treat both formats alike.
      store_le32(p + 24, 1);
      store_le32(p + 28, wbmp);
      return p;
    }
    os_mem_free(p);
  }
  return nullptr;
}

// --- text entry -----------------------------------------------------------------------------

void open_entry(Object* self) {
  // The dialog works on e->entry itself, so the entry must live until entry_answer releases it.
  // The same entry is opened again after a rejected input.
  PanelEncoder* e = self_of(self);
  e->dialog = PENC_DLG_ENTRY;
  to(DIALOG_OBJECT_ID, DIALOG_TEXT_INPUT, obj_word(self), obj_word(e->entry));
}

// The entry owns its mask, buffer and title. Clearing e->entry lets entry_answer recognise an
// answer that belongs to no open entry.
void free_entry(PanelEncoder* e) {
  if (!e->entry) return;
  os_mem_free(const_cast<void*>(e->entry->mask));
  os_mem_free(e->entry->buffer);
  os_mem_free(const_cast<std::uint8_t*>(e->entry->title));
  os_mem_free(e->entry);
  e->entry = nullptr;
}

// A buffer for room characters holding the start of text.
Ucs2Char* entry_buffer(const Ucs2Char* text, std::uint16_t room) {
  const std::uint16_t n = text ? ucs2_strlen(text) : 0;
  auto* buffer = static_cast<Ucs2Char*>(os_mem_alloc((room + 1u) * sizeof(Ucs2Char)));
  // Longer text is cut: "hello" with room 3 becomes "hel". The allocation has one more place for
  // the terminator.
  const std::uint16_t keep = n < room ? n : room;
  if (keep) std::memcpy(buffer, text, keep * sizeof(Ucs2Char));
  buffer[keep] = 0;
  return buffer;
}
std::uint16_t entry_room(const TextEntryRequest* r) {
  // Must give the same room as start_entry, because a reopened entry keeps its max_length while
  // its buffer is made anew.
  return r->max_length == RENDER_NO_MAXLENGTH ? RENDER_MAX_TEXT : r->max_length;
}

void start_entry(Object* self, std::uint16_t i) {
  PanelEncoder* e = self_of(self);
  free_entry(e);
  Ucs2Char* type = attr(e, i, WML_AT_TYPE);
  Ucs2Char* maxlength = attr(e, i, WML_AT_MAXLENGTH);
  Ucs2Char* emptyok = attr(e, i, WML_AT_EMPTYOK);
  Ucs2Char* format = attr(e, i, WML_AT_FORMAT);
  Ucs2Char* title = attr(e, i, WML_AT_TITLE);
  const TextEntryShape shape = render_text_entry_shape(type, maxlength, emptyok, format);
  Ucs2Char* value = word_ptr<Ucs2Char>(browser(e, BROWSER_GET_INPUT_VALUE, i));
  // With a format the editor follows its mask and edits the value without the literals.
  Ucs2Char* mask = nullptr;
  std::uint16_t room = shape.max_length == RENDER_NO_MAXLENGTH ? RENDER_MAX_TEXT : shape.max_length;
  // The stored value contains the format's literals, so they are removed before editing;
  // entry_answer puts them back. The room is worked out again from the format.
  if (format && *format) {
    wml_format_mask(format, &mask);
    room = wml_format_max_length(format, room);
    Ucs2Char* stripped = wml_mask_strip(mask, value);
    os_mem_free(value);
    value = stripped;
  }
  Ucs2Char* buffer = entry_buffer(value, room);
  // The dialog writes at most the maximum length into the buffer: never more than it holds.
  const std::uint16_t max_length = mask ? room : shape.max_length;
  e->entry = static_cast<TextEntryRequest*>(os_mem_alloc(sizeof(TextEntryRequest)));
  *e->entry = {0, 0, title ? inline_ref(title) : nullptr, buffer, mask, max_length, shape.mode, 0};
  e->editing = i;
  // The title and the value have been copied by now. The mask is not in this list because the
  // entry has taken it over.
  for (Ucs2Char* p : {type, maxlength, emptyok, format, title, value}) os_mem_free(p);
  open_entry(self);
}

void entry_answer(Object* self, ObjWord result, ObjWord record) {
  PanelEncoder* e = self_of(self);
  e->dialog = PENC_DLG_NONE;
  // An answer for another record, or one with result 3 or 6, drops the entry and leaves the stored
  // value unchanged.
  if (!e->entry || word_ptr<TextEntryRequest>(record) != e->entry || result == 3 || result == 6) {
    free_entry(e);
    return;
  }
  // The mask's literals go back into the value before it is checked and stored.
  if (e->entry->mask) {
    Ucs2Char* merged = wml_mask_merge(static_cast<const Ucs2Char*>(e->entry->mask), e->entry->buffer);
    os_mem_free(e->entry->buffer);
    e->entry->buffer = merged;
  }
  const Ucs2Char* text = e->entry->buffer;
  // The check sees the full value with its literals. Without a check installed any text is
  // accepted.
  if (g_input_check && !g_input_check(e->editing, text)) {
    if (e->entry->mask) {
      // The editor opens again on the entered text, without the literals.
      Ucs2Char* stripped = wml_mask_strip(static_cast<const Ucs2Char*>(e->entry->mask), text);
      os_mem_free(e->entry->buffer);
      e->entry->buffer = entry_buffer(stripped, entry_room(e->entry));
      os_mem_free(stripped);
    }
    // This state tells on_dialog to reopen the entry when the note closes, so the entry is not
    // freed here.
    e->dialog = PENC_DLG_FAILED_NOTE;
    e->note = {obj_word(text_ref(TEXT_FORMAT_NOTE)), 0};
    to(DIALOG_OBJECT_ID, DIALOG_NOTE, obj_word(self), obj_word(&e->note));
    return;
  }
  if (PanelRecord* r = at(e, e->editing)) {
    os_mem_free(r->text);
    const std::uint16_t n = ucs2_strlen(text);
    r->text = static_cast<Ucs2Char*>(os_mem_alloc((n + 1u) * sizeof(Ucs2Char)));
    std::memcpy(r->text, text, (n + 1u) * sizeof(Ucs2Char));
  }
  // Must come before free_entry, since text points into the entry's buffer. The redraw afterwards
  // shows the new value in the widget.
  browser(e, BROWSER_ACTIVATE_ITEM, e->editing, obj_word(text));
  free_entry(e);
  redraw(self);
  command(self, PENC_CMD_DONE);
}

// --- commands -------------------------------------------------------------------------------

PanelRecord* by_widget(PanelEncoder* e, ObjWord number, std::uint16_t* index) {
  // Records numbered 0 are skipped, so widget 0 finds nothing. *index is written on a match alone,
  // and callers test the result or start it at 0.
  for (std::uint16_t i = 0; i < count(e); ++i) {
    PanelRecord* r = at(e, i);
    if (r->number && r->number == number) {
      *index = i;
      return r;
    }
  }
  return nullptr;
}

// The anchor a record lies in, or -1.
std::int32_t anchor_of(PanelEncoder* e, std::uint16_t index) {
  // Walks backwards, so an end record raises depth and its opening record lowers it, which skips
  // elements already closed. Enclosing formatting is looked through, while any other enclosing
  // container ends the search: from a text in bold inside an anchor the anchor is found.
  int depth = 0;
  for (std::int32_t i = index - 1; i >= 0; --i) {
    const PanelRecord* r = at(e, static_cast<std::uint32_t>(i));
    if (r->code == PANELENC_END_RECORD) ++depth;
    else if (render_is_container(r->code) && depth > 0) --depth;
    else if (r->code == WML_EL_A) return i;
    else if (render_is_container(r->code) && !render_is_formatting(r->code)) return -1;
  }
  return -1;
}

bool wait_note_shown() { return to(WAITNOTE_OBJECT_ID, WAITNOTE_ACTIVE) == 1; }

void select(Object* self, ObjWord widget) {
  PanelEncoder* e = self_of(self);
  std::uint16_t i = 0;
  PanelRecord* r = by_widget(e, widget, &i);
  if (!r) return;
  pause(self);
  if (r->code == WML_EL_INPUT) {
    start_entry(self, i);
  } else if (r->code == WML_EL_SELECT) {
    // Mode 2 marks the select list as open. While it lasts on_redraw refreshes the list instead of
    // the card, and on_select_answer or back ends it.
    e->mode = 2;
    to(SELECTLIST_OBJECT_ID, SELECTLIST_OPEN, obj_word(e->records), i, obj_word(self));
  } else if (r->code == WML_EL_TR) {
    // The row view: the row's cells one under another, in a window of their own.
    std::int32_t table = -1;
    // Looks for the nearest table before the row that ends after it, which rules out tables
    // already closed.
    for (std::int32_t k = i - 1; k >= 0 && table < 0; --k)
      if (at(e, static_cast<std::uint32_t>(k))->code == WML_EL_TABLE && matching_end(e, static_cast<std::uint16_t>(k)) > i)
        table = k;
    if (table < 0) return;
    e->mode = 1;
    e->row_tr = i;
    e->row_end = matching_end(e, i);
    e->row_table = static_cast<std::uint16_t>(table);
    // The row view needs a new window: on_closed sees this state and reopens, and on_opened sees
    // mode 1 and builds the row. The row fields must therefore be set before the close is sent.
    e->state = PENC_REBUILDING;
    Object_Send0(self, PANELAPP_CLOSE);
  } else if (r->code == PANELENC_END_RECORD && r->closes == WML_EL_A) {
    const std::int32_t a = anchor_of(e, i);
    if (a >= 0) browser(e, BROWSER_ACTIVATE_ITEM, static_cast<ObjWord>(a));
  } else {
    // A text or picture has no action of its own; the anchor around it is activated, if there is
    // one.
    const std::int32_t a = anchor_of(e, i);
    if (a >= 0) browser(e, BROWSER_ACTIVATE_ITEM, static_cast<ObjWord>(a));
  }
}

void back(Object* self) {
  PanelEncoder* e = self_of(self);
  if (e->mode != 0) {
    pause(self);
    // Noted before the mode is cleared, for card_shown to restore the focus.
    if (e->mode == 1) e->return_row = at(e, e->row_tr)->number;
    e->mode = 0;
    // Ending the card again rebuilds the options list and reopens the window on the records
    // already held; nothing is fetched anew. The argument 0 also restarts the search for images
    // not yet decoded.
    Object_Send(self, PANELENC_END_CARD, 0, 0, 0);
    // on_end has reset the options list, so the picture entry is switched on again if any picture
    // is loaded.
    if (e->pictures) to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 1, 1, 1);
    return;
  }
  // The exit question comes up when going back does not succeed: without a prev item on an answer
  // of 0, with one on any answer but 1.
  if (e->prev_do < 0) {
    if (browser(e, BROWSER_HISTORY_BACK, 0xFFFF)) return;
  } else if (browser(e, BROWSER_HISTORY_BACK, static_cast<ObjWord>(e->prev_do)) == 1) {
    pause(self);
    browser(e, BROWSER_ACTIVATE_ITEM, static_cast<ObjWord>(e->prev_do));
    return;
  }
  browser(e, BROWSER_TIMER_PAUSE);
  e->dialog = PENC_DLG_QUESTION;
  e->question = {obj_word(text_ref(TEXT_EXIT_YES)), obj_word(text_ref(TEXT_EXIT_NO)), obj_word(text_ref(TEXT_EXIT_QUESTION))};
  to(DIALOG_OBJECT_ID, DIALOG_QUESTION, obj_word(self), obj_word(&e->question));
}

void focus(Object* self, ObjWord widget) {
  PanelEncoder* e = self_of(self);
  // With nothing focused the select entry is switched off and its label left as it was.
  if (widget == 0) {
    to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 0, 1, 0);
    return;
  }
  std::uint16_t i = 0;
  const PanelRecord* r = by_widget(e, widget, &i);
  std::uint16_t label = 0;
  if (r) {
    switch (r->code) {
      case WML_EL_INPUT: label = TEXT_SELECT_INPUT; break;
      case WML_EL_SELECT: label = TEXT_SELECT_SELECT; break;
      case WML_EL_TABLE: label = TEXT_SELECT_TABLE; break;
      case WML_EL_TEXT: case PANELENC_END_RECORD: case WML_EL_A: case WML_EL_IMG: case WML_EL_BR:
        label = TEXT_SELECT_LINK;
        break;
      default:
        label = render_is_formatting(r->code) ? TEXT_SELECT_LINK : 0;
        break;
    }
  }
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 0, 0, OPTIONS_ENTRY_SELECT);
  if (label) to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 0, 2, obj_word(text_ref(label)));
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 0, 1, 1);
}

void open_viewer(Object* self) {
  PanelEncoder* e = self_of(self);
  std::uint16_t n = 0;
  // Counted first to size the array. With no decoded picture nothing is opened and the timer is
  // not paused.
  for (std::uint16_t i = 0; i < count(e); ++i) n += at(e, i)->code == WML_EL_IMG && at(e, i)->flag;
  if (n == 0) return;
  pause(self);
  auto* entries = static_cast<PictureEntry*>(os_mem_alloc(n * sizeof(PictureEntry)));
  std::uint16_t k = 0;
  for (std::uint16_t i = 0; i < count(e); ++i) {
    const PanelRecord* r = at(e, i);
    if (r->code != WML_EL_IMG || !r->flag) continue;
    // The alt text must equal one of these words exactly, case included. Such a picture gets 0 in
    // its entry, the others 1.
    const bool locked = attr_is(e, i, WML_AT_ALT, "Orvel") || attr_is(e, i, WML_AT_ALT, "No_save");
    // The entry points at the record's picture without copying it.
    entries[k++] = {r->data, static_cast<std::uint8_t>(locked ? 0 : 1)};
  }
  auto* rec = static_cast<PictureViewOpen*>(os_mem_alloc(sizeof(PictureViewOpen)));
  *rec = {0, n, entries};
  to(PICTURE_VIEWER_OBJECT_ID, PICVIEW_OPEN_MESSAGE, obj_word(self), obj_word(rec));
}

// --- handlers -------------------------------------------------------------------------------

ObjWord on_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&PanelEncoder_Class, self, id, a, b, c);
  PanelEncoder* e = self_of(self);
  Object* keep = e->browser;
  const std::size_t base = sizeof(PanelApp);
  // Clears everything behind the base class part, which the superclass has just set up; this needs
  // PanelApp to be the first member. The browser pointer was set at construction and is carried
  // across.
  std::memset(reinterpret_cast<std::uint8_t*>(e) + base, 0, sizeof(PanelEncoder) - base);
  e->browser = keep;
  // Zero would be a valid record index or scan position, so "none" is -1 in these fields.
  e->pending_image = -1;
  e->open_anchor = -1;
  e->prev_do = -1;
  return obj_word(self);
}

ObjWord on_free(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  // The argument is a set of bits: 1 for the records, 2 for the text entry, 4 for the title. 255
  // covers all of them.
  if (a & 1) free_records(e);
  if (a & 2) free_entry(e);
  if (a & 4) {
    os_mem_free(e->title);
    e->title = nullptr;
  }
  return 0;
}

ObjWord on_begin(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (e->state == PENC_CLOSED || e->state == PENC_SHOWN) browser(e, BROWSER_HOLD_REQUESTS);
  // The window is still being built for the earlier card; the mark makes on_opened close it and
  // open it again for the new one.
  if (e->state == PENC_BUILDING || e->state == PENC_REBUILDING) e->rebuild = 1;
  // The old records and title go before new ones are stored. The state is left alone, because
  // on_end needs it to decide how to show the card.
  Object_Send1(self, PANELENC_FREE, 255);
  e->text_records = 0;
  e->records = xarray_new(nullptr, &kRecordLayout);
  to(BCALLBACK_OBJECT_ID, BCALLBACK_SET_SOURCE, obj_word(self));
  e->mode = 0;
  e->widget_count = 0;
  e->wrap = 1;
  e->align = ALIGN_INITIAL;
  e->too_many = 0;
  e->pictures = 0;
  style_clear(e->style);
  e->title = word_ptr<Ucs2Char>(browser(e, BROWSER_GET_CARD_TITLE));
  if (g_display && g_display->card_begin) g_display->card_begin(e->title);
  return 0;
}

ObjWord on_add(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (!e->records) return 0;
  const std::uint16_t index = append(e, static_cast<std::uint8_t>(a));
  if (a == WML_EL_IMG) {
    // The line must directly follow its image: merged_text takes the alt text from the record
    // before, and build_step looks at the neighbour in both directions. The index returned is the
    // image's, so the line is not announced to the caller.
    const std::uint16_t line = append(e, WML_EL_TEXT);
    PanelRecord* r = at(e, line);
    r->flag = 1;
    r->kind = 1;
    --e->text_records;  // an image's own line is not one of the card's texts
  }
  return index;
}

ObjWord on_end(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  // Argument 1 shows the card without loading images; otherwise the scan starts at record 0.
  e->pending_image = a == 1 ? -1 : 0;
  e->too_many = e->widget_count > PANELENC_MAX_WIDGETS;
  style_trace(e->style);
  style_clear(e->style);
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_RESET, obj_word(self), obj_word(e->browser));
  // These two entries come first and in this order, as later settings address the select entry as
  // 0 and the picture entry as 1. The card's own entries follow in pass 1.
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_ADD, 0, 0, 0);
  to(OPTIONS_LIST_OBJECT_ID, OPTIONS_ADD, obj_word(text_ref(TEXT_PICTURE_ENTRY)), OPTIONS_ENTRY_PICTURES, 0);
  switch (e->state) {
    case PENC_CLOSED:
      e->state = PENC_BUILDING;
      Object_Send(self, PANELAPP_OPEN, obj_word(card_window()), 1, 0);
      break;
    case PENC_SHOWN:
      // The open window belongs to the earlier content, so it is closed first and on_closed opens
      // it for the new records.
      e->state = PENC_REBUILDING;
      Object_Send0(self, PANELAPP_CLOSE);
      break;
    case PENC_BUILDING:
    case PENC_REBUILDING:
      e->rebuild = 1;
      break;
    default:
      break;
  }
  return 0;
}

ObjWord on_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (e->state == PENC_BUILDING) {
    // A card that changed while the window was opening is not built into it: the window is closed
    // and opened afresh.
    if (!e->rebuild) {
      if (e->mode == 1) row_view_start(self);
      else card_start(self);
    } else {
      e->rebuild = 0;
      e->state = PENC_REBUILDING;
      Object_Send0(self, PANELAPP_CLOSE);
    }
  } else {
    // The state moved on while the window was opening, for example through on_close, so it is
    // closed again at once.
    e->state = PENC_CLOSING;
    Object_Send0(self, PANELAPP_CLOSE);
  }
  return 0;
}

ObjWord on_closed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (e->state == PENC_REBUILDING) {
    e->rebuild = 0;
    e->state = PENC_BUILDING;
    Object_Send(self, PANELAPP_OPEN, obj_word(card_window()), 1, 0);
  } else if (e->state == PENC_CLOSING) {
    e->state = PENC_CLOSED;
    // Freed after the window is gone, because its widgets refer to texts and pictures the records
    // own.
    Object_Send1(self, PANELENC_FREE, 255);
  }
  return 0;
}

ObjWord on_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  PanelEncoder* e = self_of(self);
  // The user's commands are ignored while the wait note is up. Building steps and focus changes
  // are not, so a card can be completed behind it.
  const bool blocked = wait_note_shown();
  switch (a) {
    case PENC_CMD_NEXT:
    case PENC_CMD_NEXT_OWN:
      build_next(self);
      break;
    case PENC_CMD_SELECT:
      if (!blocked) select(self, b);
      break;
    case PENC_CMD_OPTIONS:
      if (!blocked) {
        pause(self);
        to(OPTIONS_LIST_OBJECT_ID, OPTIONS_OPEN);
      }
      break;
    case PENC_CMD_NOTE:
      if (!blocked) {
        browser(e, BROWSER_TIMER_PAUSE);
        e->dialog = PENC_DLG_NOTE;
        // The note is a member because the dialog is handed its address.
        e->note = {b, 2};
        to(DIALOG_OBJECT_ID, DIALOG_NOTE, obj_word(self), obj_word(&e->note));
      }
      break;
    case PENC_CMD_BACK:
      if (!blocked) back(self);
      break;
    case PENC_CMD_FOCUS:
      focus(self, b);
      break;
    case PENC_CMD_CALLBACK:
      if (!blocked) {
        pause(self);
        to(BCALLBACK_OBJECT_ID, BCALLBACK_OPEN);
      }
      break;
    case 125:
    case 126:
      if (!blocked) {
        pause(self);
        to(OPTIONS_LIST_OBJECT_ID, OPTIONS_CLOSE);
      }
      break;
    case 127:
    case 128:
      command(self, a);
      break;
    case PENC_CMD_VIEWER:
      if (!blocked) open_viewer(self);
      break;
    default:
      break;
  }
  return 0;
}

ObjWord on_dialog(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  PanelEncoder* e = self_of(self);
  if (a == DLG_KIND_ENTRY) {
    entry_answer(self, b, c);
  } else if (a == DLG_KIND_QUESTION) {
    e->dialog = PENC_DLG_NONE;
    // Answers 2 and 6 confirm leaving; with any other the card stays and its timer runs on.
    if (b == 2 || b == 6) to(OPTIONS_LIST_OBJECT_ID, OPTIONS_CLOSE);
    else browser(e, BROWSER_TIMER_RESUME);
    command(self, PENC_CMD_DONE);
  } else if (a == DLG_KIND_NOTE) {
    // Read before the state is cleared. After a rejected input the entry opens again with the text
    // typed so far, and the timer stays paused.
    const bool failed = e->dialog == PENC_DLG_FAILED_NOTE;
    e->dialog = PENC_DLG_NONE;
    if (failed && e->entry) open_entry(self);
    else browser(e, BROWSER_TIMER_RESUME);
  }
  return 0;
}

ObjWord on_list_result(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (a == OPTIONS_ENTRY_PICTURES) {
    // The window turns this into PENC_CMD_VIEWER, which reaches open_viewer through on_event.
    command(self, PENC_CMD_PICTURES);
    return 0;
  }
  if (a == OPTIONS_ENTRY_SELECT) {
    // The list does not know which widget has the focus. The link panel reports it, and the report
    // arrives as a PENC_CMD_SELECT event with the widget number.
    command(self, PENC_CMD_SELECT);
  } else {
    std::uint16_t i = 0;
    // Other results are the numbers add_do gave its entries; one that matches no record is
    // ignored.
    if (by_widget(e, a, &i)) browser(e, BROWSER_ACTIVATE_ITEM, i);
  }
  command(self, PENC_CMD_DONE);
  return 0;
}

ObjWord on_select_answer(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  PanelEncoder* e = self_of(self);
  // Both answers end the list and redraw the card so the select shows its new choice; b is 0 when
  // there is nothing to activate. Answer 3 activates an item and leaves mode 2 in force.
  if (a == 2 || a == 4) {
    e->mode = 0;
    browser(e, BROWSER_HOLD_REQUESTS);
    if (b) browser(e, BROWSER_ACTIVATE_ITEM, b);
    redraw(self);
  } else if (a == 3) {
    browser(e, BROWSER_ACTIVATE_ITEM, b);
    return 0;
  }
  command(self, PENC_CMD_DONE);
  return 0;
}

ObjWord on_viewer_done(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  browser(self_of(self), BROWSER_TIMER_RESUME);
  command(self, PENC_CMD_DONE);
  return 0;
}

ObjWord on_image(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  PanelEncoder* e = self_of(self);
  auto* result = word_ptr<LoadResult>(b);
  auto* url = word_ptr<Ucs2Char>(a);
  // pending_image is one past the image asked for. After a stop it is -1, so a late arrival is not
  // stored, but it is still freed below.
  if (e->pending_image > 0 && result && result->status == PANELENC_IMAGE_OK && result->body) {
    PanelRecord* r = at(e, static_cast<std::uint32_t>(e->pending_image - 1));
    if (r && r->code == WML_EL_IMG && !r->flag) {
      if (std::uint8_t* picture = decode_picture(result->body, result->length)) {
        r->data = picture;
        r->flag = 1;
        ++e->pictures;
        // The first picture switches the list's picture entry on; the second changes its text.
        if (e->pictures == 1) to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 1, 1, 1);
        if (e->pictures == 2) to(OPTIONS_LIST_OBJECT_ID, OPTIONS_SET, 1, 2, obj_word(text_ref(TEXT_PICTURES_ENTRY)));
      }
    }
  }
  if (result) {
    // Both fields may point at the same string, which must be freed once.
    if (result->url != url) os_mem_free(result->url);
    os_mem_free(result->body);
    os_mem_free(result);
  }
  os_mem_free(url);
  // Decoded or not, the card is drawn again and the scan goes on with the next image.
  redraw(self);
  return 0;
}

ObjWord on_stop_image(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (e->state == PENC_SHOWN && e->pending_image != -1) {
    // The redraw ends in card_shown, which finds -1, asks for no further image and lets the timer
    // run.
    e->pending_image = -1;
    redraw(self);
  }
  return 0;
}

ObjWord on_redraw(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (e->mode == 2) {
    to(SELECTLIST_OBJECT_ID, SELECTLIST_FILL_BEGIN);
    return 0;
  }
  redraw(self);
  return 0;
}

ObjWord on_close(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  if (e->state == PENC_SHOWN) {
    e->state = PENC_CLOSING;
    Object_Send0(self, PANELAPP_CLOSE);
  } else if (e->state == PENC_BUILDING || e->state == PENC_REBUILDING) {
    // A window still opening or closing just has its state changed: on_opened then closes it, or
    // on_closed frees the records instead of reopening.
    e->state = PENC_CLOSING;
  }
  to(SELECTLIST_OBJECT_ID, SELECTLIST_CLOSE);
  return 0;
}

ObjWord on_select_option(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  PanelRecord* r = at(self_of(self), static_cast<std::uint32_t>(a));
  // Answers 0 and changes nothing for an index out of range or a record that is not an option.
  if (!r || r->code != WML_EL_OPTION) return 0;
  r->flag = static_cast<std::uint8_t>(b);
  return 1;
}

ObjWord on_is_selected(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const PanelRecord* r = at(self_of(self), static_cast<std::uint32_t>(a));
  return r ? r->flag : 0;
}

ObjWord on_get_attr(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  return browser(self_of(self), BROWSER_GET_ITEM_ATTR, a, b, c);
}

ObjWord on_has_onpick(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  return browser(self_of(self), BROWSER_OPTION_HAS_ONPICK, a);
}

// The first n texts of the card, null-terminated; an image's own line is left out.
ObjWord on_get_texts(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  PanelEncoder* e = self_of(self);
  // The array has room for text_records pointers and the closing null. Its strings remain owned by
  // the records and go away with them.
  auto* out = static_cast<const Ucs2Char**>(os_mem_alloc((e->text_records + 1u) * sizeof(Ucs2Char*)));
  std::uint16_t n = 0;
  for (std::uint16_t i = 0; i < count(e) && n < e->text_records; ++i) {
    const PanelRecord* r = at(e, i);
    if (r->code != WML_EL_TEXT || r->flag) continue;
    out[n++] = record_text(e, i);
  }
  out[n] = nullptr;
  return obj_word(out);
}

// Messages not listed here are left to the PanelApp class.
constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, on_init},
    {PANELENC_BEGIN_CARD, on_begin},
    {PANELENC_ADD_ELEMENT, on_add},
    {PANELENC_END_CARD, on_end},
    {PANELENC_LIST_RESULT, on_list_result},
    {PANELENC_DLG_RESULT, on_dialog},
    {SELECTLIST_ANSWER, on_select_answer},
    {PANELENC_PICVIEW_DONE, on_viewer_done},
    {PANELENC_GET_TEXTS, on_get_texts},
    {PANELENC_GET_ATTR, on_get_attr},
    {PANELENC_CLOSE, on_close},
    {PANELENC_SELECT_OPTION, on_select_option},
    {PANELENC_IS_SELECTED, on_is_selected},
    {PANELENC_FREE, on_free},
    {PANELENC_REDRAW, on_redraw},
    {PANELENC_IMAGE_ARRIVED, on_image},
    {PANELENC_STOP_IMAGE, on_stop_image},
    {PANELENC_OPTION_HAS_ONPICK, on_has_onpick},
    {PANELAPP_OPENED, on_opened},
    {PANELAPP_EVENT, on_event},
    {PANELAPP_CLOSED, on_closed},
    {0, nullptr},
};

}  // namespace

const ClassDescriptor PanelEncoder_Class = {&PanelEncoder_Class, &PanelApp_Class, kMap, 3, sizeof(PanelEncoder),
                                            "PanelEncoder"};

void panel_encoder_set_screens(const PanelEncoderScreens& screens) { g_screens = screens; }
// Also passes the list's part on to the select list, so both switch display together; null sets
// both back.
void panel_encoder_set_display_hooks(const PanelEncoderDisplayHooks* hooks) {
  g_display = hooks;
  select_list_set_hooks(hooks ? hooks->list : nullptr);
}
void panel_encoder_set_input_check(PanelEncoderInputCheck check) { g_input_check = check; }

// Prepares raw storage and does not send OBJ_INIT. The browser set here is the one on_init keeps.
void panel_encoder_construct(PanelEncoder* enc, Object* browser_object) {
  *enc = PanelEncoder{};
  enc->app.cl.head.cls = &PanelEncoder_Class;
  enc->browser = browser_object;
}

BrowserRendererQueries panel_encoder_queries() {
  BrowserRendererQueries q;
  // Already true while the window is opening or being rebuilt, not just when the card is complete.
  q.card_shown = [](Object* r) { return obj_cast<PanelEncoder>(r)->state != PENC_CLOSED; };
  // Greater than 0 means an image has been asked for; 0 is a scan not yet started and -1 no scan.
  q.image_pending = [](Object* r) { return obj_cast<PanelEncoder>(r)->pending_image > 0; };
  return q;
}

// Null when the index is out of range or no records are held.
PanelRecord* panel_encoder_record(PanelEncoder* enc, std::uint16_t index) { return at(enc, index); }
std::uint16_t panel_encoder_record_count(PanelEncoder* enc) { return count(enc); }
