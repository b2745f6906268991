/*
 * Waits for messages to the Java task and runs one suite at a time, from its path to the report of
 * its end. java_task decodes a start message and calls java_run_suite, which works out the suite's
 * files, loads its permission and settings, fills the command state and then stays in the virtual
 * machine until it ends. The globals describe the running suite for the natives and other modules,
 * so they are set before the machine starts, and those for its folder, paths and names are cleared
 * after it returns. While a suite runs, this task's message loop stands still.
 */
#include "java/task/java_task.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/services/command_line.h"
#include "host/services/esim_trace.h"
#include "host/services/midlet_launch.h"
#include "java/port/java_msg.h"
#include "java/port/java_port.h"
#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"
#include "java/sms/java_sms.h"
#include "java/storage/java_storage.h"
#include "java/task/java_natives.h"
#include "java/vm/vm.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/dev_requests.h"
#include "platform/drivers/device_task.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/objects/com_hosts.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"

namespace {

// A hook may be null; its users then fall back on a fixed value.
JavaTaskHooks g_hooks;
// Outlives a run. java_run_suite sets nextCommand and three texts before the start and clears
// those texts afterwards; the other fields keep what Java saved last.
CommandState g_state;
JavaSuiteSettings g_settings;
JavaNetAccess g_netaccess;
std::u16string g_folder;
std::u16string g_suite_path;
std::string g_classpath;
int g_last_exit = 0;

bool tck_mode() { return command_line().tck_cldc || command_line().tck_midp; }

// The field owns its string. The old one is deleted before the copy is made, so value must not
// point to the string the field already holds.
void set_text(std::string*& field, const std::string* value) {
  delete field;
  field = value ? new std::string(*value) : nullptr;
}

std::size_t last_slash(const std::u16string& s) { return s.rfind(u'/'); }

// The suite's name: the file name without its extension.
std::u16string suite_name_of(const std::u16string& file) {
  // Cuts at the last dot: "Chess.v2.jar" gives "Chess.v2".
  const std::size_t dot = file.rfind(u'.');
  return dot == std::u16string::npos ? file : file.substr(0, dot);
}

// Reads "on", "off" or a leading decimal number and stops at the first other character: "90deg"
// gives 90, and a text without digits gives 0. The caller limits the range.
int setting_value(std::u16string v) {
  if (v == u"on") return 1;
  if (v == u"off") return 0;
  long n = 0;
  bool negative = false;
  std::size_t i = 0;
  if (i < v.size() && v[i] == u'-') negative = true, ++i;
  for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
    // Further digits are ignored once n has reached 100000000, so n stays at or below 999999999
    // and fits an int.
    if (n < 100000000L) n = n * 10 + (v[i] - u'0');
  }
  return static_cast<int>(negative ? -n : n);
}

const char* vm_platform(void*) { return g_hooks.user_agent ? g_hooks.user_agent() : "OrvelZ7K4/1.0"; }
int vm_language(void*) { return g_hooks.ui_language ? g_hooks.ui_language() : 1; }

// The class name out of the UTF-8 argument, at most JAVA_CLASS_NAME_BYTES bytes.
std::string class_argument(const std::u16string& argument) {
  std::string s = u16_to_utf8(argument);
  if (s.size() > JAVA_CLASS_NAME_BYTES) {
    // Moves the cut back to the start of a character. If a two-byte character lies at bytes 254
    // and 255, n goes from 255 to 254 and the whole character is dropped.
    std::size_t n = JAVA_CLASS_NAME_BYTES;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
  }
  return s;
}

}  // namespace

CommandState& java_command_state() { return g_state; }
void java_command_state_clear_texts() {
  set_text(g_state.suiteURL, nullptr);
  set_text(g_state.suiteStorageName, nullptr);
  set_text(g_state.descriptorName, nullptr);
  set_text(g_state.midletName, nullptr);
  set_text(g_state.midletClassName, nullptr);
}
JavaSuiteSettings& java_suite_settings() { return g_settings; }
JavaNetAccess& java_netaccess() { return g_netaccess; }
void java_task_hooks_set(const JavaTaskHooks& hooks) { g_hooks = hooks; }
const std::u16string& java_suite_folder() { return g_folder; }
const std::u16string& java_suite_path() { return g_suite_path; }
const std::string& java_classpath() { return g_classpath; }
int java_last_exit_code() { return g_last_exit; }

// Null means that no suite is running. Storage and SMS are told in the same step, so all three
// agree on the current suite.
void java_suite_folder_set(const std::u16string* folder) {
  g_folder = folder ? *folder : std::u16string();
  java_storage_suite_set(folder);
  sms_java_suite_set(folder);
}

void java_alert(const char* message, bool notify) {
  if (message == nullptr) message = "";
  // Flushing standard output first keeps earlier program output ahead of the alert when both
  // streams go to one console.
  std::fflush(stdout);
  std::fprintf(stderr, "ALERT: %s\n", message);
  std::fflush(stderr);
  // The event below carries a pointer and is handled later, so it must point to this kept text;
  // message is often a temporary of the caller.
  java_alert_text_set(message);
  if (notify)
    ui_event_post(ui_event_word(JAVA_EVENT_ALERT, 1), reinterpret_cast<std::uintptr_t>(java_alert_text()));
}

