/*
 * Builds the 3D gallery's menus and runs two applications as event handlers, one for the options
 * of an item and one for storing a downloaded record. Each handler keeps its state in one
 * file-level struct that APPL_ENTER sets up, and the later events work on that struct. A step
 * usually opens a list or a question, or raises another event, and the work goes on when the next
 * event arrives. Items count from 1 in the lists, titles and UI words, whereas the store's read
 * and write calls and EV_SAVE_INTO take an index from 0.
 */
#include "mmi/apps/standby/saver3d_apps.h"

#include <array>
#include <cstring>

#include "mmi/apps/profiles/profiles.h"
#include "mmi/apps/standby/saver3d_preview.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteInfo = 3, kNoteError = 2;
// Texts.
constexpr std::uint16_t kTextDeleted = 336, kTextSaved = 337, kTextSavedAsSaver = 338, kTextSaveFailed = 341,
                        kTextGallery = 342, kTextEffects = 343, kTextUnnamed = 346, kTextNamePrompt = 347,
                        kTextEffect = 348, kTextRename = 350, kTextDelete = 351, kTextEffectItem = 352,
                        kTextSetAsSaver = 354, kTextPreview = 355, kTextDeleteAsk = 366, kTextReplaceAsk = 367,
                        kTextDone = 740;
// List events and softkeys.
constexpr std::uint16_t EV_SET = 6883, EV_PREVIEW = 6884, EV_DELETE = 6885, EV_RENAME = 6886, EV_EFFECTS = 6894,
                        EV_EFFECT_CHOSEN = 6895, EV_EFFECTS_BACK = 6896;
constexpr std::uint16_t EV_CHOSEN_ALL = 6882, EV_CHOSEN_SCENE = 6892;
constexpr std::uint16_t EV_SAVE_INTO = 6891, EV_NONE_FREE = 6893;
constexpr std::uint32_t kSoftkeysAll = 146, kSoftkeysScenes = 136, kSoftkeysEffects = 147, kSoftkeysOption = 94,
                        kSoftkeysQuestion = 76, kSoftkeysEditor = 74;
constexpr std::uint8_t kListFlagsA = 96, kListFlagsB = 37, kListSetting = 0;
constexpr std::uint8_t kGalleryItemFlags = 20;
constexpr std::uint16_t kIconEffectFirst = 92, kIconScene = 96;
// Items from here on get an icon of their own, counted from kIconEffectFirst: item 5 has 92 and
// item 8 has 95, just below the scenes' 96.
constexpr int kFirstEffectItem = 5;
constexpr std::uint16_t kOptionEffectPlace = 4;  // the options' text-effect entry, for effect items
constexpr std::size_t kRenameMin = 2;

// The number of arguments travels in the event word beside the code, so a caller that passes a or
// b gives their count too.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
// The text goes out as a pointer to its reference, not as its id, in the second argument.
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// Stores the text pointer as it is. A heap text belongs to the list once menu_dyn_item_add has
// accepted the entry; after a refusal the caller still owns it.
DynMenuItem entry(const std::uint8_t* text, std::uintptr_t value, std::uint16_t icon, std::uint16_t event,
                  std::uint32_t softkeys, std::uint8_t flags = 0) {
  DynMenuItem i{};
  i.data = text;
  i.value = value;
  i.icon = icon;
  i.event = event;
  i.softkeys = softkeys;
  i.flags = flags;
  return i;
}

// The name's characters without a leading inline marker, at most max of them.
std::size_t name_chars(const Saver3dHeader& header, Ucs2Char* out, std::size_t max) {
  // The marker takes up a stored position, so reading starts behind it: a marker followed by
  // "Cube" starts at 1 and gives 4 characters.
  std::size_t from = 0;
  if (load_le16(header.data() + SAVER3D_NAME_AT) == SS3D_NAME_MARK) from = 1;
  std::size_t n = 0;
  for (std::size_t i = from; i < SAVER3D_NAME_CHARS && n < max; ++i) {
    const Ucs2Char c = load_le16(header.data() + SAVER3D_NAME_AT + 2 * i);
    if (c == 0) break;
    out[n++] = c;
  }
  // The end character comes on top of max, so out needs room for max + 1 characters.
  out[n] = 0;
  return n;
}

