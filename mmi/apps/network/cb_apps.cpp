#include "mmi/apps/network/cb_apps.h"

#include <array>
#include <cstring>

#include "mmi/apps/network/cb_screens.h"
#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"

namespace {

constexpr std::int32_t kVarMode = 1856, kVarTopics = 1864, kVarLanguages = 1865, kVarTopicBits = 1866;
constexpr std::size_t kTopicBytes = CB_TOPIC_NAME_CHARS + CB_TOPIC_NUMBER_CHARS;
constexpr int kWordMode = 46;
constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteList = 2, kNoteDone = 3;
constexpr std::uint16_t kTextTitle = 47, kTextOn = 594, kTextOff = 593, kTextIndex = 585, kTextTopics = 609,
                        kTextRead = 601, kTextLanguages = 588, kTextStopped = 603, kTextIndexWaits = 592,
                        kTextNoMessages = 1116, kTextResubscribe = 590;
constexpr std::uint16_t kIndexIdentifier = 0;

// Whether the menu shows its read entry, to rebuild it when that changes.
bool g_read_shown = false;
std::array<std::array<Ucs2Char, CB_TOPIC_NAME_CHARS + 2>, CB_TOPICS> g_names{};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

void mode_set(std::uint16_t mode) {
  Cb.mode = mode;
  ui_word(kWordMode) = mode;
  ee_var_write(&Cb.mode, sizeof Cb.mode, kVarMode);
}

bool topic_used(std::uint8_t i) { return Cb.topics[i].name[0] != 0; }
bool topic_received(std::uint8_t i) { return topic_used(i) && (Cb.topic_bits >> i & 1u) != 0; }

void request_send(const std::uint16_t* ids, std::size_t n, std::uint8_t state) {
  std::uint8_t languages[CB_REQUEST_LANGUAGES];
  const std::size_t m = cb_language_codes(Cb.language_bits, languages);
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc(CB_REQUEST_BYTES));
  if (record == nullptr) return;
  cb_request_build(ids, n, languages, m, record);
  sms_request_5216_ddi(CB_REQUESTER, 1, record);  // the SMS server owns the record now
  Cb.subscription = state;
}

// The SIM's message identifiers, at most room of them; none without the SIM's download.
std::size_t sim_identifiers(std::uint16_t* out, std::size_t room) {
  CbSimRanges ranges;
  const CbHooks& h = cb_hooks();
  if (h.sim_ranges == nullptr || !h.sim_ranges(&ranges)) return 0;
  return cb_sim_ranges_list(ranges, out, room);
}

// Only the SIM's identifiers, while the user's reception is off.
void sim_subscribe() {
  std::array<std::uint16_t, CB_REQUEST_IDS> ids{};
  const std::size_t n = sim_identifiers(ids.data(), ids.size());
  if (n != 0) request_send(ids.data(), n, 0);
}

// The slot of a complete or read message of an identifier; CB_MESSAGE_SLOTS when none.
std::uint8_t message_of(std::uint16_t identifier) {
  for (std::uint8_t i = 0; i < CB_MESSAGE_SLOTS; ++i) {
    const CbSlot& s = Cb.slot[i];
    if (s.identifier == identifier && (s.state == CB_COMPLETE || s.state == CB_READ)) return i;
  }
  return CB_MESSAGE_SLOTS;
}

void menu_build() {
  menu_dyn_delete(CB_MENU_LIST);
  if (!menu_dyn_create(CB_MENU_LIST, 0, 0, 0, text_ref(kTextTitle))) return;
  menu_dyn_item_add(CB_MENU_LIST, 0, menu_dyn_entry(text_ref(kTextOn), 0, CB_EV_ON));
  menu_dyn_item_add(CB_MENU_LIST, 0, menu_dyn_entry(text_ref(kTextOff), 0, CB_EV_OFF));
  menu_dyn_item_add(CB_MENU_LIST, 0, menu_dyn_entry(text_ref(kTextIndex), 0, CB_EV_INDEX));
  menu_dyn_item_add(CB_MENU_LIST, 0, menu_dyn_entry(text_ref(kTextTopics), 0, CB_EV_TOPICS));
  g_read_shown = Cb.new_message && Cb.subscription == 2;
  if (g_read_shown) menu_dyn_item_add(CB_MENU_LIST, 0, menu_dyn_entry(text_ref(kTextRead), 0, CB_EV_READ));
  menu_dyn_item_add(CB_MENU_LIST, 0, menu_dyn_entry(text_ref(kTextLanguages), 0, CB_EV_LANGUAGES));
}

