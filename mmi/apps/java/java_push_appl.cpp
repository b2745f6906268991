/*
 * Shows a menu of three choices for the pending push entry and carries out the one taken. Each
 * menu item raises an event that comes back to java_push_appl_handler, which hands it to start,
 * ignore or ask_delete. Since notes and the delete question are answered by later events, flags
 * carry the state between them: g_leave_after_note tells whether the end of a note leaves the
 * application or returns to the menu, and g_asking whether 840 and 1515 answer the question. The
 * entry is fetched from sms_push_pending at each step and not kept between events.
 */
#include "mmi/apps/java/java_push_appl.h"

#include <string>

#include "java/sms/java_sms_push.h"
#include "java/suite/suite_descriptor.h"
#include "mmi/apps/java/inline_text.h"
#include "mmi/apps/java/java_appl.h"
#include "mmi/apps/java/java_menus.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventNoteClosed = 552, kEventNoteTimeout = 1433, kEventConfirm = 840,
                        kEventQuestionClosed = 1515, kEventAnotherKey = 881;
constexpr std::uint8_t kNoteInfo = 2, kNoteDone = 3;
constexpr std::uint32_t kSoftkeysSelectBack = 74;

InlineText g_header;
std::string g_class;        // the start's argument outlives the event
std::string g_alert;
bool g_leave_after_note = false;
bool g_ignore_checked = true;  // the ignore choice still checks for lost messages
bool g_asking = false;         // the delete question is open: 840 and 1515 are its answers

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, const std::uint8_t* ref) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(ref));
}

DynMenuItem item(std::uint16_t text, std::uint16_t event) {
  DynMenuItem i{};
  i.data = text_ref(text);
  i.icon = MENU_NO_ICON;
  i.event = event;
  // The application's own set has no keys: the list is chosen from with Select and Back.
  i.softkeys = kSoftkeysSelectBack;
  return i;
}

// Also called to bring the list back after a declined question, so any earlier copy of the menu is
// deleted before it is built again. A handler without a class name gets "?" as its header.
void open_menu() {
  const SmsPortEntry* e = sms_push_pending();
  std::u16string header = e != nullptr && !e->midlet_class.empty()
                              ? std::u16string(e->midlet_class.begin(), e->midlet_class.end())
                              : u"?";
  g_header.set(header);
  menu_dyn_delete(MENU_JAVA_PUSH);
  menu_dyn_create(MENU_JAVA_PUSH, MENU_A_LIST_VIEW, 0, 0, g_header.ref());
  menu_dyn_item_add(MENU_JAVA_PUSH, 0, item(SMS_TEXT_START, JAVA_PUSH_START));
  menu_dyn_item_add(MENU_JAVA_PUSH, 0, item(SMS_TEXT_IGNORE, JAVA_PUSH_IGNORE));
  menu_dyn_item_add(MENU_JAVA_PUSH, 0, item(SMS_TEXT_DELETE, JAVA_PUSH_DELETE));
  menu_dyn_open(MENU_JAVA_PUSH, 0);
}

// Lost messages stop the choice once with note 390.
bool lost_stops() {
  if (!sms_push_lost_check()) return false;
  // Without this the end of the note could leave the application instead of returning to the
  // choices.
  g_leave_after_note = false;
  note(kNoteInfo, text_ref(SMS_TEXT_LOST));
  return true;
}

// Counts MIDlet-1, MIDlet-2 and so on and stops at the first number that is missing, so an entry
// after a gap is not seen. For "First, , a.First" the third field, a.First, must equal the class
// exactly.
bool names_midlet(DescriptorText* d, const std::u16string& cls) {
  if (d == nullptr) return false;
  for (int n = 1; descriptor_attr_n(d, "MIDlet-", n) != nullptr; ++n) {
    const char16_t* c = descriptor_attr_n_third(d, "MIDlet-", n);
    if (c != nullptr && std::u16string(c) == cls) return true;
  }
  return false;
}

// Whether the handler's class is one of the suite's MIDlets: any other class is not run. The
// MIDlet lines may stand in the descriptor or only in the JAR's manifest.
bool midlet_class_of_suite(const SmsPortEntry& e) {
  using Owned = std::unique_ptr<DescriptorText, void (*)(DescriptorText*)>;
  const std::u16string cls(e.midlet_class.begin(), e.midlet_class.end());
  std::u16string jad = e.jar_path;
  // Chat.jar becomes Chat.jad: the descriptor lies beside the archive under the same name.
  if (!jad.empty()) jad.back() = u'd';
  // The temporary owner lives until the end of the full expression, so the descriptor is freed
  // only after names_midlet has finished with it.
  if (names_midlet(Owned(descriptor_from_file(jad), descriptor_free).get(), cls)) return true;
  return names_midlet(Owned(descriptor_from_jar_file(e.jar_path), descriptor_free).get(), cls);
}