// The question stays open after the handler has returned, so descriptor and buffer come from the
// application's file-level state and not from the stack. The answer arrives later as
// QUERY_EVENT_COMPLETE or QUERY_EVENT_CLOSED.
void question_open(QueryDescriptor* d, std::uint8_t* buffer, std::uint16_t prompt) {
  *d = {};
  d->window = WIN_CONFIRMATION_QUERY;
  d->accept_event = QUERY_EVENT_COMPLETE;
  d->flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d->flags8 = QUERY_F8_VIEW_PROMPT;
  d->softkeys_empty = kSoftkeysQuestion;
  d->prompt = text_ref(prompt);
  d->prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  buffer[0] = 0;
  query_open_ex(buffer, d, QUERY_EVENT_COMPLETE);
}

// The check lets the clean-up paths call this whether or not a question is open.
void question_close() {
  if (query_is_open()) query_close();
}

}  // namespace

std::uint8_t* saver3d_item_title(const Saver3dHeader& header, int n) {
  auto* title = static_cast<std::uint8_t*>(os_mem_alloc(SAVER3D_TITLE_BYTES));
  if (title == nullptr) return nullptr;
  // The zero fill also provides the end: twelve characters take bytes 2 to 25, and bytes 26 and 27
  // stay 0.
  std::memset(title, 0, SAVER3D_TITLE_BYTES);
  std::array<Ucs2Char, SAVER3D_NAME_CHARS + 1> name{};
  std::size_t count = name_chars(header, name.data(), SAVER3D_NAME_CHARS);
  if (count == 0) {
    // The formatted text is shared: its first characters are copied.
    text_format(text_ref(kTextUnnamed), {n});
    const Ucs2Char* t = text_format_result();
    // Stops at the name's capacity, so a long translation is cut and cannot run past the title's
    // block. Without a formatted text the title is left empty.
    while (t != nullptr && count < SAVER3D_NAME_CHARS && t[count] != 0) {
      name[count] = t[count];
      ++count;
    }
  }
  // With these two bytes in front the block can stand wherever a text reference is expected, as it
  // does for the heading of the options list.
  title[0] = kTextRefMark;
  title[1] = kTextRefInline;
  for (std::size_t i = 0; i < count; ++i) store_le16(title + 2 + 2 * i, name[i]);
  return title;
}

bool saver3d_list_build(std::uint8_t list, int item, int mode) {
  // An earlier list under this number goes first, together with the heap titles it owns.
  menu_dyn_delete_free(list, 1);
  if (!menu_dyn_create(list, kListFlagsA, kListFlagsB, kListSetting, text_ref(kTextGallery))) return false;
  const bool scenes_only = mode == SAVER3D_LIST_SCENES;
  const std::uint16_t event = scenes_only ? EV_CHOSEN_SCENE : EV_CHOSEN_ALL;
  const std::uint32_t softkeys = scenes_only ? kSoftkeysScenes : kSoftkeysAll;
  // Empty slots are skipped, so an item's number and its place differ: with items 1, 2, 3, 5 and 6
  // present, item 6 is at place 5.
  int count = 0, position = 0;
  for (int n = 1; n <= SAVER3D_ITEMS; ++n) {
    Saver3dHeader h;
    if (!saver3d_header_read(n - 1, &h)) continue;
    if (scenes_only && (saver3d_kind(h) & SAVER3D_KIND_EFFECT) != 0) continue;
    const std::uint16_t icon =
        n >= kFirstEffectItem ? static_cast<std::uint16_t>(kIconEffectFirst + n - kFirstEffectItem) : kIconScene;
    std::uint8_t* title = saver3d_item_title(h, n);
    if (title == nullptr) continue;
    if (!menu_dyn_item_add(list, 0, entry(title, static_cast<std::uintptr_t>(n), icon, event, softkeys, kGalleryItemFlags))) {
      // The list did not take the title, so it is freed here. The entry is not counted either,
      // which keeps position in step with the real rows.
      os_mem_free(title);
      continue;
    }
    ++count;
    if (n == item) position = count;
  }
  // No entry was taken, so there are no titles to free and the plain delete is enough.
  if (count == 0) {
    menu_dyn_delete(list);
    return false;
  }
  // The position is still 0 when the wanted item is missing or filtered out; the list then opens
  // at its first row.
  menu_dyn_open(list, static_cast<std::uint16_t>(position == 0 ? 1 : position));
  return true;
}

