// The built-in class library against the machine: every class loads and links, passes the
// type check a suite's classes get (the library's own are trusted at run time), and every
// native of the CLDC part of the library is bound.
#include <gtest/gtest.h>

#include "java/vm/vm_internal.h"

namespace jvm {
namespace {

const std::string kData = Z7K4_VM_TESTDATA;

// Natives of these packages are the machine's own; the others belong to the port.
bool vm_native(const std::string& cls) {
  // The handset's event stream, suite resources and SMS ports are the port's.
  if (cls.rfind("com/sun/cldc/io/j2me/events/", 0) == 0 || cls.rfind("com/sun/cldc/io/j2me/resource/", 0) == 0 ||
      cls.rfind("com/sun/cldc/io/j2me/sms/", 0) == 0)
    return false;
  // The network pipe's natives are the port's too.
  if (cls.rfind("com/sun/cldc/io/j2me/socket/", 0) == 0) return false;
  return cls.rfind("java/", 0) == 0 || cls.rfind("com/sun/cldc/", 0) == 0 ||
         cls == "com/sun/midp/io/ResourceInputStream";
}

void check() {
  Vm& vm = *g_vm;
  std::string report;
  const Jar* image = vm.system_path.empty() ? nullptr : vm.system_path[0].jar.get();
  if (!image) report = "no image\n";
  for (const std::string& entry : image ? image->names() : std::vector<std::string>{}) {
    if (entry.size() < 7 || entry.compare(entry.size() - 6, 6, ".class") != 0) continue;
    std::string name = entry.substr(0, entry.size() - 6), err;
    Class* c = find_class(vm, name, nullptr, &err);
    if (!c) {
      report += "cannot load " + name + ": " + err + "\n";
      continue;
    }
    for (const Method& m : c->methods) {
      if ((m.flags & ACC_NATIVE) && !m.native && vm_native(name))
        report += "unbound native " + name + "." + m.name + m.desc + "\n";
      if (m.has_code && !verify_types(c, &m, &err)) report += err + "\n";
    }
  }
  native_push_ref(native_string_from_utf8(report.data(), report.size()));
}

const NativeEntry kNatives[] = {{"LibraryCheck", "check", "()Ljava/lang/String;", check}};

TEST(Library, EveryClassLinksAndEveryMachineNativeIsBound) {
  native_register(kNatives, 1);
  std::size_t size = 0;
  vm_builtin_image(&size);
  ASSERT_GT(size, 0u) << "built without the class library";
  VmConfig c;
  c.system_path = {kData};
  c.heap_size = 4 * 1024 * 1024;
  const char* argv[] = {"LibraryCheck"};
  testing::internal::CaptureStdout();
  int rc = vm_start(c, 1, argv);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, kExitOk);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace jvm
