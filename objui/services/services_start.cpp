#include "objui/services/services_start.h"

#include "objui/services/dialog.h"
#include "objui/services/editor_app.h"
#include "objui/services/indicator.h"
#include "objui/services/menu_server.h"
#include "objui/services/note_app.h"
#include "objui/services/number_capture.h"
#include "objui/services/options_list.h"
#include "objui/services/select_list.h"
#include "objui/services/soft_ind.h"
#include "objui/services/soft_notif.h"
#include "objui/services/wait_note.h"
#include "platform/objects/com_hosts.h"

void objui_services_start() {
  com_ui_creator_set("IndicatorApp", indicator_create);
  com_ui_creator_set("NoteApp", note_create);
  com_ui_creator_set("MenuServer", menu_server_create);
  // The UI task's list has no EditorApp row yet: its watch window would take the idle digits
  // the handset's idle screen owns, so the editor is created where a list gives it a row.
  com_ui_creator_set("EditorApp", editor_create);
  com_ui_creator_set("SoftNotifAppl", soft_notif_create);
  com_ui_creator_set("SoftIndAppl", soft_ind_create);
  com_ui_creator_set("Dialog", dialog_create);
  com_ui_creator_set("OptionsList", options_list_create);
  com_ui_creator_set("SelectList", select_list_create);
  com_ui_creator_set("bcallbackApplication", bcallback_create);
  com_ui_creator_set("WML_WaitNoteApp", wait_note_create);
}