// The received topics that have a message to read, by name; false when there is none.
bool read_list_build() {
  menu_dyn_delete(CB_TOPIC_CHOICE_LIST);
  std::size_t n = 0;
  for (std::uint8_t i = 0; i < CB_TOPICS; ++i) {
    const std::uint16_t number = cb_topic_number(i);
    if (!topic_received(i) || number == 0xFFFF || message_of(number) == CB_MESSAGE_SLOTS) continue;
    if (n == 0 && !menu_dyn_create(CB_TOPIC_CHOICE_LIST, 0, 0, 0, text_ref(kTextRead))) return false;
    auto& ref = g_names[n++];
    ref.fill(0);
    auto* bytes = reinterpret_cast<std::uint8_t*>(ref.data());
    bytes[0] = kTextRefMark;
    bytes[1] = kTextRefInline;
    for (std::size_t c = 0; c < CB_TOPIC_NAME_CHARS && Cb.topics[i].name[c] != 0; ++c)
      ref[c + 1] = static_cast<std::uint8_t>(Cb.topics[i].name[c]);
    menu_dyn_item_add(CB_TOPIC_CHOICE_LIST, 0, menu_dyn_entry(bytes, number, CB_EV_TOPIC_CHOSEN));
  }
  return n != 0;
}

void lists_close() {
  menu_hide();
  menu_dyn_delete(CB_TOPIC_CHOICE_LIST);
  menu_dyn_delete(CB_MENU_LIST);
}

}  // namespace

void cb_mode_set(std::uint16_t mode) { mode_set(mode); }
bool cb_topic_received(std::uint8_t topic) { return topic < CB_TOPICS && topic_received(topic); }
std::uint8_t cb_message_of(std::uint16_t identifier) { return message_of(identifier); }

void cb_settings_load() {
  std::uint16_t mode = 0;
  if (ee_var_read(&mode, sizeof mode, kVarMode)) Cb.mode = mode == CB_MODE_TOPICS || mode == CB_MODE_INDEX ? mode : 0;
  ui_word(kWordMode) = Cb.mode;
  std::uint16_t languages = 0;
  if (ee_var_read(&languages, sizeof languages, kVarLanguages))
    Cb.language_bits = cb_language_bits_settle(static_cast<std::uint16_t>(languages & ((1u << CB_LANGUAGES) - 1)));
  std::uint8_t bits = 0;
  if (ee_var_read(&bits, sizeof bits, kVarTopicBits)) Cb.topic_bits = static_cast<std::uint8_t>(bits & 0x1F);
  std::array<std::uint8_t, CB_TOPICS * kTopicBytes> raw{};
  if (!ee_var_read(raw.data(), raw.size(), kVarTopics)) return;
  for (std::size_t i = 0; i < CB_TOPICS; ++i) {
    CbTopic& t = Cb.topics[i];
    t = CbTopic{};
    const std::uint8_t* at = raw.data() + i * kTopicBytes;
    // An erased field (0xFF) is no topic.
    if (at[0] == 0xFF) continue;
    std::memcpy(t.name.data(), at, CB_TOPIC_NAME_CHARS);
    std::memcpy(t.number.data(), at + CB_TOPIC_NAME_CHARS, CB_TOPIC_NUMBER_CHARS);
  }
}

void cb_settings_save() {
  std::array<std::uint8_t, CB_TOPICS * kTopicBytes> raw{};
  for (std::size_t i = 0; i < CB_TOPICS; ++i) {
    std::uint8_t* at = raw.data() + i * kTopicBytes;
    std::memcpy(at, Cb.topics[i].name.data(), CB_TOPIC_NAME_CHARS);
    std::memcpy(at + CB_TOPIC_NAME_CHARS, Cb.topics[i].number.data(), CB_TOPIC_NUMBER_CHARS);
  }
  ee_var_write(raw.data(), raw.size(), kVarTopics);
  ee_var_write(&Cb.topic_bits, sizeof Cb.topic_bits, kVarTopicBits);
  ee_var_write(&Cb.language_bits, sizeof Cb.language_bits, kVarLanguages);
}

bool cb_topics_exist() {
  for (std::uint8_t i = 0; i < CB_TOPICS; ++i)
    if (topic_used(i)) return true;
  return false;
}

std::uint16_t cb_topic_number(std::uint8_t topic) {
  if (topic >= CB_TOPICS) return 0xFFFF;
  const auto& s = Cb.topics[topic].number;
  if (s[0] == 0) return 0xFFFF;
  std::uint16_t v = 0;
  for (std::size_t i = 0; i < CB_TOPIC_NUMBER_CHARS && s[i] != 0; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0xFFFF;
    v = static_cast<std::uint16_t>(v * 10 + (s[i] - '0'));
  }
  return v;
}

void cb_subscribe_topics(bool switched_on) {
  std::array<std::uint16_t, CB_REQUEST_IDS> ids{};
  std::size_t n = 0;
  if (Cb.mode == CB_MODE_TOPICS || switched_on)
    for (std::uint8_t i = 0; i < CB_TOPICS; ++i) {
      const std::uint16_t number = cb_topic_number(i);
      if (topic_received(i) && number != 0xFFFF) ids[n++] = number;
    }
  n += sim_identifiers(ids.data() + n, ids.size() - n);
  request_send(ids.data(), n, 2);
}

