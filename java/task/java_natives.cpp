/*
 * Binds native methods of the Java class library to C++ functions and keeps the data they share
 * with the rest of the task. A native pops its arguments from the machine's stack, last argument
 * first, then pushes a result or raises a Java exception. Main's natives carry the command state
 * between the Java object and java_command_state(), so it can outlive a run of the machine. The
 * property lists and the current MIDlet's name also serve C++ callers. java_natives_register joins
 * this table with those of the other Java modules and has to run before the machine starts.
 */
#include "java/task/java_natives.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/services/esim_trace.h"
#include "java/commands/java_commands.h"
#include "java/editors/java_editors.h"
#include "java/gfx/java_gfx.h"
#include "java/gfx/java_image.h"
#include "java/port/java_port.h"
#include "java/screen/java_screen.h"
#include "java/sound/java_device.h"
#include "java/sound/java_sound.h"
#include "java/net/java_net.h"
#include "java/sms/java_sms.h"
#include "java/storage/java_storage.h"
#include "java/suite/suite_descriptor.h"
#include "java/suite/suite_text.h"
#include "java/task/java_task.h"
#include "java/vm/jar.h"
#include "java/vm/native_api.h"

namespace {

using jvm::Ref;

struct Prop {
  const char* key;
  const char* value;
};
// The count has to equal the number of rows. A spare row would be filled with null pointers, and
// the strcmp in java_impl_property would then read through a null key.
constexpr std::size_t kImplProps = 20;
constexpr std::array<Prop, kImplProps> kImpl = {{
    {"com.sun.lcdui.eventHandler", "com.sun.midp.lcdui.DefaultEventHandler"},
    {"com.sun.lcdui.inputMethodHandler", "com.sun.midp.lcdui.DefaultInputMethodHandler"},
    {"com.sun.midp.midlet.scheduler", "com.sun.midp.midlet.Scheduler"},
    {"com.sun.midp.io.http.support_http_chunking", "false"},
    {"com.sun.midp.io.http.http_output_buffer_size", "2048"},
    {"com.sun.midp.io.http.max_persistent_connections", "1"},
    {"com.sun.midp.io.http.force_non_persistent", "true"},
    {"com.sun.midp.io.enable_extra_protocols", "true"},
    {"com.sun.cldc.io.sms.max_number_messages", "3"},
    {"microedition.locale", "en_US"},
    {"microedition.socket.buffersize", "0"},
    {"system.display.double_buffered", "true"},
    {"system.display.screen_depth", "1"},
    {"system.i18n.lang", "en"},
    {"system.i18n.encoding", "ISO-8859-1"},
    {"protocol.file", "storage"},
    {"protocol.com.orvel.sms", "com.sun.cldc.io.j2me.sms.ProtocolOrvel"},
    {"protocol.sms", "com.sun.cldc.io.j2me.sms.Protocol"},
    {"protocol.socket", "com.sun.cldc.io.j2me.socket.Protocol"},
    {"protocol.http", "com.sun.midp.io.j2me.http.Protocol"},
}};
// The same rule holds here: one row per count, or java_system_property meets a null key.
constexpr std::size_t kSystemProps = 7;
constexpr std::array<Prop, kSystemProps> kSystem = {{
    {"microedition.profiles", "MIDP-1.0"},
    {"microedition.configuration", "CLDC-1.0"},
    {"microedition.encoding", "ISO-8859-1"},
    {"microedition.i18npath", "com.sun.cldc.i18n.j2me"},
    {"microedition.timezone", "UTC"},
    {"microedition.implpath", "com.sun.cldc"},
    {"java.lang.Character.caseConverter", "com.sun.cldc.i18n.uclc.DefaultCaseConverter"},
}};

std::string g_midlet_name;
// Characters, not bytes, in g_midlet_name. java_midlet_name_store sets both together, and 0 means
// that there is no name to show.
int g_midlet_name_chars = 0;

// Copies the UTF-16 units out of the Java heap, so the result no longer depends on the Java
// object. A length of zero or less gives an empty text, so a caller that must tell null from empty
// has to test the reference itself.
std::u16string java_string(Ref s) {
  const std::int32_t n = jvm::native_string_length(s);
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  jvm::native_string_chars(s, reinterpret_cast<std::uint16_t*>(out.data()), n);
  return out;
}

// A result of 0 has two meanings: the text was null, or the string could not be created. The
// caller tells them apart by looking at s again.
Ref string_utf8(const std::string* s) { return s ? jvm::native_string_from_utf8(s->data(), s->size()) : 0; }

// ---- com/sun/midp/Main ----
struct IntField {
  const char* name;
  // A pointer to member lets restore and save walk the same table, so a field added here is copied
  // in both directions.
  std::int32_t CommandState::*member;
};
struct TextField {
  const char* name;
  std::string* CommandState::*member;
};
constexpr std::array<IntField, 7> kInts = {{
    {"status", &CommandState::status},
    {"initialCommand", &CommandState::initialCommand},
    {"nextCommand", &CommandState::nextCommand},
    {"forceOverwrite", &CommandState::forceOverwrite},
    {"runOnce", &CommandState::runOnce},
    {"autotest", &CommandState::autotest},
    {"logoDisplayed", &CommandState::logoDisplayed},
}};
constexpr std::array<TextField, 5> kTexts = {{
    {"suiteURL", &CommandState::suiteURL},
    {"suiteStorageName", &CommandState::suiteStorageName},
    {"descriptorName", &CommandState::descriptorName},
    {"midletName", &CommandState::midletName},
    {"midletClassName", &CommandState::midletClassName},
}};

void Main_restoreCommandState() {
  Ref obj = jvm::native_pop_ref();
  if (!obj) return jvm::native_raise("java/lang/NullPointerException", "");
  // The loop below creates Java strings, which can start a collection, so the object is registered
  // as a root before the first one is made.
  jvm::native_temp_root(&obj);
  CommandState& st = java_command_state();
  for (const IntField& f : kInts) jvm::native_set_field_int(obj, f.name, st.*f.member);
  for (const TextField& f : kTexts) {
    Ref s = string_utf8(st.*f.member);
    if (st.*f.member && !s) return;  // OutOfMemoryError pending
    jvm::native_set_field_ref(obj, f.name, s);
  }
}

// The reverse of Main_restoreCommandState. It only reads the Java object and creates nothing on
// the Java heap, so it registers no root.
void Main_saveCommandState() {
  Ref obj = jvm::native_pop_ref();
  if (!obj) return jvm::native_raise("java/lang/NullPointerException", "");
  CommandState& st = java_command_state();
  for (const IntField& f : kInts) st.*f.member = jvm::native_field_int(obj, f.name);
  for (const TextField& f : kTexts) {
    Ref s = jvm::native_field_ref(obj, f.name);
    // A reference to the pointer itself, so that the new string replaces the old one in the shared
    // state, which owns it. A null Java field becomes a null pointer, while an empty Java string
    // becomes an empty std::string; the two stay distinct.
    std::string*& field = st.*f.member;
    delete field;
    field = s ? new std::string(u16_to_utf8(java_string(s))) : nullptr;
  }
}

void Main_exitInternal() {
  Ref message = jvm::native_pop_ref();
  const std::int32_t status = jvm::native_pop_int();
  // No event is posted for the message here: java_run_suite sends the kept alert text along with
  // the exit code once the machine has ended.
  if (message) java_alert(u16_to_utf8(java_string(message)).c_str(), false);
  jvm::vm_exit(status);
}

// ---- properties ----
void Configuration_getProperty0() {
  Ref key = jvm::native_pop_ref();
  const std::string k = u16_to_utf8(java_string(key));
  // The implementation list goes first. "microedition.locale" is found there and gives en_US,
  // while "microedition.profiles" is missing there and falls through to the system list, giving
  // MIDP-1.0. A key in neither list returns null to Java.
  const char* v = java_impl_property(k.c_str());
  if (v == nullptr) v = java_system_property(k.c_str());
  if (v == nullptr)
    EsimTrace("***** NOT FOUND ***** findProp( %s ) = %s", k.c_str(), "null");
  else
    EsimTrace("findProp( %s ) = %s", k.c_str(), v);
  jvm::native_push_ref(v ? jvm::native_string_from_latin1(v, std::strlen(v)) : 0);
}

// ---- uncaught exceptions ----
void Scheduler_printException() {
  Ref text = jvm::native_pop_ref();
  // Unlike the exit paths, this report does not end the machine, so the MMI is notified at once.
  java_alert(u16_to_utf8(java_string(text)).c_str(), true);
}

void Display_exitThrowable() {
  Ref t = jvm::native_pop_ref();
  if (t) {
    // Reads the exception's private field directly, so no Java method has to run while the machine
    // is being ended. The exit code is -1 with or without a message.
    Ref message = jvm::native_field_ref(t, "detailMessage");
    if (message) java_alert(u16_to_utf8(java_string(message)).c_str(), false);
  }
  jvm::vm_exit(-1);
}

void Screen_getCurrentMidletName() {
  // With no name stored, or an empty one, Java gets null and not an empty string.
  if (g_midlet_name_chars <= 0) return jvm::native_push_ref(0);
  jvm::native_push_ref(jvm::native_string_from_utf8(g_midlet_name.data(), g_midlet_name.size()));
}

void ScreenGrabber_sysGetScreenDigest() { jvm::native_push_int(0); }

// ---- the suite's own files ----
void store_midlet_name() { java_midlet_name_store(java_string(jvm::native_pop_ref())); }

// Returns one entry of a JAR as a new byte array. A null argument, a refused path, an unreadable
// file and a missing entry all raise the same IOException.
void readJarEntry0() {
  Ref entry = jvm::native_pop_ref();
  Ref jar_name = jvm::native_pop_ref();
  const std::u16string jar_path = java_string(jar_name);
  const std::string entry_name = u16_to_utf8(java_string(entry));
  std::vector<std::uint8_t> bytes;
  // The order of the tests matters: the path is checked against the running suite's folder before
  // the file is opened.
  if (!jar_name || !entry || !java_suite_path_allowed(jar_path) || !pmm_read_file(jar_path, &bytes, SUITE_JAR_MAX * 4))
    return jvm::native_raise("java/io/IOException", "can't get jar entry");
  jvm::Jar jar;
  std::vector<std::uint8_t> data;
  if (!jar.open_memory(bytes.data(), bytes.size()) || !jar.read(entry_name, &data))
    return jvm::native_raise("java/io/IOException", "can't get jar entry");
  Ref array = jvm::native_new_array('B', static_cast<std::int32_t>(data.size()));
  if (!array) return;
  // An empty entry gives an array of length 0. The copy is skipped because data() of an empty
  // vector may be null, which memcpy does not accept.
  if (!data.empty()) std::memcpy(jvm::native_array_data(array), data.data(), data.size());
  jvm::native_push_ref(array);
}

// Resource handles are the machine's plus one, so that 0 stays "none".
void Resource_open() {
  Ref name = jvm::native_pop_ref();
  std::string n = u16_to_utf8(java_string(name));
  // The limit counts bytes of UTF-8, not characters, so a longer name is looked up by its first
  // 256 bytes.
  if (n.size() > 256) n.resize(256);
  // A null name takes the same path as a resource that was not found. On success the machine's
  // handle 0 goes to Java as 1, and Resource_read turns 1 back into 0.
  const int h = name ? jvm::native_resource_open(n.c_str()) : -1;
  if (h < 0) return jvm::native_raise("java/io/IOException", "resource not found");
  jvm::native_push_int(h + 1);
}
void Resource_read() {
  const std::int32_t h = jvm::native_pop_int();
  if (h <= 0) return jvm::native_raise("java/io/IOException", "no handle");
  jvm::native_push_int(jvm::native_resource_read(h - 1));
}
void Resource_close() {
  const std::int32_t h = jvm::native_pop_int();
  if (h <= 0) return jvm::native_raise("java/io/IOException", "no handle");
  jvm::native_resource_close(h - 1);
}

void SystemOutputStream_putchar() {
  const std::int32_t c = jvm::native_pop_int();
  // Only the low byte of the 16-bit Java character is written: U+20AC comes out as the byte 0xAC.
  // The flush after each character keeps the output in step with what other code writes to the
  // console.
  std::fputc(c & 0xFF, stdout);
  std::fflush(stdout);
}

// The descriptor has to match the Java declaration, and its argument order fixes the order of the
// pops in the function. Two functions appear twice because two classes declare the same native.
const jvm::NativeEntry kNatives[] = {
    {"com/sun/midp/Main", "restoreCommandState", "(Lcom/sun/midp/CommandState;)V", Main_restoreCommandState},
    {"com/sun/midp/Main", "saveCommandState", "(Lcom/sun/midp/CommandState;)V", Main_saveCommandState},
    {"com/sun/midp/Main", "exitInternal", "(ILjava/lang/String;)V", Main_exitInternal},
    {"com/sun/midp/Configuration", "getProperty0", "(Ljava/lang/String;)Ljava/lang/String;", Configuration_getProperty0},
    {"com/sun/midp/midlet/Scheduler", "printException", "(Ljava/lang/String;)V", Scheduler_printException},
    {"javax/microedition/lcdui/Display", "exitThrowable", "(Ljava/lang/Throwable;)V", Display_exitThrowable},
    {"javax/microedition/lcdui/Screen", "getCurrentMidletName", "()Ljava/lang/String;", Screen_getCurrentMidletName},
    {"com/sun/midp/lcdui/ScreenGrabber", "sysGetScreenDigest", "()I", ScreenGrabber_sysGetScreenDigest},
    {"com/sun/midp/midlet/Selector", "storeCurrentMidletName", "(Ljava/lang/String;)V", store_midlet_name},
    {"com/sun/midp/midletsuite/MIDletSuiteImpl", "storeCurrentMidletName", "(Ljava/lang/String;)V", store_midlet_name},
    {"com/sun/midp/midletsuite/JarReader", "readJarEntry0", "(Ljava/lang/String;Ljava/lang/String;)[B", readJarEntry0},
    {"com/sun/midp/dev/DevMIDletSuiteImpl", "readJarEntry0", "(Ljava/lang/String;Ljava/lang/String;)[B", readJarEntry0},
    {"com/sun/cldc/io/j2me/resource/PrivateInputStream", "open", "(Ljava/lang/String;)I", Resource_open},
    {"com/sun/cldc/io/j2me/resource/PrivateInputStream", "read", "(I)I", Resource_read},
    {"com/sun/cldc/io/j2me/resource/PrivateInputStream", "close", "(I)V", Resource_close},
    {"com/sun/midp/io/SystemOutputStream", "putchar", "(C)V", SystemOutputStream_putchar},
};

}  // namespace

