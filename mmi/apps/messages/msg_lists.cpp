#include "mmi/apps/messages/msg_lists.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/apps/messages/msg_arrival.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint16_t EV_FILL = 3138, EV_OPEN_1 = 3139, EV_OPEN_2 = 3140, EV_FOLDER = 3090;
constexpr std::uint8_t kMenuFolders = 19;
constexpr std::size_t kItemText = 2 + 2 * 34;

struct Item {
  std::uint8_t location = 0;
  alignas(2) std::array<std::uint8_t, kItemText> text{};
};
struct List {
  bool built = false;
  std::uint16_t application = 0;
  std::uint8_t count = 0;  // index entries
  std::array<Item, MSG_LIST_ITEMS> items{};
  std::size_t n = 0;
  bool refreshed_by_arrival = false;
};
List g_list;

struct FolderDelete {
  std::uint8_t folder = 0;
  std::uint8_t count = 0;
  bool running = false, stop = false, confirming = false;
};
FolderDelete g_del;

const Ucs2Char* resolved(std::uint16_t id) {
  return static_cast<const Ucs2Char*>(text_resolve(text_ref(id), text_language(), true));
}

std::uint16_t icon_of(const SmsIndexEntry& e) {
  if (e[3] == 1) return ICON_REPORT;
  switch (e[0]) {
    case MSG_STATUS_UNREAD: return ICON_UNREAD;
    case MSG_STATUS_SENT: return ICON_SENT;
    case MSG_STATUS_UNSENT: return ICON_UNSENT;
    default: return ICON_READ;
  }
}

void item_text(const SmsIndexEntry& e, Item& item) {
  std::array<Ucs2Char, 40> t{};
  const std::uint8_t* address = e.data() + 16;
  char number[MSG_ADDRESS_TEXT] = {};
  msg_address_text(address, number);
  const MsgNameHooks& names = msg_name_hooks();
  if (e[3] == 1) {
    ucs2_strncpy(t.data(), resolved(1429), 39);
  } else if (e[2] == 0x5F) {
    std::array<Ucs2Char, MSG_ADDRESS_TEXT> wide{};
    ucs2_strcpy_local(wide.data(), reinterpret_cast<const std::uint8_t*>(number));
    text_format(text_ref(1597), {wide.data()});
    ucs2_strncpy(t.data(), text_format_result(), 39);
  } else if (address[0] == 0) {
    ucs2_strncpy(t.data(), resolved(e[3] >= 3 && e[3] <= 5 ? 1468 : 1394), 39);
  } else {
    const Ucs2Char* name = nullptr;
    if (std::equal(MSG_OPERATOR_ADDRESS.begin(), MSG_OPERATOR_ADDRESS.end(), address) && names.operator_name != nullptr)
      name = names.operator_name();
    if (name != nullptr && *name != 0) {
      ucs2_strncpy(t.data(), name, 16);
    } else {
      if (names.pb_name_by_number != nullptr) name = names.pb_name_by_number(number);
      if (name != nullptr && *name != 0)
        ucs2_strncpy(t.data(), name, 33);
      else
        ucs2_strcpy_local(t.data(), reinterpret_cast<const std::uint8_t*>(number));
    }
  }
  msg_inline_ref(item.text.data(), item.text.size(), t.data());
}

bool listed(std::uint8_t location) {
  for (std::size_t i = 0; i < g_list.n; ++i)
    if (g_list.items[i].location == location) return true;
  return false;
}

// Only the message's first stored part stands for it.
bool first_of_message(std::uint8_t location) {
  const SmsIndexEntry& e = sms_index_table_get()[location - 1];
  if (e[35] == SMS_NO_CONCAT) return true;
  const SmsConcatRecord* c = sms_concat_ref_get(e[35]);
  return c != nullptr && c->first_part != 0;
}

