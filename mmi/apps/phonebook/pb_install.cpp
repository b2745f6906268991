#include "mmi/apps/phonebook/pb_install.h"

#include <cstring>

#include "mmi/apps/phonebook/pb_apps.h"
#include "mmi/apps/phonebook/pb_copy.h"
#include "mmi/apps/phonebook/pb_namelist.h"
#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/apps/phonebook/pb_recall.h"
#include "mmi/apps/phonebook/pb_requests.h"
#include "mmi/apps/phonebook/pb_store.h"

void phonebook_start() {
  pb_store_start();
  pb_collation_load();
}

void phonebook_install() {
  phonebook_apps_install();
  pb_location_recall_wire();
}

bool phonebook_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (std::strcmp(name, "pb_store_request") == 0) {
    pb_store_request(static_cast<std::uint16_t>(a), b, c);
    return true;
  }
  if (std::strcmp(name, "pb_list_open") == 0) {
    pb_list_open(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
    return true;
  }
  if (std::strcmp(name, "pb_namelist_reset") == 0) {
    pb_namelist_reset();
    return true;
  }
  if (std::strcmp(name, "pb_missed_count_show") == 0) {
    pb_missed_count_note(pb_missed_count());
    return true;
  }
  if (std::strcmp(name, "pb_list_open_other") == 0) {
    pb_missed_seen();
    return true;
  }
  const auto a8 = static_cast<std::uint8_t>(a), b8 = static_cast<std::uint8_t>(b), c8 = static_cast<std::uint8_t>(c);
  if (std::strcmp(name, "pb_read_request") == 0)
    pb_read_request(a8, b8, c8);
  else if (std::strcmp(name, "pb_write_request") == 0)
    pb_write_request(a8, reinterpret_cast<PbWriteRecord*>(b));
  else if (std::strcmp(name, "pb_read_request_end") == 0)
    pb_read_request_end(a8);
  else if (std::strcmp(name, "pb_write_request_end") == 0)
    pb_write_request_end(a8);
  else if (std::strcmp(name, "pb_request_clear") == 0)
    pb_request_clear();
  else if (std::strcmp(name, "pb_request_free") == 0)
    pb_request_free();
  else if (std::strcmp(name, "pb_request_abort") == 0)
    pb_request_abort();
  else if (std::strcmp(name, "pb_memory_status_request") == 0)
    pb_memory_status_request(a8, b8);
  else if (std::strcmp(name, "pb_speed_dial_request") == 0)
    pb_speed_dial_request(a8);
  else if (std::strcmp(name, "pb_speed_dial_set_request") == 0)
    pb_speed_dial_set_request(a8, b8, c8);
  else if (std::strcmp(name, "pb_sim_speed_dials_reset") == 0)
    pb_sim_speed_dials_reset();
  else
    return false;
  return true;
}
