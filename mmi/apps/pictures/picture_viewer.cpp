/*
 * Runs the picture applications: the stored list, the viewers, their options, the text editor, the
 * sender details, the received bitmap and the picture chooser. Each handler gets an event code,
 * reads UiEventArgs.arg, and returns a close or handled answer, or the code itself when it has no
 * use for it. They start one another through events and go on in APPL_RESUME once the started one
 * ends. The viewer owns the record in most cases and lends its pointer to the options and the text
 * editor, so it must keep the record while they run. State lives in file globals, with g_current
 * naming the viewer in use.
 */
#include "mmi/apps/pictures/picture_viewer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/content/content_store.h"
#include "mmi/apps/messages/msg_templates.h"
#include "mmi/apps/pictures/pe_editor.h"
#include "mmi/apps/pictures/picture_msg_actions.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventStart = 1504;
constexpr std::uint8_t kNoIndex = 255;
constexpr std::uint8_t kSenderBytes = 12;
constexpr std::uint32_t kQuerySoftkeys = 74;
constexpr std::uint16_t kQuerySelect = 840;  // the left softkey of set 74
// The length without the terminating zero, which sizeof counts along.
constexpr std::size_t kMarkChars = sizeof(PICTURE_CLIP_ART_MARK) / sizeof(char16_t) - 1;
// The largest text a picture message can hold, with the marker in front.
constexpr std::size_t kEditChars = PICTURE_TEXT_ROOM + kMarkChars;

void raise(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}
void start(std::uint16_t application, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  raise(kEventStart, 3, application, a, b);
}

// The first byte of a sender is its digit count. A missing sender, a count of 0 and the filler
// 0xFF all come out as 0, so callers need just one test.
std::uint8_t sender_digits(const PictureMessageRecord* r) {
  if (r == nullptr || r->sender == nullptr || r->sender[0] == 0xFF) return 0;
  return r->sender[0];
}

// The picture as a display bitmap; null without a picture.
MonoBitmap* display_bitmap(const PictureMessageBitmap* p) {
  // OtaPicture holds its sizes in 8 bits, so a width of 256 would turn into 0 in the casts below;
  // such pictures are turned away first.
  if (p == nullptr || p->pixels == nullptr || p->width == 0 || p->height == 0 || p->width > 255 || p->height > 255)
    return nullptr;
  MonoBitmap* out = nullptr;
  const OtaPicture ota{p->pixels, picture_record_pixel_bytes(p->width, p->height), static_cast<std::uint8_t>(p->width),
                       static_cast<std::uint8_t>(p->height)};
  return mono_bitmap_from_ota(ota, &out) ? out : nullptr;
}

// A yes/no or a viewing query on a prompt, ending with `completion`.
struct Query {
  // The open query keeps pointers to the descriptor, the buffer and the prompt, so they live here
  // and not on the stack of query_show.
  QueryDescriptor d{};
  std::array<std::uint8_t, 1> buffer{};
  std::uint8_t* prompt = nullptr;  // phone heap
  // Set by query_show and cleared only by query_hide, so it stays set when the query has ended by
  // itself; view_back relies on this.
  bool open = false;
};
// Opens the query on its own copy of the prompt, so the caller may release whatever the text was
// made from. A prompt left from an earlier query is freed first.
void query_show(Query& q, const std::uint8_t* prompt, std::uint16_t completion) {
  if (q.prompt != nullptr) os_mem_free(q.prompt);
  q.prompt = text_ref_copy(prompt);
  q.d = {};
  q.d.window = WIN_CONFIRMATION_QUERY;
  // The softkeys' Select ends the query, which then raises the completion.
  q.d.accept_event = kQuerySelect;
  q.d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  q.d.flags8 = QUERY_F8_VIEW_PROMPT;
  q.d.softkeys_empty = kQuerySoftkeys;
  q.d.prompt = q.prompt;
  q.d.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  q.buffer.fill(0);
  query_open_ex(q.buffer.data(), &q.d, completion);
  q.open = true;
}
// May be called at any time and repeatedly. The query is closed before its prompt is freed,
// because it still points there; query_is_open covers a query that has already ended by itself.
void query_hide(Query& q) {
  if (q.open && query_is_open()) query_close();
  q.open = false;
  if (q.prompt != nullptr) os_mem_free(q.prompt);
  q.prompt = nullptr;
}

// ---------------------------------------------------------------- viewers 202-206

struct Viewer {
  std::uint16_t application = 0;
  PictureMessageRecord* record = nullptr;
  // Tells view_free to release the record. It is false for the preview, whose record is part of
  // g_edit and must never be freed.
  bool owned = false;
  Ucs2String display_text = nullptr;
  MonoBitmap* bitmap = nullptr;
  std::uint8_t index = kNoIndex;
  // inbox marks a record taken from the received messages, clip_art one that came with the
  // template marker, and saved one that may be left without the save question.
  bool inbox = false, clip_art = false, saved = false;
  bool chooser = false;  // a slot chooser was started to save it
  std::array<Ucs2Char, CONTENT_DETAILS_CHARS> sender_text{};
  EditorDescriptor view{};
  // True only while this viewer has the text editor open, so view_hide does not close an editor
  // that someone else opened.
  bool viewing = false;
  Query save_query;
};
// The preview (205) runs above a viewer whose record it shows changed: its own state.
Viewer g_main, g_preview;
// Chosen at the start of each picture_viewer_appl call. The helpers below work on this viewer
// through view(), so code that calls them from elsewhere must set it first, as
// picture_screens_reset does.
Viewer* g_current = &g_main;
Viewer& view() { return *g_current; }

// Takes the picture and text off the screen but keeps the record, the display text and the bitmap,
// so view_show can bring them back.
void view_hide() {
  if (view().viewing && editor_is_open()) editor_close(0);
  view().viewing = false;
  win_show(WIN_GMS_LOGO, nullptr);
  win_show(WIN_GMS_TEXT, nullptr);
}

