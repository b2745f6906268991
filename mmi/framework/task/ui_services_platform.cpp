#include "mmi/framework/task/ui_services.h"
#include "platform/drivers/device_task.h"

UiServices ui_services_platform() {
  UiServices s = ui_services_default();
  s.power_state = dev_power_state_get;
  s.dev_display_update_req = dev_display_update_req;
  s.dev_lights_update_req = dev_lights_update_req;
  return s;
}