// Keys are compared exactly, including case. The result points to a string constant, so it stays
// valid and must not be freed.
const char* java_impl_property(const char* key) {
  for (const Prop& p : kImpl)
    if (std::strcmp(p.key, key) == 0) return p.value;
  return nullptr;
}

const char* java_system_property(const char* key) {
  for (const Prop& p : kSystem)
    if (std::strcmp(p.key, key) == 0) return p.value;
  return nullptr;
}

void java_midlet_name_store(const std::u16string& name) {
  std::string utf8 = u16_to_utf8(name);
  // If the name is too long, the cut moves back while the first byte dropped is a continuation
  // byte. With a two-byte character at bytes 29 and 30, n starts at 30, steps back to 29 and stops
  // there, so 29 bytes are kept and the character goes as a whole.
  std::size_t n = std::min(utf8.size(), JAVA_MIDLET_NAME_BYTES);
  while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  utf8.resize(n);
  g_midlet_name = utf8;
  g_midlet_name_chars = 0;
  // Every byte that is not a continuation byte starts a character, so "Čas" has 4 bytes and counts
  // as 3.
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++g_midlet_name_chars;
}
const std::string& java_midlet_name() { return g_midlet_name; }
int java_midlet_name_chars() { return g_midlet_name_chars; }

// The folder is the one java_run_suite sets for the current run, so the answer changes with the
// running suite.
bool java_suite_path_allowed(const std::u16string& path) { return java_path_inside(java_suite_folder(), path); }

void java_natives_register() {
  // java_run_suite calls this before every run, but the tables are registered the first time only.
  static bool done = false;
  if (done) return;
  done = true;
  java_port_natives_register();
  java_screen_natives_register();
  java_gfx_natives_register();
  java_image_natives_register();
  java_sound_natives_register();
  java_device_natives_register();
  java_storage_natives_register();
  java_sms_natives_register();
  java_net_natives_register();
  // Hands over the address and not the value: registration happens once, while java_netaccess_load
  // writes a new permission into the same variable for each suite.
  java_net_access_cell_set(&java_netaccess().socket);
  java_commands_natives_register();
  java_editors_natives_register();
  jvm::native_register(kNatives, sizeof kNatives / sizeof kNatives[0]);
}
