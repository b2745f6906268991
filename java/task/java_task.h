// The Java task (kernel task 7): it sleeps on its mailbox until the MMI asks it to run a
// MIDlet suite, runs the virtual machine in its own fiber until the suite ends and reports the
// end to the MMI with event 1988. Java task only, unless a line says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr std::uint16_t JAVA_EVENT_VM_ENDED = 1988;  // {exit code, alert text}
inline constexpr std::uint16_t JAVA_EVENT_ALERT = 1989;     // {alert text}
inline constexpr std::size_t JAVA_REGISTRY_SLOTS = 2;
inline constexpr std::uint8_t JAVA_OBJECT_ID = 204;

inline constexpr const char* JAVA_MAIN_CLASS = "com.sun.midp.Main";
inline constexpr const char16_t* JAVA_AGENT_PATH = u"/PMM/Java/MyApps/agent.jar";
inline constexpr std::size_t JAVA_CLASS_NAME_BYTES = 255;

// The Java task's copy of the class com/sun/midp/CommandState, fields in the class's order.
// Texts are UTF-8 (empty pointer: null).
struct CommandState {
  std::int32_t status = 0;
  std::int32_t initialCommand = 0;
  std::int32_t nextCommand = 0;
  std::int32_t forceOverwrite = 0;
  std::string* suiteURL = nullptr;
  std::string* suiteStorageName = nullptr;
  std::int32_t runOnce = 0;
  std::int32_t autotest = 0;
  std::string* descriptorName = nullptr;
  std::string* midletName = nullptr;
  std::string* midletClassName = nullptr;
  std::int32_t logoDisplayed = 0;
};
CommandState& java_command_state();
void java_command_state_clear_texts();

// One suite setting: the value of this run and the default of later runs.
struct JavaSuiteSetting {
  int current;
  int saved;
};
struct JavaSuiteSettings {
  JavaSuiteSetting softkeys{1, 1};
  JavaSuiteSetting cafebabe{0, 0};
  JavaSuiteSetting turn_display{0, 0};
};
JavaSuiteSettings& java_suite_settings();

// Network permission: 0 allowed, 1 ask the user first, 2 refused.
struct JavaNetAccess {
  int socket = 1;
  int sms = 1;
};
JavaNetAccess& java_netaccess();

void java_task();
// Runs one suite to its end; path is the suite's path in the store (its last character may be
// changed from 'r' to 'd'); argument the MIDlet class to run or empty. Returns the exit code.
int java_run_suite(const char* class_name, std::u16string* path, const std::u16string& argument);

// Where a suite path leads: the path itself (its last character 'd' when the archive is
// missing), the suite's folder and name, its descriptor and the archive its classes come from.
struct JavaSuitePaths {
  std::u16string path, folder, name, descriptor, jar;
  bool has_descriptor = false;
};
JavaSuitePaths java_suite_paths(const std::u16string& path, bool (*exists)(const std::u16string&),
                                const std::u16string& root);

struct DescriptorText;
void java_suite_setting_read(DescriptorText* d, const char* name, JavaSuiteSetting* setting, int minimum,
                             int maximum);
void java_suite_settings_read(const std::u16string& suite_name);
void java_netaccess_load(const std::u16string& suite_name);
void java_suite_folder_set(const std::u16string* folder);
// The running suite's folder (empty when none). Any phone task.
const std::u16string& java_suite_folder();
// The running suite's path (its descriptor or archive).
const std::u16string& java_suite_path();
const std::string& java_classpath();

// Writes "ALERT: %s\n" to standard error, keeps the message as the alert text and, with
// notify, tells the MMI (event 1989).
void java_alert(const char* message, bool notify);

// What the task needs of the layers above, filled in at start-up.
struct JavaTaskHooks {
  // The per-suite "netaccess" setting (1 ask, 2 allowed, 3 refused; 2 when absent).
  int (*suite_netaccess_get)(const std::u16string& suite_name) = nullptr;
  // The phone's user agent and the user-interface language (UI word 41).
  const char* (*user_agent)() = nullptr;
  int (*ui_language)() = nullptr;
};
void java_task_hooks_set(const JavaTaskHooks& hooks);

// Registers every native table of the Java task (once, before the first run).
void java_natives_register();
// Tests: the machine's exit code of the last run, and the suite start's trace.
int java_last_exit_code();