bool saver3d_effect_list_build(int current) {
  menu_dyn_delete_free(SAVER3D_EFFECT_LIST, 1);
  if (!menu_dyn_create(SAVER3D_EFFECT_LIST, kListFlagsA, kListFlagsB, kListSetting, text_ref(kTextEffects))) return false;
  int count = 0;
  for (int e = 1; e <= SAVER3D_EFFECTS; ++e) {
    // The formatted text is shared and the next round overwrites it, so each row gets its own heap
    // copy, which the list then owns.
    std::uint8_t* text = text_ref_copy(text_format(text_ref(kTextEffect), {e}));
    if (text == nullptr) continue;
    if (!menu_dyn_item_add(SAVER3D_EFFECT_LIST, 0,
                           entry(text, static_cast<std::uintptr_t>(e), MENU_NO_ICON, EV_EFFECT_CHOSEN, kSoftkeysEffects))) {
      os_mem_free(text);
      continue;
    }
    ++count;
  }
  if (count == 0) {
    menu_dyn_delete(SAVER3D_EFFECT_LIST);
    return false;
  }
  menu_dyn_open(SAVER3D_EFFECT_LIST, static_cast<std::uint16_t>(current >= 1 && current <= SAVER3D_EFFECTS ? current : 1));
  return true;
}

// Application 196: the options of item n.
namespace {

// State of the open options screen, with n at 0 while there is no item. The title is owned here
// and serves as the heading of the options list, so it has to outlive that list. The delete
// question and the name editor end with the same events, and renaming tells which of them is
// meant.
struct Options {
  int n = 0;
  Saver3dHeader header{};
  std::uint8_t* title = nullptr;
  bool renaming = false;
  std::array<Ucs2Char, SAVER3D_RENAME_CHARS + 1> name{};
  std::array<std::uint8_t, 2> question{};
  QueryDescriptor question_d{};
  EditorDescriptor editor{};
};
Options o;

// The row texts are references from the text table and the title belongs to o, so this list is
// removed with the plain delete, not with the freeing one.
void options_build() {
  menu_dyn_delete(SAVER3D_OPTIONS_LIST);
  if (!menu_dyn_create(SAVER3D_OPTIONS_LIST, kListFlagsA, kListFlagsB, kListSetting, o.title)) return;
  const std::uint16_t kind = saver3d_kind(o.header);
  struct Row {
    std::uint16_t text, event;
    bool offered;
  };
  // The order decides the places. A renameable effect item has no delete row, which leaves set,
  // preview, rename and effects, so the last is at place 4 as kOptionEffectPlace expects.
  const std::array<Row, 5> rows = {{
      {kTextSetAsSaver, EV_SET, true},
      {kTextPreview, EV_PREVIEW, true},
      {kTextDelete, EV_DELETE, (kind & SAVER3D_KIND_EFFECT) == 0},
      {kTextRename, EV_RENAME, (kind & SAVER3D_KIND_RENAMEABLE) != 0},
      {kTextEffectItem, EV_EFFECTS, o.n >= kFirstEffectItem},
  }};
  for (const Row& r : rows)
    if (r.offered)
      menu_dyn_item_add(SAVER3D_OPTIONS_LIST, 0, entry(text_ref(r.text), 0, MENU_NO_ICON, r.event, kSoftkeysOption));
}

// Closes what may be on the screen before the lists go, and frees the title after the list that
// shows it as heading. The pointer is cleared so that a second call does not free it again.
void options_free() {
  if (o.renaming) editor_close(0);
  o.renaming = false;
  question_close();
  menu_hide();
  menu_dyn_delete_free(SAVER3D_EFFECT_LIST, 1);
  menu_dyn_delete(SAVER3D_OPTIONS_LIST);
  if (o.title != nullptr) os_mem_free(o.title);
  o.title = nullptr;
  // The gallery reopens at this item (the reason takes the first argument).
  UiEventArgs.arg[1] = static_cast<std::uintptr_t>(o.n);
  // The count must cover the second argument; a larger count is kept.
  if (UiEventArgs.count < 2) UiEventArgs.count = 2;
}

// Returns to the options list, which was kept while the effects were shown.
void effects_close() {
  menu_dyn_delete_free(SAVER3D_EFFECT_LIST, 1);
  menu_dyn_open(SAVER3D_OPTIONS_LIST, kOptionEffectPlace);
}

// Edits a copy of the name, so the header stays unchanged until the editor is confirmed. The
// editor takes fewer characters than the store holds, and a longer stored name is offered cut to
// that length.
void rename_open() {
  o.name.fill(0);
  name_chars(o.header, o.name.data(), SAVER3D_RENAME_CHARS);
  o.editor = EditorDescriptor{};
  o.editor.max_length = SAVER3D_RENAME_CHARS;
  o.editor.window = WIN_QUERY_NAME;
  o.editor.accept_event = QUERY_EVENT_COMPLETE;
  o.editor.prompt = text_ref(kTextNamePrompt);
  o.editor.softkeys_empty = kSoftkeysEditor;
  o.renaming = true;
  editor_open_ex(o.name.data(), &o.editor, QUERY_EVENT_COMPLETE);
}

// Serves both the delete question and the name editor. Deleting ends the options by raising
// APPL_BACK, while a rename returns to the menu.
std::uint16_t confirmed() {
  if (!o.renaming) {
    question_close();
    saver3d_item_delete(o.n);
    note(kNoteInfo, kTextDeleted);
    raise(APPL_BACK);
    return UI_EVENT_NONE;
  }
  o.renaming = false;
  editor_close(0);
  // The typed text is in o.name, not in the editor, so it can be read after closing.
  const std::size_t length = ucs2_strlen(o.name.data());
  if (length >= kRenameMin) {
    // Writes the whole name field: "Sky" fills three positions and the rest become 0, so nothing
    // of a longer old name is left behind it.
    for (std::size_t i = 0; i < SAVER3D_NAME_CHARS; ++i)
      store_le16(o.header.data() + SAVER3D_NAME_AT + 2 * i, i < length ? o.name[i] : 0);
    saver3d_header_write(o.header, o.n - 1);
  }
  note(kNoteInfo, kTextDone);
  menu_activate();
  return APPL_HANDLED;
}

void effect_set(std::uintptr_t effect) {
  Saver3dRecord* r = saver3d_item_read(o.n - 1);
  // The range is checked before the value is narrowed to a byte, as 257 would otherwise turn into
  // 1.
  if (r != nullptr && effect >= 1 && effect <= SAVER3D_EFFECTS) {
    r->data[0] = static_cast<std::uint8_t>(effect);
    saver3d_item_write(*r, o.n - 1);
  }
  saver3d_record_free(r);
  note(kNoteInfo, kTextDone);
  effects_close();
}

}  // namespace