// A leading '*' also stores the value for later runs. With the range 0 to 360, "90" sets only
// current to 90, and "*400" sets both current and saved to 360. A missing attribute changes
// nothing.
void java_suite_setting_read(DescriptorText* d, const char* name, JavaSuiteSetting* setting, int minimum,
                             int maximum) {
  const char16_t* found = descriptor_attr(d, name);
  if (found == nullptr) return;
  std::u16string v = found;
  const bool sticky = !v.empty() && v[0] == u'*';
  if (sticky) v.erase(0, 1);
  int n = setting_value(v);
  if (n < minimum) n = minimum;
  if (n > maximum) n = maximum;
  setting->current = n;
  if (sticky) setting->saved = n;
}

void java_suite_settings_read(const std::u16string& suite_name) {
  // Starts from the saved values, so that a value without '*' from the previous suite does not
  // carry over. They also stand when neither a descriptor nor an archive can be read.
  for (JavaSuiteSetting* s : {&g_settings.softkeys, &g_settings.cafebabe, &g_settings.turn_display}) s->current = s->saved;
  DescriptorText* d = descriptor_from_file(suite_file_path(suite_name, 0, suite_category_get()));
  if (d == nullptr) d = descriptor_from_jar_file(suite_file_path(suite_name, 1, suite_category_get()));
  if (d == nullptr) return;
  java_suite_setting_read(d, "orvel-ui-softkeys", &g_settings.softkeys, 0, 1);
  java_suite_setting_read(d, "orvel-cafebabe", &g_settings.cafebabe, 0, 1);
  java_suite_setting_read(d, "orvel-ui-turn_display", &g_settings.turn_display, 0, 360);
  descriptor_free(d);
}

void java_netaccess_load(const std::u16string& suite_name) {
  if (tck_mode()) {
    // Only the socket permission is opened in this mode; the SMS permission keeps its value.
    g_netaccess.socket = 0;
    return;
  }
  const int stored = g_hooks.suite_netaccess_get ? g_hooks.suite_netaccess_get(suite_name) : 2;
  // The stored setting and JavaNetAccess number their choices differently: stored 1 (ask) stays 1,
  // 2 (allowed) becomes 0, and 3 or anything unknown becomes 2 (refused). Without a hook the
  // setting counts as 2, so access is allowed.
  const int v = stored == 1 ? 1 : stored == 2 ? 0 : 2;
  g_netaccess = {v, v};
}

// Relies on ".jar" and ".jad" differing only in their last letter, so one character switches
// between archive and descriptor. The caller supplies exists, so the function itself does not
// touch the file store.
JavaSuitePaths java_suite_paths(const std::u16string& given, bool (*exists)(const std::u16string&),
                                const std::u16string& root) {
  JavaSuitePaths r;
  std::u16string p = given;
  std::size_t slash = last_slash(p);
  const bool bare = slash == std::u16string::npos || slash == 0;
  // Without a folder of its own a path lies in the root chosen last in the Java menus.
  if (bare) {
    // Both "Chess.jar" and "/Chess.jar" become root + "/Chess.jar". The slash position is then
    // taken again, because the text has grown.
    p = root + u"/" + (slash == 0 ? p.substr(1) : p);
    slash = last_slash(p);
  }
  if (!p.empty() && p.back() != u'd' && !exists(p)) p.back() = u'd';
  r.has_descriptor = !p.empty() && p.back() == u'd';
  const std::u16string folder = r.has_descriptor ? p.substr(0, slash + 1) : p;
  const std::u16string file = p.substr(slash + 1);
  r.path = p;
  r.name = suite_name_of(file);
  r.folder = folder;
  // Both forms end as the bare folder: "/PMM/Java/MyApps/agent.jar" loses its file name here,
  // while the descriptor form was already cut to "/PMM/Java/MyApps/" and loses only the slash.
  const std::size_t cut = r.folder.rfind(u'/');
  if (cut != std::u16string::npos) r.folder.resize(cut);
  r.descriptor = p;
  if (!r.descriptor.empty()) r.descriptor.back() = u'd';
  // A descriptor's suite loads its classes from the archive beside it.
  r.jar = p;
  if (r.has_descriptor && !r.jar.empty()) r.jar.back() = u'r';
  return r;
}

