#include "host/esim/funct_keyb.h"

#include <atomic>

#include "host/esim/esim_startup.h"

namespace {
std::atomic<bool> g_done{false};
}

void funct_keyb_sim_init() {
  if (g_done.exchange(true)) return;
  // The SIM information commands (8 and 9) come with the SIM simulation; the phone is up
  // for the window's commands and the test kit all the same.
  PhoneUpSet();
}
