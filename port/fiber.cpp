#include "port/fiber.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#if defined(Z7K4_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context;

namespace port {

struct Fiber::Impl {
  ctx::fiber context;  // where this fiber resumes while it is suspended
  Entry entry;
  bool base = false;
  bool started = false;
  bool finished = false;
  bool unwinding = false;   // being deleted while suspended: unwind its stack
  Fiber* unwind_to = nullptr;
  const void* stack_bottom = nullptr;  // for AddressSanitizer; learned late for a base fiber
  std::size_t stack_size = 0;
  void* fake_stack = nullptr;
};

namespace {
// Per thread: the running fiber, and the one that just switched away, whose suspended
// context arrives with the switch and must be stored back into it.
thread_local Fiber* tl_current = nullptr;
thread_local Fiber* tl_previous = nullptr;

// Thrown inside a fiber that is deleted while suspended, so its frames run their destructors.
struct FiberUnwind {};

[[noreturn]] void fiber_fatal(const char* what) {
  std::fprintf(stderr, "fiber: %s\n", what);
  std::abort();
}

// Records the stack the protected allocator hands out, for the sanitizer's bookkeeping.
struct RecordingStack {
  ctx::protected_fixedsize_stack inner;
  Fiber::Impl* impl;
  ctx::stack_context allocate() {
    ctx::stack_context sc = inner.allocate();
    impl->stack_bottom = static_cast<char*>(sc.sp) - sc.size;
    impl->stack_size = sc.size;
#if defined(Z7K4_ASAN)
    // A recycled mapping may still carry the shadow of a dead fiber's frames.
    ASAN_UNPOISON_MEMORY_REGION(impl->stack_bottom, sc.size);
#endif
    return sc;
  }
  void deallocate(ctx::stack_context& sc) noexcept {
#if defined(Z7K4_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
    inner.deallocate(sc);
  }
};
}  // namespace

// The sanitizer must hear of every stack switch, or it misreads the new stack's frames.
struct FiberSwitch {
  static Fiber::Impl* impl(Fiber* f) { return f->impl_.get(); }
  static void start(Fiber::Impl* from, Fiber::Impl* to) {
#if defined(Z7K4_ASAN)
    __sanitizer_start_switch_fiber(from && !from->finished ? &from->fake_stack : nullptr,
                                   to->stack_bottom, to->stack_size);
#else
    (void)from;
    (void)to;
#endif
  }
  // On arrival in `self`; `from` is the fiber whose stack we left.
  static void finish(Fiber::Impl* self, Fiber::Impl* from) {
#if defined(Z7K4_ASAN)
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(self ? self->fake_stack : nullptr, &bottom, &size);
    if (from && !from->stack_bottom) {
      from->stack_bottom = bottom;
      from->stack_size = size;
    }
#else
    (void)self;
    (void)from;
#endif
  }
};

Fiber::Fiber() : impl_(std::make_unique<Impl>()) { impl_->base = true; }

Fiber& Fiber::convert_thread() {
  // Lives as long as the thread: a thread's base fiber is never deleted.
  static thread_local Fiber base_fiber;
  if (!tl_current) tl_current = &base_fiber;
  return base_fiber;
}

Fiber& Fiber::current() { return tl_current ? *tl_current : convert_thread(); }

Fiber::Fiber(Entry entry, std::size_t stack_bytes)
    : impl_(std::make_unique<Impl>()), stack_bytes_(stack_bytes) {
  impl_->entry = std::move(entry);
  Impl* impl = impl_.get();
  Fiber* self = this;
  impl_->context = ctx::fiber(
      std::allocator_arg, RecordingStack{ctx::protected_fixedsize_stack(stack_bytes), impl},
      [impl, self](ctx::fiber&& from) -> ctx::fiber {
        Fiber* prev = tl_previous;
        FiberSwitch::finish(nullptr, FiberSwitch::impl(prev));
        FiberSwitch::impl(prev)->context = std::move(from);
        Fiber* next = impl->unwind_to;
        if (!impl->unwinding) {
          impl->started = true;
          try {
            impl->entry();
            next = &convert_thread();
          } catch (FiberUnwind&) {
            next = impl->unwind_to;
          }
        }
        impl->finished = true;
        tl_previous = self;
        tl_current = next;
        Impl* to = FiberSwitch::impl(next);
        FiberSwitch::start(impl, to);
        return std::move(to->context);
      });
}

Fiber::~Fiber() {
  if (impl_->base) return;  // the thread itself, ending
  if (tl_current == this) fiber_fatal("a running fiber cannot be deleted");
  if (impl_->context && !impl_->finished) {
    // Run it once more so it unwinds (or, never started, returns at once) back to us.
    impl_->unwinding = true;
    impl_->unwind_to = &current();
    switch_to();
  }
}

void Fiber::switch_to() {
  Fiber& from = current();
  if (&from == this) return;
  if (impl_->finished) fiber_fatal("switch to a finished fiber");
  if (!impl_->context) fiber_fatal("switch to a fiber that holds no context");
  tl_previous = &from;
  tl_current = this;
  FiberSwitch::start(from.impl_.get(), impl_.get());
  ctx::fiber back = std::move(impl_->context).resume();
  // Resumed: tl_previous switched to us; `back` is its suspended context (empty if it ended).
  FiberSwitch::finish(from.impl_.get(), FiberSwitch::impl(tl_previous));
  if (back) FiberSwitch::impl(tl_previous)->context = std::move(back);
  // Inside a destructor of the unwinding itself, the unwinding simply goes on.
  if (from.impl_->unwinding && std::uncaught_exceptions() == 0) throw FiberUnwind{};
}

bool Fiber::finished() const { return impl_->finished; }

}  // namespace port