// Builds the text and the bitmap anew from the record, so a changed record shows correctly. Hiding
// comes first: the editor may still be open on the old display text, and the window may still show
// the old bitmap.
void view_show() {
  view_hide();
  if (view().display_text != nullptr) os_mem_free(view().display_text);
  mono_bitmap_free(view().bitmap);
  view().display_text = picture_display_text(view().record, view().sender_text.data());
  view().bitmap = view().record != nullptr ? display_bitmap(view().record->picture) : nullptr;
  if (view().bitmap != nullptr) win_show(WIN_GMS_LOGO, view().bitmap);
  // Without text no editor is opened and viewing stays false; keys are then passed on unhandled in
  // EV_PICTURE_KEY.
  if (view().display_text != nullptr && view().display_text[0] != 0) {
    view().view = {};
    view().view.max_length = EDITOR_VIEW_LINES;
    view().view.window = WIN_GMS_TEXT;
    view().view.softkeys_empty = 152;
    // The text stands below the picture: left unrelated in their one area, the text window
    // would be laid over the picture and never drawn. The editor's view takes the window over.
    if (view().bitmap != nullptr && win_show(WIN_GMS_TEXT, view().display_text))
      win_attach(WIN_GMS_LOGO, 0, WIN_GMS_TEXT, 0, WIN_RELATE_BELOW, 0);
    editor_open(view().display_text, &view().view);
    view().viewing = true;
  }
}

// Releases whatever the viewer holds and nulls the pointers, so a second call finds nothing left
// to free. The flags and the index stay, which lets picture_viewer_state still report saved and
// index after a close.
void view_free() {
  view_hide();
  query_hide(view().save_query);
  if (view().display_text != nullptr) os_mem_free(view().display_text);
  view().display_text = nullptr;
  mono_bitmap_free(view().bitmap);
  view().bitmap = nullptr;
  if (view().owned) picture_record_free(&view().record);
  view().record = nullptr;
  view().owned = false;
}

void sender_text_set(const std::uint8_t* sender, const std::uint8_t* stamp) {
  view().sender_text.fill(0);
  std::array<std::uint8_t, kSenderBytes> s{};
  // An unknown sender is handed on as 12 bytes of 0xFF. A known one is copied with its full 12
  // bytes whatever its digit count, so the source must be that long.
  s.fill(0xFF);
  if (sender != nullptr && sender[0] != 0 && sender[0] != 0xFF) std::memcpy(s.data(), sender, kSenderBytes);
  content_details_text(view().sender_text.data(), s.data(), stamp, false);
}

// A received template shows without its marker; saving it offers the template slots.
void clip_art_take() {
  // The flag has to be taken before the strip, which removes the very marker it is read from.
  // view_save needs it later to offer the template slots.
  view().clip_art = picture_is_clip_art(view().record);
  if (view().clip_art) picture_clip_art_strip(view().record);
}

// Reads first and swaps afterwards: if the picture cannot be read, the viewer keeps the record it
// has and the caller decides what to do. The sender line gets no time stamp here.
bool stored_read() {
  PictureMessageRecord* r = picture_read(view().index);
  if (r == nullptr) return false;
  if (view().owned) picture_record_free(&view().record);
  view().record = r;
  view().owned = true;
  sender_text_set(r->sender, nullptr);
  return true;
}

// The remaining received pictures as the soft note again.
void inbox_note_again() {
  // Three pictures left give text 814 with the number 3 put in, a single one gives text 821, and
  // none leaves the soft note unset.
  const std::uint8_t left = content_message_count(CONTENT_PICTURE_MESSAGE);
  if (left == 0) return;
  const std::uint8_t* text = left > 1 ? text_format(text_ref(814), {static_cast<int>(left)}) : text_ref(821);
  softnote_set(SOFTNOTE_PICTURE_RECEIVED, text_ref_copy(text));
}

// Ends the viewer for good. Clearing application marks it as not running, and a viewer that came
// from the received messages sets the soft note again for the pictures still waiting.
std::uint16_t view_close() {
  const bool inbox = view().inbox;
  view_free();
  view().application = 0;
  if (inbox) inbox_note_again();
  return APPL_CLOSE_BACKSTEP;
}

// Saves in one of two ways. A template always goes through the template chooser, while a picture
// is stored directly, and there too a chooser may take over. The chooser flag lets APPL_RESUME
// know that a DONE answer means the picture was saved.
std::uint16_t view_save() {
  if (view().record == nullptr) return APPL_HANDLED;
  query_hide(view().save_query);
  if (view().clip_art) {
    // Back to a template, with its marker, in a template slot.
    start(APPL_PICTURE_TEMPLATE_CHOOSER, 0, reinterpret_cast<std::uintptr_t>(view().record));
    view().chooser = true;
    return APPL_HANDLED;
  }
  std::uint8_t index = kNoIndex;
  switch (picture_message_save(view().record, &index)) {
    case PictureSave::SAVED:
      // Set before view_close, which frees the record but leaves these two, so the result can
      // still be read afterwards.
      view().saved = true;
      view().index = index;
      view_close();
      return APPL_CLOSE_DONE;
    case PictureSave::FAILED:
      // The save query is gone by now, so the picture is shown again and the user can retry.
      view_show();
      return APPL_HANDLED;
    default:
      view().chooser = true;  // a chooser took over
      return APPL_HANDLED;
  }
}

// The query's completion event is EV_PICTURE_SAVE, which brings a yes to view_save. A Back instead
// reaches view_back with the query still marked open.
void save_ask() {
  view_hide();
  query_show(view().save_query, text_ref(TEXT_PICTURE_SAVE_ASK), EV_PICTURE_SAVE);
}

