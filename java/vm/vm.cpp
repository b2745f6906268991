// Start and end of a run: heap, class paths, the core classes, the main thread.
#include <cstdio>
#include <cstring>

#include "java/vm/vm_internal.h"

namespace jvm {

VmTraceSwitches vm_trace;

bool vm_trace_set(const char* option, bool on) {
  VmTraceSwitches& t = vm_trace;
  const struct {
    const char* name;
    bool* flag;
  } kOptions[] = {
      {"-traceallocation", &t.allocation}, {"-tracegc", &t.gc}, {"-tracegcverbose", &t.gcverbose},
      {"-traceclassloading", &t.classloading}, {"-traceclassloadingverbose", &t.classloadingverbose},
      {"-traceverifier", &t.verifier}, {"-tracestackmaps", &t.stackmaps}, {"-tracebytecodes", &t.bytecodes},
      {"-tracemethods", &t.methods}, {"-tracemethodsverbose", &t.methodsverbose},
      {"-tracestackchunks", &t.stackchunks}, {"-traceframes", &t.frames}, {"-traceexceptions", &t.exceptions},
      {"-traceevents", &t.events}, {"-tracemonitors", &t.monitors}, {"-tracethreading", &t.threading},
      {"-tracenetworking", &t.networking}};
  if (option && std::strcmp(option, "-traceall") == 0) {
    for (auto& o : kOptions) *o.flag = on;
    return true;
  }
  for (auto& o : kOptions)
    if (option && std::strcmp(option, o.name) == 0) {
      *o.flag = on;
      return true;
    }
  return false;
}

namespace {

bool core_class(Vm& vm, const char* name, Class** out, std::string* err) {
  *out = find_class(vm, name, nullptr, err);
  return *out != nullptr;
}

int32_t field_of(Class* c, const char* name, const char* desc) {
  for (Field& f : c->fields)
    if (!(f.flags & ACC_STATIC) && f.name == name && f.desc == desc) return static_cast<int32_t>(f.offset);
  return -1;
}

bool bootstrap(Vm& vm, std::string* err) {
  if (!core_class(vm, "java/lang/Object", &vm.c_object, err)) return false;
  if (!core_class(vm, "java/lang/Class", &vm.c_class, err)) return false;
  if (!core_class(vm, "java/lang/String", &vm.c_string, err)) return false;
  if (!core_class(vm, "java/lang/Throwable", &vm.c_throwable, err)) return false;
  if (!core_class(vm, "java/lang/Thread", &vm.c_thread, err)) return false;
  static const char* const kPrim[12] = {nullptr, nullptr, nullptr, nullptr, "[Z", "[C",
                                        nullptr, nullptr, "[B", "[S", "[I", "[J"};
  for (int i = 0; i < 12; i++)
    if (kPrim[i] && !(vm.prim_arrays[i] = array_class(vm, kPrim[i], err))) return false;
  vm.c_chararray = vm.prim_arrays[5];
  int32_t v = field_of(vm.c_string, "value", "[C"), o = field_of(vm.c_string, "offset", "I"),
          n = field_of(vm.c_string, "count", "I");
  if (v < 0 || o < 0 || n < 0) {
    *err = "java/lang/String lacks value, offset or count";
    return false;
  }
  vm.string_value = static_cast<uint32_t>(v);
  vm.string_offset = static_cast<uint32_t>(o);
  vm.string_count = static_cast<uint32_t>(n);
  vm.throwable_message = field_of(vm.c_throwable, "detailMessage", "Ljava/lang/String;");
  read_library_layouts(vm);
  Class* oomc = nullptr;
  if (!core_class(vm, "java/lang/OutOfMemoryError", &oomc, err)) return false;
  vm.oom = new_object(vm, oomc);
  return vm.oom != 0;
}

}  // namespace

const uint8_t* vm_builtin_image(std::size_t* size);

void vm_exit(int code) {
  if (!g_vm) return;
  g_vm->exiting = true;
  g_vm->exit_code = code;
}

int vm_start(const VmConfig& config, int argc, const char* const* argv) {
  if (g_vm || argc < 1 || !argv || !argv[0]) return kExitStartFailed;
  auto vmp = std::make_unique<Vm>();
  Vm& vm = *vmp;
  vm.config = config;
  if (vm.config.stack_slots < 256) vm.config.stack_slots = 256;
  // The frame records come out of the same budget as the slots.
  uint32_t by_stack = vm.config.stack_slots / kFrameSlots;
  if (vm.config.max_frames == 0 || vm.config.max_frames > by_stack) vm.config.max_frames = by_stack;
  if (vm.config.max_frames < 16) vm.config.max_frames = 16;
  g_vm = &vm;
  const VmPort& port = vm.config.port;
  if (port.natives_init) port.natives_init(port.ctx);
  register_lang_natives();
  load_native_tables(vm);
  int code = kExitStartFailed;
  std::string err;
  auto fail = [&](const std::string& why) {
    std::string text = "VM start failed: " + why;
    if (port.alert) port.alert(port.ctx, text.c_str());
    else std::fprintf(stderr, "%s\n", text.c_str());
  };
  do {
    if (!heap_init(vm)) {
      fail("no heap");
      break;
    }
    std::size_t isize = config.system_image_size;
    const uint8_t* image = config.system_image;
    if (!image) image = vm_builtin_image(&isize);
    if (image && isize) {
      ClassPathEntry e;
      e.jar = std::make_unique<Jar>();
      if (!e.jar->open_memory(image, isize)) {
        fail("broken system image");
        break;
      }
      vm.system_path.push_back(std::move(e));
    }
    for (const std::string& p : config.system_path) {
      ClassPathEntry e;
      if (path_open(&e, p)) vm.system_path.push_back(std::move(e));
    }
    if (config.suite_image && config.suite_image_size) {
      ClassPathEntry e;
      e.jar = std::make_unique<Jar>();
      if (e.jar->open_memory(config.suite_image, config.suite_image_size)) vm.suite_path.push_back(std::move(e));
    }
    for (const std::string& p : config.class_path) {
      ClassPathEntry e;
      if (path_open(&e, p)) vm.suite_path.push_back(std::move(e));
    }
    if (!bootstrap(vm, &err)) {
      fail("system classes: " + err);
      break;
    }
    std::string name = argv[0];
    for (char& c : name)
      if (c == '.') c = '/';
    Class* mc = find_class(vm, name, nullptr, &err);
    Method* mm = mc ? find_method(mc, "main", "([Ljava/lang/String;)V") : nullptr;
    if (!mm || mm->owner != mc || !(mm->flags & ACC_STATIC) || !mm->has_code) {
      fail(mc ? "no main method in " + name : err);
      break;
    }
    // The main thread's object is made without its constructor.
    Ref jt = new_object(vm, vm.c_thread);
    if (!jt) {
      fail("heap too small");
      break;
    }
    vm.pinned.push_back(jt);
    VmThread* t = new_thread(vm, jt);
    vm.main_thread_id = t->id;
    int32_t prio = -1, vmt = -1;
    for (Field& f : vm.c_thread->fields) {
      if (f.flags & ACC_STATIC) continue;
      if (f.name == "priority" && f.desc == "I") prio = static_cast<int32_t>(f.offset);
      if (f.name == "vmThread" && f.desc == "I") vmt = static_cast<int32_t>(f.offset);
    }
    if (prio >= 0) words(vm, jt)[kObjHeader + prio] = 5;
    if (vmt >= 0) words(vm, jt)[kObjHeader + vmt] = t->id;
    Class* sa = array_class(vm, "[Ljava/lang/String;", &err);
    Ref args = sa ? new_array(vm, sa, argc - 1) : 0;
    if (!args) {
      fail("heap too small");
      break;
    }
    vm.pinned.push_back(args);
    for (int i = 1; i < argc; i++) {
      Ref s = new_string_utf8(vm, argv[i] ? argv[i] : "");
      if (!s) break;
      words(vm, args)[kArrayHeader + i - 1] = s;
    }
    t->sp->v = static_cast<int32_t>(args);
    t->sp->tag = T_REF;
    t->sp++;
    vm.pinned.clear();
    if (!push_frame(vm, t, mm, 0, nullptr)) {
      fail("java/lang/StackOverflowError: the frame of " + name + ".main does not fit the thread stack");
      break;
    }
    t->state = TS_RUNNABLE;
    int r = begin_init(vm, t, mc, &err);
    if (r == 3) {
      fail(err);
      break;
    }
    dbg_vm_started(vm);
    interpret(vm);
    code = vm.exiting ? vm.exit_code : vm.main_uncaught ? kExitUncaught : kExitOk;
  } while (false);
  dbg_vm_ended(vm);
  std::fflush(stdout);
  heap_shutdown(vm);
  if (port.natives_finalize) port.natives_finalize(port.ctx);
  g_vm = nullptr;
  return code;
}

}  // namespace jvm
