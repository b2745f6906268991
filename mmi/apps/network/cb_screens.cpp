/*
 * Drives the three cell broadcast applications as event handlers: each is called with one event
 * code, acts on menus, queries or the editor, and answers with a code. Progress between events
 * lives in the statics of this unit, t for the topics, r for the reader and the language marks,
 * while the topics, the language choice and the messages are in the shared Cb. The topic screens
 * stop a running topic subscription on entry and settle it again on leaving, so edits take effect
 * then. The reader takes complete messages out of Cb's slots, which marks them read, so moving on
 * finds the next unread one. cb_screens_install registers the handlers and has to run before the
 * applications start.
 */
#include "mmi/apps/network/cb_screens.h"

#include <array>
#include <cstring>

#include "mmi/apps/network/cb_apps.h"
#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventErrorSignal = 410, kQueryAccept = 840;
constexpr std::uint8_t kNoteDone = 3;
constexpr std::uint16_t kTextTopicsTitle = 854, kTextSelect = 598, kTextEdit = 596, kTextDelete = 597,
                        kTextAdd = 595, kTextSelectTitle = 853, kTextDeleteTitle = 401, kTextNumberPrompt = 607,
                        kTextNamePrompt = 599, kTextAdded = 605, kTextStored = 1587, kTextDeleted = 606;
constexpr std::uint16_t kTextAllPages = 583, kTextPagesMissing = 584, kTextNoMore = 591, kTextStopped = 603,
                        kTextStopTopic = 608, kTextUseText = 600, kTextLanguagesTitle = 882,
                        kTextOptions = 1506;  // the options list has no title of its own: its key's word
constexpr std::uint32_t kSoftkeysReader = 82;
constexpr std::uint8_t kTopicChoiceList = CB_TOPIC_CHOICE_LIST;
// Entry b is the label of bit b in Cb.language_bits, so the order must stay that of the kLanguages
// table, whose codes are picked by the same bit.
constexpr std::array<std::uint16_t, CB_LANGUAGES> kLanguageTexts = {589, 16, 10, 17, 0, 9, 1, 2, 5, 7, 3, 11, 6, 18};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint16_t text) { raise(kEventNote, 2, kNoteDone, reinterpret_cast<std::uintptr_t>(text_ref(text))); }

// An entry counts as used when its name is not empty. The same test finds free entries in
// topic_store, which is why a topic is not stored without a name.
std::size_t topic_count() {
  std::size_t n = 0;
  for (const CbTopic& t : Cb.topics) n += t.name[0] != 0 ? 1 : 0;
  return n;
}

// ---- application 57: the topics ----

enum TopicStep : std::uint8_t { STEP_LIST, STEP_NUMBER, STEP_NAME };

// State of the topic screens between two events. It is static because the menu and the query are
// handed pointers into number, name, query, marks and names, which must stay valid after the
// opening function returns. Entering the application resets it as a whole.
struct TopicScreens {
  bool subscribed = false;  // a topic subscription was stopped on entry
  TopicStep step = STEP_LIST;
  int editing = -1;  // the entry edited; -1 adds one
  std::array<std::uint8_t, CB_TOPIC_NUMBER_CHARS + 1> number{};
  std::array<std::uint8_t, CB_TOPIC_NAME_CHARS + 1> name{};
  QueryDescriptor query{};
  std::array<std::uint8_t, CB_TOPICS> marks{};
  // Two units more than a name: the first holds the two bytes that mark an inline text, the last
  // stays zero as the terminator.
  std::array<std::array<Ucs2Char, CB_TOPIC_NAME_CHARS + 2>, CB_TOPICS> names{};
};
TopicScreens t;

// The menu is hidden before its lists are deleted, so that a list on display is not removed from
// under it.
void topic_lists_close() {
  menu_hide();
  menu_dyn_delete(kTopicChoiceList);
  menu_dyn_delete(CB_TOPIC_LIST);
}

