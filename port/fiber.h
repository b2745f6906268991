// Fibers: cooperatively switched execution contexts on one thread, as the phone kernel runs
// its tasks. A thread first adopts a base fiber (Fiber::convert_thread), then switches to and
// between fibers it created; only switch_to() moves control.
//
// Stacks are mmap'ed with a guard page below them, of the size the caller gives. Under
// AddressSanitizer every switch is announced to it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace port {

class Fiber {
 public:
  using Entry = std::function<void()>;

  // The calling thread's base fiber, created on first use. Runs on the calling thread.
  static Fiber& convert_thread();
  // The fiber running on the calling thread (its base fiber when none was switched to).
  static Fiber& current();

  // A new fiber, suspended until something switches to it. When entry returns, control goes
  // to the thread's base fiber and this fiber is finished.
  Fiber(Entry entry, std::size_t stack_bytes);
  ~Fiber();  // a fiber may not be destroyed while it runs; a suspended one is unwound
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Suspends the running fiber and runs this one; returns when some fiber switches back.
  // Code on a fiber must not swallow exceptions with catch (...) without rethrowing: a fiber
  // deleted while suspended unwinds its stack with one.
  void switch_to();
  bool finished() const;
  std::size_t stack_size() const { return stack_bytes_; }

  struct Impl;

 private:
  friend struct FiberSwitch;
  Fiber();  // a base fiber
  std::unique_ptr<Impl> impl_;
  std::size_t stack_bytes_ = 0;
};

}  // namespace port
