#include "objui/panels/objui_start.h"

#include "objui/panels/panel.h"
#include "objui/panels/root_screen.h"
#include "objui/text/outdev.h"
#include "platform/objects/objui_services.h"

namespace {

// The two key records of the current key: the MessageParser writes the first one's head.
PanelKeyRecord g_key_record{};
ObjUiInputContext g_input_context{};

}  // namespace

void objui_start() {
  ObjUiServices s = objui_services();
  s.panel_class = &Panel_Class.base;
  s.root_panel_description = root_screen_record();
  s.outdev_class = &OutDev_Class;
  s.outdev_paint_state = [](Object* o) { return &obj_cast<OutDev>(o)->paint; };
  s.key_record = reinterpret_cast<ObjUiKeyRecord*>(&g_key_record);
  s.input_context = &g_input_context;
  objui_services_set(s);
}
