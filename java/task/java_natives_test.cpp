// Every native of the class library is bound once the Java task's tables join the machine's.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "java/task/java_task.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "java/vm/vm_internal.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace {

void check() {
  jvm::Vm& vm = *jvm::g_vm;
  std::string report;
  const jvm::Jar* image = vm.system_path.empty() ? nullptr : vm.system_path[0].jar.get();
  for (const std::string& entry : image ? image->names() : std::vector<std::string>{}) {
    if (entry.size() < 7 || entry.compare(entry.size() - 6, 6, ".class") != 0) continue;
    std::string name = entry.substr(0, entry.size() - 6), err;
    jvm::Class* c = jvm::find_class(vm, name, nullptr, &err);
    if (!c) {
      report += "cannot load " + name + ": " + err + "\n";
      continue;
    }
    for (const jvm::Method& m : c->methods)
      if ((m.flags & jvm::ACC_NATIVE) && !m.native) report += "unbound native " + name + "." + m.name + m.desc + "\n";
  }
  jvm::native_push_ref(jvm::native_string_from_utf8(report.data(), report.size()));
}

const jvm::NativeEntry kCheck[] = {{"LibraryCheck", "check", "()Ljava/lang/String;", check}};

TEST(PortNatives, EveryNativeOfTheLibraryIsBound) {
  java_natives_register();
  jvm::native_register(kCheck, 1);
  jvm::VmConfig c;
  c.system_path = {Z7K4_VM_TESTDATA};
  c.heap_size = 4 * 1024 * 1024;
  const char* argv[] = {"LibraryCheck"};
  testing::internal::CaptureStdout();
  const int rc = jvm::vm_start(c, 1, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, jvm::kExitOk);
  EXPECT_EQ(out, "");
}

// The locale of the user-interface language (32 is Slovenian), the implementation list before
// the system list, and the key tables, as a program sees them.
TEST(PortNatives, PropertiesAndKeyTablesAsAProgramSeesThem) {
  java_natives_register();
  jvm::VmConfig c;
  c.system_path = {Z7K4_TASK_TESTDATA};
  c.heap_size = 1024 * 1024;
  c.port.ui_language = [](void*) { return 32; };
  c.port.platform = [](void*) { return "Z7K4/test"; };
  const char* argv[] = {"PortChoices"};
  testing::internal::CaptureStdout();
  const int rc = jvm::vm_start(c, 1, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, jvm::kExitOk);
  EXPECT_EQ(out,
            "system locale sl-SI\n"
            "configuration locale en_US\n"
            "configuration profiles MIDP-1.0\n"
            "configuration scheduler com.sun.midp.midlet.Scheduler\n"
            "configuration none null\n"
            "platform Z7K4/test\n"
            "key name END\n"
            "game action 0\n");
}

// A suite's classes cannot link the handset's internal classes, by reference or by name.
TEST(PortNatives, SuiteClassesCannotReachInternalClasses) {
  java_natives_register();
  jvm::VmConfig c;
  c.class_path = {std::string(Z7K4_TASK_TESTDATA) + "/suite"};
  c.heap_size = 1024 * 1024;
  const char* argv[] = {"Intruder"};
  testing::internal::CaptureStdout();
  const int rc = jvm::vm_start(c, 1, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, jvm::kExitOk);
  EXPECT_EQ(out, "refused\nrefused by name\n");
}

// The drawing and font natives' exceptions as a program meets them: string ranges give
// StringIndexOutOfBounds, array ranges and polygon counts ArrayIndexOutOfBounds (a huge count
// or offset too, without reading past an array), nulls NullPointer, a text anchor with VCENTER
// or two horizontal bits IllegalArgument; anchor 0 and whole ranges draw.
TEST(PortNatives, DrawingAndFontNativesThrowForBadArguments) {
  static const int heap = PhoneHeapCreate();
  ASSERT_EQ(heap, 1);
  ppm_test::built_package_use();
  gfx_init();
  java_natives_register();
  jvm::VmConfig c;
  c.system_path = {Z7K4_TASK_TESTDATA};
  c.heap_size = 1024 * 1024;
  const char* argv[] = {"javax.microedition.lcdui.GfxErrors"};
  testing::internal::CaptureStdout();
  const int rc = jvm::vm_start(c, 1, argv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, jvm::kExitOk);
  const std::string sioobe = "java.lang.StringIndexOutOfBoundsException";
  const std::string aioobe = "java.lang.ArrayIndexOutOfBoundsException";
  const std::string npe = "java.lang.NullPointerException", iae = "java.lang.IllegalArgumentException";
  const std::pair<const char*, std::string> want[] = {
      {"drawSubstring whole", "ok"},          {"drawSubstring offset -1", sioobe},
      {"drawSubstring offset at the end", sioobe}, {"drawSubstring past the end", sioobe},
      {"drawSubstring length -1", sioobe},    {"drawSubstring huge length", sioobe},
      {"drawSubstring null", npe},            {"drawChars whole", "ok"},
      {"drawChars offset -1", aioobe},        {"drawChars past the end", aioobe},
      {"drawChars null", npe},                {"drawString anchor 0", "ok"},
      {"drawString VCENTER", iae},            {"drawString two horizontals", iae},
      {"drawString null", npe},               {"charsWidth empty", "ok"},
      {"charsWidth past the end", aioobe},    {"charsWidth huge length", aioobe},
      {"charsWidth null", npe},               {"substringWidth past the end", sioobe},
      {"substringWidth offset -1", sioobe},   {"substringWidth null", npe},
      {"fillPolygon whole", "ok"},            {"fillPolygon huge count", aioobe},
      {"fillPolygon past the y array", aioobe}, {"fillPolygon negative count", aioobe},
      {"fillPolygon null", npe},              {"drawPolygon huge offset", aioobe},
  };
  std::string expected;
  for (const auto& [name, result] : want) expected += std::string(name) + ": " + result + "\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
