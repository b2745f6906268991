// How a MIDlet reaches the phone from the PC: a descriptor given with "-Xdescriptor", opened
// or dropped on the window, or a test JAR handed out by the compatibility test server. All
// end in one request: the phone's Java application (150) is started with a JAR path and the
// Java task starts the class in ShellClassName.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

constexpr std::size_t kShellPathChars = 260;        // each path buffer, its end included
constexpr std::size_t kJadLineChars = 2048;         // a descriptor line is read in pieces this long
constexpr std::uintmax_t kMidletMaxBytes = 102400;  // the largest JAR the handset takes
constexpr std::uint16_t kJavaApplication = 150;
constexpr std::uint32_t kJadFlagJarItself = 1;      // jad_launch: the path is the JAR

inline constexpr const char* kMidpMainClass = "com.sun.midp.Main";
inline constexpr const char* kCldcAgentClass = "com.sun.tck.cldc.javatest.agent.CldcAgent";
inline constexpr const char* kMidpAgentClass = "com.sun.tck.midp.javatest.agent.MIDletAgent";

// What the launcher needs of the phone, filled in at start-up.
struct MidletLaunchPorts {
  // Posts APPL_START(150, a phone-heap copy of text, agent) to the UI task with the kernel's
  // interrupt level raised; agent is a constant text or null. False when nothing was posted.
  bool (*java_appl_start)(const char* text, const char* agent) = nullptr;
  // The persistent-memory manager is busy.
  bool (*pmm_busy)() = nullptr;
  // Silences the tone output.
  void (*tone_silence)() = nullptr;
  // The start and stop flags of the simulation (unset: up, not stopping).
  bool (*shutting_down)() = nullptr;
  bool (*phone_up)() = nullptr;
};
void MidletLaunchSetPorts(const MidletLaunchPorts& ports);
MidletLaunchPorts MidletLaunchGetPorts();

// The class the Java task starts; the JAR to run and the JAR found through "-classpath".
std::string ShellClassName();
void ShellClassNameSet(const char* name);
std::string ShellJarPath();
std::string ShellClassPathJar();

// Set by a start, cleared when the MIDlet ends (ShellJavaExitClose). Any thread.
bool MidletLaunched();
void MidletLaunchedClear();
// The test loop's "a MIDlet runs" flag: set by tck_agent_start, cleared at the MIDlet's end.
bool JavaRunning();
void JavaRunningClear();

// The JAR named by a descriptor's "MIDlet-Jar-URL:" value, for the descriptor at jad_path: a
// full path ("/", ":" or "\" in it) as it stands, else joined to the descriptor's folder.
// Nothing when the result does not fit the path buffer.
std::optional<std::string> jad_jar_path(const std::string& jad_path, const std::string& value);
// The value of the first line holding "MIDlet-Jar-URL:", blanks around it removed; nothing
// when no line holds the key. Lines are read in pieces of kJadLineChars.
std::optional<std::string> jad_jar_value(const std::string& descriptor_text);
// The class path's JAR: from the last entry to the first, the first that does not end in
// ".zip" (any case); a leading ";" ends the search there. Empty when every entry is a ZIP.
std::string classpath_jar(const std::string& classpath);

// UI thread (menu, drop) or phone fiber thread (ShellKvmStart): 1 on success or when there
// is nothing to run, -1 on failure (reported).
int jad_launch(const std::string& path, std::uint32_t flags);
// 1, or 0 for an empty path.
int midlet_start(const std::string& path);
// The test loop's thread.
void tck_agent_start(const std::string& url, const char* class_name);
// Phone fiber thread, when the phone's UI wants Java to start.
int ShellKvmStart();

// Tests: empty buffers and flags, no ports.
void midlet_launch_reset();