// Rebuilds the main list from scratch, which is how its commands follow the topics: the first
// three appear when there is a topic to work on, Add while an entry is free. It also resets the
// step, so a later back event leaves the list rather than a query.
void topic_list_open() {
  topic_lists_close();
  t.step = STEP_LIST;
  if (!menu_dyn_create(CB_TOPIC_LIST, 0, 0, 0, text_ref(kTextTopicsTitle))) return;
  if (cb_topics_exist()) {
    menu_dyn_item_add(CB_TOPIC_LIST, 0, menu_dyn_entry(text_ref(kTextSelect), 0, CB_EV_SELECT));
    menu_dyn_item_add(CB_TOPIC_LIST, 0, menu_dyn_entry(text_ref(kTextEdit), 0, CB_EV_EDIT));
    menu_dyn_item_add(CB_TOPIC_LIST, 0, menu_dyn_entry(text_ref(kTextDelete), 0, CB_EV_DELETE));
  }
  if (topic_count() < CB_TOPICS) menu_dyn_item_add(CB_TOPIC_LIST, 0, menu_dyn_entry(text_ref(kTextAdd), 0, CB_EV_ADD));
  menu_dyn_open(CB_TOPIC_LIST, 1);
}

// List 3 of the topics by name, each with its entry's index (the first pointing at the marks
// in the check-box list).
void topic_choice_open(std::uint16_t title, std::uint16_t event, bool check_boxes) {
  menu_dyn_delete(kTopicChoiceList);
  if (!menu_dyn_create(kTopicChoiceList, check_boxes ? MENU_A_MULTI | MENU_A_LIST_VIEW : 0,
                       check_boxes ? MENU_B_MARK_BYTES : 0, 0, text_ref(title)))
    return;
  // n counts rows and i counts entries, and they part at the first free entry. With entries 0 and
  // 2 used, row 1 shows entry 2, its mark is marks[1] and its event value is 2.
  std::size_t n = 0;
  for (std::uint8_t i = 0; i < CB_TOPICS; ++i) {
    if (Cb.topics[i].name[0] == 0) continue;
    auto& ref = t.names[n];
    // The text is cleared first, so that a shorter name than the one last shown in this row still
    // ends in a zero.
    ref.fill(0);
    auto* bytes = reinterpret_cast<std::uint8_t*>(ref.data());
    bytes[0] = kTextRefMark;
    bytes[1] = kTextRefInline;
    for (std::size_t c = 0; c < CB_TOPIC_NAME_CHARS && Cb.topics[i].name[c] != 0; ++c)
      ref[c + 1] = static_cast<std::uint8_t>(Cb.topics[i].name[c]);
    // The tick starts as the entry's received bit, but it is filed under the row, so the reader of
    // the marks has to walk the used entries in the same order.
    t.marks[n] = (Cb.topic_bits >> i) & 1u;
    // A check-box list gets the address of its mark bytes through the value of its first row; the
    // other rows carry their entry's index. Without check boxes row 0 carries an index too, which
    // the chosen event then delivers.
    const std::uintptr_t value = check_boxes && n == 0 ? reinterpret_cast<std::uintptr_t>(t.marks.data()) : i;
    menu_dyn_item_add(kTopicChoiceList, 0, menu_dyn_entry(bytes, value, event));
    ++n;
  }
  menu_dyn_open(kTopicChoiceList, 1);
}

// Opens one of the two queries on the buffer in t that it edits, so the input is still there when
// QUERY_EVENT_COMPLETE arrives. Both queries end in that same event, and t.step tells the handler
// which of them was answered.
void topic_query_open(bool number) {
  menu_deactivate();
  QueryDescriptor& q = t.query;
  q = {};
  q.max_length = number ? CB_TOPIC_NUMBER_CHARS : CB_TOPIC_NAME_CHARS;
  q.window = number ? WIN_QUERY_NUMBER : WIN_QUERY_NAME;
  q.accept_event = kQueryAccept;
  q.flags7 = QUERY_F7_CLOSE_WINDOW;
  q.flags8 = number ? QUERY_F8_DIGITS_ONLY : 0;
  q.prompt = text_ref(number ? kTextNumberPrompt : kTextNamePrompt);
  t.step = number ? STEP_NUMBER : STEP_NAME;
  query_open_ex(number ? t.number.data() : t.name.data(), &q, QUERY_EVENT_COMPLETE);
}

// Works on copies in t, so a query given up halfway leaves the stored topic as it was; topic_store
// writes both fields back together. With -1 the copies stay blank and both queries start empty.
void topic_edit_start(int entry_index) {
  t.editing = entry_index;
  t.number.fill(0);
  t.name.fill(0);
  if (entry_index >= 0) {
    std::memcpy(t.number.data(), Cb.topics[entry_index].number.data(), CB_TOPIC_NUMBER_CHARS);
    std::memcpy(t.name.data(), Cb.topics[entry_index].name.data(), CB_TOPIC_NAME_CHARS);
  }
  topic_query_open(true);
}

