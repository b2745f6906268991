// The call partners' buttons in a run: the shell's partner simulation reads the presses from a
// file named by Z7K4_PARTNER_BUTTONS, one partner digit a line ('1' holds "12345", '2'
// "555222"). The partner task's mailbox reads show in the trace.
#pragma once

#include <filesystem>
#include <fstream>

#include "tests/emulator/emulator_process.h"

class PartnerButtons {
 public:
  static constexpr const char* kMessage = "Message read: Name=RPMailbox";
  // Before the emulator starts.
  void use(EmulatorProcess& emu) {
    file_ = emu.dir() / "partner_buttons";
    emu.set_env("Z7K4_PARTNER_BUTTONS", file_.string());
  }
  void press(char partner) const { std::ofstream(file_, std::ios::app) << partner << '\n'; }

 private:
  std::filesystem::path file_;
};