void menu_rebuild() {
  menu_dyn_delete(MSG_MENU_LIST);
  const bool inbox = g_list.application == APPL_MSG_INBOX;
  menu_dyn_create(MSG_MENU_LIST, MENU_A_LIST_VIEW, 0, 0, text_ref(inbox ? 879 : 899));
  const auto& index = sms_index_table_get();
  for (std::size_t i = 0; i < g_list.n; ++i) {
    const Item& it = g_list.items[i];
    menu_dyn_item_add(MSG_MENU_LIST, 0, msg_menu_item(it.text.data(), i + 1, EV_OPEN_2, icon_of(index[it.location - 1])));
  }
}

void list_close() {
  menu_deactivate();
  note_remove(50);
  if (g_list.application == APPL_MSG_INBOX && !g_list.refreshed_by_arrival &&
      Softnotes.slot[SOFTNOTE_SMS_RECEIVED].state != SOFTNOTE_EMPTY)
    softnote_clear(SOFTNOTE_SMS_RECEIVED, 0);
  menu_dyn_delete(MSG_MENU_LIST);
  g_list = List{};
}

std::uint16_t list_show() {
  menu_rebuild();
  menu_dyn_open(MSG_MENU_LIST, 1);
  return APPL_HANDLED;
}

bool folder_matches(std::uint8_t folder, std::uint8_t status) {
  switch (folder) {
    case 1: return status == MSG_STATUS_READ || status == MSG_STATUS_SENT || status == MSG_STATUS_UNSENT;
    case 2: return status == MSG_STATUS_READ;
    case 3: return status == MSG_STATUS_SENT || status == MSG_STATUS_UNSENT;
    default: return false;
  }
}

void remove_item_of(std::uint8_t location) {
  for (std::size_t i = 0; i < g_list.n; ++i)
    if (g_list.items[i].location == location) {
      msg_list_item_remove(static_cast<std::uint8_t>(i + 1));
      return;
    }
}

void folders_open() {
  menu_dyn_delete(kMenuFolders);
  menu_dyn_create(kMenuFolders, MENU_A_LIST_VIEW, 0, 0, text_ref(771));
  for (std::uint8_t f = 1; f <= 3; ++f)
    menu_dyn_item_add(kMenuFolders, 0, msg_menu_item(text_ref(static_cast<std::uint16_t>(771 + f)), f, EV_FOLDER));
  menu_dyn_open(kMenuFolders, 1);
}

}  // namespace

bool msg_concat_complete(std::uint8_t location) {
  if (location == 0 || location > SMS_INDEX_ENTRIES) return false;
  const auto& index = sms_index_table_get();
  const SmsIndexEntry& e = index[location - 1];
  if (e[35] == SMS_NO_CONCAT) return true;
  const SmsConcatRecord* c = sms_concat_ref_get(e[35]);
  if (c == nullptr) return true;
  const std::uint8_t end = std::min(c->total, c->window_end);
  const unsigned size = end >= c->window_start ? end + 1u - c->window_start : 1u;
  std::array<bool, 256> have{};
  unsigned n = 0;
  for (std::uint8_t i = 0; i < sms_concat_count(); ++i) {
    const SmsConcatRecord* o = sms_concat_ref_get(i);
    if (o == nullptr || o->reference != c->reference || o->window_start != c->window_start) continue;
    if (o->location == 0 || o->location > SMS_INDEX_ENTRIES) continue;
    const SmsIndexEntry& oe = index[o->location - 1];
    if (std::memcmp(oe.data() + 16, e.data() + 16, (e[16] + 1u) / 2 + 2) != 0) continue;
    if (!have[o->sequence]) ++n;
    have[o->sequence] = true;
  }
  return n >= size;
}

void msg_list_fill(std::uint8_t memory, std::uint8_t count, std::uint8_t status, bool at_top) {
  (void)memory;
  const auto& index = sms_index_table_get();
  for (std::uint8_t l = 1; l <= std::min<std::size_t>(count, SMS_INDEX_ENTRIES); ++l) {
    const SmsIndexEntry& e = index[l - 1];
    if (e[0] != status || listed(l) || !first_of_message(l) || !msg_concat_complete(l)) continue;
    if (g_list.n >= MSG_LIST_ITEMS) return;
    Item item;
    item.location = l;
    item_text(e, item);
    if (at_top && status == MSG_STATUS_UNREAD) {
      std::move_backward(g_list.items.begin(), g_list.items.begin() + g_list.n, g_list.items.begin() + g_list.n + 1);
      g_list.items[0] = item;
    } else {
      g_list.items[g_list.n] = item;
    }
    ++g_list.n;
  }
}