// Both queries done: the topic stored (a new one in the first free entry, received).
void topic_store() {
  int i = t.editing;
  if (i < 0) {
    for (int k = 0; k < static_cast<int>(CB_TOPICS) && i < 0; ++k)
      if (Cb.topics[k].name[0] == 0) i = k;
    // No free entry is left, so nothing is stored and the list comes back.
    if (i < 0) return topic_list_open();
    // The bit is set for a new topic only. An edited one keeps its bit, so changing a number or
    // name does not switch its reception.
    Cb.topic_bits = static_cast<std::uint8_t>(Cb.topic_bits | 1u << i);
  }
  CbTopic& topic = Cb.topics[static_cast<std::size_t>(i)];
  // Cleared before copying, so nothing of a longer old number or name remains behind the new one.
  topic = CbTopic{};
  std::memcpy(topic.number.data(), t.number.data(), CB_TOPIC_NUMBER_CHARS);
  // An empty name is replaced by the number. This keeps the rule that a used entry has a name,
  // without which the topic would count as free.
  const std::uint8_t* name = t.name[0] != 0 ? t.name.data() : t.number.data();
  for (std::size_t c = 0; c < CB_TOPIC_NAME_CHARS && name[c] != 0; ++c) topic.name[c] = static_cast<char>(name[c]);
  cb_settings_save();
  note(t.editing < 0 ? kTextAdded : kTextStored);
  topic_list_open();
}

// The entry goes, the later ones move up with their bits.
void topic_delete(std::size_t i) {
  if (i >= CB_TOPICS || Cb.topics[i].name[0] == 0) return;
  const std::uint8_t bits = Cb.topic_bits;
  // Bits under i stay, bit i drops out and those above move down by one, just as the entries do
  // below. With bits 1011 and i = 1, below is 0001 and above is 1011 >> 2 << 1 = 0100, giving
  // 0101: the topic from entry 3 is now entry 2 and still received.
  const std::uint8_t below = static_cast<std::uint8_t>(bits & ((1u << i) - 1));
  const std::uint8_t above = static_cast<std::uint8_t>(bits >> (i + 1) << i);
  Cb.topic_bits = static_cast<std::uint8_t>((below | above) & ((1u << CB_TOPICS) - 1));
  for (std::size_t k = i; k + 1 < CB_TOPICS; ++k) Cb.topics[k] = Cb.topics[k + 1];
  Cb.topics[CB_TOPICS - 1] = CbTopic{};
  cb_settings_save();
  note(kTextDeleted);
  // With the last topic gone there is nothing to subscribe to. Clearing t.subscribed as well keeps
  // topics_leave from touching the mode again.
  if (!cb_topics_exist()) {
    cb_mode_set(CB_MODE_OFF);
    cb_unsubscribe();
    t.subscribed = false;
  }
}

bool any_topic_received() {
  for (std::uint8_t i = 0; i < CB_TOPICS; ++i)
    if (cb_topic_received(i)) return true;
  return false;
}

// Shared by the ways out of the application. The subscription stopped on entry is made again from
// the topics as they are now, or the mode goes off when none is ticked any more. The flag is
// cleared first, so a second call changes nothing; a user who had no topic subscription on entry
// gets none here.
void topics_leave() {
  if (query_is_open()) query_close();
  topic_lists_close();
  if (!t.subscribed) return;
  t.subscribed = false;
  if (any_topic_received())
    cb_subscribe_topics(false);
  else
    cb_mode_set(CB_MODE_OFF);
}

// ---- application 58: the reader ----

struct Reader {
  // Holds whatever the viewer shows, message or summary, one at a time. One unit beyond
  // CB_TEXT_CHARS is for the closing zero.
  std::array<Ucs2Char, CB_TEXT_CHARS + 1> text{};  // the 2,818-byte buffer
  std::uint8_t slot = CB_NO_PAGE;
  bool open = false;
  bool summary = false;
  bool options = false;
  EditorDescriptor view{};
};
Reader r;
// Static, since its address travels in an event that is handled after the raising function has
// returned.
const std::uint8_t kNoNumber[1] = {0};

// The complete message that came first; CB_NO_PAGE when none.
std::uint8_t first_complete() {
  // The lowest arrival number wins, and on a tie the lower slot. Messages already read are in
  // another state and are passed over.
  std::uint8_t best = CB_NO_PAGE;
  for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i)
    if (Cb.slot[i].state == CB_COMPLETE && (best == CB_NO_PAGE || Cb.slot[i].arrival < Cb.slot[best].arrival))
      best = i;
  return best;
}