// Asks once before an unsaved picture is lost. The first Back opens the question; a second one
// finds save_query.open set and closes without saving. After a failed save or an abandoned
// chooser, view_save has already hidden the query, so Back asks again. The preview and the stored
// viewer never ask.
std::uint16_t view_back() {
  const std::uint16_t a = view().application;
  if (!view().saved && a != APPL_PICTURE_PREVIEW && a != APPL_PICTURE_STORED && !view().save_query.open &&
      view().record != nullptr) {
    save_ask();
    return APPL_HANDLED;
  }
  return view_close();
}

// ---------------------------------------------------------------- options 207

struct OptionItem {
  // options_build filters by this number: 1 is text editing and 4 picture editing in all three
  // menus. This is why the profile menu leaves out 3 and does not renumber.
  std::uint8_t item;  // its number in the static menu
  std::uint16_t text, event;
};
// The three static menus: pictures 0-7, templates 8-13, the profiles' pictures.
constexpr std::array<OptionItem, 6> kPictureMenu = {{{1, TEXT_PICTURE_EDIT_TEXT, EV_PICTURE_EDIT_TEXT},
                                                     {2, 1416, EV_PICTURE_SEND},
                                                     {3, 1409, EV_PICTURE_DETAILS},
                                                     {4, TEXT_PICTURE_EDIT_PICTURE, EV_PICTURE_EDIT},
                                                     {5, 1408, EV_PICTURE_USE_NUMBER},
                                                     {6, 1405, EV_PICTURE_DELETE}}};
constexpr std::array<OptionItem, 4> kTemplateMenu = {{{1, TEXT_PICTURE_EDIT_TEXT, EV_PICTURE_EDIT_TEXT},
                                                      {2, 1416, EV_PICTURE_SEND},
                                                      {3, 1405, EV_PICTURE_DELETE},
                                                      {4, TEXT_PICTURE_EDIT_PICTURE, EV_PICTURE_EDIT}}};
constexpr std::array<OptionItem, 3> kProfileMenu = {{{1, TEXT_PICTURE_EDIT_TEXT, EV_PICTURE_EDIT_TEXT},
                                                     {2, 1416, EV_PICTURE_SEND},
                                                     {4, TEXT_PICTURE_EDIT_PICTURE, EV_PICTURE_EDIT}}};
// Must not be smaller than the longest menu, the 6 entries of kPictureMenu, as options_build fills
// events without a bounds check.
constexpr std::size_t kOptionsMax = 6;
constexpr std::uint16_t kFlagPictureEdit = 1 << 3, kFlagTextEdit = 1 << 4;

// The open options list. The record belongs to the viewer beneath, so it is used here but never
// freed.
struct Options {
  PictureMessageRecord* record = nullptr;  // the viewer's
  std::uint8_t index = kNoIndex;
  std::array<std::uint16_t, kOptionsMax> events{};
  std::uint8_t count = 0;
  bool open = false;
};
Options g_opt;

// Chooses the menu by index: below PICTURE_FIRST_TEMPLATE, or 255 for an unsaved picture, gives
// the picture menu, template indexes the template menu, and any other index the profile menu. The
// flags then drop the entries the picture does not allow.
void options_build() {
  std::uint16_t flags = 0;
  // The picture is read only for its flags, so the record is released at once. An index outside
  // the store has no stored flags and gets PICTURE_FLAGS_NEW.
  PictureMessageRecord* r = g_opt.index < PICTURE_STORE_COUNT ? picture_read(g_opt.index, &flags) : nullptr;
  picture_record_free(&r);
  if (g_opt.index >= PICTURE_STORE_COUNT && g_opt.index != kNoIndex) flags = PICTURE_FLAGS_NEW;
  if (g_opt.index == kNoIndex) flags = PICTURE_FLAGS_NEW;
  const OptionItem* items = kPictureMenu.data();
  std::size_t n = kPictureMenu.size();
  if (g_opt.index >= PICTURE_FIRST_TEMPLATE && g_opt.index < PICTURE_STORE_COUNT) {
    items = kTemplateMenu.data();
    n = kTemplateMenu.size();
  } else if (g_opt.index >= PICTURE_STORE_COUNT && g_opt.index != kNoIndex) {
    items = kProfileMenu.data();
    n = kProfileMenu.size();
  }
  menu_dyn_delete(PICTURE_OPTIONS_LIST);
  g_opt.count = 0;
  if (!menu_dyn_create(PICTURE_OPTIONS_LIST, 64, 0, 0, nullptr)) return;
  for (std::size_t i = 0; i < n; ++i) {
    const OptionItem& it = items[i];
    if (it.item == 4 && (flags & kFlagPictureEdit) == 0) continue;
    // Text editing needs its flag and a picture that is not one of the profiles', so the first
    // entry of kProfileMenu is always skipped.
    if (it.item == 1 && ((flags & kFlagTextEdit) == 0 || (g_opt.index >= PICTURE_STORE_COUNT && g_opt.index != kNoIndex)))
      continue;
    DynMenuItem m{};
    m.data = text_ref(it.text);
    m.icon = MENU_NO_ICON;
    m.event = it.event;
    m.value = g_opt.index;
    // Select and Back: the viewer's Options beneath would only ask for the list again.
    m.softkeys = kQuerySoftkeys;
    menu_dyn_item_add(PICTURE_OPTIONS_LIST, 0, m);
    // Only the entries really shown are recorded. A template without the picture editing flag but
    // with the text one ends with a count of 3.
    g_opt.events[g_opt.count++] = it.event;
  }
  menu_dyn_open(PICTURE_OPTIONS_LIST, 1);
  g_opt.open = true;
}

// Does nothing unless the list is open, so the handlers may call it on any way out without hiding
// another application's menu.
void options_drop() {
  if (!g_opt.open) return;
  menu_hide();
  menu_dyn_delete(PICTURE_OPTIONS_LIST);
  g_opt.open = false;
}

