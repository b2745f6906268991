#include "mmi/apps/messages/messages_install.h"

#include <cstring>

#include "mmi/apps/messages/msg_arrival.h"
#include "mmi/apps/messages/msg_chat.h"
#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_editor.h"
#include "mmi/apps/messages/msg_lists.h"
#include "mmi/apps/messages/msg_reader.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/messages/msg_settings.h"
#include "mmi/apps/messages/msg_templates.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/sim/sim_sim.h"

void messages_install() {
  appl_handler_set(APPL_MSG_OUTBOX, msg_list_appl);
  appl_handler_set(APPL_MSG_INBOX, msg_list_appl);
  appl_handler_set(APPL_MSG_FLASH, msg_flash_appl);
  appl_handler_set(APPL_MSG_READER, msg_reader_appl);
  appl_handler_set(APPL_MSG_EDITOR, msg_editor_appl);
  appl_handler_set(APPL_MSG_SENDER, msg_sender_appl);
  appl_handler_set(APPL_MSG_PARAM_SETS, msg_param_sets_appl);
  appl_handler_set(APPL_MSG_PARAM_SET, msg_param_set_appl);
  appl_handler_set(APPL_MSG_SAVE, msg_save_appl);
  appl_handler_set(APPL_MSG_USE_NUMBER, msg_use_number_appl);
  appl_handler_set(APPL_MSG_USE_ADDRESS, msg_use_address_appl);
  appl_handler_set(APPL_MSG_FOLDER_DELETE, msg_folder_delete_appl);
  appl_handler_set(APPL_CHAT_NUMBER, chat_number_appl);
  appl_handler_set(APPL_CHAT_NICK, chat_nickname_appl);
  appl_handler_set(APPL_CHAT_SCREEN, chat_appl);
  for (std::uint16_t a : {APPL_TEMPLATE_LIST, APPL_SHORT_LIST}) appl_handler_set(a, template_list_appl);
  for (std::uint16_t a : {APPL_TEMPLATE_VIEW, APPL_SHORT_VIEW}) appl_handler_set(a, template_view_appl);
  for (std::uint16_t a : {APPL_TEMPLATE_OPTIONS, APPL_SHORT_OPTIONS}) appl_handler_set(a, template_options_appl);
}

bool messages_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  (void)c;
  auto* record = reinterpret_cast<std::uint8_t*>(b);
  if (std::strcmp(name, "msg_event") == 0) {
    switch (a) {
      case 3130: msg_arrival_announce(record); return true;
      case 3113:
        note_remove(NOTE_SENDING);
        msg_sent_note(record);
        os_mem_free(record);
        return true;
      case 3114:
        note_remove(NOTE_SENDING);
        msg_send_failed_note(record);
        os_mem_free(record);
        return true;
      case 3152: softnote_clear(SOFTNOTE_SMS_RECEIVED, 0); return true;
      case 3156: msg_not_received_note(); return true;
      case 3158:
        msg_memory_status_show(record);
        os_mem_free(record);
        return true;
      default: return false;
    }
  }
  if (std::strcmp(name, "sim_ready_setup") == 0) {
    // The SIM's message store opens once the SIM is ready: its size and then its scan reach
    // the SMS server, which stores nothing before.
    sim_sms_init();
    return false;  // the SIM's start is everyone's
  }
  if (std::strcmp(name, "msg_sms_text_received") == 0) {
    chat_reply_store(reinterpret_cast<Ucs2Char*>(a));
    return true;
  }
  if (std::strcmp(name, "appl_service_event") == 0) {
    switch (a) {
      case 3103:
        os_mem_free(record);
        note_remove(NOTE_WAIT);
        return true;
      case 1522:
        if (b != 3) return false;
        msg_flash_release();
        return true;
      case 5241: msg_flash_release(); return true;
      case 6577: template_pc_write(static_cast<std::uint8_t>(b), reinterpret_cast<PcTextEntry*>(c)); return true;
      case 6578: template_pc_read(static_cast<std::uint8_t>(b)); return true;
      case 6411: short_text_pc_write(static_cast<std::uint8_t>(b), reinterpret_cast<PcTextEntry*>(c)); return true;
      case 6412: short_text_pc_read(static_cast<std::uint8_t>(b)); return true;
      default: return false;
    }
  }
  return false;
}

void messages_reset() {
  msg_lists_reset();
  msg_reader_reset();
  msg_editor_reset();
  msg_sender_reset();
  msg_flash_release();
  chat_reset();
}