// Closes an open editor first, then shows r.text as it stands. Callers must have filled the buffer
// before.
void viewer_open() {
  if (editor_is_open()) editor_close(0);
  r.view = {};
  r.view.max_length = EDITOR_VIEW_PAGES;
  r.view.window = WIN_CB_MESSAGE_READ;
  r.view.softkeys_empty = kSoftkeysReader;
  editor_open(r.text.data(), &r.view);
}

// Composing the text turns a complete message into a read one, so first_complete will not offer it
// again. It also leaves the summary and options modes, whichever was on.
void message_show(std::uint8_t slot) {
  r.slot = slot;
  r.summary = false;
  r.options = false;
  cb_message_text(slot, true, r.text.data());
  viewer_open();
}

void summary_show() {
  r.summary = true;
  const CbSlot& s = Cb.slot[r.slot];
  // Compares with the pages the message was sent in, not with those room was found for. Of 5 pages
  // with room for 3, the message completes with received = 00111, but the full mask is 11111, so
  // the missing-pages text is shown.
  const bool all = s.total != 0 && s.received == static_cast<std::uint16_t>((1u << s.total) - 1);
  const auto* words = static_cast<const Ucs2Char*>(
      text_resolve(text_ref(all ? kTextAllPages : kTextPagesMissing), ui_word(UI_WORD_LANGUAGE), true));
  // The summary overwrites the message in the shared buffer; going back to the message therefore
  // composes it anew from its slot.
  r.text.fill(0);
  for (std::size_t k = 0; words != nullptr && words[k] != 0 && k < CB_TEXT_CHARS; ++k) r.text[k] = words[k];
  viewer_open();
}

// Closes whatever the reader may have on display and hands the answer through, so that a handler
// branch can clean up and return in one statement. Clearing r.open makes cb_reader_show_new refuse
// from here on.
std::uint16_t reader_leave(std::uint16_t answer) {
  if (editor_is_open()) editor_close(0);
  menu_hide();
  menu_dyn_delete(CB_READER_OPTIONS);
  r.open = false;
  r.options = false;
  return answer;
}

void options_open() {
  if (editor_is_open()) editor_close(0);
  // While this is set, viewer events are passed on and a new message does not replace the screen.
  r.options = true;
  menu_dyn_delete(CB_READER_OPTIONS);
  if (!menu_dyn_create(CB_READER_OPTIONS, 0, 0, 0, text_ref(kTextOptions))) return;
  menu_dyn_item_add(CB_READER_OPTIONS, 0, menu_dyn_entry(text_ref(kTextStopTopic), 0, CB_EV_STOP_TOPIC));
  menu_dyn_item_add(CB_READER_OPTIONS, 0, menu_dyn_entry(text_ref(kTextUseText), 0, CB_EV_USE_TEXT));
  menu_dyn_open(CB_READER_OPTIONS, 1);
}

void options_close() {
  menu_hide();
  menu_dyn_delete(CB_READER_OPTIONS);
  r.options = false;
}

// The message's topic no longer received; the subscription follows, or falls back to the index.
void topic_stop() {
  // The slot still names the message on display. Each entry with that number loses its bit but
  // stays in the topic list, where it can be ticked again.
  const std::uint16_t identifier = Cb.slot[r.slot].identifier;
  for (std::uint8_t i = 0; i < CB_TOPICS; ++i)
    if (cb_topic_number(i) == identifier) Cb.topic_bits = static_cast<std::uint8_t>(Cb.topic_bits & ~(1u << i));
  cb_settings_save();
  note(kTextStopped);
  if (any_topic_received()) {
    cb_subscribe_topics(false);
  } else {
    cb_mode_set(CB_MODE_INDEX);
    cb_subscribe_index();
  }
}

// ---- application 59: the languages ----

std::array<std::uint8_t, CB_LANGUAGES> g_language_marks{};

