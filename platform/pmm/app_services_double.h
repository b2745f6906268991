// Test double of the applications' services: the operator logo store as the applications
// describe it (a copy of the record written as record 0 of group 137), counting its calls.
#pragma once

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/app_services.h"
#include "platform/pmm/pmm_record.h"

namespace pmm_test {

struct AppServicesDouble {
  static int& logo_stores() {
    static int n = 0;
    return n;
  }
  static void install() {
    logo_stores() = 0;
    AppServices s;
    s.operator_logo_store = [](const std::uint8_t* record) {
      ++logo_stores();
      void* copy = os_mem_alloc(APP_OP_LOGO_BYTES);
      std::memcpy(copy, record, APP_OP_LOGO_BYTES);
      pmm_record_write(137, 0, copy, APP_OP_LOGO_BYTES, nullptr);
    };
    app_services_set(s);
  }
  static void remove() { app_services_set({}); }
};

}  // namespace pmm_test
