#include "objui/services/services_start.h"

#include <array>
#include <cstddef>
#include <utility>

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
#include "platform/objects/obj_trace.h"

namespace {

// Each service's creator, traced under its name and the id it took once it is registered.
struct Service {
  const char* name;
  ComMgrCreatorFn create;
  std::uint8_t default_id;  // the id the creator takes when its row gives none
};
constexpr std::array<Service, 11> kServices = {{
    {"IndicatorApp", indicator_create, INDICATOR_OBJECT_ID},
    {"NoteApp", note_create, NOTE_OBJECT_ID},
    {"MenuServer", menu_server_create, MENU_SERVER_OBJECT_ID},
    // The UI task's list has no EditorApp row yet: its watch window would take the idle digits
    // the handset's idle screen owns, so the editor is created where a list gives it a row.
    {"EditorApp", editor_create, EDITOR_OBJECT_ID},
    {"SoftNotifAppl", soft_notif_create, SOFTNOTIF_OBJECT_ID},
    {"SoftIndAppl", soft_ind_create, SOFTIND_OBJECT_ID},
    {"Dialog", dialog_create, DIALOG_OBJECT_ID},
    {"OptionsList", options_list_create, OPTIONS_OBJECT_ID},
    {"SelectList", select_list_create, SELECTLIST_OBJECT_ID},
    {"bcallbackApplication", bcallback_create, BCALLBACK_OBJECT_ID},
    {"WML_WaitNoteApp", wait_note_create, WAITNOTE_OBJECT_ID},
}};

template <std::size_t I>
int create_traced(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource) {
  const Service& s = kServices[I];
  const int r = s.create(phase, object_id, resource);
  if (r == 0)
    obj_trace("%s: registered as object %u", s.name, unsigned{object_id ? object_id : s.default_id});
  else
    obj_trace("%s: not registered (%d)", s.name, r);
  return r;
}

template <std::size_t... I>
void set_creators(std::index_sequence<I...>) {
  (com_ui_creator_set(kServices[I].name, create_traced<I>), ...);
}

}  // namespace

void objui_services_start() { set_creators(std::make_index_sequence<kServices.size()>{}); }