void languages_open() {
  menu_dyn_delete(CB_LANGUAGE_LIST);
  if (!menu_dyn_create(CB_LANGUAGE_LIST, MENU_A_MULTI | MENU_A_LIST_VIEW, MENU_B_MARK_BYTES, 0,
                       text_ref(kTextLanguagesTitle)))
    return;
  // Row and bit number are the same here, as the list has no gaps; row 0 hands over the address of
  // the marks, as in the topic list.
  for (std::size_t b = 0; b < CB_LANGUAGES; ++b) {
    g_language_marks[b] = (Cb.language_bits >> b) & 1u;
    const std::uintptr_t value = b == 0 ? reinterpret_cast<std::uintptr_t>(g_language_marks.data()) : b;
    menu_dyn_item_add(CB_LANGUAGE_LIST, 0, menu_dyn_entry(text_ref(kLanguageTexts[b]), value, MENU_EVENT_NONE));
  }
  menu_dyn_open(CB_LANGUAGE_LIST, 1);
}

// Leaving the list: the ticks settled, saved, and an active subscription made again.
void languages_take() {
  std::uint16_t bits = 0;
  for (std::size_t b = 0; b < CB_LANGUAGES; ++b)
    if (g_language_marks[b] & 1u) bits = static_cast<std::uint16_t>(bits | 1u << b);
  // The settled choice can differ from the ticks, for example when none is set or bit 0 is set
  // along with others.
  Cb.language_bits = cb_language_bits_settle(bits);
  cb_settings_save();
  // The language choice is part of the request, so a running subscription is made again, topics or
  // index as it was. Without one the saved bits simply wait for the next.
  if (Cb.subscription == 2)
    cb_subscribe_topics(false);
  else if (Cb.subscription == 1)
    cb_subscribe_index();
}

}  // namespace