void msg_list_item_remove(std::uint8_t position) {
  if (position == 0 || position > g_list.n) return;
  std::move(g_list.items.begin() + position, g_list.items.begin() + g_list.n, g_list.items.begin() + position - 1);
  --g_list.n;
  g_list.items[g_list.n] = Item{};
  if (g_list.built) menu_rebuild();
}

void msg_list_icons_refresh() {
  if (g_list.built) menu_rebuild();
}

std::size_t msg_list_count() { return g_list.n; }

std::uint8_t msg_list_location(std::uint8_t position) {
  return position >= 1 && position <= g_list.n ? g_list.items[position - 1].location : 0;
}

void msg_list_arrival(std::uint8_t location) {
  if (!g_list.built || g_list.application != APPL_MSG_INBOX || appl_current() != APPL_MSG_INBOX) return;
  if (location == 0 || location > SMS_INDEX_ENTRIES || listed(location)) return;
  msg_list_fill(MSG_MEMORY_SIM, std::max<std::uint8_t>(g_list.count, location), MSG_STATUS_UNREAD, true);
  g_list.refreshed_by_arrival = true;
  list_show();
}

bool msg_delete_first_read(std::uint8_t memory, std::uint8_t count) {
  (void)memory;
  const auto& index = sms_index_table_get();
  for (std::uint8_t l = 1; l <= std::min<std::size_t>(count, SMS_INDEX_ENTRIES); ++l) {
    const SmsIndexEntry& e = index[l - 1];
    if (e[3] == 1 && (e[0] & 1)) {
      remove_item_of(l);
      msg_delete_request(l);
      return true;
    }
  }
  return false;
}

bool msg_delete_next(std::uint8_t memory, std::uint8_t folder, std::uint8_t count) {
  (void)memory;
  const auto& index = sms_index_table_get();
  for (std::uint8_t l = 1; l <= std::min<std::size_t>(count, SMS_INDEX_ENTRIES); ++l) {
    const SmsIndexEntry& e = index[l - 1];
    if (e[3] == 1 || !folder_matches(folder, e[0])) continue;
    remove_item_of(l);
    msg_delete_request(l);
    return true;
  }
  return false;
}

void msg_lists_reset() {
  menu_dyn_delete(MSG_MENU_LIST);
  menu_dyn_delete(kMenuFolders);
  g_list = List{};
  g_del = FolderDelete{};
}