// A phone-heap copy of the record's text (null without one) and its sender's number.
Ucs2Char* text_copy(const PictureMessageRecord* r) {
  // A record without text yields an empty string, not null; null means that the allocation failed.
  // The copy has its own terminator, and the caller owns it.
  const std::size_t n = r != nullptr && r->text != nullptr ? ucs2_strlen(r->text) : 0;
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  for (std::size_t i = 0; i < n; ++i) out[i] = r->text[i];
  out[n] = 0;
  return out;
}
// Gives an empty string when the record has no sender number; null again means that there was no
// memory.
char* number_copy(const PictureMessageRecord* r) {
  auto* out = static_cast<char*>(os_mem_alloc(SMS_ADDRESS_TEXT));
  if (out == nullptr) return nullptr;
  out[0] = 0;
  if (sender_digits(r) != 0) sms_tp_address_to_text(r->sender, out);
  return out;
}

// ---------------------------------------------------------------- text editing 208

struct TextEdit {
  PictureMessageRecord* record = nullptr;  // the caller's
  std::uint8_t index = kNoIndex;
  // One place more than the largest text, so the terminator fits even when the marker and the text
  // fill the buffer.
  std::array<Ucs2Char, kEditChars + 1> buffer{};
  EditorDescriptor d{};
  std::uint16_t limit = 0;
  // A shallow copy: its text points into buffer, and its picture and sender are the caller's.
  // Nothing in it may be freed, and it changes along with the buffer.
  PictureMessageRecord preview{};  // the record with the changed text
  bool options_open = false;
  bool picking = false;      // a template list was started to insert its text
  // Kept here because the editor is closed while the template list runs and its own cursor is
  // lost.
  std::uint16_t cursor = 0;  // where it goes
};
TextEdit g_edit;

// A text put in at the kept cursor, as much of it as the limit leaves room for.
void edit_insert(const Ucs2Char* text) {
  const std::size_t n = ucs2_strlen(g_edit.buffer.data());
  const std::size_t at = std::min<std::size_t>(g_edit.cursor, n);
  const std::size_t room = g_edit.limit > n ? g_edit.limit - n : 0;
  std::size_t add = text != nullptr ? ucs2_strlen(text) : 0;
  // With a limit of 20 and 15 characters present, a text of 8 is cut to its first 5. A full buffer
  // takes nothing.
  add = std::min(add, room);
  // The tail moves up first, and the + 1 takes the terminator along, so the result stays
  // terminated.
  std::memmove(&g_edit.buffer[at + add], &g_edit.buffer[at], (n - at + 1) * sizeof(Ucs2Char));
  for (std::size_t i = 0; i < add; ++i) g_edit.buffer[at + i] = text[i];
}

// The editor works directly on g_edit.buffer, so closing and reopening it keeps the text typed so
// far.
void edit_open() {
  g_edit.d = {};
  g_edit.d.max_length = g_edit.limit;
  g_edit.d.window = WIN_MESSAGE_READ;
  g_edit.d.full = 0;
  g_edit.d.softkeys_empty = 115;
  editor_open_ex(g_edit.buffer.data(), &g_edit.d, EV_PICTURE_TEXT_OPEN);
}
// Closes whichever of the two is up, the editor or its options list. The buffer is left alone, so
// callers read or change it afterwards.
void edit_close() {
  if (editor_is_open()) editor_close(0);
  if (g_edit.options_open) {
    menu_hide();
    menu_dyn_delete(PICTURE_EDIT_OPTIONS_LIST);
    g_edit.options_open = false;
  }
}

// The record as edited: the caller's with the buffer's text.
const PictureMessageRecord* edited() {
  // The result stays valid until g_edit is reset, and the next call fills the same record again.
  g_edit.preview = *g_edit.record;
  g_edit.preview.text = g_edit.buffer.data();
  if (g_edit.record->text_origin == PICTURE_TEXT_8BIT) g_edit.preview.text_origin = PICTURE_TEXT_8BIT;
  return &g_edit.preview;
}

// Puts the edited text into the caller's record and, for an index in the store, writes it there.
// For any other index, the unsaved or profile pictures, the changed record in memory is the whole
// result.
bool edit_store() {
  const std::size_t n = ucs2_strlen(g_edit.buffer.data());
  auto* text = static_cast<Ucs2String>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  if (text == nullptr) return false;
  std::memcpy(text, g_edit.buffer.data(), (n + 1) * sizeof(Ucs2Char));
  // The new text is allocated before the old one goes, so a lack of memory leaves the record
  // unchanged. The viewer shares this record and shows the new text from here on.
  os_mem_free(g_edit.record->text);
  g_edit.record->text = text;
  std::uint16_t flags = PICTURE_FLAGS_NEW;
  if (g_edit.index < PICTURE_STORE_COUNT) {
    // Read back only for the stored flags, so that writing the text does not change what the
    // picture allows.
    PictureMessageRecord* old = picture_read(g_edit.index, &flags);
    picture_record_free(&old);
    return picture_write(g_edit.index, g_edit.record, flags);
  }
  return true;
}

// Shows the editor's options list, each entry a text id and the event it raises. The editor must
// be closed first, as EV_PICTURE_TEXT_OPTIONS does; Back in picture_text_edit_appl opens it again.
void edit_options_open() {
  menu_dyn_delete(PICTURE_EDIT_OPTIONS_LIST);
  if (!menu_dyn_create(PICTURE_EDIT_OPTIONS_LIST, 64, 0, 0, nullptr)) return;
  constexpr std::array<std::array<std::uint16_t, 2>, 5> kItems = {{{1417, EV_PICTURE_SAVE},
                                                                   {1416, EV_PICTURE_SEND},
                                                                   {70, EV_PICTURE_TEXT_PREVIEW},
                                                                   {1480, EV_PICTURE_TEXT_CLEAR},
                                                                   {922, EV_PICTURE_TEXT_INSERT}}};
  for (const auto& it : kItems) {
    DynMenuItem m{};
    m.data = text_ref(it[0]);
    m.icon = MENU_NO_ICON;
    m.event = it[1];
    menu_dyn_item_add(PICTURE_EDIT_OPTIONS_LIST, 0, m);
  }
  menu_dyn_open(PICTURE_EDIT_OPTIONS_LIST, 1);
  g_edit.options_open = true;
}