int java_run_suite(const char* class_name, std::u16string* path, const std::u16string& argument) {
  const JavaSuitePaths paths = java_suite_paths(*path, pmm_file_exists, suite_root_get());
  // Only the last character goes back to the caller, since paths.path may be longer by the root
  // folder.
  if (!path->empty() && !paths.path.empty()) path->back() = paths.path.back();
  java_netaccess_load(paths.name);
  java_suite_settings_read(paths.name);
  java_suite_folder_set(&paths.folder);
  g_suite_path = paths.path;

  g_state.nextCommand = 8;
  const std::string cls = class_argument(argument);
  // No argument gives a null class name, not an empty one. Java receives these fields through
  // Main_restoreCommandState, so they have to be set before vm_start.
  set_text(g_state.midletClassName, argument.empty() ? nullptr : &cls);
  const std::string empty;
  set_text(g_state.midletName, &empty);
  const std::string jad_utf8 = u16_to_utf8(paths.descriptor);
  set_text(g_state.descriptorName, &jad_utf8);
  g_classpath = u16_to_utf8(paths.jar);

  // The configuration holds only a pointer to these bytes, so the vector has to live until
  // vm_start returns.
  std::vector<std::uint8_t> image;
  pmm_read_file(paths.jar, &image, SUITE_JAR_MAX * 4);

  scr_clear();
  dev_display_update_req();
  jvm::VmConfig config;
  config.port = java_vm_port();
  config.port.alert = [](void*, const char* text) { java_alert(text, false); };
  config.port.platform = vm_platform;
  config.port.ui_language = vm_language;
  config.port.property_native = [](void*, const char* key) { return java_sms_property(key); };
  const std::int32_t heap = command_line().heap_size;
  config.heap_size = heap > 0 ? static_cast<std::uint32_t>(heap) : JAVA_HEAP_DEFAULT;
  config.suite_image = image.empty() ? nullptr : image.data();
  config.suite_image_size = image.size();
  java_natives_register();
  // java_vm_wait takes a point in time, not a duration: a wait of 40 ms begun at 1000 ends at
  // 1040.
  java_storage_wait_set([](std::uint32_t ms) { java_vm_wait(false, java_clock_now_ms() + ms); });
  const char* argv[] = {class_name};
  const int code = jvm::vm_start(config, 1, argv);
  // Storage is closed while the suite's folder is still set; java_suite_folder_set(nullptr)
  // follows below.
  java_storage_close_all();
  scr_clear();
  dev_display_update_req();

  java_suite_folder_set(nullptr);
  g_suite_path.clear();
  g_classpath.clear();
  set_text(g_state.descriptorName, nullptr);
  set_text(g_state.midletName, nullptr);
  set_text(g_state.midletClassName, nullptr);
  g_last_exit = code;
  // A negative exit code such as -1 keeps its sign when the receiver converts the word back to a
  // signed value.
  ui_event_post(ui_event_word(JAVA_EVENT_VM_ENDED, 2), static_cast<std::uintptr_t>(static_cast<std::intptr_t>(code)),
                reinterpret_cast<std::uintptr_t>(java_alert_text()));
  return code;
}

void java_task() {
  ComMgr_TimerInit(nullptr, 0);
  ComMgr_Init(&com_java_registry());
  for (;;) {
    const OsMessage m = os_msg_receive();
    // Values from the limit upwards are pointers to message blocks. Smaller ones are plain codes,
    // which just wake the loop for the deliveries at its end.
    if (m >= OS_MSG_CODE_LIMIT) {
      auto* head = reinterpret_cast<std::uint8_t*>(m);
      if (head[0] == JAVA_MSG_CLASS) {
        std::uint16_t type;
        // The type is a 16-bit value at byte 2; memcpy reads it without assuming anything about
        // alignment.
        std::memcpy(&type, head + 2, sizeof type);
        if (type == JAVA_MSG_START_MIDLET) {
          auto* msg = reinterpret_cast<JavaTaskMessage*>(m);
          // Points into the sender's own buffer, which is written to after the run, so the sender
          // has to keep it valid until the suite has ended.
          auto* sender_path = reinterpret_cast<char16_t*>(msg->word[1]);
          const auto* arg = reinterpret_cast<const char*>(msg->word[2]);
          std::u16string path = sender_path ? std::u16string(sender_path) : std::u16string();
          const std::u16string argument = arg ? latin1_to_u16(arg) : std::u16string();
          java_run_suite(JAVA_MAIN_CLASS, &path, argument);
          // The path's last character may have changed; the sender sees it.
          if (sender_path && !path.empty() && sender_path[path.size() - 1] != path.back())
            sender_path[path.size() - 1] = path.back();
        } else if (type == JAVA_MSG_START_AGENT) {
          // An agent runs the class named by the shell instead of JAVA_MAIN_CLASS. The name is
          // copied before the run and reset afterwards, so it serves one start.
          std::u16string path = JAVA_AGENT_PATH;
          const std::string cls = ShellClassName();
          java_run_suite(cls.c_str(), &path, std::u16string());
          ShellClassNameSet("");
        }
        // This task frees a Java message whatever its type, and only after the run, since the
        // argument is read from it.
        os_mem_free(head);
      } else {
        ComMgr_ForwardZimlinkMessage(head);
      }
    }
    // Repeats until nothing is left, because handling one message can queue another; the task then
    // updates its subscriptions and sleeps again.
    while (ComMgr_DeliverLocalMessages() != 0) {
    }
    ComMgr_UpdateSubscriptions();
  }
}