std::uint16_t msg_list_appl(std::uint16_t code) {
  const bool inbox = appl_current() != APPL_MSG_OUTBOX;
  switch (code) {
    case APPL_ENTER:
      ui_services().status_mode_set(8);
      if (msg_unavailable()) {
        msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
        return APPL_CLOSE_BACKSTEP;
      }
      g_list = List{};
      g_list.application = inbox ? APPL_MSG_INBOX : APPL_MSG_OUTBOX;
      msg_note(NOTE_WAIT, 1402);
      msg_index_request();
      return APPL_HANDLED;
    case EV_SMS_INDEX: {
      const std::uint8_t* m = msg_arg_ptr(0);
      g_list.count = m != nullptr ? m[2] : 0;
      msg_free(msg_arg_ptr(0));
      msg_raise(EV_FILL);
      return APPL_HANDLED;
    }
    case EV_FILL:
      g_list.n = 0;
      msg_list_fill(MSG_MEMORY_SIM, g_list.count, inbox ? MSG_STATUS_UNREAD : MSG_STATUS_UNSENT, false);
      msg_list_fill(MSG_MEMORY_SIM, g_list.count, inbox ? MSG_STATUS_READ : MSG_STATUS_SENT, false);
      note_remove(NOTE_WAIT);
      if (g_list.n == 0) {
        bool any = false;
        for (const SmsIndexEntry& e : sms_index_table_get()) any = any || (e[0] & 1);
        if (!any)
          msg_note(NOTE_WARNING, 1281);
        else
          msg_note(NOTE_INFO, inbox ? 1104 : 1105);
        list_close();
        return APPL_CLOSE_BACKSTEP;
      }
      g_list.built = true;
      return list_show();
    case EV_OPEN_1:
    case EV_OPEN_2:
      msg_start(APPL_MSG_READER, code == EV_OPEN_1 ? 1 : MSG_MEMORY_SIM, UiEventArgs.arg[0]);
      return APPL_HANDLED;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        list_close();
        return APPL_LEAVE_OK;
      }
      if (sms_index_flag_count() != 0)
        msg_list_fill(MSG_MEMORY_SIM, g_list.count, inbox ? MSG_STATUS_UNREAD : MSG_STATUS_UNSENT, true);
      if (g_list.n != 0) {
        msg_list_icons_refresh();
        return list_show();
      }
      msg_note(NOTE_INFO, inbox ? 1388 : 1389);
      list_close();
      return APPL_CLOSE_BACKSTEP;
    case EV_SMS_INDEX_FAILED:
      msg_free(msg_arg_ptr(0));
      note_remove(NOTE_WAIT);
      msg_note(NOTE_INFO, 1442);
      list_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      list_close();
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t msg_folder_delete_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
      g_del = FolderDelete{};
      folders_open();
      return APPL_HANDLED;
    case EV_FOLDER:
      g_del.folder = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
      g_del.confirming = true;
      menu_deactivate();
      msg_confirm_open(775);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      if (!g_del.confirming) return APPL_HANDLED;
      g_del.confirming = false;
      query_close();
      g_del.running = true;
      msg_note(NOTE_WAIT, 405);
      msg_index_request();
      return APPL_HANDLED;
    case EV_SMS_INDEX: {
      const std::uint8_t* m = msg_arg_ptr(0);
      g_del.count = m != nullptr ? m[2] : 0;
      msg_free(msg_arg_ptr(0));
      if (g_del.running) msg_raise(EV_SMS_DELETED, 1, 1);
      return APPL_HANDLED;
    }
    case EV_SMS_DELETED:
      if (!g_del.running) return APPL_HANDLED;
      if (UiEventArgs.arg[0] != 1) {
        msg_retry_arm(APPL_MSG_FOLDER_DELETE, 1);
        return APPL_HANDLED;
      }
      if (g_del.stop) {
        g_del.running = false;
        note_remove(NOTE_WAIT);
        msg_raise(1517);
        return APPL_HANDLED;
      }
      if (!msg_delete_next(MSG_MEMORY_SIM, g_del.folder, g_del.count)) {
        g_del.running = false;
        note_remove(NOTE_WAIT);
        msg_note(NOTE_DONE, 1396);
        msg_raise(EV_BACK);
      }
      return APPL_HANDLED;
    case EV_MSG_RETRY:
      if (msg_retry_take(APPL_MSG_FOLDER_DELETE) == 1 && g_del.running &&
          !msg_delete_next(MSG_MEMORY_SIM, g_del.folder, g_del.count)) {
        g_del.running = false;
        note_remove(NOTE_WAIT);
        msg_note(NOTE_DONE, 1396);
        msg_raise(EV_BACK);
      }
      return APPL_HANDLED;
    case EV_STOP:
      if (g_del.running) g_del.stop = true;
      return APPL_HANDLED;
    case 1517:
      menu_dyn_delete(kMenuFolders);
      return APPL_CLOSE_DONE;
    case EV_BACK:
    case QUERY_EVENT_CLOSED:
      if (g_del.confirming || query_is_open()) {
        g_del.confirming = false;
        query_close();
        folders_open();
        return APPL_HANDLED;
      }
      menu_dyn_delete(kMenuFolders);
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      query_close();
      msg_retry_drop(APPL_MSG_FOLDER_DELETE);
      menu_dyn_delete(kMenuFolders);
      g_del = FolderDelete{};
      return APPL_LEAVE_OK;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}