// ---------------------------------------------------------------- 209, 219, 222, 199

Query g_details;
// Owned by picture_ota_view_appl and kept while the bitmap is on screen, so that a redraw can show
// it again.
MonoBitmap* g_ota_bitmap = nullptr;

// Hides and frees the list, then passes the answer through so that a handler can close and return
// in one statement.
std::uint16_t list_close(std::uint8_t list, std::uint16_t answer) {
  menu_hide();
  menu_dyn_delete_free(list, 1);
  return answer;
}

std::uint8_t g_list_at = 0;  // the picture 199 last opened

}  // namespace

std::uint16_t picture_text_limit(const PictureMessageRecord* r) {
  const PictureMessageBitmap* p = r != nullptr ? r->picture : nullptr;
  const std::size_t bytes = p != nullptr ? picture_record_pixel_bytes(p->width, p->height) : 0;
  // The picture and the text share one room. If 41 bytes are left, an 8-bit text may have 41
  // characters and any other 20, as each takes 2 bytes. A picture that fills the room leaves 0,
  // and a null record gets the full room.
  const std::size_t room = bytes < PICTURE_TEXT_ROOM ? PICTURE_TEXT_ROOM - bytes : 0;
  return static_cast<std::uint16_t>(r != nullptr && r->text_origin != PICTURE_TEXT_8BIT ? room / 2 : room);
}

// Shows all stored pictures and opens the chosen one in the stored viewer. The list is only hidden
// meanwhile and is freed and rebuilt on return.
std::uint16_t picture_list_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      ui_word(UI_WORD_APPLICATION) = APPL_PICTURE_LIST;
      g_list_at = 0;
      if (!picture_list_build(PICTURE_LIST_ALL, 0)) {
        note(PICTURE_NOTE_ERROR, TEXT_PICTURE_NONE);
        return APPL_CLOSE_BACKSTEP;
      }
      return APPL_HANDLED;
    case EV_PICTURE_CHOSEN:
      g_list_at = static_cast<std::uint8_t>(arg[0]);
      menu_hide();
      start(APPL_PICTURE_STORED, APPL_PICTURE_LIST, g_list_at);
      return APPL_HANDLED;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_DONE || arg[0] == APPL_RESUME_BACKSTEP) {
        ui_word(UI_WORD_APPLICATION) = APPL_PICTURE_LIST;
        // Rebuilt from the store: a deleted picture is gone, the list opens one further.
        menu_dyn_delete_free(PICTURE_LIST_ALL, 1);
        // After picture 3 was opened the list is built with 4. The build fails when there is
        // nothing to show, for example after the last picture was deleted, and the list then
        // closes.
        if (!picture_list_build(PICTURE_LIST_ALL, static_cast<std::uint8_t>(g_list_at + 1))) return APPL_CLOSE_BACKSTEP;
        return APPL_HANDLED;
      }
      return list_close(PICTURE_LIST_ALL, APPL_CLOSE_BACKSTEP);
    case APPL_BACK: return list_close(PICTURE_LIST_ALL, APPL_CLOSE_BACKSTEP);
    case APPL_LEAVE_REQ: return list_close(PICTURE_LIST_ALL, APPL_LEAVE_OK);
    default: return code;
  }
}

