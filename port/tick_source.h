// The source of the kernel's 1 ms tick (and other periodic timers).
//
// RealTickSource runs one thread that sleeps to absolute CLOCK_MONOTONIC deadlines, so the
// period does not drift; a late wake-up reports every period it missed. SteppedTickSource
// fires only when a test steps it, on the stepping thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace port {

class TickSource {
 public:
  // Called once per elapsed period with the number of periods since the previous call
  // (normally 1). Runs on the source's thread (real) or the stepping thread (stepped).
  using Callback = std::function<void(std::uint32_t elapsed)>;

  virtual ~TickSource() = default;
  // Starts delivering ticks of the given period to cb; a second start replaces the first.
  virtual void start(std::chrono::microseconds period, Callback cb) = 0;
  // Stops; when it returns no callback runs any more. Safe to call twice.
  virtual void stop() = 0;
  virtual bool running() const = 0;
};

class RealTickSource final : public TickSource {
 public:
  // batch: periods per wake-up. The thread sleeps batch periods and then delivers each of them
  // as its own callback, so a 1 ms tick costs a quarter of the wake-ups at a batch of 4.
  explicit RealTickSource(std::uint32_t batch = 1) : batch_(batch ? batch : 1) {}
  ~RealTickSource() override;
  void start(std::chrono::microseconds period, Callback cb) override;
  void stop() override;
  bool running() const override { return running_.load(); }

 private:
  void run(std::chrono::microseconds period, Callback cb);
  std::uint32_t batch_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

class SteppedTickSource final : public TickSource {
 public:
  void start(std::chrono::microseconds period, Callback cb) override;
  void stop() override;
  bool running() const override;
  // Fires the callback once per tick, `ticks` times; nothing while stopped.
  void step(std::uint32_t ticks = 1);
  std::uint64_t fired() const;  // ticks delivered since construction

 private:
  mutable std::mutex mutex_;
  Callback cb_;
  bool running_ = false;
  std::uint64_t fired_ = 0;
};

}  // namespace port