// Lost messages are told before anything else, and a class that is not in the suite ends in an
// alert. APPL_LEAVE_REQ as the result closes this application; UI_EVENT_NONE leaves it open.
std::uint16_t start() {
  if (lost_stops()) return UI_EVENT_NONE;
  SmsPortEntry* e = sms_push_pending();
  if (e == nullptr) return APPL_LEAVE_REQ;
  if (!e->midlet_class.empty() && !midlet_class_of_suite(*e)) {
    // The alert keeps the pointer: the text outlives this call.
    g_alert = "Not a MIDlet of the suite: " + e->midlet_class;
    java_alert_show(g_alert.c_str());
    sms_push_notice_cancel();
    return APPL_LEAVE_REQ;
  }
  // The path goes to the Java application in its own block, which the receiver frees. It stays
  // ours only if the event cannot be raised, and is then freed below.
  auto* path = static_cast<char*>(os_mem_alloc(e->jar_path.size() + 1));
  if (path == nullptr) return UI_EVENT_NONE;
  for (std::size_t i = 0; i < e->jar_path.size(); ++i) path[i] = static_cast<char>(e->jar_path[i] & 0xFF);
  path[e->jar_path.size()] = 0;
  g_class = e->midlet_class;
  if (!ui_event_raise(ui_event_word(APPL_START, 3), JAVA_APPL, reinterpret_cast<std::uintptr_t>(path),
                      g_class.empty() ? 0 : reinterpret_cast<std::uintptr_t>(g_class.c_str()))) {
    os_mem_free(path);
    return UI_EVENT_NONE;
  }
  // Reported only after the start event was accepted, so a failed start leaves the messages
  // pending and the menu open.
  sms_push_started(e);
  menu_dyn_delete(MENU_JAVA_PUSH);
  return APPL_LEAVE_REQ;
}

// Cancels the notice but deletes no message. The application leaves later, when the note ends.
std::uint16_t ignore() {
  if (g_ignore_checked && lost_stops()) return UI_EVENT_NONE;
  sms_push_notice_cancel();
  g_leave_after_note = true;
  note(kNoteDone, text_ref(SMS_TEXT_KEPT));
  return UI_EVENT_NONE;
}

// Only opens the question. The deletion waits for 840, which g_asking marks as the answer.
std::uint16_t ask_delete() {
  const std::uint32_t n = sms_push_pending_count();
  const Ucs2Char* t = static_cast<const Ucs2Char*>(
      text_resolve(text_ref(n == 1 ? SMS_TEXT_DELETE_ONE : SMS_TEXT_DELETE_MANY), text_language(), true));
  std::u16string q;
  for (; t != nullptr && *t != 0; ++t) q.push_back(static_cast<char16_t>(*t));
  suite_query_open(q, kEventConfirm);
  g_asking = true;
  return UI_EVENT_NONE;
}

std::uint16_t delete_confirmed() {
  // Counted before the deletion, because the note's wording needs the number that was there.
  const std::uint32_t n = sms_push_pending_count();
  sms_push_pending_delete();
  sms_push_notice_cancel();
  g_leave_after_note = true;
  note(kNoteDone, text_ref(n == 1 ? SMS_TEXT_DELETED_ONE : SMS_TEXT_DELETED_MANY));
  return UI_EVENT_NONE;
}

}  // namespace

std::uint16_t java_push_appl_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_RESUME:
      if (sms_push_pending() == nullptr) return APPL_LEAVE_REQ;
      sms_push_appl_open_set(true);
      g_leave_after_note = false;
      g_ignore_checked = true;
      g_asking = false;
      open_menu();
      return APPL_HANDLED;
    case JAVA_PUSH_START:
      return start();
    case JAVA_PUSH_IGNORE:
      return ignore();
    case JAVA_PUSH_DELETE:
      return ask_delete();
    // Outside the question they are the list's Select and Back, the menu's to take.
    case kEventConfirm:
      if (!g_asking) return code;
      g_asking = false;
      return delete_confirmed();
    case kEventQuestionClosed:
      if (!g_asking) return code;
      g_asking = false;
      open_menu();
      // Consumed, so that the menu just reopened does not take the same event as its own Back.
      return APPL_CONSUMED;
    case kEventAnotherKey:
      g_ignore_checked = false;
      return code;
    // A note ends on a key (552) or on its time-out (1433), which closes it without a 552.
    case kEventNoteClosed:
    case kEventNoteTimeout:
      if (g_leave_after_note) {
        // Cleared before the leave request is raised, so one note causes one leave.
        g_leave_after_note = false;
        raise(APPL_LEAVE_REQ);
      } else {
        menu_activate();
      }
      return code;
    case APPL_LEAVE_REQ:
      // Leaving with the choice still open cancels the notice too. While the flag is set, ignore
      // or delete_confirmed has already done so.
      if (sms_push_pending() != nullptr && !g_leave_after_note) sms_push_notice_cancel();
      menu_dyn_delete(MENU_JAVA_PUSH);
      sms_push_appl_open_set(false);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void java_push_appl_install() { appl_handler_set(JAVA_PUSH_APPL, java_push_appl_handler); }