std::uint16_t cb_topics_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      t = TopicScreens{};
      // Remembered in t before unsubscribing, because Cb.subscription no longer tells afterwards;
      // topics_leave relies on it.
      if (Cb.subscription == 2) {
        t.subscribed = true;
        cb_unsubscribe();
      }
      topic_list_open();
      return APPL_HANDLED;
    case CB_EV_ADD:
      if (topic_count() >= CB_TOPICS) return UI_EVENT_NONE;
      topic_edit_start(-1);
      return UI_EVENT_NONE;
    case CB_EV_EDIT:
      topic_choice_open(kTextEdit, CB_EV_EDIT_CHOSEN, false);
      return UI_EVENT_NONE;
    case CB_EV_DELETE:
      topic_choice_open(kTextDeleteTitle, CB_EV_DELETE_CHOSEN, false);
      return UI_EVENT_NONE;
    case CB_EV_SELECT:
      topic_choice_open(kTextSelectTitle, MENU_EVENT_NONE, true);
      return UI_EVENT_NONE;
    case CB_EV_EDIT_CHOSEN:
      // The index comes with the event, so it is checked against the table and for a used entry
      // before it is taken.
      if (UiEventArgs.arg[0] < CB_TOPICS && Cb.topics[UiEventArgs.arg[0]].name[0] != 0)
        topic_edit_start(static_cast<int>(UiEventArgs.arg[0]));
      return UI_EVENT_NONE;
    case CB_EV_DELETE_CHOSEN:
      topic_delete(UiEventArgs.arg[0]);
      topic_list_open();
      return UI_EVENT_NONE;
    case MENU_EVENT_MULTI_DONE: {
      // Any other argument leaves the stored bits as they are.
      if (UiEventArgs.arg[0] != 1) return UI_EVENT_NONE;
      // The marks follow the used entries in order.
      std::uint8_t bits = 0;
      std::size_t n = 0;
      // The && steps n for used entries only, matching how topic_choice_open filed the marks. With
      // entries 0 and 2 used and marks {0, 1}, bits becomes 100.
      for (std::uint8_t i = 0; i < CB_TOPICS; ++i)
        if (Cb.topics[i].name[0] != 0 && (t.marks[n++] & 1u)) bits = static_cast<std::uint8_t>(bits | 1u << i);
      // Unchanged ticks cost no save.
      if (bits != Cb.topic_bits) {
        Cb.topic_bits = bits;
        cb_settings_save();
      }
      return UI_EVENT_NONE;
    }
    case QUERY_EVENT_COMPLETE:
      // The number comes first and must not be empty: an empty one signals an error and asks
      // again. The name may be empty, as topic_store has a substitute for it.
      if (t.step == STEP_NUMBER) {
        if (t.number[0] == 0) {
          raise(kEventErrorSignal);
          topic_query_open(true);
        } else {
          topic_query_open(false);
        }
      } else if (t.step == STEP_NAME) {
        topic_store();
      }
      return UI_EVENT_NONE;
    case MENU_EVENT_BACK:
    case QUERY_EVENT_CLOSED:
      // On the list, back is passed on for the framework to act on. In a query it drops the input
      // and returns to the list.
      if (t.step == STEP_LIST) return code;
      if (query_is_open()) query_close();
      topic_list_open();
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        topics_leave();
        return APPL_LEAVE_OK;
      }
      topic_list_open();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      topics_leave();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      topics_leave();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t cb_reader_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      r = Reader{};
      // Either CB_READER_FIRST for the oldest complete message, or the identifier of the message
      // to show.
      const std::uintptr_t wanted = UiEventArgs.arg[1];  // after the application number
      const std::uint8_t slot =
          wanted == CB_READER_FIRST ? first_complete() : cb_message_of(static_cast<std::uint16_t>(wanted));
      // Catches CB_NO_PAGE from either search before the value is used as an index. r.open is
      // still false, so there is nothing to close.
      if (slot >= CB_MESSAGE_SLOTS) {
        note(kTextNoMore);
        return APPL_CLOSE_DONE;
      }
      if (wanted == CB_READER_FIRST) softnote_clear(CB_SOFTNOTE, 4);
      r.open = true;
      message_show(slot);
      return APPL_HANDLED;
    }
    case EDITOR_EVENT_VIEW_START:
      // Moving up past the start switches between message and summary.
      if (!r.open || r.options) return code;
      if (r.summary)
        message_show(r.slot);
      else
        summary_show();
      return UI_EVENT_NONE;
    case EDITOR_EVENT_VIEW_END: {
      if (!r.open || r.options) return code;
      // The message on display was marked read when it was shown, so this finds a different one or
      // none. With none left, the reader closes.
      const std::uint8_t next = first_complete();
      if (next == CB_NO_PAGE) {
        note(kTextNoMore);
        return reader_leave(APPL_CLOSE_DONE);
      }
      message_show(next);
      return UI_EVENT_NONE;
    }
    case CB_EV_OPTIONS:
      if (!r.open || r.options) return code;
      options_open();
      return UI_EVENT_NONE;
    case CB_EV_STOP_TOPIC:
      options_close();
      topic_stop();
      viewer_open();
      return UI_EVENT_NONE;
    case CB_EV_USE_TEXT:
      options_close();
      viewer_open();
      raise(APPL_START, 3, APPL_USE_TEXT, reinterpret_cast<std::uintptr_t>(r.text.data()),
            reinterpret_cast<std::uintptr_t>(kNoNumber));
      return UI_EVENT_NONE;
    case MENU_EVENT_BACK:
    case EDITOR_EVENT_CLOSED:
    case APPL_BACK:
      // Back from the options returns to the text; back from the text leaves the reader.
      if (r.options) {
        options_close();
        viewer_open();
        return UI_EVENT_NONE;
      }
      return reader_leave(APPL_CLOSE_BACKSTEP);
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) return reader_leave(APPL_LEAVE_OK);
      // Another application may have used the editor meanwhile. The buffer still holds the text,
      // so it is shown again without composing.
      if (r.open) viewer_open();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return reader_leave(APPL_LEAVE_OK);
    default:
      return code;
  }
}

bool cb_reader_show_new(std::uint8_t slot) {
  // r.open stays true while another application started from the reader is in front, so the
  // current application is checked too.
  if (!r.open || r.options || slot >= CB_MESSAGE_SLOTS || ui_word(UI_WORD_APPLICATION) != APPL_CB_READER) return false;
  message_show(slot);
  return true;
}

std::uint16_t cb_languages_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      languages_open();
      return APPL_HANDLED;
    case MENU_EVENT_BACK:
      // The list leaves with its marks committed or restored.
      languages_take();
      menu_hide();
      menu_dyn_delete(CB_LANGUAGE_LIST);
      return APPL_CLOSE_BACKSTEP;
    case MENU_EVENT_MULTI_DONE:
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      menu_hide();
      menu_dyn_delete(CB_LANGUAGE_LIST);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      menu_hide();
      menu_dyn_delete(CB_LANGUAGE_LIST);
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void cb_screens_install() {
  t = TopicScreens{};
  r = Reader{};
  appl_handler_set(APPL_CB_TOPICS, cb_topics_handler);
  appl_handler_set(APPL_CB_READER, cb_reader_handler);
  appl_handler_set(APPL_CB_LANGUAGES, cb_languages_handler);
}
