/*
 * Builds the table of plain function pointers through which the games reach persistent records,
 * timers, tones, vibra, the display and the browser. games_hooks fills one shared table with the
 * defaults on its first call and hands it out by reference, so an entry replaced later holds for
 * every later caller, random_int and games_hooks_feature_network included.
 */
#include "games/engine/games_hooks.h"

#include <cstdlib>
#include <cstring>

#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/ui_services.h"
#include "platform/drivers/energy.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/pmm/pmm_record.h"

namespace {

// For a record above max, size gets the full length, out stays untouched and the answer is true,
// so the caller must compare size with its limit before using the bytes.
bool pmm_read(std::uint16_t index, std::uint8_t* out, std::size_t max, std::size_t* size) {
  std::uint32_t n = 0;
  if (pmm_record_size(GAMES_PMM_GROUP, index, &n) != PMM_OK) return false;
  // A record larger than its reader allows is foreign: the caller's checks refuse it.
  if (n > max) {
    *size = n;
    return true;
  }
  if (n != 0 && pmm_record_read(GAMES_PMM_GROUP, index, 0, static_cast<std::int32_t>(n), out) != PMM_OK) return false;
  *size = n;
  return true;
}

bool pmm_write(std::uint16_t index, const std::uint8_t* data, std::size_t size) {
  // An empty record still gets a block of one byte, so null here means that memory ran out and not
  // that size was 0.
  void* block = os_mem_alloc(size == 0 ? 1 : size);
  if (block == nullptr) return false;
  if (size != 0) std::memcpy(block, data, size);
  std::uint8_t ticket = 0;
  // The persistent memory owns the copy now, on every path.
  return pmm_record_write(GAMES_PMM_GROUP, index, block, static_cast<std::uint32_t>(size), &ticket) == PMM_OK;
}

}  // namespace

GamesHooks games_hooks_default() {
  GamesHooks h{};
  h.record_read = pmm_read;
  h.record_write = pmm_write;
  h.timer_start = os_timer_start;
  h.timer_stop = [](std::uint16_t id) { os_timer_stop(id); };
  h.tone_play = [](std::uint8_t tone) { router_call("tone_play", 0, 241, tone); };
  h.vibra_on = vibra_on;
  h.vibra_off = vibra_off;
  h.acc_kind = acc_kind_get;
  h.vibra_busy = [] { return std::uint8_t{0}; };
  h.keypad_game_mode = [](bool on) { router_call("kbd_game_mode", on ? 1 : 0); };
  // With '0' for every key, games_hooks_feature_network answers false until this entry is
  // replaced.
  h.feature_get = [](std::uint8_t) { return static_cast<std::uint8_t>('0'); };
  h.java_suite_folder_set = [](std::uint8_t kind) { router_call("java_suite_folder_set", kind); };
  h.display_update = [] { ui_services().dev_display_update_req(); };
  h.random = [] { return static_cast<std::uint32_t>(std::rand()); };
  h.score_key = [] { return std::string(); };
  h.service_address = [] { return std::vector<Ucs2Char>(); };
  h.page_open = [](const std::vector<Ucs2Char>& address) {
    router_call("games_page_open", reinterpret_cast<std::uintptr_t>(address.data()), address.size());
  };
  h.page_load = [](const std::vector<Ucs2Char>& address) {
    router_call("games_page_load", reinterpret_cast<std::uintptr_t>(address.data()), address.size());
  };
  return h;
}

GamesHooks& games_hooks() {
  static GamesHooks hooks = games_hooks_default();
  return hooks;
}

std::uint32_t random_int() { return games_hooks().random(); }

bool games_hooks_feature_network() {
  const std::uint8_t f = games_hooks().feature_get(33);
  return f != ' ' && f != '0';
}
