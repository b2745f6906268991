/*
 * Runs one dialog at a time for other objects: a request message names the requester and a record,
 * and the outcome goes back as DLG_RESULT. dlg_request refuses a request while another is active,
 * otherwise copies the texts and opens a screen; opened then fills that screen by commands, and
 * dlg_event handles its events according to the kind. Closing stores the result first, and
 * dlg_closed cleans up, goes idle and answers. Notes differ, since a separate service shows them
 * and reports their end as an event. The request record is used until the answer, so the requester
 * must keep it alive that long.
 */
#include "objui/services/dialog.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/task/ui_event.h"
#include "objui/layouts/zone_tables.h"
#include "objui/services/dialog_screens.h"
#include "objui/services/indicator.h"
#include "objui/widgets/label_widget.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_mgr.h"

namespace {

constexpr std::uint16_t kTextLeftDefault = 1505;
constexpr std::uint16_t kTextRightDefault = 1476;
constexpr std::uint16_t kTextClear = 1477;
constexpr std::uint8_t kFlagTitleShown = 1;

Dialog g_dialog{};

Dialog* self_of(Object* o) { return obj_cast<Dialog>(o); }

// A text reference resolved in the current language and copied, cut at the destination's size.
template <std::size_t N>
bool copy_ref(std::array<std::uint16_t, N>& dst, ObjWord ref) {
  // Clearing first keeps an old tail out and leaves the text terminated, because the loop fills at
  // most N - 1 units: with N = 5, a text of six characters keeps four. A null or unresolvable
  // reference gives false and an empty destination; a reference that resolves to an empty text
  // gives true.
  dst.fill(0);
  if (!ref) return false;
  const auto* s = static_cast<const std::uint16_t*>(text_resolve(word_ptr<const std::uint8_t>(ref), text_language(), true));
  if (!s) return false;
  for (std::size_t i = 0; i + 1 < N && s[i]; ++i) dst[i] = s[i];
  return true;
}
template <std::size_t N>
bool copy_id(std::array<std::uint16_t, N>& dst, std::uint16_t id) {
  return copy_ref(dst, obj_word(text_ref(id)));
}
template <std::size_t N>
ObjWord word_of(const std::array<std::uint16_t, N>& s) {
  // Hands out the array's address, not a copy, so the array has to stay in place while the
  // receiver may still read it.
  return obj_word(s.data());
}

void command(Object* self, std::uint16_t n, ObjWord a = 0, ObjWord b = 0) {
  Object_Send(self, PANELAPP_COMMAND, n, a, b);
}
void answer(Dialog* d, std::uint8_t kind, std::uint8_t result, ObjWord c) {
  // A request without a requester is allowed; its outcome is dropped.
  if (d->requester) Object_Send(d->requester, DLG_RESULT, kind, result, c);
}
void close(Object* self, Dialog* d, std::uint8_t result) {
  // The result is stored before the close is sent, because dlg_closed reads it and may run before
  // the send returns.
  d->result = result;
  Object_Send0(self, PANELAPP_CLOSE);
}

// The title in the indicator line: a label record whose property list carries the title.
PropWord g_title_props[3] = {3, prop_wide(PROP_TEXT), 0};
// The record's address is also the key by which dlg_closed removes the title. One shared property
// list is enough because only one dialog is open at a time.
const ScreenRecord kTitleIndicator = {1, &LabelWidget_Class.base, ZONE_TITLE, g_title_props, nullptr, 0};
const ScreenRecord kBusyIndicator = {26, &LabelWidget_Class.base, ZONE_TITLE, nullptr, nullptr, 0};

void title_show(Object* self, Dialog* d) {
  // An empty title adds nothing. The flag records that an indicator was added, so dlg_closed
  // removes only what is there.
  if (d->title[0] == 0) return;
  g_title_props[2] = word_of(d->title);
  Object_Send(self, PANELAPP_INDICATOR_ADD, obj_word(&kTitleIndicator), obj_word(g_title_props), 0);
  d->flags |= kFlagTitleShown;
}

// Releases everything a list owns and resets its sets and counters, so a late request for items
// finds no records. start_list also calls it after a partly failed allocation, when some of these
// pointers are null. For both list kinds left_column holds the array of record pointers, not
// records.
void free_items(Dialog* d) {
  os_mem_free(d->item_records);
  os_mem_free(d->item_messages);
  os_mem_free(d->left_column);
  os_mem_free(d->right_column);
  d->item_records = nullptr;
  d->item_messages = nullptr;
  d->left_column = d->right_column = nullptr;
  d->item_set = {};
  d->wanted_set = {};
  d->count = d->marked = d->current = 0;
}

// The item texts live behind the records: each record's property list is {3, text id, text}.
struct ItemStore {
  // props[2] points at text in the same element, so a filled store must not be moved or copied.
  PropWord props[3];
  std::array<std::uint16_t, DIALOG_TITLE_CHARS> text;
};

// Makes one block of n records followed by n stores, so freeing the records frees the texts too;
// for n = 3 the stores begin at records + 3. The size is at least 1 so that an empty list does not
// ask for zero bytes and risk a null that would look like a failure. Null means out of memory.
ScreenRecord* build_records(std::uint16_t n, const ScreenRecord& templ, auto text_of) {
  const std::size_t bytes = n * (sizeof(ScreenRecord) + sizeof(ItemStore));
  auto* records = static_cast<ScreenRecord*>(os_mem_alloc(std::max<std::size_t>(bytes, 1)));
  if (!records) return nullptr;
  auto* store = reinterpret_cast<ItemStore*>(records + n);
  for (std::uint16_t i = 0; i < n; ++i) {
    new (&store[i]) ItemStore{};
    copy_ref(store[i].text, text_of(i));
    store[i].props[0] = 3;
    store[i].props[1] = prop_wide(PROP_TEXT);
    store[i].props[2] = word_of(store[i].text);
    // Copies the whole template and replaces only the property list, so the items differ in
    // nothing but their text.
    records[i] = templ;
    records[i].properties = store[i].props;
  }
  return records;
}

// Moves the mark from d->marked to index by sending the two spare messages behind the item texts,
// at count and count + 1. Layouts B and C return early, so for them d->marked keeps its starting
// value.
void mark(Object* self, Dialog* d, std::uint16_t index) {
  const auto* r = static_cast<const DialogListRequest*>(d->request);
  if (r->flags & (DLG_LIST_LAYOUT_B | DLG_LIST_LAYOUT_C)) return;
  ListItemMessage* unmark = &d->item_messages[d->count];
  ListItemMessage* set = &d->item_messages[d->count + 1];
  command(self, DLG_CMD_ITEM_MESSAGE, d->marked, obj_word(unmark));
  command(self, DLG_CMD_ITEM_MESSAGE, index, obj_word(set));
  d->marked = index;
}

// --- opening ----------------------------------------------------------------------------------

void open_labels(Object* self, Dialog* d) {
  if (d->left[0]) command(self, DLG_CMD_LEFT, PROP_TEXT, word_of(d->left));
  if (d->right[0]) command(self, DLG_CMD_RIGHT, PROP_TEXT, word_of(d->right));
}

void counter_show(Object* self, Dialog* d) {
  // Subtracts as signed numbers and stops at 0: an entry of 12 with a limit of 10 shows 0, where
  // 16-bit arithmetic would wrap to 65534.
  const int left = std::max(0, static_cast<int>(d->max_length) - static_cast<int>(d->entry_length));
  dialog_counter_text(static_cast<std::uint16_t>(left), d->counter.data());
  command(self, DLG_CMD_SHOW_COUNTER, word_of(d->counter));
}

// Fills the screen once its window is open. The texts come from the copies made by dlg_request,
// while flags and rows are still read from the request record.
void opened(Object* self, Dialog* d) {
  switch (d->kind) {
    case DIALOG_KIND_QUESTION:
    case DIALOG_KIND_MESSAGE:
    case DIALOG_KIND_SHORT_MESSAGE:
      open_labels(self, d);
      if (d->text[0]) command(self, DLG_CMD_TEXT, PROP_TEXT, word_of(d->text));
      if (d->kind != DIALOG_KIND_QUESTION) title_show(self, d);
      break;
    case DIALOG_KIND_TEXT: {
      const auto* r = static_cast<const DialogTextRequest*>(d->request);
      IndicatorApp_SetMode(INDICATOR_MODE_TEXT_ENTRY);
      if (d->left[0]) command(self, DLG_CMD_LEFT, PROP_TEXT, word_of(d->left));
      if (d->right[0]) command(self, DLG_CMD_EDITOR_RIGHT, PROP_TEXT, word_of(d->right));
      // With no starting text but text required, the left label is blanked, matching text_event,
      // which ignores the left key until something is entered. DLG_EVENT_NOT_EMPTY brings the
      // label back.
      if (d->entry_length) command(self, DLG_CMD_INITIAL_TEXT, word_of(d->entry));
      else if (r->flags & DLG_TEXT_NOT_EMPTY) command(self, DLG_CMD_LEFT, PROP_TEXT, 0);
      // The option is set by a separate message before the request and works once. It acts only as
      // a switch: each nonzero value sends the same 9.
      if (d->counter_option) {
        command(self, DLG_CMD_COUNTER_OPTION, 9);
        d->counter_option = 0;
      }
      command(self, DLG_CMD_EDITOR_READY);
      counter_show(self, d);
      break;
    }
    case DIALOG_KIND_PASSWORD: {
      const auto* r = static_cast<const DialogTextRequest*>(d->request);
      IndicatorApp_SetMode(INDICATOR_MODE_TEXT_ENTRY);
      open_labels(self, d);
      // A password shows its title inside the screen instead of the indicator line, so the title
      // flag stays clear and there is nothing to remove at the close.
      if (d->title[0]) command(self, DLG_CMD_TEXT, PROP_TEXT, word_of(d->title));
      command(self, DLG_CMD_TEXT, PROP_FONT_STYLE, obj_word("bold"));
      // The field takes no more than the request's length: more would be cut at the accept.
      command(self, (r->flags & (DLG_TEXT_PHONE_EDITOR | DLG_TEXT_MODE_18)) ? DLG_CMD_ALPHA_FIELD : DLG_CMD_NUMERIC_FIELD,
              d->max_length);
      if (d->entry_length) command(self, DLG_CMD_INITIAL_TEXT, word_of(d->entry));
      else if (r->flags & DLG_TEXT_NOT_EMPTY) command(self, DLG_CMD_LEFT, PROP_TEXT, 0);
      break;
    }
    case DIALOG_KIND_LIST: {
      open_labels(self, d);
      title_show(self, d);
      command(self, DLG_CMD_SCROLL_SIZE, d->count, d->count);
      command(self, DLG_CMD_SCROLL_POSITION, d->marked, d->marked);
      // The last index is computed signed, so an empty list gives -1 and not 65535.
      command(self, DLG_CMD_LIST_SIZE, PROP_LIST_LAST, static_cast<ObjWord>(static_cast<std::int32_t>(d->count) - 1));
      command(self, DLG_CMD_ITEMS, obj_word(&d->item_set));
      command(self, DLG_CMD_LIST_FOCUS, PROP_LIST_FOCUS, d->marked);
      mark(self, d, d->marked);
      break;
    }
    case DIALOG_KIND_TWO_COLUMN: {
      const auto* r = static_cast<const DialogTwoColumnRequest*>(d->request);
      open_labels(self, d);
      title_show(self, d);
      command(self, DLG_CMD_SCROLL_SIZE, d->count, d->count);
      command(self, DLG_CMD_SCROLL_POSITION, d->current, d->current);
      command(self, DLG_CMD_LIST_SIZE, PROP_LIST_LAST, static_cast<ObjWord>(static_cast<std::int32_t>(d->count) - 1));
      command(self, DLG_CMD_ITEMS, obj_word(&d->item_set));
      command(self, DLG_CMD_TWO_COLUMN_FOCUS, PROP_LIST_FOCUS, d->current);
      // The count is tested first because an empty dialog may have no items array at all.
      if (d->count && r->items[d->current].detail) {
        copy_ref(d->text, r->items[d->current].detail);
        command(self, DLG_CMD_DETAIL, PROP_TEXT, word_of(d->text));
      }
      break;
    }
    case DIALOG_KIND_WAIT:
      // Both soft keys are blanked because a wait dialog reacts only to the back event.
      command(self, DLG_CMD_LEFT, PROP_TEXT, 0);
      command(self, DLG_CMD_RIGHT, PROP_TEXT, 0);
      title_show(self, d);
      if (d->text[0]) command(self, DLG_CMD_TEXT, PROP_TEXT, word_of(d->text));
      break;
    default: break;
  }
}

// --- window events ----------------------------------------------------------------------------

void text_event(Object* self, Dialog* d, std::uint16_t code, ObjWord b, ObjWord c) {
  // Handles both the text editor and the password field; they differ in who clears the text, which
  // labels change and whether the option key works. The request record supplies the flags and the
  // client's buffer.
  const auto* r = static_cast<const DialogTextRequest*>(d->request);
  const bool password = d->kind == DIALOG_KIND_PASSWORD;
  const bool need_text = (r->flags & DLG_TEXT_NOT_EMPTY) != 0;
  switch (code) {
    case DLG_EVENT_LEFT:
      if (need_text && d->entry_length == 0) return;
      if (r->buffer) {
        // The client's buffer holds at most its maximum length (never more than ours).
        const std::size_t n = std::min<std::size_t>({d->entry_length, d->max_length, DIALOG_ENTRY_CHARS - 1});
        // The terminator goes to index n, so the buffer needs room for max_length + 1 units. A
        // request with length 0 gets the largest limit, and its buffer must then hold
        // DIALOG_ENTRY_CHARS units. Example: an entry of 12 with a limit of 10 copies 10 and
        // writes the zero at index 10.
        std::memcpy(r->buffer, d->entry.data(), n * sizeof(std::uint16_t));
        r->buffer[n] = 0;
      }
      // Once the option has been chosen, the left key still stores the text but reports the
      // option. A password never reports it.
      close(self, d, !password && d->option_chosen ? DLG_RESULT_OPTION : DLG_RESULT_LEFT);
      return;
    case DLG_EVENT_RIGHT:
      // In the editor the key deletes while there is text; on an empty text it goes back.
      if (!password && d->entry_length > 0) return;
      close(self, d, DLG_RESULT_RIGHT);
      return;
    case DLG_EVENT_BACK: close(self, d, DLG_RESULT_BACK); return;
    case DLG_EVENT_OPTION:
      if (!password && (r->flags & DLG_TEXT_OPTION)) {
        // The dialog stays open here; the choice is remembered until the left key closes it or
        // begin resets it for the next request.
        d->option_chosen = DLG_RESULT_OPTION;
        command(self, DLG_CMD_OPTION_MENU);
      }
      return;
    case DLG_EVENT_CHANGED: {
      // b: the length, c: the box's text.
      const auto* s = word_ptr<const std::uint16_t>(c);
      // The old length is kept before the entry is overwritten, because the events derived below
      // depend on the change and not just on the new text.
      const std::uint16_t before = d->entry_length;
      d->entry.fill(0);
      std::size_t n = 0;
      while (s && n + 1 < DIALOG_ENTRY_CHARS && n < b && s[n]) d->entry[n] = s[n], ++n;
      d->entry_length = static_cast<std::uint16_t>(n);
      // Nothing is derived for a password; its not-empty and emptied codes have to arrive as
      // events of their own.
      if (password) return;
      counter_show(self, d);
      // The editor reports only its text: becoming non-empty, empty or full follow from it.
      if (before == 0 && n > 0) text_event(self, d, DLG_EVENT_NOT_EMPTY, 0, 0);
      if (before > 0 && n == 0) text_event(self, d, DLG_EVENT_EMPTIED, 0, 0);
      if (n > 0 && n >= d->max_length && before < d->max_length) text_event(self, d, DLG_EVENT_FULL, 0, 0);
      return;
    }
    case DLG_EVENT_NOT_EMPTY:
      if (password) {
        // While a password has text, the right key's label is the clear text; DLG_EVENT_EMPTIED
        // puts the request's own label back.
        command(self, DLG_CMD_RIGHT, PROP_TEXT, word_of(d->clear_label));
        if (need_text) command(self, DLG_CMD_LEFT, PROP_TEXT, word_of(d->left));
      } else if (need_text || (r->flags & DLG_TEXT_ALT_LEFT)) {
        // The alternative left label applies only if the flag is set and its text was not empty;
        // otherwise the normal label is used.
        const bool alt = (r->flags & DLG_TEXT_ALT_LEFT) && d->alt_left[0];
        command(self, DLG_CMD_LEFT, PROP_TEXT, alt ? word_of(d->alt_left) : word_of(d->left));
      }
      return;
    case DLG_EVENT_EMPTIED:
      d->entry_length = 0;
      d->entry.fill(0);
      if (password) {
        command(self, DLG_CMD_RIGHT, PROP_TEXT, word_of(d->right));
        if (need_text) command(self, DLG_CMD_LEFT, PROP_TEXT, 0);
      } else if (need_text) {
        command(self, DLG_CMD_LEFT, PROP_TEXT, 0);
      } else if (r->flags & DLG_TEXT_ALT_LEFT) {
        command(self, DLG_CMD_LEFT, PROP_TEXT, word_of(d->left));
      }
      return;
    case DLG_EVENT_FULL:
      if (!password) {
        const bool alt = (r->flags & DLG_TEXT_ALT_LEFT) && d->alt_left[0];
        command(self, DLG_CMD_LEFT, PROP_TEXT, alt ? word_of(d->alt_left) : word_of(d->left));
      }
      return;
    default: return;
  }
}

void list_event(Object* self, Dialog* d, std::uint16_t code, ObjWord, ObjWord c) {
  // The record is writable because the chosen value is returned in it. The answer itself carries
  // only a result code.
  auto* r = static_cast<DialogListRequest*>(const_cast<void*>(d->request));
  switch (code) {
    case DLG_EVENT_LEFT:
      if (d->left[0]) close(self, d, DLG_RESULT_LEFT);
      return;
    case DLG_EVENT_RIGHT:
      if (d->right[0]) close(self, d, DLG_RESULT_RIGHT);
      return;
    case DLG_EVENT_SELECT:
      // Depending on the flag, selecting a row has its own result or acts like the left key, which
      // needs a left label to do anything.
      if (r->flags & DLG_LIST_SELECT_ANSWERS) close(self, d, DLG_RESULT_SELECT);
      else if (d->left[0]) close(self, d, DLG_RESULT_LEFT);
      return;
    case DLG_EVENT_OPTION:
      if (r->flags & DLG_LIST_OPTION) close(self, d, DLG_RESULT_OPTION);
      return;
    case DLG_EVENT_BACK: close(self, d, DLG_RESULT_BACK); return;
    case DLG_EVENT_EXTRA:
      if (r->flags & DLG_LIST_EXTRA_KEY) close(self, d, DLG_RESULT_EXTRA);
      return;
    case DLG_EVENT_ITEMS_ADDED:
      // Newly added items get their texts again by message, and the marked one is then repainted
      // with the spare message at count + 1.
      for (std::uint16_t i = 0; i < d->count; ++i) command(self, DLG_CMD_ITEM_MESSAGE, i, obj_word(&d->item_messages[i]));
      if (d->marked < d->count) {
        const std::uint16_t m = d->marked;
        command(self, DLG_CMD_ITEM_MESSAGE, m, obj_word(&d->item_messages[d->count + 1]));
      }
      return;
    case DLG_EVENT_FOCUS_MOVED: {
      // An index of -1 becomes 65535 here and fails the range check, so neither the items array
      // nor the messages are read outside their bounds.
      const auto index = static_cast<std::uint16_t>(c);
      if (index >= d->count) return;
      // Written on each move, not at the close, so after the back key the record also names the
      // row last focused.
      r->selected = r->items[index].value;
      mark(self, d, index);
      command(self, DLG_CMD_SCROLL_POSITION, index, index);
      return;
    }
    default: return;
  }
}

void two_column_event(Object* self, Dialog* d, std::uint16_t code, ObjWord) {
  auto* r = static_cast<DialogTwoColumnRequest*>(const_cast<void*>(d->request));
  switch (code) {
    case DLG_EVENT_NEXT_ROW:
    case DLG_EVENT_PREVIOUS_ROW:
      if (d->count == 0) return;
      // The cursor wraps at both ends: with 3 rows, next from 2 gives 0, and previous from 0 gives
      // (0 + 3 - 1) % 3 = 2. The check for no rows above prevents a division by zero.
      d->current = static_cast<std::uint16_t>(code == DLG_EVENT_NEXT_ROW ? (d->current + 1) % d->count
                                                                         : (d->current + d->count - 1) % d->count);
      command(self, DLG_CMD_SCROLL_POSITION, d->current, d->current);
      if (r->items[d->current].detail) {
        copy_ref(d->text, r->items[d->current].detail);
        command(self, DLG_CMD_DETAIL, PROP_TEXT, word_of(d->text));
      }
      return;
    case DLG_EVENT_LEFT:
      if (!d->left[0]) return;
      // The soft key's event names no row (its argument is the key table's constant 0): the
      // row the cursor was moved to is the user's choice.
      if (d->current < d->count) r->selected = r->items[d->current].value;
      close(self, d, DLG_RESULT_LEFT);
      return;
    case DLG_EVENT_RIGHT:
      if (d->right[0]) close(self, d, DLG_RESULT_RIGHT);
      return;
    case DLG_EVENT_BACK: close(self, d, DLG_RESULT_BACK); return;
    default: return;
  }
}

// Entry point for window events: a is the code, b and c are its arguments. Requests for items are
// served before the switch because both list kinds share them.
ObjWord dlg_event(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  Dialog* d = self_of(self);
  const auto code = static_cast<std::uint16_t>(a);
  if (code == DLG_EVENT_ITEMS_WANTED && (d->kind == DIALOG_KIND_LIST || d->kind == DIALOG_KIND_TWO_COLUMN)) {
    // A list keeps only the items around its rows and takes none of a set whose ends both lie
    // outside them: it gets the part it asked for.
    const auto first = static_cast<std::int32_t>(b), n = static_cast<std::int32_t>(c);
    const std::int32_t total = d->item_set.count;
    if (first < 0 || first >= total || n <= 0 || !d->item_set.records) return 0;
    // Cuts the requested range to what exists: with 20 items, a request for 10 from 15 yields 5
    // records starting at 15. The set is a member of the dialog, not a local, because its address
    // is passed on.
    d->wanted_set = {first, static_cast<std::uint16_t>(std::min(n, total - first)), d->item_set.records + first};
    command(self, DLG_CMD_ITEMS, obj_word(&d->wanted_set));
    return 0;
  }
  switch (d->kind) {
    case DIALOG_KIND_NOTE:
      // The note service has closed the note's window; its argument is the window's end event
      // (2 timer or key, 1 clear). A note the service closed for a newer one (0) counts as
      // cancelled: left waiting, the dialog would refuse every later request.
      if (code == DLG_EVENT_NOTE_ENDED) {
        d->result = b == 2 ? DLG_RESULT_ENDED : DLG_RESULT_BACK;
        if (d->result == DLG_RESULT_ENDED) ui_event_raise(ui_event_word(DLG_MMI_NOTE_ENDED, 0));
        const void* record = d->request;
        // The kind goes idle before the answer, so a requester that sends its next request while
        // handling DLG_RESULT is not refused.
        d->kind = DIALOG_KIND_IDLE;
        answer(d, DLG_ANSWER_NOTE, d->result, obj_word(record));
      }
      break;
    case DIALOG_KIND_QUESTION:
    case DIALOG_KIND_MESSAGE:
    case DIALOG_KIND_SHORT_MESSAGE:
      // A soft key without a label does nothing, while back closes in each of these three kinds.
      if (code == DLG_EVENT_LEFT && d->left[0]) close(self, d, DLG_RESULT_LEFT);
      else if (code == DLG_EVENT_RIGHT && d->right[0]) close(self, d, DLG_RESULT_RIGHT);
      else if (code == DLG_EVENT_BACK) close(self, d, DLG_RESULT_BACK);
      break;
    case DIALOG_KIND_WAIT:
      if (code == DLG_EVENT_BACK) close(self, d, DLG_RESULT_BACK);
      break;
    case DIALOG_KIND_TEXT:
    case DIALOG_KIND_PASSWORD: text_event(self, d, code, b, c); break;
    case DIALOG_KIND_LIST: list_event(self, d, code, b, c); break;
    case DIALOG_KIND_TWO_COLUMN: two_column_event(self, d, code, b); break;
    default: break;
  }
  return 0;
}

ObjWord dlg_opened(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  opened(self, self_of(self));
  return 0;
}

// Final step for each kind with its own window. It translates the kind into the answer's kind,
// undoes what opened set up and then answers.
ObjWord dlg_closed(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Dialog* d = self_of(self);
  std::uint8_t kind = 0xFF;
  switch (d->kind) {
    case DIALOG_KIND_QUESTION: kind = DLG_ANSWER_QUESTION; break;
    case DIALOG_KIND_TEXT:
    case DIALOG_KIND_PASSWORD:
      kind = DLG_ANSWER_ENTRY;
      IndicatorApp_SetMode(INDICATOR_MODE_DEFAULT);
      // A password stays only in the client's buffer.
      if (d->kind == DIALOG_KIND_PASSWORD) {
        d->entry.fill(0);
        d->entry_length = 0;
      }
      break;
    case DIALOG_KIND_LIST:
    case DIALOG_KIND_TWO_COLUMN:
      kind = DLG_ANSWER_LIST;
      // The list's memory is released only now, after the window has closed, because the screen
      // was given pointers into it.
      free_items(d);
      break;
    case DIALOG_KIND_WAIT:
    case DIALOG_KIND_WAIT_CLOSING: kind = DLG_ANSWER_WAIT_CLOSED; break;
    case DIALOG_KIND_MESSAGE: kind = DLG_ANSWER_MESSAGE; break;
    case DIALOG_KIND_SHORT_MESSAGE: kind = DLG_ANSWER_SHORT_MESSAGE; break;
    // Covers an idle dialog and a note; notes are answered from dlg_event.
    default: return 0;
  }
  if (d->flags & kFlagTitleShown) {
    Object_Send(self, PANELAPP_INDICATOR_REMOVE, obj_word(&kTitleIndicator), 0, 0);
    d->flags &= static_cast<std::uint8_t>(~kFlagTitleShown);
  }
  // The record is saved and the state reset before the answer, because the requester may start a
  // new dialog from its handler and begin would overwrite these fields. Nothing may touch the
  // dialog after the answer.
  const void* record = d->request;
  d->kind = DIALOG_KIND_IDLE;
  d->request = nullptr;
  answer(d, kind, d->result, obj_word(record));
  return 0;
}

// --- requests ---------------------------------------------------------------------------------

struct RequestRow {
  // Pairs a request with the answer kind used to refuse it, so a busy reply looks like the answer
  // the requester is waiting for.
  std::uint32_t message;
  std::uint8_t busy_answer;
};
// Also the list of accepted requests: a message routed to dlg_request in kMap but absent here is
// ignored without an answer.
constexpr std::array<RequestRow, 8> kRequests = {{
    {DIALOG_NOTE, DLG_ANSWER_NOTE},
    {DIALOG_QUESTION, DLG_ANSWER_QUESTION},
    {DIALOG_TEXT_INPUT, DLG_ANSWER_ENTRY},
    {DIALOG_LIST, DLG_ANSWER_LIST},
    {DIALOG_TWO_COLUMN_LIST, DLG_ANSWER_LIST},
    {DIALOG_WAIT_NOTE, DLG_ANSWER_WAIT_OPENED},
    {DIALOG_MESSAGE, DLG_ANSWER_MESSAGE},
    {DIALOG_SHORT_MESSAGE, DLG_ANSWER_SHORT_MESSAGE},
}};

// Takes over the dialog and empties the text copies, so nothing from the previous request shows
// through. counter_option is left alone because it is set ahead of the request it applies to.
void begin(Dialog* d, Object* requester, const void* record, std::uint8_t kind) {
  d->requester = requester;
  d->request = record;
  d->kind = kind;
  d->result = 0;
  d->option_chosen = 0;
  d->left.fill(0);
  d->right.fill(0);
  d->alt_left.fill(0);
  d->title.fill(0);
  d->text.fill(0);
  d->entry.fill(0);
  d->entry_length = 0;
}

void open(Object* self, const PanelDescription* screen) {
  Object_Send(self, PANELAPP_OPEN, obj_word(screen), 1, 1);
}

void start_list(Object* self, Dialog* d, DialogListRequest* r) {
  copy_ref(d->left, r->left);
  copy_ref(d->right, r->right);
  copy_ref(d->title, r->title);
  // The items end at the first null text or at DIALOG_LIST_MAX, so longer arrays are cut and a
  // missing array counts as empty.
  std::uint16_t n = 0;
  while (r->items && n < DIALOG_LIST_MAX && r->items[n].text) ++n;
  d->count = n;
  d->marked = 0;
  // The first row with the selected value is marked, otherwise row 0, and the record is then
  // corrected to that row. With values 5, 7, 7, a selection of 7 marks row 1, while 9 marks row 0
  // and becomes 5.
  for (std::uint16_t i = 0; i < n; ++i)
    if (r->items[i].value == r->selected) {
      d->marked = i;
      break;
    }
  if (n) r->selected = r->items[d->marked].value;
  const ScreenRecord& templ = (r->flags & DLG_LIST_CHECK_MARKS) ? dialog_check_item() : dialog_radio_item();
  d->item_records = build_records(n, templ, [&](std::uint16_t i) { return r->items[i].text; });
  // Holds one text message per item plus the two repaint messages used by mark.
  d->item_messages = static_cast<ListItemMessage*>(os_mem_alloc((n + 2) * sizeof(ListItemMessage)));
  auto* pointers = static_cast<const ScreenRecord**>(os_mem_alloc(std::max<std::size_t>(n, 1) * sizeof(ScreenRecord*)));
  if (!d->item_records || !d->item_messages || !pointers) {
    // The pointer array is freed separately because the dialog does not own it yet. The window was
    // never opened, so dlg_closed will not run; the dialog goes idle and answers here.
    os_mem_free(pointers);
    free_items(d);
    d->kind = DIALOG_KIND_IDLE;
    answer(d, DLG_ANSWER_LIST, DLG_RESULT_BUSY, obj_word(r));
    return;
  }
  // Finds the stores just as build_records laid them out; the two calculations must stay in step.
  const auto* store = reinterpret_cast<const ItemStore*>(d->item_records + n);
  for (std::uint16_t i = 0; i < n; ++i) {
    pointers[i] = &d->item_records[i];
    d->item_messages[i] = {WIDGET_SET_PROPERTY, PROP_TEXT, word_of(store[i].text), 0};
  }
  // The list's highlight shows the mark; the item is only repainted.
  d->item_messages[n] = {WIDGET_INVALIDATE, 1, 0, 0};
  d->item_messages[n + 1] = {WIDGET_INVALIDATE, 1, 0, 0};
  // The pointer array rides behind the messages' owner: freed with the columns.
  d->left_column = reinterpret_cast<ScreenRecord*>(pointers);
  d->item_set = {0, n, pointers};
  // Opening comes last because opened reads the counts and sets prepared above.
  open(self, dialog_list_screen(r->flags));
}

// Follows start_list, but the item records carry only the left text and the detail is shown for
// the current row alone. No item messages are made, since marking and DLG_EVENT_ITEMS_ADDED belong
// to the plain list.
void start_two_column(Object* self, Dialog* d, DialogTwoColumnRequest* r) {
  copy_ref(d->left, r->left);
  copy_ref(d->right, r->right);
  copy_ref(d->title, r->title);
  std::uint16_t n = 0;
  while (r->items && n < DIALOG_LIST_MAX && r->items[n].left) ++n;
  d->count = n;
  d->current = 0;
  for (std::uint16_t i = 0; i < n; ++i)
    if (r->items[i].value == r->selected) {
      d->current = i;
      break;
    }
  d->item_records = build_records(n, dialog_two_column_item(), [&](std::uint16_t i) { return r->items[i].left; });
  auto* pointers = static_cast<const ScreenRecord**>(os_mem_alloc(std::max<std::size_t>(n, 1) * sizeof(ScreenRecord*)));
  if (!d->item_records || !pointers) {
    os_mem_free(pointers);
    free_items(d);
    d->kind = DIALOG_KIND_IDLE;
    answer(d, DLG_ANSWER_LIST, DLG_RESULT_BUSY, obj_word(r));
    return;
  }
  for (std::uint16_t i = 0; i < n; ++i) pointers[i] = &d->item_records[i];
  d->left_column = reinterpret_cast<ScreenRecord*>(pointers);
  d->item_set = {0, n, pointers};
  open(self, dialog_two_column_screen());
}

// a is the requester and b the record, which is returned in the answer so that the requester can
// tell its requests apart.
ObjWord dlg_request(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord) {
  Dialog* d = self_of(self);
  auto* requester = word_ptr<Object>(a);
  const RequestRow* row = nullptr;
  for (const RequestRow& r : kRequests)
    if (r.message == id) row = &r;
  if (!row) return 0;
  // A refusal leaves the running dialog untouched and goes to the new requester, not to the one
  // stored in d.
  if (d->kind != DIALOG_KIND_IDLE) {
    if (requester) Object_Send(requester, DLG_RESULT, row->busy_answer, DLG_RESULT_BUSY, b);
    return 0;
  }
  const void* record = word_ptr<const void>(b);
  // A null record is dropped without an answer.
  if (!record) return 0;
  switch (id) {
    case DIALOG_NOTE: {
      const auto* r = static_cast<const DialogNoteRequest*>(record);
      begin(d, requester, record, DIALOG_KIND_NOTE);
      copy_ref(d->text, r->text);
      // The property list lives in the dialog because its address goes to the note service, which
      // uses it after this call.
      d->note_props[0] = 3;
      d->note_props[1] = prop_wide(PROP_TEXT);
      d->note_props[2] = word_of(d->text);
      // The note service queues it with the other objects' notes and answers with its end.
      Object_Send(self, PANELAPP_NOTE_ADD, obj_word(dialog_note_screen(r->style)), obj_word(d->note_props), 0);
      break;
    }
    case DIALOG_QUESTION: {
      const auto* r = static_cast<const DialogQuestionRequest*>(record);
      begin(d, requester, record, DIALOG_KIND_QUESTION);
      copy_ref(d->left, r->left);
      copy_ref(d->right, r->right);
      copy_ref(d->text, r->text);
      open(self, dialog_question_screen());
      break;
    }
    case DIALOG_MESSAGE:
    case DIALOG_SHORT_MESSAGE: {
      const auto* r = static_cast<const DialogMessageRequest*>(record);
      // The long message shares the question's screen; the kind is what gives it a title and an
      // answer of its own.
      const bool short_one = id == DIALOG_SHORT_MESSAGE;
      begin(d, requester, record, short_one ? DIALOG_KIND_SHORT_MESSAGE : DIALOG_KIND_MESSAGE);
      copy_ref(d->left, r->left);
      copy_ref(d->right, r->right);
      copy_ref(d->text, r->text);
      copy_ref(d->title, r->title);
      open(self, short_one ? dialog_short_message_screen() : dialog_question_screen());
      break;
    }
    case DIALOG_TEXT_INPUT: {
      const auto* r = static_cast<const DialogTextRequest*>(record);
      const bool password = (r->flags & DLG_TEXT_PASSWORD) != 0;
      // Handled before begin, so the dialog stays idle and can take another request meanwhile. The
      // password flag takes precedence over this editor.
      if ((r->flags & DLG_TEXT_PHONE_EDITOR) && !password) {
        // The phone's own editor answers the requester itself, so the event names it.
        ui_event_raise(ui_event_word(DLG_MMI_PHONE_EDITOR, 2), obj_word(record), obj_word(requester));
        return 0;
      }
      begin(d, requester, record, password ? DIALOG_KIND_PASSWORD : DIALOG_KIND_TEXT);
      // The defaults replace only a missing or unresolvable label; one that resolves to an empty
      // text stays empty.
      if (!copy_ref(d->left, r->left)) copy_id(d->left, kTextLeftDefault);
      if (!copy_ref(d->right, r->right)) copy_id(d->right, kTextRightDefault);
      copy_ref(d->alt_left, r->alt_left);
      copy_id(d->clear_label, kTextClear);
      copy_ref(d->title, r->title);
      // A length of 0 means as long as the entry array allows, and greater lengths are cut to it
      // with one unit kept for the terminator.
      d->max_length = std::min<std::uint16_t>(r->max_length ? r->max_length : DIALOG_ENTRY_CHARS - 1,
                                              DIALOG_ENTRY_CHARS - 1);
      std::size_t n = 0;
      while (r->buffer && n < d->max_length && r->buffer[n]) d->entry[n] = r->buffer[n], ++n;
      d->entry_length = static_cast<std::uint16_t>(n);
      if (password) {
        open(self, dialog_password_screen());
        break;
      }
      // If both flags are set, 9 wins over 18; with neither it is 2.
      const std::uint16_t kind = (r->flags & DLG_TEXT_MODE_9) ? 9 : (r->flags & DLG_TEXT_MODE_18) ? 18 : 2;
      open(self, dialog_text_screen({kind, d->max_length, r->mask, r->title,
                                     static_cast<std::uint16_t>((r->flags & DLG_TEXT_EDITOR_C039) ? 1 : 0),
                                     static_cast<std::uint16_t>((r->flags & DLG_TEXT_EDITOR_C03E) ? 1 : 0)}));
      break;
    }
    case DIALOG_LIST:
      // begin has to come first, because start_list sets the kind back to idle when memory runs
      // out.
      begin(d, requester, record, DIALOG_KIND_LIST);
      start_list(self, d, static_cast<DialogListRequest*>(const_cast<void*>(record)));
      break;
    case DIALOG_TWO_COLUMN_LIST:
      begin(d, requester, record, DIALOG_KIND_TWO_COLUMN);
      start_two_column(self, d, static_cast<DialogTwoColumnRequest*>(const_cast<void*>(record)));
      break;
    case DIALOG_WAIT_NOTE: {
      const auto* r = static_cast<const DialogWaitRequest*>(record);
      begin(d, requester, record, DIALOG_KIND_WAIT);
      copy_ref(d->text, r->text);
      open(self, dialog_wait_screen());
      // A wait dialog answers twice: here as soon as it has been sent to open, and again from
      // dlg_closed.
      answer(d, DLG_ANSWER_WAIT_OPENED, DLG_RESULT_ENDED, b);
      break;
    }
    default: break;
  }
  return 0;
}

ObjWord dlg_wait_close(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  Dialog* d = self_of(self);
  // Only an open wait dialog can be closed this way; a second close while the first is under way
  // is refused, as the kind has already changed.
  if (d->kind != DIALOG_KIND_WAIT) {
    if (auto* requester = word_ptr<Object>(a)) Object_Send(requester, DLG_RESULT, DLG_ANSWER_WAIT_CLOSED, DLG_RESULT_BUSY, b);
    return 0;
  }
  // In this kind dlg_event ignores the back key, so the stored result stays DLG_RESULT_ENDED.
  d->kind = DIALOG_KIND_WAIT_CLOSING;
  close(self, d, DLG_RESULT_ENDED);
  return 0;
}

ObjWord dlg_busy(Object* self, std::uint32_t id, ObjWord, ObjWord, ObjWord) {
  Dialog* d = self_of(self);
  // Works independently of the dialog's kind. The state is a switch and not a counter: two ons
  // followed by one off remove the indicator.
  if (id == DIALOG_BUSY_ON && !d->busy_shown) {
    Object_Send(self, PANELAPP_INDICATOR_ADD, obj_word(&kBusyIndicator), 0, 0);
    d->busy_shown = 1;
  } else if (id == DIALOG_BUSY_OFF && d->busy_shown) {
    Object_Send(self, PANELAPP_INDICATOR_REMOVE, obj_word(&kBusyIndicator), 0, 0);
    d->busy_shown = 0;
  }
  return 0;
}

ObjWord dlg_counter_option(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(self)->counter_option = static_cast<std::uint8_t>(a);
  return 0;
}

constexpr MessageMapEntry kMap[] = {
    {DIALOG_NOTE, dlg_request},
    {DIALOG_QUESTION, dlg_request},
    {DIALOG_TEXT_INPUT, dlg_request},
    {DIALOG_LIST, dlg_request},
    {DIALOG_TWO_COLUMN_LIST, dlg_request},
    {DIALOG_WAIT_NOTE, dlg_request},
    {DIALOG_WAIT_NOTE_CLOSE, dlg_wait_close},
    {DIALOG_MESSAGE, dlg_request},
    {DIALOG_SHORT_MESSAGE, dlg_request},
    {DIALOG_BUSY_ON, dlg_busy},
    {DIALOG_BUSY_OFF, dlg_busy},
    {DIALOG_SET_COUNTER_OPTION, dlg_counter_option},
    {PANELAPP_OPENED, dlg_opened},
    {PANELAPP_EVENT, dlg_event},
    {PANELAPP_CLOSED, dlg_closed},
    {0, nullptr},
};

}  // namespace

