#include "port/event.h"

#include <map>

namespace port {

Event::Event(Reset reset, bool initially_set) : reset_(reset), set_(initially_set) {}

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  if (reset_ == Reset::kManual)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

void Event::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return set_; });
  if (reset_ == Reset::kAuto) set_ = false;
}

bool Event::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return set_; })) return false;
  if (reset_ == Reset::kAuto) set_ = false;
  return true;
}

bool Event::is_set() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

namespace {
std::mutex g_names_mutex;
std::map<std::string, std::shared_ptr<Event>>& names() {
  static auto* table = new std::map<std::string, std::shared_ptr<Event>>;
  return *table;
}
}  // namespace

std::shared_ptr<Event> named_event(const std::string& name, Event::Reset reset) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  auto& slot = names()[name];
  if (!slot) slot = std::make_shared<Event>(reset);
  return slot;
}

void named_event_release(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_names_mutex);
  names().erase(name);
}

}  // namespace port