std::uint16_t saver3d_options_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      // The start's own argument follows the application's number.
      const std::uintptr_t n = UiEventArgs.arg[1];
      o = Options{};
      o.n = n >= 1 && n <= SAVER3D_ITEMS ? static_cast<int>(n) : 0;
      if (o.n == 0 || !saver3d_header_read(o.n - 1, &o.header)) {
        // Only started for a present item; one gone meanwhile has no options.
        o.n = 0;
        return APPL_CLOSE_BACKSTEP;
      }
      o.title = saver3d_item_title(o.header, o.n);
      options_build();
      menu_dyn_open(SAVER3D_OPTIONS_LIST, 1);
      return APPL_HANDLED;
    }
    case EV_SET:
      note(kNoteInfo, kTextDone);
      ui_word(UI_WORD_SAVER_3D_ITEM) = static_cast<std::uint16_t>(o.n);
      ui_word(UI_WORD_SAVER_3D) = SAVER_3D_SELECTED;
      ui_word(UI_WORD_SAVER_ON) = 1;
      // Keeps the edited profile, so the three words have to be set before this call.
      profile_store_edited();
      raise(APPL_BACK);
      return UI_EVENT_NONE;
    case EV_PREVIEW:
      raise(APPL_START, 2, APPL_SAVER3D_PREVIEW, static_cast<std::uintptr_t>(o.n));
      return UI_EVENT_NONE;
    case EV_DELETE:
      // The menu does not offer this row for an effect, but the event is checked against the kind
      // as well.
      if ((saver3d_kind(o.header) & SAVER3D_KIND_EFFECT) != 0) return UI_EVENT_NONE;
      // Makes the coming QUERY_EVENT_COMPLETE count as a yes to deleting.
      o.renaming = false;
      question_open(&o.question_d, o.question.data(), kTextDeleteAsk);
      return UI_EVENT_NONE;
    case EV_RENAME:
      if ((saver3d_kind(o.header) & SAVER3D_KIND_RENAMEABLE) == 0) return UI_EVENT_NONE;
      rename_open();
      return UI_EVENT_NONE;
    case QUERY_EVENT_COMPLETE:
      return confirmed();
    case QUERY_EVENT_CLOSED:
      if (o.renaming) editor_close(0);
      o.renaming = false;
      menu_activate();
      return APPL_HANDLED;
    case EV_EFFECTS: {
      Saver3dRecord* r = saver3d_item_read(o.n - 1);
      // The list needs just the number, so the record can be freed right after. An unreadable
      // record gives 0, which opens the list at effect 1.
      saver3d_effect_list_build(r != nullptr ? r->data[0] : 0);
      saver3d_record_free(r);
      return UI_EVENT_NONE;
    }
    case EV_EFFECT_CHOSEN:
      effect_set(UiEventArgs.arg[0]);
      return UI_EVENT_NONE;
    case EV_EFFECTS_BACK:
      effects_close();
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_DONE || UiEventArgs.arg[0] == APPL_RESUME_BACKSTEP) menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      options_free();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      options_free();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Application 198: a downloaded scene into the first free slot, or in place of a scene.
namespace {

// State of one saving run. The record is owned from APPL_ENTER until save_free, and set_as keeps
// the caller's wish while the question and the list are answered.
struct Save {
  Saver3dRecord* item = nullptr;  // the download, this application's
  bool set_as = false;
  std::array<std::uint8_t, 2> question{};
  QueryDescriptor question_d{};
};
Save s;

// Each way out of the application comes through here. Clearing the pointer keeps a later leave
// request from freeing the record twice.
void save_free() {
  question_close();
  menu_hide();
  menu_dyn_delete_free(SAVER3D_LIST, 1);
  saver3d_record_free(s.item);
  s.item = nullptr;
}

// Takes an index from 0, while the UI word holds the item's number: index 3 is stored as 4. The
// words are touched after a successful write, so a refused download leaves the profile's choice
// alone.
std::uint16_t save_into(std::uintptr_t index) {
  const bool written = s.item != nullptr && index < SAVER3D_ITEMS && saver3d_item_write(*s.item, static_cast<int>(index));
  if (!written) {
    note(kNoteError, kTextSaveFailed);
  } else if (s.set_as) {
    ui_word(UI_WORD_SAVER_3D) = SAVER_3D_SELECTED;
    ui_word(UI_WORD_SAVER_ON) = 1;
    ui_word(UI_WORD_SAVER_3D_ITEM) = static_cast<std::uint16_t>(index + 1);
    profile_store_edited();
    note(kNoteInfo, kTextSavedAsSaver);
  } else {
    note(kNoteInfo, kTextSaved);
  }
  save_free();
  return APPL_CLOSE_DONE;
}

}  // namespace

