// The emulator's command line: options, positional ports and addresses, and the help text.
// Parsed once at program start, before anything else runs; read by the rest of the shell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kVmTraceFlags = 18;
constexpr std::size_t kMaxPositionalArguments = 6;
constexpr std::size_t kRemoteAddressChars = 15;
constexpr std::size_t kHelpTextBytes = 2048;

// The virtual machine's trace options, in the order of their switches.
extern const std::array<const char*, kVmTraceFlags> kVmTraceOptions;

struct CommandLine {
  std::string url;
  std::uint16_t ota_port = 49999;
  std::uint16_t wsp_port = 49998;
  std::uint16_t ui_port = 4444;
  // A UI port named on the command line turns the remote user interface on.
  bool ui_port_given = false;
  std::uint16_t second_port = 4445;
  std::string remote_address = "127.0.0.1";
  std::string descriptor;
  bool help = false;
  bool version = false;
  bool on_top = false;
  std::string http_proxy;
  bool debugger = false;
  std::uint16_t debug_port = 2800;
  std::string class_path;
  std::int32_t parent_port = 0;
  std::int32_t heap_size = 0;
  bool tck_cldc = false;
  bool tck_midp = false;
  std::string tck_url;
  std::int32_t tck_delay = 500;
  std::array<bool, kVmTraceFlags> vm_trace{};
  bool query = false;
  // Every argument after the program name, as given.
  std::vector<std::string> arguments;
};

// Parses the arguments after the program name. Problems are reported as they are met: a
// seventh positional argument, an option without its value, a port that is not a number from
// 1 to 65535, an over-long address and one that cannot be resolved are fatal reports;
// "-Xdescriptor" without a file name is a note.
CommandLine command_line_parse(const std::vector<std::string>& args);

// The program's command line: parsed from argv; console mode follows "-debugger" and the
// phone heap is told the "-heapsize".
void command_line_init(int argc, char** argv);
const CommandLine& command_line();
// The whole command line as started, for the start-up line.
const std::string& command_line_text();

// The help text, as "-help" shows it.
std::string command_line_help_text();