// Serves all the viewer applications. They differ in where the record comes from (the store, the
// received messages or the caller), in who owns it and in whether leaving asks to save.
std::uint16_t picture_viewer_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  const std::uint16_t application = code == APPL_ENTER ? static_cast<std::uint16_t>(arg[0]) : appl_current();
  // Must come before anything that uses view(). On entry the application is named by the first
  // argument; for later events appl_current tells it.
  g_current = application == APPL_PICTURE_PREVIEW ? &g_preview : &g_main;
  switch (code) {
    case APPL_ENTER: {
      // Whatever an earlier run left has to be freed before the state is overwritten, or its
      // pointers would be lost.
      view_free();
      view() = Viewer{};
      view().application = static_cast<std::uint16_t>(arg[0]);
      if (view().application == APPL_PICTURE_STORED) {
        view().index = static_cast<std::uint8_t>(arg[2]);
        // Forgets earlier writes, so that a write found on resume was made while this viewer was
        // open.
        picture_last_written_clear();
        if (!stored_read()) return APPL_CLOSE_BACKSTEP;
        view_show();
        return APPL_HANDLED;
      }
      // A second argument of 0 or 1 asks for the next received message. Any larger value means
      // that the third argument is the record itself.
      if (arg[1] < 2) {
        // The oldest received picture message, with its sender and time.
        std::array<std::uint8_t, CONTENT_SENDER_BYTES> sender{};
        std::array<std::uint8_t, CONTENT_STAMP_BYTES> stamp{};
        auto* r = static_cast<PictureMessageRecord*>(
            content_message_take(CONTENT_PICTURE_MESSAGE, sender.data(), stamp.data()));
        if (r == nullptr) return APPL_CLOSE_BACKSTEP;
        view().record = r;
        view().owned = true;
        view().inbox = true;
        view().sender_text.fill(0);
        content_details_text(view().sender_text.data(), sender.data(), stamp.data(), false);
        if (view().application == APPL_PICTURE_VIEW) softnote_clear(SOFTNOTE_PICTURE_RECEIVED, 0);
      } else {
        view().record = reinterpret_cast<PictureMessageRecord*>(arg[2]);
        if (view().record == nullptr) return APPL_CLOSE_BACKSTEP;
        // A handed-over record is the viewer's to free, except in the preview, which looks at
        // g_edit.preview.
        view().owned = view().application != APPL_PICTURE_PREVIEW;
        sender_text_set(view().record->sender, nullptr);
      }
      // The preview's text is the edit buffer itself, so the marker must not be stripped there; it
      // would vanish from the text being edited.
      if (view().application != APPL_PICTURE_PREVIEW) clip_art_take();
      view_show();
      // view_show has built the bitmap and the text; save_ask hides them again and puts the
      // question in front.
      if (view().application == APPL_PICTURE_VIEW_SAVE) save_ask();
      return APPL_HANDLED;
    }
    case EV_PICTURE_KEY: {
      // A key the text view does not take ends the view and goes on to what comes next.
      const std::uintptr_t key = arg[0];
      if (!view().viewing || key == 18 || (key >= 23 && key <= 26)) return code;
      // Raised again before closing, so the key reaches whatever is in front once this view is
      // gone. The keys tested above, and any key without an open text view, go back unhandled.
      raise(EV_PICTURE_KEY, 1, key);
      return view_close();
    }
    case EV_PICTURE_SCROLL_UP:
    case EV_PICTURE_SCROLL_DOWN:
      return APPL_HANDLED;  // the text view scrolls itself; an empty text has nothing to move
    case EV_PICTURE_REDRAW:
      view_show();
      return APPL_HANDLED;
    case EV_PICTURE_HIDE:
      view_hide();
      return APPL_HANDLED;
    case EV_PICTURE_OPTIONS:
      // Only hidden: the options work on this record through the pointer passed here, so it has to
      // stay alive until they end.
      view_hide();
      start(APPL_PICTURE_OPTIONS_MENU, reinterpret_cast<std::uintptr_t>(view().record), view().index);
      return APPL_HANDLED;
    case EV_PICTURE_SAVE:
      return view_save();
    case APPL_BACK:
      return view_back();
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_BACKSTEP) {
        // A chooser left by stepping back has saved nothing, so a later DONE must not count as a
        // save.
        view().chooser = false;
        std::uint8_t written = 0;
        if (view().application == APPL_PICTURE_STORED && picture_last_written(&written)) {
          // Written meanwhile (its text edited, or a picture drawn over it): shown anew.
          picture_last_written_clear();
          // Picks up the new version of the picture; if it can no longer be read there is nothing
          // to show and the viewer closes.
          if (!stored_read()) return view_close();
        }
        view_show();
        return APPL_HANDLED;
      }
      if (arg[0] == APPL_RESUME_DONE) {
        // A DONE from a chooser means the picture is stored, so view_back closes without asking. A
        // DONE from the options does not set saved, so a received picture may still bring up the
        // question.
        if (view().chooser) view().saved = true;
        return view_back();
      }
      // Any other way of ending below closes the viewer at once, without the save question.
      return view_close();
    case APPL_LEAVE_REQ:
      // A forced leave neither asks to save nor sets the soft note again, unlike view_close.
      view_free();
      view().application = 0;
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// The options menu over a viewer. Entries that start another application drop the list first, and
// a step back builds it again. Entries that cannot be carried out leave the list standing.
std::uint16_t picture_options_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g_opt = Options{};
      g_opt.record = reinterpret_cast<PictureMessageRecord*>(arg[1]);
      g_opt.index = static_cast<std::uint8_t>(arg[2]);
      options_build();
      return APPL_HANDLED;
    case EV_PICTURE_DELETE:
      // Only pictures in the store can be deleted. A failed delete keeps the list open and shows
      // no note.
      if (g_opt.index >= PICTURE_STORE_COUNT || !picture_delete(g_opt.index)) return APPL_HANDLED;
      options_drop();
      note(PICTURE_NOTE_ERROR, TEXT_PICTURE_DELETED);
      return APPL_CLOSE_DONE;
    case EV_PICTURE_EDIT:
      options_drop();
      start(APPL_PE_EDITOR, APPL_PICTURE_OPTIONS, g_opt.index);
      return APPL_HANDLED;
    case EV_PICTURE_EDIT_TEXT:
      options_drop();
      start(APPL_PICTURE_TEXT_EDIT, reinterpret_cast<std::uintptr_t>(g_opt.record), g_opt.index);
      return APPL_HANDLED;
    case EV_PICTURE_SEND:
      // Busy: the note, and the options stay.
      if (!picture_message_send(g_opt.record, g_opt.index)) return APPL_HANDLED;
      options_drop();
      return APPL_HANDLED;
    case EV_PICTURE_USE_NUMBER: {
      // Both copies are made before the list is dropped, so when memory is short the options stay
      // as they were.
      Ucs2Char* text = text_copy(g_opt.record);
      char* number = number_copy(g_opt.record);
      if (text == nullptr || number == nullptr) {
        os_mem_free(text);
        os_mem_free(number);
        return APPL_HANDLED;
      }
      options_drop();
      start(APPL_MESSAGE_USE_NUMBER, reinterpret_cast<std::uintptr_t>(text), reinterpret_cast<std::uintptr_t>(number));
      return APPL_HANDLED;
    }
    case EV_PICTURE_DETAILS:
      if (sender_digits(g_opt.record) == 0) {
        note(PICTURE_NOTE_INFO, TEXT_PICTURE_NO_NUMBER);
        return APPL_HANDLED;
      }
      options_drop();
      start(APPL_PICTURE_DETAILS, reinterpret_cast<std::uintptr_t>(g_opt.record));
      return APPL_HANDLED;
    case APPL_RESUME:
      // DONE is passed on to the viewer, so saving an edited text closes the options as well.
      // After a plain step back the list is built anew, since it was dropped before the start and
      // the flags may have changed.
      if (arg[0] == APPL_RESUME_DONE) return APPL_CLOSE_DONE;
      if (arg[0] == APPL_RESUME_EXIT || arg[0] == APPL_RESUME_FORCED) return APPL_CLOSE_BACKSTEP;
      options_build();
      return APPL_HANDLED;
    case APPL_BACK:
      options_drop();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      options_drop();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// Edits a record's text in g_edit.buffer. The caller's record changes only on EV_PICTURE_SAVE; the