std::uint16_t saver3d_save_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      // A record left from an earlier run is freed before the state is overwritten.
      saver3d_record_free(s.item);
      s = Save{};
      // The start's own arguments follow the application's number.
      s.item = reinterpret_cast<Saver3dRecord*>(UiEventArgs.arg[1]);
      s.set_as = UiEventArgs.arg[2] != 0;
      const int slot = saver3d_free_slot();
      if (slot < 0)
        raise(EV_NONE_FREE);
      else
        raise(EV_SAVE_INTO, 1, static_cast<std::uintptr_t>(slot));
      return APPL_HANDLED;
    }
    case EV_NONE_FREE:
      question_open(&s.question_d, s.question.data(), kTextReplaceAsk);
      return UI_EVENT_NONE;
    case QUERY_EVENT_COMPLETE:
      question_close();
      if (!saver3d_list_build(SAVER3D_LIST, 1, SAVER3D_LIST_SCENES)) {
        // No scene to give way: nothing can be stored.
        note(kNoteError, kTextSaveFailed);
        save_free();
        return APPL_CLOSE_DONE;
      }
      return UI_EVENT_NONE;
    case EV_CHOSEN_SCENE: {
      const std::uintptr_t n = UiEventArgs.arg[0];
      menu_hide();
      menu_dyn_delete_free(SAVER3D_LIST, 1);
      if (n < 1 || n > SAVER3D_ITEMS) return UI_EVENT_NONE;
      saver3d_item_delete(static_cast<int>(n));
      note(kNoteInfo, kTextDeleted);
      // The emptied slot is filled through the same event as a free one: choosing item 2 sends
      // index 1.
      raise(EV_SAVE_INTO, 1, n - 1);
      return UI_EVENT_NONE;
    }
    case EV_SAVE_INTO:
      return save_into(UiEventArgs.arg[0]);
    case QUERY_EVENT_CLOSED:
      save_free();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      save_free();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      save_free();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void saver3d_apps_install() {
  // Blocks of an earlier heap are not given back: the states only start again.
  o = Options{};
  s = Save{};
  appl_handler_set(APPL_SAVER3D_OPTIONS, saver3d_options_handler);
  appl_handler_set(APPL_SAVER3D_SAVE, saver3d_save_handler);
}