void cb_subscribe_index() {
  const std::uint16_t id = kIndexIdentifier;
  request_send(&id, 1, 1);
}

void cb_unsubscribe() {
  cb_messages_drop();
  sms_request_5217_ddi(CB_REQUESTER);
  Cb.subscription = 0;
  Cb.new_message = false;
  sim_subscribe();
}

void cb_sim_list_changed() {
  std::array<std::uint16_t, CB_REQUEST_IDS> ids{};
  if (sim_identifiers(ids.data(), ids.size()) == 0) return;
  if (Cb.subscription == 2)
    cb_subscribe_topics(false);
  else if (Cb.subscription == 1)
    cb_subscribe_index();
  else
    sim_subscribe();
}

void cb_topics_clear() {
  for (CbTopic& t : Cb.topics) t = CbTopic{};
  Cb.topic_bits = 0;
  cb_settings_save();
}

void cb_languages_reset() {
  Cb.language_bits = 1;
  cb_settings_save();
}

void cb_factory_reset() {
  cb_topics_clear();
  cb_languages_reset();
  mode_set(CB_MODE_OFF);
}

void cb_start(bool known_sim) {
  cb_settings_load();
  if (!known_sim) {
    cb_unsubscribe();
    mode_set(CB_MODE_OFF);
    return;
  }
  if (Cb.mode == CB_MODE_TOPICS && cb_topics_exist())
    cb_subscribe_topics(false);
  else if (Cb.mode == CB_MODE_INDEX)
    cb_subscribe_index();
}

void cb_resubscribe() {
  if (Cb.mode != CB_MODE_TOPICS && Cb.mode != CB_MODE_INDEX) return;
  note(kNoteDone, kTextResubscribe);
  cb_messages_drop();
  Cb.new_message = false;
  if (Cb.mode == CB_MODE_TOPICS)
    cb_subscribe_topics(false);
  else
    cb_subscribe_index();
}

std::uint16_t cb_menu_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      menu_build();
      menu_dyn_open(CB_MENU_LIST, 1);
      return APPL_HANDLED;
    case CB_EV_ON: {
      mode_set(CB_MODE_TOPICS);
      bool received = false;
      for (std::uint8_t i = 0; i < CB_TOPICS; ++i) received = received || topic_received(i);
      if (received) {
        cb_subscribe_topics(false);
      } else {
        mode_set(CB_MODE_INDEX);
        cb_subscribe_index();
      }
      lists_close();
      return APPL_CLOSE_DONE;
    }
    case CB_EV_OFF:
      // The read entry goes with the messages; the menu is left, so it is built anew next time.
      mode_set(CB_MODE_OFF);
      cb_unsubscribe();
      note(kNoteDone, kTextStopped);
      lists_close();
      return APPL_CLOSE_BACKSTEP;
    case CB_EV_INDEX:
      mode_set(CB_MODE_INDEX);
      if (Cb.subscription != 1) {
        cb_subscribe_index();
      } else if (message_of(kIndexIdentifier) != CB_MESSAGE_SLOTS) {
        raise(APPL_START, 2, APPL_CB_READER, kIndexIdentifier);
      } else {
        note(kNoteDone, kTextIndexWaits);
      }
      return UI_EVENT_NONE;
    case CB_EV_TOPICS:
      raise(APPL_START, 1, APPL_CB_TOPICS);
      return UI_EVENT_NONE;
    case CB_EV_LANGUAGES:
      raise(APPL_START, 1, APPL_CB_LANGUAGES);
      return UI_EVENT_NONE;
    case CB_EV_READ:
      if (read_list_build())
        menu_dyn_open(CB_TOPIC_CHOICE_LIST, 1);
      else
        note(kNoteList, kTextNoMessages);
      return UI_EVENT_NONE;
    case CB_EV_TOPIC_CHOSEN:
      raise(APPL_START, 2, APPL_CB_READER, UiEventArgs.arg[0]);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        lists_close();
        return APPL_LEAVE_OK;
      }
      menu_build();
      menu_dyn_open(CB_MENU_LIST, 1);
      return APPL_HANDLED;
    case APPL_QUERY: {
      const std::uint16_t text = Cb.mode == CB_MODE_TOPICS ? kTextOn : Cb.mode == CB_MODE_INDEX ? kTextIndex : kTextOff;
      win_show(WIN_MENU_CURRENT_TEXT, text_ref(text));
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      lists_close();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      lists_close();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

void cb_apps_install() {
  g_read_shown = false;
  appl_handler_set(APPL_CB_MENU, cb_menu_handler);
  cb_screens_install();
}