// preview and sending use the shallow copy from edited, and Back leaves the record as it was.
std::uint16_t picture_text_edit_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      // Must run before the reset, which would lose options_open and clear the buffer under an
      // open editor.
      edit_close();
      g_edit = TextEdit{};
      g_edit.record = reinterpret_cast<PictureMessageRecord*>(arg[1]);
      g_edit.index = static_cast<std::uint8_t>(arg[2]);
      if (g_edit.record == nullptr) return APPL_CLOSE_BACKSTEP;
      // Kept within the buffer, so that writing the terminator at buffer[limit] never goes past
      // its end.
      g_edit.limit = static_cast<std::uint16_t>(std::min<std::size_t>(picture_text_limit(g_edit.record), kEditChars));
      std::size_t k = 0;
      // A template whose text has no marker gets it put in front here. The marker counts against
      // the limit like typed characters.
      if (g_edit.index >= PICTURE_FIRST_TEMPLATE && g_edit.index < PICTURE_STORE_COUNT &&
          !picture_is_clip_art(g_edit.record))
        for (std::size_t i = 0; i < kMarkChars && k < g_edit.limit; ++i) g_edit.buffer[k++] = PICTURE_CLIP_ART_MARK[i];
      // Copies up to the buffer's size, not the limit, so that an overlong text can be noticed.
      // With a limit of 50 and 60 characters, k ends at 60, and the call below cuts the text to 50
      // and shows the note.
      for (const Ucs2Char* t = g_edit.record->text; t != nullptr && *t != 0 && k < kEditChars; ++t)
        g_edit.buffer[k++] = *t;
      g_edit.buffer[k] = 0;
      if (k > g_edit.limit) return picture_text_edit_appl(EV_PICTURE_TEXT_TOO_LONG);
      edit_open();
      return APPL_HANDLED;
    }
    case EV_PICTURE_TEXT_TOO_LONG:
      g_edit.buffer[g_edit.limit] = 0;
      note(PICTURE_NOTE_INFO, TEXT_PICTURE_TEXT_TOO_LONG);
      edit_close();
      edit_open();
      return APPL_HANDLED;
    case EV_PICTURE_TEXT_CLEAR:
      // The editor works on the buffer, so it is closed before the text is emptied and opened
      // again on the empty one.
      edit_close();
      g_edit.buffer[0] = 0;
      edit_open();
      return APPL_HANDLED;
    case EV_PICTURE_TEXT_OPTIONS:
      edit_close();
      edit_options_open();
      return APPL_HANDLED;
    case EV_PICTURE_TEXT_PREVIEW:
      edit_close();
      // The second argument must be 2 or more, or the viewer would take a received message and not
      // the record passed here.
      start(APPL_PICTURE_PREVIEW, APPL_PICTURE_TEXT_EDIT, reinterpret_cast<std::uintptr_t>(edited()));
      return APPL_HANDLED;
    case EV_PICTURE_SAVE:
      edit_close();
      // If storing fails, the editor comes back with the text still in the buffer, so nothing
      // typed is lost.
      if (!edit_store()) {
        edit_open();
        return APPL_HANDLED;
      }
      note(PICTURE_NOTE_DONE, TEXT_PICTURE_SAVED);
      return APPL_CLOSE_DONE;
    case EV_PICTURE_SEND:
    case EV_PICTURE_TEXT_SEND:
      // The marker is already in the buffer; the sender must not add it again.
      if (!picture_message_send(edited(), kNoIndex)) return APPL_HANDLED;
      edit_close();
      return APPL_HANDLED;
    case EV_PICTURE_TEXT_INSERT:
    case EV_PICTURE_TEXT_TEMPLATES:
      // Started from the options list, the editor is already closed, and the text goes to the end.
      // Otherwise the cursor is read before edit_close ends the editor.
      g_edit.cursor = editor_is_open() ? editor_cursor_get() : static_cast<std::uint16_t>(ucs2_strlen(g_edit.buffer.data()));
      edit_close();
      // The lists in their picking form: the chosen text comes back as a record.
      g_edit.picking = true;
      start(code == EV_PICTURE_TEXT_INSERT ? APPL_TEMPLATES_INSERT : APPL_TEMPLATES_LIST, 1, 0);
      return APPL_HANDLED;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_EXIT || arg[0] == APPL_RESUME_FORCED) {
        edit_close();
        return APPL_CLOSE_BACKSTEP;
      }
      // The picked record now belongs to this application: its text is copied into the buffer,
      // then both parts are freed. Without picking, the third argument is not taken for a pointer.
      if (g_edit.picking && arg[0] == APPL_RESUME_DONE && arg[2] != 0) {
        auto* picked = reinterpret_cast<MsgTextRecord*>(arg[2]);
        edit_insert(picked->text);
        os_mem_free(picked->text);
        os_mem_free(picked);
      }
      // Cleared on every return to the editor, so a later DONE, for example from the preview, is
      // not mistaken for a picked text.
      g_edit.picking = false;
      edit_open();
      return APPL_HANDLED;
    case APPL_BACK:
      // Back in the options list only returns to the editor; a second Back leaves, and the changed
      // text is dropped.
      if (g_edit.options_open) {
        edit_close();
        edit_open();
        return APPL_HANDLED;
      }
      edit_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      edit_close();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// Shows who sent the picture as a viewing query, by phone book name when the hook finds one and by
