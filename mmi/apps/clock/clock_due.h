// The minute tick's look at what else is due (the reminders), filled in at start-up so that
// the clock does not depend on the reminder store. UI task only.
#pragma once
#include <cstdint>

using ClockDueCheck = void (*)(std::int32_t now);
void clock_due_check_set(ClockDueCheck check);
