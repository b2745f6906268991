/*
 * Turns a configuration record into live simulation objects row by row, and can empty the tables
 * again for tests. Handles follow table position, so rows must go in order into empty tables, or
 * the sub-port lists would name other ports.
 */
#include "host/esim/esim_build.h"

#include "host/esim/esim_hw.h"
#include "host/esim/esim_keys.h"
#include "host/esim/esim_mbox.h"
#include "host/esim/esim_stop.h"
#include "host/esim/esim_task.h"

namespace {
constexpr std::uint32_t kVectorType = 2;
}

void esim_build(const EsimConfig& config) {
  for (std::uint32_t i = 0; config.hw && i < config.hw_count; ++i) {
    const EsimHWDef& r = config.hw[i];
    EsimHandle h = 0;
    if (HWCreate(r.name, r.group, r.direction, r.type, r.buffer_size, r.queue_mode, r.sub_port_count, r.sub_ports,
                 &h) != ESIM_OK)
      break;  // the table is full (reported)
    if (r.init_length != 0 && r.init_value)
      hw_port_set_initial(h, r.init_value, static_cast<std::uint16_t>(r.init_length));
    if (r.has_vector) {
      // The port's handle doubles as the vector number; without a free vector slot the port still
      // exists but raises nothing.
      if (IntVectorCreate(h) != ESIM_OK) continue;
      if (r.handler_name) IntVectorSetName(h, r.handler_name);
      // Copies the handler now, so a later bind no longer reaches this vector.
      IntVectorAttach(h, r.handler);
      HWSetInterruptVector(h, h, kVectorType, 0, 0, 0, 0, r.edge);
      IntVectorEnable(h);
    }
  }
  for (std::uint32_t i = 0; config.tasks && i < config.task_count; ++i) {
    const EsimTaskDef& t = config.tasks[i];
    EsimHandle h = 0;
    OSTaskCreate(t.name, t.entry, t.priority, t.stack_size, t.status, &h);
  }
  for (std::uint32_t i = 0; config.mboxes && i < config.mbox_count; ++i) {
    EsimHandle h = 0;
    OSMboxCreate(config.mboxes[i].name, config.mboxes[i].type, &h);
  }
}

void esim_reset_all() {
  esim_tasks_reset();
  esim_mbox_reset();
  esim_hw_reset();
  esim_keys_reset();
  esim_stop_clear();
}
