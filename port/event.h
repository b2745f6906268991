// Events in the manner of the handset's platform: manual- or auto-reset, set from any thread,
// waited on with a time-out; and named events, one object per name in a process-wide table.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace port {

class Event {
 public:
  enum class Reset { kAuto, kManual };
  explicit Event(Reset reset = Reset::kAuto, bool initially_set = false);

  void set();
  void reset();
  // Waits until set; an auto-reset event is cleared by the wait that sees it.
  void wait();
  // False on time-out. A zero time-out only polls.
  bool wait_for(std::chrono::milliseconds timeout);
  bool is_set() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  Reset reset_;
  bool set_;
};

// The event of that name, created on first use with the given reset mode (later calls get
// the same object whatever mode they pass). Names are case-sensitive.
std::shared_ptr<Event> named_event(const std::string& name, Event::Reset reset = Event::Reset::kAuto);
// Drops the table's reference to a name; holders keep their object.
void named_event_release(const std::string& name);

}  // namespace port
