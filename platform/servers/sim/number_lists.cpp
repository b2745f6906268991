#include "platform/servers/sim/number_lists.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_record.h"
#include "platform/servers/sim/sim_info.h"

std::array<PbNumberList, PB_NUMBER_LISTS> pb_number_lists{};
std::uint8_t pb_options = 0, pb_options2 = 0;

namespace {

NumberListHooks g_hooks;

constexpr std::size_t kEmergencyCodeMax = 6;  // longer texts are never a SIM code
constexpr std::size_t kDefaultListSize = PB_LIST_RECORD - 1;
constexpr std::uint16_t kMemorySim = 2;
constexpr std::int32_t kSettingOptions = 1839, kSettingOptions2 = 1840;

void release(PbNumberList& l) {
  if (l.data != nullptr) os_mem_free(l.data);
  l = {};
}

}  // namespace

void number_list_hooks_set(const NumberListHooks& hooks) { g_hooks = hooks; }

bool emergency_number_check(const char* dialled) {
  if (dialled == nullptr) return false;
  const std::size_t n = strnlen(dialled, kEmergencyCodeMax + 1);
  std::uint8_t plmn[2] = {};
  if (std::strcmp(dialled, "999") == 0 && g_hooks.network_plmn && g_hooks.network_plmn(plmn) && plmn[0] == 0x32 &&
      plmn[1] == 0xF4)
    return true;  // country 234
  if (std::strcmp(dialled, "112") == 0) return true;
  return n >= 1 && n <= kEmergencyCodeMax && sim_ecc_match(dialled);
}

void pb_lists_load() {
  ee_var_read(&pb_options, 1, kSettingOptions);
  if (pb_options != 0 && g_hooks.default_memory_set) g_hooks.default_memory_set(kMemorySim);
  ee_var_read(&pb_options2, 1, kSettingOptions2);
  for (std::size_t n = 0; n < PB_NUMBER_LISTS; ++n) {
    PbNumberList& list = pb_number_lists[n];
    release(list);
    std::uint8_t record[PB_LIST_RECORD] = {};
    if (pmm_record_read(PB_LIST_GROUP, static_cast<std::uint16_t>(n), 0, PB_LIST_RECORD, record) != PMM_OK) {
      // Missing: made empty, every index marked unused, and stored.
      record[0] = 0;
      for (std::size_t i = 1; i < PB_LIST_RECORD; ++i) record[i] = static_cast<std::uint8_t>((i - 1) | PB_LIST_UNUSED);
      auto* block = static_cast<std::uint8_t*>(os_mem_alloc(PB_LIST_RECORD));
      if (block != nullptr) {
        std::memcpy(block, record, PB_LIST_RECORD);
        std::uint8_t ticket = 0;
        pmm_record_write(PB_LIST_GROUP, static_cast<std::uint16_t>(n), block, PB_LIST_RECORD, &ticket);  // takes the block
      }
      continue;
    }
    const std::size_t size = g_hooks.list_size ? g_hooks.list_size(n) : kDefaultListSize;
    list.size = size;
    list.data = static_cast<std::uint8_t*>(os_mem_alloc(size + 2));
    if (list.data == nullptr) {
      list.size = 0;
      continue;
    }
    // A record holds at most its 39 indexes; the rest of a larger list is unused.
    const std::size_t copied = std::min(PB_LIST_RECORD, size + 2);
    std::memcpy(list.data, record, copied);
    for (std::size_t i = copied; i < size + 2; ++i) list.data[i] = PB_LIST_UNUSED;
    list.valid = true;
    for (std::size_t i = 1; i < copied; ++i)
      if (list.data[i] & PB_LIST_UNUSED) list.valid = false;
  }
  if (g_hooks.pb_sim_sizes_read) g_hooks.pb_sim_sizes_read();
}

void number_lists_reset() {
  for (auto& l : pb_number_lists) release(l);
  pb_options = pb_options2 = 0;
  g_hooks = {};
}
