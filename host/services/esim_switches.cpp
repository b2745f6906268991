#include "host/services/esim_switches.h"

#include "host/services/command_line.h"
#include "host/services/shell_services.h"

EsimSwitches& esim_switches() {
  static EsimSwitches switches;
  return switches;
}

void esim_switches_init() {
  EsimSwitches& s = esim_switches();
  s.vibra = true;
  ShellSetVibraActive(true);  // overrides the "VibraActive" setting at start
  s.native_ui = true;
  // Remote mode when the command line names a UI port; the window stays on beside it.
  s.remote_ui = command_line().ui_port_given;
  s.lcd_light_scaling = true;
  s.thread_tagged_traces = false;
  s.object_traces = false;
  s.data_log = false;
  s.trace_ring = false;
  s.log_time_stamps = false;
}