// number otherwise. It closes at once for a record without a sender number.
std::uint16_t picture_details_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      const auto* r = reinterpret_cast<const PictureMessageRecord*>(arg[1]);
      if (sender_digits(r) == 0) return APPL_CLOSE_BACKSTEP;
      char number[SMS_ADDRESS_TEXT] = {};
      sms_tp_address_to_text(r->sender, number);
      const PicturesHooks& h = pictures_hooks();
      Ucs2Char* name = h.pb_name_by_number != nullptr ? h.pb_name_by_number(number) : nullptr;
      std::array<Ucs2Char, SMS_ADDRESS_TEXT> wide{};
      // The bound leaves the last element untouched, and the array starts as zeros, so the widened
      // number is always terminated.
      for (std::size_t i = 0; number[i] != 0 && i + 1 < wide.size(); ++i) wide[i] = static_cast<unsigned char>(number[i]);
      query_show(g_details, text_format(text_ref(TEXT_PICTURE_SENDER_LINE), {name != nullptr ? name : wide.data()}),
                 QUERY_EVENT_COMPLETE);
      // Freed only now, since the formatted line is built from the name; query_show keeps a copy
      // of that line.
      os_mem_free(name);
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      query_hide(g_details);
      return APPL_LEAVE_OK;
    case QUERY_EVENT_COMPLETE:
    case QUERY_EVENT_CLOSED:
    case APPL_BACK:
      // Any ending of the query.
      query_hide(g_details);
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Shows a bare bitmap passed as the third argument. display_bitmap converts it into a bitmap of
// its own, so the caller's is not needed for later redraws.
std::uint16_t picture_ota_view_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      mono_bitmap_free(g_ota_bitmap);
      g_ota_bitmap = display_bitmap(reinterpret_cast<const PictureMessageBitmap*>(arg[2]));
      if (g_ota_bitmap == nullptr) return APPL_CLOSE_BACKSTEP;
      win_show(WIN_GMS_LOGO, g_ota_bitmap);
      return APPL_HANDLED;
    }
    case EV_PICTURE_REDRAW:
      if (g_ota_bitmap != nullptr) win_show(WIN_GMS_LOGO, g_ota_bitmap);
      return APPL_HANDLED;
    case APPL_BACK:
    case APPL_LEAVE_REQ:
      // The window gives the bitmap up before it is freed, or it would be left showing released
      // memory.
      win_show(WIN_GMS_LOGO, nullptr);
      mono_bitmap_free(g_ota_bitmap);
      g_ota_bitmap = nullptr;
      return code == APPL_BACK ? APPL_CLOSE_BACKSTEP : APPL_LEAVE_OK;
    default:
      return code;
  }
}

// Lets another application pick a stored picture. The chosen value travels back in the event
// arguments along with APPL_CLOSE_DONE.
std::uint16_t picture_choose_appl(std::uint16_t code) {
  auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      ui_word(UI_WORD_APPLICATION) = APPL_PICTURE_CHOOSE;
      // The picture before is passed as its index plus 1, so 3 becomes 4. An index of 255 wraps to
      // 0 in the cast, the same value picture_list_appl passes on entry.
      if (!picture_list_build(PICTURE_CHOOSE_LIST, static_cast<std::uint8_t>(arg[2] + 1))) {
        note(PICTURE_NOTE_ERROR, TEXT_PICTURE_NONE);
        return APPL_CLOSE_BACKSTEP;
      }
      return APPL_HANDLED;
    case EV_PICTURE_PICKED: {
      // Taken out first, so the result does not depend on what the note and the closing of the
      // list leave in the arguments.
      const std::uintptr_t chosen = arg[0];
      note(PICTURE_NOTE_CHOSEN, TEXT_PICTURE_CHOSEN);
      list_close(PICTURE_CHOOSE_LIST, 0);
      // The choice goes back in the second argument's slot.
      UiEventArgs.arg[2] = chosen;
      return APPL_CLOSE_DONE;
    }
    case APPL_BACK: return list_close(PICTURE_CHOOSE_LIST, APPL_CLOSE_BACKSTEP);
    case APPL_LEAVE_REQ: return list_close(PICTURE_CHOOSE_LIST, APPL_LEAVE_OK);
    default: return code;
  }
}

// Describes the main viewer, never the preview. It also leaves g_current on the main viewer, which
// does no harm to events, as each one selects its viewer again.
PictureViewerState picture_viewer_state() {
  g_current = &g_main;
  return {view().application, view().record,   view().display_text,      view().bitmap, view().index,
          view().saved,       view().clip_art, view().inbox,             view().save_query.open};
}

// Copies the events of the entries last shown, in list order, at most room of them, and returns
// how many were copied.
std::uint8_t picture_options_items(std::uint16_t* events, std::uint8_t room) {
  const std::uint8_t n = std::min<std::uint8_t>(g_opt.count, room);
  for (std::uint8_t i = 0; i < n; ++i) events[i] = g_opt.events[i];
  return n;
}

const Ucs2Char* picture_text_edit_buffer() { return g_edit.buffer.data(); }

// Brings all the screens back to their starting state. Each one is closed and freed before its
// struct is overwritten, as the pointers and open flags in it are needed for that.
void picture_screens_reset() {
  // The main viewer comes last, so g_current ends on it.
  for (Viewer* v : {&g_preview, &g_main}) {
    g_current = v;
    view_free();
    view() = Viewer{};
  }
  options_drop();
  g_opt = Options{};
  edit_close();
  g_edit = TextEdit{};
  query_hide(g_details);
  mono_bitmap_free(g_ota_bitmap);
  g_ota_bitmap = nullptr;
}