// The 15 is the number of entries in kMap without the closing null entry; change both together.
const ClassDescriptor Dialog_Class = {&Dialog_Class, &PanelApp_Class, kMap, 15, sizeof(Dialog), "Dialog"};

Dialog* dialog_instance() { return &g_dialog; }

int dialog_create(std::uint8_t, std::uint8_t object_id, std::uint8_t resource) {
  g_dialog = Dialog{};
  // The class has to be set before OBJ_INIT is sent, since the message is dispatched through it,
  // and registration follows once the object is initialized. An object_id of 0 selects
  // DIALOG_OBJECT_ID.
  g_dialog.app.cl.head.cls = &Dialog_Class;
  Object_Send(&g_dialog.app.cl.head, OBJ_INIT, obj_word(&g_dialog), 0, 0);
  return ComMgr_RegisterObject(&g_dialog.app.cl.head, object_id ? object_id : DIALOG_OBJECT_ID, resource);
}

// Writes four right-aligned places and a terminator, so out needs five units; values above 9999
// show as 9999.
void dialog_counter_text(std::uint16_t value, std::uint16_t out[DIALOG_COUNTER_CHARS]) {
  value = std::min<std::uint16_t>(value, 9999);
  for (int i = 3; i >= 0; --i) {
    // Digits are taken from the right until the value is used up, then blanks follow: 42 gives two
    // blanks and 42. The last place always gets a digit, so 0 shows as a single 0, and the inner
    // zero of 105 stays because the value is still 10 at that point.
    out[i] = (i == 3 || value != 0) ? static_cast<std::uint16_t>(u'0' + value % 10) : u' ';
    value = static_cast<std::uint16_t>(value / 10);
  }
  out[4] = 0;
}
