#include "host/esim/esim_stop.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "host/esim/esim_mbox.h"

namespace {
std::mutex g_mutex;
std::condition_variable g_cv;
std::atomic<bool> g_stopping{false};
}  // namespace

void esim_stop_request() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopping = true;
  }
  g_cv.notify_all();
  esim_mbox_wake_all();
}

bool esim_stopping() { return g_stopping; }

bool esim_stop_wait_for(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_cv.wait_for(lock, time, [] { return g_stopping.load(); });
}

void esim_stop_clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_stopping = false;
}
