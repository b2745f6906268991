#include "port/tick_source.h"

#include <time.h>

#include <cerrno>

namespace port {

namespace {
constexpr long kNsPerSec = 1000000000L;

void add_ns(timespec& t, long ns) {
  t.tv_nsec += ns % kNsPerSec;
  t.tv_sec += ns / kNsPerSec;
  if (t.tv_nsec >= kNsPerSec) {
    t.tv_nsec -= kNsPerSec;
    ++t.tv_sec;
  }
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::int64_t diff_ns(const timespec& a, const timespec& b) {
  return (std::int64_t{a.tv_sec} - b.tv_sec) * kNsPerSec + (a.tv_nsec - b.tv_nsec);
}
}  // namespace

RealTickSource::~RealTickSource() { stop(); }

void RealTickSource::start(std::chrono::microseconds period, Callback cb) {
  stop();
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this, period, cb = std::move(cb)] { run(period, cb); });
}

void RealTickSource::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

// Runs on the tick thread. Deadlines are absolute, so a late wake-up does not shift the
// following ticks; the periods it overslept are reported in one call.
void RealTickSource::run(std::chrono::microseconds period, Callback cb) {
  const long period_ns = static_cast<long>(period.count()) * 1000 * batch_;
  if (period_ns <= 0) return;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  add_ns(deadline, period_ns);
  while (!stop_.load(std::memory_order_relaxed)) {
    int rc;
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr)) == EINTR) {
    }
    // A refused absolute sleep (some time shims preloaded for tests refuse it) must not turn
    // the tick into a busy loop: sleep the time that is left instead.
    for (timespec now; rc != 0 && (clock_gettime(CLOCK_MONOTONIC, &now), before(now, deadline));) {
      const std::int64_t left = diff_ns(deadline, now);
      timespec rel{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      if (nanosleep(&rel, nullptr) != 0 && errno != EINTR) break;
    }
    if (stop_.load(std::memory_order_relaxed)) break;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint32_t late_periods = 0;
    add_ns(deadline, period_ns);
    if (!before(now, deadline)) {
      std::int64_t late = diff_ns(now, deadline) / period_ns + 1;
      late_periods = static_cast<std::uint32_t>(late * batch_);
      add_ns(deadline, static_cast<long>(late * period_ns));
    }
    for (std::uint32_t i = 1; i < batch_; ++i) cb(1);
    cb(1 + late_periods);
  }
}

void SteppedTickSource::start(std::chrono::microseconds, Callback cb) {
  std::lock_guard<std::mutex> lock(mutex_);
  cb_ = std::move(cb);
  running_ = true;
}

void SteppedTickSource::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  cb_ = nullptr;
}

bool SteppedTickSource::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void SteppedTickSource::step(std::uint32_t ticks) {
  for (std::uint32_t i = 0; i < ticks; ++i) {
    Callback cb;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!running_) return;
      cb = cb_;
      ++fired_;
    }
    // Called without the lock: a callback may stop the source.
    cb(1);
  }
}

std::uint64_t SteppedTickSource::fired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

}  // namespace port
