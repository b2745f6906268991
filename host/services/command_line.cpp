#include "host/services/command_line.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/services/emulator_report.h"
#include "host/services/phone_heap.h"
#include "port/socket.h"

const std::array<const char*, kVmTraceFlags> kVmTraceOptions = {
    "-traceallocation",  "-tracegc",           "-tracegcverbose",   "-traceclassloading",
    "-traceclassloadingverbose", "-traceverifier", "-tracestackmaps", "-tracebytecodes",
    "-tracemethods",     "-tracemethodsverbose", "-tracestackchunks", "-traceframes",
    "-traceexceptions",  "-traceevents",       "-tracemonitors",    "-tracethreading",
    "-tracenetworking",  "-traceall"};

namespace {
CommandLine g_command_line;
std::string g_text;

struct HelpRow {
  const char* option;
  int tabs;
  const char* description;
};

constexpr HelpRow kHelpRows[] = {
    {"-uiport", 2, "TCP/IP port number between phone software and UI"},
    {"-pswsimport", 1, "TCP/IP phone simulator port number"},
    {"-wspport", 2, "TCP/IP WSP port number"},
    {"-otaport", 2, "TCP/IP OTA port number"},
    {"-url", 2, "URL to navigate to immediately"},
    {"-remoteaddress", 1, "Remote address"},
    {"-help", 2, "Show help on supported command line parameters and exit"},
    {"-Xdescriptor", 1, "Local descriptor file for the MIDlet suite to run"},
    {"-version", 2, "Show version info and exit"},
    {"-ontop", 2, "keeps the emulator window always on top"},
    {"-http_proxy", 1, "specifies an HTTP proxy to use for networking"},
    {"-debugger", 1, "runs the application with debugging enabled"},
    {"-port", 2, "TCP/IP port number between VM and debug proxy. Default value is 2800"},
    {"-classpath", 1,
     "Specifies the directories and JAR files to be searched for classes. \n\t\tMay include both library and "
     "application class directories and JAR packages"},
    {"-parent_port", 1,
     "Specifies a TCP/IP port to which the emulator must connect to \n\t\tand exit when the port is closed. This is "
     "used to detect when parent process \n\t\t(Java VM running the emulator wrapper) has exited. \n\t\tThen native "
     "emulator must also exit when it detects that the port has been closed."},
    {"-heapsize", 2, "Specifies the heap size available for MIDLets"},
};

// The C library's decimal conversion: no digits give 0; out-of-range values saturate.
long decimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

std::int32_t int32_number(const std::string& text) {
  const long v = decimal(text);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

void argument_error(std::size_t number, const std::string& text) {
  EmulatorError("An error occurred while processing commandline argument %d: %s\n", static_cast<int>(number),
                text.c_str());
}

// A port outside 1..65535 would be cut to 16 bits and aim somewhere nobody asked for: it is
// refused and the field keeps its default.
bool set_port(std::uint16_t* field, const std::string& value, std::size_t number) {
  if (!port::port_number_parse(value, field)) {
    argument_error(number, value);
    return false;
  }
  return true;
}

// What the C library's conversion takes for no number at all: no digit after blanks and a sign.
bool has_no_digits(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  return i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]));
}

bool set_address(std::string* field, const std::string& value, std::size_t number) {
  // The address field holds 15 characters; a longer value is refused rather than cut.
  if (value.size() > kRemoteAddressChars) {
    argument_error(number, value);
    return false;
  }
  // An address nobody can reach would leave the remote user interface silent.
  port::Endpoint where;
  std::string err;
  if (value.empty() || !port::resolve_endpoint(value, 0, &where, &err)) {
    EmulatorError("The remote address %s is unknown\n", value.c_str());
    return false;
  }
  *field = value;
  return true;
}
}  // namespace

