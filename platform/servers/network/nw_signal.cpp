#include <array>
#include <cstring>
#include <mutex>

#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"
#include "platform/servers/calls/call_server.h"
#include "platform/servers/network/nw_sim.h"
#include "platform/servers/sim/sim_info.h"

namespace {
// Readings of fewer bars needed before the count steps down by one.
constexpr unsigned kReadingsToLower = 5;
constexpr int kStartBars = 4;
constexpr std::array<int, 4> kBarThresholds = {-100, -94, -89, -84};

std::mutex g_mutex;
int g_bars = kStartBars;
unsigned g_readings = 0;
void (*g_redraw)() = nullptr;

struct Plmn {
  std::uint8_t bcd[3];
  std::uint8_t status;
};
constexpr std::array<Plmn, 4> kSampleNetworks = {{{{0x02, 0xF2, 0x20}, 101},
                                                   {{0x42, 0xF4, 0x50}, 102},
                                                   {{0x42, 0xF4, 0x19}, 103},
                                                   {{0x62, 0xF2, 0x20}, 104}}};
constexpr std::uint8_t kHomeNetwork[3] = {0x32, 0xF4, 0x51};
bool g_search_full = true;
std::uint8_t g_current[3] = {0x32, 0xF4, 0x51};
bool g_selected = false;  // a manual or automatic selection chose g_current

int bars_of(int level) {
  if (level == 0 || level <= -105) return 0;
  int c = 0;
  for (int t : kBarThresholds)
    if (level >= t) ++c;
  return c;
}

void plmn_info(const std::uint8_t plmn[3], std::uint8_t status) {
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc_nowait(4));
  if (record) {
    std::memcpy(record, plmn, 3);
    record[3] = status;
  }
  ui_nw_plmn_info_indication(record);  // now the MMI frees it
}
}  // namespace

void nw_signal_rssi_set(std::int8_t level_dbm) {
  mcu_trace_u8(28001, static_cast<std::uint8_t>(level_dbm));
  int redrawn = -1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const int c = bars_of(level_dbm);
    if (c > g_bars || level_dbm == 0) {
      g_readings = 0;
      g_bars = c;
      redrawn = g_bars;
    } else if (g_readings >= kReadingsToLower && c < g_bars) {
      g_readings = 0;
      g_bars -= 1;
      redrawn = g_bars;
    } else if (c >= 1) {
      ++g_readings;
    }
  }
  if (redrawn < 0) return;
  if (g_redraw) g_redraw();
  mcu_trace_u8(31243, static_cast<std::uint8_t>(redrawn));
}

int nw_signal_bars_get() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_bars;
}

void nw_signal_redraw_hook_set(void (*redraw)()) { g_redraw = redraw; }

void nw_signal_reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bars = kStartBars;
  g_readings = 0;
  g_search_full = true;
  std::memcpy(g_current, kHomeNetwork, 3);
  g_selected = false;
}

void nw_plmn_search() {
  bool full;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    full = g_search_full;
    g_search_full = !g_search_full;
  }
  NwPlmnItem* head = nullptr;
  if (full) {
    for (std::size_t i = kSampleNetworks.size(); i-- > 0;) {
      auto* item = static_cast<NwPlmnItem*>(os_mem_alloc_nowait(sizeof(NwPlmnItem)));
      if (!item) continue;
      std::memcpy(item->plmn, kSampleNetworks[i].bcd, 3);
      item->status = kSampleNetworks[i].status;
      item->next = head;
      head = item;
    }
  }
  ui_nw_plmn_list_indication(head);  // now the MMI frees the items
}

void nw_plmn_select_manual(std::uint8_t* plmn_record) {
  std::uint8_t plmn[3] = {};
  if (plmn_record) std::memcpy(plmn, plmn_record, 3);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::memcpy(g_current, plmn, 3);
    g_selected = true;
  }
  const bool refused = std::memcmp(plmn, kSampleNetworks[0].bcd, 3) == 0;
  if (refused)
    ui_nw_service_off_indication();
  else
    ui_nw_service_on_indication();
  plmn_info(plmn, refused ? 3 : 1);
  mem_free(plmn_record);
}

void nw_plmn_select_auto() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::memcpy(g_current, kHomeNetwork, 3);
    g_selected = true;
  }
  ui_nw_service_on_indication();
  plmn_info(kHomeNetwork, 1);
}

void nw_service_state_set(bool on) {
  if (!on) {
    ui_nw_service_off_indication();
    return;
  }
  std::uint8_t plmn[3];
  bool selected;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::memcpy(plmn, g_current, 3);
    selected = g_selected;
  }
  if (!selected) {
    std::uint8_t home[3] = {0xFF, 0xFF, 0xFF};
    if (sim_info_read_hplmn(home) != SIM_INFO_OK || home[0] == 0xFF || home[1] == 0xFF || home[2] == 0xFF) {
      // No home network to find: the handset stays out of coverage.
      ui_nw_service_off_indication();
      return;
    }
    std::memcpy(plmn, home, 3);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::memcpy(g_current, home, 3);
  }
  ui_nw_service_on_indication();
  plmn_info(plmn, 1);
}
