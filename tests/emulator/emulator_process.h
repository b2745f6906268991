// Runs the real emulator binary for whole-emulator tests: offscreen Qt, a fresh temporary
// folder as HOME and working directory, silent sound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class EmulatorProcess {
 public:
  EmulatorProcess();
  ~EmulatorProcess();  // kills a process still running and removes the folder

  // The user's settings file the next start reads ([General] lines).
  void write_settings(const std::string& lines);
  // A program that runs the emulator (its arguments, the emulator's path follows), looked up
  // on PATH; and environment values for the next start, over those the process has.
  void set_prefix(const std::vector<std::string>& prefix) { prefix_ = prefix; }
  void set_env(const std::string& name, const std::string& value);
  // Starts z7k4emu with these arguments; false when it could not be started (or still runs).
  // Once the previous run has ended, a new start uses the same folder.
  bool start(const std::vector<std::string>& args);
  // Asks the emulator to end as a closed window does (SIGTERM to it, not to a prefix
  // program); false when it cannot be found.
  bool terminate();
  // Waits for the exit; -1 on time-out (the process is then killed).
  int wait_exit(std::chrono::milliseconds timeout);
  bool running();
  // Sends a signal to the running process.
  void signal(int number);
  // Waits until the output holds text; false on time-out or when the process ended first.
  bool wait_output(const std::string& text, std::chrono::milliseconds timeout);
  const std::filesystem::path& dir() const { return dir_; }
  std::string output() const;  // what it wrote to standard output and error

 private:
  void kill_hard();  // the process and its children
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::vector<std::string> prefix_;
  std::vector<std::pair<std::string, std::string>> env_;
  int status_ = 0;
  bool exited_ = false;
};

// A UDP port free on that loopback address right now.
std::uint16_t free_udp_port(const char* address);