CommandLine command_line_parse(const std::vector<std::string>& args) {
  CommandLine c;
  c.arguments = args;
  std::size_t positional = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::size_t number = i + 1;  // as counted on the command line, the program being 0

    const std::size_t colon = a.find(':');
    if (colon != std::string::npos) {
      const std::string name = a.substr(0, colon);
      if (name == "-Xquery")
        c.query = true;
      else if (name == "-Xdescriptor")
        c.descriptor = a.substr(colon + 1);
      continue;  // any other such argument is ignored (a path with a drive letter, say)
    }

    if (a == "-Xdescriptor") {
      if (i + 1 >= args.size()) {
        EmulatorInfo("No file name specified after -Xdescriptor");
        continue;
      }
      c.descriptor = args[++i];
      continue;
    }
    if (a == "-Xquery") { c.query = true; continue; }
    if (a == "-help") { c.help = true; continue; }
    if (a == "-version") { c.version = true; continue; }
    if (a == "-ontop") { c.on_top = true; continue; }
    if (a == "-debugger") { c.debugger = true; continue; }
    bool traced = false;
    for (std::size_t t = 0; t < kVmTraceFlags; ++t)
      if (a == kVmTraceOptions[t]) {
        c.vm_trace[t] = true;
        traced = true;
      }
    if (traced) continue;

    static const char* const kValueOptions[] = {"-port",     "-classpath", "-heapsize",   "-http_proxy", "-parent_port",
                                                "-tckCldc",  "-tckMidp",   "-tck_delay",  "-uiport",     "-pswsimport",
                                                "-wspport",  "-otaport",   "-url",        "-remoteaddress"};
    bool value_option = false;
    for (const char* o : kValueOptions) value_option = value_option || a == o;
    if (value_option) {
      if (i + 1 >= args.size()) {
        // Nothing to take: the option is reported rather than silently dropped.
        argument_error(number, a);
        continue;
      }
      const std::string& v = args[++i];
      if (a == "-port") set_port(&c.debug_port, v, number + 1);
      else if (a == "-classpath") c.class_path = v;
      else if (a == "-heapsize") c.heap_size = int32_number(v);
      else if (a == "-http_proxy") c.http_proxy = v.rfind("http://", 0) == 0 ? v : "http://" + v;
      else if (a == "-parent_port") {
        std::uint16_t parent = 0;
        if (set_port(&parent, v, number + 1)) c.parent_port = parent;
      }
      else if (a == "-tckCldc") { c.tck_cldc = true; c.tck_url = v; }
      else if (a == "-tckMidp") { c.tck_midp = true; c.tck_url = v; }
      else if (a == "-tck_delay") c.tck_delay = int32_number(v);
      else if (a == "-uiport") { if (set_port(&c.ui_port, v, number + 1)) c.ui_port_given = true; }
      else if (a == "-pswsimport") set_port(&c.second_port, v, number + 1);
      else if (a == "-wspport") set_port(&c.wsp_port, v, number + 1);
      else if (a == "-otaport") set_port(&c.ota_port, v, number + 1);
      else if (a == "-url") c.url = v;
      else if (a == "-remoteaddress") set_address(&c.remote_address, v, number + 1);
      continue;
    }

    // A positional argument.
    if (++positional > kMaxPositionalArguments) {
      argument_error(number, a);
      continue;
    }
    switch (positional) {
      case 1:
        // A word is no port: the UI port becomes 0 and the start reports the parameter.
        if (has_no_digits(a))
          c.ui_port = 0;
        else if (set_port(&c.ui_port, a, number))
          c.ui_port_given = true;
        break;
      case 2: set_port(&c.second_port, a, number); break;
      case 3: set_port(&c.wsp_port, a, number); break;
      case 4: set_port(&c.ota_port, a, number); break;
      case 5: c.url = a; break;
      default: set_address(&c.remote_address, a, number); break;
    }
  }
  return c;
}

void command_line_init(int argc, char** argv) {
  std::vector<std::string> args;
  g_text.clear();
  for (int i = 0; i < argc; ++i) {
    if (i > 0) {
      args.emplace_back(argv[i]);
      g_text += ' ';
    }
    g_text += argv[i];
  }
  // Console mode holds from the start, so that reports of the parse itself follow it.
  bool console = false;
  for (const std::string& a : args) console = console || a == "-debugger";
  EmulatorReportSetConsoleMode(console);
  g_command_line = command_line_parse(args);
  PhoneHeapConfigure(g_command_line.heap_size);
}

const CommandLine& command_line() { return g_command_line; }
const std::string& command_line_text() { return g_text; }

std::string command_line_help_text() {
  char buffer[kHelpTextBytes];
  std::size_t used = static_cast<std::size_t>(
      std::snprintf(buffer, sizeof buffer, "The application supports the following arguments:\n\n"));
  for (const HelpRow& row : kHelpRows) {
    if (used >= sizeof buffer) break;
    const int n = std::snprintf(buffer + used, sizeof buffer - used, "%s%.*s%s\n", row.option, row.tabs, "\t\t\t\t",
                                row.description);
    if (n < 0) break;
    used += static_cast<std::size_t>(n);
  }
  return std::string(buffer, std::min(used, sizeof buffer - 1));
}
